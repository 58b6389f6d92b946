/*
 * Builds the stats page and keeps it in step with the store. compute gathers the figures into
 * members, layout derives which parts to show, and build makes those parts and registers closures
 * that can refresh them. When the store reports a change, an idle call runs update, which computes
 * again and runs the closures; if the layout differs or a closure answers false, the page is built
 * anew. Choices made on the page itself go to rebuild. Work that may outlast the page carries a
 * lifetime token and checks it before touching members.
 */
#include "stats/page/stats_page.hpp"

#include <glibmm/main.h>
#include <gtkmm/checkmenuitem.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/stylecontext.h>

#include <algorithm>
#include <cstdio>

#include "game/dialogs/settings_groups.hpp"
#include "game/dialogs/settings_pages.hpp"
#include "home/state/home_state.hpp"
#include "kit/ui_kit.hpp"
#include "l10n/l10n.hpp"
#include "platform/decimal.hpp"
#include "settings/settings.hpp"
#include "shell/back_nav.hpp"
#include "sources/state/feed_index.hpp"
#include "sources/state/state.hpp"
#include "stats/charts/chart_views.hpp"
#include "stats/flame/streak_badge.hpp"
#include "stats/log/stats_store.hpp"
#include "stats/page/stats_cards.hpp"
#include "stats/page/stats_figures.hpp"
#include "stats/page/streak_controls.hpp"
#include "theme/text_scaling.hpp"
#include "theme/ui_theme.hpp"

namespace quillet {

namespace {

Gtk::Box* vbox(int spacing) {
  return Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, spacing);
}

Gtk::Label* label(const std::string& text, const char* styleClass = nullptr) {
  auto* l = Gtk::make_managed<Gtk::Label>(text);
  l->set_xalign(0);
  if (styleClass) l->get_style_context()->add_class(styleClass);
  return l;
}

// Makes a label take its width from its container and not from its text. WRAP_WORD_CHAR breaks
// inside a word that is wider than the line, so a long word cannot force the page wider.
Gtk::Label* wrapped(Gtk::Label* l) {
  l->set_line_wrap(true);
  l->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  l->set_max_width_chars(1);
  return l;
}

// A headline figure: the value (26, heavy) over its caption, on the tile colour.
// `captionLabel`, when given, receives the caption's label.
Gtk::Widget* tile(Gtk::Widget& value, const std::string& caption, const std::string& key,
                  Gtk::Label** captionLabel = nullptr) {
  auto* outer = vbox(0);
  outer->set_name(key);
  outer->get_style_context()->add_class("quillet-stats-tile");
  // Sets a minimum width of 140 and leaves the height to the content.
  outer->set_size_request(140, -1);
  auto* inner = vbox(2);
  inner->set_margin_start(16);
  inner->set_margin_end(16);
  inner->set_margin_top(12);
  inner->set_margin_bottom(12);
  inner->pack_start(value, false, false);
  auto* text = wrapped(label(caption));
  // Replaces the limit of 1 that wrapped has just set: a tile is as wide as its content asks, so
  // the caption may claim up to about 26 characters before it wraps.
  text->set_max_width_chars(26);
  text->set_name(key + "-caption");
  TextStyles::caption(*text);
  if (captionLabel) *captionLabel = text;
  inner->pack_start(*text, false, false);
  outer->pack_start(*inner, true, true);
  return outer;
}

Gtk::Label* tileValue(const std::string& text) {
  auto* value = label(text, "quillet-stats-value");
  value->set_name("stats-tile-value");
  return value;
}

// Runs `action` from the loop once the signal that asked for it has returned, unless the
// page has gone by then.
void later(Lifetime::Token alive, std::function<void()> action) {
  Glib::signal_idle().connect_once([alive, action = std::move(action)] {
    if (alive) action();
  });
}

void saveFailed(const std::exception& e) {
  // The change stays in the log in memory; the next save that succeeds writes it.
  std::fprintf(stderr, "Could not save the stats: %s\n", e.what());
}

std::string sheet(double factor) {
  // Font sizes go through the text scaling with the given factor; the paddings, radii and heights
  // in the rules below are written as fixed pixels.
  auto size = [factor](double s) { return decimal::fixed(TextScaling::app(factor, s), 2) + "px"; };
  std::string css;
  css += ".quillet-stats-tile { background-color: @quillet_tint; border-radius: 14px; }\n";
  css += ".quillet-stats-value { font-size: " + size(26) + "; font-weight: 800; }\n";
  css += ".quillet-stats-card-title { font-size: " + size(16) + "; font-weight: 700; }\n";
  css += ".quillet-stats-message-title { font-size: " + size(16) + "; font-weight: 700; }\n";
  css +=
      ".quillet-stats-legend { font-size: " + size(12.5) + "; color: @m3_on_surface_variant; }\n";
  css += ".quillet-stats-note { font-size: " + size(13) + "; }\n";
  css += ".quillet-stats-bold { font-weight: 700; }\n";
  css +=
      ".quillet-stats-chip { background-color: @quillet_tint; border-radius: 10px; "
      "padding: 6px 10px; }\n";
  css +=
      "button.quillet-stats-feed-chip { background-image: none; background-color: @quillet_tint; "
      "color: @quillet_ink; border: 1px solid @m3_outline_variant; border-radius: 10px; "
      "box-shadow: none; padding: 4px 10px; min-height: 32px; }\n";
  css +=
      "button.quillet-stats-row-button { background: none; border: none; box-shadow: none; "
      "border-radius: 12px; padding: 6px 8px; }\n";
  css +=
      "button.quillet-stats-row-button:hover { background-color: "
      "alpha(@m3_on_surface_variant, 0.06); }\n";
  return css;
}

}  // namespace

namespace stats_page {

void installStatsStyle() {
  // Hands over the function and not a finished text, because the sheet depends on the scale
  // factor.
  installScaledSheet(sheet);
}

// The parameters are taken by value because the coroutine suspends until the page is closed, and
// references to the caller's objects might not last that long. The task finishes when the
// navigator reports the close; with no navigator to be found it finishes at once and shows
// nothing.
Task<void> openStats(Watched<Gtk::Widget> context, std::shared_ptr<Settings> settings,
                     std::optional<std::string> feed) {
  // The watched widget may already be gone, in which case the navigator of the application is
  // used.
  Gtk::Widget* from = context.get();
  Navigator* navigator = from ? Navigator::of(*from) : nullptr;
  if (!navigator) navigator = appNavigator();
  if (!navigator) co_return;
  if (!settings) settings = Settings::live();
  // A page made afresh (in a new language) shows the feed that the picker chose last.
  auto current = std::make_shared<std::optional<std::string>>(std::move(feed));
  // Called once below for the first page and also handed to the navigator for later ones. Each
  // page it makes reports its feed choice into the shared `current`, and the next page starts from
  // that value.
  auto build = [settings, current]() -> Gtk::Widget* {
    auto* page = Gtk::make_managed<StatsPage>(settings, *current);
    page->onFeedChanged = [current](const std::optional<std::string>& chosen) {
      *current = chosen;
    };
    return Gtk::make_managed<BackKeys>(*page);
  };
  Later<bool> closed;
  navigator->push(
      *build(), [closed]() mutable { closed.give(true); }, build);
  co_await closed;
}

}  // namespace stats_page

// An empty feed id counts as no feed, so feed_ is either unset, meaning all feeds, or a real id.
// The other methods rely on this and test only whether feed_ has a value.
StatsPage::StatsPage(std::shared_ptr<Settings> settings, std::optional<std::string> feed)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      settings_(settings ? std::move(settings) : Settings::live()),
      feed_(feed && !feed->empty() ? std::move(feed) : std::nullopt),
      today_(stats_page::today()) {
  stats_page::installStatsStyle();
  set_name("stats-page");
  get_style_context()->add_class("quillet-page");
  const AppLocalizations& m = L10n::current();

  auto* optionsButton = Gtk::make_managed<Gtk::Button>();
  optionsButton->set_name("stats-options");
  optionsButton->set_tooltip_text(m.statsOptions());
  optionsButton->set_image(*glyph("tune", 24, Gdk::RGBA("#FFFFFF")));
  optionsButton->get_style_context()->add_class("quillet-app-bar-button");
  // The click handler cannot wait for the dialog, so the task is detached and runs on by itself;
  // options checks the page's lifetime when it resumes.
  optionsButton->signal_clicked().connect([this] { options().detach(); });
  pack_start(*Gtk::make_managed<QuilletAppBar>(m.statsTitle(),
                                               std::vector<Gtk::Widget*>{optionsButton}, true),
             false, false);

  body_ = Gtk::make_managed<PageBody>([this](bool) { return build(); }, 1040);
  body_->set_vexpand(true);
  pack_start(*body_, true, true);
  show_all();

  // A change of the log shows before the next frame; changes that come together (a sync's
  // records) are shown once.
  storeChanged_ = StatsStore::signal_changed().connect([this] {
    // An update that is already waiting will read the store when it runs, so it covers this change
    // too.
    if (pendingUpdate_.connected()) return;
    // GTK 3 lays out at PRIORITY_HIGH_IDLE + 10 and redraws at + 20. At + 5 the update runs ahead
    // of both, so the new figures are part of the coming frame.
    pendingUpdate_ = Glib::signal_idle().connect(
        [this] {
          update();
          return false;
        },
        Glib::PRIORITY_HIGH_IDLE + 5);
  });
}

// The two connections hold a plain `this`, so they must be cut before the members go. Ending the
// lifetime makes the tokens false, which stops suspended tasks, queued menu choices and control
// actions from touching the page.
StatsPage::~StatsPage() {
  storeChanged_.disconnect();
  pendingUpdate_.disconnect();
  lifetime_.end();
}

std::string StatsPage::nameOf(std::string_view id) const {
  // Before the first compute there is no lookup yet, so a feed index made on the spot gives the
  // name.
  if (!sources_) return FeedIndex(*SourcesState::live(), "").nameOf(id);
  return sources_->nameOf(id);
}

void StatsPage::chooseFeed(std::optional<std::string> feed) {
  // The menu entry for all feeds passes an empty id, which becomes an unset feed here.
  if (feed && feed->empty()) feed.reset();
  feed_ = std::move(feed);
  if (onFeedChanged) onFeedChanged(feed_);
  rebuild();
}

// A waiting update would only repeat the work, since the build that follows computes the figures
// itself.
void StatsPage::rebuild() {
  pendingUpdate_.disconnect();
  body_->refresh();
}

void StatsPage::update() {
  pendingUpdate_.disconnect();
  compute();
  // The closures are valid only for the layout they were built with, so the layouts are compared
  // before one of them runs.
  bool fits = layout() == layout_;
  // Stops at the first closure that answers false. The parts may then be half changed, which does
  // no harm because the refresh below replaces them.
  for (std::size_t i = 0; fits && i < updates_.size(); ++i) fits = updates_[i]();
  if (!fits) {
    // Tells the coming build to use the figures just computed instead of reading the store and the
    // library a second time.
    computed_ = true;
    body_->refresh();
    return;
  }
  // Counts updates in place as well; after a refresh build does the counting, so the early return
  // above avoids counting twice.
  ++builds_;
}

// Refreshes the shared state in order of dependence: the summary needs the day, the arrivals and
// the lookup, and the feed list needs the lookup for its names. Replacing sources_ destroys the
// old lookup, so an input made by cardsInput before this call must not be used after it.
void StatsPage::compute() {
  StatsStore& store = StatsStore::live();
  today_ = stats_page::today();
  const std::optional<main::LibraryView> view = stats_page::libraryView();
  arrivals_ = stats_page::statsArrivals(view ? &*view : nullptr);
  sources_ = std::make_unique<stats_page::SourceLookup>(*SourcesState::live());
  const stats_page::SourceLookup& sources = *sources_;
  summary_ = StatsSummary::of(store, arrivals_, feed_, today_, sources.function());
  feeds_ =
      stats_page::feedList(store, [&sources](std::string_view id) { return sources.nameOf(id); });
}

StatsPage::Layout StatsPage::layout() const {
  const Settings& s = *settings_;
  Layout layout;
  // With stats switched off the default layout goes back untouched, and nothing else is looked at.
  if (!s.statsOn) return layout;
  // Set before the test for an empty page, so that someone who has picked a feed without solves
  // can still pick another.
  layout.picker = !feeds_.empty();
  // A streak set by hand counts as something to show: a feed with 0 solves and an override gets
  // the full figures, while the same feed without one gets the empty message.
  const bool overridden = feed_ && StatsStore::live().prefsOf(*feed_).override().has_value();
  if (summary_.total == 0 && (!feed_ || !overridden)) {
    layout.kind = Layout::Kind::empty;
    return layout;
  }
  layout.kind = Layout::Kind::figures;
  layout.streakTiles = s.statShown("streaks") && summary_.top().has_value();
  layout.countTiles = s.statShown("counts");
  layout.controls = feed_ && s.statShown("streaks");
  // With the card keys in the layout, a card that comes or goes makes update build the page again.
  layout.cards = statsCardKeys(cardsInput());
  return layout;
}

// The input refers to summary_ and the settings and keeps a bare pointer to the lookup, so it is
// cheap to make and meant for immediate use. compute must have run before its name function is
// called, because sources_ is null until then.
StatsCardsInput StatsPage::cardsInput() const {
  const stats_page::SourceLookup* sources = sources_.get();
  return StatsCardsInput{summary_, *settings_, feed_.has_value(), today_,
                         [sources](std::string_view id) { return sources->nameOf(id); }};
}

std::vector<Gtk::Widget*> StatsPage::build() {
  ++builds_;
  // The closures and controls_ point at widgets of the previous build, so they are dropped before
  // new ones are made.
  controls_ = nullptr;
  updates_.clear();
  if (!computed_) compute();
  // The flag holds for one build only; the next one computes again unless update sets it.
  computed_ = false;
  // Kept as the reference that update compares against.
  layout_ = layout();
  const AppLocalizations& m = L10n::current();

  std::vector<Gtk::Widget*> parts;
  auto add = [&parts](Gtk::Widget* part) {
    // The gap belongs to the lower part, so the first one gets no margin and a page without a
    // picker does not start with an empty strip.
    if (!parts.empty()) part->set_margin_top(16);
    part->show_all();
    parts.push_back(part);
  };
  if (layout_.kind == Layout::Kind::hidden) {
    add(message("visibility_off", m.statsHiddenTitle(), m.statsHiddenBody(), true, "stats-hidden"));
    return parts;
  }
  if (layout_.picker) add(picker());
  if (layout_.kind == Layout::Kind::empty) {
    add(message("monitoring", m.statsEmptyTitle(), m.statsEmptyBody(), false, "stats-empty"));
    return parts;
  }
  add(headline());
  if (layout_.controls) {
    // The controls are made again only when what they show has changed.
    auto* holder = vbox(0);
    // The headline and the controls are refreshed by separate closures; this one needs the holder
    // as a fixed place in the card where new controls can replace old ones.
    auto [prefs, streak] = controlsFigures();
    controls_ = makeControls(std::move(prefs), std::move(streak));
    holder->pack_start(*controls_, false, false);
    add(statsCard(m.statsStreakHeading(), *holder, "stats-streak"));
    updates_.push_back([this, holder] {
      auto [prefs, streak] = controlsFigures();
      // Equal figures leave the widget as it is, so a change to some other feed does not replace
      // controls that are in use.
      if (prefs == controlsPrefs_ && streak == controlsStreak_) return true;
      if (controls_) dropChild(*holder, *controls_);
      controls_ = makeControls(std::move(prefs), std::move(streak));
      holder->pack_start(*controls_, false, false);
      // New GTK 3 widgets start hidden, and the show_all of the build is long past at this point.
      controls_->show_all();
      // True even after a replacement: whether the controls show at all is decided by the layout,
      // which update has already compared.
      return true;
    });
  }
  std::vector<StatsCardUpdate> cardUpdates;
  const std::vector<Gtk::Widget*> cards = statsCards(cardsInput(), &cardUpdates);
  for (StatsCardUpdate& card : cardUpdates) {
    // Makes a fresh input for each call. An input stored at build time would keep the day of that
    // build and a pointer to a lookup that compute has since destroyed.
    updates_.push_back([this, card = std::move(card)] { return card(cardsInput()); });
  }
  if (!cards.empty()) {
    // Starts from the columns of the last build, so a wide page does not show one column first and
    // then jump to two.
    auto* area = Gtk::make_managed<StatsCardArea>(cards, columns_);
    // The next build starts from the columns this one ends up with.
    area->signal_size_allocate().connect(
        [this](Gtk::Allocation& allocation) {
          columns_ = StatsCardArea::columnsFor(allocation.get_width());
        },
        false);
    add(area);
  }
  return parts;
}

// Needs a chosen feed and a finished compute. Its callers run only where layout_.controls is set,
// which requires feed_ to have a value.
std::pair<StreakPrefs, std::optional<StreamStreak>> StatsPage::controlsFigures() const {
  const StatsStore& store = StatsStore::live();
  const auto days = arrivals_.find(*feed_);
  // Stands in for a feed without arrival days; being static, it can be chosen by reference in the
  // conditional below.
  static const std::vector<Day> none;
  return {store.prefsOf(*feed_),
          StatsSummary::streakOf(store, *feed_, days == arrivals_.end() ? none : days->second,
                                 (*sources_)(*feed_), today_)};
}

StreakControls* StatsPage::makeControls(StreakPrefs prefs, std::optional<StreamStreak> streak) {
  // Remembers what the new controls show, for the comparison in the update closure that build
  // registers.
  controlsPrefs_ = std::move(prefs);
  controlsStreak_ = std::move(streak);
  // The actions keep their own copy of the id, so they act on the feed that the controls were made
  // for even if feed_ has changed by the time they run.
  const std::string feed = *feed_;
  const Lifetime::Token alive = lifetime_.token();
  StreakControls::Actions actions;
  actions.setKind = [this, alive, feed](StreakKind kind) {
    if (!alive) return;
    try {
      // A failed save is only reported, and the rebuild below runs either way: the change is
      // already in the log in memory, so the page shows it. The rebuild also drops an update that
      // the change may have queued.
      StatsStore::live().setKind(feed, kind);
    } catch (const std::exception& e) {
      saveFailed(e);
    }
    rebuild();
  };
  actions.setStreak = [this, alive, feed](StreakKind kind) {
    if (alive) setStreak(feed, kind).detach();
  };
  actions.clear = [this, alive, feed] {
    if (!alive) return;
    try {
      StatsStore::live().clearOverride(feed);
    } catch (const std::exception& e) {
      saveFailed(e);
    }
    rebuild();
  };
  return Gtk::make_managed<StreakControls>(controlsPrefs_, controlsStreak_, std::move(actions));
}

Gtk::Widget* StatsPage::picker() {
  const AppLocalizations& m = L10n::current();
  auto* button = Gtk::make_managed<Gtk::MenuButton>();
  button->set_name("stats-feed");
  button->set_tooltip_text(m.statsPickFeed());
  button->set_halign(Gtk::ALIGN_START);
  button->get_style_context()->add_class("quillet-stats-feed-chip");
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  row->pack_start(*glyph("rss_feed", 18, themeColors().primary), false, false);
  // Shows the feed's display name, or the text for all feeds while none is chosen. The closure
  // below sets it again, since a feed can be renamed.
  auto* text = label(feed_ ? nameOf(*feed_) : m.statsAllFeeds());
  text->set_name("stats-feed-label");
  text->set_ellipsize(Pango::ELLIPSIZE_END);
  text->set_max_width_chars(40);
  row->pack_start(*text, true, true);
  row->pack_start(*glyph("keyboard_arrow_down", 18, themeColors().onSurfaceVariant), false, false);
  button->add(*row);
  updates_.push_back([this, text] {
    setChangedText(*text, feed_ ? nameOf(*feed_) : L10n::current().statsAllFeeds());
    // Entries made for other feeds are made again when the menu next opens.
    if (feeds_ != menuFeeds_) {
      dropChildren(*feedMenu_);
    }
    return true;
  });

  // The page owns the menu through feedMenu_; assigning here destroys the menu of the previous
  // build along with its entries.
  feedMenu_ = std::make_unique<Gtk::Menu>();
  feedMenu_->set_name("stats-feed-menu");
  button->set_popup(*feedMenu_);
  // The entries are made when the menu is first asked for: a long feed list costs every
  // build otherwise, and most builds never open it. The menu button pops its menu up in
  // its own handlers, so they are made before those run: on the press, or on the key that
  // activates the button; a menu opened otherwise gets them as it opens.
  button->signal_button_press_event().connect(
      [this](GdkEventButton*) {
        fillFeedMenuOnce();
        // False lets the press go on to the button's own handler, which opens the menu.
        return false;
      },
      false);
  // The unary plus turns the lambda into a plain function pointer for the C callback. That works
  // only without captures, so the page travels as the data argument.
  g_signal_connect(button->gobj(), "activate", G_CALLBACK(+[](GtkButton*, gpointer data) {
                     static_cast<StatsPage*>(data)->fillFeedMenuOnce();
                   }),
                   this);
  button->signal_toggled().connect(
      [this, button] {
        // The signal also comes when the menu closes, hence the test for the active state.
        if (button->get_active()) fillFeedMenuOnce();
      },
      false);
  return button;
}

void StatsPage::fillFeedMenuOnce() {
  // A filled menu has at least the entry for all feeds, so an empty one has not been filled since
  // it was made or emptied.
  if (feedMenu_->get_children().empty()) fillFeedMenu();
}

void StatsPage::fillFeedMenu() {
  const AppLocalizations& m = L10n::current();
  const Lifetime::Token alive = lifetime_.token();
  // An empty `value` stands for all feeds in three places: the widget name, the comparison with
  // feed_ for the mark, and the later call of chooseFeed.
  auto entry = [&](const std::string& title, const std::string& value) {
    auto* item = Gtk::make_managed<Gtk::CheckMenuItem>(title);
    item->set_name(value.empty() ? "stats-feed-all" : "stats-feed-" + value);
    item->set_draw_as_radio(true);
    item->set_active(value == feed_.value_or(""));
    item->set_size_request(-1, 48);
    // Connected after set_active on purpose: in GTK 3, changing the state of a check menu item
    // emits activate, so an earlier connection would choose the current feed while the menu is
    // being filled.
    item->signal_activate().connect(
        [this, alive, value] { later(alive, [this, value] { chooseFeed(value); }); });
    feedMenu_->append(*item);
  };
  entry(m.statsAllFeeds(), "");
  for (const std::string& id : feeds_) entry(nameOf(id), id);
  menuFeeds_ = feeds_;
  feedMenu_->show_all();
}

namespace {

// The headline's texts for a summary.
struct HeadlineFigures {
  std::optional<StreamStreak> top;
  FlameState flame = FlameState::ember;
  std::string current, caption, best, thisMonth, total;
  std::vector<std::string> notes;
};

// Used by both the build of the headline and its update closure, so the two cannot disagree on a
// text. Figures whose setting is off stay empty.
HeadlineFigures headlineFigures(const StatsSummary& summary, const Settings& s, bool feedChosen,
                                const std::function<std::string(std::string_view)>& nameOf) {
  const AppLocalizations& m = L10n::current();
  HeadlineFigures f;
  if (s.statShown("streaks")) f.top = summary.top();
  if (const auto& top = f.top) {
    const StreakResult& result = top->result;
    f.flame = flameStateOf(result);
    f.current = stats_page::streakLength(m, top->kind, result.current);
    // The feed is named only when it could be unclear: with all feeds shown and two or more
    // streaks. With one streak, or a chosen feed, the plain caption is used.
    f.caption = !feedChosen && summary.streaks.size() > 1
                    ? m.statsCurrentStreakIn(nameOf(top->feed))
                    : m.statsCurrentStreak();
    f.best = stats_page::streakLength(m, top->kind, result.best);
    if (result.atRisk && s.statShown("atRisk")) f.notes.push_back(m.statsAtRisk());
    // Only a broken streak is recalled: a current count of 0 and a last one of 12 give the note,
    // while a current count of 3 gives none.
    if (result.current == 0 && result.last > 0) {
      f.notes.push_back(m.statsLastStreak(stats_page::streakLength(m, top->kind, result.last)));
    }
  }
  if (s.statShown("counts")) {
    f.thisMonth = stats_page::statNumber(summary.thisMonth);
    f.total = stats_page::statNumber(summary.total);
  }
  return f;
}

}  // namespace

Gtk::Widget* StatsPage::headline() {
  const AppLocalizations& m = L10n::current();
  const StatsCardsInput input = cardsInput();
  const HeadlineFigures f = headlineFigures(summary_, *settings_, feed_.has_value(), input.nameOf);
  auto* box = vbox(10);
  box->set_name("stats-headline");
  auto* tiles = statsWrapRow(8);
  // The tiles' labels as the figures' texts go into them (none for a tile not shown).
  struct Labels {
    // Null pointers mark tiles that were not built, and the closure below tests one pointer per
    // group: `flame` for the streak tiles and `thisMonth` for the count tiles.
    StreakFlame* flame = nullptr;
    Gtk::Label *current = nullptr, *caption = nullptr, *best = nullptr;
    Gtk::Label *thisMonth = nullptr, *total = nullptr;
    std::vector<Gtk::Label*> notes;
  } labels;
  // streakTiles rests on the same setting and the same top streak as headlineFigures, so the texts
  // used here are filled in.
  if (layout_.streakTiles) {
    auto* current = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    labels.flame = Gtk::make_managed<StreakFlame>(f.flame, 26);
    current->pack_start(*labels.flame, false, false);
    labels.current = tileValue(f.current);
    // The accessible name is set apart from the text, so it must follow whenever the text changes;
    // the update does both together for that reason.
    labels.current->get_accessible()->set_name(f.current);
    current->pack_start(*labels.current, false, false);
    addToStatsWrap(*tiles, *tile(*current, f.caption, "stats-current-streak", &labels.caption));
    labels.best = tileValue(f.best);
    addToStatsWrap(*tiles, *tile(*labels.best, m.statsBestStreak(), "stats-best-streak"));
  }
  if (layout_.countTiles) {
    labels.thisMonth = tileValue(f.thisMonth);
    addToStatsWrap(*tiles, *tile(*labels.thisMonth, m.statsThisMonth(), "stats-this-month"));
    labels.total = tileValue(f.total);
    addToStatsWrap(*tiles, *tile(*labels.total, m.statsSolvedAll(), "stats-total"));
  }
  box->pack_start(*tiles, false, false);

  for (const std::string& note : f.notes) {
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    line->set_name("stats-note");
    auto* icon = glyph("wb_twilight", 16, themeColors().onSurfaceVariant);
    icon->set_valign(Gtk::ALIGN_START);
    line->pack_start(*icon, false, false);
    labels.notes.push_back(wrapped(label(note, "quillet-stats-note")));
    line->pack_start(*labels.notes.back(), true, true);
    box->pack_start(*line, false, false);
  }

  // Captures the label pointers by copy, since `labels` is local to this call; the widgets
  // themselves belong to the headline box.
  updates_.push_back([this, labels] {
    const StatsCardsInput input = cardsInput();
    const HeadlineFigures f =
        headlineFigures(summary_, *settings_, feed_.has_value(), input.nameOf);
    // Tested before anything is changed. A note that comes or goes needs a new line and so a new
    // build, while one note replaced by another needs only a new text.
    if (f.notes.size() != labels.notes.size()) return false;
    if (labels.flame) {
      labels.flame->setState(f.flame);
      if (labels.current->get_text() != f.current) {
        labels.current->set_text(f.current);
        labels.current->get_accessible()->set_name(f.current);
      }
      setChangedText(*labels.caption, f.caption);
      setChangedText(*labels.best, f.best);
    }
    if (labels.thisMonth) {
      setChangedText(*labels.thisMonth, f.thisMonth);
      setChangedText(*labels.total, f.total);
    }
    for (std::size_t i = 0; i < f.notes.size(); ++i) setChangedText(*labels.notes[i], f.notes[i]);
    return true;
  });
  return box;
}

Gtk::Widget* StatsPage::message(std::string_view icon, const std::string& title,
                                const std::string& body, bool withOptions, const std::string& key) {
  auto* card = vbox(0);
  card->set_name(key);
  card->get_style_context()->add_class("quillet-card");
  auto* column = vbox(10);
  column->set_margin_start(24);
  column->set_margin_end(24);
  column->set_margin_top(28);
  column->set_margin_bottom(28);
  auto* image = glyph(icon, 40, themeColors().primary);
  image->set_halign(Gtk::ALIGN_CENTER);
  column->pack_start(*image, false, false);
  // The pairs hold the addresses of the two strings, so the loop gives title and body the same
  // shape without copying them.
  for (auto [text, style] :
       {std::pair{&title, "quillet-stats-message-title"}, std::pair{&body, "quillet-secondary"}}) {
    auto* l = wrapped(label(*text, style));
    l->set_xalign(0.5);
    l->set_justify(Gtk::JUSTIFY_CENTER);
    column->pack_start(*l, false, false);
  }
  if (withOptions) {
    auto* button = Gtk::make_managed<Gtk::Button>(L10n::current().statsOptions());
    button->set_name("stats-options-button");
    button->set_halign(Gtk::ALIGN_CENTER);
    button->set_margin_top(6);
    button->get_style_context()->add_class("quillet-filled-button");
    button->signal_clicked().connect([this] { options().detach(); });
    column->pack_start(*button, false, false);
  }
  card->pack_start(*column, true, true);
  return card;
}

Task<void> StatsPage::options() {
  // Taken before the wait, because the page may be destroyed while the settings are open; after
  // co_await the token is the only thing that may be read until it has been tested.
  const Lifetime::Token alive = lifetime_.token();
  Task<void> shown = showSolverSettings(
      Watched<Gtk::Widget>(*this), settings_, true, [] {}, SettingsGroup::stats);
  co_await shown;
  if (!alive) co_return;
  // The settings decide which parts show, so the page is built again whether or not something was
  // changed.
  rebuild();
}

// `feed` is the coroutine's own copy, so the streak goes to the feed the dialog was opened for.
Task<void> StatsPage::setStreak(std::string feed, StreakKind kind) {
  const Lifetime::Token alive = lifetime_.token();
  auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
  // get_toplevel gives back a widget that is no window while the page is not placed in one, and
  // the dialog needs a window as its parent.
  if (!window) co_return;
  Task<std::optional<SetStreakDialog::Result>> asked =
      SetStreakDialog::ask(Watched<Gtk::Window>(*window), stats_page::today(), kind);
  const std::optional<SetStreakDialog::Result> result = co_await asked;
  // No result means that there is nothing to store, so the page is left as it is.
  if (!alive || !result) co_return;
  try {
    StatsStore::live().setOverride(feed, result->first, result->second);
  } catch (const std::exception& e) {
    saveFailed(e);
  }
  rebuild();
}

}  // namespace quillet
