/*
 * Runs the DIAL client against a loopback HTTP server, covering describing a device, launching the
 * app and waiting for its screen code. Each operation is a task driven by the event loop:
 * awaitTask runs one to its end, while runLoopUntil lets a pending one advance so that a test can
 * change the server's answers midway. The server also records the requests it receives, and the
 * tests use that record to check methods, bodies and Origin headers. Shortened timings keep the
 * failing cases brief.
 */
#include "cast/dial/fire_tv_search.hpp"

#include <gtest/gtest.h>

#include "support/http_server.hpp"
#include "support/loop_support.hpp"

using namespace quillet;
using namespace std::chrono_literals;
using testing_support::awaitTask;
using testing_support::runLoopUntil;
using testing_support::TestHttpServer;

namespace {

dial::Timing quick() {
  dial::Timing t;
  t.connect = 2000ms;
  t.head = 2000ms;
  t.idle = 2000ms;
  // A 50 ms poll fits several times into the 150 ms pause of the launch test, and the 1500 ms code
  // deadline outlasts that pause, so the launch is still waiting when its answer changes.
  t.poll = 50ms;
  t.codeDeadline = 1500ms;
  return t;
}

std::string description(const std::string& manufacturer) {
  // The name holds an entity and the control character \x01, so a listed device shows both
  // decoding and cleaning: the result is "Living & Room TV".
  return "<root><device><friendlyName>Living &amp; Room\x01 TV</friendlyName><manufacturer>" +
         manufacturer +
         "</manufacturer><modelName>AFTMM</modelName><UDN>uuid:fire-1</UDN></device></root>";
}

// A DIAL device on loopback: the description at /dd.xml naming `appUrl`, and the app.
void serveDevice(TestHttpServer& server, const std::string& manufacturer, const std::string& appUrl,
                 int appStatus) {
  server.serve("/dd.xml", description(manufacturer), 200, "text/xml");
  server.addHeader("/dd.xml", "Application-URL", appUrl);
  server.serve("/apps/Quillet", "<service><name>Quillet</name></service>", appStatus, "text/xml");
}

std::optional<FireTv> describe(const std::string& location) {
  // The second argument is the address the answer came from. It is given apart from the location
  // so that a row can make the two disagree.
  return awaitTask(dial::describeFireTv(location, "127.0.0.1", quick()));
}

FireTvProblem problemOf(Task<std::string> task) {
  try {
    // Only FireTvLaunchFailed is turned into a problem; another exception type leaves this helper
    // and fails the calling test.
    awaitTask(task);
  } catch (const FireTvLaunchFailed& e) {
    return e.problem();
  }
  // A launch that succeeds is recorded as a failure here, so the value returned next cannot let a
  // test that expects unreachable pass.
  ADD_FAILURE() << "launched";
  return FireTvProblem::unreachable;
}

}  // namespace

TEST(DialDescribe, ListsAmazonDevicesOnTheHostThatAnswered) {
  TestHttpServer server;
  const std::string apps = server.url("/apps");
  struct Case {
    const char* what;
    std::string manufacturer;
    std::string appUrl;
    int appStatus;
    std::string location;
    std::optional<bool> installed;  // none: not listed
  };
  // A 404 from the app resource still lists the device, only with installed false. That row also
  // ends its application URL with a slash, yet must give the same appResource as the first. The
  // row with a foreign location reuses the server's real port, cut out after the last colon, so
  // that only the host differs.
  const std::vector<Case> cases = {
      {"with the app", "Amazon", apps, 200, server.url("/dd.xml"), true},
      {"without the app", "AMAZON.COM Services", apps + "/", 404, server.url("/dd.xml"), false},
      {"another maker", "Roku", apps, 200, server.url("/dd.xml"), std::nullopt},
      {"an application URL on another host", "Amazon", "http://127.0.0.2:9/apps", 200,
       server.url("/dd.xml"), std::nullopt},
      {"an https application URL", "Amazon", "https://127.0.0.1/apps", 200, server.url("/dd.xml"),
       std::nullopt},
      {"a location on another host than the sender", "Amazon", apps, 200,
       "http://127.0.0.2:" + server.origin().substr(server.origin().rfind(':') + 1) + "/dd.xml",
       std::nullopt},
      {"a description that redirects", "Amazon", apps, 200, server.url("/moved.xml"), std::nullopt},
  };
  // The target is a description that would otherwise be listed, so an empty result shows that the
  // redirect was not followed.
  server.redirect("/moved.xml", {server.url("/dd.xml")});
  for (const Case& c : cases) {
    serveDevice(server, c.manufacturer, c.appUrl, c.appStatus);
    std::optional<FireTv> tv = describe(c.location);
    EXPECT_EQ(tv.has_value(), c.installed.has_value()) << c.what;
    // Both sides are tested because a mismatch in the check above is reported without ending the
    // row.
    if (tv && c.installed) {
      EXPECT_EQ(tv->installed, *c.installed) << c.what;
      EXPECT_EQ(tv->id, "uuid:fire-1") << c.what;
      EXPECT_EQ(tv->name, "Living & Room TV") << c.what;  // cleaned
      EXPECT_EQ(tv->model, "AFTMM") << c.what;
      EXPECT_EQ(tv->appResource(), apps + "/Quillet") << c.what;
    }
  }
  // The description goes without Origin, the app resource with it.
  for (const TestHttpServer::Received& r : server.received()) {
    if (r.path == "/dd.xml") {
      EXPECT_EQ(r.origin, "");
    }
    if (r.path == "/apps/Quillet") {
      EXPECT_EQ(r.origin, "package:app.quillet.Quillet");
    }
  }
}

TEST(DialLaunch, PostsTheTagAndWaitsForItsCode) {
  TestHttpServer server;
  FireTv tv{"uuid:fire-1", "Den", "AFTMM", server.url("/apps"), true};
  // The launch is answered 201; the status names another launch until the app shows the code.
  server.serve("/apps/Quillet",
               "<service><additionalData><launch>older</launch><screen>ABCDEFGHJK</screen>"
               "</additionalData></service>",
               201, "text/xml");
  // The task is kept rather than awaited at once: the tag is known only from the POST, and the
  // matching status has to be built from it.
  Task<std::string> launching = dial::launchOnFireTv(tv, std::string("de"), quick());
  ASSERT_TRUE(runLoopUntil([&] {
    for (const auto& r : server.received())
      if (r.method == "POST") return true;
    return false;
  }));
  // Copies the request out of the record. The empty fallback is not reached, since the assertion
  // above has already seen a POST.
  const TestHttpServer::Received post = [&] {
    for (const auto& r : server.received())
      if (r.method == "POST") return r;
    return TestHttpServer::Received{};
  }();
  EXPECT_EQ(post.path, "/apps/Quillet");
  EXPECT_EQ(post.contentType, "text/plain");
  EXPECT_EQ(post.origin, "package:app.quillet.Quillet");
  // This has to be an ASSERT, because substr below throws if the body is shorter than the prefix.
  ASSERT_EQ(post.body.rfind("lang=de&launch=", 0), 0u) << post.body;
  const std::string tag = post.body.substr(std::string("lang=de&launch=").size());
  EXPECT_EQ(tag.size(), 12u);
  // Polls go on past the older launch, then find this one's code.
  runLoopUntil([] { return false; }, 150ms);
  // The old status holds a well-formed code, ABCDEFGHJK, but under the launch "older", so
  // accepting a code without comparing tags would finish the task here.
  EXPECT_FALSE(launching.ready());
  // From now on the status carries this launch's own tag, and the next poll can match it. The
  // padded lower-case code is returned trimmed and in upper case.
  server.serve("/apps/Quillet",
               "<service><state>running</state><additionalData><launch>" + tag +
                   "</launch><screen> k7pm2xqrht </screen></additionalData></service>",
               200, "text/xml");
  EXPECT_EQ(awaitTask(launching), "K7PM2XQRHT");
}

TEST(DialLaunch, FailuresNameTheirProblem) {
  TestHttpServer server;
  server.serve("/apps/Quillet", "not found", 404, "text/plain");
  FireTv tv{"id", "Den", "", server.url("/apps"), true};
  EXPECT_EQ(problemOf(dial::launchOnFireTv(tv, std::nullopt, quick())), FireTvProblem::notStarted);

  // The POST now succeeds, but the status names neither launch nor screen, so polling lasts until
  // codeDeadline and ends in noCode.
  server.serve("/apps/Quillet", "<service><additionalData></additionalData></service>", 200,
               "text/xml");
  EXPECT_EQ(problemOf(dial::launchOnFireTv(tv, std::nullopt, quick())), FireTvProblem::noCode);
  // The body without a language is only the tag.
  EXPECT_EQ(server.received().back().method, "GET");
  bool sawBareLaunch = false;
  for (const auto& r : server.received())
    if (r.method == "POST" && r.body.rfind("launch=", 0) == 0) sawBareLaunch = true;
  EXPECT_TRUE(sawBareLaunch);

  FireTv nowhere{"id", "Den", "", testing_support::refusedAddress() + "apps", true};
  EXPECT_EQ(problemOf(dial::launchOnFireTv(nowhere, std::nullopt, quick())),
            FireTvProblem::unreachable);
  EXPECT_STREQ(FireTvLaunchFailed(FireTvProblem::noCode).what(),
               "FireTvLaunchFailed(FireTvProblem.noCode)");
}

TEST(DialRequest, ALargeBodyIsCutAndTheStatusStillComes) {
  TestHttpServer server;
  // A chunked body does not announce its total length, so the limit has to be applied while
  // reading.
  server.serveChunked("/big", std::string(100000, 'x'));
  dial::Response r =
      awaitTask(dial::request("GET", server.url("/big"), std::nullopt, true, quick()));
  EXPECT_EQ(r.status, 200);
  // The kept part runs past maxBody instead of ending exactly on it, so the two bounds leave the
  // precise length open.
  EXPECT_GT(r.body.size(), dial::maxBody);
  EXPECT_LE(r.body.size(), 100000u);
  // A body of unclosed additional data reads as no code, promptly.
  server.serve("/apps/Quillet", "<additionalData>" + std::string(65536, 'a'), 200, "text/xml");
  std::optional<std::string> code =
      awaitTask(dial::waitForScreenCode(server.url("/apps/Quillet"), "tag", [] {
        dial::Timing t = quick();
        // Without a closing tag no poll can yield a code, so the wait runs to its deadline; 200 ms
        // replaces the usual 1500 ms.
        t.codeDeadline = 200ms;
        return t;
      }()));
  EXPECT_FALSE(code);
}
