/*
 * Takes web addresses apart with GLib's URI parser and gives the page readers their byte scanners.
 * The readers of parts, query values and path segments share one helper that turns an address into
 * an owned GUri, so an address that does not parse gives an empty result and no exception. Nothing
 * is kept between calls, and results are copies that outlive the GLib objects.
 */
#include "sources/engine/web_address.hpp"

#include <glib.h>

#include <memory>

#include "platform/http.hpp"
#include "platform/text.hpp"

namespace quillet::web_address {

namespace {

// unique_ptr does not call its deleter for null, so a failed parse needs no check here.
struct UriFree {
  void operator()(GUri* uri) const { g_uri_unref(uri); }
};
using Uri = std::unique_ptr<GUri, UriFree>;

struct GFree {
  void operator()(char* p) const { g_free(p); }
};

// GLib gives null for a part the address lacks, and a std::string must not be built from null.
std::string textOf(const char* text) {
  return text ? std::string(text) : std::string();
}

Uri uriOf(std::string_view address) {
  // Addresses from outside may hold a zero byte; GLib reads C strings.
  if (address.find('\0') != std::string_view::npos) return nullptr;
  // A view need not end in a zero byte, which the C parser needs.
  const std::string copy(address);
  // Percent escapes stay as written, so an escaped "/" or "&" is not taken for a separator when
  // the path or query is split later.
  return Uri(g_uri_parse(copy.c_str(), G_URI_FLAGS_ENCODED, nullptr));
}

}  // namespace

std::optional<Parts> parse(std::string_view address) {
  Uri uri = uriOf(address);
  if (!uri) return std::nullopt;
  Parts parts;
  parts.scheme = text::toLower(textOf(g_uri_get_scheme(uri.get())));
  parts.host = text::toLower(textOf(g_uri_get_host(uri.get())));
  parts.path = textOf(g_uri_get_path(uri.get()));
  // An absent query stays none, while a bare "?" gives an empty string.
  if (const char* q = g_uri_get_query(uri.get())) parts.query = q;
  if (const char* f = g_uri_get_fragment(uri.get())) parts.fragment = f;
  return parts;
}

std::optional<std::string> resolve(std::string_view base, std::string_view reference) {
  if (base.find('\0') != std::string_view::npos || reference.find('\0') != std::string_view::npos) {
    return std::nullopt;
  }
  return http::resolve(std::string(base), std::string(reference));
}

std::string withoutFragment(std::string_view address) {
  const std::size_t hash = address.find('#');
  return std::string(address.substr(0, hash));
}

std::optional<std::string> queryParam(std::string_view address, std::string_view name) {
  Uri uri = uriOf(address);
  if (!uri) return std::nullopt;
  const char* query = g_uri_get_query(uri.get());
  if (!query) return std::nullopt;
  // Splits at "&" first and decodes afterwards: "a=1%262" gives "1&2" for "a", and a "+" reads as
  // a space.
  GHashTable* params = g_uri_parse_params(query, -1, "&", G_URI_PARAMS_WWW_FORM, nullptr);
  if (!params) return std::nullopt;
  const std::string key(name);
  std::optional<std::string> value;
  if (const auto* found = static_cast<const char*>(g_hash_table_lookup(params, key.c_str()))) {
    // Copied here because the table owns the string and frees it below.
    value = found;
  }
  g_hash_table_unref(params);
  return value;
}

std::string lastSegment(std::string_view address) {
  const auto parts = parse(address);
  if (!parts) return {};
  std::string_view path = parts->path;
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  const std::size_t slash = path.rfind('/');
  const std::string segment(slash == std::string_view::npos ? path : path.substr(slash + 1));
  if (segment.empty()) return {};
  std::unique_ptr<char, GFree> decoded(g_uri_unescape_string(segment.c_str(), nullptr));
  // A broken escape, an escaped zero byte or a result that is not UTF-8 falls back to the segment
  // as written.
  if (!decoded || !g_utf8_validate(decoded.get(), -1, nullptr)) return segment;
  return std::string(decoded.get());
}

char lowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

bool isSpaceChar(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Only the text is folded, so `word` must be given in lower case; a capital in it would never
// match.
bool startsWithNoCase(std::string_view text, std::size_t at, std::string_view word) {
  if (at + word.size() > text.size()) return false;
  for (std::size_t k = 0; k < word.size(); ++k) {
    if (lowerAscii(text[at + k]) != word[k]) return false;
  }
  return true;
}

std::size_t findNoCase(std::string_view text, std::string_view word, std::size_t from) {
  for (std::size_t at = from; at + word.size() <= text.size(); ++at) {
    if (startsWithNoCase(text, at, word)) return at;
  }
  return std::string_view::npos;
}

// One pass that does not read its own output again: "&amp;amp;" becomes "&amp;". The match is
// case-sensitive.
std::string replaceAmp(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value.compare(i, 5, "&amp;") == 0) {
      out.push_back('&');
      i += 4;
    } else {
      out.push_back(value[i]);
    }
  }
  return out;
}

// Compares with lower-case names, which holds for Parts made by `parse`.
bool isWeb(const Parts& parts) {
  return (parts.scheme == "https" || parts.scheme == "http") && !parts.host.empty();
}

std::string utf8Replaced(std::span<const std::uint8_t> bytes) {
  const std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (text::isValidUtf8(raw)) return std::string(raw);
  return text::toUtf8(text::codePoints(raw));
}

}  // namespace quillet::web_address
