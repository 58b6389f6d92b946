/*
 * Turns a drag into an offset for the bar's text and, at its end, a swipe direction. A drag runs
 * through begin, update and then end or cancel; both of these finish in release, which starts the
 * spring-back that later advance calls play out. The samples gathered by update give the speed
 * that end hands to clue_bar::swipe.
 */
#include "game/solver/clue_swipe.hpp"

#include <algorithm>
#include <cmath>

#include "game/solver/animation.hpp"
#include "game/solver/solver_rules.hpp"

namespace quillet {

namespace {
// The speed is measured over the updates of this last stretch of the drag.
constexpr ClueSwipeState::Ms velocityWindow{100};
}  // namespace

void ClueSwipeState::begin(double x, double y, Ms time) {
  springing_ = false;
  down_ = true;
  claimed_ = false;
  startX_ = lastX_ = x;
  startY_ = lastY_ = y;
  sampleCount_ = 0;
  samples_[sampleCount_++] = {x, time};
}

bool ClueSwipeState::update(double x, double y, Ms time) {
  if (!down_) return false;
  lastX_ = x;
  lastY_ = y;
  if (sampleCount_ == samplesKept) {
    std::copy(samples_ + 1, samples_ + samplesKept, samples_);
    --sampleCount_;
  }
  samples_[sampleCount_++] = {x, time};
  if (!claimed_ && std::abs(x - startX_) >= claimDistance) claimed_ = true;
  if (claimed_ && !still_) offset_ = clue_bar::swipeOffset(x - startX_);
  return claimed_;
}

// The last two samples count however far apart they are; older ones join while within the window
// of the last. With samples at 0, 90 and 150 ms, the speed is taken from 90 to 150.
double ClueSwipeState::velocity() const {
  if (sampleCount_ < 2) return 0;
  const Sample& last = samples_[sampleCount_ - 1];
  std::size_t first = sampleCount_ - 2;
  while (first > 0 && last.time - samples_[first - 1].time <= velocityWindow) --first;
  const double seconds = (last.time - samples_[first].time).count() / 1000;
  if (seconds <= 0) return 0;
  return (last.x - samples_[first].x) / seconds;
}

std::optional<bool> ClueSwipeState::end(bool rightToLeft, Ms time) {
  if (!down_) return std::nullopt;
  down_ = false;
  std::optional<bool> forward;
  if (claimed_) {
    forward = clue_bar::swipe(lastX_ - startX_, lastY_ - startY_, velocity(), rightToLeft);
  }
  claimed_ = false;
  release(time);
  return forward;
}

void ClueSwipeState::cancel(Ms time) {
  down_ = false;
  claimed_ = false;
  release(time);
}

void ClueSwipeState::release(Ms time) {
  releasedAt_ = offset_;
  if (releasedAt_ == 0) return;
  if (still_) {
    offset_ = 0;
    return;
  }
  springing_ = true;
  releaseTime_ = time;
}

bool ClueSwipeState::advance(Ms time) {
  if (!springing_) return false;
  const double t = std::clamp((time - releaseTime_) / springBack, 0.0, 1.0);
  // Released at 40 px, the text is at 5 px after 80 of the 160 ms, the ease-out having reached
  // 0.875.
  offset_ = releasedAt_ * (1 - easeOutCubic(t));
  if (t >= 1) {
    offset_ = 0;
    springing_ = false;
  }
  return springing_;
}

}  // namespace quillet
