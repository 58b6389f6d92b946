// Reading any bytes as a discovery datagram, as a watch's announcement or as game
// information never fails; what is read keeps its bounds, and game information written
// back reads back equal.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "net/discovery/discovery.hpp"
#include "platform/json_in.hpp"

namespace {

// Accepts 1 to 32 characters, each a lowercase ASCII letter or a digit, so "a7" passes while an
// empty id or "A7" does not.
bool isId(std::string_view id) {
  if (id.empty() || id.size() > 32) return false;
  for (char c : id)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

// Shared by both ways game information gets in, inside an announcement and as a bare JSON
// document. Ranges include their ends: 0 and 16 players pass, as do colours 0 and 7.
void checkInfo(const quillet::GameInfo& info) {
  if (info.host.empty() || info.players < 0 || info.players > 16) std::abort();
  if (info.color < 0 || info.color > 7) std::abort();
  auto doc = quillet::JsonDocument::parse(info.toJson(), 1 << 16);
  if (!doc) std::abort();
  std::optional<quillet::GameInfo> back = quillet::GameInfo::parse(doc->root());
  if (!back || !(*back == info)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);

  // The same bytes go to all three readers with no early return, because a refusal by one says
  // nothing about the next.
  if (auto read = quillet::GameAnnouncement::parse(bytes, "10.0.0.1")) {
    if (size > quillet::discovery::maxDatagram) std::abort();
    if (!isId(read->id) || read->port < 1 || read->port > 65535) std::abort();
    if (read->outdated != read->info.has_value()) std::abort();
    if (read->info) checkInfo(*read->info);
  }
  if (auto other = quillet::discovery::readOtherHost(bytes, "p1", "self")) {
    if (size > quillet::discovery::maxDatagram) std::abort();
    // Rank may be 0, while epoch and port start at 1.
    if (other->epoch < 1 || other->rank < 0 || other->port < 1 || other->port > 65535) std::abort();
  }
  // Here the document root itself is read as game information, so checkInfo also gets values that
  // never passed through an announcement.
  if (auto doc = quillet::JsonDocument::parse(bytes, 1 << 20)) {
    if (auto info = quillet::GameInfo::parse(doc->root())) checkInfo(*info);
  }
  return 0;
}
