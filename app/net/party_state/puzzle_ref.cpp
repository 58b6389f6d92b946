#include "net/party_state/puzzle_ref.hpp"

#include <array>
#include <cstdint>
#include <cstring>

#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"
#include "net/party_state/party_json.hpp"
#include "net/party_state/party_writer.hpp"
#include "platform/text.hpp"
#include "puzzle/clean_text.hpp"

namespace quillet {

namespace puzzle_ref {

namespace {

// Keys and ids are checked eight bytes at a time, the last word overlapping the one
// before: a state holds hundreds of them. For a word of ASCII bytes, `from(c)` marks the
// high bit of each byte from `c` up (no sum carries into the next byte).
constexpr std::uint64_t ones = 0x0101010101010101u;
constexpr std::uint64_t high = ones * 0x80;

constexpr std::uint64_t from(std::uint64_t w, unsigned char c) {
  return (w + ones * (0x80u - c)) & high;
}

template <typename Word>
bool allWords(std::string_view s, Word word) {
  std::uint64_t w;
  std::size_t at = 0;
  for (; at + 8 <= s.size(); at += 8) {
    std::memcpy(&w, s.data() + at, sizeof w);
    if (!word(w)) return false;
  }
  if (at == s.size()) return true;
  std::memcpy(&w, s.data() + s.size() - 8, sizeof w);
  return word(w);
}

// Every byte of the word is one of 0-9 a-f, or one of 0-9 a-z. (Function objects, so that
// allWords inlines them.)
constexpr auto hexWord = [](std::uint64_t w) {
  if ((w & high) != 0) return false;
  const std::uint64_t digit = from(w, '0') & ~from(w, '9' + 1);
  const std::uint64_t letter = from(w, 'a') & ~from(w, 'f' + 1);
  return (digit | letter) == high;
};
constexpr auto alnumWord = [](std::uint64_t w) {
  if ((w & high) != 0) return false;
  const std::uint64_t digit = from(w, '0') & ~from(w, '9' + 1);
  const std::uint64_t letter = from(w, 'a') & ~from(w, 'z' + 1);
  return (digit | letter) == high;
};

}  // namespace

bool isLowerHex(std::string_view s) {
  if (s.size() >= 8) return allWords(s, hexWord);
  for (char c : s) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

bool isPuzzleKey(std::string_view s) {
  return s.size() == 16 && isLowerHex(s);
}

bool isShortId(std::string_view s) {
  if (s.empty() || s.size() > 16) return false;
  if (s.size() >= 8) return allWords(s, alnumWord);
  for (char c : s) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'))) return false;
  }
  return true;
}

bool isFeedId(std::string_view s) {
  if (s.empty() || s.size() > 60) return false;
  for (char c : s) {
    const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                    c == '.' || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

namespace {
// Control characters and what a script engine's \s matches: the trimmed set but U+0085.
bool controlOrSpace(char32_t c) {
  return c <= 0x1F || (c != 0x85 && puz::isTrimmed(c));
}
}  // namespace

bool isFeedItem(std::string_view s) {
  // 2000 UTF-16 units take at most 6000 bytes; a longer text cannot pass.
  // (A text of at most 2000 bytes has at most 2000 units.)
  if (s.empty() || s.size() > 6000 || (s.size() > 2000 && text::utf16Length(s) > 2000)) {
    return false;
  }
  std::size_t pos = 0;
  // Eight bytes at a time while all are visible ASCII, as references mostly are: a word
  // with a byte below 0x21 or from 0x80 up is left to the loop below.
  constexpr std::uint64_t ones = 0x0101010101010101u;
  for (std::uint64_t w; pos + 8 <= s.size(); pos += 8) {
    std::memcpy(&w, s.data() + pos, sizeof w);
    if ((((w - ones * 0x21) & ~w) | w) & (ones * 0x80)) break;
  }
  while (pos < s.size()) {
    const auto byte = static_cast<unsigned char>(s[pos]);
    if (byte < 0x80) {
      // Visible ASCII passes; control characters and the space do not.
      if (byte <= 0x20) return false;
      ++pos;
      continue;
    }
    if (controlOrSpace(text::nextCodePoint(s, pos))) return false;
  }
  return true;
}

std::string blockedText(std::string_view code, std::string_view text) {
  if (code == "unofficial") return L10n::current().partyUnofficialBlocked();
  return std::string(text);
}

}  // namespace puzzle_ref

void party_json::write(Writer& w, const PuzzleRef& ref) {
  w.lit(R"({"feed":)");
  w.text(ref.feed);
  w.lit(R"(,"item":)");
  w.text(ref.item);
  w.lit(R"(,"key":)");
  w.text(ref.key);
  if (ref.unofficial) w.lit(R"(,"unofficial":true)");
  if (!ref.name.empty()) {
    w.lit(R"(,"name":)");
    w.text(ref.name);
  }
  w.put('}');
}

std::optional<PuzzleRef> PuzzleRef::parse(const JsonValue& value) {
  return parse(value.tape());
}

std::optional<PuzzleRef> PuzzleRef::parse(const JsonTapeValue& value) {
  static constexpr std::array<std::string_view, 5> members{"feed", "item", "key", "unofficial",
                                                           "name"};
  if (!value.isObject()) return std::nullopt;
  const auto [feed, item, key, unofficial, name] = party_json::membersOf(value, members);
  if (!puzzle_ref::isFeedId(feed.str())) return std::nullopt;
  if (!puzzle_ref::isFeedItem(item.str())) return std::nullopt;
  if (!puzzle_ref::isPuzzleKey(key.str())) return std::nullopt;
  PuzzleRef ref;
  ref.feed = feed.str();
  ref.item = item.str();
  ref.key = key.str();
  ref.unofficial = unofficial.isTrue();
  if (name.isString()) ref.name = puz::cleanText(name.str(), 60);
  return ref;
}

void PuzzleRef::appendJson(std::string& out) const {
  party_json::Writer w(out);
  party_json::write(w, *this);
}

std::string PuzzleRef::toJson() const {
  std::string out;
  appendJson(out);
  return out;
}

}  // namespace quillet
