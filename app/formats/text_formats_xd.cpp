// The xd reader: header lines, the grid, then clue lines and free notes.

#include <algorithm>
#include <map>

#include "formats/page_text.hpp"
#include "formats/text_formats.hpp"
#include "platform/text.hpp"
#include "puzzle/clean_text.hpp"
#include "puzzle/puz_writer.hpp"
#include "puzzle/read_problem.hpp"

namespace quillet::text_formats {

namespace {

using formats::isJsSpace;

bool isAsciiLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// A line of white space alone counts as blank, and blank lines are what part the header, grid and
// clues below.
bool blank(std::string_view line) {
  return formats::jsTrim(line).empty();
}

// "^\s*([A-Za-z][A-Za-z ]{0,30}):\s?(.*)$": the key (trimmed, lower-cased) and value.
bool headerLine(std::string_view line, std::string& key, std::string_view& value) {
  // The dot in the pattern stops at a line terminator, so a line that holds one anywhere is
  // refused before any scanning.
  if (formats::hasLineTerminator(line)) return false;
  std::size_t i = 0;
  while (i < line.size()) {
    std::size_t next = i;
    if (!isJsSpace(text::nextCodePoint(line, next))) break;
    i = next;
  }
  if (i >= line.size() || !isAsciiLetter(line[i])) return false;
  const std::size_t keyStart = i++;
  while (i < line.size() && (isAsciiLetter(line[i]) || line[i] == ' ')) ++i;
  // The run may hold 31 characters, the first letter and thirty more, counted before trimming.
  // "Title : X" gives a run of 6, "Title ", which is stored as "title".
  if (i - keyStart > 31 || i >= line.size() || line[i] != ':') return false;
  key.clear();
  for (char c : formats::jsTrim(line.substr(keyStart, i - keyStart))) {
    key.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  // The value is a view into `line`, not a copy, so the text behind it must outlive whatever keeps
  // the value.
  value = formats::jsTrim(line.substr(i + 1));
  return true;
}

// One clue line ("^([AD])(\d{1,3})\.\s?(.*?)(?:\s~\s(.*))?$" on the trimmed line).
struct XdClue {
  bool across = false;
  int number = 0;
  std::string_view text;
};

bool clueLine(std::string_view line, XdClue& clue) {
  if (line.size() < 3 || (line[0] != 'A' && line[0] != 'D')) return false;
  std::size_t i = 1;
  // At most three digits are read, which keeps the number at 999 or below. For "A1234." the loop
  // stops on the 4, which is no full stop, and the line is refused.
  int number = 0;
  while (i < line.size() && isDigit(line[i]) && i <= 3) number = number * 10 + (line[i++] - '0');
  if (i == 1 || i >= line.size() || line[i] != '.') return false;
  ++i;
  if (i < line.size()) {
    std::size_t next = i;
    if (isJsSpace(text::nextCodePoint(line, next))) i = next;
  }
  // The text runs to the first " ~ " (white space, tilde, white space) whose tail holds
  // no line terminator, else to the end; a line terminator before either ends the match.
  const std::string_view rest = line.substr(i);
  std::size_t end = rest.size();
  // The scan steps by whole code points. In "Feline ~ CAT" it reaches the space at 6, sees the
  // tilde at 7 and white space at 8, and sets `end` to 6, so the text is "Feline".
  for (std::size_t p = 0; p < rest.size();) {
    std::size_t q = p;
    const char32_t c = text::nextCodePoint(rest, q);
    if (isJsSpace(c) && q < rest.size() && rest[q] == '~' && q + 1 < rest.size()) {
      std::size_t r = q + 1;
      if (isJsSpace(text::nextCodePoint(rest, r)) && !formats::hasLineTerminator(rest.substr(r))) {
        end = p;
        break;
      }
    }
    // Tested only after the separator, so this same character may still serve as the white space
    // that opens one.
    if (formats::isLineTerminator(c)) return false;
    p = q;
  }
  // `clue` is written only on success, and its text is a view into the caller's line. What follows
  // the separator is dropped, since the letters come from the grid.
  clue = {line[0] == 'A', number, rest.substr(0, end)};
  return true;
}

// Every "(\S)=([^\s]+)" of the rebus header: key character → answer.
std::map<char32_t, std::string> rebusTable(std::string_view value) {
  std::map<char32_t, std::string> table;
  const std::u32string cps = text::codePoints(value);
  std::size_t i = 0;
  // A pair needs a key, "=" and at least one answer character, hence the two places of look-ahead.
  // "1=ONE 2=TWO" stores "ONE" under 1, resumes at the space, steps over it and then stores "TWO"
  // under 2.
  while (i + 2 < cps.size()) {
    if (!isJsSpace(cps[i]) && cps[i + 1] == U'=' && !isJsSpace(cps[i + 2])) {
      std::size_t end = i + 2;
      while (end < cps.size() && !isJsSpace(cps[end])) ++end;
      std::string answer =
          ipuz::asciiAnswer(text::toUtf8(std::u32string_view(cps).substr(i + 2, end - i - 2)));
      if (answer.empty()) throw ReadProblem(Why::rebusUnreadable);
      // A key given twice keeps its later answer.
      table[cps[i]] = std::move(answer);
      // Scanning resumes after the whole answer, so an "=" inside an answer can't begin another
      // pair.
      i = end;
    } else {
      ++i;
    }
  }
  return table;
}

// "##" followed by white space: a section heading of the sectioned xd form.
bool sectionHeading(std::string_view row) {
  // A grid row may itself start with two blocks, as "##CAT" does, so the third character decides.
  return row.size() > 2 && row.starts_with("##") && (row[2] == ' ' || row[2] == '\t');
}

std::string lowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

std::vector<std::uint8_t> xdToPuz(std::span<const std::uint8_t> bytes) {
  // `decoded` owns the text. The header values, grid rows and note lines below are views into it,
  // so it must stay alive and unchanged until the puzzle is written.
  const std::string decoded = _decode(bytes);
  // The lines one at a time, each without white space at its end: `line` is the one
  // being looked at, none past the last.
  formats::LineCursor lines(decoded);
  std::optional<std::string_view> line;
  auto advance = [&] {
    line = lines.next();
    if (line) line = formats::jsTrimEnd(*line);
  };
  advance();

  while (line && blank(*line)) advance();
  std::map<std::string, std::string_view> header;
  std::string key;
  std::string_view value;
  // The header ends at a blank line or at the first line without the header's form, which is then
  // looked at as a grid row. A repeated key keeps its last value.
  while (line && !blank(*line) && headerLine(*line, key, value)) {
    header[key] = value;
    advance();
  }
  while (line && blank(*line)) advance();
  std::vector<std::string_view> rows;
  XdClue clue;
  // A grid of more rows than any playable one is refused below whatever follows them.
  while (line && !blank(*line) && rows.size() <= 60) {
    const std::string_view row = formats::jsTrim(*line);
    // A clue line ends the grid even with no blank line between them. `line` isn't advanced here,
    // so the clue loop below reads the same line again.
    if (clueLine(row, clue)) break;
    // A "## Grid" heading of the sectioned form is no grid row (no row holds a space):
    // the reader names the line it cannot read rather than a grid it never saw.
    if (sectionHeading(row)) throw ReadProblem(Why::lineUnreadable, {puz::cleanText(row, 40)});
    rows.push_back(row);
    advance();
  }
  if (rows.empty()) throw ReadProblem(Why::xdNoGrid);

  // Both sizes are capped before the cast to int. The width counts code points, not bytes, to
  // agree with the decoded rows below.
  const int width = static_cast<int>(std::min<std::size_t>(text::codePointCount(rows[0]), 1000));
  const int height = static_cast<int>(std::min<std::size_t>(rows.size(), 1000));
  formats::_checkSize(width, height);
  std::vector<std::u32string> grid;
  grid.reserve(rows.size());
  for (auto row : rows) grid.push_back(text::codePoints(row));
  // Once each row is as long as the first, `grid[r][c]` stays in range for every column up to the
  // width.
  for (const auto& row : grid) {
    if (row.size() != grid[0].size()) throw ReadProblem(Why::rowsNotSameLength);
  }

  auto headerValue = [&](const char* name) {
    auto it = header.find(name);
    return it == header.end() ? std::string_view{} : it->second;
  };
  const auto rebus = rebusTable(headerValue("rebus"));
  const bool shading = lowerAscii(headerValue("special")).find("shade") != std::string::npos;

  const auto n = static_cast<std::size_t>(width * height);
  PuzContent content{.width = width, .height = height};
  content.cells.resize(n);
  content.circles.assign(n, false);
  std::vector<bool> blocks(n, false);
  std::map<int, std::uint32_t> shades;
  for (int r = 0; r < height; ++r) {
    for (int c = 0; c < width; ++c) {
      const char32_t ch = grid[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
      const auto i = static_cast<std::size_t>(r * width + c);
      // The order of these tests matters. A block wins over a rebus key "#", and a rebus key wins
      // over the plain reading of a letter or digit, so with "1=ONE" the square 1 holds "ONE".
      if (ch == U'#') {
        blocks[i] = true;
      } else if (auto it = rebus.find(ch); it != rebus.end()) {
        content.cells[i] = it->second;
      } else if ((ch >= U'A' && ch <= U'Z') || (ch >= U'0' && ch <= U'9')) {
        content.cells[i] = std::string(1, static_cast<char>(ch));
      } else if (ch >= U'a' && ch <= U'z') {
        content.cells[i] = std::string(1, static_cast<char>(ch - U'a' + U'A'));
        // A lower-case letter that is no rebus key marks a special square: shaded if the "special"
        // header contains "shade", circled otherwise.
        if (shading) {
          shades[static_cast<int>(i)] = 0xD8D8D8;
        } else {
          content.circles[i] = true;
        }
      } else {
        std::string character;
        text::appendUtf8(character, ch);
        throw ReadProblem(Why::squareCharUnreadable, {character});
      }
    }
  }

  std::map<int, std::string> across;
  std::map<int, std::string> down;
  std::vector<std::string_view> noteLines;
  bool seen = false;
  bool notes = false;
  std::size_t read = 0;
  for (; line; advance()) {
    if (blank(*line)) continue;
    const std::string_view trimmed = formats::jsTrim(*line);
    // After the first note line, clue lines are no longer recognised, so a note that looks like
    // "A1. ..." stays a note.
    if (!notes && clueLine(trimmed, clue)) {
      auto& table = clue.across ? across : down;
      // `emplace` leaves an existing entry alone and reports false, which is how a second clue
      // with the same number and direction is caught.
      if (!table.emplace(clue.number, _clueText(clue.text)).second) {
        throw ReadProblem(Why::xdClueTwice,
                          {(clue.across ? "A" : "D") + std::to_string(clue.number)});
      }
      ++read;
    } else if (!seen) {
      // The first line after the grid that isn't blank must be a clue. Later lines that are no
      // clue start the notes instead.
      throw ReadProblem(Why::lineUnreadable, {puz::cleanText(trimmed, 40)});
    } else {
      notes = true;
      noteLines.push_back(trimmed);
    }
    seen = true;
  }

  // Numbers are worked out from the blocks alone, and the clues of the file must then fit them.
  const auto numbers = formats::numberGrid(width, height, blocks, {}, {});
  for (const auto& [number, isAcross] : formats::clueOrder(numbers)) {
    auto& table = isAcross ? across : down;
    auto it = table.find(number);
    if (it == table.end()) {
      throw ReadProblem(Why::xdClueMissing, {(isAcross ? "A" : "D") + std::to_string(number)});
    }
    content.clues.push_back(std::move(it->second));
  }
  // By now each word of the grid has found its clue, so a difference in count means clues without
  // a word: 76 words and 77 clues read are refused here.
  if (content.clues.size() != read) throw ReadProblem(Why::someCluesDontMatchGrid);

  std::string author = puz::cleanText(headerValue("author"), 120);
  if (!headerValue("editor").empty()) {
    // With author "X" and editor "Y" the field becomes "X, ed. Y", and without an author just "ed.
    // Y". The joined text is cut to 120 again below.
    std::string editor = "ed. " + puz::cleanText(headerValue("editor"), 80);
    author = author.empty() ? editor : author + ", " + editor;
  }
  content.author = puz::cleanText(author, 120);
  content.title = puz::cleanText(headerValue("title"), 120);
  content.copyright = puz::cleanText(headerValue("copyright"), 200);
  // Notes from the header come first, then the free lines, one to a line.
  std::string notesText(headerValue("notes"));
  for (auto line : noteLines) {
    if (!notesText.empty()) notesText.push_back('\n');
    notesText.append(line);
  }
  content.notes = puz::cleanText(notesText, 4000, true);
  if (!shades.empty()) content.extras = GridExtras{.shades = std::move(shades)};
  return ipuz::writePuz(content);
}

}  // namespace quillet::text_formats
