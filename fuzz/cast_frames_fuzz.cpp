// Any bytes, fed to the frame splitter in two chunks, split without fault; every frame
// either decodes into a message that encodes and decodes back the same, or is refused; and
// one reader kept across the frames (which remembers the last layout) reads each frame as a
// fresh reader does.

#include <cstdint>
#include <cstdlib>
#include <span>

#include "cast/channel/cast_message.hpp"
#include "platform/text.hpp"

namespace {

void check(std::span<const std::uint8_t> frame) {
  std::optional<quillet::CastMessage> m = quillet::CastMessage::decode(frame);
  if (!m) return;
  if (!quillet::text::isValidUtf8(m->payload) || !quillet::text::isValidUtf8(m->sourceId))
    std::abort();
  std::optional<quillet::CastMessage> back = quillet::CastMessage::decode(m->encode());
  if (!back || back->sourceId != m->sourceId || back->nameSpace != m->nameSpace ||
      back->payload != m->payload || back->destinationId != m->destinationId)
    std::abort();
}

bool same(const std::optional<quillet::CastMessageView>& a,
          const std::optional<quillet::CastMessageView>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || (a->sourceId == b->sourceId && a->destinationId == b->destinationId &&
                a->nameSpace == b->nameSpace && a->payload == b->payload);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> all(data, size);
  check(all);
  quillet::CastMessageReader kept;
  quillet::cast::FrameSplitter splitter;
  const std::size_t half = size / 2;
  std::size_t frames = 0;
  auto onFrame = [&](std::span<const std::uint8_t> frame) {
    if (frame.size() > quillet::cast::maxFrame) std::abort();
    ++frames;
    check(frame);
    quillet::CastMessageReader fresh;
    if (!same(kept.read(frame), fresh.read(frame))) std::abort();
    return true;
  };
  splitter.feed(all.first(half), onFrame);
  splitter.feed(all.subspan(half), onFrame);
  if (frames * 4 > size) std::abort();
  return 0;
}
