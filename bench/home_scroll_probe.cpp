// A probe of the library list scrolled end to end at screen pace: 10,000 puzzles from 20
// feeds, sorted by feed, in the wide list card of a 1400 × 900 window, scrolled from the
// top to the end by one screen per frame (the list's worst case: every row of a frame is
// new), the scroll made in the frame's own update phase as a kinetic scroll is. Each frame
// is timed from the frame clock's first phase to the end of its paint, on the wall and in
// this thread's CPU time, and so is the main loop's longest pause (between the runs of a
// 1 ms timer), which holds whatever the list does between the frames.
//
// It prints the frames drawn, their median, 99th percentile and longest (with its CPU
// time and the most CPU time of any frame), the longest pause, and the views the list made,
// and fails (exit status 1, a line "FAILED: …") when a frame or a pause passes 16 ms, or
// when the scroll did not reach the end. Needs a display; bench/with_wm.sh gives it one with
// a window manager:
//
//   bench/with_wm.sh build-bench/bench/home_scroll_probe [passes]
//
// QUILLET_PROBE_BREAK=frames makes every 50th frame spend 20 ms of CPU, to see it fail;
// QUILLET_PROBE_WORST=1 lists the twelve frames of most CPU with their parts.

#include <gdk/gdk.h>
#include <glibmm/main.h>
#include <gtkmm/application.h>
#include <gtkmm/window.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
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

constexpr double kFrameMs = 16.0;
constexpr int kEntries = 10'000;

const char* const kWords[] = {"Morning",  "Breeze",  "Harbour", "Lantern", "Quartz", "Willow",
                              "Saturday", "Stumper", "Cryptic", "Garden",  "Orbit",  "Velvet"};

// The library of the list benchmark (bench/home_list_ui_bench.cpp): every ninth puzzle
// solved, every fifth begun.
struct Library {
  std::shared_ptr<Settings> settings = Settings::live();
  std::shared_ptr<SourcesState> sources = std::make_shared<SourcesState>();
  std::unique_ptr<HomePageState> state;
  std::unique_ptr<testing_support::FakeHomeActions> actions;

  explicit Library(const std::string& folder) {
    settings->libraryPath = folder;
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
    state->entries.reserve(kEntries);
    for (int i = 0; i < kEntries; ++i) {
      Entry e;
      e.name = "puzzle-" + std::to_string(i);
      e.title = std::string(kWords[i % 12]) + " " + kWords[(i / 12) % 12] + " " + std::to_string(i);
      e.author = kWords[(i / 7) % 12];
      e.key = "k" + std::to_string(i);
      e.puzPath = folder + "/Added/" + e.name + ".puz";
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

double msSince(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

double threadCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// The frames of a window and the main loop's pauses, while switched on.
class FrameWatch {
 public:
  explicit FrameWatch(Gtk::Window& window) {
    clock_ = gtk_widget_get_frame_clock(GTK_WIDGET(window.gobj()));
    for (const char* phase : {"flush-events", "update", "layout", "before-paint"}) {
      g_signal_connect(clock_, phase, G_CALLBACK(&FrameWatch::phaseStarted), this);
    }
    // After GTK's own handler: the end of the layout.
    g_signal_connect_after(clock_, "layout", G_CALLBACK(&FrameWatch::laidOut), this);
    g_signal_connect(clock_, "after-paint", G_CALLBACK(&FrameWatch::painted), this);
    ticker_ = Glib::signal_timeout().connect(
        [this] {
          const auto now = Clock::now();
          const double cpu = threadCpuMs();
          if (on_ && lastTick_) {
            const double pause =
                std::chrono::duration<double, std::milli>(now - *lastTick_).count();
            if (pause > longestPause_) {
              longestPause_ = pause;
              longestPauseCpu_ = cpu - lastTickCpu_;
            }
          }
          lastTick_ = now;
          lastTickCpu_ = cpu;
          return true;
        },
        1, Glib::PRIORITY_HIGH);
  }
  ~FrameWatch() {
    ticker_.disconnect();
    g_signal_handlers_disconnect_by_data(clock_, this);
  }
  // The frame's scroll is done (called in its update phase).
  void scrolled() { scrolledCpu_ = threadCpuMs(); }
  void start() {
    frames_.clear();
    frameCpu_.clear();
    parts_.clear();
    longestPause_ = longestPauseCpu_ = 0;
    lastTick_.reset();
    on_ = true;
  }
  void stop() { on_ = false; }
  const std::vector<double>& frames() const { return frames_; }
  const std::vector<double>& frameCpu() const { return frameCpu_; }
  // The CPU time of each frame's parts: the scroll (binding the views that come into view),
  // the layout, and the paint.
  struct Parts {
    double scroll = 0, layout = 0, paint = 0;
  };
  const std::vector<Parts>& parts() const { return parts_; }
  double longestPause() const { return longestPause_; }
  double longestPauseCpu() const { return longestPauseCpu_; }

 private:
  static void phaseStarted(GdkFrameClock*, gpointer data) {
    auto* self = static_cast<FrameWatch*>(data);
    if (!self->frameStart_) {
      self->frameStart_ = Clock::now();
      self->frameCpuStart_ = threadCpuMs();
      self->scrolledCpu_ = self->laidOutCpu_ = self->frameCpuStart_;
    }
  }
  static void laidOut(GdkFrameClock*, gpointer data) {
    auto* self = static_cast<FrameWatch*>(data);
    self->laidOutCpu_ = threadCpuMs();
  }
  static void painted(GdkFrameClock*, gpointer data) {
    auto* self = static_cast<FrameWatch*>(data);
    if (self->on_ && self->frameStart_) {
      self->frames_.push_back(msSince(*self->frameStart_));
      const double end = threadCpuMs();
      self->frameCpu_.push_back(end - self->frameCpuStart_);
      const double scrolled = std::max(self->scrolledCpu_, self->frameCpuStart_);
      const double laidOut = std::max(self->laidOutCpu_, scrolled);
      self->parts_.push_back({scrolled - self->frameCpuStart_, laidOut - scrolled, end - laidOut});
    }
    self->frameStart_.reset();
  }

  GdkFrameClock* clock_ = nullptr;
  sigc::connection ticker_;
  bool on_ = false;
  std::optional<Clock::time_point> frameStart_;
  double frameCpuStart_ = 0;
  double scrolledCpu_ = 0;
  double laidOutCpu_ = 0;
  std::vector<Parts> parts_;
  std::optional<Clock::time_point> lastTick_;
  double lastTickCpu_ = 0;
  std::vector<double> frames_;
  std::vector<double> frameCpu_;
  double longestPause_ = 0;
  double longestPauseCpu_ = 0;
};

void spinCpu(double ms) {
  const double until = threadCpuMs() + ms;
  while (threadCpuMs() < until) {
  }
}

// Runs the loop until `done` or `seconds` have passed; false on the time running out.
template <class Done>
bool runUntil(Done done, double seconds) {
  const auto until = Clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (Clock::now() > until) return false;
    g_main_context_iteration(nullptr, TRUE);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const int passes = argc > 1 ? std::atoi(argv[1]) : 1;
  if (passes <= 0) {
    std::fprintf(stderr, "home_scroll_probe: give the number of passes from top to end\n");
    return 2;
  }
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "home_scroll_probe: no display\n");
    return 2;
  }
  char folder[] = "/tmp/quillet-scroll-probe-XXXXXX";
  if (!mkdtemp(folder)) return 1;
  setenv("QUILLET_SETTINGS", (std::string(folder) + "/settings.json").c_str(), 1);
  const std::string breaking =
      std::getenv("QUILLET_PROBE_BREAK") ? std::getenv("QUILLET_PROBE_BREAK") : "";
  auto app = Gtk::Application::create("app.quillet.ScrollProbe", Gio::APPLICATION_NON_UNIQUE);
  app->register_application();
  applyTheme(false, AppScheme::standard());

  Library lib(folder);
  Gtk::Window window;
  window.set_default_size(1400, 900);
  auto* card = Gtk::make_managed<HomeListCard>(*lib.actions);
  window.add(*card);
  window.show_all();
  card->refresh();
  if (!runUntil(
          [&] {
            return window.get_mapped() && gtk_widget_get_frame_clock(GTK_WIDGET(window.gobj()));
          },
          30)) {
    std::fprintf(stderr, "home_scroll_probe: the window was never shown\n");
    return 1;
  }
  HomeItemList& list = card->list();
  auto adjustment = list.get_vadjustment();
  // The list settles as a user would find it: laid out, painted, its idle work done.
  runUntil([] { return false; }, 2.0);

  FrameWatch watch(window);
  int steps = 0, pass = 0;
  bool scrolling = true;
  watch.start();
  const guint tick = gtk_widget_add_tick_callback(
      GTK_WIDGET(list.gobj()),
      [](GtkWidget*, GdkFrameClock*, gpointer data) -> gboolean {
        auto* step = static_cast<std::function<bool()>*>(data);
        return (*step)() ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
      },
      new std::function<bool()>([&] {
        const double page = adjustment->get_page_size();
        const double end = adjustment->get_upper() - page;
        if (adjustment->get_value() >= end) {
          if (++pass >= passes) {
            scrolling = false;
            return false;
          }
          adjustment->set_value(0);
        } else {
          adjustment->set_value(std::min(end, adjustment->get_value() + page));
        }
        watch.scrolled();
        ++steps;
        if (breaking == "frames" && steps % 50 == 0) spinCpu(20);
        return true;
      }),
      [](gpointer data) { delete static_cast<std::function<bool()>*>(data); });
  const bool ended = runUntil([&] { return !scrolling; }, 100);
  // The last frame's paint.
  runUntil([] { return false; }, 0.1);
  watch.stop();
  if (!ended) gtk_widget_remove_tick_callback(GTK_WIDGET(list.gobj()), tick);

  std::vector<double> sorted = watch.frames();
  std::sort(sorted.begin(), sorted.end());
  auto at = [&](double q) {
    return sorted.empty() ? 0.0 : sorted[static_cast<std::size_t>(q * (sorted.size() - 1))];
  };
  const double longest = sorted.empty() ? 0 : sorted.back();
  double longestCpu = 0, mostCpu = 0;
  FrameWatch::Parts mostParts;
  for (std::size_t i = 0; i < watch.frames().size(); ++i) {
    if (watch.frames()[i] == longest) longestCpu = watch.frameCpu()[i];
    if (watch.frameCpu()[i] > mostCpu) {
      mostCpu = watch.frameCpu()[i];
      mostParts = watch.parts()[i];
    }
  }
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
  };
  std::vector<double> scrollParts, layoutParts, paintParts;
  for (const auto& p : watch.parts()) {
    scrollParts.push_back(p.scroll);
    layoutParts.push_back(p.layout);
    paintParts.push_back(p.paint);
  }
  std::vector<double> cpu = watch.frameCpu();
  std::sort(cpu.begin(), cpu.end());
  const double medianCpu = cpu.empty() ? 0 : cpu[cpu.size() / 2];
  std::printf(
      "home list, %d entries, %d pass(es) top to end: %d scroll steps, %zu frames drawn, work "
      "median %.2f ms (CPU %.2f ms), p99 %.2f ms, longest %.2f ms (CPU %.2f ms; most CPU in a "
      "frame %.2f ms); "
      "longest main-loop pause %.2f ms (CPU %.2f ms); %d views made\n",
      kEntries, passes, steps, sorted.size(), at(0.5), medianCpu, at(0.99), longest, longestCpu,
      mostCpu, watch.longestPause(), watch.longestPauseCpu(), list.viewsMade());
  std::printf(
      "  CPU by part, median: scroll %.2f ms, layout %.2f ms, paint %.2f ms; in the frame of "
      "most CPU: scroll %.2f ms, layout %.2f ms, paint %.2f ms\n",
      median(scrollParts), median(layoutParts), median(paintParts), mostParts.scroll,
      mostParts.layout, mostParts.paint);

  if (std::getenv("QUILLET_PROBE_WORST")) {
    std::vector<std::size_t> order(watch.frameCpu().size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](auto a, auto b) { return watch.frameCpu()[a] > watch.frameCpu()[b]; });
    for (std::size_t k = 0; k < std::min<std::size_t>(12, order.size()); ++k) {
      const auto i = order[k];
      std::printf("  frame %zu: CPU %.2f ms (scroll %.2f, layout %.2f, paint %.2f)\n", i,
                  watch.frameCpu()[i], watch.parts()[i].scroll, watch.parts()[i].layout,
                  watch.parts()[i].paint);
    }
  }
  bool fine = true;
  auto fail = [&](const char* why) {
    std::printf("  FAILED: %s\n", why);
    fine = false;
  };
  if (!ended) fail("the scroll did not reach the end within 100 s");
  if (longest > kFrameMs) fail("a frame took longer than 16 ms");
  if (watch.longestPause() > kFrameMs) fail("the main loop paused longer than 16 ms");
  return fine ? 0 : 1;
}
