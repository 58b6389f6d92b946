#pragma once

// Which settings travel in the "settings" record and how each is read and written: one
// row per setting, in the record's order. `set` checks kind and range, so a value from
// another device never corrupts the settings; the keymap comes last, so its own typing
// options are the ones that remain.

#include <string_view>
#include <vector>

#include "platform/json_fwd.hpp"

namespace quillet {

class Settings;

namespace sync {

struct SyncedSetting {
  std::string_view name;
  Json (*get)(const Settings& settings);
  void (*set)(Settings& settings, const Json& value);
};

// The 44 rows.
const std::vector<SyncedSetting>& syncedSettings();

}  // namespace sync
}  // namespace quillet
