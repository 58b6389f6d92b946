#include "home/model/feed_streaks.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <string>

#include "home/model/library_fixture.hpp"
#include "l10n/l10n.hpp"
#include "sources/state/feed_index.hpp"
#include "stats/log/stats_store.hpp"

namespace quillet {
namespace {

Day march(unsigned d) {
  return Day(std::chrono::year(2026), std::chrono::month(3), std::chrono::day(d));
}

std::string solve(const std::string& key, unsigned day, const std::string& feed = "daily") {
  return R"({"k":")" + key + R"(","day":"2026-03-)" + (day < 10 ? "0" : "") + std::to_string(day) +
         R"(","f":[")" + feed + R"("]})";
}

// Feed "daily" with a puzzle arriving on each of 12 to 18 March, "weekly" with one; today
// is 18 March.
class FeedStreaksTest : public test::LibraryFixture {
 protected:
  void SetUp() override {
    LibraryFixture::SetUp();
    L10n::setCurrent(Locale{"en", "US"});
    char pattern[] = "/tmp/quillet-feed-streaks-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
    std::vector<test::EntrySpec> specs;
    for (int day = 12; day <= 18; ++day) {
      specs.push_back({"d" + std::to_string(day),
                       "daily",
                       {},
                       "",
                       "",
                       "",
                       test::localDay(2026, 3, day) + std::chrono::hours(9)});
    }
    specs.push_back({"w1", "weekly", {}, "", "", "", test::localDay(2026, 3, 16)});
    library(specs);
    index = home_model::LibraryIndex(entries, FeedIndex(sources, test::kLibraryPath));
  }
  void TearDown() override { std::filesystem::remove_all(folder); }

  // A store on a file of the test's folder, read from `solves` and `streaks`.
  std::unique_ptr<StatsStore> storeOf(const std::string& solves,
                                      const std::string& streaks = "{}") {
    // Each preference change one second after the last.
    auto store = std::make_unique<StatsStore>(
        folder / "stats.json",
        [clock = std::int64_t{1'000'000}]() mutable { return clock += 1000; });
    EXPECT_TRUE(store->readText(R"({"solves":[)" + solves + R"(],"streaks":)" + streaks + "}"));
    return store;
  }
  // The store the streaks read is the one given at the last update.
  home_model::FeedStreaks::StoreOf given() {
    return [this]() -> const StatsStore& { return *current; };
  }
  void update(home_model::FeedStreaks& streaks, const StatsStore& store, Day today = march(18)) {
    current = &store;
    streaks.update(settings, entries, index, sources, today);
  }

  const StatsStore* current = nullptr;
  std::filesystem::path folder;
  home_model::LibraryIndex index;
};

TEST_F(FeedStreaksTest, AFeedHeaderShowsItsLiveStreakAsTheSettingsSay) {
  const std::string throughToday = solve("a", 16) + "," + solve("b", 17) + "," + solve("c", 18);
  // The puzzle of the 17th is still open and the 18th's has arrived: today is the last day.
  const std::string throughYesterday = solve("a", 14) + "," + solve("b", 15) + "," + solve("c", 16);
  const std::string daily = R"({"daily":{"v":{"kind":"daily"},"t":5}})";
  struct Case {
    const char* name;
    std::string solves;
    std::string streaks;
    std::function<void(Settings&)> settings;
    std::optional<home_model::FeedStreak> badge;
  };
  const auto none = [](Settings&) {};
  const Case cases[] = {
      // The feed's kind and calendar come from the days its puzzles arrived: daily.
      {"automatic", throughToday, "{}", none,
       home_model::FeedStreak{3, "3", "Streak: 3 days", false}},
      {"daily", throughToday, daily, none, home_model::FeedStreak{3, "3", "Streak: 3 days", false}},
      {"at risk", throughYesterday, daily, none,
       home_model::FeedStreak{
           3, "3", "Streak: 3 days, still counts if the last puzzle is finished today", true}},
      {"at-risk hint hidden", throughYesterday, daily,
       [](Settings& s) { s.statsOff.insert("atRisk"); },
       home_model::FeedStreak{3, "3", "Streak: 3 days", false}},
      {"kind off", throughToday, R"({"daily":{"v":{"kind":"off"},"t":5}})", none, std::nullopt},
      {"broken", solve("a", 14) + "," + solve("b", 15), daily, none, std::nullopt},
      {"streaks hidden", throughToday, daily, [](Settings& s) { s.statsOff.insert("streaks"); },
       std::nullopt},
      {"stats off", throughToday, daily, [](Settings& s) { s.statsOn = false; }, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    settings.statsOn = true;
    settings.statsOff.clear();
    c.settings(settings);
    const auto store = storeOf(c.solves, c.streaks);
    home_model::FeedStreaks streaks{given()};
    update(streaks, *store);
    EXPECT_EQ(streaks.of("daily"), c.badge);
    // A feed without solves has no badge.
    EXPECT_EQ(streaks.of("weekly"), std::nullopt);
  }
}

TEST_F(FeedStreaksTest, TheCountIsWrittenInTheLanguagesDigits) {
  std::string solves;
  // 1,200 days in a row up to today.
  const Day today = march(18);
  for (int back = 1199; back >= 0; --back) {
    const Day day = Day(std::chrono::sys_days(today) - std::chrono::days(back));
    if (!solves.empty()) solves += ",";
    solves += R"({"k":"k)" + std::to_string(back) + R"(","day":")" + stats::dayText(day) +
              R"(","f":["daily"]})";
  }
  const auto store = storeOf(solves, R"({"daily":{"v":{"kind":"daily"},"t":5}})");
  home_model::FeedStreaks streaks{given()};
  update(streaks, *store);
  ASSERT_TRUE(streaks.of("daily"));
  EXPECT_EQ(streaks.of("daily")->text, "1,200");
  L10n::setCurrent(Locale{"de", "DE"});
  EXPECT_EQ(streaks.of("daily")->text, "1.200");
  L10n::setCurrent(Locale{"en", "US"});
}

TEST_F(FeedStreaksTest, EachFeedIsWorkedOutOnceUntilWhatItRestsOnChanges) {
  const auto store =
      storeOf(solve("a", 16) + "," + solve("b", 17), R"({"daily":{"v":{"kind":"daily"},"t":5}})");
  home_model::FeedStreaks streaks{given()};
  std::size_t expected = 0;
  auto check = [&](std::optional<std::int64_t> count, bool again) {
    if (again) ++expected;
    const auto badge = streaks.of("daily");
    EXPECT_EQ(badge ? std::optional(badge->count) : std::nullopt, count);
    EXPECT_EQ(streaks.of("daily"), badge);
    EXPECT_EQ(streaks.computed(), expected);
  };
  update(streaks, *store);
  check(2, true);
  // Rebuilds that change nothing (a search, a filter) work out nothing.
  update(streaks, *store);
  update(streaks, *store);
  check(2, false);
  // A solve logged today.
  Solve today;
  today.key = "c";
  today.day = march(18);
  today.feeds = {"daily"};
  store->record(today);
  update(streaks, *store);
  check(3, true);
  // The feed's streak set by hand.
  store->setOverride("daily", 12, march(18));
  update(streaks, *store);
  check(12, true);
  store->clearOverride("daily");
  update(streaks, *store);
  check(3, true);
  // Streaks hidden, and shown again.
  settings.statsOff.insert("streaks");
  update(streaks, *store);
  check(std::nullopt, true);
  settings.statsOff.clear();
  update(streaks, *store);
  check(3, true);
  // The next day (no puzzle has arrived since): worked out again, still alive.
  update(streaks, *store, march(19));
  check(3, true);
  // A new scan of the library (the same number of entries).
  std::vector<Entry> rescanned = entries;
  entries = std::move(rescanned);
  index = home_model::LibraryIndex(entries, FeedIndex(sources, test::kLibraryPath));
  update(streaks, *store, march(19));
  check(3, true);
}

// By default the streaks read the live store each time: one that replaced the store of the
// last update (and freed it) is read afresh, not the one that is gone.
TEST_F(FeedStreaksTest, AReplacedLiveStoreIsReadAfresh) {
  const std::string daily = R"({"daily":{"v":{"kind":"daily"},"t":5}})";
  StatsStore::setLive(storeOf(solve("a", 17) + "," + solve("b", 18), daily));
  home_model::FeedStreaks streaks;
  streaks.update(settings, entries, index, sources, march(18));
  ASSERT_TRUE(streaks.of("daily"));
  EXPECT_EQ(streaks.of("daily")->count, 2);
  StatsStore::setLive(storeOf(solve("a", 16) + "," + solve("b", 17) + "," + solve("c", 18), daily));
  ASSERT_TRUE(streaks.of("daily"));
  EXPECT_EQ(streaks.of("daily")->count, 3);
  StatsStore::setLive(storeOf(""));
  EXPECT_EQ(streaks.of("daily"), std::nullopt);
  StatsStore::setLive(nullptr);
}

}  // namespace
}  // namespace quillet
