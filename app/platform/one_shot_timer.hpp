#pragma once

// A one-shot timer on the main loop that can be cancelled: the form in which the account
// subsystem's waits take their timers, so that tests can hand in a clock of their own.

#include <cstdint>
#include <functional>

namespace quillet {

// Calls `fire` once on the main loop after `delayMs` milliseconds (at once for a negative
// delay); gives the function that cancels it (harmless after it fired or twice).
std::function<void()> startOneShotTimer(std::int64_t delayMs, std::function<void()> fire);

// The type of a function that starts such a timer.
using OneShotTimer = std::function<std::function<void()>(std::int64_t, std::function<void()>)>;

}  // namespace quillet
