#pragma once

// The home page as the party reaches it: its settings and messages, the way back to the
// library, the party puzzle opened from the library (or kept in its shared folder), and
// the library's puzzles by key for the host's plays and the guest's own copies.

#include <functional>
#include <memory>
#include <set>
#include <string>

#include "library/library.hpp"
#include "party/controller/party_home.hpp"
#include "puzzle/puz_file.hpp"

namespace quillet {

class HomePageState;
class PartyController;

class HomeParty : public PartyHome {
 public:
  struct Hooks {
    // Pops every page above the library while the home page is shown.
    std::function<void()> showLibrary;
    // Pushes the solver screen for the entry attached to the session; completes when it
    // has closed.
    std::function<Task<void>(Entry, PuzFile, std::shared_ptr<Session>)> openSolver;
  };

  HomeParty(HomePageState& state, Hooks hooks);

  Settings& settings() override;
  Lifetime::Token homeAlive() const override;
  void say(const std::string& text) override;
  void showLibrary() override;
  Task<void> openShared(std::vector<std::uint8_t> bytes, std::shared_ptr<Session> session) override;
  Task<std::optional<std::vector<std::uint8_t>>> bytesFor(std::string key) override;
  std::optional<PuzzleRef> refFor(const std::string& key) override;
  Task<std::vector<std::uint8_t>> fetchRef(PuzzleRef ref) override;
  bool refWithdrawn(const PuzzleRef& ref) override;
  bool puzzleWithdrawn(const std::string& key) override;
  std::vector<CatalogRow> rows(const std::string& query) const override;

 private:
  HomePageState& state_;
  Hooks hooks_;
};

// What the library screen reads of the active party.
namespace home_party {
// This device is a guest: a party is active and its session is not a host session here
// (also while the session is not known yet).
bool isGuest(const PartyController* controller);
// A TV shows the party: its state holds at least one TV screen.
bool tvShowing(const PartyController* controller);
// The keys of the puzzles the party's players have suggested; none without a party or
// before its state arrived.
std::set<std::string> suggestedKeys(const PartyController* controller);
// How many rows of the host's catalogue the guest's session holds; 0 without one.
int hostRows(const PartyController* controller);
}  // namespace home_party

}  // namespace quillet
