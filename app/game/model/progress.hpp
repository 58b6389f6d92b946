#pragma once

// Progress files: one compact JSON file per puzzle in the progress folder holding the
// letters, marks, pencil and checked squares, the cursor, the clock and the solved flag.

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace quillet {

class Game;

// The progress of one puzzle for the library list.
struct SolveSummary {
  double progress = 0.0;  // 1.0 for a solved puzzle
  int elapsed = 0;
  std::chrono::system_clock::time_point updated{};
};

class Progress {
 public:
  // "<progress folder>/<key>.json", or nothing-named (empty) for a key that may not
  // name a file.
  static std::filesystem::path fileOf(std::string_view key);

  // Writes the file of `game`'s puzzle whole (through a temporary and a rename), then
  // calls the change hook. File-system errors reach the caller.
  //
  // Only a change of the letters, marks, pencil, checked squares or solved flag since
  // `game` last read or wrote the file makes it newer ("updated" the time of the save).
  // Without one, the file keeps its time: it is written again only when the clock, the
  // cursor or the entry differ, and not at all when nothing differs, when the game found
  // no file (an untouched puzzle leaves none) or when the file was replaced meanwhile
  // (account sync wrote newer progress, which stands).
  static void save(Game& game, std::string_view libraryId);

  // Reads the file of `game`'s puzzle into `game`: all of it or nothing. False when
  // there is no file or it cannot be taken whole; a file that exists but cannot be
  // taken is first kept aside under another name, so no later save loses it. Either way
  // `game` remembers what it found, for the next save.
  static bool load(Game& game);

  // Deletes the progress file of `key`, if any. The change hook is not called.
  static void clear(std::string_view key);

  // Puzzle key → summary, over every progress file; damaged files are skipped.
  static std::map<std::string, SolveSummary> summaries();

  // Called after every successful save; unset unless account sync installs itself.
  static std::function<void()>& onChange();
};

}  // namespace quillet
