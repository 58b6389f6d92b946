// HostSession: construction, starting, the LAN server and its direct links.

#include "net/host/host_session.hpp"

#include <gio/gio.h>

#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"
#include "net/party_state/party_json.hpp"
#include "net/wire/joiner_pipe.hpp"
#include "net/wire/party_timing.hpp"
#include "platform/crypto.hpp"
#include "platform/json_in.hpp"

namespace quillet {

namespace {

// The 4-digit join code of a Wi-Fi party: 1000 to 9999 from the secure random source.
std::string randomCode() {
  // Two random bytes give 0 to 65535, and a draw outside the accepted range is thrown away and
  // repeated. The bytes 0x12 0x34 make 4660, which becomes code 5660; 62999 is the last accepted
  // draw and becomes 9999.
  for (;;) {
    std::vector<std::uint8_t> b = crypto::randomBytes(2);
    const unsigned n = (unsigned(b[0]) << 8) | b[1];
    // 63000 = 7 × 9000: values at or above it would favour the first codes.
    if (n < 63000) return std::to_string(1000 + n % 9000);
  }
}

// A key offer's "key" and "n" fit when they are texts of at most this many characters.
constexpr std::size_t maxOfferKey = 200;
constexpr std::size_t maxOfferNonce = 100;

}  // namespace

// ---- Links

void HostSession::DirectLink::send(std::string_view text) {
  // Without agreed keys there is nothing to seal with, so the text is dropped silently. Whatever
  // must go out before that point needs sendPlain.
  if (!channel || !socket->open()) return;
  std::vector<std::uint8_t> frame = channel->seal(text);
  socket->sendBinary(frame);
}

// Carries the key answer and the refusals. A wrong-code refusal goes this way even though the host
// already has a channel, because the joiner's keys do not match it.
void HostSession::DirectLink::sendPlain(std::string_view text) {
  socket->sendText(text);
}

void HostSession::DirectLink::close() {
  socket->close();
}

// ---- Construction

HostSession::HostSession(std::string name, int color, std::vector<std::uint8_t> bytes,
                         std::string puzzleTitle, bool codeRequired)
    : HostSession(std::move(name), color, std::move(bytes), std::move(puzzleTitle), codeRequired,
                  Options{}) {}

HostSession::HostSession(std::string name, int color, std::vector<std::uint8_t> bytes,
                         std::string puzzleTitle, bool codeRequired, Options options)
    : puzBytes(std::move(bytes)),
      title(std::move(puzzleTitle)),
      global_(options.global),
      lan_(options.lan),
      bind_(options.bind) {
  // Must be set before the roster entry below is built, which stores its hash; the secret itself
  // stays out of the roster.
  rejoinSecret = party_state::newRejoinSecret();
  announceId_ = session::randomId();
  discovery_ = options.discovery ? std::move(options.discovery) : HostDiscovery::onLan();
  // A global party needs the code whatever the caller asked for.
  requireCode = global_ ? true : codeRequired;
  // The id comes first because the player list and the roster entry both copy it, and the two must
  // name the same player.
  setMyId(session::randomId(8));
  // Out-of-range colours go to the nearest end: 12 becomes 7 and -3 becomes 0.
  const int colour = std::clamp(color, 0, 7);
  editPlayers().push_back(Player{myId(), name, colour, true, -1, true});

  party.ask = options.askToJoin.value_or(false);
  party.id = party_state::randomPartyId();
  party.mode = global_ ? "online" : "wifi";
  party.phase = puzBytes.empty() ? PartyPhase::lobby : PartyPhase::puzzle;
  PartyPlayer host;
  host.id = myId();
  host.name = name;
  host.color = colour;
  host.rank = 0;
  host.host = true;
  host.secretHash = party_state::secretHash(rejoinSecret);
  host.connected = true;
  host.canServe = lan_ && !global_;
  party.roster.push_back(std::move(host));
  party.team = options.team;
  code = randomCode();
}

HostSession::~HostSession() {
  // Ending the lifetime first makes the tokens held by callbacks and suspended coroutines read as
  // false before anything else is taken down.
  lifetime_.end();
  for (JoinRequest& r : asking_) {
    if (r.timer) g_source_remove(r.timer);
  }
  // The beat timer holds a bare pointer to this session, so it must not outlive it.
  if (beat_) g_source_remove(beat_);
  discovery_->stopAnnouncing();
  discovery_->stopWatching();
  for (auto& link : held_) {
    // Sockets are shared and may live longer than the session, so their handlers, which capture
    // `this`, are cleared here.
    link->socket->onMessage = nullptr;
    link->socket->onClosed = nullptr;
  }
  // A destructor cannot await, so the closing task is left to finish by itself.
  if (relay_) relay_->close().detach();
}

std::chrono::milliseconds HostSession::askWait() {
  return PartyTiming::current().joinAnswer;
}

int HostSession::port() const {
  return server_ ? server_->port() : 0;
}

bool HostSession::isLocalNetwork(std::string_view address) {
  GInetAddress* a = g_inet_address_new_from_string(std::string(address).c_str());
  if (!a) return false;
  bool local = g_inet_address_get_is_loopback(a) || g_inet_address_get_is_link_local(a);
  if (!local && g_inet_address_get_family(a) == G_SOCKET_FAMILY_IPV4) {
    // These bytes are in network order, so b[0] is the first octet. They belong to `a` and must be
    // read before the unref.
    const guint8* b = g_inet_address_to_bytes(a);
    local = b[0] == 10 || (b[0] == 172 && b[1] >= 16 && b[1] <= 31) || (b[0] == 192 && b[1] == 168);
  }
  g_object_unref(a);
  return local;
}

// ---- Starting

Task<void> HostSession::start() {
  // Global wins when both flags are set. With neither set, this completes without starting
  // anything.
  if (global_) {
    co_await _startGlobal();
  } else if (lan_) {
    co_await startLocal();
  }
}

Task<void> HostSession::startLocal() {
  // Taken before the first suspension: the session may be destroyed during an await, and after
  // resuming, this local token must be tested before any member is touched.
  const Lifetime::Token alive = lifetime_.token();
  LanServer::Handlers handlers;
  handlers.allow = [](const std::string& address) { return isLocalNetwork(address); };
  handlers.identity = [this] { return identity(); };
  handlers.onSocket = [this, alive](std::shared_ptr<LanSocket> socket, const std::string& address) {
    if (alive) onSocket(std::move(socket), address);
  };
  // The library reads one byte past the limit, so that the host sees an oversized frame
  // and refuses it itself.
  auto server = std::make_unique<LanServer>(std::move(handlers), session::hostMessageLimit + 1);
  bool bound = false;
  // A failure on the saved port is not reported, because the second attempt with port 0 lets the
  // system pick a free one.
  if (savedPort) {
    try {
      server->listen(bind_, *savedPort);
      bound = true;
    } catch (const WireFailed&) {
    }
  }
  if (!bound) {
    try {
      server->listen(bind_, 0);
    } catch (const WireFailed& e) {
      // The task still completes normally here, so callers have to look at startError. server_
      // stays null and port() keeps returning 0.
      startError = L10n::current().netCouldNotStartHosting(e.what());
      notifyListeners();
      co_return;
    }
  }
  // Stored only once it listens; the roster entry below depends on this, since port() reads
  // server_.
  server_ = std::move(server);
  localAddresses = discovery_->localAddresses();
  party.code = code;
  for (PartyPlayer& p : party.roster) {
    if (!p.host) continue;
    p.port = port();
    p.lan = localAddresses.empty() ? std::nullopt : std::optional(localAddresses.front());
    break;
  }
  beat_ = g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(PartyTiming::current().beat.count()),
      [](gpointer data) -> gboolean {
        static_cast<HostSession*>(data)->onBeat();
        return G_SOURCE_CONTINUE;
      },
      this, nullptr);
  const discovery::HostStanding own = standing();
  // Named first: g++ 12 destroys temporaries inside a co_await expression twice.
  discovery::PartyStamp stamp{party.id, own.epoch, own.rank};
  Task<void> announcing = discovery_->announce(announceId_, std::move(stamp), port());
  co_await announcing;
  // The token is tested before closed_, since closed_ is a member and may be gone. A session that
  // was closed during the announcement does not start watching.
  if (!alive || closed_) co_return;
  PartyWatch::OnOther onOther = [this, alive](const std::string& address, int otherPort,
                                              std::int64_t epoch, std::int64_t rank,
                                              const std::string& id) {
    if (alive) onOtherHost(address, otherPort, epoch, rank, id);
  };
  Task<void> watching = discovery_->watch(party.id, announceId_, std::move(onOther));
  co_await watching;
  if (!alive) co_return;
  notifyListeners();
}

void HostSession::onBeat() {
  // A beat goes out only after a full quiet interval, less a microsecond of tolerance. If the
  // interval were 5000 ms and lastSent_ was set 1 ms after a tick, the next tick would see 4999 ms
  // and skip, so the silence can last almost two intervals.
  const auto quiet = Clock::now() - lastSent_;
  if (quiet >= PartyTiming::current().beat - std::chrono::microseconds(1)) {
    _broadcast(R"({"t":"beat"})");
  }
}

discovery::HostStanding HostSession::standing() const {
  const PartyPlayer* host = party.host();
  // A party without a host entry counts as rank 0.
  return {party.epoch, host ? host->rank : 0, announceId_};
}

bool HostSession::givesWayTo(std::int64_t epoch, std::int64_t rank, const std::string& id) const {
  return discovery::givesWay(standing(), {epoch, rank, id});
}

void HostSession::onOtherHost(const std::string& address, int otherPort, std::int64_t epoch,
                              std::int64_t rank, const std::string& id) {
  // The first host recorded stays until refuseOtherHost clears it; later announcements are ignored
  // meanwhile.
  if (otherHost || closed_) return;
  // Rank and id are not part of this key, so a refused host is considered again once it announces
  // another epoch or port.
  if (refusedHosts_.contains(address + " " + std::to_string(otherPort) + " " +
                             std::to_string(epoch))) {
    return;
  }
  if (givesWayTo(epoch, rank, id)) {
    otherHost = OtherHost{address, epoch, otherPort, rank, id};
    notifyListeners();
  }
}

void HostSession::refuseOtherHost() {
  if (!otherHost) return;
  // A flood of made-up hosts keeps no more than a few of them.
  if (refusedHosts_.size() >= 64) refusedHosts_.erase(refusedHosts_.begin());
  // The text must be built exactly as in onOtherHost, or the refusal would not be recognised. The
  // set is sorted by text, so the entry dropped when it is full is the first in that order, not
  // the oldest, and that host can be recorded again.
  refusedHosts_.insert(otherHost->address + " " + std::to_string(otherHost->port) + " " +
                       std::to_string(otherHost->epoch));
  otherHost.reset();
  notifyListeners();
}

std::string HostSession::identity() const {
  return R"({"app":"quillet","v":4,"code":false})";
}

// ---- Direct links

void HostSession::onSocket(std::shared_ptr<LanSocket> socket, const std::string& address) {
  auto link = std::make_shared<DirectLink>(socket);
  link->address = address;
  held_.push_back(link);
  const Lifetime::Token alive = lifetime_.token();
  // The link owns the socket and the socket owns its handlers, so a strong pointer in them would
  // form a cycle and keep both alive.
  std::weak_ptr<DirectLink> weak = link;
  socket->onMessage = [this, alive, weak](const WireMessage& frame) {
    std::shared_ptr<DirectLink> held = weak.lock();
    if (alive && held) onDirectData(held, frame);
  };
  socket->onClosed = [this, alive, weak] {
    std::shared_ptr<DirectLink> held = weak.lock();
    if (!alive || !held) return;
    // held_ may have the last lasting reference; the local `held` keeps the link alive through the
    // call that follows.
    std::erase(held_, held);
    _onLinkClosed(held);
  };
}

void HostSession::onDirectData(const std::shared_ptr<DirectLink>& link, const WireMessage& frame) {
  // Until keys are agreed, a frame is taken as a key offer. Afterwards only sealed binary frames
  // are accepted, and one of exactly the limit still passes.
  if (!link->channel) {
    onKeyOffer(link, frame);
    return;
  }
  if (!frame.binary || frame.data.size() > session::hostMessageLimit) {
    link->close();
    return;
  }
  std::string text;
  try {
    text = link->channel->open(
        std::span(reinterpret_cast<const std::uint8_t*>(frame.data.data()), frame.data.size()));
  } catch (const SealError&) {
    // A wrong code yields different keys, so it first shows when a frame fails to open. That
    // counts as a bad code only on a link keyed with the code and not yet admitted; other failures
    // just close the link.
    if (!link->playerId && link->withCode) {
      recordBadCode(link->address);
      link->sendPlain(session::refused("wrongCode"));
    }
    link->close();
    return;
  }
  if (link->purpose == "info") {
    onInfo(link, text);
  } else {
    _onLinkMessage(link, text);
  }
}

void HostSession::onKeyOffer(const std::shared_ptr<DirectLink>& link, const WireMessage& frame) {
  if (frame.data.size() > session::hostMessageLimit) {
    link->close();
    return;
  }
  std::optional<JsonDocument> doc = wire::decode(frame);
  const JsonValue hello = doc ? doc->root() : JsonValue();
  const JsonValue t = hello["t"];
  if (!doc || !t.isString() || t.str() != "hello") {
    link->close();
    return;
  }
  // A missing or out-of-range version becomes 0 and is answered with "joinerOutOfDate", while 7,
  // if unsupported, gets "hostOutOfDate".
  const std::int64_t v = party_json::intIn(hello["v"], 0, 65536).value_or(0);
  if (v != session::protocolVersion) {
    link->sendPlain(session::versionRefusal(v >= 5 ? "hostOutOfDate" : "joinerOutOfDate"));
    link->close();
    return;
  }
  const JsonValue purposeValue = hello["for"];
  // Any value but "info" is treated as a join, so an unknown purpose still meets the code and the
  // wrong-code limit.
  const std::string purpose =
      purposeValue.isString() && purposeValue.str() == "info" ? "info" : "join";
  // Checked before any key work. With five recent wrong codes from an address, its next join is
  // refused, while info requests still get through.
  if (purpose == "join" && _recentBadCodes(link->address).size() >= maxBadCodes) {
    link->sendPlain(session::refused("tooManyWrongCodes"));
    link->close();
    return;
  }
  const JsonValue key = hello["key"];
  const JsonValue nonce = hello["n"];
  if (!key.isString() || key.str().size() > maxOfferKey || !nonce.isString() ||
      nonce.str().size() > maxOfferNonce) {
    link->close();
    return;
  }
  KeyOffer offer;
  // Both fields must be set by the time the next frame arrives: onDirectData uses them to choose
  // the handler and to judge a failed opening.
  link->purpose = purpose;
  link->withCode = purpose == "join" && requireCode;
  try {
    link->channel = offer.agree(false, link->withCode ? code : "", key.str(), nonce.str(), purpose);
  } catch (const KeyOfferError&) {
    link->close();
    return;
  }
  // Sent unsealed because the joiner needs this key and nonce to derive its own side of the
  // channel.
  std::string answer = "{";
  party_json::str(answer, "t", "key");
  party_json::num(answer, "v", session::protocolVersion);
  party_json::str(answer, "key", offer.publicKey());
  party_json::str(answer, "n", offer.nonce());
  party_json::flag(answer, "code", link->withCode);
  answer.push_back('}');
  link->sendPlain(answer);
}

void HostSession::onInfo(const std::shared_ptr<DirectLink>& link, std::string_view text) {
  std::optional<JsonDocument> doc = wire::decode(WireMessage{false, std::string(text)});
  const JsonValue t = doc ? doc->root()["t"] : JsonValue();
  if (t.isString() && t.str() == "info") {
    // Without a host among the players, the answer carries an empty name and colour 0.
    const Player* host = nullptr;
    for (const Player& p : players()) {
      if (p.host) {
        host = &p;
        break;
      }
    }
    std::string answer = "{";
    party_json::str(answer, "t", "info");
    party_json::str(answer, "app", "quillet");
    // The puzzle's title only: whoever asks gets no party name, which the lists of games
    // nearby show in full even where names are hidden.
    party_json::str(answer, "title", title);
    party_json::str(answer, "host", host ? host->name : "");
    party_json::num(answer, "color", host ? host->color : 0);
    party_json::num(answer, "players", static_cast<std::int64_t>(players().size()));
    party_json::flag(answer, "code", requireCode);
    answer.push_back('}');
    link->send(answer);
  }
  // An info link serves one request: it closes after the answer, and also when the text was not a
  // valid request.
  link->close();
}

// ---- Stopping the LAN side

void HostSession::stopLocal() {
  // Also makes onOtherHost ignore further hosts and keeps a startLocal still awaiting its
  // announcement from starting the watch.
  closed_ = true;
  discovery_->stopWatching();
  if (beat_) g_source_remove(beat_);
  // Zeroed so that the destructor does not remove the same timer source a second time.
  beat_ = 0;
}

}  // namespace quillet
