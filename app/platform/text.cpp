/*
 * Decodes, measures, cuts and converts text, with nearly all reading of UTF-8 going through one
 * decoder. nextCodePoint wraps that decoder and turns bad bytes into U+FFFD, so the loops built on
 * it always advance and accept any input; isValidUtf8 calls the decoder directly because it must
 * see the failure. appendUtf8 is the matching writer. Case mapping goes through UTF-16, the form
 * ICU takes, unless the text is pure ASCII. The functions share no state.
 */
#include "platform/text.hpp"

#include <algorithm>

#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <cstring>
#include <stdexcept>

namespace quillet::text {

namespace {

constexpr char32_t replacement = 0xFFFD;

// Decodes one well-formed code point at `pos`; -1 (and no move) when ill-formed.
int32_t decodeAt(std::string_view s, std::size_t& pos) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
  const auto n = static_cast<int32_t>(s.size());
  auto i = static_cast<int32_t>(pos);
  UChar32 c;
  // U8_NEXT moves `i` even over an ill-formed sequence, so it works on a copy and `pos` is written
  // only on success.
  U8_NEXT(p, i, n, c);
  if (c < 0) return -1;
  pos = static_cast<std::size_t>(i);
  return c;
}

std::string caseMap(std::string_view s, bool upper) {
  if (s.empty()) return {};
  // ASCII maps only A-Z and a-z, in every locale's root rules.
  if (std::all_of(s.begin(), s.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    std::string out(s);
    const char from = upper ? 'a' : 'A';
    for (char& c : out) {
      // Upper and lower case ASCII letters differ in one bit: 'a' is 0x61, and 0x61 ^ 0x20 is
      // 0x41, 'A'.
      if (c >= from && c <= from + 25) c = static_cast<char>(c ^ 0x20);
    }
    return out;
  }
  std::u16string in = toUtf16(s);
  // Mapping can lengthen the text, so there is some room to spare. Nine ß need 18 units but get
  // 17, which takes the second attempt.
  std::u16string out(in.size() + 8, u'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    // Reset for each attempt, because ICU functions do nothing when they are handed a failed
    // status.
    UErrorCode status = U_ZERO_ERROR;
    auto fn = upper ? u_strToUpper : u_strToLower;
    int32_t len = fn(out.data(), static_cast<int32_t>(out.size()), in.data(),
                     static_cast<int32_t>(in.size()), "", &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      // On overflow ICU still returns the full length needed, so the second attempt has a buffer
      // that fits.
      out.assign(static_cast<std::size_t>(len), u'\0');
      continue;
    }
    if (U_FAILURE(status)) throw std::runtime_error("case mapping failed");
    out.resize(static_cast<std::size_t>(len));
    return fromUtf16(out);
  }
  throw std::runtime_error("case mapping failed");
}

}  // namespace

char32_t nextCodePoint(std::string_view s, std::size_t& pos) {
  const std::size_t start = pos;
  int32_t c = decodeAt(s, pos);
  if (c < 0) {
    // Skipping one byte lets decoding resume at the next valid character: E2 82 41, a cut-off
    // sequence before 'A', gives U+FFFD, U+FFFD, 'A'.
    pos = start + 1;
    return replacement;
  }
  return static_cast<char32_t>(c);
}

std::u32string codePoints(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) out.push_back(nextCodePoint(s, i));
  return out;
}

void appendUtf8(std::string& out, char32_t c) {
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = replacement;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    // For U+20AC the three bytes are E2, 82 and AC: the top 4 bits, the middle 6 and the low 6.
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string toUtf8(std::u32string_view cps) {
  std::string out;
  out.reserve(cps.size());
  for (char32_t c : cps) appendUtf8(out, c);
  return out;
}

std::size_t codePointCount(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size(); ++n) nextCodePoint(s, i);
  return n;
}

std::size_t utf16Length(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size();) n += nextCodePoint(s, i) > 0xFFFF ? 2 : 1;
  return n;
}

std::string_view utf16Prefix(std::string_view s, std::size_t maxUnits) {
  std::size_t units = 0;
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t next = i;
    std::size_t w = nextCodePoint(s, next) > 0xFFFF ? 2 : 1;
    // The check comes before `i` moves, so a pair that doesn't fit stays out whole: 'a' followed
    // by U+1F600 with maxUnits 2 gives just "a", as 1 + 2 is over the limit.
    if (units + w > maxUnits) break;
    units += w;
    i = next;
  }
  return s.substr(0, i);
}

std::string_view codePointPrefix(std::string_view s, std::size_t maxCodePoints) {
  std::size_t i = 0;
  for (std::size_t n = 0; i < s.size() && n < maxCodePoints; ++n) nextCodePoint(s, i);
  return s.substr(0, i);
}

std::string toUpper(std::string_view s) {
  return caseMap(s, true);
}
std::string toLower(std::string_view s) {
  return caseMap(s, false);
}

bool isValidUtf8(std::string_view s) {
  constexpr std::uint64_t highBits = 0x8080808080808080ULL;
  for (std::size_t i = 0; i < s.size();) {
    // ASCII runs go eight bytes at a time.
    std::uint64_t word;
    // The size test must come first, since it keeps memcpy inside the text; memcpy also allows any
    // alignment.
    while (i + 8 <= s.size() && (std::memcpy(&word, s.data() + i, 8), (word & highBits) == 0))
      i += 8;
    if (i == s.size()) break;
    // Reached with fewer than eight bytes left or a non-ASCII byte among the next eight; ASCII
    // bytes before it are passed singly.
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    if (decodeAt(s, i) < 0) return false;
  }
  return true;
}

bool isValidUtf8(std::span<const std::uint8_t> bytes) {
  return isValidUtf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string latin1ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 4);
  // Without the cast, a signed char of 0xE9 would widen to 0xFFFFFFE9 and be written as U+FFFD.
  for (char ch : bytes) appendUtf8(out, static_cast<unsigned char>(ch));
  return out;
}

std::string latin1ToUtf8(std::span<const std::uint8_t> bytes) {
  return latin1ToUtf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::optional<std::string> utf8ToLatin1(std::string_view s) {
  if (std::all_of(s.begin(), s.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    return std::string(s);
  }
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    char32_t c = nextCodePoint(s, i);
    // Ill-formed input ends here too, since its U+FFFD is above 0xFF.
    if (c > 0xFF) return std::nullopt;
    out.push_back(static_cast<char>(c));
  }
  return out;
}

bool fitsLatin1(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    if (nextCodePoint(s, i) > 0xFF) return false;
  }
  return true;
}

std::u16string toUtf16(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    char32_t c = nextCodePoint(s, i);
    if (c > 0xFFFF) {
      // For U+1F600 this leaves 0xF600, whose upper and lower ten bits give D83D and DE00.
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

std::string fromUtf16(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    char32_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
        s[i + 1] <= 0xDFFF) {
      // The reverse of toUtf16: D83D DE00 gives 0x10000 + 0xF400 + 0x200, which is U+1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    }
    appendUtf8(out, c);  // a lone surrogate becomes U+FFFD
  }
  return out;
}

}  // namespace quillet::text
