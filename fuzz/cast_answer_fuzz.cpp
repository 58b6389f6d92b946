// Reading any bytes as an mDNS answer never fails, and every device read keeps its bounds.

#include <cstdint>
#include <cstdlib>
#include <span>

#include "cast/discovery/cast_device.hpp"
#include "platform/text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<quillet::CastDevice> devices =
      quillet::parseCastAnswer(std::span<const std::uint8_t>(data, size), "192.168.1.2");
  // Each device comes from an instance record, and records are at most 256.
  if (devices.size() > 256) std::abort();
  for (const quillet::CastDevice& d : devices) {
    if (d.port < 0 || d.port > 65535) std::abort();
    if (d.address.empty() || d.address.size() > 15) std::abort();
    if (quillet::text::codePointCount(d.model) > 41 ||
        quillet::text::codePointCount(d.friendlyName) > 61 ||
        quillet::text::codePointCount(d.instanceName) > 61)
      std::abort();
    if (!quillet::text::isValidUtf8(d.id) || !quillet::text::isValidUtf8(d.friendlyName))
      std::abort();
  }
  return 0;
}
