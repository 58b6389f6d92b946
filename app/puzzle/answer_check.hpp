#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace quillet {

// A puzzle's own choice about accents; none leaves it to the language's rule.
enum class AccentRule { ignore, match };

std::string_view accentRuleName(AccentRule rule);  // "ignore" or "match"
std::optional<AccentRule> accentRuleNamed(std::string_view name);

// How an entered square value is compared with the puzzle's answer.
class CheckRule {
 public:
  CheckRule(bool foldAccents, std::set<std::string> keepLetters,
            std::map<std::string, std::string> expansions);

  // The rule of `language` (any tag, reduced by `languageCode`; none or unknown
  // languages fold accents), overridden by the puzzle's own `accents` choice.
  static CheckRule forLanguage(std::optional<std::string_view> language,
                               std::optional<AccentRule> accents = std::nullopt);

  bool foldAccents() const { return foldAccents_; }
  const std::set<std::string>& keepLetters() const { return keepLetters_; }
  const std::map<std::string, std::string>& expansions() const { return expansions_; }

  // The comparison key of a text: upper-cased, composed, expanded and (when the rule
  // folds) folded to base letters.
  std::string key(std::string_view answer) const;

  // An empty `entered` never matches; otherwise the keys are compared.
  bool same(std::string_view entered, std::string_view answer) const;

 private:
  bool foldAccents_;
  std::set<std::string> keepLetters_;
  std::map<std::string, std::string> expansions_;
};

// The normal form of square texts and language tags, shared by every reader, the
// solving model and the progress files.
namespace answer_check {

// Each upper-case base letter directly followed by a combining mark of the program's
// composition table becomes the precomposed letter.
std::string composeLetters(std::string_view text);

// Upper-cased, composed and reduced to A-Z and 0-9 (accented letters fold to their base
// letters, Æ to AE …; everything else is dropped).
std::string plainLetters(std::string_view text);

// True when `c` is one letter, number or mark (Unicode general categories L, N, M).
bool squareCharacter(char32_t c);

// The upper-cased, composed text of one square, or nothing when it has more than 10
// code points or holds anything but letters, numbers and marks. "" stays "".
std::optional<std::string> squareText(std::string_view text);

// The lower-case base language of a tag ("de-AT" → "de", "PT_br" → "pt"), or nothing.
std::optional<std::string> languageCode(std::string_view value);

// True for a language tag that a puzzle or a setting may carry: at most 16 characters
// (UTF-16 code units) with a language code.
bool isLanguageTag(std::string_view value);

}  // namespace answer_check
}  // namespace quillet
