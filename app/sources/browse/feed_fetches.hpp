#pragma once

// The fetches that the browse screens start by hand, kept per feed for the whole program:
// which days and items of a feed are being fetched now, so that none is fetched a second
// time while it runs (whichever view asked, and across a switch between the calendar and
// the list or a reopened page); and one fetch at a time per feed, because each fetch works
// on a copy of the feed's record and writes it back when done, so two at once would write
// over each other's saved links.
//
// A fetch that saved a file or marked a day missing has changed the feed's record: its
// caller saves the state and asks for a rescan whether or not its screen is still shown.

#include <sigc++/signal.h>

#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "import/import.hpp"
#include "platform/async.hpp"
#include "sources/catalog/catalog.hpp"
#include "sources/engine/feed.hpp"
#include "sources/state/state.hpp"

namespace quillet {

class FeedFetches {
 public:
  // The fetches of one feed id (made on first use, never dropped).
  static FeedFetches& of(const std::string& feedId);

  // Whether the day or item under `key` is being fetched or waits for its turn.
  bool busy(const std::string& key) const { return keys_.contains(key); }
  const std::set<std::string>& keys() const { return keys_; }
  // Emitted when a fetch is taken on or ends.
  sigc::signal<void()>& signal_changed() { return changed_; }

  static std::string dayKey(Day day);
  static std::string itemKey(const FeedItem& item);

  // What one day's fetch did.
  struct DayDone {
    bool saved = false;    // the day's puzzle is now in the library
    bool changed = false;  // the feed's record changed: a file saved or the day marked missing
  };
  // Fetches one day of a dated feed; none when that day is being fetched already.
  Task<std::optional<DayDone>> fetchDay(std::string libraryPath, PuzzleSource source,
                                        std::shared_ptr<SourcesState> state, Day day);

  struct ItemDone {
    std::optional<ImportResult> result;  // none when a download failed
    std::exception_ptr failure;          // that failure
    bool changed = false;                // a file was saved, before any failure too
  };
  // Fetches one item; none when it is being fetched already.
  Task<std::optional<ItemDone>> fetchItem(std::string libraryPath, PuzzleSource source,
                                          std::shared_ptr<SourcesState> state, FeedItem item);

  // The recorded links of a feed whose saved file is still in the library, each with its
  // library path: the engine's `linksInLibrary` rule (only files under "Sources/" count),
  // tested on a background worker so that thousands of saved links never hold up the loop.
  static Task<std::map<std::string, std::string>> savedLinks(std::string libraryPath,
                                                             const SourceState& record);
  // The same for the feed `feedId` of `state`, whose links are copied for the worker a slice
  // per turn of the loop (ten thousand of them take longer than a turn should), and copied
  // again from the start when the feed's links change in between.
  static Task<std::map<std::string, std::string>> savedLinks(
      std::string libraryPath, std::shared_ptr<const SourcesState> state, std::string feedId);

  // Whether a fetch changed what the record holds of saved files, links and missing days.
  static bool changedBy(const SourceState& before, const SourceState& after);

 private:
  // Takes `key` on and waits for the feed's turn; false when it was taken already.
  Task<bool> begin(const std::string& key);
  void end(const std::string& key);

  std::set<std::string> keys_;
  bool running_ = false;
  std::deque<Later<bool>> waiting_;
  sigc::signal<void()> changed_;
};

}  // namespace quillet
