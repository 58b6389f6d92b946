#include "puzzle/ipuz.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "platform/text.hpp"
#include "puzzle/clean_text.hpp"
#include "puzzle/grid_extras.hpp"
#include "puzzle/ipuz_clues.hpp"
#include "puzzle/ipuz_values.hpp"
#include "puzzle/puz_file.hpp"
#include "puzzle/read_problem.hpp"

namespace quillet::ipuz {

namespace {

constexpr std::string_view ipuzDomain = "ipuz.org";
constexpr std::size_t maxIpuzBytes = 2 * 1024 * 1024;

// The named references the program replaces.
struct Entity {
  std::string_view name;
  std::string_view text;
};
constexpr std::array<Entity, 13> entities{{
    {"amp", "&"},
    {"lt", "<"},
    {"gt", ">"},
    {"quot", "\""},
    {"apos", "'"},
    {"nbsp", " "},
    {"mdash", "\u2014"},
    {"ndash", "\u2013"},
    {"hellip", "\u2026"},
    {"rsquo", "\u2019"},
    {"lsquo", "\u2018"},
    {"rdquo", "\u201D"},
    {"ldquo", "\u201C"},
}};

// The entity of a name, or none. The names are short: compared byte by byte, lengths first.
const Entity* entityNamed(std::string_view name) {
  for (const Entity& e : entities) {
    if (e.name.size() == name.size() && std::equal(e.name.begin(), e.name.end(), name.begin())) {
      return &e;
    }
  }
  return nullptr;
}

bool isAsciiLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(char c) {
  return c >= '0' && c <= '9';
}
bool isHexDigit(char c) {
  return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A numeric reference at `p` (s[p] == '&'): its value and the position after its ";".
struct NumericRef {
  std::uint32_t value;
  std::size_t end;
};

std::optional<NumericRef> numericRefAt(std::string_view s, std::size_t p) {
  if (p + 2 >= s.size() || s[p] != '&' || s[p + 1] != '#') return std::nullopt;
  const bool hex = s[p + 2] == 'x';
  const std::size_t start = p + (hex ? 3 : 2);
  const std::size_t maxDigits = hex ? 6 : 7;
  std::size_t q = start;
  while (q < s.size() && q - start <= maxDigits && (hex ? isHexDigit(s[q]) : isDigit(s[q]))) ++q;
  const std::size_t digits = q - start;
  if (digits < 1 || digits > maxDigits || q >= s.size() || s[q] != ';') return std::nullopt;
  std::uint32_t value = 0;
  for (std::size_t k = start; k < q; ++k) {
    const char c = s[k];
    const std::uint32_t d = isDigit(c) ? static_cast<std::uint32_t>(c - '0')
                                       : static_cast<std::uint32_t>((c | 0x20) - 'a' + 10);
    value = value * (hex ? 16u : 10u) + d;
  }
  return NumericRef{value, q + 1};
}

std::uint32_t clampCodePoint(std::uint32_t v) {
  if (v < 32) return 32;
  if (v > 0x10FFFF) return 0x10FFFF;
  return v;
}

// The candidate texts of a solution entry, one at a time, in order.
class Candidates {
 public:
  explicit Candidates(const JsonValue& entry) {
    if (entry.isString() || entry.isNumber()) {
      single_ = entry;  // the common case, without a stack
    } else {
      stack_.push_back(entry);
    }
  }

  // The next candidate, valid until the following call.
  std::optional<std::string_view> next() {
    if (!single_.isNull()) return textView(std::exchange(single_, JsonValue()), buffer_);
    while (!stack_.empty()) {
      const JsonValue v = stack_.back();
      stack_.pop_back();
      if (v.isString() || v.isNumber()) return textView(v, buffer_);
      if (v.isArray()) {
        const std::size_t n = std::min<std::size_t>(v.size(), 8);
        for (std::size_t i = n; i-- > 0;) stack_.push_back(v.at(i));
      } else if (v.isObject()) {
        if (v.has("value")) {
          stack_.push_back(v["value"]);
        } else {
          const std::size_t n = std::min<std::size_t>(v.size(), 8);
          for (std::size_t i = n; i-- > 0;) {
            if (v.nameAt(i) != "style") stack_.push_back(v.valueAt(i));
          }
        }
      }
    }
    return std::nullopt;
  }

 private:
  JsonValue single_;
  std::vector<JsonValue> stack_;
  TextBuffer buffer_;
};

std::optional<std::uint32_t> _color(const JsonValue& value) {
  if (value.isString()) {
    std::string_view s = value.str();
    if (!s.empty() && s.front() == '#') s.remove_prefix(1);
    if (s.size() == 6 && std::all_of(s.begin(), s.end(), isHexDigit)) {
      return static_cast<std::uint32_t>(std::stoul(std::string(s), nullptr, 16));
    }
  }
  static constexpr std::array<std::uint32_t, 7> palette{0xFFE08A, 0xB8E1FF, 0xC8F0C0, 0xF8C8DC,
                                                        0xE0D0FF, 0xFFD0A8, 0xD8D8D8};
  const std::optional<std::int64_t> n = _int(value);
  if (n && *n >= 0) return palette[static_cast<std::size_t>(*n % 7)];
  return std::nullopt;
}

// "CC-BY-SA-4.0" → "CC BY-SA 4.0", "CC0-1.0" → "CC0 1.0"; anything else as it is.
std::string _licenseName(const std::string& text) {
  const auto isVersion = [](std::string_view v) {
    return v.size() == 3 && isDigit(v[0]) && v[1] == '.' && isDigit(v[2]);
  };
  const std::string_view s = text;
  if (s.starts_with("CC0-") && isVersion(s.substr(4))) return "CC0 " + std::string(s.substr(4));
  if (s.starts_with("CC-") && s.size() > 7) {
    const std::string_view version = s.substr(s.size() - 3);
    const std::string_view letters = s.substr(3, s.size() - 3 - 4);
    if (s[s.size() - 4] == '-' && isVersion(version) && !letters.empty() &&
        std::all_of(letters.begin(), letters.end(),
                    [](char c) { return (c >= 'A' && c <= 'Z') || c == '-'; })) {
      return "CC " + std::string(letters) + " " + std::string(version);
    }
  }
  return text;
}

// `value` as rows × columns of entries, or gridDoesntMatchSize naming the grid.
void _grid(const JsonValue& value, int width, int height, const char* name) {
  bool ok = value.isArray() && value.size() == static_cast<std::size_t>(height);
  for (int r = 0; ok && r < height; ++r) {
    const JsonValue row = value.at(static_cast<std::size_t>(r));
    ok = row.isArray() && row.size() == static_cast<std::size_t>(width);
  }
  if (!ok) throw ReadProblem(Why::gridDoesntMatchSize, {name});
}

// The JSON text inside the file: without blank space, byte-order mark and JSONP wrapper.
std::string_view ipuzBody(std::string_view text) {
  std::string_view body = puz::trimText(text);
  if (body.starts_with("\uFEFF")) body = puz::trimText(body.substr(3));
  if (body.starts_with("ipuz(") && body.ends_with(")")) body = body.substr(5, body.size() - 6);
  return body;
}

// The parsed file, its text read as UTF-8 with ill-formed bytes taken as U+FFFD.
std::optional<JsonDocument> parseIpuz(std::span<const std::uint8_t> bytes) {
  const std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // Lenient decoding can at most triple the size of the bytes.
  constexpr std::size_t maxText = 3 * maxIpuzBytes;
  // The parser checks the UTF-8 of all it reads, and what the body leaves out is whole
  // blank characters and ASCII: a body it reads means the bytes needed no decoding.
  if (std::optional<JsonDocument> doc = JsonDocument::parse(ipuzBody(raw), maxText)) return doc;
  if (text::isValidUtf8(bytes)) return std::nullopt;
  const std::string lenient = text::toUtf8(text::codePoints(raw));
  return JsonDocument::parse(ipuzBody(lenient), maxText);
}

// Kinds the program cannot play: the first row any kind names is refused.
struct Refusal {
  std::string_view key;
  std::string_view kind;
};
constexpr std::array<Refusal, 9> refusals{{
    {"crossword/diagramless", "diagramless"},
    {"crossword/arrowword", "arrowword"},
    {"acrostic", "acrostic"},
    {"sudoku", "sudoku"},
    {"greaterthansudoku", "sudoku"},
    {"fill", "fill-in"},
    {"block", "block"},
    {"answer", "question-and-answer"},
    {"wordsearch", "word search"},
}};

bool namesKind(const std::string& kind, std::string_view key) {
  return kind == key ||
         (kind.size() > key.size() && kind.starts_with(key) && kind[key.size()] == '/');
}

void checkKind(const JsonValue& root) {
  std::vector<std::string> kinds;
  const JsonValue list = root["kind"];
  for (std::size_t i = 0; i < list.size() && list.isArray(); ++i) {
    const JsonValue k = list.at(i);
    if (!k.isString()) continue;
    std::string_view s = k.str();
    for (const std::string_view scheme : {"http://", "https://"}) {
      if (s.starts_with(scheme) && s.substr(scheme.size()).starts_with(ipuzDomain) &&
          s.substr(scheme.size() + ipuzDomain.size()).starts_with("/")) {
        s.remove_prefix(scheme.size() + ipuzDomain.size() + 1);
        break;
      }
    }
    s = s.substr(0, s.find('#'));
    kinds.push_back(text::toLower(s));
  }
  for (const Refusal& refusal : refusals) {
    for (const std::string& kind : kinds) {
      if (namesKind(kind, refusal.key)) throw UnsupportedPuzzle(std::string(refusal.kind));
    }
  }
  if (std::none_of(kinds.begin(), kinds.end(),
                   [](const std::string& k) { return namesKind(k, "crossword"); })) {
    throw ReadProblem(Why::ipuzNotCrossword);
  }
}

// Cuts a text to what the .puz reader and the extras decoder can still keep of it after
// their own cleaning to `limit` characters (whose collapsing of blank lines can use up
// to two characters per kept one). Cutting here changes nothing the reader ends with but
// keeps the written file small.
std::string_view capped(std::string_view s, std::size_t limit) {
  if (s.size() <= 2 * limit + 4) return s;  // no more code points than bytes
  return text::codePointPrefix(s, 2 * limit + 4);
}

void cap(std::string& s, std::size_t limit) {
  s.resize(capped(s, limit).size());
}

// Everything the cell steps gather.
struct Cells {
  std::vector<std::optional<std::string>> answers;  // none for a block
  std::vector<bool> circles;
  std::set<int> voids;
  std::map<int, std::uint32_t> shades;
  std::set<int> barsRight;
  std::set<int> barsBelow;
  std::vector<std::pair<int, std::string>> labels;  // by increasing cell
  std::map<int, std::map<std::string, std::string>> marks;
  std::map<int, std::string> divided;
  std::set<int> given;
  std::map<int, std::vector<std::string>> alternates;
};

void applyStyle(const JsonValue& style, int i, int width, int height, Cells& cells) {
  const int row = i / width;
  const int column = i % width;
  if (style["shapebg"].isString() && style["shapebg"].str() == "circle") cells.circles[i] = true;
  if (const auto colour = _color(style["color"])) {
    cells.shades[i] = *colour;
  } else if (style["highlight"].isTrue()) {
    cells.shades[i] = 0xD8D8D8;
  }
  if (style["barred"].isString()) {
    const std::string barred = text::toUpper(style["barred"].str());
    if (barred.find('R') != std::string::npos && column < width - 1) cells.barsRight.insert(i);
    if (barred.find('L') != std::string::npos && column > 0) cells.barsRight.insert(i - 1);
    if (barred.find('B') != std::string::npos && row < height - 1) cells.barsBelow.insert(i);
    if (barred.find('T') != std::string::npos && row > 0) cells.barsBelow.insert(i - width);
  }
  if (style["divided"].isString()) {
    static constexpr std::array<std::string_view, 6> strokes{"-", "|", "/", "\\", "+", "x"};
    const std::string_view stroke = style["divided"].str();
    if (std::find(strokes.begin(), strokes.end(), stroke) != strokes.end())
      cells.divided[i] = std::string(stroke);
  }
  const JsonValue mark = style["mark"];
  if (mark.isObject()) {
    std::map<std::string, std::string> texts;
    for (const char* position : {"TL", "TR", "BL", "BR", "T", "L", "R", "B", "C"}) {
      std::string t = _text(mark[position]);
      if (!t.empty()) texts[position] = std::move(t);
    }
    for (auto& [position, t] : texts) cap(t, 8);
    if (!texts.empty()) cells.marks[i] = std::move(texts);
  }
}

}  // namespace

std::string htmlEntities(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  appendHtmlEntities(out, s);
  return out;
}

void appendHtmlEntities(std::string& out, std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const std::size_t amp = s.find('&', i);
    if (amp == std::string_view::npos) {
      out.append(s.substr(i));
      break;
    }
    out.append(s.substr(i, amp - i));
    i = amp;
    if (const auto ref = numericRefAt(s, i)) {
      std::uint32_t value = clampCodePoint(ref->value);
      std::size_t end = ref->end;
      if (value >= 0xD800 && value <= 0xDFFF) {
        // A surrogate stands for a character only as the first half of a pair written
        // as two references; alone it cannot be written as UTF-8.
        const auto low = value <= 0xDBFF ? numericRefAt(s, end) : std::nullopt;
        if (low && low->value >= 0xDC00 && low->value <= 0xDFFF) {
          value = 0x10000 + ((value - 0xD800) << 10) + (low->value - 0xDC00);
          end = low->end;
        } else {
          value = 0xFFFD;
        }
      }
      text::appendUtf8(out, static_cast<char32_t>(value));
      i = end;
      continue;
    }
    std::size_t q = i + 1;
    while (q < s.size() && q - (i + 1) <= 8 && isAsciiLetter(s[q])) ++q;
    const std::size_t letters = q - (i + 1);
    if (letters >= 2 && letters <= 8 && q < s.size() && s[q] == ';') {
      const Entity* entity = entityNamed(s.substr(i + 1, letters));
      out.append(entity ? entity->text : s.substr(i, letters + 2));
      i = q + 1;
      continue;
    }
    out.push_back('&');
    ++i;
  }
}

bool looksLikeIpuz(std::span<const std::uint8_t> bytes) {
  std::size_t p = 0;
  if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) p = 3;
  while (p < bytes.size() &&
         (bytes[p] == ' ' || bytes[p] == '\t' || bytes[p] == '\r' || bytes[p] == '\n')) {
    ++p;
  }
  if (p >= bytes.size() || (bytes[p] != '{' && bytes[p] != 'i')) return false;
  const std::size_t end = std::min(bytes.size(), p + 4096);
  const std::string_view window(reinterpret_cast<const char*>(bytes.data()) + p, end - p);
  return window.find(ipuzDomain) != std::string_view::npos;
}

std::vector<std::uint8_t> ipuzToPuz(std::span<const std::uint8_t> bytes, std::string_view credit) {
  // The file: size cap, lenient text decoding, an optional byte-order mark and JSONP
  // wrapper around one JSON object.
  if (bytes.size() > maxIpuzBytes) throw ReadProblem(Why::fileTooLarge);
  const std::optional<JsonDocument> doc = parseIpuz(bytes);
  if (!doc || !doc->root().isObject()) throw ReadProblem(Why::notReadableIpuz);
  const JsonValue root = doc->root();

  // A crossword of 1 to 60 squares each way.
  checkKind(root);
  const JsonValue dimensions = root["dimensions"];
  const std::optional<std::int64_t> w =
      dimensions.isObject() ? _int(dimensions["width"]) : std::nullopt;
  const std::optional<std::int64_t> h =
      dimensions.isObject() ? _int(dimensions["height"]) : std::nullopt;
  if (!w || !h || *w < 1 || *w > 60 || *h < 1 || *h > 60)
    throw ReadProblem(Why::gridSizeOutOfRange);
  const int width = static_cast<int>(*w);
  const int height = static_cast<int>(*h);
  const int n = width * height;

  // The texts that mark a block and an empty square.
  const std::string_view block = root["block"].isString() ? root["block"].str() : "#";
  TextBuffer emptyBuffer;
  std::string_view empty = "0";
  if (root["empty"].isString() || root["empty"].isInt())
    empty = *textView(root["empty"], emptyBuffer);

  // The puzzle grid, and the answers: a solution grid or, failing that, checksums.
  const JsonValue puzzle = root["puzzle"];
  _grid(puzzle, width, height, "puzzle");
  const JsonValue checksum = root["checksum"];
  bool checksumCounts = checksum.isArray() && checksum.size() >= 2 && checksum.size() <= 9;
  for (std::size_t k = 0; checksumCounts && k < checksum.size(); ++k) {
    checksumCounts = checksum.at(k).isString() && text::utf16Length(checksum.at(k).str()) <= 128;
  }
  const JsonValue solution = root["solution"];
  const bool hasSolution = !solution.isNull();
  if (!hasSolution && !checksumCounts) throw ReadProblem(Why::noAnswers);
  if (hasSolution) _grid(solution, width, height, "answers");

  // Every square: void, block or open, with its label, style, given letter and answers.
  Cells cells;
  cells.answers.assign(static_cast<std::size_t>(n), std::nullopt);
  cells.circles.assign(static_cast<std::size_t>(n), false);
  const JsonValue styles = root["styles"];
  std::vector<std::string> answers;  // of one cell, kept to reuse its storage
  TextBuffer cellBuffer;
  cells.labels.reserve(static_cast<std::size_t>(n / 3 + 1));
  for (int r = 0; r < height; ++r) {
    const JsonValue puzzleRow = puzzle.at(static_cast<std::size_t>(r));
    const JsonValue solutionRow = solution.at(static_cast<std::size_t>(r));
    for (int c = 0; c < width; ++c) {
      const int i = r * width + c;
      const JsonValue entry = puzzleRow.at(static_cast<std::size_t>(c));
      const bool isObject = entry.isObject();
      if (entry.isNull() || (isObject && entry.has("cell") && entry["cell"].isNull())) {
        cells.voids.insert(i);
        continue;
      }
      const JsonValue cellValue = isObject ? entry["cell"] : entry;
      const std::optional<std::string_view> cellText = textView(cellValue, cellBuffer);
      if (cellText && *cellText == block) continue;
      if (cellText && *cellText != empty) {
        std::string label = puz::cleanText(*cellText, 8);
        if (!label.empty()) cells.labels.emplace_back(i, std::move(label));
      }
      if (isObject) {
        JsonValue style = entry["style"];
        if (style.isString()) style = styles[style.str()];
        if (style.isObject()) applyStyle(style, i, width, height, cells);
        if (entry["value"].isString() && !answerLetters(entry["value"].str()).empty()) {
          cells.given.insert(i);
        }
      }
      answers.clear();
      bool blocked = false;
      if (hasSolution) {
        Candidates candidates(solutionRow.at(static_cast<std::size_t>(c)));
        bool first = true;
        while (answers.size() < 8) {
          const std::optional<std::string_view> candidate = candidates.next();
          if (!candidate) break;
          if (first && *candidate == block) blocked = true;
          if (first && blocked) break;
          first = false;
          std::string letters = answerLetters(*candidate);
          if (!letters.empty() &&
              std::find(answers.begin(), answers.end(), letters) == answers.end()) {
            answers.push_back(std::move(letters));
          }
        }
        if (first) blocked = true;  // no candidate at all
      } else {
        std::string given =
            isObject && entry["value"].isString() ? answerLetters(entry["value"].str()) : "";
        if (given.empty()) given = "A";
        blocked = given == block;
        answers.push_back(std::move(given));
      }
      if (blocked) continue;
      if (answers.empty()) throw ReadProblem(Why::emptyAnswerSquare);
      cells.answers[static_cast<std::size_t>(i)] = std::move(answers.front());
      if (answers.size() > 1) cells.alternates[i] = {answers.begin() + 1, answers.end()};
    }
  }

  // Bars stay only between two open squares.
  const auto isBlock = [&](int i) {
    return !cells.answers[static_cast<std::size_t>(i)].has_value();
  };
  std::erase_if(cells.barsRight, [&](int i) { return isBlock(i) || isBlock(i + 1); });
  std::erase_if(cells.barsBelow,
                [&](int i) { return isBlock(i) || (i + width < n && isBlock(i + width)); });

  // Title, author, copyright (or the licence), notes and the completion message.
  std::string title = _text(root["title"]);
  std::string author = _text(root["author"]);
  std::string licence;
  for (std::size_t k = 0; k < root.size(); ++k) {
    const std::string_view name = root.nameAt(k);
    if (name == "license" || name.ends_with(":license")) {
      licence = _licenseName(_text(root.valueAt(k)));
      break;
    }
  }
  std::string copyright = _text(root["copyright"]);
  if (copyright.empty() && !licence.empty())
    copyright = author.empty() ? licence : author + ", " + licence;
  std::vector<std::string> noteParts{_text(root["intro"]), _text(root["notes"]),
                                     licence.empty() ? std::string() : "License: " + licence,
                                     puz::cleanText(credit, 600)};
  std::string notes;
  for (const std::string& part : noteParts) {
    if (part.empty()) continue;
    if (!notes.empty()) notes += "\n\n";
    notes += part;
  }
  std::string completion = _text(root["explanation"]);

  // The declared language, when it is a usable tag, and the accent rule.
  std::optional<std::string> lang = field(root, {"language", "lang", "locale"});
  if (lang) {
    std::replace(lang->begin(), lang->end(), '_', '-');
    if (!answer_check::isLanguageTag(*lang)) lang.reset();
  }
  std::optional<AccentRule> accents;
  if (const auto rule = field(root, {"accents"})) accents = accentRuleNamed(text::toLower(*rule));

  // The clues fitted to the grid, with their numbering.
  ClueGrid grid{width,
                height,
                std::vector<bool>(static_cast<std::size_t>(n)),
                std::move(cells.barsRight),
                std::move(cells.barsBelow),
                std::move(cells.labels)};
  for (int i = 0; i < n; ++i) grid.blocks[static_cast<std::size_t>(i)] = isBlock(i);
  FittedClues fitted = fitClues(root, grid);

  // Without a solution the answers are only salted hashes: keep them, and a content key
  // made from the grid's shape, the hashes, the title and the author.
  std::optional<std::vector<std::string>> hash;
  std::optional<std::string> key;
  if (!hasSolution) {
    hash.emplace();
    for (std::size_t k = 0; k < checksum.size(); ++k) hash->emplace_back(checksum.at(k).str());
    std::string shape;
    for (int i = 0; i < n; ++i) shape += isBlock(i) ? '.' : '-';
    std::string joined;
    for (const std::string& h : *hash) joined += (joined.empty() ? "" : ",") + h;
    key = puz::contentKey("ipuz-hash|" + std::to_string(width) + "\u00D7" + std::to_string(height) +
                          "|" + shape + "|" + joined + "|" + title + "|" + author);
  }

  // Cap the texts and write the .puz file.
  for (TextSpan& clue : fitted.clues) clue.length = capped(clue.in(fitted.clueTexts), 500).size();
  for (auto& [name, explanation] : fitted.explanations) cap(explanation, 1000);
  for (ClueGroup& group : fitted.groups) {
    for (GroupWord& word : group.words) {
      cap(word.label, 8);
      cap(word.text, 500);
    }
  }
  if (fitted.lines) {
    for (auto* lines : {&fitted.lines->rows, &fitted.lines->columns}) {
      for (auto& [index, line] : *lines) {
        cap(line.text, 1000);
        if (line.parts) {
          for (std::string& part : *line.parts) cap(part, 500);
        }
      }
    }
  }
  GridExtras extras;
  extras.voids = std::move(cells.voids);
  extras.shades = std::move(cells.shades);
  extras.barsRight = std::move(grid.barsRight);
  extras.barsBelow = std::move(grid.barsBelow);
  extras.labels = std::move(fitted.labels);
  extras.marks = std::move(cells.marks);
  extras.divided = std::move(cells.divided);
  extras.given = std::move(cells.given);
  extras.alternates = std::move(cells.alternates);
  extras.groups = std::move(fitted.groups);
  extras.standardWords = fitted.standardWords;
  if (!completion.empty()) extras.completion = std::move(completion);
  extras.explanations = std::move(fitted.explanations);
  extras.lang = std::move(lang);
  extras.accents = accents;
  extras.lines = std::move(fitted.lines);
  extras.hash = std::move(hash);
  extras.noAcross = std::move(fitted.noAcross);
  extras.noDown = std::move(fitted.noDown);
  extras.key = std::move(key);

  PuzContent content;
  content.width = width;
  content.height = height;
  content.cells = std::move(cells.answers);
  content.circles = std::move(cells.circles);
  content.title = std::move(title);
  content.author = std::move(author);
  content.copyright = std::move(copyright);
  content.notes = std::move(notes);
  content.extras = std::move(extras);
  std::vector<std::uint8_t> puz;
  try {
    std::vector<std::string_view> clues;
    clues.reserve(fitted.clues.size());
    for (const TextSpan& clue : fitted.clues) clues.push_back(clue.in(fitted.clueTexts));
    puz = writePuz(content, clues);
  } catch (const PuzWriteError&) {
    // More different rebus answers than .puz can address.
    throw ReadProblem(Why::notReadableIpuz);
  }
  // Every puzzle is read back from its .puz bytes, which the .puz reader caps at 1 MiB.
  if (puz.size() > 1024 * 1024) throw ReadProblem(Why::fileTooLarge);
  return puz;
}

}  // namespace quillet::ipuz
