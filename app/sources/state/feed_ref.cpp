/*
 * Makes references to puzzles from feeds and fetches the puzzle behind a reference. fetchRef first
 * refuses feeds that are withdrawn, not allowed or unknown, then lets addressOf find the address
 * in the way that suits the feed's kind, downloads it and compares keys. Bytes are returned only
 * when their key equals the one in the reference. Refusals made here are thrown as RefProblem with
 * a localized text for the user.
 */
#include "sources/state/feed_ref.hpp"

#include <algorithm>
#include <ctime>

#include "l10n/l10n.hpp"
#include "puzzle/puz_file.hpp"
#include "puzzle/read_problem.hpp"
#include "sources/catalog/unofficial.hpp"
#include "sources/engine/fetcher.hpp"
#include "sources/engine/web_address.hpp"
#include "sources/state/state.hpp"

namespace quillet {

namespace {

bool isOwnFeed(const SourcesState& state, const std::string& id) {
  return std::any_of(state.custom.begin(), state.custom.end(),
                     [&](const PuzzleSource& source) { return source.id == id; });
}

// The source of a feed id as a reference names it: the directory's, else the unofficial
// list's, else the stored description of a followed feed.
std::optional<PuzzleSource> sourceOfRef(const SourcesState& state, const std::string& id) {
  if (auto found = state.inDirectory(id)) return found;
  if (auto found = state.inUnofficial(id)) return found;
  if (const PuzzleSource* stored = state.added.find(id)) return *stored;
  return std::nullopt;
}

// "YYYY-MM-DD" of a month-index item's date: the local day whose midnight the listing
// gave it, as the feed check records it on the host.
std::string itemDay(StateTime date) {
  return _iso(localDay(date));
}

// 23:59 local time on `day`.
StateTime lastMinuteOf(const Day& day) {
  std::tm tm{};
  // std::tm counts years from 1900 and months from 0, so 2024-03-05 is stored as 124, 2 and 5.
  tm.tm_year = static_cast<int>(day.year()) - 1900;
  tm.tm_mon = static_cast<int>(static_cast<unsigned>(day.month())) - 1;
  tm.tm_mday = static_cast<int>(static_cast<unsigned>(day.day()));
  tm.tm_hour = 23;
  tm.tm_min = 59;
  // A negative value lets mktime work out whether daylight saving time applies on that day.
  tm.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

// The item as a day when it is exactly "YYYY-MM-DD" and a real calendar day.
std::optional<Day> exactDay(const std::string& item) {
  const std::optional<Day> day = _day(item);
  // Writing the day back and comparing it with the text refuses looser spellings: if _day read
  // "2024-3-5", it would come back as "2024-03-05" and not match.
  if (!day || _iso(*day) != item) return std::nullopt;
  return day;
}

// Whether a listing feed offers `link`: an http or https address on the host of the
// feed's address whose path the feed's pattern finds a match in.
bool listingOffers(const PuzzleSource& source, const std::string& link) {
  const auto parts = web_address::parse(link);
  const auto feedParts = web_address::parse(source.url);
  // The pattern is tried on the path alone, so the host has to be compared separately. A pattern
  // that gives no verdict counts as no match.
  return parts && feedParts && web_address::isWeb(*parts) && parts->host == feedParts->host &&
         _patternFinds(source.pattern, parts->path).value_or(false);
}

// The address of the referenced puzzle on its feed, by the feed's kind.
Task<std::string> addressOf(PuzzleSource source, PuzzleRef ref, std::optional<Day> day,
                            StateTime now) {
  const AppLocalizations& l10n = L10n::current();
  switch (source.kind) {
    case SourceKind::rss: {
      const Feed feed = co_await browseFeed(source, now);
      for (const FeedItem& item : feed.items) {
        for (const std::string& link : item.links) {
          // The item must equal a link the feed lists now; an address found only in the reference
          // is not fetched.
          if (link == ref.item) co_return link;
        }
      }
      throw RefProblem(l10n.feedsRefNoLongerListed());
    }
    case SourceKind::latest:
      // The item plays no part here, so the address may by now hold another puzzle; the key
      // comparison in fetchRef catches that.
      co_return source.url;
    case SourceKind::dated:
      // The day is missing when the item is not an exact date or lies in the future, as fetchRef
      // clears it in both cases.
      if (!day) throw RefProblem(l10n.feedsRefBadDate());
      co_return datedLink(source, *day);
    case SourceKind::listing: {
      if (listingOffers(source, ref.item)) co_return ref.item;
      throw RefProblem(l10n.feedsRefNotOffered());
    }
    case SourceKind::monthIndex: {
      if (!day) throw RefProblem(l10n.feedsRefBadDate());
      // The listing as it stood at the end of that day.
      const Feed feed = co_await browseFeed(source, lastMinuteOf(*day));
      for (const FeedItem& item : feed.items) {
        // An entry of the right day without links is skipped, so a later one of the same day can
        // still match.
        if (item.date && itemDay(*item.date) == ref.item && !item.links.empty()) {
          co_return item.links.front();
        }
      }
      throw RefProblem(l10n.feedsRefNotListed());
    }
    case SourceKind::fixed:
      if (std::find(source.items.begin(), source.items.end(), ref.item) != source.items.end()) {
        co_return ref.item;
      }
      throw RefProblem(l10n.feedsRefNotOffered());
    case SourceKind::collection:
      // The item must be the collection's own address, with a fragment or not, and also carry an
      // item id, so the bare collection address alone does not pass unless an id can be read from
      // it.
      if (web_address::withoutFragment(ref.item) == web_address::withoutFragment(source.url) &&
          collectionItemId(ref.item)) {
        co_return ref.item;
      }
      throw RefProblem(l10n.feedsRefNotOffered());
  }
  // Reached only when the kind holds a value outside the cases above; without it the coroutine
  // would end with no address.
  throw RefProblem(l10n.feedsRefNotOffered());
}

}  // namespace

std::optional<PuzzleRef> refFor(const SourcesState& state, const std::string& key) {
  std::optional<PuzzleRef> unofficial;
  for (const auto& source : state.fromDirectory()) {
    const SourceState* feed = state.find(source.id);
    // The user's own feeds yield no reference, and fetchRef refuses them on its side too.
    if (!feed || isOwnFeed(state, source.id)) continue;
    const std::string* item = feed->items.find(key);
    if (!item) continue;
    PuzzleRef ref{source.id, *item, key, source.unofficial, source.name};
    if (!source.unofficial) return ref;
    if (!unofficial) unofficial = std::move(ref);
  }
  return unofficial;
}

bool puzzleWithdrawn(const SourcesState& state, const std::string& key) {
  // The feeds searched below include ones added from the lists, so without this early return a
  // withdrawn feed could mark a puzzle that another feed still offers.
  if (refFor(state, key)) return false;
  auto carried = [&](const PuzzleSource& source) {
    const SourceState* feed = state.find(source.id);
    return state.withdrawn().blocksFeed(source.id, source.url) && feed && feed->keys.contains(key);
  };
  for (const auto& [id, source] : state.added) {
    if (carried(source)) return true;
  }
  for (const auto& source : state.custom) {
    if (carried(source)) return true;
  }
  if (const std::string* page = state.pages.find(key)) return state.withdrawn().blocksUri(*page);
  return false;
}

bool refWithdrawn(const SourcesState& state, const PuzzleRef& ref) {
  // The id is tested before the lookup, so a reference is refused even when its feed can no longer
  // be found in any list.
  if (state.withdrawn().hasId(ref.feed)) return true;
  const std::optional<PuzzleSource> source = sourceOfRef(state, ref.feed);
  return source && state.isWithdrawn(*source);
}

Task<std::vector<std::uint8_t>> fetchRef(std::shared_ptr<SourcesState> state, PuzzleRef ref) {
  // Comes first, so that the withdrawal check and the lookup of the source see the state after the
  // refresh.
  co_await refreshCatalog(state);
  const AppLocalizations& l10n = L10n::current();
  if (refWithdrawn(*state, ref)) throw RefProblem(l10n.feedsRefWithdrawn());
  if (ref.unofficial && !unofficial::unofficialAllowed()()) {
    throw RefProblem(l10n.partyUnofficialBlocked());
  }
  const std::optional<PuzzleSource> source = sourceOfRef(*state, ref.feed);
  if (!source || source->custom || isOwnFeed(*state, source->id) ||
      source->unofficial != ref.unofficial) {
    throw RefProblem(l10n.feedsRefUnknownFeed());
  }
  const StateTime now = fetchNow();
  std::optional<Day> day = exactDay(ref.item);
  // A future day is dropped, not refused outright: dated and month-index feeds then report a bad
  // date, while the other kinds go on without one.
  if (day && isFuture(*day, now)) day.reset();
  // Kept outside the try, so the specific messages thrown by addressOf reach the caller and are
  // not replaced by "unreachable".
  const std::string address = co_await addressOf(*source, ref, day, now);
  const std::optional<StateTime> date = day ? dayStart(*day) : std::nullopt;
  std::vector<std::uint8_t> bytes;
  try {
    bytes = co_await fetchSourcePuzzle(*source, address, date);
    if (PuzFile::parse(bytes).key() == ref.key) co_return bytes;
  } catch (const FormatError&) {
    throw RefProblem(l10n.feedsRefUnreadable(source->name));
  } catch (const std::exception&) {
    throw RefProblem(l10n.feedsRefUnreachable(source->name));
  }
  // Reached when the file parsed but has another key. Thrown inside the try, this could be caught
  // there and given the wrong message.
  throw RefProblem(l10n.feedsRefDifferent(source->name));
}

}  // namespace quillet
