/*
 * Runs a feed's browse page in one of two shapes, settled in the constructor. A dated feed gets a
 * slot in which showDated() swaps calendar and list. Any other feed starts load() and is then
 * drawn from the items or the error, the saved links, the query and the running fetches. Changes
 * to these go through rebuild(), which gathers them into one refresh, and buildList() picks the
 * view. The coroutines work on a copy of the request and test the lifetime token after waiting,
 * before they touch the page.
 */
#include "sources/browse/browse_page.hpp"

#include <glibmm/main.h>
#include <gtkmm/stylecontext.h>

#include <cstdio>

#include "about/shell_pages.hpp"
#include "kit/lazy_rows.hpp"
#include "kit/ui_kit.hpp"
#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"
#include "settings/settings.hpp"
#include "shell/back_nav.hpp"
#include "shell/dates.hpp"
#include "sources/browse/browse_items.hpp"
#include "sources/browse/browse_parts.hpp"
#include "sources/browse/dated_calendar.hpp"
#include "sources/browse/dated_list.hpp"
#include "sources/browse/feed_fetches.hpp"
#include "sources/engine/fetcher.hpp"

namespace quillet {

namespace {

constexpr int kMaxWidth = 720;

}  // namespace

BrowsePage::BrowsePage(BrowseRequest request)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), request_(std::move(request)) {
  browse_parts::installBrowseStyle();
  set_name("browse-page");
  get_style_context()->add_class("quillet-page");
  pack_start(
      *Gtk::make_managed<QuilletAppBar>(request_.source.name, std::vector<Gtk::Widget*>{}, true),
      false, false);

  if (dated()) {
    datedSlot_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
    pack_start(*datedSlot_, true, true);
    showDated(Settings::live()->datedListFeeds.contains(request_.source.id));
    show_all();
    // search_, searchRow_ and body_ stay null for a dated feed, so load(), rebuild() and the fetch
    // handler, which use them, must not be started for one.
    return;
  }

  auto* searchColumn =
      Gtk::make_managed<browse_parts::CappedColumn>(kMaxWidth, browse_parts::gutter);
  search_ = Gtk::make_managed<Gtk::SearchEntry>();
  search_->set_name("browse-search");
  search_->get_style_context()->add_class("quillet-browse-search");
  search_->set_margin_top(16);
  search_->signal_changed().connect([this] {
    std::string next = browse_items::query(search_->get_text().raw());
    // Typing that changes only letter case or outer spaces gives the same query and needs no
    // rebuild.
    if (next == query_) return;
    query_ = std::move(next);
    rebuild();
  });
  searchColumn->pack_start(*search_, false, false);
  searchRow_ = searchColumn;
  pack_start(*searchColumn, false, false);

  body_ = Gtk::make_managed<PageBody>([this](bool) { return buildList(); }, kMaxWidth);
  body_->set_name("browse-body");
  body_->set_vexpand(true);
  pack_start(*body_, true, true);
  show_all();
  // Has to follow show_all(), which would show the row again. load() brings it back once there is
  // a listing; after a failure it stays hidden.
  searchRow_->hide();

  // The starting count for fetchesChanged(). It includes fetches that were running before the page
  // opened, so their end is noticed as well.
  running_ = FeedFetches::of(request_.source.id).keys().size();
  fetches_ =
      FeedFetches::of(request_.source.id).signal_changed().connect([this] { fetchesChanged(); });
  load().detach();
}

// The signal and the idle handler both use `this`, so they are cut here. Ending the lifetime makes
// coroutines that are still waiting return at their `alive` test.
BrowsePage::~BrowsePage() {
  fetches_.disconnect();
  pending_.disconnect();
  lifetime_.end();
}

bool BrowsePage::dated() const {
  return request_.source.kind == SourceKind::dated;
}

// Replaces the segment switch along with the view, because a switch keeps the selection it was
// made with.
void BrowsePage::showDated(bool list) {
  if (datedView_) dropChild(*datedSlot_, *datedView_);
  // Cleared at once, so that datedView() doesn't hand out a widget that has been dropped.
  datedView_ = nullptr;
  dropChildren(*datedSlot_);
  const AppLocalizations& m = L10n::current();

  auto* column = Gtk::make_managed<browse_parts::CappedColumn>(kMaxWidth, browse_parts::gutter);
  auto* choice = browse_parts::segmentSwitch(
      "dated-view",
      {{"dated-view-calendar", "calendar_month", m.feedsBrowseCalendar()},
       {"dated-view-list", "list", m.feedsBrowseList()}},
      list ? 1 : 0, [this](int index) {
        const bool toList = index == 1;
        auto settings = Settings::live();
        if (toList) {
          settings->datedListFeeds.insert(request_.source.id);
        } else {
          settings->datedListFeeds.erase(request_.source.id);
        }
        // This removes the very switch that made the call. The callback runs from the copy
        // afterClick() took, so its captures stay usable below.
        showDated(toList);
        // The view has changed by now, so a failed save costs only the stored choice. The error is
        // logged and doesn't leave the callback.
        try {
          settings->save();
        } catch (const std::exception& e) {
          std::fprintf(stderr, "Could not save the settings: %s\n", e.what());
        }
      });
  choice->set_margin_top(16);
  choice->set_margin_bottom(8);
  column->pack_start(*choice, false, false);
  datedSlot_->pack_start(*column, false, false);

  if (list) {
    datedView_ = Gtk::make_managed<DatedList>(request_);
  } else {
    datedView_ = Gtk::make_managed<DatedCalendar>(request_);
  }
  datedSlot_->pack_start(*datedView_, true, true);
  datedSlot_->show_all();
}

Task<void> BrowsePage::load() {
  auto alive = lifetime_.token();
  // Copied because the page, and request_ with it, may be gone after a co_await. Results also stay
  // in locals until the token has been tested.
  const BrowseRequest request = request_;
  std::optional<std::vector<FeedItem>> items;
  std::map<std::string, std::string> links;
  bool failed = false;
  try {
    Task<Feed> listing = browseFeed(request.source);
    Feed feed = co_await listing;
    items = std::move(feed.items);
    links =
        co_await FeedFetches::savedLinks(request.libraryPath, request.state->of(request.source.id));
  } catch (...) {
    // A failure of either wait ends here, so a listing that did arrive is not shown when reading
    // the saved links fails.
    failed = true;
  }
  if (!alive) co_return;
  if (failed) {
    error_ = L10n::current().feedsBrowseCouldntReach(request.source.name);
  } else {
    items_ = std::move(items);
    inLibrary_.clear();
    // Only the links matter for the marks; the paths they map to are dropped.
    for (const auto& [link, path] : links) inLibrary_.insert(link);
    search_->set_placeholder_text(
        L10n::current().feedsBrowseSearchHint(static_cast<int>(items_->size())));
    searchRow_->show();
  }
  rebuild();
}

// Reads the saved links again without fetching the listing. The set is replaced as a whole, so a
// link that is no longer reported loses its mark too.
Task<void> BrowsePage::refreshLinks() {
  auto alive = lifetime_.token();
  const BrowseRequest request = request_;
  std::map<std::string, std::string> links =
      co_await FeedFetches::savedLinks(request.libraryPath, request.state->of(request.source.id));
  if (!alive) co_return;
  inLibrary_.clear();
  for (const auto& [link, path] : links) inLibrary_.insert(link);
  rebuild();
}

// Tells an end from a start by the count of running fetches: 2 falling to 1 is an end, 1 rising to
// 2 a start. The count is stored before the early return, so the next comparison is right even if
// the listing is still loading.
void BrowsePage::fetchesChanged() {
  const std::size_t now = FeedFetches::of(request_.source.id).keys().size();
  const bool ended = now < running_;
  running_ = now;
  if (!items_) return;
  rebuild();
  // A fetch that ended may have saved files, whichever screen started it.
  if (ended) refreshLinks().detach();
}

// Takes the item by value, since the row it came from may be rebuilt while the fetch runs.
Task<void> BrowsePage::download(FeedItem item) {
  auto alive = lifetime_.token();
  const BrowseRequest request = request_;
  Task<std::optional<FeedFetches::ItemDone>> fetch =
      FeedFetches::of(request.source.id)
          .fetchItem(request.libraryPath, request.source, request.state, item);
  std::optional<FeedFetches::ItemDone> done = co_await fetch;
  if (!done) co_return;  // that item was being fetched already
  // A fetch that saved anything is saved and rescanned even when the page has gone.
  if (done->changed && request.onAdded) request.onAdded();
  if (!alive) co_return;
  const AppLocalizations& m = L10n::current();
  std::optional<std::string> message;
  if (done->failure) {
    message = m.feedsBrowseNotDownloaded();
  } else {
    message = browse_items::downloadMessage(m, *done->result);
  }
  if (message) showMessageBar(*this, *message);
}

void BrowsePage::rebuild() {
  // Changes come in bursts (a fetch starts, ends, the marks are read again): one rebuild
  // for a burst, before the next frame.
  if (pending_.connected()) return;
  // Returning false removes the idle handler, which leaves pending_ unconnected so that the next
  // change can schedule again. The priority works out as 100 + 5 = 105: after the actions of
  // afterClick() at 100, but ahead of GTK's layout at 110 and redraw at 120.
  pending_ = Glib::signal_idle().connect(
      [this] {
        ++builds_;
        body_->refresh();
        return false;
      },
      Glib::PRIORITY_HIGH_IDLE + 5);
}

Gtk::Widget* BrowsePage::itemRow(const FeedItem& item) {
  const AppLocalizations& m = L10n::current();
  const bool busy = FeedFetches::of(request_.source.id).busy(FeedFetches::itemKey(item));
  Gtk::Widget* end = nullptr;
  switch (browse_items::itemEnd(busy, browse_items::inLibrary(item, inLibrary_))) {
    case browse_items::ItemEnd::busy:
      end = browse_parts::busyEnd();
      end->set_name("browse-busy");
      break;
    case browse_items::ItemEnd::inLibrary:
      end = browse_parts::inLibraryEnd();
      end->set_name("browse-in-library");
      break;
    case browse_items::ItemEnd::get: {
      auto* get = browse_parts::tonalButton("download", m.feedsGet());
      get->set_name("browse-get");
      get->signal_clicked().connect([this, item] {
        // Put off until the click is over, because the fetch can lead to a rebuild that replaces
        // the row holding this button.
        browse_parts::afterClick(*this, [this, item] { download(item).detach(); });
      });
      end = get;
      break;
    }
  }
  std::optional<std::string> subtitle;
  if (item.date) subtitle = main::shortDate(localDay(*item.date));
  ListRow::Options options;
  // The placeholder is for display only: matching() tests the item's own title, so an untitled
  // item drops out of every search that isn't empty.
  options.title = item.title.empty() ? m.solverUntitled() : item.title;
  options.subtitle = subtitle;
  options.subtitleLines = 2;
  options.trailing = end;
  return Gtk::make_managed<ListRow>(std::move(options));
}

// The order of the tests matters. After a failed load items_ is unset too, so the error has to
// come before the loading card, and matching() may run only once items_ is set.
std::vector<Gtk::Widget*> BrowsePage::buildList() {
  const AppLocalizations& m = L10n::current();
  if (error_) {
    auto* card = Gtk::make_managed<StatusCard>(StatusCard::Options{
        .icon = "cloud_off", .busy = false, .title = *error_, .body = {}, .error = true});
    card->set_name("browse-error");
    return {card};
  }
  if (!items_) {
    auto* card = Gtk::make_managed<StatusCard>(StatusCard::Options{
        .icon = {}, .busy = true, .title = m.feedsBrowseLoading(), .body = {}, .error = false});
    card->set_name("browse-loading");
    return {card};
  }
  const std::vector<std::size_t> shown = browse_items::matching(*items_, query_);
  if (shown.empty()) {
    auto* card = Gtk::make_managed<StatusCard>(StatusCard::Options{.icon = "search_off",
                                                                   .busy = false,
                                                                   .title = m.feedsBrowseNoMatch(),
                                                                   .body = {},
                                                                   .error = false});
    card->set_name("browse-no-match");
    return {card};
  }
  // Only the rows in view are made, however long the listing.
  auto* rows = Gtk::make_managed<LazyRows>(
      shown.size(),
      [this, shown](std::size_t index) {
        // `index` counts the rows shown, shown[index] the place in the full listing. With matches
        // at 2 and 5, row 1 shows item 5 and is named browse-item-5, so an item keeps its row name
        // whatever the search. The builder runs after this method has returned, hence its own copy
        // of `shown`.
        Gtk::Widget* row = itemRow((*items_)[shown[index]]);
        row->set_name("browse-item-" + std::to_string(shown[index]));
        return row;
      },
      16);
  auto* card = LazyRows::card(*rows);
  card->set_name("browse-list");
  card->show_all();
  card->set_margin_top(0);
  return {card};
}

namespace browse_page {

// Looks for a navigator around `from` first, then takes the app's own. With no navigator, or with
// no state, which load() dereferences, it completes at once and opens nothing.
Task<void> openBrowse(Watched<Gtk::Widget> from, BrowseRequest request) {
  Gtk::Widget* widget = from.get();
  Navigator* navigator = widget ? Navigator::of(*widget) : nullptr;
  if (!navigator) navigator = appNavigator();
  if (!navigator || !request.state) co_return;
  // Also handed to push(), so it must be able to run more than once: it keeps its own copy of the
  // request and makes a new page on each call.
  auto build = [request]() -> Gtk::Widget* {
    auto* page = Gtk::make_managed<BrowsePage>(request);
    return Gtk::make_managed<BackKeys>(*page);
  };
  Later<bool> closed;
  navigator->push(
      *build(), [closed]() mutable { closed.give(true); }, build);
  co_await closed;
}

}  // namespace browse_page
}  // namespace quillet
