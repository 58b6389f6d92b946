// A value run between 0 and 1 by the times it is handed, with its cubic curves.
#include "game/solver/animation.hpp"

#include <gtest/gtest.h>

namespace quillet {
namespace {

TEST(Animation, Curves) {
  struct Case {
    double t, out, in;
  };
  for (const Case& c : {Case{-1, 0, 0}, Case{0, 0, 0}, Case{0.5, 0.875, 0.125},
                        Case{0.25, 1 - 0.421875, 0.015625}, Case{1, 1, 1}, Case{2, 1, 1}}) {
    EXPECT_DOUBLE_EQ(easeOutCubic(c.t), c.out) << c.t;
    EXPECT_DOUBLE_EQ(easeInCubic(c.t), c.in) << c.t;
  }
}

TEST(Animation, RunsFromTheFirstTickAndEndsOnce) {
  Animation a(200);
  int ends = 0;
  a.run(true, [&] { ++ends; });
  EXPECT_TRUE(a.running());
  // The run starts at the first tick, however late that comes.
  EXPECT_TRUE(a.tick(5000));
  EXPECT_DOUBLE_EQ(a.value(), 0);
  EXPECT_TRUE(a.tick(5050));
  EXPECT_DOUBLE_EQ(a.value(), 0.25);
  EXPECT_DOUBLE_EQ(a.curved(), easeOutCubic(0.25));
  // A time from before the start counts as the start: never past it, backwards.
  EXPECT_TRUE(a.tick(4000));
  EXPECT_DOUBLE_EQ(a.value(), 0);
  EXPECT_TRUE(a.tick(5050));
  EXPECT_DOUBLE_EQ(a.value(), 0.25);
  EXPECT_FALSE(a.tick(5300));
  EXPECT_DOUBLE_EQ(a.value(), 1);
  EXPECT_DOUBLE_EQ(a.curved(), 1);
  EXPECT_FALSE(a.running());
  EXPECT_FALSE(a.tick(6000));
  EXPECT_EQ(ends, 1);

  // Backwards from rest: the ease-in curve, played from its end.
  a.run(false, [&] { ++ends; });
  a.tick(0);
  a.tick(100);
  EXPECT_DOUBLE_EQ(a.value(), 0.5);
  EXPECT_DOUBLE_EQ(a.curved(), 0.125);
  EXPECT_FALSE(a.tick(400));
  EXPECT_DOUBLE_EQ(a.curved(), 0);
  EXPECT_EQ(ends, 2);

  // No duration: the first tick ends the run.
  Animation instant(0);
  instant.run(true, [&] { ++ends; });
  EXPECT_FALSE(instant.tick(7));
  EXPECT_DOUBLE_EQ(instant.value(), 1);
  EXPECT_EQ(ends, 3);
}

TEST(Animation, ATurnedRunKeepsItsCurveAndDropsTheOldCallback) {
  Animation a(200);
  int opened = 0, closed = 0;
  a.run(true, [&] { ++opened; });
  a.tick(0);
  a.tick(100);
  const double shown = a.curved();
  EXPECT_DOUBLE_EQ(shown, 0.875);
  // Turned round half-way: what is shown does not jump, and the way back takes as long
  // as the way there did.
  a.run(false, [&] { ++closed; });
  EXPECT_FALSE(a.forward());
  EXPECT_DOUBLE_EQ(a.curved(), shown);
  a.tick(1000);
  a.tick(1050);
  EXPECT_DOUBLE_EQ(a.value(), 0.25);
  EXPECT_DOUBLE_EQ(a.curved(), easeOutCubic(0.25));
  EXPECT_FALSE(a.tick(1100));
  EXPECT_EQ(opened, 0);
  EXPECT_EQ(closed, 1);
  // At rest the curve is chosen anew: forwards again is ease-out, from 0.
  a.run(true);
  a.tick(0);
  a.tick(20);
  EXPECT_DOUBLE_EQ(a.curved(), easeOutCubic(0.1));

  // A jump stops the run and drops its callback.
  a.run(false, [&] { ++closed; });
  a.set(0.3);
  EXPECT_FALSE(a.running());
  EXPECT_FALSE(a.tick(5000));
  EXPECT_DOUBLE_EQ(a.value(), 0.3);
  EXPECT_EQ(closed, 1);
}

}  // namespace
}  // namespace quillet
