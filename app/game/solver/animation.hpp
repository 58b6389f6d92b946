#pragma once

// A value that runs between 0 and 1 over a set time, forwards or backwards, with the
// cubic ease curves. It has no clock of its own: whoever drives it hands it the time
// (a frame clock's, or a test's), so what it shows at a given time is always the same.

#include <cstdint>
#include <functional>
#include <optional>

namespace quillet {

double easeOutCubic(double t);
double easeInCubic(double t);

class Animation {
 public:
  // Times in microseconds of one monotonic clock.
  using Micros = std::int64_t;

  explicit Animation(Micros duration = 0) : duration_(duration) {}

  Micros duration() const { return duration_; }
  void setDuration(Micros duration) { duration_ = duration < 0 ? 0 : duration; }

  // The plain value, from 0 to 1.
  double value() const { return value_; }
  // The value through its curve: ease-out for a run that set off forwards from rest,
  // ease-in for one that set off backwards. A run turned around half-way keeps the curve
  // it set off with, so what is shown never jumps; the curve is chosen anew at rest.
  double curved() const;
  bool running() const { return running_; }
  // Whether the last run goes (or went) towards 1.
  bool forward() const { return forward_; }

  // Jumps to `value` and stops; a run's end callback is dropped.
  void set(double value);
  // Runs towards 1 (`forward`) or 0 from the current value, at the speed of a whole run
  // in `duration`, from the time of the next `tick`. `onEnd` runs when it gets there; a
  // run that another run or a `set` interrupts drops its callback.
  void run(bool forward, std::function<void()> onEnd = {});
  // Advances to `now`. Returns whether it still runs afterwards.
  bool tick(Micros now);

 private:
  Micros duration_;
  double value_ = 0;
  double from_ = 0;
  bool forward_ = true;
  bool running_ = false;
  std::optional<bool> curveForward_;
  std::optional<Micros> start_;
  std::function<void()> onEnd_;
};

// Where animations take their time: a frame clock's, unless a test hands in its own.
using AnimationClock = std::function<Animation::Micros()>;

}  // namespace quillet
