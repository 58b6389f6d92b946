#pragma once

// The few feed operations that the party's feed references and the background new-puzzle
// check need: refreshing an old catalogue, listing a feed, the link of a dated feed's
// day, and fetching one puzzle of a feed as .puz bytes. They follow the feed engine's
// rules for these steps, in their smallest form: no crawl delay, no page following for
// the scraped site formats, and no listing of listing-page feeds.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/async.hpp"
#include "sources/catalog.hpp"
#include "sources/feed.hpp"
#include "sources/state.hpp"

namespace quillet::feed_access {

// Fetches the catalogue again when the state's copy is older than `maxAge` (zero:
// always) and merges it into `state`, saving the state when `save` is set. A catalogue
// that cannot be fetched or read changes nothing.
Task<void> refreshCatalog(SourcesState& state, StateTime now,
                          std::chrono::seconds maxAge = std::chrono::hours(6), bool save = true);

// Throws UserMessage when the feed may not be used now: withdrawn by the list in force,
// or unofficial while unofficial feeds are off.
void allow(const PuzzleSource& feed);

// The feed's items, newest first, as of `now`. Kinds rss, latest and dated read the
// feed document at the feed's address (an unofficial feed loses items dated after
// `now`'s day); fixed lists its links, numbered down to 1; monthIndex reads the month
// pages of `now`'s month and the month before; collection lists the published puzzles
// of its file. A listing-page feed throws FormatError. Throws `allow`'s refusals before
// any download, and the download's messages.
Task<Feed> browse(PuzzleSource feed, StateTime now);

// The link of a dated feed's day: for a daily feed its address with the ISO day as the
// fragment, else its address with the tokens {n}, {yyyy}, {yy}, {mm}, {m}, {dd} and {d}
// replaced.
std::string datedLink(const PuzzleSource& feed, const Day& day);
// The running number of a day for a numbered feed: base_number plus the publishing days
// from base_date up to the day (minus, for a day before it).
std::int64_t puzzleNumber(const PuzzleSource& feed, const Day& day);

// Whether `day` is a later calendar day than `now`'s local day.
bool isFuture(const Day& day, StateTime now);
// `now`'s local calendar day.
Day localDay(StateTime now);
// "YYYY-MM-DD" exactly, as a day; none for anything else.
std::optional<Day> exactDay(std::string_view text);

// The puzzle id of a collection link: its fragment is "id=" and 1 to 9 digits.
std::optional<std::int64_t> collectionItemId(std::string_view link);
// The link without its fragment.
std::string withoutFragment(std::string_view link);
// The host and the scheme of an absolute link (GLib's URI parser); empty when it does
// not parse.
std::string hostOf(const std::string& link);
std::string schemeOf(const std::string& link);
std::string pathOf(const std::string& link);
// Whether a listing feed's pattern (case-sensitive) finds a match anywhere in `text`.
// False for a pattern that does not compile, and for one that runs over its time limit.
bool patternFinds(std::string_view pattern, std::string_view text);

// The .puz bytes of the feed's puzzle at `link`. A collection reads the puzzle named by
// the link's id from the collection file; other kinds download the link (4 MiB for the
// scraped site formats, else 2 MiB) and read it with the feed's declared reader, or, for
// `auto`, by what the bytes look like. Throws the readers' problems (FormatError) and
// the download's messages (UserMessage).
Task<std::vector<std::uint8_t>> fetchPuzzle(PuzzleSource feed, std::string link);

// The bytes of a puzzle file read as the feed declares (see `fetchPuzzle`).
std::vector<std::uint8_t> readPuzzle(std::span<const std::uint8_t> bytes, const PuzzleSource& feed);

}  // namespace quillet::feed_access
