// How long one finished solve takes to show on the stats page: a log of 5,000 solves in 40
// feeds over three years, the page open on all feeds in a 1360 × 920 window, a solve
// recorded (and the log saved), the page brought up to date and the frame that shows it
// painted.
// Run it under a display:
//   xvfb-run -a build-bench/bench/stats_page_probe [solves] [rounds] [rebuild] [pause]
// With "rebuild" the page is built again whole after each solve instead of being updated
// in place: the way it went before the page learned to update itself, for comparison
// ("update", the default, keeps it updating in place).
// Each solve comes to a page at rest, as a user's does: `pause` milliseconds (50 unless
// given) after the frame that showed the one before. The frame clock paints at most once a
// refresh interval (16.7 ms at 60 Hz), so a solve recorded on the heels of a frame waits
// for the next tick whatever its work costs; a pause of 0 records the next solve right
// after each frame, as the probe once did, and shows that wait.
// It prints the median, the 95th percentile and the worst time in milliseconds for the
// whole way, and apart for its steps: recording with the save, updating the page, waiting
// for the frame to begin, and laying out and painting it; and the processor time that the
// program's thread spent on the whole way, which a busy machine does not inflate as it does
// the wall-clock time. Where the recording's wall-clock time stands far above its
// processor time, it waits on the disk: the save syncs the log to it.
#include <glibmm/main.h>
#include <gtkmm/application.h>
#include <gtkmm/window.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "settings/settings.hpp"
#include "shell/back_nav.hpp"
#include "stats/log/stats_store.hpp"
#include "stats/page/stats_figures.hpp"
#include "stats/page/stats_page.hpp"
#include "theme/theme.hpp"
#include "theme/ui_theme.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// The processor time of the calling thread, in milliseconds.
double threadMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1000 + static_cast<double>(t.tv_nsec) / 1e6;
}

quillet::Solve solveOn(quillet::Day day, int n) {
  quillet::Solve solve;
  solve.key = "probe" + std::to_string(n);
  solve.day = day;
  solve.feeds = {"feed" + std::to_string(n % 40)};
  solve.at = quillet::stats::localZone().midnightOf(day) + 12 * 3'600'000LL + n % 1000;
  solve.seconds = 120 + n % 900;
  solve.clean = n % 3 != 0;
  solve.width = 15;
  solve.height = 15;
  return solve;
}

}  // namespace

int main(int argc, char** argv) {
  const int solves = argc > 1 ? std::atoi(argv[1]) : 5000;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 100;
  const bool rebuildWhole = argc > 3 && std::string(argv[3]) == "rebuild";
  const int pauseMs = argc > 4 ? std::max(0, std::atoi(argv[4])) : 50;
  // The log lives in the temporary folder (TMPDIR, else /tmp): the save's sync to the disk
  // is part of the way, and a folder in memory leaves it out.
  std::string folder =
      (std::filesystem::temp_directory_path() / "quillet-stats-probe-XXXXXX").string();
  if (!mkdtemp(folder.data())) return 1;
  setenv("QUILLET_SETTINGS", (folder + "/settings.json").c_str(), 1);
  auto app = Gtk::Application::create("app.quillet.StatsProbe", Gio::APPLICATION_NON_UNIQUE);
  app->register_application();
  quillet::applyTheme(false, quillet::AppScheme::standard());

  auto store = std::make_unique<quillet::StatsStore>(quillet::StatsStore::defaultFile());
  const quillet::Day today = quillet::stats_page::today();
  // The log read from its text, as at start-up (recording each would save each time).
  std::string text = R"({"version":1,"backfilled":true,"solves":[)";
  for (int i = 0; i < solves; ++i) {
    if (i) text += ',';
    solveOn(quillet::streaks::addDays(today, -(i % 1095)), i).appendJson(text);
  }
  text += "]}";
  store->readText(text);
  quillet::StatsStore::setLive(std::move(store));

  Gtk::Window window;
  window.set_default_size(1360, 920);
  auto* navigator = Gtk::make_managed<quillet::Navigator>();
  auto* page = Gtk::make_managed<quillet::StatsPage>(quillet::Settings::live(), std::nullopt);
  navigator->push(*Gtk::make_managed<quillet::BackKeys>(*page));
  window.add(*navigator);
  window.show_all();

  std::vector<double> whole, recording, building, ticking, painting, processor, recordingCpu,
      pageCpu;
  double startCpu = 0, recordedCpu = 0;
  bool waiting = false;
  Clock::time_point start, recorded, built, frameStart;
  int done = 0;
  auto loop = Glib::MainLoop::create();

  std::function<void()> next = [&] {
    if (done >= rounds) {
      loop->quit();
      return;
    }
    waiting = true;
    start = Clock::now();
    startCpu = threadMs();
    quillet::StatsStore::live().record(solveOn(today, solves + done));
    recorded = Clock::now();
    recordedCpu = threadMs();
    // The page would update itself from the loop before the frame; updating it here, at
    // once, times that step apart.
    if (rebuildWhole) {
      page->rebuild();
    } else {
      page->update();
    }
    built = Clock::now();
  };
  Glib::signal_timeout().connect_once(
      [&] {
        GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window.gobj()));
        g_signal_connect(clock, "before-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer data) {
                           *static_cast<Clock::time_point*>(data) = Clock::now();
                         }),
                         &frameStart);
        g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer data) {
                           (*static_cast<std::function<void()>*>(data))();
                         }),
                         new std::function<void()>([&] {
                           if (!waiting) return;
                           waiting = false;
                           const auto now = Clock::now();
                           whole.push_back(ms(now - start));
                           recording.push_back(ms(recorded - start));
                           building.push_back(ms(built - recorded));
                           ticking.push_back(ms(frameStart - built));
                           painting.push_back(ms(now - frameStart));
                           const double endCpu = threadMs();
                           processor.push_back(endCpu - startCpu);
                           recordingCpu.push_back(recordedCpu - startCpu);
                           pageCpu.push_back(endCpu - recordedCpu);
                           ++done;
                           if (pauseMs == 0) {
                             Glib::signal_idle().connect_once(next);
                           } else {
                             Glib::signal_timeout().connect_once(next, pauseMs);
                           }
                         }));
        next();
      },
      1500);
  loop->run();

  auto report = [](const char* what, std::vector<double> v) {
    std::sort(v.begin(), v.end());
    auto at = [&](double q) { return v[static_cast<std::size_t>(q * (v.size() - 1))]; };
    std::printf("%-36s median %7.2f ms, p95 %7.2f ms, max %7.2f ms\n", what, at(0.5), at(0.95),
                v.back());
  };
  std::printf("%d rounds, %d solves in the log, the page %s, each solve %d ms after a frame\n",
              rounds, solves, rebuildWhole ? "built again whole" : "updated in place", pauseMs);
  report("solve recorded to painted page:", whole);
  report("  recording and saving the log:", recording);
  report("  updating the page:", building);
  report("  waiting for the frame to begin:", ticking);
  report("  layout and paint of the frame:", painting);
  report("processor time of the whole way:", processor);
  report("  of recording and saving:", recordingCpu);
  report("  of building, layout and paint:", pageCpu);
  std::string cmd = std::string("rm -rf ") + folder;
  return std::system(cmd.c_str()) == 0 ? 0 : 1;
}
