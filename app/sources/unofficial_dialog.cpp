/*
 * Puts a disclaimer in front of switching the unofficial feeds on, as a coroutine that waits for
 * the answer. Switching on opens the dialog and suspends until a response resumes it; the setting
 * is written and saved only after an OK. Switching off asks nothing and goes straight to the save.
 * The result is the setting's value afterwards, so a refusal returns the old one.
 */
#include "sources/unofficial_dialog.hpp"

#include <glibmm/main.h>
#include <gtkmm/label.h>
#include <gtkmm/stylecontext.h>

#include <coroutine>

#include "l10n/l10n.hpp"
#include "settings/settings.hpp"

namespace quillet {

namespace {

// Resumes its coroutine with whether the disclaimer was accepted.
struct Accepted {
  UnofficialDisclaimerDialog* dialog;
  bool yes = false;
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> waiter) {
    dialog->signal_response().connect([this, waiter](int response) {
      if (!dialog) return;
      // Clearing the pointer first makes a repeated response return at once, and the delete waits
      // for the main loop because this handler still runs inside the dialog's own signal.
      auto* done = std::exchange(dialog, nullptr);
      yes = response == Gtk::RESPONSE_OK;
      done->hide();
      Glib::signal_idle().connect_once([done] { delete done; });
      waiter.resume();
    });
    dialog->show();
  }
  bool await_resume() const noexcept { return yes; }
};

}  // namespace

UnofficialDisclaimerDialog::UnofficialDisclaimerDialog(Gtk::Window& parent)
    : KitDialog(parent, {"public", L10n::current().unofficialDisclaimerTitle(), 480}) {
  set_name("unofficial-disclaimer");
  const AppLocalizations& m = L10n::current();
  bool first = true;
  for (const std::string& text : {m.unofficialDisclaimerAffiliation(), m.unofficialDisclaimerAsIs(),
                                  m.unofficialDisclaimerSupport()}) {
    auto* paragraph = Gtk::make_managed<Gtk::Label>(text);
    paragraph->set_xalign(0);
    paragraph->set_line_wrap(true);
    // The tiny maximum keeps the natural width from following the unwrapped text, so the requested
    // content width decides the wrapping.
    paragraph->set_max_width_chars(1);
    paragraph->set_size_request(contentWidth(), -1);
    paragraph->get_style_context()->add_class("quillet-dialog-body");
    if (!first) paragraph->set_margin_top(8);
    first = false;
    content().pack_start(*paragraph, false, false);
  }
  content().show_all();
  addAction(m.commonCancel(), Gtk::RESPONSE_CANCEL, false);
  addAction(m.commonTurnOn(), Gtk::RESPONSE_OK, true);
}

namespace unofficial_dialog {

Task<bool> setUnofficialFeeds(Gtk::Widget& context, std::shared_ptr<Settings> settings, bool on) {
  if (on) {
    auto* window = dynamic_cast<Gtk::Window*>(context.get_toplevel());
    if (!window) co_return settings->unofficialFeeds;
    const bool yes = co_await Accepted{new UnofficialDisclaimerDialog(*window)};
    if (!yes) co_return settings->unofficialFeeds;
  }
  settings->unofficialFeeds = on;
  settings->save();
  co_return on;
}

}  // namespace unofficial_dialog
}  // namespace quillet
