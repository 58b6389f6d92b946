// Hostile PDFs (tests/support/hostile_pdfs) read as the application reads them: by the
// reader program in a process of its own, with the read's 10-second limit and the
// application's deadline of the limit plus 2 seconds. Each case reports its wall time, the
// reader's peak memory (its maximum resident set, from wait4, which cannot read below
// this program's own peak: floor_MiB) and how it ended; a case
// fails when it ends without one of the reader's problems or a read, or when its peak
// passes the reader's 1 GiB cap.
//
// The test build runs this once with a limit of 1 second (QUILLET_BENCH_SMOKE), on the
// sanitizer build of the reader; its figures mean nothing there.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "pdf_import/worker/pdf_import_io.hpp"
#include "support/hostile_pdfs.hpp"

namespace {

using namespace quillet;
using Clock = std::chrono::steady_clock;

constexpr long capKiB = 1024 * 1024;

struct Ended {
  std::string outcome;  // "read", "kind:detail", or why no answer came
  double seconds = 0;
  long peakKiB = 0;
};

int memoryFile(const std::vector<std::uint8_t>& bytes) {
  const int fd = memfd_create("hostile-pdf", MFD_CLOEXEC);
  std::size_t at = 0;
  while (fd >= 0 && at < bytes.size()) {
    const ssize_t put = write(fd, bytes.data() + at, bytes.size() - at);
    if (put < 0 && errno != EINTR) return -1;
    if (put > 0) at += static_cast<std::size_t>(put);
  }
  if (fd >= 0) lseek(fd, 0, SEEK_SET);
  return fd;
}

// One read by the reader program: bytes on stdin, the answer from stdout, ended at
// `limitMs` + 2 s at the latest and reaped with its resource use.
Ended readInProcess(const std::vector<std::uint8_t>& bytes, long limitMs) {
  Ended ended;
  const int input = memoryFile(bytes);
  int out[2];
  if (input < 0 || pipe2(out, O_CLOEXEC) != 0) return {"no input file or pipe"};
  const std::string limit = std::to_string(limitMs);
  const Clock::time_point start = Clock::now();
  const pid_t pid = vfork();
  if (pid == 0) {
    dup2(input, STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    execl(QUILLET_PDF_READER_PROGRAM, QUILLET_PDF_READER_PROGRAM, limit.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(input);
  close(out[1]);
  const Clock::time_point deadline = start + std::chrono::milliseconds(limitMs + 2000);
  std::string answer;
  bool killed = false;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      kill(pid, SIGKILL);
      killed = true;
      break;
    }
    pollfd p{out[0], POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    char buffer[65536];
    const ssize_t got = read(out[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    answer.append(buffer, static_cast<std::size_t>(got));
  }
  close(out[0]);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  ended.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  ended.peakKiB = usage.ru_maxrss;
  if (killed) {
    ended.outcome = "timeout (ended at the deadline)";
    return ended;
  }
  try {
    pdf_import_io::decodeAnswer(answer);
    ended.outcome = "read";
  } catch (const PdfProblem& problem) {
    ended.outcome = problem.kind() + ":" + problem.detail();
  }
  return ended;
}

[[maybe_unused]] const bool registered = [] {
  const long limitMs = std::getenv("QUILLET_BENCH_SMOKE") ? 1000 : 10000;
  for (const testing_support::HostilePdf& c : testing_support::hostilePdfs()) {
    benchmark::RegisterBenchmark(
        ("HostilePdf/" + c.name).c_str(),
        [c, limitMs](benchmark::State& state) {
          const std::vector<std::uint8_t> bytes = c.make();
          Ended ended;
          for (auto _ : state) {
            ended = readInProcess(bytes, limitMs);
            state.SetIterationTime(ended.seconds);
          }
          state.counters["peak_MiB"] = static_cast<double>(ended.peakKiB) / 1024;
          // Linux carries the parent's high-water mark into the child's maximum resident
          // set at exec: a peak at this floor means "at most this much".
          rusage self{};
          getrusage(RUSAGE_SELF, &self);
          state.counters["floor_MiB"] = static_cast<double>(self.ru_maxrss) / 1024;
          state.counters["file_MiB"] = static_cast<double>(bytes.size()) / (1 << 20);
          state.SetLabel(ended.outcome);
          // Anything malformed or no answer at all reads as "reader stopped".
          if (ended.outcome == "damaged:reader stopped" ||
              ended.outcome.rfind("timeout (", 0) == 0) {
            state.SkipWithError(("no problem of the reader's own: " + ended.outcome).c_str());
          } else if (ended.peakKiB > capKiB) {
            state.SkipWithError("peak memory over the reader's cap");
          }
        })
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace
