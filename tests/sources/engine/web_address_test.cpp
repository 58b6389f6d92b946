#include "sources/engine/web_address.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/http.hpp"

using namespace quillet;

namespace {

// Collects what GLib logs at warning level or worse while it lives.
class GLibWarnings {
 public:
  GLibWarnings() {
    handler_ = g_log_set_handler(
        "GLib", static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING),
        [](const gchar*, GLogLevelFlags, const gchar* message, gpointer self) {
          static_cast<GLibWarnings*>(self)->seen.emplace_back(message);
        },
        this);
  }
  ~GLibWarnings() { g_log_remove_handler("GLib", handler_); }
  GLibWarnings(const GLibWarnings&) = delete;
  GLibWarnings& operator=(const GLibWarnings&) = delete;

  std::vector<std::string> seen;

 private:
  guint handler_ = 0;
};

// References are resolved as RFC 3986 says; one whose dot segments leave a path that
// starts with "//" and no host cannot be written as an address and is refused, without a
// word from GLib.
TEST(WebAddress, ResolvesReferencesAndRefusesHostlessDoubleSlashPaths) {
  const std::string base = "https://pages.example/a/page.html";
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"http:/.//2", std::nullopt},
      {"http:/..//x/y", std::nullopt},
      {"file:/.//etc/passwd", std::nullopt},
      {"../b/c.puz?x=1#f", "https://pages.example/b/c.puz?x=1#f"},
      {"//other.example/p", "https://other.example/p"},
      {"http:/./x", "http:/x"},
      {"http://h.example/.//2", "http://h.example//2"},
      {"/.//2", "https://pages.example//2"},
      {"", base},
  };
  GLibWarnings warnings;
  for (const auto& [reference, expected] : cases) {
    SCOPED_TRACE(reference);
    EXPECT_EQ(web_address::resolve(base, reference), expected);
    EXPECT_EQ(http::resolve(base, reference), expected);
  }
  EXPECT_EQ(web_address::resolve("not an address", "x"), std::nullopt);
  EXPECT_EQ(web_address::resolve(base, std::string("a\0b", 3)), std::nullopt);
  EXPECT_EQ(warnings.seen, std::vector<std::string>{});
}

}  // namespace
