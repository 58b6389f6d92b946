/*
 * Keeps the application's pages as a stack of routes inside a GTK stack widget, with the last
 * route's page showing. Pages come in through push, and every removal of a route runs through
 * detach, which tells the route's owner and leaves the deletion of the page to an idle callback.
 * Escape and Backspace act on the navigator around the widget, while the mouse button goes through
 * goBack to the one registered for the whole application. Both end in maybePop, where the route's
 * willPop can refuse.
 */
#include "shell/back_nav.hpp"

#include <gdk/gdkkeysyms.h>
#include <glibmm/main.h>
#include <gtkmm/window.h>

namespace quillet {

namespace {
Navigator* gAppNavigator = nullptr;
}

bool Route::isCurrent() const {
  return navigator_ && navigator_->top().get() == this;
}

Navigator::Navigator() {
  set_transition_type(Gtk::STACK_TRANSITION_TYPE_NONE);
  // The stack asks for the size of the visible page only, not that of its largest one.
  set_hhomogeneous(false);
  set_vhomogeneous(false);
  set_interpolate_size(false);
  get_style_context()->add_class("quillet-navigator");
}

Navigator::~Navigator() {
  // Routes are shared and may outlive the navigator, so their pointers back to it are cleared.
  for (auto& route : routes_) route->navigator_ = nullptr;
  if (gAppNavigator == this) gAppNavigator = nullptr;
}

// The page must be allocated with new and is the navigator's from here on: dropLater deletes it.
std::shared_ptr<Route> Navigator::push(Gtk::Widget& page, std::function<void()> onPopped,
                                       PageBuilder builder) {
  auto route = std::shared_ptr<Route>(new Route(this, &page, std::move(onPopped)));
  route->builder_ = std::move(builder);
  routes_.push_back(route);
  add(page);
  page.show();
  set_visible_child(page);
  changed_.emit();
  return route;
}

bool Navigator::maybePop() {
  if (!canPop()) return false;
  auto route = routes_.back();
  if (route->willPop && !route->willPop()) return false;
  // The page may have been removed while it was asked.
  if (routes_.empty() || routes_.back() != route || !canPop()) return false;
  detach(routes_.size() - 1);
  return true;
}

// Unlike maybePop, this does not ask willPop.
void Navigator::pop() {
  if (canPop()) detach(routes_.size() - 1);
}

// Takes out a route at any depth, without the canPop check; a route that is not in the list is
// ignored.
void Navigator::removeRoute(Route& route) {
  for (std::size_t i = 0; i < routes_.size(); ++i) {
    if (routes_[i].get() == &route) {
      detach(i);
      return;
    }
  }
}

void Navigator::detach(std::size_t index) {
  // This copy keeps the route alive after the list lets go of it.
  auto route = routes_[index];
  routes_.erase(routes_.begin() + static_cast<std::ptrdiff_t>(index));
  route->navigator_ = nullptr;
  // The page below is shown before the old one is hidden, so the stack does not pick a replacement
  // itself.
  if (!routes_.empty()) set_visible_child(routes_.back()->page());
  // The page goes once the current event is done: the control that asked for the pop
  // may still be running its own handler.
  dropLater(route->page_);
  if (route->onPopped_) {
    // Moved out first, so that the callback runs at most once and what it captured is released
    // afterwards.
    auto onPopped = std::move(route->onPopped_);
    onPopped();
  }
  changed_.emit();
}

void Navigator::dropLater(Gtk::Widget* page) {
  page->hide();
  // Taking a managed page off the stack does not free it: it is deleted here, with
  // everything inside it.
  Glib::signal_idle().connect_once(sigc::track_obj(
                                       [this, page] {
                                         remove(*page);
                                         delete page;
                                       },
                                       *this),
                                   Glib::PRIORITY_HIGH_IDLE);
}

// Swaps in new pages while the routes stay the same, so onPopped does not run. A route without a
// builder, or whose builder returns null, keeps its page.
void Navigator::rebuildPages() {
  for (auto& route : routes_) {
    if (!route->builder_) continue;
    Gtk::Widget* fresh = route->builder_();
    if (!fresh) continue;
    Gtk::Widget* old = route->page_;
    route->page_ = fresh;
    add(*fresh);
    fresh->show();
    dropLater(old);
  }
  // Hiding the old pages may have made the stack show another child, so the top page is chosen
  // again.
  if (!routes_.empty()) set_visible_child(routes_.back()->page());
  changed_.emit();
}

std::shared_ptr<Route> Navigator::top() const {
  return routes_.empty() ? nullptr : routes_.back();
}

// Climbs to the navigator's direct child around the widget and looks for the route owning it. A
// page already detached but not yet deleted gives null.
std::shared_ptr<Route> Navigator::routeOf(const Gtk::Widget& widget) const {
  const Gtk::Widget* w = &widget;
  while (w && w->get_parent() != this) w = w->get_parent();
  if (!w) return nullptr;
  for (auto& route : routes_) {
    if (route->page_ == w) return route;
  }
  return nullptr;
}

// The search starts at the widget itself and ends at the nearest navigator.
Navigator* Navigator::of(const Gtk::Widget& widget) {
  for (auto* w = const_cast<Gtk::Widget*>(&widget); w; w = w->get_parent()) {
    if (auto* navigator = dynamic_cast<Navigator*>(w)) return navigator;
  }
  return nullptr;
}

Navigator* appNavigator() {
  return gAppNavigator;
}
void setAppNavigator(Navigator* navigator) {
  gAppNavigator = navigator;
}

void goBack() {
  if (gAppNavigator) gAppNavigator->maybePop();
}

BackKeys::BackKeys(Gtk::Widget& child)
    : keys_(*this, [this](const HardwareKeyboard::KeyEvent& event) { return onKey(event); }) {
  set_visible_window(false);
  add(child);
  child.show();
}

bool BackKeys::onKey(const HardwareKeyboard::KeyEvent& event) {
  if (event.phase != HardwareKeyboard::Phase::down || !keys_.window()) return false;
  if (event.keyval != GDK_KEY_Escape && event.keyval != GDK_KEY_BackSpace) return false;
  Navigator* navigator = Navigator::of(*this);
  if (!navigator) return false;
  auto route = navigator->routeOf(*this);
  // Covered pages stay in the stack with their own key handlers, so only the page on top may act.
  if (!route || !route->isCurrent()) return false;
  // Backspace and Escape belong to the text field while one has the focus.
  if (focusInTextField(*keys_.window())) return false;
  // A pop refused by willPop still counts as a handled key.
  navigator->maybePop();
  return true;
}

BackMouseButton::BackMouseButton(Gtk::Widget& child) {
  set_visible_window(false);
  set_above_child(false);
  add(child);
  child.show();
  // Held in a member so that the gesture lives on after the constructor.
  press_ = Gtk::GestureMultiPress::create(*this);
  press_->set_button(8);
  // Seen before the controls below, never claimed: they still get every click.
  press_->set_propagation_phase(Gtk::PHASE_CAPTURE);
  press_->signal_pressed().connect([](int, double, double) { goBack(); });
}

}  // namespace quillet
