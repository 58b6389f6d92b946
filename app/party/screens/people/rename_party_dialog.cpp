/*
 * Lets the host type or draw a new party name and hands it to the party controller. Each edit
 * clears the last refusal and runs refresh, which derives the Save button and the error line from
 * the field and error_. The button and Enter both lead to save(), which sends RESPONSE_OK only
 * once the controller has accepted the name.
 */
#include "party/screens/people/rename_party_dialog.hpp"

#include <gtkmm/stylecontext.h>

#include "kit/run_dialog.hpp"
#include "kit/wrapped_label.hpp"
#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"
#include "party/controller/party.hpp"
#include "party/names.hpp"
#include "theme/ui_theme.hpp"

namespace quillet {

namespace {

// Blank input gives an empty string. Otherwise the cut runs from the first to the last other
// character: in "  Red Fox " these are at 2 and 8, so 7 characters remain.
std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n\f\v");
  return text.substr(first, last - first + 1);
}

}  // namespace

RenamePartyDialog::RenamePartyDialog(Gtk::Window& parent,
                                     std::shared_ptr<PartyController> controller)
    : KitDialog(parent,
                [] {
                  KitDialog::Options o;
                  o.icon = "edit";
                  o.title = L10n::current().peopleRenameParty();
                  o.width = 460;
                  return o;
                }()),
      controller_(std::move(controller)) {
  set_name("rename-party-dialog");
  const auto& m = L10n::current();
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  field_.set_name("rename-party-name");
  field_.set_max_length(32);
  field_.set_text(controller_->team());
  field_.set_icon_from_pixbuf(glyphPixbuf("celebration", 22, themeColors().onSurfaceVariant),
                              Gtk::ENTRY_ICON_PRIMARY);
  field_.set_activates_default(false);
  // Connected after the first set_text, so filling in the current name does not run refresh while
  // save_ and errorLine_ are still null.
  field_.signal_changed().connect([this] {
    error_.reset();
    refresh();
  });
  field_.signal_activate().connect([this] { save(); });
  row->pack_start(field_, true, true);
  auto* die = Gtk::make_managed<Gtk::Button>();
  die->set_name("rename-party-dice");
  die->set_relief(Gtk::RELIEF_NONE);
  die->set_tooltip_text(m.partyAnotherName());
  if (auto pixbuf = glyphPixbuf("casino", 22, themeColors().primary)) {
    auto* image = Gtk::make_managed<Gtk::Image>(pixbuf);
    die->add(*image);
  }
  die->signal_clicked().connect([this] { dice(); });
  row->pack_start(*die, false, false);
  content().pack_start(*row, false, false);
  errorLine_ = wrappedLabel("", contentWidth());
  errorLine_->set_name("rename-party-error");
  errorLine_->set_lines(3);
  errorLine_->set_ellipsize(Pango::ELLIPSIZE_END);
  errorLine_->set_margin_top(6);
  TextStyles::error(*errorLine_);
  content().pack_start(*errorLine_, false, false);
  content().show_all();

  addAction(m.commonCancel(), Gtk::RESPONSE_CANCEL, false).set_name("rename-party-cancel");
  save_ = &addAction(m.commonSave(), saveResponse, true);
  save_->set_name("rename-party-save");
  // refresh dereferences save_ and errorLine_, so it has to wait until both exist.
  refresh();
  field_.grab_focus();
  field_.select_region(0, -1);
}

Task<void> RenamePartyDialog::run(Gtk::Window& parent,
                                  std::shared_ptr<PartyController> controller) {
  auto dialog = std::make_unique<RenamePartyDialog>(parent, std::move(controller));
  // Save closes the dialog itself once the name is taken.
  auto accept = [](int response) { return response != saveResponse; };
  Task<int> shown = runDialog(std::move(dialog), accept);
  co_await shown;
}

// Compares the trimmed text, so spaces added around the current name do not count as a change.
bool RenamePartyDialog::canSave() const {
  const std::string name = trimmed(field_.get_text());
  return !name.empty() && name != controller_->team();
}

// On success save() sends RESPONSE_OK, which enters this method again before the base class sees
// saveResponse.
void RenamePartyDialog::on_response(int response) {
  if (response == saveResponse) save();
  KitDialog::on_response(response);
}

void RenamePartyDialog::save() {
  // Enter in the field gets here even while the button is insensitive, so the check is made again.
  if (!canSave()) return;
  std::optional<std::string> problem = controller_->rename(field_.get_text());
  if (problem) {
    error_ = std::move(problem);
    refresh();
    return;
  }
  response(Gtk::RESPONSE_OK);
}

void RenamePartyDialog::dice() {
  field_.set_text(names::randomTeamName());
  // GTK sends no changed signal when the same text is set again, so the error is cleared here too.
  error_.reset();
  refresh();
  field_.grab_focus();
  // Selects the whole name, so typing replaces it.
  field_.select_region(0, -1);
}

void RenamePartyDialog::refresh() {
  save_->set_sensitive(canSave());
  errorLine_->set_text(error_.value_or(""));
  errorLine_->set_visible(error_.has_value());
}

}  // namespace quillet
