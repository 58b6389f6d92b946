#pragma once

namespace quillet {

// The channel on which the application asks the window runner for full screen.
inline constexpr const char* kWindowChannel = "quillet/window";

// Asks the runner to switch the window to full screen (`on`) or back. A runner that
// does not answer the channel, or that reports an error, changes nothing and no error
// reaches the caller.
void setFullScreen(bool on);

}  // namespace quillet
