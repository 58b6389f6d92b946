#pragma once

// The party's shared state: its identity and version, team name, join code, mode, phase,
// rules and assists, the roster, the party puzzle, suggestions, TV settings, finished
// puzzles and removed ids. The host holds the one authoritative copy and sends it whole
// after every change; guests and TV screens keep the last copy they read. Reading never
// fails: lists are cut to their bounds before their entries are read, unusable entries
// are dropped and other unusable values take their defaults.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "game/model/assists.hpp"
#include "net/party_state/puzzle_ref.hpp"
#include "platform/shared_text.hpp"
#include "platform/small_text.hpp"

namespace quillet {

class JsonValue;
class JsonTapeValue;

enum class PartyPhase { lobby, puzzle, finished };

std::string_view partyPhaseName(PartyPhase phase);

struct PartyPlayer {
  SmallText id;  // 1 to 16 of a-z 0-9
  SharedText name;
  int color = 0;          // 0 to 7
  std::int64_t rank = 0;  // 0 to 1,048,576
  bool host = false;
  bool connected = true;
  // Private: left out of the copy TV screens get.
  SharedText secretHash;  // 64 lower-case hex digits, or empty
  bool canServe = false;
  std::optional<std::string> lan;
  std::optional<int> port;

  static std::optional<PartyPlayer> parse(const JsonValue& value);
  static std::optional<PartyPlayer> parse(const JsonTapeValue& value);
  // The same into `into`, a record as constructed, with its texts written into `pool`;
  // false when the value is no record, leaving `into` partly set.
  static bool read(const JsonTapeValue& value, SharedText::Pool& pool, PartyPlayer& into);
  void appendJson(std::string& out, bool privateForm = true) const;
  std::string toJson(bool privateForm = true) const;
  bool operator==(const PartyPlayer&) const = default;
};

struct PartyPuzzle {
  SmallText key;
  SharedText title;
  SharedText author;
  std::optional<PuzzleRef> ref;
  std::optional<std::string> lang;

  PartyPuzzle withLang(std::optional<std::string> newLang) const;

  static std::optional<PartyPuzzle> parse(const JsonValue& value);
  static std::optional<PartyPuzzle> parse(const JsonTapeValue& value);
  // The same with its texts written into `pool`.
  static std::optional<PartyPuzzle> read(const JsonTapeValue& value, SharedText::Pool& pool);
  void appendJson(std::string& out) const;
  std::string toJson() const;
  bool operator==(const PartyPuzzle&) const = default;
};

struct Suggestion {
  SmallText id;
  SmallText key;
  SharedText title;
  SharedText author;
  int w = 0;  // 0 to 255; 0 when not given
  int h = 0;
  SmallText by;               // the suggesting player's id
  std::string from = "host";  // "host" or "player"

  static std::optional<Suggestion> parse(const JsonValue& value);
  static std::optional<Suggestion> parse(const JsonTapeValue& value);
  // The same into `into`, a record as constructed, with its texts written into `pool`;
  // false when the value is no record, leaving `into` partly set.
  static bool read(const JsonTapeValue& value, SharedText::Pool& pool, Suggestion& into);
  void appendJson(std::string& out) const;
  std::string toJson() const;
  bool operator==(const Suggestion&) const = default;
};

struct PartyFinish {
  SmallText key;
  SharedText title;
  std::int64_t seconds = 0;     // 0 to 31,536,000
  std::int64_t finishedAt = 0;  // milliseconds since 1970, 0 to 2^52

  static std::optional<PartyFinish> parse(const JsonValue& value);
  static std::optional<PartyFinish> parse(const JsonTapeValue& value);
  // The same into `into`, a record as constructed, with its texts written into `pool`;
  // false when the value is no record, leaving `into` partly set.
  static bool read(const JsonTapeValue& value, SharedText::Pool& pool, PartyFinish& into);
  void appendJson(std::string& out) const;
  std::string toJson() const;
  bool operator==(const PartyFinish&) const = default;
};

struct TvSettings {
  std::vector<std::string> screens;  // at most 4
  std::string view = "mirror";       // "mirror" or "party"
  bool answers = true;
  bool music = true;
  int volume = 70;  // 0 to 100
  std::string track;
  std::string lang;
  // Private: the relay room a Wi-Fi host holds for its screens.
  std::optional<std::string> roomCode;
  std::optional<std::string> roomResume;

  // Never fails: a value that is no object gives the defaults.
  static TvSettings parse(const JsonValue& value);
  static TvSettings parse(const JsonTapeValue& value);
  void appendJson(std::string& out, bool privateForm = true) const;
  std::string toJson(bool privateForm = true) const;
  bool operator==(const TvSettings&) const = default;
};

// Texts kept one after another in one buffer: a list the state only keeps and passes
// on, read and written whole, that costs two allocations however many texts it holds.
class TextList {
 public:
  TextList() = default;
  TextList(std::initializer_list<std::string_view> texts) {
    for (std::string_view text : texts) push_back(text);
  }

  std::size_t size() const { return ends_.size(); }
  bool empty() const { return ends_.empty(); }
  std::string_view operator[](std::size_t i) const {
    const std::size_t from = i == 0 ? 0 : ends_[i - 1];
    return std::string_view(bytes_).substr(from, ends_[i] - from);
  }
  void reserve(std::size_t count, std::size_t bytes) {
    ends_.reserve(count);
    bytes_.reserve(bytes);
  }
  void push_back(std::string_view text) {
    bytes_.append(text);
    ends_.push_back(bytes_.size());
  }
  // All the texts one after another.
  std::string_view joined() const { return bytes_; }

  bool operator==(const TextList&) const = default;

 private:
  std::string bytes_;
  std::vector<std::size_t> ends_;
};

struct PartyState {
  static constexpr std::size_t maxRoster = 16;
  static constexpr std::size_t maxSuggestions = 30;
  static constexpr std::size_t maxHistory = 100;
  static constexpr std::size_t maxRemoved = 256;
  static constexpr std::int64_t maxEpoch = std::int64_t{1} << 30;
  static constexpr std::int64_t maxSeq = std::int64_t{1} << 40;

  SmallText id;
  std::int64_t epoch = 1;
  std::int64_t seq = 0;
  std::string team;
  std::string code;
  std::string mode;  // "wifi" or "online"
  PartyPhase phase = PartyPhase::lobby;
  std::string rules = "host-decides";
  bool assists = false;
  bool autocheck = false;
  bool ask = false;
  std::optional<AssistRules> assistRules;
  std::vector<PartyPlayer> roster;
  std::optional<PartyPuzzle> puzzle;
  std::vector<Suggestion> suggestions;
  TvSettings tv;
  std::vector<PartyFinish> history;
  TextList removed;

  // None when the value is no object or "id", "epoch", "seq" or "roster" is unusable.
  static std::optional<PartyState> parse(const JsonValue& value);
  static std::optional<PartyState> parse(const JsonTapeValue& value);
  // The same over JSON text of at most `maxBytes` bytes.
  static std::optional<PartyState> parseText(std::string_view text, std::size_t maxBytes);
  // The same over a text the caller lets go of, read where it lies when its capacity has
  // room for the parser's padding (JsonDocument::parseInPlace).
  static std::optional<PartyState> parseTextInPlace(std::string& text, std::size_t maxBytes);

  // The JSON text; the public form (for TV screens) leaves the private fields out.
  void appendJson(std::string& out, bool privateForm = true) const;
  std::string toJson(bool privateForm = true) const;
  // Both forms at once, the public one copied from the private one.
  void appendBothJson(std::string& privateOut, std::string& publicOut) const;

  // A deep copy through the private JSON form, so it is normalised as a received one is.
  PartyState copy() const;

  const PartyPlayer* host() const;
  const PartyPlayer* player(std::string_view playerId) const;
  // 0 for an empty roster, else the largest rank plus one.
  std::int64_t nextRank() const;

  bool operator==(const PartyState&) const = default;
};

// Who would host next, in order: connected players other than the host that `canHost`
// (when given) accepts; in a Wi-Fi party those that can serve first, then by rank (stable).
std::vector<PartyPlayer> successionLine(
    const PartyState& state,
    const std::function<std::optional<bool>(const PartyPlayer&)>& canHost = {});

// The succession line, but during an unofficial-feed puzzle the holders of its file first.
std::vector<PartyPlayer> handoverLine(const PartyState& state,
                                      const std::set<std::string>& holders);

namespace party_state {

// The message that refuses a team name (too long after trimming, or offensive), or none.
std::optional<std::string> teamNameProblem(std::string_view name);
// A received team name made safe: a text cleaned to 32 characters and passed through the
// filter; anything else gives "".
std::string cleanTeamName(const JsonValue& value);
std::string cleanTeamName(const JsonTapeValue& value);

// `length` characters drawn evenly from a-z and 0-9 by the secure random source.
std::string randomId(std::size_t length);
// 16 such characters.
std::string randomPartyId();
// 32 secure random bytes as 64 lower-case hex digits.
std::string newRejoinSecret();
// SHA-256 of the secret's UTF-8 bytes as 64 lower-case hex digits.
std::string secretHash(std::string_view secret);

}  // namespace party_state

}  // namespace quillet
