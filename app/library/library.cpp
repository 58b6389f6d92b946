#include "library/library.hpp"

#include <array>

namespace quillet {

namespace {
// The stored names, in the order of LibrarySort.
constexpr auto kNames = std::to_array<std::string_view>({"created", "feed", "added", "played"});
static_assert(kNames.size() == static_cast<std::size_t>(LibrarySort::played) + 1);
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

}  // namespace quillet
