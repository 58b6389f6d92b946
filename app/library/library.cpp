#include "library/library.hpp"

#include <algorithm>
#include <array>

#include "library/library_scan.hpp"
#include "platform/text.hpp"

namespace quillet {

namespace {
// The stored names, in the order of LibrarySort.
constexpr auto kNames = std::to_array<std::string_view>({"created", "feed", "added", "played"});
static_assert(kNames.size() == static_cast<std::size_t>(LibrarySort::played) + 1);

// Where a code point sorts among UTF-16 code units: below the surrogates as it is,
// a supplementary one among the surrogates, the rest of the BMP above them.
char32_t utf16Rank(char32_t c) {
  if (c < 0xD800) return c;
  if (c >= 0x10000) return 0xD800 + (c - 0x10000);
  return c + 0x100000;
}

// Compares UTF-8 texts as their UTF-16 code units compare (UTF-8 bytes compare as code
// points, which differs only between supplementary characters and U+E000..U+FFFF).
int compareUtf16(std::string_view a, std::string_view b) {
  const auto [ia, ib] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
  if (ia == a.end() && ib == b.end()) return 0;
  if (ia == a.end()) return -1;
  if (ib == b.end()) return 1;
  // Back to the start of the code point the difference lies in (the same in both).
  std::size_t at = static_cast<std::size_t>(ia - a.begin());
  while (at > 0 && (static_cast<unsigned char>(a[at]) & 0xC0) == 0x80) --at;
  std::size_t pa = at, pb = at;
  const char32_t ca = text::nextCodePoint(a, pa);
  const char32_t cb = text::nextCodePoint(b, pb);
  const char32_t ra = utf16Rank(ca), rb = utf16Rank(cb);
  if (ra != rb) return ra < rb ? -1 : 1;
  // Two malformed sequences decoded alike: their bytes decide.
  return static_cast<unsigned char>(*ia) < static_cast<unsigned char>(*ib) ? -1 : 1;
}

// The creation order: dated entries first, newest first, equal dates by name; undated
// entries by title.
bool createdBefore(const Entry& a, const Entry& b) {
  if (!a.date && !b.date) return compareUtf16(a.title, b.title) < 0;
  if (!a.date || !b.date) return a.date.has_value();
  if (*a.date != *b.date) return *a.date > *b.date;
  return compareUtf16(a.name, b.name) < 0;
}

}  // namespace

std::string_view library_sort::name(LibrarySort sort) {
  return kNames[static_cast<std::size_t>(sort)];
}

LibrarySort library_sort::parse(std::optional<std::string_view> n) {
  if (n) {
    for (std::size_t i = 0; i < kNames.size(); ++i) {
      if (kNames[i] == *n) return static_cast<LibrarySort>(i);
    }
  }
  return LibrarySort::created;
}

void library::sortEntryPointers(std::vector<const Entry*>& entries, LibrarySort sort,
                                const PlayedOf& played) {
  if (sort == LibrarySort::added || sort == LibrarySort::played) {
    // The keys once per entry, before sorting.
    std::vector<std::pair<std::optional<TimePoint>, const Entry*>> keyed(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
      keyed[i].second = entries[i];
      if (sort == LibrarySort::added) {
        keyed[i].first = entries[i]->modified;
      } else if (played) {
        keyed[i].first = played(*entries[i]);
      }
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
      if (a.first.has_value() != b.first.has_value()) return a.first.has_value();
      if (a.first && *a.first != *b.first) return *a.first > *b.first;
      return createdBefore(*a.second, *b.second);
    });
    for (std::size_t i = 0; i < entries.size(); ++i) entries[i] = keyed[i].second;
  } else {
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry* a, const Entry* b) { return createdBefore(*a, *b); });
  }
}

std::vector<Entry> library::sortEntries(std::vector<Entry> entries, LibrarySort sort,
                                        const PlayedOf& played) {
  std::vector<const Entry*> order;
  order.reserve(entries.size());
  for (const Entry& entry : entries) order.push_back(&entry);
  sortEntryPointers(order, sort, played);
  std::vector<Entry> sorted;
  sorted.reserve(entries.size());
  for (const Entry* entry : order) sorted.push_back(std::move(entries[entry - entries.data()]));
  return sorted;
}

}  // namespace quillet
