// Przekrój pages: the crossword component carries the puzzle as HTML-escaped JSON in
// its data-json attribute; the grid is built from the answers, every square that no
// answer covers being a block.

#include <map>

#include "formats/intl_formats.hpp"
#include "formats/page_scan.hpp"
#include "formats/text_formats.hpp"
#include "platform/json_in.hpp"
#include "puzzle/clean_text.hpp"
#include "puzzle/ipuz.hpp"
#include "puzzle/puz_writer.hpp"

namespace quillet::intl_formats {

namespace {

namespace scan = formats::scan;

// Cuts the component's JSON out of the page, writes the answers into an empty grid, and then reads
// the entries back from the runs of letters to put the clues in order. The clues map, keyed by
// direction and first square, links the two passes: each run must find its clue and no clue may be
// left over. Block and picture lists in the JSON are compared with the finished grid and add
// nothing to it. Recognition uses the same componentJson search as conversion, while the title
// comes from the page around the component.
constexpr std::size_t pageLimit = 4'194'304;
// Image entries beyond this count are not looked at.
constexpr std::size_t maxPictures = 50;

// `name`, optional white space, "=", optional white space and a quote at `i`: the
// position of the quote, or none.
std::optional<std::size_t> attributeQuote(std::string_view s, std::size_t i,
                                          std::string_view name) {
  // There is no searching here: `i` must already stand on the first letter of the name.
  if (!scan::at(s, i, name)) return std::nullopt;
  std::size_t k = scan::space(s, i + name.size());
  if (!scan::at(s, k, "=")) return std::nullopt;
  k = scan::space(s, k + 1);
  if (k >= s.size() || (s[k] != '"' && s[k] != '\'')) return std::nullopt;
  return k;
}

// The quoted data-json value ("{…") of the first Crossword component: data-comp equal to
// "Crossword", then within 400 characters other than ">" a data-json attribute.
std::optional<std::string_view> componentJson(scan::Page& page) {
  // The result is a slice of this view, not a copy, so the page text must outlive it.
  const std::string_view s = page.text();
  // Declared outside the loop because it is handed on from one firstInTag call to the next.
  std::size_t checked = 0;
  // Whether a value in that quote ever closes again (once not, never later either).
  bool unclosed[2] = {false, false};
  auto jsonValue = [&](std::size_t j) -> std::optional<std::string_view> {
    const auto q = attributeQuote(s, j, "data-json");
    // Slot 1 of unclosed is for double quotes and slot 0 for single ones. After one failed search
    // to the end of the page, the flag spares further searches for that quote.
    if (!q || !scan::at(s, *q + 1, "{") || unclosed[s[*q] == '"']) return std::nullopt;
    // The value ends at the next quote of the same kind. Such quotes inside the JSON have to be
    // written as entities, which is why the caller decodes entities after cutting the value out,
    // not before.
    const std::size_t close = s.find(s[*q], *q + 1);
    if (close == std::string_view::npos) {
      unclosed[s[*q] == '"'] = true;
      return std::nullopt;
    }
    return s.substr(*q + 1, close - *q - 1);
  };
  for (std::size_t i = s.find("data-comp"); i != std::string_view::npos;
       i = s.find("data-comp", i + 1)) {
    const auto q = attributeQuote(s, i, "data-comp");
    // "Crossword" has 9 letters, so the closing quote must stand 10 places after the opening one.
    // This refuses longer names such as "CrosswordList".
    if (!q || !scan::at(s, *q + 1, "Crossword") || *q + 10 >= s.size() || s[*q + 10] != s[*q]) {
      continue;
    }
    if (auto found = page.firstInTag(*q + 11, 400, "data-json", checked, jsonValue)) return found;
  }
  return std::nullopt;
}

// An integer, or a text holding one after trimming; none for anything else.
std::optional<std::int64_t> lenient(const JsonValue& v) {
  if (v.isInt()) return v.asInt();
  if (!v.isString()) return std::nullopt;
  // Texts are read as an int, so " 7 " gives 7, while JSON integers keep their 64 bits.
  int value = 0;
  if (!formats::parseDecimal(formats::jsTrim(v.str()), value)) return std::nullopt;
  return value;
}

// Matches the words anywhere in the name, so "questionImage" counts as a picture key too.
bool isPictureKey(std::string_view name) {
  std::string lower(name);
  for (char& c : lower) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
  for (std::string_view word : {"image", "picture", "photo", "img"}) {
    if (lower.find(word) != std::string::npos) return true;
  }
  return false;
}

// `title` without a trailing " - Przekrój" (a hyphen, an en dash or a bar before the
// name, the accent optional, any letter case, optionally a domain ending).
std::string_view withoutPublisher(std::string_view title) {
  std::string_view t = formats::jsTrimEnd(title);
  // Compares the last bytes of t, lower-cased, so the suffix passed in must itself be lower-case.
  auto endsWithFolded = [&](std::string_view lowerSuffix) {
    if (t.size() < lowerSuffix.size()) return false;
    return text::toLower(t.substr(t.size() - lowerSuffix.size())) == lowerSuffix;
  };
  // At most one domain ending comes off, and it has to go first because it hides the name: "Lato |
  // Przekroj.pl" ends as "Lato".
  for (std::string_view ending : {".pl", ".org"}) {
    if (endsWithFolded(ending)) {
      t.remove_suffix(ending.size());
      break;
    }
  }
  bool named = false;
  for (std::string_view name : {"przekroj", "przekr\u00F3j"}) {
    if (!named && endsWithFolded(name)) {
      t.remove_suffix(name.size());
      named = true;
    }
  }
  // Returns the title as it came in, so a domain ending cut from t is kept when no publisher name
  // stands before it.
  if (!named) return title;
  t = formats::jsTrimEnd(t);
  if (t.ends_with("-") || t.ends_with("|")) {
    t.remove_suffix(1);
  } else if (t.ends_with("\u2013")) {
    // An en dash takes three bytes in UTF-8.
    t.remove_suffix(3);
  } else {
    // Without a separator the name may belong to the title itself, so "Stary Przekrój" stays
    // whole.
    return title;
  }
  return formats::jsTrimEnd(t);
}

// The page title: the og:title meta content, else the title element; empty when neither.
std::string pageTitle(scan::Page& page) {
  const std::string_view s = page.text();
  constexpr std::string_view meta = "<meta";
  std::optional<std::string_view> found;
  for (std::size_t i = s.find(meta); i != std::string_view::npos && !found;
       i = s.find(meta, i + 1)) {
    std::size_t k = scan::space(s, i + meta.size());
    // The match is literal: property must be the first attribute, in double quotes, with content
    // right after it. Other spellings fall through to the title element.
    if (k == i + meta.size() || !scan::at(s, k, "property=\"og:title\"")) continue;
    // 19 is the length of property="og:title", and the 9 added below is the length of content="
    // with its quote.
    const std::size_t afterProperty = k + 19;
    k = scan::space(s, afterProperty);
    if (k == afterProperty || !scan::at(s, k, "content=\"")) continue;
    const std::size_t from = k + 9;
    const std::size_t close = s.find('"', from);
    // An unclosed, empty or overlong content is passed over and the search goes on with the next
    // meta element.
    if (close == std::string_view::npos || close == from || page.units(from, close) > 300) continue;
    found = s.substr(from, close - from);
  }
  if (!found) found = scan::elementText(page, "title", 0);
  if (!found) return {};
  // Entities are decoded before the publisher is cut off, since the dash or the accented letter
  // may be written as an entity.
  const std::string entitled = ipuz::htmlEntities(*found);
  return puz::cleanText(withoutPublisher(entitled), 120);
}

}  // namespace

bool looksLikePrzekroj(std::span<const std::uint8_t> bytes) {
  // A leading brace marks bare JSON rather than a page. The test for empty input must come first,
  // because bytes[0] needs at least one byte.
  if (bytes.empty() || bytes.size() > pageLimit || bytes[0] == '{') return false;
  const std::string text = formats::headText(bytes, bytes.size());
  scan::Page page(text);
  return componentJson(page).has_value();
}

std::vector<std::uint8_t> przekrojToPuz(std::span<const std::uint8_t> bytes,
                                        std::string_view lang) {
  const std::string text = formats::_text(bytes);
  scan::Page page(text);
  const auto json = componentJson(page);
  if (!json) throw ReadProblem(Why::noCrosswordOnPage);
  const auto document = JsonDocument::parse(ipuz::htmlEntities(*json), 2 * pageLimit);
  if (!document) throw ReadProblem(Why::puzzleFileUnreadable);
  const JsonValue root = document->root();
  const JsonValue questions = root["questions"];
  if (!root.isObject() || !questions.isArray()) throw ReadProblem(Why::notCrosswordFile);
  const int width = formats::_int(root["x"]);
  const int height = formats::_int(root["y"]);
  // The size is checked before the product of width and height decides how much memory the grid
  // takes.
  formats::_checkSize(width, height);
  if (questions.size() == 0) throw ReadProblem(Why::noClues);
  const auto n = static_cast<std::size_t>(width * height);

  // An empty string means that no answer covers the square. Later steps take this as their test
  // for a block.
  std::vector<std::string> grid(n);
  // The key is the direction (true for across) and the index of the first square.
  std::map<std::pair<bool, int>, std::string> clues;
  for (std::size_t k = 0; k < std::min(questions.size(), 2 * n); ++k) {
    const JsonValue q = questions.at(k);
    if (!q.isObject()) throw ReadProblem(Why::unreadableEntry);
    for (std::size_t m = 0; m < q.size(); ++m) {
      const JsonValue value = q.valueAt(m);
      // A picture key set to null or to an empty text does no harm; any other value means the clue
      // relies on a picture.
      if (isPictureKey(q.nameAt(m)) && !value.isNull() &&
          !(value.isString() && value.str().empty())) {
        throw ReadProblem(Why::pictureClues);
      }
    }
    const std::string_view question = formats::_str(q["q"]);
    if (formats::mentionsPicture(question)) throw ReadProblem(Why::pictureClues);
    std::string clue = text_formats::_clueText(question);
    if (clue.empty()) throw ReadProblem(Why::pictureClues);
    const std::string_view d = formats::_str(q["d"]);
    const auto x = lenient(q["x"]);
    const auto y = lenient(q["y"]);
    if ((d != "horizontal" && d != "vertical") || !x || !y) {
      throw ReadProblem(Why::unreadableEntry);
    }
    const bool across = d == "horizontal";
    std::vector<std::string> letters;
    const std::string_view answer = formats::_str(q["a"]);
    bool unreadable = false;
    for (std::size_t i = 0; i < answer.size();) {
      const std::size_t from = i;
      text::nextCodePoint(answer, i);
      letters.push_back(ipuz::answerLetters(answer.substr(from, i - from)));
      unreadable = unreadable || letters.back().empty();
    }
    // A missing answer has no letters and ends here as well. The length is tested before
    // legibility, so a single unreadable character is reported as a missing answer.
    if (letters.size() < 2) throw ReadProblem(Why::noAnswers);
    if (unreadable) throw ReadProblem(Why::unreadableAnswers);
    for (std::size_t i = 0; i < letters.size(); ++i) {
      // Positions in the JSON count from 1. With a width of 10, x = 3 and y = 2, the third letter
      // of a vertical answer lands in column 2, row 3, which is square 32.
      const std::int64_t col = *x - 1 + (across ? static_cast<std::int64_t>(i) : 0);
      const std::int64_t row = *y - 1 + (across ? 0 : static_cast<std::int64_t>(i));
      if (col < 0 || row < 0 || col >= width || row >= height) {
        throw ReadProblem(Why::entryOffGrid);
      }
      std::string& square = grid[static_cast<std::size_t>(row * width + col)];
      // Crossing letters must be identical here; no language rule folds accents.
      if (!square.empty() && square != letters[i]) throw ReadProblem(Why::answersCross);
      square = letters[i];
    }
    // The loop has run at least twice and checked the first square, so the index fits: x = 3, y =
    // 2 and width 10 give 12.
    const int first = static_cast<int>((*y - 1) * width + (*x - 1));
    // Two clues for the same direction and first square are refused instead of the later one being
    // dropped unnoticed.
    if (!clues.emplace(std::pair{across, first}, std::move(clue)).second) {
      throw ReadProblem(Why::theCluesDontMatchGrid);
    }
  }

  // This list makes no blocks. It can only contradict the answers, when it names a square that
  // already has a letter.
  if (const JsonValue blocks = root["blacksquare"]; blocks.isArray()) {
    for (std::size_t k = 0; k < std::min(blocks.size(), n); ++k) {
      const JsonValue b = blocks.at(k);
      if (!b.isObject()) continue;
      const auto x = lenient(b["x"]);
      const auto y = lenient(b["y"]);
      if (!x || !y) throw ReadProblem(Why::unreadableEntry);
      const std::int64_t index = width * (*y - 1) + (*x - 1);
      if (index >= 0 && index < static_cast<std::int64_t>(n) &&
          !grid[static_cast<std::size_t>(index)].empty()) {
        throw ReadProblem(Why::gridDoesntMatchClues);
      }
    }
  }
  if (const JsonValue images = root["images"]; images.isArray()) {
    for (std::size_t k = 0; k < std::min(images.size(), maxPictures); ++k) {
      const JsonValue image = images.at(k);
      // An image without a source shows nothing and is ignored.
      if (!image.isObject() || image["src"].str().empty()) continue;
      const auto x = lenient(image["x"]), y = lenient(image["y"]);
      const auto w = lenient(image["w"]), h = lenient(image["h"]);
      if (!x || !y || !w || !h) throw ReadProblem(Why::unreadableEntry);
      const std::int64_t top = std::max<std::int64_t>(*y - 1, 0);
      // The position counts from 1 and the height is in squares: y = 2 and h = 3 cover rows 1 to
      // 3. The limits keep the loops on the grid, and a height of 0 gives an empty range.
      const std::int64_t bottom = std::min<std::int64_t>(*y + *h - 2, height - 1);
      const std::int64_t left = std::max<std::int64_t>(*x - 1, 0);
      const std::int64_t right = std::min<std::int64_t>(*x + *w - 2, width - 1);
      for (std::int64_t r = top; r <= bottom; ++r) {
        for (std::int64_t c = left; c <= right; ++c) {
          // A picture may lie over blocks; over a lettered square the puzzle is refused.
          if (!grid[static_cast<std::size_t>(r * width + c)].empty()) {
            throw ReadProblem(Why::pictureClues);
          }
        }
      }
    }
  }

  PuzContent content{.width = width, .height = height};
  content.cells.resize(n);
  content.circles.assign(n, false);
  // Squares beyond the edge count as unlettered, so runs end at the border without a special case.
  auto lettered = [&](int r, int c) {
    return r >= 0 && c >= 0 && r < height && c < width &&
           !grid[static_cast<std::size_t>(r * width + c)].empty();
  };
  for (int r = 0; r < height; ++r) {
    for (int c = 0; c < width; ++c) {
      if (!lettered(r, c)) continue;
      const int cell = r * width + c;
      // Row by row, with across before down in the same square, is the order in which .puz files
      // store their clues.
      for (const bool across : {true, false}) {
        const int dr = across ? 0 : 1, dc = across ? 1 : 0;
        // An entry starts where no letter stands before the square and one follows it, so a lone
        // letter starts none in that direction.
        if (lettered(r - dr, c - dc) || !lettered(r + dr, c + dc)) continue;
        auto it = clues.find({across, cell});
        if (it == clues.end()) throw ReadProblem(Why::theCluesDontMatchGrid);
        content.clues.push_back(it->second);
      }
    }
  }
  // Each run found a different key, so equal counts prove that all clues were used. A clue whose
  // answer begins in the middle of a longer run shows up here.
  if (content.clues.size() != clues.size()) throw ReadProblem(Why::theCluesDontMatchGrid);
  for (std::size_t i = 0; i < n; ++i) {
    // The letters are moved out, so grid must not be read after this loop. Blocks keep the default
    // cell.
    if (!grid[i].empty()) content.cells[i] = std::move(grid[i]);
  }
  content.title = pageTitle(page);
  if (!lang.empty()) content.extras = GridExtras{.lang = std::string(lang)};
  return formats::writeOrRefuse(content, Why::unreadableAnswers);
}

}  // namespace quillet::intl_formats
