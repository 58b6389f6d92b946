/*
 * Takes a ScreenAwake built with nullptr through open, input, foreground changes, a change notice
 * and close, and expects that the lock function is not called once.
 */
#include "shell/screen_awake.hpp"

#include <gtest/gtest.h>

namespace quillet {
namespace {

TEST(ScreenAwakeTest, OnTheDesktopTheLockIsNeverTaken) {
  int calls = 0;
  // Static and shared by later tests, so it goes back at the end.
  auto saved = ScreenAwake::setLock();
  ScreenAwake::setLock() = [&](bool) { ++calls; };
  {
    ScreenAwake awake(nullptr);
    awake.open();
    EXPECT_TRUE(awake.isOpen());
    awake.input();
    awake.foreground(false);
    EXPECT_FALSE(awake.inForeground());
    awake.foreground(true);
    ScreenAwake::changed().set(ScreenAwake::changed().value() + 1);
    awake.close();
    EXPECT_FALSE(awake.isOpen());
    EXPECT_FALSE(awake.lockHeld());
  }
  EXPECT_EQ(calls, 0);
  ScreenAwake::setLock() = saved;
}

}  // namespace
}  // namespace quillet
