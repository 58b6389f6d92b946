#include "game/finish/confetti_rain.hpp"

#include <gdkmm/frameclock.h>
#include <glibmm/main.h>
#include <gtkmm/overlay.h>
#include <gtkmm/settings.h>

#include <sigc++/adaptors/track_obj.h>

#include <random>

namespace quillet {

ConfettiRain::ConfettiRain(int pieces, std::function<void()> done) : done_(std::move(done)) {
  std::mt19937 rng{std::random_device{}()};
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  pieces_ = confetti::makePieces(pieces, [&] { return uniform(rng); });
  set_can_focus(false);
  set_sensitive(false);
  tick_ = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>& clock) {
    const gint64 now = clock->get_frame_time();
    if (!start_) start_ = now;
    t_ = std::min(1.0, (now - start_) / (confetti::seconds * 1e6));
    queue_draw();
    if (t_ < 1) return true;
    tick_ = 0;
    if (auto done = std::exchange(done_, nullptr)) done();
    return false;
  });
}

ConfettiRain::~ConfettiRain() {
  // A rain destroyed with its overlay has lost its widget (and GTK its tick) already.
  if (tick_ && gobj()) remove_tick_callback(tick_);
}

bool ConfettiRain::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  confetti::paint(cr, pieces_, t_, get_allocated_width(), get_allocated_height());
  return true;
}

Gtk::Overlay* topOverlay(Gtk::Widget& widget) {
  Gtk::Overlay* top = nullptr;
  for (Gtk::Widget* w = &widget; w; w = w->get_parent()) {
    if (auto* overlay = dynamic_cast<Gtk::Overlay*>(w)) top = overlay;
  }
  return top;
}

ConfettiRain* showConfetti(Gtk::Widget& context) {
  auto settings = Gtk::Settings::get_default();
  if (settings && !settings->property_gtk_enable_animations().get_value()) return nullptr;
  Gtk::Overlay* overlay = topOverlay(context);
  if (!overlay) return nullptr;
  auto* rain = Gtk::make_managed<ConfettiRain>(confetti::pieceCount, nullptr);
  rain->set_name("confetti");
  overlay->add_overlay(*rain);
  overlay->set_overlay_pass_through(*rain, true);
  rain->show();
  // The rain leaves its overlay once it is over, if both are still there. Removing it
  // from inside its own frame tick would pull the widget from under the frame clock, so
  // that waits for the loop.
  rain->onDone([overlay, rain, alive = rain->token()] {
    Glib::signal_idle().connect_once(sigc::track_obj(
        [overlay, rain, alive] {
          if (alive && rain->get_parent() == overlay)
            static_cast<Gtk::Container*>(overlay)->remove(*rain);
        },
        *overlay));
  });
  return rain;
}

}  // namespace quillet
