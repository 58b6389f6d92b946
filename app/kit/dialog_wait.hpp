#pragma once

// Awaiting a modal dialog in a coroutine:
//   DialogEnd end{dialog};
//   int response = co_await end;
// shows the dialog and resumes once it gave a response that `accept` takes (every
// response when `accept` is empty; closing the window gives RESPONSE_DELETE_EVENT),
// with the dialog hidden. A dialog that must not be closed says no to that response
// and blocks its delete event. The coroutine resumes from the loop after the dialog's signal
// has been handled, so it may delete the dialog.

#include <glibmm/main.h>
#include <gtkmm/dialog.h>
#include <sigc++/connection.h>

#include <coroutine>
#include <functional>

namespace quillet {

struct DialogEnd {
  Gtk::Dialog& dialog;
  std::function<bool(int)> accept{};
  int response = Gtk::RESPONSE_NONE;
  sigc::connection connection{};

  DialogEnd(Gtk::Dialog& d, std::function<bool(int)> a = {}) : dialog(d), accept(std::move(a)) {}
  DialogEnd(const DialogEnd&) = delete;
  DialogEnd& operator=(const DialogEnd&) = delete;
  ~DialogEnd() { connection.disconnect(); }

  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> waiter) {
    connection = dialog.signal_response().connect([this, waiter](int r) {
      // A dialog destroyed meanwhile ends the wait whatever `accept` says.
      if (r != Gtk::RESPONSE_NONE && accept && !accept(r)) return;
      response = r;
      connection.disconnect();
      dialog.hide();
      Glib::signal_idle().connect_once([waiter] { waiter.resume(); });
    });
    dialog.show();
  }
  int await_resume() const noexcept { return response; }
};

}  // namespace quillet
