/*
 * Works on UTF-8 text one code point at a time: the classifying and trimming functions decode
 * forwards with one helper and step backwards with another. Case mapping and regular expressions
 * convert to ICU's UTF-16 strings and back. The trimming functions return views into the caller's
 * text, which must outlive them. BoundedRegex compiles its pattern once and limits both the text
 * length and the matching steps on each call.
 */
#include "pdf_import/recognize/recognize_text.hpp"

#include <unicode/locid.h>
#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <memory>

#include "pdf_import/model/pdf_problem.hpp"

namespace quillet::recognize_text {

namespace {

// Decodes the code point at `i`, moving `i` past it (ill-formed bytes give U+FFFD).
UChar32 next(std::string_view s, std::size_t& i) {
  // `i` must be below the size of `s`. U8_NEXT gives a negative value for ill-formed bytes;
  // U+FFFD, put in its place, is neither white space nor a letter, so trimming stops at such
  // bytes.
  const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
  const auto length = static_cast<std::int32_t>(s.size());
  auto at = static_cast<std::int32_t>(i);
  UChar32 c = 0;
  U8_NEXT(p, at, length, c);
  i = static_cast<std::size_t>(at);
  return c < 0 ? 0xFFFD : c;
}

// The start of the code point that ends just before `end`.
std::size_t previousStart(std::string_view s, std::size_t end) {
  std::size_t i = end;
  while (i > 0) {
    --i;
    // Bytes of the form 10xxxxxx continue a code point. For "a" followed by C2 A0 and `end` 3, the
    // loop passes A0 and stops at C2, giving 1.
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) break;
  }
  return i;
}

bool isSpace(UChar32 c) {
  return u_isUWhiteSpace(c) != 0;
}

icu::UnicodeString unicode(std::string_view s) {
  return icu::UnicodeString::fromUTF8(
      icu::StringPiece(s.data(), static_cast<std::int32_t>(s.size())));
}

std::string utf8(const icu::UnicodeString& u) {
  std::string out;
  u.toUTF8String(out);
  return out;
}

// Steps ICU may take for one match (about a few milliseconds of work each thousand).
constexpr std::int32_t regexTimeLimit = 200;
// Longer texts are cut: no header line or caption of a real page comes near it.
constexpr std::size_t regexTextLimit = 4096;

}  // namespace

bool isBlank(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    if (!isSpace(next(s, i))) return false;
  }
  return true;
}

std::string_view trim(std::string_view s) {
  std::size_t begin = 0;
  while (begin < s.size()) {
    std::size_t i = begin;
    if (!isSpace(next(s, i))) break;
    begin = i;
  }
  // Text of nothing but white space has `begin` at its end already, so this loop is skipped and
  // the result is empty.
  std::size_t end = s.size();
  while (end > begin) {
    const std::size_t start = previousStart(s, end);
    std::size_t i = start;
    if (!isSpace(next(s, i))) break;
    end = start;
  }
  return s.substr(begin, end - begin);
}

std::string_view trimStart(std::string_view s) {
  std::size_t begin = 0;
  while (begin < s.size()) {
    std::size_t i = begin;
    if (!isSpace(next(s, i))) break;
    begin = i;
  }
  return s.substr(begin);
}

std::size_t codePoints(std::string_view s) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < s.size(); ++count) next(s, i);
  return count;
}

bool startsWithSpace(std::string_view s) {
  std::size_t i = 0;
  return !s.empty() && isSpace(next(s, i));
}

bool endsWithSpace(std::string_view s) {
  if (s.empty()) return false;
  std::size_t i = previousStart(s, s.size());
  return isSpace(next(s, i));
}

// The root locale makes the result independent of the machine's language settings, where a Turkish
// one would map "i" differently. The length can change: "ß" becomes "SS".
std::string upper(std::string_view s) {
  return utf8(unicode(s).toUpper(icu::Locale::getRoot()));
}

std::string lower(std::string_view s) {
  return utf8(unicode(s).toLower(icu::Locale::getRoot()));
}

std::string asciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool lettersAndDigits(std::string_view s) {
  if (s.empty()) return false;
  for (std::size_t i = 0; i < s.size();) {
    const UChar32 c = next(s, i);
    // The category test lets in decimal digits of any script but not other number signs such as
    // "½".
    if (!u_isalpha(c) && u_charType(c) != U_DECIMAL_DIGIT_NUMBER) return false;
  }
  return true;
}

bool hasAsciiLetter(std::string_view s) {
  for (char c : s) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
  }
  return false;
}

std::optional<int> asciiNumber(std::string_view s, std::size_t maxDigits) {
  // The length limit also guards the sum below: up to nine digits fit a 32-bit int. Leading zeros
  // count as digits, so "007" needs `maxDigits` of at least 3 and gives 7.
  if (s.empty() || s.size() > maxDigits) return std::nullopt;
  int n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return n;
}

struct BoundedRegex::Impl {
  std::unique_ptr<icu::RegexPattern> pattern;
};

BoundedRegex::BoundedRegex(std::string_view pattern, bool ignoreCase) : impl_(new Impl) {
  UErrorCode status = U_ZERO_ERROR;
  UParseError parseError{};
  impl_->pattern.reset(icu::RegexPattern::compile(
      unicode(pattern), ignoreCase ? UREGEX_CASE_INSENSITIVE : 0, parseError, status));
  // A pattern that does not compile leaves the pointer null, and run then reports no match for
  // every text instead of failing.
  if (U_FAILURE(status)) impl_->pattern.reset();
}

BoundedRegex::~BoundedRegex() {
  delete impl_;
}

std::optional<BoundedRegex::Match> BoundedRegex::find(std::string_view text) const {
  return run(text, false);
}

std::optional<BoundedRegex::Match> BoundedRegex::matches(std::string_view text) const {
  return run(text, true);
}

std::optional<BoundedRegex::Match> BoundedRegex::run(std::string_view text, bool whole) const {
  if (!impl_->pattern) return std::nullopt;
  PdfBudget::check();
  // Cuts at the start of the code point holding byte 4096, so none is split: a two-byte character
  // at bytes 4095 and 4096 is left out whole. A whole-text match then applies to the shortened
  // text.
  if (text.size() > regexTextLimit) text = text.substr(0, previousStart(text, regexTextLimit + 1));
  // The matcher refers to this string without copying it, so it has to be declared first and
  // outlive the matcher.
  const icu::UnicodeString input = unicode(text);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> matcher(impl_->pattern->matcher(input, status));
  if (U_FAILURE(status)) return std::nullopt;
  matcher->setTimeLimit(regexTimeLimit, status);
  const bool found = whole ? matcher->matches(status) : matcher->find(0, status);
  // Running over the step limit sets a failing status, so it ends here as no match.
  if (U_FAILURE(status) || !found) return std::nullopt;
  Match m;
  const std::int32_t from = matcher->start(status);
  // ICU's offsets count UTF-16 units, not bytes of `text`, so the pieces are cut from `input` and
  // converted back.
  m.whole = utf8(input.tempSubString(from, matcher->end(status) - from));
  for (std::int32_t g = 1; g <= matcher->groupCount(); ++g) {
    const std::int32_t begin = matcher->start(g, status);
    const std::int32_t end = matcher->end(g, status);
    // ICU gives -1 as the start of a group that took no part; the empty entry keeps later groups
    // at their index.
    m.groups.push_back(begin < 0 ? std::string() : utf8(input.tempSubString(begin, end - begin)));
  }
  if (U_FAILURE(status)) return std::nullopt;
  return m;
}

}  // namespace quillet::recognize_text
