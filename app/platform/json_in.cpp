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
// word. Then run the json_in and ipuz tests and the ipuz fuzz target, and move the pin.
static_assert(simdjson::SIMDJSON_VERSION_MAJOR == 3 && simdjson::SIMDJSON_VERSION_MINOR == 0 &&
                  simdjson::SIMDJSON_VERSION_REVISION == 1,
              "json_in reads simdjson 3.0.1's tape: re-check the layout described above");
static_assert(simdjson::internal::JSON_VALUE_MASK == 0x00FFFFFFFFFFFFFFu);

namespace quillet {

namespace {

enum class Kind : std::uint8_t { null, boolean, integer, real, string, array, object };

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
  struct Node {
    Kind kind = Kind::null;
    bool flag = false;
    std::uint32_t count = 0;  // string length, or number of elements or members
    std::uint32_t first = 0;  // first child node
    union {
      std::int64_t i;
      double d;
      const char* s;
      struct {
        std::uint32_t names;  // first name in `names`
        std::uint32_t index;  // first entry in `index`, or noIndex
      } o;
    } v{0};
  };

  simdjson::dom::parser parser;
  std::vector<char> padded;  // the text with the padding simdjson reads beyond its end
  std::vector<Node> nodes;
  std::vector<std::string_view> names;
  std::vector<std::uint32_t> index;  // lookup tables of large objects: member position + 1, or 0

  const Node& node(std::uint32_t n) const { return nodes[n]; }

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
    const auto type = [&](std::size_t at) { return static_cast<char>(tape[at] >> 56); };
    const auto after = [&](std::size_t at) { return tapeAfter(tape, at); };
    const auto text = [&](std::size_t at) {
      const std::uint8_t* const p = strings + (tape[at] & simdjson::internal::JSON_VALUE_MASK);
      std::uint32_t length;
      std::memcpy(&length, p, sizeof length);
      return std::string_view(reinterpret_cast<const char*>(p + sizeof length), length);
    };
    // Fills the fresh node `n` for the value at `at`; true for an array or object, whose
    // children come later.
    const auto set = [&](Node& n, std::size_t at) {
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
      parent.first = first;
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
      bool repeats = false;
      for (std::size_t i = 1; i < n && !repeats; ++i) {
        for (std::size_t j = 0; j < i && !repeats; ++j)
          repeats = members[j].first == members[i].first;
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
      // Names of the same length are told apart by their first byte before a compare.
      for (std::uint32_t k = 0; k < n.count; ++k) {
        if (own[k].size() == name.size() && (name.empty() || own[k][0] == name[0]) &&
            own[k] == name)
          return k;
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

std::optional<JsonDocument> JsonDocument::parse(std::string_view text, std::size_t maxBytes,
                                                std::size_t maxDepth) {
  if (text.empty() || text.size() > maxBytes || text.size() > 0xFFFFFFFFu) return std::nullopt;
  JsonDocument doc;
  JsonValue::Tree& tree = *doc.tree_;
  tree.padded.resize(text.size() + simdjson::SIMDJSON_PADDING);
  std::memcpy(tree.padded.data(), text.data(), text.size());
  if (!doc.parseBuffer(tree.padded.data(), text.size(), maxDepth)) return std::nullopt;
  return doc;
}

std::optional<JsonDocument> JsonDocument::parseInPlace(std::string& text, std::size_t maxBytes,
                                                       std::size_t maxDepth) {
  if (text.capacity() - text.size() < simdjson::SIMDJSON_PADDING)
    return parse(text, maxBytes, maxDepth);
  if (text.empty() || text.size() > maxBytes || text.size() > 0xFFFFFFFFu) return std::nullopt;
  JsonDocument doc;
  if (!doc.parseBuffer(text.data(), text.size(), maxDepth)) return std::nullopt;
  return doc;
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

bool JsonDocument::parseBuffer(char* text, std::size_t size, std::size_t maxDepth) {
  JsonValue::Tree& tree = *tree_;
  if (!parseWith(tree.parser, text, size, maxDepth)) return false;
  tree.nodes.reserve(size / 16 + 8);
  tree.build();
  return true;
}

JsonValue JsonDocument::root() const {
  return JsonValue(tree_.get(), 0);
}

bool JsonValue::isNull() const {
  return tree_ == nullptr || tree_->node(node_).kind == Kind::null;
}
bool JsonValue::isBool() const {
  return tree_ != nullptr && tree_->node(node_).kind == Kind::boolean;
}
bool JsonValue::isTrue() const {
  return isBool() && tree_->node(node_).flag;
}
bool JsonValue::isFalse() const {
  return isBool() && !tree_->node(node_).flag;
}
bool JsonValue::isInt() const {
  return tree_ != nullptr && tree_->node(node_).kind == Kind::integer;
}
bool JsonValue::isNumber() const {
  return tree_ != nullptr &&
         (tree_->node(node_).kind == Kind::integer || tree_->node(node_).kind == Kind::real);
}
bool JsonValue::isString() const {
  return tree_ != nullptr && tree_->node(node_).kind == Kind::string;
}
bool JsonValue::isArray() const {
  return tree_ != nullptr && tree_->node(node_).kind == Kind::array;
}
bool JsonValue::isObject() const {
  return tree_ != nullptr && tree_->node(node_).kind == Kind::object;
}

std::int64_t JsonValue::asInt() const {
  return isInt() ? tree_->node(node_).v.i : 0;
}

double JsonValue::asDouble() const {
  if (isInt()) return static_cast<double>(tree_->node(node_).v.i);
  if (isNumber()) return tree_->node(node_).v.d;
  return 0;
}

std::string_view JsonValue::str() const {
  if (!isString()) return {};
  const Tree::Node& n = tree_->node(node_);
  return {n.v.s, n.count};
}

std::size_t JsonValue::size() const {
  return isArray() || isObject() ? tree_->node(node_).count : 0;
}

JsonValue JsonValue::at(std::size_t i) const {
  if (!isArray() || i >= tree_->node(node_).count) return {};
  return JsonValue(tree_, tree_->node(node_).first + static_cast<std::uint32_t>(i));
}

std::string_view JsonValue::nameAt(std::size_t i) const {
  if (!isObject() || i >= tree_->node(node_).count) return {};
  return tree_->names[tree_->node(node_).v.o.names + i];
}

JsonValue JsonValue::valueAt(std::size_t i) const {
  if (!isObject() || i >= tree_->node(node_).count) return {};
  return JsonValue(tree_, tree_->node(node_).first + static_cast<std::uint32_t>(i));
}

bool JsonValue::has(std::string_view name) const {
  return isObject() && tree_->find(tree_->node(node_), name) >= 0;
}

JsonValue JsonValue::operator[](std::string_view name) const {
  if (!isObject()) return {};
  const Tree::Node& n = tree_->node(node_);
  const long pos = tree_->find(n, name);
  return pos < 0 ? JsonValue() : JsonValue(tree_, n.first + static_cast<std::uint32_t>(pos));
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

// The pull reader walks simdjson's On-Demand iterator, which checks only what is asked of
// it: every value is therefore taken whole (a string unescaped, a number parsed, a literal
// matched, a container walked to its end), whether the caller wants it or not, so that a
// text passes exactly when the document parser would take it. The depth is counted as
// that parser counts it: a container that holds something is one level, an empty one none.
struct JsonPull::State {
  simdjson::ondemand::parser parser;
  simdjson::ondemand::document doc;
  simdjson::ondemand::value value;  // the value at the cursor, below the root
  bool atRoot = true;
  bool taken = false;  // the value at the cursor has been taken
  bool failed = false;
  bool badString = false;  // a string failed to read (perhaps a lone surrogate)
  std::size_t depth = 0;
  std::size_t maxDepth = 0;
  const char* textEnd = nullptr;  // just past the text being read

  // Runs `use` on the value at the cursor (the document itself at the root).
  template <typename Use>
  auto with(Use&& use) {
    return atRoot ? use(doc) : use(value);
  }

  void fail(simdjson::error_code error) {
    failed = true;
    if (error == simdjson::STRING_ERROR) badString = true;
  }

  // Takes the value at the cursor whole; used for what the caller passes over.
  void skip() {
    if (failed || taken) return;
    taken = true;
    simdjson::ondemand::json_type type;
    if (auto error = with([](auto& v) { return v.type(); }).get(type)) return fail(error);
    simdjson::error_code error = simdjson::SUCCESS;
    switch (type) {
      case simdjson::ondemand::json_type::null:
        error = with([](auto& v) {
          auto null = v.is_null();
          return null.error()          ? null.error()
                 : null.value_unsafe() ? simdjson::SUCCESS
                                       : simdjson::INCORRECT_TYPE;
        });
        break;
      case simdjson::ondemand::json_type::boolean:
        error = with([](auto& v) { return v.get_bool().error(); });
        break;
      case simdjson::ondemand::json_type::number:
        error = with([](auto& v) { return v.get_number().error(); });
        break;
      case simdjson::ondemand::json_type::string:
        error = with([](auto& v) { return v.get_string().error(); });
        break;
      case simdjson::ondemand::json_type::array:
        taken = false;
        elements([] {});
        return;
      case simdjson::ondemand::json_type::object:
        taken = false;
        members([](std::string_view) {});
        return;
    }
    if (error) fail(error);
  }

  // A member's name. One without escapes is taken as it lies in the text, which the
  // parser's first stage has checked (valid UTF-8, no raw control characters); the others
  // are unescaped, which checks their escapes.
  static simdjson::simdjson_result<std::string_view> nameOf(
      simdjson::simdjson_result<simdjson::ondemand::field>& field) {
    simdjson::ondemand::raw_json_string raw;
    if (auto error = field.key().get(raw)) return error;
    const char* const start = raw.raw();
    for (const char* p = start;; ++p) {
      if (*p == '"') return std::string_view(start, static_cast<std::size_t>(p - start));
      if (*p == '\\') break;
    }
    return field.unescaped_key();
  }

  // One level deeper for a container found to hold something; false past the limit.
  bool descend() {
    if (depth + 1 > maxDepth) {
      fail(simdjson::DEPTH_ERROR);
      return false;
    }
    ++depth;
    return true;
  }

  // Takes the value at the cursor when it is of the kind `wanted`; passes over anything
  // else (false).
  bool enter(simdjson::ondemand::json_type wanted) {
    if (failed || taken) return false;
    simdjson::ondemand::json_type type;
    if (auto error = with([](auto& v) { return v.type(); }).get(type)) {
      fail(error);
      return false;
    }
    if (type != wanted) {
      skip();
      return false;
    }
    taken = true;
    return true;
  }

  // Walks the children of a container: `next(child)` puts the next one at the cursor (and
  // reads its name) or fails; `call()` reads it; what it leaves is passed over.
  template <typename Container, typename Next, typename Call>
  bool walk(Container& container, Next&& next, Call&& call) {
    const bool wasRoot = atRoot;
    bool deeper = false;
    for (auto child : container) {
      if (!next(child)) break;
      if (!deeper && !(deeper = descend())) break;
      atRoot = false;
      taken = false;
      call();
      skip();
      if (failed) break;
    }
    if (deeper) --depth;
    atRoot = wasRoot;
    taken = true;
    return !failed;
  }

  bool members(void (*call)(void*, std::string_view), void* context) {
    simdjson::ondemand::object object;
    if (!enter(simdjson::ondemand::json_type::object)) return false;
    if (auto error = with([](auto& v) { return v.get_object(); }).get(object)) {
      fail(error);
      return false;
    }
    std::string_view name;
    return walk(
        object,
        [&](auto& field) {
          simdjson::error_code error = nameOf(field).get(name);
          if (!error) error = field.value().get(value);
          if (error) fail(error);
          return !error;
        },
        [&] { call(context, name); });
  }

  bool elements(void (*call)(void*), void* context) {
    simdjson::ondemand::array array;
    if (!enter(simdjson::ondemand::json_type::array)) return false;
    if (auto error = with([](auto& v) { return v.get_array(); }).get(array)) {
      fail(error);
      return false;
    }
    return walk(
        array,
        [&](auto& element) {
          if (auto error = element.get(value)) {
            fail(error);
            return false;
          }
          return true;
        },
        [&] { call(context); });
  }

  template <typename Fn>
  void elements(Fn&& fn) {
    elements([](void* context) { (*static_cast<Fn*>(context))(); }, &fn);
  }
  template <typename Fn>
  void members(Fn&& fn) {
    members([](void* context, std::string_view name) { (*static_cast<Fn*>(context))(name); }, &fn);
  }
};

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
  // The iterator's own limit stays out of the way of the count above, which matches the
  // document parser's.
  if (state.parser.allocate(text.size(), state.maxDepth + 8) != simdjson::SUCCESS) return false;
  // Read twice at most: once more after lone surrogate escapes are mended.
  for (int round = 0; round < 2; ++round) {
    state.failed = state.badString = state.taken = false;
    state.atRoot = true;
    state.depth = 0;
    state.textEnd = text.data() + text.size();
    const simdjson::padded_string_view view(text.data(), text.size(), text.capacity());
    if (auto error = state.parser.iterate(view).get(state.doc)) {
      state.fail(error);
    } else {
      JsonPull pull(state);
      call(context, pull);
      state.atRoot = true;
      state.skip();
      // Nothing may follow the root value.
      if (!state.failed && state.doc.current_location().error() != simdjson::OUT_OF_BOUNDS)
        state.fail(simdjson::TAPE_ERROR);
    }
    if (!state.failed) return true;
    if (!state.badString || json_in::replaceLoneSurrogates(text.data(), text.size()) == 0)
      return false;
  }
  return false;
}

JsonPull::Type JsonPull::type() {
  State& s = state_;
  if (s.failed || s.taken) return Type::null;
  simdjson::ondemand::json_type type;
  if (auto error = s.with([](auto& v) { return v.type(); }).get(type)) {
    s.fail(error);
    return Type::null;
  }
  switch (type) {
    case simdjson::ondemand::json_type::array:
      return Type::array;
    case simdjson::ondemand::json_type::object:
      return Type::object;
    case simdjson::ondemand::json_type::number:
      return Type::number;
    case simdjson::ondemand::json_type::string:
      return Type::string;
    case simdjson::ondemand::json_type::boolean:
      return Type::boolean;
    case simdjson::ondemand::json_type::null:
      break;
  }
  return Type::null;
}

namespace {

// Takes the number at the cursor; anything else is passed over.
std::optional<simdjson::ondemand::number> takeNumber(JsonPull& pull, JsonPull::State& s) {
  if (pull.type() != JsonPull::Type::number) {
    s.skip();
    return std::nullopt;
  }
  s.taken = true;
  simdjson::ondemand::number number;
  if (auto error = s.with([](auto& v) { return v.get_number(); }).get(number)) {
    s.fail(error);
    return std::nullopt;
  }
  return number;
}

}  // namespace

std::optional<std::int64_t> JsonPull::integer() {
  auto number = takeNumber(*this, state_);
  if (!number || number->get_number_type() != simdjson::ondemand::number_type::signed_integer)
    return std::nullopt;
  return number->get_int64();
}

std::optional<std::string_view> JsonPull::string() {
  State& s = state_;
  if (type() != Type::string) {
    s.skip();
    return std::nullopt;
  }
  s.taken = true;
  std::string_view text;
  if (auto error = s.with([](auto& v) { return v.get_string(); }).get(text)) {
    s.fail(error);
    return std::nullopt;
  }
  return text;
}

std::optional<bool> JsonPull::boolean() {
  State& s = state_;
  if (type() != Type::boolean) {
    s.skip();
    return std::nullopt;
  }
  s.taken = true;
  bool value;
  if (auto error = s.with([](auto& v) { return v.get_bool(); }).get(value)) {
    s.fail(error);
    return std::nullopt;
  }
  return value;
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
  auto number = takeNumber(*this, s);
  if (!number) return std::nullopt;
  switch (number->get_number_type()) {
    case simdjson::ondemand::number_type::signed_integer:
      return integerText(number->get_int64());
    case simdjson::ondemand::number_type::unsigned_integer:
      // Only values beyond the signed range come as unsigned; the document holds them as
      // doubles.
      return realText(static_cast<double>(number->get_uint64()));
    default:
      return realText(number->get_double());
  }
}

std::optional<std::string_view> JsonPull::raw() {
  State& s = state_;
  const Type kind = type();
  if (s.failed || s.taken) return std::nullopt;
  // A scalar is one token; a container runs to where the iterator stands once it is
  // passed over (the next comma or closing bracket, or past the end after the root).
  std::string_view token;
  if (auto error = s.with([](auto& v) {
                      return simdjson::simdjson_result<std::string_view>(v.raw_json_token());
                    }).get(token)) {
    s.fail(error);
    return std::nullopt;
  }
  s.skip();
  if (s.failed) return std::nullopt;
  const char* const start = token.data();
  const char* end = start + token.size();
  if (kind == Type::array || kind == Type::object) {
    if (auto error = s.doc.current_location().get(end)) {
      if (error != simdjson::OUT_OF_BOUNDS) {
        s.fail(error);
        return std::nullopt;
      }
      end = s.textEnd;
    }
  }
  while (end > start && (end[-1] == ' ' || end[-1] == '\n' || end[-1] == '\r' || end[-1] == '\t'))
    --end;
  return std::string_view(start, static_cast<std::size_t>(end - start));
}

void JsonPull::skip() {
  state_.skip();
}

bool JsonPull::membersWith(void (*call)(void*, std::string_view), void* context) {
  return state_.members(call, context);
}

bool JsonPull::elementsWith(void (*call)(void*), void* context) {
  return state_.elements(call, context);
}

bool JsonPull::failed() const {
  return state_.failed;
}

}  // namespace quillet
