#pragma once

// The puzzle library: the sorts of the library list.

#include <optional>
#include <string_view>

namespace quillet {

enum class LibrarySort { created, feed, added, played };

namespace library_sort {
std::string_view name(LibrarySort sort);  // "created", "feed", "added", "played"
// The sort of that name; created for an unknown name or none.
LibrarySort parse(std::optional<std::string_view> name);
}  // namespace library_sort

}  // namespace quillet
