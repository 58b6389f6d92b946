#include "account/store/steam.hpp"

#include <gtest/gtest.h>

#include "account/server/accounts_api.hpp"
#include "l10n/l10n.hpp"
#include "platform/json.hpp"
#include "platform/text.hpp"
#include "support/fake_account_server.hpp"
#include "support/loop_support.hpp"
#include "support/scoped_env.hpp"

using namespace quillet;
using namespace quillet::testing_support;
using namespace std::chrono_literals;

namespace {

// The folders whose lib/libsteam_api.so is the tests' stand-in: complete, without manual
// dispatch, without its initialisation.
const std::filesystem::path kFull = QUILLET_FAKE_STEAM;
const std::filesystem::path kAuto = QUILLET_FAKE_STEAM_AUTO;
const std::filesystem::path kNoInit = QUILLET_FAKE_STEAM_NOINIT;

struct Counts {
  int inits = 0, shutdowns = 0, frames = 0, runCallbacks = 0, tickets = 0, freed = 0;
};

// The stand-in's own view of the calls it got, through a handle of the test's own (which
// also keeps the library, and so its counts, loaded between clients).
class FakeSteam {
 public:
  explicit FakeSteam(const std::filesystem::path& folder)
      : library_(*SharedLibrary::open(folder / "lib" / "libsteam_api.so")) {
    library_.function<void()>("fake_steam_reset")();
  }
  Counts counts() const {
    Counts c;
    // The six pointers are matched by position and all have the same type, so a swapped pair would
    // compile and mix up the counts.
    library_.function<void(int*, int*, int*, int*, int*, int*)>("fake_steam_counts")(
        &c.inits, &c.shutdowns, &c.frames, &c.runCallbacks, &c.tickets, &c.freed);
    return c;
  }

 private:
  SharedLibrary library_;
};

// The 5 ms pump keeps the tests quick, and an unanswered ticket request gives up after 1.5 seconds
// unless a test shortens the wait.
SteamClient::Options steamIn(std::filesystem::path folder, std::string store = "steam") {
  SteamClient::Options options;
  options.store = std::move(store);
  options.folder = std::move(folder);
  options.pumpEvery = 5ms;
  options.ticketWait = 1500ms;
  return options;
}

AccountsApi apiOn(const FakeAccountServer& server) {
  AccountsApi::Options options;
  options.base = server.origin();
  options.head = 5s;
  options.idle = 5s;
  options.total = 10s;
  return AccountsApi(options);
}

}  // namespace

TEST(Steam, StaysOffWithoutStoreLibraryOrInitialisation) {
  FakeSteam fake(kFull);
  // `loaded` is kept apart from running: in the last two cases the library opens, yet the client
  // stays off.
  struct Case {
    const char* what;
    std::string store;
    std::optional<std::filesystem::path> folder;
    const char* initResult;
    bool loaded;
  };
  const Case cases[] = {
      {"not the Steam build", "direct", kFull, "0", false},
      {"no folder", "steam", std::nullopt, "0", false},
      {"no library in the folder", "steam", kFull / "missing", "0", false},
      {"relative folder", "steam", std::filesystem::path("bundle-accounts"), "0", false},
      {"library without its initialisation", "steam", kNoInit, "0", true},
      {"initialisation refused", "steam", kFull, "2", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedEnv init("QUILLET_FAKE_STEAM_INIT", c.initResult);
    // A name and a ticket are on offer in each case, so the empty results below come from the
    // client being off and not from a library with nothing to give.
    ScopedEnv persona("QUILLET_FAKE_STEAM_PERSONA", "Ann");
    ScopedEnv ticket("QUILLET_FAKE_STEAM_TICKET", "c0ffee");
    auto options = steamIn(c.folder.value_or(""), c.store);
    // steamIn takes a plain path, so the missing folder is put back here; an empty path would be a
    // different case.
    options.folder = c.folder;
    SteamClient client(options);
    client.start();
    EXPECT_EQ(client.loaded(), c.loaded);
    EXPECT_FALSE(client.running());
    EXPECT_FALSE(client.ticketAvailable());
    EXPECT_EQ(client.personaName(), std::nullopt);
    EXPECT_EQ(awaitTask(client.webApiTicket()), std::nullopt);
    // The condition stays false, so the loop turns for the full 30 ms, six pump intervals, in
    // which a pump started by mistake would show.
    runLoopUntil([] { return false; }, 30ms);
    EXPECT_EQ(client.pumpTurns(), 0u);
  }
  // The test build is no Steam build: the program's binding touches nothing.
  EXPECT_TRUE(Steam::start());
  EXPECT_FALSE(steamTicketAvailable());
  EXPECT_FALSE(Steam::client().loaded());
  EXPECT_EQ(Steam::personaName(), std::nullopt);
  EXPECT_EQ(fake.counts().inits, 1);  // only the refused initialisation reached the library
}

TEST(Steam, PersonaNameIsBoundedAndCleaned) {
  FakeSteam fake(kFull);
  struct Case {
    std::string persona;
    std::optional<std::string> expected;
  };
  // Line breaks and tabs become single spaces, the bell character goes and the ends are trimmed. A
  // name with nothing left counts as no name, not as an empty one, and 5000 characters are cut to
  // kPersonaChars.
  const Case cases[] = {
      {"Ann", "Ann"},
      {"  Ann\a of\nGreen\tGables  ", "Ann of Green Gables"},
      {" \t\n ", std::nullopt},
      {std::string(5000, 'x'), std::string(steam_api::kPersonaChars, 'x')},
  };
  for (const Case& c : cases) {
    ScopedEnv persona("QUILLET_FAKE_STEAM_PERSONA", c.persona);
    SteamClient client(steamIn(kFull));
    client.start();
    EXPECT_TRUE(client.running());
    EXPECT_EQ(client.personaName(), c.expected) << c.persona.substr(0, 40);
  }
  // Bytes that are no UTF-8 never reach the name.
  ScopedEnv persona("QUILLET_FAKE_STEAM_PERSONA", "Ann\xff\xfe Lee\xc3");
  SteamClient client(steamIn(kFull));
  client.start();
  ASSERT_TRUE(client.personaName());
  // 0xff and 0xfe occur nowhere in UTF-8, and the final 0xc3 opens a two-byte character that never
  // ends. What replaces them is left open; the text has to be valid and keep its start.
  EXPECT_TRUE(text::isValidUtf8(*client.personaName()));
  EXPECT_TRUE(client.personaName()->starts_with("Ann"));
}

TEST(Steam, TicketAnswers) {
  FakeSteam fake(kFull);
  // Two hex digits stand for one byte, so this is exactly kMaxTicket bytes, and the "aa" added in
  // a case below goes one byte over.
  const std::string longest(2 * steam_api::kMaxTicket, 'a');
  struct Case {
    const char* what;
    std::string ticket;
    const char* result;
    std::optional<std::string> size;
    std::optional<std::string> expected;
  };
  // `size` overrides the size the library declares. "c0ffee" is 3 bytes, so a declared 4 promises
  // one byte more than there is, and the ticket is refused rather than cut short.
  const Case cases[] = {
      {"ok, upper-case bytes come back in lower case", "C0FFEE01", "1", std::nullopt, "c0ffee01"},
      {"the largest ticket", longest, "1", std::nullopt, longest},
      {"result other than OK", "c0ffee", "2", std::nullopt, std::nullopt},
      {"size 0", "c0ffee", "1", "0", std::nullopt},
      {"size above the largest", longest + "aa", "1", std::nullopt, std::nullopt},
      {"size 2561 declared", "c0ffee", "1", "2561", std::nullopt},
      {"fewer bytes than the size", "c0ffee", "1", "4", std::nullopt},
      {"no ticket handle", "none", "1", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedEnv ticket("QUILLET_FAKE_STEAM_TICKET", c.ticket);
    ScopedEnv result("QUILLET_FAKE_STEAM_RESULT", c.result);
    ScopedEnv size("QUILLET_FAKE_STEAM_SIZE", c.size);
    SteamClient client(steamIn(kFull));
    client.start();
    // True even where the answer will be refused: it tells that a ticket can be asked for, not
    // that one will come.
    ASSERT_TRUE(client.ticketAvailable());
    EXPECT_EQ(awaitTask(client.webApiTicket()), c.expected);
  }
  // The response reader on its own: short records.
  const std::vector<std::uint8_t> shortRecord(11, 0);
  EXPECT_EQ(steam_api::ticketOfResponse(shortRecord), std::nullopt);
  // Twelve bytes come before the ticket, here the single byte 0xab, which reads as "ab". The
  // 11-byte record above ends inside that header.
  std::vector<std::uint8_t> record = {9, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0xab};
  EXPECT_EQ(steam_api::ticketOfResponse(record), "ab");
  // The header still declares one byte, but none follows it now.
  record.pop_back();
  EXPECT_EQ(steam_api::ticketOfResponse(record), std::nullopt);
}

TEST(Steam, TwoRequestsBeforeTheAnswerShareIt) {
  FakeSteam fake(kFull);
  // Held in an optional so that the value can change while the client lives.
  std::optional<ScopedEnv> ticket;
  ticket.emplace("QUILLET_FAKE_STEAM_TICKET", "0102");
  // The delay keeps the first request open while the second is made.
  ScopedEnv slow("QUILLET_FAKE_STEAM_DELAY", "4");
  SteamClient client(steamIn(kFull));
  client.start();
  Task<std::optional<std::string>> first = client.webApiTicket();
  // The library's answer to the second request differs: the first answer completes both.
  ticket.reset();
  ticket.emplace("QUILLET_FAKE_STEAM_TICKET", "0304");
  Task<std::optional<std::string>> second = client.webApiTicket();
  EXPECT_FALSE(first.ready());
  EXPECT_EQ(awaitTask(first), "0102");
  EXPECT_EQ(awaitTask(second), "0102");
  // Both requests were answered; the second answer, with nobody waiting, was freed too.
  EXPECT_TRUE(runLoopUntil([&] { return fake.counts().freed == 2; }, 2s));
  // Sharing happens in the client: each call still asked the library for its own ticket, so two
  // have to be freed.
  EXPECT_EQ(fake.counts().tickets, 2);
}

TEST(Steam, WithoutManualDispatchTheTicketTimesOut) {
  // The counts belong to the library in this folder, so it has to be the one the client loads.
  FakeSteam fake(kAuto);
  ScopedEnv ticket("QUILLET_FAKE_STEAM_TICKET", "0102");
  auto options = steamIn(kAuto);
  // Well below the 5 seconds awaitTask allows, so the empty result is the client's own timeout.
  options.ticketWait = 300ms;
  SteamClient client(options);
  client.start();
  ASSERT_TRUE(client.running());
  EXPECT_TRUE(client.ticketAvailable());
  EXPECT_EQ(awaitTask(client.webApiTicket(), 5s), std::nullopt);
  // The pump falls back to the library's ordinary callback run, which keeps it turning but brings
  // the client no ticket answer.
  EXPECT_GT(fake.counts().runCallbacks, 0);
  EXPECT_EQ(fake.counts().tickets, 1);
}

TEST(Steam, StopEndsThePumpForGood) {
  FakeSteam fake(kFull);
  ScopedEnv ticket("QUILLET_FAKE_STEAM_TICKET", "0102");
  SteamClient client(steamIn(kFull));
  client.start();
  // Frames have to be counted before the stop; otherwise the unchanged counts afterwards would
  // prove nothing.
  ASSERT_TRUE(runLoopUntil([&] { return fake.counts().frames >= 3; }, 2s));
  client.stop();
  EXPECT_FALSE(client.running());
  EXPECT_FALSE(client.ticketAvailable());
  EXPECT_TRUE(client.loaded());
  EXPECT_EQ(fake.counts().shutdowns, 1);
  const Counts stopped = fake.counts();
  const std::uint64_t turns = client.pumpTurns();
  // Twelve pump intervals of 5 ms, enough for a surviving timer to show up in the counts.
  runLoopUntil([] { return false; }, 60ms);
  EXPECT_EQ(fake.counts().frames, stopped.frames);
  EXPECT_EQ(client.pumpTurns(), turns);
  EXPECT_EQ(awaitTask(client.webApiTicket()), std::nullopt);
  // Neither a second stop nor a second start does anything.
  client.stop();
  // A stopped client cannot be revived: the library sees one initialisation and one shutdown in
  // all.
  client.start();
  EXPECT_FALSE(client.running());
  EXPECT_EQ(fake.counts().shutdowns, 1);
  EXPECT_EQ(fake.counts().inits, 1);
}

TEST(Steam, TicketSignIn) {
  FakeSteam fake(kFull);
  FakeAccountServer server;
  server.setStoreTicket("c0ffee");
  server.allow("tok-linked");
  // Upper case on purpose: the server knows "c0ffee", so the sign-in depends on the client's
  // lower-case form.
  ScopedEnv ticket("QUILLET_FAKE_STEAM_TICKET", "C0FFEE");
  SteamClient client(steamIn(kFull));
  client.start();
  struct Case {
    std::optional<std::string> linkToken;
    bool reauth;
    Json body;
  };
  // A link token alone asks for `link`; with `reauth` set, that flag is sent in its place. Either
  // way the token travels as the bearer authorization and not in the body.
  const Case cases[] = {
      {std::nullopt, false, {{"ticket", "c0ffee"}, {"platform", "linux"}}},
      {"tok-linked", false, {{"ticket", "c0ffee"}, {"platform", "linux"}, {"link", true}}},
      {"tok-linked", true, {{"ticket", "c0ffee"}, {"platform", "linux"}, {"reauth", true}}},
  };
  for (const Case& c : cases) {
    const SignInResult result =
        awaitTask(steamTicketSignIn(client, apiOn(server), c.linkToken, c.reauth));
    // An assertion, because back() on an empty list is undefined.
    ASSERT_FALSE(server.issuedTokens().empty());
    EXPECT_EQ(result.token, server.issuedTokens().back());
    const auto& sent = server.received().back();
    EXPECT_EQ(sent.path, "/auth/steam/ticket");
    EXPECT_EQ(Json::parse(sent.body), c.body);
    EXPECT_EQ(sent.authorization,
              c.linkToken ? std::optional("Bearer " + *c.linkToken) : std::nullopt);
  }
  // A ticket the server does not take, and no ticket at all.
  {
    ScopedEnv other("QUILLET_FAKE_STEAM_TICKET", "0bad");
    try {
      awaitTask(steamTicketSignIn(client, apiOn(server), std::nullopt, false));
      ADD_FAILURE() << "a refused ticket signed in";
    } catch (const AccountError& error) {
      EXPECT_EQ(error.code, "bad_ticket");
    }
  }
  ScopedEnv none("QUILLET_FAKE_STEAM_TICKET", "none");
  // Counted just before the call, so the earlier sign-ins do not matter and an unchanged count
  // shows that nothing more was sent.
  const int sentBefore = server.count("POST", "/auth/steam");
  try {
    awaitTask(steamTicketSignIn(client, apiOn(server), std::nullopt, false));
    ADD_FAILURE() << "signed in without a ticket";
  } catch (const AccountError& error) {
    // Status 0 with the code "steam" marks a failure on this device, unlike "bad_ticket" above,
    // which answers a ticket that was sent.
    EXPECT_EQ(error.status, 0);
    EXPECT_EQ(error.code, "steam");
    EXPECT_EQ(error.message, L10n::current().accountErrorSteamNoAnswer());
  }
  EXPECT_EQ(server.count("POST", "/auth/steam"), sentBefore);
}
