// A Wi-Fi host over loopback: real sealed links from guests, TV screens, plain requests and
// hostile joiners.

#include <gtest/gtest.h>

#include "game/model/game.hpp"
#include "net/discovery/ask_game_info.hpp"
#include "net/host/host_session.hpp"
#include "net/wire/joiner_pipe.hpp"
#include "net/wire/party_timing.hpp"
#include "platform/http.hpp"
#include "platform/json_in.hpp"
#include "support/host_support.hpp"
#include "support/loop_support.hpp"

using namespace quillet;
using testing_support::awaitTask;
using testing_support::FakeLink;
using testing_support::helloOf;
using testing_support::HostSetup;
using testing_support::parsed;
using testing_support::QuietDiscovery;
using testing_support::runLoopUntil;
using testing_support::TestHost;

namespace {

// A refusal as the test reads it: an error whose text is the refusal's code.
std::exception_ptr refusalCode(const JsonValue& refusal) {
  return std::make_exception_ptr(std::runtime_error(std::string(refusal["code"].str())));
}

// One joiner over a sealed link, collecting every message text it gets.
struct Guest {
  std::unique_ptr<SealedPipe> pipe;
  std::shared_ptr<std::vector<std::string>> got = std::make_shared<std::vector<std::string>>();
  std::shared_ptr<bool> ended = std::make_shared<bool>(false);

  static Task<void> collect(MessageStream& stream, std::shared_ptr<std::vector<std::string>> got,
                            std::shared_ptr<bool> ended) {
    while (std::optional<WireMessage> m = co_await stream.next()) got->push_back(m->data);
    *ended = true;
  }

  // Whether a message of type `t` (with `needle` in its text, when given) arrived.
  bool has(std::string_view t, std::string_view needle = "") const {
    for (const std::string& text : *got) {
      auto doc = parsed(text);
      if (doc && doc->root()["t"].str() == t && text.find(needle) != std::string::npos) return true;
    }
    return false;
  }
  std::string firstField(std::string_view key) const {
    if (got->empty()) return "";
    auto doc = parsed(got->front());
    return doc ? doc->root()[key].textForm().value_or("") : "";
  }
};

Guest openGuest(int port, const std::string& hello, std::optional<std::string> code = {}) {
  Guest g;
  g.pipe = awaitTask(
      SealedPipe::open("127.0.0.1", port, "join", "unreachable", std::move(code), &refusalCode));
  Guest::collect(g.pipe->stream(), g.got, g.ended).detach();
  g.pipe->add(hello);
  return g;
}

void closeAll(std::vector<Guest>& guests) {
  for (Guest& g : guests) g.pipe->close().detach();
  runLoopUntil([&] {
    return std::all_of(guests.begin(), guests.end(), [](const Guest& g) { return *g.ended; });
  });
}

// The first answer of the host to a raw plain hello, or "closed" when it closed without one.
std::string keyOfferAnswer(int port, const std::string& hello) {
  Wire wire = awaitTask(Wire::connect("ws://127.0.0.1:" + std::to_string(port) + "/"));
  wire.add(hello);
  std::optional<WireMessage> first;
  auto read = [](Wire& w, std::optional<WireMessage>& out) -> Task<void> {
    out = co_await w.stream().next();
  };
  awaitTask(read(wire, first));
  awaitTask(wire.close());
  if (!first) return "closed";
  auto doc = wire::decode(*first);
  if (!doc) return "unreadable";
  const JsonValue root = doc->root();
  return root["t"].str() == "refused" ? std::string(root["code"].str())
                                      : std::string(root["t"].str());
}

std::string validOffer(std::string_view v, std::string_view purpose = "join") {
  const KeyOffer offer;
  return R"({"t":"hello","v":)" + std::string(v) + R"(,"for":")" + std::string(purpose) +
         R"(","key":")" + offer.publicKey() + R"(","n":")" + offer.nonce() + R"("})";
}

class HostLan : public ::testing::Test {
 protected:
  void TearDown() override { PartyTiming::reset(); }
};

}  // namespace

TEST_F(HostLan, FifteenGuestsAndFourScreensPlayTogether) {
  TestHost host({.puz = testing_support::gridBytes()});
  Game game(PuzFile::parse(host.puzBytes));
  host.attach(game);
  awaitTask(host.start());
  ASSERT_GT(host.port(), 0);
  EXPECT_EQ(host.discoveryLog->announced, 1);
  EXPECT_EQ(host.discoveryLog->watched, 1);
  EXPECT_EQ(host.localAddresses, std::vector<std::string>{"192.168.1.20"});
  EXPECT_EQ(host.party.roster[0].port, host.port());

  std::vector<Guest> guests;
  for (int n = 0; n < 15; ++n)
    guests.push_back(openGuest(host.port(), helloOf("G" + std::to_string(n))));
  for (int n = 0; n < 4; ++n) {
    guests.push_back(openGuest(host.port(), R"({"t":"hello","v":4,"spectator":true})"));
  }
  ASSERT_TRUE(runLoopUntil([&] {
    return std::all_of(guests.begin(), guests.end(),
                       [](const Guest& g) { return g.has("welcome"); });
  }));
  EXPECT_EQ(host.players().size(), 16u);
  EXPECT_EQ(host.spectatorCount(), 4u);
  Guest late = openGuest(host.port(), helloOf("Late"));
  ASSERT_TRUE(runLoopUntil([&] { return *late.ended; }));
  EXPECT_EQ(late.firstField("code"), "full");

  // One guest's letter reaches everybody, itself and the screens included.
  const std::string writer = guests[3].firstField("id");
  guests[3].pipe->add(R"({"t":"edit","i":0,"v":"a","m":0})");
  const std::string expected = R"("by":")" + writer + "\"";
  ASSERT_TRUE(runLoopUntil([&] {
    return std::all_of(guests.begin(), guests.end(),
                       [&](const Guest& g) { return g.has("edit", expected); });
  }));
  EXPECT_EQ(game.fill()[0], "A");

  host.close();
  ASSERT_TRUE(runLoopUntil([&] {
    return std::all_of(guests.begin(), guests.end(), [](const Guest& g) { return *g.ended; });
  }));
  for (const Guest& g : guests) EXPECT_TRUE(g.has("end", "hostEnded"));
  EXPECT_EQ(host.port(), 0);
  EXPECT_GE(host.discoveryLog->stoppedAnnouncing, 1);
  EXPECT_GE(host.discoveryLog->stoppedWatching, 1);
  closeAll(guests);
}

TEST_F(HostLan, APlainRequestGetsTheIdentity) {
  TestHost host({.requireCode = true});
  awaitTask(host.start());
  http::HttpGet get("test", http::Limits{});
  http::Head head = awaitTask(get.open("http://127.0.0.1:" + std::to_string(host.port()) + "/"));
  EXPECT_EQ(head.status, 200);
  std::string body;
  while (auto chunk = awaitTask(get.next())) body.append(chunk->begin(), chunk->end());
  EXPECT_EQ(body, R"({"app":"quillet","v":4,"code":false})");
}

// What people nearby read in their list of games: the title of the puzzle the host has,
// none before the first one, and never the party's name, which anyone on the network may
// ask for and which the list shows in full even where names are hidden.
TEST_F(HostLan, TheGameInformationCarriesThePuzzleTitleAndNotThePartysName) {
  TestHost lobby;
  lobby.title.clear();  // as a party made in its lobby starts
  lobby.party.team = "Night Owls";
  awaitTask(lobby.start());
  const GameInfo waiting = awaitTask(askGameInfo("127.0.0.1", lobby.port()));
  EXPECT_EQ(waiting.title, "");
  EXPECT_EQ(waiting.host, "Hostess");
  lobby.close();

  TestHost playing({.puz = testing_support::gridBytes()});
  playing.party.team = "Night Owls";
  Game game(PuzFile::parse(playing.puzBytes));
  playing.attach(game);
  awaitTask(playing.start());
  const GameInfo during = awaitTask(askGameInfo("127.0.0.1", playing.port()));
  EXPECT_EQ(during.title, "Title");
  EXPECT_EQ(during.host, "Hostess");
  playing.backToLobby();
  EXPECT_EQ(awaitTask(askGameInfo("127.0.0.1", playing.port())).title, playing.title);
  EXPECT_NE(playing.title, "Night Owls");
  playing.close();
}

TEST_F(HostLan, KeyOffersAreAnsweredOrRefusedByTheirForm) {
  TestHost host;
  awaitTask(host.start());
  const std::string longKey(201, 'A');
  struct Case {
    const char* what;
    std::string offer;
    std::string answer;
  };
  const Case cases[] = {
      {"version 4", validOffer("4"), "key"},
      {"version 3", validOffer("3"), "joinerOutOfDate"},
      {"version 5", validOffer("5"), "hostOutOfDate"},
      {"version as text", validOffer(R"("4")"), "joinerOutOfDate"},
      {"any other purpose joins", validOffer("4", "dance"), "key"},
      {"not a hello", R"({"t":"edit"})", "closed"},
      {"not JSON", "hello?", "closed"},
      {"key too long", R"({"t":"hello","v":4,"key":")" + longKey + R"(","n":"AAAA"})", "closed"},
      {"no nonce", R"({"t":"hello","v":4,"key":"AAAA"})", "closed"},
      {"bad public key", R"({"t":"hello","v":4,"key":"AAAA","n":"AAAAAAAAAAAAAAAAAAAAAA=="})",
       "closed"},
  };
  for (const Case& c : cases) EXPECT_EQ(keyOfferAnswer(host.port(), c.offer), c.answer) << c.what;
  EXPECT_TRUE(host.links().empty());
}

TEST_F(HostLan, WrongCodesAreCountedAndThenRefusedBeforeTheKeyOffer) {
  TestHost host({.requireCode = true});
  awaitTask(host.start());
  for (int n = 0; n < 5; ++n) {
    Guest wrong = openGuest(host.port(), helloOf("W"), host.code == "1111" ? "2222" : "1111");
    ASSERT_TRUE(runLoopUntil([&] { return *wrong.ended; }));
    EXPECT_EQ(wrong.firstField("code"), "wrongCode") << n;
  }
  try {
    openGuest(host.port(), helloOf("Right"), host.code);
    ADD_FAILURE() << "the sixth try got in";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "tooManyWrongCodes");
  }
  // Information is still given to that address, and counts the host.
  auto info = awaitTask(SealedPipe::open("127.0.0.1", host.port(), "info", "unreachable",
                                         std::nullopt, &refusalCode));
  Guest asker;
  Guest::collect(info->stream(), asker.got, asker.ended).detach();
  info->add(R"({"t":"info"})");
  ASSERT_TRUE(runLoopUntil([&] { return *asker.ended; }));
  ASSERT_EQ(asker.got->size(), 1u);
  auto answer = parsed(asker.got->front());
  EXPECT_EQ(answer->root()["players"].asInt(), 1);
  EXPECT_EQ(answer->root()["host"].str(), "Hostess");
  EXPECT_TRUE(answer->root()["code"].isTrue());
  EXPECT_TRUE(host.links().empty());
}

TEST_F(HostLan, FramesUpToTheLimitAreReadAndHostileOnesEndOnlyTheirLink) {
  TestHost host;
  awaitTask(host.start());
  std::vector<Guest> guests;
  guests.push_back(openGuest(host.port(), helloOf("Big")));
  guests.push_back(openGuest(host.port(), helloOf("Watcher")));
  ASSERT_TRUE(runLoopUntil([&] { return guests[0].has("welcome") && guests[1].has("welcome"); }));

  // Sealing adds 16 bytes: this text makes a frame of exactly 65,536 bytes.
  const std::string head = R"({"t":"pad","x":")";
  std::string exact = head + std::string(65536 - 16 - head.size() - 2, 'a') + "\"}";
  guests[0].pipe->add(exact);
  // Nesting deeper than the reader takes is ignored like any unreadable message.
  guests[0].pipe->add(std::string(20000, '[') + std::string(20000, ']'));
  guests[0].pipe->add(R"({"t":"presence","cursor":-1,"across":false})");
  ASSERT_TRUE(runLoopUntil([&] { return guests[1].has("presence", R"("across":false)"); }));
  EXPECT_FALSE(*guests[0].ended);

  std::string over = head + std::string(65536 - 16 - head.size() - 1, 'a') + "\"}";
  guests[0].pipe->add(over);
  ASSERT_TRUE(runLoopUntil([&] { return *guests[0].ended; }));
  ASSERT_TRUE(runLoopUntil([&] { return host.players().size() == 2; }));
  EXPECT_FALSE(*guests[1].ended);
  closeAll(guests);
}

TEST_F(HostLan, SeventeenWaitingJoinersAndTheAnswerTimer) {
  TestHost host({.ask = true});
  awaitTask(host.start());
  std::vector<Guest> guests;
  for (int n = 0; n < 17; ++n)
    guests.push_back(openGuest(host.port(), helloOf("W" + std::to_string(n))));
  ASSERT_TRUE(runLoopUntil([&] { return *guests.back().ended; }));
  EXPECT_EQ(guests.back().firstField("code"), "tooManyWaiting");
  ASSERT_TRUE(runLoopUntil([&] { return host.joinRequests().size() == 16; }));
  for (int n = 0; n < 16; ++n) EXPECT_TRUE(guests[n].has("waiting")) << n;
  // A waiting joiner that goes is forgotten.
  guests[0].pipe->close().detach();
  ASSERT_TRUE(runLoopUntil([&] { return host.joinRequests().size() == 15; }));
  closeAll(guests);
  ASSERT_TRUE(runLoopUntil([&] { return host.joinRequests().empty(); }));
}

TEST_F(HostLan, NobodyAnsweringRefusesTheJoinerAfterTheWait) {
  PartyTiming::scaleDown(1000);  // 120 s become 120 ms
  TestHost host({.ask = true});
  auto waiting = host.join(helloOf("W"));
  ASSERT_EQ(waiting->types(), std::vector<std::string>{"waiting"});
  ASSERT_TRUE(runLoopUntil([&] { return host.joinRequests().empty(); }));
  EXPECT_EQ(waiting->last("code"), "noAnswer");
  EXPECT_EQ(waiting->closes, 1);
}

TEST_F(HostLan, TheBeatFillsSilenceOnly) {
  PartyTiming::scaleDown(100);  // a beat every 50 ms
  TestHost host;
  awaitTask(host.start());
  auto guest = host.join(helloOf("G"));
  ASSERT_TRUE(runLoopUntil([&] { return guest->count("beat") >= 2; }));
  host.close();
  const int beats = guest->count("beat");
  runLoopUntil([] { return false; }, std::chrono::milliseconds(200));
  EXPECT_EQ(guest->count("beat"), beats);
}

TEST_F(HostLan, AnotherHostOfThePartyIsTakenWhenItWins) {
  TestHost host;
  awaitTask(host.start());
  ASSERT_TRUE(host.discoveryLog->report);
  const std::string later = host.discoveryLog->id + "0";  // sorts after the host's own id
  host.discoveryLog->report("10.0.0.2", 47001, host.party.epoch - 1, 0, "a");  // older
  host.discoveryLog->report("10.0.0.3", 47002, host.party.epoch, 0, later);    // same rank
  EXPECT_FALSE(host.otherHost);
  host.discoveryLog->report("10.0.0.4", 47003, host.party.epoch + 1, 5, later);
  ASSERT_TRUE(host.otherHost);
  EXPECT_EQ(host.otherHost->address, "10.0.0.4");
  EXPECT_EQ(host.otherHost->port, 47003);
  EXPECT_EQ(host.otherHost->rank, 5);
  EXPECT_EQ(host.otherHost->id, later);
  host.discoveryLog->report("10.0.0.5", 47004, host.party.epoch + 2, 0, "a");
  EXPECT_EQ(host.otherHost->address, "10.0.0.4");
}

// Two hosts of one party (two guests that both took over) hear each other's announcements:
// whatever their epochs and ranks, and in whichever order they hear them, exactly one of
// them gives way, and it compares what the other announced with what it announces itself.
TEST_F(HostLan, OfTwoHostsOfOnePartyExactlyOneGivesWay) {
  enum Who { a, b, higherId };
  struct Case {
    const char* what;
    std::int64_t epochA, rankA, epochB, rankB;
    Who givesWay;
  };
  const Case cases[] = {
      {"one generation, A joined first", 2, 1, 2, 2, b},
      {"one generation, B joined first", 2, 3, 2, 1, a},
      {"one generation, the first host's rank beside a guest's", 4, 0, 4, 7, b},
      {"one generation and one rank: rosters that grew apart", 3, 4, 3, 4, higherId},
      {"A of a later generation with a later rank", 3, 5, 2, 1, b},
      {"A of an older generation with an earlier rank", 2, 1, 3, 5, a},
  };
  for (const Case& c : cases) {
    for (const bool aHearsFirst : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (aHearsFirst ? ", A hears first" : ", B hears first"));
      TestHost hostA;
      TestHost hostB;
      hostB.party.id = hostA.party.id;
      const auto place = [](TestHost& host, std::int64_t epoch, std::int64_t rank) {
        host.party.epoch = epoch;
        for (PartyPlayer& p : host.party.roster) {
          if (p.host) p.rank = rank;
        }
      };
      place(hostA, c.epochA, c.rankA);
      place(hostB, c.epochB, c.rankB);
      awaitTask(hostA.start());
      awaitTask(hostB.start());
      const QuietDiscovery::Log& logA = *hostA.discoveryLog;
      const QuietDiscovery::Log& logB = *hostB.discoveryLog;
      ASSERT_EQ(logA.stamp.epoch, c.epochA);
      ASSERT_EQ(logA.stamp.rank, c.rankA);
      ASSERT_NE(logA.id, logB.id);
      // The killed first host's last announcements may still come in: it ranks first, but
      // of an older generation.
      for (TestHost* host : {&hostA, &hostB}) {
        host->discoveryLog->report("10.0.0.1", 47900, 1, 0, "firsthost1");
        EXPECT_FALSE(host->otherHost);
      }
      const auto hearB = [&] {
        logA.report("10.0.0.3", hostB.port(), logB.stamp.epoch, logB.stamp.rank, logB.id);
      };
      const auto hearA = [&] {
        logB.report("10.0.0.2", hostA.port(), logA.stamp.epoch, logA.stamp.rank, logA.id);
      };
      if (aHearsFirst) {
        hearB();
        hearA();
      } else {
        hearA();
        hearB();
      }
      // Announcements come every second: hearing them again changes nothing.
      hearA();
      hearB();
      const Who expected = c.givesWay != higherId ? c.givesWay : logA.id > logB.id ? a : b;
      EXPECT_EQ(hostA.otherHost.has_value(), expected == a);
      EXPECT_EQ(hostB.otherHost.has_value(), expected == b);
      // Judging the other's welcome after joining it comes to the same answer.
      EXPECT_NE(hostA.givesWayTo(c.epochB, c.rankB, logB.id),
                hostB.givesWayTo(c.epochA, c.rankA, logA.id));
      if (hostA.otherHost) {
        EXPECT_EQ(hostA.otherHost->port, hostB.port());
      }
      if (hostB.otherHost) {
        EXPECT_EQ(hostB.otherHost->port, hostA.port());
      }
    }
  }
}

TEST_F(HostLan, ATakenSavedPortGivesWayToAFreeOne) {
  TestHost first;
  awaitTask(first.start());
  TestHost second;
  second.savedPort = first.port();
  awaitTask(second.start());
  EXPECT_FALSE(second.startError);
  EXPECT_GT(second.port(), 0);
  EXPECT_NE(second.port(), first.port());
}

namespace {

// The edits a guest received, in order, each as {"i","v","m","ok"} text.
std::vector<std::string> editsOf(const Guest& g) {
  std::vector<std::string> out;
  for (const std::string& text : *g.got) {
    auto doc = parsed(text);
    if (!doc || doc->root()["t"].str() != "edit") continue;
    const JsonValue e = doc->root();
    out.push_back(std::to_string(e["i"].asInt()) + " \"" + std::string(e["v"].str()) + "\" m" +
                  std::to_string(e["m"].asInt()) + (e["ok"].isTrue() ? " ok" : ""));
  }
  return out;
}

}  // namespace

// The host keeps what the rules keep: a revealed square and a protected correct one stay as
// they are, and no letter but the answer comes with the revealed mark. A guest that tries
// gets the square as it stands and nobody else hears of it; fair edits still go through.
TEST_F(HostLan, EditsThatBreakTheRulesAreRefusedAndAnsweredWithTheSquare) {
  TestHost host({.puz = testing_support::gridBytes()});
  Game game(PuzFile::parse(host.puzBytes));
  AssistRules rules;
  rules.checking = CheckMode::grid;
  rules.protectCorrect = true;
  game.rules = rules;
  host.setAssists(true, rules);
  host.attach(game);
  awaitTask(host.start());
  // Square 0 revealed, square 1 typed right and so verified and protected.
  game.selectCell(0);
  game.reveal(Scope::square);
  game.selectCell(1);
  game.type("B");
  ASSERT_EQ(game.marks()[0], Mark::revealed);
  ASSERT_TRUE(game.verified()[1]);
  ASSERT_TRUE(game.isProtected(1));

  std::vector<Guest> guests;
  guests.push_back(openGuest(host.port(), helloOf("Mallory")));
  guests.push_back(openGuest(host.port(), helloOf("Olive")));
  ASSERT_TRUE(runLoopUntil([&] { return guests[0].has("welcome") && guests[1].has("welcome"); }));
  Guest& mallory = guests[0];
  Guest& olive = guests[1];
  const std::string epoch = std::to_string(host.party.epoch);

  struct Case {
    const char* what;
    std::string edit;
    std::string answer;  // the square as the host sends it back
  };
  const Case refused[] = {
      {"a letter over a revealed square", R"({"t":"edit","i":0,"v":"Z","m":0})", "0 \"A\" m2"},
      {"a revealed square cleared", R"({"t":"edit","i":0,"v":"","m":0})", "0 \"A\" m2"},
      {"a revealed square revealed again as another letter", R"({"t":"edit","i":0,"v":"Z","m":2})",
       "0 \"A\" m2"},
      {"a letter over a protected square", R"({"t":"edit","i":1,"v":"Z","m":0})", "1 \"B\" m0 ok"},
      {"a protected square cleared", R"({"t":"edit","i":1,"v":"","m":0})", "1 \"B\" m0 ok"},
      {"a protected square unverified", R"({"t":"edit","i":1,"v":"B","m":0})", "1 \"B\" m0 ok"},
      {"a protected square marked wrong", R"({"t":"edit","i":1,"v":"B","m":1,"ok":true})",
       "1 \"B\" m0 ok"},
      {"a wrong letter as revealed", R"({"t":"edit","i":3,"v":"Z","m":2})", "3 \"\" m0"},
      {"nothing as revealed", R"({"t":"edit","i":4,"v":"","m":2})", "4 \"\" m0"},
      {"a wrong letter as revealed, replayed",
       R"({"t":"edit","i":5,"v":"Z","m":2,"e":)" + epoch + R"(,"after":0})", "5 \"\" m0"},
      {"a revealed square overwritten, replayed",
       R"({"t":"edit","i":0,"v":"Z","m":0,"e":)" + epoch + R"(,"after":0})", "0 \"A\" m2"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.what);
    const std::size_t before = editsOf(mallory).size();
    mallory.pipe->add(c.edit);
    ASSERT_TRUE(runLoopUntil([&] { return editsOf(mallory).size() > before; }));
    EXPECT_EQ(editsOf(mallory).back(), c.answer);
  }
  EXPECT_EQ(game.fill()[0], "A");
  EXPECT_EQ(game.marks()[0], Mark::revealed);
  EXPECT_EQ(game.fill()[1], "B");
  EXPECT_TRUE(game.verified()[1]);
  for (int cell : {3, 4, 5}) {
    EXPECT_EQ(game.fill()[static_cast<std::size_t>(cell)], "") << cell;
    EXPECT_EQ(game.marks()[static_cast<std::size_t>(cell)], Mark::none) << cell;
  }

  // Fair edits: a reveal of the right letter, a letter in an open square, and the pencil
  // flag of a protected square, which keeps its letter. They reach both guests; before
  // them, the other guest heard nothing.
  mallory.pipe->add(R"({"t":"edit","i":3,"v":"C","m":2})");
  mallory.pipe->add(R"({"t":"edit","i":6,"v":"X","m":0})");
  mallory.pipe->add(R"({"t":"edit","i":1,"v":"B","m":0,"p":true,"ok":true})");
  const std::vector<std::string> fair = {"3 \"C\" m2", "6 \"X\" m0", "1 \"B\" m0 ok"};
  ASSERT_TRUE(runLoopUntil([&] { return editsOf(olive).size() >= fair.size(); }));
  EXPECT_EQ(editsOf(olive), fair);
  ASSERT_TRUE(runLoopUntil([&] { return editsOf(mallory).size() >= std::size(refused) + 3; }));
  const std::vector<std::string> back = editsOf(mallory);
  EXPECT_EQ(std::vector<std::string>(back.end() - 3, back.end()), fair);
  EXPECT_EQ(game.marks()[3], Mark::revealed);
  EXPECT_EQ(game.fill()[6], "X");
  EXPECT_TRUE(game.pencil()[1]);
  EXPECT_TRUE(game.verified()[1]);
  closeAll(guests);
}

// The host plays a puzzle before its own screen has opened it: the guests' screens may open
// first, each on what it held of the puzzle, so the host's board goes to everybody as soon
// as its game is attached.
TEST_F(HostLan, AttachingTheHostsGameInPlaySendsEverybodyItsBoard) {
  TestHost host({.puz = testing_support::gridBytes()});
  awaitTask(host.start());
  Guest guest = openGuest(host.port(), helloOf("Ann"));
  ASSERT_TRUE(runLoopUntil([&] { return guest.has("welcome"); }));
  EXPECT_FALSE(guest.has("sync"));

  Game game(PuzFile::parse(host.puzBytes));
  game.selectCell(0);
  game.type("x");
  host.attach(game);
  ASSERT_TRUE(runLoopUntil([&] { return guest.has("sync"); }));
  std::optional<JsonDocument> sync;
  for (const std::string& text : *guest.got) {
    if (text.find(R"("t":"sync")") != std::string::npos) sync = parsed(text);
  }
  ASSERT_TRUE(sync);
  ASSERT_EQ(sync->root()["fill"].size(), 9u);
  EXPECT_EQ(sync->root()["fill"].at(0).str(), "X");
  EXPECT_EQ(sync->root()["players"].size(), 2u);
  host.close();
  std::vector<Guest> guests;
  guests.push_back(std::move(guest));
  closeAll(guests);
}
