// The Cast and DIAL readers on hostile input: a chunk of 20,000 tiny frames (alike, from
// eight sources in turn, each unlike any other, in layouts that change every frame or every
// few, with their fields in another order, and in more layouts than the reader keeps)
// against one frame of the same size,
// hostile DIAL bodies against a benign one, and the largest mDNS answer a reader takes (256
// records, names of 128 steps). Compare the per-byte rates.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cast/channel/cast_message.hpp"
#include "cast/dial/dial_text.hpp"
#include "cast/discovery/cast_device.hpp"

namespace {

using namespace quillet;

constexpr std::size_t kChunk = 1 << 20;

std::vector<std::uint8_t> frameBytes(const CastMessage& m) {
  return cast::frame(m);
}

// 20,000 tiny frames, each a whole message, filling about 1 MiB.
std::vector<std::uint8_t> tinyFrames() {
  constexpr std::size_t count = 20000;
  const std::size_t overhead = frameBytes(CastMessage{"t", "s", "n", ""}).size();
  const std::string payload(kChunk / count - overhead, 'x');
  const std::vector<std::uint8_t> one = frameBytes(CastMessage{"t", "s", "n", payload});
  std::vector<std::uint8_t> out;
  out.reserve(one.size() * count);
  for (std::size_t i = 0; i < count; ++i) out.insert(out.end(), one.begin(), one.end());
  return out;
}

// The same, from eight sources in turn: the texts change from message to message, their
// lengths do not.
std::vector<std::uint8_t> tinyFramesVaried() {
  constexpr std::size_t count = 20000;
  const std::size_t overhead = frameBytes(CastMessage{"t", "s", "n", ""}).size();
  const std::string payload(kChunk / count - overhead, 'x');
  std::vector<std::vector<std::uint8_t>> frames;
  for (char source = 'a'; source < 'a' + 8; ++source)
    frames.push_back(frameBytes(CastMessage{std::string(1, source), "s", "n", payload}));
  std::vector<std::uint8_t> out;
  out.reserve(frames[0].size() * count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::vector<std::uint8_t>& f = frames[i % frames.size()];
    out.insert(out.end(), f.begin(), f.end());
  }
  return out;
}

// The same, each frame unlike any other: a source, a namespace and a payload of its own,
// as a hostile peer sends them to get past whatever the reader remembers of the message
// before. Every frame is read field by field.
std::vector<std::uint8_t> tinyFramesDistinct() {
  constexpr std::size_t count = 20000;
  const std::size_t overhead =
      frameBytes(CastMessage{"sender-00000", "s", "urn:x-cast:n00000", ""}).size();
  const std::size_t payloadSize = kChunk / count - overhead;
  std::vector<std::uint8_t> out;
  out.reserve(kChunk + 64);
  char number[8];
  for (std::size_t i = 0; i < count; ++i) {
    std::snprintf(number, sizeof number, "%05zu", i);
    std::string payload(payloadSize, 'x');
    for (std::size_t k = 0; k < payload.size(); ++k)
      payload[k] = static_cast<char>('a' + (i * 31 + k * 7) % 26);
    const std::vector<std::uint8_t> f = frameBytes(CastMessage{
        std::string("sender-") + number, "s", std::string("urn:x-cast:n") + number, payload});
    out.insert(out.end(), f.begin(), f.end());
  }
  return out;
}

// The same, with sources of one and two letters in turn: no message has the layout of the
// one before.
std::vector<std::uint8_t> tinyFramesShifting() {
  constexpr std::size_t count = 20000;
  const std::size_t overhead = frameBytes(CastMessage{"t", "s", "n", ""}).size();
  const std::string payload(kChunk / count - overhead, 'x');
  const std::vector<std::uint8_t> frames[] = {
      frameBytes(CastMessage{"a", "s", "n", payload}),
      frameBytes(CastMessage{"ab", "s", "n", payload.substr(1)})};
  std::vector<std::uint8_t> out;
  out.reserve(kChunk + 64);
  for (std::size_t i = 0; i < count; ++i)
    out.insert(out.end(), frames[i % 2].begin(), frames[i % 2].end());
  return out;
}

// The same, in layouts that change every fourth frame, each pair of them with the same
// header length: a reader that keeps a layout for a run of messages builds it again and again
// and finds the next message's first look to fit it.
std::vector<std::uint8_t> tinyFramesRuns() {
  constexpr std::size_t count = 20000;
  const std::size_t overhead = frameBytes(CastMessage{"t", "s", "n", ""}).size();
  const std::string payload(kChunk / count - overhead - 1, 'x');
  const std::vector<std::uint8_t> frames[] = {frameBytes(CastMessage{"a", "sb", "n", payload}),
                                              frameBytes(CastMessage{"ab", "s", "n", payload})};
  std::vector<std::uint8_t> out;
  out.reserve(kChunk + 64);
  for (std::size_t i = 0; i < count; ++i)
    out.insert(out.end(), frames[i / 4 % 2].begin(), frames[i / 4 % 2].end());
  return out;
}

// The same messages with their fields in another order (payload first, no version), as any
// peer may send them, in two layouts in turn.
std::vector<std::uint8_t> tinyFramesReordered() {
  constexpr std::size_t count = 20000;
  const std::size_t overhead = frameBytes(CastMessage{"t", "s", "n", ""}).size() - 2;
  const std::string payload(kChunk / count - overhead, 'x');
  std::vector<std::vector<std::uint8_t>> frames;
  for (const char* source : {"a", "ab"}) {
    const std::string p = payload.substr(std::strlen(source) - 1);
    std::vector<std::uint8_t> m = {0x32, static_cast<std::uint8_t>(p.size())};
    m.insert(m.end(), p.begin(), p.end());
    m.insert(m.end(), {0x12, static_cast<std::uint8_t>(std::strlen(source))});
    m.insert(m.end(), source, source + std::strlen(source));
    m.insert(m.end(), {0x22, 1, 'n', 0x1A, 1, 's'});
    std::vector<std::uint8_t> f = {0, 0, 0, static_cast<std::uint8_t>(m.size())};
    f.insert(f.end(), m.begin(), m.end());
    frames.push_back(std::move(f));
  }
  std::vector<std::uint8_t> out;
  out.reserve(kChunk + 64);
  for (std::size_t i = 0; i < count; ++i)
    out.insert(out.end(), frames[i % 2].begin(), frames[i % 2].end());
  return out;
}

// The same, with sources of one to nine letters in turn (the payload as much shorter): more
// layouts than a reader keeps, all of one length, so that most messages are read field by
// field.
std::vector<std::uint8_t> tinyFramesCycling() {
  constexpr std::size_t count = 20000;
  constexpr std::size_t layouts = 9;
  const std::size_t overhead = frameBytes(CastMessage{"t", "s", "n", ""}).size();
  const std::string payload(kChunk / count - overhead, 'x');
  std::vector<std::vector<std::uint8_t>> frames;
  for (std::size_t k = 0; k < layouts; ++k)
    frames.push_back(frameBytes(
        CastMessage{std::string(1 + k, 'a'), "s", "n", payload.substr(0, payload.size() - k)}));
  std::vector<std::uint8_t> out;
  out.reserve(kChunk + 64);
  for (std::size_t i = 0; i < count; ++i)
    out.insert(out.end(), frames[i % layouts].begin(), frames[i % layouts].end());
  return out;
}

// One frame as large as the chunk.
std::vector<std::uint8_t> oneFrame() {
  const std::size_t overhead = frameBytes(CastMessage{"t", "s", "n", ""}).size() + 4;
  return frameBytes(CastMessage{"t", "s", "n", std::string(kChunk - overhead, 'x')});
}

// As a connection reads: one splitter and one reader for the whole stream.
void splitAndDecode(benchmark::State& state, const std::vector<std::uint8_t>& chunk) {
  CastMessageReader reader;
  for (auto _ : state) {
    cast::FrameSplitter splitter;
    std::size_t valid = 0;
    splitter.feed(chunk, [&](std::span<const std::uint8_t> bytes) {
      std::optional<CastMessageView> m = reader.read(bytes);
      valid += m.has_value();
      if (m) benchmark::DoNotOptimize(m->payload.data());
      return true;
    });
    benchmark::DoNotOptimize(valid);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * chunk.size()));
}

void BM_TinyFrames(benchmark::State& state) {
  static const std::vector<std::uint8_t> chunk = tinyFrames();
  splitAndDecode(state, chunk);
}
BENCHMARK(BM_TinyFrames);

void BM_TinyFramesVaried(benchmark::State& state) {
  static const std::vector<std::uint8_t> chunk = tinyFramesVaried();
  splitAndDecode(state, chunk);
}
BENCHMARK(BM_TinyFramesVaried);

void BM_TinyFramesDistinct(benchmark::State& state) {
  static const std::vector<std::uint8_t> chunk = tinyFramesDistinct();
  splitAndDecode(state, chunk);
}
BENCHMARK(BM_TinyFramesDistinct);

void BM_TinyFramesShifting(benchmark::State& state) {
  static const std::vector<std::uint8_t> chunk = tinyFramesShifting();
  splitAndDecode(state, chunk);
}
BENCHMARK(BM_TinyFramesShifting);

void BM_TinyFramesRuns(benchmark::State& state) {
  static const std::vector<std::uint8_t> chunk = tinyFramesRuns();
  splitAndDecode(state, chunk);
}
BENCHMARK(BM_TinyFramesRuns);

void BM_TinyFramesReordered(benchmark::State& state) {
  static const std::vector<std::uint8_t> chunk = tinyFramesReordered();
  splitAndDecode(state, chunk);
}
BENCHMARK(BM_TinyFramesReordered);

void BM_TinyFramesCycling(benchmark::State& state) {
  static const std::vector<std::uint8_t> chunk = tinyFramesCycling();
  splitAndDecode(state, chunk);
}
BENCHMARK(BM_TinyFramesCycling);

void BM_OneLargeFrame(benchmark::State& state) {
  static const std::vector<std::uint8_t> chunk = oneFrame();
  splitAndDecode(state, chunk);
}
BENCHMARK(BM_OneLargeFrame);

// The same tiny frames decoded into owned messages, one allocation or more each: what the
// reader spares the connection.
void BM_TinyFramesOwned(benchmark::State& state) {
  static const std::vector<std::uint8_t> chunk = tinyFrames();
  for (auto _ : state) {
    cast::FrameSplitter splitter;
    std::size_t valid = 0;
    splitter.feed(chunk, [&](std::span<const std::uint8_t> bytes) {
      valid += CastMessage::decode(bytes).has_value();
      return true;
    });
    benchmark::DoNotOptimize(valid);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * chunk.size()));
}
BENCHMARK(BM_TinyFramesOwned);

void readDial(benchmark::State& state, const std::string& body) {
  for (auto _ : state) {
    DialApp app = parseDialApp(body);
    DialDescription d = parseDialDescription(body);
    benchmark::DoNotOptimize(app);
    benchmark::DoNotOptimize(d);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}

constexpr std::size_t kBody = 64 * 1024;

void BM_DialBenign(benchmark::State& state) {
  std::string body =
      "<root><device><friendlyName>Den</friendlyName><manufacturer>Amazon</manufacturer>";
  while (body.size() < kBody - 200) body += "<x>filler text of a description</x>";
  body +=
      "<additionalData><launch>T</launch><screen>K7PM2XQRHT</screen></additionalData></device></"
      "root>";
  readDial(state, body);
}
BENCHMARK(BM_DialBenign);

void BM_DialUnclosedAdditionalData(benchmark::State& state) {
  std::string body;
  while (body.size() < kBody) body += "<additionalData><screen>";
  readDial(state, body);
}
BENCHMARK(BM_DialUnclosedAdditionalData);

void BM_DialOpenTagsWithoutClose(benchmark::State& state) {
  std::string body;
  while (body.size() < kBody) body += "<friendlyName><manufacturer>&#x41;&amp;";
  readDial(state, body);
}
BENCHMARK(BM_DialOpenTagsWithoutClose);

// The most an answer may hold: 256 records, 255 of them with owner names of the 128 steps
// a name may take (a pointer, a chain of 124 pointers and three labels). The chain lies in
// the data of the first record, behind the question that holds the labels.
std::vector<std::uint8_t> worstAnswer() {
  std::vector<std::uint8_t> p = {0, 0, 0x84, 0, 0, 1, 1, 0, 0, 0, 0, 0};
  const std::size_t label = p.size();
  for (std::string l : {"_googlecast", "_tcp", "local"}) {
    p.push_back(static_cast<std::uint8_t>(l.size()));
    p.insert(p.end(), l.begin(), l.end());
  }
  p.insert(p.end(), {0, 0, 12, 0, 1});
  auto pointer = [&](std::size_t to) {
    p.push_back(static_cast<std::uint8_t>(0xC0 | (to >> 8)));
    p.push_back(static_cast<std::uint8_t>(to & 0xFF));
  };
  pointer(label);
  p.insert(p.end(), {0, 99, 0, 1, 0, 0, 0, 120, 0, 248});
  std::size_t previous = label;
  for (int i = 0; i < 124; ++i) {
    const std::size_t here = p.size();
    pointer(previous);
    previous = here;
  }
  for (int r = 0; r < 255; ++r) {
    pointer(previous);
    const bool ptr = r == 0;
    p.insert(p.end(), {0, static_cast<std::uint8_t>(ptr ? 12 : 1), 0, 1, 0, 0, 0, 120, 0,
                       static_cast<std::uint8_t>(ptr ? 6 : 4)});
    if (ptr) {
      p.insert(p.end(), {3, 'B', 'o', 'x'});
      pointer(label);
    } else {
      p.insert(p.end(), {10, 0, 0, 1});
    }
  }
  return p;
}

void BM_MdnsWorstAnswer(benchmark::State& state) {
  static const std::vector<std::uint8_t> answer = worstAnswer();
  if (parseCastAnswer(answer, "10.0.0.9").size() != 1)
    state.SkipWithError("the answer is not read whole");
  for (auto _ : state) {
    std::vector<CastDevice> devices = parseCastAnswer(answer, "10.0.0.9");
    benchmark::DoNotOptimize(devices);
  }
}
BENCHMARK(BM_MdnsWorstAnswer)->Unit(benchmark::kMicrosecond);

}  // namespace
