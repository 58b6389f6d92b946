// Showing a modal dialog, awaiting its answer and destroying it.
#include "kit/run_dialog.hpp"

#include <glibmm/main.h>

namespace quillet {

namespace detail {

DialogResponse::DialogResponse(Gtk::Dialog& dialog, std::function<bool(int)> accept)
    : dialog_(dialog), accept_(std::move(accept)) {}

DialogResponse::~DialogResponse() {
  connection_.disconnect();
}

void DialogResponse::await_suspend(std::coroutine_handle<> waiter) {
  connection_ = dialog_.signal_response().connect([this, waiter](int response) {
    // The owner closing the dialog ends the wait whatever `accept` says.
    if (response != Gtk::RESPONSE_NONE && accept_ && !accept_(response)) return;
    response_ = response;
    connection_.disconnect();
    dialog_.hide();
    Glib::signal_idle().connect_once([waiter] { waiter.resume(); });
  });
  dialog_.show();
}

}  // namespace detail

Task<int> runDialog(std::unique_ptr<Gtk::Dialog> dialog, std::function<bool(int)> accept) {
  auto read = [](Gtk::Dialog&, int response) { return response; };
  return runDialog(std::move(dialog), read, std::move(accept));
}

}  // namespace quillet
