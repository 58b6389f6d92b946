/*
 * Lists the settings that sync, as one table of rows that each hold a name, a function that reads
 * the setting from a Settings as JSON, and a function that writes a JSON value back. The functions
 * capture nothing and get the Settings passed in, so one table serves any Settings object. Writers
 * check the kind of value they are given, and often its range, because it may come from another
 * device; a value that does not fit generally leaves the setting as it was. The table is built on
 * the first request and shared from then on.
 */
#include "account/records/synced_settings.hpp"

#include <algorithm>

#include "l10n/l10n.hpp"
#include "platform/json.hpp"
#include "platform/text.hpp"
#include "settings/settings.hpp"

namespace quillet::sync {

namespace {

using Get = Json (*)(const Settings&);
using Set = void (*)(Settings&, const Json&);

// The type test must come first, as `get_ref` to a string throws on any other kind of value.
bool isOneOf(const Json& value, std::initializer_list<std::string_view> allowed) {
  if (!value.is_string()) return false;
  const std::string& text = value.get_ref<const std::string&>();
  return std::find(allowed.begin(), allowed.end(), text) != allowed.end();
}

// A plain boolean field.
#define QUILLET_BOOL_ROW(field)                                              \
  SyncedSetting {                                                            \
#field, [](const Settings& s) { return Json(s.field); },                   \
        [](Settings& s, const Json& v) {                                   \
          if (v.is_boolean()) s.field = v.get<bool>();                     \
        } \
  }

// A typing option with its own setter: anything but a boolean writes the current value
// back through the setter.
#define QUILLET_OPTION_ROW(name, getter, setter)                                                  \
  SyncedSetting {                                                                                 \
    name, [](const Settings& s) { return Json(s.getter()); },                                     \
        [](Settings& s, const Json& v) { s.setter(v.is_boolean() ? v.get<bool>() : s.getter()); } \
  }

// A text field that takes one of a few values.
#define QUILLET_CHOICE_ROW(field, ...)                                       \
  SyncedSetting {                                                            \
#field, [](const Settings& s) { return Json(s.field); },                   \
        [](Settings& s, const Json& v) {                                   \
          if (isOneOf(v, {__VA_ARGS__})) s.field = v.get<std::string>();   \
        } \
  }

Json stringList(const auto& items) {
  Json out = Json::array();
  for (const std::string& item : items) out.push_back(item);
  return out;
}

// The boolean and choice macros use the field's own identifier as the row's name, so renaming such
// a field in Settings also renames its synced setting. Rows written out by hand are those whose
// name, type or checks do not fit a macro.
std::vector<SyncedSetting> buildTable() {
  return {
      QUILLET_OPTION_ROW("skipFilled", skipFilled, setSkipFilled),
      QUILLET_BOOL_ROW(showTimer),
      QUILLET_OPTION_ROW("spaceClears", spaceClears, setSpaceClears),
      QUILLET_OPTION_ROW("jumpAtWordEnd", jumpAtWordEnd, setJumpAtWordEnd),
      {"backspaceAcrossWords", [](const Settings& s) { return Json(s.backspaceAcrossWords()); },
       [](Settings& s, const Json& v) {
         // Unlike the option rows around it, this one calls its setter only for a boolean; any
         // other value leaves it uncalled.
         if (v.is_boolean()) s.setBackspaceAcrossWords(v.get<bool>());
       }},
      QUILLET_OPTION_ROW("arrowsMoveAtOnce", arrowsMoveAtOnce, setArrowsMoveAtOnce),
      QUILLET_OPTION_ROW("skipFinishedClues", skipFinishedClues, setSkipFinishedClues),
      QUILLET_OPTION_ROW("clueToFirstBlank", clueToFirstBlank, setClueToFirstBlank),
      QUILLET_BOOL_ROW(cluePanel),
      QUILLET_BOOL_ROW(answersUnderClues),
      QUILLET_BOOL_ROW(hideCompleted),
      {"favoriteFeeds", [](const Settings& s) { return stringList(s.favoriteFeeds); },
       [](Settings& s, const Json& v) { s.favoriteFeeds = Settings::favoritesFrom(v, 64); }},
      {"favoritePuzzles", [](const Settings& s) { return stringList(s.favoritePuzzles.items()); },
       [](Settings& s, const Json& v) {
         // The incoming list replaces the favorites. Without the clear, the loop would only add to
         // them, and a puzzle removed on another device would stay here.
         s.favoritePuzzles.clear();
         for (std::string& key : Settings::favoritesFrom(v))
           s.favoritePuzzles.insert(std::move(key));
       }},
      {"librarySort",
       [](const Settings& s) { return Json(std::string(library_sort::name(s.librarySort))); },
       [](Settings& s, const Json& v) {
         if (v.is_string()) s.librarySort = library_sort::parse(v.get_ref<const std::string&>());
       }},
      QUILLET_BOOL_ROW(streamerMode),
      QUILLET_BOOL_ROW(showOtherNames),
      QUILLET_BOOL_ROW(headerSupportButton),
      QUILLET_BOOL_ROW(floatingSupportButton),
      QUILLET_CHOICE_ROW(themeMode, "system", "light", "dark"),
      {"language", [](const Settings& s) { return Json(s.language); },
       [](Settings& s, const Json& v) {
         // Only a language that L10n knows is taken, so a code this build does not know leaves the
         // current language in place.
         if (v.is_string() && L10n::isLanguage(v.get_ref<const std::string&>())) {
           s.language = v.get<std::string>();
         }
       }},
      {"colorTheme",
       [](const Settings& s) {
         // Theme name and both custom colors travel as one value of three items, with null for a
         // color that is not set, so they change together.
         Json out = Json::array();
         out.push_back(s.colorTheme);
         out.push_back(s.customColorStart ? Json(*s.customColorStart) : Json(nullptr));
         out.push_back(s.customColorEnd ? Json(*s.customColorEnd) : Json(nullptr));
         return out;
       },
       [](Settings& s, const Json& v) {
         // The order matters: the list and its size are checked before `v[0]` is read, and its
         // type before its length. A name of 32 UTF-16 units passes, while one of 33 refuses the
         // whole value, colors included.
         if (!v.is_array() || v.size() != 3 || !v[0].is_string() ||
             text::utf16Length(v[0].get_ref<const std::string&>()) > 32) {
           return;
         }
         // An item that is not an integer means no color. ["x", 255, null] sets the start color to
         // 255 and clears the end color, so unsetting a color syncs too.
         const auto color = [](const Json& item) -> std::optional<std::int64_t> {
           if (item.is_number_integer()) return item.get<std::int64_t>();
           return std::nullopt;
         };
         s.colorTheme = v[0].get<std::string>();
         s.customColorStart = color(v[1]);
         s.customColorEnd = color(v[2]);
       }},
      {"playerColor", [](const Settings& s) { return Json(s.playerColor); },
       [](Settings& s, const Json& v) {
         if (!v.is_number_integer()) return;
         const std::int64_t n = v.get<std::int64_t>();
         // Both ends are included: 0 and 63 are taken, while -1 and 64 leave the color as it was.
         // A float such as 3.0 was already refused above.
         if (n >= 0 && n <= 63) s.playerColor = n;
       }},
      QUILLET_BOOL_ROW(soundEffects),
      QUILLET_BOOL_ROW(music),
      QUILLET_BOOL_ROW(shareRatings),
      QUILLET_CHOICE_ROW(clueLayout, "both", "tabs"),
      {"backspaceSparesCrossing",
       [](const Settings& s) { return Json(s.backspaceSparesCrossing()); },
       [](Settings& s, const Json& v) {
         if (v.is_boolean()) s.setBackspaceSparesCrossing(v.get<bool>());
       }},
      QUILLET_BOOL_ROW(wordBreaks),
      {"fullScreen", [](const Settings& s) { return Json(s.fullScreen); },
       [](Settings& s, const Json& v) {
         // The setter runs even for a value that is no boolean, and is then given the current
         // state, as in the option rows.
         s.chooseFullScreen(v.is_boolean() ? v.get<bool>() : s.fullScreen);
       }},
      QUILLET_CHOICE_ROW(squareSize, "smaller", "default", "larger"),
      {"gridSize", [](const Settings& s) { return Json(s.gridSize); },
       [](Settings& s, const Json& v) {
         // Integers count as numbers here, so a 1 is taken as 1.0. Values outside 0 to 1, such as
         // 1.5, are ignored rather than clamped.
         if (!v.is_number()) return;
         const double n = v.get<double>();
         if (n >= 0.0 && n <= 1.0) s.gridSize = n;
       }},
      QUILLET_BOOL_ROW(showHintCount),
      QUILLET_BOOL_ROW(keyVibrate),
      QUILLET_BOOL_ROW(compactKeys),
      {"keyboardHidesOnMoveChoice",
       [](const Settings& s) {
         // Three states are kept apart: true, false and no choice made, which is written as null.
         return s.keyboardHidesOnMoveChoice ? Json(*s.keyboardHidesOnMoveChoice) : Json(nullptr);
       },
       [](Settings& s, const Json& v) {
         // Null is a real value here and takes the choice back; a value that is neither null nor
         // boolean changes nothing.
         if (v.is_null()) s.keyboardHidesOnMoveChoice.reset();
         if (v.is_boolean()) s.keyboardHidesOnMoveChoice = v.get<bool>();
       }},
      {"keyboardHidesOnMove",
       [](const Settings& s) { return Json(s.keyboardHidesOnMoveChoice.value_or(true)); },
       [](Settings& s, const Json& v) {
         // This row shows the same choice as a plain boolean, reading true when none was made. An
         // incoming true therefore does not prove that anyone chose, and is ignored; false is
         // taken only while no choice is set. With a choice of true already here, an incoming
         // false changes nothing.
         if (v.is_boolean() && !v.get<bool>() && !s.keyboardHidesOnMoveChoice) {
           s.keyboardHidesOnMoveChoice = false;
         }
       }},
      QUILLET_BOOL_ROW(compactClueBar),
      QUILLET_BOOL_ROW(clueBarArrows),
      {"checkRevealOneMenu", [](const Settings& s) { return Json(s.assistOneMenu); },
       [](Settings& s, const Json& v) {
         // The synced name differs from the field's name, so this row cannot use the boolean
         // macro.
         if (v.is_boolean()) s.assistOneMenu = v.get<bool>();
       }},
      QUILLET_BOOL_ROW(howToPlayInTopBar),
      {"keyboardLayout", [](const Settings& s) { return Json(s.keyboardLayout); },
       [](Settings& s, const Json& v) {
         if (!v.is_string()) return;
         const auto& layouts = Settings::keyboardLayouts();
         const std::string& text = v.get_ref<const std::string&>();
         // A layout missing from this build's list is ignored, and the current one stays.
         if (std::find(layouts.begin(), layouts.end(), text) != layouts.end())
           s.keyboardLayout = text;
       }},
      QUILLET_BOOL_ROW(statsOn),
      {"statsOff", [](const Settings& s) { return stringList(s.statsOff); },
       [](Settings& s, const Json& v) {
         // Anything but a list must return before the clear below, or a malformed value would
         // empty the set. An empty list is valid and does empty it.
         if (!v.is_array()) return;
         s.statsOff.clear();
         const auto& ids = Settings::statIds();
         for (const Json& item : v) {
           // Ids are checked one by one, so one unknown id is skipped without losing the others.
           // As it is not stored, reading the setting afterwards no longer gives it.
           if (item.is_string() &&
               std::find(ids.begin(), ids.end(), item.get_ref<const std::string&>()) != ids.end()) {
             s.statsOff.insert(item.get<std::string>());
           }
         }
       }},
      {"keymap", [](const Settings& s) { return s.keymap.toJson(); },
       [](Settings& s, const Json& v) {
         // The whole keymap is replaced by the one read from the object, not merged with the
         // current one.
         if (v.is_object()) s.keymap = Keymap::fromJson(v);
       }},
  };
}

#undef QUILLET_BOOL_ROW
#undef QUILLET_OPTION_ROW
#undef QUILLET_CHOICE_ROW

}  // namespace

const std::vector<SyncedSetting>& syncedSettings() {
  // A function-local static is initialized once, even if several threads make the first call, and
  // the returned reference stays valid until the program ends.
  static const std::vector<SyncedSetting> table = buildTable();
  return table;
}

}  // namespace quillet::sync
