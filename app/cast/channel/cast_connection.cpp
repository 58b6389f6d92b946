/*
 * Speaks the Cast channel over one TLS socket. open() connects to the platform receiver, launches
 * the app, reads its transport and session ids from the answer and connects to that transport.
 * Incoming bytes go through onData() to the frame splitter and then to dispatch(), which answers
 * pings, notices the app's end, hands app messages to onMessage and matches other answers to
 * pending_ by request id. closed_ is shared by the two ways to finish: close() is asked for by the
 * owner and runs no onEnded, while ended() handles an end from outside and reports it once.
 */
#include "cast/channel/cast_connection.hpp"

#include <glib.h>

#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"
#include "l10n/message_codes.hpp"
#include "platform/crypto.hpp"
#include "platform/json.hpp"
#include "platform/json_in.hpp"
#include "platform/tls_client.hpp"
#include "platform/user_message.hpp"

namespace quillet {

namespace {

std::string newSourceId() {
  std::vector<std::uint8_t> b = crypto::randomBytes(4);
  // The mask keeps the low 30 bits, so four bytes of 0xFF give sender-1073741823, the largest id.
  const std::uint32_t n = ((std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) |
                           (std::uint32_t{b[2]} << 8) | b[3]) &
                          ((1u << 30) - 1);
  return "sender-" + std::to_string(n);
}

std::string typeOf(const JsonValue& payload) {
  JsonValue type = payload["type"];
  return type.isString() ? std::string(type.str()) : std::string();
}

}  // namespace

// A request waiting for its answer: the payload text, or the message of its failure.
struct CastConnection::Pending {
  struct Outcome {
    std::optional<std::string> payload;
    std::string failure;
  };
  Later<Outcome> done;
  guint timer = 0;

  void give(Outcome outcome) {
    // The timer is removed before the answer is handed over, so a request that has its outcome
    // cannot time out afterwards.
    if (timer) {
      g_source_remove(timer);
      timer = 0;
    }
    done.give(std::move(outcome));
  }
};

CastConnection::CastConnection(CastDevice device, std::shared_ptr<TlsClient> socket,
                               cast::ConnectionTiming timing)
    : device_(std::move(device)),
      socket_(std::move(socket)),
      timing_(timing),
      sourceId_(newSourceId()) {}

CastConnection::~CastConnection() {
  stopHeartbeat();
  for (auto& [id, waiting] : pending_)
    if (waiting->timer) g_source_remove(std::exchange(waiting->timer, 0));
  if (socket_) socket_->destroy();
}

Task<std::shared_ptr<CastConnection>> CastConnection::open(CastDevice device,
                                                           cast::ConnectionTiming timing) {
  const std::string name = device.name();
  std::shared_ptr<TlsClient> socket;
  try {
    socket = co_await TlsClient::connect(device.address, device.port, timing.connect);
  } catch (const TlsFailed&) {
    socket = nullptr;
  }
  if (!socket) throw UserMessage(msg::castCouldNotReach(name));

  std::shared_ptr<CastConnection> self(new CastConnection(device, socket, timing));
  // The connection owns the socket, so the socket's listeners hold it weakly; strong pointers
  // would make the two keep each other alive.
  std::weak_ptr<CastConnection> weak = self;
  socket->listen(
      [weak](std::span<const std::uint8_t> chunk) {
        if (auto me = weak.lock()) me->onData(chunk);
      },
      [weak] {
        if (auto me = weak.lock()) me->ended();
      });
  // The platform receiver needs a virtual connection before it takes other messages, so CONNECT
  // goes ahead of LAUNCH.
  self->sendPayload(cast::connectionNamespace, cast::platformReceiver, Json{{"type", "CONNECT"}});
  self->startHeartbeat();
  try {
    Json launch = {{"type", "LAUNCH"}, {"appId", cast::receiverAppId}};
    const std::string answerText = co_await self->request(std::move(launch));
    std::optional<JsonDocument> answer = JsonDocument::parse(answerText, cast::maxFrame);
    JsonValue root = answer ? answer->root() : JsonValue();
    JsonValue apps = root["status"]["applications"];
    // The status can list other apps, so entries are skipped until one carries this program's app
    // id.
    for (std::size_t i = 0; i < apps.size(); ++i) {
      JsonValue app = apps.at(i);
      if (!app.isObject() || !app["appId"].isString() || app["appId"].str() != cast::receiverAppId)
        continue;
      if (app["transportId"].isString()) self->transportId_ = std::string(app["transportId"].str());
      if (app["sessionId"].isString()) self->sessionId_ = std::string(app["sessionId"].str());
      break;
    }
    // Tested before the missing transport, so a connection lost during the launch is reported as
    // lost and not as an app that did not start.
    if (self->closed_) throw UserMessage(msg::castConnectionLost(name));
    if (!self->transportId_) {
      const bool notRegistered =
          (root["reason"].isString() && root["reason"].str() == "NOT_FOUND") ||
          typeOf(root) == "LAUNCH_ERROR";
      throw UserMessage(notRegistered ? msg::castNotRegistered(name) : msg::castDidNotStart(name));
    }
    // The app's transport is an endpoint of its own and needs its own CONNECT before app messages
    // can reach it.
    self->sendPayload(cast::connectionNamespace, *self->transportId_, Json{{"type", "CONNECT"}});
  } catch (...) {
    // A failed launch still leaves a heartbeat and an open socket, which close() ends before the
    // error goes on to the caller.
    self->close(false);
    throw;
  }
  co_return self;
}

Task<std::string> CastConnection::request(Json payload) {
  const long long id = nextRequestId_++;
  auto waiting = std::make_shared<Pending>();
  // Registered before the payload is sent, so that dispatch() finds the entry whenever the answer
  // comes.
  pending_[id] = waiting;
  payload["requestId"] = id;
  waiting->timer = g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(timing_.request.count()),
      [](gpointer data) -> gboolean {
        auto* w = static_cast<Pending*>(data);
        // Returning G_SOURCE_REMOVE ends this source, so the id is cleared to keep later code from
        // removing it again. The outcome has neither payload nor failure text, which request()
        // reports as castDidNotAnswer.
        w->timer = 0;
        w->done.give({std::nullopt, {}});
        return G_SOURCE_REMOVE;
      },
      waiting.get(), nullptr);
  sendPayload(cast::receiverNamespace, cast::platformReceiver, payload);
  const std::string name = device_.name();
  Later<Pending::Outcome> done = waiting->done;
  // `this` may be gone when the wait ends: nothing below touches it but through `weak`.
  std::weak_ptr<CastConnection> weak = weak_from_this();
  Pending::Outcome outcome = co_await done;
  if (waiting->timer) g_source_remove(std::exchange(waiting->timer, 0));
  // After a timeout the entry is still in the map and must go; after an answer or a lost
  // connection it is already gone and this does nothing.
  if (auto me = weak.lock()) me->pending_.erase(id);
  if (outcome.payload) co_return *outcome.payload;
  if (!outcome.failure.empty()) throw UserMessage(outcome.failure);
  throw UserMessage(msg::castDidNotAnswer(name));
}

void CastConnection::sendPayload(const std::string& nameSpace, const std::string& destination,
                                 const Json& payload) {
  if (closed_) {
    const std::string type = payload.contains("type") && payload["type"].is_string()
                                 ? payload["type"].get<std::string>()
                                 : std::string();
    // close() sets closed_ before it sends its last messages, so these two types must still pass;
    // anything else is dropped.
    if (type != "STOP" && type != "CLOSE") return;
  }
  if (!socket_) return;
  CastMessage message{sourceId_, destination, nameSpace, payload.dump()};
  socket_->write(cast::frame(message));
}

void CastConnection::send(const Json& map) {
  if (!transportId_) return;
  sendPayload(cast::appNamespace, *transportId_, map);
}

std::vector<std::uint8_t> CastConnection::peerCertificate() const {
  return socket_ ? socket_->peerCertificate() : std::vector<std::uint8_t>();
}

void CastConnection::onData(std::span<const std::uint8_t> chunk) {
  if (closed_) return;
  // A callback run from dispatch() may drop the owner's last pointer, so this one keeps the object
  // alive until the function returns.
  auto keep = shared_from_this();
  const bool whole = splitter_.feed(
      chunk, [this](std::span<const std::uint8_t> bytes) { return dispatch(bytes) && !closed_; });
  // If the splitter stops while the connection is still open, the stream cannot be followed
  // further and counts as ended. If a handler closed it, the end has already been dealt with.
  if (!whole && !closed_) ended();
}

bool CastConnection::dispatch(std::span<const std::uint8_t> bytes) {
  // The message's texts are views into the read buffer: only what is kept is copied.
  std::optional<CastMessageView> message = reader_.read(bytes);
  // A message that cannot be read or holds no JSON object is skipped and reading goes on; false is
  // returned only once the connection has ended.
  if (!message) return true;
  std::optional<JsonDocument> doc = JsonDocument::parse(message->payload, cast::maxFrame);
  if (!doc || !doc->root().isObject()) return true;
  const JsonValue payload = doc->root();
  const std::string type = typeOf(payload);
  const std::string_view space = message->nameSpace;
  if (space == cast::heartbeatNamespace && type == "PING") {
    sendPayload(cast::heartbeatNamespace, std::string(message->sourceId), Json{{"type", "PONG"}});
    return true;
  }
  // Only a CLOSE from the app's own transport ends the connection; one from another source does
  // not.
  if (space == cast::connectionNamespace && type == "CLOSE" && transportId_ &&
      message->sourceId == *transportId_) {
    ended();
    return false;
  }
  if (space == cast::appNamespace) {
    if (onMessage) {
      // The handler runs from a copy, because it may clear or replace onMessage while it is
      // running, as the caster does when it closes the channel.
      auto callback = onMessage;
      callback(payload);
    }
    return true;
  }
  // Once the app is running, a status that no longer lists its transport means it was stopped or
  // replaced. During the launch transportId_ is unset, so the launch answer passes on to the
  // request lookup below.
  if (space == cast::receiverNamespace && type == "RECEIVER_STATUS" && transportId_) {
    JsonValue apps = payload["status"]["applications"];
    bool present = false;
    for (std::size_t i = 0; i < apps.size() && !present; ++i) {
      JsonValue app = apps.at(i);
      present = app.isObject() && app["transportId"].isString() &&
                app["transportId"].str() == *transportId_;
    }
    if (!present) {
      ended();
      return false;
    }
  }
  if (JsonValue id = payload["requestId"]; id.isInt()) {
    auto it = pending_.find(id.asInt());
    if (it != pending_.end()) {
      std::shared_ptr<Pending> waiting = it->second;
      // Taken off the map before the answer is given, so a second message with the same id finds
      // nothing to answer.
      pending_.erase(it);
      waiting->give({std::string(message->payload), {}});
    }
  }
  return true;
}

void CastConnection::ended() {
  // Remembered before closed_ is set, so onEnded runs at most once and not after close().
  const bool wasOpen = !closed_;
  closed_ = true;
  stopHeartbeat();
  const std::string lost = L10n::current().castConnectionLost(device_.name());
  // The waiters move to a local map, so an erase from pending_ while they are being answered
  // cannot disturb the loop.
  auto waiting = std::move(pending_);
  pending_.clear();
  for (auto& [id, w] : waiting) w->give({std::nullopt, lost});
  if (socket_) socket_->destroy();
  if (wasOpen && onEnded) {
    // The copy keeps the handler alive if it clears onEnded or lets go of this connection.
    auto callback = onEnded;
    callback();
  }
}

void CastConnection::close(bool stopApp) {
  if (closed_) return;
  closed_ = true;
  stopHeartbeat();
  if (stopApp && sessionId_) {
    // This request id is not entered in pending_, so nobody waits for the answer to STOP.
    sendPayload(
        cast::receiverNamespace, cast::platformReceiver,
        Json{{"type", "STOP"}, {"sessionId", *sessionId_}, {"requestId", nextRequestId_++}});
  }
  if (transportId_) sendPayload(cast::connectionNamespace, *transportId_, Json{{"type", "CLOSE"}});
  // Requests still waiting end as the connection does.
  const std::string lost = L10n::current().castConnectionLost(device_.name());
  auto waiting = std::move(pending_);
  pending_.clear();
  for (auto& [id, w] : waiting) w->give({std::nullopt, lost});
  // The socket closes only after its queued data is written, so STOP and CLOSE can still go out;
  // ended() destroys it at once instead.
  if (socket_) socket_->closeAfterFlush();
}

void CastConnection::startHeartbeat() {
  // weak_from_this() gives a usable pointer only once a shared_ptr owns the object, so open()
  // starts the heartbeat and the constructor does not. GLib frees this heap copy through the
  // destroy function when the source is removed.
  auto* weak = new std::weak_ptr<CastConnection>(weak_from_this());
  heartbeat_ = g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(timing_.heartbeat.count()),
      [](gpointer data) -> gboolean {
        auto me = static_cast<std::weak_ptr<CastConnection>*>(data)->lock();
        // The source stays even when closed, because stopHeartbeat() removes it by id; removing it
        // here would leave a stale id in heartbeat_.
        if (!me || me->closed_) return G_SOURCE_CONTINUE;
        me->sendPayload(cast::heartbeatNamespace, cast::platformReceiver, Json{{"type", "PING"}});
        return G_SOURCE_CONTINUE;
      },
      weak, [](gpointer data) { delete static_cast<std::weak_ptr<CastConnection>*>(data); });
}

void CastConnection::stopHeartbeat() {
  if (heartbeat_) g_source_remove(std::exchange(heartbeat_, 0));
}

}  // namespace quillet
