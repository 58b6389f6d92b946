#pragma once

// The groups of the settings dialog and what the dialog shows about them without a
// screen: titles, tile colours, the one-line summaries, and whether the window has
// room for two panes.

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "game/model/assists.hpp"
#include "l10n/locale.hpp"
#include "platform/color_scheme.hpp"

namespace quillet {

class Session;

class AppLocalizations;
class Settings;

// In the order the dialog lists them.
enum class SettingsGroup { about, you, stats, assist, look, sound, keyboard, grid, party, puzzles };

inline constexpr std::array<SettingsGroup, 10> kSettingsGroups{
    SettingsGroup::about, SettingsGroup::you,    SettingsGroup::stats,    SettingsGroup::assist,
    SettingsGroup::look,  SettingsGroup::sound,  SettingsGroup::keyboard, SettingsGroup::grid,
    SettingsGroup::party, SettingsGroup::puzzles};

// The enumerator's text ("assist"), used in widget names and page names.
std::string_view settingsGroupId(SettingsGroup group);
std::string settingsGroupName(SettingsGroup group, const AppLocalizations& messages);
// The icon file of the group's tile.
std::string_view settingsGroupIcon(SettingsGroup group);
// The tile's colour in the light or the dark palette.
Argb settingsGroupTile(SettingsGroup group, bool dark);

// What the caller hands the settings dialog.
struct SettingsModel {
  // Edited in place (usually the live settings).
  std::shared_ptr<Settings> settings;
  // False for a guest of a party, whose host decides the assists.
  bool canChangeAssists = true;
  // Called after every change.
  std::function<void()> onChanged;
  // The assist rules in force protect correct squares (shown on the keyboard page).
  bool hostProtects = false;
  // A guest's party session, whose host sets the assists; none otherwise.
  std::shared_ptr<Session> hostSession{};
  // A guest whose host has the party's assists on.
  bool hostSetsAssists() const;
};

// Whether the dialog shows the group list and a group side by side: a window at least
// 960 × 600 whose text is enlarged by at most 30 %.
bool settingsTwoPane(int windowWidth, int windowHeight, double textScale);
// The height of the two-pane content area in a window that high.
int settingsPaneHeight(int windowHeight);

// The label of the grid-size slider at a value: "Standard" at 0.5, "More grid" above,
// "More clues" below.
std::string gridSizeLabel(double value, const AppLocalizations& messages);

// The name of a checking mode ("Checking off", "Autocheck" …).
std::string checkingName(CheckMode mode, const AppLocalizations& messages);

// The native name of the interface language: the chosen one, else the one serving
// `locale` (exactly, then by language), else "Device language".
std::string settingsLanguageName(const Settings& settings, const std::optional<Locale>& locale,
                                 const AppLocalizations& messages);

// The second line of the group's row in the list.
std::string settingsGroupSummary(SettingsGroup group, const SettingsModel& model,
                                 const AppLocalizations& messages,
                                 const std::optional<Locale>& locale);

}  // namespace quillet
