#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/json_in.hpp"
#include "puzzle/puz_writer.hpp"
#include "puzzle/read_problem.hpp"

// Helpers the foreign-format readers share: size checks, the decoding of page and file
// bytes, a linear scan of ECMAScript white space, and the standard numbering of a grid
// computed directly (the readers number every grid they read, so this stays cheap).
namespace quillet::formats {

// Nothing when both sides lie in 2..60; else ReadProblem(gridSizeUnplayable).
void _checkSize(int width, int height);

// Page or file bytes as text: over 4 MiB is ReadProblem(unofficialFileTooLarge); else
// UTF-8 with malformed sequences replaced by U+FFFD, the first U+FEFF removed.
std::string _text(std::span<const std::uint8_t> bytes);

// The first min(size, n) bytes as UTF-8, malformed sequences replaced.
std::string headText(std::span<const std::uint8_t> bytes, std::size_t n);

// The head of a file for sniffing: `headText` of the first `max` bytes with the first
// U+FEFF removed and leading white space trimmed.
std::string _head(std::span<const std::uint8_t> bytes, std::size_t max = 4096);

// White space as ECMAScript's \s sees it (line terminators included).
bool isJsSpace(char32_t c);
// U+000A, U+000D, U+2028, U+2029: the characters "." of a pattern does not match.
bool isLineTerminator(char32_t c);
// True when `s` holds a line terminator.
bool hasLineTerminator(std::string_view s);
// `s` without ECMAScript white space at either end.
std::string_view jsTrim(std::string_view s);
// `s` without the white space `puz::trimText` removes at its start.
std::string_view trimStart(std::string_view s);
// `s` without ECMAScript white space at its end.
std::string_view jsTrimEnd(std::string_view s);
// `s` without its ECMAScript white space anywhere.
std::string withoutJsSpace(std::string_view s);

// The lines of a text: CR, LF and CR LF each end one.
std::vector<std::string_view> splitLines(std::string_view text);
// The same lines one at a time, with no list of them: a text of nothing but line breaks
// has as many lines as bytes.
class LineCursor {
 public:
  explicit LineCursor(std::string_view text, std::size_t position = 0)
      : text_(text), position_(position) {}
  // The next line, or none after the last one.
  std::optional<std::string_view> next();
  // Where the next line starts; a cursor made with it reads on from here.
  std::size_t position() const { return position_; }

 private:
  std::string_view text_;
  std::size_t position_;
};

// A decimal integer: optional sign, then ASCII digits only; nothing else.
bool parseDecimal(std::string_view s, int& out);

// The standard numbering of a bare grid: a cell starts an across (down) word when the
// cell before it is a block, a bar or the edge and an open cell follows without a bar
// between. Numbers from 1 in reading order.
struct GridNumbers {
  std::vector<int> numbers;          // per cell, 0 for none
  std::vector<std::uint8_t> starts;  // per cell: 1 across, 2 down, 3 both
  std::vector<int> cellOf;           // number → cell (index 0 unused)
};
GridNumbers numberGrid(int width, int height, const std::vector<bool>& blocks,
                       const std::vector<bool>& barRight, const std::vector<bool>& barBelow);

// The Across Lite clue order of a numbered grid: (number, across?) pairs.
std::vector<std::pair<int, bool>> clueOrder(const GridNumbers& grid);

// Tags "<…>" of at most `maxUnits` UTF-16 units between the brackets replaced by
// `replacement` (removed by default).
std::string stripTags(std::string_view s, std::size_t maxUnits = 200,
                      std::string_view replacement = {});

// A clue as the page readers keep it: `stripTags(s, maxUnits, replacement)`, HTML
// entities decoded, cleaned to at most 500 characters. Most clues hold no tag and no
// entity; those steps run only where they find work.
std::string cleanClue(std::string_view s, std::size_t maxUnits, std::string_view replacement);

// True when a clue refers to a picture: "<img", or a name ending in .png, .jpg, .jpeg,
// .gif, .svg or .webp before a non-word character; letter case ignored.
bool mentionsPicture(std::string_view s);

// `writePuz` for a reader: input the .puz format cannot hold (more different rebus
// answers than it can address, a square of more than ten letters) is ReadProblem(why).
std::vector<std::uint8_t> writeOrRefuse(const PuzContent& content, Why why);

// Lenient field readers for decoded JSON: a text value, else the empty text.
std::string_view _str(const JsonValue& value);
// A finite number without a fraction (15 and 15.0 alike), clamped to ±1,000,000,000;
// anything else is ReadProblem(noSize).
int _int(const JsonValue& value);
// The same for a script literal (none when absent).
struct JsLiteral;
int _int(const JsLiteral* value);

// The calendar day of a year, month and day, counted on as a calendar does when the
// month or day lies outside its range (month 13 is January of the next year).
std::chrono::year_month_day dayOf(int year, int month, int day);

// A run of grid places written "a" or "a-b" (white space allowed around each): a to b,
// downwards when b < a, both in 1..max; empty for anything else.
struct NumberRange {
  int first = 0;  // 0 when empty
  int last = 0;

  bool empty() const { return first == 0; }
  int size() const { return empty() ? 0 : (last < first ? first - last : last - first) + 1; }
  // The k-th number of the run, k < size().
  int operator[](int k) const { return last < first ? first - k : first + k; }
};
NumberRange numberRange(std::string_view text, int max);

// Unicode general categories: a letter (L), a letter or a decimal, letter or other
// number (L, N).
bool isLetter(char32_t c);
bool isLetterOrDigit(char32_t c);

}  // namespace quillet::formats
