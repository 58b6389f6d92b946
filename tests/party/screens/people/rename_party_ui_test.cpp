// Renaming a party hosted here, and the invite card's copy buttons, with a real host
// session on loopback under a real party controller.

#include "party/screens/people/rename_party_dialog.hpp"

#include <gtest/gtest.h>
#include <gtkmm/clipboard.h>
#include <gtkmm/dialog.h>
#include <gtkmm/window.h>

#include <memory>
#include <optional>
#include <string>

#include "kit/run_dialog.hpp"
#include "kit/ui_kit.hpp"
#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"
#include "net/party/host_party.hpp"
#include "net/wire/party_timing.hpp"
#include "party/controller/party.hpp"
#include "party/controller/party_home.hpp"
#include "party/screens/people/invite_code_card.hpp"
#include "settings/settings.hpp"
#include "support/host_support.hpp"
#include "support/loop_support.hpp"
#include "support/scoped_env.hpp"
#include "support/state_folder.hpp"
#include "support/text_scale.hpp"
#include "support/ui_test_util.hpp"

namespace quillet {
namespace {

using testing_support::awaitTask;

// A home that does as little as the controller allows: no catalog rows, no puzzle bytes, no
// references, nothing withdrawn. Its settings are real and held by value, so a test can read back
// what a rename stored in them.
struct Home : PartyHome {
  Settings s;
  // The token handed out by homeAlive comes from this member, so it is tied to the life of the
  // fixture's home.
  Lifetime life;
  std::vector<CatalogRow> rows(const std::string&) const override { return {}; }
  Settings& settings() override { return s; }
  Lifetime::Token homeAlive() const override { return life.token(); }
  void say(const std::string&) override {}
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

// Fixture with a shown parent window and, once host() has run, a started host session with a
// controller over it. Members are destroyed in reverse order, so the controller and the session go
// before the parent window and the home they were used with.
class PeopleScreens : public testing_support::StateFolderTest {
 protected:
  void SetUp() override {
    StateFolderTest::SetUp();
    L10n::setCurrent(L10n::resolve("en_US"));
    parent.set_default_size(600, 700);
    parent.show();
    ASSERT_TRUE(test::waitForFrame(parent));
  }
  void TearDown() override {
    // Dialogs still open end now, while the results they report have somewhere to go.
    for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
      // Hidden dialogs are skipped. A response ends the runDialog task that waits on a visible
      // one, and the drain below lets that task finish.
      if (auto* d = dynamic_cast<Gtk::Dialog*>(w); d && d->get_visible())
        d->response(Gtk::RESPONSE_NONE);
    }
    test::drain();
    // Tests that never called host() have no controller. The party is left while the home is still
    // registered, and the second drain runs what leaving has queued before the timing is reset.
    if (controller) controller->leave();
    party::unregisterHome(&home);
    test::drain();
    PartyTiming::reset();
    StateFolderTest::TearDown();
  }
  // A Wi-Fi party hosted here, named "Night Owls".
  void host(bool requireCode) {
    party::registerHome(&home);
    session = std::make_shared<HostParty>("Ada", 2, std::vector<std::uint8_t>{}, "", requireCode,
                                          testing_support::quietHostOptions(false, true));
    // The session must have started before the controller adopts it.
    awaitTask(session->start());
    controller = PartyController::adopt(session);
    ASSERT_TRUE(controller);
    // An empty result means that the name was accepted; a reason would be returned otherwise. The
    // rename test relies on this starting name.
    ASSERT_EQ(controller->rename("Night Owls"), std::nullopt);
  }

  Home home;
  Gtk::Window parent;
  std::shared_ptr<HostParty> session;
  std::shared_ptr<PartyController> controller;
};

TEST_F(PeopleScreens, RenamingSavesOnlyANewAcceptableName) {
  const AppLocalizations& m = L10n::current();
  host(true);
  auto dialog = std::make_unique<RenamePartyDialog>(parent, controller);
  // The reference is taken before the pointer is moved into runDialog, which then owns the dialog.
  // It may be used while the dialog is open, so nothing below touches it after closed turns true.
  RenamePartyDialog& d = *dialog;
  bool closed = false;
  detach(runDialog(std::move(dialog), [](int r) { return r != 1; }),
         [&closed](int) { closed = true; });
  ASSERT_TRUE(test::waitForFrame(d));
  EXPECT_EQ(std::string(d.nameField().get_text()), "Night Owls");
  struct Case {
    const char* typed;
    bool canSave;
  };
  // The typed text is compared after trimming: "  Night Owls  " becomes the current name and
  // leaves nothing to save, and "   " becomes empty. The button's sensitivity must agree with
  // canSave() after each edit.
  for (const Case& c : {Case{"Night Owls", false}, Case{"   ", false}, Case{"", false},
                        Case{"  Night Owls  ", false}, Case{"Early Birds", true}}) {
    d.nameField().set_text(c.typed);
    EXPECT_EQ(d.canSave(), c.canSave) << c.typed;
    EXPECT_EQ(d.saveButton().get_sensitive(), c.canSave) << c.typed;
  }
  // The field takes 32 characters at most.
  d.nameField().set_text(std::string(40, 'a'));
  EXPECT_EQ(d.nameField().get_text_length(), 32);

  // A refused name stays with its reason; the next keystroke clears it.
  d.nameField().set_text("fuck");
  // The refusal arrives when saving, not while typing. The dialog stays open and the party keeps
  // its old name.
  d.save();
  ASSERT_TRUE(d.error());
  EXPECT_EQ(*d.error(), m.partyTeamNameRefused());
  EXPECT_FALSE(closed);
  EXPECT_EQ(controller->team(), "Night Owls");
  // Any change of the text drops the old reason, even though the new text has not been tried yet.
  d.nameField().set_text("fuck!");
  EXPECT_FALSE(d.error());

  // The dice gives another name and Save takes it.
  d.nameField().set_text("Night Owls");
  d.dice();
  const std::string diced = d.nameField().get_text();
  EXPECT_FALSE(diced.empty());
  // The dice may happen to draw the current name, in which case there is nothing to save, so the
  // expectation follows the drawn name instead of assuming a new one.
  EXPECT_EQ(d.canSave(), diced != "Night Owls");
  d.nameField().set_text("  Early Birds ");
  d.saveButton().clicked();
  ASSERT_TRUE(test::waitFor([&] { return closed; }));
  // One save must reach three places: the controller's view, the session's party and the home's
  // settings. Each holds the trimmed name.
  EXPECT_EQ(controller->team(), "Early Birds");
  EXPECT_EQ(session->party.team, "Early Birds");
  EXPECT_EQ(home.s.teamName, "Early Birds");
}

TEST_F(PeopleScreens, TheInviteCardCopiesTheRealCodeAndResetsItsLabels) {
  const AppLocalizations& m = L10n::current();
  host(true);
  // The masked line expected below has four bullets, one for each character of the code.
  ASSERT_EQ(session->code.size(), 4u);
  Gtk::Window window;
  auto* card = Gtk::make_managed<InviteCodeCard>(*session, true);
  window.add(*card);
  window.show_all();
  ASSERT_TRUE(test::waitForFrame(window));
  EXPECT_EQ(card->label(), m.peopleRoomCode());
  EXPECT_EQ(card->bigLine(), "• • • •");
  EXPECT_EQ(card->linkButton(), nullptr);
  ASSERT_NE(card->peekButton(), nullptr);
  card->setPeek(true);
  std::string spaced;
  // Puts a space before each character but the first, so a code of 1234 would read "1 2 3 4".
  for (char c : session->code) spaced += (spaced.empty() ? "" : " ") + std::string(1, c);
  EXPECT_EQ(card->bigLine(), spaced);
  card->setPeek(false);

  // The code is hidden again at this point, yet the copied text must carry the real one and not
  // the bullets.
  card->inviteButton().clicked();
  EXPECT_TRUE(card->inviteCopied());
  const std::string copied = Gtk::Clipboard::get()->wait_for_text();
  EXPECT_EQ(copied, m.inviteTextWifiCode(session->code));
  // The label goes back by itself.
  EXPECT_TRUE(test::waitFor([&] { return !card->inviteCopied(); }, 5000));
  EXPECT_FALSE(card->linkCopied());
}

// In a card as narrow as a 400-pixel window's dialog gives it, the spaced code stays on one
// line, shrunk where it must, at the standard and at twice the text size.
TEST_F(PeopleScreens, TheCodeStaysOnOneLineInANarrowCard) {
  host(true);
  for (double factor : {1.0, 2.0}) {
    SCOPED_TRACE(factor);
    // Made anew in each pass and ended with it, before the next factor is applied. It stands
    // before the window so that the card is built and measured at the scaled text size.
    test::TextScale scale(factor);
    Gtk::Window window;
    // The width is fixed and the height is left to the content. The allocated width is checked
    // further down because a card that needs more room would widen the window and make the test
    // meaningless.
    window.set_default_size(320, -1);
    auto* card = Gtk::make_managed<InviteCodeCard>(*session, false);
    window.add(*card);
    window.show_all();
    ASSERT_TRUE(test::waitForFrame(window));
    EXPECT_EQ(window.get_allocated_width(), 320);
    auto* code = test::named<OneLine>(*card, "invite-big");
    ASSERT_NE(code, nullptr);
    // Each character plus a space between neighbours: a code of 4 gives 4 * 2 - 1 = 7.
    EXPECT_EQ(code->text().size(), session->code.size() * 2 - 1);
    // A fresh layout has no width limit, so it measures the text unwrapped and before shrinking. A
    // text 300 pixels wide drawn at scale 0.8 takes 240, which has to fit the allocated width;
    // half a pixel is allowed for rounding.
    auto layout = code->create_pango_layout(code->text());
    int width = 0, height = 0;
    layout->get_pixel_size(width, height);
    // Drawn whole inside its place, on one line.
    EXPECT_LE(width * code->scale(), code->get_allocated_width() + 0.5);
    // The height of one unshrunk line is the upper bound, so a second line would break it.
    EXPECT_LE(code->get_allocated_height(), height);
    int x = 0, y = 0;
    // The card's place is moved into window coordinates to prove that its right edge is not cut
    // off.
    ASSERT_TRUE(code->translate_coordinates(window, 0, 0, x, y));
    EXPECT_LE(x + code->get_allocated_width(), window.get_allocated_width());
  }
}

}  // namespace
}  // namespace quillet
