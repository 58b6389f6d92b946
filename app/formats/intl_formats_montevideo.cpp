// The Montevideo collection: one page script that assigns every puzzle (grid, words and
// answers) to window.CRUCIGRAMAS_DEFAULT and the ids of the published ones to
// window.CRUCIGRAMAS_PUBLICADOS.

#include <algorithm>
#include <set>

#include "formats/grid_pages.hpp"
#include "formats/intl_formats.hpp"
#include "formats/page_scan.hpp"
#include "formats/script_literal.hpp"
#include "puzzle/answer_check.hpp"
#include "puzzle/clean_text.hpp"
#include "puzzle/ipuz.hpp"
#include "puzzle/puz_writer.hpp"

namespace quillet::intl_formats {

namespace {

namespace scan = formats::scan;
using formats::JsLiteral;
using Kind = JsLiteral::Kind;

// Parses the two script assignments into JsLiteral trees, then either lists the published puzzles
// or turns the one with a given id into .puz bytes. Both public readers parse the script anew
// through _mvdData and share no state, and both ask isPublished, so an unpublished id can be
// neither listed nor converted. Conversion runs in a fixed order: size, blocks, words laid letter
// by letter over the grid, then a test that no open square is left uncovered. Later steps index
// arrays by row * width + column and rely on the earlier range checks.
constexpr std::size_t maxListed = 1000;

// The position after `name`, optional white space, "=" and optional white space at its
// first such occurrence, or none.
std::optional<std::size_t> assignment(std::string_view s, std::string_view name) {
  // The name can also occur without an assignment, for example in a test or a call, so the search
  // moves on until an "=" follows it.
  for (std::size_t i = s.find(name); i != std::string_view::npos; i = s.find(name, i + 1)) {
    const std::size_t k = scan::space(s, i + name.size());
    if (scan::at(s, k, "=")) return scan::space(s, k + 1);
  }
  return std::nullopt;
}

struct Collection {
  JsLiteral published;  // a map, or none when missing or unusable
  JsLiteral puzzles;    // a list
};

// The list of puzzles is required, while the map of published ids is optional: without it the
// result still comes back, but no puzzle counts as published.
Collection _mvdData(std::span<const std::uint8_t> bytes) {
  const std::string text = formats::_text(bytes);
  const auto publishedAt = assignment(text, "window.CRUCIGRAMAS_PUBLICADOS");
  const auto puzzlesAt = assignment(text, "window.CRUCIGRAMAS_DEFAULT");
  if (!puzzlesAt) throw ReadProblem(Why::notCrosswordFile);
  Collection c;
  if (publishedAt) c.published = formats::jsLiteralAt(text, *publishedAt);
  c.puzzles = formats::jsLiteralAt(text, *puzzlesAt);
  // A missing assignment means a different kind of file; an assignment whose value is not a list
  // means the right file with content that can't be used. The two get different problems.
  if (c.puzzles.kind != Kind::list) throw ReadProblem(Why::puzzleFileUnreadable);
  if (c.published.kind != Kind::map) c.published = {};
  return c;
}

bool isPublished(const Collection& c, std::int64_t id) {
  // Map keys are texts, so the id 42 is looked up as "42".
  const JsLiteral* value = c.published.find(std::to_string(id));
  // A boolean true is required; the number 1 or the text "true" leaves the puzzle unpublished.
  return value && value->kind == Kind::boolean && value->boolean;
}

// A missing value, a value of another kind and an empty text all come back as an empty view. A
// non-empty view points into the literal and must not outlive it.
std::string_view textOf(const JsLiteral* value) {
  return value && value->kind == Kind::text ? std::string_view(value->text) : std::string_view{};
}

// Numbers written as text are not converted: "12" gives none, just as a missing value does.
std::optional<std::int64_t> integerOf(const JsLiteral* value) {
  if (!value || value->kind != Kind::integer) return std::nullopt;
  return value->integer;
}

// Number "12" and title "Verano" give "12 · Verano". When one part is empty after cleaning, the
// other stands alone without the dot.
std::string _mvdTitle(const JsLiteral& puzzle) {
  const std::string number = puz::cleanText(textOf(puzzle.find("numero")), 20);
  const std::string title = puz::cleanText(textOf(puzzle.find("titulo")), 100);
  if (number.empty()) return title;
  if (title.empty()) return number;
  return number + " \u00B7 " + title;
}

std::string lowerAscii(std::string_view s) {
  std::string out(s);
  // Adding 32 turns "A" into "a". Bytes of multi-byte UTF-8 characters lie outside A to Z and pass
  // unchanged.
  for (char& c : out) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
  return out;
}

}  // namespace

// Reads dates such as "5 de marzo de 2024". The whole text must fit the pattern apart from white
// space at both ends, so a weekday in front gives none.
std::optional<std::chrono::year_month_day> _spanishDate(std::string_view value) {
  using namespace std::chrono;
  std::size_t i = scan::space(value, 0);
  // Takes white space and then the expected word in any ASCII case, moving i only on success. It
  // doesn't look at what follows; the callers demand white space next, which is how "del" is
  // refused.
  auto word = [&](std::string_view expected) {
    const std::size_t k = scan::space(value, i);
    if (k == i || lowerAscii(value.substr(k, expected.size())) != expected) return false;
    i = k + expected.size();
    return true;
  };
  const auto dayEnd = scan::digits(value, i, 2);
  // At most two digits are taken, so a third one must be refused here; otherwise "123" would be
  // read as day 12.
  if (!dayEnd || (*dayEnd < value.size() && scan::isDigit(value[*dayEnd]))) return std::nullopt;
  int d = 0;
  // If parsing fails, d keeps its 0 and the range test further down refuses the date.
  formats::parseDecimal(value.substr(i, *dayEnd - i), d);
  i = *dayEnd;
  if (!word("de")) return std::nullopt;
  std::size_t k = scan::space(value, i);
  if (k == i) return std::nullopt;
  // The month: letters a to z and á é í ó ú (either case), lower-cased.
  std::string month;
  // Steps by code point because an accented letter takes two bytes in UTF-8. The first other
  // character ends the month, so in "marzo, de" the comma makes the next word test fail.
  while (k < value.size()) {
    std::size_t next = k;
    const char32_t c = text::nextCodePoint(value, next);
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        std::u32string_view(U"áéíóúÁÉÍÓÚ").find(c) != std::u32string_view::npos;
    if (!letter) break;
    month += text::toLower(value.substr(k, next - k));
    k = next;
  }
  if (month.empty()) return std::nullopt;
  i = k;
  if (!word("de")) return std::nullopt;
  k = scan::space(value, i);
  if (k == i) return std::nullopt;
  const auto yearEnd = scan::digits(value, k, 4);
  if (!yearEnd || *yearEnd - k != 4) return std::nullopt;
  int y = 0;
  formats::parseDecimal(value.substr(k, 4), y);
  // Any remaining character refuses the date, including a fifth digit of the year.
  if (scan::space(value, *yearEnd) != value.size()) return std::nullopt;

  static constexpr std::string_view months[] = {"enero",      "febrero", "marzo",     "abril",
                                                "mayo",       "junio",   "julio",     "agosto",
                                                "septiembre", "octubre", "noviembre", "diciembre"};
  int m = 0;
  for (int n = 0; n < 12; ++n) {
    if (month == months[n]) m = n + 1;
  }
  // "Setiembre" is an accepted second spelling of the ninth month.
  if (month == "setiembre") m = 9;
  if (m == 0 || d < 1 || d > 31) return std::nullopt;
  // Adding days to the first of the month lets a day past the month's end roll over: 31 de febrero
  // de 2024 becomes 2 March 2024.
  return year_month_day{sys_days{year{y} / m / 1} + days{d - 1}};
}

std::vector<MontevideoEntry> montevideoPuzzles(std::span<const std::uint8_t> bytes) {
  const Collection c = _mvdData(bytes);
  std::vector<MontevideoEntry> entries;
  // The cap counts items looked at, not entries produced, so skipped items use it up too.
  for (std::size_t k = 0; k < std::min(c.puzzles.items.size(), maxListed); ++k) {
    const JsLiteral& puzzle = c.puzzles.items[k];
    if (puzzle.kind != Kind::map) continue;
    const auto id = integerOf(puzzle.find("id"));
    if (!id || !isPublished(c, *id)) continue;
    // The values are matched to the fields by position: author, date, id, title. A puzzle whose
    // date can't be read is still listed, with an empty date.
    entries.push_back({puz::cleanText(textOf(puzzle.find("autor")), 100),
                       _spanishDate(textOf(puzzle.find("fecha"))), *id, _mvdTitle(puzzle)});
  }
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    if (a.date && b.date && *a.date != *b.date) return *a.date > *b.date;
    return a.id > b.id;
  });
  return entries;
}

std::vector<std::uint8_t> montevideoToPuz(std::span<const std::uint8_t> bytes, std::int64_t id,
                                          std::string_view lang) {
  const Collection c = _mvdData(bytes);
  // An unpublished id gets the same problem as one that doesn't exist.
  if (!isPublished(c, id)) throw ReadProblem(Why::noCrosswordOnPage);
  // The first map with this id wins. Here the whole list is searched, not just the first maxListed
  // items. An item without an integer id compares as none and never matches.
  const auto found = std::find_if(c.puzzles.items.begin(), c.puzzles.items.end(), [&](auto& p) {
    return p.kind == Kind::map && integerOf(p.find("id")) == id;
  });
  if (found == c.puzzles.items.end()) throw ReadProblem(Why::noCrosswordOnPage);
  const JsLiteral& puzzle = *found;

  const auto rows = integerOf(puzzle.find("filas"));
  const auto cols = integerOf(puzzle.find("cols"));
  if (!rows || !cols) throw ReadProblem(Why::unreadableEntry);
  // This must come before the casts and the multiplication: with sides of 2 to 60 the area is at
  // most 3600, which fits an int.
  if (*rows < 2 || *rows > 60 || *cols < 2 || *cols > 60) {
    throw ReadProblem(Why::gridSizeUnplayable);
  }
  const int width = static_cast<int>(*cols);
  const int height = static_cast<int>(*rows);
  const auto n = static_cast<std::size_t>(width * height);

  std::vector<bool> blocks(n);
  // Without a "neg" list the grid simply has no blocks. Pairs beyond the number of squares are
  // ignored.
  if (const JsLiteral* neg = puzzle.find("neg"); neg && neg->kind == Kind::list) {
    for (std::size_t k = 0; k < std::min(neg->items.size(), n); ++k) {
      const JsLiteral& pair = neg->items[k];
      if (pair.kind != Kind::list || pair.items.size() != 2) {
        throw ReadProblem(Why::gridHoldsUnreadableSquare);
      }
      const auto r = integerOf(&pair.items[0]);
      const auto col = integerOf(&pair.items[1]);
      if (!r || !col) throw ReadProblem(Why::unreadableEntry);
      if (*r < 0 || *r >= height || *col < 0 || *col >= width) {
        throw ReadProblem(Why::entryOffGrid);
      }
      // Pairs hold row and column counted from 0: with a width of 10, the pair [2, 3] marks square
      // 23.
      blocks[static_cast<std::size_t>(*r * width + *col)] = true;
    }
  }

  const CheckRule rule = CheckRule::forLanguage(lang);
  const JsLiteral* list = puzzle.find("words");
  if (!list || list->kind != Kind::list || list->items.empty()) throw ReadProblem(Why::noClues);
  // None means that no word has covered the square yet; the final loop depends on this.
  std::vector<std::optional<std::string>> letters(n);
  std::vector<grid_pages::Word> words;
  // A square can start at most one across and one down word, so entries past twice the area are
  // not read.
  for (std::size_t k = 0; k < std::min(list->items.size(), 2 * n); ++k) {
    const JsLiteral& entry = list->items[k];
    if (entry.kind != Kind::map) throw ReadProblem(Why::unreadableEntry);
    const std::string_view clue = textOf(entry.find("clue"));
    if (formats::mentionsPicture(clue)) throw ReadProblem(Why::pictureClues);
    grid_pages::Word word{.clue = grid_pages::_pageClue(clue)};
    // A clue with nothing left after cleaning is refused like one that mentions a picture, since
    // the solver would have no text to go by.
    if (word.clue.empty()) throw ReadProblem(Why::pictureClues);
    const JsLiteral* t = entry.find("t");
    const auto r = integerOf(entry.find("r"));
    const auto col = integerOf(entry.find("c"));
    const auto length = integerOf(entry.find("l"));
    if (!t || t->kind != Kind::text || (t->text != "H" && t->text != "V") || !r || !col ||
        !length) {
      throw ReadProblem(Why::unreadableEntry);
    }
    word.across = t->text == "H";
    std::vector<std::string> answer;
    const std::string_view ans = textOf(entry.find("ans"));
    answer.reserve(ans.size());
    bool emptyLetter = false;
    for (std::size_t i = 0; i < ans.size();) {
      const std::size_t from = i;
      text::nextCodePoint(ans, i);
      // One code point of the answer fills one square, whatever the length of the text
      // answerLetters makes of it. The length check below therefore counts elements, not bytes.
      answer.push_back(ipuz::answerLetters(ans.substr(from, i - from)));
      emptyLetter = emptyLetter || answer.back().empty();
    }
    if (*length == 1) throw ReadProblem(Why::theCluesDontMatchGrid);
    // The test for values below 1 comes before the cast, which would turn a negative length into a
    // huge one.
    if (*length < 1 || static_cast<std::size_t>(*length) != answer.size() || emptyLetter) {
      throw ReadProblem(Why::unreadableAnswers);
    }
    for (std::int64_t i = 0; i < *length; ++i) {
      const std::int64_t y = *r + (word.across ? 0 : i);
      const std::int64_t x = *col + (word.across ? i : 0);
      // The range tests must stand before the look into blocks, as they keep its index valid. A
      // "V" word at row 2, column 3 with length 4 covers rows 2 to 5 of column 3.
      if (y < 0 || x < 0 || y >= height || x >= width ||
          blocks[static_cast<std::size_t>(y * width + x)]) {
        throw ReadProblem(Why::entryOffGrid);
      }
      std::optional<std::string>& old = letters[static_cast<std::size_t>(y * width + x)];
      std::string& fresh = answer[static_cast<std::size_t>(i)];
      if (!old || *old == fresh) {
        old = std::move(fresh);
        continue;
      }
      // Crossing letters may differ in form as long as their keys agree. If the rule folds Á to A,
      // a stored A gives way to Á, while a stored Á stays when A arrives.
      const std::string key = rule.key(fresh);
      if (old->empty() || rule.key(*old) != key) throw ReadProblem(Why::answersCross);
      // The form with the marks that the rule folds replaces the plain one.
      if (key != fresh) old = std::move(fresh);
    }
    word.length = static_cast<int>(*length);
    if (const auto number = integerOf(entry.find("n"))) {
      // Clamping makes the number fit an int: 150000 becomes 99999. Without an integer "n" the
      // field keeps its default.
      word.number = static_cast<int>(std::clamp<std::int64_t>(*number, -99999, 99999));
    }
    // The loop above has already shown the first square to be on the grid, so this narrowing loses
    // nothing.
    word.start = static_cast<int>(*r * width + *col);
    words.push_back(std::move(word));
  }
  // Words can't cover blocks, so after this test each square is either a block or has a letter.
  for (std::size_t i = 0; i < n; ++i) {
    if (!blocks[i] && !letters[i]) throw ReadProblem(Why::gridDoesntMatchClues);
  }
  return grid_pages::_wordsToPuz(width, height, letters, words, lang, _mvdTitle(puzzle),
                                 puz::cleanText(textOf(puzzle.find("autor")), 100));
}

}  // namespace quillet::intl_formats
