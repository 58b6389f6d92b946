/*
 * Checks the plain functions that prepare text and state for the people screen, without opening a
 * window. One folds a list of hosts and a port into a single address line, one picks which section
 * applies from five flags, and one turns a player and the name-privacy settings into an avatar
 * letter and a title. The tests that compare wording first set the current localization to en_US,
 * because the expected strings are in English or built from the same messages.
 */
#include "party/screens/people/people_view.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"
#include "net/session/session_messages.hpp"
#include "settings/settings.hpp"

using namespace quillet;

TEST(PeopleView, AddressesFoldFromTheLeft) {
  L10n::setCurrent(L10n::resolve("en_US"));
  const AppLocalizations& m = L10n::current();
  using V = std::vector<std::string>;
  EXPECT_EQ(people::addressList(V{}, 5000, m), "");
  EXPECT_EQ(people::addressList(V{"a"}, 5000, m), "a:5000");
  EXPECT_EQ(people::addressList(V{"a", "b"}, 5000, m), "a:5000 or b:5000");
  // With three hosts the joined pair becomes the left part of the next join, so the wording comes
  // from nesting the two-place message: first "a:5000 or b:5000", then that whole text with
  // "c:5000".
  EXPECT_EQ(people::addressList(V{"a", "b", "c"}, 5000, m),
            m.peopleAddressOr(m.peopleAddressOr("a:5000", "b:5000"), "c:5000"));
}

TEST(PeopleView, SharingPicksTheFirstSection) {
  using people::Sharing;
  struct Case {
    bool session, host, online, lan, controller;
    Sharing want;
  };
  // For a host, the controller flag alone separates party from hostedGame once online or lan is
  // set. A guest stays a guest with or without a controller.
  const std::vector<Case> cases = {
      {false, false, false, false, false, Sharing::solo},
      {true, true, false, false, false, Sharing::solo},  // a session serving TVs only
      {true, true, true, false, false, Sharing::hostedGame},
      {true, true, false, true, false, Sharing::hostedGame},
      {true, true, false, true, true, Sharing::party},
      {true, false, false, false, false, Sharing::guest},
      {true, false, false, false, true, Sharing::guest},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(people::sharingOf(c.session, c.host, c.online, c.lan, c.controller), c.want);
  }
}

TEST(PeopleView, PlayersAreNamedAsNamesMayBeShown) {
  L10n::setCurrent(L10n::resolve("en_US"));
  const AppLocalizations& m = L10n::current();
  Player ada;
  ada.id = "p1";
  ada.name = "ada Lovelace";
  // The name is left unset, which must give the "?" letter and an empty title.
  Player nameless;
  nameless.id = "p2";
  struct Case {
    const Player* player;
    bool self, streamer, others;
    const char* letter;
    std::string title;
  };
  const std::vector<Case> cases = {
      {&ada, false, false, true, "A", "ada Lovelace"},
      {&ada, false, true, true, "A", "AL"},    // streamer: initials, first initial in the avatar
      {&ada, false, false, false, "A", "AL"},  // other names hidden
      {&ada, true, true, true, "A", m.partyPlayerYou("ada Lovelace")},  // own name in full
      {&nameless, false, false, true, "?", ""},
  };
  for (const Case& c : cases) {
    Settings s;
    s.streamerMode = c.streamer;
    s.showOtherNames = c.others;
    const people::PlayerLine line = people::playerLine(*c.player, c.self, s, m);
    EXPECT_EQ(line.letter, c.letter) << c.player->name << c.streamer;
    EXPECT_EQ(line.title, c.title) << c.player->name << c.streamer;
  }
}
