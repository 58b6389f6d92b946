#pragma once

// The confetti on screen: a rain of `confetti` pieces over the window's top overlay for
// three seconds, passing every click through to what lies under it.

#include <gtkmm/drawingarea.h>

#include <functional>
#include <vector>

#include "game/finish/confetti.hpp"
#include "platform/async.hpp"

namespace Gtk {
class Overlay;
}

namespace quillet {

class ConfettiRain : public Gtk::DrawingArea {
 public:
  ConfettiRain(int pieces, std::function<void()> done);
  ~ConfettiRain() override;

  // The animation value, 0 to 1.
  double value() const { return t_; }
  const std::vector<ConfettiPiece>& pieces() const { return pieces_; }
  // What runs once, when the rain is over.
  void onDone(std::function<void()> done) { done_ = std::move(done); }
  Lifetime::Token token() const { return lifetime_.token(); }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  std::vector<ConfettiPiece> pieces_;
  std::function<void()> done_;
  double t_ = 0;
  gint64 start_ = 0;
  guint tick_ = 0;
  Lifetime lifetime_;
};

// Starts a rain of 260 pieces over the top overlay of `context`'s window and returns it;
// none when the desktop asks for no animations or there is no overlay. The rain removes
// itself when it is over.
ConfettiRain* showConfetti(Gtk::Widget& context);

// The outermost overlay that holds `widget`, or none.
Gtk::Overlay* topOverlay(Gtk::Widget& widget);

}  // namespace quillet
