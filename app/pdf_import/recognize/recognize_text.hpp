#pragma once

// Small text helpers of the recognisers: Unicode white space and letter classes, case
// mapping, ASCII digit scanning and bounded regular expressions.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillet::recognize_text {

// True when `s` holds nothing but Unicode white space (no-break space included).
bool isBlank(std::string_view s);
// `s` without Unicode white space at both ends.
std::string_view trim(std::string_view s);
// `s` without Unicode white space at its start.
std::string_view trimStart(std::string_view s);
// True when the first / last code point of `s` is Unicode white space.
bool startsWithSpace(std::string_view s);
bool endsWithSpace(std::string_view s);
// The number of code points of `s`.
std::size_t codePoints(std::string_view s);
// Unicode default case mappings.
std::string upper(std::string_view s);
std::string lower(std::string_view s);
// `s` with A-Z lowered and every other byte kept.
std::string asciiLower(std::string_view s);
// One or more code points, each a Unicode letter or decimal digit.
bool lettersAndDigits(std::string_view s);
// True when `s` holds a letter A to Z (either case).
bool hasAsciiLetter(std::string_view s);
// The digits 0-9 as a number, when `s` is one to `maxDigits` of them and nothing else.
std::optional<int> asciiNumber(std::string_view s, std::size_t maxDigits);

// A regular expression matched with ICU under a step limit, so that a hostile text costs a
// bounded time; a match that runs out of time counts as none.
class BoundedRegex {
 public:
  // `pattern` in ICU syntax; `ignoreCase` folds letter case.
  BoundedRegex(std::string_view pattern, bool ignoreCase);
  ~BoundedRegex();
  BoundedRegex(const BoundedRegex&) = delete;
  BoundedRegex& operator=(const BoundedRegex&) = delete;

  struct Match {
    std::string whole;                // the text matched
    std::vector<std::string> groups;  // group 1 ... n, "" for a group that took no part
  };
  // The first match anywhere in `text`.
  std::optional<Match> find(std::string_view text) const;
  // A match of the whole text.
  std::optional<Match> matches(std::string_view text) const;

 private:
  std::optional<Match> run(std::string_view text, bool whole) const;
  struct Impl;
  Impl* impl_;
};

}  // namespace quillet::recognize_text
