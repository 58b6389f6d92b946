#pragma once

// The swipe on the clue bar: a horizontal touch drag steps to the next or previous
// clue. While the finger moves, the bar's text follows it by half the distance, within
// 40 px either way, and springs back when the finger lifts. This is the recogniser's
// state, fed with pointer positions and times by the bar's gesture.

#include <chrono>
#include <cstddef>
#include <optional>

namespace quillet {

class ClueSwipeState {
 public:
  using Ms = std::chrono::duration<double, std::milli>;

  // How far the pointer moves sideways before the drag counts as one.
  static constexpr double claimDistance = 8;
  static constexpr Ms springBack{160};

  // `still`: the platform asks for reduced motion, so the text does not follow the finger.
  explicit ClueSwipeState(bool still = false) : still_(still) {}
  void setStill(bool still) { still_ = still; }

  // The pointer went down at (x, y).
  void begin(double x, double y, Ms time);
  // The pointer moved. Returns true once the drag has gone far enough sideways to be a
  // swipe candidate; until then the text stays put.
  bool update(double x, double y, Ms time);
  // The pointer lifted. Returns the direction of a recognised swipe (true for the next
  // clue), and starts the spring-back at `time`.
  std::optional<bool> end(bool rightToLeft, Ms time);
  // The drag was taken away: the text springs back.
  void cancel(Ms time);
  // Moves the spring-back to `time`. Returns true while it still runs.
  bool advance(Ms time);

  double offset() const { return offset_; }
  bool claimed() const { return claimed_; }
  bool springing() const { return springing_; }
  // The horizontal speed over the last updates, in px per second.
  double velocity() const;

 private:
  struct Sample {
    double x = 0;
    Ms time{};
  };
  void release(Ms time);

  bool still_;
  bool down_ = false;
  bool claimed_ = false;
  double startX_ = 0, startY_ = 0;
  double lastX_ = 0, lastY_ = 0;
  double offset_ = 0;
  double releasedAt_ = 0;
  bool springing_ = false;
  Ms releaseTime_{};
  // The latest positions, oldest first, for the speed at the end.
  static constexpr std::size_t samplesKept = 8;
  Sample samples_[samplesKept];
  std::size_t sampleCount_ = 0;
};

}  // namespace quillet
