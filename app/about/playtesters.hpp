#pragma once

// The playtesters list ("/playtesters.json" on the product's site): names, without
// duplicates, and how many preferred not to be named.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/download.hpp"
#include "platform/json_in.hpp"

namespace quillet {

struct Playtesters {
  std::vector<std::string> names;  // at most 500, each at most 60 characters
  long long unnamed = 0;           // 0 … 100000

  bool isEmpty() const { return names.empty() && unnamed == 0; }
  // The names that contain the query (trimmed, any case); all names for an empty query.
  std::vector<std::string> matching(std::string_view query) const;
  bool operator==(const Playtesters&) const = default;
};

inline constexpr std::size_t kPlaytestersCap = 65536;

// None when the value does not have the list's shape.
std::optional<Playtesters> parsePlaytesters(const JsonValue& value);

// The download routine as fetchPlaytesters uses it (replaceable in tests).
using Getter = std::function<Task<download::Result>(std::string address, std::size_t cap)>;

// None: the list could not be had (network, time-out, too large, withdrawn). An empty
// list: the site answered but there are no names (an error status, or no usable list).
Task<std::optional<Playtesters>> fetchPlaytesters(Getter get = {});

}  // namespace quillet
