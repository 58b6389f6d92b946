#include "platform/json_in.hpp"
#include "platform/json_scan.hpp"

#include <simdjson.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

// The tree below is built straight from the tape that simdjson's DOM parser leaves in its
// document (dom::document's `tape` and `string_buf`, and internal::JSON_VALUE_MASK), which
// simdjson documents as the parser's internals: walking the public dom::element interface
// instead costs about a tenth more on a typical puzzle (bench/ipuz_bench). So the version
// is pinned. On an upgrade, check against simdjson's doc/tape.md and dom::document that
// (1) each value is one 64-bit word with its type character in the top byte, the root's
// word following the first; (2) an int64, uint64 or double is followed by a word holding
// it; (3) a string's payload (JSON_VALUE_MASK) is its offset in `string_buf`, where a
// 32-bit length precedes its bytes; (4) '[' and '{' hold the index just past their closing
// word; (5) for the pull reader (json_scan.hpp): an implementation's dom_parser_implementation
// runs `stage1` alone and leaves `n_structural_indexes` token starts in `structural_indexes`,
// and its `parse_string` unescapes from just past an opening quote, returning the end of
// what it wrote or null; (6) for JsonTapeValue: '[' and '{' hold their count of elements or
// members, saturated at JSON_COUNT_MASK, in the bits above the low 32. Then run the json_in,
// json_pull and ipuz tests and the ipuz fuzz target, and move the pin.
static_assert(simdjson::SIMDJSON_VERSION_MAJOR == 3 && simdjson::SIMDJSON_VERSION_MINOR == 0 &&
                  simdjson::SIMDJSON_VERSION_REVISION == 1,
              "json_in reads simdjson 3.0.1's tape: re-check the layout described above");
static_assert(simdjson::internal::JSON_VALUE_MASK == quillet::json_in_detail::tapePayload);
static_assert(simdjson::internal::JSON_COUNT_MASK == quillet::json_in_detail::tapeCountLimit);

namespace quillet {

namespace {

using json_in_detail::Kind;
using Node = json_in_detail::Node;

constexpr std::uint32_t noIndex = 0xFFFFFFFF;
// In place of a lookup table: the object's names are in strictly ascending byte order
// (as the program writes its maps), so that it holds no repeats and is searched by
// halves.
constexpr std::uint32_t ascendingNames = 0xFFFFFFFE;

// Objects with more members than this get a hash table for lookups; smaller ones are
// searched from the front.
constexpr std::size_t indexedMembers = 16;

int hexUnit(const char* p, const char* end) {
  if (end - p < 4) return -1;
  int v = 0;
  for (int k = 0; k < 4; ++k) {
    const char c = p[k];
    int h;
    if (c >= '0' && c <= '9') {
      h = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      h = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      h = c - 'A' + 10;
    } else {
      return -1;
    }
    v = v * 16 + h;
  }
  return v;
}

}  // namespace

// The document as a flat array of nodes. The children of an array or object are
// consecutive nodes; the names of an object's members are consecutive entries of
// `names`. Strings point into simdjson's string buffer, which the tree keeps.
struct JsonValue::Tree {
  simdjson::dom::parser parser;
  std::vector<char> padded;  // the text with the padding simdjson reads beyond its end
  std::vector<Node> nodes;
  std::vector<std::string_view> names;
  std::vector<std::uint32_t> index;  // lookup tables of large objects: member position + 1, or 0

  void clear() {
    nodes.clear();
    names.clear();
    index.clear();
  }

  // Containers whose children are still to be built (by their place on simdjson's tape),
  // and the members of one object (name, place of the value); kept with the tree so that
  // the next document reuses their storage.
  struct Pending {
    std::size_t at;
    std::uint32_t node;
  };
  std::vector<Pending> pending;
  std::vector<std::pair<std::string_view, std::size_t>> members;

  // Builds the nodes breadth first, so that the children of each container are created
  // together and nothing recurses. The parsed document is read from the tape simdjson
  // leaves in `parser.doc` (see the version pin at the top): one 64-bit word per
  // value with its type in the top byte, a number followed by a word holding it, a
  // string pointing into the string buffer where its length and bytes lie, and an array
  // or object pointing past its end. The root value follows the first word.
  void build() {
    const std::uint64_t* const tape = parser.doc.tape.get();
    const std::uint8_t* const strings = parser.doc.string_buf.get();
    const auto type = [&](std::size_t at) { return json_in_detail::tapeType(tape[at]); };
    const auto after = [&](std::size_t at) { return json_in_detail::tapeAfter(tape, at); };
    const auto text = [&](std::size_t at) { return json_in_detail::tapeString(strings, tape[at]); };
    // Fills the fresh node `n` for the value at `at`; true for an array or object, whose
    // children come later.
    const auto set = [&](Node& n, std::size_t at) {
      n.tape = static_cast<std::uint32_t>(at);
      switch (type(at)) {
        case '[':
          n.kind = Kind::array;
          return true;
        case '{':
          n.kind = Kind::object;
          return true;
        case 'l':
          n.kind = Kind::integer;
          std::memcpy(&n.v.i, &tape[at + 1], sizeof n.v.i);
          break;
        case 'u': {
          // Only values beyond the signed range come as unsigned.
          std::uint64_t u;
          std::memcpy(&u, &tape[at + 1], sizeof u);
          n.kind = Kind::real;
          n.v.d = static_cast<double>(u);
          break;
        }
        case 'd':
          n.kind = Kind::real;
          std::memcpy(&n.v.d, &tape[at + 1], sizeof n.v.d);
          break;
        case '"': {
          const std::string_view s = text(at);
          n.kind = Kind::string;
          n.v.s = s.data();
          n.count = static_cast<std::uint32_t>(s.size());
          break;
        }
        case 't':
        case 'f':
          n.kind = Kind::boolean;
          n.flag = type(at) == 't';
          break;
        default:
          break;
      }
      return false;
    };

    pending.clear();
    if (set(nodes.emplace_back(), 1)) pending.push_back({1, 0});
    for (std::size_t q = 0; q < pending.size(); ++q) {
      const Pending p = pending[q];
      const auto first = static_cast<std::uint32_t>(nodes.size());
      // The children lie between the opening word and the closing one.
      const std::size_t end = static_cast<std::uint32_t>(tape[p.at]) - 1;
      if (nodes[p.node].kind == Kind::array) {
        for (std::size_t at = p.at + 1; at < end; at = after(at)) {
          const auto n = static_cast<std::uint32_t>(nodes.size());
          if (set(nodes.emplace_back(), at)) pending.push_back({at, n});
        }
      } else {
        members.clear();
        for (std::size_t at = p.at + 1; at < end; at = after(at + 1))
          members.emplace_back(text(at), at + 1);
        const std::uint32_t indexAt = mergeRepeats(members);
        nodes[p.node].v.o = {static_cast<std::uint32_t>(names.size()), indexAt};
        for (const auto& [name, at] : members) {
          const auto n = static_cast<std::uint32_t>(nodes.size());
          names.push_back(name);
          if (set(nodes.emplace_back(), at)) pending.push_back({at, n});
        }
      }
      Node& parent = nodes[p.node];
      parent.first = first - p.node;
      parent.count = static_cast<std::uint32_t>(nodes.size() - first);
    }
  }

  // Slots of the lookup table of an object of `count` members: a power of two at least
  // twice the count, so that probes stay short.
  static std::size_t tableSize(std::size_t count) {
    std::size_t size = 32;
    while (size < count * 2) size *= 2;
    return size;
  }

  static std::size_t hashOf(std::string_view name) { return std::hash<std::string_view>{}(name); }

  // Fills the lookup table at `table` (tableSize(members.size()) empty slots) with the
  // members' positions; a name met again is not entered but reported by its position and
  // the earlier one's, in `repeats`.
  static void fillTable(std::uint32_t* table,
                        const std::vector<std::pair<std::string_view, std::size_t>>& members,
                        std::vector<std::pair<std::size_t, std::size_t>>* repeats) {
    const std::size_t mask = tableSize(members.size()) - 1;
    for (std::size_t k = 0; k < members.size(); ++k) {
      std::size_t i = hashOf(members[k].first) & mask;
      for (;; i = (i + 1) & mask) {
        const std::uint32_t slot = table[i];
        if (slot == 0) {
          table[i] = static_cast<std::uint32_t>(k + 1);
          break;
        }
        if (members[slot - 1].first == members[k].first) {
          if (repeats) repeats->emplace_back(k, slot - 1);
          break;
        }
      }
    }
  }

  // Folds repeated names of an object's members: each name keeps its first place and
  // takes the value of its last occurrence. A large object also gets its lookup table (a
  // hash table of member positions); returns where it starts (noIndex for a small object,
  // ascendingNames for a large one in name order).
  std::uint32_t mergeRepeats(std::vector<std::pair<std::string_view, std::size_t>>& members) {
    const std::size_t n = members.size();
    if (n <= indexedMembers) {
      // Names of the same length are told apart by their first byte before a compare.
      bool repeats = false;
      for (std::size_t i = 1; i < n && !repeats; ++i) {
        const std::string_view name = members[i].first;
        for (std::size_t j = 0; j < i && !repeats; ++j) {
          const std::string_view other = members[j].first;
          repeats =
              other.size() == name.size() && (name.empty() || other[0] == name[0]) && other == name;
        }
      }
      if (repeats) {
        std::vector<std::pair<std::string_view, std::size_t>> kept;
        for (const auto& member : members) {
          const auto it = std::find_if(kept.begin(), kept.end(),
                                       [&](const auto& k) { return k.first == member.first; });
          if (it == kept.end()) {
            kept.push_back(member);
          } else {
            it->second = member.second;
          }
        }
        members = std::move(kept);
      }
      return noIndex;
    }
    // A large object written in name order needs no table: one pass over its names
    // shows that none repeats, and lookups search by halves. Hashing every name and
    // filling a table as large as the object costs several times that pass.
    bool ascending = true;
    for (std::size_t i = 1; i < n && ascending; ++i)
      ascending = members[i - 1].first < members[i].first;
    if (ascending) return ascendingNames;
    const auto at = static_cast<std::uint32_t>(index.size());
    index.resize(index.size() + tableSize(n), 0);
    std::vector<std::pair<std::size_t, std::size_t>> repeats;
    fillTable(index.data() + at, members, &repeats);
    if (repeats.empty()) return at;
    // Later occurrences give their value to the first and go; the table is made again
    // for the members that stay.
    std::vector<bool> drop(n, false);
    for (const auto& [later, first] : repeats) {
      members[first].second = members[later].second;
      drop[later] = true;
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < n; ++i) {
      if (!drop[i]) members[kept++] = members[i];
    }
    members.resize(kept);
    index.resize(at);
    index.resize(at + tableSize(kept), 0);
    fillTable(index.data() + at, members, nullptr);
    return at;
  }

  // Position of the member `name` of object node `n`, or -1.
  long find(const Node& n, std::string_view name) const {
    const std::string_view* own = names.data() + n.v.o.names;
    if (n.v.o.index == noIndex) {
      // Names are short: compared byte by byte in place, which costs less than a call.
      for (std::uint32_t k = 0; k < n.count; ++k) {
        if (own[k].size() != name.size()) continue;
        const char* const a = own[k].data();
        std::size_t i = 0;
        while (i < name.size() && a[i] == name[i]) ++i;
        if (i == name.size()) return k;
      }
      return -1;
    }
    if (n.v.o.index == ascendingNames) {
      const std::string_view* end = own + n.count;
      const std::string_view* at = std::lower_bound(own, end, name);
      return at != end && *at == name ? at - own : -1;
    }
    const std::uint32_t* table = index.data() + n.v.o.index;
    const std::size_t mask = tableSize(n.count) - 1;
    for (std::size_t i = hashOf(name) & mask;; i = (i + 1) & mask) {
      const std::uint32_t slot = table[i];
      if (slot == 0) return -1;
      if (own[slot - 1] == name) return slot - 1;
    }
  }
};

namespace json_in {

std::size_t replaceLoneSurrogates(char* text, std::size_t size) {
  std::size_t replaced = 0;
  char* const end = text + size;
  char* p = text;
  while (p < end) {
    p = static_cast<char*>(std::memchr(p, '\\', static_cast<std::size_t>(end - p)));
    if (p == nullptr || end - p < 2) break;
    if (p[1] != 'u') {
      p += 2;  // any other escape, an escaped backslash among them
      continue;
    }
    const int unit = hexUnit(p + 2, end);
    if (unit < 0xD800 || unit > 0xDFFF) {
      p += unit < 0 ? 2 : 6;
      continue;
    }
    if (unit <= 0xDBFF && end - p >= 12 && p[6] == '\\' && p[7] == 'u') {
      const int low = hexUnit(p + 8, end);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        p += 12;
        continue;
      }
    }
    std::memcpy(p + 2, "FFFD", 4);
    ++replaced;
    p += 6;
  }
  return replaced;
}

}  // namespace json_in

namespace {

// One finished tree per thread is kept for the next document, so that reading file after
// file reuses the parser's buffers instead of asking the system for fresh pages each
// time. Trees of large texts are let go.
constexpr std::size_t retainedCapacity = 256 * 1024;
thread_local std::unique_ptr<JsonValue::Tree> spareTree;

}  // namespace

JsonDocument::JsonDocument() {
  tree_ = spareTree ? std::move(spareTree) : std::make_unique<JsonValue::Tree>();
  tree_->clear();
}
JsonDocument::JsonDocument(JsonDocument&&) noexcept = default;
JsonDocument& JsonDocument::operator=(JsonDocument&&) noexcept = default;
JsonDocument::~JsonDocument() {
  if (tree_ && !spareTree && tree_->parser.capacity() <= retainedCapacity)
    spareTree = std::move(tree_);
}

static_assert(JsonDocument::padding >= simdjson::SIMDJSON_PADDING);

std::optional<JsonDocument> JsonDocument::parseCopy(std::string_view text, std::size_t maxBytes,
                                                    std::size_t maxDepth, bool buildTree) {
  if (text.empty() || text.size() > maxBytes || text.size() > 0xFFFFFFFFu) return std::nullopt;
  JsonDocument doc;
  JsonValue::Tree& tree = *doc.tree_;
  tree.padded.resize(text.size() + simdjson::SIMDJSON_PADDING);
  std::memcpy(tree.padded.data(), text.data(), text.size());
  if (!doc.parseBuffer(tree.padded.data(), text.size(), maxDepth, buildTree)) return std::nullopt;
  return doc;
}

std::optional<JsonDocument> JsonDocument::parse(std::string_view text, std::size_t maxBytes,
                                                std::size_t maxDepth) {
  return parseCopy(text, maxBytes, maxDepth, true);
}

std::optional<JsonDocument> JsonDocument::parseTapeOnly(std::string_view text, std::size_t maxBytes,
                                                        std::size_t maxDepth) {
  return parseCopy(text, maxBytes, maxDepth, false);
}

std::optional<JsonDocument> JsonDocument::parseOwned(std::string& text, std::size_t maxBytes,
                                                     std::size_t maxDepth, bool buildTree) {
  if (text.capacity() - text.size() < simdjson::SIMDJSON_PADDING)
    return parseCopy(text, maxBytes, maxDepth, buildTree);
  if (text.empty() || text.size() > maxBytes || text.size() > 0xFFFFFFFFu) return std::nullopt;
  JsonDocument doc;
  if (!doc.parseBuffer(text.data(), text.size(), maxDepth, buildTree)) return std::nullopt;
  return doc;
}

std::optional<JsonDocument> JsonDocument::parseInPlace(std::string& text, std::size_t maxBytes,
                                                       std::size_t maxDepth) {
  return parseOwned(text, maxBytes, maxDepth, true);
}

std::optional<JsonDocument> JsonDocument::parseTapeOnlyInPlace(std::string& text,
                                                               std::size_t maxBytes,
                                                               std::size_t maxDepth) {
  return parseOwned(text, maxBytes, maxDepth, false);
}

namespace {

// Parses `size` bytes at `text` (followed by the padding) with `parser`, which then holds
// the result; false when the text is refused.
bool parseWith(simdjson::dom::parser& parser, char* text, std::size_t size, std::size_t maxDepth) {
  // simdjson counts one level more than the containers it lets nest.
  maxDepth = std::max<std::size_t>(maxDepth, 1) + 1;
  if (parser.max_depth() != maxDepth || parser.capacity() < size) {
    if (parser.allocate(std::max(parser.capacity(), size), maxDepth) != simdjson::SUCCESS)
      return false;
  }
  simdjson::dom::element root;
  simdjson::error_code error = parser.parse(text, size, false).get(root);
  // simdjson refuses lone surrogates; they are rare enough to be mended only on demand.
  if (error == simdjson::STRING_ERROR && json_in::replaceLoneSurrogates(text, size) > 0) {
    error = parser.parse(text, size, false).get(root);
  }
  return error == simdjson::SUCCESS;
}

}  // namespace

bool JsonDocument::parseBuffer(char* text, std::size_t size, std::size_t maxDepth, bool buildTree) {
  JsonValue::Tree& tree = *tree_;
  if (!parseWith(tree.parser, text, size, maxDepth)) return false;
  if (buildTree) {
    tree.nodes.reserve(size / 16 + 8);
    tree.build();
  }
  return true;
}

JsonValue JsonDocument::root() const {
  return tree_ && !tree_->nodes.empty() ? JsonValue(tree_.get(), tree_->nodes.data()) : JsonValue();
}

JsonTapeValue JsonDocument::tapeRoot() const {
  if (!tree_) return {};
  return JsonTapeValue(tree_->parser.doc.tape.get(), tree_->parser.doc.string_buf.get(), 1);
}

JsonTapeValue JsonValue::tape() const {
  if (node_ == nullptr) return {};
  return JsonTapeValue(tree_->parser.doc.tape.get(), tree_->parser.doc.string_buf.get(),
                       node_->tape);
}

std::string_view JsonValue::nameAt(std::size_t i) const {
  if (!isObject() || i >= node_->count) return {};
  return tree_->names[node_->v.o.names + i];
}

JsonValue JsonValue::valueAt(std::size_t i) const {
  if (!isObject() || i >= node_->count) return {};
  return JsonValue(tree_, node_ + node_->first + i);
}

bool JsonValue::has(std::string_view name) const {
  return isObject() && tree_->find(*node_, name) >= 0;
}

JsonValue JsonValue::operator[](std::string_view name) const {
  if (!isObject()) return {};
  const long pos = tree_->find(*node_, name);
  return pos < 0 ? JsonValue() : JsonValue(tree_, node_ + node_->first + pos);
}

namespace {

// The text forms of numbers: an integer in decimal, any other number the way a script
// engine prints it (1.0, 2.5).
std::string integerText(std::int64_t i) {
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, i);
  return std::string(buffer, result.ptr);
}

std::string realText(double d) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, d);
  std::string out(buffer, result.ptr);
  if (std::floor(d) == d && std::fabs(d) < 1e21 && out.find_first_of(".e") == std::string::npos)
    out += ".0";
  return out;
}

}  // namespace

std::optional<std::string> JsonValue::textForm() const {
  if (isString()) return std::string(str());
  if (isBool()) return std::string(isTrue() ? "true" : "false");
  if (!isNumber()) return std::nullopt;
  return isInt() ? integerText(asInt()) : realText(asDouble());
}

// The pull reader runs simdjson's first stage (which checks the text as UTF-8, finds every
// string closed and without raw control characters, and lists where each token starts),
// then walks that list itself (json_scan.hpp): a tight loop over the tokens instead of the
// On-Demand iterator, which costs a large file several times the parse. Every value is
// taken whole (a string unescaped, a number parsed, a literal matched, a container walked
// to its end), whether the caller wants it or not, so that a text passes exactly when the
// document parser would take it. The depth is counted as that parser counts it: a
// container that holds something is one level, an empty one none.
struct JsonPull::State::FirstPass {
  std::unique_ptr<simdjson::internal::dom_parser_implementation> parser;
};

JsonPull::State::State() : firstPass(std::make_unique<FirstPass>()) {}
JsonPull::State::~State() = default;

std::optional<std::string_view> JsonPull::State::takeEscapedString() {
  const char* const start = text + tokens[at] + 1;
  ++at;
  if (!unescaped) {
    // Left unfilled: only what the strings take is ever touched. The unescaped strings
    // together are no longer than the text; the parser may store a block past each end.
    unescaped.reset(new std::uint8_t[size + 2 * simdjson::SIMDJSON_PADDING]);
    unescapedUsed = 0;
  }
  std::uint8_t* const into = unescaped.get() + unescapedUsed;
  const std::uint8_t* const done =
      firstPass->parser->parse_string(reinterpret_cast<const std::uint8_t*>(start), into);
  if (done == nullptr) {
    badString = true;
    fail();
    return std::nullopt;
  }
  unescapedUsed += static_cast<std::size_t>(done - into);
  return std::string_view(reinterpret_cast<const char*>(into),
                          static_cast<std::size_t>(done - into));
}

std::optional<JsonPull::State::Number> JsonPull::State::takeNumber() {
  const auto refuse = [this]() -> std::optional<Number> {
    fail();
    return std::nullopt;
  };
  const std::size_t start = tokens[at];
  std::size_t p = start;
  const auto digit = [&](std::size_t i) { return i < size && text[i] >= '0' && text[i] <= '9'; };
  const bool negative = text[p] == '-';
  if (negative) ++p;
  if (!digit(p)) return refuse();
  const std::size_t firstDigit = p;
  if (text[p] == '0') {
    ++p;
  } else {
    while (digit(p)) ++p;
  }
  const std::size_t integerEnd = p;
  bool real = false;
  if (p < size && text[p] == '.') {
    real = true;
    ++p;
    if (!digit(p)) return refuse();
    while (digit(p)) ++p;
  }
  if (p < size && (text[p] == 'e' || text[p] == 'E')) {
    real = true;
    ++p;
    if (p < size && (text[p] == '+' || text[p] == '-')) ++p;
    if (!digit(p)) return refuse();
    while (digit(p)) ++p;
  }
  if (!endsAt(p)) return refuse();
  ++at;
  Number number;
  if (!real) {
    // As the document parser has it: an integer beyond the 64-bit ranges is refused.
    std::uint64_t value = 0;
    for (std::size_t i = firstDigit; i < integerEnd; ++i) {
      const auto d = static_cast<std::uint64_t>(text[i] - '0');
      if (__builtin_mul_overflow(value, std::uint64_t{10}, &value) ||
          __builtin_add_overflow(value, d, &value))
        return refuse();
    }
    constexpr auto largest = static_cast<std::uint64_t>(INT64_MAX);
    if (negative) {
      if (value > largest + 1) return refuse();
      number.kind = Number::Kind::integer;
      number.i = static_cast<std::int64_t>(std::uint64_t{0} - value);
    } else if (value <= largest) {
      number.kind = Number::Kind::integer;
      number.i = static_cast<std::int64_t>(value);
    } else {
      number.kind = Number::Kind::unsigned_integer;
      number.u = value;
    }
    return number;
  }
  // Any other number as the nearest double; one beyond the double's range is refused,
  // one too small for it is zero.
  number.kind = Number::Kind::real;
  const auto [end, error] = std::from_chars(text + start, text + p, number.d);
  if (end != text + p) return refuse();
  if (error == std::errc::result_out_of_range) {
    if (!belowOne(start, p)) return refuse();
    number.d = negative ? -0.0 : 0.0;
  } else if (error != std::errc()) {
    return refuse();
  }
  return number;
}

std::optional<std::int64_t> JsonPull::State::takeInteger() {
  const auto number = takeNumber();
  if (!number || number->kind != Number::Kind::integer) return std::nullopt;
  return number->i;
}

bool JsonPull::State::belowOne(std::size_t start, std::size_t end) const {
  const auto digit = [&](std::size_t i) { return i < end && text[i] >= '0' && text[i] <= '9'; };
  std::size_t i = start + (text[start] == '-' ? 1 : 0);
  const std::size_t integerStart = i;
  while (digit(i)) ++i;
  const std::size_t integerEnd = i;
  // The power of ten of the first digit that is not 0.
  std::optional<long> first;
  for (std::size_t j = integerStart; j < integerEnd && !first; ++j) {
    if (text[j] != '0') first = static_cast<long>(integerEnd - j - 1);
  }
  if (i < end && text[i] == '.') {
    ++i;
    for (long place = -1; digit(i); ++i, --place) {
      if (!first && text[i] != '0') first = place;
    }
  }
  if (!first) return true;  // zero
  long exponent = 0;
  if (i < end && (text[i] == 'e' || text[i] == 'E')) {
    const char* from = text + i + 1;
    if (*from == '+') ++from;
    if (std::from_chars(from, text + end, exponent).ec == std::errc::result_out_of_range)
      return *from == '-';
  }
  long power;
  if (__builtin_add_overflow(*first, exponent, &power)) return exponent < 0;
  return power < 0;
}

void JsonPull::State::skip() {
  if (failed || taken) return;
  switch (typeHere()) {
    case Type::object: {
      const auto none = [](std::string_view) {};
      members(none);
      break;
    }
    case Type::array: {
      const auto none = [] {};
      elements(none);
      break;
    }
    case Type::string:
      taken = true;
      takeString();
      break;
    case Type::number:
      taken = true;
      takeNumber();
      break;
    case Type::boolean:
      taken = true;
      takeLiteral(head() == 't' ? "true" : "false");
      break;
    case Type::null:
      taken = true;
      if (!failed) takeLiteral("null");
      break;
  }
}

bool JsonPull::readWith(std::string& text, std::size_t maxBytes, std::size_t maxDepth,
                        void (*call)(void*, JsonPull&), void* context) {
  if (text.empty() || text.size() > maxBytes || text.size() > 0xFFFFFFFFu) return false;
  if (text.capacity() - text.size() < simdjson::SIMDJSON_PADDING) {
    std::string padded;
    padded.reserve(text.size() + simdjson::SIMDJSON_PADDING);
    padded = text;
    return readWith(padded, maxBytes, maxDepth, call, context);
  }
  State state;
  state.maxDepth = std::max<std::size_t>(maxDepth, 1);
  auto& parser = state.firstPass->parser;
  if (simdjson::get_active_implementation()->create_dom_parser_implementation(
          text.size(), state.maxDepth + 8, parser) != simdjson::SUCCESS)
    return false;
  // Read twice at most: once more after lone surrogate escapes are mended.
  for (int round = 0; round < 2; ++round) {
    state.failed = state.badString = state.taken = false;
    state.depth = 0;
    state.at = 0;
    state.unescapedUsed = 0;
    state.text = text.data();
    state.size = text.size();
    if (parser->stage1(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(),
                       simdjson::stage1_mode::regular) != simdjson::SUCCESS)
      return false;
    state.tokens = parser->structural_indexes.get();
    state.count = parser->n_structural_indexes;
    JsonPull pull(state);
    call(context, pull);
    state.skip();
    // Nothing may follow the root value.
    if (!state.failed && state.at != state.count) state.fail();
    if (!state.failed) return true;
    if (!state.badString || json_in::replaceLoneSurrogates(text.data(), text.size()) == 0)
      return false;
  }
  return false;
}

std::optional<std::string> JsonPull::textForm() {
  State& s = state_;
  switch (type()) {
    case Type::string:
      if (auto text = string()) return std::string(*text);
      return std::nullopt;
    case Type::boolean:
      if (auto flag = boolean()) return std::string(*flag ? "true" : "false");
      return std::nullopt;
    case Type::number:
      break;
    default:
      s.skip();
      return std::nullopt;
  }
  s.taken = true;
  const auto number = s.takeNumber();
  if (!number) return std::nullopt;
  switch (number->kind) {
    case State::Number::Kind::integer:
      return integerText(number->i);
    case State::Number::Kind::unsigned_integer:
      // Only values beyond the signed range come as unsigned; the document holds them as
      // doubles.
      return realText(static_cast<double>(number->u));
    default:
      return realText(number->d);
  }
}

std::optional<std::string_view> JsonPull::raw() {
  State& s = state_;
  type();
  if (s.failed || s.taken) return std::nullopt;
  // From the value's first byte to the token after it (the next comma or closing
  // bracket, or the end of the text after the root), without the space before that.
  const char* const start = s.text + s.tokens[s.at];
  s.skip();
  if (s.failed) return std::nullopt;
  const char* end = s.text + (s.at < s.count ? s.tokens[s.at] : s.size);
  while (end > start && (end[-1] == ' ' || end[-1] == '\n' || end[-1] == '\r' || end[-1] == '\t'))
    --end;
  return std::string_view(start, static_cast<std::size_t>(end - start));
}

}  // namespace quillet
