#pragma once

// Keeping the screen awake while a puzzle is solved. On the desktop the screen follows
// the system's own power settings: the controller only ever releases the lock, so the
// platform operation is never called.

#include <sigc++/connection.h>

#include <functional>
#include <memory>

#include "platform/value_notifier.hpp"

namespace quillet {

class Settings;

// Takes or releases the platform's screen lock. Does nothing on the desktop.
void setWakeLock(bool on);

class ScreenAwake {
 public:
  explicit ScreenAwake(std::shared_ptr<Settings> settings);
  ~ScreenAwake();

  void open();
  void close();
  void foreground(bool inForeground);
  // Every sign of activity: cancels the pending timer and releases the lock.
  void input();

  bool lockHeld() const { return lock_; }
  bool isOpen() const { return open_; }
  bool inForeground() const { return foreground_; }

  // The platform operation behind the lock (`setWakeLock`).
  static std::function<void(bool)>& setLock();
  // Every change makes each open controller look at the lock again.
  static ValueNotifier<int>& changed();

 private:
  void set(bool on);

  std::shared_ptr<Settings> settings_;
  bool lock_ = false;
  bool open_ = false;
  bool foreground_ = true;
  sigc::connection pendingTimer_;
};

}  // namespace quillet
