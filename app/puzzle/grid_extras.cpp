/*
 * Turns the extra data of a puzzle grid into compact JSON cut into pieces, and reads such JSON
 * back against a grid's size and solution. encode writes through JsonWriter and switches to
 * _libraryJson when a text is not valid UTF-8, so a member added to one must be added to the other
 * in the same place, and to isEmpty and decode as well. decode expects the pieces joined again;
 * Decoder maps cell numbers to the grid, and entries that do not fit are skipped without rejecting
 * the rest.
 */
#include "puzzle/grid_extras.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "platform/json.hpp"
#include "platform/json_in.hpp"
#include "platform/text.hpp"
#include "puzzle/clean_text.hpp"

namespace quillet {

namespace {

// The largest value of an unsigned 16-bit length; encode cuts longer JSON into several pieces of
// at most this size.
constexpr std::size_t maxSectionBytes = 65535;
constexpr std::string_view markPositions[] = {"TL", "TR", "BL", "BR", "T", "L", "R", "B", "C"};
constexpr std::string_view dividers[] = {"-", "|", "/", "\\", "+", "x"};

Json ascending(const std::set<int>& cells) {
  return Json(std::vector<int>(cells.begin(), cells.end()));
}

// The mask keeps six digits, which with the final zero byte fit the buffer; 0xFF becomes "0000ff".
std::string hexColour(std::uint32_t colour) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%06x", colour & 0xFFFFFF);
  return buf;
}

// Reads one JSON object of the extras against a grid.
class Decoder {
 public:
  // Widening the width first keeps the product out of int arithmetic. The solution is held as a
  // view, so its text must outlive the decoder.
  Decoder(JsonValue object, int width, int height, std::string_view solution)
      : object_(object), n_(static_cast<std::size_t>(width) * height), solution_(solution) {}

  JsonValue find(std::string_view key) const { return object_[key]; }

  // An integer cell inside the grid, or -1.
  int cell(JsonValue v) const {
    if (!v.isInt()) return -1;
    const std::int64_t i = v.asInt();
    return i >= 0 && static_cast<std::uint64_t>(i) < n_ ? static_cast<int>(i) : -1;
  }

  // `c` must not be negative. A cell past the end of the solution counts as a block, so a short
  // solution yields fewer white cells and no read outside it.
  bool isBlock(int c) const {
    return static_cast<std::size_t>(c) >= solution_.size() ||
           solution_[static_cast<std::size_t>(c)] == '.';
  }

  int whiteCell(JsonValue v) const {
    int c = cell(v);
    return c >= 0 && !isBlock(c) ? c : -1;
  }

  // Keeps white cells, or blocks when `blocks` is set, and reads at most as many entries as the
  // grid has cells. For the solution "A.B" the list [0, 1, 1] gives {0}, or {1} with `blocks`;
  // repeats merge in the set.
  std::set<int> cellList(std::string_view key, bool blocks = false) const {
    std::set<int> out;
    const JsonValue v = find(key);
    if (!v.isArray()) return out;
    for (std::size_t i = 0; i < v.size() && i < n_; ++i) {
      int c = cell(v.at(i));
      if (c >= 0 && isBlock(c) == blocks) out.insert(c);
    }
    return out;
  }

  std::set<int> cellListOf(JsonValue v) const {
    std::set<int> out;
    if (!v.isArray()) return out;
    for (std::size_t i = 0; i < v.size() && i < n_; ++i) {
      if (int c = whiteCell(v.at(i)); c >= 0) out.insert(c);
    }
    return out;
  }

  // Calls `take(cell, second)` for each [white cell, value] pair among the first n entries.
  template <typename Take>
  bool pairs(std::string_view key, Take take) const {
    // False means that the member is missing or no array; an empty array gives true without a call
    // to `take`, which lets decode tell empty labels from absent ones.
    const JsonValue v = find(key);
    if (!v.isArray()) return false;
    for (std::size_t i = 0; i < v.size() && i < n_; ++i) {
      const JsonValue p = v.at(i);
      if (!p.isArray() || p.size() != 2) continue;
      if (int c = whiteCell(p.at(0)); c >= 0) take(c, p.at(1));
    }
    return true;
  }

  std::size_t n() const { return n_; }

 private:
  JsonValue object_;
  std::size_t n_;
  std::string_view solution_;
};

// A text that equals its own normal form: upper-cased, composed, at most 10 letters,
// digits and marks.
bool isNormalSquareText(JsonValue v) {
  // squareText accepts an empty text, so that case is refused here. Other texts are compared, not
  // corrected: "é" is refused because its normal form is "É".
  if (!v.isString() || v.str().empty()) return false;
  auto normal = answer_check::squareText(v.str());
  return normal && *normal == v.str();
}

bool isHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

const GridExtras& GridExtras::none() {
  static const GridExtras instance;
  return instance;
}

// Labels that are present but hold nothing still count as content, since encode writes them as an
// empty list.
bool GridExtras::isEmpty() const {
  return voids.empty() && shades.empty() && barsRight.empty() && barsBelow.empty() && !labels &&
         marks.empty() && divided.empty() && given.empty() && alternates.empty() &&
         groups.empty() && standardWords && !completion && explanations.empty() && !key && !hash &&
         noAcross.empty() && noDown.empty() && letters.empty() && !lang && !accents && !lines &&
         !unchecked;
}

// A change that is not set leaves its field alone. `unchecked` is tested for being set and then
// read, so a change holding false can clear the flag.
GridExtras GridExtras::copyWith(const GridExtrasChanges& changes) const {
  GridExtras copy = *this;
  if (changes.key) copy.key = changes.key;
  if (changes.lang) copy.lang = *changes.lang;
  if (changes.letters) copy.letters = *changes.letters;
  if (changes.unchecked) copy.unchecked = *changes.unchecked;
  return copy;
}

std::string GridExtras::_libraryJson() const {
  Json o = Json::object();
  o["v"] = 1;
  if (!voids.empty()) o["void"] = ascending(voids);
  if (!shades.empty()) {
    Json shade = Json::object();
    // A colour's first use creates a null value, which push_back turns into an array.
    for (const auto& [c, colour] : shades) shade[hexColour(colour)].push_back(c);
    o["shade"] = std::move(shade);
  }
  if (!barsRight.empty()) o["barR"] = ascending(barsRight);
  if (!barsBelow.empty()) o["barB"] = ascending(barsBelow);
  if (labels) {
    Json list = Json::array();
    for (const auto& [c, text] : *labels) list.push_back(Json::array({c, text}));
    o["label"] = std::move(list);
  }
  if (!marks.empty()) {
    Json list = Json::array();
    for (const auto& [c, at] : marks) {
      Json m = Json::object();
      for (const auto& [position, text] : at) m[position] = text;
      list.push_back(Json::array({c, std::move(m)}));
    }
    o["mark"] = std::move(list);
  }
  if (!divided.empty()) {
    Json list = Json::array();
    for (const auto& [c, divider] : divided) list.push_back(Json::array({c, divider}));
    o["divided"] = std::move(list);
  }
  if (!given.empty()) o["given"] = ascending(given);
  if (!alternates.empty()) {
    Json list = Json::array();
    for (const auto& [c, texts] : alternates) list.push_back(Json::array({c, texts}));
    o["alt"] = std::move(list);
  }
  if (!groups.empty()) {
    Json list = Json::array();
    for (const auto& group : groups) {
      Json words = Json::array();
      for (const auto& w : group.words) {
        Json word = Json::object();
        word["l"] = w.label;
        word["c"] = w.cells;
        word["t"] = w.text;
        words.push_back(std::move(word));
      }
      Json g = Json::object();
      g["name"] = group.name;
      g["words"] = std::move(words);
      list.push_back(std::move(g));
    }
    o["groups"] = std::move(list);
  }
  if (!standardWords) o["std"] = false;
  if (completion) o["done"] = *completion;
  if (!explanations.empty()) {
    Json e = Json::object();
    for (const auto& [k, v] : explanations) e[k] = v;
    o["explain"] = std::move(e);
  }
  if (key) o["key"] = *key;
  if (hash) o["hash"] = *hash;
  if (!noAcross.empty()) o["noA"] = ascending(noAcross);
  if (!noDown.empty()) o["noD"] = ascending(noDown);
  if (!letters.empty()) {
    Json list = Json::array();
    for (const auto& [c, text] : letters) list.push_back(Json::array({c, text}));
    o["uni"] = std::move(list);
  }
  if (lang) o["lang"] = *lang;
  if (accents) o["accents"] = accentRuleName(*accents);
  if (lines) o["lines"] = lines->toJson();
  if (unchecked) o["nochk"] = true;

  // The replace handler writes U+FFFD for ill-formed UTF-8 where the default handler would throw;
  // -1 keeps the output on one line.
  return o.dump(-1, ' ', false, Json::error_handler_t::replace);
}

namespace {

// Compact JSON written directly, byte for byte as the JSON library writes it. Readers
// write the extras of every puzzle they convert, so this stays cheap. Texts that are not
// valid UTF-8 are left to the library, which replaces what it cannot write.
class JsonWriter {
 public:
  std::string out;
  bool invalidText = false;

  void put(char c) { out.push_back(c); }
  void put(std::string_view s) { out.append(s); }
  void number(std::int64_t value) {
    // The longest 64-bit value takes 20 characters with its sign, so the conversion fits and its
    // error code needs no test.
    char buffer[24];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, written.ptr);
  }
  void text(std::string_view s) {
    // Writing goes on after an ill-formed text, as encode discards the whole output when the flag
    // is set. Lookup before `::` ignores functions, so `text` here names the namespace and not
    // this method.
    if (!text::isValidUtf8(s)) invalidText = true;
    out.push_back('"');
    // Runs of characters that need no escape are copied whole.
    std::size_t run = 0;
    // For the text a"b the loop copies a, writes an escaped quote and sets `run` to 2; the append
    // after the loop adds b.
    for (std::size_t i = 0; i < s.size(); ++i) {
      const char c = s[i];
      if (c != '"' && c != '\\' && static_cast<unsigned char>(c) >= 0x20) continue;
      out.append(s.substr(run, i - run));
      run = i + 1;
      switch (c) {
        case '"':
          out.append("\\\"");
          break;
        case '\\':
          out.append("\\\\");
          break;
        case '\b':
          out.append("\\b");
          break;
        case '\f':
          out.append("\\f");
          break;
        case '\n':
          out.append("\\n");
          break;
        case '\r':
          out.append("\\r");
          break;
        case '\t':
          out.append("\\t");
          break;
        default: {
          static constexpr char hex[] = "0123456789abcdef";
          out.append("\\u00");
          // Only control characters below 0x20 arrive here, so two digits suffice and `c` is not
          // negative: 0x1F ends in 1f.
          out.push_back(hex[(c >> 4) & 0xF]);
          out.push_back(hex[c & 0xF]);
        }
      }
    }
    out.append(s.substr(run));
    out.push_back('"');
  }
  // `,"name":`: every member after the first, which is always "v".
  void member(std::string_view name) {
    out.push_back(',');
    text(name);
    out.push_back(':');
  }
  template <class List, class Each>
  void list(const List& items, Each each) {
    out.push_back('[');
    bool first = true;
    for (const auto& item : items) {
      if (!first) out.push_back(',');
      first = false;
      each(item);
    }
    out.push_back(']');
  }
  void cells(const auto& cells) {
    list(cells, [&](int c) { number(c); });
  }
  // [[cell, value], …] of a map from cells.
  template <class Map, class Each>
  void pairs(const Map& map, Each each) {
    list(map, [&](const auto& entry) {
      put('[');
      number(entry.first);
      put(',');
      each(entry.second);
      put(']');
    });
  }
  void texts(const std::vector<std::string>& items) {
    list(items, [&](const std::string& s) { text(s); });
  }
};

}  // namespace

std::vector<std::vector<std::uint8_t>> GridExtras::encode() const {
  JsonWriter w;
  w.out.reserve(256);
  // The object stays open until the last `put`; starting with "v" lets `member` write a comma
  // without asking whether anything came before.
  w.put("{\"v\":1");
  if (!voids.empty()) {
    w.member("void");
    w.cells(voids);
  }
  if (!shades.empty()) {
    // One member per colour, in the order the colours first appear.
    std::vector<std::pair<std::uint32_t, std::vector<int>>> byColour;
    // `place` finds a colour's slot in `byColour`, which keeps the order of first use. Cells 0 and
    // 2 in ff0000 and cell 1 in 00ff00 give {"ff0000":[0,2],"00ff00":[1]}. The key is masked as
    // hexColour masks, so colours that differ only in the top byte share a member and no name is
    // written twice.
    std::map<std::uint32_t, std::size_t> place;
    for (const auto& [c, colour] : shades) {
      const auto [at, added] = place.try_emplace(colour & 0xFFFFFF, byColour.size());
      if (added) byColour.push_back({colour, {}});
      byColour[at->second].second.push_back(c);
    }
    w.member("shade");
    w.put('{');
    for (std::size_t k = 0; k < byColour.size(); ++k) {
      if (k) w.put(',');
      w.text(hexColour(byColour[k].first));
      w.put(':');
      w.cells(byColour[k].second);
    }
    w.put('}');
  }
  if (!barsRight.empty()) {
    w.member("barR");
    w.cells(barsRight);
  }
  if (!barsBelow.empty()) {
    w.member("barB");
    w.cells(barsBelow);
  }
  if (labels) {
    w.member("label");
    w.pairs(*labels, [&](const std::string& text) { w.text(text); });
  }
  if (!marks.empty()) {
    w.member("mark");
    w.pairs(marks, [&](const std::map<std::string, std::string>& at) {
      w.put('{');
      bool first = true;
      for (const auto& [position, text] : at) {
        if (!first) w.put(',');
        first = false;
        w.text(position);
        w.put(':');
        w.text(text);
      }
      w.put('}');
    });
  }
  if (!divided.empty()) {
    w.member("divided");
    w.pairs(divided, [&](const std::string& divider) { w.text(divider); });
  }
  if (!given.empty()) {
    w.member("given");
    w.cells(given);
  }
  if (!alternates.empty()) {
    w.member("alt");
    w.pairs(alternates, [&](const std::vector<std::string>& texts) { w.texts(texts); });
  }
  if (!groups.empty()) {
    w.member("groups");
    w.list(groups, [&](const ClueGroup& group) {
      w.put("{\"name\":");
      w.text(group.name);
      w.put(",\"words\":");
      w.list(group.words, [&](const GroupWord& word) {
        w.put("{\"l\":");
        w.text(word.label);
        w.put(",\"c\":");
        w.cells(word.cells);
        w.put(",\"t\":");
        w.text(word.text);
        w.put('}');
      });
      w.put('}');
    });
  }
  // True is the state isEmpty treats as empty, so only false is written; decode leaves the field
  // alone when the member is missing.
  if (!standardWords) {
    w.member("std");
    w.put("false");
  }
  if (completion) {
    w.member("done");
    w.text(*completion);
  }
  if (!explanations.empty()) {
    w.member("explain");
    w.put('{');
    bool first = true;
    for (const auto& [k, v] : explanations) {
      if (!first) w.put(',');
      first = false;
      w.text(k);
      w.put(':');
      w.text(v);
    }
    w.put('}');
  }
  if (key) {
    w.member("key");
    w.text(*key);
  }
  if (hash) {
    w.member("hash");
    w.texts(*hash);
  }
  if (!noAcross.empty()) {
    w.member("noA");
    w.cells(noAcross);
  }
  if (!noDown.empty()) {
    w.member("noD");
    w.cells(noDown);
  }
  if (!letters.empty()) {
    w.member("uni");
    w.pairs(letters, [&](const std::string& text) { w.text(text); });
  }
  if (lang) {
    w.member("lang");
    w.text(*lang);
  }
  if (accents) {
    w.member("accents");
    w.text(accentRuleName(*accents));
  }
  if (lines) {
    w.member("lines");
    // A line without parts is written as its text alone, one with parts as an array of the text
    // and the parts: [3,"a"] or [3,["a",["b","c"]]].
    const auto clueLines = [&](const std::map<int, ClueLine>& list) {
      w.pairs(list, [&](const ClueLine& line) {
        if (!line.parts) return w.text(line.text);
        w.put('[');
        w.text(line.text);
        w.put(',');
        w.texts(*line.parts);
        w.put(']');
      });
    };
    w.put("{\"rl\":");
    w.texts(lines->rowLabels);
    w.put(",\"cl\":");
    w.texts(lines->columnLabels);
    w.put(",\"r\":");
    clueLines(lines->rows);
    w.put(",\"c\":");
    clueLines(lines->columns);
    w.put('}');
  }
  if (unchecked) {
    w.member("nochk");
    w.put("true");
  }
  w.put('}');

  // One ill-formed text anywhere sends the whole object through the library, since the directly
  // written bytes may not be valid JSON.
  const std::string text = w.invalidText ? _libraryJson() : std::move(w.out);
  std::vector<std::vector<std::uint8_t>> pieces;
  // The JSON holds at least its "v" member, so at least one piece results; 65536 bytes give pieces
  // of 65535 and 1. A cut can fall inside a multi-byte character, so a piece need not parse or be
  // valid UTF-8 alone.
  for (std::size_t at = 0; at < text.size(); at += maxSectionBytes) {
    const std::size_t length = std::min(maxSectionBytes, text.size() - at);
    pieces.emplace_back(text.begin() + static_cast<std::ptrdiff_t>(at),
                        text.begin() + static_cast<std::ptrdiff_t>(at + length));
  }
  return pieces;
}

std::optional<GridExtras> GridExtras::decode(std::span<const std::uint8_t> bytes, int width,
                                             int height, std::string_view solution) {
  // The callers bound the sections they join; the reader checks UTF-8 and nesting.
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const std::optional<JsonDocument> doc = JsonDocument::parse(text, text.size());
  // The only outright failure: text that does not parse or whose top level is no object. From here
  // on, a bad member costs only itself.
  if (!doc || !doc->root().isObject()) return std::nullopt;
  const Decoder d(doc->root(), width, height, solution);
  const std::size_t n = d.n();
  GridExtras x;

  if (const JsonValue shade = d.find("shade"); shade.isObject()) {
    for (std::size_t i = 0; i < shade.size() && i < 64; ++i) {
      const std::string_view colourKey = shade.nameAt(i);
      std::uint32_t colour = 0;
      // All six characters are tested because from_chars stops at the first one it cannot use and
      // still succeeds: "12zz34" would give 0x12. The size is tested first, as the range passed is
      // six bytes long.
      if (colourKey.size() != 6 || !std::all_of(colourKey.begin(), colourKey.end(), isHexDigit) ||
          std::from_chars(colourKey.data(), colourKey.data() + 6, colour, 16).ec != std::errc()) {
        continue;
      }
      for (int c : d.cellListOf(shade.valueAt(i))) x.shades.insert_or_assign(c, colour);
    }
  }

  // Collected apart, so that x.labels is set for any array, even one whose entries all fail, and
  // stays unset when "label" is missing.
  std::map<int, std::string> labels;
  if (d.pairs("label", [&](int c, JsonValue v) {
        if (!v.isString()) return;
        std::string label = puz::cleanText(v.str(), 8);
        if (!label.empty()) labels.insert_or_assign(c, std::move(label));
      })) {
    x.labels = std::move(labels);
  }

  d.pairs("mark", [&](int c, JsonValue v) {
    if (!v.isObject()) return;
    std::map<std::string, std::string> at;
    for (std::size_t i = 0; i < v.size(); ++i) {
      const std::string_view position = v.nameAt(i);
      const JsonValue textValue = v.valueAt(i);
      if (std::find(std::begin(markPositions), std::end(markPositions), position) ==
              std::end(markPositions) ||
          !textValue.isString()) {
        continue;
      }
      std::string mark = puz::cleanText(textValue.str(), 8);
      if (!mark.empty()) at.insert_or_assign(std::string(position), std::move(mark));
    }
    if (!at.empty()) x.marks.insert_or_assign(c, std::move(at));
  });

  d.pairs("divided", [&](int c, JsonValue v) {
    const std::string_view s = v.str();
    if (v.isString() &&
        std::find(std::begin(dividers), std::end(dividers), s) != std::end(dividers)) {
      x.divided.insert_or_assign(c, std::string(s));
    }
  });

  d.pairs("alt", [&](int c, JsonValue v) {
    if (!v.isArray()) return;
    std::vector<std::string> texts;
    // The bound counts the entries looked at, not those kept: a valid ninth text is ignored even
    // when earlier ones failed.
    for (std::size_t i = 0; i < v.size() && i < 8; ++i) {
      if (isNormalSquareText(v.at(i))) texts.emplace_back(v.at(i).str());
    }
    if (!texts.empty()) x.alternates.insert_or_assign(c, std::move(texts));
  });

  if (const JsonValue groups = d.find("groups"); groups.isArray()) {
    for (std::size_t g = 0; g < groups.size() && g < 8; ++g) {
      const JsonValue entry = groups.at(g);
      const JsonValue name = entry["name"];
      const JsonValue words = entry["words"];
      if (!name.isString() || !words.isArray()) continue;
      ClueGroup group{puz::cleanText(name.str(), 24), {}};
      for (std::size_t w = 0; w < words.size() && w < 2 * n; ++w) {
        const JsonValue word = words.at(w);
        const JsonValue cells = word["c"];
        if (!cells.isArray()) continue;
        GroupWord gw;
        for (std::size_t i = 0; i < cells.size() && i < n; ++i) {
          if (int c = d.whiteCell(cells.at(i)); c >= 0) gw.cells.push_back(c);
        }
        // Every listed cell must be a white cell of the grid, or the word is dropped, since a
        // shortened list would no longer name the same squares. [3, 4, 99] on a grid of 25 cells
        // keeps at most two of three and fails, as does any list of more than n entries, where the
        // loop stops early.
        if (gw.cells.empty() || gw.cells.size() != cells.size()) continue;
        if (const JsonValue l = word["l"]; l.isString()) gw.label = puz::cleanText(l.str(), 8);
        if (const JsonValue t = word["t"]; t.isString()) gw.text = puz::cleanText(t.str(), 500);
        group.words.push_back(std::move(gw));
      }
      if (!group.name.empty() && !group.words.empty()) x.groups.push_back(std::move(group));
    }
  }

  if (const JsonValue explain = d.find("explain"); explain.isObject()) {
    for (std::size_t i = 0; i < explain.size() && i < 4 * n; ++i) {
      const JsonValue v = explain.valueAt(i);
      if (!v.isString()) continue;
      std::string value = puz::cleanText(v.str(), 1000, true);
      if (!value.empty()) {
        x.explanations.insert_or_assign(puz::cleanText(explain.nameAt(i), 40), std::move(value));
      }
    }
  }

  if (const JsonValue key = d.find("key"); key.isString()) {
    const std::string_view s = key.str();
    // Exactly sixteen lower-case hexadecimal digits; upper case is refused rather than converted,
    // unlike in the colour names.
    if (s.size() == 16 && std::all_of(s.begin(), s.end(), [](char c) {
          return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
        })) {
      x.key = std::string(s);
    }
  }

  if (const JsonValue hash = d.find("hash");
      hash.isArray() && hash.size() >= 2 && hash.size() <= 9) {
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < hash.size(); ++i) {
      const JsonValue entry = hash.at(i);
      // The list is taken whole or not at all: leaving the loop early makes `texts` shorter than
      // `hash`, and the comparison below then fails. The texts are kept without cleaning.
      if (!entry.isString() || text::utf16Length(entry.str()) > 128) break;
      texts.emplace_back(entry.str());
    }
    if (texts.size() == hash.size()) x.hash = std::move(texts);
  }

  if (const JsonValue done = d.find("done"); done.isString()) {
    std::string completion = puz::cleanText(done.str(), 2000, true);
    if (!completion.empty()) x.completion = std::move(completion);
  }

  d.pairs("uni", [&](int c, JsonValue v) {
    if (isNormalSquareText(v)) x.letters.insert_or_assign(c, std::string(v.str()));
  });

  if (const JsonValue lang = d.find("lang"); lang.isString()) {
    const std::string_view s = lang.str();
    // The tag is stored as it came, region included; CheckRule::forLanguage reduces it to a base
    // code.
    if (answer_check::isLanguageTag(s)) x.lang = std::string(s);
  }

  // Voids are the one list that must name blocks; the others accept white cells alone, so a number
  // in the wrong list disappears.
  x.voids = d.cellList("void", true);
  x.barsRight = d.cellList("barR");
  x.barsBelow = d.cellList("barB");
  x.given = d.cellList("given");
  x.noAcross = d.cellList("noA");
  x.noDown = d.cellList("noD");

  // A missing or different value leaves the default in place, and the same holds for "nochk"
  // below.
  if (d.find("std").isFalse()) x.standardWords = false;
  if (const JsonValue accents = d.find("accents"); accents.isString()) {
    x.accents = accentRuleNamed(accents.str());
  }
  x.lines = LineNumbering::fromJson(d.find("lines"), width, height);
  if (d.find("nochk").isTrue()) x.unchecked = true;
  return x;
}

}  // namespace quillet
