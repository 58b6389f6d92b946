/*
 * Opening, closing, foreground changes and input each cancel the pending timer and end in
 * set(false), which passes on only a change of state.
 */
#include "shell/screen_awake.hpp"

namespace quillet {

void setWakeLock(bool /*on*/) {}

ScreenAwake::ScreenAwake(std::shared_ptr<Settings> settings) : settings_(std::move(settings)) {}

ScreenAwake::~ScreenAwake() {
  pendingTimer_.disconnect();
}

std::function<void(bool)>& ScreenAwake::setLock() {
  // One instance serves all controllers, so assigning through the returned reference affects them
  // all.
  static std::function<void(bool)> operation = setWakeLock;
  return operation;
}

ValueNotifier<int>& ScreenAwake::changed() {
  static ValueNotifier<int> counter(0);
  return counter;
}

void ScreenAwake::open() {
  open_ = true;
  input();
}

void ScreenAwake::close() {
  open_ = false;
  pendingTimer_.disconnect();
  set(false);
}

void ScreenAwake::foreground(bool inForeground) {
  foreground_ = inForeground;
  input();
}

void ScreenAwake::input() {
  pendingTimer_.disconnect();
  set(false);
}

void ScreenAwake::set(bool on) {
  if (on == lock_) return;
  lock_ = on;
  // Calling an empty std::function throws, hence the test first.
  if (setLock()) setLock()(on);
}

}  // namespace quillet
