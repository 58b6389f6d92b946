/*
 * Builds the info dialog of one library entry and runs it as a coroutine that completes on
 * closing. The facts are gathered once, when the dialog is constructed, and each optional part
 * gets its row only if its fact is present. Two things act while it is open: a new rating goes to
 * the ratings store and back into the stars, and saving a copy starts a task of its own. Both
 * check first that what they work on still exists.
 */
#include "home/card/home_info.hpp"

#include <gtkmm/stylecontext.h>

#include "game/dialogs/puzzle_info.hpp"
#include "home/card/card_facts.hpp"
#include "home/page/home_page_actions.hpp"
#include "home/state/home_party.hpp"
#include "import/save_bytes_io.hpp"
#include "kit/run_dialog.hpp"
#include "l10n/l10n.hpp"
#include "party/controller/party.hpp"
#include "settings/settings.hpp"
#include "stats/rate_dialog.hpp"

namespace quillet {

namespace {

// The facts of an entry on its own: the dialog may outlive the page's list model, so it
// asks a model of its own over the state's settings and progress.
home_card::InfoFacts factsOf(HomePageState& state, const Entry& entry) {
  // A library of just this entry, which is why the facts below are asked for one[0].
  const std::vector<Entry> one{entry};
  home_model::LibraryView view{.entries = one,
                               .settings = state.settings(),
                               .sources = state.sources(),
                               .summaries = state.summaries,
                               .search = {}};
  const home_model::LibraryModel model(view);
  // Null when no party is active; the first field of the role passes that on.
  const PartyController* party = party::activeParty().value().get();
  return home_card::infoFacts(model, one[0], state.puzFor(entry), home_card::ratingsStore(),
                              home_card::PartyRole{party != nullptr, home_party::isGuest(party)});
}

}  // namespace

// The facts are worked out twice: the base class needs the title before the body can run, and the
// body needs the rest.
HomeInfoDialog::HomeInfoDialog(Gtk::Window& parent, Gtk::Widget& from, HomePageActions& actions,
                               Entry entry)
    : KitDialog(parent,
                {.icon = "info", .title = factsOf(actions.state(), entry).title, .width = 480}) {
  set_name("home-info");
  const AppLocalizations& m = L10n::current();
  HomePageState& state = actions.state();
  const home_card::InfoFacts f = factsOf(state, entry);
  Gtk::Box& column = content();

  for (const home_card::InfoLine& line : f.lines) {
    auto* row = Gtk::make_managed<DetailRow>(line.label, line.value);
    row->set_name("info-" + line.id);
    column.pack_start(*row, false, false);
  }
  // Without a rating to show there is no row, and rating() stays null.
  if (f.yourRating) {
    // The callback refers to the state by reference, so it carries the state's token and does
    // nothing once that has ended. The entry is copied, as the parameter does not outlive the
    // constructor.
    auto alive = state.token();
    rating_ = Gtk::make_managed<StarRating>(
        *f.yourRating,
        [this, &state, alive, entry](int stars) {
          if (!alive) return;
          home_card::changeRating(state, entry, stars, home_card::ratingsStore());
          rating_->setValue(stars);
        },
        24);
    rating_->set_halign(Gtk::ALIGN_START);
    auto* row = Gtk::make_managed<DetailRow>(m.homeInfoYourRating(), "", rating_);
    row->set_name("info-your-rating");
    column.pack_start(*row, false, false);
  }
  if (!f.copyright.empty()) {
    auto* row = Gtk::make_managed<DetailRow>(m.homeInfoCopyright(), f.copyright);
    row->set_name("info-copyright");
    column.pack_start(*row, false, false);
  }
  if (!f.notes.empty()) {
    auto* heading = Gtk::make_managed<SectionHeading>(m.homeInfoNotes(), false, false, 0);
    heading->set_name("info-notes-heading");
    column.pack_start(*heading, false, false);
    auto* notes = Gtk::make_managed<LinkedText>(f.notes, 14, 1.4);
    notes->set_name("info-notes");
    column.pack_start(*notes, false, false);
  }

  if (f.canSaveCopy) {
    // The response is 1, which cannot clash with GTK's built-in ones, as those are negative.
    Gtk::Button& save = addAction(m.saveCopyLabel(), saveCopyResponse, false);
    save.set_name("info-save-copy");
    // Watches the widget the dialog was opened from, not the dialog: a copy being saved may go on
    // after the dialog closes, hence the detached task. If that widget is gone, a click does
    // nothing.
    Watched<Gtk::Widget> context(from);
    save.signal_clicked().connect([context, entry, language = f.language] {
      if (context) saveCopy(context, entry, language).detach();
    });
  }
  addAction(m.commonClose(), Gtk::RESPONSE_CLOSE, true).set_name("info-close");
  show_all();
}

Task<void> showHomeInfo(Gtk::Widget& from, HomePageActions& actions, Entry entry) {
  auto* window = dynamic_cast<Gtk::Window*>(from.get_toplevel());
  // A widget outside any window is its own toplevel, so the cast yields null and the task
  // completes without a dialog.
  if (!window) co_return;
  // Saving a copy keeps the dialog open.
  auto accept = [](int response) { return response != HomeInfoDialog::saveCopyResponse; };
  // The entry, taken by value so that the coroutine owns it, moves into the dialog. The response
  // that ends the run is dropped: callers learn only that the dialog closed.
  Task<int> shown =
      runDialog(std::make_unique<HomeInfoDialog>(*window, from, actions, std::move(entry)), accept);
  co_await shown;
}

}  // namespace quillet
