#pragma once

// The one way to show a modal dialog and get its answer: the dialog is handed over, shown,
// awaited without a nested main loop and destroyed once it has answered.
//
//   auto dialog = std::make_unique<ConfirmDialog>(parent, options);
//   const int response = co_await runDialog(std::move(dialog));
//
//   auto read = [](OwnGridChoiceDialog& d, int response) { ... d.selected() ... };
//   Task<std::optional<OwnGridChoice>> asked = runDialog(std::move(dialog), read);
//
// The dialog ends with the first response that `accept` takes (every response when there
// is no `accept`); a refused response leaves it open. Closing it by the window manager or
// Escape is Gtk::RESPONSE_DELETE_EVENT (a dialog that must not be closed refuses that
// response). Gtk::RESPONSE_NONE always ends it, whatever `accept` says: an owner that goes away
// closes its open dialog with dialog.response(Gtk::RESPONSE_NONE), so a button of the
// dialog's own must not use that response.
//
// While it is open, a key never reaches a control of the dialog that has no window yet (GTK
// warns of each one): the focused control is realized first.
//
// The dialog hides at once. The awaiting coroutine resumes from the main loop after the
// dialog's signal has returned; the answer is read then (`read`, given the dialog and the
// response) and the dialog is destroyed right after, never inside its own signal.
//
// Whoever keeps a pointer to the dialog while it is open (to close it, or in tests) takes
// it before handing the dialog over; it is valid until the task has ended. A dialog that is
// only shown, with a callback for its answer, runs detached: detach(runDialog(...), done).
// The g++ 12 caveat of async.hpp holds: lambdas with captures are named before a co_await,
// or the task is made in a statement of its own and awaited after.

#include <gtkmm/dialog.h>
#include <sigc++/connection.h>

#include <array>
#include <concepts>
#include <coroutine>
#include <functional>
#include <memory>
#include <type_traits>

#include "platform/async.hpp"

namespace quillet {

namespace detail {

// Awaitable: shows `dialog` and resumes with the response that ended it (see above).
class DialogResponse {
 public:
  DialogResponse(Gtk::Dialog& dialog, std::function<bool(int)> accept);
  ~DialogResponse();
  DialogResponse(const DialogResponse&) = delete;
  DialogResponse& operator=(const DialogResponse&) = delete;

  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> waiter);
  int await_resume() const noexcept { return response_; }

 private:
  Gtk::Dialog& dialog_;
  std::function<bool(int)> accept_;
  int response_ = 0;
  sigc::connection connection_;
  std::array<sigc::connection, 2> keyGuards_;
};

}  // namespace detail

// Shows `dialog` and completes with `read(dialog, response)` for the response that ended
// it; see the top of this file.
template <std::derived_from<Gtk::Dialog> D, std::invocable<D&, int> Read>
Task<std::invoke_result_t<Read&, D&, int>> runDialog(std::unique_ptr<D> dialog, Read read,
                                                     std::function<bool(int)> accept = {}) {
  using Answer = std::invoke_result_t<Read&, D&, int>;
  detail::DialogResponse ended(*dialog, std::move(accept));
  const int response = co_await ended;
  // From the loop, outside the dialog's signals: the one place where it is destroyed.
  if constexpr (std::is_void_v<Answer>) {
    read(*dialog, response);
    dialog.reset();
  } else {
    Answer answer = read(*dialog, response);
    dialog.reset();
    co_return answer;
  }
}

// Shows `dialog` and completes with the response that ended it.
Task<int> runDialog(std::unique_ptr<Gtk::Dialog> dialog, std::function<bool(int)> accept = {});

}  // namespace quillet
