#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// UTF-8 and UTF-16 helpers. Text is UTF-8 in std::string everywhere; these helpers
// count, cut, iterate, case-map and convert it. Case mapping uses ICU's full Unicode
// mappings (ß upper-cases to SS).
namespace quillet::text {

// The code point that starts at `pos`, advancing `pos` past it. An ill-formed
// sequence yields U+FFFD and advances by one byte. `pos` must be < s.size().
char32_t nextCodePoint(std::string_view s, std::size_t& pos);

// All code points of `s` (ill-formed sequences become U+FFFD).
std::u32string codePoints(std::string_view s);

// Appends the UTF-8 form of `c` (an invalid code point is written as U+FFFD).
void appendUtf8(std::string& out, char32_t c);
std::string toUtf8(std::u32string_view codePoints);

// Number of code points of `s`.
std::size_t codePointCount(std::string_view s);

// Number of UTF-16 code units of `s` (code points above U+FFFF count two).
std::size_t utf16Length(std::string_view s);

// The longest prefix of `s` holding at most `maxUnits` UTF-16 code units; a
// surrogate pair is never split (a code point that would straddle the limit is left out).
std::string_view utf16Prefix(std::string_view s, std::size_t maxUnits);

// The longest prefix of `s` holding at most `maxCodePoints` code points.
std::string_view codePointPrefix(std::string_view s, std::size_t maxCodePoints);

// Full Unicode case mapping (language-neutral root rules).
std::string toUpper(std::string_view s);
std::string toLower(std::string_view s);

// Strict UTF-8: well-formed, shortest form, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(std::span<const std::uint8_t> bytes);
bool isValidUtf8(std::string_view bytes);

// Latin-1 (ISO 8859-1): every byte is the code point of its value.
std::string latin1ToUtf8(std::span<const std::uint8_t> bytes);
std::string latin1ToUtf8(std::string_view bytes);
// Nothing when `s` holds a code point above U+00FF.
std::optional<std::string> utf8ToLatin1(std::string_view s);
// True when every code point of `s` is at most U+00FF.
bool fitsLatin1(std::string_view s);

// UTF-8 <-> UTF-16. Ill-formed input becomes U+FFFD.
std::u16string toUtf16(std::string_view s);
std::string fromUtf16(std::u16string_view s);

}  // namespace quillet::text
