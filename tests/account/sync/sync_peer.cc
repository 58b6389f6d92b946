// A headless device for the sync tests that run devices as processes of their own: one
// folder of state files, the sync engine on the logic library, a few random edits, then
// one sync run.
//
//   sync_peer <folder> <server origin> <token> <recovery key text or -> <seed> <edits>
//
// A folder without a sign-in is signed in first with the token (sealed when a key is
// given). Prints "edit <name> <field or -> <canonical value>" once each edit is on disk,
// then, after the run, "record <name> <canonical record>" for every local record and
// "phase <phase>". Exits 0 when the run ended idle, 3 otherwise.
//
// QUILLET_PEER_KILL_AT_REPLACE=N: the process kills itself (SIGKILL) at its Nth file
// replacement, before the file is replaced.

#include <dlfcn.h>
#include <glib.h>
#include <signal.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <string>

#include "account/records/merge.hpp"
#include "account/sync/account_sync.hpp"
#include "platform/json.hpp"
#include "settings/settings.hpp"
#include "sources/state/state.hpp"
#include "stats/log/stats_store.hpp"

// Every file the program writes whole is replaced by a rename: counted here.
extern "C" int rename(const char* from, const char* to) noexcept {
  using Rename = int(const char*, const char*);
  static Rename* const real = reinterpret_cast<Rename*>(::dlsym(RTLD_NEXT, "rename"));
  static const long killAt = [] {
    const char* text = std::getenv("QUILLET_PEER_KILL_AT_REPLACE");
    return text ? std::strtol(text, nullptr, 10) : 0L;
  }();
  // The state file is replaced on a worker thread, the other files on the main one.
  static std::atomic<long> replaced = 0;
  if (killAt > 0 && ++replaced == killAt) ::raise(SIGKILL);
  return real(from, to);
}

namespace {

using namespace quillet;

template <typename T>
T wait(Task<T> task) {
  while (!task.ready()) g_main_context_iteration(nullptr, TRUE);
  return task.get();
}

std::string keyOf(int n) {
  char buffer[17];
  std::snprintf(buffer, sizeof buffer, "%016x", n);
  return buffer;
}

std::int64_t now() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The local time now as progress files write it ("2026-03-05T14:07:09.120").
std::string localNow() {
  const auto ms = now();
  const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  std::tm local{};
  ::localtime_r(&seconds, &local);
  char text[80];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                static_cast<int>(ms % 1000));
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7) {
    std::cerr << "usage: sync_peer folder origin token key|- seed edits\n";
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);
  ::setenv("QUILLET_SETTINGS", (folder / "settings.json").c_str(), 1);
  const std::optional<RecoveryKey> key =
      std::string(argv[4]) == "-" ? std::nullopt : RecoveryKey::parse(argv[4]);
  std::mt19937 random(static_cast<unsigned>(std::stoul(argv[5])));
  const int edits = std::stoi(argv[6]);

  auto settings = Settings::load();
  auto feeds = SourcesState::load(folder / "sources.json");
  StatsStore stats(folder / "stats.json", now);
  AccountSync::Collaborators with;
  with.clock = now;
  with.feeds = [feeds] { return feeds; };
  with.saveFeeds = [folder](SourcesState& state) { state.saveTo(folder / "sources.json"); };
  with.stats = [&stats]() -> StatsStore& { return stats; };
  with.storage = AccountStorage(folder);
  with.api.base = argv[2];
  with.api.head = std::chrono::seconds(5);
  with.api.idle = std::chrono::seconds(5);
  with.api.total = std::chrono::seconds(10);
  // Runs start only as asked below.
  with.timer = [](std::int64_t, std::function<void()>) { return std::function<void()>([] {}); };
  AccountSync sync(with);
  sync.attach([] {}, settings, [] { return std::map<std::string, std::string>(); });
  if (!sync.signIn()) {
    SignInResult result;
    result.token = argv[3];
    result.enc = key.has_value();
    wait(sync.signedInWith(result, key));
  }

  const AccountStorage storage(folder);
  for (int i = 0; i < edits; ++i) {
    const int what = static_cast<int>(random() % 4);
    if (what < 2) {
      const std::string puzzle = keyOf(static_cast<int>(random() % 5));
      const bool solved = random() % 5 == 0;
      const Json file = {{"version", 1},
                         {"key", puzzle},
                         {"title", "Puzzle " + puzzle},
                         {"fill", {std::string(1, static_cast<char>('A' + random() % 26)), ""}},
                         {"marks", nullptr},
                         {"pencil", Json::array()},
                         {"elapsed", static_cast<int>(random() % 5000)},
                         {"solved", solved},
                         {"progress", solved ? 1.0 : 0.5},
                         {"updated", localNow()}};
      storage.writeProgress(puzzle, file.dump());
      const auto value = AccountSync::_progressRecord(file.dump());
      std::cout << "edit puzzle/" << puzzle << " - " << merge::canonical(*value) << std::endl;
    } else {
      const char* field = nullptr;
      if (what == 2) {
        settings->showTimer = random() % 2 == 0;
        field = "showTimer";
      } else {
        settings->gridSize = 0.25 * static_cast<double>(1 + random() % 3);
        field = "gridSize";
      }
      settings->save();
      const auto records = sync._localRecords(*settings, *sync.signIn());
      const Json* record = records.find("settings");
      Json entry;
      if (record && record->contains(field)) entry = record->at(field);
      std::cout << "edit settings " << field << " " << merge::canonical(entry) << std::endl;
    }
  }
  wait(sync.syncNow());
  for (const auto& [name, record] : sync._localRecords(*settings, *sync.signIn())) {
    std::cout << "record " << name << " " << merge::canonical(record) << "\n";
  }
  std::cout << "phase " << toString(sync.phase()) << " " << sync.problem().value_or("")
            << std::endl;
  return sync.phase() == SyncPhase::idle ? 0 : 3;
}
