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
  auto owned = [](const CastMessageView& v) {
    return CastMessage{std::string(v.sourceId), std::string(v.destinationId),
                       std::string(v.nameSpace), std::string(v.payload)};
  };
  const std::uint8_t* p = bytes.data();
  const std::size_t n = bytes.size();
  // An ASCII message needs no reader: it is read where it lies, and not kept.
  if (CastMessageReader::isAsciiMessage(p, n)) {
    CastMessageReader::Usual u;
    if (CastMessageReader::readUsual(p, n, u)) return owned(u.view(p));
    CastMessageReader::Fields f;
    if (!CastMessageReader::walk(p, n, f)) return std::nullopt;
    return owned(f.view(p));
  }
  CastMessageReader reader;
  const std::optional<CastMessageView> v = reader.readAny(bytes);
  if (!v) return std::nullopt;
  return owned(*v);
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

std::optional<CastMessageView> CastMessageReader::readOther(std::span<const std::uint8_t> bytes) {
  const std::uint8_t* p = bytes.data();
  const std::size_t n = bytes.size();
  Fields f;
  if (!walk(p, n, f)) return std::nullopt;
  if (keepingNew()) keep(p, n, f);
  return f.view(p);
}

CastMessageView CastMessageReader::Fields::view(const std::uint8_t* p) const {
  auto text = [&](int i) {
    return std::string_view(reinterpret_cast<const char*>(p + textAt[i]), textLength[i]);
  };
  return CastMessageView{text(0), text(1), text(2), text(3)};
}

CastMessageReader::Fields CastMessageReader::Usual::fields() const {
  Fields f;
  f.at[0] = 0;
  f.at[1] = 2;
  f.at[2] = destinationAt;
  f.at[3] = nameSpaceAt;
  f.at[4] = typeAt;
  f.at[5] = typeAt + 2;
  f.lengthAfter = 0b101110;
  f.count = 6;
  f.textAt[0] = 4;
  f.textLength[0] = sourceLength;
  f.textAt[1] = destinationAt + 2;
  f.textLength[1] = destinationLength;
  f.textAt[2] = nameSpaceAt + 2;
  f.textLength[2] = nameSpaceLength;
  f.textAt[3] = typeAt + 4;
  f.textLength[3] = payloadLength;
  f.textAt[4] = f.textLength[4] = 0;
  return f;
}

bool CastMessageReader::walk(const std::uint8_t* p, std::size_t n, Fields& f) {
  // Which text a field of each number is: the source, the destination, the namespace, the
  // payload, or one of no use (4). Every key is under 0x80, so its number is under 16.
  static constexpr std::uint8_t textOf[16] = {4, 4, 0, 1, 2, 4, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4};
  f.lengthAfter = 0;
  f.count = 0;
  for (int i = 0; i < 5; ++i) f.textAt[i] = f.textLength[i] = 0;
  std::size_t at = 0;
  // Every byte is under 0x80, so each key, value and length is one byte.
  while (n - at >= 2) {
    const unsigned key = p[at], second = p[at + 1];
    const std::size_t field = at;
    bool length;
    if ((key & 7) == 2) {
      if (second > n - at - 2) return false;
      const unsigned text = textOf[key >> 3];
      f.textAt[text] = at + 2;
      f.textLength[text] = second;
      length = true;
      at += 2 + second;
    } else if ((key & 7) == 0) {
      length = false;
      at += 2;
    } else {
      return false;
    }
    if (f.count < Fields::most) {
      f.at[f.count] = field;
      f.lengthAfter |= static_cast<unsigned>(length) << f.count;
    }
    ++f.count;
  }
  // A key at the last byte is a varint cut off; the source, the namespace and the payload
  // are needed.
  return at == n && f.textAt[0] != 0 && f.textAt[2] != 0 && f.textAt[3] != 0;
}

void CastMessageReader::keep(const std::uint8_t* p, std::size_t n, const Fields& f) {
  if (f.count > Fields::most || n < 8 || n > UINT32_MAX) return;
  // Eight-byte windows over the keys and lengths, each from the first key it holds.
  std::size_t windowAt[4];
  std::uint64_t windowMask[4];
  unsigned windows = 0;
  for (unsigned i = 0; i < f.count; ++i) {
    const std::uint64_t looked = (f.lengthAfter >> i & 1) != 0 ? 0xFFFF : 0xFF;
    const std::size_t at = f.at[i];
    if (windows > 0 && at + 2 <= windowAt[windows - 1] + 8) {
      windowMask[windows - 1] |= looked << 8 * (at - windowAt[windows - 1]);
    } else if (windows < 4) {
      windowAt[windows] = at;
      windowMask[windows] = looked;
      ++windows;
    } else {
      return;
    }
  }
  Layout& l = kept_[older_];
  older_ ^= 1;
  l.size = n;
  l.fourWindows = windows > 2;
  for (unsigned w = 0; w < 4; ++w) {
    if (w >= windows) {
      // Nothing to look at: a window that always holds what it must.
      l.at[w] = 0;
      l.mask[w] = 0;
      l.expect[w] = 0;
      continue;
    }
    // A window reaching past the end is moved back to end with the message.
    const std::size_t back = windowAt[w] + 8 > n ? windowAt[w] + 8 - n : 0;
    l.at[w] = static_cast<std::uint32_t>(windowAt[w] - back);
    l.mask[w] = windowMask[w] << 8 * back;
    l.expect[w] = word64At(p + l.at[w]) & l.mask[w];
  }
  for (int i = 0; i < 4; ++i) {
    l.textAt[i] = static_cast<std::uint32_t>(f.textAt[i]);
    l.textLength[i] = static_cast<std::uint32_t>(f.textLength[i]);
  }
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
