#include "cast/channel/cast_message.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "cast/discovery/cast_device.hpp"

using namespace quillet;

namespace {

std::vector<std::uint8_t> bytesOf(std::initializer_list<int> values) {
  std::vector<std::uint8_t> out;
  for (int v : values) out.push_back(static_cast<std::uint8_t>(v));
  return out;
}

void append(std::vector<std::uint8_t>& out, std::string_view text) {
  out.insert(out.end(), text.begin(), text.end());
}

// The frames `splitter` hands on for `chunks`, as texts.
std::vector<std::string> split(cast::FrameSplitter& splitter,
                               const std::vector<std::vector<std::uint8_t>>& chunks, bool* ok) {
  std::vector<std::string> frames;
  *ok = true;
  for (const auto& chunk : chunks)
    *ok = splitter.feed(chunk, [&](std::span<const std::uint8_t> m) {
      frames.emplace_back(m.begin(), m.end());
      return true;
    }) && *ok;
  return frames;
}

std::vector<std::uint8_t> rawFrame(std::string_view body) {
  const std::size_t n = body.size();
  std::vector<std::uint8_t> out =
      bytesOf({int(n >> 24 & 0xFF), int(n >> 16 & 0xFF), int(n >> 8 & 0xFF), int(n & 0xFF)});
  append(out, body);
  return out;
}

// The message as the wire format defines it, read plainly field by field: varints of at most
// nine bytes, wire types 0 and 2 only, a later text replacing an earlier one, the source, the
// namespace and the payload required, malformed UTF-8 mended. What every reader must give.
std::optional<CastMessage> plainRead(std::span<const std::uint8_t> bytes) {
  auto varint = [&](std::size_t& at) -> std::optional<std::uint64_t> {
    std::uint64_t value = 0;
    for (int i = 0; i < 9 && at < bytes.size(); ++i) {
      const std::uint8_t b = bytes[at++];
      value |= std::uint64_t{b & 0x7Fu} << (7 * i);
      if (b < 0x80) return value;
    }
    return std::nullopt;
  };
  std::optional<std::string> texts[7];
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::optional<std::uint64_t> key = varint(at);
    if (!key) return std::nullopt;
    if ((*key & 7) == 0) {
      if (!varint(at)) return std::nullopt;
      continue;
    }
    if ((*key & 7) != 2) return std::nullopt;
    const std::optional<std::uint64_t> length = varint(at);
    if (!length || *length > bytes.size() - at) return std::nullopt;
    const std::string text(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                           bytes.begin() + static_cast<std::ptrdiff_t>(at + *length));
    at += *length;
    if (*key >> 3 < 7) texts[*key >> 3] = text;
  }
  if (!texts[2] || !texts[4] || !texts[6]) return std::nullopt;
  return CastMessage{cast::lossyUtf8(*texts[2]), cast::lossyUtf8(texts[3].value_or("")),
                     cast::lossyUtf8(*texts[4]), cast::lossyUtf8(*texts[6])};
}

bool sameMessage(const std::optional<CastMessageView>& v, const std::optional<CastMessage>& m) {
  if (v.has_value() != m.has_value()) return false;
  return !v || (v->sourceId == m->sourceId && v->destinationId == m->destinationId &&
                v->nameSpace == m->nameSpace && v->payload == m->payload);
}

}  // namespace

TEST(CastMessage, IsWrittenFieldByFieldInOrder) {
  const CastMessage connect{"sender-1", "receiver-0", "urn:x-cast:com.google.cast.tp.connection",
                            R"({"type":"CONNECT"})"};
  std::vector<std::uint8_t> expected = bytesOf({0x08, 0x00, 0x12, 0x08});
  append(expected, "sender-1");
  expected.insert(expected.end(), {0x1A, 10});
  append(expected, "receiver-0");
  expected.insert(expected.end(), {0x22, 40});
  append(expected, "urn:x-cast:com.google.cast.tp.connection");
  expected.insert(expected.end(), {0x28, 0x00, 0x32, 0x12});
  append(expected, R"({"type":"CONNECT"})");
  EXPECT_EQ(connect.encode(), expected);

  // A 200-byte payload takes the two-byte length C8 01.
  const CastMessage big{"s", "d", "n", std::string(200, 'x')};
  std::vector<std::uint8_t> encoded = big.encode();
  const std::vector<std::uint8_t> tail = bytesOf({0x28, 0x00, 0x32, 0xC8, 0x01});
  EXPECT_TRUE(std::search(encoded.begin(), encoded.end(), tail.begin(), tail.end()) !=
              encoded.end());
  EXPECT_EQ(encoded.size(), 2 + 3 + 3 + 3 + 2 + 3 + 200u);

  // Both read back as written, the frame starting with its big-endian length.
  for (const CastMessage& m : {connect, big}) {
    std::optional<CastMessage> back = CastMessage::decode(m.encode());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->sourceId, m.sourceId);
    EXPECT_EQ(back->destinationId, m.destinationId);
    EXPECT_EQ(back->nameSpace, m.nameSpace);
    EXPECT_EQ(back->payload, m.payload);
    std::vector<std::uint8_t> framed = cast::frame(m);
    const std::size_t n = m.encode().size();
    EXPECT_EQ(framed.size(), n + 4);
    EXPECT_EQ(framed[2], (n >> 8) & 0xFF);
    EXPECT_EQ(framed[3], n & 0xFF);
  }
}

TEST(CastMessage, DecodingRefusesWhatItCannotTrust) {
  auto text = [](int key, std::string_view value) {
    std::vector<std::uint8_t> out = bytesOf({key, int(value.size())});
    append(out, value);
    return out;
  };
  auto join = [](std::initializer_list<std::vector<std::uint8_t>> parts) {
    std::vector<std::uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  const auto src = text(0x12, "s"), ns = text(0x22, "n"), pay = text(0x32, "{}");
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    bool valid;
  };
  const std::vector<Case> cases = {
      {"source, namespace and payload", join({src, ns, pay}), true},
      {"no destination is needed", join({pay, ns, src}), true},
      {"unknown length-delimited and varint fields are skipped",
       join({bytesOf({0x3A, 2, 'z', 'z', 0x40, 0x96, 0x01}), src, ns, pay}), true},
      {"payload missing", join({src, ns}), false},
      {"source missing", join({ns, pay}), false},
      {"namespace missing", join({src, pay}), false},
      {"a fixed 64-bit field (wire type 1)",
       join({src, ns, pay, bytesOf({0x39, 1, 2, 3, 4, 5, 6, 7, 8})}), false},
      {"a fixed 32-bit field (wire type 5)", join({bytesOf({0x3D, 1, 2, 3, 4}), src, ns, pay}),
       false},
      {"wire type 3", join({src, ns, pay, bytesOf({0x3B})}), false},
      {"a varint of 9 bytes",
       join({src, ns, pay, bytesOf({0x40, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01})}),
       true},
      {"a varint of 10 bytes",
       join({src, ns, pay,
             bytesOf({0x40, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01})}),
       false},
      {"a varint cut off", join({src, ns, pay, bytesOf({0x40, 0x80})}), false},
      {"a length past the end", join({src, ns, bytesOf({0x32, 5, '{', '}'})}), false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CastMessage::decode(c.bytes).has_value(), c.valid) << c.what;

  // A later occurrence replaces an earlier one; malformed UTF-8 is replaced, never refused.
  std::optional<CastMessage> m = CastMessage::decode(join({src, ns, pay, text(0x12, "t\xff")}));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->sourceId, "t\xEF\xBF\xBD");
}

TEST(CastFrames, AreSplitWholeWhateverTheChunks) {
  const std::vector<std::uint8_t> a = rawFrame("first"), b = rawFrame("second");
  std::vector<std::uint8_t> both = a;
  both.insert(both.end(), b.begin(), b.end());
  struct Case {
    const char* what;
    std::vector<std::vector<std::uint8_t>> chunks;
  };
  const std::vector<Case> cases = {
      {"two frames in one chunk", {both}},
      {"split over three chunks",
       {{both.begin(), both.begin() + 2},
        {both.begin() + 2, both.begin() + 11},
        {both.begin() + 11, both.end()}}},
      {"byte by byte",
       [&] {
         std::vector<std::vector<std::uint8_t>> chunks;
         for (std::uint8_t x : both) chunks.push_back({x});
         return chunks;
       }()},
  };
  for (const Case& c : cases) {
    cast::FrameSplitter splitter;
    bool ok = false;
    EXPECT_EQ(split(splitter, c.chunks, &ok), (std::vector<std::string>{"first", "second"}))
        << c.what;
    EXPECT_TRUE(ok) << c.what;
    EXPECT_EQ(splitter.buffered(), 0u) << c.what;
  }
}

TEST(CastFrames, TheLengthLimitIsOneMebibyte) {
  {
    cast::FrameSplitter splitter;
    std::vector<std::uint8_t> exact = rawFrame(std::string(cast::maxFrame, 'a'));
    bool ok = false;
    std::vector<std::string> frames = split(splitter, {exact}, &ok);
    EXPECT_TRUE(ok);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].size(), cast::maxFrame);
  }
  {
    cast::FrameSplitter splitter;
    // Only the length of the oversized frame arrives: it is refused before its body.
    std::vector<std::uint8_t> head = bytesOf({0x00, 0x10, 0x00, 0x01});
    std::vector<std::uint8_t> before = rawFrame("kept");
    bool ok = true;
    std::vector<std::string> frames = split(splitter, {before, head, rawFrame("late")}, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(frames, std::vector<std::string>{"kept"});
  }
  {
    // 20,000 tiny frames in one chunk arrive in order.
    std::vector<std::uint8_t> chunk;
    for (int i = 0; i < 20000; ++i) {
      std::vector<std::uint8_t> f = rawFrame(std::to_string(i));
      chunk.insert(chunk.end(), f.begin(), f.end());
    }
    cast::FrameSplitter splitter;
    bool ok = false;
    std::vector<std::string> frames = split(splitter, {chunk}, &ok);
    ASSERT_EQ(frames.size(), 20000u);
    EXPECT_EQ(frames[19999], "19999");
  }
}

TEST(CastMessageReader, ReadsInPlaceAndMendsOnlyWhatItMust) {
  struct Case {
    const char* what;
    CastMessage sent;
    CastMessage read;
    bool inPlace;  // every text points into the frame's bytes
  };
  const std::string longPayload(300, 'p');  // a two-byte length
  const std::vector<Case> cases = {
      {"ASCII", {"src", "dst", "ns", "{}"}, {"src", "dst", "ns", "{}"}, true},
      {"valid UTF-8",
       {"s\xC3\xA9", "d", "n", "\"\xE2\x82\xAC\""},
       {"s\xC3\xA9", "d", "n", "\"\xE2\x82\xAC\""},
       true},
      {"a long payload", {"s", "d", "n", longPayload}, {"s", "d", "n", longPayload}, true},
      {"a bad payload byte",
       {"s", "d", "n", "\"\xFF\""},
       {"s", "d", "n", "\"\xEF\xBF\xBD\""},
       false},
      {"a bad namespace byte", {"s", "d", "n\x80", "{}"}, {"s", "d", "n\xEF\xBF\xBD", "{}"}, false},
      {"ASCII after mending", {"a", "b", "c", "{}"}, {"a", "b", "c", "{}"}, true},
  };
  // One reader for all, as a connection keeps one: an earlier mending leaves nothing behind.
  CastMessageReader reader;
  for (const Case& c : cases) {
    const std::vector<std::uint8_t> bytes = c.sent.encode();
    std::optional<CastMessageView> v = reader.read(bytes);
    ASSERT_TRUE(v) << c.what;
    EXPECT_EQ(v->sourceId, c.read.sourceId) << c.what;
    EXPECT_EQ(v->destinationId, c.read.destinationId) << c.what;
    EXPECT_EQ(v->nameSpace, c.read.nameSpace) << c.what;
    EXPECT_EQ(v->payload, c.read.payload) << c.what;
    auto inside = [&](std::string_view t) {
      const auto* p = reinterpret_cast<const std::uint8_t*>(t.data());
      return p >= bytes.data() && p + t.size() <= bytes.data() + bytes.size();
    };
    EXPECT_EQ(inside(v->sourceId) && inside(v->destinationId) && inside(v->nameSpace) &&
                  inside(v->payload),
              c.inPlace)
        << c.what;
  }
}

// A reader that has read a message looks for the next one's keys and lengths where that
// one had them: whatever follows, each message reads as a fresh reader reads it.
TEST(CastMessageReader, AMessageLikeTheLastReadsAsAnyOther) {
  auto encoded = [](const CastMessage& m) { return m.encode(); };
  auto withTail = [](std::vector<std::uint8_t> bytes, std::initializer_list<int> tail) {
    for (int b : tail) bytes.push_back(static_cast<std::uint8_t>(b));
    return bytes;
  };
  const CastMessage base{"receiver-0", "sender-7", "urn:x-cast:com.google.cast.tp.heartbeat",
                         "{\"type\":\"PING\"}"};
  const std::vector<std::uint8_t> first = encoded(base);
  std::vector<std::uint8_t> header(first.begin(), first.end() - 16);  // up to the length
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
  };
  const std::vector<Case> cases = {
      {"the first", first},
      {"another payload", encoded({base.sourceId, base.destinationId, base.nameSpace, "{}"})},
      {"an empty payload", encoded({base.sourceId, base.destinationId, base.nameSpace, ""})},
      {"a bad payload byte",
       encoded({base.sourceId, base.destinationId, base.nameSpace, "\"\xFF\""})},
      {"a two-byte length",
       encoded({base.sourceId, base.destinationId, base.nameSpace, std::string(200, 'x')})},
      {"a field after the payload", withTail(first, {0x38, 0x01})},
      {"a fixed-width field after the payload", withTail(first, {0x3D, 0, 0, 0, 0})},
      {"cut in the payload", std::vector<std::uint8_t>(first.begin(), first.end() - 3)},
      {"only the header", header},
      {"the header and a length past the end", withTail(header, {0x05, '{', '}'})},
      {"a namespace of the same length",
       encoded(
           {base.sourceId, base.destinationId, "urn:x-cast:com.google.cast.tp.heartbeaT", "{}"})},
      {"back to the first", first},
      {"other texts of the same lengths",
       encoded({"receiver-1", "sender-8", "urn:x-cast:com.google.cast.media.tube12", "{}"})},
      {"a source of the same length beyond ASCII",
       encoded({"receiver\xC3\xA9", base.destinationId, base.nameSpace, "{}"})},
      {"a bad destination byte in the same length",
       encoded({base.sourceId, "sender-\xFF", base.nameSpace, "{}"})},
      {"a bad namespace byte in the same length",
       encoded({base.sourceId, base.destinationId, "urn:x-cast:com.google.cast.tp.heartbea\x80",
                "{}"})},
      {"a payload beyond ASCII",
       encoded({base.sourceId, base.destinationId, base.nameSpace, "\"\xE2\x82\xAC\""})},
      {"a longer destination", encoded({base.sourceId, "sender-77", base.nameSpace, "{}"})},
      {"the same lengths with another payload type",
       withTail(std::vector<std::uint8_t>(first.begin(), first.end() - 19),
                {0x28, 0x01, 0x32, 0x02, '{', '}'})},
      {"back to the first again", first},
      {"another source", encoded({"web-4", base.destinationId, base.nameSpace, "{}"})},
      {"a bad source byte after it",
       encoded({"web-\xC4", base.destinationId, base.nameSpace, "{}"})},
  };
  CastMessageReader reader;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<CastMessageView> v = reader.read(c.bytes);
    std::optional<CastMessage> fresh = CastMessage::decode(c.bytes);
    ASSERT_EQ(v.has_value(), fresh.has_value());
    if (!v) continue;
    EXPECT_EQ(v->sourceId, fresh->sourceId);
    EXPECT_EQ(v->destinationId, fresh->destinationId);
    EXPECT_EQ(v->nameSpace, fresh->nameSpace);
    EXPECT_EQ(v->payload, fresh->payload);
  }
}

// Each byte of a remembered message changed in turn, for messages short and long (the
// reader checks those under sixteen bytes by words, the others by sixteen-byte blocks, up
// to the longest header and payload with one-byte lengths): read after the message it
// differs from, each reads as a fresh reader reads it, a change inside a text gives another
// message or none, and the message itself still reads whole after one that was refused.
// One reader reads them all, shortest first and then longest first, so that each message's
// keys and lengths take the place of another's.
TEST(CastMessageReader, EveryByteChangedReadsAsAFreshReaderReadsIt) {
  const std::string longest(127, 'q');
  const std::vector<CastMessage> messages = {
      {"ab", "", "", ""},
      {"ab", "c", "", ""},
      {"s", "d", "n", "{}"},
      {"t", "s", "n", std::string(20, 'x')},
      {"t", "s", "n", std::string(33, 'x')},
      {"t", "s", "n", std::string(45, 'x')},
      {"sender-00001", "s", "urn:x-cast:n00001", "abcdef"},
      {"receiver-0", "sender-7", "urn:x-cast:com.google.cast.tp.heartbeat", "{\"type\":\"PING\"}"},
      {longest, longest, longest, longest},
  };
  const std::uint8_t values[] = {0x00, 0x01, 0x7F, 0x80, 0xC3, 0xFF};
  auto same = [](const std::optional<CastMessageView>& v, const std::optional<CastMessage>& m) {
    if (v.has_value() != m.has_value()) return false;
    return !v || (v->sourceId == m->sourceId && v->destinationId == m->destinationId &&
                  v->nameSpace == m->nameSpace && v->payload == m->payload);
  };
  std::vector<CastMessage> order = messages;
  order.insert(order.end(), messages.rbegin(), messages.rend());
  CastMessageReader reader;
  for (const CastMessage& message : order) {
    const std::vector<std::uint8_t> base = message.encode();
    SCOPED_TRACE(base.size());
    const std::optional<CastMessageView> first = reader.read(base);
    ASSERT_TRUE(same(first, message));
    // Where the texts lie in the message.
    auto inText = [&](std::size_t i) {
      const char* at = reinterpret_cast<const char*>(base.data()) + i;
      for (std::string_view t :
           {first->sourceId, first->destinationId, first->nameSpace, first->payload})
        if (at >= t.data() && at < t.data() + t.size()) return true;
      return false;
    };
    int refused = 0;
    for (std::size_t i = 0; i < base.size(); ++i) {
      for (std::uint8_t value : values) {
        if (value == base[i]) continue;
        std::vector<std::uint8_t> changed = base;
        changed[i] = value;
        SCOPED_TRACE(testing::Message() << "byte " << i << " set to " << int(value));
        const std::optional<CastMessage> fresh = CastMessage::decode(changed);
        const std::optional<CastMessageView> v = reader.read(changed);
        ASSERT_TRUE(same(v, fresh));
        if (inText(i)) {
          EXPECT_FALSE(same(v, message));
        }
        refused += !v;
        ASSERT_TRUE(same(reader.read(base), message));
      }
    }
    // Changed keys and lengths were among them.
    EXPECT_GT(refused, 0);
  }
}

// Messages near the usual layout, each read by a fresh reader and by one that has just read a
// message of the same layout (so that it looks for the keys where that one had them), give
// what the plain field-by-field read gives: lengths that run past the end at every text or
// stop short of it, keys that are wrong or repeated, lengths and values of several bytes.
TEST(CastMessageReader, MessagesNearTheUsualLayoutReadAsTheWireFormatSays) {
  const CastMessage base{"src", "dst", "urn:x-cast:ns", R"({"type":"PING"})"};
  const std::vector<std::uint8_t> good = base.encode();
  // Places in `good`: the source's length at 3, the destination's key at 7, the namespace's
  // at 12, the payload type's at 27, the payload's length at 30.
  ASSERT_EQ(good[7], 0x1A);
  ASSERT_EQ(good[12], 0x22);
  ASSERT_EQ(good[27], 0x28);
  ASSERT_EQ(good[30], 15);
  auto with = [&](std::size_t at, int value) {
    std::vector<std::uint8_t> bytes = good;
    bytes[at] = static_cast<std::uint8_t>(value);
    return bytes;
  };
  auto plus = [](std::vector<std::uint8_t> bytes, std::initializer_list<int> tail) {
    for (int b : tail) bytes.push_back(static_cast<std::uint8_t>(b));
    return bytes;
  };
  std::vector<std::uint8_t> longSource = bytesOf({0x08, 0x00, 0x12, 0x80, 0x01});
  append(longSource, std::string(128, 's'));
  longSource.insert(longSource.end(), good.begin() + 7, good.end());
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    bool valid;
  };
  const std::vector<Case> cases = {
      {"the message", good, true},
      {"the source's length past the end", with(3, 0x7F), false},
      {"the source's length reaching the destination's length", with(3, 4), false},
      {"the destination's length past the end", with(8, 0x7F), false},
      {"the namespace's length past the end", with(13, 0x7F), false},
      {"the namespace's length one short", with(13, 12), false},
      {"the payload's length past the end by one", with(30, 16), false},
      {"the payload's length one short", with(30, 14), false},
      {"the payload's length zero", with(30, 0), false},
      {"a two-byte source length", longSource, true},
      {"a two-byte payload length that is too long", plus(with(30, 0x8F), {0x00}), false},
      {"a wrong version key", with(0, 0x10), true},
      {"the destination under another text key", with(7, 0x3A), true},
      {"the namespace's key as a fixed-width field", with(12, 0x21), false},
      {"the payload type as a text key", with(27, 0x2A), true},
      {"a payload type of 1", with(28, 0x01), true},
      {"a payload type over several bytes",
       [&] {
         std::vector<std::uint8_t> bytes(good.begin(), good.begin() + 28);
         bytes.insert(bytes.end(), {0xFF, 0xFF, 0xFF, 0xFF, 0x0F});
         bytes.insert(bytes.end(), good.begin() + 29, good.end());
         return bytes;
       }(),
       true},
      {"a version of ten bytes",
       [&] {
         std::vector<std::uint8_t> bytes = {0x08};
         bytes.insert(bytes.end(), 9, 0xFF);
         bytes.push_back(0x01);
         bytes.insert(bytes.end(), good.begin() + 2, good.end());
         return bytes;
       }(),
       false},
      {"a second source after the payload", plus(good, {0x12, 0x01, 'z'}), true},
      {"a second payload after the payload", plus(good, {0x32, 0x02, '{', '}'}), true},
      {"a varint after the payload", plus(good, {0x38, 0x96, 0x01}), true},
      {"one byte more", plus(good, {0x00}), false},
      {"a bad byte in the destination", with(9, 0xFF), true},
      {"an escape in the payload", with(35, '\\'), true},
      {"a NUL in the namespace", with(20, 0x00), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<CastMessage> expected = plainRead(c.bytes);
    EXPECT_EQ(expected.has_value(), c.valid);
    CastMessageReader fresh;
    EXPECT_TRUE(sameMessage(fresh.read(c.bytes), expected));
    CastMessageReader kept;
    ASSERT_TRUE(sameMessage(kept.read(good), base));
    EXPECT_TRUE(sameMessage(kept.read(c.bytes), expected));
    // Cut anywhere, it reads as the plain read says too.
    for (std::size_t n = 0; n < c.bytes.size(); ++n) {
      const std::span<const std::uint8_t> cut(c.bytes.data(), n);
      ASSERT_TRUE(sameMessage(kept.read(cut), plainRead(cut))) << n << " bytes";
    }
  }
}

// Random messages of the usual layout with random texts, changed at random (a byte set, a
// length moved, bytes cut or added), read one after another by one reader, each read as the
// plain field-by-field read says: the layout the reader keeps changes all the time.
TEST(CastMessageReader, RandomChangesReadAsTheWireFormatSays) {
  std::mt19937 random(52);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  auto text = [&](int longest) {
    std::string t(static_cast<std::size_t>(pick(longest + 1)), ' ');
    for (char& c : t) c = pick(8) == 0 ? static_cast<char>(0x80 + pick(128)) : "ab{}\"x"[pick(6)];
    return t;
  };
  CastMessageReader reader;
  int valid = 0, refused = 0;
  for (int i = 0; i < 20000; ++i) {
    std::vector<std::uint8_t> bytes =
        CastMessage{text(4), text(3), text(5), text(pick(4) == 0 ? 140 : 30)}.encode();
    switch (pick(5)) {
      case 0:
        break;
      case 1:
        bytes[static_cast<std::size_t>(pick(static_cast<int>(bytes.size())))] =
            static_cast<std::uint8_t>(pick(256));
        break;
      case 2:
        bytes.resize(static_cast<std::size_t>(pick(static_cast<int>(bytes.size()))));
        break;
      case 3:
        bytes.insert(bytes.begin() + pick(static_cast<int>(bytes.size()) + 1),
                     static_cast<std::uint8_t>(pick(256)));
        break;
      default: {
        // A length byte (or any byte of the header) moved by a little.
        const std::size_t at = static_cast<std::size_t>(pick(std::min<int>(20, int(bytes.size()))));
        bytes[at] = static_cast<std::uint8_t>(bytes[at] + pick(5) - 2);
      }
    }
    const std::optional<CastMessage> expected = plainRead(bytes);
    ASSERT_TRUE(sameMessage(reader.read(bytes), expected)) << "message " << i;
    (expected ? valid : refused)++;
  }
  // Both kinds were many.
  EXPECT_GT(valid, 5000);
  EXPECT_GT(refused, 2000);
}

// Messages with their fields in any order, some fields repeated or of no use, drawn from a
// few layouts that come back in turn, in runs and at random (so that the layouts the reader
// keeps are found again, replaced and passed over), each sometimes changed at one byte or cut:
// every one reads as the plain field-by-field read says.
TEST(CastMessageReader, LayoutsInAnyOrderThatComeBackReadAsTheWireFormatSays) {
  std::mt19937 random(59);
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  // A layout: the keys in order and the length of each text (a varint's value for the
  // others).
  struct Layout {
    std::vector<std::uint8_t> keys;
    std::vector<std::uint8_t> lengths;
  };
  auto newLayout = [&] {
    Layout l;
    l.keys = {0x12, 0x22, 0x32};
    for (std::size_t extra = pick(6); extra > 0; --extra)
      l.keys.push_back(
          std::vector<std::uint8_t>{0x08, 0x12, 0x1A, 0x22, 0x28, 0x32, 0x3A, 0x40, 0x02}[pick(9)]);
    if (pick(3) == 0)
      l.keys = {0x08, 0x12, 0x1A, 0x22, 0x28, 0x32};
    else
      std::shuffle(l.keys.begin(), l.keys.end(), random);
    for (std::size_t i = 0; i < l.keys.size(); ++i)
      l.lengths.push_back(static_cast<std::uint8_t>(pick(pick(4) == 0 ? 128 : 12)));
    return l;
  };
  auto message = [&](const Layout& l) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < l.keys.size(); ++i) {
      bytes.push_back(l.keys[i]);
      bytes.push_back(l.lengths[i]);
      if ((l.keys[i] & 7) == 2)
        for (std::uint8_t k = 0; k < l.lengths[i]; ++k)
          bytes.push_back(static_cast<std::uint8_t>("ab{}\"x"[pick(6)]));
    }
    return bytes;
  };
  std::vector<Layout> layouts;
  for (int i = 0; i < 5; ++i) layouts.push_back(newLayout());
  CastMessageReader reader;
  int valid = 0, refused = 0;
  std::size_t current = 0;
  for (int i = 0; i < 40000; ++i) {
    // Mostly the layout before or one of the few, now and then a new one in place of one.
    switch (pick(8)) {
      case 0:
        current = pick(layouts.size());
        break;
      case 1:
        current = (current + 1) % layouts.size();
        break;
      case 2:
        if (pick(8) == 0) layouts[pick(layouts.size())] = newLayout();
        break;
      default:
        break;
    }
    std::vector<std::uint8_t> bytes = message(layouts[current]);
    switch (pick(6)) {
      case 0:
        bytes[pick(bytes.size())] = static_cast<std::uint8_t>(pick(pick(3) == 0 ? 256 : 128));
        break;
      case 1:
        bytes.resize(pick(bytes.size()));
        break;
      default:
        break;
    }
    const std::optional<CastMessage> expected = plainRead(bytes);
    ASSERT_TRUE(sameMessage(reader.read(bytes), expected)) << "message " << i;
    const std::optional<CastMessage> owned = CastMessage::decode(bytes);
    ASSERT_EQ(owned.has_value(), expected.has_value()) << "message " << i;
    if (owned) {
      EXPECT_EQ(owned->sourceId, expected->sourceId);
      EXPECT_EQ(owned->destinationId, expected->destinationId);
      EXPECT_EQ(owned->nameSpace, expected->nameSpace);
      EXPECT_EQ(owned->payload, expected->payload);
    }
    (expected ? valid : refused)++;
  }
  EXPECT_GT(valid, 20000);
  EXPECT_GT(refused, 5000);
}
