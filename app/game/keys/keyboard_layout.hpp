#pragma once

// The letter layouts of the on-screen keyboard, the accented forms a long press offers,
// and how a layout is chosen for a puzzle.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillet {

using KeyboardRows = std::array<std::vector<std::string>, 3>;

// The three letter rows of a layout, each character one key (qwerty's for an unknown id).
KeyboardRows keyboardRows(std::string_view layout);
// The accented forms a long press on a letter offers, in order (empty when it has none).
std::vector<std::string> keyboardAccents(std::string_view letter);

// The layout for a stored choice: the choice itself when it is a layout id; on "auto",
// the layout of the puzzle's language tag; qwerty for anything else.
std::string keyboardLayoutFor(std::string_view choice,
                              const std::optional<std::string>& puzzleLanguage);

// How the keys share the keyboard's width, in flex units: a letter takes 2, the rebus
// and delete keys 3 each; a shorter letter row is centred by `pad` units at each end.
struct KeyboardUnits {
  int total;
  std::array<int, 3> pad;
};
KeyboardUnits keyboardUnits(const KeyboardRows& rows);

}  // namespace quillet
