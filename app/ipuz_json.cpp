#include "ipuz_json.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "clean_text.hpp"
#include "ipuz.hpp"
#include "platform/text.hpp"

namespace quillet::ipuz {

namespace {

const std::string emptyString;

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code unit of the \uXXXX escape at `i` (text[i] is the backslash), or -1.
int escapeAt(std::string_view text, std::size_t i) {
  if (i + 6 > text.size() || text[i] != '\\' || text[i + 1] != 'u') return -1;
  int v = 0;
  for (std::size_t k = i + 2; k < i + 6; ++k) {
    const int h = hexValue(text[k]);
    if (h < 0) return -1;
    v = v * 16 + h;
  }
  return v;
}

// Rewrites \u escapes of unpaired surrogates inside strings as \uFFFD, so that a file
// with one broken emoji is still read. Returns nothing when there is none to rewrite.
std::optional<std::string> mendLoneSurrogates(std::string_view text) {
  std::optional<std::string> out;
  std::size_t copied = 0;
  bool inString = false;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (!inString) {
      if (c == '"') inString = true;
      ++i;
      continue;
    }
    if (c == '"') {
      inString = false;
      ++i;
      continue;
    }
    if (c != '\\') {
      ++i;
      continue;
    }
    const int unit = escapeAt(text, i);
    if (unit < 0) {
      i += 2;  // an escaped character
      continue;
    }
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      const int low = escapeAt(text, i + 6);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        i += 12;
        continue;
      }
    } else if (unit < 0xDC00 || unit > 0xDFFF) {
      i += 6;
      continue;
    }
    if (!out) out.emplace();
    out->append(text.substr(copied, i - copied));
    out->append("\\uFFFD");
    i += 6;
    copied = i;
  }
  if (out) out->append(text.substr(copied));
  return out;
}

std::string lowerName(const std::string& name) {
  const bool ascii = std::all_of(name.begin(), name.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (!ascii) return text::toLower(name);
  std::string out = name;
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

// Builds the flat tree from the parser's events.
struct TreeBuilder : nlohmann::json_sax<nlohmann::json> {
  explicit TreeBuilder(JsonTree& tree) : tree(tree) {}

  JsonTree& tree;
  struct Open {
    std::uint32_t node;
    bool object;
    std::uint32_t pendingName = 0;
  };
  std::vector<Open> open;
  bool rootDone = false;

  std::uint32_t add(JsonTree::Node node) {
    const auto index = static_cast<std::uint32_t>(tree.nodes_.size());
    tree.nodes_.push_back(node);
    if (!open.empty()) {
      Open& parent = open.back();
      const std::uint32_t slot = tree.nodes_[parent.node].ref;
      if (parent.object) {
        tree.objects_[slot].members.emplace_back(parent.pendingName, index);
      } else {
        tree.arrays_[slot].push_back(index);
      }
    }
    return index;
  }

  bool scalar(JsonTree::Node node) {
    if (open.empty()) {
      // The root is a scalar: node 0 must be the root.
      tree.nodes_.push_back(node);
      return true;
    }
    add(node);
    return true;
  }

  bool null() override { return scalar({}); }
  bool boolean(bool value) override {
    JsonTree::Node n;
    n.kind = JsonTree::Kind::boolean;
    n.flag = value;
    return scalar(n);
  }
  bool number_integer(number_integer_t value) override {
    JsonTree::Node n;
    n.kind = JsonTree::Kind::integer;
    n.num.i = value;
    return scalar(n);
  }
  bool number_unsigned(number_unsigned_t value) override {
    JsonTree::Node n;
    if (value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      n.kind = JsonTree::Kind::integer;
      n.num.i = static_cast<std::int64_t>(value);
    } else {
      n.kind = JsonTree::Kind::real;
      n.num.d = static_cast<double>(value);
    }
    return scalar(n);
  }
  bool number_float(number_float_t value, const string_t&) override {
    JsonTree::Node n;
    n.kind = JsonTree::Kind::real;
    n.num.d = value;
    return scalar(n);
  }
  bool string(string_t& value) override {
    JsonTree::Node n;
    n.kind = JsonTree::Kind::string;
    n.ref = static_cast<std::uint32_t>(tree.strings_.size());
    tree.strings_.push_back(std::move(value));
    return scalar(n);
  }
  bool binary(binary_t&) override { return false; }

  bool start_object(std::size_t) override {
    JsonTree::Node n;
    n.kind = JsonTree::Kind::object;
    n.ref = static_cast<std::uint32_t>(tree.objects_.size());
    tree.objects_.emplace_back();
    const std::uint32_t index = open.empty() ? pushRoot(n) : add(n);
    open.push_back({index, true});
    return true;
  }
  bool key(string_t& name) override {
    open.back().pendingName = static_cast<std::uint32_t>(tree.strings_.size());
    tree.strings_.push_back(std::move(name));
    return true;
  }
  bool end_object() override {
    finishObject(tree.objects_[tree.nodes_[open.back().node].ref]);
    open.pop_back();
    return true;
  }
  bool start_array(std::size_t) override {
    JsonTree::Node n;
    n.kind = JsonTree::Kind::array;
    n.ref = static_cast<std::uint32_t>(tree.arrays_.size());
    tree.arrays_.emplace_back();
    const std::uint32_t index = open.empty() ? pushRoot(n) : add(n);
    open.push_back({index, false});
    return true;
  }
  bool end_array() override {
    open.pop_back();
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

  std::uint32_t pushRoot(JsonTree::Node node) {
    tree.nodes_.push_back(node);
    return 0;
  }

  // Sorts the lookup index by name; a repeated name keeps its first place and takes
  // the value of its last occurrence, as script engines read such objects.
  void finishObject(JsonTree::Object& object) {
    auto& members = object.members;
    std::vector<std::uint32_t> order(members.size());
    for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    const auto nameOf = [&](std::uint32_t pos) -> const std::string& {
      return tree.strings_[members[pos].first];
    };
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return nameOf(a) < nameOf(b); });
    bool repeats = false;
    for (std::size_t k = 1; k < order.size(); ++k) {
      if (nameOf(order[k]) == nameOf(order[k - 1])) {
        repeats = true;
        break;
      }
    }
    if (repeats) {
      std::vector<bool> drop(members.size(), false);
      std::size_t k = 0;
      while (k < order.size()) {
        std::size_t end = k + 1;
        while (end < order.size() && nameOf(order[end]) == nameOf(order[k])) ++end;
        if (end - k > 1) {
          members[order[k]].second = members[order[end - 1]].second;
          for (std::size_t j = k + 1; j < end; ++j) drop[order[j]] = true;
        }
        k = end;
      }
      std::vector<std::pair<std::uint32_t, std::uint32_t>> kept;
      kept.reserve(members.size());
      for (std::size_t i = 0; i < members.size(); ++i) {
        if (!drop[i]) kept.push_back(members[i]);
      }
      members = std::move(kept);
      order.resize(members.size());
      for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
      std::sort(order.begin(), order.end(),
                [&](std::uint32_t a, std::uint32_t b) { return nameOf(a) < nameOf(b); });
    }
    object.index = std::move(order);
  }
};

JsonTree::JsonTree() = default;
JsonTree::~JsonTree() = default;

std::optional<JsonTree> JsonTree::parse(std::string_view text) {
  const std::optional<std::string> mended = mendLoneSurrogates(text);
  const std::string_view input = mended ? std::string_view(*mended) : text;
  JsonTree tree;
  TreeBuilder builder(tree);
  bool ok = false;
  try {
    ok = nlohmann::json::sax_parse(input.begin(), input.end(), &builder);
  } catch (const nlohmann::json::exception&) {
    ok = false;
  }
  if (!ok || tree.nodes_.empty()) return std::nullopt;
  return tree;
}

bool JsonValue::isNull() const {
  return tree_ == nullptr || tree_->nodes_[node_].kind == JsonTree::Kind::null;
}
bool JsonValue::isBool() const {
  return tree_ != nullptr && tree_->nodes_[node_].kind == JsonTree::Kind::boolean;
}
bool JsonValue::isTrue() const { return isBool() && tree_->nodes_[node_].flag; }
bool JsonValue::isFalse() const { return isBool() && !tree_->nodes_[node_].flag; }
bool JsonValue::isInt() const {
  return tree_ != nullptr && tree_->nodes_[node_].kind == JsonTree::Kind::integer;
}
bool JsonValue::isNumber() const {
  return tree_ != nullptr && (tree_->nodes_[node_].kind == JsonTree::Kind::integer ||
                              tree_->nodes_[node_].kind == JsonTree::Kind::real);
}
bool JsonValue::isString() const {
  return tree_ != nullptr && tree_->nodes_[node_].kind == JsonTree::Kind::string;
}
bool JsonValue::isArray() const {
  return tree_ != nullptr && tree_->nodes_[node_].kind == JsonTree::Kind::array;
}
bool JsonValue::isObject() const {
  return tree_ != nullptr && tree_->nodes_[node_].kind == JsonTree::Kind::object;
}

std::int64_t JsonValue::asInt() const { return isInt() ? tree_->nodes_[node_].num.i : 0; }

double JsonValue::asDouble() const {
  if (isInt()) return static_cast<double>(tree_->nodes_[node_].num.i);
  if (isNumber()) return tree_->nodes_[node_].num.d;
  return 0;
}

const std::string& JsonValue::str() const {
  return isString() ? tree_->strings_[tree_->nodes_[node_].ref] : emptyString;
}

std::size_t JsonValue::size() const {
  if (isArray()) return tree_->arrays_[tree_->nodes_[node_].ref].size();
  if (isObject()) return tree_->objects_[tree_->nodes_[node_].ref].members.size();
  return 0;
}

JsonValue JsonValue::at(std::size_t i) const {
  if (!isArray()) return {};
  const auto& items = tree_->arrays_[tree_->nodes_[node_].ref];
  return i < items.size() ? JsonValue(tree_, items[i]) : JsonValue();
}

const std::string& JsonValue::nameAt(std::size_t i) const {
  if (!isObject()) return emptyString;
  const auto& members = tree_->objects_[tree_->nodes_[node_].ref].members;
  return i < members.size() ? tree_->strings_[members[i].first] : emptyString;
}

JsonValue JsonValue::valueAt(std::size_t i) const {
  if (!isObject()) return {};
  const auto& members = tree_->objects_[tree_->nodes_[node_].ref].members;
  return i < members.size() ? JsonValue(tree_, members[i].second) : JsonValue();
}

namespace {

// Position of `name` among the object's members, or -1.
long findMember(const std::vector<std::string>& strings,
                const std::vector<std::pair<std::uint32_t, std::uint32_t>>& members,
                const std::vector<std::uint32_t>& index, std::string_view name) {
  const auto it = std::lower_bound(index.begin(), index.end(), name,
                                   [&](std::uint32_t pos, std::string_view key) {
                                     return std::string_view(strings[members[pos].first]) < key;
                                   });
  if (it == index.end() || strings[members[*it].first] != name) return -1;
  return static_cast<long>(*it);
}

}  // namespace

bool JsonValue::has(std::string_view name) const {
  if (!isObject()) return false;
  const auto& object = tree_->objects_[tree_->nodes_[node_].ref];
  return findMember(tree_->strings_, object.members, object.index, name) >= 0;
}

JsonValue JsonValue::operator[](std::string_view name) const {
  if (!isObject()) return {};
  const auto& object = tree_->objects_[tree_->nodes_[node_].ref];
  const long pos = findMember(tree_->strings_, object.members, object.index, name);
  return pos < 0 ? JsonValue() : JsonValue(tree_, object.members[static_cast<std::size_t>(pos)].second);
}

std::optional<std::string> JsonValue::textForm() const {
  if (isString()) return str();
  if (isInt()) return std::to_string(asInt());
  if (isBool()) return std::string(isTrue() ? "true" : "false");
  if (isNumber()) {
    const double d = asDouble();
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, d);
    std::string out(buffer, result.ptr);
    if (std::floor(d) == d && std::fabs(d) < 1e21 &&
        out.find_first_of(".e") == std::string::npos) {
      out += ".0";
    }
    return out;
  }
  return std::nullopt;
}

std::optional<std::int64_t> _int(const JsonValue& value) {
  if (value.isInt()) return value.asInt();
  if (!value.isString()) return std::nullopt;
  std::string_view s = value.str();
  if (!s.empty() && s.front() == '+') {
    s.remove_prefix(1);
    if (!s.empty() && s.front() == '-') return std::nullopt;
  }
  if (s.empty()) return std::nullopt;
  std::int64_t out = 0;
  const auto result = std::from_chars(s.data(), s.data() + s.size(), out);
  if (result.ec != std::errc() || result.ptr != s.data() + s.size()) return std::nullopt;
  return out;
}

namespace {

bool isJsSpace(char32_t c) {
  return (c >= 9 && c <= 13) || c == 32 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

// Every "<br>", "<br/>", "<BR />" … becomes a line feed.
std::string lineBreakTags(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    const std::size_t lt = s.find('<', i);
    if (lt == std::string_view::npos) {
      out.append(s.substr(i));
      break;
    }
    out.append(s.substr(i, lt - i));
    std::size_t p = lt + 1;
    bool match = false;
    if (p + 1 < s.size() && (s[p] == 'b' || s[p] == 'B') && (s[p + 1] == 'r' || s[p + 1] == 'R')) {
      p += 2;
      while (p < s.size()) {
        std::size_t q = p;
        const char32_t c = text::nextCodePoint(s, q);
        if (!isJsSpace(c)) break;
        p = q;
      }
      if (p < s.size() && s[p] == '/') ++p;
      match = p < s.size() && s[p] == '>';
    }
    if (match) {
      out.push_back('\n');
      i = p + 1;
    } else {
      out.push_back('<');
      i = lt + 1;
    }
  }
  return out;
}

// UTF-16 code units of the UTF-8 byte `b` (continuation bytes count nothing).
inline std::size_t unitsOfByte(unsigned char b) {
  if ((b & 0xC0) == 0x80) return 0;
  return b >= 0xF0 ? 2 : 1;
}

// Removes every "<" + at most 200 characters other than ">" + ">". Linear: the distance
// to the next ">" is kept as a running count of UTF-16 code units.
std::string removeTags(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  std::size_t unitsAtI = 0;      // code units before i
  std::size_t next = 0;          // position of the next ">" at or after i (or npos)
  std::size_t unitsAtNext = 0;   // code units before `next`
  std::size_t scanned = 0;       // where the search for ">" stopped
  std::size_t unitsAtScanned = 0;
  bool haveNext = false;
  while (i < s.size()) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    if (b == '<') {
      if (!haveNext || next < i) {
        if (scanned < i + 1) {
          scanned = i + 1;
          unitsAtScanned = unitsAtI + 1;
        }
        while (scanned < s.size() && s[scanned] != '>') {
          unitsAtScanned += unitsOfByte(static_cast<unsigned char>(s[scanned]));
          ++scanned;
        }
        next = scanned;
        unitsAtNext = unitsAtScanned;
        haveNext = true;
      }
      if (next < s.size() && unitsAtNext - (unitsAtI + 1) <= 200) {
        // Drop the tag; resume after its ">".
        unitsAtI = unitsAtNext + 1;
        i = next + 1;
        continue;
      }
    }
    out.push_back(static_cast<char>(b));
    unitsAtI += unitsOfByte(b);
    ++i;
  }
  return out;
}

}  // namespace

std::string _text(const JsonValue& value) {
  if (!value.isString()) return {};
  const std::string& raw = value.str();
  if (raw.find_first_of("<&") == std::string::npos) return puz::cleanText(raw, 4000, true);
  return puz::cleanText(htmlEntities(removeTags(lineBreakTags(raw))), 4000, true);
}

std::optional<std::string> field(const JsonValue& root, std::initializer_list<std::string_view> names) {
  const std::size_t count = root.size();
  if (!root.isObject()) return std::nullopt;
  for (std::size_t i = 0; i < count; ++i) {
    const JsonValue value = root.valueAt(i);
    if (!value.isString()) continue;
    const std::string name = lowerName(root.nameAt(i));
    for (const std::string_view wanted : names) {
      if (name == wanted) return value.str();
      if (name.size() > wanted.size() && name.ends_with(wanted) &&
          name[name.size() - wanted.size() - 1] == ':') {
        return value.str();
      }
    }
  }
  return std::nullopt;
}

}  // namespace quillet::ipuz
