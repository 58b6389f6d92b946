/*
 * Checks how a party's state is read from JSON, written back and queried. Small JSON builders give
 * a valid state; tests change one part of it and read it through PartyState, which refuses the
 * whole state, drops an entry or falls back to a default depending on the member. Written forms
 * are compared with literal texts and with a fixture, and the private form must read back equal.
 * Other tests cover the order in which guests take over, the checks on keys, ids, feed items and
 * team names, and the low-level JSON helpers.
 */
#include "net/party_state/party_state.hpp"
#include "net/party_state/party_json.hpp"
#include "net/party_state/party_writer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <limits>
#include <regex>

#include "net/names/name_filter.hpp"
#include "platform/crypto.hpp"
#include "platform/json.hpp"
#include "platform/json_in.hpp"

using namespace quillet;

namespace {

// Sixteen lower-case letters and digits, the form a party id must have. The key below is sixteen
// hex digits, as puzzle keys are.
constexpr std::string_view kId = "abcdefgh01234567";
constexpr std::string_view kKey = "0123456789abcdef";

// Id and rank are what a player cannot be read without. The name is an extra, and other members
// are left out so that tests can see their defaults.
Json player(std::string id, int rank) {
  return Json{{"id", std::move(id)}, {"name", "Otter"}, {"rank", rank}};
}

// A small valid state; tests change one thing in it.
Json baseState() {
  // Two players with the host first. Id, epoch, seq and roster are required, so a test that
  // damages one of them loses the whole state.
  Json roster = Json::array();
  roster.push_back(player("host1", 0));
  roster.back()["host"] = true;
  roster.push_back(player("guest1", 1));
  return Json{{"id", kId},      {"epoch", 3},       {"seq", 7},        {"team", "The Quick Owls"},
              {"mode", "wifi"}, {"phase", "lobby"}, {"roster", roster}};
}

// Goes through text rather than a tree, so the tests read the same kind of input that a peer
// sends.
std::optional<PartyState> read(const Json& json) {
  return PartyState::parseText(json.dump(), 1 << 24);
}

// For texts that a Json value cannot hold, such as repeated member names or a number written with
// an exponent.
std::optional<PartyState> readText(std::string_view text) {
  return PartyState::parseText(text, 1 << 24);
}

// Built without the reader, so nothing is checked or cleaned; all but the id and the mode keep
// their defaults.
PartyState emptyState(std::string mode) {
  PartyState s;
  s.id = std::string(kId);
  s.mode = std::move(mode);
  return s;
}

PartyPlayer member(std::string id, std::int64_t rank) {
  PartyPlayer p;
  p.id = std::move(id);
  // Taken from p.id and not from the parameter, which has been moved from by now.
  p.name = p.id.view();
  p.rank = rank;
  return p;
}

// Leaves unofficial at its default, so the reference counts as official until a test sets the
// flag.
PuzzleRef refTo(std::string_view key) {
  PuzzleRef r;
  r.feed = "f";
  r.item = "i";
  r.key = std::string(key);
  return r;
}

// Reduces players to their ids, so one comparison covers both who is in a list and in what order.
std::vector<std::string> ids(const std::vector<PartyPlayer>& players) {
  std::vector<std::string> out;
  for (const PartyPlayer& p : players) out.push_back(p.id);
  return out;
}

// Every private member is set, every list is full and every text is at its limit.
Json maximalState() {
  Json s = baseState();
  s["code"] = "ABCD1234";
  s["ask"] = true;
  s["assists"] = true;
  s["autocheck"] = true;
  s["assistRules"] = Json{{"checking", "word"}, {"allowed", Json::array({"checkWord"})}};
  Json roster = Json::array();
  // Sixteen players fill the roster, and their ids and addresses all differ, so none is dropped as
  // a repeat. Colours run from 0 to 7 and start again.
  for (int i = 0; i < 16; ++i) {
    Json p = player("player" + std::to_string(i), i);
    p["name"] = std::string(24, 'n');
    p["host"] = i == 0;
    p["color"] = i % 8;
    p["secretHash"] = std::string(64, 'a');
    p["canServe"] = true;
    p["lan"] = "192.168.1." + std::to_string(i + 1);
    p["port"] = 40000 + i;
    roster.push_back(p);
  }
  s["roster"] = roster;
  // The reference names the same key as the puzzle, as it is dropped otherwise. Its item has 2000
  // characters, the longest that is taken.
  const Json ref = {{"feed", "daily.cross"},
                    {"item", std::string(2000, 'i')},
                    {"key", kKey},
                    {"unofficial", true},
                    {"name", "Daily"}};
  s["phase"] = "puzzle";
  s["puzzle"] = Json{{"key", kKey},
                     {"title", std::string(200, 't')},
                     {"author", std::string(200, 'a')},
                     {"ref", ref},
                     {"lang", "en"}};
  Json suggest = Json::array();
  // Thirty suggestions fill the list. They share puzzle and player and differ in their ids.
  for (int i = 0; i < 30; ++i) {
    suggest.push_back(Json{{"id", "sugg" + std::to_string(i)},
                           {"key", kKey},
                           {"title", std::string(200, 'T')},
                           {"author", std::string(200, 'A')},
                           {"w", 15},
                           {"h", 15},
                           {"by", "player1"},
                           {"from", "host"}});
  }
  s["suggest"] = suggest;
  // Four screens are the most that are kept. The resume token needs the room's code beside it, or
  // it would be dropped on reading.
  s["tv"] = Json{{"screens", Json::array({"tvabcdef", "tv123456", "tvzzzzzz", "tv000000"})},
                 {"view", "party"},
                 {"music", false},
                 {"volume", 40},
                 {"track", "calm.ogg"},
                 {"answers", false},
                 {"lang", "pt-BR"},
                 {"tvRoom", Json{{"code", "ABCDEF"}, {"resume", std::string(24, 'f')}}}};
  Json history = Json::array();
  // A hundred finishes fill the history, each with the longest time taken, 365 days in seconds,
  // and the latest finishing time, 2 to the power of 52.
  for (int i = 0; i < 100; ++i) {
    history.push_back(Json{{"key", kKey},
                           {"title", std::string(200, 'h')},
                           {"seconds", 31536000},
                           {"finishedAt", 4503599627370496}});
  }
  s["history"] = history;
  Json removed = Json::array();
  // 256 entries of 64 characters are the bounds of this list in both directions.
  for (int i = 0; i < 256; ++i) removed.push_back(std::string(64, 'r'));
  s["removed"] = removed;
  return s;
}

// Texts a peer might send, each read and written again in both forms.
const std::vector<std::pair<std::string, std::string>> kAwkwardTexts = {
    {"quotes, backslashes and control characters",
     R"({"id":"abcdefgh01234567","epoch":2,"seq":3,"team":"\"Owls\" \\ of\tthe\nnight\u0001","roster":[{"id":"p1","name":"A \"b\" \\ c\u001f\u007f","rank":0,"host":true,"secretHash":"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef","lan":"::1","port":1}],"suggest":[{"id":"s","key":"0123456789abcdef","by":"p1","title":"\b\f\r\"/","author":"\u0000x"}],"history":[{"key":"0123456789abcdef","title":"\\\\","seconds":0,"finishedAt":0}],"removed":["\"","\u0002",""]})"},
    {"non-ASCII, surrogate pairs and a lone surrogate",
     R"({"id":"abcdefgh01234567","epoch":1,"seq":0,"team":"Équipe ünd 日本 \ud83e\udd89","roster":[{"id":"p1","name":"Zoë \ud800 x","rank":5},{"id":"p2","name":"\u2028\u2029\u00a0\u0085","rank":6,"connected":false}],"puzzle":{"key":"0123456789abcdef","title":"Ça va — \u00e9","author":"\udfff","ref":{"feed":"f.x_y-z","item":"ä/b?c=d&e","key":"0123456789abcdef","name":"Fëed \u0007"},"lang":"de"},"tv":{"screens":["tv1"],"view":"party","volume":0,"music":false,"answers":false,"track":"a.b_c-d","lang":"pt-BR","tvRoom":{"code":"ABC123","resume":"0123456789abcdef01234567"}},"removed":["日本","\ud800"]})"},
    {"repeated names take their last value",
     R"({"id":"zzzzzzzzzzzzzzzz","id":"abcdefgh01234567","epoch":"x","epoch":7,"seq":1,"roster":[{"id":"p1","rank":1,"rank":2,"name":"a","name":"b","host":true,"host":false}],"tv":{"volume":5,"volume":6},"phase":"puzzle","phase":"lobby"})"},
    {"numbers at and past their bounds",
     R"({"id":"abcdefgh01234567","epoch":1073741824,"seq":1099511627776,"roster":[{"id":"p1","rank":1048576,"color":7,"port":65535},{"id":"p2","rank":-0,"color":8,"port":65536},{"id":"p3","rank":1.0},{"id":"p4","rank":0,"color":1e0,"port":9223372036854775808}],"suggest":[{"id":"s","key":"0123456789abcdef","by":"p1","w":255,"h":-1}],"history":[{"key":"0123456789abcdef","seconds":31536000,"finishedAt":4503599627370496},{"key":"0123456789abcdef","seconds":1,"finishedAt":4503599627370497}],"tv":{"volume":100}})"},
    {"empty lists and values of the wrong kind",
     R"({"id":"abcdefgh01234567","epoch":1,"seq":0,"roster":[],"suggest":{},"history":"x","removed":[1,null,true,{}],"tv":[],"puzzle":7,"team":["x"],"code":5,"mode":null,"rules":"A","assists":1,"autocheck":"true","ask":false,"assistRules":{"checking":"word","checking":"grid","allowed":["revealWord","x",3],"extra":{"a":[[[]]]}}})"},
    {"unknown members nested deep and a puzzle without its ref",
     R"({"x":[[[[[[[[[[{"y":{}}]]]]]]]]]],"id":"abcdefgh01234567","epoch":1,"seq":0,"roster":[{"id":"host","rank":0,"host":true},{"id":"host","rank":1},{"id":"two","rank":2,"host":true}],"puzzle":{"key":"0123456789abcdef","ref":{"feed":"f","item":"a b","key":"0123456789abcdef"},"lang":"xx-YY"},"autocheck":true,"assistRules":{}})"},
};

// A state set by the program itself, whose texts were never cleaned: raw control
// characters, malformed UTF-8 and escapes on either side of a 16-byte boundary.
PartyState awkwardBuiltState() {
  PartyState s;
  s.id = "abcdefgh01234567";
  // The null is added as a single character, because a string literal would end at it and lose
  // what follows.
  s.team = std::string("tab\there, bell\x07, del\x7f, nul") + '\0' + "!";
  // Byte ff occurs nowhere in valid UTF-8. The mode below ends in the first byte of a two-byte
  // character, and the rules begin with a surrogate encoded as three bytes.
  s.code = "\xff";
  s.mode = "a\xc3";
  s.rules = "\xed\xa0\x80 encoded surrogate";
  s.ask = true;
  PartyPlayer p;
  // The quote is the sixteenth byte and so the last of the first 16-byte block. The newline at the
  // end falls in the middle of the third.
  p.id = std::string(15, 'a') + "\"" + std::string(20, 'b') + "\n";
  // The backslash opens the second 16-byte block and the control character opens the third, the
  // other side of the boundary from the quote in the id.
  p.name = std::string(16, 'x') + "\\" + std::string(15, 'y') + "\x1f";
  // The é takes bytes 31 and 32 counted from zero, so it lies across a boundary, and the stray
  // byte at the end opens the block at 64.
  p.secretHash = std::string(31, 'e') + "é" + std::string(31, 'f') + "\x80";
  // An empty address and port 0 are set here, where the second player has neither, so the writer
  // must tell a value that is present from none.
  p.lan = "";
  p.port = 0;
  s.roster.push_back(p);
  // The same object is changed and added again, so canServe and the other members not named here
  // carry over. Three-byte characters do not line up with 16-byte blocks.
  p.id = "日本語のテキスト、十六バイトを超える";
  p.name = std::string(17, '"');
  p.secretHash = "ok";
  p.lan.reset();
  p.port.reset();
  p.connected = false;
  s.roster.push_back(p);
  PartyPuzzle puzzle;
  puzzle.key = "k\x01";
  // JSON's only escape for this byte is the six-character form, so the text can grow sixfold when
  // written, which tries the writer's room for output.
  puzzle.title = std::string(40, '\x01');
  puzzle.author = "a\xe2\x82";
  // Key k is not the puzzle's own key. Reading would drop such a reference, but a state built in
  // the program keeps it.
  puzzle.ref = PuzzleRef{"f\"", "i\\", "k", true, "n\x1e"};
  puzzle.lang = "";
  s.puzzle = puzzle;
  s.suggestions.push_back(
      Suggestion{"", "", "\xf0\x9f\xa6\x89 owl", "\xc0\xaf", -1, 300, "\x08", ""});
  s.tv.screens = {"", "\x0c"};
  s.tv.view = "";
  s.tv.volume = -5;
  s.tv.track = "\r";
  s.tv.lang = "x";
  s.tv.roomCode = "";
  // The seconds are below zero and the time is the smallest 64-bit number, neither of which
  // reading would take.
  s.history.push_back(PartyFinish{"", "", -1, std::numeric_limits<std::int64_t>::min()});
  // Sixteen backslashes make a whole block in which each byte needs an escape. The last text has a
  // hundred plain bytes before its single control character.
  s.removed = {std::string(16, '\\'), "\xe0\x80\x80", std::string(100, 'z') + "\x01"};
  return s;
}

}  // namespace

// Id, epoch, seq and roster have no defaults. If one is missing, of the wrong kind or out of
// range, there is no state at all, unlike the members tested further down.
TEST(PartyState, RequiredKeysDecideWhetherAStateReadsAtAll) {
  struct Case {
    std::string name;
    std::string key;
    Json value;
    bool reads;
  };
  // Epochs run from 1 to 2 to the power of 30 and seq from 0 to 2 to the power of 40, both ends
  // included. An epoch written 1.0 is refused although its value is whole: the spelling decides.
  const std::vector<Case> cases = {
      {"epoch 0", "epoch", 0, false},
      {"epoch 2^30 + 1", "epoch", 1073741825, false},
      {"epoch 2^30", "epoch", 1073741824, true},
      {"epoch with a fraction", "epoch", 1.5, false},
      {"epoch written 1.0", "epoch", 1.0, false},
      {"epoch as text", "epoch", "3", false},
      {"seq -1", "seq", -1, false},
      {"seq 2^40", "seq", 1099511627776, true},
      {"seq 2^40 + 1", "seq", 1099511627777, false},
      {"id of 15 characters", "id", "abcdefgh0123456", false},
      {"id with a capital", "id", "Abcdefgh01234567", false},
      {"roster that is an object", "roster", Json::object(), false},
      {"roster that is empty", "roster", Json::array(), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Json s = baseState();
    s[c.key] = c.value;
    EXPECT_EQ(read(s).has_value(), c.reads);
  }
  // Removing a member is tried apart from giving it a bad value, since the reader could treat the
  // two differently.
  for (std::string_view key : {"id", "epoch", "seq", "roster"}) {
    SCOPED_TRACE(key);
    Json s = baseState();
    s.erase(std::string(key));
    EXPECT_FALSE(read(s));
  }
  // An exponent is no integer either, and only an object is a state.
  EXPECT_FALSE(readText(R"({"id":"abcdefgh01234567","epoch":1e0,"seq":0,"roster":[]})"));
  // Differs from the text above just in 1 for 1e0, which shows that the exponent was the reason
  // for the refusal.
  EXPECT_TRUE(readText(R"({"id":"abcdefgh01234567","epoch":1,"seq":0,"roster":[]})"));
  EXPECT_FALSE(readText(R"([{"id":"abcdefgh01234567","epoch":1,"seq":0,"roster":[]}])"));
}

TEST(PartyState, RosterIsCutBeforeItsEntriesAreRead) {
  Json twenty = baseState();
  twenty["roster"] = Json::array();
  for (int i = 0; i < 20; ++i) twenty["roster"].push_back(player("p" + std::to_string(i), i));
  auto s = read(twenty);
  ASSERT_TRUE(s);
  // Of twenty valid players the first sixteen stay and p16 to p19 are cut, without an error.
  ASSERT_EQ(s->roster.size(), 16u);
  EXPECT_EQ(s->roster.back().id, "p15");

  // Three unusable entries among the first 16 leave 13, though valid ones follow.
  twenty["roster"][2] = "not a player";
  // Entries 2, 5 and 9 now fail in three ways: not an object, an id in capitals, and no rank.
  twenty["roster"][5]["id"] = "UPPER";
  twenty["roster"][9].erase("rank");
  s = read(twenty);
  ASSERT_TRUE(s);
  // Cutting comes first: 16 entries less 3 leave 13. If bad entries were skipped before the cut,
  // p16 to p18 would move up and the roster would still have 16.
  EXPECT_EQ(s->roster.size(), 13u);
  EXPECT_EQ(s->roster.back().id, "p15");

  // The first of two equal ids stays; the first of two hosts stays host.
  Json twice = baseState();
  // Repeats an id with another rank, so the rank that is kept tells which of the two entries
  // stayed.
  twice["roster"].push_back(player("guest1", 5));
  twice["roster"].push_back(player("guest2", 6));
  twice["roster"].back()["host"] = true;
  s = read(twice);
  ASSERT_TRUE(s);
  EXPECT_EQ(ids(s->roster), (std::vector<std::string>{"host1", "guest1", "guest2"}));
  EXPECT_EQ(s->roster[1].rank, 1);
  EXPECT_EQ(s->host()->id, "host1");
  // The second player marked as host keeps its place in the roster and loses the flag, so a state
  // that was read has at most one host.
  EXPECT_FALSE(s->roster[2].host);
}

TEST(PartyState, PlayerFieldsTakeTheirDefaults) {
  struct Case {
    std::string name;
    Json patch;
    std::function<void(const PartyPlayer&)> check;
  };
  // A port out of range is dropped rather than moved to the nearest bound, and colour 8 becomes 0.
  // A long name is the exception: it is cut to 24 characters. An address must be numeric, and a
  // hash must be in lower case.
  const std::vector<Case> cases = {
      {"bare", Json::object(),
       [](const PartyPlayer& p) {
         EXPECT_TRUE(p.connected);
         EXPECT_FALSE(p.canServe);
         EXPECT_FALSE(p.host);
         EXPECT_EQ(p.port, std::nullopt);
         EXPECT_EQ(p.lan, std::nullopt);
         EXPECT_EQ(p.secretHash, "");
       }},
      {"port 0", {{"port", 0}}, [](const PartyPlayer& p) { EXPECT_EQ(p.port, std::nullopt); }},
      {"port 65536",
       {{"port", 65536}},
       [](const PartyPlayer& p) { EXPECT_EQ(p.port, std::nullopt); }},
      {"port 65535", {{"port", 65535}}, [](const PartyPlayer& p) { EXPECT_EQ(p.port, 65535); }},
      {"colour 8", {{"color", 8}}, [](const PartyPlayer& p) { EXPECT_EQ(p.color, 0); }},
      {"colour 7", {{"color", 7}}, [](const PartyPlayer& p) { EXPECT_EQ(p.color, 7); }},
      {"no name", {{"name", nullptr}}, [](const PartyPlayer& p) { EXPECT_EQ(p.name, "Player"); }},
      {"long name",
       {{"name", std::string(30, 'q')}},
       [](const PartyPlayer& p) { EXPECT_EQ(p.name, std::string(24, 'q')); }},
      {"lan address",
       {{"lan", "fe80::1"}},
       [](const PartyPlayer& p) { EXPECT_EQ(p.lan, "fe80::1"); }},
      {"lan name",
       {{"lan", "host.local"}},
       [](const PartyPlayer& p) { EXPECT_EQ(p.lan, std::nullopt); }},
      {"upper-case hash",
       {{"secretHash", std::string(64, 'A')}},
       [](const PartyPlayer& p) { EXPECT_EQ(p.secretHash, ""); }},
      {"disconnected",
       {{"connected", false}},
       [](const PartyPlayer& p) { EXPECT_FALSE(p.connected); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Json p = player("abc", 4);
    // Overwrites just the members that the patch names, so id and rank stay valid and the outcome
    // depends on the patch alone.
    p.update(c.patch);
    auto doc = JsonDocument::parse(p.dump(), 1 << 20);
    ASSERT_TRUE(doc);
    auto parsed = PartyPlayer::parse(doc->root());
    ASSERT_TRUE(parsed);
    c.check(*parsed);
  }
  // Rank has no default: below 0, above 1048576 or given as text, it costs the whole player.
  for (const Json& rank : {Json(-1), Json(1048577), Json("1")}) {
    Json p = player("abc", 0);
    p["rank"] = rank;
    auto doc = JsonDocument::parse(p.dump(), 1 << 20);
    EXPECT_FALSE(PartyPlayer::parse(doc->root())) << rank;
  }
}

TEST(PartyState, UnusableValuesTakeTheirDefaults) {
  struct Case {
    std::string name;
    Json patch;
    std::function<void(const PartyState&)> check;
  };
  // Members outside the required four cannot make a state unreadable, which the loop at the end
  // asserts for each case. Long names are cut, while entries of removed that exceed 64 characters
  // are dropped whole: of 65, a number and 64, the last stays.
  const std::vector<Case> cases = {
      {"phase with a capital",
       {{"phase", "Puzzle"}},
       [](const PartyState& s) { EXPECT_EQ(s.phase, PartyPhase::lobby); }},
      {"phase finished",
       {{"phase", "finished"}},
       [](const PartyState& s) { EXPECT_EQ(s.phase, PartyPhase::finished); }},
      {"mode in capitals",
       {{"mode", "ONLINE"}},
       [](const PartyState& s) { EXPECT_EQ(s.mode, "wifi"); }},
      {"mode online",
       {{"mode", "online"}},
       [](const PartyState& s) { EXPECT_EQ(s.mode, "online"); }},
      {"empty rules",
       {{"rules", ""}},
       [](const PartyState& s) { EXPECT_EQ(s.rules, "host-decides"); }},
      {"other rules",
       {{"rules", "first-come"}},
       [](const PartyState& s) { EXPECT_EQ(s.rules, "first-come"); }},
      {"code of 9", {{"code", "123456789"}}, [](const PartyState& s) { EXPECT_EQ(s.code, ""); }},
      {"code lower-case", {{"code", "ab12"}}, [](const PartyState& s) { EXPECT_EQ(s.code, ""); }},
      {"code", {{"code", "4821"}}, [](const PartyState& s) { EXPECT_EQ(s.code, "4821"); }},
      {"ask as text", {{"ask", "true"}}, [](const PartyState& s) { EXPECT_FALSE(s.ask); }},
      {"team a number", {{"team", 5}}, [](const PartyState& s) { EXPECT_EQ(s.team, ""); }},
      {"team too long",
       {{"team", std::string(40, 'w')}},
       [](const PartyState& s) { EXPECT_EQ(s.team, std::string(32, 'w')); }},
      {"assist rules take autocheck",
       {{"autocheck", true}, {"assistRules", Json::object()}},
       [](const PartyState& s) {
         ASSERT_TRUE(s.assistRules);
         // The empty rules name no checking of their own, so it comes from autocheck, which is
         // true here and gives grid.
         EXPECT_EQ(s.assistRules->checking, CheckMode::grid);
       }},
      {"assist rules not an object",
       {{"assistRules", "grid"}},
       [](const PartyState& s) { EXPECT_FALSE(s.assistRules); }},
      {"puzzle whose ref names another key",
       {{"puzzle",
         {{"key", kKey}, {"ref", {{"feed", "f"}, {"item", "x"}, {"key", "fedcba9876543210"}}}}}},
       [](const PartyState& s) {
         ASSERT_TRUE(s.puzzle);
         // A reference to another puzzle's key is dropped by itself, and the puzzle stays.
         EXPECT_FALSE(s.puzzle->ref);
       }},
      {"ref item with a blank",
       {{"puzzle", {{"key", kKey}, {"ref", {{"feed", "f"}, {"item", "a b"}, {"key", kKey}}}}}},
       [](const PartyState& s) { EXPECT_FALSE(s.puzzle->ref); }},
      {"ref item with a no-break space",
       {{"puzzle", {{"key", kKey}, {"ref", {{"feed", "f"}, {"item", "a\u00a0b"}, {"key", kKey}}}}}},
       [](const PartyState& s) { EXPECT_FALSE(s.puzzle->ref); }},
      {"ref item with U+0085, which is no blank there",
       {{"puzzle", {{"key", kKey}, {"ref", {{"feed", "f"}, {"item", "a\u0085b"}, {"key", kKey}}}}}},
       [](const PartyState& s) {
         // A no-break space spoils an item but U+0085 does not, so the check follows its own list
         // of blanks.
         ASSERT_TRUE(s.puzzle->ref);
         EXPECT_EQ(s.puzzle->ref->item, "a\u0085b");
       }},
      {"ref item of 2001 characters",
       {{"puzzle",
         {{"key", kKey},
          {"ref", {{"feed", "f"}, {"item", std::string(2001, 'i')}, {"key", kKey}}}}}},
       [](const PartyState& s) { EXPECT_FALSE(s.puzzle->ref); }},
      {"puzzle key in capitals",
       {{"puzzle", {{"key", "0123456789ABCDEF"}}}},
       [](const PartyState& s) { EXPECT_FALSE(s.puzzle); }},
      {"removed entries",
       {{"removed", Json::array({std::string(65, 'x'), 12, std::string(64, 'y')})}},
       [](const PartyState& s) { EXPECT_EQ(s.removed, TextList{std::string(64, 'y')}); }},
      {"suggestion without by",
       {{"suggest",
         Json::array(
             {{{"id", "s1"}, {"key", kKey}},
              {{"id", "s2"}, {"key", kKey}, {"by", "p"}, {"w", 256}, {"from", "player"}}})}},
       [](const PartyState& s) {
         // The first suggestion lacks its player and is dropped. In the second, the width 256 is
         // one past the bound and becomes 0, while the entry itself stays.
         ASSERT_EQ(s.suggestions.size(), 1u);
         EXPECT_EQ(s.suggestions[0].id, "s2");
         EXPECT_EQ(s.suggestions[0].w, 0);
         EXPECT_EQ(s.suggestions[0].from, "player");
       }},
      {"finish beyond a year",
       {{"history", Json::array({{{"key", kKey}, {"seconds", 31536001}, {"finishedAt", 0}},
                                 {{"key", kKey}, {"seconds", 5}, {"finishedAt", 9}}})}},
       [](const PartyState& s) {
         // The first finish is one second over the limit of 31536000 and goes; the valid one after
         // it is kept.
         ASSERT_EQ(s.history.size(), 1u);
         EXPECT_EQ(s.history[0].seconds, 5);
       }},
      {"tv not an object", {{"tv", 4}}, [](const PartyState& s) { EXPECT_EQ(s.tv, TvSettings{}); }},
      {"tv values",
       {{"tv",
         {{"screens", Json::array({"a", "B", "c", "d", "e", "f"})},
          {"view", "Party"},
          {"volume", 101},
          {"music", "no"},
          {"lang", "pt-br"},
          {"track", "Loud"},
          {"tvRoom", {{"code", "ABCDE"}, {"resume", std::string(24, 'a')}}}}}},
       [](const PartyState& s) {
         // The six screens are first cut to four, a, B, c and d, and then B falls out for its
         // capital. The e does not move up.
         EXPECT_EQ(s.tv.screens, (std::vector<std::string>{"a", "c", "d"}));
         EXPECT_EQ(s.tv.view, "mirror");
         // An out-of-range volume takes the default of 70 when read and is not held to the nearest
         // bound of 100.
         EXPECT_EQ(s.tv.volume, 70);
         EXPECT_TRUE(s.tv.music);
         EXPECT_EQ(s.tv.lang, "");
         EXPECT_EQ(s.tv.track, "");
         // A resume token without its room's code is dropped, as writing drops it: what
         // is read is written and read back the same.
         EXPECT_EQ(s.tv.roomCode, std::nullopt);
         EXPECT_EQ(s.tv.roomResume, std::nullopt);
         const auto back = PartyState::parseText(s.toJson(true), 1 << 20);
         ASSERT_TRUE(back);
         EXPECT_EQ(back->tv, s.tv);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Json s = baseState();
    // Replaces whole top-level members, so a patch for tv or puzzle must carry all that its case
    // needs.
    s.update(c.patch);
    auto parsed = read(s);
    ASSERT_TRUE(parsed);
    c.check(*parsed);
  }
}

TEST(PartyState, ListsAreCutToTheirBounds) {
  Json s = maximalState();
  for (const char* list : {"suggest", "history", "removed"}) {
    // The lists are already full, so five copies make 35, 105 and 261 entries, to be cut to 30,
    // 100 and 256.
    for (int i = 0; i < 5; ++i) s[list].push_back(s[list][0]);
  }
  s["tv"]["screens"].push_back("tvextra1");
  auto parsed = read(s);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->suggestions.size(), 30u);
  EXPECT_EQ(parsed->history.size(), 100u);
  EXPECT_EQ(parsed->removed.size(), 256u);
  EXPECT_EQ(parsed->tv.screens.size(), 4u);
}

// Both forms are compared as whole texts, since the order of the members is part of what is fixed.
// A new member must be added to these texts and to the fixture.
TEST(PartyState, WritesKeysInOrderAndLeavesPrivateFieldsOutOfThePublicForm) {
  Json s = baseState();
  // Gives the host all four private members while the guest has none, so one text shows both how
  // they are written and how they are left out.
  s["roster"][0].update({{"secretHash", std::string(64, '0')},
                         {"canServe", true},
                         {"lan", "10.0.0.2"},
                         {"port", 4000}});
  s["tv"] = {{"tvRoom", {{"code", "ABCDEF"}}}};
  s["removed"] = Json::array({"gone"});
  auto parsed = read(s);
  ASSERT_TRUE(parsed);
  // Both forms begin with the same text; they part inside the first player, after connected.
  const std::string head =
      R"({"id":"abcdefgh01234567","epoch":3,"seq":7,"team":"The Quick Owls","code":"","mode":"wifi","phase":"lobby","rules":"host-decides","assists":false,"autocheck":false,"roster":[)";
  // In the private form an empty hash and a false canServe are written out, while a missing
  // address or port leaves no member behind. A missing puzzle is written as null.
  EXPECT_EQ(
      parsed->toJson(true),
      head +
          R"({"id":"host1","name":"Otter","color":0,"rank":0,"host":true,"connected":true,"secretHash":"0000000000000000000000000000000000000000000000000000000000000000","canServe":true,"lan":"10.0.0.2","port":4000},)"
          R"({"id":"guest1","name":"Otter","color":0,"rank":1,"host":false,"connected":true,"secretHash":"","canServe":false}],)"
          R"("puzzle":null,"suggest":[],"tv":{"screens":[],"view":"mirror","music":true,"volume":70,"track":"","answers":true,"tvRoom":{"code":"ABCDEF"}},"history":[],"removed":["gone"]})");
  // The public form ends each player after connected and has no tvRoom and no removed list.
  EXPECT_EQ(
      parsed->toJson(false),
      head +
          R"({"id":"host1","name":"Otter","color":0,"rank":0,"host":true,"connected":true},)"
          R"({"id":"guest1","name":"Otter","color":0,"rank":1,"host":false,"connected":true}],)"
          R"("puzzle":null,"suggest":[],"tv":{"screens":[],"view":"mirror","music":true,"volume":70,"track":"","answers":true},"history":[]})");

  // The optional members of the nested records, written after the ones always written.
  PartyPuzzle puzzle;
  puzzle.key = std::string(kKey);
  puzzle.title = "T";
  puzzle.author = "A";
  puzzle.ref = refTo(kKey);
  puzzle.ref->unofficial = true;
  puzzle.ref->name = "Feed";
  // The writer puts the language down as it stands, without the checks that reading makes.
  puzzle.lang = "unknown";
  EXPECT_EQ(
      puzzle.toJson(),
      R"({"key":"0123456789abcdef","title":"T","author":"A","ref":{"feed":"f","item":"i","key":"0123456789abcdef","unofficial":true,"name":"Feed"},"lang":"unknown"})");
  parsed->ask = true;
  parsed->assistRules = AssistRules{};
  // Neither member was in the texts above, because ask was false and there were no rules. Once
  // set, they come directly after autocheck and before the roster.
  const std::string withAsk = parsed->toJson(false);
  EXPECT_NE(withAsk.find(R"("autocheck":false,"ask":true,"assistRules":{"checking":"off")"),
            std::string::npos);
}

// The bytes peers exchange: states read from awkward texts or set by the program, written
// in both forms, give exactly the lines recorded in the fixture (the maximal state's as
// SHA-256 digests).
TEST(PartyState, WrittenFormsMatchTheRecordedBytes) {
  // Opened as binary so that line ends are not translated and the comparison is one of bytes.
  std::ifstream file(std::string(QUILLET_FIXTURES_DIR) + "/party/written_forms.txt",
                     std::ios::binary);
  ASSERT_TRUE(file);
  std::vector<std::string> lines;
  // One form per line works because JSON text escapes the line breaks inside its strings.
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  const auto expect = [&](const std::string& name, const std::string& privateForm,
                          const std::string& publicForm) {
    SCOPED_TRACE(name);
    const auto at = std::find(lines.begin(), lines.end(), name);
    // An entry is three lines: the name, the private form and the public form. The check keeps
    // at[1] and at[2] inside the list when a name is missing or the fixture ends early.
    ASSERT_TRUE(at != lines.end() && lines.end() - at >= 3);
    EXPECT_EQ(privateForm, at[1]);
    EXPECT_EQ(publicForm, at[2]);
  };
  // Each form on its own, and both at once appended to what a message already holds.
  const auto expectForms = [&](const std::string& name, const PartyState& s) {
    expect(name, s.toJson(true), s.toJson(false));
    const std::string head = R"({"t":"party","state":)";
    std::string privateText = head;
    std::string publicText = "{";
    s.appendBothJson(privateText, publicText);
    // appendBothJson must add to the texts and leave what they held, so the two start with
    // different beginnings that are checked first and then cut off.
    ASSERT_EQ(privateText.substr(0, head.size()), head);
    ASSERT_EQ(publicText.substr(0, 1), "{");
    expect(name, privateText.substr(head.size()), publicText.substr(1));
  };
  for (const auto& [name, text] : kAwkwardTexts) {
    const std::optional<PartyState> parsed = readText(text);
    ASSERT_TRUE(parsed) << name;
    expectForms(name, *parsed);
    // A copy is normalised as a received state is: read again, it is the same.
    EXPECT_EQ(parsed->copy(), *parsed) << name;
  }
  // This state is not compared with its copy: its texts were not cleaned, and copying normalises
  // them.
  expectForms("built by the program", awkwardBuiltState());
  const std::optional<PartyState> maximal = read(maximalState());
  ASSERT_TRUE(maximal);
  const auto digest = [](const std::string& text) { return crypto::toHex(crypto::sha256(text)); };
  expect("maximal", digest(maximal->toJson(true)), digest(maximal->toJson(false)));
  // Begins with empty strings this time, so the large state is also tried with no text in front
  // and no room set aside.
  std::string privateText;
  std::string publicText;
  maximal->appendBothJson(privateText, publicText);
  expect("maximal", digest(privateText), digest(publicText));
}

// Member names are compared a word at a time: texts of every size up to a few words,
// differing at each place, or alike in separate buffers.
TEST(PartyJson, SameBytesFindsADifferenceAnywhere) {
  // 25 bytes are three words of eight and one byte more, so each length of remainder after a word
  // occurs.
  for (std::size_t n = 0; n <= 25; ++n) {
    std::string a(n, 'x');
    // Each place gets its own letter, a to y, so comparing the wrong places would not go unnoticed
    // as it would with equal letters.
    for (std::size_t i = 0; i < n; ++i) a[i] = static_cast<char>('a' + i);
    const std::string copy = a;
    EXPECT_TRUE(party_json::sameBytes(a, copy)) << n;
    for (std::size_t at = 0; at < n; ++at) {
      std::string b = a;
      // The underscore is not among the letters used, so the changed text differs at this one
      // place and nowhere else.
      b[at] = '_';
      EXPECT_FALSE(party_json::sameBytes(a, b)) << at << " of " << n;
    }
  }
}

// Numbers of every length, at the edges of the writer's blocks of eight digits and of
// the range.
TEST(PartyWriter, WritesIntegersAsToCharsDoes) {
  // The smallest value has no positive counterpart in 64 bits, so a writer that simply negates
  // would fail on it. The two numbers of 19 digits below the limits are not reached by the loop.
  std::vector<std::int64_t> values = {0,
                                      std::numeric_limits<std::int64_t>::max(),
                                      std::numeric_limits<std::int64_t>::min(),
                                      31536000,
                                      4503599627370496,
                                      1234567890123456789};
  // Stops at 10 to the power of 17, which keeps 10 * power and the step to the next power within
  // 64 bits.
  for (std::int64_t power = 1; power <= std::numeric_limits<std::int64_t>::max() / 10;
       power *= 10) {
    // For 1000 these are 999, 1000, 1001, 9999 and 5007: both sides of a change in length, the
    // longest row of nines, and zeros inside a number that must not be lost.
    for (const std::int64_t v : {power - 1, power, power + 1, 10 * power - 1, 5 * power + 7}) {
      values.push_back(v);
      values.push_back(-v);
    }
  }
  for (const std::int64_t v : values) {
    std::string out = "[";
    {
      // The inner braces end the writer's life before out is read, so the check does not depend on
      // when its bytes reach the string.
      party_json::Writer w(out);
      w.integer(v);
      w.put(']');
    }
    EXPECT_EQ(out, "[" + std::to_string(v) + "]") << v;
  }
}

TEST(PartyState, PrivateFormReadsBackEqual) {
  auto once = read(maximalState());
  ASSERT_TRUE(once);
  // A member lost in the first reading would be missing from both sides of the comparison below,
  // so these checks first make sure that it was read in full.
  EXPECT_EQ(once->roster.size(), 16u);
  ASSERT_TRUE(once->puzzle && once->puzzle->ref);
  EXPECT_EQ(once->tv.roomCode, "ABCDEF");
  auto twice = readText(once->toJson(true));
  ASSERT_TRUE(twice);
  EXPECT_EQ(*twice, *once);
  // A copy of a state that was read equals it, because its texts are already clean.
  EXPECT_EQ(once->copy(), *once);
  // The public form reads back as the state without its private members.
  auto shown = readText(once->toJson(false));
  ASSERT_TRUE(shown);
  // The public form lacks these members and still reads as a valid state; they come back with
  // their defaults.
  EXPECT_TRUE(shown->removed.empty());
  EXPECT_FALSE(shown->tv.roomCode);
  for (const PartyPlayer& p : shown->roster) {
    EXPECT_FALSE(p.port);
    EXPECT_FALSE(p.canServe);
  }
  EXPECT_EQ(shown->suggestions, once->suggestions);
}

TEST(PartyState, SuccessionAndHandoverLines) {
  struct Who {
    std::string id;
    int rank;
    bool canServe;
    bool connected = true;
    bool host = false;
  };
  // Adds the players in the order given, which matters because equal ranks are settled by it.
  auto stateOf = [](std::string mode, std::vector<Who> who) {
    PartyState s = emptyState(std::move(mode));
    for (const Who& w : who) {
      PartyPlayer p = member(w.id, w.rank);
      p.host = w.host;
      p.connected = w.connected;
      p.canServe = w.canServe;
      s.roster.push_back(p);
    }
    return s;
  };
  // Ranks are out of order on purpose. The host and the disconnected player have the lowest ranks,
  // so either would come first if it were not left out.
  const std::vector<Who> roster = {
      {"host", 0, true, true, true}, {"two", 2, false},  {"nine", 9, true},
      {"gone", 1, true, false},      {"five", 5, false}, {"three", 3, true}};
  // On wifi those who can serve come first, three and nine, and the others follow, two and five,
  // each group by rank. Online the rank alone decides.
  EXPECT_EQ(ids(successionLine(stateOf("wifi", roster))),
            (std::vector<std::string>{"three", "nine", "two", "five"}));
  EXPECT_EQ(ids(successionLine(stateOf("online", roster))),
            (std::vector<std::string>{"two", "three", "five", "nine"}));
  // Equal ranks keep roster order; a player canHost refuses leaves, one it has no answer for
  // stays.
  auto line = successionLine(stateOf("online", {{"b", 4, false}, {"a", 4, false}, {"c", 1, false}}),
                             [](const PartyPlayer& p) -> std::optional<bool> {
                               // Player c has the lowest rank and would lead the line, so its
                               // absence comes from this refusal. No answer is not taken as a no.
                               if (p.id == "c") return false;
                               return std::nullopt;
                             });
  EXPECT_EQ(ids(line), (std::vector<std::string>{"b", "a"}));

  PartyState s = stateOf("online", roster);
  const std::set<std::string> holders = {"five", "nine"};
  // In the lobby there is no puzzle to hold, so the set of holders has no effect on the line.
  EXPECT_EQ(ids(handoverLine(s, holders)), ids(successionLine(s)));  // lobby
  s.phase = PartyPhase::puzzle;
  s.puzzle = PartyPuzzle();
  s.puzzle->key = std::string(kKey);
  s.puzzle->ref = refTo(kKey);
  // With an official reference the holders still get no preference.
  EXPECT_EQ(ids(handoverLine(s, holders)), ids(successionLine(s)));  // an official feed
  s.puzzle->ref->unofficial = true;
  // For an unofficial puzzle the holders five and nine move to the front. Within each group the
  // order of the succession line stays.
  EXPECT_EQ(ids(handoverLine(s, holders)),
            (std::vector<std::string>{"five", "nine", "two", "three"}));
}

TEST(PartyState, NextRankAndLookups) {
  PartyState s = emptyState("wifi");
  // An empty roster starts at rank 0 and has no host; the lookup then gives a null pointer, which
  // callers must expect.
  EXPECT_EQ(s.nextRank(), 0);
  EXPECT_EQ(s.host(), nullptr);
  s.roster = {member("a", 4), member("b", 9)};
  s.roster[1].host = true;
  // The next rank is one above the highest, 9 here, and not the number of players, so gaps in the
  // ranks do no harm.
  EXPECT_EQ(s.nextRank(), 10);
  EXPECT_EQ(s.host()->id, "b");
  EXPECT_EQ(s.player("a")->rank, 4);
  EXPECT_EQ(s.player("c"), nullptr);
}

// Puzzle keys, short ids and hex texts take only their characters, each byte value being
// tried at every place of every length around their bounds.
TEST(PuzzleRef, KeysAndIdsTakeOnlyTheirCharacters) {
  // The expected classes are spelled out here, so the result does not depend on the locale or on
  // char being signed.
  const auto hex = [](int c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); };
  const auto alnum = [](int c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'); };
  for (std::size_t length = 0; length <= 18; ++length) {
    std::string text;
    // Cycles through digits and the letters a, c and f, so the unchanged text passes all three
    // character checks and just its length decides.
    for (std::size_t i = 0; i < length; ++i) text += "0a9f5c"[i % 6];
    EXPECT_EQ(puzzle_ref::isPuzzleKey(text), length == 16) << text;
    EXPECT_EQ(puzzle_ref::isShortId(text), length >= 1 && length <= 16) << text;
    // Hex texts have no length rule of their own, and the empty text passes. A caller that needs
    // 64 digits must check the length itself.
    EXPECT_TRUE(puzzle_ref::isLowerHex(text)) << text;
    for (std::size_t at = 0; at < length; ++at) {
      for (int byte = 0; byte < 256; ++byte) {
        std::string changed = text;
        changed[at] = static_cast<char>(byte);
        // Changes one byte at a time, so the outcome depends on that byte and the length alone. An
        // upper-case hex digit is refused like other foreign bytes.
        ASSERT_EQ(puzzle_ref::isPuzzleKey(changed), length == 16 && hex(byte))
            << "byte " << byte << " at " << at << " of " << length;
        ASSERT_EQ(puzzle_ref::isShortId(changed), length <= 16 && alnum(byte))
            << "byte " << byte << " at " << at << " of " << length;
        ASSERT_EQ(puzzle_ref::isLowerHex(changed), hex(byte))
            << "byte " << byte << " at " << at << " of " << length;
      }
    }
  }
}

// A feed item's reference refuses a control character or a blank at any place, in the
// words of eight bytes that plain references are checked in and in the bytes after them,
// and takes every other character.
TEST(PuzzleRef, FeedItemRefusesControlsAndBlanksAnywhere) {
  // The null is built as a string of one character, since the literal would be taken for an empty
  // text. The last three are blanks of two or three bytes in UTF-8.
  const std::string refused[] = {" ",      "\t",     "\n",    std::string(1, '\0'), "\x01", "\x1f",
                                 "\u00a0", "\u2028", "\u3000"};
  // The delete character and U+0085 are taken although both are control characters in Unicode;
  // just the range below the blank is refused.
  const std::string taken[] = {"\x7f", "\u0085", "\u00e9", "\u65e5", "\U0001F989", "~"};
  for (std::size_t length = 1; length <= 40; ++length) {
    std::string plain;
    for (std::size_t i = 0; i < length; ++i) plain += "ab/?=&%Z09-_~!"[i % 14];
    ASSERT_TRUE(puzzle_ref::isFeedItem(plain)) << plain;
    for (std::size_t at = 0; at < length; ++at) {
      for (const std::string& bad : refused) {
        std::string item = plain;
        // One byte gives way to as many as three, so the text after it shifts and a multi-byte
        // blank also falls across the edge of two words.
        item.replace(at, 1, bad);
        ASSERT_FALSE(puzzle_ref::isFeedItem(item)) << "at " << at << " of " << length;
      }
      for (const std::string& good : taken) {
        std::string item = plain;
        item.replace(at, 1, good);
        ASSERT_TRUE(puzzle_ref::isFeedItem(item)) << "at " << at << " of " << length;
      }
    }
  }
  EXPECT_FALSE(puzzle_ref::isFeedItem(""));
  EXPECT_TRUE(puzzle_ref::isFeedItem(std::string(2000, 'i')));
  EXPECT_FALSE(puzzle_ref::isFeedItem(std::string(2001, 'i')));
  std::string accented;
  for (int i = 0; i < 2000; ++i) accented += "\u00e9";
  // The bound of 2000 counts characters: this text has 4000 bytes and is taken, and one more
  // letter is too many.
  EXPECT_TRUE(puzzle_ref::isFeedItem(accented));
  EXPECT_FALSE(puzzle_ref::isFeedItem(accented + "i"));
}

TEST(PartyState, TeamNamesAreCheckedAndCleaned) {
  struct Case {
    std::string name;
    std::optional<std::string> problem;
  };
  // Blanks at the ends are removed before counting, so 32 letters with four blanks around them
  // pass and 33 letters do not.
  const std::vector<Case> cases = {
      {"  " + std::string(32, 'x') + "  ", std::nullopt},
      {std::string(33, 'x'), "Keep it to 32 characters."},
      {"The Sh1tty Owls", "Try another name."},
      {"The Quick Owls", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(party_state::teamNameProblem(c.name), c.problem);
  }
  // Takes JSON rather than a plain name, so a value that is not text can be tried as well.
  auto cleanOf = [](std::string_view text) {
    auto doc = JsonDocument::parse(text, 1024);
    return party_state::cleanTeamName(doc->root());
  };
  // A value that is not text and a name of blanks both give an empty team, not a replacement name.
  EXPECT_EQ(cleanOf("7"), "");
  EXPECT_EQ(cleanOf(R"("   ")"), "");
  EXPECT_EQ(cleanOf(R"(" The  Quick Owls ")"), "The Quick Owls");
  const std::string replaced = cleanOf(R"("Shit Crew")");
  // The replacement depends on the refused name alone: the same input gives the same team again.
  EXPECT_EQ(replaced, cleanOf(R"("Shit Crew")"));
  EXPECT_TRUE(std::regex_match(replaced, std::regex("(The|Team) [A-Z][a-z]+ [A-Z][a-z]+")))
      << replaced;
}

TEST(PartyState, IdsAndSecrets) {
  const std::string id = party_state::randomPartyId();
  EXPECT_TRUE(std::regex_match(id, std::regex("[a-z0-9]{16}"))) << id;
  // Two ids in a row must differ, which a fixed or reseeded generator would fail.
  EXPECT_NE(party_state::randomPartyId(), id);
  const std::string secret = party_state::newRejoinSecret();
  EXPECT_TRUE(std::regex_match(secret, std::regex("[0-9a-f]{64}"))) << secret;
  // This is the well-known SHA-256 example for abc, so the hash is plain, without a salt. Rosters
  // carry it as 64 lower-case digits.
  EXPECT_EQ(party_state::secretHash("abc"),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(party_state::secretHash(secret).size(), 64u);
}

TEST(PartyState, MembersReadInAnyOrderAndARepeatedNameTakesItsLastValue) {
  // Members in reverse order, a repeated name and one that is not the state's.
  const auto s = readText(
      R"({"roster":[{"port":4000,"rank":9,"name":"Ann","other":1,"name":"Bea","id":"p1"},)"
      R"({"rank":1,"id":"p2","rank":"one"},{"id":"p3","rank":"one","rank":3}],)"
      R"("seq":2,"epoch":0,"id":"abcdefgh01234567","epoch":7,)"
      R"("tv":{"volume":5,"tvRoom":{"resume":"x","code":"ABCDEF","resume":"0123456789abcdef01234567"},"volume":9}})");
  ASSERT_TRUE(s);
  // Epoch 0 would make the state unreadable, so reading at all shows that bounds are applied to
  // the last value and not to each one on the way.
  EXPECT_EQ(s->epoch, 7);
  EXPECT_EQ(s->seq, 2);
  // The entry p2 has a good rank followed by a bad one and is dropped, while p3 has them the other
  // way round and stays. An earlier good value is no fallback.
  ASSERT_EQ(ids(s->roster), (std::vector<std::string>{"p1", "p3"}));
  EXPECT_EQ(s->roster[0].name, "Bea");
  EXPECT_EQ(s->roster[0].rank, 9);
  EXPECT_EQ(s->roster[0].port, 4000);
  EXPECT_EQ(s->roster[1].rank, 3);
  EXPECT_EQ(s->tv.volume, 9);
  EXPECT_EQ(s->tv.roomCode, "ABCDEF");
  // The token comes before and after the code in the text, so the rule that ties it to the code
  // cannot depend on the order in which they arrive.
  EXPECT_EQ(s->tv.roomResume, "0123456789abcdef01234567");
  // A state that is a member of a message reads the same through the message's tree.
  const auto message = JsonDocument::parse(R"({"state":{"epoch":0,"id":"abcdefgh01234567",)"
                                           R"("epoch":3,"seq":0,"roster":[]}})",
                                           1 << 20);
  ASSERT_TRUE(message);
  // Reads from a parsed tree and not from text, and the repeated epoch must come out the same way
  // there: 3, not the unusable 0.
  const auto inMessage = PartyState::parse(message->root()["state"]);
  ASSERT_TRUE(inMessage);
  EXPECT_EQ(inMessage->epoch, 3);
}
