#pragma once

// The Cast channel's wire: CastMessage records (protocol version, source, destination,
// namespace, payload type and text payload) as this program writes and reads them, and
// the frames that carry them, each a 4-byte big-endian length and the message bytes.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillet {

struct CastMessage {
  std::string sourceId;
  std::string destinationId;
  std::string nameSpace;
  std::string payload;  // JSON text

  // Fields 1 to 6 in order: version 0, source, destination, namespace, payload type 0
  // (text) and the payload.
  std::vector<std::uint8_t> encode() const;
  // The message read back; none when a field uses a fixed-width wire type (1 or 5) or
  // another unknown one, a varint is longer than 9 bytes or cut off, a length runs past
  // the end, or the source, namespace or payload is missing. The destination is not
  // required (it is not looked at by the receiving side).
  static std::optional<CastMessage> decode(std::span<const std::uint8_t> bytes);
};

namespace cast {

inline constexpr std::size_t maxFrame = 1048576;

// The 4-byte length and the message bytes.
std::vector<std::uint8_t> frame(const CastMessage& message);

// Splits received bytes into frames. Bytes are appended as they arrive; each whole frame's
// message bytes go to the handler; a declared length over `maxFrame` ends the splitter.
class FrameSplitter {
 public:
  // Appends `chunk` and hands every whole frame to `onFrame` (a callable taking a
  // std::span<const std::uint8_t>). False once an oversized length was seen; nothing is
  // handed on after that. `onFrame` may return false to stop the splitting at once.
  template <typename F>
  bool feed(std::span<const std::uint8_t> chunk, F&& onFrame) {
    if (broken_) return false;
    // With nothing held back, frames are read where they arrived and only a cut-off tail
    // is kept.
    const bool direct = buffered() == 0;
    if (direct) {
      buffer_.clear();
      start_ = 0;
    } else {
      buffer_.insert(buffer_.end(), chunk.begin(), chunk.end());
    }
    const std::span<const std::uint8_t> data =
        direct ? chunk : std::span<const std::uint8_t>(buffer_).subspan(start_);
    std::size_t at = 0;
    while (data.size() - at >= 4) {
      const std::size_t n = (std::size_t{data[at]} << 24) | (std::size_t{data[at + 1]} << 16) |
                            (std::size_t{data[at + 2]} << 8) | data[at + 3];
      if (n > maxFrame) {
        broken_ = true;
        buffer_.clear();
        start_ = 0;
        return false;
      }
      if (data.size() - at < n + 4) break;
      const std::span<const std::uint8_t> message = data.subspan(at + 4, n);
      at += n + 4;
      if (!onFrame(message)) break;
    }
    if (direct) {
      buffer_.assign(data.begin() + static_cast<std::ptrdiff_t>(at), data.end());
    } else {
      start_ += at;
      compact();
    }
    return true;
  }
  std::size_t buffered() const { return buffer_.size() - start_; }

 private:
  void compact();
  std::vector<std::uint8_t> buffer_;
  std::size_t start_ = 0;
  bool broken_ = false;
};

}  // namespace cast

}  // namespace quillet
