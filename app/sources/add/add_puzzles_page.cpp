/*
 * Builds the add-puzzles page from the shared feed state and runs its operations as coroutines.
 * Clicks that start an operation go through later(), so the rows they came from can be replaced
 * meanwhile. After a wait, an operation tests its life token first and closed_ second before it
 * touches the page. Edits to feed settings pass through update(), which notes the changed feeds,
 * saves, marks the result and redraws; a finished check() takes the feeds it covered off that
 * list. openAddPuzzles() pushes the page and reads the shared result once the page has closed.
 */
#include "sources/add/add_puzzles_page.hpp"

#include <glibmm/main.h>
#include <glibmm/markup.h>
#include <gtkmm/eventbox.h>

#include <algorithm>
#include <cstdio>

#include "about/shell_pages.hpp"
#include "about/web_site.hpp"
#include "game/dialogs/settings_pages.hpp"
#include "home/state/home_state.hpp"
#include "kit/run_dialog.hpp"
#include "kit/ui_kit.hpp"
#include "l10n/l10n.hpp"
#include "platform/user_message.hpp"
#include "settings/settings.hpp"
#include "shell/back_nav.hpp"
#include "sources/add/add_own.hpp"
#include "sources/add/feed_rows.hpp"
#include "sources/catalog/unofficial.hpp"
#include "sources/engine/fetcher.hpp"
#include "theme/ui_theme.hpp"

namespace quillet {

namespace {

Gtk::Label* textLine(const std::string& text, bool secondary = true) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_xalign(0);
  label->set_line_wrap(true);
  label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  if (secondary) TextStyles::secondary(*label);
  return label;
}

// The toplevel of a widget that is in no window is just its topmost ancestor, so the cast gives
// null there and callers must test for it.
Gtk::Window* windowOf(Gtk::Widget& widget) {
  return dynamic_cast<Gtk::Window*>(widget.get_toplevel());
}

// Asks a yes-or-no question and gives true only for the OK response; dismissing the dialog counts
// as no. The context is watched because its widget may be gone by the time this runs, and without
// a window to sit on the question is not asked and the answer is no.
Task<bool> confirm(Watched<Gtk::Widget> context, ConfirmDialog::Options options) {
  Gtk::Widget* widget = context.get();
  Gtk::Window* window = widget ? windowOf(*widget) : nullptr;
  if (!window) co_return false;
  auto read = [](ConfirmDialog&, int response) { return response == Gtk::RESPONSE_OK; };
  Task<bool> asked = runDialog(std::make_unique<ConfirmDialog>(*window, options), read);
  const bool yes = co_await asked;
  co_return yes;
}

// Falls back to "en" when the locale names no language, so feedLists() gets a non-empty code to
// sort feeds by.
std::string appLanguage() {
  const std::string code = L10n::currentLocale().languageCode;
  return code.empty() ? "en" : code;
}

}  // namespace

// root_ is read from hooks_, not from the parameter, which has already been moved from. That works
// because hooks_ is declared before root_ in the class, and members are initialised in declaration
// order.
AddPuzzlesPage::AddPuzzlesPage(AddPuzzlesHooks hooks, SourcesScreens screens)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      hooks_(std::move(hooks)),
      screens_(std::move(screens)),
      root_(hooks_.libraryPath),
      unofficialOn_(unofficial::unofficialAllowed()()) {
  installAddPuzzlesStyle();
  set_name("add-puzzles-page");
  get_style_context()->add_class("quillet-page");
  const AppLocalizations& l10n = L10n::current();
  pack_start(
      *Gtk::make_managed<QuilletAppBar>(l10n.addPuzzlesTitle(), std::vector<Gtk::Widget*>{}, true),
      false, false);
  // The body gets build() as a callback instead of finished widgets, so rebuild() can have the
  // content made anew from the page's current members.
  body_ = Gtk::make_managed<PageBody>([this](bool wide) { return build(wide); }, 720);
  pack_start(*body_, true, true);
  show_all();
  if (hooks_.fromLink) {
    // The link dialog opens once the page has appeared.
    auto opened = std::make_shared<sigc::connection>();
    *opened = signal_map().connect([this, opened] {
      // Disconnecting on the first map makes this happen once; being hidden and shown again does
      // not bring the link dialog back. The connection sits in a shared pointer because the
      // handler has to name it before connect() has returned it.
      opened->disconnect();
      later([this] { fromLink().detach(); });
    });
  }
}

// Ends the life tokens held by waiting coroutines and idle callbacks, which is how they learn that
// `this` may no longer be used.
AddPuzzlesPage::~AddPuzzlesPage() {
  life_.end();
}

bool AddPuzzlesPage::shown() const {
  return !closed_;
}

// Leaving the navigator and being destroyed are separate events: this flag covers the time in
// which the object still exists but should no longer change, and the life token covers the time
// after that.
void AddPuzzlesPage::closed() {
  closed_ = true;
}

void AddPuzzlesPage::later(std::function<void()> action) {
  Glib::signal_idle().connect_once([this, alive = life_.token(), action = std::move(action)] {
    // The token has to be tested first, because closed_ is a member and reading it after
    // destruction would touch freed memory. The same order is kept after the waits in the
    // coroutines below.
    if (alive && !closed_) action();
  });
}

void AddPuzzlesPage::rebuild() {
  if (body_) body_->refresh();
}

// A failed write is reported and goes no further, so update() still marks the result and redraws.
// The change itself stays in the state in memory.
void AddPuzzlesPage::save() {
  try {
    hooks_.state->save();
  } catch (const std::exception& failure) {
    showMessageBar(*this, L10n::current().printCouldNotSave(failure.what()));
  }
}

// Compares the feed settings before and after the change, so callers need not say which feeds they
// touched. Ids only pile up here: a feed that is changed and then changed back stays listed until
// a check covers it or it is no longer followed.
void AddPuzzlesPage::recordChange(const std::function<void()>& change) {
  const add_puzzles::FeedSettings before = add_puzzles::feedSettings(*hooks_.state);
  change();
  const add_puzzles::FeedSettings after = add_puzzles::feedSettings(*hooks_.state);
  for (const std::string& id : add_puzzles::changedFeeds(before, after)) {
    changedFeeds_.insert(id);
  }
}

// Runs the change before returning, which is why callers may pass lambdas that capture their
// locals by reference. Several edits put into one call cost one save and one redraw. The result is
// marked even if the comparison finds no changed feed.
void AddPuzzlesPage::update(std::function<void()> change) {
  recordChange(change);
  save();
  *changed_ = true;
  rebuild();
}

// Changes only the page's own copy and redraws; the setting itself is not written here.
void AddPuzzlesPage::setUnofficialOn(bool on) {
  unofficialOn_ = on;
  rebuild();
}

// ---------------------------------------------------------------------------------------
// Checks

Task<void> AddPuzzlesPage::check(std::set<std::string> ids) {
  // One check runs at a time. A second call returns at once and its ids are not queued, though
  // feeds noted by recordChange() stay on the changed list for a later check.
  if (checking_ || !hooks_.checkFeeds) co_return;
  auto alive = life_.token();
  // A copy of the shared pointer, so the result can still be written after the page has been
  // destroyed.
  auto changed = changed_;
  const AppLocalizations& l10n = L10n::current();
  // A set value means that a check is running, and its ids tell feedRow() which rows to show as
  // being checked. Status is set along with it, so the spinner has a text beside it on the redraw.
  checking_ = ids;
  status_ = l10n.addPuzzlesChecking();
  rebuild();
  // Progress can arrive after the page has closed or gone, since the check is not cancelled with
  // it; such texts are dropped.
  std::function<void(const std::string&)> onStatus = [this, alive](const std::string& text) {
    if (!alive || closed_) return;
    status_ = text;
    rebuild();
  };
  // After the try block one of these two is set: the report if the check ran to its end, otherwise
  // the failure text. The status line below relies on this when it dereferences the failure.
  std::optional<FeedCheckReport> report;
  std::optional<std::string> failure;
  try {
    Task<FeedCheckReport> running = hooks_.checkFeeds(onStatus, ids);
    report = co_await running;
  } catch (const UserMessage& message) {
    // This message is shown word for word, while the handler below logs the reason and shows a
    // general text instead.
    failure = message.what();
  } catch (const std::exception& error) {
    // The check ended before its report (saving the feed state, a keep rule or the rescan
    // failed): every feed it was for counts as not reached.
    std::fprintf(stderr, "quillet: the feed check failed: %s\n", error.what());
    // The count is at least 1, so an empty set is worded as one feed, and three ids as three.
    failure = L10n::current().addPuzzlesCheckUnreachable(
        static_cast<int>(std::max<std::size_t>(ids.size(), 1)));
  }
  if (!alive) {
    // The page has gone: the check still counts for its result.
    if (report) *changed = false;
    co_return;
  }
  if (report) {
    // Feeds that are no longer followed need no check.
    std::set<std::string> followed;
    for (const PuzzleSource& source : hooks_.state->all()) followed.insert(source.id);
    // Drops the feeds this check was for, even those that ended up among the report's errors. With
    // a, b and c changed, a checked and c unfollowed meanwhile, b is left, so the result stays
    // true until b is checked too.
    std::erase_if(changedFeeds_, [&](const std::string& id) {
      return ids.contains(id) || !followed.contains(id);
    });
    if (changedFeeds_.empty()) *changed = false;
  }
  // Reset before the closed_ test, so a closed page does not go on claiming that a check is
  // running.
  checking_.reset();
  if (closed_) co_return;
  status_ = report ? add_puzzles::checkSummary(L10n::current(), report->added, report->deleted,
                                               static_cast<int>(report->errors.size()))
                   : *failure;
  rebuild();
}

// ---------------------------------------------------------------------------------------
// Operations

Task<void> AddPuzzlesPage::openDirectory() {
  // Lets the user pick feeds, follows them and then checks just those. Backing out and picking
  // nothing both end here without a save or a check.
  if (!screens_.openDirectory) co_return;
  auto alive = life_.token();
  Task<std::optional<std::vector<PuzzleSource>>> picking =
      screens_.openDirectory(Watched<Gtk::Widget>(*this), hooks_.state);
  std::optional<std::vector<PuzzleSource>> picked = co_await picking;
  if (!alive || closed_ || !picked || picked->empty()) co_return;
  std::set<std::string> ids;
  // The feeds are added inside a single update(), so they are saved before the check starts and
  // are on the changed list that the check then clears.
  update([&] {
    for (const PuzzleSource& source : *picked) {
      hooks_.state->addFromDirectory(source);
      ids.insert(source.id);
    }
  });
  co_await check(std::move(ids));
}

Task<void> AddPuzzlesPage::fromLink() {
  // The link screen gets the page itself and works through its operations. Nothing of the page is
  // used after the wait, so no life test is needed.
  if (!screens_.fromLink) co_return;
  Task<void> running = screens_.fromLink(*this);
  co_await running;
}

Task<void> AddPuzzlesPage::pickFiles() {
  Task<void> picking = add_puzzles::pickPuzzleFiles(Watched<Gtk::Widget>(*this), hooks_.runImport,
                                                    hooks_.importPdfs);
  co_await picking;
}

// No path means the folder stays as it was. The new one goes into root_ only, which browse(),
// deleteAll() and the folder row read; the path in hooks_ keeps its first value.
Task<void> AddPuzzlesPage::changeFolder() {
  if (!hooks_.changeLibrary) co_return;
  auto alive = life_.token();
  Task<std::optional<std::string>> asking = hooks_.changeLibrary();
  std::optional<std::string> path = co_await asking;
  if (!alive || closed_ || !path) co_return;
  root_ = *path;
  rebuild();
}

// The flag keeps a second scan from starting, and libraryRows() shows a spinner in place of the
// button while it is set.
Task<void> AddPuzzlesPage::rescanFolder() {
  if (!hooks_.rescan || rescanning_) co_return;
  auto alive = life_.token();
  rescanning_ = true;
  rebuild();
  std::optional<std::string> failure;
  try {
    Task<void> scanning = hooks_.rescan(false);
    co_await scanning;
  } catch (const std::exception& error) {
    failure = error.what();
  }
  if (!alive) co_return;
  // Cleared on success and failure alike, and before the closed_ test; left set, it would block
  // later scans from this page.
  rescanning_ = false;
  if (closed_) co_return;
  // A failure stays readable in the status line, while success shows a message bar and leaves the
  // earlier status text alone.
  if (failure) status_ = *failure;
  rebuild();
  if (!failure) showMessageBar(*this, L10n::current().addPuzzlesRescanned());
}

Task<void> AddPuzzlesPage::browse(PuzzleSource source) {
  if (!screens_.openBrowse) co_return;
  BrowseRequest request;
  request.source = source;
  request.state = hooks_.state;
  request.libraryPath = root_;
  // Captures the state and the rescan hook but not the page, so puzzles can still be added after
  // the page has gone. It also bypasses update(), so adding puzzles does not mark feed settings as
  // changed.
  request.onAdded = [state = hooks_.state, rescan = hooks_.onLibraryChanged] {
    try {
      state->save();
    } catch (const std::exception&) {
      // Kept in memory; the next save writes it.
    }
    if (rescan) rescan(false).detach();
  };
  Task<void> browsing = screens_.openBrowse(Watched<Gtk::Widget>(*this), std::move(request));
  co_await browsing;
}

// Stores a new keep rule, after asking first if it would delete puzzles. Cancelling or choosing
// the current rule changes nothing. The old rule is copied before the wait so the comparison is
// with what the dialog showed.
Task<void> AddPuzzlesPage::chooseKeep(PuzzleSource source) {
  auto alive = life_.token();
  const Retention current = hooks_.state->of(source.id).keep;
  Task<std::optional<Retention>> asking =
      askKeepRule(Watched<Gtk::Widget>(*this), source.name, current);
  const std::optional<Retention> rule = co_await asking;
  if (!alive || closed_ || !rule || *rule == current) co_return;
  int count = 0;
  // Without the counting hook, or when it gives no number, the count stays 0 and the rule is
  // stored without a question.
  if (hooks_.countRetention) {
    Task<std::optional<int>> counting = hooks_.countRetention(source.id, *rule);
    count = (co_await counting).value_or(0);
    if (!alive || closed_) co_return;
  }
  if (count > 0) {
    const AppLocalizations& l10n = L10n::current();
    const std::string label = rule->label(l10n);
    Task<bool> asked = confirm(Watched<Gtk::Widget>(*this),
                               {"delete_sweep", l10n.addPuzzlesKeepDeleteTitle(count, source.name),
                                l10n.addPuzzlesKeepDeleteBody(count, label),
                                l10n.addPuzzlesKeepDeleteConfirm(count), std::nullopt});
    const bool yes = co_await asked;
    if (!yes || !alive || closed_) co_return;
  }
  // Only the rule is stored here; this method deletes no puzzles itself. The feed's state is
  // looked up afresh, as the waits above may have let it change.
  update([&] { hooks_.state->of(source.id).keep = *rule; });
}

Task<void> AddPuzzlesPage::deleteAll(PuzzleSource source) {
  auto alive = life_.token();
  // What the work needs after the waits, kept apart from the page, which may go.
  auto state = hooks_.state;
  auto onLibraryChanged = hooks_.onLibraryChanged;
  const std::string root = root_;
  const AppLocalizations& l10n = L10n::current();
  // This number comes from the feed's saved record and serves the question only; the status text
  // at the end uses the count the deletion returns.
  const int count = add_puzzles::savedCount(state->of(source.id));
  Task<bool> asked = confirm(
      Watched<Gtk::Widget>(*this),
      {"delete_sweep", l10n.addPuzzlesDeleteAllTitle(source.name),
       l10n.addPuzzlesDeleteAllBody(count), l10n.addPuzzlesDeleteAllConfirm(), std::nullopt});
  const bool yes = co_await asked;
  // The last point at which closing the page stops the work. Once deletion begins, saving and the
  // library update follow even if the page goes, and only the messages are skipped.
  if (!yes || !alive || closed_) co_return;
  // The feed stays followed: only what it saved is forgotten.
  Task<int> deleting = deleteFeedPuzzles(root, state, source.id);
  const int deleted = co_await deleting;
  try {
    state->save();
  } catch (const std::exception& failure) {
    if (alive && !closed_) {
      showMessageBar(*this, L10n::current().printCouldNotSave(failure.what()));
    }
  }
  // Started without waiting, so the status line does not depend on how long the library takes. It
  // also runs after a failed save, because the puzzles have been deleted by then.
  if (onLibraryChanged) onLibraryChanged(false).detach();
  if (!alive || closed_) co_return;
  status_ = L10n::current().addPuzzlesDeleted(deleted, source.name);
  rebuild();
}

// A feed from the directory is removed through the state's own method; one of the user's own is
// taken out of the custom list together with its saved state. recordChange() may list the feed,
// but the next check that reports drops ids no longer followed.
void AddPuzzlesPage::unfollow(const PuzzleSource& source) {
  update([&] {
    SourcesState& state = *hooks_.state;
    if (state.added.contains(source.id)) {
      state.removeFromDirectory(source.id);
    } else {
      // The source passed in must not be an element of this list, because its id is read again
      // after the erase. feedRow() meets this by capturing a copy.
      std::erase_if(state.custom, [&](const PuzzleSource& own) { return own.id == source.id; });
      state.states.erase(source.id);
    }
  });
}

Task<void> AddPuzzlesPage::openPuzzleSettings() {
  auto alive = life_.token();
  // Handed to the settings screen and called once more after it closes, so the page picks up the
  // setting either way. It holds its own life token and does nothing when the page has gone.
  std::function<void()> refresh = [this, alive] {
    if (alive && !closed_) setUnofficialOn(unofficial::unofficialAllowed()());
  };
  Task<void> showing = showSolverSettings(Watched<Gtk::Widget>(*this), Settings::live(), true,
                                          refresh, SettingsGroup::puzzles);
  co_await showing;
  refresh();
}

// ---------------------------------------------------------------------------------------
// The screen

FeedRow* AddPuzzlesPage::row(const std::string& feedId) {
  // Searches the widget tree depth first for a row with the right type and name, and gives null if
  // the feed has no row now. It is a std::function because a lambda cannot call itself by name.
  // Redrawing makes new rows, so the pointer should not be kept across a rebuild.
  std::function<FeedRow*(Gtk::Widget&)> find = [&](Gtk::Widget& widget) -> FeedRow* {
    if (auto* found = dynamic_cast<FeedRow*>(&widget);
        found && widget.get_name() == "feed-row-" + feedId) {
      return found;
    }
    if (auto* container = dynamic_cast<Gtk::Container*>(&widget)) {
      for (Gtk::Widget* child : container->get_children()) {
        if (FeedRow* found = find(*child)) return found;
      }
    }
    return nullptr;
  };
  return find(*this);
}

std::vector<Gtk::Widget*> AddPuzzlesPage::build(bool wide) {
  const AppLocalizations& l10n = L10n::current();
  std::vector<Gtk::Widget*> out;
  const add_puzzles::FeedLists lists =
      add_puzzles::feedLists(*hooks_.state, appLanguage(), unofficialOn_, l10n);
  // Must be set before any row is made, since feedRow() reads it to decide on the badge.
  spans_ = lists.spans;

  out.push_back(browseCard(wide));
  out.push_back(Gtk::make_managed<SectionHeading>(l10n.addPuzzlesYourFeeds(), false, !wide, 0));
  if (status_) out.push_back(statusLine());
  if (lists.empty()) {
    auto* empty = Gtk::make_managed<StatusCard>(StatusCard::Options{
        "rss_feed", false, l10n.addPuzzlesNoFeedsTitle(), l10n.addPuzzlesNoFeedsLine(), false});
    empty->set_name("add-puzzles-no-feeds");
    out.push_back(empty);
  } else {
    if (!lists.main.same.empty()) out.push_back(rowsCard(lists.main.same, wide));
    for (Gtk::Widget* widget : otherLanguages(lists.main.groups, "add-puzzles", false, wide)) {
      out.push_back(widget);
    }
    if (!lists.unofficial.empty()) {
      auto* heading = Gtk::make_managed<SectionHeading>(l10n.unofficialHeading(), false, !wide, 0);
      heading->set_name("add-puzzles-unofficial-heading");
      out.push_back(heading);
      auto* note = textLine(unofficialOn_ ? l10n.unofficialHeadingNote()
                                          : l10n.unofficialHeadingNoteResting());
      note->set_name("add-puzzles-unofficial-note");
      note->set_margin_bottom(8);
      out.push_back(note);
      // With unofficial feeds switched off, their rows are still listed, and this button leads to
      // the setting that turns them on.
      if (!unofficialOn_) {
        auto* settings = Gtk::make_managed<Gtk::Button>();
        settings->set_name("unofficial-settings");
        settings->set_relief(Gtk::RELIEF_NONE);
        settings->set_halign(Gtk::ALIGN_START);
        auto* inner = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
        inner->pack_start(*glyph("settings", 18, themeColors().primary), false, false);
        inner->pack_start(*Gtk::make_managed<Gtk::Label>(l10n.commonSettings()), false, false);
        settings->add(*inner);
        settings->signal_clicked().connect(
            [this] { later([this] { openPuzzleSettings().detach(); }); });
        out.push_back(settings);
      }
      if (!lists.unofficialSplit.same.empty()) {
        out.push_back(rowsCard(lists.unofficialSplit.same, wide));
      }
      for (Gtk::Widget* widget :
           otherLanguages(lists.unofficialSplit.groups, "add-puzzles-unofficial", true, wide)) {
        out.push_back(widget);
      }
    }
    auto* note = textLine(l10n.addPuzzlesFeedsNote());
    note->set_name("add-puzzles-feeds-note");
    note->set_margin_top(12);
    out.push_back(note);
  }

  out.push_back(Gtk::make_managed<SectionHeading>(l10n.addPuzzlesAddYourOwn(), false, !wide, 0));
  out.push_back(ownRows());
  out.push_back(
      Gtk::make_managed<SectionHeading>(l10n.addPuzzlesLibraryAndSharing(), false, !wide, 0));
  out.push_back(libraryRows(wide));
  // GTK 3 widgets start hidden, and the show_all() in the constructor reaches only what existed
  // then, so widgets made by later redraws have to be shown here.
  for (Gtk::Widget* widget : out) widget->show_all();
  return out;
}

Gtk::Widget* AddPuzzlesPage::browseCard(bool wide) {
  const AppLocalizations& l10n = L10n::current();
  // A plain box has no window of its own to receive button events, so the clickable card is an
  // event box.
  auto* card = Gtk::make_managed<Gtk::EventBox>();
  card->set_name("add-puzzles-browse-card");
  card->get_style_context()->add_class("add-browse-card");
  if (wide) card->get_style_context()->add_class("wide");
  if (hooks_.firstVisit) card->get_style_context()->add_class("first-visit");
  const int inner = wide ? 24 : 16;
  const int badgeSize = wide ? 56 : 48;
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 16);
  row->set_border_width(static_cast<guint>(inner));
  auto* badge = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  badge->get_style_context()->add_class("add-browse-badge");
  badge->set_size_request(badgeSize, badgeSize);
  badge->set_valign(Gtk::ALIGN_CENTER);
  // The icon is half the badge: 28 in the wide layout's 56, 24 in the narrow layout's 48.
  auto* mark = glyph("explore", badgeSize / 2, themeColors().onPrimary);
  mark->set_vexpand(true);
  badge->pack_start(*mark, true, true);
  row->pack_start(*badge, false, false);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  column->set_valign(Gtk::ALIGN_CENTER);
  if (hooks_.firstVisit) {
    auto* start = textLine(l10n.addPuzzlesStartHere(), false);
    start->set_name("add-puzzles-start-here");
    start->get_style_context()->add_class("add-start-here");
    column->pack_start(*start, false, false);
  }
  auto* title = textLine(l10n.addPuzzlesBrowseFeeds(), false);
  title->get_style_context()->add_class("add-browse-title");
  column->pack_start(*title, false, false);
  column->pack_start(*textLine(l10n.addPuzzlesBrowseFeedsLine(), false), false, false);
  row->pack_start(*column, true, true);
  auto* chevron = Gtk::make_managed<RowChevron>();
  chevron->set_valign(Gtk::ALIGN_CENTER);
  row->pack_start(*chevron, false, false);
  card->add(*row);
  card->set_margin_bottom(8);
  card->signal_button_release_event().connect([this](GdkEventButton* event) {
    // Other buttons return false so that their events travel on; a primary click is consumed.
    if (event->button != 1) return false;
    later([this] { openDirectory().detach(); });
    return true;
  });
  return card;
}

// Needs status_ to be set, as it is dereferenced below; build() calls this only when it is.
Gtk::Widget* AddPuzzlesPage::statusLine() {
  auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  line->set_name("add-puzzles-status-line");
  line->set_margin_bottom(8);
  if (checking_) {
    auto* spinner = Gtk::make_managed<Spinner>(16);
    spinner->set_name("add-puzzles-status-spinner");
    spinner->start();
    line->pack_start(*spinner, false, false);
  } else {
    line->pack_start(*glyph("info", 16, themeColors().onSurfaceVariant), false, false);
  }
  auto* text = textLine(*status_);
  text->set_name("add-puzzles-status");
  line->pack_start(*text, true, true);
  return line;
}

// The callbacks capture the id and source by value, because the entry belongs to lists local to
// build() and is gone when a click comes. An operation that is not available is left as an empty
// callback.
Gtk::Widget* AddPuzzlesPage::feedRow(const add_puzzles::FeedEntry& entry, bool wide) {
  const PuzzleSource& source = entry.source;
  const std::string id = source.id;
  FeedRow::Options options;
  options.showBadge = spans_ && !source.custom;
  options.source = source;
  options.state = hooks_.state->of(id);
  options.unofficialOn = unofficialOn_;
  options.wide = wide;
  options.checking = checking_ && checking_->contains(id);
  options.onSwitch = [this, id](bool on) {
    later([this, id, on] { update([&] { hooks_.state->of(id).on = on; }); });
  };
  if (screens_.openBrowse) {
    options.onBrowse = [this, source] { later([this, source] { browse(source).detach(); }); };
  }
  // While a check runs, none of the rows gets a check action, in line with check() turning down a
  // second call.
  if (!checking_) {
    options.onCheck = [this, id] { later([this, id] { check({id}).detach(); }); };
  }
  options.onKeep = [this, source] { later([this, source] { chooseKeep(source).detach(); }); };
  options.onDelete = [this, source] { later([this, source] { deleteAll(source).detach(); }); };
  if (entry.unfollowable) {
    options.onUnfollow = [this, source] { later([this, source] { unfollow(source); }); };
  }
  // Called directly rather than through later(), as opening a link does not redraw the rows.
  options.openLink = [this](const std::string& address) { openLink(*this, address); };
  return Gtk::make_managed<FeedRow>(std::move(options));
}

Gtk::Widget* AddPuzzlesPage::rowsCard(const std::vector<add_puzzles::FeedEntry>& entries,
                                      bool wide) {
  std::vector<Gtk::Widget*> rows;
  for (const add_puzzles::FeedEntry& entry : entries) rows.push_back(feedRow(entry, wide));
  return Gtk::make_managed<RowsCard>(rows, wide ? 72 : 16);
}

// The section builder takes plain feeds, so the groups are stripped of their unfollow flags, which
// are kept aside by id and joined on again when a card's rows are made. With no groups there is no
// heading either.
std::vector<Gtk::Widget*> AddPuzzlesPage::otherLanguages(
    const std::vector<feed_languages::LanguageGroup<add_puzzles::FeedEntry>>& groups,
    const std::string& keyPrefix, bool inner, bool wide) {
  std::vector<Gtk::Widget*> out;
  if (groups.empty()) return out;
  // Which feeds a group's card may unfollow, by id.
  std::map<std::string, bool> unfollowable;
  std::vector<feed_languages::LanguageGroup<PuzzleSource>> byFeed;
  for (const auto& group : groups) {
    feed_languages::LanguageGroup<PuzzleSource> plain{group.code, {}, group.name};
    for (const add_puzzles::FeedEntry& entry : group.feeds) {
      unfollowable[entry.source.id] = entry.unfollowable;
      plain.feeds.push_back(entry.source);
    }
    byFeed.push_back(std::move(plain));
  }
  // Holds its own copy of the map, so the builder may keep this callback after the method has
  // returned. A feed missing from the map cannot be unfollowed.
  FeedRowsCard rows = [this, unfollowable, wide](const std::vector<PuzzleSource>& feeds) {
    std::vector<add_puzzles::FeedEntry> entries;
    for (const PuzzleSource& source : feeds) {
      auto known = unfollowable.find(source.id);
      entries.push_back({source, known != unfollowable.end() && known->second});
    }
    return rowsCard(entries, wide);
  };
  if (screens_.otherLanguageSections) {
    return screens_.otherLanguageSections(byFeed, rows, keyPrefix, inner);
  }
  // Until the directory's block is plugged in: each language's name over its card.
  const AppLocalizations& l10n = L10n::current();
  // Inside the unofficial section this is a smaller label, so it does not look like a new section
  // of the page. The key prefix keeps the widget names of the two places apart.
  if (inner) {
    auto* heading = textLine(l10n.feedDirectoryOtherLanguages(), false);
    heading->get_style_context()->add_class("add-start-here");
    heading->set_margin_top(12);
    heading->set_name(keyPrefix + "-other-languages");
    out.push_back(heading);
  } else {
    auto* heading =
        Gtk::make_managed<SectionHeading>(l10n.feedDirectoryOtherLanguages(), false, !wide, 0);
    heading->set_name(keyPrefix + "-other-languages");
    out.push_back(heading);
  }
  for (const auto& group : byFeed) {
    auto* name = textLine(group.name);
    // Markup replaces the plain text set above. The name has to be escaped, since a bare & or <
    // would make the markup invalid; "A & B" becomes "A &amp; B".
    name->set_markup("<b>" + Glib::Markup::escape_text(group.name) + "</b>");
    name->set_name(keyPrefix + "-language-" + group.code);
    name->set_margin_top(8);
    name->set_margin_bottom(6);
    out.push_back(name);
    out.push_back(rows(group.feeds));
  }
  return out;
}

Gtk::Widget* AddPuzzlesPage::ownRows() {
  std::function<void()> onLink;
  // Without a link screen the callback stays empty, while picking files is always wired up.
  if (screens_.fromLink) onLink = [this] { later([this] { fromLink().detach(); }); };
  return Gtk::make_managed<RowsCard>(
      add_puzzles::ownRows([this] { later([this] { pickFiles().detach(); }); }, std::move(onLink),
                           "add-puzzles-from"),
      72);
}

Gtk::Widget* AddPuzzlesPage::libraryRows(bool wide) {
  const AppLocalizations& l10n = L10n::current();
  auto* trailing = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  if (rescanning_) {
    auto* holder = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
    // Keeps a fixed area around the smaller spinner while it stands in for the button.
    holder->set_size_request(48, 48);
    auto* spinner = Gtk::make_managed<Spinner>(24);
    spinner->set_name("add-puzzles-rescanning");
    spinner->set_halign(Gtk::ALIGN_CENTER);
    spinner->set_valign(Gtk::ALIGN_CENTER);
    spinner->start();
    holder->pack_start(*spinner, true, true);
    trailing->pack_start(*holder, false, false);
  } else {
    auto* rescan = Gtk::make_managed<Gtk::Button>();
    rescan->set_name("add-puzzles-rescan");
    rescan->set_relief(Gtk::RELIEF_NONE);
    rescan->set_image(*glyph("refresh", 24, themeColors().onSurfaceVariant));
    rescan->set_tooltip_text(l10n.addPuzzlesRescanTooltip());
    rescan->set_valign(Gtk::ALIGN_CENTER);
    rescan->signal_clicked().connect([this] { later([this] { rescanFolder().detach(); }); });
    trailing->pack_start(*rescan, false, false);
  }
  auto* change = Gtk::make_managed<Gtk::Button>(l10n.addPuzzlesChangeFolder());
  change->set_name("add-puzzles-change-folder");
  change->get_style_context()->add_class("add-outlined");
  change->set_valign(Gtk::ALIGN_CENTER);
  change->signal_clicked().connect([this] { later([this] { changeFolder().detach(); }); });
  trailing->pack_start(*change, false, false);
  ListRow::Options folder;
  folder.leading = Gtk::make_managed<IconTile>("folder", TileTone::normal);
  folder.title = l10n.addPuzzlesLibraryFolder();
  folder.subtitle = root_;
  // The buttons go into one slot or the other, never both, because a GTK widget can have only one
  // parent.
  if (wide) {
    folder.trailing = trailing;
  } else {
    // Narrow, the buttons go under the folder, so that its name keeps the row's width.
    trailing->set_halign(Gtk::ALIGN_START);
    folder.below = trailing;
  }
  auto* folderRow = Gtk::make_managed<ListRow>(std::move(folder));
  folderRow->set_name("add-puzzles-library-folder");

  ListRow::Options share;
  share.leading = Gtk::make_managed<IconTile>("rss_feed", TileTone::normal);
  share.title = l10n.addPuzzlesShareFeed();
  share.subtitle = l10n.addPuzzlesShareFeedLine();
  share.trailing = glyph("open_in_new", 20, themeColors().onSurfaceVariant);
  share.onTap = [this] { openLink(*this, site::url("/feeds")); };
  auto* shareRow = Gtk::make_managed<ListRow>(std::move(share));
  shareRow->set_name("add-puzzles-share-feed");
  return Gtk::make_managed<RowsCard>(std::vector<Gtk::Widget*>{folderRow, shareRow}, 72);
}

// ---------------------------------------------------------------------------------------
// Opening

Task<bool> openAddPuzzles(Watched<Gtk::Widget> from, AddPuzzlesHooks hooks,
                          SourcesScreens screens) {
  // Looks for the navigator around the calling widget first and falls back to the app's own, which
  // also covers a caller that has gone by now. With neither, no page is made and the answer is
  // false.
  Gtk::Widget* widget = from.get();
  Navigator* navigator = widget ? Navigator::of(*widget) : nullptr;
  if (!navigator) navigator = appNavigator();
  if (!navigator) co_return false;
  auto* page = Gtk::make_managed<AddPuzzlesPage>(std::move(hooks), std::move(screens));
  // Taken before the page is pushed, so the result can still be read if the page is destroyed on
  // closing.
  std::shared_ptr<bool> result = page->result();
  Watched<AddPuzzlesPage> watched(*page);
  Later<bool> closed;
  navigator->push(*Gtk::make_managed<BackKeys>(*page), [closed, watched]() mutable {
    // The page is marked closed before the waiting caller is released. It is reached through a
    // watched handle, as it may already be gone when this runs.
    if (AddPuzzlesPage* shown = watched.get()) shown->closed();
    closed.give(true);
  });
  co_await closed;
  co_return *result;
}

}  // namespace quillet
