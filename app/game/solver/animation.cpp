#include "game/solver/animation.hpp"

#include <algorithm>
#include <utility>

namespace quillet {

double easeOutCubic(double t) {
  const double q = 1 - std::clamp(t, 0.0, 1.0);
  return 1 - q * q * q;
}

double easeInCubic(double t) {
  const double p = std::clamp(t, 0.0, 1.0);
  return p * p * p;
}

double Animation::curved() const {
  const bool out = curveForward_.value_or(forward_);
  return out ? easeOutCubic(value_) : easeInCubic(value_);
}

void Animation::set(double value) {
  value_ = std::clamp(value, 0.0, 1.0);
  running_ = false;
  start_.reset();
  curveForward_.reset();
  onEnd_ = nullptr;
}

void Animation::run(bool forward, std::function<void()> onEnd) {
  // A run from rest picks the curve; one that turns another around keeps it.
  if (!running_) curveForward_ = forward;
  forward_ = forward;
  from_ = value_;
  start_.reset();
  running_ = true;
  onEnd_ = std::move(onEnd);
}

bool Animation::tick(Micros now) {
  if (!running_) return false;
  if (!start_) start_ = now;
  const double target = forward_ ? 1 : 0;
  // A clock is not expected to go back; a time before the start counts as the start.
  const Micros elapsed = std::max<Micros>(0, now - *start_);
  const double step = duration_ > 0 ? double(elapsed) / double(duration_) : 1;
  value_ = forward_ ? std::min(target, from_ + step) : std::max(target, from_ - step);
  if (value_ != target) return true;
  running_ = false;
  start_.reset();
  curveForward_.reset();
  // The callback may start another run, which then keeps its own.
  auto done = std::exchange(onEnd_, nullptr);
  if (done) done();
  return running_;
}

}  // namespace quillet
