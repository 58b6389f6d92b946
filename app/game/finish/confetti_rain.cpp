/*
 * Runs the confetti as a widget that draws itself on each frame tick and lies on the outermost
 * overlay around a given widget. The constructor makes the pieces and starts the tick; each tick
 * moves `t_` on and asks for a redraw, and on_draw() paints whatever `t_` then is. When `t_`
 * reaches 1 the tick ends and calls `done_`, through which showConfetti() has the rain taken off
 * its overlay.
 */
#include "game/finish/confetti_rain.hpp"
#include "kit/ui_kit.hpp"

#include <gdkmm/frameclock.h>
#include <glibmm/main.h>
#include <gtkmm/overlay.h>
#include <gtkmm/settings.h>
#include "kit/ui_kit.hpp"

#include <sigc++/adaptors/track_obj.h>
#include "kit/ui_kit.hpp"

#include <random>
#include "kit/ui_kit.hpp"

#include "kit/ui_kit.hpp"
namespace quillet {
#include "kit/ui_kit.hpp"

#include "kit/ui_kit.hpp"
ConfettiRain::ConfettiRain(int pieces, std::function<void()> done) : done_(std::move(done)) {
#include "kit/ui_kit.hpp"
  std::mt19937 rng{std::random_device{}()};
#include "kit/ui_kit.hpp"
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
#include "kit/ui_kit.hpp"
  pieces_ = confetti::makePieces(pieces, [&] { return uniform(rng); });
#include "kit/ui_kit.hpp"
  set_can_focus(false);
#include "kit/ui_kit.hpp"
  set_sensitive(false);
#include "kit/ui_kit.hpp"
  tick_ = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>& clock) {
#include "kit/ui_kit.hpp"
    const gint64 now = clock->get_frame_time();
#include "kit/ui_kit.hpp"
    // The clock starts at the first tick, not at construction, so a late first frame still shows
    // the rain from t = 0.
    if (!start_) start_ = now;
#include "kit/ui_kit.hpp"
    // Frame times are in microseconds: 1,500,000 after the start, divided by 3,000,000, gives 0.5.
    t_ = std::min(1.0, (now - start_) / (confetti::seconds * 1e6));
#include "kit/ui_kit.hpp"
    queue_draw();
#include "kit/ui_kit.hpp"
    if (t_ < 1) return true;
#include "kit/ui_kit.hpp"
    // Returning false makes GTK drop the callback, so the id is cleared to keep the destructor
    // from removing it again.
    tick_ = 0;
#include "kit/ui_kit.hpp"
    // `done_` is emptied before the call, so it cannot run twice.
    if (auto done = std::exchange(done_, nullptr)) done();
#include "kit/ui_kit.hpp"
    return false;
#include "kit/ui_kit.hpp"
  });
#include "kit/ui_kit.hpp"
}
#include "kit/ui_kit.hpp"

#include "kit/ui_kit.hpp"
ConfettiRain::~ConfettiRain() {
#include "kit/ui_kit.hpp"
  // A rain destroyed with its overlay has lost its widget (and GTK its tick) already.
#include "kit/ui_kit.hpp"
  if (tick_ && gobj()) remove_tick_callback(tick_);
#include "kit/ui_kit.hpp"
}
#include "kit/ui_kit.hpp"

#include "kit/ui_kit.hpp"
bool ConfettiRain::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
#include "kit/ui_kit.hpp"
  confetti::paint(cr, pieces_, t_, get_allocated_width(), get_allocated_height());
#include "kit/ui_kit.hpp"
  return true;
#include "kit/ui_kit.hpp"
}
#include "kit/ui_kit.hpp"

#include "kit/ui_kit.hpp"
Gtk::Overlay* topOverlay(Gtk::Widget& widget) {
#include "kit/ui_kit.hpp"
  Gtk::Overlay* top = nullptr;
#include "kit/ui_kit.hpp"
  // The walk goes on to the root, so a nested overlay gives way to one further out; `widget`
  // itself counts too.
  for (Gtk::Widget* w = &widget; w; w = w->get_parent()) {
#include "kit/ui_kit.hpp"
    if (auto* overlay = dynamic_cast<Gtk::Overlay*>(w)) top = overlay;
#include "kit/ui_kit.hpp"
  }
#include "kit/ui_kit.hpp"
  return top;
#include "kit/ui_kit.hpp"
}
#include "kit/ui_kit.hpp"

#include "kit/ui_kit.hpp"
ConfettiRain* showConfetti(Gtk::Widget& context) {
#include "kit/ui_kit.hpp"
  auto settings = Gtk::Settings::get_default();
#include "kit/ui_kit.hpp"
  if (settings && !settings->property_gtk_enable_animations().get_value()) return nullptr;
#include "kit/ui_kit.hpp"
  Gtk::Overlay* overlay = topOverlay(context);
#include "kit/ui_kit.hpp"
  if (!overlay) return nullptr;
#include "kit/ui_kit.hpp"
  // The widget is managed, so its container owns it and callers must not delete it. The callback
  // is set further down because it needs the pointer.
  auto* rain = Gtk::make_managed<ConfettiRain>(confetti::pieceCount, nullptr);
#include "kit/ui_kit.hpp"
  rain->set_name("confetti");
#include "kit/ui_kit.hpp"
  overlay->add_overlay(*rain);
#include "kit/ui_kit.hpp"
  // Pass-through belongs to the overlay's child, so the rain must be added first.
  overlay->set_overlay_pass_through(*rain, true);
#include "kit/ui_kit.hpp"
  rain->show();
#include "kit/ui_kit.hpp"
  // The rain leaves its overlay once it is over, if both are still there. Removing it
#include "kit/ui_kit.hpp"
  // from inside its own frame tick would pull the widget from under the frame clock, so
#include "kit/ui_kit.hpp"
  // that waits for the loop.
#include "kit/ui_kit.hpp"
  rain->onDone([overlay, rain, alive = rain->token()] {
#include "kit/ui_kit.hpp"
    Glib::signal_idle().connect_once(sigc::track_obj(
#include "kit/ui_kit.hpp"
        [overlay, rain, alive] {
#include "kit/ui_kit.hpp"
          // `alive` is tested before `rain` is used, as the rain may have gone before the loop
          // came round. track_obj drops the call if the overlay goes first.
          if (alive && rain->get_parent() == overlay)
#include "kit/ui_kit.hpp"
            dropChild(*static_cast<Gtk::Container*>(overlay), *rain);
#include "kit/ui_kit.hpp"
        },
#include "kit/ui_kit.hpp"
        *overlay));
#include "kit/ui_kit.hpp"
  });
#include "kit/ui_kit.hpp"
  return rain;
#include "kit/ui_kit.hpp"
}
#include "kit/ui_kit.hpp"

#include "kit/ui_kit.hpp"
}  // namespace quillet
