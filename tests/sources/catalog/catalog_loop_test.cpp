/*
 * Fetches the site's catalogue from a test server whose address is put into QUILLET_SITE, and
 * expects a value for a good answer and an empty optional for every failure tried, whether in
 * HTTP, in the JSON, in size or in reaching the server at all.
 */
#include <gtest/gtest.h>

#include <string>

#include "sources/catalog/catalog.hpp"
#include "support/http_server.hpp"
#include "support/loop_support.hpp"
#include "support/scoped_env.hpp"

using namespace quillet;
using testing_support::awaitTask;
using testing_support::ScopedEnv;
using testing_support::TestHttpServer;

namespace {

constexpr const char* kCatalog =
    R"({"sources":[{"id":"a","name":"A","kind":"rss","url":"https://a.example/f"}]})";

TEST(CatalogLoopTest, FetchesTheCatalogueFromTheSiteAndGivesNoneForAnyFailure) {
  TestHttpServer server;
  ScopedEnv site("QUILLET_SITE", server.origin());
  EXPECT_EQ(catalogUrl(), server.url("/sources.json"));

  struct Case {
    const char* what;
    std::function<void()> serve;
    bool read;
  } cases[] = {
      {"a catalogue", [&] { server.serve("/sources.json", kCatalog); }, true},
      {"an HTTP error", [&] { server.serve("/sources.json", kCatalog, 500); }, false},
      {"no file", [&] { server.remove("/sources.json"); }, false},
      {"not JSON", [&] { server.serve("/sources.json", "{\"sources\":["); }, false},
      {"a refused catalogue", [&] { server.serve("/sources.json", R"({"sources":{}})"); }, false},
      {"over the cap",
       [&] {
         // The JSON is well formed and its sources array is acceptable, so size alone can refuse
         // it: the padding has 262,144 characters and the text around it takes the body beyond
         // that.
         server.serve("/sources.json",
                      R"({"sources":[],"pad":")" + std::string(262'144, 'x') + "\"}");
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.serve();
    auto catalog = awaitTask(fetchCatalog());
    EXPECT_EQ(catalog.has_value(), c.read);
    if (c.read) {
      EXPECT_EQ(catalog->sources.at(0).id, "a");
    }
  }
  // One request for each of the six rows, so a failed fetch is not tried again, and the request
  // for the removed file counts as well.
  EXPECT_EQ(server.hits("/sources.json"), 6);
}

TEST(CatalogLoopTest, NoAnswerAtAllIsNoneToo) {
  ScopedEnv site("QUILLET_SITE", testing_support::refusedAddress());
  EXPECT_FALSE(awaitTask(fetchCatalog()).has_value());
}

}  // namespace
