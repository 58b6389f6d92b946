#pragma once

// An answer that a dialog's callback gives later, awaited by a coroutine:
//   UiAnswer<bool> closed;
//   dialog.onClose([closed]() mutable { closed.give(true); });
//   co_await closed;
// The coroutine resumes on the main loop after the callback has returned.

#include <glibmm/main.h>

#include <coroutine>
#include <memory>
#include <optional>
#include <utility>

namespace quillet {

template <typename T>
class UiAnswer {
 public:
  void give(T value) {
    if (state_->value) return;  // the first answer counts
    state_->value.emplace(std::move(value));
    if (auto waiter = std::exchange(state_->waiter, nullptr)) {
      Glib::signal_idle().connect_once([waiter] { waiter.resume(); });
    }
  }
  bool await_ready() const noexcept { return state_->value.has_value(); }
  void await_suspend(std::coroutine_handle<> waiter) { state_->waiter = waiter; }
  T await_resume() { return std::move(*state_->value); }

 private:
  struct State {
    std::optional<T> value;
    std::coroutine_handle<> waiter;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace quillet
