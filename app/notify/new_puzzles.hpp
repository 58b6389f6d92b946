#pragma once

// The background check for new puzzles: it looks at the followed feeds whose bell is on,
// finds items the user has not been told about, and posts at most one notification a day
// through the channel "quillet/new-puzzles-job". It is an entry point for a platform's
// background scheduler; on the desktop nothing starts it and nothing answers the channel.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/async.hpp"

namespace quillet {

struct PuzzleSource;
struct SourceState;
class SourcesState;

inline constexpr std::string_view newPuzzlesChannel = "quillet/new-puzzles-job";

// `new-puzzles.json` beside the settings file: the day of the last notification and the
// item links already announced, oldest first.
struct NoticeLog {
  static constexpr std::size_t maxTold = 500;

  std::string day;  // YYYY-MM-DD (local), empty when none
  std::vector<std::string> told;

  static std::filesystem::path file();
  // A missing, unreadable or wrong-shaped file is an empty log; "told" entries that are
  // not texts are dropped.
  static NoticeLog load();
  static NoticeLog loadFrom(const std::filesystem::path& path);
  // Writes the log without indentation (the last `maxTold` links only) through the
  // shared atomic write, creating the folder. File-system errors reach the caller.
  void save() const;
  void saveTo(const std::filesystem::path& path) const;
};

// The notification: its title and body.
struct NewPuzzlesSummary {
  std::string title;
  std::string text;
  bool operator==(const NewPuzzlesSummary&) const = default;
};

// The summary of feed name → number of new puzzles, in the current language: the total
// in the title, the three largest feeds (one puzzle: the name, more: the name and the
// count in brackets) and how many others in the text. None when no count is above 0.
std::optional<NewPuzzlesSummary> newPuzzlesSummary(
    const std::vector<std::pair<std::string, int>>& counts);

// A followed feed whose bell is on, as the check sees it: its name and the look for its
// new item links (its listing, latest puzzle or dated links), which may fail.
struct BelledFeed {
  std::string name;
  std::function<Task<std::vector<std::string>>()> look;
};

// What `findNewPuzzles` found, and the log as it is to be saved when there is a summary.
struct FoundPuzzles {
  std::optional<NewPuzzlesSummary> summary;
  NoticeLog log;
};

// With notifications on and no notification posted on `now`'s day, looks at each feed in
// order (one that fails is skipped), leaves out the links already told, and sums up the
// rest; when there is a summary the log gets today's day and the new links.
Task<FoundPuzzles> findNewPuzzles(bool notificationsOn, std::vector<BelledFeed> feeds,
                                  NoticeLog log, std::chrono::system_clock::time_point now);

// The background entry point: inside one guard that swallows any failure, reads the
// settings' `newPuzzleNotifications`, loads the log, asks `feeds` for the belled feeds,
// finds new puzzles and, with a summary, calls "post" on the channel with the JSON text
// {"title": …, "text": …} and saves the log; then calls "done" in every case. Never fails.
Task<void> newPuzzlesCheck(std::function<Task<std::vector<BelledFeed>>()> feeds,
                           std::chrono::system_clock::time_point now);

// The background entry point over the live settings and feed state: the belled feeds are
// those of the live state, after refreshing a catalogue older than six hours (the state
// is not saved; its age is taken by the feed engine's clock), each looked at by
// `lookForNewPuzzles` as of `now`.
Task<void> newPuzzlesCheck(std::chrono::system_clock::time_point now);

// The item links of one feed not yet handled, as of `now` (none for an unofficial feed
// while they are off, or a withdrawn one). Listed feeds (rss, listing pages, month
// indexes, fixed lists and collections, listed by `browseFeed`): the links of the first 4 items
// before the feed's first check, else of the first 30, leaving out items dated more than
// 48 hours before its last check and links it has seen. A latest feed: its address with
// "#" and the puzzle's key, unless that key is its last. A dated feed: each link of the
// last seven days (oldest first; not before the day of its last check; only publishing
// days; for a daily feed only today) that it has not seen and that downloads. Listing
// failures reach the caller.
Task<std::vector<std::string>> lookForNewPuzzles(PuzzleSource source, SourceState st,
                                                 std::chrono::system_clock::time_point now);

namespace NewPuzzleNotifications {
// Whether the program was opened from a new-puzzle notification: never on the desktop.
Task<bool> takeLaunch();
// The followable feeds, in order, that are on (or on by default) with their bell on. A
// feed without a state gets an empty one.
std::vector<PuzzleSource> belledFeeds(SourcesState& state);
}  // namespace NewPuzzleNotifications

}  // namespace quillet
