#pragma once

// Own-grid records: a player's solo board kept aside while they are in a party on the
// same puzzle, the party's board once they went back, and the flags that steer what is
// offered after the party. One compact JSON file per puzzle in the "own" folder of the
// progress folder.

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "game/model/local_time.hpp"
#include "platform/json_fwd.hpp"

namespace quillet {

class Game;

// One complete solving state of a puzzle, detached from any Game. `pencil` and
// `verified` hold only cells whose text is not empty.
struct Board {
  std::vector<std::string> fill{};
  std::vector<int> marks{};  // Mark indices 0 to 2
  std::set<int> pencil{};
  std::set<int> verified{};
  int elapsed = 0;
  bool solved = false;

  static Board of(const Game& game);
  // Nothing unless `json` is an object whose "fill" has exactly `cells` entries.
  static std::optional<Board> fromJson(const Json& json, int cells);
  Json toJson() const;
  // Puts the board into `game` the way a party peer's edits arrive: no undo, one
  // notification. A board of another size changes nothing.
  void applyTo(Game& game) const;

  bool sameLetters(const Board& other) const { return fill == other.fill; }
  bool hasLetters() const;
  int filled() const;

  bool operator==(const Board&) const = default;
};

struct CombinedBoards {
  int added = 0;  // squares taken from theirs
  Board board{};
  int kept = 0;  // squares where both differ and mine stayed
};

// My board with their letters in my empty squares.
CombinedBoards combineBoards(const Board& mine, const Board& theirs);

struct OwnGridRecord {
  std::optional<Board> own{};
  std::optional<Board> party{};
  std::optional<std::string> partyId{};
  bool pending = false;
  bool onOwn = false;
  local_time::TimePoint updated = std::chrono::system_clock::now();

  explicit OwnGridRecord(std::optional<std::string> partyId = std::nullopt)
      : partyId(std::move(partyId)) {}

  Json toJson() const;
  // Nothing when `json` is no object or "updated" is neither missing, null nor a string.
  static std::optional<OwnGridRecord> fromJson(const Json& json, int cells);
};

// The record files. Every operation does nothing (or gives nothing) for a key that
// may not name a file.
class OwnGrids {
 public:
  static std::filesystem::path folder();
  static std::optional<std::string> readText(std::string_view key);
  // Writes the text whole (synced before the rename), or deletes the file for nothing.
  static void writeText(std::string_view key, const std::optional<std::string>& text);
  static void save(std::string_view key, OwnGridRecord& record);
  static std::optional<OwnGridRecord> load(std::string_view key, int cells);
  static void clear(std::string_view key);
  // File name without ".json" → raw text, for every ".json" file in the folder.
  static std::map<std::string, std::string> readAll();
  static std::function<void()>& onChange();
};

}  // namespace quillet
