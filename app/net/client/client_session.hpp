#pragma once

// A joiner's side of a party: its one pipe to the host (a sealed direct LAN link or a relay
// connection), the admission, the host's roster, party state and board until a Game is
// attached, the host's edits, markers, presence, settings and unlocks applied to that game,
// the local player's own sent back, a watch on a LAN host's silence, and the edits typed
// while the host is away, queued until the host's board is back.

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/model/game.hpp"
#include "net/party/catalog_row.hpp"
#include "net/party_state/party_state.hpp"
#include "net/session/edit_replay.hpp"
#include "net/session/session.hpp"
#include "platform/async.hpp"

namespace quillet {

class JoinerPipe;
class JsonValue;
class MessageStream;
class HostSession;
class ClientParty;

class ClientSession : public Session {
 public:
  using Clock = std::chrono::steady_clock;

  // A former player coming back.
  struct Rejoin {
    std::string id;
    std::string secret;
  };
  struct JoinOptions {
    // Called when the host puts the joiner on its waiting list.
    std::function<void()> onWaiting;
    std::optional<Rejoin> rejoin;
  };
  struct Address {
    std::string address;
    int port = 0;
    bool operator==(const Address&) const = default;
  };

  // Joins a LAN host directly over a sealed link. Fails with a UserMessage to show, or an
  // UpdateNeeded.
  static Task<std::unique_ptr<ClientSession>> join(std::string address, int port,
                                                   std::optional<std::string> code, int color,
                                                   std::string name, JoinOptions options = {});
  // Joins through the relay server with a room code as typed.
  static Task<std::unique_ptr<ClientSession>> joinCode(std::string code, int color,
                                                       std::string name, JoinOptions options = {});
  // Joins over a pipe that is already open (the two above end here; tests use it too).
  // `direct`: the pipe is a sealed direct LAN link.
  static Task<std::unique_ptr<ClientSession>> _start(std::shared_ptr<JoinerPipe> pipe,
                                                     std::string hello, bool direct,
                                                     JoinOptions options);

  ~ClientSession() override;

  // The longest message text (in UTF-16 units) read from the host.
  static constexpr std::size_t maxMessage = 2097152;
  // The most edits queued while the host is away.
  static constexpr std::size_t maxPendingEdits = 2000;
  // How long a LAN host may stay silent in a Wi-Fi party.
  static std::chrono::milliseconds hostSilenceLimit();

  bool guest() const override { return true; }
  bool hasPuzzle() const { return !puzBytes.empty(); }

  void attach(Game& game) override;
  void close() override;

  // The party puzzle's file; empty when the host sent none.
  std::vector<std::uint8_t> puzBytes;
  // The welcome's board, loaded into the game by `attach`.
  std::vector<std::string> initialFill;
  std::vector<int> initialMarks;
  std::vector<int> initialPencil;
  std::vector<int> initialVerified;
  std::string initialMarkers = "[]";  // the welcome's marker list as JSON text
  int initialElapsed = 0;
  // The party state last taken, or none.
  std::optional<PartyState> party;
  // The host's catalogue rows last received, and whether any arrived.
  std::vector<CatalogRow> catalog;
  bool hasCatalog = false;
  // Why the host sent no puzzle file, or none.
  std::optional<std::string> blocked;
  // The host that was joined directly, or none through the relay.
  std::optional<Address> lanHost;
  // Where a "moved" message said the party went.
  std::optional<Address> movedTo;
  // The host became unreachable in a Wi-Fi party (no end message); succession follows.
  bool hostLost = false;
  bool hostEnded = false;
  // While true, local edits are queued and local markers are not sent.
  bool hostAway = false;
  // The session this joiner became after an online promotion.
  HostSession* promotedTo = nullptr;
  // The handler of a host takeover ("newhost", "promote" and a new host's "welcome"); while
  // unset they are ignored.
  std::function<void(const JsonValue&)> onTakeover;

  const std::string& rejoinSecret() const { return _rejoinSecret; }
  // False once this session has been destroyed, for those who wait on its behalf.
  Lifetime::Token aliveToken() const { return lifetime_.token(); }
  const std::string& hello() const { return _hello; }
  const std::vector<CellEdit>& pendingEdits() const { return _pendingEdits; }
  // Hands the queued edits to whoever continues (the next session after a succession).
  std::vector<CellEdit> takePendingEdits() { return std::exchange(_pendingEdits, {}); }
  // The session that continues the party for this guest takes over its queued edits and
  // what it kept of the edits around it.
  void carryOver(ClientSession& from);
  // The recent numbered edits and the own edits not echoed yet.
  EditReplay& editReplay() { return editReplay_; }
  // After an online takeover, this pipe's messages go to `stream` unchanged; the pipe stays
  // open for it even after this session has gone.
  void redirect(std::shared_ptr<MessageStream> stream) { *_redirect = std::move(stream); }
  // The pipe's send and close, for the host that speaks through it after a takeover.
  std::shared_ptr<JoinerPipe> pipe() const { return _pipe; }
  // The host session this guest became, for whoever continues the party with it.
  std::unique_ptr<HostSession> takePromoted();
  void setPromoted(std::unique_ptr<HostSession> host);
  // Sends one message text to the host (nothing once ended).
  void _send(const std::string& message);

 protected:
  void _sendEdit(const CellEdit& edit) override;
  void _sendMarker(const std::string& word, ClueMarker marker, bool on, const std::string& by,
                   const std::string& initial) override;
  void _onUnlocked(int key) override;
  void _sendPresence(int cursor, bool across) override;

 private:
  friend class ClientParty;
  struct Admission;

  ClientSession(std::shared_ptr<JoinerPipe> pipe, bool direct);

  Task<void> readPipe(std::shared_ptr<JoinerPipe> pipe, std::shared_ptr<Admission> admission);
  void onText(const std::string& text, const std::shared_ptr<Admission>& admission);
  void onPipeEnded(Admission& admission);
  bool _onWelcome(const JsonValue& welcome);
  void _onMessage(const JsonValue& message);
  void _onSync(const JsonValue& message);
  void _setPlayers(const JsonValue& list);
  // Applies a host's edit to the welcome's board while no game is attached.
  std::optional<CellEdit> _storeEdit(const JsonValue& message);
  // Keeps a welcome's board for the game that attaches later.
  void _storeBoard(const JsonValue& message);
  void _queueEdit(const CellEdit& edit);
  std::int64_t editEpoch() const;
  void _replayPending();
  void startSilenceWatch();
  void stopSilenceWatch();
  void closePipe();

  std::shared_ptr<JoinerPipe> _pipe;
  bool direct_ = false;
  std::string _rejoinSecret;
  std::string _hello;
  // Shared with the pipe's reader, which outlives the session once redirected.
  std::shared_ptr<std::shared_ptr<MessageStream>> _redirect =
      std::make_shared<std::shared_ptr<MessageStream>>();
  std::unique_ptr<HostSession> promoted_;
  std::vector<CellEdit> _pendingEdits;
  EditReplay editReplay_;
  Clock::time_point _lastHeard = Clock::now();
  unsigned _silenceTimer = 0;
  bool _remoteUnlock = false;
  bool admitted_ = false;
  bool pipeEnded_ = false;
  // Something came through the pipe: through the relay, a room that does not exist ends
  // the pipe before anything does.
  bool heard_ = false;
  Lifetime lifetime_;
};

}  // namespace quillet
