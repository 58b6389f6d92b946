#pragma once

// What DIAL devices say, read with linear scanners: SSDP search answers, UPnP device
// descriptions and DIAL application status; and what this program sends them: the
// M-SEARCH, the app resource and the launch body.

#include <optional>
#include <string>
#include <string_view>

namespace quillet {

namespace dial {

inline constexpr const char* ssdpGroup = "239.255.255.250";
inline constexpr int ssdpPort = 1900;
inline constexpr const char* serviceType = "urn:dial-multiscreen-org:service:dial:1";
inline constexpr const char* appName = "Quillet";

// The M-SEARCH datagram for DIAL devices.
std::string mSearch();

// A parsed http URL: scheme, host and port as written, and the whole text.
struct HttpUrl {
  std::string text;
  std::string host;
  int port = 80;
};
// `text` as an absolute http URL with a host (IPv4 literal, name or bracketed IPv6), an
// optional port and anything after; none otherwise.
std::optional<HttpUrl> parseHttpUrl(std::string_view text);

// The entity rule of descriptions: the four named entities, numeric references (those that
// do not parse, lie above U+10FFFF, name a surrogate or U+0000 are removed), then "&amp;".
std::string xmlText(std::string_view text);

}  // namespace dial

struct DialDescription {
  std::string friendlyName;
  std::string manufacturer;
  std::string modelName;
  std::string udn;
};

struct DialApp {
  std::optional<std::string> launch;
  std::optional<std::string> screen;
  std::optional<std::string> state;
};

// The DIAL location of an SSDP answer ("HTTP/1.x 200", ST absent or the DIAL service,
// an http LOCATION with a host); none otherwise.
std::optional<std::string> ssdpDialLocation(std::string_view text);
DialDescription parseDialDescription(std::string_view xml);
// The manufacturer contains "amazon" in any letter case.
bool isAmazonDevice(const DialDescription& description);
// The application URL with "/" appended when missing, then "Quillet".
std::string dialAppResource(std::string_view appUrl);
// "lang=<lang>&launch=<tag>", the language part only when given and not empty.
std::string dialLaunchBody(const std::optional<std::string>& lang, std::string_view tag);
DialApp parseDialApp(std::string_view xml);

}  // namespace quillet
