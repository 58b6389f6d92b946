/*
 * Feeds timed pointer positions to a ClueSwipeState and checks both the clue step it reports and
 * the text offset along the way. A touch runs through begin, update for each move, then end or
 * cancel; after that, advance carries the offset back to 0. The tests pass in every time
 * themselves, so no real clock is involved. A result of false means the previous clue, while
 * nullopt means no swipe at all.
 */
#include "game/solver/clue_swipe.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quillet {
namespace {

using Ms = ClueSwipeState::Ms;

struct Point {
  double x, y, ms;
};

// Presses at the first point, moves through the others and lifts at the last one's time.
std::optional<bool> drag(ClueSwipeState& s, const std::vector<Point>& path, bool rtl = false) {
  // The path needs at least one point, since path[0] is read unchecked. Times are absolute, and
  // the lift shares the last move's time, so no pause slows a flick.
  s.begin(path[0].x, path[0].y, Ms(path[0].ms));
  for (std::size_t i = 1; i < path.size(); ++i) s.update(path[i].x, path[i].y, Ms(path[i].ms));
  return s.end(rtl, Ms(path.back().ms));
}

TEST(ClueSwipe, RecognisesSwipesByDistanceAngleAndSpeed) {
  struct Case {
    std::string name;
    std::vector<Point> path;
    bool rtl;
    std::optional<bool> forward;
  };
  // In the fifth case the finger ends 60 px left of its start, but its last move covers 6 px in 15
  // ms, 400 px/s to the right, and that direction wins.
  const std::vector<Case> cases = {
      {"30 left and 10 down, slowly: next",
       {{100, 50, 0}, {85, 55, 300}, {70, 60, 600}},
       false,
       true},
      {"30 left and 30 down: no swipe",
       {{100, 50, 0}, {85, 65, 300}, {70, 80, 600}},
       false,
       std::nullopt},
      {"20 left at 200 px/s: no swipe",
       {{100, 50, 0}, {90, 50, 50}, {80, 50, 100}},
       false,
       std::nullopt},
      {"a 10 px flick right at 500 px/s: previous",
       {{100, 50, 0}, {105, 50, 10}, {110, 50, 20}},
       false,
       false},
      {"60 left ending in a flick right at 400 px/s: previous",
       {{200, 50, 0}, {170, 50, 300}, {130, 50, 600}, {134, 50, 610}, {140, 50, 625}},
       false,
       false},
      {"right-to-left text: a swipe left is the previous clue",
       {{100, 50, 0}, {60, 50, 400}},
       true,
       false},
      {"right-to-left text: a swipe right is the next clue",
       {{100, 50, 0}, {140, 50, 400}},
       true,
       true},
      {"6 px at speed never becomes a drag",
       {{100, 50, 0}, {97, 50, 5}, {94, 50, 10}},
       false,
       std::nullopt},
  };
  for (const auto& c : cases) {
    ClueSwipeState s;
    EXPECT_EQ(drag(s, c.path, c.rtl), c.forward) << c.name;
  }
}

TEST(ClueSwipe, TextFollowsHalfTheDistanceWithinFortyPixelsOnceClaimed) {
  ClueSwipeState s;
  s.begin(300, 50, Ms(0));
  EXPECT_FALSE(s.update(294, 50, Ms(10)));
  EXPECT_EQ(s.offset(), 0) << "not a drag yet below 8 px";
  EXPECT_TRUE(s.update(280, 50, Ms(20)));
  EXPECT_DOUBLE_EQ(s.offset(), -10);
  // 100 px to the left halves to -50, which is held at -40; the next move, 90 px right of the
  // start, halves to 45 and is held at 40.
  s.update(200, 50, Ms(30));
  EXPECT_DOUBLE_EQ(s.offset(), -40);
  s.update(390, 50, Ms(40));
  EXPECT_DOUBLE_EQ(s.offset(), 40);
}

TEST(ClueSwipe, TextSpringsBackOverItsTimeAfterTheFingerLifts) {
  ClueSwipeState s;
  EXPECT_EQ(drag(s, {{100, 50, 0}, {90, 50, 50}, {80, 50, 100}}), std::nullopt);
  ASSERT_TRUE(s.springing());
  EXPECT_DOUBLE_EQ(s.offset(), -10);
  // The lift was at 100 ms, so 180 is 80 ms into a spring of 160 ms, and an eighth of -10 remains.
  EXPECT_TRUE(s.advance(Ms(180)));
  // Ease-out: half the time covers seven eighths of the way.
  EXPECT_NEAR(s.offset(), -10 * 0.125, 1e-9);
  EXPECT_FALSE(s.advance(Ms(260)));
  EXPECT_EQ(s.offset(), 0);
  EXPECT_FALSE(s.springing());

  // A new touch stops the spring where it is.
  drag(s, {{100, 50, 0}, {60, 50, 500}});
  // Only 10 ms after the lift at 500, the spring would still be running.
  s.begin(10, 10, Ms(510));
  EXPECT_FALSE(s.springing());
}

TEST(ClueSwipe, CancelledDragSpringsBackWithoutSwiping) {
  ClueSwipeState s;
  s.begin(100, 50, Ms(0));
  s.update(40, 50, Ms(100));
  s.cancel(Ms(100));
  EXPECT_TRUE(s.springing());
  EXPECT_EQ(s.end(false, Ms(120)), std::nullopt) << "nothing left to end";
}

TEST(ClueSwipe, ReducedMotionKeepsTheTextStillButStillSwipes) {
  ClueSwipeState s(true);
  s.begin(100, 50, Ms(0));
  s.update(40, 50, Ms(300));
  EXPECT_EQ(s.offset(), 0);
  EXPECT_EQ(s.end(false, Ms(300)), true);
  EXPECT_FALSE(s.springing());
  EXPECT_EQ(s.offset(), 0);
}

}  // namespace
}  // namespace quillet
