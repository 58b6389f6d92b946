// A probe of a full party's steadiest traffic: 15 guests moving their cursors 20 times a
// second each while this device hosts. The host is this process, as the program has it: its
// party controller hosts online through the tests' relay, and shows first the solver screen
// on the party puzzle (a 21 × 21 grid in a 1360 × 920 window), then, with the solver closed
// and the party still playing, the home page's party bar. The relay and the guests run in a
// child process (this program with --guests), so that their work is not the host's; given
// four CPUs or more (taskset), the two processes run on separate halves of them.
//
// On the solver screen the host solves too: its own cursor moves on by a square five times
// a second. A
// host whose solver screen is closed has no board: the only cursor it takes in is -1 (off
// the board), and the guests' cursors are then off the board too; the home page has nothing
// to draw for them, but the host still takes each one in and passes it on to the others.
//
// The party controller reads the time from a clock that runs 60 times faster than the
// wall's, so that each screen's seconds cover several of the 300 s after which the unchanged
// membership in the settings is written again.
//
// For each screen it prints the frames' work (from the frame clock's first phase to the end
// of its paint: median, 99th percentile, longest, with the longest one's CPU time and the
// most CPU time of any frame), the main loop's longest pause (between the runs of a 1 ms
// timer) with the CPU time spent in it, the cursor moves the host took in, and the settings
// file's writes with the simulated time between their membership stamps. It fails when a
// frame's work or a pause passes 16 ms, when the host took in fewer than half of the moves
// sent, when two writes lie less than 300 simulated seconds apart, or, on the solver screen
// (where the host's moves bring change passes all along), when a write did not follow 300 s
// after the last one. Needs a display; bench/with_wm.sh gives it one with a window manager:
//
//   bench/with_wm.sh build-bench/bench/party_cursor_probe [seconds per screen]
//
// Under each screen's figures it gives where the longest frame's time went, how many frames
// took more than 12 ms (QUILLET_PROBE_FRAMES=1 lists each of those) and in how many frames
// the window was laid out again (the cursors and the clock should draw, not lay out).
//
// QUILLET_PROBE_BREAK=frames, =home-moves, =settings (a stamp at every move of the host) or
// =settings-still (the clock stands) breaks one of the checked conditions on purpose, to
// see the probe fail.

#include <fcntl.h>
#include <gdk/gdk.h>
#include <glib-unix.h>
#include <glibmm/main.h>
#include <gtkmm/application.h>
#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "game/solver/solver_page.hpp"
#include "net/party/host_party.hpp"
#include "net/wire/wire_io.hpp"
#include "party/controller/membership.hpp"
#include "party/controller/party.hpp"
#include "party/controller/party_home.hpp"
#include "party/screens/bar/party_bar.hpp"
#include "platform/user_message.hpp"
#include "probe_screens.hpp"
#include "settings/settings.hpp"
#include "shell/back_nav.hpp"
#include "support/host_support.hpp"
#include "support/loop_support.hpp"
#include "support/relay_joiner.hpp"
#include "support/test_relay.hpp"
#include "theme/theme.hpp"
#include "theme/ui_theme.hpp"

using namespace quillet;
using namespace quillet::testing_support;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kGuests = 15;
constexpr auto kMoveEvery = std::chrono::milliseconds(50);  // per guest: 20 a second
constexpr double kFrameMs = 16.0;

double msSince(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// The CPU time this thread has used, in ms: a frame or a pause much longer than it waited
// for the CPU or the X server, not for our work.
double threadCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// ---- The child: the relay and the guests.

// Prints the relay's address, reads the room code, joins the guests and moves their
// cursors until the host program closes this process's input. The guests move over the board
// at first; after the line "home" they move off it (cursor -1), as a guest does whose
// board is gone, the only cursor a host without a board takes in; after the line "board"
// they keep moving over the board.
int runGuests() {
  auto loop = Glib::MainLoop::create();
  TestRelay relay(TestRelay::Options{.keepLog = false});
  std::printf("%s\n", relay.url().c_str());
  std::fflush(stdout);

  // The room code comes as the first line of the input; the end of the input ends the run.
  struct Input {
    std::string pending;
    std::optional<std::string> code;
    bool offBoard = false;
    bool ended = false;
    Glib::RefPtr<Glib::MainLoop> loop;
  } input{{}, {}, false, false, loop};
  g_unix_fd_add(
      0, G_IO_IN,
      [](int fd, GIOCondition, gpointer data) -> gboolean {
        auto* in = static_cast<Input*>(data);
        char buffer[256];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) {
          in->ended = true;
          in->loop->quit();
          return G_SOURCE_REMOVE;
        }
        in->pending.append(buffer, static_cast<std::size_t>(n));
        for (auto end = in->pending.find('\n'); end != std::string::npos;
             end = in->pending.find('\n')) {
          std::string line = in->pending.substr(0, end);
          in->pending.erase(0, end + 1);
          if (!in->code) {
            in->code = std::move(line);
            in->loop->quit();
          } else if (line == "home") {
            in->offBoard = true;
          } else if (line == "board") {
            in->offBoard = false;
          }
        }
        return G_SOURCE_CONTINUE;
      },
      &input);
  loop->run();
  if (input.ended || !input.code) return 1;
  const std::string code = *input.code;

  std::vector<RelayJoiner> guests;
  for (int i = 0; i < kGuests; ++i) {
    guests.push_back(RelayJoiner::to(relay.url() + "/join/" + code));
    guests.back().wire->add(
        helloOf("Guest " + std::to_string(i + 1), R"(,"code":")" + code + "\""));
  }
  // One guest moves per tick, in turn: each of them every 50 ms.
  int step = 0;
  const auto tick = std::chrono::duration_cast<std::chrono::milliseconds>(kMoveEvery) / kGuests;
  sigc::connection mover = Glib::signal_timeout().connect(
      [&] {
        const int who = step % kGuests;
        const int cell = input.offBoard ? -1 : (step / kGuests * 3 + who * 29) % 440;
        guests[static_cast<std::size_t>(who)].wire->add(R"({"t":"presence","cursor":)" +
                                                        std::to_string(cell) + R"(,"across":)" +
                                                        (step % 2 ? "true" : "false") + "}");
        ++step;
        return true;
      },
      static_cast<unsigned>(std::max<long>(1, tick.count())));
  if (!input.ended) loop->run();
  mover.disconnect();
  for (RelayJoiner& g : guests) awaitTask(g.wire->close());
  return 0;
}

// ---- The host program.

// The home page as the party controller reaches it: one puzzle in the library, and the
// solver screen it opens for the party on the window's navigator.
class ProbeHome : public PartyHome {
 public:
  ProbeHome(Navigator& navigator, std::shared_ptr<Settings> settings)
      : navigator_(navigator), settings_(std::move(settings)) {
    party::registerHome(this);
  }
  ~ProbeHome() override {
    life_.end();
    party::unregisterHome(this);
  }

  SolverPage* solver = nullptr;

  Settings& settings() override { return *settings_; }
  Lifetime::Token homeAlive() const override { return life_.token(); }
  void say(const std::string&) override {}
  void showLibrary() override {}
  Task<void> openShared(std::vector<std::uint8_t> bytes,
                        std::shared_ptr<Session> session) override {
    Entry entry;
    entry.name = "party";
    auto* page = Gtk::make_managed<SolverPage>(entry, PuzFile::parse(bytes), settings_,
                                               std::nullopt, std::move(session));
    solver = page;
    Later<bool> closed;
    navigator_.push(*page, [this, closed]() mutable {
      solver = nullptr;
      closed.give(true);
    });
    co_await closed;
  }
  Task<std::optional<std::vector<std::uint8_t>>> bytesFor(std::string) override {
    co_return probe::bigPuzzleBytes();
  }
  std::optional<PuzzleRef> refFor(const std::string&) override { return std::nullopt; }
  Task<std::vector<std::uint8_t>> fetchRef(PuzzleRef) override {
    throw UserMessage("offline");
    co_return std::vector<std::uint8_t>{};
  }
  bool refWithdrawn(const PuzzleRef&) override { return false; }
  bool puzzleWithdrawn(const std::string&) override { return false; }
  std::vector<CatalogRow> rows(const std::string&) const override { return {}; }

 private:
  Navigator& navigator_;
  std::shared_ptr<Settings> settings_;
  Lifetime life_;
};

// Where a frame's time went, in ms: from its start to the update phase (events), the update
// phase (tick callbacks), from the layout phase to the window's allocation (size requests and
// allocation; 0 when nothing was laid out) and the window's drawing (0 when nothing was).
struct FramePhases {
  double events = 0, update = 0, layout = 0, paint = 0;
};

// The frames of a window and the main loop's pauses, while switched on.
class FrameWatch {
 public:
  explicit FrameWatch(Gtk::Window& window) {
    clock_ = gtk_widget_get_frame_clock(GTK_WIDGET(window.gobj()));
    for (const char* phase : {"flush-events", "update", "layout", "before-paint"}) {
      g_signal_connect(clock_, phase, G_CALLBACK(&FrameWatch::phaseStarted), this);
    }
    g_signal_connect(clock_, "update", G_CALLBACK(&FrameWatch::updateStarted), this);
    g_signal_connect(clock_, "layout", G_CALLBACK(&FrameWatch::layoutStarted), this);
    // The window's allocation ends the layout's work, its drawing is the paint's.
    g_signal_connect(window.gobj(), "size-allocate", G_CALLBACK(&FrameWatch::allocated), this);
    g_signal_connect(window.gobj(), "draw", G_CALLBACK(&FrameWatch::drawStarted), this);
    g_signal_connect_after(window.gobj(), "draw", G_CALLBACK(&FrameWatch::drawn), this);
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
  void start() {
    frames_.clear();
    frameCpu_.clear();
    phases_.clear();
    longestPause_ = 0;
    longestPauseCpu_ = 0;
    laidOut_ = 0;
    lastTick_.reset();
    on_ = true;
  }
  void stop() { on_ = false; }
  std::vector<double> frames() const { return frames_; }
  // The CPU time of each frame, in the order of frames().
  std::vector<double> frameCpu() const { return frameCpu_; }
  std::vector<FramePhases> phases() const { return phases_; }
  double longestPause() const { return longestPause_; }
  double longestPauseCpu() const { return longestPauseCpu_; }
  // The frames in which the window was laid out (allocated) again.
  long laidOut() const { return laidOut_; }

 private:
  static void phaseStarted(GdkFrameClock*, gpointer data) {
    auto* self = static_cast<FrameWatch*>(data);
    if (!self->frameStart_) {
      self->frameStart_ = Clock::now();
      self->frameCpuStart_ = threadCpuMs();
    }
  }
  static void updateStarted(GdkFrameClock*, gpointer data) {
    static_cast<FrameWatch*>(data)->update_ = Clock::now();
  }
  static void layoutStarted(GdkFrameClock*, gpointer data) {
    static_cast<FrameWatch*>(data)->layout_ = Clock::now();
  }
  static void allocated(GtkWidget*, GdkRectangle*, gpointer data) {
    static_cast<FrameWatch*>(data)->allocated_ = Clock::now();
  }
  static gboolean drawStarted(GtkWidget*, cairo_t*, gpointer data) {
    static_cast<FrameWatch*>(data)->paint_ = Clock::now();
    return FALSE;
  }
  static gboolean drawn(GtkWidget*, cairo_t*, gpointer data) {
    static_cast<FrameWatch*>(data)->drawn_ = Clock::now();
    return FALSE;
  }
  static void painted(GdkFrameClock*, gpointer data) {
    auto* self = static_cast<FrameWatch*>(data);
    if (self->on_ && self->frameStart_) {
      self->frames_.push_back(msSince(*self->frameStart_));
      self->frameCpu_.push_back(threadCpuMs() - self->frameCpuStart_);
      auto ms = [](std::optional<Clock::time_point> a, std::optional<Clock::time_point> b) {
        return a && b ? std::chrono::duration<double, std::milli>(*b - *a).count() : 0.0;
      };
      self->phases_.push_back(
          {ms(self->frameStart_, self->update_), ms(self->update_, self->layout_),
           ms(self->layout_, self->allocated_), ms(self->paint_, self->drawn_)});
      if (self->allocated_) ++self->laidOut_;
    }
    self->frameStart_.reset();
    self->update_.reset();
    self->layout_.reset();
    self->paint_.reset();
    self->allocated_.reset();
    self->drawn_.reset();
  }

  GdkFrameClock* clock_ = nullptr;
  sigc::connection ticker_;
  bool on_ = false;
  std::optional<Clock::time_point> frameStart_;
  double frameCpuStart_ = 0;
  std::optional<Clock::time_point> lastTick_;
  double lastTickCpu_ = 0;
  std::vector<double> frames_;
  std::vector<double> frameCpu_;
  std::vector<FramePhases> phases_;
  std::optional<Clock::time_point> update_, layout_, allocated_, paint_, drawn_;
  double longestPause_ = 0;
  double longestPauseCpu_ = 0;
  long laidOut_ = 0;
};

// The clock the party controller reads the time from (`party::services().now`): it runs
// `speed` times faster than the wall clock, so that a probe of seconds covers many of the
// 300 s after which an unchanged membership is written again. `standing` stops it.
class SimulatedClock {
 public:
  explicit SimulatedClock(double speed) : speed_(speed) {}
  std::chrono::system_clock::time_point now() const {
    const double real = std::chrono::duration<double>(Clock::now() - start_).count();
    const double simulated = standing ? 0.0 : real * speed_;
    return wallStart_ + std::chrono::duration_cast<std::chrono::system_clock::duration>(
                            std::chrono::duration<double>(simulated));
  }
  // Simulated seconds since the start.
  double seconds() const { return std::chrono::duration<double>(now() - wallStart_).count(); }
  bool standing = false;

 private:
  double speed_;
  Clock::time_point start_ = Clock::now();
  std::chrono::system_clock::time_point wallStart_ = std::chrono::system_clock::now();
};

// The writes of the settings file (seen by its time, size or inode, looked at every 20 ms),
// each with the "seen" of the party membership it holds, in ms since 1970.
class SettingsWrites {
 public:
  explicit SettingsWrites(std::string path) : path_(std::move(path)) {
    last_ = now();
    poll_ = Glib::signal_timeout().connect(
        [this] {
          const auto seen = now();
          if (seen != last_) {
            std::optional<std::int64_t> stamp;
            try {
              auto read = Settings::loadFrom(path_);
              if (read && read->party) {
                if (auto m = PartyMembership::parse(*read->party)) stamp = m->seen;
              }
            } catch (const std::exception&) {
            }
            stamps_.push_back(stamp.value_or(-1));
          }
          last_ = seen;
          return true;
        },
        20);
  }
  ~SettingsWrites() { poll_.disconnect(); }
  std::vector<std::int64_t> take() { return std::exchange(stamps_, {}); }

 private:
  std::string now() const {
    struct stat st {};
    if (stat(path_.c_str(), &st) != 0) return "";
    return std::to_string(st.st_ino) + ":" + std::to_string(st.st_size) + ":" +
           std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
  }
  std::string path_;
  std::string last_;
  std::vector<std::int64_t> stamps_;
  sigc::connection poll_;
};

// An unchanged membership is written again at most once per 300 s, and, while change
// passes keep coming, once its stamp is 300 s old: a gap a little longer than that covers
// the wait for the next change pass and the file's polling.
constexpr double kRewriteSeconds = 300;
constexpr double kRewriteSlack = 30;

struct Figures {
  std::string screen;
  std::vector<double> frames;
  std::vector<double> frameCpu;
  std::vector<FramePhases> phases;
  double longestPause = 0;
  double longestPauseCpu = 0;
  long moves = 0;
  long movesSent = 0;                // about: 15 guests, 20 a second each
  std::vector<std::int64_t> writes;  // the "seen" of each write, ms
  double simulatedSeconds = 0;
  bool changePasses = false;  // whether the host's own cursor moved throughout
  long laidOut = 0;           // frames that laid out the window
};

bool report(const Figures& f, double seconds) {
  std::vector<double> v = f.frames;
  std::sort(v.begin(), v.end());
  auto at = [&](double q) {
    return v.empty() ? 0.0 : v[static_cast<std::size_t>(q * (v.size() - 1))];
  };
  const double longest = v.empty() ? 0.0 : v.back();
  // The longest frame's own CPU time, and the most CPU time any frame took.
  double longestCpu = 0, mostCpu = 0;
  FramePhases longestPhases;
  for (std::size_t i = 0; i < f.frames.size() && i < f.frameCpu.size(); ++i) {
    if (f.frames[i] == longest) {
      longestCpu = f.frameCpu[i];
      if (i < f.phases.size()) longestPhases = f.phases[i];
    }
    mostCpu = std::max(mostCpu, f.frameCpu[i]);
  }
  // The gaps between the writes' stamps, in simulated seconds.
  std::string gaps;
  double shortestGap = 1e9, longestGap = 0;
  bool unreadable = false;
  for (std::size_t i = 0; i < f.writes.size(); ++i) {
    if (f.writes[i] < 0) unreadable = true;
    if (i == 0) continue;
    const double gap = static_cast<double>(f.writes[i] - f.writes[i - 1]) / 1000.0;
    shortestGap = std::min(shortestGap, gap);
    longestGap = std::max(longestGap, gap);
    gaps += (gaps.empty() ? "" : ", ") + std::to_string(static_cast<long>(gap));
  }
  std::printf(
      "%s: %zu frames in %.0f s, work median %.2f ms, p99 %.2f ms, longest %.2f ms (CPU %.2f ms; "
      "most CPU in a frame %.2f ms); longest main-loop pause %.2f ms (CPU %.2f ms); %ld cursor "
      "moves taken in (%.0f a second, of about %.0f sent); settings file written %zu times in "
      "%.0f simulated s (gaps between the stamps: %s s)\n",
      f.screen.c_str(), v.size(), seconds, at(0.5), at(0.99), longest, longestCpu, mostCpu,
      f.longestPause, f.longestPauseCpu, f.moves, static_cast<double>(f.moves) / seconds,
      static_cast<double>(f.movesSent) / seconds, f.writes.size(), f.simulatedSeconds,
      gaps.empty() ? "none" : gaps.c_str());
  std::printf(
      "  the longest frame: events %.2f ms, update %.2f ms, layout %.2f ms, paint %.2f ms; "
      "frames over 12 ms: %ld; frames that laid out the window: %ld\n",
      longestPhases.events, longestPhases.update, longestPhases.layout, longestPhases.paint,
      static_cast<long>(std::count_if(v.begin(), v.end(), [](double ms) { return ms > 12; })),
      f.laidOut);
  if (std::getenv("QUILLET_PROBE_FRAMES")) {
    for (std::size_t i = 0; i < f.frames.size() && i < f.phases.size(); ++i) {
      if (f.frames[i] <= 12) continue;
      const FramePhases& p = f.phases[i];
      std::printf(
          "  frame %zu: %.2f ms (CPU %.2f): events %.2f, update %.2f, layout %.2f, "
          "paint %.2f\n",
          i, f.frames[i], f.frameCpu[i], p.events, p.update, p.layout, p.paint);
    }
  }

  bool fine = true;
  auto fail = [&](const std::string& why) {
    std::printf("  FAILED: %s\n", why.c_str());
    fine = false;
  };
  if (longest > kFrameMs) fail("a frame took longer than 16 ms");
  if (f.longestPause > kFrameMs) fail("the main loop paused longer than 16 ms");
  // Most of the moves sent must come in; a screen may drop none of them.
  if (f.moves < f.movesSent / 2) fail("the host took in fewer than half of the guests' moves");
  if (unreadable) fail("a settings write held no readable membership stamp");
  if (f.writes.size() > 1 && shortestGap < kRewriteSeconds) {
    fail("the membership was written again within 300 s");
  }
  if (f.changePasses) {
    // Change passes all along: the unchanged membership is written once per 300 s.
    const auto expected =
        static_cast<std::size_t>(f.simulatedSeconds / (kRewriteSeconds + kRewriteSlack));
    if (f.writes.size() < std::max<std::size_t>(expected, 1)) {
      fail("the membership was not written once per 300 s of simulated time");
    }
    if (longestGap > kRewriteSeconds + kRewriteSlack) {
      fail("the membership waited more than 300 s for a write");
    }
  }
  return fine;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--guests") return runGuests();
  const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
  if (seconds <= 0) {
    std::fprintf(stderr, "party_cursor_probe: give the seconds per screen\n");
    return 2;
  }

  char folder[] = "/tmp/quillet-party-probe-XXXXXX";
  if (!mkdtemp(folder)) return 1;
  const std::string settingsPath = std::string(folder) + "/settings.json";
  setenv("QUILLET_SETTINGS", settingsPath.c_str(), 1);
  // The probe's own faults, to see each check fail: "frames" makes frames slow, "home-moves"
  // keeps the guests' cursors on the board on the home page, "settings" stamps the
  // membership at every move of the host's cursor, "settings-still" stops the clock.
  const std::string breaking =
      std::getenv("QUILLET_PROBE_BREAK") ? std::getenv("QUILLET_PROBE_BREAK") : "";
  // One real second is a simulated minute for the party controller.
  SimulatedClock clock(60);
  clock.standing = breaking == "settings-still";
  party::services().now = [&clock] { return clock.now(); };

  // The relay and the guests; with four CPUs or more to run on, they get half of them and
  // this process the other half, so that a busy guest never keeps the host from its CPU.
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  static cpu_set_t hostCpus, guestCpus;
  CPU_ZERO(&hostCpus);
  CPU_ZERO(&guestCpus);
  bool split = false;
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) >= 4) {
    int seen = 0;
    const int half = CPU_COUNT(&allowed) / 2;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
      if (!CPU_ISSET(cpu, &allowed)) continue;
      CPU_SET(cpu, seen++ < half ? &hostCpus : &guestCpus);
    }
    split = sched_setaffinity(0, sizeof hostCpus, &hostCpus) == 0;
  }
  GSpawnChildSetupFunc pinGuests = nullptr;
  if (split) pinGuests = [](gpointer) { sched_setaffinity(0, sizeof guestCpus, &guestCpus); };
  const char* childArgv[] = {"/proc/self/exe", "--guests", nullptr};
  GPid child = 0;
  int childIn = -1, childOut = -1;
  GError* error = nullptr;
  if (!g_spawn_async_with_pipes(nullptr, const_cast<char**>(childArgv), nullptr,
                                G_SPAWN_DO_NOT_REAP_CHILD, pinGuests, nullptr, &child, &childIn,
                                &childOut, nullptr, &error)) {
    std::fprintf(stderr, "party_cursor_probe: no guest process: %s\n", error->message);
    return 1;
  }
  std::string relayUrl;
  for (char c; read(childOut, &c, 1) == 1 && c != '\n';) relayUrl.push_back(c);
  if (relayUrl.empty()) {
    std::fprintf(stderr, "party_cursor_probe: the guest process gave no relay\n");
    return 1;
  }
  setenv("QUILLET_RELAY", relayUrl.c_str(), 1);

  auto app = Gtk::Application::create("app.quillet.PartyCursorProbe", Gio::APPLICATION_NON_UNIQUE);
  app->register_application();
  applyTheme(false, AppScheme::standard());
  auto settings = Settings::live();
  settings->soundEffects = false;
  settings->playerName = "Hostess";

  Gtk::Window window;
  window.set_default_size(1360, 920);
  auto* navigator = Gtk::make_managed<Navigator>();
  window.add(*navigator);
  window.show_all();
  ProbeHome home(*navigator, settings);

  int status = 1;
  {
    std::shared_ptr<PartyController> party =
        awaitTask(PartyController::start(home, /*online=*/true, /*askToJoin=*/false),
                  std::chrono::seconds(20));
    HostParty* host = party ? party->host() : nullptr;
    if (!host || host->code.empty()) {
      std::fprintf(stderr, "party_cursor_probe: hosting did not start\n");
      return 1;
    }
    // The home page: the party bar over the library.
    auto* homePage = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
    homePage->pack_start(*Gtk::make_managed<PartyBar>(party, false), false, false);
    homePage->pack_start(*Gtk::make_managed<Gtk::Label>("Library"), true, true);
    navigator->push(*homePage);
    window.show_all();

    const std::string code = host->code + "\n";
    if (write(childIn, code.data(), code.size()) != static_cast<ssize_t>(code.size())) return 1;
    if (!runLoopUntil([&] { return static_cast<int>(host->players().size()) == kGuests + 1; },
                      std::chrono::seconds(30))) {
      std::fprintf(stderr, "party_cursor_probe: only %zu players joined\n", host->players().size());
      return 1;
    }

    // The moves the host takes in: its listeners hear of each one.
    long changes = 0;
    sigc::connection counting = host->signal_cursorsMoved().connect([&] { ++changes; });
    FrameWatch watch(window);
    if (breaking == "frames") {
      // 20 ms of work in every frame.
      g_signal_connect(gtk_widget_get_frame_clock(GTK_WIDGET(window.gobj())), "update",
                       G_CALLBACK(+[](GdkFrameClock*, gpointer) {
                         const auto until = Clock::now() + std::chrono::milliseconds(20);
                         while (Clock::now() < until) {
                         }
                       }),
                       nullptr);
      gtk_widget_add_tick_callback(
          GTK_WIDGET(window.gobj()),
          +[](GtkWidget*, GdkFrameClock*, gpointer) -> gboolean { return G_SOURCE_CONTINUE; },
          nullptr, nullptr);
    }
    SettingsWrites writes(settingsPath);
    std::vector<Figures> figures;
    // The host solves too: its own cursor moves on by a square five times a second, as when
    // typing, and each move is a change pass of the party controller, which may write the
    // membership.
    bool hostMoves = false;
    int hostStep = 0;
    sigc::connection hostMover = Glib::signal_timeout().connect(
        [&] {
          if (!hostMoves || !home.solver) return true;
          home.solver->game().selectCell(hostStep++ % 441);
          if (breaking == "settings") party->stampSeen();
          return true;
        },
        200);
    auto measure = [&](const std::string& screen, bool moving) {
      hostMoves = moving;
      runLoopUntil([] { return false; }, std::chrono::milliseconds(1500));  // settle
      writes.take();
      changes = 0;
      const double simulatedStart = clock.seconds();
      const auto start = Clock::now();
      watch.start();
      runLoopUntil([] { return false; },
                   std::chrono::milliseconds(static_cast<long>(seconds * 1000)));
      watch.stop();
      const double real = std::chrono::duration<double>(Clock::now() - start).count();
      Figures f{screen,
                watch.frames(),
                watch.frameCpu(),
                watch.phases(),
                watch.longestPause(),
                watch.longestPauseCpu(),
                changes,
                0,
                {},
                0,
                false};
      f.movesSent = static_cast<long>(real * kGuests * (1000.0 / kMoveEvery.count()));
      f.writes = writes.take();
      f.simulatedSeconds = clock.seconds() - simulatedStart;
      f.changePasses = moving;
      f.laidOut = watch.laidOut();
      figures.push_back(std::move(f));
      hostMoves = false;
    };

    // The solver screen on the party puzzle.
    awaitTask(party->playKey("probe"));
    if (!runLoopUntil([&] { return home.solver && home.solver->header(); },
                      std::chrono::seconds(10))) {
      std::fprintf(stderr, "party_cursor_probe: the solver screen did not open\n");
      return 1;
    }
    runLoopUntil([] { return probe::startIntros(); }, std::chrono::seconds(5));
    measure("solver screen", true);

    // The home page, the party still playing; the guests' cursors leave the board (unless
    // the probe is told to break this half: then they stay on it, where a host without a
    // board takes none in).
    navigator->pop();
    runLoopUntil([&] { return home.solver == nullptr; }, std::chrono::seconds(5));
    const std::string phase = breaking == "home-moves" ? "board\n" : "home\n";
    if (write(childIn, phase.data(), phase.size()) != static_cast<ssize_t>(phase.size())) return 1;
    measure("home page with the party bar", false);
    hostMover.disconnect();

    counting.disconnect();
    bool fine = true;
    for (const Figures& f : figures) fine = report(f, seconds) && fine;
    status = fine ? 0 : 3;
    party->leave();
    runLoopUntil([] { return false; }, std::chrono::milliseconds(300));
  }

  close(childIn);
  int childStatus = 0;
  waitpid(child, &childStatus, 0);
  g_spawn_close_pid(child);
  std::filesystem::remove_all(folder);
  return status;
}
