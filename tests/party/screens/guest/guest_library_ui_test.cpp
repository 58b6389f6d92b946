// The guest library as a guest of a real host over loopback: the host's catalogue in the
// list, the local filters, the host asked again after typing, suggestions that come back
// through the party state, the random pick, the empty states, and the community stars of
// the rows from a loopback ratings server.

#include "party/screens/guest/guest_library.hpp"

#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/lazy_rows.hpp"
#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"
#include "net/client/client_session.hpp"
#include "net/party/host_party.hpp"
#include "net/wire/party_timing.hpp"
#include "party/controller/party.hpp"
#include "party/controller/party_home.hpp"
#include "settings/settings.hpp"
#include "stats/community_stars.hpp"
#include "stats/ratings/ratings.hpp"
#include "support/host_support.hpp"
#include "support/http_server.hpp"
#include "support/loop_support.hpp"
#include "support/text_scale.hpp"
#include "support/ui_test_util.hpp"

namespace quillet {
namespace {

using testing_support::awaitTask;
using testing_support::TestHost;

CatalogRow row(const std::string& key, const std::string& title, const std::string& author,
               const std::string& date, bool done, std::vector<std::string> feeds) {
  CatalogRow r;
  r.key = std::string(16 - key.size(), '0') + key;
  r.title = title;
  r.author = author;
  r.date = date;
  r.size = "15x15";
  r.done = done;
  r.feeds = std::move(feeds);
  return r;
}

std::string labelsUnder(Gtk::Widget& root) {
  std::string all;
  if (auto* label = dynamic_cast<Gtk::Label*>(&root)) all += std::string(label->get_text()) + "\n";
  if (auto* c = dynamic_cast<Gtk::Container*>(&root)) {
    for (Gtk::Widget* child : c->get_children()) all += labelsUnder(*child);
  }
  return all;
}

// The host's library: every row for the empty search, matching rows otherwise; it keeps
// the searches it was asked.
struct HostLibrary : HomeCatalogue {
  std::vector<CatalogRow> all;
  mutable std::vector<std::string> asked;
  std::vector<CatalogRow> rows(const std::string& query) const override {
    asked.push_back(query);
    std::vector<CatalogRow> out;
    for (const CatalogRow& r : all) {
      if (query.empty() || r.title.find(query) != std::string::npos) out.push_back(r);
    }
    return out;
  }
};

// The host, keeping the search texts of the guests' "find" messages as they arrived.
struct ListeningHost : TestHost {
  std::vector<std::string> finds;

 protected:
  void _onPartyMessage(const std::shared_ptr<Link>& link, const std::string& sender,
                       const JsonValue& message) override {
    if (message["t"].isString() && message["t"].str() == "find" && message["q"].isString()) {
      finds.emplace_back(message["q"].str());
    }
    TestHost::_onPartyMessage(link, sender, message);
  }
};

// The guest's home page, as far as the controller needs one here.
struct GuestHome : PartyHome {
  Settings s;
  Lifetime life;
  std::vector<std::string> said;
  std::vector<CatalogRow> rows(const std::string&) const override { return {}; }
  Settings& settings() override { return s; }
  Lifetime::Token homeAlive() const override { return life.token(); }
  void say(const std::string& text) override { said.push_back(text); }
  void showLibrary() override {}
  Task<void> openShared(std::vector<std::uint8_t>, std::shared_ptr<Session>) override { co_return; }
  Task<std::optional<std::vector<std::uint8_t>>> bytesFor(std::string) override {
    co_return std::nullopt;
  }
  std::optional<PuzzleRef> refFor(const std::string&) override { return std::nullopt; }
  Task<std::vector<std::uint8_t>> fetchRef(PuzzleRef) override {
    co_return std::vector<std::uint8_t>{};
  }
  bool refWithdrawn(const PuzzleRef&) override { return false; }
  bool puzzleWithdrawn(const std::string&) override { return false; }
};

// German at twice the text for as long as it lives; the language it found comes back after.
struct GermanAtTwice {
  Locale language = L10n::currentLocale();
  test::TextScale scale{2};
  GermanAtTwice() { L10n::setCurrent(L10n::resolve("de")); }
  ~GermanAtTwice() { L10n::setCurrent(language); }
};

class GuestLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    L10n::setCurrent(L10n::resolve("en_US"));
    library.all = {
        row("a", "Sunday Special", "Ann Lee", "2024-01-07", false, {"Daily"}),
        row("b", "Mini", "Bob Roe", "2023-05-02", true, {"Daily", "Weekly"}),
        row("c", "My own grid", "Me", "", false, {}),
        row("d", "Big Weekly", "Ann Lee", "2023-12-30", false, {"Weekly"}),
    };
  }
  void TearDown() override {
    screen.reset();
    if (controller) controller->leave();
    window.reset();
    test::drain();
    Ratings::setGlobal(nullptr);
    ratings.reset();
    PartyTiming::reset();
  }
  // Joins the host over loopback as a guest and shows the library for that party;
  // `typed` is in the search field before the screen's first frame.
  GuestLibrary& open(bool compact, const std::string& typed = "") {
    host.homePage = &library;
    awaitTask(host.start());
    std::unique_ptr<ClientSession> joined =
        awaitTask(ClientSession::join("127.0.0.1", host.port(), std::nullopt, 2, "Guest", {}));
    controller = PartyController::joined(std::shared_ptr<ClientSession>(std::move(joined)), home);
    window = std::make_unique<Gtk::Window>();
    window->set_default_size(compact ? 420 : 1300, 900);
    screen = std::make_unique<GuestLibrary>(controller, compact, compact ? 220 : 260);
    if (!typed.empty()) screen->searchField().set_text(typed);
    window->add(*screen);
    window->show_all();
    EXPECT_TRUE(test::waitForFrame(*window));
    return *screen;
  }
  // The narrow list in a 400 px window, laid out with its four rows.
  bool openNarrow() {
    GuestLibrary& g = open(true);
    window->resize(400, 900);
    return test::waitFor([&] { return g.catalog().rows().size() == 4; }) && settled() &&
           test::waitForFrame(*window);
  }
  bool settled() {
    return test::waitFor([&] { return !screen->rebuildPending(); }) && test::waitForFrame(*window);
  }
  // The program's ratings store, asking the loopback server for community stars.
  void useRatings() {
    Ratings::Options options;
    options.clock = [this] { return now; };
    std::string relay = server.origin();
    relay.replace(0, 4, "ws");
    options.relay = relay;
    options.timeLimit = std::chrono::milliseconds(3000);
    ratings = std::make_unique<Ratings>(std::filesystem::path(), options);
    Ratings::setGlobal(ratings.get());
  }
  // What the community stars of the row of `key` read as, or "" when the row is not built.
  std::string starsOf(const std::string& key) {
    Gtk::Widget* r = test::named<Gtk::Widget>(*screen, "guest-row-" + key);
    if (!r) return "";
    auto* stars = test::named<CommunityStars>(*r, "community-stars");
    return stars ? stars->label() : "";
  }

  HostLibrary library;
  ListeningHost host;
  GuestHome home;
  std::shared_ptr<PartyController> controller;
  std::unique_ptr<Gtk::Window> window;
  std::unique_ptr<GuestLibrary> screen;
  testing_support::TestHttpServer server;
  std::unique_ptr<Ratings> ratings;
  std::int64_t now = 1'772'000'000'000;
};

TEST_F(GuestLibraryTest, TheHostsCatalogueIsListedAndFilteredHere) {
  const AppLocalizations& m = L10n::current();
  GuestLibrary& g = open(false);
  ASSERT_TRUE(test::waitFor([&] { return g.catalog().rows().size() == 4; }));
  ASSERT_TRUE(settled());
  EXPECT_EQ(g.countText(), m.guestLibraryShownAll(4));
  ASSERT_TRUE(g.list());
  // Headers: Daily (2), Weekly (2), the host's own (1); rows in two feeds listed twice.
  EXPECT_EQ(g.items().size(), 3u + 5u);
  // The featured puzzle is the first unfinished one.
  ASSERT_TRUE(g.current());
  EXPECT_EQ(g.current()->title, "Sunday Special");

  // Two words, any order: one in the author, one in the year.
  g.searchField().set_text("2023 LEE");
  ASSERT_TRUE(settled());
  ASSERT_EQ(g.visibleRows().size(), 1u);
  EXPECT_EQ(g.catalog().rows()[g.visibleRows()[0]].title, "Big Weekly");
  EXPECT_EQ(g.countText(), m.guestLibraryShownOf(1, 4));
  // After a pause in typing the host is asked with the text.
  EXPECT_TRUE(
      test::waitFor([&] { return !library.asked.empty() && library.asked.back() == "2023 LEE"; }));

  g.searchField().set_text("");
  g.setHideDone(true);
  g.chooseFeed("Weekly");
  ASSERT_TRUE(settled());
  ASSERT_EQ(g.visibleRows().size(), 1u);
  EXPECT_EQ(g.current()->title, "Big Weekly");  // the chosen feed's first unfinished
  g.chooseFeed(std::nullopt);
  g.setHideDone(false);
  g.searchField().set_text("zzz");
  ASSERT_TRUE(settled());
  EXPECT_TRUE(g.visibleRows().empty());
  EXPECT_TRUE(test::named<Gtk::Widget>(g, "guest-empty"));
}

TEST_F(GuestLibraryTest, SuggestingComesBackThroughThePartyState) {
  const AppLocalizations& m = L10n::current();
  GuestLibrary& g = open(false);
  ASSERT_TRUE(test::waitFor([&] { return g.catalog().rows().size() == 4; }));
  ASSERT_TRUE(settled());
  auto* suggest = test::named<Gtk::Button>(g, "guest-card-suggest");
  ASSERT_TRUE(suggest);
  EXPECT_EQ(suggest->get_tooltip_text(), m.guestLibrarySuggestTooltip());
  suggest->clicked();
  // The host lists the suggestion by this guest, and the card turns to "Suggested".
  ASSERT_TRUE(test::waitFor([&] {
    return host.party.suggestions.size() == 1 &&
           host.party.suggestions[0].by == controller->session()->myId();
  }));
  ASSERT_TRUE(test::waitFor([&] {
    auto* b = test::named<Gtk::Button>(g, "guest-card-suggest");
    return b && b->get_tooltip_text() == m.guestLibraryWithdrawTooltip();
  }));
  EXPECT_TRUE(controller->mySuggestion(g.current()->key));
  // The row's control is the light-bulb now; withdrawing turns both back.
  test::named<Gtk::Button>(g, "guest-card-suggest")->clicked();
  ASSERT_TRUE(test::waitFor([&] { return host.party.suggestions.empty(); }));
  ASSERT_TRUE(test::waitFor([&] {
    auto* b = test::named<Gtk::Button>(g, "guest-card-suggest");
    return b && b->get_tooltip_text() == m.guestLibrarySuggestTooltip();
  }));
}

TEST_F(GuestLibraryTest, TheRandomPickNeverTakesADonePuzzle) {
  GuestLibrary& g = open(true);
  ASSERT_TRUE(test::waitFor([&] { return g.catalog().rows().size() == 4; }));
  ASSERT_TRUE(settled());
  for (int i = 0; i < 30; ++i) {
    const std::string before = g.current()->key;
    g.randomPick();
    ASSERT_FALSE(g.current()->done);
    ASSERT_NE(g.current()->key, before);
  }
  // Only done rows left in view: the pick says so and changes nothing.
  g.searchField().set_text("mini");
  ASSERT_TRUE(settled());
  const std::string before = g.current()->key;
  g.randomPick();
  EXPECT_EQ(g.current()->key, before);
}

TEST_F(GuestLibraryTest, AnEmptyLibraryShowsOnlyItsEmptyState) {
  const AppLocalizations& m = L10n::current();
  library.all.clear();
  GuestLibrary& g = open(false);
  ASSERT_TRUE(test::waitFor([&] { return controller->client()->hasCatalog; }));
  ASSERT_TRUE(settled());
  auto* empty = test::named<Gtk::Widget>(g, "guest-empty");
  ASSERT_TRUE(empty);
  EXPECT_FALSE(test::named<Gtk::Widget>(g, "guest-card"));
  EXPECT_FALSE(test::named<Gtk::Widget>(g, "guest-filter-bar"));
  EXPECT_NE(labelsUnder(*empty).find(m.guestLibraryEmptyTitle()), std::string::npos);
  EXPECT_NE(labelsUnder(*empty).find(m.guestLibraryEmptyLine()), std::string::npos);
}

TEST_F(GuestLibraryTest, RowsShowTheCommunityStarsAndFollowTheRatingsStore) {
  const AppLocalizations& m = L10n::current();
  const std::string keyA = "000000000000000a";
  const std::string keyB = "000000000000000b";
  const std::string keyE = "b100000000000000";
  server.serve("/ratings/b/00", R"({")" + keyA + R"(":[43,12,20,9]})");
  server.serve("/ratings/b/b1", R"({")" + keyE + R"(":[38,2,2,0]})");
  useRatings();
  GuestLibrary& g = open(false);
  ASSERT_TRUE(test::waitFor([&] { return g.catalog().rows().size() == 4; }));

  // The catalogue's keys are asked for once; the row shows what came back.
  ASSERT_TRUE(test::waitFor([&] { return starsOf(keyA) == m.libraryStarsFromSolvers(12, 4.3); }));
  Gtk::Widget* rowA = test::named<Gtk::Widget>(g, "guest-row-" + keyA);
  ASSERT_TRUE(rowA);
  for (int i = 0; i < 5; ++i) {
    EXPECT_TRUE(test::named<Gtk::Widget>(*rowA, "community-star-" + std::to_string(i))) << i;
  }
  EXPECT_EQ(starsOf(keyB), m.libraryNotRatedYet());
  EXPECT_EQ(server.hits("/ratings/b/00"), 1);
  EXPECT_EQ(server.hits("/ratings/b/b1"), 0);

  // A catalogue that brings a new key asks again, for the whole catalogue: the bucket
  // fetched today is not downloaded again, the new one is.
  library.all.push_back(row(keyE, "Weekly Extra", "Eve", "2024-02-02", false, {"Weekly"}));
  g.searchField().set_text("Weekly");
  ASSERT_TRUE(test::waitFor([&] { return g.catalog().rows().size() == 2; }));
  ASSERT_TRUE(test::waitFor([&] { return starsOf(keyE) == m.libraryStarsFromSolvers(2, 3.8); }));
  EXPECT_EQ(server.hits("/ratings/b/b1"), 1);
  EXPECT_EQ(server.hits("/ratings/b/00"), 1);

  // New stars in the store, downloaded by someone else the next day, rebuild the rows.
  g.searchField().set_text("");
  ASSERT_TRUE(test::waitFor([&] { return g.catalog().rows().size() == 5; }));
  ASSERT_TRUE(settled());
  ASSERT_EQ(starsOf(keyA), m.libraryStarsFromSolvers(12, 4.3));
  now += 86'400'000;
  server.serve("/ratings/b/00", R"({")" + keyA + R"(":[21,3,3,0],")" + keyB + R"(":[50,1,1,0]})");
  awaitTask(ratings->refresh({keyA}));
  EXPECT_TRUE(test::waitFor([&] { return starsOf(keyA) == m.libraryStarsFromSolvers(3, 2.1); }));
  EXPECT_EQ(starsOf(keyB), m.libraryStarsFromSolvers(1, 5.0));
}

TEST_F(GuestLibraryTest, TheHostIsAskedWithTheTrimmedSearchText) {
  GuestLibrary& g = open(false, "  Mini \t");
  // The question of the first frame and the one after the pause in typing.
  ASSERT_TRUE(test::waitFor([&] { return host.finds.size() >= 2; }));
  for (const std::string& q : host.finds) EXPECT_EQ(q, "Mini");
  ASSERT_TRUE(test::waitFor([&] { return g.catalog().rows().size() == 1; }));
}

// In a 400-pixel window with twice the text, the filter chips, the puzzles' titles and
// their sizes stand whole (the chips wrap, the stars go under the lines).
TEST_F(GuestLibraryTest, ANarrowWindowWithLargeTextShowsChipsAndTitlesWhole) {
  test::TextScale scale(2);
  GuestLibrary& g = open(true);
  window->resize(400, 900);
  ASSERT_TRUE(test::waitFor([&] { return g.catalog().rows().size() == 4; }));
  ASSERT_TRUE(settled());
  ASSERT_TRUE(test::waitForFrame(*window));
  EXPECT_EQ(window->get_allocated_width(), 400);
  auto whole = [](Gtk::Widget& root) {
    std::vector<Gtk::Label*> labels;
    std::function<void(Gtk::Widget&)> collect = [&](Gtk::Widget& w) {
      if (!w.get_visible()) return;
      if (auto* label = dynamic_cast<Gtk::Label*>(&w)) labels.push_back(label);
      if (auto* c = dynamic_cast<Gtk::Container*>(&w)) {
        for (Gtk::Widget* child : c->get_children()) collect(*child);
      }
    };
    collect(root);
    return labels;
  };
  auto* bar = test::named<Gtk::Widget>(g, "guest-filter-bar");
  ASSERT_NE(bar, nullptr);
  for (Gtk::Label* label : whole(*bar)) {
    if (label->get_text().empty()) continue;
    EXPECT_FALSE(label->get_layout()->is_ellipsized()) << label->get_text();
  }
  auto* row = test::named<Gtk::Widget>(g, "guest-row-000000000000000a");
  ASSERT_NE(row, nullptr);
  bool titled = false;
  for (Gtk::Label* label : whole(*row)) {
    if (label->get_text() != "Sunday Special") continue;
    titled = true;
    EXPECT_FALSE(label->get_layout()->is_ellipsized());
  }
  EXPECT_TRUE(titled);
  // The size reads as everywhere else in the program.
  const std::string texts = labelsUnder(*row);
  EXPECT_NE(texts.find("15\xC3\x97"
                       "15"),
            std::string::npos)
      << texts;
  EXPECT_EQ(texts.find("15x15"), std::string::npos) << texts;
}

// In the wide table the dates, sizes and column headings stay whole at twice the text size:
// the fixed columns grow with the text.
TEST_F(GuestLibraryTest, TheWideTableKeepsItsColumnsWholeWithLargeText) {
  test::TextScale scale(2);
  GuestLibrary& g = open(false);
  window->resize(1400, 900);
  ASSERT_TRUE(test::waitFor([&] { return g.catalog().rows().size() == 4; }));
  ASSERT_TRUE(settled());
  ASSERT_TRUE(test::waitForFrame(*window));
  int checked = 0;
  for (const char* name : {"guest-table-head", "guest-row-000000000000000a"}) {
    auto* root = test::named<Gtk::Widget>(g, name);
    ASSERT_NE(root, nullptr) << name;
    std::function<void(Gtk::Widget&)> check = [&](Gtk::Widget& w) {
      if (!w.get_visible()) return;
      if (auto* label = dynamic_cast<Gtk::Label*>(&w); label && !label->get_text().empty()) {
        ++checked;
        EXPECT_FALSE(label->get_layout()->is_ellipsized()) << name << ": " << label->get_text();
      }
      if (auto* c = dynamic_cast<Gtk::Container*>(&w)) {
        for (Gtk::Widget* child : c->get_children()) check(*child);
      }
    };
    check(*root);
  }
  // The five headings and the row's date, title, author and size.
  EXPECT_GE(checked, 9);
}

// The up-next card's pills (German's "BIBLIOTHEK DES HOSTS" at 2x is wider than the card)
// keep a 400 px window at 400 px.
TEST_F(GuestLibraryTest, TheUpNextPillsKeepANarrowGermanWindowNarrow) {
  GermanAtTwice german;
  ASSERT_TRUE(openNarrow());
  int minimum = 0;
  int natural = 0;
  window->get_preferred_width(minimum, natural);
  EXPECT_LE(minimum, 400);
  EXPECT_EQ(window->get_allocated_width(), 400);
}

// A feed's heading in a narrow window with twice the text in German: its counts ("3 Rätsel,
// 1 gelöst") on a line of their own under the name, whole, where beside it they were cut
// to "3 …".
TEST_F(GuestLibraryTest, AFeedHeadingsCountsStayWholeInANarrowGermanWindow) {
  GermanAtTwice german;
  ASSERT_TRUE(openNarrow());
  int headings = 0;
  int counts = 0;
  std::function<void(Gtk::Widget&, bool)> check = [&](Gtk::Widget& w, bool inHeading) {
    if (!w.get_visible()) return;
    if (w.get_name().raw().starts_with("guest-feed-header-")) {
      ++headings;
      inHeading = true;
    }
    if (auto* label = dynamic_cast<Gtk::Label*>(&w); inHeading && label) {
      if (label->get_text().raw().find("gelöst") != std::string::npos) {
        ++counts;
        EXPECT_FALSE(label->get_layout()->is_ellipsized()) << label->get_text();
      }
    }
    if (auto* c = dynamic_cast<Gtk::Container*>(&w)) {
      for (Gtk::Widget* child : c->get_children()) check(*child, inHeading);
    }
  };
  check(*screen, false);
  EXPECT_GE(headings, 2);
  EXPECT_EQ(counts, headings);
}

}  // namespace
}  // namespace quillet
