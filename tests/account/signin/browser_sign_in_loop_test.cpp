#include "account/signin/browser_sign_in.hpp"

#include <gtest/gtest.h>

#include "account/keys/key_sign_in.hpp"
#include "account/keys/recovery_key.hpp"
#include "l10n/l10n.hpp"
#include "platform/http.hpp"
#include "platform/json.hpp"
#include "support/fake_account_server.hpp"
#include "support/loop_support.hpp"

using namespace quillet;
using namespace quillet::testing_support;
using namespace std::chrono_literals;

namespace {

// A request id in the one accepted form: 32 lowercase hexadecimal digits.
const std::string kId = "0123456789abcdef0123456789abcdef";

AccountsApi apiOn(const std::string& base) {
  AccountsApi::Options options;
  options.base = base;
  options.head = 5000ms;
  options.idle = 5000ms;
  options.total = 10000ms;
  return AccountsApi(options);
}

struct Fetched {
  int status = 0;
  std::string body;
  std::vector<std::string> locations;
};

// One request to a local address, redirects not followed.
Task<Fetched> fetch(std::string method, std::string address) {
  // The parameters are taken by value because a coroutine can outlive the expression that called
  // it. References to temporary strings would dangle after the first suspension.
  http::HttpGet get("quillet-test", http::Limits{});
  http::Request request;
  request.method = std::move(method);
  request.address = std::move(address);
  const http::Head head = co_await get.open(request);
  Fetched out;
  out.status = head.status;
  out.locations = head.locations;
  while (auto chunk = co_await get.next()) out.body.append(chunk->begin(), chunk->end());
  co_return out;
}

// The browser of these tests: it opens the provider page and follows its redirect to the
// loopback return, as a real browser would, without holding up the caller.
struct TestBrowser {
  // The addresses in the order they were opened, including those that are not followed.
  std::vector<std::string> opened;
  // Stays empty until the loopback port has answered the return request.
  std::optional<Fetched> returned;
  // Where the return goes instead of the redirect's address (to send another "r").
  std::function<std::string(std::string)> rewrite;
  // When false, addresses are recorded but no return is ever sent, which leaves the sign-in
  // waiting.
  bool follow = true;

  std::function<Task<void>(std::string)> opener() {
    // The function keeps a pointer to this object, so the TestBrowser must outlive both the
    // sign-in options and the detached walk.
    return [this](std::string address) -> Task<void> {
      opened.push_back(address);
      // Detached, so that opening the page finishes at once. The sign-in can then go on to wait
      // for the return that this walk produces.
      if (follow) walk(address).detach();
      co_return;
    };
  }

  Task<void> walk(std::string address) {
    Fetched page = co_await fetch("GET", address);
    // A page that does not redirect ends the walk, and `returned` stays empty.
    if (page.locations.empty()) co_return;
    std::string target = page.locations.front();
    if (rewrite) target = rewrite(target);
    returned = co_await fetch("GET", target);
  }
};

BrowserSignInOptions withBrowser(TestBrowser& browser) {
  BrowserSignInOptions options;
  options.openBrowser = browser.opener();
  return options;
}

// The body of the last POST /auth/start.
Json lastStart(const FakeAccountServer& server) {
  // Searches from the newest request backwards, so that an earlier sign-in on the same server is
  // not picked up. Gives null if there was none.
  for (auto it = server.received().rbegin(); it != server.received().rend(); ++it) {
    if (it->method == "POST" && it->path == "/auth/start") return Json::parse(it->body);
  }
  return Json();
}

}  // namespace

TEST(BrowserSignIn, VerifierPairIsS256OfTheVerifier) {
  // RFC 7636, appendix B.
  EXPECT_EQ(verifierChallenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
            "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
  const VerifierPair a = newVerifier();
  const VerifierPair b = newVerifier();
  EXPECT_EQ(a.verifier.size(), 43u);
  // A SHA-256 digest is 32 bytes, or 256 bits. At six bits a character that takes 43 characters,
  // with the `=` padding left off.
  EXPECT_EQ(a.challenge.size(), 43u);
  EXPECT_EQ(a.challenge, verifierChallenge(a.verifier));
  EXPECT_EQ(a.verifier.find('='), std::string::npos);
  EXPECT_NE(a.verifier, b.verifier);
}

TEST(BrowserSignIn, ReturnAddressesAreReadStrictly) {
  struct Case {
    std::string address;
    std::optional<ReturnMap> expected;
  };
  // The path may have a prefix and a trailing slash but must end in auth/done. The id has to be
  // exactly 32 lowercase hexadecimal digits, so 31, 33 or uppercase ones are refused, as is a
  // missing id. Values are percent-decoded, `a%20b%2Bc` giving `a b+c`, and a parameter such as
  // `other` is dropped.
  const Case cases[] = {
      {"http://127.0.0.1:5/auth/done?r=" + kId + "&code=a%20b%2Bc",
       ReturnMap{{"r", kId}, {"code", "a b+c"}}},
      {"/auth/done?r=" + kId + "&error=cancelled&other=1",
       ReturnMap{{"r", kId}, {"error", "cancelled"}}},
      {"https://x.example/app/auth/done/?code=1&r=" + kId, ReturnMap{{"r", kId}, {"code", "1"}}},
      {"/auth/done?code=1", std::nullopt},
      {"/auth/done?r=" + kId.substr(1) + "&code=1", std::nullopt},
      {"/auth/done?r=0123456789ABCDEF0123456789ABCDEF&code=1", std::nullopt},
      {"/auth/done?r=" + kId + "0&code=1", std::nullopt},
      {"/auth/finished?r=" + kId, std::nullopt},
      {"/done?r=" + kId, std::nullopt},
      {"http://[bad/auth/done?r=" + kId, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(authReturnIn(c.address), c.expected) << c.address;
  }
  EXPECT_EQ(htmlEscaped("Tom & <Jerry>"), "Tom &amp; &lt;Jerry&gt;");
}

TEST(BrowserSignIn, LoopbackServerAnswersOnlyValidReturnsAndKeepsTheFirst) {
  ReturnChannel channel;
  ASSERT_GT(channel.port(), 0);
  EXPECT_EQ(channel.returnTo(), "loopback:" + std::to_string(channel.port()));
  const std::string base = "http://127.0.0.1:" + std::to_string(channel.port());
  int calls = 0;
  channel.onReturn([&](ReturnMap) { ++calls; });
  struct Case {
    std::string method;
    std::string path;
    int status;
    bool signedIn;
  };
  // The order of the cases matters. Four refused requests come first and must leave no result
  // behind, then a valid one is kept, and a later valid one must not replace it.
  const Case cases[] = {
      {"POST", "/done?r=" + kId + "&code=c1", 404, false},
      {"GET", "/done?r=0123456789ABCDEF0123456789ABCDEF&code=c1", 404, false},
      {"GET", "/elsewhere?r=" + kId + "&code=c1", 404, false},
      {"GET", "/done?code=c1", 404, false},
      {"GET", "/done?r=" + kId + "&code=c1", 200, true},
      {"GET", "/done?r=" + kId + "&error=late", 200, false},
  };
  const AppLocalizations& m = L10n::current();
  for (const Case& c : cases) {
    const Fetched got = awaitTask(fetch(c.method, base + c.path));
    EXPECT_EQ(got.status, c.status) << c.method << " " << c.path;
    if (c.status == 200) {
      // A return with a code shows the success title, and one with an error shows the failure
      // text. Both pages are escaped, so the search text has to be escaped too.
      EXPECT_NE(got.body.find(htmlEscaped(c.signedIn ? m.signInDoneTitle() : m.signInDoneFailed())),
                std::string::npos)
          << got.body;
      EXPECT_NE(got.body.find("<html lang=\"en"), std::string::npos);
    } else {
      // Refused requests get a bare 404 with nothing in the body to explain it.
      EXPECT_TRUE(got.body.empty());
    }
  }
  ASSERT_TRUE(channel.result());
  // Still the code from the fifth request. The sixth was answered with a page but neither changed
  // the result nor called the callback again.
  EXPECT_EQ(*channel.result(), (ReturnMap{{"r", kId}, {"code", "c1"}}));
  EXPECT_EQ(calls, 1);

  channel.close();
  // After closing, the connection itself must fail. Even a 404 would mean that the port is still
  // open.
  EXPECT_THROW(awaitTask(fetch("GET", base + "/done?r=" + kId + "&code=c2")), http::Failed);
}

TEST(BrowserSignIn, SignsInThroughTheProviderPageWithTheVerifier) {
  FakeAccountServer server;
  TestBrowser browser;
  // No link token, and neither reauth nor register: the plain sign-in. The test browser does the
  // rest once the loop runs.
  auto task = browserSignIn(apiOn(server.origin()), "google", CancelSignal(), std::nullopt, false,
                            false, withBrowser(browser));
  const std::optional<SignInResult> result = awaitTask(task, 20s);
  ASSERT_TRUE(result);
  ASSERT_EQ(server.issuedTokens().size(), 1u);
  EXPECT_EQ(result->token, server.issuedTokens()[0]);
  EXPECT_TRUE(server.knows(result->token));
  ASSERT_EQ(browser.opened.size(), 1u);
  EXPECT_TRUE(browser.opened[0].starts_with(server.origin() + "/auth/page?id="));
  ASSERT_TRUE(browser.returned);
  EXPECT_EQ(browser.returned->status, 200);

  const Json start = lastStart(server);
  EXPECT_EQ(start["provider"], "google");
  EXPECT_EQ(start["platform"], "linux");
  EXPECT_EQ(start["challenge"].get<std::string>().size(), 43u);
  EXPECT_TRUE(start["return"].get<std::string>().starts_with("loopback:"));
  // Flags that do not apply are left out of the request and not sent as false.
  EXPECT_FALSE(start.contains("link"));
  EXPECT_FALSE(start.contains("reauth"));
  EXPECT_FALSE(start.contains("register"));
}

TEST(BrowserSignIn, LinkReauthAndRegisterFlags) {
  struct Case {
    std::optional<std::string> link;
    bool reauth;
    bool registerNew;
    bool sendsLink, sendsReauth, sendsRegister;
  };
  // Reauth takes precedence: with a token, reauth and register all given, only `reauth` is sent.
  // Without reauth, a token sends `link`, and `register` may go along with it.
  const Case cases[] = {
      {std::nullopt, false, true, false, false, true},
      {"t1", false, true, true, false, true},
      {"t1", true, true, false, true, false},
      {"t1", true, false, false, true, false},
  };
  for (const Case& c : cases) {
    FakeAccountServer server;
    // The fake server has to know the token before the sign-in presents it.
    if (c.link) server.allow(*c.link);
    TestBrowser browser;
    auto task = browserSignIn(apiOn(server.origin()), "passkey", CancelSignal(), c.link, c.reauth,
                              c.registerNew, withBrowser(browser));
    EXPECT_TRUE(awaitTask(task, 20s));
    const Json start = lastStart(server);
    EXPECT_EQ(start.contains("link"), c.sendsLink);
    EXPECT_EQ(start.contains("reauth"), c.sendsReauth);
    EXPECT_EQ(start.contains("register"), c.sendsRegister);
    int authorised = 0;
    for (const auto& r : server.received()) {
      if (r.path.starts_with("/auth/start") || r.path.starts_with("/auth/finish")) {
        // Adds one for each request whose header is as expected: the bearer token if there is a
        // link, otherwise no header at all. A total of 2 means that the start and the finish both
        // matched.
        authorised +=
            r.authorization == (c.link ? std::optional("Bearer " + *c.link) : std::nullopt);
      }
    }
    EXPECT_EQ(authorised, 2);
  }
}

TEST(BrowserSignIn, ErrorsCancelsAndMismatches) {
  const AppLocalizations& m = L10n::current();
  struct Case {
    std::optional<std::string> serverError;
    bool otherId;
    bool expectResult;
    std::optional<std::string> expectCode;
  };
  // A cancel at the provider is not an error, so it ends with neither result nor exception.
  // Another provider error is passed on under its own code. A return for a different request id is
  // reported as "expired", with a message of its own.
  const Case cases[] = {
      {"cancelled", false, false, std::nullopt},
      {"access_denied", false, false, "access_denied"},
      {std::nullopt, true, false, "expired"},
  };
  for (const Case& c : cases) {
    FakeAccountServer server;
    server.setAuthError(c.serverError);
    TestBrowser browser;
    if (c.otherId) {
      browser.rewrite = [](std::string target) {
        const auto at = target.find("r=");
        // Overwrites the 32 characters of the id with another id of valid form. The loopback port
        // therefore still accepts the return, and the mismatch has to be noticed further on.
        return target.replace(at + 2, 32, std::string(32, 'e'));
      };
    }
    auto task = browserSignIn(apiOn(server.origin()), "microsoft", CancelSignal(), std::nullopt,
                              false, false, withBrowser(browser));
    std::optional<AccountError> failure;
    std::optional<SignInResult> result;
    try {
      result = awaitTask(task, 20s);
    } catch (const AccountError& error) {
      failure = error;
    }
    EXPECT_EQ(result.has_value(), c.expectResult);
    EXPECT_EQ(failure.has_value(), c.expectCode.has_value());
    if (failure && c.expectCode) {
      EXPECT_EQ(failure->status, 400);
      EXPECT_EQ(failure->code, *c.expectCode);
      EXPECT_EQ(failure->message,
                c.otherId ? m.accountErrorSignInMismatch() : m.accountErrorSignInFailed());
    }
    // None of these endings may leave a token behind on the server.
    EXPECT_TRUE(server.issuedTokens().empty());
  }
}

TEST(BrowserSignIn, CancelTimeLimitAndBrowserFailureEndTheWaitAndCloseTheChannel) {
  enum class End { cancel, timeLimit, noBrowser };
  for (End end : {End::cancel, End::timeLimit, End::noBrowser}) {
    FakeAccountServer server;
    TestBrowser browser;
    browser.follow = false;
    BrowserSignInOptions options = withBrowser(browser);
    std::function<void()> fireTimer;
    // Replaces the real timer so that the test can fire the limit by hand. The limit is 600000 ms,
    // or ten minutes. The returned function is what the sign-in calls to stop it, and clearing
    // `fireTimer` makes that call visible below.
    options.timer = [&](std::int64_t delayMs, std::function<void()> fire) {
      EXPECT_EQ(delayMs, 600000);
      fireTimer = fire;
      return [&fireTimer] { fireTimer = nullptr; };
    };
    if (end == End::noBrowser) {
      options.openBrowser = [](std::string address) -> Task<void> {
        co_await openSystemBrowser("http://example.com/" + address.substr(0, 0));
      };
    }
    CancelSignal cancel;
    auto task =
        browserSignIn(apiOn(server.origin()), "apple", cancel, std::nullopt, false, false, options);
    if (end != End::noBrowser) {
      // The sign-in has to reach the server before it starts waiting, so let the loop run until
      // the timer is set. Ending it earlier would test a different stage.
      ASSERT_TRUE(runLoopUntil([&] { return fireTimer != nullptr; }));
      if (end == End::cancel) {
        cancel.fire();
        // The signal may fire more than once, and the second time must do no harm.
        cancel.fire();
      } else {
        fireTimer();
      }
      // Cancel and time limit both end quietly with no result, unlike the missing browser below,
      // which throws.
      EXPECT_FALSE(awaitTask(task, 20s));
      EXPECT_FALSE(fireTimer);  // the time limit was stopped on the way out
    } else {
      try {
        awaitTask(task, 20s);
        ADD_FAILURE() << "no failure";
      } catch (const AccountError& error) {
        EXPECT_EQ(error.code, "no_browser");
        EXPECT_EQ(error.status, 0);
      }
    }
    // The loopback return no longer listens.
    const std::string port = lastStart(server)["return"].get<std::string>().substr(9);
    EXPECT_THROW(awaitTask(fetch("GET", "http://127.0.0.1:" + port + "/done?r=" + kId + "&code=1")),
                 http::Failed);
  }
}

TEST(BrowserSignIn, HumanCheckOpensThePageWithItsOwnQueryAndAnswersTheCode) {
  struct Case {
    std::string returnQuery;  // after "r=<id or other>"
    bool sameId;
    bool answered;
  };
  // The first return has the right id and a code and is answered. The second has a different id,
  // and the third an error in place of the code, so both end without an answer.
  const Case cases[] = {
      {"&code=hc1", true, true},
      {"&code=hc1", false, false},
      {"&error=not_passed", true, false},
  };
  for (const Case& c : cases) {
    std::vector<std::string> opened;
    BrowserSignInOptions options;
    options.openBrowser = [&](std::string address) -> Task<void> {
      opened.push_back(address);
      co_return;
    };
    auto task = turnstileViaBrowser(kId, HumanCheck{"https://check.example/page?old=1#top", "sk"},
                                    CancelSignal(), options);
    // The page has already been opened although nothing has waited on the task yet, so the call
    // must run up to that point straight away.
    ASSERT_EQ(opened.size(), 1u);
    const std::string& address = opened[0];
    // The query and fragment of the check's own address are replaced, so `r` is the first
    // parameter.
    EXPECT_TRUE(address.starts_with("https://check.example/page?r=" + kId + "&c=")) << address;
    EXPECT_EQ(address.find("old=1"), std::string::npos);
    EXPECT_EQ(address.find("#top"), std::string::npos);
    const auto returnAt = address.find("&return=loopback%3A");
    ASSERT_NE(returnAt, std::string::npos);
    // The challenge is what stands between "&c=" and "&return=".
    const std::string challenge =
        address.substr(address.find("&c=") + 3, returnAt - address.find("&c=") - 3);
    // The searched text "&return=loopback%3A" is 19 characters long. What follows it is taken as
    // the port, so `return` has to remain the last parameter.
    const std::string port = address.substr(returnAt + 19);
    const std::string id = c.sameId ? kId : std::string(32, 'f');
    const Fetched back =
        awaitTask(fetch("GET", "http://127.0.0.1:" + port + "/done?r=" + id + c.returnQuery));
    // The channel judges only the form of the id, so even the return with the other id gets a
    // page. That id is refused later, by the task.
    EXPECT_EQ(back.status, 200);
    const auto answer = awaitTask(task);
    ASSERT_EQ(answer.has_value(), c.answered);
    if (answer) {
      ASSERT_EQ(answer->size(), 2u);
      EXPECT_EQ((*answer)[0].first, "human_code");
      EXPECT_EQ((*answer)[0].second, "hc1");
      EXPECT_EQ((*answer)[1].first, "human_verifier");
      // The verifier is given out only with the answer, and hashing it must reproduce the
      // challenge that went into the page address. This ties the code to the request that asked
      // for it.
      EXPECT_EQ(verifierChallenge((*answer)[1].second), challenge);
    }
  }
}

// A new recovery-key sync against a server that checks the signature, the proof of work
// and the human check itself, then the ways into that sync: the key again, a browser
// sign-in linked to it, and the refusals of a wrong key or a second key.
TEST(BrowserSignIn, KeySyncPassesTheServersOwnChecksAndTakesALinkedWay) {
  FakeAccountServer server;
  server.setKeyWork(10, true);
  const AccountsApi api = apiOn(server.origin());
  const RecoveryKey key = RecoveryKey::generate();
  TestBrowser browser;
  // The human check goes through the same test browser, so each check adds an address to
  // `browser.opened`.
  AccountsApi::PassHuman pass = [&](std::string id, HumanCheck check) {
    return turnstileViaBrowser(std::move(id), std::move(check), CancelSignal(),
                               withBrowser(browser));
  };
  const KeyCreation creation = awaitTask(api.prepareKeyCreation(key, nullptr, nullptr), 30s);
  // A nonce that does not do the work is refused.
  KeyCreation lazy = creation;
  lazy.powNonce = "x";
  try {
    awaitTask(api.finishKeyCreation(key, lazy, pass), 30s);
    ADD_FAILURE() << "the server took a nonce without the work";
  } catch (const AccountError& error) {
    EXPECT_EQ(error.code, "pow_needed");
  }
  // Prepares a new creation instead of repairing the refused one, so the page opened next must
  // carry this one's id.
  const KeyCreation fresh = awaitTask(api.prepareKeyCreation(key, nullptr, nullptr), 30s);
  const SignInResult made = awaitTask(api.finishKeyCreation(key, fresh, pass), 30s);
  EXPECT_TRUE(made.created);
  EXPECT_TRUE(made.enc);
  // Two pages, because the refused attempt went through the human check as well.
  ASSERT_EQ(browser.opened.size(), 2u);
  EXPECT_TRUE(browser.opened.back().starts_with(server.origin() + "/human?r=" + fresh.id));

  // The key now finds the existing sync, so nothing is created, but a new session with its own
  // token begins.
  const SignInResult again = awaitTask(api.signInWithKey(key), 30s);
  EXPECT_FALSE(again.created);
  EXPECT_TRUE(again.enc);
  EXPECT_NE(again.token, made.token);

  struct Refusal {
    std::optional<std::string> link;
    std::string code;
  };
  // An unknown key on its own reaches no sync. Sent with the token of a sync that already has a
  // key, it is refused as a second one.
  const Refusal refusals[] = {{std::nullopt, "unknown"}, {made.token, "key_exists"}};
  for (const Refusal& r : refusals) {
    try {
      awaitTask(api.signInWithKey(RecoveryKey::generate(), r.link), 30s);
      ADD_FAILURE() << r.code;
    } catch (const AccountError& error) {
      EXPECT_EQ(error.code, r.code);
    }
  }

  // Given the session's token, the Google sign-in is added to the existing sync and does not start
  // another.
  auto linked = awaitTask(
      browserSignIn(api, "google", CancelSignal(), made.token, false, true, withBrowser(browser)),
      20s);
  ASSERT_TRUE(linked);
  const Json details = awaitTask(api.account(made.token), 20s);
  ASSERT_EQ(details["methods"].size(), 2u);
  EXPECT_EQ(details["methods"][0]["kind"], "key");
  EXPECT_EQ(details["methods"][1]["kind"], "google");
  EXPECT_EQ(details["account"]["enc"], true);
  // The two sessions are the creation and the second sign-in by key. Linking Google did not add a
  // third.
  ASSERT_EQ(details["sessions"].size(), 2u);
  // Google now reaches the same sync from a new session.
  auto viaGoogle = awaitTask(browserSignIn(api, "google", CancelSignal(), std::nullopt, false,
                                           false, withBrowser(browser)),
                             20s);
  ASSERT_TRUE(viaGoogle);
  // No link token was sent this time, so `created` being false shows that the earlier linking is
  // what leads Google to this sync.
  EXPECT_FALSE(viaGoogle->created);
  EXPECT_TRUE(viaGoogle->enc);
}
