// The dated list of a feed with 30 years of days (about 11,000) and 10,000 of them saved in
// the library: building the list and painting it, and refreshing its "In library" marks
// (the saved files are tested on a worker; the loop only takes the answer and rebuilds).
// For both the aim is that no single turn of the main loop comes near a frame (16.7 ms),
// so that the window keeps painting while the list is made; the list may take several
// frames to complete, and the whole of the loop's work on it is reported beside the
// longest turn (`loop_work_ms`, the build's time; `frames`, the frames painted until every
// row in view was made). `longest_turn_cpu_ms` is the longest turn in this thread's
// processor time, which other programs on a busy machine do not stretch: a run fails when
// it passes a frame. Needs a display. The smoke
// run (QUILLET_BENCH_SMOKE) saves 500 days.
//
// On a display without a window manager (a bare Xvfb), GDK asks the X server at the end of
// every frame whether a manager that reports drawn frames has come: a round trip, so the
// turn that paints also waits until the server has drawn the frame (on Xvfb, in software:
// fresh window-sized pixmaps filled and copied). That wait is most of the gap between
// `longest_turn_ms` and `longest_turn_cpu_ms` there; under a window manager (openbox, as
// on any desktop) GDK knows the answer and the loop does not wait for the server.
//
// Before any browse page opens, the program's window has shown text and its background
// workers have run: the bench does the same first (`settle`), so that the first build does
// not also pay for loading the fonts and starting the worker threads. What the dated list
// uses first (its date formats, icons and styles) is still paid by the first build.

#include <benchmark/benchmark.h>
#include <gtkmm/application.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "kit/lazy_rows.hpp"
#include "l10n/l10n.hpp"
#include "settings/settings.hpp"
#include "shell/dates.hpp"
#include "sources/browse/dated_list.hpp"
#include "sources/engine/fetcher.hpp"
#include "theme/ui_theme.hpp"

using namespace quillet;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

std::string& libraryFolder() {
  static std::string folder;
  return folder;
}

int savedCount() {
  static const int count = std::getenv("QUILLET_BENCH_SMOKE") ? 500 : 10'000;
  return count;
}

const PuzzleSource& source() {
  static const PuzzleSource feed{.id = "bench",
                                 .name = "Bench Daily",
                                 .kind = SourceKind::dated,
                                 .url = "https://bench.example/{yyyy}/{mm}/{dd}.puz"};
  return feed;
}

std::shared_ptr<SourcesState> sources() {
  static std::shared_ptr<SourcesState> state = [] {
    auto s = std::make_shared<SourcesState>();
    SourceState& record = s->of(source().id);
    const fs::path folder = fs::path(libraryFolder()) / "Sources" / "Bench Daily";
    fs::create_directories(folder);
    const Day today = localDay(fetchNow());
    for (int i = 0; i < savedCount(); ++i) {
      const Day day{std::chrono::sys_days(today) - std::chrono::days(i)};
      const std::string name = main::isoDate(day) + " Bench Daily.puz";
      std::ofstream(folder / name) << "x";
      record.links.set(datedLink(source(), day), "Sources/Bench Daily/" + name);
    }
    return s;
  }();
  return state;
}

BrowseRequest request() {
  return BrowseRequest{source(), sources(), libraryFolder(), [] {}};
}

// The processor time this thread has used, in seconds: unlike the clock on the wall, it
// leaves out the time other programs of a busy machine take the processor away.
double threadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Runs the loop until the window has painted a frame after the call; the time the loop
// spent working on the way and its longest single turn, in seconds, on the wall and in
// this thread's processor time.
struct Work {
  double total = 0;
  double longest = 0;
  double longestCpu = 0;
  int frames = 0;
};

constexpr double kFrameSeconds = 1.0 / 60;
Work workUntil(Gtk::Window& window, const std::function<bool()>& done) {
  GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window.gobj()));
  Work work;
  bool painted = false;
  while (!painted || !done()) {
    const gint64 before = gdk_frame_clock_get_frame_counter(clock);
    gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_PAINT);
    while (gdk_frame_clock_get_frame_counter(clock) <= before) {
      const auto start = Clock::now();
      const double cpuStart = threadSeconds();
      if (g_main_context_iteration(nullptr, FALSE)) {
        const double turn = std::chrono::duration<double>(Clock::now() - start).count();
        work.total += turn;
        work.longest = std::max(work.longest, turn);
        work.longestCpu = std::max(work.longestCpu, threadSeconds() - cpuStart);
      }
    }
    ++work.frames;
    painted = true;
  }
  return work;
}

void waitMapped(Gtk::Window& window) {
  while (!window.get_mapped() || !gtk_widget_get_frame_clock(GTK_WIDGET(window.gobj()))) {
    g_main_context_iteration(nullptr, TRUE);
  }
  workUntil(window, [] { return true; });
}

// The catalogue of texts read, a window that has shown text, and a job run on a background
// worker: what the program has done before any of its pages opens.
void settle() {
  (void)L10n::current();
  Gtk::Window window;
  window.set_default_size(1400, 900);
  Gtk::Label text("Puzzles 0123456789");
  window.add(text);
  window.show_all();
  waitMapped(window);
  auto job = [] { return 1; };
  auto run = [&job]() -> Task<int> { co_return co_await runInWorker(job); };
  Task<int> ran = run();
  while (!ran.ready()) g_main_context_iteration(nullptr, TRUE);
}

// One list built in a fresh window and painted, its marks read and shown, and the rows in
// view made: the time the loop worked on it and its longest turns.
struct Built {
  Work work;
  std::size_t days = 0;
};
Built buildList() {
  Gtk::Window window;
  window.set_default_size(1400, 900);
  window.show_all();
  waitMapped(window);
  const auto start = Clock::now();
  const double cpuStart = threadSeconds();
  auto* list = Gtk::make_managed<DatedList>(request());
  window.add(*list);
  list->show();
  const double build = std::chrono::duration<double>(Clock::now() - start).count();
  const double buildCpu = threadSeconds() - cpuStart;
  // Until every row that may show is made, however many frames that takes.
  Work work = workUntil(
      window, [list] { return list->refreshed() && list->rows() && !list->rows()->behind(); });
  work.total += build;
  work.longest = std::max(work.longest, build);
  work.longestCpu = std::max(work.longestCpu, buildCpu);
  return Built{work, list->listed().size()};
}

// The list built and painted, its marks read and shown, and the rows in view made. The
// first list of the process is built before the timed ones and counted apart (`first_*`):
// it also makes the date formats, the fonts of the rows' text styles (pango starts a
// thread for each new one) and the icons, which in the program the pages before it have
// mostly made already.
void BM_DatedListBuild(benchmark::State& st) {
  (void)sources();
  const Built first = buildList();
  double longest = 0, longestCpu = 0, total = 0;
  int frames = 0, builds = 0;
  std::size_t days = 0;
  for (auto _ : st) {
    const Built built = buildList();
    longest = std::max(longest, built.work.longest);
    longestCpu = std::max(longestCpu, built.work.longestCpu);
    total += built.work.total;
    frames = std::max(frames, built.work.frames);
    ++builds;
    days = built.days;
    st.SetIterationTime(built.work.total);
  }
  st.counters["days"] = static_cast<double>(days);
  st.counters["loop_work_ms"] = builds ? total / builds * 1000 : 0;
  st.counters["frames"] = frames;
  st.counters["longest_turn_ms"] = longest * 1000;
  st.counters["longest_turn_cpu_ms"] = longestCpu * 1000;
  st.counters["first_longest_turn_ms"] = first.work.longest * 1000;
  st.counters["first_longest_turn_cpu_ms"] = first.work.longestCpu * 1000;
  if (longestCpu > kFrameSeconds) st.SkipWithError("a turn of the build took a frame or more");
}
BENCHMARK(BM_DatedListBuild)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// A refresh of the marks of a list on screen, as after every fetch.
void BM_InLibraryRefresh(benchmark::State& st) {
  (void)sources();
  Gtk::Window window;
  window.set_default_size(1400, 900);
  auto* list = Gtk::make_managed<DatedList>(request());
  window.add(*list);
  window.show_all();
  waitMapped(window);
  workUntil(window, [list] { return list->refreshed(); });
  double longest = 0, longestCpu = 0, total = 0;
  int refreshes = 0;
  for (auto _ : st) {
    const auto start = Clock::now();
    const double cpuStart = threadSeconds();
    Task<void> refresh = list->refresh();
    const double call = std::chrono::duration<double>(Clock::now() - start).count();
    const double callCpu = threadSeconds() - cpuStart;
    const Work work = workUntil(window, [&refresh] { return refresh.ready(); });
    longest = std::max({longest, call, work.longest});
    longestCpu = std::max({longestCpu, callCpu, work.longestCpu});
    st.SetIterationTime(call + work.total);
    total += call + work.total;
    ++refreshes;
  }
  st.counters["saved_links"] = savedCount();
  st.counters["loop_work_ms"] = refreshes ? total / refreshes * 1000 : 0;
  st.counters["longest_turn_ms"] = longest * 1000;
  st.counters["longest_turn_cpu_ms"] = longestCpu * 1000;
  if (longestCpu > kFrameSeconds) st.SkipWithError("a turn of the refresh took a frame or more");
}
BENCHMARK(BM_InLibraryRefresh)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
  if (!gtk_init_check(nullptr, nullptr)) {
    std::puts("browse_ui_bench: no display, nothing measured");
    return 0;
  }
  char folder[] = "/tmp/quillet-browse-bench-XXXXXX";
  if (!mkdtemp(folder)) return 1;
  libraryFolder() = std::string(folder) + "/library";
  setenv("QUILLET_SETTINGS", (std::string(folder) + "/settings.json").c_str(), 1);
  auto app = Gtk::Application::create("app.quillet.BrowseBench", Gio::APPLICATION_NON_UNIQUE);
  app->register_application();
  applyTheme(false, AppScheme::standard());
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  settle();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  fs::remove_all(folder);
  return 0;
}
