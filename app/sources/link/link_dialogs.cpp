/*
 * Builds the two dialogs and runs them as coroutines that give a plain value. askLink and
 * askFeedFound find the window of a widget, hand a new dialog to runDialog and map its response to
 * an optional. The read lambdas test the response codes given to addAction, so the two must change
 * together. In the link dialog, submit stores the checked link that read takes afterwards.
 */
#include "sources/link/link_dialogs.hpp"

#include <gtkmm/stylecontext.h>
#include <gtkmm/window.h>

#include "import/import.hpp"
#include "kit/run_dialog.hpp"
#include "kit/wrapped_label.hpp"
#include "l10n/l10n.hpp"
#include "platform/user_message.hpp"
#include "theme/ui_theme.hpp"

namespace quillet {

namespace {

// An example address of a puzzle file, shown in the empty field.
constexpr const char* linkHint = "https://example.com/puzzles/today.puz";

Gtk::Label* bodyText(const std::string& text, int width) {
  auto* label = wrappedLabel(text, width, "quillet-dialog-body");
  Pango::AttrList attributes;
  // The false makes the wrapper take over the new attribute instead of copying it, which would
  // leak the original.
  Pango::Attribute spacing(pango_attr_line_height_new(1.4), false);
  attributes.insert(spacing);
  label->set_attributes(attributes);
  return label;
}

Gtk::Window* windowOf(Gtk::Widget* widget) {
  // get_toplevel gives the topmost ancestor even when that is no window, so a widget outside a
  // window ends as null here.
  return widget ? dynamic_cast<Gtk::Window*>(widget->get_toplevel()) : nullptr;
}

}  // namespace

LinkDialog::LinkDialog(Gtk::Window& parent)
    : KitDialog(parent, {"link", L10n::current().addPuzzlesLinkTitle(), 460}) {
  set_name("link-dialog");
  const AppLocalizations& m = L10n::current();
  auto& column = content();
  column.pack_start(*bodyText(m.addPuzzlesLinkBody(), contentWidth()), false, false);

  field_ = Gtk::make_managed<Gtk::Entry>();
  field_->set_name("link-field");
  field_->set_margin_top(16);
  field_->set_placeholder_text(linkHint);
  field_->set_input_purpose(Gtk::INPUT_PURPOSE_URL);
  field_->set_input_hints(Gtk::INPUT_HINT_NO_SPELLCHECK | Gtk::INPUT_HINT_NO_EMOJI);
  field_->set_icon_from_pixbuf(glyphPixbuf("link", 20, themeColors().onSurfaceVariant),
                               Gtk::ENTRY_ICON_PRIMARY);
  field_->set_activates_default(false);
  // Enter sends OK itself; with activates_default on as well, one key press could answer twice.
  field_->signal_activate().connect([this] { response(Gtk::RESPONSE_OK); });
  column.pack_start(*field_, false, false);

  error_ = Gtk::make_managed<Gtk::Label>();
  error_->set_name("link-error");
  error_->set_xalign(0);
  error_->set_line_wrap(true);
  // Together with the fixed width below, this keeps a long message from asking for a wide line, so
  // it wraps instead of widening the dialog.
  error_->set_max_width_chars(1);
  error_->set_size_request(contentWidth(), -1);
  error_->set_margin_top(8);
  TextStyles::error(*error_);
  // Keeps the line hidden through the show_all below; submit shows it after a refusal.
  error_->set_no_show_all(true);
  column.pack_start(*error_, false, false);
  column.show_all();

  addAction(m.commonCancel(), Gtk::RESPONSE_CANCEL, false);
  add_ = &addAction(m.addPuzzlesLinkAdd(), Gtk::RESPONSE_OK, true);
  field_->grab_focus();
}

bool LinkDialog::submit() {
  try {
    // webLink refuses by throwing, so link_ changes only on success and keeps its former value
    // otherwise.
    link_ = webLink(std::string(field_->get_text()));
    return true;
  } catch (const UserMessage&) {
    error_->set_text(L10n::current().addPuzzlesLinkInvalid());
    error_->show();
    // Under the field, it may fall below what the dialog shows of its content.
    reveal(*error_);
    return false;
  }
}

FeedFoundDialog::FeedFoundDialog(Gtk::Window& parent, const LinkFeed& found)
    : KitDialog(parent, {"rss_feed", L10n::current().addPuzzlesFeedFoundTitle(), 460}) {
  set_name("feed-found-dialog");
  const AppLocalizations& m = L10n::current();
  auto* body = bodyText(
      m.addPuzzlesFeedFoundBody(static_cast<long long>(found.feed.items.size()), found.source.name),
      contentWidth());
  body->set_name("feed-found-body");
  content().pack_start(*body, false, false);
  content().show_all();
  addAction(m.commonCancel(), Gtk::RESPONSE_CANCEL, false);
  justAdd_ = &addAction(m.addPuzzlesFeedFoundJustAdd(), Gtk::RESPONSE_NO, false);
  follow_ = &addAction(m.addPuzzlesFeedFoundFollow(), Gtk::RESPONSE_YES, true);
}

namespace link_import {

Task<std::optional<std::string>> askLink(Watched<Gtk::Widget> over) {
  Gtk::Window* window = windowOf(over.get());
  if (!window) co_return std::nullopt;
  auto dialog = std::make_unique<LinkDialog>(*window);
  // runDialog takes over the dialog, but accept still has to reach it when a response comes, hence
  // the plain pointer.
  LinkDialog* shown = dialog.get();
  // Add with a refused link keeps the dialog open with its error line.
  auto accept = [shown](int response) { return response != Gtk::RESPONSE_OK || shown->submit(); };
  auto read = [](LinkDialog& d, int response) -> std::optional<std::string> {
    if (response != Gtk::RESPONSE_OK) return std::nullopt;
    return d.link();
  };
  Task<std::optional<std::string>> asked = runDialog(std::move(dialog), read, accept);
  auto link = co_await asked;
  co_return link;
}

Task<std::optional<bool>> askFeedFound(Watched<Gtk::Widget> over, LinkFeed found) {
  Gtk::Window* window = windowOf(over.get());
  if (!window) co_return std::nullopt;
  // Three outcomes: true and false are both answers, and any other response, such as closing the
  // window, gives none, so a cancel is not mistaken for "just add".
  auto read = [](FeedFoundDialog&, int response) -> std::optional<bool> {
    if (response == Gtk::RESPONSE_YES) return true;
    if (response == Gtk::RESPONSE_NO) return false;
    return std::nullopt;
  };
  Task<std::optional<bool>> asked =
      runDialog(std::make_unique<FeedFoundDialog>(*window, found), read);
  auto answer = co_await asked;
  co_return answer;
}

}  // namespace link_import
}  // namespace quillet
