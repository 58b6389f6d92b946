#pragma once

// The feed engine's fetching half: the check that brings new puzzles of the followed feeds
// into the library, the listing of every kind of feed, the addresses of dated feeds,
// fetching one feed puzzle and telling its format, the keep rules that clear old feed
// puzzles, and the downloads of one puzzle that the sources screens ask for.
//
// Everything runs on the main loop. A check works on a copy of each feed's state and
// writes it back when the feed is done, so that a screen may change or drop a feed while
// the check waits: a dropped feed is not brought back. A check of a feed and the single
// downloads from it take the feed's turn (feed_turns) first, so that no two of them work
// on copies of one feed's record at once.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "import/import.hpp"
#include "platform/async.hpp"
#include "platform/http.hpp"
#include "sources/catalog/catalog.hpp"
#include "sources/engine/feed.hpp"
#include "sources/state/state.hpp"

namespace quillet {

class LibraryStore;

// The time, the crawl-delay wait and the time limits of each download of the feed
// engine; replaceable (tests).
struct FetchClock {
  std::function<StateTime()> now;
  std::function<Task<void>(std::chrono::seconds)> wait;
  http::Limits limits{};
};
// The clock in force: by default the system clock and a main-loop timer.
FetchClock& fetchClock();
StateTime fetchNow();

// The local calendar day of a time, and the local midnight that starts a day; a day
// outside the clock's range gives the clock's first or last moment.
Day localDay(StateTime time);
StateTime localMidnight(Day day);
// The local midnight of a day read from outside, or nothing for a day the clock cannot hold.
std::optional<StateTime> dayStart(Day day);

// ---------------------------------------------------------------------------------------
// Feed check

// The outcome of one check.
struct SourcesReport {
  int added = 0;                    // puzzle files saved
  int deleted = 0;                  // files the keep rules deleted
  std::vector<std::string> errors;  // "feed name: message", one per failed feed
};

// A test on a library entry's name (the file name without ".puz").
using EntryTest = std::function<bool(const std::string&)>;

// Checks the followed feeds one after another (or only those in `only`), saving new
// puzzles under "Sources/<feed folder>/" of `libraryPath` and the state after every
// feed. `knownKeys` are the library's puzzle keys; the keys saved by the check are added
// to it. `status` hears a line before each feed. Fails only when the keep rule or saving
// the state fails.
Task<SourcesReport> checkSources(std::string libraryPath, std::shared_ptr<SourcesState> state,
                                 EntryTest isFinished, EntryTest isStarted,
                                 std::shared_ptr<KeySet> knownKeys,
                                 std::function<void(const std::string&)> status = nullptr,
                                 std::optional<std::set<std::string>> only = std::nullopt);

// Fetches the catalogue when the one applied is `maxAge` old or more (zero: always) and
// merges it into `state`, saving it when `save`. A catalogue that cannot be fetched
// changes nothing.
Task<void> refreshCatalog(std::shared_ptr<SourcesState> state,
                          std::chrono::seconds maxAge = std::chrono::hours(6), bool save = true);

// 48 hours before `lastChecked`, or none.
std::optional<StateTime> autoSince(std::optional<StateTime> lastChecked);

// How many downloads one feed's check may start: an item begun under the limit is
// finished, but never more than twice the limit in all.
inline constexpr int firstCheckLimit = 4;
inline constexpr int laterCheckLimit = 30;

// ---------------------------------------------------------------------------------------
// Fetching one puzzle and telling its format

// Downloads one link of `feed` and gives its .puz bytes. `date` is the day the caller
// wants; `credit` the item's credit line. Throws the readers' format failures,
// AnswersNotOut and the download's translated messages.
Task<std::vector<std::uint8_t>> fetchSourcePuzzle(PuzzleSource feed, std::string link,
                                                  std::optional<StateTime> date = std::nullopt,
                                                  std::string credit = {});

// The .puz bytes of downloaded bytes, by the declared format's reader or, for `auto_`,
// by the first recogniser that takes them. ReadProblem(notCrosswordFile) when none does.
Task<std::vector<std::uint8_t>> asPuzzle(std::vector<std::uint8_t> bytes, std::string credit = {},
                                         SourceFormat format = SourceFormat::auto_,
                                         std::string lang = "en");

// The puzzle with `lang` recorded as its language, unless `lang` is "en" or empty or the
// puzzle records one already or is scrambled (then the bytes unchanged).
std::vector<std::uint8_t> withLanguage(std::span<const std::uint8_t> bytes, std::string_view lang);

// The download cap of a feed's puzzle files.
std::size_t _maxFile(const PuzzleSource& feed);

// The data file of a Crossword Compiler page (through its twin page when need be).
Task<std::vector<std::uint8_t>> _crosswordCompilerData(std::vector<std::uint8_t> page,
                                                       std::string pageLink);
// The riddle a Raetselzentrale page names; AnswersNotOut when the page is of another day
// than `date`.
Task<std::vector<std::uint8_t>> _raetselRiddle(std::vector<std::uint8_t> page, std::string pageLink,
                                               std::optional<Day> date);

// ---------------------------------------------------------------------------------------
// Listings

// The items of a feed of any kind; `now` decides which items lie in the future. Throws
// the refusals of `_allow`, the download's messages and the readers' failures.
Task<Feed> browseFeed(PuzzleSource feed, std::optional<StateTime> now = std::nullopt);

// The items of a listing page downloaded from `pageLink` (after redirects).
std::vector<FeedItem> listingItems(const PuzzleSource& feed, std::string_view page,
                                   const std::string& pageLink);
// The visible text of the <a> element whose attribute lies between `start` and `end`.
std::string linkText(std::string_view page, std::size_t start, std::size_t end);
// A title made from a link's last path segment ("cross_word-12.html" → "Cross word 12").
std::string slugTitle(std::string_view segment);

// The items of a collection file, without those dated after `now`.
std::vector<FeedItem> collectionItems(const PuzzleSource& feed, std::span<const std::uint8_t> file,
                                      StateTime now);
// The puzzle id of a collection link ("…#id=42"), or none.
std::optional<std::int64_t> collectionItemId(std::string_view link);
// The items of a fixed feed, numbered from the last link (No. 1) up.
std::vector<FeedItem> fixedItems(const PuzzleSource& feed);

// Throws UserMessage when the feed may not be used now (withdrawn, or unofficial while
// unofficial feeds are off).
void _allow(const PuzzleSource& feed);

// The bytes of a collection file, downloaded at most once in 24 hours per feed.
Task<std::vector<std::uint8_t>> _collectionFile(PuzzleSource feed);
// Forgets the collection files fetched so far (tests).
void _forgetCollections();

// Whether `pattern` (case-sensitive, as the catalogue gives it) finds a match in `text`;
// none when it does not compile or runs out of its time. Linear in practice: the
// matcher is stopped after a fixed amount of work.
std::optional<bool> _patternFinds(std::string_view pattern, std::string_view text);

// ---------------------------------------------------------------------------------------
// Dated feeds

// The link of `day`'s puzzle.
std::string datedLink(const PuzzleSource& feed, Day day);
// The running number of `day`'s puzzle.
std::int64_t puzzleNumber(const PuzzleSource& feed, Day day);
bool publishesOn(const PuzzleSource& feed, Day day);
Day datedFirstDay(const PuzzleSource& feed, StateTime now);
Day datedLastDay(const PuzzleSource& feed, StateTime now);
bool datedOffers(const PuzzleSource& feed, const SourceState& state, Day day, StateTime now);
// Whether `day`'s calendar date is after that of `now` (the current time by default).
bool isFuture(Day day, std::optional<StateTime> now = std::nullopt);
bool isFuture(StateTime day, std::optional<StateTime> now = std::nullopt);

// ---------------------------------------------------------------------------------------
// Keep rules and saved feed files

// Deletes the feed files the keep rule (`keepAs`, else the feed's own) lets go, sparing
// started puzzles that are not finished; with `dryRun` only counts them and changes
// nothing. Files recorded but gone are dropped from `files` (not in a dry run).
Task<int> applyRetention(std::shared_ptr<SourceState> feedState, LibraryStore store,
                         EntryTest isFinished, EntryTest isStarted, bool dryRun = false,
                         std::optional<Retention> keepAs = std::nullopt);
// Deletes every file saved from the feed and empties `files` and `links`.
Task<int> deleteSourcePuzzles(std::string libraryPath, std::shared_ptr<SourceState> feedState);
// The same for feed `feedId` of `state`, in the feed's turn like a fetch: a check or a
// fetch by hand of the feed that runs ends first, so none writes back links to files this
// deleted, and none starts before the emptied record is in `state`. A feed unfollowed
// before its turn came has no record left: nothing is deleted.
Task<int> deleteFeedPuzzles(std::string libraryPath, std::shared_ptr<SourcesState> state,
                            std::string feedId);
// The item links whose saved file is still in the library.
Task<std::set<std::string>> linksInLibrary(std::string libraryPath,
                                           std::shared_ptr<SourceState> feedState);

// ---------------------------------------------------------------------------------------
// Single downloads

// Fetches and saves one day of a dated feed; false for any failure. A day the site says
// does not exist (404, 410) or whose file cannot be read is marked missing in the feed's
// state. The state is changed in place, not saved.
Task<bool> downloadDatedPuzzle(std::string libraryPath, PuzzleSource feed,
                               std::shared_ptr<SourcesState> state, Day day);
// Fetches and saves the links of one item; raises the first failure of a download.
Task<ImportResult> downloadFeedItem(std::string libraryPath, PuzzleSource feed,
                                    std::shared_ptr<SourcesState> state, FeedItem item);

}  // namespace quillet
