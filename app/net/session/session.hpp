#pragma once

// The live connection of a party as both of its sides share it: the players and their
// cursors, the party's assist switch and rules, the end of the session, and the attached
// Game, whose local changes become messages and into which received messages are applied.
// The host's session (net/host) and a guest's session build on it.

#include <sigc++/connection.h>
#include <sigc++/signal.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/model/assists.hpp"
#include "net/session/session_messages.hpp"

namespace quillet {

class Game;
class JsonValue;
struct CellEdit;
enum class ClueMarker;

class Session {
 public:
  Session() = default;
  virtual ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Emitted on every change of players, party state, connection or end; never after
  // `dispose`. Other players' cursor moves are told apart, many times a second.
  sigc::signal<void()>& signal_changed() { return changed_; }
  // Emitted when other players' cursors moved; never after `dispose`.
  sigc::signal<void()>& signal_cursorsMoved() { return cursorsMoved_; }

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
  // Whether the rules check the whole grid automatically.
  bool autocheck() const { return assistRules.checking == CheckMode::grid; }

  // A guest's session: the host decides the assists.
  virtual bool guest() const { return false; }

  // Connects a Game: it takes this device's player id and sends its edits, markers and
  // unlocks through the session, and its cursor is announced (at once, then on change).
  virtual void attach(Game& game);
  // Stops listening to the game and sending its edits; the marker and unlock senders stay.
  virtual void detach();
  Game* attached() const { return game_; }

  // Ends the session.
  virtual void close() = 0;

  // Tells the listeners, unless the session is disposed.
  void notifyListeners();
  // Tells the listeners of cursor moves, unless the session is disposed.
  void notifyCursorsMoved();
  // Tells the listeners once more, after the party moved them to another session.
  void handOver() { notifyListeners(); }
  // The last call: the game is let go and no listener hears anything more.
  void dispose();

 protected:
  // Sending what the attached game changed locally.
  virtual void _sendEdit(const CellEdit& edit) = 0;
  virtual void _sendMarker(const std::string& word, ClueMarker marker, bool on,
                           const std::string& by, const std::string& initial) = 0;
  virtual void _onUnlocked(int key) = 0;
  // This device's cursor moved: a guest tells the host, the host tells everybody.
  virtual void _sendPresence(int cursor, bool across) = 0;

  // Announces the game's cursor when it moved since the last announcement.
  void _onGameChanged();
  // The value as a cursor of the attached game (-1 to the last cell), else none.
  std::optional<int> _cursor(const JsonValue& value) const;
  // Applies a received "edit" to the game without an undo step; the edit applied, or none
  // when the message fails its checks. `by` counts only when it names a player.
  std::optional<CellEdit> _applyEdit(const JsonValue& message,
                                     const std::optional<std::string>& by);
  // The same checks without applying: the edit the message asks for, or none.
  std::optional<CellEdit> _readEdit(const JsonValue& message,
                                    const std::optional<std::string>& by) const;
  struct AppliedMarker {
    std::string by;
    std::string initial;
    ClueMarker marker;
    bool on = false;
    std::string word;
  };
  // Applies a received "marker"; the player is `by` when given, else the message's "by".
  std::optional<AppliedMarker> _applyMarker(const JsonValue& message,
                                            const std::optional<std::string>& by = {});
  // Replaces every marker of the game with the first 400 entries of a list.
  void _adoptMarkers(const JsonValue& list);
  // Takes "assists", "autocheck" and "rules" (or "assistRules") of a message.
  void _readAssists(const JsonValue& message);

  void setPlayers(std::vector<Player> players, std::string myId);
  std::vector<Player>& editPlayers() { return players_; }
  Player* player(std::string_view id);
  void setMyId(std::string id) { myId_ = std::move(id); }
  // The first cause of the end sets the text; later ones do not replace it. Returns
  // whether it was set now.
  bool setEndText(std::string text);
  bool disposed() const { return disposed_; }

 private:
  std::optional<AppliedMarker> applyMarkerAs(const JsonValue& message,
                                             const std::optional<std::string>& by, bool on);

  std::vector<Player> players_;
  std::string myId_;
  std::optional<std::string> endText_;
  Game* game_ = nullptr;
  sigc::connection gameChanged_;
  int sentCursor_ = -2;
  bool sentAcross_ = true;
  bool disposed_ = false;
  sigc::signal<void()> changed_;
  sigc::signal<void()> cursorsMoved_;
};

}  // namespace quillet
