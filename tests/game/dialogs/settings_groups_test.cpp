/*
 * Checks the functions that describe the groups of the settings window without building any
 * widget: the summary line under a group, the language's name, the choice between one and two
 * panes, the pane height, and labels and tile colours. The summaries run from a table, where each
 * case changes a fresh Settings object and compares the resulting text. The rest call one function
 * directly with values on or around its limits. Expected texts are in English and come from the
 * shared current catalogue.
 */
#include "game/dialogs/settings_groups.hpp"

#include <gtest/gtest.h>

#include "l10n/l10n.hpp"
#include "settings/settings.hpp"

namespace quillet {
namespace {

// One row of the summary table. The name ends the generated test's name, so it must be unique and
// free of spaces and punctuation.
struct SummaryCase {
  const char* name;
  SettingsGroup group;
  // Left empty, the case runs with the settings as the test prepares them.
  std::function<void(Settings&)> set;
  bool canChangeAssists;
  std::string expected;
};

class SettingsSummaryTest : public ::testing::TestWithParam<SummaryCase> {};

TEST_P(SettingsSummaryTest, ShowsTheGroupsState) {
  const auto& c = GetParam();
  auto settings = std::make_shared<Settings>();
  // Name and language are fixed first, so the expected texts don't hang on their defaults. The
  // case's own change comes after and may replace them, as lookDark does with the language.
  settings->playerName = "Ada";
  settings->language = "en_US";
  if (c.set) c.set(*settings);
  SettingsModel model{settings, c.canChangeAssists, {}, false};
  const auto& m = *L10n::currentShared();
  EXPECT_EQ(settingsGroupSummary(c.group, model, m, Locale{"en", "US"}), c.expected);
}

// A space in each part of the look summary is a no-break space.
const std::string nb = "\u00A0";
// The spaces around the dot are ordinary ones. A line can therefore break between two parts, but
// not inside "English (US)".
const std::string dot = " \u00B7 ";

// The about case holds the version text literally, so it has to change together with the version.
// lookOddMode shows that an unknown theme mode reads as "Device", the same as the default. In the
// sound cases effects start on and music off, so each one changes just what differs from that.
INSTANTIATE_TEST_SUITE_P(
    Groups, SettingsSummaryTest,
    ::testing::Values(
        SummaryCase{"about", SettingsGroup::about, {}, true, "Version 3.4.3 (27)"},
        SummaryCase{"you", SettingsGroup::you, {}, true, "Ada"},
        SummaryCase{"statsOn", SettingsGroup::stats, {}, true, "What the Stats screen shows"},
        SummaryCase{"statsOff", SettingsGroup::stats, [](Settings& s) { s.statsOn = false; }, true,
                    "Stats are hidden"},
        SummaryCase{"assistsOff", SettingsGroup::assist, {}, true, "Off"},
        SummaryCase{"assistsGrid", SettingsGroup::assist,
                    [](Settings& s) {
                      // The main switch alone would not tell the cases apart: once assists are on,
                      // the summary names the checking mode.
                      s.assistsEnabled = true;
                      s.assistRules.checking = CheckMode::grid;
                    },
                    true, "Autocheck"},
        SummaryCase{"assistsWord", SettingsGroup::assist,
                    [](Settings& s) {
                      s.assistsEnabled = true;
                      s.assistRules.checking = CheckMode::word;
                    },
                    true, "Errors in a full word"},
        // A guest without a host connection: off, whatever the own settings say.
        SummaryCase{"guest", SettingsGroup::assist,
                    [](Settings& s) {
                      s.assistsEnabled = true;
                      s.assistRules.checking = CheckMode::grid;
                    },
                    false, "Off"},
        SummaryCase{"lookDefault",
                    SettingsGroup::look,
                    {},
                    true,
                    "QUILLET" + dot + "Device" + dot + "English" + nb + "(US)"},
        SummaryCase{"lookDark", SettingsGroup::look,
                    [](Settings& s) {
                      s.themeMode = "dark";
                      s.colorTheme = "midnight";
                      s.language = "fr_CA";
                    },
                    true, "Midnight" + dot + "Dark" + dot + "Français" + nb + "(Canada)"},
        SummaryCase{"lookOddMode", SettingsGroup::look, [](Settings& s) { s.themeMode = "sepia"; },
                    true, "QUILLET" + dot + "Device" + dot + "English" + nb + "(US)"},
        SummaryCase{"soundBoth", SettingsGroup::sound, [](Settings& s) { s.music = true; }, true,
                    "Effects and music on"},
        SummaryCase{"soundEffects", SettingsGroup::sound, {}, true, "Effects on, music off"},
        SummaryCase{"soundMusic", SettingsGroup::sound,
                    [](Settings& s) {
                      s.soundEffects = false;
                      s.music = true;
                    },
                    true, "Music on, effects off"},
        SummaryCase{"soundOff", SettingsGroup::sound, [](Settings& s) { s.soundEffects = false; },
                    true, "Off"},
        SummaryCase{"keyboard", SettingsGroup::keyboard, {}, true, "Cursor, keyboard, shortcuts"},
        SummaryCase{"grid", SettingsGroup::grid, {}, true, "Squares, timer, clue bar"},
        SummaryCase{"party", SettingsGroup::party, {}, true, "Names, streamer mode"},
        SummaryCase{"puzzles", SettingsGroup::puzzles, {}, true, "Feeds, ratings"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SettingsLanguageName, ChosenThenLocaleThenDevice) {
  const auto& m = *L10n::currentShared();
  Settings s;
  s.language = "fr_CA";
  // A language chosen in the settings wins over the locale passed in, which is German here.
  EXPECT_EQ(settingsLanguageName(s, Locale{"de", "DE"}, m), "Français (Canada)");
  s.language = "system";
  // With "system" the name comes from the locale. An entry for the exact region is used if there
  // is one, as for Portugal; otherwise the language code decides, so Australian English reads
  // "English (US)".
  EXPECT_EQ(settingsLanguageName(s, Locale{"de", "DE"}, m), "Deutsch");
  EXPECT_EQ(settingsLanguageName(s, Locale{"pt", "PT"}, m), "Português (Portugal)");
  // By language code: the first English entry.
  EXPECT_EQ(settingsLanguageName(s, Locale{"en", "AU"}, m), "English (US)");
  // A code with no entry, and no locale to fall back on, leaves just the general wording.
  s.language = "xx";
  EXPECT_EQ(settingsLanguageName(s, std::nullopt, m), "Device language");
}

// The limits are inclusive: at least 960 wide, at least 600 high and a text scale of at most 1.3.
// Missing one of them is enough for a single pane, as 1.31 shows in a window with ample room.
TEST(SettingsTwoPane, NeedsRoomAndModestText) {
  EXPECT_TRUE(settingsTwoPane(960, 600, 1.3));
  EXPECT_TRUE(settingsTwoPane(1360, 920, 1.0));
  EXPECT_FALSE(settingsTwoPane(959, 600, 1.0));
  EXPECT_FALSE(settingsTwoPane(960, 599, 1.0));
  EXPECT_FALSE(settingsTwoPane(1360, 920, 1.31));
}

// The height is the window's less 260, up to 680: 600 gives 340 and 920 gives 660, while 2000
// would give 1740 and is cut to 680.
TEST(SettingsTwoPane, PaneHeightIsCapped) {
  EXPECT_EQ(settingsPaneHeight(600), 340);
  EXPECT_EQ(settingsPaneHeight(920), 660);
  EXPECT_EQ(settingsPaneHeight(2000), 680);
}

TEST(SettingsGroups, GridSizeLabels) {
  const auto& m = *L10n::currentShared();
  // Several sizes share a label: 0.75 and 1 both read "More grid", with 0.5 as the standard and
  // 0.25 on the side of the clues.
  EXPECT_EQ(gridSizeLabel(0.75, m), "More grid");
  EXPECT_EQ(gridSizeLabel(1, m), "More grid");
  EXPECT_EQ(gridSizeLabel(0.5, m), "Standard");
  EXPECT_EQ(gridSizeLabel(0.25, m), "More clues");
}

TEST(SettingsGroups, TitlesAndTiles) {
  const auto& m = *L10n::currentShared();
  EXPECT_EQ(settingsGroupName(SettingsGroup::stats, m), "Stats");
  EXPECT_EQ(settingsGroupName(SettingsGroup::party, m), "Party");
  EXPECT_EQ(settingsGroupName(SettingsGroup::assist, m), "Assist Mode");
  EXPECT_EQ(settingsGroupId(SettingsGroup::keyboard), "keyboard");
  // The second argument selects another shade of the same group's tile.
  EXPECT_EQ(settingsGroupTile(SettingsGroup::puzzles, false), 0xFFDB2777u);
  EXPECT_EQ(settingsGroupTile(SettingsGroup::puzzles, true), 0xFFEC4899u);
  // The order of the array matters to the list of groups: about comes first and puzzles last.
  EXPECT_EQ(kSettingsGroups.front(), SettingsGroup::about);
  EXPECT_EQ(kSettingsGroups.back(), SettingsGroup::puzzles);
}

}  // namespace
}  // namespace quillet
