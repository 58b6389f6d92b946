// Inflating zip entries, opening AES entries, and importing an archive of 100 puzzles
// into an empty library folder.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <zlib.h>

#include <filesystem>
#include <string>

#include "import/import.hpp"
#include "import/import_zip.hpp"
#include "import/inflate_io.hpp"
#include "import/zip_aes.hpp"
#include "puzzle/puz.hpp"
#include "puzzle/puz_writer.hpp"

using namespace quillet;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Times the reading side of an import against inputs built in memory. The byte writers and
// rawDeflate feed zipOf, which lays out a complete archive; the import benchmark hands it 100
// generated puzzles, while the inflate benchmarks use rawDeflate alone. Inputs come from fixed
// formulas and are prepared outside the timed loops, so building them does not count towards the
// results.
void put16(Bytes& out, unsigned v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(Bytes& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

Bytes rawDeflate(const Bytes& data) {
  z_stream z{};
  // Negative window bits give a bare deflate stream without zlib header or checksum, the form a
  // zip entry holds.
  deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  // deflateBound gives the worst-case size, so a single Z_FINISH call can complete the stream;
  // total_out then trims the unused tail.
  Bytes out(deflateBound(&z, data.size()));
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// A zip of deflated entries (no data descriptors, no CRC check on reading).
Bytes zipOf(const std::vector<std::pair<std::string, Bytes>>& items) {
  Bytes out, dir;
  for (const auto& [name, data] : items) {
    const Bytes packed = rawDeflate(data);
    const auto offset = static_cast<std::uint32_t>(out.size());
    // The two headers share most fields, so one pass writes the local header into out and the
    // central record into dir. The offset was taken beforehand, so it points at the local header.
    for (Bytes* b : {&out, &dir}) {
      const bool central = b == &dir;
      put32(*b, central ? 0x02014B50 : 0x04034B50);
      if (central) put16(*b, 20);
      put16(*b, 20);
      put16(*b, 0);
      put16(*b, 8);
      put32(*b, 0);
      put32(*b, 0);
      put32(*b, static_cast<std::uint32_t>(packed.size()));
      put32(*b, static_cast<std::uint32_t>(data.size()));
      put16(*b, static_cast<unsigned>(name.size()));
      put16(*b, 0);
      if (central) {
        put16(*b, 0);
        put16(*b, 0);
        put16(*b, 0);
        put32(*b, 0);
        put32(*b, offset);
      }
      b->insert(b->end(), name.begin(), name.end());
      if (!central) b->insert(b->end(), packed.begin(), packed.end());
    }
  }
  const auto dirOffset = static_cast<std::uint32_t>(out.size());
  out.insert(out.end(), dir.begin(), dir.end());
  put32(out, 0x06054B50);
  put32(out, 0);
  put16(out, static_cast<unsigned>(items.size()));
  put16(out, static_cast<unsigned>(items.size()));
  put32(out, static_cast<std::uint32_t>(dir.size()));
  put32(out, dirOffset);
  put16(out, 0);
  return out;
}

// A 15 × 15 puzzle whose title makes it unique.
Bytes puzzle(int n) {
  PuzContent c{.width = 15, .height = 15};
  for (int i = 0; i < 225; ++i) {
    // Blocks fall on rows 3, 7 and 11 at columns 2, 7 and 12, nine in all. The other cells take
    // letters shifted by n: i = 0 with n = 3 gives D.
    if ((i / 15) % 4 == 3 && (i % 15) % 5 == 2) {
      c.cells.push_back(std::nullopt);
    } else {
      c.cells.push_back(std::string(1, static_cast<char>('A' + (i + n) % 26)));
    }
  }
  c.circles.assign(225, false);
  c.title = "Puzzle number " + std::to_string(n);
  c.author = "Q. Setter";
  // The number of clues depends on the grid's numbering, so the puzzle is first written without
  // clues and parsed to count its across and down words, then written again with one clue for
  // each.
  const Numbering numbers = PuzFile::parse(ipuz::writePuz(c)).number();
  c.clues.assign(numbers.across.size() + numbers.down.size(), std::string(30, 'c'));
  return ipuz::writePuz(c);
}

// Text that deflates about as well as a crossword file does.
Bytes crosswordLikeText(std::size_t size) {
  Bytes out;
  std::uint32_t seed = 7;
  while (out.size() < size) {
    seed = seed * 1103515245 + 12345;
    const std::string word = "clue" + std::to_string(seed % 5000) + " ";
    out.insert(out.end(), word.begin(), word.end());
  }
  out.resize(size);
  return out;
}

void Inflate2MiB(benchmark::State& state) {
  const Bytes data = crosswordLikeText(2'097'152);
  const Bytes packed = rawDeflate(data);
  for (auto _ : state) {
    auto out = inflateCappedSync(packed, data.size());
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}

// A bomb: 2 MiB are inflated, then the read stops.
void InflateBombToCap(benchmark::State& state) {
  // 256 MiB of zeros is 128 times the cap, so ReadProblem is the expected end of an iteration.
  const Bytes packed = rawDeflate(Bytes(256 << 20, 0));
  for (auto _ : state) {
    try {
      benchmark::DoNotOptimize(inflateCappedSync(packed, 2'097'152));
    } catch (const ReadProblem&) {
    }
  }
}

// Key derivation dominates: 1,000 HMAC rounds per 20 bytes of keys.
void AesEntry256(benchmark::State& state) {
  // Room for a 16-byte salt, a 2-byte password check, a 10-byte authentication code and 4,000
  // bytes of data. All of it is filler, so an iteration may end in either exception.
  Bytes sealed(16 + 2 + 10 + 4000, 1);
  for (auto _ : state) {
    try {
      benchmark::DoNotOptimize(zip_aes::aesDecryptEntry(sealed, "passphrase", 3));
    } catch (const ZipPasswordWrong&) {
    } catch (const ReadProblem&) {
    }
  }
}

void ImportZipOf100(benchmark::State& state) {
  std::vector<std::pair<std::string, Bytes>> items;
  for (int i = 0; i < 100; ++i)
    items.emplace_back("week/p" + std::to_string(i) + ".puz", puzzle(i));
  const Bytes zip = zipOf(items);
  char tmpl[] = "/tmp/quillet-bench-XXXXXX";
  const std::filesystem::path root = mkdtemp(tmpl);
  for (auto _ : state) {
    state.PauseTiming();
    // Cleared while the timer is paused, so that puzzles from the previous iteration are not there
    // when the next import is expected to add all 100.
    std::filesystem::remove_all(root / "Added");
    ImportSource source;
    source.name = "week.zip";
    source.size = [n = zip.size()]() -> Task<std::uint64_t> { co_return n; };
    source.read = [&zip]() -> Task<Bytes> { co_return zip; };
    state.ResumeTiming();
    // No main loop runs here, so the task must already be finished on return; get is called only
    // once ready has confirmed it.
    auto task = importSources(root.string(), {source}, KeySet{}, std::nullopt);
    if (!task.ready() || task.get().added != 100) state.SkipWithError("import failed");
  }
  std::filesystem::remove_all(root);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * 100));
}

}  // namespace

BENCHMARK(Inflate2MiB)->Unit(benchmark::kMillisecond);
BENCHMARK(InflateBombToCap)->Unit(benchmark::kMillisecond);
BENCHMARK(AesEntry256)->Unit(benchmark::kMillisecond);
BENCHMARK(ImportZipOf100)->Unit(benchmark::kMillisecond);
