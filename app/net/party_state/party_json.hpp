#pragma once

// Small pieces shared by the party records' readers and writers.

#include <charconv>
#include <cstdint>
#include <cstring>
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

// `"name":` after a comma unless it opens the object. Written in one step: records of
// the party state are mostly keys, and four appends of a few bytes each cost more than
// the bytes themselves.
inline void key(std::string& out, std::string_view name) {
  const bool comma = out.back() != '{';
  const std::size_t at = out.size();
  out.resize(at + comma + name.size() + 3);
  char* p = out.data() + at;
  if (comma) *p++ = ',';
  *p++ = '"';
  std::memcpy(p, name.data(), name.size());
  p += name.size();
  p[0] = '"';
  p[1] = ':';
}

inline void str(std::string& out, std::string_view name, std::string_view value) {
  key(out, name);
  json_write::appendJsonString(out, value);
}

inline void num(std::string& out, std::string_view name, std::int64_t value) {
  key(out, name);
  char buffer[24];
  auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  out.append(buffer, static_cast<std::size_t>(end - buffer));
}

inline void flag(std::string& out, std::string_view name, bool value) {
  key(out, name);
  out.append(value ? "true" : "false");
}

}  // namespace quillet::party_json
