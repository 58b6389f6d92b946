/*
 * Checks the invite card's contents and the invite's text as plain values, with no window or
 * session. The first test feeds a table of party kinds, codes and streamer settings through one
 * function and compares the fields it returns; the second checks the text to send. Expected
 * strings come from the same localizations object that is passed in, so the tests check which
 * message is chosen rather than its wording.
 */
#include "party/screens/people/invite_card_view.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"
#include "party/invite/invite.hpp"

using namespace quillet;

TEST(InviteCardView, TheCardSaysHowToJoinAndHidesCodesFromStreams) {
  L10n::setCurrent(L10n::resolve("en_US"));
  const AppLocalizations& m = L10n::current();
  struct Case {
    bool global, requireCode;
    const char* code;
    bool streamer, peek;
    std::string label, big;
    bool link, peekButton, note;
  };
  // Spacing and hiding go character by character: "4821" reads "4 8 2 1" or four bullets, "K7PM2X"
  // six. Peeking brings the code back, but the button and the note stay.
  const std::vector<Case> cases = {
      {false, true, "4821", false, false, m.peopleRoomCode(), "4 8 2 1", false, false, false},
      {false, true, "4821", true, false, m.peopleRoomCode(), "• • • •", false, true, true},
      {false, true, "4821", true, true, m.peopleRoomCode(), "4 8 2 1", false, true, true},
      // No code: no link and no peek button, even in streamer mode.
      {false, false, "", false, false, m.peopleNoCodeNeeded(), m.peopleOpenToNetwork(), false,
       false, false},
      {false, false, "", true, false, m.peopleNoCodeNeeded(), m.peopleOpenToNetwork(), false, false,
       true},
      {true, true, "K7PM2X", false, false, m.peopleGameCode(), "K 7 P M 2 X", true, false, false},
      {true, true, "K7PM2X", true, false, m.peopleGameCode(), "• • • • • •", true, true, true},
  };
  for (const Case& c : cases) {
    const InviteCardView v = inviteCardView(c.global, c.requireCode, c.code, c.streamer, c.peek, m);
    // A failure prints the code, then the flag, as in "4821true"; the peek state is not printed.
    EXPECT_EQ(v.label, c.label) << c.code << c.streamer;
    EXPECT_EQ(v.big, c.big) << c.code << c.streamer;
    EXPECT_EQ(v.linkButton, c.link) << c.code;
    EXPECT_EQ(v.peekButton, c.peekButton) << c.code << c.streamer;
    EXPECT_EQ(v.streamerNote, c.note) << c.code << c.streamer;
    EXPECT_EQ(v.online, c.global);
  }
}

TEST(InviteCardView, TheInviteAlwaysHoldsTheRealCode) {
  L10n::setCurrent(L10n::resolve("en_US"));
  const AppLocalizations& m = L10n::current();
  EXPECT_EQ(inviteText(false, true, "4821", m), m.inviteTextWifiCode("4821"));
  // The equality above would still hold if the message dropped its code, so the digits are
  // searched for too.
  EXPECT_NE(inviteText(false, true, "4821", m).find("4821"), std::string::npos);
  EXPECT_EQ(inviteText(false, false, "", m), m.inviteTextWifi());
  const std::string online = inviteText(true, true, "K7PM2X", m);
  EXPECT_EQ(online, m.inviteTextOnline(invite::inviteLink("K7PM2X"), "K7PM2X"));
  EXPECT_NE(online.find("/join/K7PM2X"), std::string::npos);
}
