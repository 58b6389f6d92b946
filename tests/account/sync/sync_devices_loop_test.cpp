// Devices as processes of their own (tests/account/sync/sync_peer.cc) on one fake account
// server: random edits on all of them end in the same records everywhere, with every edit
// kept or beaten by the merge rules, and a device killed at any request or any file
// replacement loses nothing and converges on its next run.

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <sstream>
#include <tuple>

#include "account/keys/recovery_key.hpp"
#include "account/records/envelope.hpp"
#include "account/records/merge.hpp"
#include "account/storage/account_storage.hpp"
#include "account/sync/sign_in.hpp"
#include "platform/json.hpp"
#include "support/fake_account_server.hpp"
#include "support/loop_support.hpp"
#include "support/state_folder.hpp"

using namespace quillet;
using namespace quillet::testing_support;
using namespace std::chrono_literals;

namespace {

struct Edit {
  std::string device;
  std::string name;
  std::string field;  // "-" for a whole puzzle progress value
  Json value;
};

struct PeerOutcome {
  bool killed = false;
  int status = -1;
  std::vector<Edit> edits;
  std::map<std::string, std::string> records;  // canonical, after the run
  std::string phase;
};

// One run of a device; `killAtRequest` > 0 kills it (SIGKILL) as the server receives its
// that-many-th request.
class Peer {
 public:
  Peer(std::filesystem::path folder, std::vector<std::string> args,
       std::optional<std::string> killAtReplace = std::nullopt)
      : out_(folder.string() + ".out"), device_(folder.filename().string()) {
    std::filesystem::create_directories(folder);
    GSubprocessLauncher* launcher = g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_NONE);
    g_subprocess_launcher_set_stdout_file_path(launcher, out_.c_str());
    if (killAtReplace) {
      g_subprocess_launcher_setenv(launcher, "QUILLET_PEER_KILL_AT_REPLACE", killAtReplace->c_str(),
                                   TRUE);
    }
    std::vector<std::string> all = {QUILLET_SYNC_PEER, folder.string()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<const char*> argv;
    for (const auto& a : all) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    GError* error = nullptr;
    process_ = g_subprocess_launcher_spawnv(launcher, argv.data(), &error);
    g_object_unref(launcher);
    if (!process_) {
      ADD_FAILURE() << error->message;
      g_error_free(error);
      return;
    }
    g_subprocess_wait_async(
        process_, nullptr,
        [](GObject*, GAsyncResult*, gpointer done) { *static_cast<bool*>(done) = true; }, &done_);
  }
  ~Peer() {
    if (process_) {
      if (!done_) g_subprocess_force_exit(process_);
      runLoopUntil([this] { return done_; }, 10s);
      g_object_unref(process_);
    }
  }
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  void kill() {
    if (process_ && !done_) g_subprocess_force_exit(process_);
  }
  bool done() const { return done_ || !process_; }

  PeerOutcome outcome() {
    PeerOutcome result;
    if (!process_ || !runLoopUntil([this] { return done_; }, 60s)) {
      ADD_FAILURE() << "the device did not end";
      return result;
    }
    result.killed =
        g_subprocess_get_if_signaled(process_) && g_subprocess_get_term_sig(process_) == SIGKILL;
    if (g_subprocess_get_if_exited(process_))
      result.status = g_subprocess_get_exit_status(process_);
    std::ifstream in(out_);
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream words(line);
      std::string kind, name;
      words >> kind >> name;
      std::string rest;
      std::getline(words, rest);
      if (!rest.empty() && rest.front() == ' ') rest.erase(0, 1);
      if (kind == "edit") {
        const auto space = rest.find(' ');
        result.edits.push_back(
            {device_, name, rest.substr(0, space), Json::parse(rest.substr(space + 1))});
      } else if (kind == "record") {
        result.records[name] = rest;
      } else if (kind == "phase") {
        result.phase = name + " " + rest;
      }
    }
    return result;
  }

 private:
  std::string out_;
  std::string device_;
  GSubprocess* process_ = nullptr;
  bool done_ = false;
};

std::vector<std::string> argsOf(const FakeAccountServer& server, const std::string& token,
                                const std::optional<RecoveryKey>& key, int seed, int edits) {
  return {server.origin(), token, key ? key->text() : "-", std::to_string(seed),
          std::to_string(edits)};
}

// Every device's last edit of each value is kept or beaten by the rules in `records`
// (canonical texts); a device's earlier edits of a value are its own, replaced by its later.
void expectKeptOrBeaten(const std::vector<Edit>& edits,
                        const std::map<std::string, std::string>& records) {
  std::map<std::tuple<std::string, std::string, std::string>, Edit> last;
  for (const Edit& edit : edits) last.insert_or_assign({edit.device, edit.name, edit.field}, edit);
  for (const auto& [where, edit] : last) {
    SCOPED_TRACE(edit.name + " " + edit.field + " " + edit.value.dump());
    const auto it = records.find(edit.name);
    ASSERT_NE(it, records.end());
    const Json record = Json::parse(it->second);
    if (edit.field == "-") {
      const Json& kept = record.at("p");
      EXPECT_EQ(merge::canonical(merge::mergeProgress(kept, edit.value)), merge::canonical(kept));
    } else {
      // The same value may keep the stamp it had before.
      const Json kept = record.value(edit.field, Json());
      if (merge::same(kept.value("v", Json()), edit.value.value("v", Json()))) continue;
      EXPECT_EQ(merge::canonical(merge::laterStamp(kept, edit.value)), merge::canonical(kept));
    }
  }
}

// The server's records opened, canonical.
std::map<std::string, std::string> serverRecords(const FakeAccountServer& server,
                                                 const std::optional<RecoveryKey>& key) {
  std::optional<crypto::XChaChaKey> sealing;
  if (key) sealing = key->encryptionKey();
  std::map<std::string, std::string> out;
  for (const auto& [name, record] : server.records()) {
    if (auto opened = envelope::open(name, record.blob, sealing)) {
      out[name] = merge::canonical(*opened);
    }
  }
  return out;
}

using SyncDevicesTest = StateFolderTest;

}  // namespace

TEST_F(SyncDevicesTest, ThreeProcessesWithRandomEditsEndIdentical) {
  for (const bool sealed : {false, true}) {
    SCOPED_TRACE(sealed ? "sealed" : "plain");
    FakeAccountServer server;
    server.setPageSize(2);
    const std::optional<RecoveryKey> key =
        sealed ? std::optional(RecoveryKey::generate()) : std::nullopt;
    const std::vector<std::string> names = {"a", "b", "c"};
    for (const auto& name : names) server.allow(name);
    const auto folderOf = [&](const std::string& name) {
      return dir / ((sealed ? "s" : "p") + name);
    };
    std::vector<Edit> edits;
    // Two rounds of edits on all three devices at once.
    for (int round = 0; round < 2; ++round) {
      std::vector<std::unique_ptr<Peer>> peers;
      for (std::size_t i = 0; i < names.size(); ++i) {
        peers.push_back(std::make_unique<Peer>(
            folderOf(names[i]), argsOf(server, names[i], key,
                                       100 * round + static_cast<int>(i) + (sealed ? 7 : 0), 4)));
      }
      for (auto& peer : peers) {
        PeerOutcome outcome = peer->outcome();
        EXPECT_FALSE(outcome.killed);
        edits.insert(edits.end(), outcome.edits.begin(), outcome.edits.end());
      }
    }
    ASSERT_GE(edits.size(), 20u);
    // Quiet runs, one device after the other: everything reaches the last one, and a second
    // pass brings it to the first two.
    std::map<std::string, std::map<std::string, std::string>> finals;
    for (int pass = 0; pass < 2; ++pass) {
      for (const auto& name : names) {
        if (pass == 1 && name == names.back()) continue;
        PeerOutcome outcome = Peer(folderOf(name), argsOf(server, name, key, 0, 0)).outcome();
        EXPECT_EQ(outcome.status, 0) << outcome.phase;
        finals[name] = outcome.records;
      }
    }
    EXPECT_EQ(finals["a"], finals["b"]);
    EXPECT_EQ(finals["a"], finals["c"]);
    // The server holds the same: every record it has, and every puzzle and the settings.
    const auto onServer = serverRecords(server, key);
    for (const auto& [name, text] : onServer) EXPECT_EQ(finals["a"][name], text) << name;
    for (const auto& [name, text] : finals["a"]) {
      if (name.starts_with("puzzle/") || name == "settings") {
        EXPECT_TRUE(onServer.count(name)) << name;
      }
    }
    expectKeptOrBeaten(edits, finals["a"]);
    for (const auto& [name, record] : server.records()) {
      EXPECT_EQ(record.blob.find(sealed ? "\"enc\":\"none\"" : "xchacha"), std::string::npos)
          << name;
    }
  }
}

TEST_F(SyncDevicesTest, KilledAtAnyRequestOrReplacementLosesNothing) {
  FakeAccountServer server;
  server.setPageSize(2);
  server.allow("other");
  // Another device has synced first, so that runs pull and merge as well as push.
  PeerOutcome other = Peer(dir / "other", argsOf(server, "other", std::nullopt, 1, 5)).outcome();
  ASSERT_EQ(other.status, 0) << other.phase;
  // Devices killed at their 1st, 2nd, … request (counted by their token) or file
  // replacement, a batch at a time, until one runs through.
  constexpr int kBatch = 6;
  std::map<std::string, int> requests;
  std::map<std::string, std::pair<int, Peer*>> killAt;  // token → (request, its run)
  server.onRequest([&](const FakeAccountServer::Received& request) {
    if (!request.authorization) return;
    const std::string token = request.authorization->substr(7);
    const auto it = killAt.find(token);
    if (it != killAt.end() && ++requests[token] == it->second.first && it->second.second) {
      it->second.second->kill();
    }
  });
  for (const bool atRequest : {true, false}) {
    bool ranThrough = false;
    for (int first = 1; !ranThrough && first < 60; first += kBatch) {
      std::vector<std::string> tokens;
      std::vector<std::unique_ptr<Peer>> runs;
      for (int at = first; at < first + kBatch; ++at) {
        const std::string token = (atRequest ? "q" : "r") + std::to_string(at);
        server.allow(token);
        SignIn signIn;
        signIn.token = token;
        std::filesystem::create_directories(dir / token);
        AccountStorage(dir / token).writeSignIn(signIn.toText());
        tokens.push_back(token);
        runs.push_back(
            std::make_unique<Peer>(dir / token, argsOf(server, token, std::nullopt, at, 4),
                                   atRequest ? std::nullopt : std::optional(std::to_string(at))));
        if (atRequest) killAt[token] = {at, runs.back().get()};
      }
      std::vector<PeerOutcome> killed;
      for (auto& run : runs) killed.push_back(run->outcome());
      for (const auto& token : tokens) killAt.erase(token);
      runs.clear();
      // The next runs converge, and nothing that was on disk before the kill is lost.
      for (const auto& token : tokens) {
        runs.push_back(
            std::make_unique<Peer>(dir / token, argsOf(server, token, std::nullopt, 0, 0)));
      }
      for (std::size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(tokens[i]);
        ranThrough = ranThrough || !killed[i].killed;
        if (!killed[i].killed) {
          EXPECT_EQ(killed[i].status, 0) << killed[i].phase;
        }
        const PeerOutcome next = runs[i]->outcome();
        EXPECT_EQ(next.status, 0) << next.phase;
        expectKeptOrBeaten(killed[i].edits, next.records);
      }
    }
    EXPECT_TRUE(ranThrough) << "a run that is never killed";
  }
  server.onRequest(nullptr);
}
