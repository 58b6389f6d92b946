#pragma once

// The supporters list of the about page ("/supporters.json" on the product's site).

#include <functional>
#include <string>
#include <vector>

#include "net/download.hpp"
#include "platform/json_in.hpp"

namespace quillet {

struct SupporterTier {
  std::string name;
  std::vector<std::string> supporters;
  bool operator==(const SupporterTier&) const = default;
};

inline constexpr std::size_t kSupportersCap = 65536;

// The tiers of a decoded supporters file: at most the first 5 elements of `tiers`, each
// name cut to 40 characters, at most the first 500 supporters of a tier cut to 60 and
// blank ones dropped. Empty for any other shape.
std::vector<SupporterTier> parseSupporters(const JsonValue& value);

// Downloads and reads the list; never fails (empty for every failure).
Task<std::vector<SupporterTier>> fetchSupporters();

// Text decoded from bytes as UTF-8, malformed sequences replaced.
std::string decodeUtf8Lenient(const std::vector<std::uint8_t>& bytes);

}  // namespace quillet
