#include "sources/browse/dated_list.hpp"

#include <glibmm/main.h>
#include <gtkmm/flowbox.h>
#include <gtkmm/label.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/window.h>

#include <unordered_set>

#include "about/shell_pages.hpp"
#include "kit/lazy_rows.hpp"
#include "kit/ui_kit.hpp"
#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"
#include "shell/dates.hpp"
#include "sources/browse/browse_parts.hpp"
#include "sources/browse/dated_days.hpp"
#include "sources/browse/feed_fetches.hpp"
#include "sources/dates/range_picker.hpp"
#include "sources/engine/fetcher.hpp"
#include "stats/log/solve.hpp"
#include "theme/ui_theme.hpp"

namespace quillet {

using namespace std::chrono;

namespace {

constexpr int kMaxWidth = 720;
// The day rows made for one frame.
constexpr std::size_t kRowsPerFrame = 6;

int dayNumber(Day day) {
  return static_cast<int>(sys_days(day).time_since_epoch().count());
}

using browse_parts::afterClick;

}  // namespace

DatedList::DatedList(BrowseRequest request)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      request_(std::move(request)),
      shown_(dated_list::pageOfDays) {
  browse_parts::installBrowseStyle();
  set_name("dated-list");
  const StateTime now = fetchNow();
  today_ = localDay(now);
  first_ = datedFirstDay(request_.source, now);
  last_ = datedLastDay(request_.source, now);
  recount();
  // The body stays empty until it has its width: the list is built once, at that width,
  // in a turn of the loop after the one that made it.
  body_ = Gtk::make_managed<PageBody>(
      [this](bool) { return started_ ? build() : std::vector<Gtk::Widget*>{}; }, kMaxWidth);
  body_->set_vexpand(true);
  placed_ = body_->signal_size_allocate().connect([this](Gtk::Allocation&) {
    placed_.disconnect();
    // After the body has laid itself out for its width.
    starting_ = Glib::signal_idle().connect(
        [this] {
          start();
          return false;
        },
        Glib::PRIORITY_HIGH_IDLE + 16);
  });
  pack_start(*body_, true, true);
  show_all();
  FeedFetches& fetches = FeedFetches::of(request_.source.id);
  running_ = fetches.keys().size();
  fetches_ = fetches.signal_changed().connect([this] { fetchesChanged(); });
}

void DatedList::start() {
  started_ = true;
  body_->refresh();
  // The marks are read in turns of their own.
  refresh().detach();
  // While they are read, the date formats of the rows are made in a turn of their own: the
  // first ones of a language cost more than a screen of rows does.
  formats_ = Glib::signal_idle().connect(
      [this] {
        (void)main::shortDate(last_);
        (void)main::skeletonDate(last_, "EEEE");
        return false;
      },
      Glib::PRIORITY_DEFAULT_IDLE);
}

DatedList::~DatedList() {
  fetches_.disconnect();
  pending_.disconnect();
  placed_.disconnect();
  starting_.disconnect();
  formats_.disconnect();
  // A running get-all ends after the day being fetched.
  if (run_) run_->stop = true;
  lifetime_.end();
}

const std::vector<Day>& DatedList::listed() {
  if (!list_) {
    const Day from = range_ ? range_->start : first_;
    const Day to = range_ ? range_->end : last_;
    list_ = dated_list::publishingDays(request_.source, from, to, last_);
  }
  return *list_;
}

std::size_t DatedList::offered() {
  return std::min(shown_, listed().size());
}

const std::string* DatedList::pathOf(Day day) const {
  const auto it = saved_.find(dayNumber(day));
  return it == saved_.end() ? nullptr : &it->second;
}

bool DatedList::unavailable(Day day) const {
  if (pathOf(day)) return false;
  const SourceState* record = request_.state->find(request_.source.id);
  return record && record->missing.contains(main::isoDate(day));
}

void DatedList::recount() {
  settled_ = 0;
  std::unordered_set<int> missing;
  if (const SourceState* record = request_.state->find(request_.source.id)) {
    for (const std::string& iso : record->missing) {
      if (const auto day = streaks::parseDay(iso)) missing.insert(dayNumber(*day));
    }
  }
  if (saved_.empty() && missing.empty()) return;
  for (const Day& day : listed()) {
    const int number = dayNumber(day);
    if (saved_.contains(number) || missing.contains(number)) ++settled_;
  }
}

std::vector<Day> DatedList::toGet() {
  std::vector<Day> days;
  for (const Day& day : listed()) {
    if (!pathOf(day) && !unavailable(day)) days.push_back(day);
  }
  return days;
}

void DatedList::rebuild() {
  // Changes come in bursts (a fetch starts, ends, the marks are read again): one update
  // for a burst, before the next frame. A change of state touches only the rows whose day
  // it changed, the progress line and the summary: the list itself stays.
  if (pending_.connected()) return;
  pending_ = Glib::signal_idle().connect(
      [this] {
        update();
        return false;
      },
      Glib::PRIORITY_HIGH_IDLE + 5);
}

// What the user asked for shows at once.
void DatedList::rebuildNow() {
  pending_.disconnect();
  ++builds_;
  body_->refresh();
}

std::string DatedList::rowLook(Day day) const {
  const std::string* path = pathOf(day);
  const bool busy = FeedFetches::of(request_.source.id).busy(FeedFetches::dayKey(day));
  const dated_list::DayEnd kind = dated_list::dayEnd(busy, unavailable(day), path != nullptr);
  std::string look = std::to_string(static_cast<int>(kind));
  look += progress_ ? "r" : "-";
  if (path) look += *path;
  return look;
}

std::string DatedList::toolbarLook() {
  // Everything the toolbar shows but the progress line, which changes in place.
  std::string look = range_ ? main::isoDate(range_->start) + main::isoDate(range_->end) : "-";
  look += progress_ ? "r" : std::to_string(listed().size() - settled_);
  return look;
}

std::string DatedList::gettingText() const {
  const int current = std::min(progress_->first + 1, progress_->second);
  return L10n::current().datedListGetting(current, progress_->second);
}

std::string DatedList::summaryText() {
  return L10n::current().datedListSummary(static_cast<int>(listed().size()),
                                          static_cast<int>(settled_));
}

void DatedList::update() {
  if (!built_.summary) return;
  const std::string summary = summaryText();
  if (built_.summary->get_text() != summary) built_.summary->set_text(summary);
  if (built_.header && built_.toolbar && toolbarLook() != built_.toolbarLook) {
    // The range or what get-all would fetch changed: a new toolbar in the old one's place.
    dropChild(*built_.header, *built_.toolbar);
    built_.getting = nullptr;
    built_.toolbarLook = toolbarLook();
    built_.toolbar = toolbar();
    built_.header->pack_start(*built_.toolbar, false, false);
    built_.header->reorder_child(*built_.toolbar, 0);
    built_.toolbar->show_all();
  } else if (built_.getting && progress_) {
    const std::string getting = gettingText();
    if (built_.getting->get_text() != getting) built_.getting->set_text(getting);
  }
  if (!built_.rows) return;
  const std::vector<Day>& days = listed();
  for (const std::size_t index : built_.rows->madeIndexes()) {
    const auto look = built_.looks.find(index);
    if (look != built_.looks.end() && look->second == rowLook(days[index])) continue;
    // Only this day's row is made again, in its place.
    built_.rows->remake(index);
    ++rowsMade_;
  }
}

void DatedList::fetchesChanged() {
  const std::size_t now = FeedFetches::of(request_.source.id).keys().size();
  const bool ended = now < running_;
  running_ = now;
  rebuild();
  // A day fetched from any view may be in the library, or missing, now.
  if (ended) refresh().detach();
}

Task<void> DatedList::refresh() {
  auto alive = lifetime_.token();
  const unsigned refresh = ++refreshes_;
  const std::string libraryPath = request_.libraryPath;
  std::map<std::string, std::string> found =
      co_await FeedFetches::savedLinks(libraryPath, request_.state, request_.source.id);
  if (!alive || refresh != refreshes_) co_return;
  auto links = std::make_shared<std::map<std::string, std::string>>(std::move(found));
  // Which of the feed's days the saved files are of: every day's address is made and looked
  // up on a worker, 30 years of them being too many for one turn of the loop. The worker
  // also frees the links, as many as there are saved files.
  auto byDay = [source = request_.source, first = first_, last = last_, links] {
    std::unordered_map<int, std::string> saved;
    if (links->empty()) return saved;
    for (const Day& day : dated_list::publishingDays(source, first, last, last)) {
      const auto it = links->find(datedLink(source, day));
      if (it != links->end()) saved.emplace(dayNumber(day), it->second);
    }
    links->clear();
    return saved;
  };
  std::unordered_map<int, std::string> saved = co_await runInWorker(byDay);
  // A refresh started after this one read the library later: its marks are the ones kept.
  if (!alive || refresh != refreshes_) co_return;
  saved_ = std::move(saved);
  const bool first = !refreshed_;
  refreshed_ = true;
  recount();
  if (first) {
    rebuildNow();
  } else {
    rebuild();
  }
}

void DatedList::setRange(std::optional<DateRange> range) {
  if (range) {
    if (sys_days(range->start) < sys_days(first_)) range->start = first_;
    if (sys_days(range->end) > sys_days(last_)) range->end = last_;
  }
  range_ = range;
  list_.reset();
  shown_ = dated_list::pageOfDays;
  recount();
  rebuildNow();
}

Task<void> DatedList::pickRange() {
  auto alive = lifetime_.token();
  Task<std::optional<DateRange>> picking =
      range_picker::pickDateRange(Watched<Gtk::Widget>(this), first_, range_, last_,
                                  L10n::current().datedListRangeTitle(request_.source.name));
  const std::optional<DateRange> range = co_await picking;
  if (range && alive) setRange(range);
}

Task<void> DatedList::get(Day day) {
  auto alive = lifetime_.token();
  const BrowseRequest request = request_;
  Task<std::optional<FeedFetches::DayDone>> fetch =
      FeedFetches::of(request.source.id)
          .fetchDay(request.libraryPath, request.source, request.state, day);
  const std::optional<FeedFetches::DayDone> done = co_await fetch;
  if (!done) co_return;  // that day was being fetched already
  // The state is saved and the library rescanned even when the view has gone.
  if (done->changed && request.onAdded) request.onAdded();
  if (!alive || done->saved) co_return;
  showMessageBar(*this, L10n::current().datedListNoPuzzleFor(main::shortDate(day)));
}

Task<void> DatedList::getAll() {
  if (progress_) co_return;
  const std::vector<Day> days = toGet();
  if (days.empty()) co_return;
  auto alive = lifetime_.token();
  const BrowseRequest request = request_;
  const AppLocalizations& m = L10n::current();
  const int total = static_cast<int>(days.size());
  if (days.size() > dated_list::askAbove) {
    auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
    if (!window) co_return;
    Later<bool> answer;
    ConfirmDialog::ask(*window,
                       {.icon = "download",
                        .title = m.datedListGetAllTitle(total),
                        .body = m.datedListGetAllBody(request.source.name),
                        .confirmLabel = m.datedListGetAllConfirm(total),
                        .cancelLabel = std::nullopt},
                       [answer](bool yes) mutable { answer.give(yes); });
    const bool confirmed = co_await answer;
    if (!confirmed || !alive || progress_) co_return;
  }
  auto run = std::make_shared<Run>();
  run_ = run;
  progress_ = std::pair(0, total);
  rebuildNow();
  int added = 0, failed = 0, done = 0;
  bool changed = false;
  for (const Day& day : days) {
    if (run->stop || !alive) break;
    Task<std::optional<FeedFetches::DayDone>> fetch =
        FeedFetches::of(request.source.id)
            .fetchDay(request.libraryPath, request.source, request.state, day);
    const std::optional<FeedFetches::DayDone> outcome = co_await fetch;
    // A day another view is fetching now is left to it.
    if (outcome) {
      (outcome->saved ? added : failed) += 1;
      changed = changed || outcome->changed;
    }
    ++done;
    if (!alive) break;
    progress_ = std::pair(done, total);
    rebuild();
  }
  if (changed && request.onAdded) request.onAdded();
  if (!alive) co_return;
  run_.reset();
  co_await refresh();
  if (!alive) co_return;
  progress_.reset();
  rebuildNow();
  if (failed > 0) showMessageBar(*this, m.datedListFailed(failed));
}

Gtk::Widget* DatedList::toolbar() {
  const AppLocalizations& m = L10n::current();
  auto* bar = Gtk::make_managed<Gtk::FlowBox>();
  bar->set_name("dated-toolbar");
  bar->set_selection_mode(Gtk::SELECTION_NONE);
  bar->set_homogeneous(false);
  bar->set_column_spacing(8);
  bar->set_row_spacing(8);
  bar->set_max_children_per_line(8);
  const bool running = progress_.has_value();
  auto add = [bar](Gtk::Widget& w) {
    bar->add(w);
    if (auto* child = dynamic_cast<Gtk::FlowBoxChild*>(w.get_parent())) {
      child->set_can_focus(false);
    }
  };

  const std::string rangeText =
      range_ ? m.datedListRange(main::shortDate(range_->start), main::shortDate(range_->end))
             : m.datedListAllDates();
  auto* rangeButton = browse_parts::outlinedButton("date_range", rangeText);
  rangeButton->set_name("dated-range");
  rangeButton->set_sensitive(!running);
  rangeButton->signal_clicked().connect(
      [this] { afterClick(*this, [this] { pickRange().detach(); }); });
  add(*rangeButton);

  if (range_) {
    auto* all = Gtk::make_managed<Gtk::Button>();
    all->set_name("dated-show-all");
    all->set_relief(Gtk::RELIEF_NONE);
    all->set_image(*glyph("close", 20, themeColors().onSurfaceVariant));
    all->set_tooltip_text(m.datedListShowAllDates());
    all->set_sensitive(!running);
    all->signal_clicked().connect(
        [this] { afterClick(*this, [this] { setRange(std::nullopt); }); });
    add(*all);
  }
  if (range_ && !running) {
    const std::size_t count = listed().size() - settled_;
    if (count > 0) {
      auto* all = browse_parts::tonalButton("download", m.datedListGetAll(static_cast<int>(count)));
      all->set_name("dated-get-all");
      all->signal_clicked().connect([this] { afterClick(*this, [this] { getAll().detach(); }); });
      add(*all);
    }
  }
  if (running) {
    auto* getting = Gtk::make_managed<Gtk::Label>(gettingText());
    getting->set_name("dated-getting");
    built_.getting = getting;
    TextStyles::secondary(*getting);
    add(*getting);
    auto* stop = browse_parts::textButton("", m.datedListStop());
    stop->set_name("dated-stop");
    stop->signal_clicked().connect([this] {
      // The run ends after the day being fetched, however busy the loop is.
      if (run_) run_->stop = true;
      afterClick(*this, [this] { rebuildNow(); });
    });
    add(*stop);
  }
  return bar;
}

Gtk::Widget* DatedList::dayRow(Day day) {
  const AppLocalizations& m = L10n::current();
  const std::string iso = main::isoDate(day);
  const std::string* path = pathOf(day);
  const bool busy = FeedFetches::of(request_.source.id).busy(FeedFetches::dayKey(day));
  Gtk::Widget* end = nullptr;
  const dated_list::DayEnd kind = dated_list::dayEnd(busy, unavailable(day), path != nullptr);
  switch (kind) {
    case dated_list::DayEnd::busy:
      end = browse_parts::busyEnd();
      end->set_name("dated-busy-" + iso);
      break;
    case dated_list::DayEnd::unavailable:
      end = browse_parts::endNote(dated_list::endText(m, kind));
      end->set_name("dated-unavailable-" + iso);
      break;
    case dated_list::DayEnd::get: {
      auto* button = browse_parts::tonalButton("download", dated_list::endText(m, kind));
      button->set_name("dated-get-" + iso);
      button->set_sensitive(!progress_);
      button->signal_clicked().connect(
          [this, day] { afterClick(*this, [this, day] { get(day).detach(); }); });
      end = button;
      break;
    }
    case dated_list::DayEnd::inLibrary:
      end = browse_parts::inLibraryEnd();
      end->set_name("dated-in-library-" + iso);
      break;
  }
  std::optional<std::string> title;
  if (path && !path->empty()) title = dated_list::titleOf(*path);
  ListRow::Options options;
  options.title = main::shortDate(day);
  options.subtitle = title ? *title : main::skeletonDate(day, "EEEE");
  options.subtitleLines = 2;
  options.trailing = end;
  auto* row = Gtk::make_managed<ListRow>(std::move(options));
  row->set_name("dated-" + iso);
  return row;
}

Gtk::Widget* DatedList::makeRow(std::size_t index) {
  const Day day = listed()[index];
  built_.looks[index] = rowLook(day);
  return dayRow(day);
}

std::vector<Gtk::Widget*> DatedList::build() {
  const AppLocalizations& m = L10n::current();
  std::vector<Gtk::Widget*> out;
  built_ = Built{};
  auto* header = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  built_.header = header;
  built_.toolbarLook = toolbarLook();
  built_.toolbar = toolbar();
  header->pack_start(*built_.toolbar, false, false);
  const std::vector<Day>& days = listed();
  auto* summary = Gtk::make_managed<Gtk::Label>(summaryText());
  built_.summary = summary;
  summary->set_name("dated-summary");
  summary->set_xalign(0);
  summary->set_line_wrap(true);
  summary->get_style_context()->add_class("quillet-browse-summary");
  header->pack_start(*summary, false, false);
  header->set_margin_bottom(12);
  header->show_all();
  out.push_back(header);

  if (days.empty()) {
    auto* card = Gtk::make_managed<StatusCard>(StatusCard::Options{.icon = "event_busy",
                                                                   .busy = false,
                                                                   .title = m.datedListNoPuzzles(),
                                                                   .body = {},
                                                                   .error = false});
    card->set_name("dated-empty");
    out.push_back(card);
    return out;
  }
  // The rows wait for the days in the library to be known: made before, each would offer
  // Get for a day in the library and be made again at once.
  if (!refreshed_) return out;
  // Only the rows in view are made, however many days are offered, and a few a frame: a
  // frame that made, laid out and painted a screen of them at once would be late.
  auto* rows = Gtk::make_managed<LazyRows>(
      offered(), [this](std::size_t index) { return makeRow(index); }, 16);
  rows->spreadOverFrames(kRowsPerFrame);
  built_.rows = rows;
  rows->set_name("dated-days");
  auto* card = LazyRows::card(*rows);
  card->show_all();
  out.push_back(card);

  const int more = dated_list::moreToShow(days.size(), shown_);
  if (more > 0) {
    auto* button = browse_parts::textButton("keyboard_arrow_down", m.datedListShowMore(more));
    button->set_name("dated-more");
    button->set_halign(Gtk::ALIGN_CENTER);
    button->set_margin_top(8);
    button->signal_clicked().connect([this] {
      afterClick(*this, [this] {
        shown_ += dated_list::pageOfDays;
        rebuildNow();
      });
    });
    out.push_back(button);
  }
  return out;
}

}  // namespace quillet
