/*
 * Lists the party's suggestions in a dialog and starts the one a member picks. Each rebuild turns
 * the controller's current state into rows, or into a status card when there are none. A play
 * button stores its key in the dialog and answers with playResponse; showSuggestions gets that key
 * as the dialog's result and hands it to playSuggestion, which awaits the controller and shows a
 * refusal on the window. The window can go away during either wait, so both coroutines hold it
 * through Watched and look again before using it.
 */
#include "party/screens/bar/suggestions_dialog.hpp"

#include <gtkmm/button.h>
#include <gtkmm/window.h>

#include <stdexcept>
#include <utility>

#include "about/shell_pages.hpp"
#include "kit/run_dialog.hpp"
#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"
#include "party/controller/party.hpp"
#include "theme/ui_theme.hpp"

namespace quillet {

namespace {

// GTK returns the topmost ancestor even when that is no window, so the cast, and not a null check
// alone, tells whether `context` sits in one. A window passed as `context` yields itself.
Gtk::Window& windowOf(Gtk::Widget& context) {
  if (auto* window = dynamic_cast<Gtk::Window*>(context.get_toplevel())) return *window;
  throw std::logic_error("the suggestions need a widget in a window");
}

}  // namespace

SuggestionsDialog::SuggestionsDialog(Gtk::Window& parent,
                                     std::shared_ptr<PartyController> controller)
    : KitDialog(parent, {"lightbulb", L10n::current().partyBarSuggestions(), 480}),
      FollowsParty(*this, std::move(controller)) {
  set_name("suggestions-dialog");
  addAction(L10n::current().commonClose(), Gtk::RESPONSE_CLOSE, true);
  show_all_children();
  rebuild();
}

SuggestionsDialog::~SuggestionsDialog() {
  // Done in the destructor's body, while rows_ and playing_ still exist, because a party change
  // reported later would call rebuild() on a dialog that is partly gone.
  stopFollowing();
}

void SuggestionsDialog::rebuild() {
  const auto& m = L10n::current();
  const PartyView view = partyViewOf(*FollowsParty::controller());
  rows_ = party_bar_text::suggestionRows(view);
  auto& box = content();
  // The content is replaced as a whole, so the new widgets need the show_all() at the end of
  // either branch; GTK 3 creates them hidden.
  dropChildren(box);
  if (rows_.empty()) {
    StatusCard::Options o;
    o.icon = "lightbulb";
    o.title = m.partySuggestionsEmpty();
    o.body = view.host ? m.partySuggestionsEmptyHost() : m.partySuggestionsEmptyGuest();
    auto* empty = Gtk::make_managed<StatusCard>(o);
    empty->set_name("suggestions-empty");
    box.pack_start(*empty, false, false);
    box.show_all();
    return;
  }
  auto controller = FollowsParty::controller();
  std::vector<Gtk::Widget*> widgets;
  for (const party_bar_text::SuggestionRow& row : rows_) {
    auto* ends = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
    if (row.withdraw) {
      auto* withdraw = Gtk::make_managed<Gtk::Button>();
      withdraw->set_name("suggestion-withdraw-" + row.id);
      withdraw->set_image(*glyph(icons::close, 20, themeColors().onSurfaceVariant));
      withdraw->set_relief(Gtk::RELIEF_NONE);
      withdraw->set_tooltip_text(m.partySuggestionWithdraw());
      withdraw->set_valign(Gtk::ALIGN_CENTER);
      // The handler owns copies of the controller pointer and the id, since `row` refers into
      // rows_, which the next rebuild replaces. The dialog stays open after a withdrawal.
      withdraw->signal_clicked().connect([controller, id = row.id] { controller->withdraw(id); });
      ends->pack_start(*withdraw, false, false);
    }
    if (row.play) {
      auto* play = Gtk::make_managed<Gtk::Button>(m.partyPlayThis());
      play->set_name("suggestion-play-" + row.id);
      play->get_style_context()->add_class("quillet-tonal-button");
      play->set_valign(Gtk::ALIGN_CENTER);
      play->signal_clicked().connect([this, key = row.key] {
        // The key has to be stored before the response is sent, because the response is what leads
        // to playing() being read.
        playing_ = key;
        response(playResponse);
      });
      ends->pack_start(*play, false, false);
    }
    ListRow::Options o;
    o.leading = Gtk::make_managed<IconTile>("lightbulb", TileTone::normal);
    o.title = row.title;
    o.subtitle = row.subtitle;
    o.trailing = ends;
    auto* listRow = Gtk::make_managed<ListRow>(o);
    listRow->set_name("suggestion-" + row.id);
    widgets.push_back(listRow);
  }
  auto* card = Gtk::make_managed<RowsCard>(widgets, 56);
  card->set_name("suggestions");
  box.pack_start(*card, false, false);
  box.show_all();
}

Task<void> showSuggestions(Gtk::Widget& context, std::shared_ptr<PartyController> controller) {
  Gtk::Window& window = windowOf(context);
  Watched<Gtk::Widget> anchor(static_cast<Gtk::Widget&>(window));
  auto dialog = std::make_unique<SuggestionsDialog>(window, controller);
  // Any response other than playResponse, such as Close, becomes an empty key, which ends the flow
  // below without starting a puzzle.
  auto read = [](SuggestionsDialog& d, int response) {
    return response == SuggestionsDialog::playResponse ? d.playing() : std::string();
  };
  Task<std::string> asking = runDialog(std::move(dialog), read);
  const std::string key = co_await asking;
  if (key.empty()) co_return;
  Gtk::Widget* shown = anchor.get();
  if (!shown) co_return;
  Task<void> playing = playSuggestion(*shown, controller, key);
  co_await playing;
}

Task<void> playSuggestion(Gtk::Widget& context, std::shared_ptr<PartyController> controller,
                          std::string key) {
  // Where a refusal is shown is known before anything is awaited.
  Watched<Gtk::Widget> bar(static_cast<Gtk::Widget&>(windowOf(context)));
  Task<std::optional<std::string>> playing = controller->playKey(std::move(key));
  std::optional<std::string> problem = co_await playing;
  // No value means that there is nothing to report; a value is the text to show.
  if (!problem) co_return;
  if (Gtk::Widget* shown = bar.get()) showMessageBar(*shown, *problem);
}

}  // namespace quillet
