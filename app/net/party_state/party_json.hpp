#pragma once

// Small pieces shared by the party records' readers and writers.

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/json_fwd.hpp"
#include "platform/json_in.hpp"
#include "platform/json_write.hpp"

namespace quillet::party_json {

// A json_in value as nlohmann's, for readers that take nlohmann (the assist rules).
// json_in bounds the depth.
Json toNlohmann(const JsonValue& v);

// An integer from `lo` to `hi` (no fraction, no exponent), else none.
inline std::optional<std::int64_t> intIn(const JsonValue& v, std::int64_t lo, std::int64_t hi) {
  if (!v.isInt()) return std::nullopt;
  const std::int64_t n = v.asInt();
  if (n < lo || n > hi) return std::nullopt;
  return n;
}

inline bool boolOr(const JsonValue& v, bool fallback) {
  return v.isBool() ? v.isTrue() : fallback;
}

// `"name":` after a comma unless it opens the object.
inline void key(std::string& out, std::string_view name) {
  if (out.back() != '{') out.push_back(',');
  out.push_back('"');
  out.append(name);
  out.append("\":");
}

inline void str(std::string& out, std::string_view name, std::string_view value) {
  key(out, name);
  json_write::appendJsonString(out, value);
}

inline void num(std::string& out, std::string_view name, std::int64_t value) {
  key(out, name);
  char buffer[24];
  auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  out.append(buffer, end);
}

inline void flag(std::string& out, std::string_view name, bool value) {
  key(out, name);
  out.append(value ? "true" : "false");
}

}  // namespace quillet::party_json
