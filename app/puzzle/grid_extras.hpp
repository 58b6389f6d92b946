#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "puzzle/answer_check.hpp"
#include "puzzle/numbering.hpp"

namespace quillet {

// One word of a clue group: its label, its cells in answer order and its clue.
struct GroupWord {
  std::string label{};       // at most 8 characters, may be empty
  std::vector<int> cells{};  // at least one
  std::string text{};        // at most 500 characters, may be empty

  bool operator==(const GroupWord&) const = default;
};

// A clue list besides across and down whose words list their own cells.
struct ClueGroup {
  std::string name{};  // at most 24 characters, not empty
  std::vector<GroupWord> words{};

  bool operator==(const ClueGroup&) const = default;
};

// Changes for `GridExtras::copyWith`; an absent member keeps the old value. `lang`
// holding an empty optional clears the language.
struct GridExtrasChanges {
  std::optional<std::string> key{};
  std::optional<std::optional<std::string>> lang{};
  std::optional<std::map<int, std::string>> letters{};
  std::optional<bool> unchecked{};
};

// What .puz cannot hold, stored as JSON in the program's own "QLXT" section. Cells are
// indices row × width + column. Treated as immutable once built; build one with
// designated initialisers.
struct GridExtras {
  std::set<int> voids{};                                      // "void": blocks not drawn at all
  std::map<int, std::uint32_t> shades{};                      // "shade": cell → 0xRRGGBB
  std::set<int> barsRight{};                                  // "barR"
  std::set<int> barsBelow{};                                  // "barB"
  std::optional<std::map<int, std::string>> labels{};         // "label": cells show these instead
  std::map<int, std::map<std::string, std::string>> marks{};  // "mark": position → text
  std::map<int, std::string> divided{};                       // "divided": one of - | / \ + x
  std::set<int> given{};                                      // "given"
  std::map<int, std::vector<std::string>> alternates{};       // "alt"
  std::vector<ClueGroup> groups{};                            // "groups"
  bool standardWords = true;                                  // "std"
  std::optional<std::string> completion{};                    // "done"
  std::map<std::string, std::string> explanations{};  // "explain": "<list> <label>" → text
  std::optional<std::string> key{};                   // "key": 16 lower-case hex digits
  std::optional<std::vector<std::string>> hash{};     // "hash": salt, then SHA-1 digests
  std::set<int> noAcross{};                           // "noA"
  std::set<int> noDown{};                             // "noD"
  std::map<int, std::string> letters{};               // "uni": full non-ASCII answers
  std::optional<std::string> lang{};                  // "lang"
  std::optional<AccentRule> accents{};                // "accents"
  std::optional<LineNumbering> lines{};               // "lines"
  bool unchecked = false;                             // "nochk"

  // The shared instance with every field at its default.
  static const GridExtras& none();

  // Every field at its default (a present but empty `labels` is not empty).
  bool isEmpty() const;

  GridExtras copyWith(const GridExtrasChanges& changes) const;

  // The section payloads: compact UTF-8 JSON cut into pieces of at most 65,535 bytes.
  std::vector<std::vector<std::uint8_t>> encode() const;
  // The same JSON built through the JSON library (which `encode` uses for texts that are
  // not valid UTF-8): what `encode` must agree with.
  std::string _libraryJson() const;

  // Reads the joined payloads; nothing for invalid UTF-8 or JSON or a non-object.
  // Every unusable value inside falls back to its default.
  static std::optional<GridExtras> decode(std::span<const std::uint8_t> bytes, int width,
                                          int height, std::string_view solution);

  bool operator==(const GridExtras&) const = default;
};

}  // namespace quillet
