#pragma once

#include <pugixml.hpp>

#include <algorithm>
#include <string>
#include <string_view>

// Walking a parsed XML document the way the XML readers match it: elements by their
// local name (a namespace prefix ignored), attributes by their plain name. No walk
// recurses, so a deeply nested document cannot exhaust the stack.
namespace quillet::xml {

inline std::string_view localName(const char* name) {
  std::string_view s(name);
  const std::size_t colon = s.rfind(':');
  return colon == std::string_view::npos ? s : s.substr(colon + 1);
}

// True when the zero-terminated `name` is `want`; reads no further than either.
inline bool nameIs(const char* name, std::string_view want) {
  for (const char c : want) {
    if (*name++ != c) return false;
  }
  return *name == 0;
}

// The local part of the zero-terminated `name`: after its last colon.
inline const char* localPart(const char* name) {
  const char* local = name;
  for (const char* p = name; *p; ++p) {
    if (*p == ':') local = p + 1;
  }
  return local;
}

// True when the local name of the zero-terminated `name` is `want`, in one pass.
inline bool localNameIs(const char* name, std::string_view want) {
  return nameIs(localPart(name), want);
}

inline bool isElement(pugi::xml_node n, std::string_view name) {
  return n.type() == pugi::node_element && localNameIs(n.name(), name);
}

// Calls `f` on every descendant node of `root` in document order while it returns true.
template <class F>
void forEachDescendant(pugi::xml_node root, F f) {
  pugi::xml_node n = root.first_child();
  while (n) {
    if (!f(n)) return;
    if (n.first_child()) {
      n = n.first_child();
      continue;
    }
    while (n != root && !n.next_sibling()) n = n.parent();
    if (n == root) return;
    n = n.next_sibling();
  }
}

// The first child element named `name`; a null node when there is none (or `parent` is
// null).
inline pugi::xml_node firstChild(pugi::xml_node parent, std::string_view name) {
  for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling()) {
    if (isElement(c, name)) return c;
  }
  return {};
}

// The first element named `name` below `root`, in document order.
inline pugi::xml_node firstDescendant(pugi::xml_node root, std::string_view name) {
  pugi::xml_node found;
  forEachDescendant(root, [&](pugi::xml_node n) {
    if (isElement(n, name)) found = n;
    return !found;
  });
  return found;
}

// The first attribute named exactly `name`; a null attribute when there is none.
inline pugi::xml_attribute attribute(pugi::xml_node n, const char* name) {
  return n.attribute(name);
}

// An attribute's value; empty when absent.
inline std::string_view attr(pugi::xml_node n, const char* name) {
  return n.attribute(name).value();
}

// True when `text` holds more than 150,000 "<" or "=": more tags or attributes than a
// puzzle of the largest grid (60 × 60) needs many times over. The parser builds a node
// for every tag and attribute, so a page of nothing but tags would cost tens of bytes
// of memory per byte of text; such a page is refused before it is parsed.
inline bool tooMuchMarkup(std::string_view text) {
  constexpr std::size_t most = 150'000;
  // Both counted in one pass, in blocks of at most 255 bytes whose byte-wide counts the
  // compiler turns into vector code.
  std::size_t tags = 0, equals = 0;
  while (!text.empty()) {
    const std::size_t block = std::min<std::size_t>(text.size(), 255);
    unsigned char blockTags = 0, blockEquals = 0;
    for (std::size_t i = 0; i < block; ++i) {
      blockTags += text[i] == '<';
      blockEquals += text[i] == '=';
    }
    tags += blockTags;
    equals += blockEquals;
    text.remove_prefix(block);
  }
  return tags > most || equals > most;
}

// True when `text` holds "<!ENTITY". Looked up from its rare "!" rather than from the
// "<" that starts every tag.
inline bool declaresEntity(std::string_view text) {
  constexpr std::string_view word = "!ENTITY";
  for (std::size_t at = text.find(word); at != std::string_view::npos;
       at = text.find(word, at + 1)) {
    if (at > 0 && text[at - 1] == '<') return true;
  }
  return false;
}

// True when `text` must be refused before it is parsed: it declares an entity, or holds
// more markup than any grid needs.
inline bool refusedUnparsed(std::string_view text) {
  return declaresEntity(text) || tooMuchMarkup(text);
}

// All text and character data below `n`, joined, markup dropped.
inline std::string rawText(pugi::xml_node n) {
  std::string raw;
  forEachDescendant(n, [&](pugi::xml_node d) {
    if (d.type() == pugi::node_pcdata || d.type() == pugi::node_cdata) raw += d.value();
    return true;
  });
  return raw;
}

}  // namespace quillet::xml
