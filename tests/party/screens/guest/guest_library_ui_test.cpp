// The guest library as a guest of a real host over loopback: the host's catalogue in the
// list, the local filters, the host asked again after typing, suggestions that come back
// through the party state, the random pick, and the empty states.

#include "party/screens/guest/guest_library.hpp"

#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/window.h>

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
#include "support/host_support.hpp"
#include "support/loop_support.hpp"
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
    PartyTiming::reset();
  }
  // Joins the host over loopback as a guest and shows the library for that party.
  GuestLibrary& open(bool compact) {
    host.homePage = &library;
    awaitTask(host.start());
    std::unique_ptr<ClientSession> joined =
        awaitTask(ClientSession::join("127.0.0.1", host.port(), std::nullopt, 2, "Guest", {}));
    controller = PartyController::joined(std::shared_ptr<ClientSession>(std::move(joined)), home);
    window = std::make_unique<Gtk::Window>();
    window->set_default_size(compact ? 420 : 1300, 900);
    screen = std::make_unique<GuestLibrary>(controller, compact, compact ? 220 : 260);
    window->add(*screen);
    window->show_all();
    EXPECT_TRUE(test::waitForFrame(*window));
    return *screen;
  }
  bool settled() {
    return test::waitFor([&] { return !screen->rebuildPending(); }) && test::waitForFrame(*window);
  }

  HostLibrary library;
  TestHost host;
  GuestHome home;
  std::shared_ptr<PartyController> controller;
  std::unique_ptr<Gtk::Window> window;
  std::unique_ptr<GuestLibrary> screen;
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

}  // namespace
}  // namespace quillet
