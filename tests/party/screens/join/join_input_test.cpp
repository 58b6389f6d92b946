#include "party/screens/join/join_input.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"
#include "net/discovery/discovery.hpp"

using namespace quillet;
using join_input::HostPort;

TEST(JoinInput, AddressesAreReadWithPortsFrom1To65535) {
  struct Case {
    const char* typed;
    std::optional<HostPort> want;
  };
  const std::vector<Case> cases = {
      {"192.168.1.20:52814", HostPort{"192.168.1.20", 52814}},
      {"  192.168.1.20 : 52814  ", HostPort{"192.168.1.20", 52814}},
      {"\t10.0.0.2:\t1\n", HostPort{"10.0.0.2", 1}},
      {"game-host.local:65535", HostPort{"game-host.local", 65535}},
      {"my.box-2:00080", HostPort{"my.box-2", 80}},
      {"host:0", std::nullopt},      // no port 0
      {"host:00000", std::nullopt},  // nor written long
      {"host:65536", std::nullopt},  // above the last port
      {"host:99999", std::nullopt},
      {"host:123456", std::nullopt},  // six digits
      {"[::1]:52814", std::nullopt},  // bracketed IPv6
      {"::1:52814", std::nullopt},
      {"192.168.1.20", std::nullopt},  // no port
      {"192.168.1.20:", std::nullopt},
      {":52814", std::nullopt},  // no host
      {"a b:80", std::nullopt},  // a space inside the host
      {"host:8 0", std::nullopt},
      {"héllo:80", std::nullopt},  // letters outside ASCII
      {"host:+80", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(join_input::parseAddress(c.typed), c.want) << c.typed;
}

TEST(JoinInput, CodeFieldsKeepOnlyWhatTheirCodesHold) {
  struct Case {
    std::string (*filter)(std::string_view);
    const char* typed;
    const char* shown;
  };
  const std::vector<Case> cases = {
      {join_input::filterCode, "k7pm2x", "K7PM2X"},
      {join_input::filterCode, "k7 pm-2x", "K7PM2X"},  // spaces and punctuation dropped
      {join_input::filterCode, "K7PM2XQ", "K7PM2X"},   // six at most
      {join_input::filterCode, "ä1ö2ü3", "123"},       // letters outside ASCII dropped
      {join_input::filterCode, "0OIl1", "0OIL1"},      // any ASCII letter or digit
      // A pasted link or invite text gives its code, wherever the code stands.
      {join_input::filterCode, "https://quillet.app/join/D37SDY", "D37SDY"},
      {join_input::filterCode, "K7https://quillet.app/join/d37sdy", "D37SDY"},
      {join_input::filterCode,
       "Join my QUILLET game! https://quillet.app/join/D37SDY (or open QUILLET, choose Party, "
       "then Join a party, and enter the code D37SDY).",
       "D37SDY"},
      {join_input::filterCode, "https://quillet.app/?join=k7pm2x", "K7PM2X"},
      // No code in it (seven characters after "join/"): the letters as typed.
      {join_input::filterCode, "https://quillet.app/join/D37SDYX", "HTTPSQ"},
      {join_input::filterDigits, "12a3 4", "1234"},
      {join_input::filterDigits, "123456", "1234"},
      {join_input::filterDigits, "x", ""},
      {join_input::filterDigits, "٣٤", ""},  // digits outside ASCII
  };
  for (const Case& c : cases) EXPECT_EQ(c.filter(c.typed), c.shown) << c.typed;
}

TEST(JoinInput, TheFirstIpv4AddressOfANameIsTaken) {
  using List = std::vector<std::string>;
  EXPECT_EQ(join_input::firstIpv4(List{"::1", "fe80::1", "127.0.0.1", "10.0.0.2"}), "127.0.0.1");
  EXPECT_EQ(join_input::firstIpv4(List{"10.0.0.2", "127.0.0.1"}), "10.0.0.2");
  EXPECT_EQ(join_input::firstIpv4(List{"::1", "2001:db8::2"}), std::nullopt);
  EXPECT_EQ(join_input::firstIpv4(List{}), std::nullopt);
}

TEST(JoinInput, GameRowsNameTheirHostAndWhetherACodeIsAsked) {
  L10n::setCurrent(L10n::resolve("en_US"));
  const AppLocalizations& m = L10n::current();
  auto game = [](std::optional<GameInfo> info, bool outdated) {
    GameAnnouncement a;
    a.id = "g1";
    a.address = "127.0.0.1";
    a.port = 5000;
    a.info = std::move(info);
    a.outdated = outdated;
    return a;
  };
  struct Case {
    GameAnnouncement game;
    bool hide;
    join_input::GameRow want;
  };
  const std::vector<Case> cases = {
      {game(GameInfo{"ada Lovelace", "Sunday", 1, false, 3}, false),
       false,
       {"A", "Sunday", "ada Lovelace · 1 player", false, false, 3}},
      {game(GameInfo{"Ada Lovelace", "", 3, true, 9}, false),
       false,
       {"A", m.partyUntitledPuzzle(), "Ada Lovelace · 3 players", true, true, 9}},
      // In streamer mode the line shows initials; the avatar keeps the first letter.
      {game(GameInfo{"ada Lovelace", "T", 2, true, 1}, false),
       true,
       {"A", "T", "AL · 2 players", true, true, 1}},
      // An older announcement is joined without asking, though it needs a code.
      {game(GameInfo{"émile", "T", 2, true, 0}, true),
       false,
       {"É", "T", "émile · 2 players", true, false, 0}},
      {game(std::nullopt, false),
       false,
       {"?", m.partyUntitledPuzzle(), " · 0 players", false, false, 0}},
  };
  for (const Case& c : cases) {
    const join_input::GameRow row = join_input::gameRow(c.game, c.hide, m);
    EXPECT_EQ(row.letter, c.want.letter);
    EXPECT_EQ(row.title, c.want.title);
    EXPECT_EQ(row.line, c.want.line);
    EXPECT_EQ(row.locked, c.want.locked);
    EXPECT_EQ(row.askCode, c.want.askCode);
    EXPECT_EQ(row.color, c.want.color);
  }
}
