#pragma once

// The rows of the keyboard page's "How Keys Behave" card: one per typing option of the
// keymap's behaviour, and three that choose what the plain Space, Enter and Delete keys do.

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "game/keys/keymap.hpp"
#include "platform/json.hpp"

namespace quillet {

class AppLocalizations;

struct KeyOption {
  std::string label;
  // The subtitle of an on/off row.
  std::optional<std::string> line;
  // None for an on/off row. Otherwise (value, label) pairs: the value is an option's
  // stored id, an action's id, or null for a key bound to nothing.
  std::optional<std::vector<std::pair<Json, std::string>>> choices;
  // The current value (a boolean for an on/off row) and how a new one is stored.
  std::function<Json()> get;
  std::function<void(const Json&)> set;

  static KeyOption toggle(std::string label, std::string line, std::function<bool()> get,
                          std::function<void(bool)> set);
};

inline constexpr std::size_t keyOptionCount = 21;

// The 21 rows in page order, bound to `keymap` (which must outlive them).
std::vector<KeyOption> keyOptions(Keymap& keymap, const AppLocalizations& messages);

}  // namespace quillet
