#pragma once

// The one party this device is in, as host or as guest: the active controller (held by
// `party::activeParty()`) owns the party's session, follows it with a change pass that keeps
// the home page and the solver screen in step with the party (opening the party puzzle,
// back to the library in the lobby, a new host, the host role moving to another session,
// the end), remembers the membership for resuming, and offers the party screens their
// operations. `ActivePartyChanges` follows whichever controller is active.

#include <sigc++/connection.h>
#include <sigc++/signal.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/host/host_session.hpp"
#include "net/party_state/party_state.hpp"
#include "platform/async.hpp"
#include "platform/value_notifier.hpp"

namespace quillet {

class ClientSession;
class HostParty;
class HostSession;
class PartyHome;
struct PartyMembership;
class Session;
class Settings;

class PartyController : public std::enable_shared_from_this<PartyController> {
 public:
  using Clock = std::chrono::system_clock;

  // ---- Making a controller; each becomes the active party at once.
  // Starts hosting a new party, online (through the relay) or on the local network;
  // `askToJoin` none follows `online`. Completes once hosting started or failed (the
  // reason is then in the host session's `startError`); the controller stays active.
  static Task<std::shared_ptr<PartyController>> start(PartyHome& home, bool online,
                                                      std::optional<bool> askToJoin = {});
  // A guest session that has just been admitted becomes the active party.
  static std::shared_ptr<PartyController> joined(std::shared_ptr<ClientSession> client,
                                                 PartyHome& home);
  // A host session that the solver screen started for its open puzzle becomes the active
  // party; none without a registered home page or for a session that serves only TVs.
  static std::shared_ptr<PartyController> adopt(std::shared_ptr<HostParty> host);
  // Takes this device back into the saved party (or hosts again when it hosted); none when
  // nothing could be resumed. A former online host whose relay room is still kept takes it
  // back with its party; one that cannot hosts a new party (`startedAfresh`).
  static Task<std::shared_ptr<PartyController>> resume(PartyHome& home);
  // A readable membership that has not expired is saved.
  static bool canResume(const Settings& settings);
  // The session is the active controller's.
  static bool owns(const Session* session);

  ~PartyController();
  PartyController(const PartyController&) = delete;
  PartyController& operator=(const PartyController&) = delete;

  // Emitted after each change pass, after a recovery replaced the session, when the guest's
  // own copy failed, when the party puzzle's solver screen closed, and when the controller
  // ends.
  sigc::signal<void()>& signal_changed() { return changed_; }

  // ---- What the screens read (read again after each notification).
  const std::shared_ptr<Session>& session() const { return session_; }
  PartyHome& home() const { return *home_; }
  // The session when this device hosts, else null.
  HostParty* host() const;
  // The session when this device is a guest, else null.
  ClientSession* client() const;
  bool isHost() const { return host() != nullptr; }
  // The host's party state, else the guest's received one, else null (before the welcome).
  const PartyState* state() const;
  // The state's phase, lobby without a state.
  PartyPhase phase() const;
  // The state's team name, "" without a state.
  std::string team() const;
  // The solver screen shows, or is about to show, the party puzzle here.
  bool inPuzzle() const { return inPuzzle_; }
  // This controller is `party::activeParty()`'s.
  bool active() const;
  // A resume could not take the saved party back, so this device hosts a new one.
  bool startedAfresh() const { return afresh_; }
  // The party is reachable: no end, no relay reconnect on a host, host neither away nor
  // lost on a guest.
  bool connected() const;

  // ---- Operations of the party screens.
  // Leaves the party (guest) or ends it for everybody (host).
  void leave();
  // The host leaves and hands the party on; a guest's controller only ends.
  void handOverAndLeave(bool keepTvs);
  // Host only: renames the party; the problem text, or none (also for a guest).
  std::optional<std::string> rename(const std::string& team);
  // The party puzzle was solved here in `seconds`; the host finishes it for the party.
  void solved(std::int64_t seconds);
  // The solver screen for the puzzle `key` let go of the party's session.
  void solverClosed(const std::string& key);
  // Host only: the party goes back to the lobby.
  void backToLobby();
  // The host plays a library puzzle for the party: the problem text, or none.
  Task<std::optional<std::string>> playKey(std::string key);
  // Opens the party puzzle again after its solver screen was closed.
  void rejoinPuzzle();
  void suggest(const std::string& key);
  void withdraw(const std::string& suggestionId);
  // This device's suggestion of `key`, or none.
  std::optional<Suggestion> mySuggestion(const std::string& key) const;
  // Writes the membership now with "seen" = now, while connected.
  void stampSeen();

  // What a platform with a persistent notice for running work would show while this
  // device hosts (the desktop shows nothing): a title and a line, or none.
  struct KeepAliveNotice {
    std::string title;
    std::string line;
    bool operator==(const KeepAliveNotice&) const = default;
  };
  const std::optional<KeepAliveNotice>& keepAlive() const { return keepAlive_; }

 private:
  struct Private {};

 public:
  PartyController(Private, std::shared_ptr<Session> session, PartyHome& home);

 private:
  static void _activate(const std::shared_ptr<PartyController>& controller);
  // A former online host takes its relay room back with the saved party; none when the
  // relay no longer keeps the room for it (or the saved state is unusable).
  static Task<std::shared_ptr<PartyController>> _takeBack(PartyHome& home,
                                                          const PartyMembership& m);
  void listen();
  void _changed();
  void _swap(std::shared_ptr<Session> next);
  void _end();
  void _forget();
  void _remember();
  void _noteNewHost(const PartyState& s);
  void _keepAlive();
  void scheduleChangePass();
  bool homeAlive() const;
  void say(const std::string& text);
  void showLibrary();
  Task<void> _openPuzzle(std::vector<std::uint8_t> bytes);
  Task<void> _getOwnCopy(std::shared_ptr<ClientSession> guest);
  // Waits, under `guard`, for the session that the party moved to; swaps to it, or ends the
  // controller saying `lost` when none came.
  Task<void> _recover(bool PartyController::*guard,
                      std::function<Task<std::shared_ptr<Session>>()> wait, std::string lost);
  Task<void> _findNextHost(std::shared_ptr<ClientSession> guest);
  Task<void> _mergeAway(std::shared_ptr<HostParty> host);
  Task<void> _rejoinAsPlayer(std::shared_ptr<HostParty> host);

  std::shared_ptr<Session> session_;
  PartyHome* home_;
  Lifetime::Token homeToken_;
  bool _rejoining = false;
  bool _merging = false;
  bool _findingHost = false;
  std::optional<std::string> _hostId;
  std::optional<PartyPhase> _lastPhase;
  bool inPuzzle_ = false;
  std::optional<std::string> _declinedKey;
  std::optional<std::string> _fetchedKey;
  bool _opening = false;
  std::optional<std::string> _rememberedText;
  std::optional<Clock::time_point> _stampedAt;
  bool ended_ = false;
  bool afresh_ = false;
  std::optional<KeepAliveNotice> keepAlive_;
  // Sessions this controller swapped out: a former session may still carry the pipe
  // that its successor uses, so it lives as long as the controller.
  std::vector<std::shared_ptr<Session>> former_;
  sigc::connection sessionChanged_;
  sigc::signal<void()> changed_;
  Lifetime life_;
};

// Tells its listeners when the active party changes and at every notification of the
// active controller; made for the time a screen is open.
class ActivePartyChanges {
 public:
  ActivePartyChanges();
  ~ActivePartyChanges();
  ActivePartyChanges(const ActivePartyChanges&) = delete;
  ActivePartyChanges& operator=(const ActivePartyChanges&) = delete;

  sigc::signal<void()>& signal_changed() { return changed_; }
  // Stops following; nothing is told afterwards.
  void dispose();

 private:
  void _swap();

  std::shared_ptr<PartyController> _current;
  sigc::connection activeChanged_;
  sigc::connection forwarding_;
  bool disposed_ = false;
  sigc::signal<void()> changed_;
};

namespace party {

// The active party, or null.
ValueNotifier<std::shared_ptr<PartyController>>& activeParty();

// Keeps a TV-music flag equal to whether a TV of the active party plays music (the party
// has TV screens and their music is on): told at every change of the active party and at
// every notification of the active controller, not when it is made.
class TvMusicFollower {
 public:
  explicit TvMusicFollower(std::function<void(bool)> setTvPlaying);
  ~TvMusicFollower();
  TvMusicFollower(const TvMusicFollower&) = delete;
  TvMusicFollower& operator=(const TvMusicFollower&) = delete;

 private:
  void check();
  std::function<void(bool)> set_;
  sigc::connection activeChanged_;
  sigc::connection controllerChanged_;
};

// How the host role moves between sessions; each is empty (meaning "nothing") until the
// succession code plugs itself in.
struct Succession {
  // A Wi-Fi guest whose host fell silent: the session joined to the new host, the host
  // session this device became, or null when nobody took over.
  std::function<Task<std::shared_ptr<Session>>(std::shared_ptr<ClientSession>)> wifiHandover;
  // A host that must merge into another host of the same party: the guest session joined
  // to that host, or null.
  std::function<Task<std::shared_ptr<ClientSession>>(std::shared_ptr<HostParty>)> mergeInto;
  // The host session that the relay promoted this guest to (owned from now on), or null.
  std::function<std::shared_ptr<HostParty>(ClientSession&)> promotedTo;
};
Succession& succession();
// Plugs the real succession in: Wi-Fi handover and merging on the local network, and the
// relay's promotion. The program does so at start; tests leave the hooks to their fakes.
void useNetworkSuccession();

// How a controller makes its sessions and reads the time: the real sessions and the system
// clock by default; tests replace them.
struct Services {
  std::function<Task<std::unique_ptr<ClientSession>>(std::string code, int color, std::string name,
                                                     std::string id, std::string secret)>
      byCode;
  std::function<Task<std::unique_ptr<ClientSession>>(
      std::string address, int port, std::optional<std::string> code, int color, std::string name,
      std::string id, std::string secret)>
      direct;
  // Adjusts the options of every host session that `start` makes.
  std::function<void(HostSession::Options&)> hostOptions;
  std::function<std::chrono::system_clock::time_point()> now;
};
Services& services();

}  // namespace party

}  // namespace quillet
