// The home page's way to a TV: the header's TV button and the cast dialog it opens for the
// whole party (claims through the party hosted here, none for a guest), and TV-claim links,
// which the host is asked about first.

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
#include "net/client/client_session.hpp"
#include "party/controller/party.hpp"
#include "party/invite/invite.hpp"
#include "party/screens/start/start_dialog.hpp"
#include "party/screens/tv/add_tv_dialog.hpp"
#include "platform/user_message.hpp"
#include "settings/settings.hpp"
#include "shell/back_nav.hpp"
#include "support/home_page_support.hpp"
#include "support/host_support.hpp"
#include "support/loop_support.hpp"
#include "support/state_folder.hpp"
#include "support/ui_test_util.hpp"

namespace quillet {
namespace {

// A party host whose relay attaches every TV it claims.
class PartyHost : public testing_support::TestHost {
 public:
  // Codes in the order they came in. The tests compare the whole vector, so a code claimed twice
  // or in another form fails them as much as a missing one.
  std::vector<std::string> claims;
  // Notes the code, then finishes at once with no value, which the dialogs below take as a TV
  // added.
  Task<std::optional<std::string>> claimTv(std::string code) override {
    claims.push_back(code);
    co_return std::nullopt;
  }
};

// Walks GTK's own list of toplevels and returns the first visible one that is a W. A hidden window
// is passed over even if it still exists, so null means "not on screen"; the tests poll this both
// for a dialog to appear and for it to go.
template <typename W>
W* shownWindow() {
  for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
    if (auto* found = dynamic_cast<W*>(w); found && found->get_visible()) return found;
  }
  return nullptr;
}

// A running search that ignores every request, so a dialog can hold one without any network
// traffic.
class QuietSearch : public CastSearch {
 public:
  void askAgain() override {}
  void stop() override {}
};

CastDialog* shownCastDialog() {
  return shownWindow<CastDialog>();
}

// Runs the page with a Caster built on stub services. The cast openers are shared by the whole
// process, so SetUp keeps a copy of them and TearDown puts it back for the next test.
class HomeTvTest : public testing_support::HomePageInPartyTest {
 protected:
  void SetUp() override {
    HomePageInPartyTest::SetUp();
    Caster::Services s;
    // The callback for found devices is dropped uncalled, so this search never reports one.
    s.discover =
        [](std::function<void(std::vector<CastDevice>)>) -> Task<std::shared_ptr<CastSearch>> {
      co_return std::make_shared<QuietSearch>();
    };
    s.scan = []() -> Task<std::vector<CastDevice>> { co_return std::vector<CastDevice>{}; };
    s.open = [](CastDevice) -> Task<std::shared_ptr<CastChannel>> {
      throw UserMessage("no network here");
      // Never reached, but it makes the lambda a coroutine: the exception is then kept in the task
      // and reaches whoever awaits it. Without this line the lambda would be a plain function and
      // throw straight out of the call.
      co_return nullptr;
    };
    s.scanAfter = std::chrono::milliseconds(100);
    s.keys = std::make_shared<CastKeys>(std::nullopt);
    caster = Caster::create(std::move(s));
    before = castOpeners();
    // Hands out a reference into this fixture, so the opener must not be called once `caster` is
    // reset.
    castOpeners().caster = [this]() -> Caster& { return *caster; };
    castOpeners().fireTvSearch = [] { return std::unique_ptr<FireTvSource>(); };
  }
  void TearDown() override {
    HomePageInPartyTest::TearDown();
    // Before the reset below, since the opener being replaced dereferences `caster`.
    castOpeners() = before;
    caster.reset();
  }

  HeaderButton* tvButton() { return headerButton("home-tv-button"); }

  std::unique_ptr<Caster> caster;
  CastOpeners before;
};

TEST_F(HomeTvTest, TheTvButtonIsThereWithOrWithoutAParty) {
  for (const int width : {1200, 700}) {
    open(width);
    ASSERT_NE(tvButton(), nullptr);
    EXPECT_TRUE(tvButton()->get_visible()) << width;
    // The label keeps its text at both widths, 1200 and 700.
    EXPECT_EQ(tvButton()->label().get_text(), "Show on a TV");
    // Right after the party button.
    ASSERT_GE(page->header().buttons().size(), 2u);
    EXPECT_EQ(page->header().buttons()[0]->get_name(), "home-party-button");
    EXPECT_EQ(page->header().buttons()[1], tvButton());
    while (navigator.canPop()) navigator.pop();
    test::drain();
  }
}

TEST_F(HomeTvTest, TheDialogSpeaksOfThePartyAndClaimsThroughItsHost) {
  // Shared with the controller, so the test can still read `claims` and `party` after the host is
  // adopted.
  auto host = std::make_shared<PartyHost>();
  open(1200);
  ASSERT_NE(PartyController::adopt(host), nullptr);
  ASSERT_NE(tvButton(), nullptr);
  tvButton()->clicked();
  ASSERT_TRUE(test::waitFor([] { return shownCastDialog() != nullptr; }));
  CastDialog* dialog = shownCastDialog();
  EXPECT_TRUE(dialog->canClaim());
  // Typed with a space between the two groups of five; the host is handed the ten characters
  // without it, "K7PM2XQRHT".
  dialog->codeField().set_text("K7PM2 XQRHT");
  dialog->connectTyped();
  // Waits for the pending rebuild as well as the count, because the widgets looked up next belong
  // to the rebuilt content.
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

  // What the TVs show goes to the party and into the settings.
  dialog->chooseView("party");
  EXPECT_EQ(host->party.tv.view, "party");
  EXPECT_EQ(Settings::live()->castView, "party");
  EXPECT_TRUE(Settings::live()->castViewChosen);
  dialog->setAnswers(false);
  EXPECT_FALSE(host->party.tv.answers);
  EXPECT_FALSE(Settings::live()->tvAnswers);
}

TEST_F(HomeTvTest, AGuestsDialogCannotAddATv) {
  testing_support::TestHost host;
  // Started before the join, which needs the host's port and code.
  testing_support::awaitTask(host.start());
  open(1200);
  auto joined = testing_support::awaitTask(
      ClientSession::join("127.0.0.1", host.port(), host.code, 1, "Bob", {}));
  ASSERT_TRUE(joined);
  PartyController::joined(std::move(joined), page->party());
  ASSERT_TRUE(test::waitFor([&] { return page->guest() && page->bodyShown() == "guest"; }));
  tvButton()->clicked();
  ASSERT_TRUE(test::waitFor([] { return shownCastDialog() != nullptr; }));
  EXPECT_FALSE(shownCastDialog()->canClaim());
  shownCastDialog()->response(Gtk::RESPONSE_DELETE_EVENT);
  ASSERT_TRUE(test::waitFor([] { return shownCastDialog() == nullptr; }));

  // A TV-claim link says that only the host adds TVs, and asks nothing.
  invite::pendingClaim().set("K7PM2XQRHT");
  ASSERT_TRUE(test::waitFor([&] { return !said.empty(); }));
  EXPECT_EQ(said, std::vector<std::string>{L10n::current().homeTvHostOnly()});
  // The link is used up even though it was refused, so it is not left pending for a later party.
  EXPECT_EQ(invite::pendingClaim().value(), std::nullopt);
  EXPECT_EQ(shownWindow<AddTvDialog>(), nullptr);
  EXPECT_EQ(shownWindow<CreatePartyDialog>(), nullptr);
  host.close();
}

TEST_F(HomeTvTest, ATvClaimLinkAsksTheHostFirst) {
  auto host = std::make_shared<PartyHost>();
  open(1200);
  ASSERT_NE(PartyController::adopt(host), nullptr);
  invite::pendingClaim().set("K7PM2XQRHT");
  ASSERT_TRUE(test::waitFor([] { return shownWindow<AddTvDialog>() != nullptr; }));
  AddTvDialog* dialog = shownWindow<AddTvDialog>();
  // Taken as soon as the dialog is up, before the host has answered.
  EXPECT_EQ(invite::pendingClaim().value(), std::nullopt);
  EXPECT_EQ(std::string(dialog->codeField().get_text()), "K7PM2 XQRHT");
  // Nothing is claimed before the host adds the TV.
  test::drain();
  EXPECT_TRUE(host->claims.empty());
  dialog->add();
  ASSERT_TRUE(test::waitFor([&] { return shownWindow<AddTvDialog>() == nullptr; }));
  EXPECT_EQ(host->claims, std::vector<std::string>{"K7PM2XQRHT"});
  // Waited for separately, as the message may come after the dialog has closed.
  EXPECT_TRUE(test::waitFor([&] { return !said.empty(); }));
  EXPECT_EQ(said, std::vector<std::string>{L10n::current().tvAdded()});

  // Cancelled, nothing is claimed and nothing said.
  said.clear();
  invite::pendingClaim().set("ABCDEFGHJK");
  ASSERT_TRUE(test::waitFor([] { return shownWindow<AddTvDialog>() != nullptr; }));
  shownWindow<AddTvDialog>()->response(Gtk::RESPONSE_CANCEL);
  ASSERT_TRUE(test::waitFor([] { return shownWindow<AddTvDialog>() == nullptr; }));
  test::drain();
  // Still the one claim of the first round; "ABCDEFGHJK" never reached the host.
  EXPECT_EQ(host->claims.size(), 1u);
  EXPECT_TRUE(said.empty());
}

TEST_F(HomeTvTest, ATvClaimLinkWithoutAPartyOffersToHostOneAndCancellingSaysNothing) {
  open(1200);
  invite::pendingClaim().set("K7PM2XQRHT");
  ASSERT_TRUE(test::waitFor([] { return shownWindow<CreatePartyDialog>() != nullptr; }));
  EXPECT_EQ(invite::pendingClaim().value(), std::nullopt);
  shownWindow<CreatePartyDialog>()->response(Gtk::RESPONSE_CANCEL);
  ASSERT_TRUE(test::waitFor([] { return shownWindow<CreatePartyDialog>() == nullptr; }));
  // Gives a late message the chance to arrive before the test checks that there is none.
  test::drain();
  EXPECT_TRUE(said.empty());
  EXPECT_EQ(party::activeParty().value(), nullptr);
}

}  // namespace
}  // namespace quillet
