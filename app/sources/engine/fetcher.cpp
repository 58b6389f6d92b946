// The feed check, the catalogue refresh and the downloads of one puzzle: every feed
// puzzle is fetched, saved under "Sources/<feed folder>/" and recorded in its feed's
// state through the same two steps here.

#include "sources/engine/fetcher.hpp"

#include <algorithm>

#include "formats/unofficial_formats.hpp"
#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"
#include "l10n/message_codes.hpp"
#include "net/download.hpp"
#include "platform/user_message.hpp"
#include "puzzle/puz_file.hpp"
#include "shell/dates.hpp"
#include "sources/catalog/unofficial.hpp"
#include "sources/engine/feed_turns.hpp"
#include "sources/engine/web_address.hpp"
#include "store/library_store.hpp"

namespace quillet {

using namespace std::chrono;

namespace {

using Bytes = std::vector<std::uint8_t>;

// One feed being checked or downloaded from: the feed, a working copy of its state (the
// live state may change or lose the feed while the work waits), the store and the
// feed's import result.
struct FeedRun {
  PuzzleSource feed;
  std::shared_ptr<SourceState> state;
  LibraryStore store;
  std::shared_ptr<ImportResult> result;
};

// Copies the live state, so the feed's turn must be held before this call; otherwise another fetch
// could write back in between and finishRun would overwrite its changes.
std::shared_ptr<FeedRun> startRun(const PuzzleSource& feed, SourcesState& live,
                                  const std::string& libraryPath, KeySet keys) {
  return std::make_shared<FeedRun>(FeedRun{feed, std::make_shared<SourceState>(live.of(feed.id)),
                                           LibraryStore(libraryPath),
                                           std::make_shared<ImportResult>(std::move(keys))});
}

// Writes back what fetching changes in a feed's state, unless the feed was dropped
// meanwhile; the user's choices (on, keep rule, bell) stay as the live state has them.
void finishRun(const FeedRun& run, SourcesState& live) {
  SourceState* now = live.states.find(run.feed.id);
  if (!now) return;
  const SourceState& done = *run.state;
  // Each field replaces the live one whole. A new field that fetching changes has to be added
  // here, or its change ends with the run.
  now->seen = done.seen;
  now->files = done.files;
  now->links = done.links;
  now->keys = done.keys;
  now->items = done.items;
  now->missing = done.missing;
  now->lastChecked = done.lastChecked;
  now->lastError = done.lastError;
  now->lastKey = done.lastKey;
}

bool hasSeen(const SourceState& state, const std::string& link) {
  return std::find(state.seen.begin(), state.seen.end(), link) != state.seen.end();
}

bool isAnswersNotOut(const SkipReason& reason) {
  if (const auto* why = std::get_if<Why>(&reason)) return *why == Why::answersNotOut;
  if (const auto* problem = std::get_if<ReadProblem>(&reason)) {
    return problem->why() == Why::answersNotOut;
  }
  return false;
}

// The name a skip is recorded under: the item's title, else the link's last segment.
std::string skipName(const std::string& title, const std::string& link) {
  if (!title.empty()) return title;
  std::string segment = web_address::lastSegment(link);
  return segment.empty() ? link : segment;
}

// Names the file after the day and the puzzle's own title, else the item's, else the feed's, as in
// "2024-03-05 - Quick Mini". An item without a date goes under today.
Task<void> save(std::shared_ptr<FeedRun> run, Bytes bytes, std::string title,
                std::optional<StateTime> date, std::string link, std::optional<std::string> item) {
  const PuzFile puzzle = PuzFile::parse(bytes);
  const Day day = localDay(date.value_or(fetchNow()));
  const std::string name = !puzzle.title().empty() ? puzzle.title()
                           : !title.empty()        ? title
                                                   : run->feed.name;
  const std::string stem = main::isoDate(day) + " - " + name;
  const std::string folder = "Sources/" + _folderName(run->feed.name);
  const std::optional<std::string> path =
      co_await savePuzzleBytes(run->store, std::move(bytes), stem, run->result, folder, name);
  // Recorded only after the save has finished, so a save that throws leaves the link unseen.
  // Without a path the link and key are still recorded, but no file.
  run->state->markSeen(link);
  run->state->addKey(puzzle.key(), item.value_or(link));
  if (path) {
    run->state->files.set(*path, fetchNow());
    run->state->links.set(link, *path);
  }
}

// A download that yields no puzzle ends in one of three ways. Answers not out yet: skipped, with
// the link left unseen for a later try. Unreadable puzzle: skipped and marked seen, so checks do
// not fetch it again. Other failures go to the caller, with the link unseen.
Task<void> savePuzzleAt(std::shared_ptr<FeedRun> run, std::string link, std::string title,
                        std::optional<StateTime> date, std::string item, std::string credit = {}) {
  _allow(run->feed);
  if (date && isFuture(*date, fetchNow())) co_return;
  Bytes bytes;
  try {
    bytes = co_await fetchSourcePuzzle(run->feed, link, date, credit);
  } catch (const unofficial_formats::AnswersNotOut& notOut) {
    run->result->skip(skipName(title, link), notOut);
    co_return;
  } catch (const FormatError& unreadable) {
    run->state->markSeen(link);
    run->result->skip(skipName(title, link), reasonOf(unreadable));
    co_return;
  }
  // Stands outside the try, so a FormatError thrown while saving reaches the caller as a failure
  // and is not recorded as a skip.
  co_await save(run, std::move(bytes), std::move(title), date, link, std::move(item));
}

std::string itemId(const PuzzleSource& feed, const FeedItem& item, const std::string& link) {
  if (feed.kind == SourceKind::monthIndex && item.date) return main::isoDate(localDay(*item.date));
  return link;
}

// Walks the items newest first, so stopping at the limit leaves out the oldest. On the first check
// the items past the limit are marked seen, which keeps the backlog from being fetched later; on
// later checks they are left unseen.
Task<void> checkFeed(std::shared_ptr<FeedRun> run) {
  const Feed listed = co_await browseFeed(run->feed);
  SourceState& state = *run->state;
  const bool firstCheck = !state.lastChecked;
  const std::optional<StateTime> since = autoSince(state.lastChecked);
  const int limit = firstCheck ? firstCheckLimit : laterCheckLimit;
  int attempts = 0;
  int failures = 0;
  for (const FeedItem& item : listed.items) {
    // With the last check at noon on 10 March, since is noon on 8 March: an item from that morning
    // is old and its links are marked seen unfetched. An undated item is never old.
    const bool old = since && item.date && *item.date < *since;
    const bool overLimit = attempts >= limit;
    if (overLimit && !firstCheck) break;
    if (old || overLimit) {
      for (const std::string& link : item.links) state.markSeen(link);
      continue;
    }
    for (const std::string& link : item.links) {
      if (hasSeen(state, link)) continue;
      // An item begun under the limit is finished, but never past twice the limit.
      if (attempts >= 2 * limit) break;
      // No wait before the first download; the wait is between attempts, failed ones included.
      if (attempts > 0 && run->feed.crawl_delay > 0) {
        co_await fetchClock().wait(seconds(run->feed.crawl_delay));
      }
      ++attempts;
      try {
        co_await savePuzzleAt(run, link, item.title, item.date, itemId(run->feed, item, link),
                              item.credit);
      } catch (...) {
        ++failures;
      }
    }
  }
  // One failed link does not end the check; an error is raised only when every attempt failed.
  // Skips are attempts without failure, and with no attempts there is nothing to report.
  if (failures >= 1 && failures == attempts) {
    throw UserMessage(msg::fetchPuzzlesNotDownloaded());
  }
}

Task<void> checkLatest(std::shared_ptr<FeedRun> run) {
  Bytes bytes = co_await fetchSourcePuzzle(run->feed, run->feed.url);
  // The address stays the same, so the seen links cannot tell a new puzzle from the last one; the
  // puzzle's key does. An unchanged key ends the check with nothing saved.
  const std::string key = PuzFile::parse(bytes).key();
  if (run->state->lastKey == key) co_return;
  co_await save(run, std::move(bytes), "", fetchNow(), run->feed.url, std::nullopt);
  // Set only once saved, so that a save that failed is tried again next time.
  run->state->lastKey = key;
}

Task<void> checkDated(std::shared_ptr<FeedRun> run) {
  const StateTime now = fetchNow();
  const Day today = localDay(now);
  long long back = 6;
  if (run->state->lastChecked) {
    // Whole days since the last check: 60 hours give 2, so today and the two days before are
    // tried. The clamp keeps at least yesterday, even after a clock set back, and at most 14 days
    // back.
    const long long whole = duration_cast<hours>(now - *run->state->lastChecked).count() / 24;
    back = std::clamp(whole, 1LL, 14LL);
  }
  for (long long n = back; n >= 0; --n) {
    const Day day{sys_days(today) - days(n)};
    if (!publishesOn(run->feed, day)) continue;
    if (run->feed.until && sys_days(*run->feed.until) < sys_days(day)) continue;
    const std::string link = datedLink(run->feed, day);
    if (hasSeen(*run->state, link)) continue;
    const auto parts = web_address::parse(link);
    if (!parts || !web_address::isWeb(*parts)) continue;
    try {
      co_await savePuzzleAt(run, link, "", localMidnight(day), main::isoDate(day));
    } catch (...) {
      // One day's failure is tried again at the next check.
    }
  }
}

Message failureOf(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const UserMessage& message) {
    return message.message();
  } catch (...) {
    return msg::fetchCouldntReach();
  }
}

}  // namespace

// The 48 hours of overlap catch items dated before the last check that were listed only after it;
// links already seen keep them from being fetched twice.
std::optional<StateTime> autoSince(std::optional<StateTime> lastChecked) {
  if (!lastChecked) return std::nullopt;
  return *lastChecked - hours(48);
}

Task<void> refreshCatalog(std::shared_ptr<SourcesState> state, std::chrono::seconds maxAge,
                          bool save) {
  const StateTime now = fetchNow();
  // Zero for maxAge always fetches. A catalogAt later than now, as after a clock set back, does
  // not count as fresh.
  if (maxAge > seconds::zero() && state->catalogAt && *state->catalogAt <= now &&
      now - *state->catalogAt < maxAge) {
    co_return;
  }
  const std::optional<SiteCatalog> catalog = co_await fetchCatalog();
  if (!catalog) co_return;
  state->applyCatalog(*catalog, fetchNow());
  if (save) state->save();
}

Task<SourcesReport> checkSources(std::string libraryPath, std::shared_ptr<SourcesState> state,
                                 EntryTest isFinished, EntryTest isStarted,
                                 std::shared_ptr<KeySet> knownKeys,
                                 std::function<void(const std::string&)> status,
                                 std::optional<std::set<std::string>> only) {
  SourcesReport report;
  const LibraryStore store(libraryPath);
  // Shared with the caller and extended after each feed, so a puzzle saved from one feed is known
  // when the next is checked.
  if (!knownKeys) knownKeys = std::make_shared<KeySet>();
  co_await refreshCatalog(state, seconds::zero());
  const bool unofficialOn = unofficial::unofficialAllowed()();

  for (const PuzzleSource& feed : state->all()) {
    const SourceState& known = state->of(feed.id);
    if (!known.on.value_or(feed.onByDefault)) continue;
    if (only && !only->contains(feed.id)) continue;
    if (feed.unofficial && !unofficialOn) continue;
    // A fetch by hand of the feed ends first; one that unfollowed it meanwhile drops it.
    Task<FeedTurn> taking = takeFeedTurn(feed.id);
    // Lives until the end of this round, so retention, the write-back and the save all happen
    // while the turn is held.
    const FeedTurn turn = co_await taking;
    const std::vector<PuzzleSource> followed = state->all();
    if (std::none_of(followed.begin(), followed.end(),
                     [&](const PuzzleSource& f) { return f.id == feed.id; })) {
      continue;
    }
    // Taken before the status line, whose listener may drop the feed.
    auto run = startRun(feed, *state, libraryPath, *knownKeys);
    if (status) status(L10n::current().fetchChecking(feed.name));
    std::exception_ptr failed;
    try {
      switch (feed.kind) {
        case SourceKind::latest:
          co_await checkLatest(run);
          break;
        case SourceKind::dated:
          co_await checkDated(run);
          break;
        default:
          co_await checkFeed(run);
          break;
      }
    } catch (...) {
      // Kept instead of thrown on, so that a feed that fails still gets its state written back and
      // the next feeds are checked.
      failed = std::current_exception();
    }
    if (failed) {
      Message message = failureOf(failed);
      report.errors.push_back(feed.name + ": " + message.inCurrent());
      run->state->lastError = std::move(message);
    } else {
      run->state->lastError.reset();
    }
    // Set after a failure too, so autoSince counts from this check and a failed first check is not
    // repeated as a first one.
    run->state->lastChecked = fetchNow();
    report.added += run->result->added;
    knownKeys->insert(run->result->knownKeys.begin(), run->result->knownKeys.end());

    std::exception_ptr keepFailed;
    try {
      // Works on the run's copy, so it has to come before finishRun, which carries the changes to
      // the live state.
      report.deleted += co_await applyRetention(run->state, store, isFinished, isStarted);
    } catch (...) {
      keepFailed = std::current_exception();
    }
    finishRun(*run, *state);
    if (keepFailed) std::rethrow_exception(keepFailed);
    state->save();
  }
  co_return report;
}

Task<bool> downloadDatedPuzzle(std::string libraryPath, PuzzleSource feed,
                               std::shared_ptr<SourcesState> state, Day day) {
  const StateTime now = fetchNow();
  if (isFuture(day, now) || sys_days(day) > sys_days(datedLastDay(feed, now))) co_return false;
  Task<FeedTurn> taking = takeFeedTurn(feed.id);
  const FeedTurn turn = co_await taking;
  auto run = startRun(feed, *state, libraryPath, {});
  const std::string iso = main::isoDate(day);
  std::exception_ptr failed;
  try {
    co_await savePuzzleAt(run, datedLink(feed, day), "", localMidnight(day), iso);
  } catch (...) {
    failed = std::current_exception();
  }
  bool saved = false;
  if (failed) {
    if (download::siteAnswered(failed)) {
      try {
        std::rethrow_exception(failed);
      } catch (const std::exception& e) {
        // Only a 404 or 410 from the site marks the day missing here; a lost connection or a 500
        // leaves it open for another try. The word boundaries keep "4041" from matching.
        if (_patternFinds("\\b(404|410)\\b", e.what()).value_or(false)) {
          run->state->markMissing(iso);
        }
      }
    }
  } else {
    const auto& skips = run->result->skips;
    // A skip marks the day missing too, unless the answers are just not out yet, since then the
    // puzzle can be fetched later.
    if (std::any_of(skips.begin(), skips.end(),
                    [](const Skip& s) { return !isAnswersNotOut(s.reason); })) {
      run->state->markMissing(iso);
    }
    saved = skips.empty();
  }
  finishRun(*run, *state);
  co_return saved;
}

// Does not ask hasSeen, so an item picked by hand is fetched again. The first link that fails ends
// the loop, and the links after it are not tried.
Task<ImportResult> downloadFeedItem(std::string libraryPath, PuzzleSource feed,
                                    std::shared_ptr<SourcesState> state, FeedItem item) {
  Task<FeedTurn> taking = takeFeedTurn(feed.id);
  const FeedTurn turn = co_await taking;
  auto run = startRun(feed, *state, libraryPath, {});
  std::exception_ptr failed;
  try {
    for (const std::string& link : item.links) {
      co_await savePuzzleAt(run, link, item.title, item.date, itemId(feed, item, link),
                            item.credit);
    }
  } catch (...) {
    failed = std::current_exception();
  }
  // Comes before the rethrow, so links saved ahead of the failing one stay recorded.
  finishRun(*run, *state);
  if (failed) std::rethrow_exception(failed);
  co_return std::move(*run->result);
}

}  // namespace quillet
