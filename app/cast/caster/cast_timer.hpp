#pragma once

// A one-shot timer on the main loop that its owner can cancel and restart; destroying it
// cancels it.

#include <chrono>
#include <functional>

namespace quillet {

class CastTimer {
 public:
  CastTimer() = default;
  ~CastTimer() { cancel(); }
  CastTimer(const CastTimer&) = delete;
  CastTimer& operator=(const CastTimer&) = delete;

  // Runs `fire` once after `after`, cancelling a pending run first.
  void start(std::chrono::milliseconds after, std::function<void()> fire);
  void cancel();
  bool pending() const { return source_ != 0; }

 private:
  static int onTimeout(void* data);
  unsigned source_ = 0;
  std::function<void()> fire_;
};

}  // namespace quillet
