#pragma once

#include <gtkmm/eventbox.h>
#include <gtkmm/gesturemultipress.h>
#include <gtkmm/stack.h>

#include <functional>
#include <memory>
#include <vector>

#include "shell/hardware_keyboard.hpp"

namespace quillet {

class Navigator;

// One page on a navigator's stack.
class Route {
 public:
  Gtk::Widget& page() const { return *page_; }
  // The navigator that holds the route, or none once it has left the stack.
  Navigator* navigator() const { return navigator_; }
  bool isActive() const { return navigator_ != nullptr; }
  // Whether the route is the top-most one of its navigator.
  bool isCurrent() const;

  // Asked by a maybe-pop before the route leaves: false keeps it (a page can refuse or
  // ask first). None agrees.
  std::function<bool()> willPop;

 private:
  friend class Navigator;
  Route(Navigator* navigator, Gtk::Widget* page, std::function<void()> onPopped)
      : navigator_(navigator), page_(page), onPopped_(std::move(onPopped)) {}

  Navigator* navigator_;
  Gtk::Widget* page_;
  std::function<void()> onPopped_;
  std::function<Gtk::Widget*()> builder_;
};

// The stack of pages inside the one window: only the top page shows. Pages are pushed
// on top, popped from the top, or removed from anywhere.
class Navigator : public Gtk::Stack {
 public:
  Navigator();
  ~Navigator() override;

  using PageBuilder = std::function<Gtk::Widget*()>;
  // Puts `page` (a managed widget; the navigator owns it from now on and deletes it
  // once it has left the stack) on top.
  // `onPopped` runs when the route leaves the stack, whichever way. `builder`, when
  // given, makes the page afresh when the application rebuilds (a new language).
  std::shared_ptr<Route> push(Gtk::Widget& page, std::function<void()> onPopped = {},
                              PageBuilder builder = {});
  // Makes every page that has a builder afresh, keeping the stack's order.
  void rebuildPages();
  // Pops the top route when there is one below it and the top route agrees. Returns
  // whether it popped.
  bool maybePop();
  // Pops the top route unless it is the last one.
  void pop();
  // Takes `route` off the stack without touching the routes above it.
  void removeRoute(Route& route);

  std::size_t depth() const { return routes_.size(); }
  bool canPop() const { return routes_.size() > 1; }
  std::shared_ptr<Route> top() const;
  bool isFirst(const Route& route) const {
    return !routes_.empty() && routes_.front().get() == &route;
  }
  // The route whose page holds `widget`, or none.
  std::shared_ptr<Route> routeOf(const Gtk::Widget& widget) const;
  // The navigator that holds `widget`, or none.
  static Navigator* of(const Gtk::Widget& widget);

  // Emitted after every change of the stack.
  sigc::signal<void()>& signal_routes_changed() { return changed_; }

 private:
  void detach(std::size_t index);
  void dropLater(Gtk::Widget* page);

  std::vector<std::shared_ptr<Route>> routes_;
  sigc::signal<void()> changed_;
};

// The application's navigator, once the application frame has made it; none before.
Navigator* appNavigator();
void setAppNavigator(Navigator* navigator);

// Pops the top route of the application's navigator if it agrees; nothing without one.
void goBack();

// Wraps a page: Escape and Backspace go back from it while it is the top page and no
// text field has the focus. Repeats of a held key do nothing.
class BackKeys : public Gtk::EventBox {
 public:
  explicit BackKeys(Gtk::Widget& child);

 private:
  bool onKey(const HardwareKeyboard::KeyEvent& event);

  WindowKeyHandler keys_;
};

// Wraps the whole page tree: the mouse's back button anywhere goes back. Every click
// still reaches the controls below.
class BackMouseButton : public Gtk::EventBox {
 public:
  explicit BackMouseButton(Gtk::Widget& child);

 private:
  Glib::RefPtr<Gtk::GestureMultiPress> press_;
};

}  // namespace quillet
