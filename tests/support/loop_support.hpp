#pragma once

// Running the GLib main loop in tests until something has happened, with a time-out.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "platform/async.hpp"

namespace quillet::testing_support {

// Iterates the default main context until `done()` is true or `timeout` has passed.
// Returns whether `done()` became true.
bool runLoopUntil(const std::function<bool()>& done,
                  std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Runs the loop until `task` has ended and gives its value (or rethrows its exception).
// A task that does not end in time fails the test with an exception.
template <typename T>
T awaitTask(Task<T>& task, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  if (!runLoopUntil([&] { return task.ready(); }, timeout)) {
    throw std::runtime_error("the task did not end in time");
  }
  return task.get();
}
template <typename T>
T awaitTask(Task<T>&& task, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  return awaitTask(task, timeout);
}

}  // namespace quillet::testing_support
