#pragma once

// The live party connection as the solving screen sees it: the players and their
// cursors, the party's assist switch and rules, the end of the session, and attaching
// the screen's Game. The host's and a guest's sessions build on it.

#include <sigc++/signal.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "game/model/assists.hpp"

namespace quillet {

class Game;

struct Player {
  std::string id;
  std::string name;  // may be empty
  int color = 0;     // a colour number 0 to 7
  bool host = false;
  int cursor = -1;  // a cell index; negative when the player has none
  bool across = true;
};

class Session {
 public:
  Session() = default;
  virtual ~Session() = default;
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Emitted on every change of players, party state, connection or end.
  sigc::signal<void()>& signal_changed() { return changed_; }

  // The player table in joining order, this device's own player included.
  const std::vector<Player>& players() const { return players_; }
  // The players other than the local one, in order.
  std::vector<Player> others() const;
  const std::string& myId() const { return myId_; }
  // The name of the player marked as host, else of the first player; "" without players.
  std::string hostName() const;

  // Why the session ended, or none while it lives.
  const std::optional<std::string>& endText() const { return endText_; }

  // The party's assist switch and rules (a guest's: as the host last sent them).
  bool assistsOn = false;
  AssistRules assistRules{};

  // A guest's session: the host decides the assists.
  virtual bool guest() const { return false; }

  // Starts and stops sending the Game's edits, markers and presence.
  virtual void attach(Game& game) { game_ = &game; }
  virtual void detach() { game_ = nullptr; }
  Game* attached() const { return game_; }

 protected:
  void setPlayers(std::vector<Player> players, std::string myId);
  void setEndText(std::string text);
  void notify() { changed_.emit(); }

 private:
  std::vector<Player> players_;
  std::string myId_;
  std::optional<std::string> endText_;
  Game* game_ = nullptr;
  sigc::signal<void()> changed_;
};

}  // namespace quillet
