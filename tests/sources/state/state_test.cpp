#include "sources/state/state.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "game/model/local_time.hpp"
#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"
#include "l10n/message_codes.hpp"
#include "platform/files.hpp"
#include "platform/json.hpp"
#include "platform/json_in.hpp"
#include "platform/text.hpp"
#include "support/scoped_env.hpp"
#include "support/state_folder.hpp"

using namespace quillet;
namespace fs = std::filesystem;

namespace {

SourcesState stateOf(const std::string& json) {
  auto document = JsonDocument::parse(json, 64 << 20);
  EXPECT_TRUE(document.has_value()) << json;
  return SourcesState::fromJson(document->root());
}

Json written(SourcesState& state) {
  return Json::parse(state.toJson().dump());
}

std::string feed(const std::string& id, const std::string& extra = "") {
  return R"({"id":")" + id + R"(","name":"Feed )" + id + R"(","kind":"rss","url":"https://)" + id +
         R"(.example/feed.xml")" + (extra.empty() ? "" : "," + extra) + "}";
}

std::vector<std::string> ids(const std::vector<PuzzleSource>& sources) {
  std::vector<std::string> out;
  for (const auto& s : sources) out.push_back(s.id);
  return out;
}

class SourcesStateTest : public testing_support::StateFolderTest {
 protected:
  void TearDown() override {
    withdrawnNow() = Withdrawn();
    StateFolderTest::TearDown();
  }
  fs::path file() const { return dir / "sources.json"; }
  void write(const std::string& text) { std::ofstream(file(), std::ios::binary) << text; }
  std::vector<fs::path> folder() const {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename());
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(SourcesStateTest, NoFileGivesTheDefaultsAndTheBuiltInDirectory) {
  auto state = SourcesState::live();
  EXPECT_EQ(SourcesState::file(), file());
  ASSERT_EQ(state->categories().size(), 2u);
  EXPECT_EQ(state->categories()[0].id, "makers");
  EXPECT_EQ(state->categories()[1].id, "kids");
  EXPECT_TRUE(state->listed().empty());
  // A fresh state is not migrated: nothing is followed until the user chooses.
  EXPECT_TRUE(state->all().empty());
  state->save();
  const Json json = Json::parse(*files::readText(file()));
  EXPECT_EQ(json["version"], 2);
  EXPECT_TRUE(json["catalog"].is_null());
  EXPECT_TRUE(json["directory"].is_null());
  EXPECT_FALSE(json.contains("unofficial"));
  EXPECT_EQ(SourcesState::live(), state);
}

TEST_F(SourcesStateTest, MigrationOfOldFiles) {
  const std::string catalog = R"("catalog":[)" + feed("quillet-starter") + "," +
                              feed("quillet-makers") + "," + feed("a") + "]";
  struct Case {
    std::string json;
    bool makersAdded;
    std::vector<std::string> listed;
  } cases[] = {
      // No version and no state for the makers feed: it moves to the followed directory.
      {"{" + catalog + R"(,"states":{"quillet-starter":{"on":true}}})", true, {"a"}},
      // The user had turned it off: it is only removed from the featured list.
      {"{" + catalog + R"(,"states":{"quillet-makers":{"on":false}}})", false, {"a"}},
      {"{" + catalog + R"(,"version":"2"})", true, {"a"}},
      {"{" + catalog + R"(,"version":1})", true, {"a"}},
      // The current format is not migrated; the makers feed is still not featured.
      {"{" + catalog + R"(,"version":2})", false, {"a"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    SourcesState state = stateOf(c.json);
    EXPECT_FALSE(state.states.contains("quillet-starter"));
    EXPECT_EQ(state.added.contains("quillet-makers"), c.makersAdded);
    if (c.makersAdded) {
      EXPECT_EQ(state.of("quillet-makers").on, true);
      EXPECT_EQ(ids(state.fromDirectory()), std::vector<std::string>{"quillet-makers"});
    }
    EXPECT_EQ(ids(state.listed()), c.listed);
    EXPECT_EQ(written(state)["version"], 2);
  }
}

TEST_F(SourcesStateTest, ReadingDropsBadEntriesOneByOne) {
  std::string told;
  for (int i = 0; i < 600; ++i) told += (i ? "," : "") + ("\"t" + std::to_string(i) + "\"");
  SourcesState state = stateOf(R"({"version":2,
    "states":{
      "good":{"on":true,"keep":"newest:30","bell":true,"seen":["a",3,"b"],
              "files":{"Sources/G/x.puz":"2024-03-05T06:00:00.000","bad":"never","n":20240305},
              "links":{"l1":"p1","l2":{"deep":[1,2,3]}},
              "keys":["0123456789abcdef","0123456789ABCDEF","short",7],
              "items":{"0123456789abcdef":"https://g.example/1.puz","fedcba9876543210":")" +
                               std::string(2001, 'x') + R"(","nothex":"x"},
              "missing":["2024-03-05","5 March",4],
              "lastChecked":"2024-03-05 07:00","lastError":5,"lastKey":"0123456789abcdef"},
      "shapeless":[1,2],
      "ruled":{"keep":"newest:50","on":"yes"}},
    "custom":[)" + feed("c1") + R"(,{"id":"broken"},)" +
                               feed("c2") + R"(],
    "added":[)" + feed("d1") + "," +
                               feed("d2") + "," + feed("d1", R"("by":"later")") + R"(],
    "withdrawnTold":[)" + told +
                               R"(],
    "pages":{"0123456789abcdef":"https://page.example/p","0123456789ABCDEF":"https://x.example/",
             "1111111111111111":"ftp://x.example/","2222222222222222":7},
    "lastAutoCheck":"soon"})");

  ASSERT_EQ(state.states.size(), 3u);
  const SourceState& good = *state.find("good");
  EXPECT_EQ(good.on, true);
  EXPECT_EQ(good.keep.rule(), "newest:30");
  EXPECT_TRUE(good.bell);
  EXPECT_EQ(good.seen, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(good.files.size(), 1u);
  EXPECT_TRUE(good.files.contains("Sources/G/x.puz"));
  EXPECT_EQ(good.links.size(), 1u);
  EXPECT_EQ(good.keys.items(), std::vector<std::string>{"0123456789abcdef"});
  EXPECT_EQ(good.items.size(), 1u);
  EXPECT_EQ(good.missing.items(), std::vector<std::string>{"2024-03-05"});
  EXPECT_TRUE(good.lastChecked.has_value());
  EXPECT_FALSE(good.lastError.has_value());
  EXPECT_EQ(good.lastKey, "0123456789abcdef");
  EXPECT_EQ(*state.find("shapeless"), SourceState());
  EXPECT_EQ(state.find("ruled")->keep.rule(), "all");
  EXPECT_FALSE(state.find("ruled")->on.has_value());

  EXPECT_EQ(ids(state.custom), (std::vector<std::string>{"c1", "c2"}));
  EXPECT_EQ(state.added.size(), 2u);
  EXPECT_EQ(state.added.items()[0].first, "d1");
  EXPECT_EQ(state.added.items()[0].second.by, "later");
  EXPECT_EQ(state.withdrawnTold.size(), 500u);
  EXPECT_EQ(state.pages.size(), 1u);
  EXPECT_FALSE(state.lastAutoCheck.has_value());

  // What was read is written again and reads back the same.
  SourcesState again = stateOf(state.toJson().dump());
  EXPECT_EQ(again.states, state.states);
  EXPECT_EQ(again.custom, state.custom);
  EXPECT_EQ(again.added, state.added);
  EXPECT_EQ(again.withdrawnTold, state.withdrawnTold);
  EXPECT_EQ(again.pages, state.pages);
}

TEST_F(SourcesStateTest, WrittenFormOfAFeedState) {
  SourcesState state;
  SourceState& s = state.of("f");
  s.markSeen("https://f.example/1.puz");
  s.addKey("0123456789abcdef", "2024-03-05");
  EXPECT_EQ(written(state)["states"]["f"].dump(),
            R"({"on":null,"keep":"all","seen":["https://f.example/1.puz"],"files":{},"links":{},)"
            R"("keys":["0123456789abcdef"],"items":{"0123456789abcdef":"2024-03-05"},)"
            R"("lastChecked":null,"lastError":null,"lastKey":null})");
}

TEST_F(SourcesStateTest, PerFeedListsStayWithinTheirCaps) {
  SourceState s;
  for (int i = 0; i < 3001; ++i) s.markSeen("l" + std::to_string(i));
  s.markSeen("l3000");
  ASSERT_EQ(s.seen.size(), 3000u);
  EXPECT_EQ(s.seen.front(), "l1");
  EXPECT_EQ(s.seen.back(), "l3000");

  char key[17];
  for (int i = 0; i < 20'001; ++i) {
    std::snprintf(key, sizeof key, "%016x", i);
    s.addKey(key, "item");
  }
  EXPECT_EQ(s.keys.size(), 20'000u);
  EXPECT_FALSE(s.keys.contains("0000000000000000"));
  EXPECT_EQ(s.items.size(), 20'000u);
  EXPECT_FALSE(s.items.contains("0000000000000000"));
  s.addKey("ffffffffffffffff", std::string(2001, 'x'));
  EXPECT_TRUE(s.keys.contains("ffffffffffffffff"));
  EXPECT_FALSE(s.items.contains("ffffffffffffffff"));

  for (int i = 0; i < 5001; ++i) s.markMissing("day" + std::to_string(i));
  EXPECT_EQ(s.missing.size(), 5000u);
  EXPECT_FALSE(s.missing.contains("day0"));

  SourcesState state;
  state.rememberPage("0123456789abcdef", "https://one.example/");
  state.rememberPage("1123456789abcdef", "https://two.example/");
  state.rememberPage("0123456789abcdef", "https://three.example/");
  state.rememberPage("2123456789abcdef", "https://" + std::string(2000, 'x'));
  ASSERT_EQ(state.pages.size(), 2u);
  EXPECT_EQ(state.pages.items().back(),
            (std::pair<std::string, std::string>{"0123456789abcdef", "https://three.example/"}));
}

TEST_F(SourcesStateTest, RetentionRulesAndLabels) {
  const AppLocalizations& t = L10n::current();
  struct Case {
    std::string text;
    std::string rule;
    std::optional<int> newest;
    std::string label;
  } cases[] = {
      {"newest:30", "newest:30", 30, t.feedsKeepNewest(30)},
      {"newest:50", "all", std::nullopt, t.feedsKeepAll()},
      {"days:7", "days:7", std::nullopt, t.feedsKeepWeek()},
      {"days:90", "days:90", std::nullopt, t.feedsKeepThreeMonths()},
      {"finished", "finished", std::nullopt, t.feedsKeepFinished()},
      {"", "all", std::nullopt, t.feedsKeepAll()},
  };
  for (const auto& c : cases) {
    Retention r = Retention::parse(c.text);
    EXPECT_EQ(r.rule(), c.rule) << c.text;
    EXPECT_EQ(r.newest(), c.newest) << c.text;
    EXPECT_EQ(r.label(t), c.label) << c.text;
  }
  EXPECT_EQ(Retention::parse(JsonDocument::parse("30", 8)->root()).rule(), "all");
}

SiteCatalog catalogOf(const std::string& json) {
  return *parseCatalog(json);
}

TEST_F(SourcesStateTest, CataloguesWithdrawnFeedsAndTheNotice) {
  SourcesState state;
  state.addFromDirectory(*PuzzleSource::fromJson(JsonDocument::parse(feed("d1"), 1024)->root()));
  state.custom.push_back(*PuzzleSource::fromJson(JsonDocument::parse(feed("c1"), 1024)->root()));
  const std::string directory = R"("directory":[{"id":"cat","name":"Cat","sources":[)" +
                                feed("d1", R"("by":"fresh")") + "," + feed("d2") + "]}]";
  const auto now = std::chrono::system_clock::now();

  state.applyCatalog(catalogOf(R"({"sources":[)" + feed("f1") + "," + feed("d2") + "]," +
                               directory + R"(,"withdrawn":[{"id":"c1"},{"host":"d1.example"}]})"),
                     now);
  EXPECT_EQ(state.catalogAt, now);
  EXPECT_TRUE(withdrawnNow().hasId("c1"));
  EXPECT_EQ(ids(state.listed()), (std::vector<std::string>{"f1", "d2"}));
  EXPECT_EQ(ids(state.categories()[0].sources), std::vector<std::string>{"d2"});
  EXPECT_EQ(ids(state.withdrawnUntold()), (std::vector<std::string>{"d1", "c1"}));
  EXPECT_TRUE(state.fromDirectory().empty());
  state.withdrawnTold.insert("d1");
  state.withdrawnTold.insert("c1");
  EXPECT_TRUE(state.withdrawnUntold().empty());

  // A catalogue without a withdrawn list keeps the list and what the user was told.
  state.applyCatalog(catalogOf(R"({"sources":[)" + feed("f1") + "]," + directory + "}"), now);
  EXPECT_EQ(state.withdrawnTold.size(), 2u);
  EXPECT_TRUE(state.isWithdrawn(state.custom[0]));

  // d1 comes back: it leaves the told list, follows the catalogue's description, and is
  // announced again when it is withdrawn once more.
  state.applyCatalog(catalogOf(R"({"sources":[],)" + directory + R"(,"withdrawn":[{"id":"c1"}]})"),
                     now);
  EXPECT_EQ(state.withdrawnTold.items(), std::vector<std::string>{"c1"});
  ASSERT_EQ(ids(state.fromDirectory()), std::vector<std::string>{"d1"});
  EXPECT_EQ(state.fromDirectory()[0].by, "fresh");
  EXPECT_EQ(ids(state.all()), std::vector<std::string>{"d1"});
  written(state);
  EXPECT_EQ(state.added.find("d1")->by, "fresh");  // the save refreshed the stored copy
  state.applyCatalog(
      catalogOf(R"({"sources":[],)" + directory + R"(,"withdrawn":[{"id":"c1"},{"id":"d1"}]})"),
      now);
  EXPECT_EQ(ids(state.withdrawnUntold()), std::vector<std::string>{"d1"});
}

TEST_F(SourcesStateTest, FollowingAndQuestions) {
  SourcesState state =
      stateOf(R"({"version":2,"catalog":[)" + feed("f1", R"("assists":"none")") +
              R"(],"directory":[{"id":"c","name":"C","sources":[)" + feed("f1") + "," + feed("d1") +
              R"(]}],"unofficial":[)" + feed("u1", R"("assists":"none")") + "]}");
  PuzzleSource d1 = *state.inDirectory("d1");
  state.addFromDirectory(d1);
  EXPECT_EQ(state.of("d1").on, true);
  // A directory feed the catalogue also features is not listed twice but stays added.
  state.addFromDirectory(*state.inDirectory("f1"));
  EXPECT_EQ(ids(state.all()), (std::vector<std::string>{"f1", "d1"}));
  EXPECT_TRUE(state.added.contains("f1"));

  EXPECT_TRUE(state.offersNoAssists({"f1"}));
  EXPECT_TRUE(state.offersNoAssists({"x", "u1"}));
  EXPECT_FALSE(state.offersNoAssists({"d1"}));

  state.removeFromDirectory("d1");
  EXPECT_FALSE(state.added.contains("d1"));
  EXPECT_FALSE(state.states.contains("d1"));
}

TEST_F(SourcesStateTest, SavesGoThroughTheAtomicWriteAndReadBack) {
  auto state = SourcesState::load();
  state->of("f").addKey("0123456789abcdef", "https://f.example/1.puz");
  state->lastAutoCheck = local_time::parseIso("2024-03-05T06:07:08.123");
  state->save();
  EXPECT_EQ(folder(), std::vector<fs::path>{"sources.json"});  // no temporary left behind
  auto again = SourcesState::load();
  EXPECT_EQ(again->states, state->states);
  EXPECT_EQ(again->lastAutoCheck, state->lastAutoCheck);
}

TEST_F(SourcesStateTest, TheSavedTextIsTheStatesJson) {
  // The per-feed states are written straight into the file: the text must read as the
  // same JSON that toJson gives, whatever the strings hold.
  SourcesState state = stateOf(R"({"version":2,"catalog":[)" + feed("f1") + "]}");
  const std::string odd = "q\"b\\s/\b\f\n\r\t\x01\x1f\x7f é ✓ 𝄞 \xff";
  SourceState& s = state.of("feed \"one\"\n");
  s.on = false;
  s.bell = true;
  s.markSeen(odd);
  s.files.set(odd, *local_time::parseIso("2024-03-05T06:07:08.000250"));
  s.links.set(odd, odd);
  s.addKey("0123456789abcdef", odd);
  s.markMissing("2024-03-05");
  s.lastChecked = local_time::parseIso("2024-03-05T06:00:00");
  s.lastError = Message::text(odd);
  state.of("plain");
  state.of(odd).lastKey = "k";
  state.saveTo(file());
  auto asWritten = [](SourcesState& st) {
    return Json::parse(st.toJson().dump(-1, ' ', false, Json::error_handler_t::replace));
  };
  EXPECT_EQ(Json::parse(*files::readText(file())), asWritten(state));
  SourcesState empty;
  empty.saveTo(file());
  EXPECT_EQ(Json::parse(*files::readText(file())), asWritten(empty));
}

// The stored format stays byte for byte: a file as earlier builds wrote it, spread over
// lines, saves to the pinned compact text (times as local times of the zone in force, odd
// strings escaped as before), and that text loads and saves to itself.
TEST_F(SourcesStateTest, StoredFilesSaveToThePinnedBytes) {
  std::optional<testing_support::ScopedEnv> tz(std::in_place, "TZ", "Europe/Berlin");
  ::tzset();
  const fs::path fixtures = fs::path(QUILLET_FIXTURES_DIR) / "feed_state";
  const std::optional<std::string> pinned = files::readText(fixtures / "saved.json");
  ASSERT_TRUE(pinned.has_value());
  for (const char* source : {"older.json", "saved.json"}) {
    SCOPED_TRACE(source);
    auto state = SourcesState::load(fixtures / source);
    ASSERT_EQ(state->states.size(), 3u);
    state->saveTo(file());
    EXPECT_EQ(files::readText(file()), pinned);
  }
  tz.reset();
  ::tzset();
}

namespace {

// Texts that try the string writer: every byte that needs an escape, quotes and
// backslashes alone and in runs, letters beyond ASCII (U+2028 and U+2029 among them, which
// JSON leaves as they are), malformed UTF-8, and texts long enough to cross the writer's
// blocks and the parts a save hands to the file one by one.
std::vector<std::string> awkwardTexts() {
  std::vector<std::string> out = {
      "",
      "\"",
      "\\",
      "/",
      "\x7f",
      "q\"b\\s/ é ✓ 𝄞",
      std::string(17, '"'),
      std::string(33, '\\'),
      "\xe2\x80\xa8 line \xe2\x80\xa9 paragraph",
      "\xff",
      "cut \xc3",
      "\xed\xa0\x80 surrogate",
      "\xc0\xaf overlong",
      "\xf4\x90\x80\x80 beyond",
      std::string(40, 'a') + "é" + std::string(40, 'b') + "\xe2\x82 cut after a block",
      std::string(47, 'x') + '\n',
      std::string(70'000, 'p') + "\x01" + "é",
      std::string(300'000, '"'),  // six hundred kilobytes written: more than a part
  };
  for (int byte = 0; byte < 0x20; ++byte) {
    out.push_back("byte " + std::to_string(byte) + " " + static_cast<char>(byte) +
                  " in a text longer than a block");
  }
  return out;
}

// Moments that try the time texts: before 1970 (a negative fraction), the ends of 32-bit
// times, leap days, both ends of summer time in Europe, fractions down to nanoseconds
// (cut, not rounded) and the ends of what the clock's nanoseconds hold (1677 to 2262).
std::vector<StateTime> awkwardTimes() {
  using namespace std::chrono;
  const auto at = [](year_month_day day, hours h, minutes m, seconds s, nanoseconds ns) {
    return time_point_cast<system_clock::duration>(sys_days(day) + h + m + s + ns);
  };
  return {
      at(1969y / 12 / 31, 23h, 59min, 59s, 999'999'000ns),
      at(1969y / 12 / 31, 23h, 59min, 59s, 999'999'500ns),
      at(1901y / 12 / 13, 20h, 45min, 52s, 0ns),
      at(1900y / 1 / 1, 0h, 0min, 0s, 0ns),
      at(1970y / 1 / 1, 0h, 0min, 0s, 0ns),
      at(2038y / 1 / 19, 3h, 14min, 7s, 0ns),
      at(2038y / 1 / 19, 3h, 14min, 8s, 1'000ns),
      at(2000y / 2 / 29, 12h, 0min, 0s, 500'000'000ns),
      at(2024y / 2 / 29, 23h, 59min, 59s, 999'000'000ns),
      at(2100y / 3 / 1, 0h, 0min, 0s, 250'000ns),
      at(2024y / 3 / 31, 0h, 59min, 59s, 0ns),
      at(2024y / 3 / 31, 1h, 0min, 0s, 0ns),
      at(2024y / 10 / 27, 0h, 30min, 0s, 0ns),
      at(2024y / 10 / 27, 1h, 30min, 0s, 0ns),
      at(2024y / 5 / 5, 5h, 5min, 5s, 999ns),
      at(1700y / 3 / 1, 0h, 0min, 0s, 0ns),
      at(2262y / 1 / 1, 10h, 0min, 0s, 123'456'789ns),
  };
}

// Where `text` first differs from `expected`, with a little of both around it; nothing
// when they are the same (the texts are too long to print whole).
std::string firstDifference(const std::optional<std::string>& text, const std::string& expected) {
  if (!text) return "no text";
  if (*text == expected) return "";
  std::size_t at = 0;
  while (at < text->size() && at < expected.size() && (*text)[at] == expected[at]) ++at;
  const std::size_t from = at < 40 ? 0 : at - 40;
  return "at " + std::to_string(at) + ": " + text->substr(from, 80) +
         "\nexpected: " + expected.substr(from, 80);
}

}  // namespace

// The per-feed states are written straight into the file: their bytes must be the ones the
// JSON value writes (with malformed UTF-8 mended first, as the string writer mends it), in
// zones with summer time (changes of an hour and of half an hour) and with an offset of
// half an hour, with times on both sides of the clocks' changes. A small
// file saved after a large one holds nothing of it; a saved file loads and saves to itself.
TEST_F(SourcesStateTest, SavedBytesAreTheJsonValuesBytesForAwkwardValues) {
  const std::vector<std::string> texts = awkwardTexts();
  const std::vector<StateTime> times = awkwardTimes();
  // The same state from the texts as given and from the texts mended.
  const auto build = [&](bool mend) {
    const auto form = [&](const std::string& t) {
      return mend ? text::toUtf8(text::codePoints(t)) : t;
    };
    SourcesState state;
    for (std::size_t i = 0; i < texts.size(); ++i) {
      SourceState& feed = state.of(form(texts[i]));
      feed.on = i % 3 == 0 ? std::nullopt : std::optional<bool>(i % 3 == 1);
      feed.bell = i % 2 == 0;
      feed.lastChecked = times[i % times.size()];
      feed.lastError = Message::text(form(texts[(i + 1) % texts.size()]));
      if (i % 4 == 0) feed.lastKey = form(texts[(i + 2) % texts.size()]);
    }
    SourceState& lists = state.of("lists");
    for (std::size_t i = 0; i < texts.size(); ++i) {
      char key[17];
      std::snprintf(key, sizeof key, "%016zx", i);
      lists.seen.push_back(form(texts[i]));
      lists.files.set(form(texts[i]), times[i % times.size()]);
      lists.links.set(form(texts[i]), form(texts[texts.size() - 1 - i]));
      lists.keys.insert(key);
      if (texts[i].size() <= 2000) lists.items.set(key, form(texts[i]));  // longer: not read
      lists.missing.insert("2024-02-" + std::to_string(10 + i));
    }
    for (std::size_t i = 0; i < times.size(); ++i) {
      lists.files.set("time " + std::to_string(i), times[i]);
    }
    // A file a day over eight years, across every change of the clocks in them, newest
    // first as a feed's list runs after years of checks.
    SourceState& daily = state.of("daily");
    const auto start = std::chrono::sys_days(std::chrono::year(2026) / 1 / 1);
    for (int i = 0; i < 8 * 366; ++i) {
      daily.files.set("day " + std::to_string(i),
                      std::chrono::time_point_cast<StateTime::duration>(
                          start - std::chrono::minutes(1437 * i + 7) +
                          std::chrono::microseconds(i % 3 ? 0 : 1000 * i)));
    }
    // Enough short entries to be handed to the file in many parts.
    SourceState& many = state.of("many");
    for (int i = 0; i < 20'000; ++i) {
      many.links.set("https://many.example/" + std::to_string(i) + ".puz",
                     "Sources/Many/" + std::to_string(i) + (i % 97 ? ".puz" : "\t\".puz"));
    }
    return state;
  };
  SourcesState state = build(false);
  SourcesState mended = build(true);
  const fs::path again = dir / "again.json";
  for (const char* zone :
       {"UTC", "Europe/Berlin", "America/New_York", "America/St_Johns", "Australia/Lord_Howe"}) {
    SCOPED_TRACE(zone);
    testing_support::ScopedEnv tz("TZ", zone);
    ::tzset();
    const std::string expected =
        mended.toJson().dump(-1, ' ', false, Json::error_handler_t::replace);
    state.saveTo(file());
    EXPECT_EQ(firstDifference(files::readText(file()), expected), "");

    SourcesState small;
    small.of("small").markSeen("\"");
    small.saveTo(file());
    EXPECT_EQ(files::readText(file()),
              small.toJson().dump(-1, ' ', false, Json::error_handler_t::replace));

    state.saveTo(file());
    SourcesState::load(file())->saveTo(again);
    EXPECT_EQ(firstDifference(files::readText(again), expected), "");
  }
  ::tzset();
}

// The file is read in one pass, straight into the records; what it yields is what the
// reading of its document yields, however odd the text.
TEST_F(SourcesStateTest, TheOnePassReadingYieldsWhatTheDocumentDoes) {
  std::string manyItems;  // more names than the cap, then a repeat and a new one
  for (int i = 0; i < 20'001; ++i) {
    char key[17];
    std::snprintf(key, sizeof key, "%016x", i);
    manyItems += std::string(i ? "," : "") + "\"" + key + "\":\"i" + std::to_string(i) + "\"";
  }
  manyItems = R"({"version":2,"states":{"f":{"items":{"nothex":"counts",)" + manyItems +
              R"(,"0000000000000001":"again","ffffffffffffffff":"late"}}}})";
  std::string manyKeys;
  for (int i = 0; i < 20'010; ++i) {
    char key[17];
    std::snprintf(key, sizeof key, "%016x", i % 20'005);
    manyKeys += std::string(i ? "," : "") + "\"" + key + "\"";
  }
  manyKeys = R"({"version":2,"states":{"f":{"keys":["SHORT",)" + manyKeys + "]}}}";
  const std::string texts[] = {
      // Escapes in names and values; a lone surrogate, mended (the text is read again).
      R"({"version":2,"states":{"f\u00e9ed \"x\"":{"seen":["a\nb","\ud83d\ude00","\/"],)"
      R"("links":{"l\\1":"p\/2","\u0041":"\u00e9"},"lastError":"\u0000x","lastKey":"\t"}}})",
      R"({"version":2,"states":{"f":{"seen":["\ud800","x\udc00y"],"lastError":"\ud800"}},)"
      R"("withdrawnTold":["\udbff"]})",
      // Unknown members at every level, of every kind, are passed over.
      R"({"extra":{"deep":[1,{"x":[true,null,-2.5e-3]}]},"version":2,"states":{"f":{"on":true,)"
      R"("unknown":[{"a":{}}],"keep":"days:7","more":"x"},"g":{}},"tail":[[]]})",
      // Repeated names: a state, a member of a state, entries of its maps, root keys.
      R"({"version":2,"states":{"a":{"seen":["1"]},"b":{"on":true},"a":{"seen":["2"],)"
      R"("seen":["3"],"files":{"p":"2024-03-05","q":"2024-03-06","p":"never","r":"bad",)"
      R"("s":"2024-01-01","r":"2024-03-07","t":"2024-01-01","t":"2024-01-02"},)"
      R"("links":{"x":1,"y":"Y","x":"X"},"items":{"0123456789abcdef":"one",)"
      R"("1123456789abcdef":"two","0123456789abcdef":7},"keep":"finished","keep":3}},)"
      R"("states":{"c":{"on":false},"a":{"bell":true}},"pages":{"0123456789abcdef":"ftp://x",)"
      R"("1123456789abcdef":"https://b.example/","0123456789abcdef":"https://a.example/"},)"
      R"("version":1,"version":2,"withdrawn":[{"id":"w"}],"withdrawn":"none"})",
      // Odd numbers and literals where times, flags, texts and versions are read.
      R"({"version":2.0,"states":{"f":{"on":1,"keep":30,"bell":"true","files":{"a":20240305,)"
      R"("b":2024.5,"c":-0,"d":1e2,"e":12345678901234567890,"f":true,"g":null,"h":[1],)"
      R"("i":{"t":"2024-03-05"},"j":"2024-03-05T06:07:08.123456Z","k":"2024-03-05 06:07+01:00"},)"
      R"("lastChecked":1.5,"lastError":false,"lastKey":null}},"lastAutoCheck":20240305})",
      R"({"version":3,"states":{"f":{"lastChecked":"2024-02-30T25:00:00"}},"catalogAt":true})",
      R"({"version":9223372036854775807,"states":{}})",
      R"({"version":-1,"states":{}})",
      // Values of the wrong kind, missing and empty parts.
      R"({"version":2,"states":{"s":"x","n":null,"a":[],"o":{}},"custom":{},"added":"x"})",
      R"({"version":2,"states":null,"catalog":null,"directory":7})",
      R"({"version":2,"states":[{"f":{}}]})",
      R"({"version":2})",
      R"({})",
      R"({"states":{"f":{"seen":"x","files":[],"links":"y","keys":{},"items":[],"missing":1}}})",
      // Older files: the migration, with and without a state of the makers feed.
      R"({"states":{"quillet-starter":{"on":true},"quillet-makers":{"on":false}},)"
      R"("catalog":[{"id":"quillet-makers","name":"M","kind":"rss","url":"https://m.example/f"}]})",
      R"({"version":"2","states":{"x":{"keys":["0123456789abcdef"]}}})",
      R"({"version":1,"states":{"quillet-makers":{"on":null}}})",
      // A last error's code, good and bad, with its text and without.
      R"({"version":2,"states":{"a":{"lastError":"x","lastErrorCode":{"key":"netDownloadHttpError",)"
      R"("args":[404]}},"b":{"lastErrorCode":{"args":["Den"],"key":"castCouldNotReach"}},)"
      R"("c":{"lastError":"Gerade nicht erreichbar.","lastErrorCode":{"key":"nope","args":[]}},)"
      R"("d":{"lastErrorCode":{"key":"netDownloadHttpError","args":["404"]}},)"
      R"("e":{"lastErrorCode":{"key":"fetchCouldntReach"}},"f":{"lastErrorCode":"fetchCouldntReach"},)"
      R"("g":{"lastErrorCode":{"key":"netDownloadHttpError","args":[1.5]},"lastError":"y"}}})",
      // Caps: the first 20,000 names of "items" count, invalid ones too; the first 20,000
      // distinct keys.
      manyItems,
      manyKeys,
  };
  const std::optional<std::string> older =
      files::readText(fs::path(QUILLET_FIXTURES_DIR) / "feed_state" / "older.json");
  ASSERT_TRUE(older.has_value());
  std::vector<std::string> all(std::begin(texts), std::end(texts));
  all.push_back(*older);
  for (const std::string& text : all) {
    SCOPED_TRACE(text.substr(0, 160));
    SourcesState document = stateOf(text);
    const Withdrawn documentWithdrawn = withdrawnNow();
    withdrawnNow() = Withdrawn();
    std::string copy = text;
    std::optional<SourcesState> pulled = SourcesState::fromText(copy);
    ASSERT_TRUE(pulled.has_value());
    EXPECT_EQ(pulled->states, document.states);
    EXPECT_EQ(withdrawnNow().toJson(), documentWithdrawn.toJson());
    EXPECT_EQ(pulled->toJson(), document.toJson());
  }
  // What does not read as JSON with an object at its root gives nothing.
  for (std::string text : {"[1]", "\"x\"", "null", "{\"states\":{}", "{\"states\":{\"f\":{}}} x",
                           "{\"version\":2,\"states\":{\"f\":{\"keys\":[1e999]}}}"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(SourcesState::fromText(text).has_value());
  }
}

TEST_F(SourcesStateTest, AnUnreadableFileIsKeptAsideBeforeTheFirstSave) {
  const std::string damaged = R"({"states":{"f":{"keys":["0123456789abcdef"])";
  const std::string tooDeep = R"({"states":)" + std::string(40, '[') + std::string(40, ']') + "}";
  for (const std::string& text : {damaged, std::string("[1,2]"), tooDeep}) {
    SCOPED_TRACE(text.substr(0, 40));
    for (const auto& e : fs::directory_iterator(dir)) fs::remove(e.path());
    write(text);
    auto state = SourcesState::load();
    EXPECT_TRUE(state->states.empty());
    state->save();
    auto names = folder();
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0], "sources.json");
    EXPECT_TRUE(names[1].string().starts_with("sources.json.damaged-")) << names[1];
    EXPECT_EQ(files::readText(dir / names[1]), text);
    // Only once: a later save does not keep its own good file aside.
    state->save();
    EXPECT_EQ(folder().size(), 2u);
  }
}

TEST_F(SourcesStateTest, AFileReplacedSinceLoadingIsNotKeptAside) {
  write("{broken");
  auto state = SourcesState::load();
  // Another instance saved a good file meanwhile (a new file renamed over it).
  std::ofstream(dir / "other.json") << R"({"version":2})";
  fs::rename(dir / "other.json", file());
  state->save();
  EXPECT_EQ(folder(), std::vector<fs::path>{"sources.json"});
}

}  // namespace

TEST_F(SourcesStateTest, AFeedsLastErrorIsKeptAsItsMessageAndShownInTheLanguageInUse) {
  const auto de = lookupAppLocalizations("de");
  const auto en = lookupAppLocalizations("en_US");
  // Written: the message's text for the reader of the file and its code beside it.
  SourcesState state;
  state.of("gone").lastError = msg::netDownloadHttpError(404);
  state.of("odd").lastError = Message::text("The relay said no.");
  state.saveTo(file());
  const Json saved = Json::parse(*files::readText(file()));
  const Json& gone = saved["states"]["gone"];
  EXPECT_EQ(gone["lastError"], L10n::current().netDownloadHttpError(404));
  EXPECT_EQ(gone["lastErrorCode"], Json::parse(R"({"key":"netDownloadHttpError","args":[404]})"));
  EXPECT_EQ(saved["states"]["odd"]["lastError"], "The relay said no.");
  EXPECT_FALSE(saved["states"]["odd"].contains("lastErrorCode"));
  const auto loaded = SourcesState::load(file());
  EXPECT_EQ(loaded->of("gone").lastError, msg::netDownloadHttpError(404));
  EXPECT_EQ(loaded->of("gone").lastError->in(*de), de->netDownloadHttpError(404));
  EXPECT_EQ(loaded->of("odd").lastError, Message::text("The relay said no."));

  // Files written before codes were kept hold only the text, in the language of that day:
  // a text of a feed check's own message comes back as that message, any other as it is.
  struct Case {
    std::string stored;
    std::optional<Message> want;
  } cases[] = {
      {R"("lastError":")" + de->fetchCouldntReach() + R"(")", msg::fetchCouldntReach()},
      {R"("lastError":")" + en->fetchPuzzlesNotDownloaded() + R"(")",
       msg::fetchPuzzlesNotDownloaded()},
      {R"("lastError":"Die Seite antwortet nicht")", Message::text("Die Seite antwortet nicht")},
      {R"("lastError":null)", std::nullopt},
      // A code that no longer reads falls back to the text.
      {R"("lastError":"Kaputt","lastErrorCode":{"key":"gone","args":[]})", Message::text("Kaputt")},
      {R"("lastErrorCode":{"key":"netDownloadTimeout","args":[]},"lastError":"x")",
       msg::netDownloadTimeout()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    write(R"({"version":2,"states":{"f":{)" + c.stored + "}}}");
    EXPECT_EQ(SourcesState::load(file())->of("f").lastError, c.want);
  }
}
