// The joiner's ways in (a direct LAN link or the relay), its admission and its pipe.

#include "net/client/client_session.hpp"

#include <glib.h>

#include <algorithm>
#include <cctype>
#include <variant>

#include "l10n/l10n.hpp"
#include "l10n/message_codes.hpp"
#include "net/host/host_session.hpp"
#include "net/names/name_filter.hpp"
#include "net/party_state/party_json.hpp"
#include "net/session/session_messages.hpp"
#include "net/wire/joiner_pipe.hpp"
#include "net/wire/party_timing.hpp"
#include "platform/json_in.hpp"
#include "platform/text.hpp"
#include "platform/user_message.hpp"

namespace quillet {

// The admission as the pipe's reader decides it: its outcome (none for success), the
// answer timer and the waiting callback.
struct ClientSession::Admission {
  bool decided = false;
  Later<std::exception_ptr> outcome;
  unsigned timer = 0;
  std::function<void()> onWaiting;

  ~Admission() { stopTimer(); }
  void stopTimer() {
    if (timer) g_source_remove(timer);
    timer = 0;
  }
  void decide(std::exception_ptr failure) {
    if (decided) return;
    decided = true;
    stopTimer();
    outcome.give(std::move(failure));
  }
  void fail(const std::string& text) { decide(std::make_exception_ptr(UserMessage(text))); }
  // (Re)starts the answer timer: no decision within `limit` fails the admission.
  static void arm(const std::shared_ptr<Admission>& self, std::chrono::milliseconds limit) {
    self->stopTimer();
    self->timer = g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(std::max<long long>(1, limit.count())),
        [](gpointer data) -> gboolean {
          if (std::shared_ptr<Admission> a = static_cast<std::weak_ptr<Admission>*>(data)->lock()) {
            a->timer = 0;
            a->fail(L10n::current().netHostNoAnswer());
          }
          return G_SOURCE_REMOVE;
        },
        new std::weak_ptr<Admission>(self),
        [](gpointer data) { delete static_cast<std::weak_ptr<Admission>*>(data); });
  }
};

namespace {

std::exception_ptr refusalFailure(const JsonValue& message) {
  std::variant<std::string, UpdateNeeded> refusal = session::refusal(message);
  if (auto* update = std::get_if<UpdateNeeded>(&refusal)) return std::make_exception_ptr(*update);
  return std::make_exception_ptr(UserMessage(std::get<std::string>(refusal)));
}

// The start of every hello: "t", "v", "name", "color".
std::string helloStart(const std::string& name, int color) {
  std::string out = "{";
  party_json::str(out, "t", "hello");
  party_json::num(out, "v", session::protocolVersion);
  party_json::str(out, "name", names::cleanName(std::string_view(name)));
  party_json::num(out, "color", std::clamp(color, 0, 7));
  return out;
}

}  // namespace

std::chrono::milliseconds ClientSession::hostSilenceLimit() {
  return PartyTiming::current().silence;
}

ClientSession::ClientSession(std::shared_ptr<JoinerPipe> pipe, bool direct)
    : _pipe(std::move(pipe)), direct_(direct) {}

ClientSession::~ClientSession() {
  lifetime_.end();
  stopSilenceWatch();
  closePipe();
}

void ClientSession::carryOver(ClientSession& from) {
  for (const CellEdit& edit : from.takePendingEdits()) _queueEdit(edit);
  editReplay_.carryFrom(from.editReplay_);
}

std::unique_ptr<HostSession> ClientSession::takePromoted() {
  return std::move(promoted_);
}

void ClientSession::setPromoted(std::unique_ptr<HostSession> host) {
  promoted_ = std::move(host);
  promotedTo = promoted_.get();
}

Task<std::unique_ptr<ClientSession>> ClientSession::join(std::string address, int port,
                                                         std::optional<std::string> code, int color,
                                                         std::string name, JoinOptions options) {
  // Tasks are named before they are awaited: g++ 12 destroys temporaries inside a
  // co_await expression twice.
  std::string unreachable = L10n::current().netGameUnreachable();
  Task<std::unique_ptr<SealedPipe>> opening = SealedPipe::open(
      address, port, "join", std::move(unreachable), std::move(code), &refusalFailure);
  std::unique_ptr<SealedPipe> sealed = co_await opening;
  std::string hello = helloStart(name, color);
  party_json::flag(hello, "nochk", true);
  Task<std::unique_ptr<ClientSession>> starting = _start(
      std::shared_ptr<JoinerPipe>(std::move(sealed)), std::move(hello), true, std::move(options));
  std::unique_ptr<ClientSession> session = co_await starting;
  session->lanHost = Address{address, port};
  co_return session;
}

Task<std::unique_ptr<ClientSession>> ClientSession::joinCode(std::string code, int color,
                                                             std::string name,
                                                             JoinOptions options) {
  std::string cleaned;
  for (char c : code) {
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if ((upper >= 'A' && upper <= 'Z') || (upper >= '0' && upper <= '9')) cleaned.push_back(upper);
  }
  std::optional<Wire> wire;
  try {
    Wire::Options wireOptions;
    // A character of a message can take three bytes; the length in characters is tested
    // after reading.
    wireOptions.maxIncoming = 3 * maxMessage;
    wireOptions.connectLimit = PartyTiming::current().connect;
    std::string url = session::relayUrl() + "/join/" + cleaned;
    Task<Wire> connecting = Wire::connect(std::move(url), wireOptions);
    wire.emplace(co_await connecting);
  } catch (const WireFailed&) {
    throw UserMessage(msg::netServerUnreachable());
  }
  std::string hello = helloStart(name, color);
  party_json::str(hello, "code", cleaned);
  party_json::flag(hello, "nochk", true);
  Task<std::unique_ptr<ClientSession>> starting = _start(
      std::make_shared<WirePipe>(std::move(*wire)), std::move(hello), false, std::move(options));
  std::unique_ptr<ClientSession> session = co_await starting;
  co_return session;
}

Task<std::unique_ptr<ClientSession>> ClientSession::_start(std::shared_ptr<JoinerPipe> pipe,
                                                           std::string hello, bool direct,
                                                           JoinOptions options) {
  std::unique_ptr<ClientSession> session(new ClientSession(pipe, direct));
  session->_rejoinSecret = options.rejoin ? options.rejoin->secret : party_state::newRejoinSecret();
  // The hello arrives as an open object of "t", "v", "name", "color" and the rest.
  party_json::str(hello, "secretHash", party_state::secretHash(session->_rejoinSecret));
  party_json::flag(hello, "canServe", true);
  party_json::flag(hello, "fetch", true);
  if (options.rejoin) {
    party_json::key(hello, "rejoin");
    hello.push_back('{');
    party_json::str(hello, "id", options.rejoin->id);
    party_json::str(hello, "secret", options.rejoin->secret);
    hello.push_back('}');
  }
  hello.push_back('}');
  session->_hello = hello;

  auto admission = std::make_shared<Admission>();
  admission->onWaiting = std::move(options.onWaiting);
  Admission::arm(admission, PartyTiming::current().firstAnswer);
  session->readPipe(pipe, admission).detach();
  try {
    pipe->add(hello);
  } catch (const std::exception&) {
    // A pipe that cannot send ends, and its end decides.
  }

  const std::exception_ptr failure = co_await admission->outcome;
  if (failure) {
    session->closePipe();
    std::rethrow_exception(failure);
  }
  if (direct && !session->pipeEnded_) session->startSilenceWatch();
  co_return session;
}

Task<void> ClientSession::readPipe(std::shared_ptr<JoinerPipe> pipe,
                                   std::shared_ptr<Admission> admission) {
  const Lifetime::Token alive = lifetime_.token();
  const std::shared_ptr<std::shared_ptr<MessageStream>> redirect = _redirect;
  MessageStream& stream = pipe->stream();
  while (true) {
    std::optional<WireMessage> message = co_await stream.next();
    if (*redirect) {
      // The pipe carries a new host's relay connection now, whether this session still
      // lives or not.
      if (!message) {
        (*redirect)->end();
        co_return;
      }
      if (alive) _lastHeard = Clock::now();
      (*redirect)->push(std::move(*message));
      continue;
    }
    if (!alive) co_return;
    if (!message) break;
    onText(message->data, admission);
    if (!alive) co_return;
  }
  onPipeEnded(*admission);
}

void ClientSession::onText(const std::string& text, const std::shared_ptr<Admission>& admission) {
  _lastHeard = Clock::now();
  heard_ = true;
  // An ended session reads nothing more.
  if (endText()) return;
  if (text.size() > maxMessage && text::utf16Length(text) > maxMessage) {
    setEndText(L10n::current().netHostSentUnreadableLeft());
    admission->fail(L10n::current().netHostSentUnreadableGame());
    closePipe();
    notifyListeners();
    return;
  }
  std::optional<JsonDocument> doc = wire::decode(WireMessage{false, text});
  if (!doc) return;
  const JsonValue message = doc->root();
  if (admission->decided) {
    if (admitted_) _onMessage(message);
    return;
  }
  const JsonValue t = message["t"];
  const std::string_view type = t.isString() ? t.str() : std::string_view();
  if (type == "welcome") {
    // Messages that follow the welcome are the session's at once, before the joiner's
    // caller hears of the admission.
    admitted_ = _onWelcome(message);
    if (admitted_) {
      admission->decide(nullptr);
    } else {
      admission->fail(L10n::current().netHostSentUnreadableGame());
    }
  } else if (type == "refused") {
    admission->decide(refusalFailure(message));
  } else if (type == "waiting") {
    // The host's user has its answer time, and a little more for the answer to arrive.
    Admission::arm(admission, PartyTiming::current().waitingJoiner);
    if (admission->onWaiting) admission->onWaiting();
  }
}

void ClientSession::onPipeEnded(Admission& admission) {
  pipeEnded_ = true;
  stopSilenceWatch();
  // Through the relay, a pipe that ends before anything came through it is the relay
  // turning the code away: no game has it (any more), so the code is not right.
  admission.fail(!direct_ && !heard_ ? L10n::current().netWrongCode()
                                     : L10n::current().netHostClosed());
  if (!admitted_) return;
  if (!hostEnded && !endText() && party && party->mode == "wifi" && direct_) {
    hostLost = true;
    hostAway = true;
    notifyListeners();
    return;
  }
  // A relay party whose host was away when the relay let go of the room: the host never
  // came back, and the party is over for good.
  const bool neverBack = hostAway && !direct_ && !hostEnded;
  setEndText(neverBack ? L10n::current().homePartyEnded() : L10n::current().netHostLost());
  notifyListeners();
}

void ClientSession::close() {
  setEndText(L10n::current().netYouLeftGame());
  stopSilenceWatch();
  closePipe();
}

void ClientSession::closePipe() {
  // A redirected pipe belongs to the host that speaks through it.
  if (_pipe && !*_redirect) _pipe->close().detach();
}

void ClientSession::startSilenceWatch() {
  stopSilenceWatch();
  // Checked every second, or more often when the limits are scaled down.
  const auto period = std::clamp(hostSilenceLimit() / 15, std::chrono::milliseconds(1),
                                 std::chrono::milliseconds(1000));
  _silenceTimer = g_timeout_add(
      static_cast<guint>(period.count()),
      [](gpointer data) -> gboolean {
        auto* self = static_cast<ClientSession*>(data);
        if (self->party && self->party->mode == "wifi" &&
            Clock::now() - self->_lastHeard > hostSilenceLimit()) {
          self->closePipe();
        }
        return G_SOURCE_CONTINUE;
      },
      this);
}

void ClientSession::stopSilenceWatch() {
  if (_silenceTimer) g_source_remove(_silenceTimer);
  _silenceTimer = 0;
}

}  // namespace quillet
