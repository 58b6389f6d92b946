#include "stats/log/stats_store.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/files.hpp"
#include "platform/json.hpp"
#include "platform/json_in.hpp"
#include "platform/json_scan.hpp"
#include "support/state_folder.hpp"

using namespace quillet;
namespace fs = std::filesystem;

namespace {

Day ymd(int y, unsigned m, unsigned d) {
  return Day(std::chrono::year(y), std::chrono::month(m), std::chrono::day(d));
}

std::optional<Solve> solveOf(std::string_view json) {
  auto document = JsonDocument::parse(json, 1 << 20);
  if (!document) return std::nullopt;
  return Solve::fromJson(document->root());
}

Solve timed(std::string key, std::int64_t at, std::int64_t seconds, Day day = ymd(2026, 3, 5)) {
  Solve solve;
  solve.key = std::move(key);
  solve.day = day;
  solve.at = at;
  solve.seconds = seconds;
  solve.clean = true;
  return solve;
}

Solve untimed(std::string key, std::int64_t at, Day day = ymd(2026, 3, 5)) {
  Solve solve;
  solve.key = std::move(key);
  solve.day = day;
  solve.at = at;
  return solve;
}

std::vector<std::string> idsOf(const StatsStore& store) {
  std::vector<std::string> ids;
  for (const Solve& solve : store.solves()) ids.push_back(solve.id());
  return ids;
}

std::string readFile(const fs::path& path) {
  return files::readText(path).value_or("<missing>");
}

void writeFile(const fs::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::vector<fs::path> keptAside(const fs::path& dir) {
  std::vector<fs::path> out;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().filename().string().starts_with("stats.json.damaged")) out.push_back(entry);
  }
  return out;
}

class StatsStoreTest : public testing_support::StateFolderTest {
 protected:
  fs::path file() const { return dir / "stats.json"; }
  std::unique_ptr<StatsStore> fresh() {
    return std::make_unique<StatsStore>(file(), [this] { return now; });
  }
  std::unique_ptr<StatsStore> reload() {
    return StatsStore::load(file(), [this] { return now; });
  }
  std::int64_t now = 1'772'000'000'000;
};

TEST(StatsDays, ParseDayReadsTheDateAtTheStartAndCarriesOver) {
  struct Case {
    const char* text;
    std::optional<Day> day;
  };
  const Case cases[] = {
      {"2026-03-05", ymd(2026, 3, 5)},
      {"2026-03-05T23:59:59.000+01:00", ymd(2026, 3, 5)},
      {"2024-02-29", ymd(2024, 2, 29)},
      {"2026-04-30", ymd(2026, 4, 30)},
      {"2026-04-31", ymd(2026, 5, 1)},
      {"2026-01-31", ymd(2026, 1, 31)},
      {"2024-02-30", ymd(2024, 3, 1)},  // leap year: 30 February is 1 March
      {"2023-02-29", ymd(2023, 3, 1)},
      {"2026-13-01", ymd(2027, 1, 1)},
      {"2026-00-10", ymd(2025, 12, 10)},
      {"2026-03-00", ymd(2026, 2, 28)},
      {"2026-12-99", ymd(2027, 3, 9)},
      {"0001-01-01", ymd(1, 1, 1)},
      {"9999-12-31", ymd(9999, 12, 31)},
      {"9999-12-32", std::nullopt},  // carried past the last four-digit year
      {"0000-00-01", std::nullopt},
      {"2026-3-05xx", std::nullopt},
      {"2026/03/05", std::nullopt},
      {"20a6-03-05", std::nullopt},
      {"2026-03-0", std::nullopt},
      {"-026-03-05", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(streaks::parseDay(c.text), c.day) << c.text;
  }
  // The written form reads back, for the years at both ends too.
  for (Day day : {ymd(1, 1, 1), ymd(999, 7, 4), ymd(2026, 3, 5), ymd(9999, 12, 31)}) {
    EXPECT_EQ(streaks::parseDay(stats::dayText(day)), day) << stats::dayText(day);
  }
}

TEST(StatsDays, WeekArithmeticIsOnCalendarDates) {
  EXPECT_EQ(streaks::weekdayOf(ymd(2026, 3, 2)), 1);  // a Monday
  EXPECT_EQ(streaks::weekdayOf(ymd(2026, 3, 8)), 7);
  EXPECT_EQ(streaks::weekStart(ymd(2026, 3, 8)), ymd(2026, 3, 2));
  EXPECT_EQ(streaks::weekStart(ymd(2026, 3, 2)), ymd(2026, 3, 2));
  // Across the clock change at the end of March, a day is still one day.
  EXPECT_EQ(streaks::addDays(ymd(2026, 3, 28), 2), ymd(2026, 3, 30));
  EXPECT_EQ(streaks::daysBetween(ymd(2026, 3, 28), ymd(2026, 3, 30)), 2);
}

TEST(StatsDays, TheLocalZoneTurnsMomentsIntoDaysAcrossTheClockChange) {
  std::optional<testing_support::ScopedEnv> tz(std::in_place, "TZ", "Europe/Berlin");
  ::tzset();
  const stats::Zone& zone = stats::localZone();
  // 2026-03-29 02:00 CET jumps to 03:00 CEST.
  EXPECT_EQ(zone.midnightOf(ymd(2026, 3, 29)), 1'774'738'800'000);  // 2026-03-28T23:00Z
  EXPECT_EQ(zone.midnightOf(ymd(2026, 3, 30)), 1'774'821'600'000);  // 2026-03-29T22:00Z
  EXPECT_EQ(zone.dayOf(1'774'821'600'000 - 1), ymd(2026, 3, 29));
  EXPECT_EQ(zone.dayOf(1'774'821'600'000), ymd(2026, 3, 30));
  EXPECT_EQ(zone.dayOf(1'774'738'800'000 - 1), ymd(2026, 3, 28));
  tz.reset();
  ::tzset();
}

TEST(StatsSolve, ReadsEachFieldOnItsOwn) {
  const std::string k64(64, 'k');
  const std::string f65(65, 'f');
  struct Case {
    std::string json;
    std::optional<std::string> id;  // nothing: dropped
  };
  const Case cases[] = {
      {R"({"k":"abc","day":"2026-03-05"})", "abc_2026-03-05"},
      {R"({"k":"abc","day":"2026-03-05","at":1772700000000})", "abc_1772700000000"},
      {R"({"k":"abc","day":"2026-03-05","at":-5})", "abc_2026-03-05"},
      {R"({"k":"abc","day":"2026-03-05","at":1.5})", "abc_2026-03-05"},
      {R"({"k":"abc","day":"2026-02-30T10:00"})", "abc_2026-03-02"},
      {R"({"k":")" + k64 + R"(","day":"2026-03-05"})", k64 + "_2026-03-05"},
      {R"({"k":")" + k64 + R"(k","day":"2026-03-05"})", std::nullopt},
      {R"({"k":"","day":"2026-03-05"})", std::nullopt},
      {R"({"k":7,"day":"2026-03-05"})", std::nullopt},
      {R"({"k":"abc"})", std::nullopt},
      {R"({"k":"abc","day":"yesterday"})", std::nullopt},
      {R"(["abc","2026-03-05"])", std::nullopt},
  };
  for (const Case& c : cases) {
    auto solve = solveOf(c.json);
    EXPECT_EQ(solve ? std::optional(solve->id()) : std::nullopt, c.id) << c.json;
  }

  auto solve = solveOf(R"({"k":"p","day":"2026-03-05","f":["a",")" + f65 +
                       R"(",3,"b"],"d":"2026-03-04","a":"bad","s":"60","c":"yes","w":15,)"
                       R"("h":-1,"p":1,"b":true})");
  ASSERT_TRUE(solve);
  EXPECT_EQ(solve->feeds, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(solve->date, ymd(2026, 3, 4));
  EXPECT_FALSE(solve->added);
  EXPECT_FALSE(solve->seconds);
  EXPECT_FALSE(solve->clean);
  EXPECT_EQ(solve->width, 15);
  EXPECT_FALSE(solve->height);
  EXPECT_FALSE(solve->party);
  EXPECT_TRUE(solve->backfilled);
}

// A solve pulled from `text` by the pull reader, and whether the text read whole.
std::pair<bool, std::optional<Solve>> pulledSolve(std::string text) {
  std::optional<Solve> solve;
  const bool whole =
      JsonPull::read(text, 1 << 20, [&](JsonPull& pull) { solve = Solve::fromJson(pull); });
  return {whole, solve};
}

// The log is read in one pass over the text; it must read every solve as the document
// reader does, odd ones included.
TEST(StatsSolve, TheOnePassReadAgreesWithTheDocumentOnOddObjects) {
  struct Case {
    std::string json;
    std::optional<std::string> id;  // nothing: dropped
  };
  const Case cases[] = {
      {R"({"k":"a\u0062c","day":"2026\u002d03-05"})", "abc_2026-03-05"},
      {R"({"k":"\ud800x","day":"2026-03-05"})", "\xef\xbf\xbdx_2026-03-05"},
      {R"({"k":"t\"ab\\\n","day":"2026-03-05","at":12})", "t\"ab\\\n_12"},
      // A repeated name takes its last value, whatever the earlier ones were.
      {R"({"k":5,"day":"2026-03-05","k":"abc"})", "abc_2026-03-05"},
      {R"({"k":"abc","day":"2026-03-05","k":""})", std::nullopt},
      {R"({"k":"abc","at":7,"day":"2026-03-05","at":"7"})", "abc_2026-03-05"},
      {R"({"k":"abc","at":"7","day":"2026-03-05","at":7,"day":"2026-03-06"})", "abc_7"},
      // Numbers at the edges of the 64-bit range, and ones that are no integers.
      {R"({"k":"abc","day":"2026-03-05","at":9223372036854775807})", "abc_9223372036854775807"},
      {R"({"k":"abc","day":"2026-03-05","at":9223372036854775808})", "abc_2026-03-05"},
      {R"({"k":"abc","day":"2026-03-05","at":-9223372036854775808})", "abc_2026-03-05"},
      {R"({"k":"abc","day":"2026-03-05","at":1e3})", "abc_2026-03-05"},
      {R"({"k":"abc","day":"2026-03-05","at":0})", "abc_0"},
      // Names that only look like the solve's, and values nested where none belong.
      {R"({"K":"x","k ":"y","k":"abc","dayy":"2026-03-06","day":"2026-03-05","atx":3})",
       "abc_2026-03-05"},
      {R"({"k":"abc","day":"2026-03-05","x":{"at":3,"k":"zz"},"y":[{"at":4}]})", "abc_2026-03-05"},
      {R"({"k":["abc"],"day":"2026-03-05"})", std::nullopt},
      {R"({"day":"2026-03-05","k":null})", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    auto document = JsonDocument::parse(c.json, 1 << 20);
    auto [whole, onePass] = pulledSolve(c.json);
    ASSERT_TRUE(document && whole);
    auto general = Solve::fromJson(document->root());
    EXPECT_EQ(onePass, general);
    EXPECT_EQ(onePass ? std::optional(onePass->id()) : std::nullopt, c.id);
  }

  // Every field repeated, the last of each wrong or right in turn.
  const std::string repeated =
      R"({"k":"p","day":"2026-03-05","f":["a"],"f":["b",1,"c"],"d":"2026-03-04","d":7,)"
      R"("a":5,"a":"2026-03-01","s":60,"s":-1,"c":true,"c":false,"w":15,"w":16,)"
      R"("h":"x","h":17,"p":true,"p":1,"b":false,"b":true})";
  auto document = JsonDocument::parse(repeated, 1 << 20);
  auto [whole, onePass] = pulledSolve(repeated);
  ASSERT_TRUE(document && whole);
  ASSERT_TRUE(onePass);
  EXPECT_EQ(onePass, Solve::fromJson(document->root()));
  EXPECT_EQ(onePass->feeds, (std::vector<std::string>{"b", "c"}));
  EXPECT_FALSE(onePass->date);
  EXPECT_EQ(onePass->added, ymd(2026, 3, 1));
  EXPECT_FALSE(onePass->seconds);
  EXPECT_EQ(onePass->clean, false);
  EXPECT_EQ(onePass->width, 16);
  EXPECT_EQ(onePass->height, 17);
  EXPECT_FALSE(onePass->party);
  EXPECT_TRUE(onePass->backfilled);
}

TEST(StatsSolve, WritesOnlyTheFieldsThatAreSetAndReadsThemBack) {
  Solve bare;
  bare.key = "q\"uote";
  bare.day = ymd(2026, 3, 5);
  std::string text;
  bare.appendJson(text);
  EXPECT_EQ(text, R"({"k":"q\"uote","day":"2026-03-05"})");
  EXPECT_EQ(bare.toJson().dump(), text);

  Solve full = timed("k1", 1772700000000, 95);
  full.feeds = {"nyt", "lat"};
  full.date = ymd(2026, 3, 4);
  full.added = ymd(2026, 3, 3);
  full.clean = false;
  full.width = 15;
  full.height = 16;
  full.party = true;
  text.clear();
  full.appendJson(text);
  EXPECT_EQ(text,
            R"({"k":"k1","day":"2026-03-05","f":["nyt","lat"],"d":"2026-03-04","a":"2026-03-03",)"
            R"("at":1772700000000,"s":95,"c":false,"w":15,"h":16,"p":true})");
  EXPECT_EQ(full.toJson().dump(), text);
  EXPECT_EQ(solveOf(text), full);
}

// The log's own writer puts a solve together by hand; it writes exactly what the JSON
// library writes of the same object, whatever the texts, numbers and days hold.
TEST(StatsSolve, WritesTheSameBytesAsTheJsonLibraryWhateverItHolds) {
  const std::string longest(64, 'k');
  const std::string escapes = std::string("a\"b\\c/d\x01e\x1f\tf\x7f", 13);
  const std::string utf8 = "caf\xC3\xA9 \xF0\x9F\x98\x80";
  const std::string malformed = "bad\xC3(\xFF";
  std::vector<std::string> manyFeeds;
  for (int i = 0; i < 40; ++i) manyFeeds.push_back(longest.substr(0, 60) + std::to_string(i));
  struct Case {
    std::string key;
    Day day;
    std::vector<std::string> feeds;
    std::optional<std::int64_t> number;
  };
  const Case cases[] = {
      {"k", ymd(2026, 3, 5), {}, std::nullopt},
      {longest, ymd(0, 1, 1), {longest}, 0},
      {longest + "x", ymd(9999, 12, 31), {longest + "x", ""}, INT64_MAX},
      {escapes, ymd(-42, 2, 28), {escapes, "plain"}, 7},
      {utf8, ymd(12345, 6, 7), {utf8}, 1},
      {malformed, ymd(1970, 1, 1), {malformed, "x"}, 123456789012345},
      {"many", ymd(2001, 9, 9), manyFeeds, 99},
      {std::string(300, '"'), ymd(2026, 1, 31), {std::string(200, '\\')}, 5},
  };
  std::vector<Case> all(std::begin(cases), std::end(cases));
  // Each byte that is or is not written as it stands, at each place of the first words
  // of a key and of a feed id, and in what is left after them.
  for (const char special : {'\0', '\x1f', ' ', '"', '\\', '~', '\x7f', '\x80', '\xff'}) {
    for (std::size_t at = 0; at < 21; ++at) {
      std::string text(21, 'a');
      text[at] = special;
      all.push_back({text, ymd(2026, 3, 5), {text.substr(0, 20 - at % 5)}, 10 + at});
    }
  }
  for (const Case& c : all) {
    SCOPED_TRACE(c.key.substr(0, 20));
    for (int variant = 0; variant < 3; ++variant) {
      Solve solve;
      solve.key = c.key;
      solve.day = c.day;
      solve.feeds = c.feeds;
      if (variant > 0) {
        solve.date = streaks::addDays(c.day, -1);
        solve.added = c.day;
        solve.at = c.number;
        solve.seconds = c.number;
        solve.clean = variant == 1;
        solve.width = c.number;
        solve.height = c.number;
        solve.party = variant == 2;
        solve.backfilled = variant == 1;
      }
      std::string text = "[";
      solve.appendJson(text);
      EXPECT_EQ(text.substr(1),
                solve.toJson().dump(-1, ' ', false, Json::error_handler_t::replace));
    }
  }
}

TEST_F(StatsStoreTest, SavesAndLoadsInTheStoresOrder) {
  auto store = fresh();
  store->record(timed("b", 3000, 60));
  store->record(untimed("a", 1000));
  store->record(timed("c", 2000, 61));
  Solve replaced = timed("b", 3000, 99);  // the same id: keeps its place
  store->record(replaced);
  store->setKind("nyt", StreakKind::weekday);
  EXPECT_EQ(idsOf(*store), (std::vector<std::string>{"b_3000", "a_1000", "c_2000"}));

  auto loaded = reload();
  EXPECT_EQ(loaded->solves(), store->solves());
  EXPECT_EQ(loaded->solves()[0].seconds, 99);
  EXPECT_EQ(loaded->prefsOf("nyt"), store->prefsOf("nyt"));
  EXPECT_TRUE(
      readFile(file()).starts_with(R"({"version":1,"backfilled":false,"solves":[{"k":"b")"));
  EXPECT_TRUE(readFile(file()).ends_with(
      R"("streaks":{"nyt":{"v":{"kind":"weekday"},"t":1772000000000}}})"));
  EXPECT_TRUE(keptAside(dir).empty());
}

// A log far longer than one piece of the save's writing: the pieces join up to the text
// whole, whatever the boundaries fall on (solves with and without feeds and escapes, and
// streak preferences after the solves).
TEST_F(StatsStoreTest, ALongLogIsSavedWholeAcrossThePiecesOfItsWriting) {
  auto store = fresh();
  std::string text = R"({"version":1,"backfilled":true,"solves":[)";
  for (int i = 0; i < 6000; ++i) {
    Solve solve = timed("key\"" + std::to_string(i), 1772700000000 + i, 60 + i % 500,
                        streaks::addDays(ymd(2020, 1, 1), i / 3));
    if (i % 4) solve.feeds = {"feed-" + std::to_string(i % 7), "feed\\" + std::to_string(i % 3)};
    solve.date = streaks::addDays(solve.day, -(i % 2));
    solve.clean = i % 5 != 0;
    if (i) text += ',';
    solve.appendJson(text);
  }
  text += R"(],"streaks":{)";
  for (int f = 0; f < 400; ++f) {
    text += (f ? ",\"" : "\"") + std::string("feed-") + std::to_string(f) +
            R"(":{"v":{"kind":"weekly","n":)" + std::to_string(f) +
            R"(,"from":"2025-01-01"},"t":17)" + std::to_string(f) + "}";
  }
  text += "}}";
  ASSERT_TRUE(store->readText(text));
  ASSERT_GT(text.size(), 600'000u);  // several of the writer's pieces (256 KiB)
  store->save();
  EXPECT_EQ(readFile(file()), text);
  EXPECT_EQ(store->toText(), text);
  auto loaded = reload();
  EXPECT_EQ(loaded->solves(), store->solves());
  EXPECT_EQ(loaded->streaks(), store->streaks());
}

TEST_F(StatsStoreTest, ATimedSolveReplacesTheUntimedFinishOfItsPuzzle) {
  auto store = fresh();
  Solve backfilled = untimed("p", 0);
  backfilled.at.reset();
  backfilled.backfilled = true;
  store->record(backfilled);
  store->record(untimed("p", 1000));
  store->record(untimed("other", 1500));
  store->record(timed("p", 2000, 300));
  EXPECT_EQ(idsOf(*store), (std::vector<std::string>{"p_2026-03-05", "other_1500", "p_2000"}));
  // Solving again later adds a second timed solve.
  store->record(timed("p", 5000, 200));
  EXPECT_EQ(idsOf(*store),
            (std::vector<std::string>{"p_2026-03-05", "other_1500", "p_2000", "p_5000"}));
  EXPECT_EQ(idsOf(*reload()), idsOf(*store));
}

TEST_F(StatsStoreTest, EachPartOfADamagedFileIsReadOnItsOwnAndTheFileIsKeptAside) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t solves;
    bool prefs;
    bool backfilled;
    bool keptAside;
  };
  const std::string good = R"({"k":"a","day":"2026-03-05"})";
  const std::string prefs = R"("streaks":{"nyt":{"v":{"n":12,"from":"2026-03-01"},"t":5}})";
  const Case cases[] = {
      {"whole", R"({"backfilled":true,"solves":[)" + good + "]," + prefs + "}", 1, true, true,
       false},
      {"solves a text", R"({"backfilled":true,"solves":"many",)" + prefs + "}", 0, true, true,
       true},
      {"one bad solve", R"({"solves":[)" + good + R"(,{"k":5}],)" + prefs + "}", 1, true, false,
       true},
      {"streaks a list", R"({"backfilled":true,"solves":[)" + good + R"(],"streaks":[1]})", 1,
       false, true, true},
      {"backfilled a text", R"({"backfilled":"yes","solves":[)" + good + "]}", 1, false, false,
       true},
      {"bad JSON", R"({"solves":[)" + good, 0, false, false, true},
      {"not an object", "[1,2,3]", 0, false, false, true},
      {"deep", std::string(100000, '[') + std::string(100000, ']'), 0, false, false, true},
      {"empty", "", 0, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    writeFile(file(), c.text);
    auto store = reload();
    EXPECT_EQ(store->solves().size(), c.solves);
    EXPECT_EQ(store->prefsOf("nyt").override().has_value(), c.prefs);
    EXPECT_EQ(store->backfilled(), c.backfilled);
    store->save();
    auto aside = keptAside(dir);
    ASSERT_EQ(aside.size(), c.keptAside ? 1u : 0u);
    if (c.keptAside) {
      EXPECT_EQ(readFile(aside[0]), c.text);
    }
    // Only the first save keeps the file aside.
    store->save();
    EXPECT_EQ(keptAside(dir).size(), aside.size());
    EXPECT_EQ(reload()->solves(), store->solves());
  }
}

// The file's own names may repeat too: each part and each feed's preferences take the
// last value, and a feed keeps the place where it was first named.
TEST_F(StatsStoreTest, RepeatedNamesInTheFileTakeTheirLastValue) {
  writeFile(file(),
            R"({"solves":7,"backfilled":"x","streaks":{"b":{"v":{"kind":"weekly"},"t":1},)"
            R"("x":5,"a":{"v":{"kind":"off"},"t":2},"x":{"v":{"n":12,"from":"2026-03-01"},"t":3},)"
            R"("b":{"v":{"kind":"daily"},"t":4}},"solves":[{"k":"a","day":"2026-03-05"}],)"
            R"("backfilled":true})");
  auto store = reload();
  EXPECT_EQ(idsOf(*store), (std::vector<std::string>{"a_2026-03-05"}));
  EXPECT_TRUE(store->backfilled());
  std::vector<std::string> feeds;
  for (const auto& [feed, prefs] : store->streaks()) feeds.push_back(feed);
  EXPECT_EQ(feeds, (std::vector<std::string>{"b", "x", "a"}));
  EXPECT_EQ(store->prefsOf("b").kind, StreakKind::daily);
  EXPECT_EQ(store->prefsOf("b").t, 4);
  EXPECT_EQ(store->prefsOf("x").override(), (StreakOverride{12, ymd(2026, 3, 1)}));
  EXPECT_EQ(store->prefsOf("a").kind, StreakKind::off);
  // Read whole: nothing is kept aside at the next save.
  store->save();
  EXPECT_TRUE(keptAside(dir).empty());
}

// The file is read in one pass straight into the store; what it yields is what the general
// reading of a document gives solve by solve, escapes, odd numbers and unknown members
// included, and it saves to a text that reads back the same.
TEST_F(StatsStoreTest, TheFileReadsAsADocumentReadsItsSolves) {
  const std::string solves[] = {
      R"({"k":"q\"u\\o\u0074e","day":"2026-03-05","f":["n\u00e9w","\ud83d\ude00","a\ud800b"]})",
      R"({"k":"nums","day":"2026-03-05","at":1e2,"s":1.0,"w":-0,"h":9223372036854775808})",
      R"({"k":"big","day":"2026-03-05","at":9223372036854775807,"s":0,"w":-5,"h":15})",
      R"({"extra":{"deep":[1,[2,{"x":null}]],"t":"\n"},"k":"unknown","day":"2026-03-06","zz":[]})",
      R"({"k":"first","k":"again","day":"2026-02-30","day":"2026-03-07T10:00:00","c":1,"c":false})",
      R"({"k":"","day":"2026-03-05"})",
      R"(["not","a","solve"])",
      R"({"k":"carry","day":"2026-13-01","f":"one","p":true,"b":1})",
      R"({"k":"nums","day":"2026-03-05","at":1e2,"s":60})",
  };
  std::string text = R"({"version":1,"other":{"kept":[1,2]},"solves":[)";
  for (std::size_t i = 0; i < std::size(solves); ++i) text += (i ? "," : "") + solves[i];
  text += R"(],"backfilled":false})";
  writeFile(file(), text);
  auto store = reload();

  auto document = JsonDocument::parse(text, 1 << 20);
  ASSERT_TRUE(document);
  std::vector<Solve> expected;
  const JsonValue list = document->root()["solves"];
  for (std::size_t i = 0; i < list.size(); ++i) {
    auto solve = Solve::fromJson(list.at(i));
    if (!solve) continue;
    // One solve per id: a later one takes the earlier one's place.
    auto same = std::find_if(expected.begin(), expected.end(),
                             [&](const Solve& s) { return s.id() == solve->id(); });
    if (same != expected.end()) {
      *same = *solve;
    } else {
      expected.push_back(*solve);
    }
  }
  EXPECT_EQ(store->solves(), expected);
  ASSERT_EQ(expected.size(), 6u);
  EXPECT_EQ(expected[0].key, "q\"u\\ote");
  EXPECT_EQ(expected[0].feeds, (std::vector<std::string>{"n\u00e9w", "\U0001F600", "a\uFFFDb"}));
  EXPECT_EQ(expected[1].seconds, 60);
  EXPECT_FALSE(expected[1].width);

  // Two solves were dropped: the file is kept aside at the first save, and what was
  // saved reads back the same.
  store->save();
  EXPECT_EQ(keptAside(dir).size(), 1u);
  EXPECT_EQ(reload()->solves(), expected);

  // A fault deep inside a member that the store does not read still refuses the text,
  // as the document does.
  for (const char* broken : {R"({"other":{"x":[1,tru]},"solves":[]})",
                             R"({"solves":[{"k":"a","day":"2026-03-05","zz":[1 2]}]})",
                             R"({"solves":[{"k":"a","day":"2026-03-05"}]} trailing)"}) {
    SCOPED_TRACE(broken);
    EXPECT_FALSE(JsonDocument::parse(broken, 1 << 20));
    StatsStore read("/nonexistent/stats.json");
    EXPECT_FALSE(read.readText(broken));
    EXPECT_TRUE(read.solves().empty());
  }
}

// A solve whose id came before takes the earlier one's place, whether its puzzle has a few
// solves or many, whatever follows it, and with dropped records in between.
TEST_F(StatsStoreTest, ARepeatedIdTakesTheFirstPlaceOfItsIdHoweverManySolvesItsPuzzleHas) {
  std::vector<std::string> solves;
  const auto solve = [&](const std::string& key, int at, int seconds) {
    solves.push_back(R"({"k":")" + key + R"(","day":"2026-03-05","at":)" + std::to_string(at) +
                     R"(,"s":)" + std::to_string(seconds) + "}");
  };
  for (int at = 0; at < 20; ++at) {
    solve("many", at, 100 + at);  // past the few searched one by one
    if (at % 3 == 0) solve("few", at % 6, 200 + at);
    if (at % 4 == 0) solves.push_back(R"({"k":"","day":"2026-03-05"})");
    if (at % 5 == 0) solve("many", 19 - at, 300 + at);  // back to an earlier id, or ahead
  }
  solve("many", 3, 400);
  solve("few", 0, 500);
  solve("last", 1, 600);
  solve("few", 3, 700);
  std::string text = R"({"solves":[)";
  for (std::size_t i = 0; i < solves.size(); ++i) text += (i ? "," : "") + solves[i];
  text += "]}";

  std::vector<Solve> expected;
  for (const std::string& one : solves) {
    auto read = solveOf(one);
    if (!read) continue;
    auto same = std::find_if(expected.begin(), expected.end(),
                             [&](const Solve& s) { return s.id() == read->id(); });
    if (same != expected.end()) {
      *same = *read;
    } else {
      expected.push_back(*read);
    }
  }
  ASSERT_EQ(expected.size(), 20u + 2u + 1u);
  const auto place = [&](std::string_view id) {
    return static_cast<std::size_t>(std::find_if(expected.begin(), expected.end(),
                                                 [&](const Solve& s) { return s.id() == id; }) -
                                    expected.begin());
  };
  // many_19 came early as a repeat ahead of its time, and keeps that place.
  EXPECT_EQ(place("many_19"), 2u);
  EXPECT_EQ(expected[2].seconds, 119);
  EXPECT_EQ(expected[place("many_3")].seconds, 400);
  EXPECT_EQ(expected[place("few_0")].seconds, 500);

  writeFile(file(), text);
  auto store = reload();
  EXPECT_EQ(store->solves(), expected);
  // The ids stay found after the load: a record of a known id replaces it in place.
  store->record(timed("many", 7, 800));
  store->record(timed("few", 3, 900));
  expected[place("many_7")] = timed("many", 7, 800);
  expected[place("few_3")] = timed("few", 3, 900);
  EXPECT_EQ(store->solves(), expected);
  EXPECT_EQ(reload()->solves(), expected);
}

TEST_F(StatsStoreTest, AFileOverTheSizeCapIsKeptAsideUnread) {
  {
    std::ofstream out(file(), std::ios::binary);
    out << R"({"solves":[{"k":"a","day":"2026-03-05"}]})";
  }
  fs::resize_file(file(), (64u << 20) + 1);  // sparse: cheap to make
  auto store = reload();
  EXPECT_TRUE(store->solves().empty());
  store->record(timed("b", 1, 40));
  ASSERT_EQ(keptAside(dir).size(), 1u);
  EXPECT_EQ(fs::file_size(keptAside(dir)[0]), (64u << 20) + 1);
}

TEST_F(StatsStoreTest, AFailedSaveKeepsTheSolveForTheNextSave) {
  fs::path blocked = dir / "blocker" / "stats.json";
  writeFile(dir / "blocker", "a file where the folder should be");
  StatsStore store(blocked);
  EXPECT_THROW(store.record(timed("a", 1000, 50)), std::system_error);
  EXPECT_EQ(idsOf(store), (std::vector<std::string>{"a_1000"}));
  fs::remove(dir / "blocker");
  store.record(timed("b", 2000, 50));
  EXPECT_EQ(idsOf(*StatsStore::load(blocked)), (std::vector<std::string>{"a_1000", "b_2000"}));
}

TEST_F(StatsStoreTest, PreferenceChangesAreStampedAndOverridesReadWithinBounds) {
  auto store = fresh();
  store->setOverride("nyt", 12, ymd(2026, 3, 1));
  now += 10;
  store->setKind("nyt", StreakKind::weekly);
  EXPECT_EQ(store->prefsOf("nyt").override(), (StreakOverride{12, ymd(2026, 3, 1)}));
  EXPECT_EQ(store->prefsOf("nyt").kind, StreakKind::weekly);
  EXPECT_EQ(store->prefsOf("nyt").t, now);
  now += 10;
  store->clearOverride("nyt");
  EXPECT_EQ(store->prefsOf("nyt").valueJson().dump(), R"({"kind":"weekly"})");
  store->setKind("nyt", std::nullopt);
  EXPECT_EQ(store->prefsOf("nyt").valueJson().dump(), "{}");
  EXPECT_EQ(store->prefsOf("unknown"), StreakPrefs{});

  // A count outside 0..100000 is stored as given and dropped when read.
  store->setOverride("lat", 100001, ymd(2026, 3, 1));
  store->setOverride("wsj", 0, ymd(2026, 3, 2));
  auto loaded = reload();
  EXPECT_FALSE(loaded->prefsOf("lat").override());
  EXPECT_EQ(loaded->prefsOf("wsj").override(), (StreakOverride{0, ymd(2026, 3, 2)}));
}

TEST_F(StatsStoreTest, BackfillRunsOnceAndSkipsPuzzlesThatHaveSolves) {
  auto store = fresh();
  store->record(timed("known", 1000, 60));
  std::vector<BackfillRecord> records = {
      {"known", ymd(2026, 1, 1), {}, std::nullopt, std::nullopt},
      {"twice", ymd(2026, 1, 2), {"nyt"}, ymd(2026, 1, 1), ymd(2025, 12, 31)},
      {"twice", ymd(2026, 1, 3), {"nyt"}, std::nullopt, std::nullopt},
      {"same", ymd(2026, 1, 4), {}, std::nullopt, std::nullopt},
      {"same", ymd(2026, 1, 4), {}, std::nullopt, std::nullopt},
  };
  EXPECT_TRUE(store->backfill(records));
  EXPECT_EQ(idsOf(*store), (std::vector<std::string>{"known_1000", "twice_2026-01-02",
                                                     "twice_2026-01-03", "same_2026-01-04"}));
  const Solve& made = store->solves()[1];
  EXPECT_TRUE(made.backfilled);
  EXPECT_FALSE(made.seconds || made.clean || made.at || made.party);
  EXPECT_EQ(made.added, ymd(2025, 12, 31));
  EXPECT_FALSE(store->backfill(records));
  EXPECT_TRUE(reload()->backfilled());

  // The flag is set and written even when nothing was added.
  fs::remove(file());
  auto empty = fresh();
  EXPECT_TRUE(empty->backfill({}));
  EXPECT_TRUE(reload()->backfilled());
}

TEST_F(StatsStoreTest, SyncRecordsGroupSolvesByMonthOfTheirDay) {
  auto store = fresh();
  store->record(timed("a", 1000, 60, ymd(2026, 1, 31)));  // late on 31 January
  store->record(timed("b", 2000, 60, ymd(2026, 2, 1)));
  store->record(timed("c", 3000, 60, ymd(2026, 1, 2)));
  auto records = store->syncRecords();
  ASSERT_EQ(records.size(), 2u);  // no preferences: no "streaks"
  EXPECT_EQ(records.at("stats/2026-01").dump(),
            R"({"a_1000":{"v":{"k":"a","day":"2026-01-31","at":1000,"s":60,"c":true},"t":1},)"
            R"("c_3000":{"v":{"k":"c","day":"2026-01-02","at":3000,"s":60,"c":true},"t":1}})");
  EXPECT_TRUE(records.contains("stats/2026-02"));
  store->setKind("nyt", StreakKind::off);
  EXPECT_EQ(store->syncRecords().at("streaks").dump(),
            R"({"nyt":{"v":{"kind":"off"},"t":1772000000000}})");
}

TEST_F(StatsStoreTest, ApplyingRecordsMergesSolvesAndNewerPreferences) {
  auto store = fresh();
  store->record(untimed("p", 1000));
  store->record(timed("q", 2000, 80));
  store->setKind("nyt", StreakKind::weekly);  // t = now
  auto apply = [&](std::string_view name, std::string_view json) {
    auto document = JsonDocument::parse(json, 1 << 20);
    return store->applyRecord(name, document->root());
  };
  // A timed solve from elsewhere removes the untimed finish of its puzzle; an untimed
  // finish is not stored beside a timed solve of its puzzle; entries that are no
  // objects or hold no valid solve are passed over; the entry's own key is not used.
  EXPECT_TRUE(apply("stats/2026-03", R"({
    "x":{"v":{"k":"p","day":"2026-03-05","at":1500,"s":70},"t":1},
    "y":{"v":{"k":"q","day":"2026-03-05","at":2500},"t":1},
    "z":5, "w":{"v":{"k":""}}, "n":{"v":{"k":"new","day":"0001-01-01","at":9}}})"));
  EXPECT_EQ(idsOf(*store), (std::vector<std::string>{"q_2000", "p_1500", "new_9"}));

  EXPECT_TRUE(apply("streaks", R"({"nyt":{"v":{"kind":"daily"},"t":1}})"));  // older
  EXPECT_EQ(store->prefsOf("nyt").kind, StreakKind::weekly);
  EXPECT_TRUE(apply("streaks", std::string(R"({"nyt":{"v":{"kind":"daily"},"t":)") +
                                   std::to_string(now) + "}}"));  // equal t replaces
  EXPECT_EQ(store->prefsOf("nyt").kind, StreakKind::daily);
  EXPECT_TRUE(apply("streaks", R"({"lat":{"v":"bad","t":"x"},"wsj":[]})"));
  EXPECT_EQ(store->prefsOf("lat"), StreakPrefs{});
  EXPECT_FALSE(apply("settings", "{}"));
  EXPECT_TRUE(apply("stats/anything", "[1]"));

  // Synced solves at both ends of the calendar save and load like any other.
  store->save();
  EXPECT_EQ(reload()->solves(), store->solves());
}

TEST_F(StatsStoreTest, ManySyncedFinishesOfOnePuzzleStayLinear) {
  // Untimed finishes of one puzzle, then a timed one: each entry is one lookup, and the
  // timed one removes them all at once.
  std::string content = "{";
  for (int i = 0; i < 20000; ++i) {
    if (i) content += ',';
    content += "\"e" + std::to_string(i) + R"(":{"v":{"k":"p","day":"2026-03-05","at":)" +
               std::to_string(i) + "}}";
  }
  content += R"(,"t":{"v":{"k":"p","day":"2026-03-06","at":99999,"s":40}}})";
  auto store = fresh();
  auto document = JsonDocument::parse(content, 64 << 20);
  ASSERT_TRUE(document);
  EXPECT_TRUE(store->applyRecord("stats/2026-03", document->root()));
  EXPECT_EQ(idsOf(*store), (std::vector<std::string>{"p_99999"}));
}

}  // namespace
