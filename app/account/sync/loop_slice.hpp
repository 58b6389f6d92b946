#pragma once

// Long work of the sync engine on the main loop goes in slices, with a turn of the loop
// between them, so that input and redraws are not held up by a large pull or a device
// with thousands of puzzles.

#include <chrono>
#include <coroutine>

#include "platform/async.hpp"

namespace quillet::sync_slices {

// A slice ends after this many items, or sooner once it has taken this long: well within a
// frame, so that a busy machine, which stretches it, still keeps the loop under a frame.
constexpr int sliceItems = 32;
constexpr std::chrono::milliseconds sliceTime{2};
// The items of a slice of light work (a lookup or two each).
constexpr int lightSliceItems = 1024;

// Awaitable: resumes on the main loop once the events and redraws pending are done.
struct LoopTurn {
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> waiter) const { detail::resumeWhenIdle(waiter); }
  void await_resume() const noexcept {}
};

// Tells a slice of work when to give way.
class Slice {
 public:
  explicit Slice(int items = sliceItems) : limit_(items) {}
  // One more item is about to be done: true when the loop should have its turn first.
  bool due() {
    if (++items_ <= limit_ && std::chrono::steady_clock::now() - start_ < sliceTime) {
      return false;
    }
    items_ = 1;
    return true;
  }
  // The loop had its turn: a new slice starts.
  void restart() { start_ = std::chrono::steady_clock::now(); }

 private:
  int limit_;
  int items_ = 0;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace quillet::sync_slices
