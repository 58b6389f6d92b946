/*
 * Builds the library's home page and ties its parts together. Settings and the state object hold
 * the data; rebuild() derives a model from them and pushes it into the header, the body and the
 * refresh closures that buildLayout() left behind, so an action changes data first and then calls
 * rebuild(). Width changes arrive through size allocation and may swap the compact layout for the
 * wide one. Longer work runs in detached coroutines, which must ask a lifetime token after each
 * wait before touching the page again.
 */
#include "home/page/home_page.hpp"

#include <glibmm/convert.h>
#include <glibmm/main.h>

#include <algorithm>
#include <climits>
#include <ctime>
#include <filesystem>
#include <random>

#include "about/about_page.hpp"
#include "about/support_button.hpp"
#include "about/whats_new_dialog.hpp"
#include "game/dialogs/settings_pages.hpp"
#include "game/finish/solver_finish.hpp"
#include "game/solver/solver_page.hpp"
#include "home/card/card_facts.hpp"
#include "home/card/compact_card.hpp"
#include "home/card/home_info.hpp"
#include "home/card/suggestion_card.hpp"
#include "home/filters/filter_bar.hpp"
#include "home/list/home_item_list.hpp"
#include "home/list/home_list_card.hpp"
#include "home/list/selection_bar.hpp"
#include "home/model/home_keys.hpp"
#include "home/model/home_layout.hpp"
#include "home/ops/home_dialogs.hpp"
#include "home/page/home_page_views.hpp"
#include "import/open_files.hpp"
#include "kit/ui_kit.hpp"
#include "l10n/l10n.hpp"
#include "library/library_entry.hpp"
#include "net/party/host_party.hpp"
#include "party/controller/party.hpp"
#include "party/invite/invite.hpp"
#include "party/screens/bar/suggestions_dialog.hpp"
#include "party/screens/button/party_button.hpp"
#include "platform/user_message.hpp"
#include "settings/settings.hpp"
#include "shell/back_nav.hpp"
#include "shell/dates.hpp"
#include "sources/add/add_own.hpp"
#include "sources/add/add_puzzles_page.hpp"
#include "sources/add/sources_screens.hpp"
#include "sources/state/feed_index.hpp"
#include "sources/state/state.hpp"
#include "stats/log/stats_store.hpp"
#include "stats/page/stats_page.hpp"
#include "stats/ratings/ratings.hpp"

namespace quillet {

namespace {

// The compact column's side inset, shared by the card, the filters and the rows.
constexpr int kCompactInset = 16;

// The calendar day's local midnight, as the library scan dates entries.
home_model::TimePoint localMidnight(std::chrono::sys_days day) {
  // std::tm counts years from 1900 and months from 0, so 5 March 2024 becomes tm_year 124, tm_mon
  // 2, tm_mday 5. The hours stay zero, and tm_isdst of -1 lets mktime work out whether summer time
  // applies on that day; a fixed 0 would be an hour off for half the year in many zones.
  const std::chrono::year_month_day date(day);
  std::tm local{};
  local.tm_year = static_cast<int>(date.year()) - 1900;
  local.tm_mon = static_cast<int>(static_cast<unsigned>(date.month())) - 1;
  local.tm_mday = static_cast<int>(static_cast<unsigned>(date.day()));
  local.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&local));
}

// Undoes the offsets of localMidnight: the time point is read in local time, and tm_year 124 with
// tm_mon 2 gives March 2024 again. Reading it as UTC would name the day before wherever local time
// runs ahead. An entry without a date has no label.
std::optional<std::string> dateLabelOf(const Entry& entry) {
  if (!entry.date) return std::nullopt;
  const std::time_t t = std::chrono::system_clock::to_time_t(*entry.date);
  std::tm local{};
  localtime_r(&t, &local);
  using namespace std::chrono;
  return main::longDate(year_month_day(year(local.tm_year + 1900),
                                       month(static_cast<unsigned>(local.tm_mon + 1)),
                                       day(static_cast<unsigned>(local.tm_mday))));
}

// Pushes the solving screen for a library entry over the page; ends when it is closed.
Task<void> pushSolver(Watched<Gtk::Widget> from, std::shared_ptr<Settings> settings, Entry entry,
                      PuzFile puzzle, std::function<void(Entry, int)> finished,
                      std::shared_ptr<Session> session = nullptr) {
  // The widget is watched, not owned, and may already be gone; without it or a navigator around it
  // the coroutine ends at once and the puzzle is never shown.
  Gtk::Widget* widget = from.get();
  Navigator* navigator = widget ? Navigator::of(*widget) : nullptr;
  if (!navigator) co_return;
  auto onFinished = [entry, finished](int stars) {
    if (finished) finished(entry, stars);
  };
  struct Current {
    Watched<SolverPage> page;
  };
  // Shared by make and rebuild, both of which are copied into closures: make records the newest
  // page here, and rebuild finds the one to save through it. The watched pointer yields null once
  // that page is destroyed.
  auto current = std::make_shared<Current>();
  // Used for the first page and for each replacement, so both get the same entry, session and
  // finish handler. The parsed file is passed in because every page consumes its own copy.
  auto make = [settings, entry, onFinished, current, session](PuzFile parsed) {
    auto* page = Gtk::make_managed<SolverPage>(entry, std::move(parsed), settings,
                                               dateLabelOf(entry), session, onFinished);
    page->finish().setOpenStats([](Gtk::Widget& from, const std::optional<std::string>& feed) {
      stats_page::openStats(from, Settings::live(), feed).detach();
    });
    current->page = Watched<SolverPage>(*page, page->lifetime());
    return page;
  };
  Gtk::Widget* page = make(std::move(puzzle));
  // Bridges the navigator's callback to this coroutine: the close handler gives the value and the
  // co_await at the end wakes up. Callers rely on that wait, as play() takes up invitations only
  // after the game has been closed.
  Later<bool> closed;
  // A page made afresh (in a new language) starts from what the one it replaces saved.
  auto rebuild = [make, current, entry]() -> Gtk::Widget* {
    // The old page must save before the file is read again, or the new page would start without
    // the latest moves. The first PuzFile was moved into the first page, so the puzzle is parsed
    // afresh; a file that can no longer be read or parsed gives null instead of an exception.
    if (SolverPage* before = current->page.get()) before->_saveNow();
    try {
      return make(PuzFile::parse(library::readPuz(entry)));
    } catch (const std::exception&) {
      return nullptr;
    }
  };
  navigator->push(
      *page, [closed]() mutable { closed.give(true); }, rebuild);
  co_await closed;
}

// Lower-casing the key value first makes F with Shift or Caps Lock count as f. The keypad's arrows
// and Enter are folded into the main ones, and a key the page has no use for becomes other, which
// onKey drops early.
home_model::HomeKey homeKeyOf(guint keyval) {
  using home_model::HomeKey;
  switch (gdk_keyval_to_lower(keyval)) {
    case GDK_KEY_Escape:
      return HomeKey::escape;
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up:
      return HomeKey::up;
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down:
      return HomeKey::down;
    case GDK_KEY_f:
      return HomeKey::f;
    case GDK_KEY_p:
      return HomeKey::p;
    case GDK_KEY_d:
      return HomeKey::d;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter:
      return HomeKey::enter;
    default:
      return HomeKey::other;
  }
}

}  // namespace

// The order of construction matters: the state comes first because the party object is built on
// it, the widgets next, then the listeners, and last the first layout and rebuild, which need all
// of them.
HomePage::HomePage(std::shared_ptr<Settings> settings, Options options,
                   std::optional<SourcesScreens> screens)
    : settings_(std::move(settings)),
      screens_(screens ? std::move(*screens) : sourcesScreens()),
      column_(Gtk::ORIENTATION_VERTICAL, 0),
      headerSlot_(Gtk::ORIENTATION_VERTICAL, 0),
      partySlot_(Gtk::ORIENTATION_VERTICAL, 0),
      listSlot_(Gtk::ORIENTATION_VERTICAL, 0),
      guestSlot_(Gtk::ORIENTATION_VERTICAL, 0) {
  installHomeStyle();
  set_name("home-page");
  set_visible_window(false);
  get_style_context()->add_class("quillet-page");
  state_ = std::make_unique<HomePageState>(settings_, pageOwnHooks(options));
  HomeParty::Hooks partyHooks;
  partyHooks.showLibrary = [this] { showLibrary(); };
  partyHooks.openSolver = [this](Entry entry, PuzFile puzzle, std::shared_ptr<Session> session) {
    // The game can outlast the page, so the finish handler carries a token and does nothing once
    // the page has gone. An entry without a puzzle path is not reported to the state.
    auto finished = [this, alive = life_.token()](Entry done, int stars) {
      if (alive && done.puzPath) state_->finished(done, stars);
    };
    return pushSolver(Watched<Gtk::Widget>(*this), settings_, std::move(entry), std::move(puzzle),
                      std::move(finished), std::move(session));
  };
  party_ = std::make_unique<HomeParty>(*state_, std::move(partyHooks));
  // Registers a plain pointer, so the destructor has to unregister it before party_ is destroyed.
  party::registerHome(party_.get());

  // The whole page takes dropped files.
  drag_dest_set({Gtk::TargetEntry("text/uri-list")},
                Gtk::DEST_DEFAULT_MOTION | Gtk::DEST_DEFAULT_DROP, Gdk::ACTION_COPY);

  add(overlay_);
  overlay_.add(column_);
  column_.get_style_context()->add_class("quillet-page");
  column_.pack_start(headerSlot_, false, false);
  partySlot_.set_name("home-party-slot");
  // The column's show_all() further down would otherwise reveal this slot at once. The bottom bar,
  // the support button and the drop overlay are marked the same way, so that they stay hidden
  // until the code that decides on them shows them.
  partySlot_.set_no_show_all(true);
  // The bar takes its own height; the library below takes the rest.
  partySlot_.set_vexpand(false);
  column_.pack_start(partySlot_, false, false);
  // A homogeneous stack asks for the size of its largest child, even a hidden one. With this off,
  // the body's minimum size follows the child that is shown.
  main_.set_hhomogeneous(false);
  main_.set_vhomogeneous(false);
  main_.set_transition_type(Gtk::STACK_TRANSITION_TYPE_NONE);
  auto* spinner = Gtk::make_managed<Spinner>(40);
  spinner->set_name("home-spinner");
  spinner->set_halign(Gtk::ALIGN_CENTER);
  spinner->set_valign(Gtk::ALIGN_CENTER);
  spinner->start();
  main_.add(*spinner, "loading");
  empty_ = Gtk::make_managed<EmptyLibrary>([this] { changeLibrary(); },
                                           [this] { openAddPuzzles(true, false); });
  main_.add(*empty_, "empty");
  main_.add(listSlot_, "list");
  main_.add(guestSlot_, "guest");
  column_.pack_start(main_, true, true);
  bottomBar_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  bottomBar_->set_name("home-bottom-bar");
  bottomBar_->get_style_context()->add_class("home-bottom-bar");
  bottomBar_->set_no_show_all(true);
  column_.pack_start(*bottomBar_, false, false);

  auto* support = Gtk::make_managed<SupportButton>([this] { about(); });
  support->set_margin_end(20);
  support->set_margin_bottom(20);
  support->set_no_show_all(true);
  floating_ = support;
  overlay_.add_overlay(*support);

  drop_ = Gtk::make_managed<DropOverlay>();
  drop_->set_no_show_all(true);
  overlay_.add_overlay(*drop_);

  overlay_.show();
  column_.show_all();
  // Has to come after show_all(): a GTK stack ignores a request for a child that is not itself
  // visible.
  main_.set_visible_child("loading");

  keys_.emplace(
      *this, [this](const HardwareKeyboard::KeyEvent& e) { return onKey(e); },
      [this](Gtk::Window* window) { watchWindow(window); });
  listeners_.push_back(
      pendingOpen().signal_changed().connect([this] { state_->addOpened().detach(); }));
  // Stats switched on or off (here, on the stats page or anywhere else) show at once.
  listeners_.push_back(settings_->signal_changed().connect([this] {
    // The settings signal also fires for changes that do not touch the stats. Comparing the
    // switches with those of the last rebuild avoids a full rebuild for each of these.
    if (statsSwitches() != statsShown_) rebuild();
  }));
  // Invite codes from links, and the party.
  listeners_.push_back(invite::pendingJoin().signal_changed().connect([this] { joinInvited(); }));
  listeners_.push_back(
      invite::pendingClaim().signal_changed().connect([this] { claimInvited().detach(); }));
  listeners_.push_back(
      party::activeParty().signal_changed().connect([this] { activePartyChanged(); }));
  // The signal tells only of later changes, so a party that was already running when the page is
  // made is picked up here by hand.
  partyController_ = party::activeParty().value();
  if (partyController_) {
    partyListener_ = partyController_->signal_changed().connect([this] { partyChanged(); });
  }

  // No width is known yet, so the wide layout stands in until the first allocation. applyWidth()
  // then builds the layout that fits, even if that is the wide one again.
  buildLayout(false);
  rebuild();
}

// Ending the lifetime first turns waiting coroutines and idle callbacks into no-ops. Then the
// connections go, since their slots hold a plain this, followed by the key handler and the party
// registration; the members themselves are destroyed only after this body.
HomePage::~HomePage() {
  life_.end();
  for (auto& connection : listeners_) connection.disconnect();
  partyListener_.disconnect();
  ratingsChanged_.disconnect();
  windowState_.disconnect();
  windowHidden_.disconnect();
  widthPending_.disconnect();
  keys_.reset();
  party::unregisterHome(party_.get());
  // The state goes first: nothing it still runs reaches the widgets below.
  state_->dispose();
}

// Starts from the page's general hooks and replaces those that need its private methods. The hook
// from the options runs last, over the filled set, so it must stay behind every assignment here.
// The lambdas hold a plain this, which is why the destructor disposes the state before the page's
// members go.
HomePageHooks HomePage::pageOwnHooks(Options& options) {
  HomePageHooks hooks = pageHooks(*this);
  hooks.changed = [this] { rebuild(); };
  hooks.openSolver = [this](Entry entry, PuzFile puzzle, std::function<void(Entry, int)> finished) {
    return pushSolver(Watched<Gtk::Widget>(*this), settings_, std::move(entry), std::move(puzzle),
                      std::move(finished));
  };
  hooks.pickSuggestion = [this] {
    // A suggestion that still resolves in the library is kept; a random one is drawn only when
    // there is none.
    if (model().current()) return;
    const Entry* pick = model().randomize([this](std::size_t n) {
      // Both ends of the distribution are included, so five candidates give an index from 0 to 4.
      // The callback needs n to be at least 1, because n - 1 is unsigned and would wrap at zero.
      return std::uniform_int_distribution<std::size_t>(0, n - 1)(state_->random());
    });
    if (pick) setSuggestion(*pick);
  };
  hooks.whatsNew = [this] { whatsNew(); };
  hooks.resumeParty = [this] { resumeParty().detach(); };
  hooks.playForParty = [this](std::shared_ptr<PartyController> controller, std::string key) {
    return playSuggestion(*this, std::move(controller), std::move(key));
  };
  if (options.hooks) options.hooks(hooks);
  return hooks;
}

// ---------------------------------------------------------------------------------------
// Layout

void HomePage::on_size_allocate(Gtk::Allocation& allocation) {
  Gtk::EventBox::on_size_allocate(allocation);
  const int width = allocation.get_width();
  // Allocations also come for height changes and for redraws of the same size; only a new width
  // can change the layout.
  if (width == width_) return;
  width_ = width;
  // Widgets change after this allocation has ended, never inside it.
  widthPending_.disconnect();
  // Each new width replaces the pending idle call, so dragging the window edge through 900, 880
  // and 860 before the loop is idle gives one applyWidth(), which reads the last value from
  // width_. The high idle priority runs it ahead of ordinary idle work.
  widthPending_ = Glib::signal_idle().connect(
      [this] {
        applyWidth();
        return false;
      },
      Glib::PRIORITY_HIGH_IDLE);
}

void HomePage::applyWidth() {
  // Only crossing between compact and wide rebuilds the widgets; a width within the same class
  // just passes on to the header.
  const bool compact = home_model::isCompact(width_);
  if (!laidOut_ || compact != compact_) {
    buildLayout(compact);
    laidOut_ = true;
    // buildLayout() leaves a header without buttons and pieces that were never refreshed, so a
    // rebuild must follow it. layoutFor() comes after that, when the buttons it measures exist.
    rebuild();
  }
  header_->layoutFor(width_);
  // The party bar keeps its place in the middle.
  placeParty();
}

// Replaces the header, the list and the bottom bar with new widgets for one of the two layouts.
// What the rest of the page needs from them is kept as closures, so rebuild(), step() and onKey()
// need not know which layout is up. Callers must rebuild afterwards to fill the widgets.
void HomePage::buildLayout(bool compact) {
  compact_ = compact;
  if (header_) dropChild(headerSlot_, *header_);
  header_ = Gtk::make_managed<HomeHeader>(compact);
  headerSlot_.pack_start(*header_, false, false);
  header_->show();

  // The closures hold plain pointers to the widgets about to be dropped, so they are cleared
  // first. scrollTop_ is set again only by the compact layout; in the wide one it stays empty and
  // scrollToTop() does nothing.
  pieces_.clear();
  focusSearch_ = nullptr;
  scrollTop_ = nullptr;
  revealRow_ = nullptr;
  dropChildren(listSlot_);
  dropChildren(*bottomBar_);
  auto* none = Gtk::make_managed<NoMatches>(*this);
  if (compact) {
    // The compact card and filters scroll with the list, above its items.
    auto* head = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
    head->set_name("home-compact-head");
    // Both sit 16 in from the sides, like the rows below them.
    auto* card = Gtk::make_managed<CompactCard>(*this);
    card->set_margin_start(kCompactInset);
    card->set_margin_end(kCompactInset);
    card->set_margin_top(kCompactInset);
    head->pack_start(*card, false, false);
    auto* filters = Gtk::make_managed<FilterBar>(*this, true);
    filters->set_margin_start(kCompactInset);
    filters->set_margin_end(kCompactInset);
    filters->set_margin_top(kCompactInset);
    filters->set_margin_bottom(8);
    head->pack_start(*filters, false, false);
    auto* list = Gtk::make_managed<HomeItemList>(*this, true);
    list->setStreaks([this](const std::string& feed) { return streaks_.of(feed); });
    list->setHead(*head);
    list->setEmpty(*none);
    listSlot_.pack_start(*list, true, true);
    auto* selection = Gtk::make_managed<SelectionBar>(*this, true);
    bottomBar_->pack_start(*selection, false, false);
    // The bottom bar is marked no-show-all, so a show_all() from above never reaches its children.
    // The selection bar is shown here, and rebuild() then has only the bar itself to switch.
    selection->show_all();
    // rebuild() calls these in the order given, after the new model is in place.
    pieces_ = {[card] { card->refresh(); }, [filters] { filters->refresh(); },
               [none] { none->refresh(); }, [list] { list->refresh(); },
               [selection] { selection->refresh(); }};
    focusSearch_ = [filters] { filters->focusSearch(); };
    scrollTop_ = [list] { list->scrollToTop(); };
    revealRow_ = [list](const std::string& id, bool down) { list->revealRow(id, down); };
  } else {
    auto* head = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
    head->set_name("home-wide-head");
    auto* card = Gtk::make_managed<SuggestionCard>(*this);
    head->pack_start(*card, false, false);
    auto* filters = Gtk::make_managed<FilterBar>(*this, false);
    filters->set_margin_top(16);
    filters->set_margin_bottom(8);
    head->pack_start(*filters, false, false);
    auto* listCard = Gtk::make_managed<HomeListCard>(*this);
    listCard->list().setEmpty(*none);
    listCard->list().setStreaks([this](const std::string& feed) { return streaks_.of(feed); });
    auto* column = Gtk::make_managed<WideColumn>(*head, *listCard);
    listSlot_.pack_start(*column, true, true);
    pieces_ = {[card] { card->refresh(); }, [filters] { filters->refresh(); },
               [none] { none->refresh(); }, [listCard] { listCard->refresh(); }};
    focusSearch_ = [filters] { filters->focusSearch(); };
    revealRow_ = [listCard](const std::string& id, bool down) {
      listCard->list().revealRow(id, down);
    };
  }
  // The constructor's show_all() ran before these widgets existed, and a later layout change has
  // none at all, so each layout shows its own children.
  listSlot_.show_all();
}

std::string HomePage::bodyShown() const {
  return main_.get_visible_child_name();
}

// ---------------------------------------------------------------------------------------
// Rebuilds

const home_model::LibraryModel& HomePage::model() {
  // The model is made on first use, should something ask for it before the first rebuild. The
  // reference lasts only until the next makeModel(), which destroys the model and builds another.
  if (!model_) makeModel();
  return *model_;
}

void HomePage::makeModel() {
  HomePageState& s = *state_;
  // The index depends on the entries, the feed state's folder and the language.
  const std::string stamp = s.libraryPath().value_or("") + "\n" + L10n::currentLocale().toString();
  if (!index_.covers(s.entries) || stamp != indexStamp_) {
    index_ = home_model::LibraryIndex(s.entries, s.feedIndex());
    indexStamp_ = stamp;
  }
  std::optional<home_model::DateRange> range;
  // Both ends are taken at local midnight, the way entries are dated, so an entry dated on the
  // last day equals the upper end exactly.
  if (s.dateRange) {
    range = home_model::DateRange{localMidnight(s.dateRange->first),
                                  localMidnight(s.dateRange->second)};
  }
  // The community stars of the ratings store as it is when a row asks.
  home_model::StarsLookup community =
      [](const std::string& key) -> std::optional<home_model::CommunityStars> {
    Ratings* ratings = home_card::ratingsStore();
    if (!ratings) return std::nullopt;
    const std::optional<PuzzleStars> stars = ratings->starsFor(key);
    if (!stars) return std::nullopt;
    // The count is clamped while it is still 64 bits wide: three billion ratings become INT_MAX,
    // where a bare cast could turn them negative.
    return home_model::CommunityStars{
        stars->average, static_cast<int>(std::clamp<std::int64_t>(stars->ratings, 0, INT_MAX))};
  };
  // The model is built from the view, and the view points at index_ and refers to the state's
  // data. They are therefore taken down model first and set up view first, with the index already
  // settled above.
  model_.reset();
  view_.reset();
  view_.emplace(home_model::LibraryView{s.entries, *settings_, s.sources(), s.summaries, s.search,
                                        range, s.ratingFilter, s.feedFilter, std::move(community),
                                        &index_});
  model_.emplace(*view_);
  // Runs last because it reads the index. Today's day is passed in local time, so streaks turn
  // over at the user's midnight and not at UTC's.
  streaks_.update(*settings_, s.entries, index_, s.sources(),
                  stats::localZone().dayOf(stats::nowMs()));
}

// Safe to call from inside itself: a refresh below may change something that asks for another
// rebuild. Such a call only sets again_, and the loop makes one more pass when the current one
// ends, so three nested requests cost a single extra pass and no widget is refreshed halfway
// through its own refresh.
void HomePage::rebuild() {
  if (rebuilding_) {
    again_ = true;
    return;
  }
  rebuilding_ = true;
  watchRatings();
  do {
    again_ = false;
    // Recorded before the widgets are filled, so that the settings listener compares against what
    // this pass shows.
    statsShown_ = statsSwitches();
    makeModel();
    HomePageState& s = *state_;
    const home_model::LibraryModel& m = *model_;
    int done = 0;
    for (const Entry& entry : s.entries) done += m.done(entry) ? 1 : 0;
    placeParty();
    const bool guest = this->guest();
    std::optional<int> hostRows;
    if (guest) hostRows = home_party::hostRows(partyController_.get());
    header_->update(static_cast<int>(s.entries.size()), done, headerButtons(), hostRows);
    if (s.entries.empty()) {
      // A saved folder that has gone counts as none: the card offers to choose one.
      std::error_code error;
      const std::optional<std::string> folder = s.libraryPath();
      // The overload with an error code returns false for a folder that cannot be reached, such as
      // one on an unplugged drive, where the plain one could throw out of the rebuild.
      empty_->update(folder && std::filesystem::is_directory(*folder, error), canAddPuzzles());
    }
    // The first match wins: a party guest sees the guest body even with an empty library, and a
    // library still loading shows the spinner, not the empty card, although it has no entries yet.
    const char* body = guest               ? "guest"
                       : s.loading         ? "loading"
                       : s.entries.empty() ? "empty"
                                           : "list";
    if (main_.get_visible_child_name() != body) main_.set_visible_child(body);
    for (const auto& refresh : pieces_) refresh();
    const bool selecting = !s.selected.empty();
    if (drop_->get_visible() != s.dragging) drop_->set_visible(s.dragging);
    if (floating_)
      floating_->set_visible(settings_->floatingSupportButton && !(compact_ && selecting));
    // The selection bar exists only in the compact layout and takes the bottom edge while puzzles
    // are selected; the floating support button gives way to it just above.
    bottomBar_->set_visible(compact_ && selecting);
  } while (again_);
  rebuilding_ = false;
}

// Makes the list anew on each rebuild, so labels follow the language and buttons follow the
// settings. The order of the pushes is the order in the header.
std::vector<HeaderButtonSpec> HomePage::headerButtons() {
  const AppLocalizations& l10n = L10n::current();
  std::vector<HeaderButtonSpec> buttons;
  HeaderButtonSpec partySpec;
  partySpec.name = "home-party-button";
  partySpec.icon = "group-fill";
  // The party icon at 20 in the wide header, at the icons' own size in the compact one.
  partySpec.customIcon = [compact = compact_]() -> Gtk::Widget* {
    return Gtk::make_managed<PartyIcon>(compact ? std::nullopt : std::optional<int>(20), true);
  };
  partySpec.label = partyController_ ? l10n.partyYourParty() : l10n.castParty();
  partySpec.onPressed = [this] { partyButton(); };
  buttons.push_back(std::move(partySpec));
  HeaderButtonSpec tv;
  tv.name = "home-tv-button";
  tv.icon = tvShowing() ? "cast_connected" : "cast";
  tv.label = l10n.solverShowOnTvTooltip();
  tv.onPressed = [this] { showTv(); };
  tv.tv = true;
  buttons.push_back(std::move(tv));
  if (canAddPuzzles() && !guest()) {
    std::function<void()> add;
    // Without a library folder the function stays empty, and a button without an action is shown
    // disabled, not left out. A guest does not get the button at all.
    if (state_->libraryPath()) add = [this] { openAddPuzzles(false, false); };
    buttons.push_back({"home-add-puzzles-button", compact_ ? "library_add" : "add",
                       l10n.homeAddPuzzles(), "", add});
  }
  if (settings_->statsOn) {
    // The braces fill the spec in the order of its fields: name, icon, label, tooltip, action, and
    // then needsRoom, which is true here. Inserting a field in the struct ahead of these would
    // shift the values.
    buttons.push_back(
        {"home-stats-button", "monitoring", l10n.statsTitle(), "", [this] { openStats(); }, true});
  }
  buttons.push_back({"home-settings-button", "settings", l10n.commonSettings(), "",
                     [this] { showSettings(std::nullopt); }});
  if (settings_->headerSupportButton) {
    buttons.push_back({"home-about-button", "favorite-fill", l10n.homeAbout(),
                       compact_ ? l10n.homeAboutSupport() : "", [this] { about(); }});
  }
  return buttons;
}

// ---------------------------------------------------------------------------------------
// Actions

void HomePage::saveSettings() {
  try {
    settings_->save();
  } catch (const std::exception& failure) {
    state_->toast(L10n::current().printCouldNotSave(failure.what()));
  }
}

// Rebuilds before saving, so the choice is on screen even if the write fails. The name is copied
// out of the entry first; the rebuild replaces the model the reference may have come from, so
// callers should not use their old rows afterwards.
void HomePage::setSuggestion(const Entry& entry) {
  settings_->suggestion = entry.name;
  rebuild();
  saveSettings();
}

void HomePage::play(std::optional<Entry> entry) {
  std::optional<Entry> current;
  // Copied, because the model can be rebuilt many times while the game is open and a pointer into
  // it would not last.
  if (const Entry* shown = model().current()) current = *shown;
  // The lambda captures nothing on purpose: parameters live in the coroutine's frame, whereas
  // captures belong to the lambda object, which is gone when play() returns. The page may be
  // closed during the wait, hence the token before self is used again.
  auto run = [](HomePage* self, Lifetime::Token alive, std::optional<Entry> given,
                std::optional<Entry> suggestion) -> Task<void> {
    co_await self->state_->play(std::move(given), std::move(suggestion));
    if (!alive) co_return;
    // An invitation or release notes that came during the game are taken up now.
    self->joinInvited();
    self->whatsNew();
  };
  run(this, life_.token(), std::move(entry), std::move(current)).detach();
}

void HomePage::showInfo(const Entry& entry) {
  showHomeInfo(*this, *this, entry).detach();
}

void HomePage::toggleFavorite(const Entry& entry) {
  settings_->toggleFavoritePuzzle(entry.name);
  rebuild();
  saveSettings();
}

void HomePage::toggleFeed(const std::string& feedId) {
  // erase() returns how many elements it removed: 1 means the feed was collapsed and is now open,
  // 0 means it was open and gets inserted.
  if (!settings_->collapsedFeeds.erase(feedId)) settings_->collapsedFeeds.insert(feedId);
  rebuild();
  saveSettings();
}

void HomePage::toggleFavoriteFeed(const std::string& feedId) {
  settings_->toggleFavoriteFeed(feedId);
  rebuild();
  saveSettings();
}

void HomePage::randomFromList() {
  const Entry* pick = model().randomFromList([this](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(state_->random());
  });
  if (!pick) {
    state_->toast(L10n::current().libraryListAllDone());
    return;
  }
  setSuggestion(*pick);
}

// The range, rating, feed and search belong to this page's state, but hiding completed puzzles is
// a stored setting, which is why clearing the filters also saves.
void HomePage::clearFilters() {
  HomePageState& s = *state_;
  s.dateRange.reset();
  s.ratingFilter = 0;
  s.feedFilter.reset();
  s.search.clear();
  settings_->hideCompleted = false;
  rebuild();
  saveSettings();
}

void HomePage::showSettings(std::optional<SettingsGroup> group) {
  // The dialog can outlive the page, so the callback asks the token first. With a party hosted
  // here, the new rules and the player's name and colour go to the host before the page redraws.
  auto changed = [this, alive = life_.token()] {
    if (!alive) return;
    // A host's party hears of its assists and its player at once.
    if (HostParty* host = partyController_ ? partyController_->host() : nullptr) {
      host->setAssists(settings_->assistsEnabled, settings_->assistRules);
      host->renameSelf(settings_->playerName, static_cast<int>(settings_->playerColor));
    }
    rebuild();
  };
  // A guest's assists are the host's: the dialog shows them and does not change them.
  const bool guest = this->guest();
  std::shared_ptr<Session> hostSession = guest ? partyController_->session() : nullptr;
  showSolverSettings(Watched<Gtk::Widget>(*this), settings_, !guest, changed, group, false,
                     std::move(hostSession))
      .detach();
}

void HomePage::changeLibrary() {
  state_->changeLibrary().detach();
}

void HomePage::openStats() {
  auto run = [](HomePage* self, Lifetime::Token alive,
                std::shared_ptr<Settings> settings) -> Task<void> {
    co_await stats_page::openStats(Watched<Gtk::Widget>(*self), std::move(settings));
    // What the stats page changed (a streak set by hand, stats switched off) shows here.
    if (alive) self->rebuild();
  };
  run(this, life_.token(), settings_).detach();
}

// Called at the start of every rebuild, so a ratings store that appears later is found then. The
// early return keeps repeated calls from stacking connections, each of which would trigger its own
// rebuild.
void HomePage::watchRatings() {
  Ratings* ratings = home_card::ratingsStore();
  // A store that went keeps no connection, even when a new one takes its address.
  if (ratings == ratingsWatched_ && ratingsChanged_.connected()) return;
  ratingsChanged_.disconnect();
  ratingsWatched_ = ratings;
  if (ratings) ratingsChanged_ = ratings->signal_changed().connect([this] { rebuild(); });
}

// Packs three switches into a string that is easy to compare: "101" means stats on, streaks hidden
// and at-risk shown. A further stats switch that changes this page has to be added here, or
// flipping it will not redraw the page.
std::string HomePage::statsSwitches() const {
  const Settings& s = *settings_;
  return std::string(s.statsOn ? "1" : "0") + (s.statShown("streaks") ? "1" : "0") +
         (s.statShown("atRisk") ? "1" : "0");
}

namespace {

// The hooks of the add-puzzles page reach the library state only while it lives.
Task<void> rescanState(HomePageState* state, Lifetime::Token alive, bool quiet, bool tell) {
  if (!alive) co_return;
  co_await state->rescan(quiet);
  // The scan may outlast the state, so the token is asked again before the failure is read. Only
  // callers that want to be told get the exception; the others leave the failure in the state.
  if (tell && alive && state->lastScanFailure()) throw UserMessage(*state->lastScanFailure());
}

Task<FeedCheckReport> checkState(HomePageState* state, Lifetime::Token alive,
                                 std::function<void(const std::string&)> status,
                                 std::set<std::string> only) {
  if (!alive) co_return FeedCheckReport{};
  FeedCheckReport report = co_await state->checkSources(false, std::move(only), std::move(status));
  co_return report;
}

Task<std::optional<int>> countState(HomePageState* state, Lifetime::Token alive, std::string feedId,
                                    Retention rule) {
  if (!alive) co_return std::nullopt;
  std::optional<int> count = co_await state->countRetention(std::move(feedId), std::move(rule));
  co_return count;
}

Task<void> importState(HomePageState* state, Lifetime::Token alive, std::string label,
                       ImportRun job) {
  if (!alive) co_return;
  co_await state->runImport(std::move(label), std::move(job));
}

Task<std::vector<ImportSource>> pdfsState(HomePageState* state, Lifetime::Token alive,
                                          std::vector<ImportSource> sources, bool strict) {
  // With the state gone nothing can import them, so the sources are handed back untouched as the
  // ones left over.
  if (!alive) co_return sources;
  std::vector<ImportSource> rest = co_await state->importPdfs(std::move(sources), strict);
  co_return rest;
}

Task<std::optional<std::string>> folderState(HomePageState* state, Lifetime::Token alive) {
  if (!alive) co_return std::nullopt;
  std::optional<std::string> folder = co_await state->changeLibrary();
  co_return folder;
}

}  // namespace

// The hooks hold the state and the state's own token, not the page, so they depend on nothing else
// here. onLibraryChanged and rescan differ in one flag: only rescan throws a scan's failure to its
// caller.
AddPuzzlesHooks HomePage::addPuzzlesHooks(bool firstVisit, bool fromLink) {
  HomePageState* state = state_.get();
  const Lifetime::Token alive = state->token();
  AddPuzzlesHooks hooks;
  hooks.state = state->sourcesPtr();
  hooks.fromLink = fromLink;
  hooks.libraryPath = state->libraryPath().value_or("");
  hooks.firstVisit = firstVisit;
  hooks.onLibraryChanged = [state, alive](bool quiet) {
    return rescanState(state, alive, quiet, false);
  };
  hooks.rescan = [state, alive](bool quiet) { return rescanState(state, alive, quiet, true); };
  hooks.checkFeeds = [state, alive](std::function<void(const std::string&)> status,
                                    std::set<std::string> only) {
    return checkState(state, alive, std::move(status), std::move(only));
  };
  hooks.countRetention = [state, alive](std::string feedId, Retention rule) {
    return countState(state, alive, std::move(feedId), std::move(rule));
  };
  hooks.runImport = [state, alive](std::string label, ImportJob job) {
    return importState(state, alive, std::move(label), std::move(job));
  };
  hooks.importPdfs = [state, alive](std::vector<ImportSource> sources, bool strict) {
    return pdfsState(state, alive, std::move(sources), strict);
  };
  hooks.changeLibrary = [state, alive] { return folderState(state, alive); };
  return hooks;
}

void HomePage::openAddPuzzles(bool firstVisit, bool fromLink) {
  if (!state_->libraryPath()) return;
  runAddPuzzles(firstVisit, fromLink).detach();
}

Task<void> HomePage::runAddPuzzles(bool firstVisit, bool fromLink) {
  auto alive = life_.token();
  // The qualified name is needed: inside the class, openAddPuzzles alone would find the member
  // function and not the free one that shows the page.
  Task<bool> shown = quillet::openAddPuzzles(Watched<Gtk::Widget>(*this),
                                             addPuzzlesHooks(firstVisit, fromLink), screens_);
  const bool changed = co_await shown;
  // The page may have been closed, or the library folder dropped, while the other screen was open;
  // both are checked again before the quiet rescan, and the token once more after it.
  if (!alive || !state_->libraryPath()) co_return;
  co_await state_->rescan(true);
  // Feed settings that the page's own checks did not cover are checked now.
  if (alive && changed) state_->checkSources().detach();
}

void HomePage::addOwn() {
  if (!state_->libraryPath()) return;
  runAddOwn().detach();
}

Task<void> HomePage::runAddOwn() {
  auto alive = life_.token();
  Task<std::optional<AddOwn>> asking = add_puzzles::askAddOwn(Watched<Gtk::Widget>(*this));
  const std::optional<AddOwn> choice = co_await asking;
  if (!alive || !choice || !state_->libraryPath()) co_return;
  if (*choice == AddOwn::link) {
    // A link is entered on the add-puzzles page, so this choice opens that page with fromLink set
    // and skips the file picker.
    openAddPuzzles(false, true);
    co_return;
  }
  const AddPuzzlesHooks hooks = addPuzzlesHooks(false, false);
  Task<void> picking =
      add_puzzles::pickPuzzleFiles(Watched<Gtk::Widget>(*this), hooks.runImport, hooks.importPdfs);
  co_await picking;
}

void HomePage::browseFeed(const PuzzleSource& source) {
  if (!state_->libraryPath() || !screens_.openBrowse) return;
  runBrowse(source).detach();
}

// Takes the source by value: the caller's reference may die at the first wait, while a parameter
// is kept in the coroutine's frame.
Task<void> HomePage::runBrowse(PuzzleSource source) {
  auto alive = life_.token();
  co_await state_->refreshCatalog();
  if (!alive || !state_->libraryPath()) co_return;
  std::shared_ptr<SourcesState> sources = state_->sourcesPtr();
  // Asked only after the catalogue has been refreshed, so a feed withdrawn since the last check is
  // caught here; the page then rebuilds and tells the user in place of opening the browser.
  if (sources->isWithdrawn(source)) {
    rebuild();
    co_await state_->tellWithdrawn();
    co_return;
  }
  BrowseRequest request;
  request.source = std::move(source);
  request.state = sources;
  request.libraryPath = *state_->libraryPath();
  HomePageState* state = state_.get();
  // Holds the sources by shared pointer, so a feed added after the page has closed is still saved.
  // The rescan needs the state itself and runs only while its token is alive.
  request.onAdded = [state, sources, stateAlive = state->token()] {
    try {
      sources->save();
    } catch (const std::exception&) {
      // Kept in memory; the next save writes it.
    }
    if (stateAlive) state->rescan(true).detach();
  };
  Task<void> browsing = screens_.openBrowse(Watched<Gtk::Widget>(*this), std::move(request));
  co_await browsing;
}

void HomePage::scrollToTop() {
  if (scrollTop_) scrollTop_();
}

void HomePage::about() {
  openAboutPage(*this, settings_, [this, alive = life_.token()] {
    if (alive) rebuild();
  });
}

// Release notes wait their turn: they are skipped while the page is hidden, covered or loading,
// and while a file to open, an invitation or a party is pending. play() calls this again after a
// game, which gives skipped notes another chance.
void HomePage::whatsNew() {
  if (!get_mapped() || state_->loading || !routeCurrent()) return;
  if (!pendingOpen().value().empty() || settings_->party) return;
  if (invite::pendingJoin().value() || invite::pendingClaim().value()) return;
  if (party::activeParty().value()) return;
  maybeShowWhatsNew(*this, *settings_);
}

// ---------------------------------------------------------------------------------------
// Start, navigation and the window

void HomePage::on_map() {
  Gtk::EventBox::on_map();
  // Back first clears a selection; the page leaves only when nothing is selected.
  if (Navigator* navigator = Navigator::of(*this)) {
    if (auto route = navigator->routeOf(*this)) {
      // Set on every map, since the page may sit on a different route by then. Once the page has
      // gone the callback answers true, so it can never block the navigator.
      route->willPop = [this, alive = life_.token()] { return !alive || mayLeave(); };
    }
  }
  // A widget is mapped again each time it returns to view; the flag keeps the start sequence to
  // the first time.
  if (started_) return;
  started_ = true;
  // The start sequence runs once, after the first frame; then the codes of links that
  // opened the program are taken up.
  Glib::signal_idle().connect_once([this, alive = life_.token()] {
    if (!alive) return;
    // A detached coroutine can run some of its code right away, so the token is asked again before
    // each of the following calls.
    state_->start().detach();
    if (alive) claimInvited().detach();
    if (alive) joinInvited();
  });
}

// With three puzzles selected, the first back clears them and stays, and the second one leaves.
// After Escape the selection is already empty when this is asked, so escapeCleared_ carries the
// refusal for that one key press.
bool HomePage::mayLeave() {
  if (!state_->selected.empty()) {
    state_->clearSelection();
    return false;
  }
  return !escapeCleared_;
}

bool HomePage::routeCurrent() const {
  Navigator* navigator = Navigator::of(*this);
  auto route = navigator ? navigator->routeOf(*this) : nullptr;
  return route && route->isCurrent();
}

// Moves the two connections to the page's current window; a null window just drops the old ones.
void HomePage::watchWindow(Gtk::Window* window) {
  windowState_.disconnect();
  windowHidden_.disconnect();
  if (!window) return;
  windowState_ = window->signal_window_state_event().connect(
      [this](GdkEventWindowState* event) {
        const bool iconified = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
        // The event also reports maximising, focus and other changes, so the mask is tested to see
        // that the minimised state itself changed. Restoring the window resumes the state, and
        // minimising it stamps the party, as hiding the window does. Returning false lets other
        // handlers see the event.
        if ((event->changed_mask & GDK_WINDOW_STATE_ICONIFIED) && !iconified) state_->resumed();
        if ((event->changed_mask & GDK_WINDOW_STATE_ICONIFIED) && iconified) stampParty();
        return false;
      },
      false);
  windowHidden_ = window->signal_hide().connect([this] { stampParty(); });
}

void HomePage::showLibrary() {
  Navigator* navigator = Navigator::of(*this);
  if (!navigator) return;
  const std::shared_ptr<Route> mine = navigator->routeOf(*this);
  // Pops screen after screen until this page's route is on top. A route can refuse to be popped,
  // which leaves the depth as it was; the break then ends a loop that would otherwise never
  // finish.
  while (navigator->canPop() && navigator->top() != mine) {
    const std::size_t before = navigator->depth();
    navigator->pop();
    if (navigator->depth() == before) break;
  }
}

// ---------------------------------------------------------------------------------------
// Keys

bool HomePage::onKey(const HardwareKeyboard::KeyEvent& event) {
  using namespace home_model;
  HomeKeyPress press;
  press.key = homeKeyOf(event.keyval);
  press.ctrl = (event.state & Gdk::CONTROL_MASK) != 0;
  press.alt = (event.state & Gdk::MOD1_MASK) != 0;
  press.repeat = event.phase == HardwareKeyboard::Phase::repeat;
  press.release = event.phase == HardwareKeyboard::Phase::up;
  if (press.key == HomeKey::other) return false;
  HomeKeyState keys;
  keys.active = get_mapped() && routeCurrent();
  Gtk::Window* window = keys_ ? keys_->window() : nullptr;
  keys.typing = window && focusInTextField(*window);
  keys.selecting = !state_->selected.empty();
  keys.guest = guest();
  switch (homeKeyAction(press, keys)) {
    case HomeKeyAction::pass:
      return false;
    case HomeKeyAction::clearSelection:
      state_->clearSelection();
      // The back wrapper hears the same Escape: it must not leave the page now.
      escapeCleared_ = true;
      // The idle callback runs after the current key event has been delivered everywhere, so the
      // flag blocks only this Escape and the next one can leave the page.
      Glib::signal_idle().connect_once([this, alive = life_.token()] {
        if (alive) escapeCleared_ = false;
      });
      return true;
    case HomeKeyAction::stepUp:
      step(-1);
      return true;
    case HomeKeyAction::stepDown:
      step(1);
      return true;
    case HomeKeyAction::focusSearch:
      if (focusSearch_) focusSearch_();
      return true;
    case HomeKeyAction::print: {
      std::optional<Entry> current;
      if (const Entry* shown = model().current()) current = *shown;
      state_->print(std::move(current)).detach();
      return true;
    }
    case HomeKeyAction::markDone: {
      std::optional<Entry> current;
      if (const Entry* shown = model().current()) current = *shown;
      state_->markDone(std::move(current)).detach();
      return true;
    }
    case HomeKeyAction::play:
      play(std::nullopt);
      return true;
  }
  return false;
}

void HomePage::step(int delta) {
  const std::vector<const Entry*> rows = model().shownRows();
  const std::optional<std::size_t> target =
      home_model::stepTarget(rows, settings_->suggestion, delta);
  if (!target) return;
  // Copied before setSuggestion() rebuilds the model; the rows fetched above belong to the old
  // one. A delta of 1 moves down the list and -1 moves up.
  const Entry entry = *rows[*target];
  setSuggestion(entry);
  // Once the list has shown the new suggestion, its row scrolls into view: at the bottom
  // edge going down, at the top edge going up. The row's identity is the rebuilt model's,
  // which knows the entry by its place among the shown rows.
  if (!revealRow_) return;
  // Fetches the rows again from the new model and stops at the first with the entry's name, since
  // a puzzle may be listed more than once.
  for (const Entry* row : model().shownRows()) {
    if (row->name == entry.name) {
      revealRow_(model().firstRowId(*row), delta > 0);
      return;
    }
  }
}

// ---------------------------------------------------------------------------------------
// Dropped files

void HomePage::setDragging(bool dragging) {
  // Drag motion arrives for every move of the pointer; without this return each one would rebuild
  // the whole page.
  if (state_->dragging == dragging) return;
  state_->dragging = dragging;
  rebuild();
}

bool HomePage::on_drag_motion(const Glib::RefPtr<Gdk::DragContext>& context, int x, int y,
                              guint time) {
  setDragging(true);
  return Gtk::EventBox::on_drag_motion(context, x, y, time);
}

void HomePage::on_drag_leave(const Glib::RefPtr<Gdk::DragContext>& context, guint time) {
  // GTK also sends a leave just before a drop, so the overlay usually goes here already and the
  // same call on receiving the data finds nothing to change.
  setDragging(false);
  Gtk::EventBox::on_drag_leave(context, time);
}

void HomePage::on_drag_data_received(const Glib::RefPtr<Gdk::DragContext>& context, int x, int y,
                                     const Gtk::SelectionData& data, guint info, guint time) {
  Gtk::EventBox::on_drag_data_received(context, x, y, data, info, time);
  std::vector<std::string> paths;
  for (const Glib::ustring& uri : data.get_uris()) {
    try {
      // Turns the URI into a local path, with escapes such as %20 decoded to a space. A web
      // address among the dropped items throws and is passed over, while the remaining files still
      // go in.
      paths.push_back(Glib::filename_from_uri(uri));
    } catch (const Glib::Error&) {
      // Not a local file: nothing to import.
    }
  }
  setDragging(false);
  // A drop that held no local file starts no import.
  if (!paths.empty()) state_->addFiles(std::move(paths)).detach();
}

}  // namespace quillet
