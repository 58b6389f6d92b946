// The home page's ways into the stats: the header's stats button, the streak badges of
// the feed headers, the community stars of the rows, and stats switched off.
#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "home/card/card_facts.hpp"
#include "home/list/home_item_list.hpp"
#include "home/list/list_views.hpp"
#include "home/page/home_page.hpp"
#include "l10n/l10n.hpp"
#include "settings/settings.hpp"
#include "shell/back_nav.hpp"
#include "stats/community_stars.hpp"
#include "stats/flame/streak_badge.hpp"
#include "stats/log/stats_store.hpp"
#include "stats/page/stats_page.hpp"
#include "stats/ratings/ratings.hpp"
#include "support/http_server.hpp"
#include "support/puz_builder.hpp"
#include "support/state_folder.hpp"
#include "support/ui_test_util.hpp"

namespace quillet {
namespace {

namespace fs = std::filesystem;
using home_list::FeedHeaderView;
using home_list::PuzzleRow;
using testing_support::TestHttpServer;

template <typename T>
T* first(Gtk::Widget& root) {
  if (auto* t = dynamic_cast<T*>(&root)) return t;
  if (auto* container = dynamic_cast<Gtk::Container*>(&root)) {
    for (auto* child : container->get_children()) {
      if (auto* found = first<T>(*child)) return found;
    }
  }
  return nullptr;
}

std::string readText(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The fixture's data folder (tests/fixtures/home/stats): the feed "daily-mini" follows
// the library's mini-1 to mini-3, which arrived one a day up to today, and the solve log
// holds a solve of the feed on each of those days.
class HomeStatsTest : public testing_support::StateFolderTest {
 protected:
  void SetUp() override {
    StateFolderTest::SetUp();
    L10n::setCurrent(Locale{"en", "US"});
    const fs::path fixture = fs::path(QUILLET_FIXTURES_DIR) / "home" / "stats";
    fs::copy_file(fixture / "sources.json", dir / "sources.json");
    const Day today = stats::localZone().dayOf(stats::nowMs());
    std::string log = readText(fixture / "stats.json");
    for (int back = 0; back <= 2; ++back) {
      const std::string mark = "@day-" + std::to_string(back);
      const std::string day =
          stats::dayText(Day(std::chrono::sys_days(today) - std::chrono::days(back)));
      for (auto at = log.find(mark); at != std::string::npos; at = log.find(mark)) {
        log.replace(at, mark.size(), day);
      }
    }
    std::ofstream(dir / "stats.json") << log;
    StatsStore::setLive(StatsStore::load(StatsStore::defaultFile()));

    library = dir / "Library";
    fs::create_directories(library);
    const char* solutions[] = {"CATO.EWED", "BATO.EWED", "HATO.EWED"};
    for (int i = 0; i < 3; ++i) {
      testing::RawPuz p;
      p.solution = solutions[i];
      p.title = "Mini " + std::to_string(i + 1);
      p.author = "Ann";
      p.clues = {"Pet", "Bovine", "Colour", "Married"};
      const auto bytes = testing::buildPuz(p);
      const fs::path file = library / ("mini-" + std::to_string(i + 1) + ".puz");
      std::ofstream(file, std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()),
                 static_cast<std::streamsize>(bytes.size()));
      fs::last_write_time(file,
                          fs::file_time_type::clock::now() - std::chrono::hours(24 * (2 - i)));
    }

    settings = Settings::live();
    settings->libraryPath = library.string();
    settings->librarySort = LibrarySort::feed;

    // A ratings store of its own, asking the loopback server for community stars.
    Ratings::Options options;
    std::string relay = server.origin();
    relay.replace(0, 4, "ws");
    options.relay = relay;
    ratings = std::make_unique<Ratings>(fs::path(), options);
    Ratings::setGlobal(ratings.get());

    window.add(navigator);
    navigator.push(*Gtk::make_managed<Gtk::Label>("below"));
  }
  void TearDown() override {
    test::drain();
    while (navigator.canPop()) navigator.pop();
    window.hide();
    test::drain();
    Ratings::setGlobal(nullptr);
    ratings.reset();
    StatsStore::setLive(nullptr);
    StateFolderTest::TearDown();
  }

  // The page in a window `width` wide, its list shown.
  HomePage& open(int width) {
    page = Gtk::make_managed<HomePage>(
        settings, HomePage::Options{[](HomePageHooks& hooks) {
          hooks.refreshCatalog = [](std::shared_ptr<SourcesState>) -> Task<void> { co_return; };
          hooks.checkSources = [](FeedCheckRequest) -> Task<FeedCheckReport> {
            co_return FeedCheckReport{};
          };
          hooks.takeLaunch = []() -> Task<bool> { co_return false; };
        }});
    navigator.push(*Gtk::make_managed<BackKeys>(*page));
    window.set_default_size(width, 800);
    window.resize(width, 800);
    window.show_all();
    EXPECT_TRUE(test::waitFor([&] {
      return page->bodyShown() == "list" && page->header().laidOutFor() == width &&
             page->state().entries.size() == 3u;
    }));
    return *page;
  }
  HomeItemList& list() {
    auto* found =
        test::named<HomeItemList>(window, page->compact() ? "home-compact-list" : "home-item-list");
    EXPECT_NE(found, nullptr);
    return *found;
  }
  HeaderButton* statsButton() {
    for (HeaderButton* button : page->header().buttons()) {
      if (button->get_name() == "home-stats-button") return button;
    }
    return nullptr;
  }
  // The streak badge on the feed header of "daily-mini" while it shows one.
  StreakBadge* badge() {
    for (std::size_t i = 0; i < list().items().size(); ++i) {
      auto* header = dynamic_cast<FeedHeaderView*>(list().viewAt(i));
      if (!header || header->feedId() != "daily-mini") continue;
      auto* slot = test::named<Gtk::Box>(*header, "feed-streak-daily-mini");
      if (!slot || !slot->get_visible()) return nullptr;
      return first<StreakBadge>(*slot);
    }
    return nullptr;
  }

  fs::path library;
  std::shared_ptr<Settings> settings;
  TestHttpServer server;
  std::unique_ptr<Ratings> ratings;
  Gtk::Window window;
  Navigator navigator;
  HomePage* page = nullptr;
};

TEST_F(HomeStatsTest, TheHeadersStatsButtonOpensTheStatsPageOfAllFeeds) {
  struct Case {
    int width;
    bool iconOnly;
  };
  for (const Case c : {Case{1400, false}, Case{600, true}}) {
    SCOPED_TRACE(c.width);
    open(c.width);
    HeaderButton* button = statsButton();
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->get_visible());
    EXPECT_TRUE(button->is_sensitive());
    EXPECT_EQ(button->iconOnly(), c.iconOnly);
    EXPECT_EQ(button->label().get_text(), "Stats");
    if (c.iconOnly) {
      EXPECT_EQ(button->get_tooltip_text(), "Stats");
    }
    // It stands before the settings button.
    std::vector<std::string> names;
    for (HeaderButton* b : page->header().buttons()) names.push_back(b->get_name());
    ASSERT_GE(names.size(), 2u);
    EXPECT_EQ(names[names.size() - 2], "home-stats-button");
    EXPECT_EQ(names.back(), "home-settings-button");

    button->clicked();
    StatsPage* stats = nullptr;
    ASSERT_TRUE(test::waitFor([&] {
      stats = first<StatsPage>(navigator.top()->page());
      return stats != nullptr;
    }));
    EXPECT_EQ(stats->feed(), std::nullopt);
    EXPECT_EQ(stats->summary().total, 3);
    navigator.pop();
    ASSERT_TRUE(test::waitFor([&] { return page->get_mapped(); }));
    navigator.pop();
    test::drain();
  }
}

TEST_F(HomeStatsTest, AFollowedFeedsHeaderShowsItsLiveStreak) {
  open(1400);
  StreakBadge* shown = nullptr;
  ASSERT_TRUE(test::waitFor([&] { return (shown = badge()) != nullptr; }));
  EXPECT_TRUE(shown->is_visible());
  EXPECT_EQ(shown->count().get_text(), "3");
  EXPECT_EQ(shown->get_tooltip_text(), "Streak: 3 days");
  // Solved today: not at risk.
  EXPECT_EQ(shown->flame().state(), FlameState::lit);
}

// The live solve log replaced while the list shows (another folder's log, or the tour's
// own): the badges read the store that replaced it, never the one it replaced.
TEST_F(HomeStatsTest, TheBadgesFollowTheLogThatReplacedTheLiveOne) {
  open(1400);
  ASSERT_TRUE(test::waitFor([&] { return badge() != nullptr; }));
  // An empty log: no streak, no badge.
  StatsStore::setLive(std::make_unique<StatsStore>(dir / "other-stats.json"));
  list().refresh();
  test::drain();
  EXPECT_EQ(badge(), nullptr);
  // The first log back: its streak again.
  StatsStore::setLive(StatsStore::load(StatsStore::defaultFile()));
  list().refresh();
  StreakBadge* shown = nullptr;
  ASSERT_TRUE(test::waitFor([&] { return (shown = badge()) != nullptr; }));
  EXPECT_EQ(shown->count().get_text(), "3");
}

TEST_F(HomeStatsTest, SwitchingStatsOffHidesTheButtonAndTheBadgesAtOnce) {
  open(1400);
  ASSERT_TRUE(test::waitFor([&] { return badge() != nullptr; }));
  struct Case {
    const char* what;
    bool statsOn;
    std::set<std::string> off;
    bool button, badge;
  };
  const Case cases[] = {
      {"stats off", false, {}, false, false},
      {"on again", true, {}, true, true},
      {"streaks hidden", true, {"streaks"}, true, false},
      {"other stats hidden", true, {"times", "atRisk"}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Changed and saved as the settings dialog does; the page is not asked to rebuild.
    settings->statsOn = c.statsOn;
    settings->statsOff = c.off;
    settings->save();
    test::drain();
    EXPECT_EQ(statsButton() != nullptr, c.button);
    EXPECT_EQ(badge() != nullptr, c.badge);
  }
}

TEST_F(HomeStatsTest, RowsShowTheCommunityStarsOnceTheRatingsAreRefreshed) {
  open(1400);
  // The scan asked for the stars of every puzzle; the server had none yet.
  const std::string key = *page->state().entries.front().key;
  const std::string title = page->state().entries.front().title;
  ASSERT_TRUE(test::waitFor([&] { return !server.received().empty(); }));
  auto rowStars = [&]() -> CommunityStars* {
    for (std::size_t i = 0; i < list().items().size(); ++i) {
      auto* row = dynamic_cast<PuzzleRow*>(list().viewAt(i));
      if (row && row->entry() && row->entry()->key == key) return first<CommunityStars>(*row);
    }
    return nullptr;
  };
  ASSERT_TRUE(test::waitFor([&] { return rowStars() != nullptr; }));
  EXPECT_EQ(rowStars()->label(), L10n::current().libraryNotRatedYet());

  // The next scan's refresh finds them: every row of the puzzle shows them.
  server.serve("/ratings/b/" + key.substr(0, 2), R"({")" + key + R"(":[42,7,9,11]})");
  page->state().rescan(true).detach();
  const std::string expected = CommunityStars::labelFor(4.2, 7, L10n::current());
  EXPECT_TRUE(test::waitFor([&] { return rowStars() && rowStars()->label() == expected; }));
  ASSERT_TRUE(ratings->starsFor(key));
  EXPECT_EQ(ratings->starsFor(key)->ratings, 7);
}

}  // namespace
}  // namespace quillet
