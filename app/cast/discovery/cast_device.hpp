#pragma once

// Google Cast receivers on the local IPv4 networks as this program knows them: the device
// record, the mDNS question for the Cast service and the reader of the answers, the rule
// for which interface addresses take part, and the addresses the subnet scan tries.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillet {

struct CastDevice {
  std::string id;       // lower case
  std::string address;  // dotted IPv4
  int port = 8009;
  std::string model;         // at most 40 characters
  std::string friendlyName;  // at most 60 characters
  std::string instanceName;  // at most 60 characters
  bool complete = false;

  // The friendly name, else the instance name, else "Chromecast".
  std::string name() const;
  bool sameAs(const CastDevice& other) const;
  // This record when it is complete and `newer` is not; else `newer`'s address, port and
  // completeness with the texts it has, falling back to this record's.
  CastDevice mergedWith(const CastDevice& newer) const;
  // "name (model) address:port", for diagnostics.
  std::string text() const;

  bool operator==(const CastDevice&) const = default;
};

namespace cast {

inline constexpr const char* mdnsGroup = "224.0.0.251";
inline constexpr int mdnsPort = 5353;
inline constexpr int castPort = 8009;
// Records an answer may hold in total before it is refused, and name steps per name.
inline constexpr int maxRecords = 256;
inline constexpr int maxNameSteps = 128;

// Text after lossy UTF-8 decoding: malformed sequences become U+FFFD.
std::string lossyUtf8(std::string_view bytes);

}  // namespace cast

// The 40-byte DNS-SD question for "_googlecast._tcp.local" (PTR, IN).
std::vector<std::uint8_t> mdnsQuery();

// The Cast devices an mDNS answer describes; `source` is the sender's dotted IPv4 address.
// Never fails: a structural error keeps what was read before it.
std::vector<CastDevice> parseCastAnswer(std::span<const std::uint8_t> bytes,
                                        const std::string& source);

// IPv4, not loopback, not link-local (169.254/16).
bool castInterfaceUsable(const std::string& address);

// A private /24 that the subnet scan may try: 10/8, 172.16/12 or 192.168/16.
bool castScanPrivate(const std::string& address);

// The scan's targets for the computer's addresses: a.b.c.1 to a.b.c.254 of each private
// IPv4 address's /24, without the computer's own addresses and without repeats, in order.
std::vector<std::string> castScanTargets(const std::vector<std::string>& ownAddresses);

}  // namespace quillet
