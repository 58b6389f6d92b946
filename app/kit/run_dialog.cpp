// Showing a modal dialog, awaiting its answer and destroying it.
#include "kit/run_dialog.hpp"

#include <glibmm/main.h>
#include <gtk/gtk.h>

namespace quillet {

namespace detail {

DialogResponse::DialogResponse(Gtk::Dialog& dialog, std::function<bool(int)> accept)
    : dialog_(dialog), accept_(std::move(accept)) {}

DialogResponse::~DialogResponse() {
  connection_.disconnect();
  for (auto& c : keyGuards_) c.disconnect();
}

void DialogResponse::await_suspend(std::coroutine_handle<> waiter) {
  // A control that takes the focus on a key press can still lack its window when the
  // key's release comes (the file chooser's location field, opened by typing or Ctrl+L):
  // GTK would hand it the event all the same and complain. It gets its window first.
  auto realizeFocus = [this](GdkEventKey*) {
    Gtk::Widget* focus = dialog_.get_focus();
    if (focus && !focus->get_realized() && dialog_.get_realized()) {
      gtk_widget_realize(focus->gobj());
    }
    return false;
  };
  keyGuards_[0] = dialog_.signal_key_press_event().connect(realizeFocus, false);
  keyGuards_[1] = dialog_.signal_key_release_event().connect(realizeFocus, false);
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
