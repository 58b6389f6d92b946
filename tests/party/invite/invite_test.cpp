/*
 * Checks how join codes and TV claim codes are picked out of text, and how they reach the two
 * notifiers that hold a pending invite. A start argument passes through startRoute, which chooses
 * the route, and then listenForInvites, which sets both notifiers from it. A route that arrives
 * later goes through didPushRoute, which sets one notifier and leaves the other alone. The
 * notifiers are shared by the whole process, so the tests that use them run in a fixture that
 * empties both before and after.
 */
#include "party/invite/invite.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/scoped_env.hpp"

using namespace quillet;
using quillet::testing_support::ScopedEnv;

namespace {

// An empty want means that no code may be found in the text.
struct Case {
  const char* text;
  std::optional<std::string> want;
};

class InviteRoutes : public ::testing::Test {
 protected:
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }
  // Sets the notifiers directly, so that clearing them does not depend on the route functions
  // under test.
  static void reset() {
    invite::pendingJoin().set(std::nullopt);
    invite::pendingClaim().set(std::nullopt);
  }
};

}  // namespace

// A code has exactly six characters, is found in either case and comes back in capitals. It needs
// "join" followed by a slash or an equals sign. In the last row K7PM2XQ has seven characters and
// is passed over, so the search goes on to ABCDEF and stops there.
TEST(Invite, JoinCodesAreFoundInLinksPathsAndSentences) {
  const std::vector<Case> cases = {
      {"https://quillet.app/join/k7pm2x", "K7PM2X"},
      {"https://quillet.app/join/K7PM2X", "K7PM2X"},
      {"/join/abcdef", "ABCDEF"},
      {"https://x.example/?join=k7pm2x", "K7PM2X"},
      {"Come and play: https://quillet.app/JOIN/K7PM2X - see you", "K7PM2X"},
      {"https://quillet.app/join/K7PM2X-later", "K7PM2X"},  // a hyphen may follow
      {"https://quillet.app/join/K7PM2XQ", std::nullopt},   // seven code characters
      {"https://quillet.app/join/K7PM21", std::nullopt},    // 1 is not a code character
      {"https://quillet.app/join/K7PM2O", std::nullopt},    // nor is O
      {"https://quillet.app/join/K7PM2", std::nullopt},     // five
      {"https://quillet.app/join:K7PM2X", std::nullopt},
      {"https://quillet.app/joinK7PM2X", std::nullopt},
      {"K7PM2X", std::nullopt},
      {"", std::nullopt},
      {"join/", std::nullopt},
      // The first "join" that holds a code counts.
      {"join/K7PM2XQ join=ABCDEF join/GHJKMN", "ABCDEF"},
  };
  for (const Case& c : cases) EXPECT_EQ(invite::joinCodeIn(c.text), c.want) << c.text;
}

// A claim code has ten characters. It may follow "claim" after a hash, an equals sign, or one or
// more slashes, and it too comes back in capitals.
TEST(Invite, TvClaimCodesAreFoundInLinks) {
  const std::vector<Case> cases = {
      {"https://quillet.app/tv/claim#k7pm2xqrht", "K7PM2XQRHT"},
      {"https://quillet.app/tv/claim/K7PM2XQRHT", "K7PM2XQRHT"},
      {"https://quillet.app/tv/claim//K7PM2XQRHT", "K7PM2XQRHT"},
      {"?claim=K7PM2XQRHT", "K7PM2XQRHT"},
      {"?claim=K7PM2XQRHTA", std::nullopt},  // eleven
      {"https://quillet.app/join/K7PM2X", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(invite::tvClaimCodeIn(c.text), c.want) << c.text;
}

TEST(Invite, TheJoinLinkIsTheSitesJoinPage) {
  ScopedEnv site("QUILLET_SITE", "https://quillet.example");
  EXPECT_EQ(invite::inviteLink("K7PM2X"), "https://quillet.example/join/K7PM2X");
  // The link must be readable by the same parser that the receiving device uses.
  EXPECT_EQ(invite::joinCodeIn(invite::inviteLink("K7PM2X")), "K7PM2X");
}

TEST_F(InviteRoutes, TheStartRouteFillsBothNotifiersAPushedOneTheClaimFirst) {
  // One route with both kinds of code: the claim in the path, the join code in the query.
  const std::string both = "/tv/claim/K7PM2XQRHT?join=ABCDEF";
  invite::listenForInvites(both);
  EXPECT_EQ(invite::pendingJoin().value(), "ABCDEF");
  EXPECT_EQ(invite::pendingClaim().value(), "K7PM2XQRHT");

  // Needed because a push does not clear the other notifier: ABCDEF from the start route would
  // still be there and spoil the next check.
  reset();
  EXPECT_TRUE(invite::didPushRoute(both));
  EXPECT_EQ(invite::pendingJoin().value(), std::nullopt);
  EXPECT_EQ(invite::pendingClaim().value(), "K7PM2XQRHT");

  EXPECT_TRUE(invite::didPushRoute("https://quillet.app/join/ghjkmn"));
  EXPECT_EQ(invite::pendingJoin().value(), "GHJKMN");
  // The claim from the earlier push is still pending; the join code was set beside it.
  EXPECT_EQ(invite::pendingClaim().value(), "K7PM2XQRHT");

  // The desktop program starts at "/": nothing pending, and both emptied.
  invite::listenForInvites();
  EXPECT_EQ(invite::pendingJoin().value(), std::nullopt);
  EXPECT_EQ(invite::pendingClaim().value(), std::nullopt);
}

TEST_F(InviteRoutes, ARouteWithoutACodeChangesNothingAndTheSameCodeNotifiesOnce) {
  // Set before the handlers are connected, so this change is not counted.
  invite::pendingJoin().set("ABCDEF");
  int joins = 0, claims = 0;
  sigc::connection a = invite::pendingJoin().signal_changed().connect([&] { ++joins; });
  sigc::connection b = invite::pendingClaim().signal_changed().connect([&] { ++claims; });
  EXPECT_FALSE(invite::didPushRoute("/settings"));
  EXPECT_FALSE(invite::didPushRoute("/join/ABCDEFG"));
  EXPECT_EQ(invite::pendingJoin().value(), "ABCDEF");
  // The result says that a code was found, not that anything changed. In capitals it equals the
  // pending one, so no signal follows.
  EXPECT_TRUE(invite::didPushRoute("/join/abcdef"));
  EXPECT_EQ(joins, 0);
  EXPECT_TRUE(invite::didPushRoute("/join/GHJKMN"));
  EXPECT_EQ(joins, 1);
  EXPECT_EQ(claims, 0);
  // The handlers refer to local counters, while the notifiers live on and are set again in
  // TearDown.
  a.disconnect();
  b.disconnect();
}

TEST_F(InviteRoutes, ALinkGivenAsAnArgumentIsTheStartRoute) {
  using Args = std::vector<std::string>;
  struct ArgCase {
    Args arguments;
    std::string route;
  };
  // The argument is returned as it was given, in its own case, and options such as --verbose are
  // passed over. The route "/" stands for no invite.
  const std::vector<ArgCase> cases = {
      {{}, "/"},
      {{"https://quillet.app/join/D37SDY"}, "https://quillet.app/join/D37SDY"},
      {{"--verbose", "quillet://join/d37sdy"}, "quillet://join/d37sdy"},
      {{"https://quillet.app/tv/claim#K7PM2XQRHT"}, "https://quillet.app/tv/claim#K7PM2XQRHT"},
      // Arguments without a code (a file, a link with seven characters) are no route.
      {{"puzzle.puz", "https://quillet.app/join/D37SDYX"}, "/"},
  };
  for (const ArgCase& c : cases) {
    EXPECT_EQ(invite::startRoute(c.arguments), c.route) << testing::PrintToString(c.arguments);
  }

  // As the program starts: the join code waits for the home page.
  invite::listenForInvites(invite::startRoute(Args{"https://quillet.app/join/D37SDY"}));
  EXPECT_EQ(invite::pendingJoin().value(), "D37SDY");
  EXPECT_EQ(invite::pendingClaim().value(), std::nullopt);
}
