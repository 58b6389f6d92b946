#pragma once

// The parts of web addresses as the feed engine reads them (through GLib's URI parser):
// scheme and host in lower case, the path, query parameters and the fragment, with
// relative references resolved against a base and fragments dropped; and the small
// scanning steps of the page readers.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quillet::web_address {

struct Parts {
  std::string scheme;  // lower case
  std::string host;    // lower case
  std::string path;    // as written (percent escapes kept)
  std::optional<std::string> query;
  std::optional<std::string> fragment;
};

// The parts of an absolute address, or none when it does not parse.
std::optional<Parts> parse(std::string_view address);
// `reference` resolved against `base`, or none when either does not parse.
std::optional<std::string> resolve(std::string_view base, std::string_view reference);
// The address without its fragment (unchanged when it has none).
std::string withoutFragment(std::string_view address);
// The decoded value of the query parameter `name`, or none.
std::optional<std::string> queryParam(std::string_view address, std::string_view name);
// The last non-empty segment of the path (percent escapes decoded), or empty.
std::string lastSegment(std::string_view address);
// True for an absolute http or https address with a host.
bool isWeb(const Parts& parts);

// Scanning page text byte by byte: ASCII case folding and white space, a word at a
// position and the next one, in any ASCII case, and "&amp;" read as "&".
char lowerAscii(char c);
bool isSpaceChar(char c);
bool startsWithNoCase(std::string_view text, std::size_t at, std::string_view word);
std::size_t findNoCase(std::string_view text, std::string_view word, std::size_t from);
std::string replaceAmp(std::string_view value);

// Bytes as UTF-8 text, malformed sequences replaced by U+FFFD.
std::string utf8Replaced(std::span<const std::uint8_t> bytes);

}  // namespace quillet::web_address
