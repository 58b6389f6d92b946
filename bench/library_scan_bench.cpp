// The library scan of a large library: 10,000 files, mostly .puz in feed folders, with
// ipuz, JPZ, xd and Exolve files, printable and official PDFs and files that are no
// crosswords, against `cat` reading the files the scan reads (the scan's yardstick: it
// reads every crossword file in full and only names the PDFs and other files); the scan
// as the program runs it, on its worker while the main loop keeps a frame timer going (the
// longest wait between two frames); and the solve summaries of 5,000 progress files, which
// the library reads at every rescan, read afresh and again unchanged, against `cat`
// reading the same files.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <glib.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "format_samples.hpp"
#include "game/model/progress.hpp"
#include "library/library_scan.hpp"
#include "platform/async.hpp"
#include "puzzle/puz_writer.hpp"
#include "scratch_folder.hpp"

using namespace quillet;
namespace fs = std::filesystem;

namespace {

using bench::Scratch;

void put(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string puzText(int i) {
  const auto g = samples::grid();
  PuzContent c{.width = 15, .height = 15};
  for (const auto& row : g) {
    for (const char ch : row) {
      c.cells.push_back(ch == '#' ? std::nullopt : std::optional<std::string>(std::string(1, ch)));
    }
  }
  c.circles.assign(c.cells.size(), false);
  c.title = "Daily crossword " + std::to_string(i);
  c.author = "A. Setter";
  c.copyright = "(c) The Daily, March 5, 2024";
  c.clues.assign(samples::words(g).size(), samples::clueText);
  const auto bytes = ipuz::writePuz(c);
  return {bytes.begin(), bytes.end()};
}

std::string ipuzText(int i) {
  const auto g = samples::grid();
  std::string puzzle, solution;
  int number = 0;
  for (const auto& row : g) {
    puzzle += puzzle.empty() ? "[" : ",[";
    solution += solution.empty() ? "[" : ",[";
    for (std::size_t x = 0; x < row.size(); ++x) {
      const bool block = row[x] == '#';
      puzzle += (x ? "," : "") + (block ? std::string("\"#\"") : std::to_string(++number % 3));
      solution += (x ? ",\"" : "\"") + std::string(1, block ? '#' : row[x]) + "\"";
    }
    puzzle += "]";
    solution += "]";
  }
  return R"({"version": "http://ipuz.org/v2", "kind": ["http://ipuz.org/crossword#1"],)"
         R"( "dimensions": {"width": 15, "height": 15}, "title": "Ipuz )" +
         std::to_string(i) + R"(", "puzzle": [)" + puzzle + R"(], "solution": [)" + solution +
         R"(], "clues": {"Across": [[1, "A clue"]], "Down": [[1, "A clue"]]}})";
}

// The library: 8,000 .puz, 400 ipuz, 300 each of JPZ, xd and Exolve, 400 PDFs (half of
// them official) and 300 other files: 10,000 in all.
struct Library {
  Scratch scratch;
  fs::path root = scratch.dir / "Library";
  // The files the scan reads: those of the crossword endings (.puz, .ipuz, .jpz, .xd,
  // .exolve, .json), one for each name here. It never opens the PDFs or the text files.
  std::vector<fs::path> read;
  // The same, NUL-separated, for xargs -0.
  fs::path readList = scratch.dir / "read-by-the-scan";
  Library() {
    const std::string jpz = samples::jpzText(), xd = samples::xdText(),
                      exolve = samples::exolveText(), pdf = "%PDF-1.4\n" + std::string(30'000, 'p');
    int n = 0;
    const auto feed = [&](int i) { return root / "Sources" / ("Feed " + std::to_string(i % 40)); };
    for (int i = 0; i < 8000; ++i, ++n)
      put(feed(i) / ("2024-03-05 - P" + std::to_string(i) + ".puz"), puzText(i));
    for (int i = 0; i < 400; ++i, ++n)
      put(root / "Added" / ("I" + std::to_string(i) + ".ipuz"), ipuzText(i));
    for (int i = 0; i < 300; ++i, ++n) {
      put(root / "Added" / ("J" + std::to_string(i) + ".jpz"), jpz);
      put(root / "Added" / ("X" + std::to_string(i) + ".xd"), xd);
      put(root / "Added" / ("E" + std::to_string(i) + ".exolve"), exolve);
      n += 2;
    }
    for (int i = 0; i < 200; ++i, ++n) {
      put(feed(i) / ("2024-03-05 - P" + std::to_string(i) + ".pdf"), pdf);
      put(root / "Guardian official-pdf" / ("2024-03-05 - P" + std::to_string(i) + ".pdf"), pdf);
      ++n;
    }
    for (int i = 0; i < 150; ++i, ++n) {
      put(root / "Other" / ("notes " + std::to_string(i) + ".txt"), "notes");
      put(root / "Other" / ("data " + std::to_string(i) + ".json"), R"({"weather": "fine"})");
      ++n;
    }
    if (n != 10'000) std::abort();
    std::string list;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      const std::string ending = entry.path().extension().string();
      if (!entry.is_regular_file() || ending == ".pdf" || ending == ".txt") continue;
      read.push_back(entry.path());
      list += entry.path().string() + '\0';
    }
    std::ofstream(readList, std::ios::binary) << list;
    // Every entry the scan lists stands for one file it read, and the other way round.
    if (read.size() != library::scanFolder(root.string()).size()) std::abort();
  }
};

Library& library() {
  static Library l;
  return l;
}

void BM_ScanLibrary(benchmark::State& state) {
  const std::string root = library().root.string();
  std::size_t entries = 0;
  for (auto _ : state) {
    const auto scanned = library::scanFolder(root);
    entries = scanned.size();
    benchmark::DoNotOptimize(scanned);
  }
  state.counters["entries"] = static_cast<double>(entries);
}
BENCHMARK(BM_ScanLibrary)->Unit(benchmark::kMillisecond)->UseRealTime();

// The scan through its worker, as the library page starts it, while the main loop runs a
// timer every 16 ms as a window painting its frames does. "longest_gap_ms" is the longest
// time between two timer firings during the scan (16 when the loop never waits on the
// scan); the time is the whole scan, handed back on the loop.
void BM_ScanWhileTheLoopPaints(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  struct Frames {
    Clock::time_point last;
    double longestMs = 0;
  };
  const std::string root = library().root.string();
  double longestMs = 0;
  std::size_t entries = 0;
  for (auto _ : state) {
    Frames frames{Clock::now()};
    const guint timer = g_timeout_add(
        16,
        [](gpointer data) -> gboolean {
          auto* f = static_cast<Frames*>(data);
          const auto now = Clock::now();
          f->longestMs = std::max(f->longestMs,
                                  std::chrono::duration<double, std::milli>(now - f->last).count());
          f->last = now;
          return G_SOURCE_CONTINUE;
        },
        &frames);
    Task<std::vector<Entry>> scan = library::scanLibrary(root);
    while (!scan.ready()) g_main_context_iteration(nullptr, TRUE);
    g_source_remove(timer);
    entries = scan.get().size();
    longestMs = std::max(longestMs, frames.longestMs);
  }
  state.counters["entries"] = static_cast<double>(entries);
  state.counters["longest_gap_ms"] = longestMs;
}
BENCHMARK(BM_ScanWhileTheLoopPaints)->Unit(benchmark::kMillisecond)->UseRealTime();

// The yardstick: `cat` reading the files the scan reads (one process per batch of files,
// as xargs runs it).
void BM_CatLibrary(benchmark::State& state) {
  const std::string command = "xargs -0 cat < '" + library().readList.string() + "' > /dev/null";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("cat failed");
  }
  state.counters["files"] = static_cast<double>(library().read.size());
}
BENCHMARK(BM_CatLibrary)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same reading done in this process: each file the scan reads opened, read whole and
// closed, as `cat` does without its process starts.
void BM_ReadLibraryFiles(benchmark::State& state) {
  const std::vector<fs::path>& paths = library().read;
  std::vector<char> buffer(128 * 1024);
  std::uint64_t total = 0;
  for (auto _ : state) {
    total = 0;
    for (const fs::path& path : paths) {
      const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) continue;
      for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size())) > 0;) total += n;
      ::close(fd);
    }
    benchmark::DoNotOptimize(total);
  }
  state.counters["files"] = static_cast<double>(paths.size());
  state.counters["MB"] = static_cast<double>(total) / 1e6;
}
BENCHMARK(BM_ReadLibraryFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

// 5,000 progress files of 15 × 15 puzzles, half of them filled in, in a folder as the
// settings name it. Two such folders take turns where every file must be read afresh.
struct ProgressFolders {
  Scratch scratch;
  fs::path settings[2] = {scratch.dir / "a" / "settings.json", scratch.dir / "b" / "settings.json"};
  fs::path folders[2] = {scratch.dir / "a" / "progress", scratch.dir / "b" / "progress"};
  ProgressFolders() {
    std::string fill;
    for (int i = 0; i < 225; ++i) fill += i ? (i % 7 ? ",\"A\"" : ",\"\"") : "\"\"";
    std::string marks;
    for (int i = 0; i < 225; ++i) marks += i ? ",0" : "0";
    for (const fs::path& folder : folders) {
      for (int i = 0; i < 5000; ++i) {
        char key[17];
        std::snprintf(key, sizeof key, "%016x", i * 2654435761u);
        const fs::path file = folder / (std::string(key) + ".json");
        put(file, std::string(R"({"version":1,"key":")") + key + R"(","libraryId":"Feed/P)" +
                      std::to_string(i) + R"(.puz","title":"Daily crossword","fill":[)" + fill +
                      R"(],"marks":[)" + marks + R"(],"pencil":[],"verified":[],"cursor":17,)" +
                      R"("across":true,"elapsed":)" + std::to_string(i % 3600) + R"(,"solved":)" +
                      (i % 4 ? "false" : "true") +
                      R"(,"progress":0.5,"updated":"2026-12-14T10:00:00.000"})");
        // Saved an hour ago: a rescan may take what it read before.
        fs::last_write_time(file, fs::last_write_time(file) - std::chrono::hours(1));
      }
    }
  }
};

ProgressFolders& progressFolders() {
  static ProgressFolders p;
  return p;
}

std::size_t summariesOf(const fs::path& settings) {
  ::setenv("QUILLET_SETTINGS", settings.c_str(), 1);
  const auto summaries = Progress::summaries();
  ::unsetenv("QUILLET_SETTINGS");
  return summaries.size();
}

// The first reading: every file read and parsed (the two folders take turns, so that
// nothing read before is known).
void BM_ProgressSummaries(benchmark::State& state) {
  ProgressFolders& p = progressFolders();
  std::size_t read = 0;
  int turn = 0;
  for (auto _ : state) {
    read = summariesOf(p.settings[turn]);
    turn ^= 1;
  }
  if (read != 5000) state.SkipWithError("summaries read short");
}
BENCHMARK(BM_ProgressSummaries)->Unit(benchmark::kMillisecond)->UseRealTime();

// A rescan of the same folder, nothing changed since the last one.
void BM_ProgressSummariesRescan(benchmark::State& state) {
  ProgressFolders& p = progressFolders();
  std::size_t read = summariesOf(p.settings[0]);
  for (auto _ : state) read = summariesOf(p.settings[0]);
  if (read != 5000) state.SkipWithError("summaries read short");
}
BENCHMARK(BM_ProgressSummariesRescan)->Unit(benchmark::kMillisecond)->UseRealTime();

// The yardsticks: `cat` reading the 5,000 files, and the same reading in this process.
void BM_CatProgressFiles(benchmark::State& state) {
  const std::string command = "find '" + progressFolders().folders[0].string() +
                              "' -type f -print0 | xargs -0 cat > /dev/null";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("cat failed");
  }
}
BENCHMARK(BM_CatProgressFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadProgressFiles(benchmark::State& state) {
  std::vector<fs::path> paths;
  for (const auto& entry : fs::directory_iterator(progressFolders().folders[0]))
    paths.push_back(entry.path());
  std::vector<char> buffer(128 * 1024);
  std::uint64_t total = 0;
  for (auto _ : state) {
    total = 0;
    for (const fs::path& path : paths) {
      const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) continue;
      for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size())) > 0;) total += n;
      ::close(fd);
    }
    benchmark::DoNotOptimize(total);
  }
  state.counters["files"] = static_cast<double>(paths.size());
}
BENCHMARK(BM_ReadProgressFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
