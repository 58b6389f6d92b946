/*
 * Writes and reads the short texts of DIAL discovery and launch: the search request, a device's
 * reply, its description, the state of its app and the body that launches it. A reply's headers
 * lead to a location that must parse as an http URL; descriptions and app states are searched for
 * single elements by tag, with no XML tree built. The helpers pass views into the caller's text,
 * and results are copied out as strings. Nothing is kept between calls. A refused reply or URL
 * gives nullopt, while a missing XML element leaves its field empty or at its default.
 */
#include "cast/dial/dial_text.hpp"

#include <charconv>
#include <cstring>
#include <map>

#include "cast/caster/screen_code.hpp"
#include "platform/text.hpp"

namespace quillet {

using text::appendUtf8;
using text::toLower;
using text::toUpper;

namespace {

// A fixed set that takes any char; std::isspace depends on the locale and is undefined for
// negative values.
bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return s;
}

// Changes A to Z only, so the bytes of UTF-8 characters pass through as they are.
std::string asciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool isWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// One pass from left to right that doesn't look again at what it put in. `from` must not be empty,
// or `at` would stop moving and the loop would not end.
std::string replaceAll(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  for (;;) {
    const std::size_t hit = text.find(from, at);
    if (hit == std::string_view::npos) break;
    out.append(text.substr(at, hit - at));
    out.append(to);
    at = hit + from.size();
  }
  out.append(text.substr(at));
  return out;
}

bool isHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// "&#(x?)([0-9a-fA-F]+);" replaced by its character, or removed when it names none.
std::string numericReferences(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t amp = text.find("&#", at);
    if (amp == std::string_view::npos) break;
    out.append(text.substr(at, amp - at));
    std::size_t p = amp + 2;
    // Only a small "x" marks hexadecimal; "&#X41;" has no digit after "&#" and stays as text.
    const bool hex = p < text.size() && text[p] == 'x';
    if (hex) ++p;
    const std::size_t digits = p;
    while (p < text.size() && isHexDigit(text[p])) ++p;
    if (p == digits || p >= text.size() || text[p] != ';') {
      // Not a reference: keep the "&" and look again from the next character.
      out.push_back('&');
      // Stepping over the "&" alone lets a reference right behind be found: "&#&#65;" becomes
      // "&#A".
      at = amp + 1;
      continue;
    }
    const std::string_view number = text.substr(digits, p - digits);
    std::uint64_t value = 0;
    auto [end, ec] =
        std::from_chars(number.data(), number.data() + number.size(), value, hex ? 16 : 10);
    // The scan takes hex digits for decimal references too, so "&#1F;" gets here, stops at the "F"
    // and is removed. A number too large for 64 bits fails through `ec`.
    const bool parsed = ec == std::errc() && end == number.data() + number.size();
    if (parsed && value != 0 && value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF))
      appendUtf8(out, static_cast<char32_t>(value));
    at = p + 1;
  }
  out.append(text.substr(at));
  return out;
}

// Where the closing tag "</tag>" first begins in `xml` at or after `at`, or npos. Only a
// "/" can begin one, so the search runs from slash to slash, and a body of opening tags
// without a slash is passed over at the speed of the C library's byte search.
std::size_t findClose(std::string_view xml, std::string_view tag, std::size_t at) {
  while (at < xml.size()) {
    const void* hit = std::memchr(xml.data() + at, '/', xml.size() - at);
    if (!hit) return std::string_view::npos;
    const std::size_t slash = static_cast<std::size_t>(static_cast<const char*>(hit) - xml.data());
    // The size test comes before the reads behind the slash, so a tag cut off by the end of the
    // text is not read past it.
    if (slash > 0 && xml[slash - 1] == '<' && xml.size() - slash > tag.size() + 1 &&
        xml.compare(slash + 1, tag.size(), tag) == 0 && xml[slash + 1 + tag.size()] == '>')
      return slash - 1;
    at = slash + 1;
  }
  return std::string_view::npos;
}

// The content of the first "<tag>([^<]*)</tag>" in `xml`. The content holds no "<", so a
// match ends at a closing tag and begins at the last "<" before it: each closing tag is
// looked at once, and a body of opening tags that never close is passed over in one search.
std::optional<std::string_view> element(std::string_view xml, std::string_view tag) {
  std::size_t at = 0;
  for (;;) {
    const std::size_t end = findClose(xml, tag, at);
    if (end == std::string_view::npos) return std::nullopt;
    // For "<a><b>x</b>" and tag "b", `end` is 7 and `lt` is 3, giving the one character at 6. An
    // opening tag with attributes does not match. With `end` at 0 there is nothing before it, and
    // `end - 1` would wrap.
    const std::size_t lt = end == 0 ? std::string_view::npos : xml.rfind('<', end - 1);
    // The opening tag "<tag>" right there, ending before the closing one.
    if (lt != std::string_view::npos && end - lt >= tag.size() + 2 &&
        xml.compare(lt + 1, tag.size(), tag) == 0 && xml[lt + 1 + tag.size()] == '>')
      return xml.substr(lt + tag.size() + 2, end - lt - tag.size() - 2);
    // Past the "</", so the same closing tag is not found again.
    at = end + 2;
  }
}

// Form encoding, byte by byte: "a b&" becomes "a+b%26". The unsigned char keeps `c >> 4` within 0
// to 15 for bytes over 0x7F.
void appendQueryComponent(std::string& out, std::string_view text) {
  static const char* hex = "0123456789ABCDEF";
  for (unsigned char c : text) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
}

}  // namespace

namespace dial {

// The quotes belong to the MAN value, and the empty line ends the request. MX lets devices delay
// their answers by up to 2 seconds, so listening for less can miss some.
std::string mSearch() {
  return "M-SEARCH * HTTP/1.1\r\n"
         "HOST: 239.255.255.250:1900\r\n"
         "MAN: \"ssdp:discover\"\r\n"
         "MX: 2\r\n"
         "ST: urn:dial-multiscreen-org:service:dial:1\r\n"
         "\r\n";
}

std::optional<HttpUrl> parseHttpUrl(std::string_view text) {
  text = trim(text);
  if (text.size() < 8 || asciiLower(text.substr(0, 7)) != "http://") return std::nullopt;
  // No space or control character may remain inside, line breaks included. Without the cast, bytes
  // over 0x7F would count as negative where char is signed, and be refused.
  for (char c : text)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return std::nullopt;
  std::string_view rest = text.substr(7);
  const std::size_t end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, end);
  if (authority.find('@') != std::string_view::npos) return std::nullopt;
  HttpUrl url;
  url.text = std::string(text);
  std::string_view host = authority;
  std::string_view port;
  // A bracketed IPv6 address has colons of its own, so the port is looked for only after the "]":
  // "[fe80::1]:8008" gives host "[fe80::1]", brackets kept, and port 8008.
  if (!authority.empty() && authority.front() == '[') {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = authority.substr(0, close + 1);
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return std::nullopt;
      port = after.substr(1);
    }
  } else if (const std::size_t colon = authority.find(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
  }
  if (host.empty()) return std::nullopt;
  url.host = asciiLower(host);
  // "host:" with nothing after the colon is accepted and leaves the port at its default.
  if (!port.empty()) {
    int value = 0;
    auto [p, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    // The whole port must be a number: "80a", "0" and "65536" are all refused.
    if (ec != std::errc() || p != port.data() + port.size() || value < 1 || value > 65535)
      return std::nullopt;
    url.port = value;
  }
  return url;
}

std::string xmlText(std::string_view text) {
  std::string s = replaceAll(text, "&lt;", "<");
  s = replaceAll(s, "&gt;", ">");
  s = replaceAll(s, "&quot;", "\"");
  s = replaceAll(s, "&apos;", "'");
  s = numericReferences(s);
  // "&amp;" comes last so that text escaped twice loses one level only: "&amp;lt;" becomes "&lt;",
  // not "<".
  return replaceAll(s, "&amp;", "&");
}

}  // namespace dial

std::optional<std::string> ssdpDialLocation(std::string_view text) {
  std::map<std::string, std::string> headers;
  bool first = true;
  std::size_t at = 0;
  // A final line without a line feed is read too; `at` then becomes size + 1, which ends the loop.
  while (at <= text.size()) {
    std::size_t lf = text.find('\n', at);
    if (lf == std::string_view::npos) lf = text.size();
    std::string_view line = text.substr(at, lf - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    at = lf + 1;
    if (first) {
      first = false;
      const std::string_view status = trim(line);
      constexpr std::string_view ok = "HTTP/1.";
      if (status.size() < 12 || status.substr(0, 7) != ok ||
          (status[7] != '0' && status[7] != '1') || status.substr(8, 4) != " 200")
        return std::nullopt;
      // "HTTP/1.1 200" may end there or go on with a space, but "HTTP/1.1 2000" is another number.
      if (status.size() > 12 && isWordChar(status[12])) return std::nullopt;
      continue;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon < 1) continue;
    // Lower-case keys make header names match in any case, and a repeated header replaces the
    // earlier one. Only the first colon splits, so a URL keeps its own.
    headers[asciiLower(trim(line.substr(0, colon)))] = std::string(trim(line.substr(colon + 1)));
  }
  if (first) return std::nullopt;
  // A reply without ST is let through; one that names another service is not.
  if (auto st = headers.find("st"); st != headers.end() && st->second != dial::serviceType)
    return std::nullopt;
  auto location = headers.find("location");
  if (location == headers.end()) return std::nullopt;
  std::optional<dial::HttpUrl> url = dial::parseHttpUrl(location->second);
  if (!url) return std::nullopt;
  return url->text;
}

DialDescription parseDialDescription(std::string_view xml) {
  // Trimming comes after decoding, so white space written as references at the ends goes too.
  auto read = [&](std::string_view tag) {
    std::optional<std::string_view> content = element(xml, tag);
    return content ? std::string(trim(dial::xmlText(*content))) : std::string();
  };
  return {read("friendlyName"), read("manufacturer"), read("modelName"), read("UDN")};
}

bool isAmazonDevice(const DialDescription& description) {
  return toLower(description.manufacturer).find("amazon") != std::string::npos;
}

// Joins with one slash whether or not `appUrl` ends in one.
std::string dialAppResource(std::string_view appUrl) {
  std::string out(appUrl);
  if (out.empty() || out.back() != '/') out.push_back('/');
  out += dial::appName;
  return out;
}

// Language "pt BR" and tag "x1" give "lang=pt+BR&launch=x1". `tag` is copied as it stands, so it
// must already be fit for a form body.
std::string dialLaunchBody(const std::optional<std::string>& lang, std::string_view tag) {
  std::string out;
  if (lang && !lang->empty()) {
    out = "lang=";
    appendQueryComponent(out, *lang);
    out += '&';
  }
  out += "launch=";
  out += tag;
  return out;
}

DialApp parseDialApp(std::string_view xml) {
  DialApp app;
  if (std::optional<std::string_view> state = element(xml, "state"))
    app.state = std::string(trim(*state));
  // additionalData holds elements, which element() can't return since its content stops at any
  // "<", so its bounds are found here. Without the block `extra` stays empty and both lookups
  // below find nothing; a screen or launch outside it is not read.
  std::string_view extra;
  constexpr std::string_view open = "<additionalData>";
  if (const std::size_t start = xml.find(open); start != std::string_view::npos) {
    const std::size_t end = findClose(xml, "additionalData", start + open.size());
    if (end != std::string_view::npos)
      extra = xml.substr(start + open.size(), end - start - open.size());
  }
  if (std::optional<std::string_view> screen = element(extra, "screen")) {
    // Raised to upper case before the check; a code that fails it is dropped and the rest of the
    // app is still returned.
    std::string code = toUpper(trim(*screen));
    if (isScreenCode(code)) app.screen = std::move(code);
  }
  if (std::optional<std::string_view> launch = element(extra, "launch")) {
    std::string_view tag = trim(*launch);
    if (!tag.empty()) app.launch = std::string(tag);
  }
  return app;
}

}  // namespace quillet
