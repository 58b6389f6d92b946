#pragma once

// Small pieces shared by the party records' readers and writers.

#include <array>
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
Json toNlohmann(const JsonTapeValue& v);

// An integer from `lo` to `hi` (no fraction, no exponent), else none.
template <typename Value>
std::optional<std::int64_t> intIn(const Value& v, std::int64_t lo, std::int64_t hi) {
  if (!v.isInt()) return std::nullopt;
  const std::int64_t n = v.asInt();
  if (n < lo || n > hi) return std::nullopt;
  return n;
}

template <typename Value>
bool boolOr(const Value& v, bool fallback) {
  return v.isBool() ? v.isTrue() : fallback;
}

// Whether two texts, such as member names, are equal: compared in place a word at a time
// (the first and last words overlap where the size is no multiple of one), which costs
// less than a call for the short texts names are.
[[gnu::always_inline]] inline bool sameBytes(std::string_view a, std::string_view b) {
  const std::size_t n = a.size();
  if (n != b.size()) return false;
  const char* const x = a.data();
  const char* const y = b.data();
  const auto same = [&]<typename Word>(Word, std::size_t at) {
    Word u;
    Word v;
    std::memcpy(&u, x + at, sizeof u);
    std::memcpy(&v, y + at, sizeof v);
    return u == v;
  };
  if (n >= 8) {
    for (std::size_t at = 0; at + 8 < n; at += 8) {
      if (!same(std::uint64_t{}, at)) return false;
    }
    return same(std::uint64_t{}, n - 8);
  }
  if (n >= 4) return same(std::uint32_t{}, 0) && same(std::uint32_t{}, n - 4);
  if (n >= 2) return same(std::uint16_t{}, 0) && x[n - 1] == y[n - 1];
  return n == 0 || x[0] == y[0];
}

// The members `names` of an object, read in one pass over it: each name gets the value of
// its last occurrence, as JsonValue reads a repeated name, and any other member is passed
// over. Members mostly come in the order the program writes them, so each is first
// compared with the name after the one found last.
template <std::size_t N>
std::array<JsonTapeValue, N> membersOf(const JsonTapeValue& object,
                                       const std::array<std::string_view, N>& names) {
  std::array<JsonTapeValue, N> values{};
  std::size_t next = 0;
  object.forEachMember([&](std::string_view name, const JsonTapeValue& value) {
    for (std::size_t k = 0; k < N; ++k) {
      const std::size_t i = next + k < N ? next + k : next + k - N;
      const std::string_view candidate = names[i];
      if (!sameBytes(candidate, name)) continue;
      values[i] = value;
      next = i + 1 < N ? i + 1 : 0;
      return;
    }
  });
  return values;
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
