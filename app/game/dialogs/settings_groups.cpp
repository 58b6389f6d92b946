/*
 * Supplies the settings dialog with facts that need no widgets: a group's id, icon and colours,
 * its name and one-line summary, and the sizes that decide the layout. The fixed facts come from
 * one table indexed by the enumerator, while words come from the messages passed in, so a call
 * after a language change gives the new wording. The summary reads the live settings through the
 * model and reuses the checking and language names defined here. Nothing is cached except the
 * constant table, so callers ask again after a change.
 */
#include "game/dialogs/settings_groups.hpp"

#include <algorithm>
#include <cmath>

#include "l10n/l10n.hpp"
#include "net/session/session.hpp"
#include "settings/settings.hpp"
#include "shell/version.hpp"
#include "theme/theme.hpp"

namespace quillet {

namespace {

struct GroupLook {
  std::string_view id;
  std::string_view icon;
  Argb light;
  Argb dark;
};

// The enumerator's value is the index, so the entries must stand in the order of the enum: assist
// has the value 3 and takes the fourth entry. A group added or moved in the enum needs the same
// change here, or the later groups take each other's looks.
const GroupLook& lookOf(SettingsGroup group) {
  static const std::array<GroupLook, 10> looks{{
      {"about", "info", 0xFF64748B, 0xFF748499},
      {"you", "person-fill", 0xFFDC2626, 0xFFEF4444},
      {"stats", "monitoring", 0xFFEA580C, 0xFFF06414},
      {"assist", "support", 0xFFB98208, 0xFFBF880A},
      {"look", "palette", 0xFF16A34A, 0xFF17A84C},
      {"sound", "volume_up", 0xFF0D9488, 0xFF12A398},
      {"keyboard", "keyboard", 0xFF2563EB, 0xFF3B82F6},
      {"grid", "grid_on", 0xFF4F46E5, 0xFF6366F1},
      {"party", "groups", 0xFF9333EA, 0xFFA855F7},
      {"puzzles", "rss_feed", 0xFFDB2777, 0xFFEC4899},
  }};
  return looks[static_cast<std::size_t>(group)];
}

// Every blank of `text` made a no-break space, so that a line breaks only between parts.
std::string unbroken(std::string_view text) {
  // Going byte by byte is enough for UTF-8, since no byte of a longer character equals a plain
  // blank.
  std::string out;
  for (char c : text) {
    if (c == ' ') {
      out += "\u00A0";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::string_view settingsGroupId(SettingsGroup group) {
  return lookOf(group).id;
}

std::string_view settingsGroupIcon(SettingsGroup group) {
  return lookOf(group).icon;
}

Argb settingsGroupTile(SettingsGroup group, bool dark) {
  return dark ? lookOf(group).dark : lookOf(group).light;
}

std::string settingsGroupName(SettingsGroup group, const AppLocalizations& m) {
  switch (group) {
    case SettingsGroup::about:
      return m.aboutTitle();
    case SettingsGroup::you:
      return m.settingsGroupYou();
    case SettingsGroup::stats:
      return m.statsTitle();
    case SettingsGroup::assist:
      return m.settingsGroupAssist();
    case SettingsGroup::look:
      return m.settingsGroupLook();
    case SettingsGroup::sound:
      return m.settingsGroupSound();
    case SettingsGroup::keyboard:
      return m.settingsGroupKeyboardTyping();
    case SettingsGroup::grid:
      return m.settingsGroupGrid();
    case SettingsGroup::party:
      return m.castParty();
    case SettingsGroup::puzzles:
      return m.settingsGroupPuzzles();
  }
  return {};
}

bool settingsTwoPane(int windowWidth, int windowHeight, double textScale) {
  // A 10-point font may grow to 13 points at most; compared on the rounded size so
  // that 1.3 itself, which is not exact in binary, still counts.
  const bool textFits = std::lround(textScale * 1000) <= 1300;
  return windowWidth >= 960 && windowHeight >= 600 && textFits;
}

int settingsPaneHeight(int windowHeight) {
  // A window 600 high gives 340, and from 940 upwards the height stays at 680.
  return std::min(windowHeight - 260, 680);
}

std::string gridSizeLabel(double value, const AppLocalizations& m) {
  // The tolerance lets a value that went through slider arithmetic count as the middle.
  if (std::abs(value - 0.5) < 1e-9) return m.solverSettingsGridSizeStandard();
  return value > 0.5 ? m.solverSettingsGridSizeMoreGrid() : m.solverSettingsGridSizeMoreClues();
}

std::string checkingName(CheckMode mode, const AppLocalizations& m) {
  switch (mode) {
    case CheckMode::off:
      return m.solverSettingsCheckingOff();
    case CheckMode::word:
      return m.solverSettingsCheckingWord();
    case CheckMode::square:
      return m.solverSettingsCheckingSquare();
    case CheckMode::grid:
      return m.solverSettingsCheckingGrid();
  }
  return {};
}

std::string settingsLanguageName(const Settings& settings, const std::optional<Locale>& locale,
                                 const AppLocalizations& m) {
  const auto& languages = L10n::languages();
  for (const auto& language : languages) {
    if (language.id == settings.language) return language.name;
  }
  if (locale) {
    for (const auto& language : languages) {
      if (language.locale == *locale) return language.name;
    }
    // This pass must wait until the whole exact pass has failed. Otherwise an earlier entry that
    // shares only the language code would win over the entry for the very same locale.
    for (const auto& language : languages) {
      if (language.locale.languageCode == locale->languageCode) return language.name;
    }
  }
  return m.settingsLanguageDevice();
}

bool SettingsModel::hostSetsAssists() const {
  // The session pointer is tested before it is read, so a guest without a session gets false.
  return !canChangeAssists && hostSession && hostSession->assistsOn;
}

std::string settingsGroupSummary(SettingsGroup group, const SettingsModel& model,
                                 const AppLocalizations& m, const std::optional<Locale>& locale) {
  // The model must hold settings here; the pointer is not checked.
  const Settings& s = *model.settings;
  switch (group) {
    case SettingsGroup::about:
      return m.aboutVersion(kAppVersion, kAppBuild);
    case SettingsGroup::you:
      return s.playerName;
    case SettingsGroup::stats:
      return s.statsOn ? m.statsOptionsSummary() : m.statsOptionsSummaryOff();
    case SettingsGroup::assist:
      // The guest case comes first because a guest's own stored switch says nothing about the
      // party being played.
      if (!model.canChangeAssists)
        return model.hostSetsAssists() ? m.solverSettingsHostSetsThese()
                                       : m.settingsGroupAssistOff();
      return s.assistsEnabled ? checkingName(s.assistRules.checking, m)
                              : m.settingsGroupAssistOff();
    case SettingsGroup::look: {
      const std::string scheme = s.colorScheme().nameIn(m);
      // A mode other than "light" or "dark" is shown as following the device.
      std::string mode = s.themeMode == "light"  ? m.solverSettingsThemeLight()
                         : s.themeMode == "dark" ? m.solverSettingsThemeDark()
                                                 : m.solverSettingsThemeDevice();
      // These blanks stay ordinary ones, which makes them the places where the line may break.
      const std::string dot = " \u00B7 ";
      return unbroken(scheme) + dot + unbroken(mode) + dot +
             unbroken(settingsLanguageName(s, locale, m));
    }
    case SettingsGroup::sound:
      if (s.soundEffects && s.music) return m.settingsGroupSoundBoth();
      if (s.soundEffects) return m.settingsGroupSoundEffects();
      if (s.music) return m.settingsGroupSoundMusic();
      return m.settingsGroupSoundOff();
    case SettingsGroup::keyboard:
      return m.settingsGroupKeyboardTypingSummary();
    case SettingsGroup::grid:
      return m.settingsGroupGridSummary();
    case SettingsGroup::party:
      return m.settingsGroupPartySummary();
    case SettingsGroup::puzzles:
      return m.settingsGroupPuzzlesSummary();
  }
  return {};
}

}  // namespace quillet
