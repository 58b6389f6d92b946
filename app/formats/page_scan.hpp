#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/page_text.hpp"
#include "platform/text.hpp"

// Small forward scanners over page text for the site readers. Each moves over the text
// once from a position; none backtracks, so a hostile page costs linear time.
namespace quillet::formats::scan {

// The position after ECMAScript white space starting at `i`.
inline std::size_t space(std::string_view s, std::size_t i) {
  while (i < s.size()) {
    std::size_t next = i;
    if (!isJsSpace(text::nextCodePoint(s, next))) break;
    i = next;
  }
  return i;
}

// True when `word` stands at `i`.
inline bool at(std::string_view s, std::size_t i, std::string_view word) {
  return i <= s.size() && s.substr(i).starts_with(word);
}

inline bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// The position after 1 to `most` digits at `i`, or none.
inline std::optional<std::size_t> digits(std::string_view s, std::size_t i, std::size_t most) {
  std::size_t k = 0;
  while (k < most && i + k < s.size() && isDigit(s[i + k])) ++k;
  if (k == 0) return std::nullopt;
  return i + k;
}

// A page whose stretches are measured in UTF-16 units in constant time, so that the
// bounded stretches of the readers' tag patterns ("at most 300 characters before the >")
// cost no more than their ends, and a cursor over its ">" characters.
//
// A lead byte counts one unit, a four-byte lead one more. A short stretch is counted as
// it stands, eight bytes at a time. For longer ones the units before every 64-byte block
// are counted once, lazily and only as far as the furthest position asked about, and a
// stretch adds at most two partial blocks.
class Page {
 public:
  explicit Page(std::string_view text) : text_(text) {}

  std::string_view text() const { return text_; }

  // UTF-16 units of the bytes [a, b).
  std::size_t units(std::size_t a, std::size_t b) const {
    return b - a <= 2 * block ? count(a, b) : before(b) - before(a);
  }

  // True when the bytes [a, b) hold at most `most` units; no byte counts more than two.
  bool within(std::size_t a, std::size_t b, std::size_t most) const {
    return b - a <= most / 2 || units(a, b) <= most;
  }

  // The first ">" at or after `i`, or npos; amortised linear over increasing `i`.
  std::size_t nextGt(std::size_t i) {
    if (i < gtFrom_ || (gt_ != std::string_view::npos && gt_ < i)) {
      gt_ = text_.find('>', i);
      gtFrom_ = i;
    }
    return gt_;
  }

  // The first ">" at or after `i` when at most `most` units lie before it, else none.
  std::optional<std::size_t> tagEnd(std::size_t i, std::size_t most) {
    if (i > text_.size()) return std::nullopt;
    const std::size_t gt = nextGt(i);
    if (gt == std::string_view::npos || !within(i, gt, most)) return std::nullopt;
    return gt;
  }

  // The first `needle` that starts within `most` units after `from` and before the next
  // ">", for which `check` (a test of the occurrence alone, the same for every `from`)
  // gives a value. `checked` carries over between calls with increasing `from`: the
  // occurrences before it were tested already and failed, so every occurrence is tested
  // once.
  template <class Check>
  auto firstInTag(std::size_t from, std::size_t most, std::string_view needle, std::size_t& checked,
                  Check check) -> decltype(check(std::size_t{})) {
    const std::size_t gt = std::min(nextGt(from), text_.size());
    // A unit takes at most four bytes.
    const std::size_t end = std::min(gt, from + 4 * most + needle.size());
    const std::string_view region = text_.substr(0, end);
    for (std::size_t j = region.find(needle, std::max(from, checked)); j != std::string_view::npos;
         j = region.find(needle, j + 1)) {
      if (!within(from, j, most)) {
        checked = std::max(checked, j);
        return {};
      }
      if (auto found = check(j)) return found;
      checked = j + 1;
    }
    if (end >= needle.size()) checked = std::max(checked, end - needle.size() + 1);
    return {};
  }

 private:
  static constexpr std::size_t block = 64;

  // The units of the bytes [a, b).
  std::size_t count(std::size_t a, std::size_t b) const {
    constexpr std::uint64_t ones = 0x0101010101010101ull;
    std::size_t units = 0;
    for (; a + 8 <= b; a += 8) {
      std::uint64_t w;
      std::memcpy(&w, text_.data() + a, 8);
      // One bit per byte in its lowest place; the product's top byte is their sum.
      const std::uint64_t continuations = (w >> 7) & ~(w >> 6) & ones;
      const std::uint64_t fourByteLeads = (w >> 7) & (w >> 6) & (w >> 5) & (w >> 4) & ones;
      units += 8 - ((continuations * ones) >> 56) + ((fourByteLeads * ones) >> 56);
    }
    for (; a < b; ++a) {
      const auto byte = static_cast<unsigned char>(text_[a]);
      units += (byte & 0xC0) != 0x80 ? 1 : 0;
      units += byte >= 0xF0 ? 1 : 0;
    }
    return units;
  }

  // The units of the bytes before `i`.
  std::size_t before(std::size_t i) const {
    const std::size_t k = i / block;
    if (blocks_.empty()) blocks_.push_back(0);
    while (blocks_.size() <= k) {
      const std::size_t start = (blocks_.size() - 1) * block;
      blocks_.push_back(blocks_.back() + static_cast<std::uint32_t>(count(start, start + block)));
    }
    return blocks_[k] + count(k * block, i);
  }

  std::string_view text_;
  // The units before each block, as far as asked.
  mutable std::vector<std::uint32_t> blocks_;
  std::size_t gt_ = std::string_view::npos;
  std::size_t gtFrom_ = std::string_view::npos;
};

// A value in single or double quotes at `i` of at most `most` bytes: the value and the
// position after its closing quote, or none.
struct Quoted {
  std::string_view value;
  std::size_t end;
};
inline std::optional<Quoted> quotedAt(std::string_view s, std::size_t i, std::size_t most) {
  if (i >= s.size() || (s[i] != '"' && s[i] != '\'')) return std::nullopt;
  const std::size_t close = s.substr(0, std::min(s.size(), i + 2 + most)).find(s[i], i + 1);
  if (close == std::string_view::npos) return std::nullopt;
  return Quoted{s.substr(i + 1, close - i - 1), close + 1};
}

// The text of the first element `<name` + at most `attributes` characters + ">" whose
// text runs 1 to 300 characters up to the next "<" (or the page's end); none when no
// element has such a text.
inline std::optional<std::string_view> elementText(Page& page, std::string_view name,
                                                   std::size_t attributes) {
  const std::string_view s = page.text();
  const std::string open = "<" + std::string(name);
  for (std::size_t i = s.find(open); i != std::string_view::npos; i = s.find(open, i + 1)) {
    const auto gt = page.tagEnd(i + open.size(), attributes);
    if (!gt) continue;
    const std::size_t lt = s.find('<', *gt + 1);
    const std::size_t end = lt == std::string_view::npos ? s.size() : lt;
    if (end == *gt + 1 || page.units(*gt + 1, end) > 300) continue;
    return s.substr(*gt + 1, end - *gt - 1);
  }
  return std::nullopt;
}

}  // namespace quillet::formats::scan
