#pragma once

// The host's side of a party: it owns the party's state, admits joiners and TV screens,
// applies and relays the game between them, keeps the party reachable on the local
// network (its HTTP and WebSocket server, the announcer, the watch for other hosts of the
// party) and ends the party for everybody. The relay room, the party layer and succession
// build on it through the protected hooks below.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cast/caster/tv_party.hpp"
#include "net/host/host_discovery.hpp"
#include "net/host/lan_server.hpp"
#include "net/link/secure_link.hpp"
#include "net/party/home_catalogue.hpp"
#include "net/party_state/party_state.hpp"
#include "net/session/edit_replay.hpp"
#include "net/session/session.hpp"
#include "net/wire/wire_io.hpp"
#include "platform/async.hpp"
#include "theme/theme.hpp"

namespace quillet {

class RelayWait;

class HostSession : public Session, public TvPartyHost {
 public:
  using Clock = std::chrono::steady_clock;

  // The host's end of one joiner's connection.
  class Link {
   public:
    virtual ~Link() = default;
    // The joiner's address: its remote IP address, or what the relay says of it. Wrong
    // codes and removals are counted per address.
    std::string address;
    // The player or TV id admitted on this link.
    std::optional<std::string> playerId;

    // Sends one message text; nothing on a closed connection.
    virtual void send(std::string_view text) = 0;
    // Ends the connection (a relay link asks the relay to drop the joiner).
    virtual void close() = 0;
    // The relay's connection id, for a link through the relay.
    virtual std::optional<std::string> relayId() const { return std::nullopt; }
    // Whether the relay marked the joiner as a TV that the host claimed.
    virtual bool claimed() const { return false; }
    // Whether a direct link's keys were derived with the join code.
    virtual bool keyedWithCode() const { return false; }
  };

  // A link over a WebSocket accepted by the LAN server; sealed once keyed.
  class DirectLink : public Link {
   public:
    explicit DirectLink(std::shared_ptr<LanSocket> socket) : socket(std::move(socket)) {}
    std::shared_ptr<LanSocket> socket;
    std::optional<SecureChannel> channel;
    std::string purpose = "join";  // "join" or "info"
    bool withCode = false;         // the keys were derived with the join code

    void send(std::string_view text) override;
    void sendPlain(std::string_view text);
    void close() override;
    bool keyedWithCode() const override { return withCode; }
  };

  // A joiner that reached the host through the relay server: what goes to it and its end
  // travel as envelopes on the host's relay connection.
  class RelayLink : public Link {
   public:
    RelayLink(Wire wire, std::string cid, bool claimed)
        : wire(std::move(wire)), cid(std::move(cid)), isClaimed(claimed) {}
    Wire wire;  // the relay connection that carries the joiner
    std::string cid;
    bool isClaimed = false;

    void send(std::string_view text) override;
    void close() override;
    std::optional<std::string> relayId() const override { return cid; }
    bool claimed() const override { return isClaimed; }
  };

  // A joiner waiting for the host's answer.
  struct JoinRequest {
    std::shared_ptr<Link> link;
    std::string hello;  // the hello's JSON text
    std::string name;
    unsigned timer = 0;
  };

  struct Options {
    std::optional<bool> askToJoin;
    bool global = false;
    bool lan = true;
    std::string team;
    // How the host announces itself and watches for other hosts; by default on UDP.
    std::unique_ptr<HostDiscovery> discovery;
    // Where the LAN server binds: every IPv4 address, or loopback only (tests).
    LanServer::Bind bind = LanServer::Bind::anyIpv4;
  };

  HostSession(std::string name, int color, std::vector<std::uint8_t> puzBytes, std::string title,
              bool requireCode, Options options);
  HostSession(std::string name, int color, std::vector<std::uint8_t> puzBytes, std::string title,
              bool requireCode);
  ~HostSession() override;

  // The joiners' limits.
  static constexpr std::size_t maxPlayers = 16;
  static constexpr std::size_t maxWaiting = 16;
  static constexpr std::size_t maxScreens = 4;
  static constexpr std::size_t maxBadCodes = 5;
  // How long the host's user has to answer a join request.
  static std::chrono::milliseconds askWait();

  // Starts hosting as the mode says; completes once started or failed (`startError`).
  Task<void> start();
  // The LAN server's port; 0 without one.
  int port() const;

  std::vector<std::uint8_t> puzBytes;
  std::string title;
  PartyState party;
  bool movedAway = false;
  HomeCatalogue* homePage = nullptr;
  std::optional<PuzzleRef> startedRef;
  std::string rejoinSecret;
  bool requireCode = false;
  std::string code;
  std::vector<std::string> localAddresses;
  std::optional<std::string> startError;
  bool reconnecting = false;
  std::optional<int> savedPort;
  struct OtherHost {
    std::string address;
    std::int64_t epoch = 0;
    int port = 0;
    std::int64_t rank = 0;
    std::string id{};  // its announcement id
  };
  std::optional<OtherHost> otherHost;
  AppScheme theme = AppScheme::standard();

  bool global() const { return global_; }
  bool lan() const { return lan_; }
  std::size_t spectatorCount() const { return tvIds_.size(); }
  // The waiting joiners, newest last.
  std::vector<JoinRequest> joinRequests() const { return {asking_.begin(), asking_.end()}; }
  // Answers a waiting joiner: in, or refused with `code`.
  void answer(const JoinRequest& request, bool allow, std::string_view code = "notLetIn");
  // Ends a player's link and keeps its address out.
  void removePlayer(const std::string& id);

  // The host's own changes.
  void setAssists(bool assists, const AssistRules& rules);
  void setTheme(const AppScheme& scheme);
  struct Intro {
    std::optional<std::string> date, feed, lang, country;
  };
  void showIntroOnTv(bool open, const Intro& intro = {});
  void showInfoOnTv(bool open);
  void renameSelf(const std::string& name, int color);
  // The TV settings; a value left out stays.
  struct TvChange {
    std::optional<bool> answers, music;
    bool skip = false;
    std::optional<std::string> view;
    std::optional<int> volume;
  };
  void setTv(const TvChange& change);

  // ---- The relay room.
  // The room code, opening a room first when needed; throws a UserMessage.
  Task<std::string> castCode();
  // None when the relay attached the TV that shows `screenCode`, else the text to show.
  Task<std::optional<std::string>> claimTv(std::string screenCode) override;
  // A room code and a ticket with which a TV can join the room; throws a UserMessage.
  Task<TvTicket> tvTicket() override;
  // A new Wi-Fi host takes over the TV room named by the party's TV settings.
  Task<bool> takeOverTvRoom();
  const std::optional<std::string>& roomCode() const { return roomCode_; }
  const std::optional<std::string>& resumeToken() const { return resumeToken_; }
  // Every joiner connection the relay announced, admitted or not, in arrival order.
  const std::vector<std::pair<std::string, std::shared_ptr<RelayLink>>>& relayLinks() const {
    return relayLinks_;
  }
  // A relay connection id: 1 to 16 of a-z and 0-9.
  static bool isConnectionId(std::string_view cid);

  void attach(Game& game) override;
  void close() override;

  // ---- Taking over from an earlier host (host_succession.cpp).
  // This host continues a guest's place in the party: its own player takes the guest's id,
  // its party becomes `state` (whose own entry is made the one host and connected, every
  // other entry left disconnected until its player rejoins), and the guest's rejoin secret
  // and assists carry over.
  void takePlace(const std::string& id, PartyState state, const std::string& secret, bool assists,
                 const AssistRules& rules);
  // What the guest had seen of the old host's numbered edits, and its own edits the old host
  // never echoed to it: those that hold their cells go on the attached board.
  void inheritEdits(const EditBaseline& base, const std::vector<TaggedEdit>& own = {});
  // The relay connection of a promoted guest becomes this host's: the room's code, its
  // resume token and the joiners (connection id, claimed) it already holds.
  void adoptRelay(Wire wire, std::string roomCode, std::optional<std::string> resume,
                  const std::vector<std::pair<std::string, bool>>& joiners);
  // ---- Coming back after this device's program ended.
  // This host takes up the party it hosted before: `state` as it was saved, in a new
  // generation, with its own player's id and rejoin secret; every other player stays
  // disconnected until it comes back (host_succession.cpp).
  void takeUpSaved(const std::string& id, PartyState state, const std::string& secret);
  // Takes the relay room back with its code and resume token while the relay still keeps
  // it: true once the relay handed it over with its joiners (host_relay.cpp). The joiners
  // are then asked to say hello again as the players they were, as soon as this host can
  // welcome them with its board: at once in the lobby, else once the game is attached.
  Task<bool> reclaimRoom(std::string room, std::string token);
  // Asks the joiners of a reclaimed room to say hello again now, whether or not a game is
  // attached; nothing when they were asked already.
  void recallJoiners();
  // Forgets `otherHost` and never records that host again: it failed to prove that it
  // hosts this party.
  void refuseOtherHost();
  // Whether this host gives way to another host of its party whose party has `epoch`,
  // whose host entry has `rank` and whose announcements carry `id`. What this host
  // announces is what it compares: of two hosts that see each other exactly one gives way.
  bool givesWayTo(std::int64_t epoch, std::int64_t rank, const std::string& id) const;
  // Tells every player and TV screen that the party moves to `other`, and from now on
  // tells each one admitted after its welcome.
  void _sendMoved(const OtherHost& other);
  // Sends the party state to everybody after a change made from outside the party layer.
  void partyChanged() { _partyChanged(); }
  // False once this session has been destroyed, for those who wait on its behalf.
  Lifetime::Token aliveToken() const { return lifetime_.token(); }
  // The number of the last edit broadcast in this host's generation.
  std::int64_t editNumber() const { return edits_.current(); }

  // Stops hosting quietly because another host takes the party over.
  void _retire();

  // Whether an address is a loopback, link-local or private IPv4 address.
  static bool isLocalNetwork(std::string_view address);

  // One message from an admitted or waiting joiner (the opened text of a sealed frame, or
  // the data of a relay envelope).
  void _onLinkMessage(const std::shared_ptr<Link>& link, std::string_view data);
  // Any link ended.
  void _onLinkClosed(const std::shared_ptr<Link>& link);
  // Sends a message to every admitted link but `except`.
  void _broadcast(std::string_view message, const std::optional<std::string>& except = {});
  void _broadcastPlayers(const std::optional<std::string>& except = {});

  // What the host holds of its links, for the relay and the party layers and for tests.
  const std::vector<std::pair<std::string, std::shared_ptr<Link>>>& links() const { return links_; }
  const std::set<std::string>& tvIds() const { return tvIds_; }
  bool closed() const { return closed_; }

 protected:
  // ---- Hooks of the party layer (the roster, the party state and its messages).
  virtual std::optional<PartyPlayer> _rejoining(const JsonValue& hello) const;
  virtual void _rosterJoin(const std::string& id, const JsonValue& hello, const Link& link);
  virtual void _rosterLeave(const std::string& id);
  virtual void _partyChanged();
  // Tells the relay the order in which its joiners would take over.
  virtual void _sendLine() {}
  // Copies names and colours from the players into the roster.
  void _syncRoster();
  virtual void _partyWelcome(std::string& out, bool spectator) const;
  virtual void _onPartyMessage(const std::shared_ptr<Link>& link, const std::string& sender,
                               const JsonValue& message);

  // ---- Hooks of the relay room: the relay wire, when connected, and its envelopes.
  virtual bool _relayConnected() const { return relay_.has_value(); }
  virtual void _relaySend(std::string_view envelope);
  // Ends the relay connection a little after the end message went out.
  virtual void _closeRelayLater();
  // The relay room's code once the relay has given one.
  virtual std::optional<std::string> _roomCodeKnown() const { return roomCode_; }

  // ---- The relay room (host_relay.cpp).
  Task<void> _startGlobal();
  // None once the room is open, else the text that says why not.
  Task<std::optional<std::string>> _connectRelay();
  // Handles one relay connection's envelopes and its end.
  Task<void> _listenRelay(Wire wire, std::shared_ptr<RelayWait> roomWait,
                          std::function<void(const std::string&)> onRefused);
  void _onRelayFrame(const Wire& wire, const JsonValue& envelope, RelayWait* roomWait,
                     const std::function<void(const std::string&)>& onRefused);
  void _onRelayEnded(const Wire& wire);
  Task<void> _reconnect();
  void _resumed(const Wire& wire, const JsonValue& room);
  void _relayLost();
  bool isRelay(const Wire& wire) const;
  // Forgets the relay connection when it is still `wire`, and closes it.
  Task<void> dropRelay(Wire wire);
  std::shared_ptr<RelayLink> relayLinkOf(const std::string& cid) const;
  void eraseRelayLink(const std::string& cid);

  std::optional<Wire> relay_;
  std::vector<std::pair<std::string, std::shared_ptr<RelayLink>>> relayLinks_;
  std::optional<std::string> roomCode_;
  std::optional<std::string> resumeToken_;
  std::shared_ptr<RelayWait> roomWait_;
  std::shared_ptr<RelayWait> claimWait_;
  std::shared_ptr<RelayWait> ticketWait_;
  std::shared_ptr<RelayWait> claimRunning_;  // the claim under way; others wait for it
  // The joiners of a reclaimed room have not been asked to say hello again yet.
  bool recallPending_ = false;
  // Asks them when this host can welcome them with its board.
  void recallIfReady();

  // ---- Session.
  void _sendEdit(const CellEdit& edit) override;
  void _sendMarker(const std::string& word, ClueMarker marker, bool on, const std::string& by,
                   const std::string& initial) override;
  void _onUnlocked(int key) override;
  void _sendPresence(int cursor, bool across) override;
  // Sends an applied edit to everybody, numbered.
  void _broadcastEdit(const CellEdit& edit, const std::string& by);
  // An edit a guest replays to a host that took over (or came back).
  void _onReplayedEdit(Link& link, const std::string& sender, const JsonValue& message);
  // Applies a player's edit written by `writer` unless it undoes what the party keeps
  // (revealed squares, protected correct ones, the revealed mark only with the answer);
  // a refused edit is answered on `link` with the square as it stands.
  std::optional<CellEdit> _applyPlayerEdit(Link& link, const JsonValue& message,
                                           const std::string& writer);
  // Sends one square as the host has it to one link, unnumbered.
  void _sendSquare(Link& link, int cell);

  // ---- Admission.
  std::optional<std::string> _onHello(const std::shared_ptr<Link>& link, const JsonValue& hello);
  std::optional<std::string> _addPlayer(const std::shared_ptr<Link>& link, const JsonValue& hello,
                                        const std::optional<PartyPlayer>& rejoining);
  std::optional<std::string> _addSpectator(const std::shared_ptr<Link>& link);
  std::string _welcome(const std::string& id, bool spectator = false);
  // "fill", "marks", "pencil", "verified" and "markers" of the board, as welcomes and
  // syncs carry them.
  static void appendBoard(std::string& out, Game& game);
  // Sends everybody the attached game's whole board with the roster ("sync").
  void _syncBoard();
  bool _sendsFile(const std::string& id, const Link* link, bool spectator);
  std::optional<std::string> _blockedFor(const std::string& id, bool spectator);
  void _ask(const std::shared_ptr<Link>& link, const JsonValue& hello);
  void _dropAsking(const Link& link);
  bool _letInBefore(const JsonValue& hello) const;
  std::vector<Clock::time_point> _recentBadCodes(const std::string& address) const;
  void recordBadCode(const std::string& address);
  bool _playingUnchecked();
  std::string _themeJson() const;
  static std::string _notesOf(std::span<const std::uint8_t> bytes);

  // Sends a text over a link, or drops it.
  static void dropConnection(Link& link) { link.close(); }
  std::shared_ptr<Link> linkOf(const std::string& id) const;
  void admitOnRelay(const Link& link);
  void eraseLink(const std::string& id);

  std::set<std::string> fetchers_, gotFile_, noCheck_;
  std::map<std::string, std::vector<Clock::time_point>> badCodes_;
  std::set<std::string> removed_;
  std::set<std::string> letIn_;
  std::map<std::string, std::string> letInBy_;  // player id to the hash it was let in with
  std::set<std::string> tvIds_;
  std::deque<JoinRequest> asking_;
  bool closed_ = false;
  bool infoOpen_ = false;
  std::optional<std::string> intro_;  // the intro object's JSON text
  Clock::time_point lastSent_ = Clock::now();
  EditLedger edits_;
  Lifetime lifetime_;

 private:
  Task<void> startLocal();
  void onSocket(std::shared_ptr<LanSocket> socket, const std::string& address);
  void onDirectData(const std::shared_ptr<DirectLink>& link, const WireMessage& frame);
  void onKeyOffer(const std::shared_ptr<DirectLink>& link, const WireMessage& frame);
  void onInfo(const std::shared_ptr<DirectLink>& link, std::string_view text);
  void onOtherHost(const std::string& address, int port, std::int64_t epoch, std::int64_t rank,
                   const std::string& id);
  // This host's epoch, host rank and announcement id, as it announces them.
  discovery::HostStanding standing() const;
  void onBeat();
  std::string identity() const;
  std::string endMessage() const;
  void stopLocal();
  void closeDirectLinks(const std::vector<std::pair<std::string, std::shared_ptr<Link>>>& admitted);

  bool global_ = false;
  bool lan_ = true;
  std::set<std::string> refusedHosts_;  // "address port epoch" of hosts not followed
  std::string announceId_;
  // The "moved" message once the party has moved to another host.
  std::optional<std::string> moved_;
  std::unique_ptr<HostDiscovery> discovery_;
  LanServer::Bind bind_;
  std::unique_ptr<LanServer> server_;
  // Admitted links in admission order.
  std::vector<std::pair<std::string, std::shared_ptr<Link>>> links_;
  // Every direct link until its socket has closed, admitted or not, so that what was
  // queued on a link that is closing (an end message) still goes out.
  std::vector<std::shared_ptr<DirectLink>> held_;
  unsigned beat_ = 0;
  std::optional<std::pair<std::vector<std::uint8_t>, bool>> playsUnchecked_;
};

}  // namespace quillet
