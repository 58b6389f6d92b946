// Gioca Cruciverba pages: every letter square an `input` element with its row, column
// and answer in data- attributes, the clues one JSON array in a data-clues attribute.

#include <cstdint>

#include "formats/grid_pages.hpp"
#include "formats/intl_formats.hpp"
#include "formats/page_scan.hpp"
#include "platform/json_in.hpp"
#include "puzzle/clean_text.hpp"
#include "puzzle/ipuz.hpp"

namespace quillet::intl_formats {

namespace {

namespace scan = formats::scan;

constexpr std::size_t pageLimit = 4'194'304;
// One more than the 60 by 60 squares that can be stored. Every complete input tag counts,
// including those that are not grid squares.
constexpr std::size_t maxInputs = 3601;

// The value of the first data-clues="[…]" (no double quote inside), or none.
std::optional<std::string_view> _gcClues(std::string_view s) {
  constexpr std::string_view name = "data-clues=\"";
  // Occurrences whose value is not bracketed are passed over, so an earlier data-clues attribute
  // with other content does not hide the real one.
  for (std::size_t i = s.find(name); i != std::string_view::npos; i = s.find(name, i + 1)) {
    const std::size_t from = i + name.size();
    const std::size_t close = s.find('"', from);
    if (close == std::string_view::npos) return std::nullopt;
    const std::string_view value = s.substr(from, close - from);
    if (value.size() >= 2 && value.front() == '[' && value.back() == ']') return value;
  }
  return std::nullopt;
}

// The first `name="value"` of a tag whose value has at most 40 characters.
std::optional<std::string_view> dataAttr(std::string_view tag, std::string_view name) {
  for (std::size_t i = tag.find(name); i != std::string_view::npos; i = tag.find(name, i + 1)) {
    const std::size_t q = i + name.size();
    // Requires the equals sign and quote straight after the name, so a search for "data-col" does
    // not stop at "data-cols".
    if (!scan::at(tag, q, "=\"")) continue;
    const std::size_t close = tag.find('"', q + 2);
    if (close == std::string_view::npos) return std::nullopt;
    const std::string_view value = tag.substr(q + 2, close - q - 2);
    if (text::utf16Length(value) <= 40) return value;
  }
  return std::nullopt;
}

// The first "--cols", optional white space, ":", optional white space and 1 to 3 digits.
int declaredColumns(std::string_view s) {
  for (std::size_t i = s.find("--cols"); i != std::string_view::npos; i = s.find("--cols", i + 1)) {
    // Skips the six characters of "--cols"; in "--cols: 13" the colon and the space are then
    // stepped over and 13 is returned. With no such text the result is 0, and the width comes from
    // the squares alone.
    std::size_t k = scan::space(s, i + 6);
    if (!scan::at(s, k, ":")) continue;
    k = scan::space(s, k + 1);
    const auto end = scan::digits(s, k, 3);
    if (!end) continue;
    int value = 0;
    formats::parseDecimal(s.substr(k, *end - k), value);
    return value;
  }
  return 0;
}

bool isPictureKey(std::string_view name) {
  std::string lower(name);
  for (char& c : lower) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
  // Looks for the word anywhere in the key, ignoring ASCII case, so "clueImage" counts as well as
  // "image".
  for (std::string_view word : {"image", "img", "picture", "photo"}) {
    if (lower.find(word) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

bool looksLikeGiocaCruciverba(std::span<const std::uint8_t> bytes) {
  // A first byte of "{" means JSON rather than a page, and is turned away before the text is
  // decoded and searched.
  if (bytes.empty() || bytes.size() > pageLimit || bytes[0] == '{') return false;
  const std::string text = formats::headText(bytes, bytes.size());
  return _gcClues(text) && text.find("crossword-cell") != std::string::npos &&
         text.find("data-answer") != std::string::npos;
}

// Reads the clue list first, then the letter squares in page order, then lays the letters out in a
// grid and checks every clue entry against it. The grid's size is known only after the last input
// has been read, which is why answers are kept by row and column until then.
std::vector<std::uint8_t> giocaCruciverbaToPuz(std::span<const std::uint8_t> bytes,
                                               std::string_view lang) {
  const std::string text = formats::_text(bytes);
  const auto cluesText = _gcClues(text);
  if (!cluesText) throw ReadProblem(Why::noCrosswordOnPage);
  // The entities are decoded only after the attribute has been cut out. Decoding the page first
  // would turn the escaped quotes of the JSON into real ones and end the value at the first of
  // them.
  const auto document = JsonDocument::parse(ipuz::htmlEntities(*cluesText), 2 * pageLimit);
  if (!document) throw ReadProblem(Why::puzzleFileUnreadable);
  const JsonValue clues = document->root();
  if (!clues.isArray() || clues.size() == 0) throw ReadProblem(Why::noClues);

  scan::Page page(text);
  // The answer of each square read, by row and column (60 of each at most): the place of
  // the square's answer in `answers`, -1 for none.
  std::vector<std::int16_t> squareAt(60 * 60, -1);
  std::vector<std::string> answers;
  // The declared column count is a minimum: it can leave unset columns on the right, and squares
  // further right still widen the grid. The height has no such declaration and comes from the rows
  // alone.
  int width = declaredColumns(text);
  int height = 0;
  std::size_t inputs = 0;
  for (std::size_t i = text.find("<input"); i != std::string::npos && inputs < maxInputs;) {
    const auto gt = page.tagEnd(i + 6, 600);
    if (!gt) {
      // No end was found for this tag, so the search resumes just after its "<" and the tag is not
      // counted.
      i = text.find("<input", i + 1);
      continue;
    }
    ++inputs;
    const std::string_view tag = std::string_view(text).substr(i + 6, *gt - i - 6);
    i = text.find("<input", *gt + 1);
    if (tag.find("crossword-cell") == std::string_view::npos) continue;
    int row = -1, col = -1;
    // Both must be 0 to 59, which keeps row * 60 + col below the 3600 places of squareAt.
    const auto rowText = dataAttr(tag, "data-row");
    const auto colText = dataAttr(tag, "data-col");
    if (!rowText || !colText || !formats::parseDecimal(formats::jsTrim(*rowText), row) ||
        !formats::parseDecimal(formats::jsTrim(*colText), col) || row < 0 || col < 0 || row >= 60 ||
        col >= 60) {
      throw ReadProblem(Why::gridHoldsUnreadableSquare);
    }
    // A missing data-answer is read as empty text and so ends in the same refusal as an empty one.
    std::string answer =
        ipuz::answerLetters(ipuz::htmlEntities(dataAttr(tag, "data-answer").value_or("")));
    if (answer.empty()) throw ReadProblem(Why::emptyAnswerSquare);
    std::int16_t& at = squareAt[static_cast<std::size_t>(row * 60 + col)];
    // When two inputs name the same square, the later answer replaces the earlier and keeps its
    // place, so each place in `answers` belongs to one square.
    if (at < 0) {
      at = static_cast<std::int16_t>(answers.size());
      answers.push_back(std::move(answer));
    } else {
      answers[static_cast<std::size_t>(at)] = std::move(answer);
    }
    width = std::max(width, col + 1);
    height = std::max(height, row + 1);
  }
  if (answers.empty()) throw ReadProblem(Why::noGrid);
  formats::_checkSize(width, height);
  std::vector<std::optional<std::string>> cells(static_cast<std::size_t>(width * height));
  for (int row = 0; row < height; ++row) {
    for (int col = 0; col < width; ++col) {
      const std::int16_t at = squareAt[static_cast<std::size_t>(row * 60 + col)];
      if (at >= 0) {
        // Moving is fine because no two squares share a place in `answers`. Squares that no input
        // named stay unset.
        cells[static_cast<std::size_t>(row * width + col)] =
            std::move(answers[static_cast<std::size_t>(at)]);
      }
    }
  }

  std::vector<grid_pages::Word> words;
  // Each square can start one across and one down word at most, so entries past twice the number
  // of squares are not read.
  const auto most = static_cast<std::size_t>(2 * width * height);
  for (std::size_t k = 0; k < std::min(clues.size(), most); ++k) {
    const JsonValue entry = clues.at(k);
    if (!entry.isObject()) throw ReadProblem(Why::unreadableEntry);
    const std::string_view t = formats::_str(entry["t"]);
    // An entry is refused when its text mentions a picture or when a picture key carries a value.
    // Null and the empty string count as no value, so "image": "" passes.
    bool picture = formats::mentionsPicture(t);
    for (std::size_t m = 0; m < entry.size() && !picture; ++m) {
      const JsonValue value = entry.valueAt(m);
      picture = isPictureKey(entry.nameAt(m)) && !value.isNull() &&
                !(value.isString() && value.str().empty());
    }
    if (picture) throw ReadProblem(Why::pictureClues);
    grid_pages::Word word{.clue = grid_pages::_pageClue(t)};
    if (word.clue.empty()) throw ReadProblem(Why::pictureClues);
    const std::string_view d = entry["d"].str();
    const JsonValue r = entry["r"], c = entry["c"], len = entry["len"];
    if ((d != "a" && d != "d") || !entry["d"].isString() || !r.isInt() || !c.isInt() ||
        !len.isInt()) {
      throw ReadProblem(Why::unreadableEntry);
    }
    if (len.asInt() < 2) throw ReadProblem(Why::theCluesDontMatchGrid);
    word.across = d == "a";
    // Every square of the word must exist and hold a letter. An absurd length does no harm to the
    // running time, since the walk throws at the first square outside the grid; once it finishes,
    // start and length are known to fit an int. With width 10, d "a", r 2, c 3 and len 4 cover
    // columns 3 to 6 of row 2, and the start is 23.
    for (std::int64_t s = 0; s < len.asInt(); ++s) {
      const std::int64_t y = r.asInt() + (word.across ? 0 : s);
      const std::int64_t x = c.asInt() + (word.across ? s : 0);
      if (y < 0 || x < 0 || y >= height || x >= width ||
          !cells[static_cast<std::size_t>(y * width + x)]) {
        throw ReadProblem(Why::entryOffGrid);
      }
    }
    word.length = static_cast<int>(len.asInt());
    // The number is optional. It is clamped before it is narrowed to int, so a huge value does not
    // wrap into a plausible one.
    if (entry["n"].isInt()) {
      word.number = static_cast<int>(std::clamp<std::int64_t>(entry["n"].asInt(), -99999, 99999));
    }
    word.start = static_cast<int>(r.asInt() * width + c.asInt());
    words.push_back(std::move(word));
  }
  // The first level heading serves as the title; a page without one gets an empty title rather
  // than a refusal.
  const auto heading = scan::elementText(page, "h1", 300);
  const std::string title =
      heading ? std::string(puz::trimText(ipuz::htmlEntities(*heading))) : std::string();
  return grid_pages::_wordsToPuz(width, height, cells, words, lang, title);
}

}  // namespace quillet::intl_formats
