#include "cast/channel/cast_message.hpp"

#include <cstring>

#include "cast/discovery/cast_device.hpp"
#include "platform/text.hpp"

namespace quillet {

namespace {

void putVarint(std::vector<std::uint8_t>& out, std::uint64_t value) {
  while (value >= 0x80) {
    out.push_back(static_cast<std::uint8_t>(value | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<std::uint8_t>(value));
}

void putText(std::vector<std::uint8_t>& out, std::uint8_t key, std::string_view text) {
  out.push_back(key);
  putVarint(out, text.size());
  out.insert(out.end(), text.begin(), text.end());
}

// Reads a varint of at most 9 bytes at `at`; none when it is longer or cut off.
inline std::optional<std::uint64_t> getVarint(std::span<const std::uint8_t> bytes,
                                              std::size_t& at) {
  // Most keys and lengths of small messages take one byte.
  if (at < bytes.size() && bytes[at] < 0x80) return bytes[at++];
  std::uint64_t value = 0;
  for (int i = 0; i < 9; ++i) {
    if (at >= bytes.size()) return std::nullopt;
    const std::uint8_t b = bytes[at++];
    value |= std::uint64_t{b & 0x7Fu} << (7 * i);
    if ((b & 0x80) == 0) return value;
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::uint8_t> CastMessage::encode() const {
  std::vector<std::uint8_t> out;
  out.reserve(sourceId.size() + destinationId.size() + nameSpace.size() + payload.size() + 24);
  out.insert(out.end(), {0x08, 0x00});
  putText(out, 0x12, sourceId);
  putText(out, 0x1A, destinationId);
  putText(out, 0x22, nameSpace);
  out.insert(out.end(), {0x28, 0x00});
  putText(out, 0x32, payload);
  return out;
}

std::optional<CastMessage> CastMessage::decode(std::span<const std::uint8_t> bytes) {
  CastMessageReader reader;
  std::optional<CastMessageView> v = reader.read(bytes);
  if (!v) return std::nullopt;
  return CastMessage{std::string(v->sourceId), std::string(v->destinationId),
                     std::string(v->nameSpace), std::string(v->payload)};
}

std::optional<CastMessageView> CastMessageReader::readAny(std::span<const std::uint8_t> bytes) {
  std::string_view texts[4];  // source, destination, namespace, payload
  bool seen[4] = {false, false, false, false};
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::optional<std::uint64_t> key = getVarint(bytes, at);
    if (!key) return std::nullopt;
    const std::uint64_t wire = *key & 7, field = *key >> 3;
    if (wire == 0) {
      if (!getVarint(bytes, at)) return std::nullopt;
    } else if (wire == 2) {
      std::optional<std::uint64_t> length = getVarint(bytes, at);
      if (!length || *length > bytes.size() - at) return std::nullopt;
      const std::string_view text(reinterpret_cast<const char*>(bytes.data() + at),
                                  static_cast<std::size_t>(*length));
      at += static_cast<std::size_t>(*length);
      const int slot = field == 2 ? 0 : field == 3 ? 1 : field == 4 ? 2 : field == 6 ? 3 : -1;
      if (slot >= 0) {
        texts[slot] = text;
        seen[slot] = true;
      }
    } else {
      return std::nullopt;
    }
  }
  if (!seen[0] || !seen[2] || !seen[3]) return std::nullopt;
  // A message under 128 bytes has one-byte lengths, so one in ASCII texts is most often
  // ASCII through and through: one look at it all then does for the four texts.
  if (bytes.size() < 128 && isAscii(bytes.data(), bytes.size()))
    return CastMessageView{texts[0], texts[1], texts[2], texts[3]};
  for (int i = 0; i < 4; ++i) {
    // A text in ASCII, as nearly every one is, is looked at sixteen bytes at a time.
    if (isAscii(reinterpret_cast<const std::uint8_t*>(texts[i].data()), texts[i].size()) ||
        text::isValidUtf8(texts[i]))
      continue;
    mended_[i] = cast::lossyUtf8(texts[i]);
    texts[i] = mended_[i];
  }
  return CastMessageView{texts[0], texts[1], texts[2], texts[3]};
}

namespace cast {

std::vector<std::uint8_t> frame(const CastMessage& message) {
  std::vector<std::uint8_t> body = message.encode();
  std::vector<std::uint8_t> out;
  out.reserve(body.size() + 4);
  const std::size_t n = body.size();
  out.insert(out.end(), {static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16),
                         static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)});
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

void FrameSplitter::compact() {
  if (start_ == 0) return;
  if (start_ >= buffer_.size()) {
    buffer_.clear();
  } else {
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start_));
  }
  start_ = 0;
}

}  // namespace cast

}  // namespace quillet
