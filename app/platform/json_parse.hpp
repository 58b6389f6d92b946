#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "platform/json_fwd.hpp"

namespace quillet {

// Parses the program's own JSON state files (progress, own grids). Unlike Json::parse, a duplicate
// key costs constant time (a hostile object of many keys stays linear; the later value wins, at the
// first key's place) and nesting deeper than `maxDepth` is refused. Nothing on any syntax error,
// invalid UTF-8 or excess depth.
std::optional<Json> parseJson(std::string_view text, std::size_t maxDepth = 512);

}  // namespace quillet
