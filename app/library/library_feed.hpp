#pragma once

// A feed as the library shows it beside a puzzle.

#include <optional>
#include <string>

namespace quillet {

struct LibraryFeed {
  std::string id;
  std::string name;
  std::string by;
  bool unofficial = false;
  std::string support;
  // None for the user's own feeds.
  std::optional<std::string> language;
  std::optional<std::string> country;
};

}  // namespace quillet
