// The library list on screen with 10,000 puzzles from 20 feeds, sorted by feed: the first
// paint after a refresh (binding the items in view and laying them out) and a scroll
// from end to end in steps of one screen, timed per step. A step's time is the work the
// main loop does from the scroll to the painted frame, without the wait for the frame
// clock's next tick; `slowest_cpu_ms` is the slowest step in this thread's processor time,
// which other programs on a busy machine do not stretch. `BM_ListScrollStep` steps as fast as
// the frames come, so a step also pays for whatever the loop does between frames;
// `BM_ListScrollStepPaced` steps once per 60 Hz frame and lets the loop work, untimed,
// in what is left of the frame, as a scroll at screen pace does. Needs a display. The test
// build's smoke run (QUILLET_BENCH_SMOKE) takes 500 puzzles.

#include <benchmark/benchmark.h>
#include <gtkmm/application.h>
#include <gtkmm/window.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "home/list/home_list_card.hpp"
#include "home/state/home_state.hpp"
#include "settings/settings.hpp"
#include "sources/state/state.hpp"
#include "support/home_actions_support.hpp"
#include "theme/ui_theme.hpp"

using namespace quillet;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* kLibrary = "/tmp/quillet-list-bench";

int entryCount() {
  static const int count = std::getenv("QUILLET_BENCH_SMOKE") ? 500 : 10'000;
  return count;
}

const char* const kWords[] = {"Morning",  "Breeze",  "Harbour", "Lantern", "Quartz", "Willow",
                              "Saturday", "Stumper", "Cryptic", "Garden",  "Orbit",  "Velvet"};

struct Library {
  std::shared_ptr<Settings> settings = Settings::live();
  std::shared_ptr<SourcesState> sources = std::make_shared<SourcesState>();
  std::unique_ptr<HomePageState> state;
  std::unique_ptr<testing_support::FakeHomeActions> actions;

  Library() {
    settings->libraryPath = kLibrary;
    settings->librarySort = LibrarySort::feed;
    std::vector<PuzzleSource> catalog;
    for (int f = 0; f < 20; ++f) {
      PuzzleSource s;
      s.id = "feed" + std::to_string(f);
      s.name = "Feed " + std::to_string(f);
      s.url = "https://" + s.id + ".example/rss";
      s.lang = "en";
      catalog.push_back(s);
    }
    sources->catalog = catalog;
    HomePageHooks hooks;
    state = std::make_unique<HomePageState>(settings, hooks, sources);
    state->entries.reserve(entryCount());
    for (int i = 0; i < entryCount(); ++i) {
      Entry e;
      e.name = "puzzle-" + std::to_string(i);
      e.title = std::string(kWords[i % 12]) + " " + kWords[(i / 12) % 12] + " " + std::to_string(i);
      e.author = kWords[(i / 7) % 12];
      e.key = "k" + std::to_string(i);
      e.puzPath = std::string(kLibrary) + "/Added/" + e.name + ".puz";
      e.date = std::chrono::system_clock::from_time_t(1700000000) - std::chrono::hours(24 * i);
      sources->of("feed" + std::to_string(i % 20)).keys.insert(*e.key);
      if (i % 9 == 0) settings->completed[e.name] = "2026-01-01";
      if (i % 5 == 0) state->summaries[*e.key] = SolveSummary{.progress = 0.4, .elapsed = 90};
      state->entries.push_back(std::move(e));
    }
    state->loading = false;
    actions = std::make_unique<testing_support::FakeHomeActions>(*state);
  }
};

Library& library() {
  static Library lib;
  return lib;
}

// The processor time this thread has used, in seconds: unlike the clock on the wall, it
// leaves out the time other programs of a busy machine take the processor away.
double threadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// What the loop spent working until a frame was painted, in seconds: on the wall and of
// this thread's processor time.
struct Work {
  double wall = 0;
  double cpu = 0;
};

// Runs the loop until the window has painted a frame after the call; the time the loop
// spent working on the way.
Work workUntilPainted(Gtk::Window& window) {
  GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window.gobj()));
  const gint64 before = gdk_frame_clock_get_frame_counter(clock);
  gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_PAINT);
  Work work;
  while (gdk_frame_clock_get_frame_counter(clock) <= before) {
    const auto start = Clock::now();
    const double cpuStart = threadSeconds();
    if (g_main_context_iteration(nullptr, FALSE)) {
      work.wall += std::chrono::duration<double>(Clock::now() - start).count();
      work.cpu += threadSeconds() - cpuStart;
    }
  }
  return work;
}

void waitMapped(Gtk::Window& window) {
  while (!window.get_mapped() || !gtk_widget_get_frame_clock(GTK_WIDGET(window.gobj()))) {
    g_main_context_iteration(nullptr, TRUE);
  }
  workUntilPainted(window);
}

void BM_ListFirstPaint(benchmark::State& st) {
  Library& lib = library();
  for (auto _ : st) {
    Gtk::Window window;
    window.set_default_size(1400, 900);
    auto* card = Gtk::make_managed<HomeListCard>(*lib.actions);
    window.add(*card);
    window.show_all();
    waitMapped(window);
    // A refresh as after a scan: the model again, then the items bound and painted.
    const auto start = Clock::now();
    lib.actions->rebuild();
    card->refresh();
    const double refresh = std::chrono::duration<double>(Clock::now() - start).count();
    const double paint = workUntilPainted(window).wall;
    st.SetIterationTime(refresh + paint);
    st.counters["views"] = card->list().viewsMade();
  }
}
BENCHMARK(BM_ListFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void scrollSteps(benchmark::State& st, bool paced) {
  Library& lib = library();
  Gtk::Window window;
  window.set_default_size(1400, 900);
  auto* card = Gtk::make_managed<HomeListCard>(*lib.actions);
  window.add(*card);
  window.show_all();
  waitMapped(window);
  auto adjustment = card->list().get_vadjustment();
  double slowest = 0, slowestCpu = 0;
  int steps = 0;
  const auto frame = std::chrono::microseconds(16'667);
  auto due = Clock::now();
  for (auto _ : st) {
    if (paced) {
      // What the loop has to do until the next frame is due.
      while (Clock::now() < due) g_main_context_iteration(nullptr, FALSE);
    }
    const double page = adjustment->get_page_size();
    double next = adjustment->get_value() + page;
    if (next + page > adjustment->get_upper()) next = 0;  // from the end back to the top
    const auto start = Clock::now();
    const double cpuStart = threadSeconds();
    adjustment->set_value(next);
    const double set = std::chrono::duration<double>(Clock::now() - start).count();
    const double setCpu = threadSeconds() - cpuStart;
    const Work work = workUntilPainted(window);
    const double step = set + work.wall;
    slowest = std::max(slowest, step);
    slowestCpu = std::max(slowestCpu, setCpu + work.cpu);
    ++steps;
    st.SetIterationTime(step);
    due = start + frame;
  }
  st.counters["slowest_ms"] = slowest * 1000;
  st.counters["slowest_cpu_ms"] = slowestCpu * 1000;
  st.counters["views"] = card->list().viewsMade();
  st.counters["steps"] = steps;
}

void BM_ListScrollStep(benchmark::State& st) {
  scrollSteps(st, false);
}
BENCHMARK(BM_ListScrollStep)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ListScrollStepPaced(benchmark::State& st) {
  scrollSteps(st, true);
}
BENCHMARK(BM_ListScrollStepPaced)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (!gtk_init_check(nullptr, nullptr)) {
    std::puts("home_list_ui_bench: no display, nothing measured");
    return 0;
  }
  char folder[] = "/tmp/quillet-list-bench-XXXXXX";
  if (!mkdtemp(folder)) return 1;
  setenv("QUILLET_SETTINGS", (std::string(folder) + "/settings.json").c_str(), 1);
  auto app = Gtk::Application::create("app.quillet.ListBench", Gio::APPLICATION_NON_UNIQUE);
  app->register_application();
  applyTheme(false, AppScheme::standard());
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
