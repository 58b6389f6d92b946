/*
 * Asks the user to accept a disclaimer before the unofficial feeds are switched on, then saves the
 * setting. The dialog is handed to the shared dialog runner and the coroutine waits for its
 * response code. Switching off skips the question, and each path returns the setting's resulting
 * value.
 */
#include "sources/views/unofficial_dialog.hpp"

#include <gtkmm/label.h>
#include <gtkmm/stylecontext.h>

#include "kit/run_dialog.hpp"
#include "l10n/l10n.hpp"
#include "settings/settings.hpp"

namespace quillet {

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
    // Without this limit the label would ask for the width of its unwrapped text instead of the
    // content width requested below.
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

Task<bool> setUnofficialFeeds(Watched<Gtk::Widget> context, std::shared_ptr<Settings> settings,
                              bool on) {
  if (on) {
    Gtk::Widget* widget = context.get();
    // The watched widget may be gone or sit outside a window; with no parent for the dialog,
    // nothing is changed.
    auto* window = widget ? dynamic_cast<Gtk::Window*>(widget->get_toplevel()) : nullptr;
    if (!window) co_return settings->unofficialFeeds;
    Task<int> asked = runDialog(std::make_unique<UnofficialDisclaimerDialog>(*window));
    const int response = co_await asked;
    // Anything but OK, not just Cancel, counts as a refusal and leaves the settings unsaved.
    if (response != Gtk::RESPONSE_OK) co_return settings->unofficialFeeds;
  }
  settings->unofficialFeeds = on;
  settings->save();
  co_return on;
}

}  // namespace unofficial_dialog
}  // namespace quillet
