#pragma once

// The solver screen's message bar: one short message at the bottom of the screen, with
// an optional action. A bar without an action hides itself after a few seconds; a bar
// with one stays until the action is used or the bar is closed. A new message replaces
// the one shown. The window's other message bars (showMessageBar) make way for it, and
// those that only repeat what it says are not shown.

#include <gdkmm/rectangle.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/revealer.h>
#include <sigc++/connection.h>
#include <sigc++/signal.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "about/shell_pages.hpp"

namespace quillet {

struct ToastAction {
  std::string label;
  std::function<void()> run;
};

class MessageBar : public Gtk::Revealer {
 public:
  // How long a bar without an action stays.
  static constexpr std::chrono::milliseconds shortTime{4000};

  MessageBar();
  ~MessageBar() override;

  // Shows `text`. `persistent` (always so with an action) keeps the bar until it is
  // acted on or closed, unless `duration` is given, after which it hides all the same.
  // The time counts only while no dialog of the window lies over it.
  void show(const std::string& text, std::optional<ToastAction> action = std::nullopt,
            std::optional<std::chrono::milliseconds> duration = std::nullopt,
            bool persistent = false);
  void dismiss();
  // Where the bar lies in an overlay `width` × `height`: centred at the bottom, as wide as
  // its text needs (no wider than the overlay) and as high as it is at that width.
  Gdk::Rectangle placeIn(int width, int height) const;

  bool showing() const { return get_reveal_child(); }
  std::string text() const { return label_.get_text(); }
  // The action button, shown only while the bar has an action.
  Gtk::Button& actionButton() { return action_; }
  Gtk::Button& closeButton() { return close_; }
  // Every message as it is shown, a repeat of the one showing included.
  sigc::signal<void(const std::string&)>& signal_shown() { return shown_; }

 private:
  Gtk::Box bar_;
  Gtk::Label label_;
  Gtk::Button action_;
  Gtk::Button close_;
  // Counts the time left down while the bar can be seen; true while some is left.
  bool countDown();

  std::function<void()> run_;
  sigc::connection timer_;
  std::chrono::milliseconds left_{0};
  std::chrono::steady_clock::time_point counted_;
  sigc::signal<void(const std::string&)> shown_;
  PageMessageBar place_;
};

}  // namespace quillet
