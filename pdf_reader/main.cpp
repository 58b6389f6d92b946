// quillet-pdf-reader LIMIT_MS: reads one PDF from stdin within LIMIT_MS milliseconds and
// writes its result, one JSON line, to stdout. The program bounds itself: its address
// space (about 1 GiB; a sanitizer build caps its resident memory through the sanitizer
// instead, whose shadow memory needs a large address space) and its CPU time (past the
// point where the application has given up on it anyway).

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "pdf_import/reader/pdf_file.hpp"
#include "pdf_import/reader/pdf_read_budgeted.hpp"

#if defined(__SANITIZE_ADDRESS__)
#define QUILLET_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUILLET_SANITIZED 1
#endif
#endif

#ifdef QUILLET_SANITIZED
extern "C" const char* __asan_default_options() {
  return "hard_rss_limit_mb=1024";
}
#endif

namespace {

constexpr rlim_t addressSpace = rlim_t{1} << 30;

void limitSelf(long long limitMs) {
#ifndef QUILLET_SANITIZED
  const rlimit memory{addressSpace, addressSpace};
  setrlimit(RLIMIT_AS, &memory);
#endif
  // The application ends the program at the limit plus 2 seconds; CPU time never runs
  // ahead of the clock, so this only stops a reader whose application has gone.
  const rlim_t seconds = static_cast<rlim_t>(limitMs / 1000 + 4);
  const rlimit cpu{seconds, seconds + 1};
  setrlimit(RLIMIT_CPU, &cpu);
}

// Reads stdin up to `cap` bytes; one byte more tells the reader that the file is too large.
bool readInput(std::vector<std::uint8_t>& bytes, std::size_t cap) {
  std::uint8_t buffer[65536];
  for (;;) {
    const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
    if (got == 0) return true;
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    const std::size_t room = cap - bytes.size();
    bytes.insert(bytes.end(), buffer, buffer + std::min<std::size_t>(room, got));
    if (bytes.size() >= cap) return true;
  }
}

bool writeAll(const std::string& text) {
  std::size_t at = 0;
  while (at < text.size()) {
    const ssize_t put = write(STDOUT_FILENO, text.data() + at, text.size() - at);
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    at += static_cast<std::size_t>(put);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace quillet;
  long long limitMs = 10000;
  if (argc > 1) {
    const char* text = argv[1];
    const auto [end, error] = std::from_chars(text, text + std::strlen(text), limitMs);
    if (error != std::errc() || *end != '\0' || limitMs <= 0 || limitMs > 3600000) return 2;
  }
  limitSelf(limitMs);
  std::vector<std::uint8_t> bytes;
  if (!readInput(bytes, PdfFile::maxFileBytes + 1)) return 1;
  std::string answer;
  try {
    answer = pdf_read_budgeted::encodeRead(
        pdf_read_budgeted::readPdfBudgeted(std::move(bytes), std::chrono::milliseconds(limitMs)));
  } catch (const PdfProblem& problem) {
    answer = pdf_read_budgeted::encodeProblem(problem);
  }
  answer.push_back('\n');
  return writeAll(answer) ? 0 : 1;
}
