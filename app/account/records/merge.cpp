/*
 * Decides which copy of a record survives when the local and the server's copy differ, and whether
 * two copies differ at all. Puzzle records are merged field by field: progress by its own rules,
 * stamped values by the later "t", feeds as a union. Ties fall through to a comparison of the JSON
 * texts, so the choice does not hang on which copy is local. Equality is defined by the canonical
 * text, with a cheaper walk tried first.
 */
#include "account/records/merge.hpp"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "platform/json.hpp"
#include "platform/json_write.hpp"
#include "platform/text.hpp"

namespace quillet::merge {

namespace {

// The code point that starts at `i` (or U+FFFD for a malformed sequence).
char32_t codePointAt(std::string_view s, std::size_t i) {
  // Plain char may be signed, which would make bytes from 0x80 up negative and break the range
  // tests below.
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) return lead;
  // A continuation byte (0x80 to 0xBF) cannot start a character and gets 0 here, which the next
  // line turns into U+FFFD, as it does a sequence cut off by the end of the text.
  int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
  if (extra == 0 || i + extra >= s.size()) return 0xFFFD;
  // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for one, two or three
  // further bytes. For C3 A9 that leaves 3, and the loop makes (3 << 6) | 0x29 = 0xE9.
  char32_t cp = lead & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) cp = (cp << 6) | (byte(i + k) & 0x3F);
  return cp;
}

// The first UTF-16 unit of a code point, which decides the order between a character of
// U+E000 to U+FFFF and one above U+FFFF.
char32_t firstUnit(char32_t cp) {
  // U+1F600 gives 0xD800 + (0xF600 >> 10) = 0xD83D, which sorts before U+E000 although the code
  // point is larger.
  return cp >= 0x10000 ? 0xD800 + ((cp - 0x10000) >> 10) : cp;
}

void writeCanonical(std::string& out, const Json& value) {
  if (value.is_object()) {
    // The entries only point into `value`, so sorting moves small pairs and copies no subtree.
    std::vector<std::pair<std::string_view, const Json*>> entries;
    entries.reserve(value.size());
    for (auto it = value.begin(); it != value.end(); ++it) entries.emplace_back(it.key(), &*it);
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return compareUtf16(a.first, b.first) < 0; });
    out.push_back('{');
    bool first = true;
    for (const auto& [key, item] : entries) {
      if (!first) out.push_back(',');
      first = false;
      json_write::appendJsonString(out, key);
      out.push_back(':');
      writeCanonical(out, *item);
    }
    out.push_back('}');
  } else if (value.is_array()) {
    out.push_back('[');
    bool first = true;
    for (const Json& item : value) {
      if (!first) out.push_back(',');
      first = false;
      writeCanonical(out, item);
    }
    out.push_back(']');
  } else if (value.is_string()) {
    json_write::appendJsonString(out, value.get_ref<const std::string&>());
  } else {
    out += value.dump();
  }
}

// What a walk over two values can tell of their canonical texts without writing them.
enum class Verdict { same, differ, unsure };

// Two texts are written alike when their bytes are; valid UTF-8 texts that differ are
// written apart. Malformed text is written with its faults replaced, so two different
// malformed texts may be written alike.
Verdict compareTexts(std::string_view a, std::string_view b) {
  // Equal bytes settle it at once, so the UTF-8 checks run only for texts that differ.
  if (a == b) return Verdict::same;
  return text::isValidUtf8(a) && text::isValidUtf8(b) ? Verdict::differ : Verdict::unsure;
}

// `same` and `differ` must agree with what comparing the canonical texts would say; anything
// doubtful has to be `unsure`, which sends the caller to those texts.
Verdict quickCompare(const Json& a, const Json& b) {
  using Type = Json::value_t;
  const Type ta = a.type();
  const Type tb = b.type();
  const auto integral = [](Type t) {
    return t == Type::number_integer || t == Type::number_unsigned;
  };
  if (ta != tb) {
    if (integral(ta) && integral(tb)) {
      // The same number held as signed and as unsigned.
      const Json& signedOne = ta == Type::number_integer ? a : b;
      const Json& unsignedOne = ta == Type::number_integer ? b : a;
      const std::int64_t value = signedOne.get<std::int64_t>();
      // The sign is tested before the cast, since -1 would otherwise turn into
      // 18446744073709551615 and could match an unsigned value.
      return value >= 0 && static_cast<std::uint64_t>(value) == unsignedOne.get<std::uint64_t>()
                 ? Verdict::same
                 : Verdict::differ;
    }
    // A float and an integer may be written alike; other kinds never are.
    return a.is_number() && b.is_number() ? Verdict::unsure : Verdict::differ;
  }
  switch (ta) {
    case Type::object: {
      if (a.size() != b.size()) return Verdict::differ;
      Verdict verdict = Verdict::same;
      auto other = b.begin();
      // Both iterators advance together, which stays in range because the sizes were found equal.
      for (auto it = a.begin(); it != a.end(); ++it, ++other) {
        // Objects built the same way keep their keys in the same order.
        auto match = other.key() == it.key() ? other : b.find(it.key());
        // A missing key is no proof of a difference: two malformed keys with different bytes may
        // be written alike.
        if (match == b.end()) return Verdict::unsure;
        const Verdict item = quickCompare(*it, *match);
        if (item == Verdict::differ) return Verdict::differ;
        // The walk goes on after an unsure member, because a later one may still prove a
        // difference and spare writing the texts.
        if (item == Verdict::unsure) verdict = Verdict::unsure;
      }
      return verdict;
    }
    case Type::array: {
      if (a.size() != b.size()) return Verdict::differ;
      Verdict verdict = Verdict::same;
      for (std::size_t i = 0; i < a.size(); ++i) {
        const Verdict item = quickCompare(a[i], b[i]);
        if (item == Verdict::differ) return Verdict::differ;
        if (item == Verdict::unsure) verdict = Verdict::unsure;
      }
      return verdict;
    }
    case Type::string:
      return compareTexts(a.get_ref<const std::string&>(), b.get_ref<const std::string&>());
    case Type::number_float:
      // Floats are compared as they are written, not by value: 0.0 and -0.0 are equal numbers but
      // have different texts.
      return a.dump() == b.dump() ? Verdict::same : Verdict::differ;
    default:
      return a == b ? Verdict::same : Verdict::differ;
  }
}

std::string plainText(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// A missing or non-integer value counts as 0, so in a tie on "t" such a copy loses to one with any
// positive time.
std::int64_t elapsedOf(const Json& value) {
  const auto it = value.find("elapsed");
  return it != value.end() && it->is_number_integer() ? it->get<std::int64_t>() : 0;
}

// A record without "feeds" adds nothing, and items that are not strings are skipped; a "feeds" of
// null is present but no list, so it throws.
void addFeeds(std::vector<std::string>& out, const Json& record) {
  if (!record.is_object()) return;
  const auto it = record.find("feeds");
  if (it == record.end()) return;
  if (!it->is_array()) throw std::invalid_argument("feeds is no list");
  for (const Json& item : *it) {
    if (item.is_string()) out.push_back(item.get<std::string>());
  }
}

// Returns a reference into `record` or to `absent`, so both must outlive its use; the callers keep
// `absent` static.
const Json& memberOr(const Json& record, const char* name, const Json& absent) {
  if (!record.is_object()) return absent;
  const auto it = record.find(name);
  return it == record.end() ? absent : *it;
}

}  // namespace

int compareUtf16(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  std::size_t i = 0;
  while (i < common && a[i] == b[i]) ++i;
  // One text is a prefix of the other, or they are equal: "ab" sorts before "abc".
  if (i == common) return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
  // Back up to the start of the code point that differs (the same place in both).
  while (i > 0 && (static_cast<unsigned char>(a[i]) & 0xC0) == 0x80) --i;
  const char32_t ca = codePointAt(a, i);
  const char32_t cb = codePointAt(b, i);
  const char32_t ua = firstUnit(ca);
  const char32_t ub = firstUnit(cb);
  if (ua != ub) return ua < ub ? -1 : 1;
  // In valid text, equal first units here mean two characters above U+FFFF with the same high
  // surrogate, so code point order is also the order of their second units. U+1F600 and U+1F601
  // share 0xD83D and are ordered here.
  if (ca != cb) return ca < cb ? -1 : 1;
  // Malformed bytes that decode alike: fall back to the bytes.
  return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]) ? -1 : 1;
}

std::string canonical(const Json& value) {
  std::string out;
  writeCanonical(out, value);
  return out;
}

bool same(const Json& a, const Json& b) {
  // Most pairs are told apart, or found alike, by a walk that writes nothing; the texts
  // are written only when the walk cannot tell.
  const Verdict verdict = quickCompare(a, b);
  if (verdict != Verdict::unsure) return verdict == Verdict::same;
  return canonical(a) == canonical(b);
}

// Without a usable "t" the stamp is -1, so an unstamped object loses to one stamped 0 or later.
std::int64_t _t(const Json& value) {
  if (!value.is_object()) return -1;
  const auto it = value.find("t");
  return it != value.end() && it->is_number_integer() ? it->get<std::int64_t>() : -1;
}

bool _solved(const Json& value) {
  if (!value.is_object()) return false;
  const auto it = value.find("solved");
  return it != value.end() && it->is_boolean() && it->get<bool>();
}

Json laterStamp(const Json& a, const Json& b) {
  if (!a.is_object()) return b.is_object() ? b : Json(nullptr);
  if (!b.is_object()) return a;
  const std::int64_t ta = _t(a);
  const std::int64_t tb = _t(b);
  if (ta != tb) return ta > tb ? a : b;
  // On equal stamps the greater text wins, whichever side it is on: of {"t":5,"v":"x"} and
  // {"t":5,"v":"y"}, the one with "y" is kept in either argument order.
  return compareUtf16(plainText(a), plainText(b)) < 0 ? b : a;
}

Json mergeStamped(const Json& local, const Json& remote) {
  Json out = Json::object();
  static const Json absent;
  const auto put = [&](const std::string& key) {
    Json winner =
        laterStamp(memberOr(local, key.c_str(), absent), memberOr(remote, key.c_str(), absent));
    // `laterStamp` gives null when neither side has an object for the key, and the key is then
    // left out.
    if (winner.is_object()) out[key] = std::move(winner);
  };
  if (local.is_object()) {
    for (auto it = local.begin(); it != local.end(); ++it) put(it.key());
  }
  if (remote.is_object()) {
    for (auto it = remote.begin(); it != remote.end(); ++it) {
      // Keys held by both sides were settled in the first loop. A key on one side only is kept, so
      // leaving an entry out does not delete it from the other copy.
      if (!local.is_object() || !local.contains(it.key())) put(it.key());
    }
  }
  return out;
}

Json mergeProgress(const Json& a, const Json& b) {
  if (!a.is_object()) return b.is_object() ? b : Json(nullptr);
  if (!b.is_object()) return a;
  const bool solvedA = _solved(a);
  // With both solved or both unsolved, the later "t" wins, then the longer elapsed time, then the
  // greater text.
  if (solvedA == _solved(b)) {
    const std::int64_t ta = _t(a);
    const std::int64_t tb = _t(b);
    if (ta != tb) return ta > tb ? a : b;
    const std::int64_t ea = elapsedOf(a);
    const std::int64_t eb = elapsedOf(b);
    if (ea != eb) return ea > eb ? a : b;
    return compareUtf16(plainText(a), plainText(b)) < 0 ? b : a;
  }
  const Json& solved = solvedA ? a : b;
  const Json& open = solvedA ? b : a;
  const auto cleared = open.find("cleared");
  const bool isCleared = cleared != open.end() && cleared->is_boolean() && cleared->get<bool>();
  // A solved copy beats an unsolved one even if it is older, unless the unsolved one was cleared
  // strictly later. Against a solve at t 10, an open copy at t 12 wins only with "cleared" true,
  // and a cleared one at t 10 still loses.
  return isCleared && _t(open) > _t(solved) ? open : solved;
}

Json mergePuzzle(const Json& local, const Json& remote) {
  static const Json absent;
  std::vector<std::string> feeds;
  addFeeds(feeds, local);
  addFeeds(feeds, remote);
  // Sorting comes first because `unique` drops only neighbouring duplicates; it also makes the
  // order independent of the side a feed came from. ["b","a"] and ["a"] give ["a","b"].
  std::sort(feeds.begin(), feeds.end(),
            [](const std::string& a, const std::string& b) { return compareUtf16(a, b) < 0; });
  feeds.erase(std::unique(feeds.begin(), feeds.end()), feeds.end());
  // The result holds just these four members, so anything else in either record is dropped; "p",
  // "done" and "stars" are null when neither side has an object there.
  Json out = Json::object();
  out["p"] = mergeProgress(memberOr(local, "p", absent), memberOr(remote, "p", absent));
  out["done"] = laterStamp(memberOr(local, "done", absent), memberOr(remote, "done", absent));
  out["stars"] = laterStamp(memberOr(local, "stars", absent), memberOr(remote, "stars", absent));
  out["feeds"] = feeds;
  return out;
}

}  // namespace quillet::merge
