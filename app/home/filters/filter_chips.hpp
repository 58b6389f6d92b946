#pragma once

// The pieces the library filters are made of: a chip (an outlined box around a button
// with a glyph and a label, and an optional delete button), a label capped in width, and
// a choice menu that pops up under a chip with the current choice marked.

#include <gdkmm/rgba.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/popover.h>
#include <gtkmm/togglebutton.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillet::home_filters {

// A one-line label, ellipsized when it gets less than its text's width, whose width never
// asks for more than `cap`.
class CappedLabel : public Gtk::Label {
 public:
  explicit CappedLabel(std::optional<int> cap = std::nullopt);

 protected:
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;

 private:
  std::optional<int> cap_;
};

// Which colour a glyph takes from the theme (or fixed).
enum class GlyphTone { primary, amber, onSurfaceVariant };
Gdk::RGBA toneColor(GlyphTone tone);

// A glyph that follows theme changes.
class ThemedGlyph : public Gtk::Image {
 public:
  ThemedGlyph(std::string_view icon, int size, GlyphTone tone);
  ~ThemedGlyph() override;
  void setIcon(std::string_view icon);

 private:
  void paint();
  std::string icon_;
  int size_;
  GlyphTone tone_;
  sigc::connection themed_;
};

class HomeChip : public Gtk::Box {
 public:
  // `labelCap`: the widest the label may be. A `toggle` chip's button is a toggle button
  // (on while its filter is selected).
  HomeChip(std::string_view icon, GlyphTone tone, std::optional<int> labelCap = std::nullopt,
           bool toggle = false);

  Gtk::Button& button() { return *button_; }
  // The toggle chip's button; none for the others.
  Gtk::ToggleButton* toggle() { return dynamic_cast<Gtk::ToggleButton*>(button_); }
  Gtk::Label& label() { return label_; }
  Gtk::Button& deleteButton() { return delete_; }
  ThemedGlyph& glyph() { return glyph_; }

  void setText(const std::string& text);
  // A filter is set: the outline takes the primary colour.
  void setFiltered(bool on);
  // A selected filter chip: filled, with a check in place of its glyph.
  void setSelected(bool on);
  void setDeletable(bool on);

 private:
  Gtk::Button* button_;
  Gtk::Box inner_;
  ThemedGlyph glyph_;
  CappedLabel label_;
  Gtk::Button delete_;
  ThemedGlyph deleteGlyph_;
};

// A menu of choices under a widget, one of them marked as the current one. Made afresh
// each time it opens; choosing an item closes it and runs the item's action.
class ChoiceMenu {
 public:
  struct Item {
    std::string text;
    std::function<void()> choose;  // none: a note that cannot be chosen
    bool current = false;
    int stars = 0;     // stars drawn before the text
    std::string name;  // the item's widget name
    std::optional<std::string> accessibleName;
  };

  // `under` outlives the menu.
  explicit ChoiceMenu(Gtk::Widget& under);
  ChoiceMenu(const ChoiceMenu&) = delete;
  ChoiceMenu& operator=(const ChoiceMenu&) = delete;

  void open(const std::vector<Item>& items);
  void close();
  bool shown() const;
  // The items' buttons in order, the note included (tests and keyboard).
  std::vector<Gtk::Button*> buttons() const { return buttons_; }
  Gtk::Popover& popover() { return *popover_; }

 private:
  Gtk::Popover* popover_;
  std::vector<Gtk::Button*> buttons_;
};

}  // namespace quillet::home_filters
