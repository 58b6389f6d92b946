/*
 * Checks how stored sort names turn into LibrarySort values and in what order sortEntries puts
 * entries for each of them. The entries are built in memory with entry(), which takes plain day
 * numbers, and results are reduced to their names for comparison. Play times come from a callback
 * given to the sort, not from the entries.
 */
#include "library/library.hpp"

#include <gtest/gtest.h>

#include <map>

#include "library/library_scan.hpp"

using namespace quillet;

namespace {

using TimePoint = std::chrono::system_clock::time_point;

// Day numbers count from a fixed day far from the epoch; only their order matters to the tests.
TimePoint day(int d) {
  return TimePoint(std::chrono::hours(24 * (19'000 + d)));
}

Entry entry(std::string name, std::string title, std::optional<int> date,
            std::optional<int> modified = std::nullopt) {
  Entry e;
  e.name = std::move(name);
  e.title = std::move(title);
  if (date) e.date = day(*date);
  if (modified) e.modified = day(*modified);
  return e;
}

std::vector<std::string> names(const std::vector<Entry>& entries) {
  std::vector<std::string> out;
  for (const Entry& e : entries) out.push_back(e.name);
  return out;
}

}  // namespace

TEST(LibrarySort, StoredNamesInTheirOrder) {
  // Matching is exact, so "Played" is unknown. Unknown, empty and missing names all fall back to
  // created.
  const std::vector<std::pair<std::optional<std::string_view>, LibrarySort>> cases = {
      {"created", LibrarySort::created},   {"feed", LibrarySort::feed},
      {"added", LibrarySort::added},       {"played", LibrarySort::played},
      {"Played", LibrarySort::created},    {"", LibrarySort::created},
      {std::nullopt, LibrarySort::created}};
  for (const auto& [name, sort] : cases) {
    EXPECT_EQ(library_sort::parse(name), sort) << name.value_or("(none)");
    // Names that fell back are left out, since created cannot give back the text "Played".
    if (name && library_sort::parse(name) == sort && sort != LibrarySort::created) {
      EXPECT_EQ(library_sort::name(sort), *name);
    }
  }
  // Pins the numeric values, so that reordering the enumerators fails here.
  EXPECT_EQ(static_cast<int>(LibrarySort::created), 0);
  EXPECT_EQ(static_cast<int>(LibrarySort::feed), 1);
  EXPECT_EQ(static_cast<int>(LibrarySort::added), 2);
  EXPECT_EQ(static_cast<int>(LibrarySort::played), 3);
}

TEST(LibrarySort, OrdersEntries) {
  // Scrambled on purpose: the sort, not the input, gives the order.
  const std::vector<Entry> entries = {
      entry("u-zeta", "zeta", std::nullopt, 5),
      entry("d-old", "Old", 1, 9),
      entry("u-Zeta", "Zeta", std::nullopt),
      entry("d-new-b", "New B", 3, 2),
      entry("u-alpha", "alpha", std::nullopt, 5),
      entry("d-new-a", "New A", 3),
      entry("u-emoji", "\xF0\x9F\x98\x80", std::nullopt),  // U+1F600 sorts before U+FF21
      entry("u-fullwidth", "\xEF\xBC\xA1", std::nullopt),  // U+FF21
  };
  const std::map<std::string, int> playedDays = {{"u-alpha", 7}, {"d-old", 7}, {"u-Zeta", 8}};
  const library::PlayedOf played = [&](const Entry& e) -> std::optional<TimePoint> {
    const auto it = playedDays.find(e.name);
    if (it == playedDays.end()) return std::nullopt;
    return day(it->second);
  };
  // Dated entries lead, newest first, with titles settling ties: New A before New B on day 3.
  // Undated titles compare by UTF-16 unit, so "Zeta" precedes "alpha", and the emoji's first unit
  // D83D precedes FF21. UTF-8 bytes would put F0 after EF and swap those two.
  const std::vector<std::string> created = {"d-new-a", "d-new-b", "d-old",   "u-Zeta",
                                            "u-alpha", "u-zeta",  "u-emoji", "u-fullwidth"};
  struct Case {
    LibrarySort sort;
    bool withPlayed;
    std::vector<std::string> expected;
  };
  // Without a callback, played falls back to the created order, which also settles ties and places
  // entries lacking the sort's own time. For added, modified day 9 leads, both 5s follow, then 2,
  // then the rest.
  const std::vector<Case> cases = {
      {LibrarySort::created, false, created},
      {LibrarySort::feed, false, created},
      {LibrarySort::played, false, created},
      {LibrarySort::added,
       false,
       {"d-old", "u-alpha", "u-zeta", "d-new-b", "d-new-a", "u-Zeta", "u-emoji", "u-fullwidth"}},
      {LibrarySort::played,
       true,
       {"u-Zeta", "d-old", "u-alpha", "d-new-a", "d-new-b", "u-zeta", "u-emoji", "u-fullwidth"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(library_sort::name(c.sort)) + (c.withPlayed ? " with played" : ""));
    EXPECT_EQ(names(library::sortEntries(entries, c.sort, c.withPlayed ? played : nullptr)),
              c.expected);
  }
}

// A comparison that called back would ask about an entry many times over, so the answers have to
// be collected before sorting.
TEST(LibrarySort, PlayedIsAskedOncePerEntry) {
  std::vector<Entry> entries;
  for (int i = 0; i < 50; ++i) entries.push_back(entry("e" + std::to_string(i), "", i % 7));
  std::map<std::string, int> asked;
  const auto sorted = library::sortEntries(entries, LibrarySort::played,
                                           [&](const Entry& e) -> std::optional<TimePoint> {
                                             ++asked[e.name];
                                             // Taken from the name, so "e12" gives day 2; just
                                             // five different days among 50 entries make many
                                             // ties.
                                             return day(std::stoi(e.name.substr(1)) % 5);
                                           });
  ASSERT_EQ(sorted.size(), entries.size());
  for (const auto& [name, count] : asked) EXPECT_EQ(count, 1) << name;
  // Together with the counts of 1, this proves that no entry was passed over.
  EXPECT_EQ(asked.size(), entries.size());
}
