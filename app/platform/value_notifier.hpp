#pragma once

#include <sigc++/connection.h>
#include <sigc++/signal.h>

#include <utility>

namespace quillet {

// An observable value: `set` stores a new value and, when it differs from the old
// one, emits `signal_changed()`. Listeners read `value()` in their handler.
template <typename T>
class ValueNotifier {
 public:
  explicit ValueNotifier(T initial = T()) : value_(std::move(initial)) {}
  ValueNotifier(const ValueNotifier&) = delete;
  ValueNotifier& operator=(const ValueNotifier&) = delete;

  const T& value() const { return value_; }
  void set(T next) {
    if (next == value_) return;
    value_ = std::move(next);
    changed_.emit();
  }
  sigc::signal<void()>& signal_changed() { return changed_; }

 private:
  T value_;
  sigc::signal<void()> changed_;
};

}  // namespace quillet
