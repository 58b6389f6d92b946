#pragma once

// How a host answers joiners who wait to be let in: a card at the top of the window, over
// every screen and dialog, naming the joiner who has waited longest with "Not now" and
// "Allow". A GTK modal dialog is a window of its own that blocks the windows below it, so
// while one is open the card shows over the topmost dialog, in a small window of its own
// that the dialog's grab does not block, and takes its clicks there.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/overlay.h>
#include <sigc++/connection.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/async.hpp"

namespace Gtk {
class Label;
class Window;
class WindowGroup;
}  // namespace Gtk

namespace quillet {

class HostSession;
class Settings;

// The card: the joiner's name, "wants to join" (and how many more wait), and the buttons.
class JoinRequestCard : public Gtk::Box {
 public:
  JoinRequestCard(const std::string& name, int more, std::function<void()> onAllow,
                  std::function<void()> onNotNow);
  Gtk::Button& allowButton() { return *allow_; }
  Gtk::Button& notNowButton() { return *notNow_; }
  const std::string& name() const { return name_; }
  const std::string& line() const { return line_; }
  // Makes the card `width` wide; where its texts would have too little room beside the
  // buttons, the buttons go on a line of their own under them.
  void setWidth(int width);
  bool stacked() const { return get_orientation() == Gtk::ORIENTATION_VERTICAL; }

 private:
  std::string name_;
  std::string line_;
  Gtk::Box* top_;
  Gtk::Box* buttons_;
  Gtk::Button* allow_;
  Gtk::Button* notNow_;
};

class JoinRequestsOverlay : public Gtk::Overlay {
 public:
  // What the overlay follows: the session whose waiting joiners it shows (null when this
  // device does not host), a signal that fires when that may have changed, and the
  // settings that say whether names may be shown.
  struct Source {
    std::function<HostSession*()> host;
    sigc::signal<void()>* changed = nullptr;
    std::function<const Settings&()> settings;
    // Kept alive as long as the overlay.
    std::shared_ptr<void> keep;
  };
  // The active party's host session, followed through every change of the active party,
  // with the program's settings.
  static Source activeParty();

  JoinRequestsOverlay(Gtk::Widget& child, Source source);
  ~JoinRequestsOverlay() override;

  // The card shown now, wherever it is, or null.
  JoinRequestCard* card() const { return card_; }
  // The window the card is in: this overlay's own window, or the card's window over a
  // dialog; null without a card.
  Gtk::Window* cardWindow() const;
  // The window the card shows over: this overlay's window or the topmost dialog above it.
  Gtk::Window* topmost() const;

 protected:
  void on_hierarchy_changed(Gtk::Widget* previous) override;

 private:
  void rebuildSoon();
  void rebuild();
  void place();
  void watch();

  Source source_;
  Gtk::Box* holder_;
  JoinRequestCard* card_ = nullptr;
  // The card's window over a dialog, in a window group of its own.
  std::unique_ptr<Gtk::Window> popup_;
  Glib::RefPtr<Gtk::WindowGroup> group_;
  Gtk::Window* shownOver_ = nullptr;
  sigc::connection changed_;
  sigc::connection pending_;
  sigc::connection watcher_;
  Lifetime lifetime_;
};

}  // namespace quillet
