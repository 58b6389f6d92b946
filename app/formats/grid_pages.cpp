#include "formats/grid_pages.hpp"

#include <glib.h>

#include <bit>
#include <cstring>
#include <memory>

#include "formats/arrow_words.hpp"
#include "formats/jpz.hpp"
#include "formats/page_scan.hpp"
#include "formats/page_text.hpp"
#include "platform/text.hpp"
#include "puzzle/clean_text.hpp"
#include "puzzle/ipuz.hpp"
#include "puzzle/read_problem.hpp"

namespace quillet::grid_pages {

namespace {

constexpr std::size_t pageLimit = 4 * 1024 * 1024;

// A scanner over page text: every pattern here is matched by hand, forwards, with
// bounded repetition, so that no page can make a match take more than linear time.
struct Scan {
  std::string_view s;

  // The length of the ECMAScript white-space character at `i`, or 0.
  std::size_t spaceAt(std::size_t i) const {
    if (i >= s.size()) return 0;
    const auto byte = static_cast<unsigned char>(s[i]);
    if (byte < 0x80) return formats::isJsSpace(byte) ? 1 : 0;
    std::size_t next = i;
    return formats::isJsSpace(text::nextCodePoint(s, next)) ? next - i : 0;
  }
  std::size_t spaces(std::size_t i) const {
    while (std::size_t n = spaceAt(i)) i += n;
    return i;
  }
  bool at(std::size_t i, std::string_view word) const { return s.substr(i).starts_with(word); }
  // `word` at `i`, ASCII letters in any case.
  bool atIgnoringCase(std::size_t i, std::string_view word) const {
    if (i + word.size() > s.size()) return false;
    for (std::size_t k = 0; k < word.size(); ++k) {
      char c = s[i + k];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != word[k]) return false;
    }
    return true;
  }
  bool quoteAt(std::size_t i) const { return i < s.size() && (s[i] == '"' || s[i] == '\''); }
  bool wordCharAt(std::size_t i) const {
    if (i >= s.size()) return false;
    const char c = s[i];
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  }
  // UTF-16 units of the character at `i` (a four-byte sequence counts two).
  std::size_t unitsAt(std::size_t i) const {
    return static_cast<unsigned char>(s[i]) >= 0xF0 ? 2 : 1;
  }
  // The next character boundary after `i`.
  std::size_t nextChar(std::size_t i) const {
    ++i;
    while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
    return i;
  }

  // `name`, optional white space, "=", optional white space and a quote, at `i`; the
  // position after the quote, or npos.
  std::size_t assignmentAt(std::size_t i, std::string_view name, bool ignoreCase) const {
    if (!(ignoreCase ? atIgnoringCase(i, name) : at(i, name))) return std::string_view::npos;
    i = spaces(i + name.size());
    if (i >= s.size() || s[i] != '=') return std::string_view::npos;
    i = spaces(i + 1);
    return quoteAt(i) ? i + 1 : std::string_view::npos;
  }

  // A quoted value of 1 to 1000 characters other than quotes, "<", ">" and white space,
  // starting at `i` (just after its opening quote) and closed by a quote; its end, or npos.
  std::size_t linkValueEnd(std::size_t i) const {
    std::size_t units = 0;
    while (i < s.size() && !quoteAt(i) && s[i] != '<' && s[i] != '>' && spaceAt(i) == 0) {
      units += unitsAt(i);
      if (units > 1000) return std::string_view::npos;
      i = nextChar(i);
    }
    return units > 0 && quoteAt(i) ? i : std::string_view::npos;
  }

  // The end of the stretch from `i` of at most `units` UTF-16 units that holds no ">".
  std::size_t tagWindowEnd(std::size_t i, std::size_t units) const {
    std::size_t used = 0;
    while (i < s.size() && s[i] != '>') {
      used += unitsAt(i);
      if (used > units) break;
      i = nextChar(i);
    }
    return i;
  }
};

// The first position at or after a start where a test holds, for starts that never
// decrease: every position is tested at most once over all the calls.
template <class Test>
class ForwardSearch {
 public:
  ForwardSearch(std::size_t size, Test test) : size_(size), test_(test) {}

  std::size_t from(std::size_t start) {
    if (found_ != unset && start <= found_) return found_;
    for (std::size_t k = std::max(start, searched_); k < size_; ++k) {
      if (test_(k)) {
        searched_ = k + 1;
        return found_ = k;
      }
    }
    searched_ = size_;
    return found_ = std::string_view::npos;
  }

 private:
  static constexpr std::size_t unset = std::string_view::npos - 1;
  std::size_t size_;
  Test test_;
  std::size_t found_ = unset;
  std::size_t searched_ = 0;
};

// The `src` of the first script tag with a "ccpuz-puzzle-data-" id: within 200
// characters after the tag name an id attribute of that prefix and at most 80 more
// characters other than quotes, then within 200 more characters a quoted `src`.
//
// One forward pass: whether an id attribute or a source stands at a place does not
// depend on the tag around it, so each place is tested once, and a tag only asks for
// the first usable id at or after its name and checks that it lies in its window.
std::optional<std::string> dataScriptSource(const Scan& scan) {
  const std::string_view s = scan.s;
  constexpr std::string_view prefix = "ccpuz-puzzle-data-";
  if (s.find('<') == std::string_view::npos) return std::nullopt;
  const formats::scan::Page page(s);
  auto continuation = [&](std::size_t i) {
    return i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80;
  };
  // The first ">" at or after a position, for positions that never decrease.
  struct NextGt {
    std::string_view s;
    std::size_t gt = 0;
    bool known = false;
    std::size_t at(std::size_t i) {
      if (!known || (gt != std::string_view::npos && gt < i)) gt = s.find('>', i);
      known = true;
      return gt;
    }
  };
  NextGt tagGt{s}, idGt{s};
  // The window of 200 characters without ">" that starts at `from` reaches `to`. A stray
  // continuation byte where the window starts counts as a character of its own.
  auto inWindow = [&](NextGt& gt, std::size_t from, std::size_t to) {
    if (to < from || gt.at(from) < to) return false;
    return page.units(from, to) + (to > from && continuation(from) ? 1 : 0) <= 200;
  };
  // A quoted source at `j`: its value's end, or npos.
  auto sourceEnd = [&](std::size_t j) {
    if (s[j] != 's' && s[j] != 'S') return std::string_view::npos;
    const std::size_t start = scan.assignmentAt(j, "src", true);
    return start == std::string_view::npos ? start : scan.linkValueEnd(start);
  };
  ForwardSearch sources(s.size(),
                        [&](std::size_t j) { return sourceEnd(j) != std::string_view::npos; });
  // The closing quote of an id attribute of the prefix at `i`, or npos.
  auto idEnd = [&](std::size_t i) {
    if ((s[i] != 'i' && s[i] != 'I') || i == 0 || scan.wordCharAt(i - 1)) {
      return std::string_view::npos;
    }
    const std::size_t value = scan.assignmentAt(i, "id", true);
    if (value == std::string_view::npos || !scan.at(value, prefix)) return std::string_view::npos;
    std::size_t end = value + prefix.size();
    std::size_t units = 0;
    while (end < s.size() && !scan.quoteAt(end) && units <= 80) {
      units += scan.unitsAt(end);
      end = scan.nextChar(end);
    }
    return units > 80 || !scan.quoteAt(end) ? std::string_view::npos : end;
  };
  // The source that belongs to the id attribute at `i`, or npos.
  auto sourceOf = [&](std::size_t i) {
    const std::size_t end = idEnd(i);
    if (end == std::string_view::npos) return std::string_view::npos;
    const std::size_t j = sources.from(end + 1);
    return j != std::string_view::npos && inWindow(idGt, end + 1, j) ? j : std::string_view::npos;
  };
  ForwardSearch ids(s.size(), [&](std::size_t i) { return sourceOf(i) != std::string_view::npos; });
  for (std::size_t tag = s.find('<'); tag != std::string_view::npos; tag = s.find('<', tag + 1)) {
    if (!scan.atIgnoringCase(tag + 1, "script") || scan.wordCharAt(tag + 7)) continue;
    const std::size_t afterName = tag + 7;
    const std::size_t id = ids.from(afterName);
    if (id == std::string_view::npos) return std::nullopt;
    if (!inWindow(tagGt, afterName, id)) continue;
    const std::size_t j = sourceOf(id);
    const std::size_t start = scan.assignmentAt(j, "src", true);
    return std::string(s.substr(start, scan.linkValueEnd(start) - start));
  }
  return std::nullopt;
}

// The value of the first `var XMLFILE = "….xml"` assignment.
std::optional<std::string> xmlFileAssignment(const Scan& scan) {
  const std::string_view s = scan.s;
  for (std::size_t at = s.find("var"); at != std::string_view::npos; at = s.find("var", at + 1)) {
    const std::size_t name = scan.spaces(at + 3);
    if (name == at + 3) continue;
    const std::size_t start = scan.assignmentAt(name, "XMLFILE", false);
    if (start == std::string_view::npos) continue;
    const std::size_t stop = scan.linkValueEnd(start);
    if (stop == std::string_view::npos) continue;
    const std::string_view value = s.substr(start, stop - start);
    if (value.ends_with(".xml")) return std::string(value);
  }
  return std::nullopt;
}

// "var", white space, "CrosswordPuzzleData", "=" and a quote at the start of `text`;
// the quote's position, or npos.
std::size_t ccVarQuote(std::string_view text) {
  const Scan scan{text};
  if (!scan.at(0, "var")) return std::string_view::npos;
  const std::size_t name = scan.spaces(3);
  if (name == 3) return std::string_view::npos;
  const std::size_t after = scan.assignmentAt(name, "CrosswordPuzzleData", false);
  return after == std::string_view::npos ? after : after - 1;
}

// True when the XML has a `cell` tag whose `type` attribute is "clue".
bool hasClueCell(std::string_view xml) {
  const Scan scan{xml};
  std::size_t tag = xml.find("<cell");
  while (tag != std::string_view::npos) {
    const std::size_t afterName = tag + 5;
    const std::size_t close = xml.find('>', afterName);
    const std::size_t end = close == std::string_view::npos ? xml.size() : close;
    if (!scan.wordCharAt(afterName)) {
      for (std::size_t i = afterName; i + 4 <= end; ++i) {
        if (scan.wordCharAt(i - 1) || !scan.at(i, "type")) continue;
        const std::size_t value = scan.assignmentAt(i, "type", false);
        if (value != std::string_view::npos && scan.at(value, "clue") && scan.quoteAt(value + 4)) {
          return true;
        }
      }
    }
    // Every "<cell" before `end` sees a part of the same tag text: none can match.
    if (close == std::string_view::npos) return false;
    tag = xml.find("<cell", close);
  }
  return false;
}

struct UriFree {
  void operator()(GUri* uri) const { g_uri_unref(uri); }
};
using Uri = std::unique_ptr<GUri, UriFree>;

constexpr auto uriFlags = G_URI_FLAGS_ENCODED;

Uri parseUri(std::string_view address) {
  return Uri(g_uri_parse(std::string(address).c_str(), uriFlags, nullptr));
}

std::string lowerAscii(const char* s) {
  std::string out = s ? s : "";
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The last non-empty segment of a path, percent escapes decoded where they decode.
std::string lastSegment(std::string_view path) {
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  const std::size_t slash = path.rfind('/');
  const std::string segment(path.substr(slash == std::string_view::npos ? 0 : slash + 1));
  char* decoded = g_uri_unescape_string(segment.c_str(), nullptr);
  if (!decoded) return segment;
  std::string out = decoded;
  g_free(decoded);
  return out;
}

// Copies the bytes of `s` from `i` up to the first `q` or backslash (or the end) to `out`,
// eight at a time; returns where it stopped. `out` has room for the rest of `s` and eight
// bytes more, of which those past the copy are left to be overwritten.
std::size_t copyToQuoteOrBackslash(std::string_view s, std::size_t i, char q, char*& out) {
  static_assert(std::endian::native == std::endian::little, "the first byte is the lowest");
  constexpr std::uint64_t ones = 0x0101010101010101ull;
  constexpr std::uint64_t highBits = 0x8080808080808080ull;
  const std::uint64_t quotes = ones * static_cast<unsigned char>(q);
  for (; i + 8 <= s.size(); i += 8, out += 8) {
    std::uint64_t word;
    std::memcpy(&word, s.data() + i, 8);
    std::memcpy(out, &word, 8);
    // A byte of nought where `word` holds the character; the lowest flagged byte is always
    // a true one.
    const std::uint64_t a = word ^ quotes;
    const std::uint64_t b = word ^ (ones * '\\');
    const std::uint64_t found = ((a - ones) & ~a & highBits) | ((b - ones) & ~b & highBits);
    if (found) {
      const auto k = static_cast<std::size_t>(std::countr_zero(found)) / 8;
      out += k;
      return i + k;
    }
  }
  for (; i < s.size() && s[i] != q && s[i] != '\\'; ++i) *out++ = s[i];
  return i;
}

}  // namespace

std::string _jsString(std::string_view text, std::size_t quote) {
  const char q = text[quote];
  // No escape is longer than what it stands for, so the value fits the text after the
  // quote (with eight bytes to spare for the copying); it is written in place and cut to
  // size.
  std::string out(text.size() - quote + 8, '\0');
  char* const begin = out.data();
  char* p = begin;
  auto put = [&](char32_t c) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c < 0x80) {
      *p++ = static_cast<char>(c);
    } else if (c < 0x800) {
      *p++ = static_cast<char>(0xC0 | (c >> 6));
      *p++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      *p++ = static_cast<char>(0xE0 | (c >> 12));
      *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      *p++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
      *p++ = static_cast<char>(0xF0 | (c >> 18));
      *p++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      *p++ = static_cast<char>(0x80 | (c & 0x3F));
    }
  };
  // A high surrogate written as "\u" and waiting for its low half.
  char32_t high = 0;
  auto flushHigh = [&] {
    if (high) put(0xFFFD);
    high = 0;
  };
  for (std::size_t i = quote + 1; i < text.size(); ++i) {
    // The run up to the next quote or backslash is copied as it stands.
    if (text[i] != q && text[i] != '\\') {
      flushHigh();
      i = copyToQuoteOrBackslash(text, i, q, p);
      if (i == text.size()) break;
    }
    const char c = text[i];
    if (c == q) {
      flushHigh();
      out.resize(static_cast<std::size_t>(p - begin));
      return out;
    }
    if (++i >= text.size()) break;
    const char e = text[i];
    if (e != 'u') {
      flushHigh();
      *p++ = e == 'n' ? '\n' : e == 't' ? '\t' : e == 'r' ? '\r' : e;
      continue;
    }
    if (i + 4 >= text.size()) throw ReadProblem(Why::puzzleFileUnreadable);
    char32_t unit = 0;
    for (std::size_t k = 1; k <= 4; ++k) {
      const char h = text[i + k];
      const int digit = h >= '0' && h <= '9'   ? h - '0'
                        : h >= 'a' && h <= 'f' ? h - 'a' + 10
                        : h >= 'A' && h <= 'F' ? h - 'A' + 10
                                               : -1;
      if (digit < 0) throw ReadProblem(Why::puzzleFileUnreadable);
      unit = unit * 16 + static_cast<char32_t>(digit);
    }
    i += 4;
    if (unit >= 0xDC00 && unit <= 0xDFFF && high) {
      put(0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00));
      high = 0;
      continue;
    }
    flushHigh();
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      high = unit;
    } else {
      put(unit >= 0xDC00 && unit <= 0xDFFF ? 0xFFFD : unit);
    }
  }
  throw ReadProblem(Why::puzzleFileUnreadable);
}

std::string _ccXml(std::span<const std::uint8_t> bytes) {
  const std::string text = formats::_text(bytes);
  const std::string_view rest = formats::trimStart(text);
  const std::size_t quote = ccVarQuote(rest);
  if (quote == std::string_view::npos) return std::string(rest);
  return _jsString(rest, quote);
}

std::vector<std::uint8_t> crosswordCompilerToPuz(std::span<const std::uint8_t> bytes,
                                                 std::string_view lang) {
  const std::string xml = _ccXml(bytes);
  const auto xmlBytes = std::span(reinterpret_cast<const std::uint8_t*>(xml.data()), xml.size());
  if (hasClueCell(xml)) return arrow_words::crosswordCompilerArrowsToPuz(xmlBytes, lang);
  return jpz::jpzXmlToPuz(xmlBytes);
}

bool looksLikeCrosswordCompiler(std::span<const std::uint8_t> bytes) {
  if (bytes.size() > pageLimit) return false;
  const std::string head = formats::_head(bytes);
  if (head.starts_with("<") && !head.starts_with("<!") && !Scan{head}.atIgnoringCase(0, "<html")) {
    return head.find("crossword-compiler") != std::string::npos ||
           head.find("rectangular-puzzle") != std::string::npos;
  }
  return ccVarQuote(head) != std::string_view::npos &&
         head.find("crossword-compiler") != std::string::npos;
}

std::optional<std::string> crosswordCompilerDataLink(std::string_view page,
                                                     std::string_view pageAddress) {
  const Scan scan{page};
  std::optional<std::string> link = dataScriptSource(scan);
  if (!link) link = xmlFileAssignment(scan);
  if (!link) return std::nullopt;
  return _sameHost(pageAddress, *link);
}

std::optional<std::string> _sameHost(std::string_view pageAddress, std::string_view link) {
  const Uri page = parseUri(pageAddress);
  if (!page) return std::nullopt;
  const std::string reference = ipuz::htmlEntities(link);
  const Uri resolved(g_uri_parse_relative(page.get(), reference.c_str(), uriFlags, nullptr));
  if (!resolved) return std::nullopt;
  const std::string scheme = lowerAscii(g_uri_get_scheme(resolved.get()));
  if (scheme != "http" && scheme != "https") return std::nullopt;
  const char* host = g_uri_get_host(resolved.get());
  if (!host || lowerAscii(host) != lowerAscii(g_uri_get_host(page.get()))) return std::nullopt;
  char* written = g_uri_to_string_partial(resolved.get(), G_URI_HIDE_FRAGMENT);
  std::string out = written;
  g_free(written);
  return out;
}

std::optional<std::string> puzzlePageTwin(std::string_view page, std::string_view pageAddress) {
  const Uri address = parseUri(pageAddress);
  if (!address) return std::nullopt;
  const std::string_view path = g_uri_get_path(address.get());
  const std::string key = lastSegment(path);
  if (text::utf16Length(key) < 3) return std::nullopt;
  const Scan scan{page};
  int links = 0;
  for (std::size_t at = page.find("href"); at != std::string_view::npos && links < 5000;
       at = page.find("href", at + 1)) {
    const std::size_t start = scan.assignmentAt(at, "href", false);
    if (start == std::string_view::npos) continue;
    const std::size_t stop = scan.linkValueEnd(start);
    if (stop == std::string_view::npos) continue;
    ++links;
    const auto candidate = _sameHost(pageAddress, page.substr(start, stop - start));
    if (!candidate) continue;
    const Uri uri = parseUri(*candidate);
    if (!uri) continue;
    const std::string_view candidatePath = g_uri_get_path(uri.get());
    if (candidatePath == path) continue;
    const std::string candidateKey = lastSegment(candidatePath);
    if (candidateKey == key || candidateKey.starts_with(key + "-")) return candidate;
  }
  return std::nullopt;
}

}  // namespace quillet::grid_pages
