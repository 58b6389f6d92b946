/*
 * Lets a test lay out feeds over loopback HTTP, run the real check against them and look at what
 * it fetched and stored. numberedPuzzle makes the puzzle bytes, serveItems serves them and lists
 * them in a feed built by rss, and serveCatalog publishes the sources; this comes before check,
 * which hands the fixture's folder, state and keys to checkSources. Afterwards puzzleHits, filesIn
 * and waits show the outcome. The clock, the permission for unofficial sources and the withdrawn
 * set are globals, so SetUp replaces them and TearDown puts them back.
 */
#pragma once

// A loopback web server and a library folder for the tests of the feed engine: feeds,
// puzzles and the catalogue are served from 127.0.0.1, the engine's clock stands still
// at a chosen time and crawl-delay waits are recorded instead of waited for.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"
#include "platform/json.hpp"
#include "puzzle/puz_writer.hpp"
#include "sources/catalog/unofficial.hpp"
#include "sources/engine/fetcher.hpp"
#include "support/http_server.hpp"
#include "support/loop_support.hpp"
#include "support/scoped_env.hpp"
#include "support/state_folder.hpp"

namespace quillet::testing_support {

using namespace std::chrono;
namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

inline const AppLocalizations& t() {
  return L10n::current();
}

inline Day ymd(int y, unsigned m, unsigned d) {
  return Day{year(y), month(m), day(d)};
}

// One list for the whole process, so it outlives a test; SetUp empties it.
inline std::vector<seconds>& waits() {
  static std::vector<seconds> recorded;
  return recorded;
}

// Stands in for the clock's sleep: it notes the duration and finishes without suspending for it.
inline Task<void> recordWait(seconds duration) {
  waits().push_back(duration);
  co_return;
}

// A small puzzle of its own for every number: its letters follow from the number.
inline Bytes numberedPuzzle(int n, std::string title = {}) {
  // The first three letters spell the number in base 26.
  const int digits[] = {n % 26, (n / 26) % 26, (n / 676) % 26};
  std::vector<std::optional<std::string>> cells;
  for (int i = 0; i < 9; ++i) {
    if (i == 4) {
      cells.push_back(std::nullopt);
    } else {
      // The last letters are the same in every puzzle (J, P, S, V, Y), so only the first three
      // tell puzzles apart. 27 gives digits 1, 1, 0 and thus "BBA"; the letters repeat after 17576
      // numbers. n must not be negative, or the remainders would fall below 'A'.
      const int letter = i < 3 ? digits[i] : i * 3;
      cells.push_back(std::string(1, static_cast<char>('A' + letter % 26)));
    }
  }
  PuzContent content{.width = 3,
                     .height = 3,
                     .cells = cells,
                     .circles = std::vector<bool>(9, false),
                     .title = title.empty() ? "Puzzle " + std::to_string(n) : title,
                     .clues = {"One", "Two", "Three", "Four"}};
  // An empty title argument already means "Puzzle n", so "-" is the way to ask for a puzzle with
  // no title.
  if (title == "-") content.title.clear();
  return ipuz::writePuz(content);
}

// Copies by range, so zero bytes inside a puzzle survive.
inline std::string asText(const Bytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// RFC 822 names its days and months in English whatever the process's locale, which
// strftime's %a and %b would follow.
inline std::string rfc822(StateTime time) {
  static constexpr const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // Broken down in UTC, which is what makes the fixed "+0000" true.
  const std::time_t tt = system_clock::to_time_t(time);
  std::tm utc{};
  gmtime_r(&tt, &utc);
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%s, %02d %s %04d %02d:%02d:%02d +0000", days[utc.tm_wday],
                utc.tm_mday, months[utc.tm_mon], utc.tm_year + 1900, utc.tm_hour, utc.tm_min,
                utc.tm_sec);
  return buffer;
}

// Without a date the item gets no pubDate; each link becomes an enclosure of its own, and there
// may be none.
struct Item {
  std::string title;
  std::optional<StateTime> date;
  std::vector<std::string> links;
};

// Titles and links are inserted as they are, so they must already be valid as XML text and
// attribute values.
inline std::string rss(const std::vector<Item>& items, const std::string& title = "Feed") {
  std::string out =
      "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>" + title + "</title>";
  for (const auto& item : items) {
    out += "<item><title>" + item.title + "</title>";
    if (item.date) out += "<pubDate>" + rfc822(*item.date) + "</pubDate>";
    for (const auto& link : item.links) out += "<enclosure url=\"" + link + "\"/>";
    out += "</item>";
  }
  return out + "</channel></rss>";
}

class FeedLoopTest : public testing_support::StateFolderTest {
 protected:
  void SetUp() override {
    StateFolderTest::SetUp();
    site.emplace("QUILLET_SITE", server.origin());
    library = (dir / "library").string();
    fs::create_directories(library);
    now = localMidnight(ymd(2024, 3, 15)) + hours(10);
    savedClock = fetchClock();
    savedAllowed = unofficial::unofficialAllowed();
    // The lambda reads the member at each call, so a test that changes `now` moves the engine's
    // clock at once. It holds `this`, so it must not stay installed once the fixture is gone.
    fetchClock() = FetchClock{[this] { return now; }, recordWait};
    waits().clear();
    unofficial::unofficialAllowed() = [] { return true; };
    withdrawnNow() = Withdrawn();
    _forgetCollections();
    state = SourcesState::load(dir / "sources.json");
  }
  // Restores the globals while the fixture still exists, before the base class cleans up.
  void TearDown() override {
    fetchClock() = savedClock;
    unofficial::unofficialAllowed() = savedAllowed;
    withdrawnNow() = Withdrawn();
    StateFolderTest::TearDown();
  }

  void serveCatalog(const std::vector<PuzzleSource>& feeds) {
    Json list = Json::array();
    for (const auto& feed : feeds) list.push_back(feed.toJson());
    Json catalog = Json::object();
    catalog["sources"] = list;
    server.serve("/sources.json", catalog.dump());
  }

  // Only describes the source. Its address is the one serveItems serves for the same id, so the
  // two must be given equal ids.
  PuzzleSource rssFeed(const std::string& id, const std::string& name) {
    return PuzzleSource{.id = id,
                        .name = name,
                        .kind = SourceKind::rss,
                        .url = server.url("/" + id + ".xml"),
                        .onByDefault = true};
  }

  // Serves `count` items of feed `id`, newest first, each with one puzzle at /<id>/<n>.puz.
  void serveItems(const std::string& id, int count, minutes apart = hours(1), int from = 0) {
    std::vector<Item> items;
    for (int n = from; n < from + count; ++n) {
      const std::string path = "/" + id + "/" + std::to_string(n) + ".puz";
      server.serve(path, asText(numberedPuzzle(n)), 200, "application/octet-stream");
      // The age follows from n itself, not from the place in the list: with the defaults item 0 is
      // dated 09:00 and item 1 08:00 on the test's day, and a call with `from` 5 starts six hours
      // back.
      items.push_back(Item{"Item " + std::to_string(n), now - apart * (n + 1), {server.url(path)}});
    }
    server.serve("/" + id + ".xml", rss(items), 200, "application/rss+xml");
  }

  // Adds up the requests for puzzles `from` to `from + count - 1`, matching the range given to
  // serveItems; the feed itself is not counted.
  int puzzleHits(const std::string& id, int count, int from = 0) {
    int hits = 0;
    for (int n = from; n < from + count; ++n) {
      hits += server.hits("/" + id + "/" + std::to_string(n) + ".puz");
    }
    return hits;
  }

  // Repeated calls in a test pass the same state and key objects, so a later check starts from
  // what the earlier one left there.
  SourcesReport check(std::optional<std::set<std::string>> only = std::nullopt,
                      std::function<void(const std::string&)> status = nullptr) {
    return awaitTask(
        checkSources(library, state, finished, started, keys, std::move(status), std::move(only)),
        seconds(60));
  }

  // A folder that doesn't exist gives an empty list. Directory order is unspecified, so the names
  // are sorted to compare reliably.
  std::vector<std::string> filesIn(const std::string& folder) {
    std::vector<std::string> out;
    const fs::path path = fs::path(library) / folder;
    if (!fs::exists(path)) return out;
    for (const auto& entry : fs::directory_iterator(path)) out.push_back(entry.path().filename());
    std::sort(out.begin(), out.end());
    return out;
  }

  TestHttpServer server;
  std::optional<ScopedEnv> site;
  FetchClock savedClock;
  std::function<bool()> savedAllowed;
  std::string library;
  StateTime now;
  // Null until SetUp loads it.
  std::shared_ptr<SourcesState> state;
  std::shared_ptr<KeySet> keys = std::make_shared<KeySet>();
  // By default no entry counts as finished or started; a test replaces these before calling check.
  EntryTest finished = [](const std::string&) { return false; };
  EntryTest started = [](const std::string&) { return false; };
};

}  // namespace quillet::testing_support
