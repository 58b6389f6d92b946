#include "game/solver/message_bar.hpp"

#include <glibmm/main.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/window.h>

#include <algorithm>

#include "kit/ui_kit.hpp"
#include "theme/ui_theme.hpp"

namespace quillet {

MessageBar::MessageBar()
    : bar_(Gtk::ORIENTATION_HORIZONTAL, 8), place_(*this, [this]() -> std::optional<std::string> {
        if (!get_reveal_child()) return std::nullopt;
        return std::string(label_.get_text());
      }) {
  set_transition_type(Gtk::REVEALER_TRANSITION_TYPE_SLIDE_UP);
  set_transition_duration(180);
  set_valign(Gtk::ALIGN_END);
  set_halign(Gtk::ALIGN_CENTER);
  bar_.get_style_context()->add_class("quillet-message-bar");
  bar_.set_margin_start(12);
  bar_.set_margin_end(12);
  bar_.set_margin_bottom(12);
  label_.set_line_wrap(true);
  label_.set_xalign(0);
  label_.set_max_width_chars(48);
  label_.get_style_context()->add_class("quillet-message-bar-text");
  bar_.pack_start(label_, true, true);
  // The action and the close button, beside the text or, in a narrow window, under it.
  auto* controls = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  controls->set_halign(Gtk::ALIGN_END);
  action_.get_style_context()->add_class("quillet-message-bar-action");
  action_.set_valign(Gtk::ALIGN_CENTER);
  action_.signal_clicked().connect([this] {
    auto run = run_;
    dismiss();
    if (run) run();
  });
  controls->pack_start(action_, false, false);
  close_.set_image(*glyph(icons::close, 18, themeColors().card));
  close_.get_style_context()->add_class("quillet-message-bar-close");
  close_.set_valign(Gtk::ALIGN_CENTER);
  close_.signal_clicked().connect([this] { dismiss(); });
  controls->pack_start(close_, false, false);
  bar_.pack_start(*controls, false, false);
  bar_.show_all();
  add(bar_);
  set_reveal_child(false);
  // The bar takes no room and no clicks while hidden.
  property_child_revealed().signal_changed().connect([this] {
    if (!get_child_revealed() && !get_reveal_child()) hide();
  });
}

MessageBar::~MessageBar() {
  timer_.disconnect();
}

void MessageBar::show(const std::string& text, std::optional<ToastAction> action,
                      std::optional<std::chrono::milliseconds> duration, bool persistent) {
  timer_.disconnect();
  label_.set_text(text);
  run_ = action ? action->run : nullptr;
  action_.set_visible(action.has_value());
  if (action) action_.set_label(action->label);
  persistent = persistent || action.has_value();
  close_.set_visible(persistent);
  Gtk::Revealer::show();
  set_reveal_child(true);
  std::optional<std::chrono::milliseconds> stay = duration;
  if (!stay && !persistent) stay = shortTime;
  if (stay) {
    left_ = *stay;
    counted_ = std::chrono::steady_clock::now();
    timer_ = Glib::signal_timeout().connect([this] { return countDown(); }, 100);
  }
  place_.shown();
  shown_.emit(text);
}

Gdk::Rectangle MessageBar::placeIn(int width, int height) const {
  // Where the text and the buttons do not fit side by side, the buttons go under the text.
  // Only the arrangement of the bar's own children changes here.
  auto& bar = const_cast<Gtk::Box&>(bar_);
  int minWidth = 0, naturalWidth = 0, minHeight = 0, naturalHeight = 0;
  if (bar.get_orientation() != Gtk::ORIENTATION_HORIZONTAL) {
    bar.set_orientation(Gtk::ORIENTATION_HORIZONTAL);
  }
  get_preferred_width(minWidth, naturalWidth);
  if (minWidth > width) {
    bar.set_orientation(Gtk::ORIENTATION_VERTICAL);
    get_preferred_width(minWidth, naturalWidth);
  }
  const int w = std::max(minWidth, std::min(naturalWidth, width));
  get_preferred_height_for_width(w, minHeight, naturalHeight);
  const int h = std::max(minHeight, std::min(naturalHeight, height));
  return Gdk::Rectangle((width - w) / 2, height - h, w, h);
}

bool MessageBar::countDown() {
  const auto now = std::chrono::steady_clock::now();
  const auto step = std::chrono::duration_cast<std::chrono::milliseconds>(now - counted_);
  counted_ = now;
  // A dialog over the window (a confirmation, the finish card) hides the bar: its message
  // waits for the dialog to close rather than going unseen.
  auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
  if (window && coveredByAnother(*window)) return true;
  left_ -= step;
  if (left_.count() > 0) return true;
  dismiss();
  return false;
}

void MessageBar::dismiss() {
  timer_.disconnect();
  run_ = nullptr;
  set_reveal_child(false);
}

}  // namespace quillet
