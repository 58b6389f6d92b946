#pragma once

// The first page of every start: the program's icon and name over the scheme's
// colours, the player's name, the Play button and the version.

#include <cairomm/context.h>
#include <gdkmm/pixbuf.h>
#include <gtkmm/button.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/entry.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>

#include <functional>
#include <memory>

namespace quillet {

class Settings;
class OneLine;

// The grid of faint lines over the splash picture: lines of width 1 every 44 pixels,
// white at 11 % at the top fading out at 85 % of the height.
class GridLines {
 public:
  static constexpr double kStep = 44;
  static void paint(const Cairo::RefPtr<Cairo::Context>& cr, double width, double height);
};

// The splash picture: the scheme's diagonal gradient and the grid, under a content.
class SplashArt : public Gtk::Overlay {
 public:
  explicit SplashArt(Gtk::Widget& child);
  // The icon size for a window whose shorter side is `shorter`: 28 %, kept in 96 … 180.
  static int iconSize(int shorter);

 private:
  Gtk::DrawingArea background_;
};

// The animated Play button: a glossy pill that hops, wiggles and shines in a loop of
// 2600 ms (standing still when the desktop turns animations off).
class PlayNowButton : public Gtk::Button {
 public:
  explicit PlayNowButton(std::function<void()> onPressed);
  ~PlayNowButton() override;

  struct Motion {
    double hop = 0, wiggle = 0;
    double shine = -1;  // below 0: no sheen
  };
  // The motion at loop value `v` (0 … 1).
  static Motion motionAt(double v);
  bool animating() const { return tick_ != 0; }
  bool hovered() const { return hover_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  bool on_enter_notify_event(GdkEventCrossing* event) override;
  bool on_leave_notify_event(GdkEventCrossing* event) override;
  void on_realize() override;

 private:
  void updateLoop();
  std::function<void()> onPressed_;
  OneLine* label_ = nullptr;
  guint tick_ = 0;
  gint64 loopStart_ = 0;
  double value_ = 0;
  bool hover_ = false;
  sigc::connection animationsSetting_;
};

// The splash page. `onPlay` opens the next page and calls its argument when that page
// has closed again.
class SplashPage : public Gtk::EventBox {
 public:
  using OnPlay = std::function<void(Gtk::Widget& page, std::function<void()> closed)>;
  SplashPage(std::shared_ptr<Settings> settings, OnPlay onPlay);
  ~SplashPage() override;

  Gtk::Entry& nameField() { return *name_; }
  PlayNowButton& playButton() { return *play_; }
  // The play action: Play, Enter in the name field and Enter or Space on the page.
  void play();

 private:
  Gtk::Widget& content();
  void resizeIcon(int shorter);
  void attachKeys();
  void detachKeys();
  bool onKey(int phase, guint keyval);
  void saveAndOpen(const std::string& name);
  void open();

  std::shared_ptr<Settings> settings_;
  OnPlay onPlay_;
  Gtk::Entry* name_ = nullptr;
  PlayNowButton* play_ = nullptr;
  SplashArt* art_ = nullptr;
  Gtk::DrawingArea* icon_ = nullptr;
  Gtk::Window* window_ = nullptr;
  int keyHandler_ = 0;
  int iconSize_ = 96;
  Glib::RefPtr<Gdk::Pixbuf> scaledIcon_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quillet
