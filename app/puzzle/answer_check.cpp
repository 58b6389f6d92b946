/*
 * Normalises answer texts and decides whether an entered square matches the expected one. Text is
 * upper-cased first, then base letters and their combining marks are joined, because the
 * composition table holds upper-case bases only; folding or comparing follows on the composed
 * letters. CheckRule picks its folding, kept letters and expansions from a language code and an
 * optional accent choice, then reduces both sides to keys with the same rule. The composition and
 * folding tables are built from one list on first use and shared by later calls.
 */
#include "puzzle/answer_check.hpp"

#include <unicode/uchar.h>

#include <unordered_map>

#include "platform/text.hpp"
#include "puzzle/clean_text.hpp"

namespace quillet {

namespace {

// The letter at an index of `bases` plus `mark` composes to the letter at the same index of
// `composed`, so both strings need the same length and order.
struct ComposeRow {
  char32_t mark;
  std::u32string_view bases;
  std::u32string_view composed;
};

constexpr ComposeRow composeRows[] = {
    {0x300, U"AEIOU", U"ÀÈÌÒÙ"},
    {0x301, U"AEIOUYCNSZLR", U"ÁÉÍÓÚÝĆŃŚŹĹŔ"},
    {0x302, U"AEIOUCGHJSWY", U"ÂÊÎÔÛĈĜĤĴŜŴŶ"},
    {0x303, U"ANOIU", U"ÃÑÕĨŨ"},
    {0x304, U"AEIOU", U"ĀĒĪŌŪ"},
    {0x306, U"AGU\u0418", U"ĂĞŬ\u0419"},
    {0x307, U"EZI", U"ĖŻ\u0130"},
    {0x308, U"AEIOUY\u0415", U"ÄËÏÖÜŸ\u0401"},
    {0x30A, U"AU", U"ÅŮ"},
    {0x30B, U"OU", U"ŐŰ"},
    {0x30C, U"CDENRSTZ", U"ČĎĚŇŘŠŤŽ"},
    {0x327, U"CSTGKLNR", U"ÇŞŢĢĶĻŅŖ"},
    {0x328, U"AEIU", U"ĄĘĮŲ"},
};

// The base fills the upper 32 bits and the mark the lower 32, so two different pairs cannot share
// a key.
std::uint64_t pairKey(char32_t base, char32_t mark) {
  return (static_cast<std::uint64_t>(base) << 32) | mark;
}

const std::unordered_map<std::uint64_t, char32_t>& composeTable() {
  static const auto table = [] {
    std::unordered_map<std::uint64_t, char32_t> t;
    for (const auto& row : composeRows) {
      for (std::size_t i = 0; i < row.bases.size(); ++i) {
        t.emplace(pairKey(row.bases[i], row.mark), row.composed[i]);
      }
    }
    return t;
  }();
  return table;
}

// Composed letters with an ASCII base fold to it; a few more letters to fixed spellings.
const std::unordered_map<char32_t, std::string>& foldTable() {
  static const auto table = [] {
    std::unordered_map<char32_t, std::string> t;
    for (const auto& row : composeRows) {
      for (std::size_t i = 0; i < row.bases.size(); ++i) {
        // Cyrillic bases are left out, so U+0419 and U+0401 have no fold and plainLetters drops
        // them.
        if (row.bases[i] < 0x80) t.emplace(row.composed[i], std::string(1, char(row.bases[i])));
      }
    }
    t.emplace(U'Ø', "O");
    t.emplace(U'Ł', "L");
    t.emplace(U'Đ', "D");
    t.emplace(U'Æ', "AE");
    t.emplace(U'Œ', "OE");
    t.emplace(U'\u1E9E', "SS");
    t.emplace(U'ß', "SS");
    return t;
  }();
  return table;
}

std::string one(char32_t c) {
  std::string s;
  text::appendUtf8(s, c);
  return s;
}

bool isAsciiLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool isAsciiAlnum(char c) {
  return isAsciiLetter(c) || (c >= '0' && c <= '9');
}

}  // namespace

std::string_view accentRuleName(AccentRule rule) {
  return rule == AccentRule::ignore ? "ignore" : "match";
}

std::optional<AccentRule> accentRuleNamed(std::string_view name) {
  if (name == "ignore") return AccentRule::ignore;
  if (name == "match") return AccentRule::match;
  return std::nullopt;
}

namespace answer_check {

std::string composeLetters(std::string_view textIn) {
  std::u32string cps = text::codePoints(textIn);
  bool hasMark = false;
  for (char32_t c : cps) hasMark = hasMark || (c >= 0x300 && c <= 0x36F);
  // Without a combining mark nothing can compose, so the input bytes come back as they are.
  if (!hasMark) return std::string(textIn);
  const auto& table = composeTable();
  std::string out;
  out.reserve(textIn.size());
  for (std::size_t i = 0; i < cps.size(); ++i) {
    if (i + 1 < cps.size()) {
      // Only one mark joins a base: A, U+0301, U+0302 gives Á followed by the unchanged U+0302,
      // since the composed letter is not looked up again.
      auto it = table.find(pairKey(cps[i], cps[i + 1]));
      if (it != table.end()) {
        text::appendUtf8(out, it->second);
        ++i;
        continue;
      }
    }
    text::appendUtf8(out, cps[i]);
  }
  return out;
}

std::string plainLetters(std::string_view textIn) {
  std::string composed = composeLetters(text::toUpper(textIn));
  const auto& folds = foldTable();
  std::string out;
  for (std::size_t i = 0; i < composed.size();) {
    char32_t c = text::nextCodePoint(composed, i);
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      out.push_back(static_cast<char>(c));
    } else if (auto it = folds.find(c); it != folds.end()) {
      out += it->second;
    }
  }
  return out;
}

bool squareCharacter(char32_t c) {
  return (U_GET_GC_MASK(static_cast<UChar32>(c)) & (U_GC_L_MASK | U_GC_N_MASK | U_GC_M_MASK)) != 0;
}

std::optional<std::string> squareText(std::string_view textIn) {
  std::string composed = composeLetters(text::toUpper(textIn));
  std::size_t count = 0;
  for (std::size_t i = 0; i < composed.size(); ++count) {
    // The limit counts composed code points: ten pass, and the eleventh fails before it is read. E
    // followed by U+0301 therefore counts once.
    if (count == 10 || !squareCharacter(text::nextCodePoint(composed, i))) return std::nullopt;
  }
  return composed;
}

std::optional<std::string> languageCode(std::string_view value) {
  std::string_view s = puz::trimText(value);
  std::size_t i = 0;
  while (i < s.size() && isAsciiLetter(s[i])) ++i;
  if (i < 2 || i > 3) return std::nullopt;
  std::string code(s.substr(0, i));
  while (i < s.size()) {
    if (s[i] != '-' && s[i] != '_') return std::nullopt;
    std::size_t start = ++i;
    while (i < s.size() && isAsciiAlnum(s[i])) ++i;
    // A subtag needs 2 to 8 letters or digits, so "de-AT" passes while "de-" and "de-A" give
    // nothing.
    if (i - start < 2 || i - start > 8) return std::nullopt;
  }
  // Setting bit 0x20 lower-cases ASCII letters, the only characters `code` holds.
  for (char& c : code) c = static_cast<char>(c | 0x20);
  return code;
}

bool isLanguageTag(std::string_view value) {
  return text::utf16Length(value) <= 16 && languageCode(value).has_value();
}

}  // namespace answer_check

CheckRule::CheckRule(bool foldAccents, std::set<std::string> keepLetters,
                     std::map<std::string, std::string> expansions)
    : foldAccents_(foldAccents),
      keepLetters_(std::move(keepLetters)),
      expansions_(std::move(expansions)) {}

CheckRule CheckRule::forLanguage(std::optional<std::string_view> language,
                                 std::optional<AccentRule> accents) {
  std::string code;
  // A missing or malformed tag becomes the empty code, which no branch below names, so the folding
  // default stays.
  if (language) code = answer_check::languageCode(*language).value_or("");
  auto in = [&](std::initializer_list<std::string_view> codes) {
    for (auto c : codes) {
      if (c == code) return true;
    }
    return false;
  };
  CheckRule rule(true, {}, {});
  if (code == "es") {
    rule = CheckRule(true, {"Ñ"}, {});
  } else if (code == "de") {
    rule = CheckRule(true, {},
                     {{"Ä", "AE"}, {"Ö", "OE"}, {"Ü", "UE"}, {"ß", "SS"}, {one(0x1E9E), "SS"}});
  } else if (in({"sv", "fi"})) {
    rule = CheckRule(true, {"Å", "Ä", "Ö"}, {});
  } else if (in({"da", "nb", "nn", "no"})) {
    rule = CheckRule(true, {"Æ", "Ø", "Å"}, {});
  } else if (in({"is", "pl", "cs", "sk", "hu", "ro", "tr", "hr", "sl", "lv", "lt", "et", "uk", "bg",
                 "sr", "mk"})) {
    rule = CheckRule(false, {}, {});
  } else if (in({"ru", "be"})) {
    // Composing runs before expansion, so U+0415 with U+0308 and the single U+0401 both end as
    // U+0415, while U+0419 keeps its own key.
    rule = CheckRule(false, {}, {{one(0x401), one(0x415)}});
  }
  // `ignore` folds the kept letters too but retains expansions: German Ä still becomes AE, whereas
  // Spanish Ñ now becomes N. `match` drops both, so Ä and AE differ.
  if (accents == AccentRule::ignore) return CheckRule(true, {}, rule.expansions_);
  if (accents == AccentRule::match) return CheckRule(false, {}, {});
  return rule;
}

std::string CheckRule::key(std::string_view answer) const {
  std::string composed = answer_check::composeLetters(text::toUpper(answer));
  const auto& folds = foldTable();
  std::string out;
  out.reserve(composed.size());
  for (std::size_t i = 0; i < composed.size();) {
    std::size_t start = i;
    char32_t c = text::nextCodePoint(composed, i);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      continue;
    }
    std::string letter = composed.substr(start, i - start);
    // Expansions come first; otherwise German Ä would fold to A instead of AE. A letter with no
    // expansion and no permitted fold stays in the key, unlike in plainLetters.
    if (auto e = expansions_.find(letter); e != expansions_.end()) {
      out += e->second;
    } else if (auto f = folds.find(c);
               foldAccents_ && f != folds.end() && !keepLetters_.contains(letter)) {
      out += f->second;
    } else {
      out += letter;
    }
  }
  return out;
}

bool CheckRule::same(std::string_view entered, std::string_view answer) const {
  if (entered.empty()) return false;
  return key(entered) == key(answer);
}

}  // namespace quillet
