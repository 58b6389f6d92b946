/*
 * Checks the session layer without a network, first through what can be read from a bare session
 * and then with a game attached. The early tests cover the host's name, players as JSON, refusal
 * messages and random ids, where unusable input must end in a default, a fallback text or an empty
 * optional. The later ones attach a small game to a session that records presence instead of
 * sending it, then feed in parsed messages and read the result back from the game. Several tests
 * reuse one session or game across steps, so the order of those steps matters.
 */
#include "net/session/session.hpp"

#include <gtest/gtest.h>

#include <set>

#include "game/model/game.hpp"
#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"
#include "platform/json_in.hpp"
#include "support/game_support.hpp"
#include "support/quiet_session.hpp"

using namespace quillet;

namespace {
using ShownSession = testing_support::QuietSession;

Player named(std::string id, std::string name, bool host = false) {
  Player p;
  p.id = std::move(id);
  p.name = std::move(name);
  p.host = host;
  return p;
}
}  // namespace

TEST(Session, HostNameComesFromTheHostElseTheFirstPlayerElseNothing) {
  ShownSession session;
  EXPECT_EQ(session.hostName(), "");
  session.setPlayers({}, "me");  // a host may send an empty list of players
  EXPECT_EQ(session.hostName(), "");
  session.setPlayers({named("a", "Otter"), named("b", "Heron")}, "a");
  EXPECT_EQ(session.hostName(), "Otter");
  // The host flag outranks the order of the list: Heron is second but is the host, so Otter no
  // longer supplies the name.
  session.setPlayers({named("a", "Otter"), named("b", "Heron", true)}, "a");
  EXPECT_EQ(session.hostName(), "Heron");
  // The second argument of setPlayers names the local player, so of "a" and "b" only "b" counts as
  // another.
  EXPECT_EQ(session.others().size(), 1u);
}

// ---- Players, refusals and ids

namespace {

std::optional<JsonDocument> doc(const std::string& text) {
  return JsonDocument::parse(text, text.size());
}

}  // namespace

// A bad id voids the whole player, while another unusable field costs only its own value. Color 8
// becomes 0, cursor -2 becomes -1, and a missing name becomes "Player". Cursor 1048576 is still
// accepted and 1048577 falls back to -1.
TEST(Player, ReadingTakesDefaultsForUnusableFieldsAndDropsBadIds) {
  struct Case {
    const char* json;
    std::optional<Player> read;
  };
  const Case cases[] = {
      {R"({"id":"abc","name":"Otter","color":3,"host":true,"cursor":12,"across":false})",
       Player{"abc", "Otter", 3, true, 12, false}},
      {R"({"id":"abc","name":"Otter","color":8,"cursor":-2})",
       Player{"abc", "Otter", 0, false, -1, true}},
      {R"({"id":"abc","color":-1,"cursor":1048577,"host":"yes","across":1})",
       Player{"abc", "Player", 0, false, -1, true}},
      {R"({"id":"abc","cursor":1048576})", Player{"abc", "Player", 0, false, 1048576, true}},
      {R"({"id":"abcdefghijklmnopq"})", std::nullopt},  // 17 characters
      {R"({"id":"Abc"})", std::nullopt},
      {R"({"id":""})", std::nullopt},
      {R"({"name":"x"})", std::nullopt},
      {R"(["abc"])", std::nullopt},
  };
  for (const Case& c : cases) {
    auto d = doc(c.json);
    ASSERT_TRUE(d) << c.json;
    EXPECT_EQ(Player::parse(d->root()), c.read) << c.json;
  }
  // Compares the complete text, so field order, the escaped quotes and a cursor of -1 being
  // written out are all part of the expected format.
  EXPECT_EQ((Player{"ab", "Jo \"J\"", 7, true, -1, true}.toJson()),
            R"({"id":"ab","name":"Jo \"J\"","color":7,"host":true,"cursor":-1,"across":true})");
}

TEST(SessionMessages, RefusalsCarryTheirCodeAndEnglishText) {
  EXPECT_EQ(session::refused("full"),
            R"({"t":"refused","code":"full","reason":"This game is full."})");
  auto version = doc(session::versionRefusal("hostOutOfDate"));
  ASSERT_TRUE(version);
  EXPECT_EQ(version->root()["code"].str(), "hostOutOfDate");
  EXPECT_TRUE(version->root()["update"].isTrue());
  EXPECT_TRUE(version->root()["link"].isString());
  const std::string outOfDate = *session::refusalText("joinerOutOfDate");
  // Only the two ends of the sentence are fixed here, so the address between them can change
  // without touching the test.
  EXPECT_TRUE(
      outOfDate.starts_with("Your copy of QUILLET is out of date. Get the latest version at "))
      << outOfDate;
  EXPECT_TRUE(outOfDate.ends_with(" to join.")) << outOfDate;
  EXPECT_EQ(session::refusalText("nonsense"), std::nullopt);
  for (const char* code : {"joinerOutOfDate", "hostOutOfDate", "wrongCode", "tooManyWrongCodes",
                           "removed", "removedEnd", "wifiOnly", "notOpen", "tooManyWaiting",
                           "noAnswer", "notLetIn", "full", "tooManyScreens"}) {
    EXPECT_TRUE(session::refusalText(code)) << code;
  }
}

// The cases follow the order of choice: a message for a known code, then the sender's reason with
// its spaces trimmed and collapsed, then the fallback. A hostEnded message needs a usable name;
// with a blank one it drops through to "Gone" or the fallback.
TEST(SessionMessages, ReasonTextPrefersTheLocalMessageThenTheCleanedReason) {
  const AppLocalizations& m = L10n::current();
  struct Case {
    std::string json;
    std::string shown;
  };
  // 300 characters go in and 200 are expected back, which pins the cut for text supplied by the
  // other side.
  const std::string longReason(300, 'x');
  const Case cases[] = {
      {R"({"code":"wrongCode","reason":"ignored"})", m.netWrongCode()},
      {R"({"code":"noAnswer"})", m.netAskNoAnswer()},
      {R"({"code":"hostEnded","name":"Ada"})", m.netHostEndedGame("Ada")},
      {R"({"code":"hostEnded","name":"   "})", "fallback"},
      {R"({"code":"hostEnded","name":"   ","reason":"Gone"})", "Gone"},
      {R"({"code":"whatever","reason":"  Something  else "})", "Something else"},
      {R"({"code":"whatever","reason":"   "})", "fallback"},
      {R"({"reason":")" + longReason + R"("})", std::string(200, 'x')},
      {R"({})", "fallback"},
  };
  for (const Case& c : cases) {
    auto d = doc(c.json);
    ASSERT_TRUE(d) << c.json;
    EXPECT_EQ(session::reasonText(d->root(), "fallback"), c.shown) << c.json;
  }
  // The message has no link of its own, yet the UpdateNeeded result must still offer a non-empty
  // url.
  auto update = doc(R"({"code":"joinerOutOfDate","update":true})");
  auto read = session::refusal(update->root());
  ASSERT_TRUE(std::holds_alternative<UpdateNeeded>(read));
  EXPECT_EQ(std::get<UpdateNeeded>(read).message(), m.netJoinerOutOfDate());
  EXPECT_FALSE(std::get<UpdateNeeded>(read).url().empty());
  auto plain = doc(R"({"code":"unknown"})");
  EXPECT_EQ(std::get<std::string>(session::refusal(plain->root())), m.netHostTurnedAway());
}

TEST(SessionMessages, RandomIdsHaveTheirLengthAndAlphabet) {
  std::set<std::string> seen;
  for (std::size_t length : {std::size_t{6}, std::size_t{8}, std::size_t{10}, std::size_t{16}}) {
    for (int n = 0; n < 20; ++n) {
      const std::string id = session::randomId(length);
      EXPECT_EQ(id.size(), length);
      EXPECT_TRUE(session::isPlayerId(id)) << id;
      seen.insert(id);
    }
  }
  // Four lengths times twenty rounds gives 80, so a single repeated id would make the set smaller.
  // Ids of different lengths cannot collide, which leaves twenty to be distinct within each
  // length.
  EXPECT_EQ(seen.size(), 80u);
  EXPECT_EQ(session::randomId().size(), 10u);
  for (const char* bad : {"", "abcdefghijklmnopq", "ab-c", "ABC", "é"}) {
    EXPECT_FALSE(session::isPlayerId(bad)) << bad;
  }
}

// ---- The game side of the base

namespace {

// Makes the base's message handlers callable from the tests and keeps each presence, in order,
// where it would otherwise be sent.
class GameSession : public testing_support::QuietSession {
 public:
  std::vector<std::pair<int, bool>> presences;
  using Session::_adoptMarkers;
  using Session::_applyEdit;
  using Session::_applyMarker;
  using Session::_readAssists;

 protected:
  void _sendPresence(int cursor, bool across) override { presences.emplace_back(cursor, across); }
};

// 1 2 .
// 3 . 4
// 5 . .
PuzFile smallGrid() {
  // Cells count from 0 along the rows, so the block is cell 2 and the last cell is 8. The edit
  // cases below depend on these positions.
  return quillet::testing::gridPuzzle({"AB.", "CDE", "FGH"}, {"a1", "d1", "d2", "a3", "d4", "a5"});
}

}  // namespace

TEST(Session, AttachingAnnouncesTheCursorOnceAndThenOnlyMoves) {
  Game game(smallGrid());
  GameSession session;
  session.setPlayers({Player{"me", "Me", 0, true}, Player{"b", "Bo", 1}}, "me");
  session.attach(game);
  ASSERT_EQ(session.presences.size(), 1u);
  EXPECT_EQ(session.presences[0], std::pair(game.cursor(), game.across()));
  game.touch();  // a change that moves nothing
  EXPECT_EQ(session.presences.size(), 1u);
  game.selectCell(4);
  ASSERT_EQ(session.presences.size(), 2u);
  EXPECT_EQ(session.presences[1].first, 4);
  // A local move also updates the player's own entry in the session, not just the presence sent
  // out.
  EXPECT_EQ(session.players()[0].cursor, 4);
  EXPECT_EQ(game.myId, "me");
  session.detach();
  game.selectCell(5);
  EXPECT_EQ(session.presences.size(), 2u);
}

TEST(Session, ReceivedEditsAreCheckedBeforeTheyReachTheGame) {
  // Declared before the session so that it is destroyed after it; the session is still attached
  // when the test ends.
  Game game(smallGrid());
  GameSession session;
  session.setPlayers({Player{"me", "Me", 0, true}, Player{"b", "Bo", 1}}, "me");
  session.attach(game);
  struct Case {
    std::string json;
    std::optional<std::string> by;
    bool applied;
    std::optional<std::string> author;
  };
  const std::string long41(41, 'A');
  const Case cases[] = {
      {R"({"i":0,"v":"q","m":0})", "b", true, "b"},
      {R"({"i":1,"v":"R","m":2,"p":true,"ok":true})", "gone", true, std::nullopt},
      {R"({"i":8,"v":"Z","m":0})", "b", true, "b"},
      {R"({"i":9,"v":"Z","m":0})", "b", false, {}},  // the cell count
      {R"({"i":-1,"v":"Z","m":0})", "b", false, {}},
      {R"({"i":0,"v":"Z","m":3})", "b", false, {}},
      {R"({"i":0,"v":")" + long41 + R"(","m":0})", "b", false, {}},
      {R"({"i":2,"v":"Z","m":0})", "b", false, {}},  // a block
      {R"({"i":0,"v":7,"m":0})", "b", false, {}},
      {R"({"i":0,"m":0})", "b", false, {}},
  };
  // The cases share one game and run in order. Several refused edits aim at cell 0 after "q" was
  // applied there, so the "Q" read back below also shows that none of them changed the board.
  for (const Case& c : cases) {
    auto d = doc(c.json);
    std::optional<CellEdit> edit = session._applyEdit(d->root(), c.by);
    EXPECT_EQ(edit.has_value(), c.applied) << c.json;
    if (edit) {
      EXPECT_EQ(edit->by, c.author) << c.json;
    }
  }
  EXPECT_EQ(game.fill()[0], "Q");
  EXPECT_EQ(game.fill()[8], "Z");
  EXPECT_EQ(game.marks()[1], Mark::revealed);
  // An empty value is a valid edit that clears the cell, unlike the missing value refused above.
  // It also needs no author.
  auto clear = doc(R"({"i":0,"v":"","m":0})");
  ASSERT_TRUE(session._applyEdit(clear->root(), std::nullopt));
  EXPECT_EQ(game.fill()[0], "");
}

TEST(Session, AdoptedMarkersReplaceTheBoardsAndStopAtFourHundred) {
  Game game(smallGrid());
  GameSession session;
  session.setPlayers({Player{"me", "Me", 0, true}}, "me");
  session.attach(game);
  auto one = doc(R"({"w":"1A","k":"stuck","on":true,"by":"b","i":"bo"})");
  auto applied = session._applyMarker(one->root());
  ASSERT_TRUE(applied);
  // The initial "bo" is reduced to one capital letter.
  EXPECT_EQ(applied->initial, "B");
  EXPECT_EQ(game.markers().size(), 1u);
  auto unknownWord = doc(R"({"w":"9A","k":"stuck","on":true,"by":"b"})");
  EXPECT_FALSE(session._applyMarker(unknownWord->root()));
  auto badKind = doc(R"({"w":"1A","k":"Stuck","on":true,"by":"b"})");
  EXPECT_FALSE(session._applyMarker(badKind->root()));

  // The board still holds the marker on 1A, so an empty list must remove it: adopting replaces and
  // does not merge.
  auto empty = doc("[]");
  session._adoptMarkers(empty->root());
  EXPECT_TRUE(game.markers().empty());

  // 500 entries, each a different player on 1A: only the first 400 are taken.
  std::string list = "[";
  for (int n = 0; n < 500; ++n) {
    if (n) list += ",";
    list += R"({"w":"1A","k":"idea","by":"p)" + std::to_string(n) + R"(","i":"x"})";
  }
  list += "]";
  auto many = JsonDocument::parse(list, list.size());
  session._adoptMarkers(many->root());
  ASSERT_EQ(game.markers().size(), 1u);
  // The 400 are counted inside the single entry for 1A, since markers are grouped by word.
  EXPECT_EQ(game.markers()[0].second.size(), 400u);
}

TEST(Session, AssistsAreReadWithTheirFallbacks) {
  GameSession session;
  auto d = doc(R"({"assists":true,"autocheck":true,"assistRules":{"checking":"word"}})");
  session._readAssists(d->root());
  EXPECT_TRUE(session.assistsOn);
  EXPECT_EQ(session.assistRules.checking, CheckMode::word);
  // The same session reads a second message, so values from the first must not linger. "yes" is
  // not a boolean and turns assists off. Without assistRules, autocheck set to true selects grid
  // checking in place of the earlier word mode, and autocheck() reports true even with assists
  // off.
  auto e = doc(R"({"assists":"yes","autocheck":true})");
  session._readAssists(e->root());
  EXPECT_FALSE(session.assistsOn);
  EXPECT_EQ(session.assistRules.checking, CheckMode::grid);
  EXPECT_TRUE(session.autocheck());
}
