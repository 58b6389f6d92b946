#pragma once

// Readers of clue texts: references to other clues ("See 17-Across") and the
// enumeration at the end of a clue ("(3,4-2)"). Both are linear scanners: a clue from
// outside cannot make them backtrack.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillet {

struct ClueRef {
  bool across = true;
  int number = 0;

  bool operator==(const ClueRef&) const = default;
};

// Word lengths of an answer and the separators ("," or "-") between them.
struct ClueEnumeration {
  std::vector<int> lengths{};
  std::vector<std::string> seps{};

  bool operator==(const ClueEnumeration&) const = default;
};

// Per cell, the separator drawn on its lower (`below`) or right (`right`) edge.
struct WordBreaks {
  std::map<int, std::string> below{};
  std::map<int, std::string> right{};

  bool operator==(const WordBreaks&) const = default;
};

namespace xref {
// The clues a clue refers to, in the order they appear, without repeats.
std::vector<ClueRef> parseCrossRefs(std::string_view clue);
}  // namespace xref

namespace game {
// The enumeration at the very end of a clue (trailing spaces allowed), or nothing.
std::optional<ClueEnumeration> enumerationOf(std::string_view clue);
// The clue without one trailing parenthesised group of lengths ("(4)" and "(3,4-2)"
// alike), trimmed at both ends.
std::string withoutLengths(std::string_view clue);
}  // namespace game

}  // namespace quillet
