/*
 * Turns the extra data of a puzzle grid into JSON text cut into byte pieces, and reads such text
 * back. encode leaves out fields at their default, and decode starts from a default value and
 * fills in what it finds, so a missing key and a default mean the same. Decoding goes through a
 * Decoder that checks cell numbers against the grid size and the solution. Text that isn't a JSON
 * object fails as a whole, while unusable entries inside it are dropped. A new field has to be
 * handled in isEmpty, encode and decode alike, or it gets lost.
 */
#include "grid_extras.hpp"

#include <algorithm>
#include <cstdio>

#include "clean_text.hpp"
#include "platform/json.hpp"
#include "platform/json_parse.hpp"
#include "platform/text.hpp"

namespace quillet {

namespace {

constexpr std::size_t maxSectionBytes = 65535;
constexpr std::string_view markPositions[] = {"TL", "TR", "BL", "BR", "T", "L", "R", "B", "C"};
constexpr std::string_view dividers[] = {"-", "|", "/", "\\", "+", "x"};

// A std::set iterates in rising order, so equal sets give equal JSON however they were filled.
Json ascending(const std::set<int>& cells) {
  return Json(std::vector<int>(cells.begin(), cells.end()));
}

// The mask limits the value to six digits, which fit the buffer with the closing zero. Leading
// zeros are kept, as 10 becomes "00000a", because decode insists on exactly six digits.
std::string hexColour(std::uint32_t colour) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%06x", colour & 0xFFFFFF);
  return buf;
}

// Reads one JSON object of the extras against a grid.
class Decoder {
 public:
  // Keeps a reference to the object and a view of the solution, so both have to outlive the
  // Decoder. The width is cast first so that the product is computed as size_t and not as int.
  Decoder(const Json& object, int width, int height, std::string_view solution)
      : object_(object), n_(static_cast<std::size_t>(width) * height), solution_(solution) {}

  const Json* find(const char* key) const {
    auto it = object_.find(key);
    return it == object_.end() ? nullptr : &*it;
  }

  // An integer cell inside the grid, or -1.
  int cell(const Json& v) const {
    // A number such as 3.0 is refused, since it is stored as floating point. Unsigned values are
    // compared as unsigned, so a huge one can't wrap into the valid range. With 225 cells, 224
    // passes and 225 gives -1.
    if (!v.is_number_integer()) return -1;
    if (v.is_number_unsigned()) {
      auto u = v.get<std::uint64_t>();
      return u < n_ ? static_cast<int>(u) : -1;
    }
    auto i = v.get<std::int64_t>();
    return i >= 0 && static_cast<std::uint64_t>(i) < n_ ? static_cast<int>(i) : -1;
  }

  // A cell beyond the end of the solution counts as a block, so a short solution never leads to a
  // read past its end.
  bool isBlock(int c) const {
    return static_cast<std::size_t>(c) >= solution_.size() ||
           solution_[static_cast<std::size_t>(c)] == '.';
  }

  int whiteCell(const Json& v) const {
    int c = cell(v);
    return c >= 0 && !isBlock(c) ? c : -1;
  }

  // Collects the white cells listed under a key, or with `blocks` the block cells instead. At most
  // n entries are looked at, bad ones included, and duplicates merge in the set.
  std::set<int> cellList(const char* key, bool blocks = false) const {
    std::set<int> out;
    const Json* v = find(key);
    if (!v || !v->is_array()) return out;
    for (std::size_t i = 0; i < v->size() && i < n_; ++i) {
      int c = cell((*v)[i]);
      if (c >= 0 && isBlock(c) == blocks) out.insert(c);
    }
    return out;
  }

  // The same reading for a list already at hand, such as the cells of one colour. It takes white
  // cells only.
  std::set<int> cellListOf(const Json& v) const {
    std::set<int> out;
    if (!v.is_array()) return out;
    for (std::size_t i = 0; i < v.size() && i < n_; ++i) {
      if (int c = whiteCell(v[i]); c >= 0) out.insert(c);
    }
    return out;
  }

  // Calls `take(cell, second)` for each [white cell, value] pair among the first n entries.
  template <typename Take>
  bool pairs(const char* key, Take take) const {
    // The result tells whether the key holds an array, not whether a pair was accepted. The labels
    // depend on this to tell an empty list from a missing one.
    const Json* v = find(key);
    if (!v || !v->is_array()) return false;
    for (std::size_t i = 0; i < v->size() && i < n_; ++i) {
      const Json& p = (*v)[i];
      if (!p.is_array() || p.size() != 2) continue;
      if (int c = whiteCell(p[0]); c >= 0) take(c, p[1]);
    }
    return true;
  }

  std::size_t n() const { return n_; }

 private:
  const Json& object_;
  std::size_t n_;
  std::string_view solution_;
};

// A text that equals its own normal form: upper-cased, composed, at most 10 letters,
// digits and marks.
bool isNormalSquareText(const Json& v) {
  if (!v.is_string()) return false;
  const auto& s = v.get_ref<const std::string&>();
  if (s.empty()) return false;
  // Text that normalizing would change is refused instead of corrected, so what gets stored is
  // already in the form that answers are compared in.
  auto normal = answer_check::squareText(s);
  return normal && *normal == s;
}

bool isHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

// One shared instance, made on the first call and kept until the program ends, so callers may hold
// on to the reference.
const GridExtras& GridExtras::none() {
  static const GridExtras instance;
  return instance;
}

bool GridExtras::isEmpty() const {
  // labels is tested as an optional: a present but empty map counts as content, because encode
  // writes it. standardWords is the one flag whose default is true.
  return voids.empty() && shades.empty() && barsRight.empty() && barsBelow.empty() && !labels &&
         marks.empty() && divided.empty() && given.empty() && alternates.empty() &&
         groups.empty() && standardWords && !completion && explanations.empty() && !key && !hash &&
         noAcross.empty() && noDown.empty() && letters.empty() && !lang && !accents && !lines &&
         !unchecked;
}

// A change that is absent keeps the current value. A given letters map replaces the old one
// completely and isn't merged with it.
GridExtras GridExtras::copyWith(const GridExtrasChanges& changes) const {
  GridExtras copy = *this;
  if (changes.key) copy.key = changes.key;
  if (changes.lang) copy.lang = *changes.lang;
  if (changes.letters) copy.letters = *changes.letters;
  if (changes.unchecked) copy.unchecked = *changes.unchecked;
  return copy;
}

std::vector<std::vector<std::uint8_t>> GridExtras::encode() const {
  Json o = Json::object();
  o["v"] = 1;
  if (!voids.empty()) o["void"] = ascending(voids);
  if (!shades.empty()) {
    Json shade = Json::object();
    // Shades are held per cell but written per colour: cells 3 and 7 in red become "ff0000":[3,7].
    // The first push_back turns the new null entry into an array.
    for (const auto& [c, colour] : shades) shade[hexColour(colour)].push_back(c);
    o["shade"] = std::move(shade);
  }
  if (!barsRight.empty()) o["barR"] = ascending(barsRight);
  if (!barsBelow.empty()) o["barB"] = ascending(barsBelow);
  // Written even when the map is empty, so that "label":[] survives a round trip as present but
  // empty.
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
  // Written only when false, as a missing key reads back as true.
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

  // With the replace handler, invalid UTF-8 in a string becomes a replacement character. The
  // default handler would make dump throw.
  const std::string text = o.dump(-1, ' ', false, Json::error_handler_t::replace);
  std::vector<std::vector<std::uint8_t>> pieces;
  // Cuts by bytes: 70000 bytes give pieces of 65535 and 4465. A cut can fall inside a character or
  // a token, so the pieces must be joined in order before decode. There is at least one piece,
  // because the object always holds "v".
  for (std::size_t at = 0; at < text.size(); at += maxSectionBytes) {
    const std::size_t length = std::min(maxSectionBytes, text.size() - at);
    pieces.emplace_back(text.begin() + static_cast<std::ptrdiff_t>(at),
                        text.begin() + static_cast<std::ptrdiff_t>(at + length));
  }
  return pieces;
}

// Returns nullopt if the bytes aren't valid UTF-8, don't parse or aren't an object. Past that
// point it always returns a value, with unusable parts left at their defaults.
std::optional<GridExtras> GridExtras::decode(std::span<const std::uint8_t> bytes, int width,
                                             int height, std::string_view solution) {
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (!text::isValidUtf8(text)) return std::nullopt;
  auto parsed = parseJson(text);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  // d refers to the object inside parsed, so parsed must stay in place until the end of the
  // function.
  const Decoder d(*parsed, width, height, solution);
  const std::size_t n = d.n();
  GridExtras x;

  if (const Json* shade = d.find("shade"); shade && shade->is_object()) {
    std::size_t taken = 0;
    for (const auto& [colourKey, cells] : shade->items()) {
      // Counts every entry, including those skipped below, so at most 64 are examined.
      if (taken++ == 64) break;
      // Exactly six hex digits guarantee that stoul neither throws nor yields more than 24 bits.
      // Both letter cases are accepted, though encode writes lower case. A cell listed under two
      // colours keeps the one read later.
      if (colourKey.size() != 6 || !std::all_of(colourKey.begin(), colourKey.end(), isHexDigit)) {
        continue;
      }
      const auto colour = static_cast<std::uint32_t>(std::stoul(colourKey, nullptr, 16));
      for (int c : d.cellListOf(cells)) x.shades.insert_or_assign(c, colour);
    }
  }

  // Filled on the side and moved into x only if the key holds an array. An empty array then gives
  // an empty map, while a missing key leaves labels unset.
  std::map<int, std::string> labels;
  if (d.pairs("label", [&](int c, const Json& v) {
        if (!v.is_string()) return;
        std::string label = puz::cleanText(v.get_ref<const std::string&>(), 8);
        if (!label.empty()) labels.insert_or_assign(c, std::move(label));
      })) {
    x.labels = std::move(labels);
  }

  d.pairs("mark", [&](int c, const Json& v) {
    if (!v.is_object()) return;
    std::map<std::string, std::string> at;
    // Unknown positions and texts that are empty after cleaning are skipped. A cell left without a
    // mark isn't stored at all.
    for (const auto& [position, textValue] : v.items()) {
      if (std::find(std::begin(markPositions), std::end(markPositions), position) ==
              std::end(markPositions) ||
          !textValue.is_string()) {
        continue;
      }
      std::string mark = puz::cleanText(textValue.get_ref<const std::string&>(), 8);
      if (!mark.empty()) at.insert_or_assign(position, std::move(mark));
    }
    if (!at.empty()) x.marks.insert_or_assign(c, std::move(at));
  });

  d.pairs("divided", [&](int c, const Json& v) {
    if (!v.is_string()) return;
    const auto& s = v.get_ref<const std::string&>();
    // The text has to match a listed divider exactly, so no cleaning is needed.
    if (std::find(std::begin(dividers), std::end(dividers), s) != std::end(dividers)) {
      x.divided.insert_or_assign(c, s);
    }
  });

  d.pairs("alt", [&](int c, const Json& v) {
    if (!v.is_array()) return;
    std::vector<std::string> texts;
    // Looks at the first eight entries, so a refused one uses up a place.
    for (std::size_t i = 0; i < v.size() && i < 8; ++i) {
      if (isNormalSquareText(v[i])) texts.push_back(v[i].get<std::string>());
    }
    if (!texts.empty()) x.alternates.insert_or_assign(c, std::move(texts));
  });

  if (const Json* groups = d.find("groups"); groups && groups->is_array()) {
    for (std::size_t g = 0; g < groups->size() && g < 8; ++g) {
      const Json& entry = (*groups)[g];
      if (!entry.is_object()) continue;
      auto name = entry.find("name");
      auto words = entry.find("words");
      if (name == entry.end() || !name->is_string() || words == entry.end() || !words->is_array()) {
        continue;
      }
      ClueGroup group{puz::cleanText(name->get_ref<const std::string&>(), 24), {}};
      // The limit grows with the grid: 225 cells allow 450 entries per group.
      for (std::size_t w = 0; w < words->size() && w < 2 * n; ++w) {
        const Json& word = (*words)[w];
        if (!word.is_object()) continue;
        auto cells = word.find("c");
        if (cells == word.end() || !cells->is_array()) continue;
        GroupWord gw;
        for (std::size_t i = 0; i < cells->size() && i < n; ++i) {
          if (int c = d.whiteCell((*cells)[i]); c >= 0) gw.cells.push_back(c);
        }
        // The sizes differ if a cell was refused or the list is longer than the grid. The whole
        // word is then dropped, because a word with a gap would join squares that don't belong
        // together: [4, 5, 99] in a grid of 25 cells keeps at most two of three.
        if (gw.cells.empty() || gw.cells.size() != cells->size()) continue;
        // Label and text are optional and stay empty when missing or not strings. Only the cells
        // decide whether the word is kept.
        if (auto l = word.find("l"); l != word.end() && l->is_string()) {
          gw.label = puz::cleanText(l->get_ref<const std::string&>(), 8);
        }
        if (auto t = word.find("t"); t != word.end() && t->is_string()) {
          gw.text = puz::cleanText(t->get_ref<const std::string&>(), 500);
        }
        group.words.push_back(std::move(gw));
      }
      // A group needs a name and at least one usable word, otherwise it is left out.
      if (!group.name.empty() && !group.words.empty()) x.groups.push_back(std::move(group));
    }
  }

  if (const Json* explain = d.find("explain"); explain && explain->is_object()) {
    std::size_t taken = 0;
    for (const auto& [k, v] : explain->items()) {
      if (taken++ == 4 * n) break;
      if (!v.is_string()) continue;
      std::string value = puz::cleanText(v.get_ref<const std::string&>(), 1000, true);
      // The key is cleaned as well, so two different keys can become equal, in which case the
      // later one wins.
      if (!value.empty()) x.explanations.insert_or_assign(puz::cleanText(k, 40), std::move(value));
    }
  }

  if (const Json* key = d.find("key"); key && key->is_string()) {
    const auto& s = key->get_ref<const std::string&>();
    // Sixteen lower-case hex digits are required. Unlike the colours above, capitals are refused.
    if (s.size() == 16 && std::all_of(s.begin(), s.end(), [](char c) {
          return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
        })) {
      x.key = s;
    }
  }

  if (const Json* hash = d.find("hash");
      hash && hash->is_array() && hash->size() >= 2 && hash->size() <= 9) {
    std::vector<std::string> texts;
    // Stopping at the first bad entry leaves texts shorter than the array, and the size check
    // below then rejects the list. It is taken whole or not at all, unlike the cell lists, where
    // single bad entries are skipped.
    for (const Json& entry : *hash) {
      if (!entry.is_string() || text::utf16Length(entry.get_ref<const std::string&>()) > 128) break;
      texts.push_back(entry.get<std::string>());
    }
    if (texts.size() == hash->size()) x.hash = std::move(texts);
  }

  if (const Json* done = d.find("done"); done && done->is_string()) {
    std::string completion = puz::cleanText(done->get_ref<const std::string&>(), 2000, true);
    if (!completion.empty()) x.completion = std::move(completion);
  }

  d.pairs("uni", [&](int c, const Json& v) {
    // Letters follow the same rule as alternates: text that isn't in its normal form is ignored.
    if (isNormalSquareText(v)) x.letters.insert_or_assign(c, v.get<std::string>());
  });

  if (const Json* lang = d.find("lang"); lang && lang->is_string()) {
    const auto& s = lang->get_ref<const std::string&>();
    if (text::utf16Length(s) <= 16 && answer_check::languageCode(s)) x.lang = s;
  }

  // Voids are looked up among the block cells. The other five lists accept white cells only.
  x.voids = d.cellList("void", true);
  x.barsRight = d.cellList("barR");
  x.barsBelow = d.cellList("barB");
  x.given = d.cellList("given");
  x.noAcross = d.cellList("noA");
  x.noDown = d.cellList("noD");

  // Only an explicit false changes the default. A missing key or a value of another type leaves
  // standardWords true.
  if (const Json* std = d.find("std"); std && std->is_boolean() && !std->get<bool>()) {
    x.standardWords = false;
  }
  if (const Json* accents = d.find("accents"); accents && accents->is_string()) {
    x.accents = accentRuleNamed(accents->get_ref<const std::string&>());
  }
  // The grid size goes along, since line numbering is read by its own type and not through the
  // Decoder.
  if (const Json* lines = d.find("lines")) x.lines = LineNumbering::fromJson(*lines, width, height);
  // The mirror image of "std": only an explicit true sets the flag, matching encode, which never
  // writes false.
  if (const Json* nochk = d.find("nochk"); nochk && nochk->is_boolean() && nochk->get<bool>()) {
    x.unchecked = true;
  }
  return x;
}

}  // namespace quillet
