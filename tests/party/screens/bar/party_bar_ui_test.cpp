/*
 * Drives the party bar and the dialogs opened from it (leaving, party details, suggestions)
 * through a real GTK window and checks what the user would read or click. A test first makes a
 * controller active by starting, joining or adopting a party, then shows a bar for it and changes
 * the party through the host. The change reaches the widgets by way of the controller and a
 * deferred rebuild, so the tests wait on a condition before they look a widget up. Some hosts
 * serve guests over loopback, others are test hosts whose players are added directly. The window
 * and the fake home screen belong to the fixture and are shared by all steps of a test.
 */
#include "party/screens/bar/party_bar.hpp"

#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/stack.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <memory>
#include <string>

#include "l10n/l10n.hpp"
#include "party/screens/bar/party_dialog.hpp"
#include "party/screens/bar/suggestions_dialog.hpp"
#include "party/screens/common/player_avatar.hpp"
#include "puzzle/puz_file.hpp"
#include "support/fit_checks.hpp"
#include "support/loop_support.hpp"
#include "support/party_screens_support.hpp"
#include "support/text_scale.hpp"

namespace quillet {
namespace {

using namespace testing_support;
using test::named;
using test::waitFor;

struct PartyBarTest : PartyScreensTest {
  void SetUp() override {
    // The base set-up comes first because the home object used on the next line is the fixture's.
    // This team name is the bar title when the user hosts, and its initials are the "NO" expected
    // while names are hidden.
    PartyScreensTest::SetUp();
    home->settingsObject.teamName = "Night Owls";
  }

  // Shows a bar for the active party and waits until it has caught up with it.
  PartyBar& showBar(bool compact = false) {
    test::clearWindow(window);
    // The bar is built for whichever party is active now, so a test must start, join or adopt one
    // before calling this. The widget is managed: the window owns it once added, and a reference
    // from an earlier call should not be used after the window is cleared again.
    auto* bar = Gtk::make_managed<PartyBar>(party::activeParty().value(), compact);
    window.add(*bar);
    window.show_all();
    return *bar;
  }
  // Waits until no rebuild is pending and the bar's `name` label reads `text`.
  bool barReads(PartyBar& bar, const std::string& name, const std::string& text) {
    // Both conditions are needed. A label can already read right while another rebuild is queued,
    // and that rebuild would replace the widgets a test looks up next.
    return waitFor(
        [&] { return !bar.listener().rebuildPending() && labelText(bar, name) == text; });
  }
  // A real guest joined to the host over loopback.
  std::unique_ptr<ClientSession> guestOf(HostParty& host, const std::string& name) {
    // Joining needs the port and code of a host that is already started. The caller owns the
    // session, and either closes it at the end of the test or hands it to a controller.
    return awaitTask(ClientSession::join("127.0.0.1", host.port(), host.code, 1, name, {}));
  }
};

TEST_F(PartyBarTest, TheHostsBarFollowsTheLobbyThePuzzleAndTheFinish) {
  home->addPuzzle("00000000000000aa", "Tuesday");
  auto controller = awaitTask(PartyController::start(*home, false, std::nullopt));
  HostParty& host = *controller->host();
  // The guests below connect to this port, so nothing after this makes sense without one.
  ASSERT_GT(host.port(), 0);
  PartyBar& bar = showBar();
  const std::string code = host.code;
  ASSERT_EQ(code.size(), 4u);
  EXPECT_TRUE(barReads(bar, "party-bar-title", "Night Owls"));
  EXPECT_TRUE(barReads(bar, "party-bar-status",
                       "You're hosting on this Wi-Fi · code " + code + " · 1 player"));
  // The host gets an invite button and no players button; a guest's bar has them the other way
  // round.
  EXPECT_NE(named<Gtk::Button>(bar, "party-bar-invite"), nullptr);
  EXPECT_EQ(named<Gtk::Button>(bar, "party-bar-players"), nullptr);
  EXPECT_NE(labelsUnder(*named<Gtk::Widget>(bar, "party-bar-tv")).find("Add a TV"),
            std::string::npos);
  // With no puzzle and no suggestion there is neither a "now" line nor a count, so these widgets
  // are absent rather than empty.
  EXPECT_EQ(named<Gtk::Widget>(bar, "party-bar-now"), nullptr);
  EXPECT_EQ(named<Gtk::Widget>(bar, "party-suggestion-count"), nullptr);

  auto bob = guestOf(host, "Bob");
  auto cy = guestOf(host, "Cy");
  // The count includes the host: Ada plus two guests is 3.
  EXPECT_TRUE(barReads(bar, "party-bar-status",
                       "You're hosting on this Wi-Fi · code " + code + " · 3 players"));
  auto* avatars = named<PartyAvatars>(bar, "party-avatars");
  ASSERT_NE(avatars, nullptr);
  EXPECT_EQ(avatars->strip().circles.size(), 3u);
  EXPECT_EQ(avatars->get_tooltip_text(), "Ada (you), Bob, Cy");

  // A suggestion: the host may play it from the bar.
  host.suggestPuzzle("00000000000000aa", bob->myId());
  // A suggestion in the lobby takes over the same line that later shows the puzzle being played
  // and the finished time.
  EXPECT_TRUE(barReads(bar, "party-bar-now-text", "Suggested by Bob: Tuesday"));
  EXPECT_EQ(labelText(bar, "party-suggestion-count"), "1");
  auto* play = named<Gtk::Button>(bar, "party-bar-now-action");
  ASSERT_NE(play, nullptr);
  play->clicked();
  // The host plays the puzzle and its solver screen opens: no Rejoin.
  ASSERT_TRUE(
      waitFor([&] { return controller->phase() == PartyPhase::puzzle && home->opened == 1; }));
  // The title is read only after the wait above, since the party has a puzzle to ask only once the
  // phase is puzzle. An empty title is shown as "Untitled puzzle".
  const std::string title = host.party.puzzle->title;
  EXPECT_TRUE(barReads(bar, "party-bar-now-text",
                       "Playing now: " + (title.empty() ? "Untitled puzzle" : title)));
  EXPECT_EQ(named<Gtk::Button>(bar, "party-bar-now-action"), nullptr);

  // The time is in seconds: 754 = 12 * 60 + 34, shown as 12:34.
  controller->solved(754);
  ASSERT_TRUE(barReads(bar, "party-bar-now-text",
                       "Solved together in 12:34: " + (title.empty() ? "Untitled puzzle" : title)));
  // The button is looked up afresh because the one clicked earlier was gone while the puzzle was
  // being played.
  auto* next = named<Gtk::Button>(bar, "party-bar-now-action");
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->get_label(), "Pick the next one");
  next->clicked();
  EXPECT_TRUE(waitFor([&] { return controller->phase() == PartyPhase::lobby; }));
  // Back in the lobby the bar no longer reads as finished.
  EXPECT_TRUE(waitFor([&] {
    // Searching backwards from position 0 can match only at the start, so this is a test for the
    // prefix. Whatever else the lobby line says is accepted.
    return !bar.listener().rebuildPending() &&
           labelText(bar, "party-bar-now-text").rfind("Solved together", 0) != 0;
  }));
  bob->close();
  cy->close();
}

// A compact bar as wide as a 400-pixel window gives it, with twice the text and in German:
// the status and the finished line break between words only, the line's button under it.
TEST_F(PartyBarTest, ANarrowBarWithLargeTextBreaksItsLinesBetweenWords) {
  // Language, text scale and window width are all set before the bar is built, so its very first
  // layout already meets them.
  L10n::setCurrent(L10n::resolve("de"));
  test::TextScale scale(2);
  window.resize(400 - 2 * 16, 700);
  home->addPuzzle("00000000000000aa", "Tuesday");
  auto controller = awaitTask(PartyController::start(*home, false, std::nullopt));
  PartyBar& bar = showBar(true);
  // The waits in this test look for widgets and for the time, not for whole sentences, because the
  // texts are German here.
  ASSERT_TRUE(waitFor([&] { return named<Gtk::Widget>(bar, "party-bar-status") != nullptr; }));
  // With no player id the suggestion counts as the host's own.
  controller->host()->suggestPuzzle("00000000000000aa");
  ASSERT_TRUE(waitFor([&] { return named<Gtk::Button>(bar, "party-bar-now-action") != nullptr; }));
  named<Gtk::Button>(bar, "party-bar-now-action")->clicked();
  ASSERT_TRUE(waitFor([&] { return controller->phase() == PartyPhase::puzzle; }));
  controller->solved(754);
  // The digits 12:34 tell the finished line from the earlier ones without depending on the
  // wording. The button must be there too, as its position is measured below.
  ASSERT_TRUE(waitFor([&] {
    return !bar.listener().rebuildPending() &&
           labelText(bar, "party-bar-now-text").find("12:34") != std::string::npos &&
           named<Gtk::Button>(bar, "party-bar-now-action") != nullptr;
  }));
  // Allocated sizes mean something only after the new content has been laid out, hence the wait
  // for a frame.
  ASSERT_TRUE(test::waitForFrame(window));
  for (const char* name : {"party-bar-status", "party-bar-now-text"}) {
    auto* label = named<Gtk::Label>(bar, name);
    ASSERT_NE(label, nullptr) << name;
    SCOPED_TRACE(label->get_text());
    // A label at least as wide as its widest word never has to break inside one.
    EXPECT_GE(label->get_allocated_width(), test::widestWord(*label));
  }
  auto* action = named<Gtk::Button>(bar, "party-bar-now-action");
  int x = 0, y = 0;
  // The button's allocation is relative to a parent, so its left edge is first converted to window
  // coordinates. Adding its width gives the right edge, which must not pass the window's.
  ASSERT_TRUE(action->translate_coordinates(window, 0, 0, x, y));
  EXPECT_LE(x + action->get_allocated_width(), window.get_allocated_width());
  // The language is shared by the whole process, and the other tests here compare English texts.
  L10n::setCurrent(L10n::resolve("en_US"));
}

TEST_F(PartyBarTest, AGuestsBarFollowsItsHost) {
  // This host runs on the same loop as the guest, so both sides of the connection advance during
  // the waits.
  TestHost host({.requireCode = true, .puz = {}});
  // The team is named before the guest joins, so the guest's own setting, "Night Owls", must not
  // appear as the title.
  host.party.team = "Crossword Club";
  awaitTask(host.start());
  auto guest = guestOf(host, "Bob");
  auto controller = PartyController::joined(std::move(guest), *home);
  PartyBar& bar = showBar();
  EXPECT_TRUE(barReads(bar, "party-bar-title", "Crossword Club"));
  // Two players are the host and this guest. The join code is not part of a guest's status.
  EXPECT_TRUE(barReads(bar, "party-bar-status", "Hosted by Hostess · 2 players"));
  EXPECT_NE(named<Gtk::Button>(bar, "party-bar-players"), nullptr);
  EXPECT_EQ(named<Gtk::Button>(bar, "party-bar-invite"), nullptr);
  EXPECT_EQ(named<Gtk::Button>(bar, "party-bar-tv"), nullptr);
  EXPECT_EQ(named<Gtk::Widget>(bar, "party-bar-now"), nullptr);

  // The host plays: the guest's solver screen opens, so no Rejoin yet.
  const std::vector<std::uint8_t> bytes = gridBytes();
  host.play(bytes, PuzFile::parse(bytes), std::nullopt);
  // The counter goes up when the guest's solver screen opens, which happens without a click once
  // the host's puzzle arrives.
  ASSERT_TRUE(waitFor([&] { return home->opened == 1; }));
  const std::string title =
      host.party.puzzle->title.empty() ? "Untitled puzzle" : host.party.puzzle->title;
  EXPECT_TRUE(barReads(bar, "party-bar-now-text", "Playing now: " + title));
  EXPECT_EQ(named<Gtk::Button>(bar, "party-bar-now-action"), nullptr);
  // The guest closes its solver screen: the bar offers Rejoin, which opens it again.
  home->closeSolvers();
  ASSERT_TRUE(waitFor([&] {
    // Rejoin depends on the guest's own screen and not on the party, which is still playing the
    // same puzzle.
    return !bar.listener().rebuildPending() && named<Gtk::Button>(bar, "party-bar-now-action");
  }));
  auto* rejoin = named<Gtk::Button>(bar, "party-bar-now-action");
  EXPECT_EQ(rejoin->get_label(), "Rejoin");
  rejoin->clicked();
  // The count reaches 2 because the first opening is still included.
  EXPECT_TRUE(waitFor([&] { return home->opened == 2; }));

  host.finishPuzzle(60);
  // 60 seconds read as 1:00. Only the host can choose the next puzzle, so the guest gets a
  // sentence where the host gets a button.
  EXPECT_TRUE(
      barReads(bar, "party-bar-now-text", "Solved together in 1:00. The host picks the next one."));
  EXPECT_EQ(named<Gtk::Button>(bar, "party-bar-now-action"), nullptr);
  host.close();
  // The party ends: the controller is no longer active.
  EXPECT_TRUE(waitFor([&] { return party::activeParty().value() == nullptr; }));
}

// Streamer mode or hidden names, turned on in the settings while a party runs, reach the bar
// shown at once: the code and the others' names go, and come back when turned off.
TEST_F(PartyBarTest, TheBarFollowsStreamerModeAndTheNamesSettingWhileThePartyRuns) {
  auto controller = awaitTask(PartyController::start(*home, false, std::nullopt));
  HostParty& host = *controller->host();
  // A name of two words makes the shortened form visible: "Bob Roe" becomes "BR".
  auto bob = guestOf(host, "Bob Roe");
  PartyBar& bar = showBar();
  const std::string code = host.code;
  const std::string plain = "You're hosting on this Wi-Fi · code " + code + " · 2 players";
  ASSERT_TRUE(barReads(bar, "party-bar-status", plain));
  ASSERT_TRUE(barReads(bar, "party-bar-title", "Night Owls"));
  struct Case {
    bool streamer, names;
    const char* title;
    bool codeShown;
    const char* tooltip;
  };
  // The cases run in order on one bar, and each changes the state left by the one before. Streamer
  // mode hides the code and shortens names even with names allowed; turning names off shortens
  // them but keeps the code. The second and fourth cases check that everything comes back. The
  // user's own name, Ada, stays whole throughout.
  for (const Case& c : {Case{true, true, "NO", false, "Ada (you), BR"},
                        Case{false, true, "Night Owls", true, "Ada (you), Bob Roe"},
                        Case{false, false, "NO", true, "Ada (you), BR"},
                        Case{false, true, "Night Owls", true, "Ada (you), Bob Roe"}}) {
    SCOPED_TRACE(std::string(c.streamer ? "streamer" : "plain") + (c.names ? "" : " no names"));
    home->settingsObject.streamerMode = c.streamer;
    home->settingsObject.showOtherNames = c.names;
    // Setting the fields is not enough for the bar to follow; the save is what announces them.
    home->settingsObject.save();
    EXPECT_TRUE(barReads(bar, "party-bar-title", c.title));
    EXPECT_TRUE(barReads(bar, "party-bar-status",
                         c.codeShown ? plain : "You're hosting on this Wi-Fi · 2 players"));
    auto* avatars = named<PartyAvatars>(bar, "party-avatars");
    ASSERT_NE(avatars, nullptr);
    EXPECT_EQ(avatars->get_tooltip_text(), c.tooltip);
  }
  // A save that changes neither leaves the bar as it is.
  const int builds = bar.listener().builds();
  home->settingsObject.save();
  test::drain();
  EXPECT_EQ(bar.listener().builds(), builds);
  bob->close();
}

TEST_F(PartyBarTest, SevenConnectedPlayersShowFiveCirclesAndPlusTwo) {
  auto host = std::make_shared<TestHost>();
  // These players are put straight into the roster without a network connection. The host makes
  // seven with them.
  for (const char* name : {"Bob", "Cy", "Di", "Ed", "Flo", "Gus"}) host->join(helloOf(name));
  auto away = host->join(helloOf("Hal"));
  // Hal stays known to the party but is no longer connected, so he is missing from the circles,
  // the tooltip and the count of 7.
  host->_onLinkClosed(away);
  auto controller = PartyController::adopt(host);
  ASSERT_NE(controller, nullptr);
  PartyBar& bar = showBar();
  // Five circles are drawn at most, so 7 connected players leave 7 - 5 = 2 for the extra label.
  // The tooltip still names all seven.
  EXPECT_TRUE(barReads(bar, "party-avatars-more", "+2"));
  auto* avatars = named<PartyAvatars>(bar, "party-avatars");
  ASSERT_NE(avatars, nullptr);
  EXPECT_EQ(avatars->strip().circles.size(), 5u);
  EXPECT_EQ(avatars->get_tooltip_text(), "Hostess (you), Bob, Cy, Di, Ed, Flo, Gus");
  EXPECT_NE(labelText(bar, "party-bar-status").find("7 players"), std::string::npos);

  // Compact: no avatars, the TV button says "TV", the leave button is an icon.
  PartyBar& compact = showBar(true);
  ASSERT_TRUE(waitFor([&] { return named<Gtk::Widget>(compact, "party-bar-tv") != nullptr; }));
  EXPECT_EQ(named<PartyAvatars>(compact, "party-avatars"), nullptr);
  EXPECT_NE(labelsUnder(*named<Gtk::Widget>(compact, "party-bar-tv")).find("TV"),
            std::string::npos);
  // "TV" is also contained in "Add a TV", so the check above would pass for the long label; this
  // one rules it out.
  EXPECT_EQ(labelsUnder(*named<Gtk::Widget>(compact, "party-bar-tv")).find("Add a TV"),
            std::string::npos);
  EXPECT_EQ(named<Gtk::Button>(compact, "party-bar-leave")->get_tooltip_text(), "Leave party");
}

// The wide bar's actions are flat and as high as their text, not stretched to the row that
// the two lines of status make under large text; the avatars overlap without hiding a
// letter, and grow with the text.
TEST_F(PartyBarTest, TheActionsAreFlatAndTheAvatarLettersShowWholeAtBothTextSizes) {
  auto host = std::make_shared<TestHost>();
  // Four guests and the host fill the five circles exactly. The letters W and M are wide ones, the
  // hardest to keep clear of the next circle.
  for (const char* name : {"Walt", "Mo", "Wu", "Max"}) host->join(helloOf(name));
  auto controller = PartyController::adopt(host);
  ASSERT_NE(controller, nullptr);
  for (double factor : {1.0, 2.0}) {
    SCOPED_TRACE(factor);
    // The scale object lives for one pass of the loop, and the bar is built anew under each
    // factor.
    test::TextScale scale(factor);
    window.resize(1400 - 2 * 24, 300);
    PartyBar& bar = showBar();
    ASSERT_TRUE(waitFor([&] {
      return !bar.listener().rebuildPending() && named<PartyAvatars>(bar, "party-avatars");
    }));
    ASSERT_TRUE(test::waitForFrame(window));
    for (const char* name :
         {"party-bar-invite", "party-bar-tv", "party-bar-suggestions", "party-bar-leave"}) {
      SCOPED_TRACE(name);
      auto* button = named<Gtk::Button>(bar, name);
      ASSERT_NE(button, nullptr);
      GdkRGBA* ground = nullptr;
      // GTK returns an allocated copy of the colour, which has to be freed after use. Alpha 0
      // means the button paints no background of its own.
      gtk_style_context_get(button->get_style_context()->gobj(), GTK_STATE_FLAG_NORMAL,
                            "background-color", &ground, nullptr);
      ASSERT_NE(ground, nullptr);
      EXPECT_EQ(ground->alpha, 0);
      gdk_rgba_free(ground);
      int minimum = 0, natural = 0;
      // The natural height is asked for at the width the button really has. An allocation above it
      // would mean the row had stretched the button.
      button->get_preferred_height_for_width(button->get_allocated_width(), minimum, natural);
      EXPECT_LE(button->get_allocated_height(), natural);
    }
    auto* avatars = named<PartyAvatars>(bar, "party-avatars");
    const std::vector<double>& centres = avatars->centres();
    // The size must be right before the loop below, which reads a circle for each centre.
    ASSERT_EQ(centres.size(), 5u);
    // The circles grow with the text, but growth is required only up to 1.5 times: at factor 1 the
    // radius must reach 13.5, at factor 2 it must reach 14 * 1.5 - 0.5 = 20.5.
    EXPECT_GE(avatars->radius(), 14 * std::min(factor, 1.5) - 0.5);
    // The area must hold a whole ring in height and reach the right edge of the last ring in
    // width, or the drawing would be cut off. One pixel is allowed for rounding.
    EXPECT_GE(avatars->circles().get_allocated_height(), 2 * avatars->ring() - 1);
    EXPECT_GE(avatars->circles().get_allocated_width(), centres.back() + avatars->ring() - 1);
    // The last circle is left out because nothing covers it from the right.
    for (std::size_t i = 0; i + 1 < centres.size(); ++i) {
      const std::string& letter = avatars->strip().circles[i].letter;
      SCOPED_TRACE(letter);
      Pango::Rectangle ink, logical;
      // The logical box is what gets centred, while the ink box is what is really painted, so both
      // are needed.
      avatarLetter(avatars->circles(), letter, avatars->radius())->get_pixel_extents(ink, logical);
      // Drawn centred on the circle, the letter ends left of the next ring.
      const double inkRight =
          centres[i] - logical.get_width() / 2.0 + ink.get_x() + ink.get_width();
      EXPECT_LT(inkRight, centres[i + 1] - avatars->ring());
      // And the circles still overlap.
      EXPECT_LT(centres[i + 1] - centres[i], 2 * avatars->ring());
    }
  }
}

TEST_F(PartyBarTest, AHostWithOthersIsAskedAndTheQuestionNamesTheNextHost) {
  auto host = std::make_shared<TestHost>();
  host->join(helloOf("Bob"));
  auto controller = PartyController::adopt(host);
  ASSERT_NE(controller, nullptr);

  // The question is already on screen when the call returns, and the task stays unfinished until
  // it is answered.
  auto cancelled = leaveParty(window, controller);
  auto* question = shownWindow<HostLeaveDialog>();
  ASSERT_NE(question, nullptr);
  EXPECT_EQ(
      question->body(),
      "Bob will become the host. Everyone keeps playing and keeps their board, you included.");
  // This party has no TV, so there is nothing to offer to keep.
  EXPECT_EQ(question->keepTvButton(), nullptr);
  question->response(Gtk::RESPONSE_CANCEL);
  ASSERT_TRUE(waitFor([&] { return cancelled.ready(); }));
  // False means the user stayed; the controller must then still be the active one.
  EXPECT_FALSE(cancelled.get());
  EXPECT_EQ(party::activeParty().value(), controller);

  bool told = false;
  // The callback is passed only for the leave that goes through, and must have run by the time the
  // task is ready.
  auto left = leaveParty(window, controller, [&] { told = true; });
  // The second call asks anew, so the pointer is fetched again instead of reusing the dialog that
  // was cancelled.
  question = shownWindow<HostLeaveDialog>();
  ASSERT_NE(question, nullptr);
  question->leaveButton().clicked();
  ASSERT_TRUE(waitFor([&] { return left.ready(); }));
  EXPECT_TRUE(left.get());
  EXPECT_TRUE(told);
  EXPECT_EQ(party::activeParty().value(), nullptr);
}

TEST_F(PartyBarTest, NobodyIsAskedWhenTheHostIsAloneOrAGuestLeaves) {
  auto host = std::make_shared<TestHost>();
  auto gone = host->join(helloOf("Bob"));
  host->_onLinkClosed(gone);  // Bob is away: the host is alone
  auto controller = PartyController::adopt(host);
  auto left = leaveParty(window, controller);
  // Ready without running the loop, so no answer could have been waited for.
  ASSERT_TRUE(left.ready());  // no question
  EXPECT_TRUE(left.get());
  EXPECT_EQ(shownWindow<HostLeaveDialog>(), nullptr);
  EXPECT_EQ(party::activeParty().value(), nullptr);
  EXPECT_TRUE(host->closed());

  TestHost other({.requireCode = true, .puz = {}});
  awaitTask(other.start());
  // The controller takes over the session, and with it the guest's place in the party.
  auto guestController = PartyController::joined(guestOf(other, "Bob"), *home);
  auto guestLeft = leaveParty(window, guestController);
  ASSERT_TRUE(guestLeft.ready());
  EXPECT_TRUE(guestLeft.get());
  EXPECT_EQ(party::activeParty().value(), nullptr);
  // The host sees the guest go.
  EXPECT_TRUE(waitFor([&] {
    // This holds whether the host removes the player or keeps the entry as disconnected.
    return std::none_of(other.party.roster.begin(), other.party.roster.end(),
                        [](const PartyPlayer& p) { return p.name == "Bob" && p.connected; });
  }));
  other.close();
}

TEST_F(PartyBarTest, TheHostLeaveDialogOffersToKeepTheTvs) {
  for (bool tvs : {false, true}) {
    // Without a name for the next host the text falls back to "The next player". The last argument
    // says whether there are TVs, and alone decides if the keep button exists.
    auto asked = HostLeaveDialog::ask(window, std::nullopt, tvs);
    auto* question = shownWindow<HostLeaveDialog>();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->keepTvButton() != nullptr, tvs);
    EXPECT_NE(question->body().find("The next player will become the host."), std::string::npos);
    if (tvs) {
      question->keepTvButton()->clicked();
    } else {
      question->leaveButton().clicked();
    }
    ASSERT_TRUE(waitFor([&] { return asked.ready(); }));
    // The two ways of leaving give different answers, so the caller can tell whether the TVs
    // should stay.
    EXPECT_EQ(asked.get(), tvs ? HostLeave::keepTv : HostLeave::leave);
  }
}

TEST_F(PartyBarTest, ThePartyDialogRenamesAndClosesWhenThePartyEnds) {
  auto host = std::make_shared<TestHost>();
  host->party.team = "Old Name";
  host->join(helloOf("Bob"));
  auto controller = PartyController::adopt(host);
  auto shown = showPartyDialog(window, controller);
  auto* dialog = shownWindow<PartyDialog>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->shownTitle(), "Old Name");
  // Only the host has a team field; a guest's dialog returns null here.
  ASSERT_NE(dialog->teamField(), nullptr);
  const std::string body = labelsUnder(dialog->content());
  EXPECT_NE(body.find("Hostess (you)"), std::string::npos);
  EXPECT_NE(body.find("Host"), std::string::npos);
  EXPECT_NE(body.find("Open "), std::string::npos);  // how to add a first TV

  // The spaces around the name are trimmed before it is stored.
  dialog->teamField()->set_text("  New Name ");
  // Activating the field does what pressing Enter does: it commits the name to the party and also
  // to the settings.
  dialog->teamField()->activate();
  EXPECT_EQ(host->party.team, "New Name");
  EXPECT_EQ(home->settingsObject.teamName, "New Name");
  EXPECT_EQ(dialog->teamError(), std::nullopt);
  // The party changes at once, but the dialog's title follows only after its own deferred rebuild.
  ASSERT_TRUE(
      waitFor([&] { return !dialog->rebuildPending() && dialog->shownTitle() == "New Name"; }));

  // One character over the limit of 32. The name is refused as a whole, not cut, so the party
  // keeps the earlier one.
  dialog->setTeam(std::string(33, 'x'));
  EXPECT_EQ(dialog->teamError(), "Keep it to 32 characters.");
  EXPECT_EQ(host->party.team, "New Name");
  EXPECT_NE(named<Gtk::Widget>(dialog->content(), "party-team-error"), nullptr);

  // The party ends elsewhere: the dialog closes by itself.
  controller->leave();
  // Nobody answered the dialog, so the task can finish only because the end of the party closed
  // it.
  ASSERT_TRUE(waitFor([&] { return shown.ready(); }));
}

TEST_F(PartyBarTest, AGuestsPartyDialogOnlyListsThePartyAndStartsASpinner) {
  TestHost host({.requireCode = true, .puz = {}});
  host.party.team = "Crossword Club";
  awaitTask(host.start());
  auto controller = PartyController::joined(guestOf(host, "Bob"), *home);
  auto shown = showPartyDialog(window, controller);
  auto* dialog = shownWindow<PartyDialog>();
  ASSERT_NE(dialog, nullptr);
  // A guest can neither rename the party nor add a TV, so both controls are absent and a sentence
  // points to the host.
  EXPECT_EQ(dialog->teamField(), nullptr);
  const std::string body = labelsUnder(dialog->content());
  EXPECT_NE(body.find("Bob (you)"), std::string::npos);
  EXPECT_NE(body.find("Ask the host: they add it from their party bar."), std::string::npos);
  EXPECT_EQ(named<Gtk::Widget>(dialog->content(), "party-tv-view"), nullptr);
  dialog->response(Gtk::RESPONSE_CLOSE);
  ASSERT_TRUE(waitFor([&] { return shown.ready(); }));
  host.close();
}

TEST_F(PartyBarTest, SuggestionsAreListedWithdrawnAndPlayed) {
  home->addPuzzle("00000000000000aa", "Tuesday");
  home->addPuzzle("00000000000000bb", "Wednesday");
  auto host = std::make_shared<TestHost>();
  auto bob = host->join(helloOf("Bob"));
  auto controller = PartyController::adopt(host);
  controller->solverClosed("");  // the host's screen is not on the puzzle

  auto empty = showSuggestions(window, controller);
  auto* dialog = shownWindow<SuggestionsDialog>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_NE(labelsUnder(dialog->content())
                .find("Players suggest puzzles from your library; they show here."),
            std::string::npos);
  // The host is first in the roster and Bob, who joined next, is second.
  const std::string bobId = host->party.roster[1].id;
  host->suggestPuzzle("00000000000000aa", bobId);
  host->suggestPuzzle("00000000000000bb");
  ASSERT_TRUE(waitFor([&] { return !dialog->rebuildPending() && dialog->rows().size() == 2; }));
  // The host's suggestion was made second but is listed first, so row 0 is Wednesday and row 1 is
  // Bob's Tuesday.
  EXPECT_EQ(dialog->rows()[0].subtitle, "Suggested by you · 3x3");
  EXPECT_EQ(dialog->rows()[1].subtitle, "Suggested by Bob · 3x3");
  EXPECT_TRUE(dialog->rows()[1].withdraw);  // the host withdraws anyone's
  EXPECT_TRUE(dialog->rows()[1].play);

  auto* withdraw =
      named<Gtk::Button>(dialog->content(), "suggestion-withdraw-" + dialog->rows()[0].id);
  ASSERT_NE(withdraw, nullptr);
  withdraw->clicked();
  ASSERT_TRUE(waitFor([&] { return !dialog->rebuildPending() && dialog->rows().size() == 1; }));

  // "Play this" for a puzzle gone from the library: the dialog closes and says why.
  home->library.erase("00000000000000aa");
  // Withdrawing Wednesday left Tuesday as the only row, and that is the puzzle just erased from
  // the library. The suggestion itself stays listed, so it can still be clicked.
  auto* play = named<Gtk::Button>(dialog->content(), "suggestion-play-" + dialog->rows()[0].id);
  ASSERT_NE(play, nullptr);
  play->clicked();
  ASSERT_TRUE(waitFor([&] { return empty.ready(); }));
  EXPECT_TRUE(waitFor([&] {
    auto texts = test::messageBarTexts();
    // Only the latest message is compared, since earlier ones may still be in the list.
    return !texts.empty() && texts.back() == "That puzzle isn't in your library any more.";
  }));
}

TEST_F(PartyBarTest, ARebuildWaitsForTheFrameAndSkipsARemovedElement) {
  auto host = std::make_shared<TestHost>();
  auto controller = PartyController::adopt(host);
  PartyBar& bar = showBar();
  ASSERT_TRUE(test::waitForFrame(bar));
  // Counted after the first frame, so that the bar's initial build is not mistaken for a reaction
  // to the join.
  const int before = bar.listener().builds();
  host->join(helloOf("Bob"));  // the controller notifies
  test::drain();
  EXPECT_TRUE(waitFor([&] { return bar.listener().builds() > before; }));
  EXPECT_FALSE(bar.listener().rebuildPending());

  // Several changes give one rebuild, after the frame.
  const int now = bar.listener().builds();
  host->join(helloOf("Cy"));
  host->join(helloOf("Di"));
  // Joining only marks the bar as out of date. Two joins before the loop runs therefore leave the
  // count as it was, with one rebuild pending for both.
  EXPECT_EQ(bar.listener().builds(), now);
  EXPECT_TRUE(bar.listener().rebuildPending());
  EXPECT_TRUE(waitFor([&] { return !bar.listener().rebuildPending(); }));
  EXPECT_EQ(bar.listener().builds(), now + 1);

  // Taken out of its window before its turn came: nothing is built.
  bar.reference();
  host->join(helloOf("Ed"));
  ASSERT_TRUE(bar.listener().rebuildPending());
  const int removed = bar.listener().builds();
  window.remove();
  EXPECT_TRUE(waitFor([&] { return !bar.listener().rebuildPending(); }));
  // The pending mark is cleared although nothing was built, so a removed bar does not wait
  // forever.
  EXPECT_EQ(bar.listener().builds(), removed);
  bar.unreference();
}

// A bar covered by another page (the solving screen over the home page) builds nothing
// while the party changes, so that those changes never lay out the window; it shows what
// the party is by then as soon as it shows again.
TEST_F(PartyBarTest, ACoveredBarBuildsOnlyOnceItShowsAgain) {
  auto host = std::make_shared<TestHost>();
  auto controller = PartyController::adopt(host);
  // The bar is placed by hand because it has to share a stack with the page that covers it.
  test::clearWindow(window);
  auto* pages = Gtk::make_managed<Gtk::Stack>();
  auto* bar = Gtk::make_managed<PartyBar>(controller, false);
  auto* cover = Gtk::make_managed<Gtk::Label>("The solving screen");
  pages->add(*bar, "home");
  pages->add(*cover, "solver");
  window.add(*pages);
  window.show_all();
  // The stack can switch only to a visible child, so this comes after everything is shown. The
  // hidden page is then unmapped, which is what the bar goes by.
  pages->set_visible_child("solver");
  ASSERT_TRUE(test::waitForFrame(*pages));
  ASSERT_FALSE(bar->get_mapped());

  int layouts = 0;
  // The window is allocated again whenever its content needs a new layout, so this counts the
  // layouts that party changes cause.
  sigc::connection counting =
      window.signal_size_allocate().connect([&](Gtk::Allocation&) { ++layouts; });
  const int covered = bar->listener().builds();
  for (const char* name : {"Bob", "Cy", "Di"}) {
    host->join(helloOf(name));  // the controller notifies
    test::drain();
    // The pending mark clears for a covered bar as well, which lets this wait end even though no
    // build follows.
    ASSERT_TRUE(waitFor([&] { return !bar->listener().rebuildPending(); })) << name;
    ASSERT_TRUE(test::waitForFrame(*pages));
  }
  EXPECT_EQ(bar->listener().builds(), covered);
  EXPECT_EQ(layouts, 0);
  // The handler refers to a local variable while the window belongs to the fixture and lives
  // longer, so it must be disconnected here.
  counting.disconnect();

  // Uncovered: one build, after the frame that shows it, with every player who came
  // meanwhile.
  pages->set_visible_child("home");
  EXPECT_TRUE(bar->get_mapped());
  // Showing the page queues the build by itself; no further change of the party is needed.
  EXPECT_TRUE(bar->listener().rebuildPending());
  ASSERT_TRUE(waitFor([&] { return !bar->listener().rebuildPending(); }));
  // Three players joined while the bar was covered, yet there is one build, not three.
  EXPECT_EQ(bar->listener().builds(), covered + 1);
  auto* avatars = named<PartyAvatars>(*bar, "party-avatars");
  ASSERT_NE(avatars, nullptr);
  const std::string tip = avatars->get_tooltip_text();
  for (const char* name : {"Bob", "Cy", "Di"}) {
    EXPECT_NE(tip.find(name), std::string::npos) << tip;
  }

  // Shown, it follows the party again after the frame.
  host->join(helloOf("Ed"));
  test::drain();
  // Exactly one more build than after uncovering: the time spent covered has not stopped the bar
  // from following changes.
  EXPECT_TRUE(waitFor([&] { return bar->listener().builds() == covered + 2; }));
}

}  // namespace
}  // namespace quillet
