// The home page's way to a TV: the header's TV button while the active party is hosted
// here, and the cast dialog it opens for the whole party.

#include <gtest/gtest.h>
#include <gtkmm/dialog.h>
#include <gtkmm/window.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cast/caster/cast_keys.hpp"
#include "cast/dialog/cast_dialog.hpp"
#include "home/page/home_page.hpp"
#include "l10n/l10n.hpp"
#include "platform/user_message.hpp"
#include "settings/settings.hpp"
#include "shell/back_nav.hpp"
#include "support/state_folder.hpp"
#include "support/ui_test_util.hpp"

namespace quillet {
namespace {

class PartyHost : public TvPartyHost {
 public:
  std::vector<std::string> claims;
  Task<std::optional<std::string>> claimTv(std::string code) override {
    claims.push_back(code);
    co_return std::nullopt;
  }
  Task<TvTicket> tvTicket() override {
    throw UserMessage("Could not reach the QUILLET server.");
    co_return TvTicket{};
  }
};

class QuietSearch : public CastSearch {
 public:
  void askAgain() override {}
  void stop() override {}
};

CastDialog* shownCastDialog() {
  for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
    if (auto* d = dynamic_cast<CastDialog*>(w); d && d->get_visible()) return d;
  }
  return nullptr;
}

class HomeTvTest : public testing_support::StateFolderTest {
 protected:
  void SetUp() override {
    StateFolderTest::SetUp();
    L10n::setCurrent(Locale{"en", "US"});
    // A library folder is set, so the first-run folder dialog never opens (its grab would
    // outlive the test and swallow the next tests' clicks and keys).
    const std::filesystem::path library = dir / "Library";
    std::filesystem::create_directories(library);
    Settings::live()->libraryPath = library.string();
    Caster::Services s;
    s.discover =
        [](std::function<void(std::vector<CastDevice>)>) -> Task<std::shared_ptr<CastSearch>> {
      co_return std::make_shared<QuietSearch>();
    };
    s.scan = []() -> Task<std::vector<CastDevice>> { co_return std::vector<CastDevice>{}; };
    s.open = [](CastDevice) -> Task<std::shared_ptr<CastChannel>> {
      throw UserMessage("no network here");
      co_return nullptr;
    };
    s.scanAfter = std::chrono::milliseconds(100);
    s.keys = std::make_shared<CastKeys>(std::nullopt);
    caster = Caster::create(std::move(s));
    before = castOpeners();
    castOpeners().caster = [this]() -> Caster& { return *caster; };
    castOpeners().fireTvSearch = [] { return std::unique_ptr<FireTvSource>(); };
    window.add(navigator);
    navigator.push(*Gtk::make_managed<Gtk::Label>("below"));
  }
  void TearDown() override {
    for (auto* w : Gtk::Window::list_toplevels()) {
      if (auto* d = dynamic_cast<Gtk::Dialog*>(w); d && d->get_visible()) {
        d->response(Gtk::RESPONSE_DELETE_EVENT);
      }
    }
    test::drain();
    while (navigator.canPop()) navigator.pop();
    window.hide();
    test::drain();
    castOpeners() = before;
    caster.reset();
    StateFolderTest::TearDown();
  }

  HomePage& open(int width, std::shared_ptr<TvPartyHost> tvHost) {
    HomePage::Options options;
    options.hooks = [](HomePageHooks& hooks) {
      hooks.refreshCatalog = [](std::shared_ptr<SourcesState>) -> Task<void> { co_return; };
      hooks.checkSources = [](FeedCheckRequest) -> Task<FeedCheckReport> {
        co_return FeedCheckReport{};
      };
      hooks.takeLaunch = []() -> Task<bool> { co_return false; };
    };
    page = Gtk::make_managed<HomePage>(Settings::live(), options);
    page->setTvHost([tvHost] { return tvHost; });
    navigator.push(*Gtk::make_managed<BackKeys>(*page));
    window.set_default_size(width, 800);
    window.resize(width, 800);
    window.show_all();
    EXPECT_TRUE(test::waitFor([&] { return page->header().laidOutFor() == width; }));
    return *page;
  }
  HeaderButton* tvButton() {
    for (HeaderButton* button : page->header().buttons()) {
      if (button->get_name() == "home-tv-button") return button;
    }
    return nullptr;
  }

  std::unique_ptr<Caster> caster;
  CastOpeners before;
  Gtk::Window window;
  Navigator navigator;
  HomePage* page = nullptr;
};

TEST_F(HomeTvTest, TheTvButtonShowsWhileThePartyIsHostedHere) {
  open(1200, nullptr);
  EXPECT_EQ(tvButton(), nullptr);
  while (navigator.canPop()) navigator.pop();
  test::drain();
  open(1200, std::make_shared<PartyHost>());
  ASSERT_NE(tvButton(), nullptr);
  EXPECT_TRUE(tvButton()->get_visible());
  EXPECT_EQ(tvButton()->label().get_text(), "Show on a TV");
}

TEST_F(HomeTvTest, TheDialogSpeaksOfThePartyAndClaimsThroughItsHost) {
  auto host = std::make_shared<PartyHost>();
  open(1200, host);
  ASSERT_NE(tvButton(), nullptr);
  tvButton()->clicked();
  ASSERT_TRUE(test::waitFor([] { return shownCastDialog() != nullptr; }));
  CastDialog* dialog = shownCastDialog();
  dialog->codeField().set_text("K7PM2 XQRHT");
  dialog->connectTyped();
  ASSERT_TRUE(test::waitFor([&] { return dialog->claimed() == 1 && !dialog->rebuildPending(); }));
  EXPECT_EQ(host->claims, std::vector<std::string>{"K7PM2XQRHT"});
  auto* line = test::named<Gtk::Widget>(*dialog, "tv-connected");
  ASSERT_NE(line, nullptr);
  bool party = false;
  for (Gtk::Widget* w : dynamic_cast<Gtk::Container*>(line)->get_children()) {
    if (auto* label = dynamic_cast<Gtk::Label*>(w))
      party = party || label->get_text() == "A TV is showing the party.";
  }
  EXPECT_TRUE(party);
}

}  // namespace
}  // namespace quillet
