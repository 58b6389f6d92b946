#include "account/sync/account_sync.hpp"

#include <glib.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <set>

#include "account/records/envelope.hpp"
#include "account/records/merge.hpp"
#include "account/sync/loop_slice.hpp"
#include "game/model/game.hpp"
#include "game/model/progress.hpp"
#include "l10n/l10n.hpp"
#include "platform/json.hpp"
#include "settings/settings.hpp"
#include "sources/state/state.hpp"
#include "stats/log/stats_store.hpp"
#include "support/fake_account_server.hpp"
#include "support/game_support.hpp"
#include "support/loop_support.hpp"
#include "support/state_folder.hpp"

using namespace quillet;
using namespace quillet::testing_support;
using namespace std::chrono_literals;
using Fault = FakeAccountServer::Fault;

namespace {

constexpr std::int64_t kStart = 1'800'000'000'000;

std::string keyOf(int n) {
  char buffer[17];
  std::snprintf(buffer, sizeof buffer, "%016x", n);
  return buffer;
}

std::string progressText(const std::string& key, bool solved, int elapsed,
                         const std::string& updated = "2026-03-05T14:07:09.120") {
  Json file = {{"version", 1},       {"key", key},       {"title", "T " + key},
               {"fill", {"A", ""}},  {"marks", nullptr}, {"pencil", Json::array()},
               {"elapsed", elapsed}, {"solved", solved}, {"progress", solved ? 1.0 : 0.5},
               {"updated", updated}};
  return file.dump();
}

// One device: its own folder of state files, stores and engine, on the shared fake server.
struct Device {
  std::filesystem::path folder;
  std::string origin;
  std::shared_ptr<Settings> settings = std::make_shared<Settings>();
  std::shared_ptr<SourcesState> feeds = std::make_shared<SourcesState>();
  std::unique_ptr<StatsStore> stats;
  std::int64_t now = kStart;
  std::vector<std::int64_t> timers;  // every delay asked for
  std::function<void()> pending;     // the timer that has not fired
  std::map<std::string, std::string> library;
  std::unique_ptr<AccountSync> sync;
  int applied = 0;

  Device(std::filesystem::path dir, std::string serverOrigin, std::chrono::milliseconds limit = 5s)
      : folder(std::move(dir)), origin(std::move(serverOrigin)) {
    std::filesystem::create_directories(folder);
    use();
    stats = std::make_unique<StatsStore>(folder / "stats.json", [this] { return now; });
    AccountSync::Collaborators with;
    with.clock = [this] { return now; };
    with.feeds = [this] { return feeds; };
    with.saveFeeds = [this](SourcesState& state) { state.saveTo(folder / "sources.json"); };
    with.stats = [this]() -> StatsStore& { return *stats; };
    with.storage = AccountStorage(folder);
    with.api.base = origin;
    with.api.head = limit;
    with.api.idle = limit;
    with.api.total = limit * 2;
    with.timer = [this](std::int64_t delay, std::function<void()> fire) {
      timers.push_back(delay);
      pending = std::move(fire);
      return std::function<void()>([this] { pending = nullptr; });
    };
    sync = std::make_unique<AccountSync>(with);
  }
  // Points the stores that find their files through the settings path at this device.
  void use() { ::setenv("QUILLET_SETTINGS", (folder / "settings.json").c_str(), 1); }
  void attach() {
    use();
    sync->attach([this] { ++applied; }, settings, [this] { return library; });
  }
  void signIn(const std::string& token, bool enc = false,
              std::optional<RecoveryKey> key = std::nullopt) {
    use();
    SignInResult result;
    result.token = token;
    result.enc = enc;
    awaitTask(sync->signedInWith(result, key), 30s);
  }
  void run() {
    use();
    awaitTask(sync->syncNow(), 30s);
  }
  void writeProgress(const std::string& key, const std::string& text) {
    AccountStorage(folder).writeProgress(key, text);
  }
  std::map<std::string, std::string> progress() { return AccountStorage(folder).readAllProgress(); }
  // Canonical texts of this device's records.
  std::map<std::string, std::string> records() {
    use();
    std::map<std::string, std::string> out;
    for (const auto& [name, record] : sync->_localRecords(*settings, *sync->signIn())) {
      out[name] = merge::canonical(record);
    }
    return out;
  }
};

class AccountSyncTest : public StateFolderTest {
 protected:
  std::unique_ptr<Device> device(const std::string& name, std::chrono::milliseconds limit = 5s) {
    return std::make_unique<Device>(dir / name, server.origin(), limit);
  }
  FakeAccountServer server;
};

// The opened records on the server, canonical.
std::map<std::string, std::string> serverRecords(const FakeAccountServer& server,
                                                 const std::optional<crypto::XChaChaKey>& key) {
  std::map<std::string, std::string> out;
  for (const auto& [name, record] : server.records()) {
    auto opened = envelope::open(name, record.blob, key);
    if (opened) out[name] = merge::canonical(*opened);
  }
  return out;
}

}  // namespace

TEST_F(AccountSyncTest, FirstRunPushesWhatDiffersAndTheNextRunIsQuiet) {
  server.allow("tok");
  auto a = device("a");
  a->settings->showTimer = false;
  a->writeProgress(keyOf(1), progressText(keyOf(1), false, 30));
  a->writeProgress("not-a-key", progressText("x", false, 1));
  a->attach();
  a->signIn("tok");
  EXPECT_EQ(a->sync->phase(), SyncPhase::idle);
  EXPECT_FALSE(a->sync->problem());
  EXPECT_TRUE(a->sync->lastSynced());
  const auto onServer = serverRecords(server, std::nullopt);
  ASSERT_TRUE(onServer.contains("settings"));
  ASSERT_TRUE(onServer.contains("feeds"));
  ASSERT_TRUE(onServer.contains("puzzle/" + keyOf(1)));
  EXPECT_EQ(onServer.size(), 3u);
  const Json settings = Json::parse(onServer.at("settings"));
  EXPECT_EQ(settings["showTimer"].dump(), R"({"t":1,"v":false})");  // changed, never synced
  EXPECT_EQ(settings["cluePanel"].dump(), R"({"t":0,"v":true})");   // still the default
  const Json puzzle = Json::parse(onServer.at("puzzle/" + keyOf(1)));
  EXPECT_EQ(puzzle["p"]["elapsed"], 30);
  EXPECT_GT(puzzle["p"]["t"].get<std::int64_t>(), 0);  // the file's own time
  EXPECT_EQ(puzzle["p"]["fill"].dump(), R"(["A",""])");
  EXPECT_EQ(a->sync->server().size(), 3u);
  struct stat info {};
  ASSERT_EQ(::stat((a->folder / "account.dat").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  const int pushes = server.count("POST", "/sync");
  a->now += 61'000;
  a->run();
  EXPECT_EQ(server.count("POST", "/sync"), pushes);
  EXPECT_EQ(a->sync->phase(), SyncPhase::idle);
  // The state survives a restart: the same cursor and server copies.
  AccountSync::Collaborators again;
  again.storage = AccountStorage(a->folder);
  again.api.base = server.origin();
  AccountSync reread(again);
  EXPECT_EQ(reread.phase(), SyncPhase::idle);
  EXPECT_EQ(reread.since(), a->sync->since());
  EXPECT_EQ(reread.after(), a->sync->after());
  EXPECT_EQ(reread._stateText(), a->sync->_stateText());
}

// A run rebuilds only the records whose files, library values or server copies changed:
// a quiet run sends nothing and leaves the state file alone, and every kind of edit still
// reaches the server, a file put back to a text it had before included.
TEST_F(AccountSyncTest, QuietRunsWriteNothingAndEveryEditStillTravels) {
  server.allow("a");
  server.allow("b");
  auto a = device("a");
  for (int i = 0; i < 5; ++i) a->writeProgress(keyOf(i), progressText(keyOf(i), false, i));
  a->library = {{keyOf(1), "one.puz"}, {keyOf(2), "two.puz"}, {keyOf(3), "three.puz"}};
  a->attach();
  a->signIn("a");
  ASSERT_EQ(a->sync->phase(), SyncPhase::idle);

  const auto stateFile = [&] {
    struct stat info {};
    EXPECT_EQ(::stat((a->folder / "sync.json").c_str(), &info), 0);
    return std::pair(info.st_ino, info.st_mtim.tv_nsec + info.st_mtim.tv_sec * 1'000'000'000LL);
  };
  // The second run pulls back what the first pushed, which moves the cursor; the third
  // finds nothing new.
  a->now += 120'000;
  a->run();
  const auto before = stateFile();
  const int pushes = server.count("POST", "/sync");
  a->now += 120'000;
  a->run();
  EXPECT_EQ(server.count("POST", "/sync"), pushes);
  EXPECT_EQ(stateFile(), before);

  a->writeProgress(keyOf(0), progressText(keyOf(0), false, 500));
  a->settings->ratings["one.puz"] = 4;
  a->settings->completed["two.puz"] = "2026-03-05";
  std::filesystem::remove(a->folder / "progress" / (keyOf(3) + ".json"));
  a->now += 120'000;
  a->run();
  ASSERT_EQ(a->sync->phase(), SyncPhase::idle);
  auto onServer = serverRecords(server, std::nullopt);
  const auto record = [&](int n) { return Json::parse(onServer.at("puzzle/" + keyOf(n))); };
  EXPECT_EQ(record(0)["p"]["elapsed"], 500);
  EXPECT_EQ(record(1)["stars"]["v"], 4);
  EXPECT_EQ(record(2)["done"]["v"], "2026-03-05");
  EXPECT_EQ(record(3)["p"]["cleared"], true);
  EXPECT_EQ(record(4)["p"]["elapsed"], 4);

  // Another device's newer progress is applied here; then this device's file gets back
  // the text it had before, which differs from the server copy now and goes out again.
  const std::string old = a->progress().at(keyOf(4));
  auto b = device("b");
  b->attach();
  b->signIn("b");
  b->writeProgress(keyOf(4), progressText(keyOf(4), false, 40, "2026-03-06T10:00:00.000"));
  b->now += 120'000;
  b->run();
  a->now += 120'000;
  a->run();
  EXPECT_NE(a->progress().at(keyOf(4)), old);
  onServer = serverRecords(server, std::nullopt);
  EXPECT_EQ(record(4)["p"]["elapsed"], 40);
  a->writeProgress(keyOf(4), old);
  a->now += 120'000;
  a->run();
  onServer = serverRecords(server, std::nullopt);
  EXPECT_EQ(record(4)["p"]["elapsed"], 4);
}

TEST_F(AccountSyncTest, RunsAreScheduledAtMostOnceAMinute) {
  server.allow("tok");
  auto a = device("a");
  a->signIn("tok");  // before attach nothing runs
  EXPECT_EQ(server.count("GET", "/sync"), 0);
  a->attach();
  ASSERT_EQ(a->timers, std::vector<std::int64_t>{2'000});
  a->settings->save();  // the change hook: no second timer while one is pending
  EXPECT_EQ(a->timers.size(), 1u);
  // A run at T; a change at T + 10 s waits for T + 60 s.
  a->now = kStart + 500'000;
  std::exchange(a->pending, nullptr)();
  ASSERT_TRUE(runLoopUntil(
      [&] { return server.count("GET", "/sync") == 1 && a->sync->phase() == SyncPhase::idle; }));
  a->now += 10'000;
  a->sync->localChanged();
  EXPECT_EQ(a->timers.back(), 50'000);
  // That run starts at T' = T + 10 s; a change at T' + 90 s waits 2 seconds.
  std::exchange(a->pending, nullptr)();
  ASSERT_TRUE(runLoopUntil(
      [&] { return server.count("GET", "/sync") == 2 && a->sync->phase() == SyncPhase::idle; }));
  a->now += 90'000;
  a->sync->localChanged();
  EXPECT_EQ(a->timers.back(), 2'000);
  EXPECT_EQ(a->timers.size(), 3u);
  // Forgetting cancels the pending timer; signed out, changes schedule nothing.
  awaitTask(a->sync->forget(false));
  EXPECT_FALSE(a->sync->timerPending());
  a->sync->localChanged();
  EXPECT_EQ(a->timers.size(), 3u);
  EXPECT_EQ(a->sync->phase(), SyncPhase::off);
}

TEST_F(AccountSyncTest, PushesGoInBatchesOfEighty) {
  server.allow("tok");
  auto a = device("a");
  for (int i = 0; i < 168; ++i) a->writeProgress(keyOf(i), progressText(keyOf(i), i % 2 == 0, i));
  a->attach();
  a->signIn("tok");  // 168 puzzles, settings and feeds: 170 records
  std::vector<std::size_t> sizes;
  for (const auto& request : server.received()) {
    if (request.method == "POST" && request.path == "/sync") {
      sizes.push_back(Json::parse(request.body)["records"].size());
    }
  }
  EXPECT_EQ(sizes, (std::vector<std::size_t>{80, 80, 10}));
  EXPECT_EQ(server.records().size(), 170u);
}

// Batches are sealed ahead of their turn and written records become their server copies: a
// record another device wrote while the first batch was under way conflicts in the second,
// takes the other device's copy as the merge, and the state file then holds exactly what the
// server holds.
TEST_F(AccountSyncTest, AConflictInALaterBatchIsMergedAndTheStateMatchesTheServer) {
  server.allow("tok");
  auto a = device("a");
  for (int i = 0; i < 168; ++i) a->writeProgress(keyOf(i), progressText(keyOf(i), false, i));
  a->attach();
  const std::string contested = "puzzle/" + keyOf(120);
  bool wrote = false;
  server.onRequest([&](const FakeAccountServer::Received& request) {
    if (wrote || request.method != "POST" || request.path != "/sync") return;
    wrote = true;
    Json other = Json::parse(Json::parse(request.body)["records"][0]["blob"].get<std::string>());
    Json record = other["data"];
    record["p"]["elapsed"] = 100'000;
    record["p"]["solved"] = true;
    record["p"]["t"] = 5;
    server.put(contested, envelope::sealWithNonce(contested, record, std::nullopt));
  });
  a->signIn("tok");
  ASSERT_TRUE(wrote);
  EXPECT_EQ(a->sync->phase(), SyncPhase::idle);
  // The solved progress of the other device wins over this device's unsolved one.
  const auto onServer = serverRecords(server, std::nullopt);
  ASSERT_EQ(onServer.size(), 170u);
  EXPECT_EQ(Json::parse(onServer.at(contested))["p"]["solved"], true);
  EXPECT_EQ(a->records(), onServer);
  std::vector<std::size_t> sizes;
  for (const auto& request : server.received()) {
    if (request.method == "POST" && request.path == "/sync") {
      sizes.push_back(Json::parse(request.body)["records"].size());
    }
  }
  // The merge is the server's copy: nothing is sent again.
  EXPECT_EQ(sizes, (std::vector<std::size_t>{80, 80, 10}));
  // The state file, read by a new engine, holds the server's records as its copies.
  a->sync.reset();
  const Json state = Json::parse(*AccountStorage(a->folder).readState());
  ASSERT_EQ(state["server"].size(), 170u);
  for (const auto& [name, text] : onServer) {
    EXPECT_EQ(merge::canonical(state["server"][name]), text) << name;
    EXPECT_EQ(state["base"][name], server.records().at(name).version) << name;
  }
}

// A large pull page is merged in slices: a source of the loop that runs whenever the loop
// is idle gets its turns while the records are being taken, not only before and after.
TEST_F(AccountSyncTest, ALargePullLeavesTheLoopTurningBetweenSlices) {
  constexpr int kPuzzles = 400;
  server.allow("tok");
  server.setPageSize(1000);
  auto a = device("a");
  for (int i = 0; i < kPuzzles; ++i) {
    a->writeProgress(keyOf(i), progressText(keyOf(i), i % 2 == 0, i));
  }
  a->attach();
  a->signIn("tok");
  ASSERT_EQ(server.records().size(), kPuzzles + 2u);

  // The second device asks for its library once per puzzle record it takes in: that count
  // tells how far its merge has come when the loop source runs.
  int asked = 0;
  auto b = device("b");
  b->use();
  b->sync->attach([] {}, b->settings,
                  [&asked] {
                    ++asked;
                    return std::map<std::string, std::string>();
                  });
  struct Turns {
    int* asked;
    std::set<int> seen;
  } turns{&asked, {}};
  const guint source = g_idle_add(
      [](gpointer data) -> gboolean {
        auto* t = static_cast<Turns*>(data);
        t->seen.insert(*t->asked);
        return G_SOURCE_CONTINUE;
      },
      &turns);
  b->signIn("tok");
  g_source_remove(source);
  EXPECT_EQ(b->sync->phase(), SyncPhase::idle);
  EXPECT_EQ(b->progress().size(), static_cast<std::size_t>(kPuzzles));
  EXPECT_GE(asked, kPuzzles);
  const auto midway = std::count_if(turns.seen.begin(), turns.seen.end(),
                                    [](int n) { return n > 1 && n < kPuzzles + 1; });
  EXPECT_GE(midway, kPuzzles / sync_slices::sliceItems - 1) << turns.seen.size();
}

TEST_F(AccountSyncTest, TwoOrThreeDevicesConvergePlainAndSealed) {
  for (const bool sealed : {false, true}) {
    SCOPED_TRACE(sealed ? "sealed" : "plain");
    FakeAccountServer shared;
    shared.allow("a");
    shared.allow("b");
    shared.allow("c");
    shared.setPageSize(2);
    const RecoveryKey key = RecoveryKey::generate();
    const std::string tag = sealed ? "s" : "p";
    Device a(dir / (tag + "a"), shared.origin());
    Device b(dir / (tag + "b"), shared.origin());
    Device c(dir / (tag + "c"), shared.origin());
    a.settings->showTimer = false;
    a.writeProgress(keyOf(1), progressText(keyOf(1), false, 10));
    b.settings->music = true;
    b.writeProgress(keyOf(1), progressText(keyOf(1), true, 99));  // solved here
    b.writeProgress(keyOf(2), progressText(keyOf(2), false, 5));
    c.settings->gridSize = 0.75;
    for (Device* d : {&a, &b, &c}) {
      d->library[keyOf(1)] = "one.puz";
      d->attach();
    }
    c.settings->completed["one.puz"] = "2026-03-05";
    a.signIn("a", sealed, key);
    b.signIn("b", sealed, key);
    c.signIn("c", sealed, key);
    for (Device* d : {&a, &b, &c}) {
      d->now += 120'000;
      d->run();
      ASSERT_EQ(d->sync->phase(), SyncPhase::idle) << d->sync->problem().value_or("");
    }
    const auto ra = a.records();
    EXPECT_EQ(ra, b.records());
    EXPECT_EQ(ra, c.records());
    // Each edit is kept: the settings of all three, the solved progress, the finish day.
    for (Device* d : {&a, &b, &c}) {
      EXPECT_FALSE(d->settings->showTimer);
      EXPECT_TRUE(d->settings->music);
      EXPECT_EQ(d->settings->gridSize, 0.75);
      EXPECT_EQ(d->settings->completed["one.puz"], "2026-03-05");
      const auto files = d->progress();
      ASSERT_TRUE(files.contains(keyOf(1)));
      EXPECT_TRUE(Json::parse(files.at(keyOf(1)))["solved"].get<bool>());
      EXPECT_TRUE(files.contains(keyOf(2)));
    }
    for (const auto& [name, record] : shared.records()) {
      EXPECT_EQ(record.blob.find(sealed ? "\"enc\":\"none\"" : "xchacha"), std::string::npos)
          << name;
      if (sealed) {
        EXPECT_EQ(record.blob.find("showTimer"), std::string::npos);
      }
    }
  }
}

// Ann plays a puzzle and syncs; Ben opens the same puzzle on his device, types nothing and
// goes back, as the solver does (its clock runs while it is open, and it saves as it
// closes); both sync. Ann's letters are what both devices and the server end with, whether
// Ben's device had never seen the puzzle or held Ann's earlier progress.
TEST_F(AccountSyncTest, APuzzleOpenedWithoutPlayDoesNotOutdateWhatWasPlayedElsewhere) {
  Game::Clock::time_point clock = Game::Clock::now();
  Game::clock() = [&clock] { return clock; };
  struct RealClockAfter {
    ~RealClockAfter() {
      Game::clock() = [] { return Game::Clock::now(); };
    }
  } realClockAfter;
  const PuzFile puzzle = quillet::testing::gridPuzzle({"CAT", "A.O", "BEE"});
  const std::string key = puzzle.key();
  // A session on the solver: the progress read, `play` while the clock runs for
  // `seconds`, the progress saved as the screen closes.
  const auto session = [&](Device& d, const std::function<void(Game&)>& play, int seconds) {
    d.use();
    Game g(puzzle);
    Progress::load(g);
    g.startTimer();
    play(g);
    clock += std::chrono::seconds(seconds);
    g.stopTimer();
    Progress::save(g, "cat.puz");
  };
  const auto letters = [&](Device& d) {
    d.use();
    Game g(puzzle);
    EXPECT_TRUE(Progress::load(g));
    return std::vector<std::string>(g.fill().begin(), g.fill().begin() + 3);
  };
  const std::vector<std::string> played = {"C", "A", "T"};
  for (const bool benSawItBefore : {false, true}) {
    SCOPED_TRACE(benSawItBefore ? "Ben held earlier progress" : "Ben had never opened it");
    FakeAccountServer shared;
    shared.allow("ann");
    shared.allow("ben");
    const std::string tag = benSawItBefore ? "held" : "new";
    Device ann(dir / (tag + "-ann"), shared.origin());
    Device ben(dir / (tag + "-ben"), shared.origin());
    for (Device* d : {&ann, &ben}) {
      d->library[key] = "cat.puz";
      d->attach();
    }
    ann.signIn("ann");
    ben.signIn("ben");

    session(
        ann, [](Game& g) { g.type("c"); }, 30);
    if (benSawItBefore) {
      ann.run();
      ben.run();
      ASSERT_EQ(letters(ben), (std::vector<std::string>{"C", "", ""}));
    }
    session(
        ann,
        [](Game& g) {
          g.selectCell(1);
          g.type("a");
          g.type("t");
        },
        60);
    ann.run();
    ASSERT_EQ(letters(ann), played);

    session(
        ben, [](Game&) {}, 5);
    for (Device* d : {&ben, &ann}) {
      d->now += 120'000;
      d->run();
      ASSERT_EQ(d->sync->phase(), SyncPhase::idle) << d->sync->problem().value_or("");
    }
    EXPECT_EQ(letters(ann), played);
    EXPECT_EQ(letters(ben), played);
    const auto onServer = serverRecords(shared, std::nullopt);
    ASSERT_TRUE(onServer.contains("puzzle/" + key));
    const Json fill = Json::parse(onServer.at("puzzle/" + key))["p"]["fill"];
    EXPECT_EQ(fill.dump(), R"(["C","A","T","","","","","",""])");
    EXPECT_EQ(ann.records(), ben.records());
  }
}

TEST_F(AccountSyncTest, SealedSyncNeedsTheRightKey) {
  server.allow("a");
  server.allow("b");
  const RecoveryKey key = RecoveryKey::generate();
  auto a = device("a");
  a->settings->music = true;
  a->attach();
  a->signIn("a", true, key);
  ASSERT_EQ(a->sync->phase(), SyncPhase::idle);
  ASSERT_TRUE(a->sync->signIn()->key);

  auto b = device("b");
  b->attach();
  b->signIn("b", true);  // no key given
  EXPECT_FALSE(b->sync->signIn()->key);
  EXPECT_EQ(b->sync->phase(), SyncPhase::needsKey);
  EXPECT_EQ(b->sync->problem(), L10n::current().syncProblemNeedsKey());
  awaitTask(b->sync->useKey(RecoveryKey::generate()), 30s);
  EXPECT_EQ(b->sync->phase(), SyncPhase::needsKey);
  EXPECT_EQ(b->sync->problem(), L10n::current().syncProblemWrongKey());
  EXPECT_FALSE(b->settings->music);
  awaitTask(b->sync->useKey(key), 30s);
  EXPECT_EQ(b->sync->phase(), SyncPhase::idle);
  EXPECT_TRUE(b->settings->music);
  // A plain sign-in meeting sealed records ends the same way; a key given to a plain sign-in
  // is not stored.
  auto c = device("c");
  server.allow("c");
  c->attach();
  c->signIn("c", false, key);
  EXPECT_FALSE(c->sync->signIn()->key);
  EXPECT_EQ(c->sync->phase(), SyncPhase::needsKey);
  EXPECT_EQ(c->sync->problem(), L10n::current().syncProblemWrongKey());
}

TEST_F(AccountSyncTest, A401SignsTheDeviceOut) {
  auto a = device("a");
  a->attach();
  a->signIn("unknown");
  EXPECT_EQ(a->sync->phase(), SyncPhase::off);
  EXPECT_EQ(a->sync->problem(), L10n::current().syncProblemSignedOut());
  EXPECT_FALSE(a->sync->signIn());
  EXPECT_FALSE(std::filesystem::exists(a->folder / "account.dat"));
  EXPECT_FALSE(std::filesystem::exists(a->folder / "sync.json"));
}

TEST_F(AccountSyncTest, FailedRunsLoseNothingAndTheNextRunConverges) {
  struct Case {
    std::string prefix;
    Fault fault;
    std::string problem;
  };
  const AppLocalizations& t = L10n::current();
  const Case cases[] = {
      {"/sync", Fault::status500, t.accountErrorServer()},
      {"/sync", Fault::busy409, t.accountErrorBusy()},
      {"/sync", Fault::drop, t.accountErrorOffline()},
      {"/sync", Fault::stall, t.accountErrorOffline()},
      {"/sync", Fault::notJson, t.syncProblemTrouble()},  // a pull without records is fine …
      {"/sync", Fault::endlessNext, t.syncProblemTrouble()},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(round);
    const std::string token = "t" + std::to_string(round);
    server.allow(token);
    auto a = device("f" + std::to_string(round++), 400ms);
    a->writeProgress(keyOf(7), progressText(keyOf(7), false, round));
    a->attach();
    a->signIn(token);
    ASSERT_EQ(a->sync->phase(), SyncPhase::idle);
    a->writeProgress(keyOf(8), progressText(keyOf(8), true, round));
    // Fail the pull, and (for a non-JSON answer) the push that follows it.
    server.inject(c.prefix, c.fault, c.fault == Fault::notJson ? 2 : 1);
    a->now += 61'000;
    a->run();
    EXPECT_EQ(a->sync->phase(), SyncPhase::failed);
    EXPECT_EQ(a->sync->problem(), c.problem);
    EXPECT_TRUE(a->progress().contains(keyOf(8)));
    server.clearFaults();
    a->now += 61'000;
    a->run();
    EXPECT_EQ(a->sync->phase(), SyncPhase::idle);
    const auto mine = a->records();
    EXPECT_EQ(serverRecords(server, std::nullopt).at("puzzle/" + keyOf(8)),
              mine.at("puzzle/" + keyOf(8)));
  }
}

TEST_F(AccountSyncTest, ConflictsAreMergedAndRetriedFourPassesAtMost) {
  server.allow("a");
  auto a = device("a");
  a->attach();
  a->signIn("a");
  ASSERT_EQ(a->sync->phase(), SyncPhase::idle);
  const int before = server.count("POST", "/sync");
  a->settings->music = true;
  server.always("/sync", Fault::conflictAll);
  a->now += 61'000;
  a->run();
  EXPECT_EQ(a->sync->phase(), SyncPhase::idle);
  EXPECT_EQ(server.count("POST", "/sync") - before, AccountSync::maxPasses);
  server.clearFaults();
  // Another device wrote the settings meanwhile: the push conflicts once, merges and wins
  // with the later stamp.
  Json remote = Json::parse(serverRecords(server, std::nullopt).at("settings"));
  remote["music"] = {{"v", false}, {"t", 5}};
  remote["wordBreaks"] = {{"v", false}, {"t", a->now + 1}};
  server.put("settings", envelope::sealWithNonce("settings", remote, std::nullopt));
  a->now += 61'000;
  a->run();
  EXPECT_EQ(a->sync->phase(), SyncPhase::idle);
  EXPECT_TRUE(a->settings->music);
  EXPECT_FALSE(a->settings->wordBreaks);
  const Json now = Json::parse(serverRecords(server, std::nullopt).at("settings"));
  EXPECT_EQ(now["music"]["v"], true);
  EXPECT_EQ(now["wordBreaks"]["v"], false);
}

TEST_F(AccountSyncTest, SyncNowJoinsTheRunInFlightOfTheSameSignIn) {
  server.allow("a");
  server.allow("b");
  auto a = device("a");
  a->attach();
  a->signIn("a");
  const int pulls = server.count("GET", "/sync");
  a->now += 61'000;
  Task<void> one = a->sync->syncNow();
  Task<void> two = a->sync->syncNow();
  awaitTask(one, 30s);
  awaitTask(two, 30s);
  EXPECT_EQ(server.count("GET", "/sync") - pulls, 1);
  // A run whose sign-in was replaced while it waited writes nothing and does not hold up the
  // new sign-in's run.
  server.always("/sync", Fault::stall);
  Task<void> stale = a->sync->syncNow();
  ASSERT_TRUE(runLoopUntil([&] { return server.count("GET", "/sync") == pulls + 2; }));
  server.clearFaults();
  SignInResult fresh;
  fresh.token = "b";
  awaitTask(a->sync->signedInWith(fresh), 30s);
  EXPECT_EQ(a->sync->phase(), SyncPhase::idle);
  EXPECT_EQ(a->sync->signIn()->token, "b");
  awaitTask(stale, 30s);
  EXPECT_EQ(a->sync->phase(), SyncPhase::idle);
}

TEST_F(AccountSyncTest, ExportAndForget) {
  server.allow("a");
  const RecoveryKey key = RecoveryKey::generate();
  auto a = device("a");
  a->attach();
  a->signIn("a", true, key);
  server.put("puzzle/" + keyOf(3), "");
  const Json download = Json::parse(awaitTask(a->sync->exportText()));
  EXPECT_TRUE(download["about"].get<std::string>().starts_with(
      "Everything QUILLET keeps for your sync across devices. "));
  EXPECT_EQ(download.begin().key(), "about");
  EXPECT_TRUE(download.contains("account"));
  bool sawDeleted = false;
  for (const Json& record : download["records"]) {
    if (record["name"] == "puzzle/" + keyOf(3)) {
      sawDeleted = record["data"].is_null();
    } else {
      EXPECT_TRUE(record["data"].is_object());
      EXPECT_FALSE(record["data"].contains("encrypted"));
    }
  }
  EXPECT_TRUE(sawDeleted);
  // Without the key the sealed records show as they are.
  awaitTask(a->sync->useKey(RecoveryKey::generate()), 30s);
  const Json locked = Json::parse(awaitTask(a->sync->exportText()));
  EXPECT_TRUE(locked["records"][0]["data"].contains("encrypted"));

  awaitTask(a->sync->forget());
  EXPECT_FALSE(server.knows("a"));
  EXPECT_EQ(a->sync->phase(), SyncPhase::off);
  EXPECT_FALSE(std::filesystem::exists(a->folder / "account.dat"));
  try {
    awaitTask(a->sync->exportText());
    ADD_FAILURE() << "exported while signed out";
  } catch (const AccountError& error) {
    EXPECT_EQ(error.status, 401);
  }
}

// The state file is written off the main loop, one write after the other: a sign-out right
// after a sign-in leaves no state behind, and an engine that goes while its write is under
// way or queued leaves the newest state it saved, without a temporary file.
TEST_F(AccountSyncTest, StateWritesKeepTheirOrderAndEndBeforeTheEngineGoes) {
  server.allow("a");
  server.allow("b");
  auto a = device("a");
  a->writeProgress(keyOf(1), progressText(keyOf(1), true, 12));
  a->attach();
  a->signIn("a");
  ASSERT_EQ(a->sync->phase(), SyncPhase::idle);
  const std::filesystem::path file = a->folder / "sync.json";
  ASSERT_TRUE(std::filesystem::exists(file));

  SignInResult fresh;
  fresh.token = "b";
  Task<void> signingIn = a->sync->signedInWith(fresh);
  Task<void> forgetting = a->sync->forget(false);
  awaitTask(forgetting, 30s);
  awaitTask(signingIn, 30s);
  EXPECT_FALSE(std::filesystem::exists(file));

  a->signIn("a");
  ASSERT_EQ(a->sync->phase(), SyncPhase::idle);
  ASSERT_NE(Json::parse(*AccountStorage(a->folder).readState())["since"], 0);
  // A new sign-in replaces the state with an empty one, and the engine goes at once.
  Task<void> again = a->sync->signedInWith(fresh);
  a->sync.reset();
  const std::optional<std::string> left = AccountStorage(a->folder).readState();
  ASSERT_TRUE(left);
  EXPECT_EQ(*left, R"({"since":0,"after":null,"base":{},"server":{}})");
  awaitTask(again, 30s);
  for (const auto& entry : std::filesystem::directory_iterator(a->folder)) {
    EXPECT_FALSE(entry.path().filename().string().starts_with("sync.json.tmp")) << entry.path();
  }
}

// A state file that cannot be replaced fails the run as this device's own write failure,
// though the worker wrote it; once it can be written again, the next run converges.
TEST_F(AccountSyncTest, AStateWriteThatFailsFailsTheRun) {
  server.allow("a");
  server.allow("b");
  auto a = device("a");
  a->attach();
  a->signIn("a");
  ASSERT_EQ(a->sync->phase(), SyncPhase::idle);
  auto b = device("b");
  b->writeProgress(keyOf(2), progressText(keyOf(2), true, 30));
  b->attach();
  b->signIn("b");
  ASSERT_EQ(b->sync->phase(), SyncPhase::idle);

  // A folder in the state file's place cannot be renamed over.
  const std::filesystem::path file = a->folder / "sync.json";
  std::filesystem::remove(file);
  std::filesystem::create_directories(file / "in-the-way");
  a->now += 61'000;
  a->run();
  EXPECT_EQ(a->sync->phase(), SyncPhase::failed);
  EXPECT_EQ(a->sync->problem(), L10n::current().syncProblemTrouble());

  std::filesystem::remove_all(file);
  a->now += 61'000;
  a->run();
  EXPECT_EQ(a->sync->phase(), SyncPhase::idle);
  EXPECT_EQ(a->records().at("puzzle/" + keyOf(2)), b->records().at("puzzle/" + keyOf(2)));
  EXPECT_TRUE(std::filesystem::is_regular_file(file));
}

// A "feeds" record from another device whose middle entry describes its feed deeper than
// this device reads: the entries around it are all applied and saved, the unreadable one is
// left out here but carried on, and a restart on the saved state pushes nothing that undoes
// the other device's change.
TEST_F(AccountSyncTest, AFeedsRecordWithAnUnreadableEntryIsAppliedWholeAndSaved) {
  server.allow("tok");
  const auto feed = [](const std::string& id) {
    return PuzzleSource{
        .id = id, .name = "Feed " + id, .url = "https://127.0.0.1/" + id + ".xml", .custom = true};
  };
  auto a = device("a");
  a->feeds->custom.push_back(feed("a-old"));
  a->attach();
  a->signIn("tok");
  a->sync->setSyncFeedLinks(true);
  a->now += 61'000;
  a->run();
  ASSERT_EQ(a->sync->phase(), SyncPhase::idle);
  ASSERT_TRUE(Json::parse(serverRecords(server, std::nullopt).at("feeds")).contains("a-old"));

  Json deep = "x";
  for (int i = 0; i < 160; ++i) deep = Json::array({std::move(deep)});
  Json deepFeed = feed("b-deep").toJson();
  deepFeed["about"] = deep;
  const std::int64_t later = kStart + 500'000;
  const Json record = {
      {"a-new", {{"v", {{"on", false}, {"custom", feed("a-new").toJson()}}}, {"t", later}}},
      {"a-old", {{"v", nullptr}, {"t", later}}},
      {"b-deep", {{"v", {{"on", true}, {"custom", deepFeed}}}, {"t", later}}},
      {"c-new", {{"v", {{"on", true}, {"custom", feed("c-new").toJson()}}}, {"t", later}}},
  };
  server.put("feeds", envelope::sealWithNonce("feeds", record, std::nullopt));
  a->now += 61'000;
  a->run();
  ASSERT_EQ(a->sync->phase(), SyncPhase::idle);

  const auto ids = [](const SourcesState& state) {
    std::vector<std::string> out;
    for (const PuzzleSource& source : state.custom) out.push_back(source.id);
    return out;
  };
  const std::vector<std::string> expected = {"a-new", "c-new"};
  EXPECT_EQ(ids(*a->feeds), expected);
  const auto saved = SourcesState::load(a->folder / "sources.json");
  EXPECT_EQ(ids(*saved), expected);
  ASSERT_TRUE(saved->find("a-new"));
  EXPECT_EQ(saved->find("a-new")->on, false);
  ASSERT_TRUE(saved->find("c-new"));
  EXPECT_EQ(saved->find("c-new")->on, true);

  // The program starts again on what it saved and syncs.
  const std::filesystem::path folder = a->folder;
  a.reset();
  auto again = device("a");
  again->feeds = SourcesState::load(folder / "sources.json");
  again->attach();
  again->now += 200'000;
  again->run();
  ASSERT_EQ(again->sync->phase(), SyncPhase::idle);
  const Json onServer = Json::parse(serverRecords(server, std::nullopt).at("feeds"));
  EXPECT_EQ(onServer["a-new"]["v"]["on"], false);
  EXPECT_EQ(onServer["a-new"]["v"]["custom"]["id"], "a-new");
  EXPECT_EQ(onServer["c-new"]["v"]["on"], true);
  EXPECT_TRUE(onServer["a-old"]["v"].is_null());
  EXPECT_EQ(merge::canonical(onServer["b-deep"]), merge::canonical(record["b-deep"]));
  EXPECT_EQ(ids(*again->feeds), expected);
}
