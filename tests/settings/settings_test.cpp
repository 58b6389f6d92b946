/*
 * Checks how the settings model is written to JSON and read back, key by key, including stored
 * values that are wrong, out of range or cut off. Rows of the first table go through `read`, which
 * takes one text along two routes, compares the results with `heldFrom`, and hands the object to
 * the row's own check. Rows of the second table give raw text, damaged text included, to three
 * readings that must agree. The remaining tests build a `Settings` directly and cover defaults,
 * the full round trip, list limits and the setters that work through the keymap.
 */
#include "settings/settings.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>

#include "platform/json.hpp"
#include "support/scoped_env.hpp"

using namespace quillet;
using testing::ElementsAre;

namespace {

// What a settings object holds, as written, without the two keys that a new object draws
// at random and keeps when the text gives no value of their type.
Json heldFrom(const Settings& s) {
  Json j = s.toJson();
  // Two objects read from the same text may each draw their own value for these keys, so comparing
  // them would fail by chance.
  j.erase("playerColor");
  j.erase("teamName");
  return j;
}

// Reads `json` as a decoded object, and checks that a file of that text reads the same.
std::shared_ptr<Settings> read(const char* json) {
  // Json::parse throws on malformed text, so only well-formed JSON can go through here. Broken
  // text belongs in the TwoReadings table.
  auto s = Settings::fromJson(Json::parse(json));
  auto fromFile = Settings::fromText(json);
  // The expectations do not stop the function, so the caller's own check still runs on the decoded
  // object when the two routes differ.
  EXPECT_EQ(heldFrom(*fromFile), heldFrom(*s)) << json;
  EXPECT_EQ(fromFile->fresh, s->fresh) << json;
  return s;
}

// Returns the keys in the object's own iteration order, unsorted, because the defaults test
// compares the order as well as the names.
std::vector<std::string> keysOf(const Json& j) {
  std::vector<std::string> out;
  for (const auto& [k, v] : j.items()) out.push_back(k);
  return out;
}

// The matcher is exact, so a key that is added, moved or dropped from the default output fails
// here. Optional values such as party, screenChoice and the custom colours have no key in this
// list: they are not written while unset.
TEST(SettingsModel, DefaultsAreWrittenInTheirOrderAndReadBackUnchanged) {
  Settings s;
  EXPECT_TRUE(s.fresh);
  // The colour is drawn at random, so only its range can be checked. The team name below is
  // likewise only checked for being there.
  EXPECT_GE(s.playerColor, 0);
  EXPECT_LE(s.playerColor, 7);
  EXPECT_FALSE(s.teamName.empty());
  Json j = s.toJson();
  EXPECT_THAT(
      keysOf(j),
      ElementsAre("version", "libraryPath", "suggestion", "hideCompleted", "librarySort",
                  "feedView", "collapsedFeeds", "datedListFeeds", "solvedHere", "playerName",
                  "playerColor", "skipFilled", "showTimer", "spaceClears", "jumpAtWordEnd",
                  "backspaceAcrossWords", "arrowsMoveAtOnce", "skipFinishedClues",
                  "clueToFirstBlank", "keymap", "handwriting", "handwritingTutorialSeen",
                  "cluePanel", "newPuzzleNotifications", "notesSeen", "sidewaysLayout",
                  "clueLayout", "backspaceSparesCrossing", "wordBreaks", "fullScreen", "gridSize",
                  "squareSize", "showHintCount", "keyVibrate", "compactKeys",
                  "keyboardHidesOnMoveChoice", "compactClueBar", "clueBarArrows", "assistOneMenu",
                  "howToPlayInTopBar", "clueSwipeHintSeen", "keyboardLayout",
                  "keyboardLayoutChosen", "streamerMode", "sourcesOffered", "themeMode", "language",
                  "colorTheme", "showOtherNames", "headerSupportButton", "floatingSupportButton",
                  "assistsEnabled", "autocheck", "assistRules", "hostMode", "requireCode",
                  "teamName", "soundEffects", "music", "shareRatings", "unofficialFeeds",
                  "castView", "castViewChosen", "screenOffMinutes", "answersUnderClues",
                  "tvAnswers", "statsOn", "statsOff", "completed", "ratings", "puzzleLanguages"));
  EXPECT_EQ(j["version"], 2);
  // An unset path is written as null and not left out. Indexing a missing key would also give null
  // here, so it is the key list above that proves the key is present.
  EXPECT_TRUE(j["libraryPath"].is_null());
  EXPECT_EQ(j["librarySort"], "feed");
  EXPECT_EQ(j["keymap"], Json::parse(R"({"preset":"quillet","keys":{},"options":{}})"));
  EXPECT_EQ(j["gridSize"], 0.5);
  EXPECT_EQ(j["colorTheme"], "quillet");
  EXPECT_EQ(j["skipFilled"], true);
  EXPECT_EQ(j["spaceClears"], false);
  EXPECT_EQ(j["clueToFirstBlank"], true);
  EXPECT_EQ(j["skipFinishedClues"], true);

  // The whole output is compared, without `heldFrom`, because `j` carries a colour and a team name
  // and the reading must take both. An object that came from stored keys no longer counts as
  // fresh.
  auto back = Settings::fromJson(j);
  EXPECT_FALSE(back->fresh);
  EXPECT_EQ(back->toJson(), j);
}

// Every field away from its default, written and read back.
void changeEverything(Settings& s) {
  s.libraryPath = "/home/ada/puzzles";
  s.suggestion = "Sources/daily/2024-01-02.puz";
  s.hideCompleted = true;
  s.librarySort = LibrarySort::played;
  s.collapsedFeeds.insert("daily");
  s.datedListFeeds.insert("weekly");
  // The feeds are out of alphabetical order on purpose: if they are written as held but sorted on
  // reading, the second writing comes out different.
  s.favoriteFeeds = {"b-feed", "a-feed"};
  s.favoritePuzzles.insert("Added/x.puz");
  s.solvedHere.insert("Added/y.puz");
  s.playerName = "Ada";
  s.playerColor = 5;
  s.showTimer = false;
  // The result of `parse` is dereferenced unchecked, so the text must be a chord that it accepts.
  s.keymap.bind(KeyAction::redo, *KeyChord::parse("Ctrl+R"));
  // These choices go through setters because they act on the keymap: setSpaceClears(true), for
  // one, takes the space key away from dirToggle. The keymap must therefore survive the round trip
  // for them to come back.
  s.setSpaceClears(true);
  s.setJumpAtWordEnd(true);
  s.setBackspaceAcrossWords(true);
  s.setArrowsMoveAtOnce(true);
  s.setSkipFilled(false);
  s.setSkipFinishedClues(false);
  s.setClueToFirstBlank(false);
  s.setBackspaceSparesCrossing(true);
  s.handwriting = false;
  s.handwritingTutorialSeen = true;
  s.onScreenKeyboardChoice = true;
  s.cluePanel = false;
  s.newPuzzleNotifications = false;
  s.notesSeen = {"0123456789abcdef"};
  s.sidewaysLayout = "stacked";
  s.clueLayout = "both";
  s.wordBreaks = false;
  s.chooseFullScreen(true);
  s.gridSize = 0.25;
  s.squareSize = "larger";
  s.showHintCount = true;
  s.keyVibrate = true;
  s.compactKeys = true;
  s.keyboardHidesOnMoveChoice = false;
  s.compactClueBar = false;
  s.clueBarArrows = false;
  s.assistOneMenu = false;
  s.howToPlayInTopBar = false;
  s.clueSwipeHintSeen = true;
  // A bare "qwerty" is read as "auto". It returns from the round trip only because the writer also
  // puts down a keyboardLayoutChosen that lets it stand.
  s.keyboardLayout = "qwerty";
  s.streamerMode = true;
  s.sourcesOffered = true;
  s.themeMode = "dark";
  s.language = "pt_BR";
  s.colorTheme = "custom";
  // Both colours are needed: a custom theme stored with only one of them resolves to the standard
  // scheme.
  s.customColorStart = 0xFF112233;
  s.customColorEnd = 0xFF445566;
  s.showOtherNames = false;
  s.headerSupportButton = true;
  s.floatingSupportButton = false;
  s.assistsEnabled = true;
  s.assistRules.checking = CheckMode::grid;
  s.assistRules.allowed.erase(AssistAction::revealPuzzle);
  s.hostMode = "online";
  // Reading keeps only known party keys with values of the right type. Both keys used here are
  // among them, so the object can come back whole.
  s.party = std::make_unique<Json>(Json::parse(R"({"code":"ABCD","secret":"s3cr3t"})"));
  s.requireCode = false;
  // The outer spaces are deliberate. A team name is kept as stored, while a player name is
  // trimmed, so trimming here would break the round trip.
  s.teamName = " The Quick Owls ";
  s.soundEffects = false;
  s.music = true;
  s.shareRatings = false;
  s.unofficialFeeds = true;
  s.castView = "party";
  // Without this flag the stored castView is ignored and read as "mirror".
  s.castViewChosen = true;
  s.screenChoice = "after";
  s.screenOffMinutes = 30;
  s.answersUnderClues = true;
  s.tvAnswers = false;
  s.whatsNewSeen = "3.4.3";
  s.statsOn = false;
  s.statsOff = {"trend", "clean"};
  s.completed["Added/y.puz"] = "2024-03-05";
  s.ratings["Added/y.puz"] = 4;
  s.puzzleLanguages["0123456789abcdef"] = "de-AT";
}

// The output goes through dump and parse, so the test covers the text form and not just the JSON
// value in memory. Comparing the second writing with the first covers the written keys, and the
// typed checks after it look at the decoded object itself.
TEST(SettingsModel, EveryChangedKeyRoundTrips) {
  Settings s;
  changeEverything(s);
  Json written = s.toJson();
  auto back = Settings::fromJson(Json::parse(written.dump()));
  EXPECT_EQ(back->toJson(), written);
  EXPECT_EQ(back->keymap, s.keymap);
  EXPECT_EQ(back->assistRules, s.assistRules);
  EXPECT_TRUE(back->fullScreen);
  // Nothing in `changeEverything` sets this by name; it is asked of the object after
  // assistRules.checking was set to grid.
  EXPECT_TRUE(back->autocheck());
  EXPECT_EQ(back->keyboardLayout, "qwerty");
  EXPECT_EQ(back->colorScheme().id(), "custom");
  // The ids were given as trend, clean. They come out sorted because the field is a std::set.
  EXPECT_EQ(written["statsOff"], Json::parse(R"(["clean","trend"])"));
  EXPECT_EQ(written["party"]["secret"], "s3cr3t");
}

// One row: a stored settings object and what must come out of it.
struct LoadCase {
  // Becomes part of the test's name, so it must be unique in the table and made of letters and
  // digits only.
  const char* name;
  const char* json;
  // Runs on the object decoded by fromJson. An ASSERT inside it leaves only this function, which
  // is enough to guard the lines below it.
  std::function<void(const Settings&)> check;
};

// GoogleTest finds this by argument type and uses it to print the parameter, so a failing row
// shows its stored text and not the raw bytes of the struct.
void PrintTo(const LoadCase& c, std::ostream* os) {
  *os << c.json;
}

class SettingsLoadRules : public testing::TestWithParam<LoadCase> {};

TEST_P(SettingsLoadRules, Apply) {
  auto s = read(GetParam().json);
  GetParam().check(*s);
}

// Must match the text in the LongTeamNameKeepsRandom row. That row only expects a different name,
// so with any other string here it would pass even if the long name had been taken.
const std::string longName(33, 'x');

// Several rows show one key deciding how another is read. librarySort counts only beside a true
// feedView and is otherwise feed. The legacy keyboardHidesOnMove is consulted only when the newer
// key is absent, so an explicit null already hides it. Numbers out of range are clamped and not
// refused: a gridSize of 3 gives 1.0 and -0.5 gives 0.0. Favourite feeds lose repeats, empty ids,
// overlong ids and non-strings, but keep their order.
INSTANTIATE_TEST_SUITE_P(
    Table, SettingsLoadRules,
    testing::Values(
        LoadCase{"SortIsFeedWithoutFeedView", R"({"librarySort":"played"})",
                 [](const Settings& s) { EXPECT_EQ(s.librarySort, LibrarySort::feed); }},
        LoadCase{"UnknownSortIsCreated", R"({"feedView":true,"librarySort":"alphabet"})",
                 [](const Settings& s) { EXPECT_EQ(s.librarySort, LibrarySort::created); }},
        LoadCase{"SortReadWithFeedView", R"({"feedView":true,"librarySort":"played"})",
                 [](const Settings& s) { EXPECT_EQ(s.librarySort, LibrarySort::played); }},
        LoadCase{"QwertyWithoutChoiceIsAuto", R"({"keyboardLayout":"qwerty"})",
                 [](const Settings& s) { EXPECT_EQ(s.keyboardLayout, "auto"); }},
        LoadCase{"QwertyChosenStays", R"({"keyboardLayout":"qwerty","keyboardLayoutChosen":true})",
                 [](const Settings& s) { EXPECT_EQ(s.keyboardLayout, "qwerty"); }},
        LoadCase{"UnknownLayoutIsAuto", R"({"keyboardLayout":"bepo","keyboardLayoutChosen":true})",
                 [](const Settings& s) { EXPECT_EQ(s.keyboardLayout, "auto"); }},
        LoadCase{"LegacyHidesOnMoveFalse", R"({"keyboardHidesOnMove":false})",
                 [](const Settings& s) { EXPECT_EQ(s.keyboardHidesOnMoveChoice, false); }},
        LoadCase{"LegacyHidesOnMoveTrueIsNone", R"({"keyboardHidesOnMove":true})",
                 [](const Settings& s) { EXPECT_EQ(s.keyboardHidesOnMoveChoice, std::nullopt); }},
        LoadCase{"NullChoiceIgnoresLegacy",
                 R"({"keyboardHidesOnMoveChoice":null,"keyboardHidesOnMove":false})",
                 [](const Settings& s) { EXPECT_EQ(s.keyboardHidesOnMoveChoice, std::nullopt); }},
        LoadCase{"GridSizeClampedHigh", R"({"gridSize":3})",
                 [](const Settings& s) { EXPECT_EQ(s.gridSize, 1.0); }},
        LoadCase{"GridSizeClampedLow", R"({"gridSize":-0.5})",
                 [](const Settings& s) { EXPECT_EQ(s.gridSize, 0.0); }},
        LoadCase{"GridSizeIntegerOne", R"({"gridSize":1})",
                 [](const Settings& s) { EXPECT_EQ(s.gridSize, 1.0); }},
        LoadCase{"TeamNameWithSpacesKeptAsStored", R"({"teamName":" Owls "})",
                 [](const Settings& s) { EXPECT_EQ(s.teamName, " Owls "); }},
        LoadCase{"BlankTeamNameKeepsRandom", R"({"teamName":"   "})",
                 [](const Settings& s) {
                   // The name that stays is random, so the check can only say that it is neither
                   // the blank text nor empty.
                   EXPECT_NE(s.teamName, "   ");
                   EXPECT_FALSE(s.teamName.empty());
                 }},
        LoadCase{"LongTeamNameKeepsRandom", R"({"teamName":"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"})",
                 [](const Settings& s) { EXPECT_NE(s.teamName, longName); }},
        LoadCase{"PlayerIsNoName", R"({"playerName":"  Player  "})",
                 [](const Settings& s) { EXPECT_EQ(s.playerName, ""); }},
        LoadCase{"PlayerNameTrimmed", R"({"playerName":"\u00a0Ada "})",
                 [](const Settings& s) { EXPECT_EQ(s.playerName, "Ada"); }},
        LoadCase{
            "FavoriteFeedsFiltered",
            R"({"favoriteFeeds":["a","b","a","","xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx",7]})",
            [](const Settings& s) { EXPECT_THAT(s.favoriteFeeds, ElementsAre("a", "b")); }},
        LoadCase{"StatsOffKnownIdsOnly", R"({"statsOff":["trend","nope","clean"]})",
                 [](const Settings& s) {
                   EXPECT_EQ(s.statsOff, (std::set<std::string>{"trend", "clean"}));
                   // The file listed trend first. Writing sorts the ids, so the output does not
                   // depend on the order in the file.
                   EXPECT_EQ(s.toJson()["statsOff"], Json::parse(R"(["clean","trend"])"));
                 }},
        LoadCase{"CastViewNeedsChoice", R"({"castView":"party"})",
                 [](const Settings& s) { EXPECT_EQ(s.castView, "mirror"); }},
        LoadCase{"ScreenChoices", R"({"screenOffMinutes":7,"screenChoice":"always"})",
                 [](const Settings& s) {
                   // The stored 7 is not kept and comes out as 10. The unknown choice "always"
                   // leaves the optional empty, and an empty optional has its key left out when
                   // written, not set to null.
                   EXPECT_EQ(s.screenOffMinutes, 10);
                   EXPECT_FALSE(s.screenChoice.has_value());
                   EXPECT_FALSE(s.toJson().contains("screenChoice"));
                 }},
        LoadCase{
            "PuzzleLanguages",
            R"({"puzzleLanguages":{"a":"unknown","b":"de-AT","c":"english","d":"de-AT-x-abcdefgh","e":3}})",
            [](const Settings& s) {
              // Entries are judged one by one: "english", the longer tag under d and the number
              // under e are dropped without costing a and b their place.
              EXPECT_EQ(s.puzzleLanguages,
                        (FlatStringMap<std::string>{{"a", "unknown"}, {"b", "de-AT"}}));
            }},
        LoadCase{"RetiredSchemeIds", R"({"colorTheme":"forest"})",
                 [](const Settings& s) {
                   // The old id is replaced while reading, so the field itself already holds the
                   // new id and not only the scheme looked up from it.
                   EXPECT_EQ(s.colorTheme, "treehouse");
                   EXPECT_EQ(s.colorScheme().id(), "treehouse");
                 }},
        LoadCase{"CustomWithOneColourIsQuillet",
                 R"({"colorTheme":"custom","customColorStart":4278190335})",
                 [](const Settings& s) { EXPECT_EQ(s.colorScheme(), AppScheme::standard()); }},
        LoadCase{"LanguageNeedsAnId", R"({"language":"en"})",
                 [](const Settings& s) { EXPECT_EQ(s.language, "system"); }},
        LoadCase{"ExactTrueOnly",
                 R"({"clueSwipeHintSeen":"yes","unofficialFeeds":1,"answersUnderClues":true})",
                 [](const Settings& s) {
                   // Neither a non-empty string nor the number 1 counts as true for these flags;
                   // only the JSON value true does.
                   EXPECT_FALSE(s.clueSwipeHintSeen);
                   EXPECT_FALSE(s.unofficialFeeds);
                   EXPECT_TRUE(s.answersUnderClues);
                 }},
        LoadCase{"FullScreenOnlyWhenChosen", R"({"fullScreen":true})",
                 [](const Settings& s) {
                   EXPECT_TRUE(s.fullScreen);
                   // The text has no separate flag for this: a stored fullScreen is itself the
                   // sign that a choice was made.
                   EXPECT_TRUE(s.fullScreenChosen);
                 }},
        LoadCase{"AutocheckSeedsMissingMode",
                 R"({"autocheck":true,"assistRules":{"markCorrect":true}})",
                 [](const Settings& s) {
                   // assistRules is present but names no checking mode, so the older autocheck
                   // flag supplies grid. The rules that are stored, here markCorrect, are still
                   // read.
                   EXPECT_EQ(s.assistRules.checking, CheckMode::grid);
                   EXPECT_TRUE(s.assistRules.markCorrect);
                 }},
        LoadCase{"PartyMustBeAnObject", R"({"party":"code"})",
                 [](const Settings& s) { EXPECT_EQ(s.party, nullptr); }},
        LoadCase{"PartyKeepsOnlyTheMembershipShape",
                 R"({"party":{"extra":{"a":[1]},"partyId":"ABCDEFGH","online":"true",
                     "host":true,"code":"","team":7,"id":"abcd","secret":"0123456789abcdef",
                     "peers":[{"address":"10.0.0.2","port":4040,"x":1},{"address":5,"port":1},
                              "x",{"address":"10.0.0.3","port":"1"}],"seen":1.5}})",
                 [](const Settings& s) {
                   // An ASSERT, because the next line dereferences the pointer.
                   ASSERT_NE(s.party, nullptr);
                   // The unknown key "extra", the text "true" for online, the team of 7 and the
                   // seen of 1.5 all fall away, while an empty code stays. Of the four peers only
                   // the first has a text address and a numeric port, and it loses its unknown
                   // "x".
                   EXPECT_EQ(*s.party, Json::parse(R"({"partyId":"ABCDEFGH","host":true,
                     "code":"","id":"abcd","secret":"0123456789abcdef",
                     "peers":[{"address":"10.0.0.2","port":4040}]})"));
                 }},
        LoadCase{"PartyKeepsAHostsRoomTokenAndState",
                 R"({"party":{"partyId":"ABCDEFGH","resume":"0123456789abcdef01234567",
                     "state":{"id":"ABCDEFGH","epoch":2}}})",
                 [](const Settings& s) {
                   ASSERT_NE(s.party, nullptr);
                   // The state object is kept with its contents as they stand, next to the resume
                   // text.
                   EXPECT_EQ(*s.party, Json::parse(R"({"partyId":"ABCDEFGH",
                     "resume":"0123456789abcdef01234567","state":{"id":"ABCDEFGH","epoch":2}})"));
                 }},
        LoadCase{"PartyLeavesOutAStateThatIsNoObject",
                 R"({"party":{"partyId":"ABCDEFGH","resume":7,"state":"{}"}})",
                 [](const Settings& s) {
                   ASSERT_NE(s.party, nullptr);
                   // The text "{}" is a string and not an object, so state is dropped, as is the
                   // numeric resume. The party itself survives with what remains.
                   EXPECT_EQ(*s.party, Json::parse(R"({"partyId":"ABCDEFGH"})"));
                 }},
        LoadCase{"PartyPeersAfterTheSixteenthAreLeftOut",
                 R"({"party":{"peers":[{"address":"a","port":1},{"address":"b","port":2},
                     {"address":"c","port":3},{"address":"d","port":4},{"address":"e","port":5},
                     {"address":"f","port":6},{"address":"g","port":7},{"address":"h","port":8},
                     {"address":"i","port":9},{"address":"j","port":10},{"address":"k","port":11},
                     {"address":"l","port":12},{"address":"m","port":13},{"address":"n","port":14},
                     {"address":"o","port":15},{"address":"p","port":16},{"address":"q","port":17}],
                     "peerz":[]}})",
                 [](const Settings& s) {
                   ASSERT_NE(s.party, nullptr);
                   // Seventeen peers are stored, a to q. The first sixteen are kept in order, so p
                   // is last and q is gone. The size is asserted first so that `back` is not
                   // called on an empty array.
                   ASSERT_EQ((*s.party)["peers"].size(), 16u);
                   EXPECT_EQ((*s.party)["peers"].back()["address"], "p");
                   EXPECT_FALSE(s.party->contains("peerz"));
                 }},
        LoadCase{"LooseSpaceClearsWithoutKeymap", R"({"spaceClears":true})",
                 [](const Settings& s) {
                   // With no keymap in the text, the loose flag is turned into a key binding, and
                   // the accessor then gives the flag back.
                   EXPECT_EQ(s.keymap.plainKey(keys::space), KeyAction::eraseAdvance);
                   EXPECT_TRUE(s.spaceClears());
                 }},
        LoadCase{"StoredKeymapWinsOverLooseKeys",
                 R"({"spaceClears":true,"skipFilled":false,"keymap":{"preset":"nyt"}})",
                 [](const Settings& s) {
                   // The keymap equals the plain preset, so neither loose flag changed it: a
                   // stored keymap makes the reader pass over both.
                   EXPECT_EQ(s.keymap, Keymap(KeyPreset::nyt));
                   EXPECT_FALSE(s.spaceClears());
                 }},
        LoadCase{"SkipFinishedCluesFollowsSkipFilled", R"({"skipFilled":false})",
                 [](const Settings& s) {
                   EXPECT_FALSE(s.skipFilled());
                   // skipFinishedClues is not in the text. It takes the value of skipFilled, and
                   // the keymap option behind it is switched off as well.
                   EXPECT_FALSE(s.skipFinishedClues());
                   EXPECT_FALSE(s.keymap.behavior.skipCompletedWords);
                 }}),
    [](const testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.name); });

// The variable has to be set before the texts are read. " ada " is trimmed and then matches it, so
// it counts as no name. "Ada" differs only in case and is kept, so the match is case-sensitive.
TEST(SettingsModel, UsernameIsReadAsNoName) {
  testing_support::ScopedEnv user("USERNAME", "ada");
  EXPECT_EQ(read(R"({"playerName":" ada "})")->playerName, "");
  EXPECT_EQ(read(R"({"playerName":"Ada"})")->playerName, "Ada");
}

TEST(SettingsModel, ListLimits) {
  Json j = Json::object();
  Json collapsed = Json::array(), favorites = Json::array();
  // The first id is empty on purpose: collapsedFeeds accepts an empty id and counts it towards its
  // limit of 200, whereas favoriteFeeds drops one.
  for (int i = 0; i < 250; ++i) collapsed.push_back(i == 0 ? "" : "feed" + std::to_string(i));
  for (int i = 0; i < 2001; ++i) favorites.push_back("f" + std::to_string(i));
  j["collapsedFeeds"] = collapsed;
  j["favoriteFeeds"] = favorites;
  auto s = Settings::fromJson(j);
  EXPECT_EQ(s->collapsedFeeds.size(), 200u);
  EXPECT_TRUE(s->collapsedFeeds.contains(""));
  EXPECT_EQ(s->favoriteFeeds.size(), 2000u);
  // The ids run from f0 to f2000, so one is over the limit of 2000. The end of the list is cut,
  // which leaves f1999 last.
  EXPECT_EQ(s->favoriteFeeds.back(), "f1999");
}

TEST(SettingsModel, NotesSeenKeepsAllButWritesTheLast500) {
  Settings s;
  for (int i = 0; i < 600; ++i) s.notesSeen.push_back("k" + std::to_string(i));
  Json written = s.toJson()["notesSeen"];
  ASSERT_EQ(written.size(), 500u);
  // 600 - 500 = 100, so the oldest hundred, k0 to k99, are left out of the file. The list in
  // memory is not shortened by writing it.
  EXPECT_EQ(written.front(), "k100");
  EXPECT_EQ(written.back(), "k599");
  EXPECT_EQ(s.notesSeen.size(), 600u);
}

TEST(SettingsModel, SmallOperations) {
  Settings s;
  // Fills the set to its limit of 2000. Adding one more then does nothing, but an id already in
  // the set can still be toggled off.
  for (int i = 0; i < 2000; ++i) s.toggleFavoritePuzzle("p" + std::to_string(i));
  s.toggleFavoritePuzzle("new");
  EXPECT_FALSE(s.favoritePuzzles.contains("new"));
  s.toggleFavoritePuzzle("p7");
  EXPECT_FALSE(s.favoritePuzzles.contains("p7"));
  EXPECT_EQ(s.favoritePuzzles.size(), 1999u);

  s.toggleFavoriteFeed("a");
  EXPECT_TRUE(s.isFavoriteFeed("a"));
  s.toggleFavoriteFeed("a");
  EXPECT_FALSE(s.isFavoriteFeed("a"));

  // With no choice made, the answer depends on the size passed in: on below 600, off from 600 up.
  // An explicit choice wins over that, which is why 300 gives false afterwards.
  EXPECT_TRUE(s.keyboardHidesOnMoveOn(599.5));
  EXPECT_FALSE(s.keyboardHidesOnMoveOn(600));
  s.keyboardHidesOnMoveChoice = false;
  EXPECT_FALSE(s.keyboardHidesOnMoveOn(300));

  s.statsOff.insert("trend");
  EXPECT_FALSE(s.statShown("trend"));
  EXPECT_TRUE(s.statShown("clean"));
  // The main switch hides every statistic, even one such as "clean" that is not in statsOff.
  s.statsOn = false;
  EXPECT_FALSE(s.statShown("clean"));
}

TEST(SettingsModel, TypingSettersChangeOnlyWhatDisagrees) {
  Settings s;
  // Wrapping at the word end already means no jump. Setting jump to false must therefore leave
  // wrap alone and not replace it with another mode that does not jump either.
  s.keymap.behavior.wordEnd = WordEnd::wrap;
  s.setJumpAtWordEnd(false);
  EXPECT_EQ(s.keymap.behavior.wordEnd, WordEnd::wrap);
  EXPECT_EQ(s.toJson()["jumpAtWordEnd"], false);

  s.keymap.behavior.skipCompletedWords = false;  // clue_skip_filled stays on
  // The flag already reads as on through the option that stayed on, so setting it to true must not
  // switch skipCompletedWords back on.
  s.setSkipFinishedClues(true);
  EXPECT_FALSE(s.keymap.behavior.skipCompletedWords);

  s.setSpaceClears(true);
  // Space was the only key bound to dirToggle, so giving it to erasing leaves that action without
  // a key. Turning the setting off gives the key back.
  EXPECT_TRUE(s.keymap.keysFor(KeyAction::dirToggle).empty());
  s.setSpaceClears(false);
  EXPECT_EQ(s.keymap.plainKey(keys::space), KeyAction::dirToggle);
}

// A whole file is read in one pass and a damaged one member by member; both readings
// agree wherever the text is a whole object, and where one pass could read a value
// otherwise than nlohmann does, the text is read member by member.
struct TwoReadingsCase {
  const char* name;
  std::string text;
  // `heldFrom` leaves the colour out, so it is compared only in rows that name it here. Elsewhere
  // it may be the random one, and the readings need not agree on it.
  std::optional<std::int64_t> color = std::nullopt;  // the player colour both take
};

void PrintTo(const TwoReadingsCase& c, std::ostream* os) {
  *os << c.text;
}

class TwoReadings : public testing::TestWithParam<TwoReadingsCase> {};

// Takes the text through the single-pass reader, the member-by-member reader and the file loader.
// All three must hold the same values and agree on whether the result is fresh.
TEST_P(TwoReadings, Agree) {
  const std::string& text = GetParam().text;
  auto whole = Settings::fromText(text);
  auto salvaged = Settings::salvagingRead(text);
  EXPECT_EQ(heldFrom(*whole), heldFrom(*salvaged));
  EXPECT_EQ(whole->fresh, salvaged->fresh);
  // The same text as a file, which is parsed where it was read, reads the same.
  char folder[] = "/tmp/quillet-two-readings-XXXXXX";
  // mkdtemp fills in the X characters in place, which is why the template is a writable array and
  // not a pointer to a literal. The test stops here if no folder could be made.
  ASSERT_NE(::mkdtemp(folder), nullptr);
  const std::filesystem::path file = std::filesystem::path(folder) / "settings.json";
  // Binary mode keeps the bytes as they are, including invalid UTF-8 and the byte order mark. The
  // temporary stream closes at the end of this statement, so the file is complete before it is
  // loaded.
  std::ofstream(file, std::ios::binary) << text;
  auto fromFile = Settings::loadFrom(file);
  std::filesystem::remove_all(folder);
  EXPECT_EQ(heldFrom(*fromFile), heldFrom(*whole));
  EXPECT_EQ(fromFile->fresh, whole->fresh);
  if (const auto color = GetParam().color) {
    EXPECT_EQ(whole->playerColor, *color);
    EXPECT_EQ(salvaged->playerColor, *color);
  }
}

// Puts `depth` nested arrays where the keymap belongs, so nested(3) holds [[[]]]. The enclosing
// object adds one more level. The members before and after it show whether the readings also agree
// on what surrounds the deep value.
std::string nested(int depth) {
  return R"({"playerName":"Ada","keymap":)" + std::string(depth, '[') + std::string(depth, ']') +
         R"(,"themeMode":"dark"})";
}

// The number rows sit at the edges of the integer and double types. 9223372036854775808 is 2^63,
// one more than a signed 64-bit integer holds, and both readings must wrap it to the minimum.
// 18446744073709551616 is 2^64, too large even for unsigned, and 1e400 is beyond a double. Other
// rows cover repeated keys, surrogate escapes, invalid bytes and text that breaks off or goes on
// after the object.
INSTANTIATE_TEST_SUITE_P(
    Table, TwoReadings,
    testing::Values(
        TwoReadingsCase{"AsWritten",
                        [] {
                          Settings s;
                          // Fixed because a new object draws its colour at random, while the row
                          // expects 3 from both readings.
                          s.playerColor = 3;
                          s.completed["Feed/a.puz"] = "2026-12-14";
                          s.ratings["Feed/a.puz"] = 4;
                          return s.toJson().dump(2);
                        }(),
                        3},
        TwoReadingsCase{"Empty", ""}, TwoReadingsCase{"EmptyObject", "{}"},
        TwoReadingsCase{"NotAnObject", R"(["Ada"])"},
        TwoReadingsCase{"RepeatedKeys",
                        R"({"ratings":{"b":1,"a":2,"b":3},"playerName":"Ada","playerName":"Bo"})"},
        TwoReadingsCase{"UnsortedMaps",
                        R"({"completed":{"b":"2026-01-02","a":"2026-01-01","c":5}})"},
        TwoReadingsCase{"MinusZero", R"({"playerColor":-0,"ratings":{"a":-0},"gridSize":-0})", 0},
        TwoReadingsCase{"MinusZeroFraction", R"({"playerColor":-0.0,"gridSize":-0.0})"},
        TwoReadingsCase{"BeyondSigned",
                        R"({"playerColor":9223372036854775808,)"
                        R"("ratings":{"a":18446744073709551615}})",
                        std::numeric_limits<std::int64_t>::min()},
        TwoReadingsCase{"BeyondUnsigned", R"({"playerColor":18446744073709551616})"},
        TwoReadingsCase{"BeyondDouble", R"({"gridSize":1e400,"playerName":"Ada"})"},
        TwoReadingsCase{"WholeFloats", R"({"playerColor":3.0,"ratings":{"a":4.0},)"
                                       R"("screenOffMinutes":5.0,"customColorStart":1e2})"},
        TwoReadingsCase{
            "UnsignedInParty",
            R"({"party":{"partyId":"P","seen":12,"peers":[{"address":"a","port":80}]}})"},
        TwoReadingsCase{"LoneSurrogate", R"({"playerName":"Ada \ud800","themeMode":"dark"})"},
        TwoReadingsCase{"SurrogatePair", R"({"playerName":"Ada \ud83d\ude00"})"},
        TwoReadingsCase{"EscapedBackslashBeforeU", R"({"playerName":"Ada \\ud800"})"},
        TwoReadingsCase{"InvalidUtf8", "{\"playerName\":\"Ada \xff\",\"themeMode\":\"dark\"}"},
        TwoReadingsCase{"ByteOrderMark", "\xEF\xBB\xBF{\"playerName\":\"Ada\"}"},
        TwoReadingsCase{"TrailingText", R"({"playerName":"Ada"} x)"},
        TwoReadingsCase{"CutOff", R"({"playerName":"Ada","completed":{"a":"2026-)"},
        TwoReadingsCase{"NestingASettingsFileHas", nested(3)},
        TwoReadingsCase{"NestingAtTheLimit", nested(15)},
        TwoReadingsCase{"NestingTooDeep", nested(16)}),
    [](const testing::TestParamInfo<TwoReadingsCase>& info) {
      return std::string(info.param.name);
    });

// A wrong value type skips that key only; what follows it is still read.
TEST(SettingsModel, WrongTypeSkipsOnlyThatKey) {
  // Good keys stand between and after the bad ones, so a reader that gave up at the first wrong
  // type would miss playerName, themeMode and music.
  auto s = read(R"({"libraryPath":"/p","hideCompleted":"yes","gridSize":"big","playerName":"Ada",
                    "completed":{"a":"2024-01-01","b":5},"ratings":{"a":3,"b":"x"},
                    "keymap":{"preset":"puzzmo"},"themeMode":"dark","showTimer":0,"music":true})");
  EXPECT_EQ(s->libraryPath, "/p");
  EXPECT_FALSE(s->hideCompleted);
  EXPECT_EQ(s->gridSize, 0.5);
  // The stored 0 is a number and not false, so the default of true stays.
  EXPECT_TRUE(s->showTimer);
  EXPECT_EQ(s->playerName, "Ada");
  // The same rule holds inside a map: the entry with a number for a date is dropped and its
  // neighbour is kept.
  EXPECT_EQ(s->completed, (FlatStringMap<std::string>{{"a", "2024-01-01"}}));
  EXPECT_EQ(s->ratings, (FlatStringMap<std::int64_t>{{"a", 3}}));
  EXPECT_EQ(s->keymap.preset, KeyPreset::puzzmo);
  EXPECT_EQ(s->themeMode, "dark");
  EXPECT_TRUE(s->music);
  EXPECT_FALSE(s->fresh);
}

}  // namespace
