// HostSession: the relay room. Opening it, the relay's envelopes, reconnecting and
// resuming after a lost connection, taking over an earlier host's TV room, and claiming
// TVs and asking for TV tickets.

#include <glib.h>

#include <algorithm>
#include <cctype>

#include "game/model/game.hpp"
#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"
#include "l10n/message_codes.hpp"
#include "net/host/host_session.hpp"
#include "net/party_state/party_json.hpp"
#include "net/wire/joiner_pipe.hpp"
#include "net/wire/party_timing.hpp"
#include "platform/json_in.hpp"
#include "platform/user_message.hpp"
#include "puzzle/clean_text.hpp"

namespace quillet {

// An answer that the relay gives later and that several coroutines may await, each with
// its own time limit: a room opening, a claim, a ticket.
class RelayWait {
 public:
  // Goes from false to true once and never back; `ok` and `text` mean something only after that.
  bool settled = false;
  bool ok = false;
  std::string text;  // what came (an envelope, a ticket) or why it failed

  // Only the first call counts, so a connection that ends after the room was granted can't turn
  // that success into a failure. The list is emptied before the loop, and waiters go through
  // `resumeWhenIdle` instead of being resumed directly in the middle of the caller's work.
  void settle(bool isOk, std::string value) {
    if (settled) return;
    settled = true;
    ok = isOk;
    text = std::move(value);
    for (const std::shared_ptr<Waiter>& waiter : std::exchange(waiters_, {})) {
      // Removing the source also frees its `Due` through the destroy notify. A timer of 0 has
      // already fired or been removed and must not be removed again.
      if (waiter->timer) g_source_remove(waiter->timer);
      waiter->timer = 0;
      detail::resumeWhenIdle(waiter->handle);
    }
  }

  // One suspended coroutine. `timer` is the GLib source id of its time limit, 0 when none is
  // pending.
  struct Waiter {
    std::coroutine_handle<> handle;
    guint timer = 0;
  };

  // Awaitable: true once settled, false when `limit` passed first.
  struct Within {
    // Shared, so the result is still there to read after resuming, even if the session has let go
    // of its own pointer.
    std::shared_ptr<RelayWait> wait;
    std::chrono::milliseconds limit;
    bool await_ready() const noexcept { return wait->settled; }
    void await_suspend(std::coroutine_handle<> handle) {
      auto waiter = std::make_shared<Waiter>();
      waiter->handle = handle;
      wait->waiters_.push_back(waiter);
      struct Due {
        std::weak_ptr<RelayWait> wait;
        std::shared_ptr<Waiter> waiter;
      };
      // A negative limit cast to `guint` would turn into a very long one, so the limit is raised
      // to at least 1 ms.
      waiter->timer = g_timeout_add_full(
          G_PRIORITY_DEFAULT, static_cast<guint>(std::max<long long>(limit.count(), 1)),
          [](gpointer data) -> gboolean {
            auto* due = static_cast<Due*>(data);
            // The timer is zeroed and the waiter taken off the list before the coroutine resumes.
            // Otherwise a `settle` called by the resumed code would try to remove the running
            // source and resume the same handle a second time.
            due->waiter->timer = 0;
            if (std::shared_ptr<RelayWait> w = due->wait.lock())
              std::erase(w->waiters_, due->waiter);
            due->waiter->handle.resume();
            return G_SOURCE_REMOVE;
          },
          new Due{wait, waiter}, [](gpointer data) { delete static_cast<Due*>(data); });
    }
    bool await_resume() const noexcept { return wait->settled; }
  };

  static Within within(std::shared_ptr<RelayWait> wait, std::chrono::milliseconds limit) {
    return Within{std::move(wait), limit};
  }

 private:
  std::vector<std::shared_ptr<Waiter>> waiters_;
};

namespace {

// A relay envelope carries a joiner's message of up to 65,536 characters, each of which
// may take six bytes once escaped.
constexpr std::size_t relayFrameLimit = 6 * session::hostMessageLimit + 4096;
// Limits on text from the relay: a longer room code is ignored, a longer `who` gives way to the
// connection id, and a reason goes through `cleanText` with its limit.
constexpr std::size_t maxRoomCode = 16;
constexpr std::size_t maxWho = 32;
constexpr std::size_t maxReason = 200;
// Leaves messages that are already queued some time to go out before the connection closes.
constexpr std::chrono::seconds closeAfterEnd{3};

bool isLowerHex(std::string_view text, std::size_t length) {
  return text.size() == length && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

// ^[A-HJKMNP-Z2-9]{6}$
bool isTvRoom(std::string_view text) {
  return text.size() == 6 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= 'A' && c <= 'Z' && c != 'I' && c != 'L' && c != 'O') ||
                  (c >= '2' && c <= '9');
         });
}

// Upper-cased, with every character other than A-Z and 0-9 removed.
std::string codeForRelay(std::string_view typed) {
  std::string out;
  for (char c : typed) {
    // `toupper` is undefined for negative values, which a plain `char` may hold, hence the cast.
    // Typed `ab-3 k` comes out as `AB3K`.
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if ((upper >= 'A' && upper <= 'Z') || (upper >= '0' && upper <= '9')) out.push_back(upper);
  }
  return out;
}

// Only the relay's text is cleaned; the fallback is used as it is. An empty string still counts as
// a reason.
std::string reasonOr(const JsonValue& reason, const std::string& fallback) {
  return reason.isString() ? puz::cleanText(reason.str(), maxReason) : fallback;
}

// Builds a frame with `t` and at most one more field: type `claim`, field `code` and value `AB3K`
// give `{"t":"claim","code":"AB3K"}`. An empty `field` leaves the second one out; an empty `value`
// doesn't.
std::string envelope(std::string_view type, std::string_view field = {},
                     std::string_view value = {}) {
  std::string out = "{";
  party_json::str(out, "t", type);
  if (!field.empty()) party_json::str(out, field, value);
  out.push_back('}');
  return out;
}

Wire::Options relayOptions() {
  Wire::Options options;
  options.maxIncoming = relayFrameLimit;
  options.connectLimit = PartyTiming::current().connect;
  return options;
}

// Callers that resume a room append `&resume=<room>.<token>`, so the query must already have begun
// here.
std::string hostPath() {
  return session::relayUrl() + "/host?v=" + std::to_string(session::protocolVersion);
}

// Holds its own copy of `wire` and touches nothing of the session, so it can run on after the
// session is gone.
Task<void> closeLater(Wire wire, std::chrono::milliseconds after) {
  co_await delay(after);
  Task<void> closing = wire.close();
  co_await closing;
}

}  // namespace

// ---- Relay links

void HostSession::RelayLink::send(std::string_view text) {
  // All joiners share one connection, so the envelope names the receiver by `cid`. The text goes
  // into `data` as a JSON string, not as nested JSON, the same shape in which `from` frames
  // arrive.
  std::string out = "{";
  party_json::str(out, "t", "to");
  party_json::str(out, "cid", cid);
  party_json::str(out, "data", text);
  out.push_back('}');
  wire.add(out);
}

// Sends a `kick` for this joiner instead of closing `wire`, which would cut off the others too.
// The link isn't taken out of `relayLinks_` here.
void HostSession::RelayLink::close() {
  wire.add(envelope("kick", "cid", cid));
}

bool HostSession::isConnectionId(std::string_view cid) {
  return session::isPlayerId(cid);
}

// The shared pointer lets a caller go on using the link after `eraseRelayLink`, as the `close`
// branch of `_onRelayFrame` does.
std::shared_ptr<HostSession::RelayLink> HostSession::relayLinkOf(const std::string& cid) const {
  for (const auto& [key, link] : relayLinks_) {
    if (key == cid) return link;
  }
  return nullptr;
}

// Doesn't call `_onLinkClosed`; a caller whose joiner has really gone must do that itself.
void HostSession::eraseRelayLink(const std::string& cid) {
  std::erase_if(relayLinks_, [&](const auto& entry) { return entry.first == cid; });
}

// Copies of a `Wire` stand for the same connection when they share a stream. This tells events of
// the current connection from late ones of a connection that was replaced.
bool HostSession::isRelay(const Wire& wire) const {
  return relay_ && relay_->sharedStream() == wire.sharedStream();
}

// Without a relay the text is dropped.
void HostSession::_relaySend(std::string_view text) {
  if (relay_) relay_->add(text);
}

// Forgets the links at once and without `_onLinkClosed`, while `relay_` stays set.
void HostSession::_closeRelayLater() {
  relayLinks_.clear();
  if (relay_) closeLater(*relay_, closeAfterEnd).detach();
}

// `relay_` is reset before closing, so that `_onRelayEnded` no longer recognises this connection
// and starts no reconnect for it. If `relay_` already holds a newer connection, that one is left
// alone. No member is touched after the await.
Task<void> HostSession::dropRelay(Wire wire) {
  if (isRelay(wire)) relay_.reset();
  Task<void> closing = wire.close();
  co_await closing;
}

// ---- Opening the room

Task<void> HostSession::_startGlobal() {
  // The session may be destroyed while a coroutine is suspended, so the token is taken first and
  // checked after an await, before members are used again.
  const Lifetime::Token alive = lifetime_.token();
  Task<std::optional<std::string>> connecting = _connectRelay();
  std::optional<std::string> error = co_await connecting;
  if (!alive) co_return;
  if (error) startError = *error;
  notifyListeners();
}

// Returns the error text to show, or nothing on success. It also returns nothing when the session
// has gone meanwhile, so callers must check their own token as well.
Task<std::optional<std::string>> HostSession::_connectRelay() {
  const Lifetime::Token alive = lifetime_.token();
  std::optional<Wire> wire;
  try {
    Task<Wire> connecting = Wire::connect(hostPath(), relayOptions());
    wire.emplace(co_await connecting);
  } catch (const WireFailed&) {
    co_return L10n::current().netServerUnreachable();
  }
  if (!alive) {
    // Nothing else holds this connection yet, so it has to be closed here.
    wire->close().detach();
    co_return std::nullopt;
  }
  // Must be set before the listener starts: `_onRelayEnded` ignores a connection that isn't the
  // one in `relay_`.
  relay_ = *wire;
  auto roomWait = std::make_shared<RelayWait>();
  // Shared with the listener's callback, which lives on after this coroutine has returned.
  auto refusal = std::make_shared<std::optional<std::string>>();
  _listenRelay(*wire, roomWait, [refusal](const std::string& text) { *refusal = text; }).detach();
  const bool came = co_await RelayWait::within(roomWait, PartyTiming::current().firstAnswer);
  if (!alive) co_return std::nullopt;
  // `came` says only that an answer arrived in time; `ok` says whether it was a room. A refusal,
  // an ended connection and a timeout all go on to the cleanup below.
  if (came && roomWait->ok) co_return std::nullopt;
  Task<void> dropping = dropRelay(*wire);
  co_await dropping;
  // The relay's own reason wins over the general text.
  if (*refusal) co_return **refusal;
  co_return L10n::current().netServerNoRoom();
}

// ---- The relay's envelopes

Task<void> HostSession::_listenRelay(Wire wire, std::shared_ptr<RelayWait> roomWait,
                                     std::function<void(const std::string&)> onRefused) {
  const Lifetime::Token alive = lifetime_.token();
  // Held here so that the stream outlives each suspension. Frames that don't decode are skipped
  // and reading goes on.
  std::shared_ptr<MessageStream> stream = wire.sharedStream();
  for (;;) {
    std::optional<WireMessage> frame = co_await stream->next();
    if (!alive) co_return;
    if (!frame) break;
    std::optional<JsonDocument> doc = wire::decode(*frame);
    if (!doc) continue;
    _onRelayFrame(wire, doc->root(), roomWait.get(), onRefused);
    // Handling a frame can run code that ends the session, so the token is checked again.
    if (!alive) co_return;
  }
  // Without effect if the room was granted. Otherwise it ends the opener's wait now rather than at
  // its time limit.
  if (roomWait) roomWait->settle(false, "");
  _onRelayEnded(wire);
}

// Acts on one envelope according to its `t`; an unknown or non-string type has no effect. `room`
// and `refused` settle the opener's wait, `claim` and `tvticket` settle the waits of `claimTv` and
// `tvTicket`, and the others concern single joiners.
void HostSession::_onRelayFrame(const Wire& wire, const JsonValue& frame, RelayWait* roomWait,
                                const std::function<void(const std::string&)>& onRefused) {
  const JsonValue t = frame["t"];
  const std::string_view type = t.isString() ? t.str() : std::string_view();
  if (type == "room") {
    const JsonValue roomCode = frame["code"];
    // An unusable code leaves the earlier one in place. In a global party the relay's code becomes
    // the party's own.
    if (roomCode.isString() && roomCode.str().size() <= maxRoomCode) {
      roomCode_ = std::string(roomCode.str());
      if (global_) {
        code = *roomCode_;
        party.code = code;
      }
    }
    const JsonValue resume = frame["resume"];
    // A malformed token leaves the earlier one in place.
    if (resume.isString() && isLowerHex(resume.str(), 24)) resumeToken_ = std::string(resume.str());
    const bool resumed = frame["resumed"].isTrue();
    const JsonValue joiners = frame["joiners"];
    // An id that already has a link keeps it, and with it what is known about the joiner;
    // `_resumed` later gives it the new connection. Other ids get a new link, as after a restart,
    // when the list starts empty.
    if (resumed && joiners.isArray()) {
      const JsonValue claimed = frame["claimed"];
      auto isClaimed = [&](std::string_view cid) {
        for (std::size_t i = 0; i < claimed.size(); ++i) {
          if (claimed.at(i).isString() && claimed.at(i).str() == cid) return true;
        }
        return false;
      };
      for (std::size_t i = 0; i < joiners.size(); ++i) {
        const JsonValue cid = joiners.at(i);
        if (!cid.isString() || !isConnectionId(cid.str())) continue;
        const std::string id(cid.str());
        std::shared_ptr<RelayLink> link = relayLinkOf(id);
        if (!link) {
          link = std::make_shared<RelayLink>(wire, id, false);
          link->address = id;
          relayLinks_.emplace_back(id, link);
        }
        // Only ever set here: a link known as claimed stays so even if the list leaves it out.
        if (isClaimed(id)) link->isClaimed = true;
      }
    }
    // A party that isn't global uses the room for its TVs. Code and token are kept in the party,
    // where `takeOverTvRoom` looks for them.
    if (!global_ && roomCode_) {
      party.tv.roomCode = roomCode_;
      party.tv.roomResume = resumeToken_;
      if (!resumed) {
        const Lifetime::Token alive = lifetime_.token();
        // Posted to the loop so that it runs after this frame has been dealt with, and checked
        // again there because the session may have closed by then.
        detail::postToLoop([this, alive] {
          if (alive && !closed_) _partyChanged();
        });
      }
    }
    // The answer is passed on as JSON text. `resumed` must come first, because `reclaimRoom` and
    // `takeOverTvRoom` test for the prefix `{"resumed":true`. With two valid ids a and b the text
    // is `{"resumed":true,"joiners":["a","b"]}`; the closing brace is taken off and put back to
    // fit the list in.
    if (roomWait) {
      std::string text = "{";
      party_json::flag(text, "resumed", resumed);
      text.push_back('}');
      // The joiners of a resumed room, for the step that moves the links over.
      if (resumed && joiners.isArray()) {
        text.pop_back();
        party_json::key(text, "joiners");
        text.push_back('[');
        bool first = true;
        for (std::size_t i = 0; i < joiners.size(); ++i) {
          if (!joiners.at(i).isString() || !isConnectionId(joiners.at(i).str())) continue;
          if (!first) text.push_back(',');
          first = false;
          json_write::appendJsonString(text, joiners.at(i).str());
        }
        text += "]}";
      }
      roomWait->settle(true, std::move(text));
    }
    notifyListeners();
  } else if (type == "refused") {
    // Without the token, the end of this connection leads to `_relayLost` and not to another
    // attempt to resume.
    if (frame["moved"].isTrue()) {
      movedAway = true;
      resumeToken_.reset();
    }
    // The reason is stored before the wait settles, so the opener finds it on waking.
    if (onRefused) onRefused(reasonOr(frame["reason"], L10n::current().netServerRefused()));
    if (roomWait) roomWait->settle(false, "");
  } else if (type == "open") {
    const JsonValue cid = frame["cid"];
    if (!cid.isString() || !isConnectionId(cid.str())) return;
    const std::string id(cid.str());
    auto link = std::make_shared<RelayLink>(wire, id, frame["claimed"].isTrue());
    const JsonValue who = frame["who"];
    link->address = who.isString() && who.str().size() <= maxWho ? std::string(who.str()) : id;
    // A second `open` with the same id replaces the link, so the list holds one link per id.
    // `_onLinkClosed` isn't called for the old one.
    eraseRelayLink(id);
    relayLinks_.emplace_back(id, std::move(link));
  } else if (type == "from") {
    const JsonValue cid = frame["cid"];
    const JsonValue data = frame["data"];
    if (!cid.isString() || !data.isString()) return;
    // A message from an id without a link is dropped.
    if (std::shared_ptr<RelayLink> link = relayLinkOf(std::string(cid.str()))) {
      _onLinkMessage(link, data.str());
    }
  } else if (type == "close") {
    const JsonValue cid = frame["cid"];
    if (!cid.isString()) return;
    const std::string id(cid.str());
    if (std::shared_ptr<RelayLink> link = relayLinkOf(id)) {
      // Taken off the list first, so that `_onLinkClosed` already sees the session without this
      // link; the local pointer keeps it alive.
      eraseRelayLink(id);
      _onLinkClosed(link);
    }
  } else if (type == "claim") {
    // Taken out before it is settled, so that one answer serves one claim. An answer that no claim
    // waits for is ignored.
    std::shared_ptr<RelayWait> wait = std::exchange(claimWait_, nullptr);
    if (!wait || wait->settled) return;
    if (frame["ok"].isTrue()) {
      wait->settle(true, "");
    } else {
      wait->settle(false, reasonOr(frame["reason"], L10n::current().tvCouldNotAdd()));
    }
  } else if (type == "tvticket") {
    std::shared_ptr<RelayWait> wait = std::exchange(ticketWait_, nullptr);
    if (!wait || wait->settled) return;
    const JsonValue room = frame["room"];
    const JsonValue ticket = frame["ticket"];
    // An `ok` answer whose room or ticket is malformed counts as a failure.
    if (frame["ok"].isTrue() && room.isString() && isTvRoom(room.str()) && ticket.isString() &&
        isLowerHex(ticket.str(), 24)) {
      // Joined by a space, which neither part can contain after the checks above; `tvTicket`
      // splits there.
      wait->settle(true, std::string(room.str()) + " " + std::string(ticket.str()));
    } else {
      wait->settle(false, reasonOr(frame["reason"], L10n::current().tvCouldNotAdd()));
    }
  }
}

void HostSession::_onRelayEnded(const Wire& wire) {
  // The end of a connection that was dropped or replaced needs no action.
  if (closed_ || !isRelay(wire)) return;
  // While reconnecting, each attempt's own wait sees its connection end.
  if (reconnecting) return;
  // Resuming needs both the token and the code; without either the room can't be asked for again.
  if (!resumeToken_ || !roomCode_) {
    _relayLost();
  } else {
    _reconnect().detach();
  }
}

// ---- Losing and resuming the room

Task<void> HostSession::_reconnect() {
  const Lifetime::Token alive = lifetime_.token();
  const PartyTiming& timing = PartyTiming::current();
  reconnecting = true;
  notifyListeners();
  const Clock::time_point deadline = Clock::now() + timing.reconnect;
  // The pause doubles up to `reconnectStep`, and there is one before the first attempt too. If the
  // step were 8 s, the pauses would be 1, 2, 4, 8, 8 s and so on.
  std::chrono::milliseconds wait = timing.reconnectStep / 8;
  // The deadline is checked only before a pause, so the last attempt may begin and end after it.
  while (!closed_ && Clock::now() < deadline) {
    co_await delay(wait);
    if (!alive || closed_) co_return;
    wait = std::min(wait * 2, timing.reconnectStep);
    // Both are dereferenced below, and a frame handled during an await can clear the token.
    if (!roomCode_ || !resumeToken_) break;
    std::optional<Wire> wire;
    try {
      Task<Wire> connecting =
          Wire::connect(hostPath() + "&resume=" + *roomCode_ + "." + *resumeToken_, relayOptions());
      wire.emplace(co_await connecting);
    } catch (const WireFailed&) {
      if (!alive) co_return;
      continue;
    }
    if (!alive) {
      wire->close().detach();
      co_return;
    }
    relay_ = *wire;
    auto roomWait = std::make_shared<RelayWait>();
    auto refused = std::make_shared<bool>(false);
    _listenRelay(*wire, roomWait, [refused](const std::string&) { *refused = true; }).detach();
    const bool came = co_await RelayWait::within(roomWait, timing.firstAnswer);
    if (!alive) co_return;
    if (came && roomWait->ok && !closed_) {
      // Being given a room isn't enough: unless it is the old one resumed, the attempt counts as
      // failed and the connection is dropped.
      std::optional<JsonDocument> room = JsonDocument::parse(roomWait->text, roomWait->text.size());
      if (room && room->root()["resumed"].isTrue()) {
        _resumed(*wire, room->root());
        co_return;
      }
    }
    Task<void> dropping = dropRelay(*wire);
    co_await dropping;
    if (!alive) co_return;
    // A refusal is final, while a timeout or a failed connection leads to another attempt.
    if (*refused) break;
  }
  // Cleared before `_relayLost`, so that the listeners it notifies no longer see a reconnect under
  // way.
  reconnecting = false;
  if (!closed_) _relayLost();
}

// Moves the kept links to the new connection and closes those whose joiners left meanwhile: with
// links a, b and c and joiners a and c, b is closed.
void HostSession::_resumed(const Wire& wire, const JsonValue& room) {
  std::set<std::string> live;
  const JsonValue joiners = room["joiners"];
  for (std::size_t i = 0; i < joiners.size(); ++i) {
    if (joiners.at(i).isString()) live.emplace(joiners.at(i).str());
  }
  // Goes over a copy, because `eraseRelayLink` changes the list during the loop. The new
  // connection is set even on a link about to be closed, so nothing still points to the old one.
  for (const auto& [cid, link] : std::vector(relayLinks_)) {
    link->wire = wire;
    if (live.contains(cid)) continue;
    eraseRelayLink(cid);
    _onLinkClosed(link);
  }
  // From here on `_onRelayEnded` reacts again when the connection ends.
  reconnecting = false;
  _syncBoard();
  notifyListeners();
}

void HostSession::_relayLost() {
  // A party that isn't global gives up only its relay side, and with `relay_` and the code reset
  // the next `castCode` opens a new room. A global party gets an end text, unless it already has
  // one.
  if (!global_) {
    // The list is emptied before the first `_onLinkClosed`, so those calls don't see links that
    // are about to close as well.
    for (const auto& [cid, link] : std::exchange(relayLinks_, {})) _onLinkClosed(link);
    relay_.reset();
    roomCode_.reset();
    resumeToken_.reset();
  } else if (!endText()) {
    setEndText(L10n::current().netServerLost());
  }
  notifyListeners();
}

// ---- Taking the room back after a restart

Task<bool> HostSession::reclaimRoom(std::string room, std::string token) {
  // Works from the room and token passed in, as the session's own are filled only by the `room`
  // frame that answers. An existing connection is never replaced.
  if (!global_ || relay_ || closed_) co_return false;
  const Lifetime::Token alive = lifetime_.token();
  std::optional<Wire> wire;
  try {
    Task<Wire> connecting =
        Wire::connect(hostPath() + "&resume=" + room + "." + token, relayOptions());
    wire.emplace(co_await connecting);
  } catch (const WireFailed&) {
    co_return false;
  }
  if (!alive) {
    wire->close().detach();
    co_return false;
  }
  relay_ = *wire;
  auto roomWait = std::make_shared<RelayWait>();
  _listenRelay(*wire, roomWait, nullptr).detach();
  const bool came = co_await RelayWait::within(roomWait, PartyTiming::current().firstAnswer);
  if (!alive) co_return false;
  if (came && roomWait->ok && roomWait->text.starts_with(R"({"resumed":true)") && roomCode_ &&
      resumeToken_ && !closed_) {
    // Only noted here, since the party may not be ready for its joiners yet; `recallIfReady` acts
    // at once or leaves the flag for a later call.
    recallPending_ = true;
    recallIfReady();
    notifyListeners();
    co_return true;
  }
  Task<void> dropping = dropRelay(*wire);
  co_await dropping;
  co_return false;
}

// May be called at any time: it does nothing unless a recall is pending and the party is in the
// lobby or `attached()`.
void HostSession::recallIfReady() {
  if (recallPending_ && (party.phase == PartyPhase::lobby || attached())) recallJoiners();
}

void HostSession::recallJoiners() {
  if (!recallPending_) return;
  // Cleared before sending, so that one reclaimed room leads to one recall.
  recallPending_ = false;
  // The relay kept the joiners' connections, but who each of them is went with the old
  // program: each says hello again with its rejoin id and secret, as after a handover, and
  // replays what it typed meanwhile once it is welcomed. Claimed TVs are left alone, as a
  // handover leaves them.
  for (const auto& [cid, link] : std::vector(relayLinks_)) {
    // A link with a `playerId` already belongs to a known player and needn't say hello again.
    if (!link->isClaimed && !link->playerId) link->send(envelope("newhost"));
  }
}

// ---- Codes, claims and tickets

Task<std::string> HostSession::castCode() {
  // With a room open this answers at once. Otherwise callers share one opening through
  // `roomWait_`, so that two calls at the same time don't open two rooms.
  if (relay_ && roomCode_) co_return *roomCode_;
  const Lifetime::Token alive = lifetime_.token();
  if (!roomWait_) {
    auto opening = std::make_shared<RelayWait>();
    roomWait_ = opening;
    // Runs apart from the caller that began it, since others may be waiting too. `roomWait_` is
    // cleared first, so that a call after a failure begins a new opening. The wait is settled even
    // when the session is gone, or the loop below would never end.
    quillet::detach(_connectRelay(), [this, alive, opening](std::optional<std::string> error) {
      if (alive && roomWait_ == opening) roomWait_.reset();
      opening->settle(!error, error.value_or(""));
    });
  }
  // A copy of its own, because the callback resets the member before the waiters go on.
  std::shared_ptr<RelayWait> opening = roomWait_;
  const PartyTiming& timing = PartyTiming::current();
  // The opening ends by itself within its connect and answer limits.
  while (!co_await RelayWait::within(opening, timing.connect + timing.firstAnswer)) {
  }
  if (!opening->ok) throw UserMessage(opening->text);
  if (!alive || !roomCode_) throw UserMessage(msg::netServerNoRoom());
  co_return *roomCode_;
}

// Returns nothing when the TV was claimed, otherwise the text to show; a failure to open the room
// is returned as well and not thrown.
Task<std::optional<std::string>> HostSession::claimTv(std::string screenCode) {
  const Lifetime::Token alive = lifetime_.token();
  // One claim at a time: the relay's answer names no claim, so a second claim sent before
  // the first was answered would take the first one's answer.
  while (std::shared_ptr<RelayWait> running = claimRunning_) {
    // Checked in a loop because several waiting claims may wake together: the first takes the
    // slot, and the others then find its `claimRunning_` and wait again.
    co_await RelayWait::within(running, PartyTiming::current().connect);
    if (!alive) co_return L10n::current().netServerNoAnswer();
  }
  // Covers the whole claim, including the opening of the room, while `claimWait_` below covers
  // only the relay's answer.
  auto mine = std::make_shared<RelayWait>();
  claimRunning_ = mine;
  std::optional<std::string> result;
  try {
    Task<std::string> opening = castCode();
    co_await opening;
  } catch (const std::exception& e) {
    // Caught so that the slot is still released below; otherwise later claims would go on waiting
    // for this one.
    result = e.what();
  }
  if (!alive) co_return L10n::current().netServerNoAnswer();
  if (!result && !relay_) result = L10n::current().netServerUnreachable();
  if (!result) {
    auto wait = std::make_shared<RelayWait>();
    // Registered before the request is sent, so that the answer finds it.
    claimWait_ = wait;
    relay_->add(envelope("claim", "code", codeForRelay(screenCode)));
    const bool came = co_await RelayWait::within(wait, PartyTiming::current().firstAnswer);
    if (!alive) co_return L10n::current().netServerNoAnswer();
    if (!came) {
      if (claimWait_ == wait) claimWait_.reset();
      result = L10n::current().netServerNoAnswer();
    } else if (!wait->ok) {
      result = wait->text;
    }
  }
  // The slot is freed before the waiting claims are woken. Settling with `true` says only that
  // this claim is over, not that it succeeded.
  if (claimRunning_ == mine) claimRunning_.reset();
  mine->settle(true, "");
  co_return result;
}

Task<TvTicket> HostSession::tvTicket() {
  const Lifetime::Token alive = lifetime_.token();
  Task<std::string> opening = castCode();
  co_await opening;
  if (!alive || !relay_) throw UserMessage(msg::netServerUnreachable());
  // Calls made while a request is unanswered share it and get the same ticket. A claim can't be
  // shared like this, as each names its own screen.
  std::shared_ptr<RelayWait> wait = ticketWait_;
  if (!wait || wait->settled) {
    wait = std::make_shared<RelayWait>();
    ticketWait_ = wait;
    relay_->add(envelope("tvticket"));
  }
  const bool came = co_await RelayWait::within(wait, PartyTiming::current().firstAnswer);
  if (!came) {
    // Lets the next call send a new request instead of joining this one.
    if (alive && ticketWait_ == wait) ticketWait_.reset();
    throw UserMessage(msg::netServerNoAnswer());
  }
  if (!wait->ok) throw UserMessage(wait->text);
  // `ABC234`, a space and 24 hex digits split into the room `ABC234` and the digits as the ticket.
  const std::size_t space = wait->text.find(' ');
  co_return TvTicket{wait->text.substr(0, space), wait->text.substr(space + 1)};
}

Task<bool> HostSession::takeOverTvRoom() {
  // Needs the code and token that `_onRelayFrame` stored in the party when the room was opened.
  if (global_ || !party.tv.roomCode || !party.tv.roomResume) co_return false;
  const Lifetime::Token alive = lifetime_.token();
  // Copied because the party's values may change during the awaits below.
  const std::string room = *party.tv.roomCode;
  const std::string token = *party.tv.roomResume;
  std::optional<Wire> wire;
  try {
    // `takeover=1` is what sets this request apart from a host resuming its own room.
    Task<Wire> connecting =
        Wire::connect(hostPath() + "&resume=" + room + "." + token + "&takeover=1", relayOptions());
    wire.emplace(co_await connecting);
  } catch (const WireFailed&) {
    co_return false;
  }
  if (!alive) {
    wire->close().detach();
    co_return false;
  }
  relay_ = *wire;
  auto roomWait = std::make_shared<RelayWait>();
  _listenRelay(*wire, roomWait, nullptr).detach();
  const bool came = co_await RelayWait::within(roomWait, PartyTiming::current().firstAnswer);
  if (!alive) co_return false;
  if (came && roomWait->ok && roomWait->text.starts_with(R"({"resumed":true)")) {
    roomCode_ = room;
    resumeToken_ = token;
    co_return true;
  }
  // Reached after a timeout, a refusal or an ended connection, and also when the relay gave a room
  // that isn't the old one resumed.
  Task<void> dropping = dropRelay(*wire);
  co_await dropping;
  co_return false;
}

}  // namespace quillet
