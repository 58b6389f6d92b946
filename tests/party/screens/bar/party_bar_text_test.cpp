/*
 * Checks the words, counts and button states that the party bar and its dialogs show. The
 * functions under test compute them from a PartyView, which joins the party state, this device's
 * role and a pointer to its settings. Each test builds a small Party, changes its state, view or
 * settings, and compares the result. The state is optional, so several tests also clear it to
 * check what is shown before the first one arrives. No test leaves anything behind for another.
 */
#include "party/screens/bar/party_bar_text.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "settings/settings.hpp"
#include "theme/player_colors.hpp"

using namespace quillet;
using namespace quillet::party_bar_text;

namespace {

PartyPlayer player(std::string id, std::string name, int color, bool host = false,
                   bool connected = true) {
  PartyPlayer p;
  p.id = std::move(id);
  p.name = std::move(name);
  p.color = color;
  p.host = host;
  p.connected = connected;
  return p;
}

// A width and height of 0 stand for no known size, and the suggestion row then shows none.
Suggestion suggestion(std::string id, std::string key, std::string title, std::string by, int w = 0,
                      int h = 0) {
  Suggestion s;
  s.id = std::move(id);
  s.key = std::move(key);
  s.title = std::move(title);
  s.by = std::move(by);
  s.w = w;
  s.h = h;
  return s;
}

// A party hosted by Ada (this device when `host`), with Bob and an away Cy.
struct Party {
  Settings settings;
  PartyView view;
  explicit Party(bool host) {
    // Both privacy settings are set openly, so the expected names do not depend on the defaults in
    // Settings.
    settings.streamerMode = false;
    settings.showOtherNames = true;
    PartyState s;
    s.id = "p0000000000000001";
    s.team = "Night Owls";
    // Cy is away, so this party counts as two players although the roster has three.
    s.roster = {player("ada", "Ada Lovelace", 0, true), player("bob", "bob", 1),
                player("cy", "Cy", 2, false, false)};
    view.state = s;
    view.host = host;
    // The view knows this device by its id: this is the entry that the texts mark as "you".
    view.myId = host ? "ada" : "bob";
    view.hostName = "Ada Lovelace";
    // Points into this same object. A copy of a Party would still read the settings of the first
    // one, so tests build it in place and pass it by reference.
    view.settings = &settings;
  }
  // Only valid while a state is set; after view.state.reset() there is nothing to refer to.
  PartyState& state() { return *view.state; }
};

}  // namespace

TEST(PartyBarText, TitleAndStatusLine) {
  // The change is applied to a fresh Party, and the flag host says whether this device is Ada or
  // Bob.
  struct Case {
    const char* what;
    std::function<void(Party&)> change;
    bool host;
    std::string title, status;
  };
  // Only connected players are counted, and without a state the count is 1. Streamer mode removes
  // the code and shortens the team to initials, so "Night Owls" becomes "NO". Hiding other names
  // shortens the team and the host's name for a guest in the same way.
  const std::vector<Case> cases = {
      {"guest", [](Party&) {}, false, "Night Owls", "Hosted by Ada Lovelace · 2 players"},
      {"guest before the first state", [](Party& p) { p.view.state.reset(); }, false, "A QUILLET",
       "Hosted by Ada Lovelace · 1 player"},
      {"guest without a host entry: the session's host name",
       [](Party& p) {
         // With no entry marked as host, the name has to come from the view. It is changed to Zed
         // because both sources otherwise say Ada Lovelace, and the result would not show which
         // one was used.
         p.state().roster[0].host = false;
         p.view.hostName = "Zed";
       },
       false, "Night Owls", "Hosted by Zed · 2 players"},
      {"Wi-Fi host without a code", [](Party&) {}, true, "Night Owls",
       "You're hosting on this Wi-Fi · 2 players"},
      {"Wi-Fi host with a code",
       [](Party& p) {
         // The line above this case, without requireCode, shows no code; here the flag and the
         // code are set together.
         p.view.requireCode = true;
         p.view.code = "4821";
       },
       true, "Night Owls", "You're hosting on this Wi-Fi · code 4821 · 2 players"},
      {"online host",
       [](Party& p) {
         p.view.global = true;
         p.view.requireCode = true;
         p.view.code = "K7PM2X";
       },
       true, "Night Owls", "You're hosting online · code K7PM2X · 2 players"},
      {"host in streamer mode: no code, the team as initials",
       [](Party& p) {
         p.settings.streamerMode = true;
         p.view.global = true;
         p.view.requireCode = true;
         p.view.code = "K7PM2X";
       },
       true, "NO", "You're hosting online · 2 players"},
      {"guest with other names hidden", [](Party& p) { p.settings.showOtherNames = false; }, false,
       "NO", "Hosted by AL · 2 players"},
      {"host before the first state", [](Party& p) { p.view.state.reset(); }, true, "Your party",
       "You're hosting on this Wi-Fi · 1 player"},
      {"an empty team", [](Party& p) { p.state().team = ""; }, true, "Your party",
       "You're hosting on this Wi-Fi · 2 players"},
  };
  for (const Case& c : cases) {
    // Built anew for each row, so a change made by one case cannot reach the next.
    Party p(c.host);
    c.change(p);
    EXPECT_EQ(title(p.view), c.title) << c.what;
    EXPECT_EQ(status(p.view), c.status) << c.what;
  }
}

TEST(PartyBarText, SevenConnectedPlayersGiveFiveCirclesAndPlusTwo) {
  Party p(true);
  auto& roster = p.state().roster;
  roster = {player("ada", "Ada", 0, true)};
  // Each turn adds one connected and one away player. With Ada that makes 7 connected among 13
  // entries, and the away ones lie in between, so skipping them is tested too.
  for (int i = 1; i <= 6; ++i) {
    roster.push_back(player("p" + std::to_string(i), "player " + std::to_string(i), i));
    roster.push_back(player("gone" + std::to_string(i), "gone", i, false, false));
  }
  AvatarStrip strip = avatars(p.view);
  ASSERT_EQ(strip.circles.size(), 5u);
  // Seven connected less the five circles shown.
  EXPECT_EQ(strip.more, "+2");
  // The first circle takes 32 and each further one adds 20, which gives 112. The "+2" adds nothing
  // to this width.
  EXPECT_EQ(strip.width, 4 * 20 + 32);
  EXPECT_EQ(strip.circles[0].letter, "A");
  EXPECT_EQ(strip.circles[1].letter, "P");
  EXPECT_EQ(strip.circles[1].color, playerColor(1));
  // The tooltip names all seven, the two without a circle included, but none of the away players.
  EXPECT_EQ(strip.tooltip, "Ada (you), player 1, player 2, player 3, player 4, player 5, player 6");
  EXPECT_EQ(connectedCount(p.view), 7);
  EXPECT_EQ(status(p.view), "You're hosting on this Wi-Fi · 7 players");
}

TEST(PartyBarText, AvatarStripEdges) {
  {
    Party p(true);  // three in the roster, two connected
    AvatarStrip strip = avatars(p.view);
    EXPECT_EQ(strip.circles.size(), 2u);
    EXPECT_EQ(strip.more, "");
    // Two circles: 32 for the first and 20 for the second.
    EXPECT_EQ(strip.width, 52);
    EXPECT_EQ(strip.circles[1].letter, "B");  // upper-cased
  }
  {
    Party p(true);
    p.settings.streamerMode = true;
    AvatarStrip strip = avatars(p.view);
    // The tooltip keeps this device's name whole; others become initials.
    EXPECT_EQ(strip.tooltip, "Ada Lovelace (you), B");
  }
  {
    Party p(false);
    // With nobody connected the width has to be 0. The sum used for one or more circles would give
    // 32 - 20 = 12 here.
    for (auto& entry : p.state().roster) entry.connected = false;
    EXPECT_EQ(avatars(p.view).width, 0);
    EXPECT_EQ(avatars(p.view).circles.size(), 0u);
  }
  // An empty name has no first letter, so a question mark stands in.
  EXPECT_EQ(letterOf(""), "?");
  // The first letter takes two bytes in UTF-8, so it has to be read and capitalized as a character
  // and not as a single byte.
  EXPECT_EQ(letterOf("émile"), "É");
}

TEST(PartyBarText, TheContextRowSaysWhatHappensNow) {
  using I = NowRow::Icon;
  using A = NowRow::Action;
  // An empty want means that the bar shows no such row at all.
  struct Case {
    const char* what;
    bool host;
    std::function<void(Party&)> change;
    std::optional<NowRow> want;
  };
  auto playing = [](Party& p) {
    p.state().phase = PartyPhase::puzzle;
    p.state().puzzle = PartyPuzzle{"0123456789abcdef", "Monday", "", {}, {}};
  };
  // The flag decides whether the history holds a finish for the puzzle. Its 754 seconds are 12
  // minutes and 34 seconds, shown as 12:34. Without an entry the text leaves the time out.
  auto finished = [](Party& p, bool withTime) {
    p.state().phase = PartyPhase::finished;
    p.state().puzzle = PartyPuzzle{"0123456789abcdef", "Monday", "", {}, {}};
    if (withTime) p.state().history.push_back(PartyFinish{"0123456789abcdef", "Monday", 754, 1});
  };
  auto suggested = [](std::string by) {
    // Captures the name by value, because the returned function runs after suggested() has ended.
    return [by](Party& p) {
      // The first suggestion has no title and the second is Bob's "Two". All expected rows show
      // the first, so the order of the list decides and not who suggested it.
      p.state().suggestions = {suggestion("s1", "00000000000000aa", "", by),
                               suggestion("s2", "00000000000000bb", "Two", "bob")};
    };
  };
  // The phase decides first: a puzzle in play or just finished gives a row to host and guest
  // alike, though only the host may pick the next one. In the lobby the row offers a suggestion,
  // and only to the host. The key is filled only where the action is to play that suggestion.
  const std::vector<Case> cases = {
      {"no state", true, [](Party& p) { p.view.state.reset(); }, std::nullopt},
      {"guest in the lobby", false, [](Party&) {}, std::nullopt},
      {"guest in the lobby with suggestions", false, suggested("bob"), std::nullopt},
      {"playing, not open here", false, playing,
       NowRow{I::grid, "Playing now: Monday", A::rejoin, ""}},
      {"playing, open here", false,
       [&](Party& p) {
         playing(p);
         p.view.inPuzzle = true;
       },
       NowRow{I::grid, "Playing now: Monday", A::none, ""}},
      {"playing an untitled puzzle", true,
       [&](Party& p) {
         playing(p);
         p.state().puzzle->title = "";
       },
       NowRow{I::grid, "Playing now: Untitled puzzle", A::rejoin, ""}},
      {"finished, guest, with time", false, [&](Party& p) { finished(p, true); },
       NowRow{I::trophy, "Solved together in 12:34. The host picks the next one.", A::none, ""}},
      {"finished, guest, no time", false, [&](Party& p) { finished(p, false); },
       NowRow{I::trophy, "Solved together. The host picks the next one.", A::none, ""}},
      {"finished, host, with time", true, [&](Party& p) { finished(p, true); },
       NowRow{I::trophy, "Solved together in 12:34: Monday", A::pickNext, ""}},
      {"finished, host, empty history", true, [&](Party& p) { finished(p, false); },
       NowRow{I::trophy, "Solved together: Monday", A::pickNext, ""}},
      {"host, own suggestion first", true, suggested("ada"),
       NowRow{I::bulb, "Suggested by you: Untitled puzzle", A::playThis, "00000000000000aa"}},
      {"host, a player's suggestion", true, suggested("bob"),
       NowRow{I::bulb, "Suggested by bob: Untitled puzzle", A::playThis, "00000000000000aa"}},
      {"host, by a player who left", true, suggested("zed"),
       NowRow{I::bulb, "Suggested by a player: Untitled puzzle", A::playThis, "00000000000000aa"}},
      {"host in streamer mode, by a player who left", true,
       [&](Party& p) {
         // Zed is not in the roster, so the text falls back to "a player". Streamer mode shortens
         // that fallback as it would a name, to "AP".
         suggested("zed")(p);
         p.settings.streamerMode = true;
       },
       NowRow{I::bulb, "Suggested by AP: Untitled puzzle", A::playThis, "00000000000000aa"}},
  };
  for (const Case& c : cases) {
    Party p(c.host);
    c.change(p);
    std::optional<NowRow> row = now(p.view);
    // Has to stop the test on a mismatch, because the checks below read both values. After it,
    // either both are set or both are empty, and the next line skips the empty pair.
    ASSERT_EQ(row.has_value(), c.want.has_value()) << c.what;
    if (!row) continue;
    EXPECT_EQ(row->icon, c.want->icon) << c.what;
    EXPECT_EQ(row->text, c.want->text) << c.what;
    EXPECT_EQ(row->action, c.want->action) << c.what;
    EXPECT_EQ(row->key, c.want->key) << c.what;
  }
}

TEST(PartyBarText, TvButtonAndSuggestionCount) {
  Party p(true);
  EXPECT_EQ(tvButton(p.view, false).label, "Add a TV");
  EXPECT_TRUE(tvButton(p.view, false).addsTv);
  // The second argument changes the label only. The button still adds a TV, since the state lists
  // no screens.
  EXPECT_EQ(tvButton(p.view, true).label, "TV");
  EXPECT_TRUE(tvButton(p.view, true).addsTv);
  // Screens in the state change both: the label is "TV" and the button no longer adds one.
  p.state().tv.screens = {"tvaaaaaa", "tvbbbbbb"};
  EXPECT_EQ(tvButton(p.view, false).label, "TV");
  EXPECT_FALSE(tvButton(p.view, false).addsTv);
  EXPECT_EQ(suggestionCount(p.view), 0);
  p.state().suggestions = {suggestion("s1", "k", "", "bob")};
  EXPECT_EQ(suggestionCount(p.view), 1);
  // Clearing the state also takes the two screens away, so the button is back at its first label
  // and the count at 0.
  p.view.state.reset();
  EXPECT_EQ(suggestionCount(p.view), 0);
  EXPECT_EQ(tvButton(p.view, false).label, "Add a TV");
}

// The two arguments work separately: without a name the sentence starts with "The next player",
// and the flag adds the sentence about the TV at the end.
TEST(PartyBarText, TheHostsLeaveQuestionNamesTheNextHost) {
  EXPECT_EQ(
      hostLeaveBody(std::string("Bob"), false),
      "Bob will become the host. Everyone keeps playing and keeps their board, you included.");
  EXPECT_EQ(hostLeaveBody(std::string("Bob"), true),
            "Bob will become the host. Everyone keeps playing and keeps their board, you included. "
            "Your TV goes back to its code screen, unless you leave it with the party.");
  EXPECT_EQ(hostLeaveBody(std::nullopt, false),
            "The next player will become the host. Everyone keeps playing and keeps their board, "
            "you included.");
  EXPECT_EQ(
      hostLeaveBody(std::nullopt, true),
      "The next player will become the host. Everyone keeps playing and keeps their board, "
      "you included. Your TV goes back to its code screen, unless you leave it with the party.");
}

TEST(PartyBarText, PartyDialogTexts) {
  Party host(true);
  // The heading about the start replaces the team name only when the flag says that the party has
  // just begun.
  EXPECT_EQ(dialogTitle(host.view, true), "Your party has started!");
  EXPECT_EQ(dialogTitle(host.view, false), "Night Owls");
  // A party that was not just started has no such line, which is different from an empty one.
  EXPECT_EQ(startedLine(host.view, false), std::nullopt);
  EXPECT_EQ(startedLine(host.view, true),
            "Your party is open on this Wi-Fi: friends choose Party, then Join a party, and pick "
            "it. No code needed.");
  host.view.requireCode = true;
  EXPECT_EQ(startedLine(host.view, true),
            "Friends on this Wi-Fi choose Party, then Join a party, pick your party and enter the "
            "code.");
  // The flag requireCode is still set from the step before, so this also shows that an online
  // party takes precedence over the Wi-Fi texts.
  host.view.global = true;
  EXPECT_EQ(startedLine(host.view, true),
            "Share the code or the link so friends can join from anywhere.");
  // The host of the roster away: both marks.
  host.state().roster[0].connected = false;
  std::vector<PlayerRow> rows = playerRows(host.view);
  // Unlike the circles in the bar, the dialog lists away players too.
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].title, "Ada Lovelace (you)");
  EXPECT_EQ(rows[0].subtitle, "Host · Away");
  EXPECT_EQ(rows[1].title, "bob");
  EXPECT_EQ(rows[1].letter, "B");
  EXPECT_EQ(rows[1].subtitle, "");
  EXPECT_EQ(rows[2].subtitle, "Away");
  // Looks for one part of the longer instructions only; once a screen is connected the line
  // becomes the short one below.
  EXPECT_EQ(addTvLine(host.view).find("/tv on the TV") != std::string::npos, true);
  host.state().tv.screens = {"tvaaaaaa"};
  EXPECT_EQ(addTvLine(host.view), "Show the party on another TV.");

  Party guest(false);
  // For this guest the team and Ada are shortened to initials, while the guest's own name stays
  // whole.
  guest.settings.streamerMode = true;
  EXPECT_EQ(dialogTitle(guest.view, true), "NO");  // started means nothing to a guest
  EXPECT_EQ(startedLine(guest.view, true), std::nullopt);
  EXPECT_EQ(addTvLine(guest.view), "Ask the host: they add it from their party bar.");
  rows = playerRows(guest.view);
  EXPECT_EQ(rows[0].title, "AL");
  EXPECT_EQ(rows[0].letter, "A");
  EXPECT_EQ(rows[1].title, "bob (you)");
}

TEST(PartyBarText, SuggestionRowsFollowThePartyRule) {
  // The last two columns are what the first row has to allow: withdrawing the suggestion and
  // playing it.
  struct Case {
    const char* what;
    std::string rules;
    bool host;
    int connected;  // players connected, the host included
    int backers;    // distinct players who suggested the first puzzle
    PartyPhase phase;
    bool withdrawFirst, playFirst;
  };
  // A majority is more than half of the connected players: 3 of 5, 2 of 3, but 3 of 4, since 2 of
  // 4 is only half. A host alone needs 1. Under this rule a guest cannot start a puzzle even with
  // enough backers. While a puzzle is played nobody starts another, but the host may still
  // withdraw a suggestion.
  const std::vector<Case> cases = {
      {"host decides: the host plays", "host-decides", true, 3, 1, PartyPhase::lobby, true, true},
      {"host decides: after a finished puzzle", "host-decides", true, 3, 1, PartyPhase::finished,
       true, true},
      {"host decides: nobody while playing", "host-decides", true, 3, 1, PartyPhase::puzzle, true,
       false},
      {"host decides: a guest never", "host-decides", false, 3, 1, PartyPhase::lobby, false, false},
      {"anyone starts: a guest may", "anyone-starts", false, 3, 1, PartyPhase::lobby, false, true},
      {"an unknown rule is host decides", "whatever", false, 3, 1, PartyPhase::lobby, false, false},
      {"majority of 5: two backers are not enough", "majority", true, 5, 2, PartyPhase::lobby, true,
       false},
      {"majority of 5: a third backer", "majority", true, 5, 3, PartyPhase::lobby, true, true},
      {"majority of 5: a guest never", "majority", false, 5, 3, PartyPhase::lobby, false, false},
      {"majority of 3: two suffice", "majority", true, 3, 2, PartyPhase::lobby, true, true},
      {"majority of 4: two do not", "majority", true, 4, 2, PartyPhase::lobby, true, false},
      {"majority of 4: three do", "majority", true, 4, 3, PartyPhase::lobby, true, true},
      {"majority: a host alone plays anything", "majority", true, 1, 1, PartyPhase::lobby, true,
       true},
  };
  for (const Case& c : cases) {
    Party p(c.host);
    PartyState& s = p.state();
    s.rules = c.rules;
    s.phase = c.phase;
    s.roster = {player("ada", "Ada", 0, true)};
    // The roster has six entries in all cases and only the connected flag varies. With connected
    // at 3, the host, p1 and p2 are there and p3 to p5 are away.
    for (int i = 1; i < 6; ++i) {
      s.roster.push_back(
          player("p" + std::to_string(i), "P" + std::to_string(i), i, false, i < c.connected));
    }
    // A guest is p1, who is not among the backers below. The first suggestion is therefore never
    // its own, and withdrawFirst is false in all guest cases.
    p.view.myId = c.host ? "ada" : "p1";
    s.suggestions.clear();
    for (int i = 0; i < c.backers; ++i) {
      // The backers are p5, then p2, then p3. No case connects more than five players, so p5 is
      // away throughout.
      const std::string by = i == 0 ? "p5" : "p" + std::to_string(i + 1);
      // The ids differ but the key is the same, which makes these several votes for one puzzle.
      s.suggestions.push_back(suggestion("s" + std::to_string(i), "000000000000000a", "A", by));
    }
    std::vector<SuggestionRow> rows = suggestionRows(p.view);
    // Votes for the same puzzle are not merged: each suggestion keeps its own row.
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(c.backers)) << c.what;
    EXPECT_EQ(rows[0].withdraw, c.withdrawFirst) << c.what;
    EXPECT_EQ(rows[0].play, c.playFirst) << c.what;
  }
}

TEST(PartyBarText, SuggestionRowTexts) {
  Party p(false);  // bob
  // The three cover a suggestion of one's own, one by a player in the roster and one by somebody
  // who is not in it. The second has no size, so its subtitle ends after the name.
  p.state().suggestions = {suggestion("s1", "k1", "", "bob", 15, 15),
                           suggestion("s2", "k2", "Tuesday", "ada"),
                           suggestion("s3", "k3", "Gone", "zed", 21, 13)};
  std::vector<SuggestionRow> rows = suggestionRows(p.view);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].title, "Untitled puzzle");
  EXPECT_EQ(rows[0].subtitle, "Suggested by you · 15x15");
  EXPECT_TRUE(rows[0].withdraw);  // a guest withdraws its own
  EXPECT_EQ(rows[1].subtitle, "Suggested by Ada Lovelace");
  EXPECT_FALSE(rows[1].withdraw);  // not another's
  EXPECT_EQ(rows[2].subtitle, "Suggested by a player · 21x13");
  p.settings.streamerMode = true;
  // The rows hold finished texts, so a change of the settings shows only after they are built
  // again.
  rows = suggestionRows(p.view);
  EXPECT_EQ(rows[1].subtitle, "Suggested by AL");
  EXPECT_EQ(rows[2].subtitle, "Suggested by AP · 21x13");
}
