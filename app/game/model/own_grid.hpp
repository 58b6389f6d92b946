#pragma once

// The own-grid keeper: keeps a player's solo board aside when they join a party on a
// puzzle they had started, and offers it back (alone or combined with the party's
// letters) once the party is over. The choice dialog and the puzzle info section are
// in own_grid_dialog.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "game/model/own_grid_store.hpp"
#include "platform/async.hpp"

namespace quillet {

class Game;

enum class OwnGridChoice { keepParty, goBack, combine };

// What the puzzle info offers now; an empty function is an action not offered.
struct OwnGridActions {
  std::function<void()> combine{};
  std::function<void()> goBack{};
};

// What the keeper reads of a party session about to be attached.
struct PartySessionView {
  enum class Kind { host, guest, other };
  Kind kind = Kind::other;
  bool online = false;        // through the relay
  bool localNetwork = false;  // a direct LAN session
  // Host: the session's party; guest: the party in its state ("" when it has none).
  std::string partyId{};
  // Guest: the grid of the host's welcome as the session keeps it.
  std::vector<std::string> initialFill{};
  std::vector<int> initialMarks{};
  std::vector<int> initialPencil{};
  std::vector<int> initialVerified{};
  // Guest: a puzzle is in play but the host's board has not come yet (the puzzle was just
  // played); it comes after the game is attached and replaces what the game holds.
  bool boardToCome = false;
};

using OwnGridToast = std::function<void(const std::string&)>;
// Shows the choice dialog with `more`; nothing when it was dismissed or the screen is
// gone.
using OwnGridAsk = std::function<Task<std::optional<OwnGridChoice>>(int more)>;

class OwnGridKeeper {
 public:
  // `partyOnThis`: an active party is playing this very puzzle now.
  explicit OwnGridKeeper(Game& game, std::function<bool()> partyOnThis = {});

  void beforeAttach(const PartySessionView& session, bool merging = false);
  Task<void> leftParty(OwnGridAsk ask, OwnGridToast toast);
  Task<void> openedAlone(OwnGridAsk ask, OwnGridToast toast);
  // The puzzle was finished in a party: the record goes.
  void solved();
  OwnGridActions actions(OwnGridToast toast, bool inParty);

 private:
  std::string key() const;
  std::optional<OwnGridRecord> load() const;
  std::optional<Board> welcomeBoard(const PartySessionView& session) const;
  std::optional<std::string> useOwn(OwnGridRecord& record, bool combine);

  Game& game_;
  std::function<bool()> partyOnThis_;
  Lifetime lifetime_;
};

// "Added 3 letters from the party. 2 squares where you differ kept yours."
std::string ownGridCombinedLine(int added, int kept);

}  // namespace quillet
