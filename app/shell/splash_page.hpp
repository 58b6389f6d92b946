#pragma once

// The first page of every start: the program's icon and name over the scheme's
// colours, the player's name, the Play button and the version.

#include <cairomm/context.h>
#include <gdkmm/pixbuf.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/entry.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "platform/async.hpp"
#include "shell/hardware_keyboard.hpp"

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

// A linear gradient from the top-left corner of a width × height box to its bottom-right
// one, through three colours (the middle one at 52 %). It is painted from a small picture
// that holds the gradient at every kStep-th pixel, stretched smoothly: the display server
// then scales a picture, which costs it far less than working out a gradient at every
// pixel of a window. A gradient is linear, so the stretched picture is the gradient
// itself, but for the rounding and a band of kStep pixels along the middle colour.
class DiagonalGradient {
 public:
  static constexpr int kStep = 8;
  void paint(const Cairo::RefPtr<Cairo::Context>& cr, int width, int height,
             const std::array<Gdk::RGBA, 3>& colours);

 private:
  // The picture for the last size and colours painted.
  Cairo::RefPtr<Cairo::ImageSurface> picture_;
  int width_ = 0, height_ = 0;
  std::array<Gdk::RGBA, 3> colours_;
};

// The splash picture: the scheme's diagonal gradient and the grid, under a content.
class SplashArt : public Gtk::Overlay {
 public:
  explicit SplashArt(Gtk::Widget& child);
  // The icon size for a window whose shorter side is `shorter`: 28 %, kept in 96 … 180.
  static int iconSize(int shorter);

 private:
  Gtk::DrawingArea background_;
  DiagonalGradient gradient_;
};

// The program's icon on the splash picture: a square of `size()` with rounded corners and
// a soft shadow, and under it a gap of 0.22 × size. Its size is an input of its own, so
// that the layout measures it like any other widget; the shadow is drawn outside the
// room it asks for.
class SplashIcon : public Gtk::Widget {
 public:
  SplashIcon();
  int size() const { return size_; }
  // Takes a new size; false when it was the size already.
  bool setSize(int size);
  // The gap under an icon of `size`.
  static int gapBelow(int size);

 protected:
  // A constant size (GTK's default request mode); the size-for-size requests fall back
  // on these two.
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  void on_size_allocate(Gtk::Allocation& allocation) override;
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  int size_ = 96;
  Glib::RefPtr<Gdk::Pixbuf> scaled_;
};

// The animated Play button: a glossy pill that hops, wiggles and shines in a loop of
// 2600 ms (standing still when the desktop turns animations off). The button is the
// face alone: its glow and its motion are drawn around it, and only the face takes
// clicks.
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
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  void updateLoop();
  void shapeInput();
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
  Gtk::Button& randomNameButton() { return *die_; }
  PlayNowButton& playButton() { return *play_; }
  SplashIcon& icon() { return *icon_; }
  Gtk::Label& versionLabel() { return *version_; }
  // The lines naming a waiting invite and the files handed to the program; hidden while
  // there is none.
  Gtk::Label& inviteLine() { return *invite_; }
  Gtk::Label& openedFilesLine() { return *opened_; }
  // The play action: Play, Enter in the name field and Enter or Space on the page.
  void play();

 protected:
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  Gtk::Widget& content();
  Gtk::Widget& nameRow();
  bool focusInNameField() const;
  bool onKey(const HardwareKeyboard::KeyEvent& event);
  void open();
  void showPending();

  std::shared_ptr<Settings> settings_;
  OnPlay onPlay_;
  Gtk::Box* nameBox_ = nullptr;
  Gtk::Entry* name_ = nullptr;
  Gtk::Label* hint_ = nullptr;
  Gtk::Button* die_ = nullptr;
  PlayNowButton* play_ = nullptr;
  SplashArt* art_ = nullptr;
  SplashIcon* icon_ = nullptr;
  Gtk::Label* version_ = nullptr;
  Gtk::Label* invite_ = nullptr;
  Gtk::Label* opened_ = nullptr;
  std::vector<sigc::connection> pending_;
  Lifetime lifetime_;
  // Last: it goes first, while the page's widgets still live.
  std::unique_ptr<WindowKeyHandler> keys_;
};

}  // namespace quillet
