#pragma once

// The home page's header: the logo, "QUILLET" over the count line, the progress bar of a
// wide window and the header buttons. The wide header shows the buttons with labels while
// the title and the labels fit, else icons with the labels as tooltips; the compact one
// always shows icons.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/progressbar.h>
#include <gtkmm/scrolledwindow.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quillet {

class OneLine;

// One button of the header.
struct HeaderButtonSpec {
  std::string name;  // the widget's name
  std::string icon;
  std::string label;                // beside the icon, or its tooltip
  std::string tooltip;              // the icon-only tooltip when it differs from the label
  std::function<void()> onPressed;  // none: disabled
  // The compact header shows it only while it has room for it (the stats button).
  bool needsRoom = false;
  // The TV button, which the compact header shows before the stats button while it has
  // room.
  bool tv = false;
  // A ready-made icon in place of the glyph, made once with the button (the party button's
  // party icon), or none.
  std::function<Gtk::Widget*()> customIcon = nullptr;
};

// A header button: an icon, and its label beside it unless icon-only.
class HeaderButton : public Gtk::Button {
 public:
  explicit HeaderButton(const HeaderButtonSpec& spec);
  void setIconOnly(bool iconOnly);
  bool iconOnly() const { return iconOnly_; }
  bool needsRoom() const { return needsRoom_; }
  bool tv() const { return tv_; }
  // The glyph shown, "" for a ready-made icon.
  const std::string& icon() const { return icon_; }
  Gtk::Label& label() { return *label_; }
  void update(const HeaderButtonSpec& spec);

 private:
  Gtk::Image* small_ = nullptr;  // beside a label
  Gtk::Image* large_ = nullptr;  // alone
  Gtk::Label* label_;
  std::string icon_;
  std::string tooltip_;
  std::function<void()> action_;
  bool iconOnly_ = false;
  bool needsRoom_ = false;
  bool tv_ = false;
};

class HomeHeader : public Gtk::Box {
 public:
  explicit HomeHeader(bool compact);

  // What the header shows: the counts and the buttons, in order. `hostRows`: this device
  // is a party guest, and the host's catalogue holds that many rows (the count line names
  // them, and the progress bar stays hidden).
  void update(int total, int done, const std::vector<HeaderButtonSpec>& buttons,
              std::optional<int> hostRows = std::nullopt);
  // Lays the header out for a window `width` wide (wide header: labels and progress bar;
  // compact header: the buttons that need room).
  void layoutFor(int width);

  bool compact() const { return compact_; }
  bool iconOnly() const { return iconOnly_; }
  // The window width the header was last laid out for.
  int laidOutFor() const { return width_; }
  bool progressShown() const { return progress_ && progress_->get_visible(); }
  const std::string& countText() const { return count_; }
  std::vector<HeaderButton*> buttons() const { return buttons_; }

 private:
  double textWidth(Gtk::Widget& styled, const std::string& text, double letterSpacing) const;

  bool compact_;
  Gtk::Label* title_ = nullptr;
  OneLine* compactTitle_ = nullptr;
  Gtk::Label* countLabel_;
  Gtk::ProgressBar* progress_ = nullptr;
  Gtk::Box* buttonRow_;
  std::vector<HeaderButton*> buttons_;
  std::vector<std::string> names_;
  std::string count_;
  int total_ = 0;
  int done_ = 0;
  bool guest_ = false;
  int width_ = 0;
  bool iconOnly_ = false;
};

}  // namespace quillet
