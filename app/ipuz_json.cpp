#include "ipuz_json.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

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

// A strict JSON parser (RFC 8259) that builds the flat tree directly. It keeps its own
// stack, so nesting costs no recursion, and it reads an unpaired surrogate escape as
// U+FFFD instead of refusing the whole text.
class JsonParser {
 public:
  JsonParser(std::string_view text, JsonTree& tree) : s_(text), tree_(tree) {}

  bool run() {
    for (;;) {
      // A value is expected.
      skipSpace();
      if (p_ >= s_.size()) return false;
      const char c = s_[p_];
      if (c == '{' || c == '[') {
        const bool object = c == '{';
        JsonTree::Node n;
        n.kind = object ? JsonTree::Kind::object : JsonTree::Kind::array;
        if (object) {
          n.ref = static_cast<std::uint32_t>(tree_.objects_.size());
          tree_.objects_.emplace_back();
        } else {
          n.ref = static_cast<std::uint32_t>(tree_.arrays_.size());
          tree_.arrays_.emplace_back();
        }
        const std::uint32_t index = attach(n);
        open_.push_back({index, object, 0});
        ++p_;
        skipSpace();
        if (p_ < s_.size() && s_[p_] == (object ? '}' : ']')) {
          ++p_;
          close();
        } else if (object) {
          if (!memberName()) return false;
          continue;
        } else {
          continue;
        }
      } else if (c == '"') {
        JsonTree::Node n;
        n.kind = JsonTree::Kind::string;
        n.ref = static_cast<std::uint32_t>(tree_.strings_.size());
        tree_.strings_.emplace_back();
        if (!string(tree_.strings_.back())) return false;
        attach(n);
      } else if (!scalar()) {
        return false;
      }
      // After a value: the next element, the end of containers, or the end of the text.
      for (;;) {
        skipSpace();
        if (open_.empty()) return p_ == s_.size();
        if (p_ >= s_.size()) return false;
        const char d = s_[p_++];
        if (d == ',') {
          if (open_.back().object && !memberName()) return false;
          break;
        }
        if (d != (open_.back().object ? '}' : ']')) return false;
        close();
      }
    }
  }

 private:
  struct Open {
    std::uint32_t node;
    bool object;
    std::uint32_t pendingName;
  };

  void skipSpace() {
    while (p_ < s_.size() && (s_[p_] == ' ' || s_[p_] == '\n' || s_[p_] == '\r' || s_[p_] == '\t')) ++p_;
  }

  std::uint32_t attach(const JsonTree::Node& node) {
    const auto index = static_cast<std::uint32_t>(tree_.nodes_.size());
    tree_.nodes_.push_back(node);
    if (!open_.empty()) {
      const Open& parent = open_.back();
      const std::uint32_t slot = tree_.nodes_[parent.node].ref;
      if (parent.object) {
        tree_.objects_[slot].members.emplace_back(parent.pendingName, index);
      } else {
        tree_.arrays_[slot].push_back(index);
      }
    }
    return index;
  }

  // `"name" :` of the next member.
  bool memberName() {
    skipSpace();
    if (p_ >= s_.size() || s_[p_] != '"') return false;
    const auto name = static_cast<std::uint32_t>(tree_.strings_.size());
    tree_.strings_.emplace_back();
    if (!string(tree_.strings_.back())) return false;
    skipSpace();
    if (p_ >= s_.size() || s_[p_] != ':') return false;
    ++p_;
    open_.back().pendingName = name;
    return true;
  }

  void close() {
    const Open top = open_.back();
    open_.pop_back();
    if (top.object) finishObject(tree_.objects_[tree_.nodes_[top.node].ref]);
  }

  // The four hex digits of a \u escape at p_ (just after the "u"), or -1.
  int unitAt(std::size_t at) const {
    if (at + 4 > s_.size()) return -1;
    int v = 0;
    for (std::size_t k = at; k < at + 4; ++k) {
      const int h = hexValue(s_[k]);
      if (h < 0) return -1;
      v = v * 16 + h;
    }
    return v;
  }

  bool string(std::string& out) {
    ++p_;  // the opening quote
    for (;;) {
      std::size_t q = p_;
      while (q < s_.size() && s_[q] != '"' && s_[q] != '\\' && static_cast<unsigned char>(s_[q]) >= 0x20) ++q;
      out.append(s_.substr(p_, q - p_));
      p_ = q;
      if (p_ >= s_.size()) return false;
      const char c = s_[p_];
      if (c == '"') {
        ++p_;
        return true;
      }
      if (c != '\\' || p_ + 1 >= s_.size()) return false;  // a raw control character
      const char e = s_[p_ + 1];
      p_ += 2;
      switch (e) {
        case '"': out.push_back('"'); break;
        case '\\': out.push_back('\\'); break;
        case '/': out.push_back('/'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': {
          const int unit = unitAt(p_);
          if (unit < 0) return false;
          p_ += 4;
          char32_t cp = static_cast<char32_t>(unit);
          if (unit >= 0xD800 && unit <= 0xDBFF) {
            const int low = p_ + 1 < s_.size() && s_[p_] == '\\' && s_[p_ + 1] == 'u' ? unitAt(p_ + 2) : -1;
            if (low >= 0xDC00 && low <= 0xDFFF) {
              cp = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (static_cast<char32_t>(low) - 0xDC00);
              p_ += 6;
            } else {
              cp = 0xFFFD;
            }
          } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            cp = 0xFFFD;
          }
          text::appendUtf8(out, cp);
          break;
        }
        default:
          return false;
      }
    }
  }

  bool literal(std::string_view word) {
    if (s_.substr(p_, word.size()) != word) return false;
    p_ += word.size();
    return true;
  }

  // true, false, null or a number.
  bool scalar() {
    JsonTree::Node n;
    const char c = s_[p_];
    if (c == 't' || c == 'f') {
      if (!literal(c == 't' ? "true" : "false")) return false;
      n.kind = JsonTree::Kind::boolean;
      n.flag = c == 't';
      attach(n);
      return true;
    }
    if (c == 'n') {
      if (!literal("null")) return false;
      attach(n);
      return true;
    }
    const std::size_t start = p_;
    const auto digits = [&] {
      const std::size_t from = p_;
      while (p_ < s_.size() && s_[p_] >= '0' && s_[p_] <= '9') ++p_;
      return p_ - from;
    };
    if (p_ < s_.size() && s_[p_] == '-') ++p_;
    if (p_ < s_.size() && s_[p_] == '0') {
      ++p_;
    } else if (digits() == 0) {
      return false;
    }
    bool integer = true;
    if (p_ < s_.size() && s_[p_] == '.') {
      ++p_;
      integer = false;
      if (digits() == 0) return false;
    }
    if (p_ < s_.size() && (s_[p_] == 'e' || s_[p_] == 'E')) {
      ++p_;
      integer = false;
      if (p_ < s_.size() && (s_[p_] == '+' || s_[p_] == '-')) ++p_;
      if (digits() == 0) return false;
    }
    const char* first = s_.data() + start;
    const char* last = s_.data() + p_;
    if (integer) {
      std::int64_t value = 0;
      const auto result = std::from_chars(first, last, value);
      if (result.ec == std::errc() && result.ptr == last) {
        n.kind = JsonTree::Kind::integer;
        n.num.i = value;
        attach(n);
        return true;
      }
    }
    double value = 0;
    const auto result = std::from_chars(first, last, value);
    if (result.ptr != last) return false;
    if (result.ec == std::errc::result_out_of_range) {
      value = std::strtod(std::string(first, last).c_str(), nullptr);  // infinity or zero
    } else if (result.ec != std::errc()) {
      return false;
    }
    n.kind = JsonTree::Kind::real;
    n.num.d = value;
    attach(n);
    return true;
  }

  // Sorts the lookup index by name; a repeated name keeps its first place and takes
  // the value of its last occurrence, as script engines read such objects.
  void finishObject(JsonTree::Object& object) {
    auto& members = object.members;
    std::vector<std::uint32_t> order(members.size());
    for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    const auto nameOf = [&](std::uint32_t pos) -> const std::string& {
      return tree_.strings_[members[pos].first];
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

  std::string_view s_;
  std::size_t p_ = 0;
  JsonTree& tree_;
  std::vector<Open> open_;
};

JsonTree::JsonTree() = default;
JsonTree::~JsonTree() = default;

std::optional<JsonTree> JsonTree::parse(std::string_view text) {
  JsonTree tree;
  tree.nodes_.reserve(text.size() / 16 + 16);
  if (!JsonParser(text, tree).run() || tree.nodes_.empty()) return std::nullopt;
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
  std::size_t unitsAtI = 0;     // code units before i
  std::size_t next = 0;         // position of the next ">" after the current "<" (or size)
  std::size_t unitsAtNext = 0;  // code units before `next`
  bool haveNext = false;
  while (i < s.size()) {
    const std::size_t lt = std::min(s.find('<', i), s.size());
    out.append(s.substr(i, lt - i));
    for (std::size_t k = i; k < lt; ++k) unitsAtI += unitsOfByte(static_cast<unsigned char>(s[k]));
    i = lt;
    if (i >= s.size()) break;
    if (!haveNext || next < i) {
      // Count on from the "<" to the next ">"; each stretch is counted once.
      std::size_t scan = i + 1;
      std::size_t units = unitsAtI + 1;
      while (scan < s.size() && s[scan] != '>') units += unitsOfByte(static_cast<unsigned char>(s[scan++]));
      next = scan;
      unitsAtNext = units;
      haveNext = true;
    }
    if (next < s.size() && unitsAtNext - (unitsAtI + 1) <= 200) {
      unitsAtI = unitsAtNext + 1;  // drop the tag, resume after its ">"
      i = next + 1;
      continue;
    }
    out.push_back('<');
    unitsAtI += 1;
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
