/*
 * Runs downloads on the main loop against a local HTTP server and checks what comes back: the body
 * with its final address, or the user message a failure ends in. A test registers its paths on the
 * server first, then requests them through awaitTask, or through failureOf when the message is
 * what counts. Expected messages come from the current localizations, so the tests hold no wording
 * of their own. The last two tests need no server: they call the redirect rule and the message
 * recogniser directly.
 */
#include "net/download.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <string>

#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"
#include "net/download_io.hpp"
#include "platform/json.hpp"
#include "platform/user_message.hpp"
#include "sources/catalog/withdrawn.hpp"
#include "support/http_server.hpp"
#include "support/loop_support.hpp"
#include "support/scoped_env.hpp"

using namespace quillet;
using namespace std::chrono_literals;
using testing_support::awaitTask;
using testing_support::TestHttpServer;

namespace {

const AppLocalizations& t() {
  return L10n::current();
}

class DownloadTest : public testing::Test {
 protected:
  void TearDown() override { withdrawnNow() = Withdrawn(); }

  // The message the download fails with, or "ok".
  std::string failureOf(const std::string& address, std::size_t cap = 1 << 20,
                        http::Limits limits = {}) {
    // Only UserMessage is caught, so a failure of another type escapes and fails the test instead
    // of passing as text.
    try {
      awaitTask(download::download(address, cap, limits), 20s);
      return "ok";
    } catch (const UserMessage& message) {
      return message.what();
    }
  }

  // A chain /r<n> → /r<n-1> → … → /r0, which answers.
  void chain(int n) {
    // Gives exactly n redirects: chain(5) links /r5 to /r4 and so on down to /r1, which leads to
    // /r0.
    for (int i = n; i > 0; --i)
      server.redirect("/r" + std::to_string(i), {"/r" + std::to_string(i - 1)});
    server.serve("/r0", "arrived");
  }

  // Googletest builds a new fixture for each test, so paths and hit counts start afresh.
  TestHttpServer server;
};

TEST_F(DownloadTest, GivesTheBodyAndTheFinalAddress) {
  server.serve("/a.json", R"({"tiers":[]})");
  auto result = awaitTask(download::download(server.url("/a.json"), 1024));
  EXPECT_EQ(std::string(result.bytes.begin(), result.bytes.end()), R"({"tiers":[]})");
  EXPECT_EQ(result.finalAddress, server.url("/a.json"));

  // The cap equals the unpacked size, and the result must hold the 5000 unpacked bytes, not the
  // much shorter gzip data.
  server.serveGzip("/packed.json", std::string(5000, 'x'));
  auto packed = awaitTask(download::download(server.url("/packed.json"), 5000));
  EXPECT_EQ(packed.bytes.size(), 5000u);
}

TEST_F(DownloadTest, FollowsFiveRedirectsAndRefusesASixth) {
  chain(5);
  auto result = awaitTask(download::download(server.url("/r5"), 1024));
  EXPECT_EQ(std::string(result.bytes.begin(), result.bytes.end()), "arrived");
  EXPECT_EQ(result.finalAddress, server.url("/r0"));

  // Registers /r0 to /r5 again and adds /r6. The count checked below covers both chains, so it
  // must survive this.
  chain(6);
  EXPECT_EQ(failureOf(server.url("/r6")), t().netDownloadTooManyRedirects());
  EXPECT_EQ(server.hits("/r0"), 1);  // only the first chain got there
}

TEST_F(DownloadTest, RedirectTargetsThatCannotBeFollowed) {
  server.serve("/dir/target", "relative");
  // A relative target replaces the last path segment of the redirecting address: "target" seen
  // from /dir/relative becomes /dir/target.
  server.redirect("/dir/relative", {"target"}, 301);
  auto result = awaitTask(download::download(server.url("/dir/relative"), 1024));
  EXPECT_EQ(result.finalAddress, server.url("/dir/target"));

  struct Case {
    std::vector<std::string> locations;
    std::string expected;
  };
  // An empty list is a redirect that names no target. Two targets fail with the general message
  // even though they are equal and /r0 answers.
  const std::vector<Case> cases = {
      {{"ftp://127.0.0.1/file.puz"}, t().netDownloadBadRedirect()},
      {{"data:text/plain,hello"}, t().netDownloadBadRedirect()},
      {{}, t().netDownloadBadRedirect()},
      {{"/r0", "/r0"}, t().netDownloadFailed()},
  };
  server.serve("/r0", "arrived");
  for (const auto& c : cases) {
    server.redirect("/odd", c.locations, 307);
    EXPECT_EQ(failureOf(server.url("/odd")), c.expected) << testing::PrintToString(c.locations);
  }
}

TEST_F(DownloadTest, OnlyStatus200IsSuccess) {
  // 204 and 206 are success codes in HTTP, yet they are refused too, since neither brings a
  // complete file.
  for (int status : {204, 206, 404, 500}) {
    server.serve("/s", "body", status);
    std::string failure = failureOf(server.url("/s"));
    EXPECT_EQ(failure, t().netDownloadHttpError(status));
    EXPECT_TRUE(download::siteAnswered(failure)) << status;
  }
}

TEST_F(DownloadTest, ABodyOfExactlyTheCapIsAcceptedAndOneByteMoreIsNot) {
  const std::size_t cap = 65536;
  server.serve("/exact", std::string(cap, 'a'));
  server.serve("/over", std::string(cap + 1, 'a'));
  // A chunked body declares no length up front, so the cap can only be applied while the body is
  // being read.
  server.serveChunked("/exact-chunked", std::string(cap, 'b'));
  server.serveChunked("/over-chunked", std::string(cap + 1, 'b'));
  EXPECT_EQ(awaitTask(download::download(server.url("/exact"), cap)).bytes.size(), cap);
  EXPECT_EQ(awaitTask(download::download(server.url("/exact-chunked"), cap)).bytes.size(), cap);
  EXPECT_EQ(failureOf(server.url("/over"), cap), t().netDownloadTooLarge());
  EXPECT_EQ(failureOf(server.url("/over-chunked"), cap), t().netDownloadTooLarge());
}

TEST_F(DownloadTest, EachTimeLimitFiresWithoutBlockingTheLoop) {
  // The fourth limit, on the whole request, is left out, so one of the three 300 ms limits has to
  // end each stall.
  http::Limits quick{300ms, 300ms, 300ms, std::nullopt};
  server.stallHeaders("/no-headers");
  server.stallBody("/half-body", std::string(100, 'x'));

  // A timer keeps running on the loop while a download waits.
  int ticks = 0;
  guint ticker = g_timeout_add(
      10, [](gpointer n) -> gboolean { return ++*static_cast<int*>(n), G_SOURCE_CONTINUE; },
      &ticks);
  EXPECT_EQ(failureOf(server.url("/no-headers"), 1 << 20, quick), t().netDownloadTimeout());
  EXPECT_EQ(failureOf(server.url("/half-body"), 1 << 20, quick), t().netDownloadTimeout());
  // The timer writes to a local variable, so it must be gone before the test returns.
  g_source_remove(ticker);
  // Two waits of 300 ms leave room for about 60 ticks of 10 ms; asking for more than 20 tolerates
  // a slow machine.
  EXPECT_GT(ticks, 20);

  // The connection itself: an https server that never completes its handshake.
  if (g_tls_backend_supports_tls(g_tls_backend_get_default())) {
    testing_support::SilentListener silent;
    std::string address = "https://127.0.0.1:" + std::to_string(silent.port()) + "/";
    EXPECT_EQ(failureOf(address, 1024, quick), t().netDownloadTimeout());
  }

  // A limit on the whole request stops a body that keeps trickling within the idle limit.
  http::Limits total{5s, 5s, 5s, 300ms};
  // The other limits are 5 s, so the 300 ms total runs out first.
  EXPECT_EQ(failureOf(server.url("/half-body"), 1 << 20, total), t().netDownloadTimeout());
}

TEST_F(DownloadTest, NetworkFailuresAreOneMessage) {
  EXPECT_EQ(failureOf(testing_support::refusedAddress()), t().netDownloadFailed());
  EXPECT_EQ(failureOf("not an address"), t().netDownloadFailed());
  EXPECT_FALSE(download::siteAnswered(t().netDownloadFailed()));
}

TEST_F(DownloadTest, WithdrawnHostsAreRefusedBeforeAndAfterRedirects) {
  withdrawnNow() = *Withdrawn::fromJson(Json::parse(R"([{"host": "127.0.0.1"}])"));
  server.serve("/p.puz", "puzzle");
  EXPECT_EQ(failureOf(server.url("/p.puz")), t().netDownloadWithdrawn());
  EXPECT_EQ(server.totalHits(), 0);  // no request made

  // "localhost" is not withdrawn; its redirect ends on the withdrawn host.
  std::string local = "http://localhost:" + server.origin().substr(server.origin().rfind(':') + 1);
  // Both names reach the same server; only the host in the address differs, and that is what the
  // list is matched against.
  server.redirect("/hop", {server.url("/p.puz")});
  EXPECT_EQ(failureOf(local + "/hop"), t().netDownloadWithdrawn());
  EXPECT_EQ(server.hits("/p.puz"), 1);  // the request was made, its result refused
}

TEST(DownloadRedirectTest, TheOwnSiteIsNeverLeftForPlainHttp) {
  // Sets the own site for this test. The cases show that its subdomains count as the site, while
  // other sites may redirect from https to http.
  testing_support::ScopedEnv site("QUILLET_SITE", "https://quillet.example");
  EXPECT_FALSE(download::redirectAllowed("https://quillet.example/a", "http://quillet.example/a"));
  EXPECT_FALSE(
      download::redirectAllowed("https://feeds.quillet.example/a", "http://cdn.other.org/a"));
  EXPECT_TRUE(download::redirectAllowed("https://quillet.example/a", "https://cdn.other.org/a"));
  EXPECT_TRUE(
      download::redirectAllowed("https://puzzles.other.org/a", "http://puzzles.other.org/a"));
  EXPECT_TRUE(download::redirectAllowed("http://quillet.example/a", "https://quillet.example/a"));
  EXPECT_FALSE(download::redirectAllowed("https://other.org/a", "ftp://other.org/a"));
}

TEST(SiteAnsweredTest, RecognisesOnlyAStatusAnswer) {
  const auto& m = t();
  EXPECT_TRUE(download::siteAnswered(m.netDownloadHttpError(404)));
  EXPECT_TRUE(download::siteAnswered(m.netDownloadFailedStatus(503)));
  // The number must look like a status: 404 is recognised, 4040 and 40 are not.
  EXPECT_FALSE(download::siteAnswered(m.netDownloadHttpError(4040)));
  EXPECT_FALSE(download::siteAnswered(m.netDownloadHttpError(40)));
  EXPECT_FALSE(download::siteAnswered(m.netDownloadTimeout()));
  EXPECT_TRUE(
      download::siteAnswered(std::make_exception_ptr(UserMessage(m.netDownloadHttpError(410)))));
  // The same text in another exception type does not count, and neither does a null pointer.
  EXPECT_FALSE(download::siteAnswered(
      std::make_exception_ptr(std::runtime_error(m.netDownloadHttpError(410)))));
  EXPECT_FALSE(download::siteAnswered(std::exception_ptr()));
}

}  // namespace
