#pragma once

// The party controller as its tests drive it: a home page that records what the controller
// asks of it and whose solver screens the test closes, guests admitted over fake pipes, and
// a host party without a network.

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "net/client/client_session.hpp"
#include "party/controller/party.hpp"
#include "party/controller/party_home.hpp"
#include "settings/settings.hpp"
#include "support/client_support.hpp"
#include "support/host_support.hpp"
#include "support/state_folder.hpp"

namespace quillet::testing_support {

class FakeHome : public PartyHome {
 public:
  // One solver screen opened for the party: the test closes it (true) or fails it.
  struct Opening {
    std::vector<std::uint8_t> bytes;
    std::shared_ptr<Session> session;
    Later<bool> closed;
    bool done = false;
  };

  FakeHome();

  std::shared_ptr<Settings> settingsObject;
  std::vector<std::string> said;
  int libraryShown = 0;
  std::vector<std::shared_ptr<Opening>> openings;
  std::map<std::string, std::vector<std::uint8_t>> library;  // key to bytes
  std::map<std::string, PuzzleRef> refs;
  std::map<std::string, std::vector<std::uint8_t>> feedBytes;  // by item
  std::vector<std::string> fetched;                            // items
  std::set<std::string> withdrawnFeeds;
  std::set<std::string> withdrawnKeys;
  int saves = 0;

  Settings& settings() override { return *settingsObject; }
  Lifetime::Token homeAlive() const override { return life.token(); }
  void say(const std::string& text) override { said.push_back(text); }
  void showLibrary() override { ++libraryShown; }
  Task<void> openShared(std::vector<std::uint8_t> bytes, std::shared_ptr<Session> session) override;
  Task<std::optional<std::vector<std::uint8_t>>> bytesFor(std::string key) override;
  std::optional<PuzzleRef> refFor(const std::string& key) override;
  Task<std::vector<std::uint8_t>> fetchRef(PuzzleRef ref) override;
  bool refWithdrawn(const PuzzleRef& ref) override { return withdrawnFeeds.count(ref.feed) > 0; }
  bool puzzleWithdrawn(const std::string& key) override { return withdrawnKeys.count(key) > 0; }
  // One row per library puzzle.
  std::vector<CatalogRow> rows(const std::string&) const override;

  // The solver screens still open.
  int openScreens() const;
  // Closes the last open screen and lets the controller's wait end.
  void closeScreen(bool opened = true);

  Lifetime life;

 private:
  sigc::connection saved_;
};

// A guest admitted over a fake pipe into a party whose state is `state` (a JSON text),
// with the party puzzle's file when `withFile`; `hello` is what its hello carried.
struct Guest {
  std::shared_ptr<FakePipe> pipe;
  std::shared_ptr<ClientSession> session;
  // Sends the guest a "party" message with that state, or a "play" with the file.
  void party(const std::string& state) const;
  void play(const std::string& state, bool withFile) const;
};
Guest admitGuest(const std::string& state, bool withFile,
                 const std::string& hello = R"({"t":"hello","v":4)");
// The same, the session owned as a join gives it.
Joined admitInto(const std::string& state, bool withFile,
                 const std::string& hello = R"({"t":"hello","v":4)");

// A party state's JSON text with a roster of host "h" and guest "me" (or as given):
//   stateOf(StateSpec().seq(2).phase("puzzle").puzzle(gridPuzzle()))
struct StateSpec {
  std::string id_ = "aaaabbbbccccdddd";
  long seq_ = 1;
  std::string mode_ = "wifi";
  std::string phase_ = "lobby";
  std::string puzzle_;  // an object's text, or empty
  std::string code_;
  std::string roster_ =
      R"([{"id":"h","name":"Host","rank":1,"host":true},{"id":"me01","name":"Me","rank":2}])";

  StateSpec& id(std::string v) {
    id_ = std::move(v);
    return *this;
  }
  StateSpec& seq(long v) {
    seq_ = v;
    return *this;
  }
  StateSpec& mode(std::string v) {
    mode_ = std::move(v);
    return *this;
  }
  StateSpec& phase(std::string v) {
    phase_ = std::move(v);
    return *this;
  }
  StateSpec& puzzle(std::string v) {
    puzzle_ = std::move(v);
    return *this;
  }
  StateSpec& code(std::string v) {
    code_ = std::move(v);
    return *this;
  }
  StateSpec& roster(std::string v) {
    roster_ = std::move(v);
    return *this;
  }
};
std::string stateOf(const StateSpec& spec = StateSpec());
// The party puzzle object of `gridBytes()`, with a feed reference when `feed` is given.
std::string gridPuzzle(const std::string& feed = "", bool unofficial = false);
std::string gridKey();

// Every test of the controller: settings in a folder of its own, no party active before or
// after, the seams as the program has them.
class PartyTest : public StateFolderTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::unique_ptr<FakeHome> home;
};

}  // namespace quillet::testing_support
