// TCA crossword JSON: a "data" object with the grid square by square ("gCells") and a
// clue list numbered by the grid's standard numbering.

#include <algorithm>
#include <map>

#include "formats/page_text.hpp"
#include "formats/text_formats.hpp"
#include "formats/unofficial_formats.hpp"
#include "puzzle/clean_text.hpp"

namespace quillet::unofficial_formats {

namespace {

constexpr std::size_t pageLimit = 4'194'304;
constexpr std::size_t maxClues = 800;

// "YYYY-MM-DD" exactly.
bool isDay(std::string_view s) {
  // The length test runs first, so every index read after it is inside the string. Only the shape
  // is tested: "2024-99-99" passes.
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (s[i] < '0' || s[i] > '9') return false;
  }
  return true;
}

}  // namespace

bool looksLikeTca(std::span<const std::uint8_t> bytes) {
  // The brace must be the very first byte; a page that starts with white space is not recognised.
  if (bytes.empty() || bytes.size() > pageLimit || bytes[0] != '{') return false;
  // Only the first 400 bytes are searched, so a page whose two keys both come later is not
  // recognised.
  const std::string_view head(reinterpret_cast<const char*>(bytes.data()),
                              std::min<std::size_t>(bytes.size(), 400));
  return head.find("\"metaData\"") != std::string_view::npos ||
         head.find("\"gCells\"") != std::string_view::npos;
}

std::vector<std::uint8_t> tcaToPuz(std::span<const std::uint8_t> bytes) {
  if (bytes.size() > pageLimit) throw ReadProblem(Why::notReadableCrossword);
  const auto document = JsonDocument::parse(_text(bytes), 2 * pageLimit);
  if (!document) throw ReadProblem(Why::notReadableCrossword);
  const JsonValue data = document->root()["data"];
  if (!data.isObject()) throw ReadProblem(Why::notReadableCrossword);
  const JsonValue cols = data["gridCol"];
  const JsonValue rows = data["gridRow"];
  if (!cols.isInt() || !rows.isInt()) throw ReadProblem(Why::noSize);
  // Clamping comes before the narrowing to int, where a huge value could wrap to a plausible size:
  // 4294967301 becomes 1000 here rather than 5. It also keeps width * height within int.
  const int width = static_cast<int>(std::clamp<std::int64_t>(cols.asInt(), -1, 1000));
  const int height = static_cast<int>(std::clamp<std::int64_t>(rows.asInt(), -1, 1000));
  formats::_checkSize(width, height);
  const auto n = static_cast<std::size_t>(width * height);

  const JsonValue cells = data["gCells"];
  // The count must match exactly, 225 squares for 15 × 15, because the loop uses one index for the
  // cells, circles and blocks alike.
  if (!cells.isArray() || cells.size() != n) throw ReadProblem(Why::gridWrongSize);
  PuzContent content{.width = width, .height = height};
  content.cells.resize(n);
  content.circles.assign(n, false);
  std::vector<bool> blocks(n);
  for (std::size_t i = 0; i < n; ++i) {
    const JsonValue cell = cells.at(i);
    if (!cell.isObject()) throw ReadProblem(Why::squareUnreadable);
    const JsonValue type = cell["cellType"];
    // A block keeps the empty answer and the false circle it was given above.
    if (type.str() == "disable" || type.str() == "block") {
      blocks[i] = true;
      continue;
    }
    content.circles[i] = type.str().find("circle") != std::string_view::npos;
    std::string answer = ipuz::asciiAnswer(formats::_str(cell["cellChar"]));
    // An answer may hold several characters, up to 8; a single open square without a usable answer
    // refuses the whole puzzle.
    if (answer.empty() || answer.size() > 8) throw ReadProblem(Why::squareWithoutAnswer);
    content.cells[i] = std::move(answer);
  }

  std::map<std::int64_t, std::string> across, down;
  const JsonValue clues = data["clues"];
  for (std::size_t k = 0; k < std::min(clues.size(), maxClues); ++k) {
    const JsonValue clue = clues.at(k);
    const JsonValue number = clue["clueNo"];
    // A malformed entry is skipped, which matters only if the grid needs its number. Any type
    // other than "across" counts as down, and a repeated number in one direction keeps the last
    // text.
    if (!clue.isObject() || !number.isInt()) continue;
    (clue["clueType"].str() == "across" ? across : down)[number.asInt()] =
        text_formats::_clueText(formats::_str(clue["text"]));
  }
  // The numbers come from the blocks alone, so the order of the clue list does not matter. Clues
  // are written in the order the grid asks for them; one it needs but cannot find refuses the
  // puzzle, and one it never asks for is dropped.
  const auto grid = formats::numberGrid(width, height, blocks, {}, {});
  for (const auto& [number, isAcross] : formats::clueOrder(grid)) {
    auto& table = isAcross ? across : down;
    auto it = table.find(number);
    if (it == table.end()) throw ReadProblem(Why::missingClue);
    content.clues.push_back(it->second);
  }

  const JsonValue meta = document->root()["metaData"];
  content.title = puz::cleanText(formats::_str(meta["title"]), 120);
  const std::string date = puz::cleanText(formats::_str(meta["date"]), 10);
  // The date is added only to a title the page supplied: "Daily" with "2024-05-01" gives "Daily,
  // 2024-05-01", while the fallback title stays bare.
  if (content.title.empty()) {
    content.title = "Crossword";
  } else if (isDay(date)) {
    content.title += ", " + date;
  }
  content.author = puz::cleanText(formats::_str(meta["author"]), 120);
  return formats::writeOrRefuse(content, Why::notReadableCrossword);
}

}  // namespace quillet::unofficial_formats
