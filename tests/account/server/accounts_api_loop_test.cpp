/*
 * Runs the accounts client against local servers and checks what its callers see. Successful
 * answers become a JSON object, and failed ones an AccountError with a status, a code and a
 * translated message. When no usable answer arrives, whether from a stall, a dropped connection, a
 * refused address or an oversized body, the error has status 0 and the code "offline". The time
 * limits are shortened where a test has to wait for one to run out.
 */
#include "account/server/accounts_api.hpp"

#include <gtest/gtest.h>

#include "l10n/l10n.hpp"
#include "support/fake_account_server.hpp"
#include "support/http_server.hpp"
#include "support/loop_support.hpp"

using namespace quillet;
using namespace quillet::testing_support;
using namespace std::chrono_literals;

namespace {
// One argument sets the three limits: `head` is also the idle limit, and the total is twice that.
// With 300ms a stalled request is given up quickly, and the whole answer may take 600ms.
AccountsApi apiOn(const std::string& base, std::chrono::milliseconds head = 5000ms) {
  AccountsApi::Options options;
  options.base = base;
  options.head = head;
  options.idle = head;
  options.total = head * 2;
  return AccountsApi(options);
}

// The AccountError a call ends with (status -1: none).
AccountError failureOf(Task<Json> task) {
  // Only an AccountError is turned into a return value. Any other exception passes through and
  // fails the test.
  try {
    awaitTask(task, 20s);
  } catch (const AccountError& error) {
    return error;
  }
  // -1 cannot be confused with status 0, which an offline failure carries.
  return AccountError(-1, "", "");
}
}  // namespace

TEST(AccountsApi, BaseAddressAndPullPath) {
  // The socket scheme maps to its HTTP counterpart and trailing slashes go, so that a path can be
  // appended directly.
  EXPECT_EQ(accountsBaseOf("wss://relay.example/"), "https://relay.example");
  EXPECT_EQ(accountsBaseOf("ws://relay.example//"), "http://relay.example");
  EXPECT_EQ(AccountsApi::pullPath(0, std::nullopt), "/sync?since=0");
  // The slash inside the record name must be escaped, or it would not survive as part of the query
  // value.
  EXPECT_EQ(AccountsApi::pullPath(40, "puzzle/0123456789abcdef"),
            "/sync?since=40&after=puzzle%2F0123456789abcdef");
  EXPECT_EQ(platformName(), "linux");
  // The text of the exception names the status and code but leaves out the message, so logging it
  // does not expose what the server wrote.
  EXPECT_EQ(std::string(AccountError(401, "signed_out", "secret text").what()),
            "AccountError(401 signed_out)");
  EXPECT_TRUE(AccountError(401, "x", "").signedOut());
  EXPECT_FALSE(AccountError(403, "x", "").signedOut());
}

TEST(AccountsApi, FailedAnswersBecomeTranslatedErrors) {
  TestHttpServer server;
  const AppLocalizations& t = L10n::current();
  struct Case {
    int status;
    std::string body;
    std::string code;
    std::string message;
  };
  const Case cases[] = {
      {429, R"({"error":"slow_down"})", "slow_down", t.accountErrorSlowDown()},
      {429, R"({"error":"slow_down","message":"  Easy\u0007 there "})", "slow_down", "Easy there"},
      {429, R"({"error":"slow_down","message":""})", "slow_down", t.accountErrorSlowDown()},
      {503, "<html>", "error", t.accountErrorServer()},
      {418, "<html>", "error", t.accountErrorGeneric()},
      {400, R"({"error":"human_needed"})", "human_needed", t.accountErrorHumanFailed()},
      {400, R"({"error":"not_passed"})", "not_passed", t.accountErrorHumanFailed()},
      {409, R"({"error":"whatever"})", "whatever", t.accountErrorGeneric()},
      {401, R"([1,2])", "error", t.accountErrorGeneric()},
      {502, R"({"error":7,"message":8})", "error", t.accountErrorServer()},
  };
  const AccountsApi api = apiOn(server.origin());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    server.serve("/x", c.body, c.status);
    const AccountError error = failureOf(api.call("GET", "/x"));
    EXPECT_EQ(error.status, c.status);
    EXPECT_EQ(error.code, c.code);
    EXPECT_EQ(error.message, c.message);
    EXPECT_EQ(error.signedOut(), c.status == 401);
  }
  // Success: the object, or an empty one for no body or no object.
  server.serve("/ok", "", 204);
  EXPECT_EQ(awaitTask(api.call("GET", "/ok")).dump(), "{}");
  server.serve("/ok", "[1]", 200);
  EXPECT_EQ(awaitTask(api.call("GET", "/ok")).dump(), "{}");
  server.serve("/ok", R"({"n":1,"r":1.0})", 200);
  // The real 1.0 must not collapse into the integer 1 on its way through the client.
  EXPECT_EQ(awaitTask(api.call("GET", "/ok")).dump(), R"({"n":1,"r":1.0})");
}

TEST(AccountsApi, HeadersTokenAndBody) {
  FakeAccountServer server;
  server.allow("tok");
  const AccountsApi api = apiOn(server.origin());
  // The 3 among the provider names is there to be skipped, since only strings are kept.
  server.answer("/auth/providers", 200, R"({"providers":["google",3,"apple"],"steamTicket":true})");
  const auto providers = awaitTask(api.providers());
  EXPECT_EQ(providers.first, (std::vector<std::string>{"google", "apple"}));
  EXPECT_TRUE(providers.second);
  awaitTask(api.deleteAccount("tok"));
  // Requests are recorded in order of arrival: first the provider list, sent without a token or
  // body, then the deletion with both.
  ASSERT_EQ(server.received().size(), 2u);
  const auto& plain = server.received()[0];
  EXPECT_FALSE(plain.authorization);
  EXPECT_FALSE(plain.contentType);
  const auto& full = server.received()[1];
  EXPECT_EQ(full.path, "/account/delete");
  EXPECT_EQ(full.authorization, "Bearer tok");
  EXPECT_EQ(full.contentType, "application/json");
  EXPECT_EQ(full.body, R"({"confirm":"delete"})");
}

TEST(AccountsApi, NoAnswerIsOffline) {
  FakeAccountServer server;
  server.allow("tok");
  const AccountsApi api = apiOn(server.origin(), 300ms);
  struct Case {
    FakeAccountServer::Fault fault;
    std::string what;
  };
  const Case cases[] = {
      {FakeAccountServer::Fault::stall, "stalled head"},
      {FakeAccountServer::Fault::drop, "dropped connection"},
  };
  for (const Case& c : cases) {
    // The fault is set on /sync because that is the path `pull` asks for.
    server.inject("/sync", c.fault);
    const AccountError error = failureOf(api.pull("tok", 0, std::nullopt));
    EXPECT_EQ(error.status, 0) << c.what;
    EXPECT_EQ(error.code, "offline") << c.what;
    EXPECT_EQ(error.message, L10n::current().accountErrorOffline());
  }
  // Nothing listening, a scheme other than https (or http to loopback), an answer too large.
  EXPECT_EQ(failureOf(apiOn(refusedAddress()).call("GET", "/x")).code, "offline");
  EXPECT_EQ(failureOf(apiOn("ftp://127.0.0.1:1").call("GET", "/x")).code, "offline");
  TestHttpServer big;
  // The body is 2002 bytes against a limit of 1000, and is valid JSON apart from its size.
  big.serve("/big", std::string(2000, ' ') + "{}");
  AccountsApi::Options small;
  small.base = big.origin();
  small.maxBytes = 1000;
  EXPECT_EQ(failureOf(AccountsApi(small).call("GET", "/big")).code, "offline");
}

TEST(AccountsApi, HostileAnswersEndPromptly) {
  FakeAccountServer server;
  server.allow("tok");
  TestHttpServer hostile;
  // Larger than allowed, with no length declared.
  hostile.serveChunked("/huge", std::string(3u << 20, ' ') + "{}");
  // Nested far deeper than an answer may be.
  hostile.serve("/deep-list", std::string(200000, '[') + std::string(200000, ']'));
  std::string deepObject;
  // Each level adds five bytes here and one closing brace below, about 300,000 bytes in all. That
  // is under the 1 MiB limit, so the nesting is what gets tested and not the size.
  for (int i = 0; i < 50000; ++i) deepObject += "{\"a\":";
  deepObject += "1" + std::string(50000, '}');
  hostile.serve("/deep-object", deepObject);
  hostile.serve("/deep-error", std::string(100000, '[') + std::string(100000, ']'), 500);
  AccountsApi::Options options;
  options.base = hostile.origin();
  options.head = 5s;
  options.idle = 5s;
  options.total = 20s;
  options.maxBytes = 1u << 20;
  const AccountsApi api(options);
  // A body that never ends, one space at a time: the whole answer's limit ends it.
  server.inject("/sync", FakeAccountServer::Fault::trickle);
  AccountsApi::Options trickled = options;
  trickled.base = server.origin();
  // The idle limit stays at 5s and cannot run out within 600ms, so it is the total limit that has
  // to end the trickle.
  trickled.total = 600ms;
  EXPECT_EQ(failureOf(AccountsApi(trickled).pull("tok", 0, std::nullopt)).code, "offline");
  EXPECT_EQ(failureOf(api.call("GET", "/huge")).code, "offline");
  for (const char* path : {"/deep-list", "/deep-object"}) {
    // A successful status with a body nested too deeply is treated like one with no object, so the
    // call returns an empty one and does not throw.
    EXPECT_EQ(awaitTask(api.call("GET", path), 20s), Json::object()) << path;
  }
  const AccountError error = failureOf(api.call("GET", "/deep-error"));
  // On a failed status the unreadable body costs only the details: the status is kept and the
  // message is chosen from it.
  EXPECT_EQ(error.status, 500);
  EXPECT_EQ(error.message, L10n::current().accountErrorServer());
}
