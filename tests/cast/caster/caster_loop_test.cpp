/*
 * Plays both the network and the TV for a Caster, which gets its discovery, address scan and
 * connections as services it is handed. Each fake records what the Caster asked of it and gives
 * the test a way to answer: devices go in through a FakeSearch, scan results through a stored
 * Later, and TV messages through a FakeChannel. A test searches, reports devices, connects to a
 * target and then speaks for the TV, checking the Caster's state next to the messages and closes
 * its channel recorded. Work that runs in a coroutine is awaited or polled on the loop, while the
 * effect of a device report is checked right after the call.
 */
#include "cast/caster/caster.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "cast/caster/cast_keys.hpp"
#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"
#include "platform/json.hpp"
#include "platform/json_in.hpp"
#include "platform/user_message.hpp"
#include "support/cast_receiver.hpp"
#include "support/loop_support.hpp"

using namespace quillet;
using namespace std::chrono_literals;
using testing_support::awaitTask;
using testing_support::runLoopUntil;

namespace {

// A connection to a TV app that the test plays.
class FakeChannel : public CastChannel {
 public:
  std::vector<std::string> sent;  // compact JSON of every app message
  std::vector<bool> closes;       // stopApp of every close
  std::vector<std::uint8_t> certificate;

  void send(const Json& map) override { sent.push_back(map.dump()); }
  void close(bool stopApp) override { closes.push_back(stopApp); }
  std::vector<std::uint8_t> peerCertificate() const override { return certificate; }

  // Delivers a message as if the TV had sent it. ASSERT_TRUE leaves only this function when the
  // text does not parse, so the test carries on with nothing delivered. The parsed document ends
  // with this call.
  void fromTv(const std::string& json) {
    std::optional<JsonDocument> doc = JsonDocument::parse(json, 4096);
    ASSERT_TRUE(doc);
    if (onMessage) onMessage(doc->root());
  }
  void end() {
    if (onEnded) onEnded();
  }
  // The "id" of the last message sent of kind `t`.
  std::string lastTag(const std::string& t) const {
    // Going from the newest message back gives the latest claim when there were several. An empty
    // result means that none was sent, which the party test uses as its condition for waiting.
    for (auto it = sent.rbegin(); it != sent.rend(); ++it) {
      std::optional<JsonDocument> doc = JsonDocument::parse(*it, 4096);
      if (doc->root()["t"].str() == t) return std::string(doc->root()["id"].str());
    }
    return {};
  }
};

class FakeSearch : public CastSearch {
 public:
  int askedAgain = 0;
  bool stopped = false;
  // The Caster's own callback, moved here when it starts a discovery. Calling it plays an mDNS
  // answer, and a copy of it can play one that comes after stop().
  std::function<void(std::vector<CastDevice>)> report;
  void askAgain() override { ++askedAgain; }
  void stop() override { stopped = true; }
};

CastDevice mdnsDevice(const std::string& id, const std::string& name, const std::string& address,
                      const std::string& model = "") {
  return CastDevice{id, address, 8009, model, name, "", true};
}
// The address doubles as the id, so a scanned device and an mDNS device at one place have
// different ids and can be matched only by address.
CastDevice scanDevice(const std::string& address) {
  return CastDevice{address, address, 8009, "", "Cast device at " + address, "", true};
}

struct Rig {
  std::vector<std::shared_ptr<FakeSearch>> searches;
  std::vector<std::shared_ptr<FakeChannel>> channels;
  // Made anew at the start of each scan, which then waits until the test calls give() on it. It is
  // empty before the first scan, so wait for `scans` to reach 1 before using it.
  std::optional<Later<std::vector<CastDevice>>> scanResult;
  int scans = 0;
  // While this is set, opening throws it as a UserMessage before a channel is made, so `channels`
  // does not grow.
  std::optional<std::string> openFailure;
  std::shared_ptr<CastKeys> keys;
  // Copied into each channel as it opens, so a change here shows only from the next connection on.
  std::vector<std::uint8_t> certificate = testing_support::selfSignedCertificateDer();
  // Declared last so that it is destroyed first: its services use the members above through
  // `this`. For the same reason a Rig must stay at the address where it was built.
  std::unique_ptr<Caster> caster;

  explicit Rig(std::chrono::milliseconds scanAfter = 50ms,
               std::chrono::milliseconds codeWait = 300ms) {
    Caster::Services s;
    s.discover = [this](std::function<void(std::vector<CastDevice>)> report)
        -> Task<std::shared_ptr<CastSearch>> {
      auto search = std::make_shared<FakeSearch>();
      search->report = std::move(report);
      searches.push_back(search);
      co_return search;
    };
    s.scan = [this]() -> Task<std::vector<CastDevice>> {
      ++scans;
      scanResult.emplace();
      // The wait is on a copy that shares its state with scanResult, so give() on the member wakes
      // it, and the coroutine does not depend on the member, which a later scan replaces.
      Later<std::vector<CastDevice>> result = *scanResult;
      std::vector<CastDevice> found = co_await result;
      co_return found;
    };
    s.open = [this](CastDevice) -> Task<std::shared_ptr<CastChannel>> {
      if (openFailure) throw UserMessage(*openFailure);
      auto channel = std::make_shared<FakeChannel>();
      channel->certificate = certificate;
      channels.push_back(channel);
      co_return channel;
    };
    s.scanAfter = scanAfter;
    s.codeWait = codeWait;
    keys = std::make_shared<CastKeys>(std::nullopt);
    s.keys = keys;
    caster = Caster::create(std::move(s));
  }

  // Searches, reports `devices` by mDNS and connects to the first target.
  FakeChannel& connected(std::vector<CastDevice> devices = {
                             mdnsDevice("tv1", "Den", "192.168.1.20")}) {
    // The search has to come first, because `report` exists only once a discovery has started.
    // Targets are sorted, so with several devices front() need not be the one reported first. The
    // returned channel is owned by `channels` and stays valid for the life of the Rig, even after
    // the Caster has let go of it.
    awaitTask(caster->search());
    searches.back()->report(std::move(devices));
    awaitTask(caster->connect(caster->targets().front()));
    return *channels.back();
  }
};

// Puts each target into one text, so that a single comparison covers the order, the names and the
// subtitles.
std::vector<std::string> ids(const std::vector<CastTarget>& targets) {
  std::vector<std::string> out;
  for (const CastTarget& t : targets) out.push_back(t.id + "|" + t.name + "|" + t.subtitle);
  return out;
}

// A claim that succeeds: no value means success, while a text would be the failure to show. The
// code is taken by value and so lives in the coroutine, but the vector behind `claims` must
// outlive the task.
Task<std::optional<std::string>> claimOk(std::vector<std::string>* claims, std::string code) {
  claims->push_back(code);
  co_return std::nullopt;
}

}  // namespace

TEST(CasterSearch, MdnsAnswersWinOverTheScanAndTargetsAreSorted) {
  Rig rig;
  awaitTask(rig.caster->search());
  EXPECT_TRUE(rig.caster->searching());
  // Nothing by mDNS: the scan runs after the wait and its devices are listed.
  ASSERT_TRUE(runLoopUntil([&] { return rig.scans == 1; }));
  rig.scanResult->give({scanDevice("192.168.1.20"), scanDevice("192.168.1.30")});
  ASSERT_TRUE(runLoopUntil([&] { return !rig.caster->searching(); }));
  EXPECT_EQ(ids(rig.caster->targets()),
            (std::vector<std::string>{"192.168.1.20|Cast device at 192.168.1.20|192.168.1.20",
                                      "192.168.1.30|Cast device at 192.168.1.30|192.168.1.30"}));
  // A later mDNS answer from .20 replaces the scan's device there.
  rig.searches[0]->report({mdnsDevice("abc", "den", "192.168.1.20", "Chromecast"),
                           mdnsDevice("xyz", "Attic", "10.0.0.4")});
  // Four reported devices make three targets: abc takes the place of the scanned device at .20
  // because the address is the same, .30 has no mDNS answer and stays, and xyz is new. A subtitle
  // is the model where there is one, otherwise the address. By name the order is Attic, Cast
  // device, den.
  EXPECT_EQ(ids(rig.caster->targets()),
            (std::vector<std::string>{"xyz|Attic|10.0.0.4",
                                      "192.168.1.30|Cast device at 192.168.1.30|192.168.1.30",
                                      "abc|den|Chromecast"}));

  // Searching again asks again and keeps the list; while searching, nothing happens.
  awaitTask(rig.caster->search());
  // The search started by the call before is still running, so this one must not count: askedAgain
  // stays at 1.
  awaitTask(rig.caster->search());
  EXPECT_EQ(rig.searches.size(), 1u);
  EXPECT_EQ(rig.searches[0]->askedAgain, 1);
  EXPECT_EQ(rig.caster->targets().size(), 3u);
  // With devices found, no scan runs.
  ASSERT_TRUE(runLoopUntil([&] { return !rig.caster->searching(); }));
  EXPECT_EQ(rig.scans, 1);
}

TEST(CasterSearch, StoppingDropsLateResults) {
  Rig rig;
  awaitTask(rig.caster->search());
  ASSERT_TRUE(runLoopUntil([&] { return rig.scans == 1; }));
  std::function<void(std::vector<CastDevice>)> oldReport = rig.searches[0]->report;
  rig.caster->stopSearching();
  EXPECT_TRUE(rig.searches[0]->stopped);
  EXPECT_FALSE(rig.caster->searching());
  rig.scanResult->give({scanDevice("192.168.1.20")});
  // The condition never holds, so this only turns the loop for 30 ms. Without it the checks below
  // would pass simply because the late scan result had not been handled yet.
  runLoopUntil([] { return false; }, 30ms);
  EXPECT_TRUE(rig.caster->targets().empty());
  EXPECT_FALSE(rig.caster->searching());
  // A report of the stopped discovery is dropped too, and a new search starts afresh.
  oldReport({mdnsDevice("abc", "Den", "192.168.1.20")});
  EXPECT_TRUE(rig.caster->targets().empty());
  awaitTask(rig.caster->search());
  // A second discovery was started; had the first one still been in use, it would have been asked
  // again instead.
  EXPECT_EQ(rig.searches.size(), 2u);
}

TEST(CasterConnect, AGoneTargetAndOpenFailuresAreMessages) {
  Rig rig;
  awaitTask(rig.caster->search());
  try {
    awaitTask(rig.caster->connect(CastTarget{"nope", "Nope", ""}));
    ADD_FAILURE() << "connected to a missing device";
  } catch (const UserMessage& e) {
    EXPECT_EQ(std::string(e.what()), L10n::current().castDeviceGone());
  }
  rig.searches[0]->report({mdnsDevice("tv1", "Den", "192.168.1.20")});
  // The text of a failed opening must reach the caller unchanged, and no target may remain, or the
  // Caster would seem connected to a TV it has no channel to.
  rig.openFailure = "no way";
  try {
    awaitTask(rig.caster->connect(rig.caster->targets().front()));
    ADD_FAILURE() << "opened";
  } catch (const UserMessage& e) {
    EXPECT_EQ(std::string(e.what()), "no way");
  }
  EXPECT_FALSE(rig.caster->target());
}

TEST(CasterParty, TicketsCodesAndTheirFallbacks) {
  const auto& l10n = L10n::current();
  struct Case {
    const char* what;
    // The ticket step: none (no ticket), "cancel", "throw", "pair", "pair-after-loss".
    std::string ticket;
    // Whether the test answers a claim with a code. When false, the Rig's codeWait of 300 ms runs
    // out instead.
    bool tvAnswers;
    // What joinParty returns: no value when the TV joined, an empty text when the user cancelled
    // and there is nothing to show, otherwise the message for the user.
    std::optional<std::string> expected;
    std::vector<std::string> claims;
    std::string sentKind;  // the last app message kind sent
  };
  const std::vector<Case> cases = {
      {"a ticket joins", "pair", true, std::nullopt, {}, "join"},
      {"a cancelled ticket", "cancel", true, std::string(), {}, ""},
      {"a failing ticket falls back to the code",
       "throw",
       true,
       std::nullopt,
       {"K7PM2XQRHT"},
       "claim"},
      {"no ticket step: the code", "", true, std::nullopt, {"K7PM2XQRHT"}, "claim"},
      {"no code in time", "", false, l10n.castFireTvNoCode("Den"), {}, "claim"},
      {"a ticket after the connection was lost",
       "pair-after-loss",
       true,
       l10n.castFireTvNoCode("Chromecast"),
       {},
       ""},
  };
  for (const Case& c : cases) {
    Rig rig;
    FakeChannel& tv = rig.connected();
    std::vector<std::string> claims;
    Caster::Claim claim = [&claims](std::string code) { return claimOk(&claims, std::move(code)); };
    Caster::Ticket ticket;
    std::string kind = c.ticket;
    Caster* caster = rig.caster.get();
    if (!kind.empty()) {
      ticket = [kind, caster, &tv]() -> Task<std::optional<TvTicket>> {
        co_await delay(1ms);
        if (kind == "cancel") co_return std::nullopt;
        if (kind == "throw") throw UserMessage("relay down");
        // The connection ends while the ticket is still being made. The Caster has forgotten the
        // TV by the time the ticket arrives, so the expected message says "Chromecast" where the
        // other case says "Den", and nothing is sent.
        if (kind == "pair-after-loss") tv.end();
        co_return TvTicket{"ABCDEF", "0123456789abcdef01234567"};
      };
    }
    Task<std::optional<std::string>> joining = rig.caster->joinParty(claim, ticket);
    if (c.tvAnswers) {
      // Either joining ends without needing a code, or a claim goes out. Only a claim needs an
      // answer, and that answer must carry the claim's own id.
      ASSERT_TRUE(runLoopUntil([&] { return joining.ready() || !tv.lastTag("claim").empty(); }))
          << c.what;
      if (!joining.ready())
        tv.fromTv(R"({"t":"screen","id":")" + tv.lastTag("claim") + R"(","code":"K7PM2XQRHT"})");
    }
    std::optional<std::string> result = awaitTask(joining);
    EXPECT_EQ(result, c.expected) << c.what;
    EXPECT_EQ(claims, c.claims) << c.what;
    if (c.sentKind.empty()) {
      EXPECT_TRUE(tv.sent.empty()) << c.what;
    } else {
      ASSERT_FALSE(tv.sent.empty()) << c.what;
      EXPECT_NE(tv.sent.back().find("\"t\":\"" + c.sentKind + "\""), std::string::npos) << c.what;
    }
    if (c.sentKind == "join") {
      EXPECT_EQ(tv.sent.back(),
                R"({"t":"join","room":"ABCDEF","ticket":"0123456789abcdef01234567","id":")" +
                    rig.caster->claimTag() + "\"}");
      // A join by ticket counts as claimed although no code is known, so claimed() cannot be
      // replaced by a check for a code.
      EXPECT_TRUE(rig.caster->claimed());
      EXPECT_EQ(rig.caster->code(), std::string());
    }
    if (!c.claims.empty()) {
      EXPECT_EQ(rig.caster->code(), "K7PM2XQRHT") << c.what;
    }
  }
}

TEST(CasterParty, ReportsOfTheTv) {
  struct Case {
    const char* what;
    std::string report;  // "$tag" stands for the caster's claim tag
    std::vector<bool> closes;
    bool stillClaimed;
  };
  // The invalid code ends in 1, which is not in the alphabet of screen codes, so it must be
  // ignored and not taken for a new code.
  const std::vector<Case> cases = {
      {"the held code", R"({"t":"screen","id":"$tag","code":"K7PM2XQRHT"})", {}, true},
      {"an invalid code", R"({"t":"screen","id":"$tag","code":"K7PM2XQRH1"})", {}, true},
      {"another kind", R"({"t":"joined","id":"$tag","code":"ABCDEFGHJK"})", {}, true},
      {"a new code under its own tag: the app is stopped",
       R"({"t":"screen","id":"$tag","code":"ABCDEFGHJK"})",
       {true},
       false},
      {"a new code for another sender: the app keeps running",
       R"({"t":"screen","id":"someoneElse1","code":"ABCDEFGHJK"})",
       {false},
       false},
  };
  for (const Case& c : cases) {
    Rig rig;
    FakeChannel& tv = rig.connected();
    int changes = 0;
    rig.caster->signal_changed().connect([&] { ++changes; });
    rig.caster->claimedBy("K7PM2XQRHT");
    // A claim by code answers under the caster's tag of its last claim.
    std::string report = c.report;
    // The tag is known only at run time, so the cases carry a placeholder; 4 is the length of
    // "$tag".
    if (auto at = report.find("$tag"); at != std::string::npos)
      report.replace(at, 4, rig.caster->claimTag());
    tv.fromTv(report);
    EXPECT_EQ(tv.closes, c.closes) << c.what;
    EXPECT_EQ(rig.caster->claimed(), c.stillClaimed) << c.what;
    EXPECT_EQ(rig.caster->target().has_value(), c.stillClaimed) << c.what;
    // claimedBy signals one change, and letting the TV go must signal at least one more. These are
    // lower bounds, so extra signals do no harm.
    EXPECT_GE(changes, c.stillClaimed ? 1 : 2) << c.what;
  }
}

TEST(CasterParty, ReclaimRunsOnceWithTheNewCode) {
  Rig rig;
  FakeChannel& tv = rig.connected();
  std::vector<std::string> reclaimed;
  // Not claimed: ignored.
  rig.caster->reclaimNext([&](std::string code) { return claimOk(&reclaimed, std::move(code)); });
  rig.caster->joinWithTicket("ABCDEF", "0123456789abcdef01234567");
  const std::string tag = rig.caster->claimTag();
  // After a join by ticket the Caster holds no code, so the first code shown under its tag already
  // counts as a new one.
  tv.fromTv(R"({"t":"screen","id":")" + tag + R"(","code":"K7PM2XQRHT"})");
  EXPECT_EQ(tv.closes, std::vector<bool>{true});  // no reclaim was stored: the TV is let go
  EXPECT_TRUE(reclaimed.empty());

  Rig second;
  FakeChannel& tv2 = second.connected();
  second.caster->joinWithTicket("ABCDEF", "0123456789abcdef01234567");
  // Unlike in the first Rig, the TV is already claimed here, so the function is kept until a new
  // code comes.
  second.caster->reclaimNext(
      [&](std::string code) { return claimOk(&reclaimed, std::move(code)); });
  tv2.fromTv(R"({"t":"screen","id":")" + second.caster->claimTag() + R"(","code":"K7PM2XQRHT"})");
  // The re-claim is a task, so its result is waited for; afterwards the TV is still claimed, now
  // under the new code.
  ASSERT_TRUE(runLoopUntil([&] { return reclaimed.size() == 1; }));
  EXPECT_EQ(reclaimed[0], "K7PM2XQRHT");
  EXPECT_TRUE(second.caster->claimed());
  EXPECT_EQ(second.caster->code(), "K7PM2XQRHT");
  EXPECT_TRUE(tv2.closes.empty());

  // A failing re-claim stops the app and forgets the TV.
  Rig third;
  FakeChannel& tv3 = third.connected();
  third.caster->claimedBy("K7PM2XQRHT");
  third.caster->reclaimNext([](std::string) -> Task<std::optional<std::string>> {
    co_return std::string("That TV could not be added.");
  });
  tv3.fromTv(R"({"t":"screen","id":")" + third.caster->claimTag() + R"(","code":"ABCDEFGHJK"})");
  ASSERT_TRUE(runLoopUntil([&] { return !third.caster->target(); }));
  EXPECT_EQ(tv3.closes, std::vector<bool>{true});
}

TEST(CasterParty, TheConnectionEndingForgetsTheTv) {
  Rig rig;
  FakeChannel& tv = rig.connected();
  rig.caster->claimedBy("K7PM2XQRHT");
  EXPECT_TRUE(rig.caster->claimed());
  tv.end();
  EXPECT_FALSE(rig.caster->target());
  EXPECT_FALSE(rig.caster->claimed());
  // Without a connection a claim goes nowhere and the code wait ends in CastNoCode.
  Task<std::string> code = rig.caster->screenCode();
  EXPECT_THROW(awaitTask(code), CastNoCode);
  // The channel is still there to look at because the Rig owns it; the request for a code must not
  // have reached it.
  EXPECT_TRUE(tv.sent.empty());
}

TEST(CasterParty, AReceiverWithAnotherKeyGetsNeitherTicketNorClaim) {
  Rig rig;
  rig.connected();
  // The first key seen for a device id is accepted and remembered; the later connections are
  // compared with it.
  EXPECT_TRUE(rig.caster->trusted());
  // Disconnecting keeps the list of targets, so front() below is the same device without another
  // search.
  rig.caster->disconnect(true);
  // The same device presents the same key again: trusted.
  awaitTask(rig.caster->connect(rig.caster->targets().front()));
  EXPECT_TRUE(rig.caster->trusted());
  rig.caster->disconnect(true);
  // Another key under the same device id: nothing goes to it, the user types the code.
  rig.certificate = testing_support::selfSignedCertificateDer();
  awaitTask(rig.caster->connect(rig.caster->targets().front()));
  FakeChannel& tv = *rig.channels.back();
  EXPECT_FALSE(rig.caster->trusted());
  std::vector<std::string> claims;
  int tickets = 0;
  Caster::Ticket ticket = [&tickets]() -> Task<std::optional<TvTicket>> {
    ++tickets;
    co_return TvTicket{"ABCDEF", "0123456789abcdef01234567"};
  };
  std::optional<std::string> result = awaitTask(rig.caster->joinParty(
      [&claims](std::string code) { return claimOk(&claims, std::move(code)); }, ticket));
  EXPECT_EQ(result, L10n::current().castFireTvNoCode("Den"));
  EXPECT_TRUE(tv.sent.empty());
  EXPECT_TRUE(claims.empty());
  // The ticket is not even asked for, so the check of the key has to come before the ticket step
  // and not just before sending.
  EXPECT_EQ(tickets, 0);
}
