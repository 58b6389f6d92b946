// BrainsOnly puzzle files (a line-oriented text that starts with "ARCHIVE") and the
// monthly indexes that name one puzzle file per day.

#include <glib.h>

#include <algorithm>

#include "formats/page_text.hpp"
#include "formats/text_formats.hpp"
#include "formats/unofficial_formats.hpp"
#include "platform/text.hpp"
#include "puzzle/clean_text.hpp"

namespace quillet::unofficial_formats {

namespace {

constexpr std::size_t pageLimit = 4'194'304;
constexpr std::uint32_t shadeColour = 0xD8D8D8;

bool isAlnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

struct Square {
  std::optional<std::string> answer;  // none for a block
  bool circled = false;
  bool shaded = false;
};

// The squares of one grid row, or none when the row holds anything else.
std::optional<std::vector<Square>> rowSquares(std::string_view row) {
  // Each pass of the loop reads one square. "A%B,C#^d" gives four: "A", a circled "BC", a block
  // and a shaded "D".
  std::vector<Square> squares;
  std::size_t i = 0;
  while (i < row.size()) {
    Square square;
    if (row[i] == '#') {
      ++i;
      squares.push_back(square);
      continue;
    }
    // Marks may come in either order and may repeat, but a letter or digit must follow them: "%#"
    // makes the whole row unreadable.
    for (; i < row.size() && (row[i] == '%' || row[i] == '^'); ++i) {
      (row[i] == '%' ? square.circled : square.shaded) = true;
    }
    if (i >= row.size() || !isAlnum(row[i])) return std::nullopt;
    std::string answer(1, row[i++]);
    // A comma joins another character to the square only if a letter or digit follows it. A comma
    // left over is met by the next pass, which refuses the row.
    while (i + 1 < row.size() && row[i] == ',' && isAlnum(row[i + 1])) {
      answer += row[i + 1];
      i += 2;
    }
    for (char& c : answer) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
    square.answer = std::move(answer);
    squares.push_back(std::move(square));
  }
  return squares;
}

bool isFiller(std::string_view row) {
  return !row.empty() && row.find_first_not_of('.') == std::string_view::npos;
}

// The title line without a leading date written d/m/yy … dd/mm/yyyy and the space after.
std::string_view withoutDate(std::string_view s) {
  // Until a full date has been read, every exit returns the line untouched, so "1/2 Price" keeps
  // its start: after the 2 comes a space, not a second slash.
  std::size_t i = 0;
  // Takes up to `most` digits and succeeds if there were at least `least`; `i` moves past them
  // either way.
  auto digits = [&](std::size_t least, std::size_t most) {
    std::size_t k = 0;
    while (k < most && i < s.size() && isDigit(s[i])) ++i, ++k;
    return k >= least;
  };
  if (!digits(1, 2) || i >= s.size() || s[i++] != '/') return s;
  if (!digits(1, 2) || i >= s.size() || s[i++] != '/') return s;
  if (!digits(2, 4)) return s;
  std::string_view rest = s.substr(i);
  while (!rest.empty()) {
    std::size_t next = 0;
    if (!formats::isJsSpace(text::nextCodePoint(rest, next))) break;
    rest.remove_prefix(next);
  }
  return rest;
}

}  // namespace

bool looksLikeBrainsOnly(std::span<const std::uint8_t> bytes) {
  // A cut at 16 bytes can split a UTF-8 character. Read as Latin-1, any byte is valid, and
  // "ARCHIVE" reads the same in both.
  const std::string head = text::latin1ToUtf8(bytes.first(std::min<std::size_t>(bytes.size(), 16)));
  return formats::jsTrim(head).starts_with("ARCHIVE");
}

std::vector<std::uint8_t> brainsOnlyToPuz(std::span<const std::uint8_t> bytes) {
  const std::string text = _text(bytes);
  // Lines are read as they are needed, trimmed: a file can hold millions of them.
  formats::LineCursor lines(text);
  auto next = [&]() -> std::optional<std::string_view> {
    const auto line = lines.next();
    return line ? std::optional(formats::jsTrim(*line)) : std::nullopt;
  };
  // Moves past blank lines to the next line that holds something.
  auto skipBlank = [&] {
    // The position is noted before each read. Once a line with content turns up, the cursor is set
    // back to that position, so the following `next()` returns this line again. At the end of the
    // text the cursor simply stays there.
    for (std::size_t at = lines.position();; at = lines.position()) {
      const auto line = next();
      if (!line) return;
      if (!line->empty()) {
        lines = formats::LineCursor(text, at);
        return;
      }
    }
  };
  // The very first line must be this word. No blank lines are skipped before it, and having no
  // line at all compares as different too.
  if (next() != "ARCHIVE") throw ReadProblem(Why::notBrainsOnly);

  std::vector<std::string_view> header;
  // Seven lines with content are taken: index 1 is the title, 2 the author, 3 and 4 the width and
  // height, 5 and 6 the numbers of across and down clues.
  while (header.size() < 7) {
    skipBlank();
    const auto line = next();
    if (!line) throw ReadProblem(Why::puzzleFileCutShort);
    header.push_back(*line);
  }
  int width = 0, height = 0, acrossCount = 0, downCount = 0;
  if (!formats::parseDecimal(header[3], width) || !formats::parseDecimal(header[4], height) ||
      !formats::parseDecimal(header[5], acrossCount) ||
      !formats::parseDecimal(header[6], downCount)) {
    throw ReadProblem(Why::puzzleFileUnreadable);
  }
  formats::_checkSize(width, height);

  skipBlank();
  std::vector<std::string_view> rows;
  // Only blank lines before the grid are skipped. One inside it counts as a row, and fails the
  // width check below because it holds no squares.
  while (rows.size() < static_cast<std::size_t>(height)) {
    const auto line = next();
    if (!line) throw ReadProblem(Why::puzzleFileCutShort);
    rows.push_back(*line);
  }
  // Rows of dots at the bottom are padding and are dropped, down to two rows at the least: a
  // height of 15 whose last two rows are dots leaves 13. From here on `kept` is the real height,
  // for the squares as for the numbering.
  std::size_t kept = static_cast<std::size_t>(height);
  while (kept > 2 && isFiller(rows[kept - 1])) --kept;

  const auto n = kept * static_cast<std::size_t>(width);
  PuzContent content{.width = width, .height = static_cast<int>(kept)};
  content.cells.resize(n);
  content.circles.assign(n, false);
  std::vector<bool> blocks(n);
  GridExtras extras;
  for (std::size_t r = 0; r < kept; ++r) {
    auto squares = rowSquares(rows[r]);
    if (!squares) throw ReadProblem(Why::gridHoldsUnreadableSquare);
    if (squares->size() != static_cast<std::size_t>(width)) {
      throw ReadProblem(Why::rowsDontMatchWidth);
    }
    for (std::size_t c = 0; c < squares->size(); ++c) {
      Square& square = (*squares)[c];
      const std::size_t i = r * static_cast<std::size_t>(width) + c;
      // A square without an answer is a block, and the numbering below depends on these flags.
      blocks[i] = !square.answer;
      content.circles[i] = square.circled;
      if (square.shaded) extras.shades[static_cast<int>(i)] = shadeColour;
      content.cells[i] = std::move(square.answer);
    }
  }

  // The clue lines are found first and converted once they are known to fit the grid,
  // so a count far beyond the grid's words costs nothing but the walk over the text.
  auto clueLines = [&](int count) {
    // Walks over `count` lines, blank ones included, and returns a second cursor at the first of
    // them. `lines` itself ends up after the block, ready for the next call.
    skipBlank();
    const std::size_t first = lines.position();
    for (int k = 0; k < count; ++k) {
      if (!lines.next()) throw ReadProblem(Why::puzzleFileMissingClues);
    }
    return formats::LineCursor(text, first);
  };
  // The across clues stand first in the file, so this call must come before the one for the down
  // clues.
  formats::LineCursor across = clueLines(acrossCount);
  formats::LineCursor down = clueLines(downCount);

  const auto grid = formats::numberGrid(width, static_cast<int>(kept), blocks, {}, {});
  const auto order = formats::clueOrder(grid);
  const auto acrossWords =
      std::count_if(order.begin(), order.end(), [](const auto& w) { return w.second; });
  // Both directions must agree, not just the total: a grid of 21 across and 19 down words is
  // refused if the header says 20 and 20.
  if (acrossWords != acrossCount || static_cast<int>(order.size() - acrossWords) != downCount) {
    throw ReadProblem(Why::theCluesDontMatchGrid);
  }
  // Clues carry no number that is checked here; each word takes the next line of its own
  // direction. The counts compared above ensure that both cursors still have a line, so the result
  // of `next()` can be dereferenced.
  for (const auto& word : order) {
    content.clues.push_back(
        text_formats::_clueText(formats::jsTrim(*(word.second ? across : down).next())));
  }

  content.title = puz::cleanText(withoutDate(header[1]), 120);
  content.author = puz::cleanText(header[2], 120);
  // Extras are attached only if at least one square is shaded.
  if (!extras.shades.empty()) content.extras = std::move(extras);
  return formats::writeOrRefuse(content, Why::gridHoldsUnreadableSquare);
}

std::vector<DatedLink> parseMonthIndex(std::span<const std::uint8_t> bytes, std::string_view host,
                                       std::string_view scheme, std::chrono::year_month_day day) {
  using namespace std::chrono;
  // Checked before `_text`, which would report the same excess with a different reason.
  if (bytes.size() > pageLimit) throw ReadProblem(Why::notPuzzleList);
  const auto document = JsonDocument::parse(_text(bytes), 2 * pageLimit);
  if (!document || !document->root().isArray()) throw ReadProblem(Why::notPuzzleList);
  const JsonValue list = document->root();
  const sys_days limit{day};
  std::vector<std::pair<sys_days, std::string>> found;
  // The limit counts list positions, so entries skipped below use it up as well.
  for (std::size_t k = 0; k < std::min<std::size_t>(list.size(), 62); ++k) {
    const JsonValue item = list.at(k);
    const std::string_view date = item["date"].str();
    const JsonValue link = item["feedUrl"];
    if (!item["date"].isString() || !link.isString()) continue;
    // The fixed length and the two dashes make the substrings below fall exactly on year, month
    // and day.
    if (date.size() != 10 || date[4] != '-' || date[7] != '-') continue;
    int y = 0, m = 0, d = 0;
    const auto digitsOnly = [](std::string_view s) {
      return std::all_of(s.begin(), s.end(), isDigit);
    };
    // Only plain digits pass, so signs and spaces are refused and the results of `parseDecimal`
    // need no check.
    if (!digitsOnly(date.substr(0, 4)) || !digitsOnly(date.substr(5, 2)) ||
        !digitsOnly(date.substr(8, 2))) {
      continue;
    }
    formats::parseDecimal(date.substr(0, 4), y);
    formats::parseDecimal(date.substr(5, 2), m);
    // Month and day are added to the first of January as offsets. Month 13 becomes January of the
    // next year, day 31 of a 30-day month becomes the first of the next, and day 00 the last day
    // of the month before.
    formats::parseDecimal(date.substr(8, 2), d);
    // Days and months beyond their range roll over, as a calendar date built from them does.
    const sys_days when =
        sys_days{year_month_day{year{y}, January, std::chrono::day{1}} + months{m - 1}} +
        days{d - 1};
    if (when > limit) continue;
    // GLib needs a zero-terminated string, which a view doesn't promise.
    const std::string url(link.str());
    GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
    if (!uri) continue;
    const char* uriScheme = g_uri_get_scheme(uri);
    const char* uriHost = g_uri_get_host(uri);
    // Case is ignored, as is usual for schemes and hosts, but the host must match in full, so a
    // subdomain is a different host. Both pointers belong to `uri`, so the comparison has to
    // finish before the unref.
    const bool same = uriScheme && uriHost &&
                      g_ascii_strcasecmp(uriScheme, std::string(scheme).c_str()) == 0 &&
                      g_ascii_strcasecmp(uriHost, std::string(host).c_str()) == 0;
    g_uri_unref(uri);
    if (same) found.emplace_back(when, url);
  }
  // The stable sort keeps links of the same day in the order of the list.
  std::stable_sort(found.begin(), found.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<DatedLink> out;
  for (auto& [when, url] : found) out.push_back({year_month_day{when}, std::move(url)});
  return out;
}

}  // namespace quillet::unofficial_formats
