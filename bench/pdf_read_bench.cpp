// Reading typical puzzle PDFs (our own print PDFs of a 15 × 15 and a 21 × 21 puzzle, one to
// four pages) side by side with poppler on the same files:
// - ReadPdf*: `readPdf` in this process (scan, fonts, content, recognition) against
//   PopplerLayout*: poppler-glib's text and text layout of the same (at most four) pages;
// - ReadPdfSafely*: the whole read in a reader process of its own, against PdftotextBbox*:
//   `pdftotext -bbox` on the same file.
// The target is a ratio of at most 1 for both pairs. Figures mean something in a Release
// tree only.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <glib.h>
#include <poppler.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

#include "l10n/l10n.hpp"
#include "pdf_import/reader/pdf_puzzle.hpp"
#include "pdf_import/worker/pdf_import_io.hpp"
#include "print/render.hpp"
#include "print_samples.hpp"

namespace {

using namespace quillet;
using samples::typicalPuzzle;

const std::vector<std::uint8_t>& printed(int n) {
  static std::map<int, std::vector<std::uint8_t>> documents;
  auto& pdf = documents[n];
  if (pdf.empty()) {
    const PuzFile puz = typicalPuzzle(n);
    const PrintFonts& fonts = PrintFonts::shared();
    const PrintLayout layout =
        layoutPuzzle(puz, std::string("Sunday, 3 March 2024"), PageFormat::letter(), nullptr,
                     fonts.measure(), L10n::current());
    pdf = writePrintPdf(layout, fonts, puz.title(), puz.author());
  }
  return pdf;
}

std::filesystem::path fileOf(int n) {
  const auto path =
      std::filesystem::temp_directory_path() /
      ("quillet-pdf-read-bench-" + std::to_string(::getpid()) + "-" + std::to_string(n) + ".pdf");
  if (!std::filesystem::exists(path)) {
    const auto& pdf = printed(n);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(pdf.data()), static_cast<std::streamsize>(pdf.size()));
  }
  return path;
}

void ReadPdf(benchmark::State& state) {
  const auto& pdf = printed(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    PdfRead read = pdf_puzzle::readPdf(pdf);
    if (!read.puzzle) state.SkipWithError("no puzzle read");
    benchmark::DoNotOptimize(read);
  }
}
BENCHMARK(ReadPdf)->Arg(15)->Arg(21)->Unit(benchmark::kMillisecond);

void PopplerLayout(benchmark::State& state) {
  const auto& pdf = printed(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    GBytes* bytes = g_bytes_new_static(pdf.data(), pdf.size());
    PopplerDocument* document = poppler_document_new_from_bytes(bytes, nullptr, nullptr);
    const int pages = std::min(4, poppler_document_get_n_pages(document));
    for (int i = 0; i < pages; ++i) {
      PopplerPage* page = poppler_document_get_page(document, i);
      char* text = poppler_page_get_text(page);
      PopplerRectangle* boxes = nullptr;
      guint count = 0;
      poppler_page_get_text_layout(page, &boxes, &count);
      benchmark::DoNotOptimize(count);
      g_free(boxes);
      g_free(text);
      g_object_unref(page);
    }
    g_object_unref(document);
    g_bytes_unref(bytes);
  }
}
BENCHMARK(PopplerLayout)->Arg(15)->Arg(21)->Unit(benchmark::kMillisecond);

Task<void> readSafely(std::vector<std::uint8_t> bytes, bool* done, bool* ok) {
  try {
    PdfRead read = co_await pdf_import_io::readPdfSafely(std::move(bytes), std::chrono::seconds(10),
                                                         QUILLET_PDF_READER_PROGRAM);
    *ok = read.puzzle.has_value();
  } catch (const PdfProblem&) {
    *ok = false;
  }
  *done = true;
}

void ReadPdfSafely(benchmark::State& state) {
  const auto& pdf = printed(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    bool done = false, ok = false;
    readSafely(pdf, &done, &ok).detach();
    while (!done) g_main_context_iteration(nullptr, TRUE);
    if (!ok) state.SkipWithError("no puzzle read");
  }
}
BENCHMARK(ReadPdfSafely)->Arg(15)->Arg(21)->Unit(benchmark::kMillisecond)->UseRealTime();

// pdftotext started directly (no shell between), its output read from a pipe until it
// ends, and the process reaped: what ReadPdfSafely does with the reader program.
std::size_t pdftotextBbox(const std::string& file) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return 0;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  const char* argv[] = {"pdftotext", "-bbox", file.c_str(), "-", nullptr};
  pid_t pid = 0;
  const int started =
      ::posix_spawnp(&pid, "pdftotext", &actions, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  std::size_t size = 0;
  if (started == 0) {
    std::array<char, 65536> buffer{};
    for (ssize_t n; (n = ::read(out[0], buffer.data(), buffer.size())) != 0;) {
      if (n > 0) {
        size += static_cast<std::size_t>(n);
      } else if (errno != EINTR) {
        break;
      }
    }
  }
  ::close(out[0]);
  int status = 0;
  if (started == 0) ::waitpid(pid, &status, 0);
  return started == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? size : 0;
}

void PdftotextBbox(benchmark::State& state) {
  const std::string file = fileOf(static_cast<int>(state.range(0))).string();
  for (auto _ : state) {
    if (pdftotextBbox(file) == 0) state.SkipWithError("pdftotext gave nothing");
  }
}
BENCHMARK(PdftotextBbox)->Arg(15)->Arg(21)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
