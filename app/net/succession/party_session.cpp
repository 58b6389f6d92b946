/*
 * Hands a running party from one session to another, taking the board or the queued edits along. A
 * guest that lost its Wi-Fi host follows the address the old host left, or works through a line of
 * candidates until it joins one or hosts itself. A promoted guest builds a host on its own relay
 * connection, and a host that yields joins the other one first and retires last. Coroutines
 * holding a guest or host by reference take a lifetime token before they first suspend and test it
 * after waiting, because the session may be gone by then.
 */
#include "net/succession/party_session.hpp"

#include <gio/gio.h>
#include <glib.h>

#include <algorithm>

#include "game/model/game.hpp"
#include "net/client/client_session.hpp"
#include "net/party/host_party.hpp"
#include "net/party_state/party_json.hpp"
#include "net/wire/joiner_pipe.hpp"
#include "net/wire/party_timing.hpp"
#include "platform/json.hpp"
#include "platform/json_in.hpp"

namespace quillet {

namespace {

using Clock = std::chrono::steady_clock;
using ms = std::chrono::milliseconds;

// A guest's or host's name and colour as it joins elsewhere.
struct Me {
  std::string name = "Player";
  int color = 0;
};

// The session's own player list wins, the party state's entry is the fallback, and with neither
// the defaults of Me stand.
Me meOf(const Session& session, const std::optional<PartyState>& state) {
  Me me;
  for (const Player& p : session.players()) {
    if (p.id != session.myId()) continue;
    me.name = p.name;
    me.color = p.color;
    return me;
  }
  if (state) {
    if (const PartyPlayer* entry = state->player(session.myId())) {
      me.name = entry->name;
      me.color = entry->color;
    }
  }
  return me;
}

// An empty code in the state means the party has none, which a join expresses as nullopt.
std::optional<std::string> codeOf(const PartyState& state) {
  return state.code.empty() ? std::nullopt : std::optional(state.code);
}

// GLib parses only literal IPv4 or IPv6 addresses here and looks up no host names. The object it
// returns belongs to the caller, hence the unref.
bool isAddress(const std::string& text) {
  GInetAddress* a = g_inet_address_new_from_string(text.c_str());
  if (!a) return false;
  g_object_unref(a);
  return true;
}

// One join attempt that the caller gives up after a while; a join that succeeds after it
// was given up is closed at once.
struct JoinRace {
  // Gets false from the timer or true from runJoin; true says only that the attempt ended, so
  // `session` may still be null.
  Later<bool> done;
  std::unique_ptr<ClientSession> session;
  bool abandoned = false;
  // The GLib source id of the time-out, or 0 when none is pending. Whoever ends the source must
  // zero it, or a later g_source_remove would name a source that is gone.
  guint timer = 0;

  ~JoinRace() {
    if (timer) g_source_remove(timer);
  }
};

void dropSession(std::unique_ptr<ClientSession> session) {
  if (!session) return;
  session->close();
  session->dispose();
}

// Runs detached and may outlast the caller that gave up on it, so it takes its arguments by value
// and shares ownership of the race. A failed join is swallowed and leaves a null session.
Task<void> runJoin(std::shared_ptr<JoinRace> race, std::string address, int port,
                   std::optional<std::string> code, Me me,
                   std::optional<ClientSession::Rejoin> rejoin) {
  std::unique_ptr<ClientSession> session;
  try {
    ClientSession::JoinOptions options;
    options.rejoin = std::move(rejoin);
    Task<std::unique_ptr<ClientSession>> joining = ClientSession::join(
        std::move(address), port, std::move(code), me.color, me.name, std::move(options));
    session = co_await joining;
  } catch (const std::exception&) {
  }
  // The timer goes before the result is given, so that a late time-out can't answer the same race
  // a second time.
  if (race->timer) g_source_remove(race->timer);
  race->timer = 0;
  if (race->abandoned) {
    dropSession(std::move(session));
    co_return;
  }
  race->session = std::move(session);
  race->done.give(true);
}

// Joins a host, waiting at most `limit` when given; none on failure or time-out.
Task<std::unique_ptr<ClientSession>> joinWithin(std::string address, int port,
                                                std::optional<std::string> code, Me me,
                                                std::optional<ClientSession::Rejoin> rejoin,
                                                std::optional<ms> limit) {
  auto race = std::make_shared<JoinRace>();
  if (limit) {
    // A limit of zero or less becomes 1 ms: a limit of -5 cast straight to guint would wait for
    // weeks. The callback holds only a weak pointer, so the timer doesn't keep the race alive, and
    // GLib runs the deleter both after firing and on removal.
    race->timer = g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(std::max<long long>(1, limit->count())),
        [](gpointer data) -> gboolean {
          if (auto r = static_cast<std::weak_ptr<JoinRace>*>(data)->lock()) {
            r->timer = 0;
            r->done.give(false);
          }
          return G_SOURCE_REMOVE;
        },
        new std::weak_ptr<JoinRace>(race),
        [](gpointer data) { delete static_cast<std::weak_ptr<JoinRace>*>(data); });
  }
  runJoin(race, std::move(address), port, std::move(code), std::move(me), std::move(rejoin))
      .detach();
  Later<bool> done = race->done;
  const bool came = co_await done;
  if (!came) {
    // The attempt itself can't be stopped here; the flag makes runJoin close whatever session
    // still arrives.
    race->abandoned = true;
    co_return nullptr;
  }
  co_return std::move(race->session);
}

// One join of the succession on the guest's behalf: the joined session, which takes over
// the guest's queued edits and what it kept of the edits around it; none when the join
// failed or the guest has gone meanwhile.
Task<std::unique_ptr<ClientSession>> joinFor(ClientSession& guest, std::string address, int port,
                                             std::optional<std::string> code, Me me,
                                             ClientSession::Rejoin rejoin, ms limit) {
  const Lifetime::Token alive = guest.aliveToken();
  Task<std::unique_ptr<ClientSession>> joining = joinWithin(
      std::move(address), port, std::move(code), std::move(me), std::move(rejoin), limit);
  std::unique_ptr<ClientSession> joined = co_await joining;
  // carryOver reads the guest, so this test must come before it. A session joined for a guest that
  // has gone is closed, not returned.
  if (!alive) {
    dropSession(std::move(joined));
    co_return nullptr;
  }
  if (joined) joined->carryOver(guest);
  co_return joined;
}

HostSession::Options optionsFrom(const NewHostOptions& make) {
  return make ? make() : HostSession::Options{};
}

}  // namespace

// ---- Wi-Fi succession

Task<std::unique_ptr<Session>> wifiHandover(ClientSession& guest, NewHostOptions options) {
  const Lifetime::Token alive = guest.aliveToken();
  if (!guest.party) co_return nullptr;
  // A copy, because the guest's own state may change or vanish while this coroutine is suspended;
  // `oldHost` points into this copy and stays valid.
  const PartyState state = guest.party->copy();
  const PartyPlayer* oldHost = state.host();
  if (!oldHost || !oldHost->port) co_return nullptr;
  const int port = *oldHost->port;
  const PartyTiming timing = PartyTiming::current();
  const Clock::time_point start = Clock::now();
  const Me me = meOf(guest, state);
  const ClientSession::Rejoin rejoin{guest.myId(), guest.rejoinSecret()};
  const std::optional<std::string> code = codeOf(state);

  if (guest.movedTo) {
    // The old host said where the party went before it left.
    const ClientSession::Address to = *guest.movedTo;
    // The time is checked only before an attempt, so one begun just inside the limit may end after
    // it. If the named address never accepts the guest, the result is none: the candidate line
    // below is not tried as well.
    while (Clock::now() - start < timing.succession) {
      Task<std::unique_ptr<ClientSession>> joining =
          joinFor(guest, to.address, to.port, code, me, rejoin, timing.movedJoin);
      std::unique_ptr<ClientSession> joined = co_await joining;
      if (!alive) co_return nullptr;
      if (joined) co_return joined;
      co_await delay(timing.successionPause);
      if (!alive) co_return nullptr;
    }
    co_return nullptr;
  }

  PartyState rest = state;
  const std::string oldHostId = oldHost->id;
  // The lost host must leave the roster first, or it could hold a place in the line and make the
  // guests behind it wait for its turn.
  std::erase_if(rest.roster, [&](const PartyPlayer& p) { return p.id == oldHostId; });
  const std::vector<PartyPlayer> line =
      successionLine(rest, [](const PartyPlayer& p) -> std::optional<bool> { return p.canServe; });
  // Stays -1 when the line doesn't contain this guest; it then never takes over and only tries to
  // join others.
  long position = -1;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i].id == guest.myId()) position = static_cast<long>(i);
  }

  for (;;) {
    // `alive` is tested first because the next condition already reads the guest. This is also the
    // check that follows the pause at the end of the loop.
    if (!alive || guest.endText() || Clock::now() - start >= timing.succession) co_return nullptr;
    // Each place in the line waits its turn, so that guests don't all start hosting at once. If
    // perPosition were 4 seconds, position 0 would try immediately and position 2 after 8 seconds.
    // A failed takeover is tried again on the next round.
    if (position >= 0 && Clock::now() - start >= position * timing.perPosition) {
      Task<std::unique_ptr<HostSession>> taking = _lanTakeOver(guest, port, options);
      std::unique_ptr<HostSession> host = co_await taking;
      if (!alive) {
        if (host) host->close();
        co_return nullptr;
      }
      if (host) co_return host;
    }
    // A guest in the line tries only those before it: in a line A, B, C, guest C tries A and B,
    // while A tries nobody. A guest outside the line tries all three.
    const std::size_t ahead = position < 0 ? line.size() : static_cast<std::size_t>(position);
    for (std::size_t i = 0; i < ahead; ++i) {
      const PartyPlayer& candidate = line[i];
      if (!candidate.lan || !isAddress(*candidate.lan)) continue;
      // Candidates are tried on the old host's port, which is the port _lanTakeOver hands to the
      // new host as savedPort.
      Task<std::unique_ptr<ClientSession>> joining =
          joinFor(guest, *candidate.lan, port, code, me, rejoin, timing.candidateJoin);
      std::unique_ptr<ClientSession> joined = co_await joining;
      if (!alive) co_return nullptr;
      if (joined) co_return joined;
    }
    co_await delay(timing.successionPause);
  }
}

Task<std::unique_ptr<HostSession>> _lanTakeOver(ClientSession& guest, int port,
                                                NewHostOptions options) {
  const Lifetime::Token alive = guest.aliveToken();
  if (!guest.party) co_return nullptr;
  PartyState next = guest.party->copy();
  const Me me = meOf(guest, next);
  HostSession::Options hostOptions = optionsFrom(options);
  hostOptions.global = false;
  hostOptions.lan = true;
  const std::string title = next.puzzle ? next.puzzle->title.str() : std::string();
  auto host = std::make_unique<HostParty>(me.name, me.color, guest.puzBytes, title,
                                          !next.code.empty(), std::move(hostOptions));
  host->savedPort = port;
  // The other guests rejoin with the code from their own copy of the party state, so the new host
  // must keep the same one.
  if (!next.code.empty()) host->code = next.code;
  // A new host opens a new generation and counts its states from 0 again: epoch 3, seq 17 becomes
  // epoch 4, seq 0. At maxEpoch the epoch stays where it is.
  next.epoch = std::min(next.epoch + 1, PartyState::maxEpoch);
  next.seq = 0;
  // `next` is moved away here, so the name, title and code have to be read from it before this
  // call.
  host->takePlace(guest.myId(), std::move(next), guest.rejoinSecret(), guest.assistsOn,
                  guest.assistRules);
  // The board goes with the host before it serves, so that every welcome carries it, with
  // the guest's own letters that the old host never echoed.
  if (Game* game = guest.attached()) {
    guest.detach();
    host->attach(*game);
  }
  host->inheritEdits(guest.editReplay().baseline(), guest.editReplay().tagged());
  Task<void> starting = host->start();
  co_await starting;
  if (!alive) {
    host->close();
    co_return nullptr;
  }
  if (host->startError) {
    // The game goes back to the guest as it is: its board is the game's, not the welcome's.
    Game* back = host->attached();
    host->detach();
    // The qualified name calls Session's own attach directly, bypassing virtual dispatch. The host
    // has already let go of the game, and is disposed of only after the guest has it back.
    if (back) guest.Session::attach(*back);
    host->dispose();
    co_return nullptr;
  }
  // Detached, so the new host is returned without waiting for this to finish.
  host->takeOverTvRoom().detach();
  co_return host;
}

// ---- Online promotion

std::unique_ptr<HostSession> _takeOver(ClientSession& guest, const JsonValue& promote,
                                       NewHostOptions options) {
  // Nothing in this function suspends, so unlike the coroutines it needs no lifetime token for the
  // guest.
  const Me me = meOf(guest, guest.party);
  HostSession::Options hostOptions = optionsFrom(options);
  hostOptions.global = true;
  hostOptions.lan = false;
  const std::string title =
      guest.party && guest.party->puzzle ? guest.party->puzzle->title.str() : std::string();
  auto host = std::make_unique<HostParty>(me.name, me.color, guest.puzBytes, title, true,
                                          std::move(hostOptions));
  // The epoch in "promote" wins when it is usable, otherwise the guest counts on from its own.
  // With the guest at 5, a given 9 yields 9 and a missing one yields 6; without a party state the
  // fallback is 2.
  std::int64_t epoch = guest.party ? std::min(guest.party->epoch + 1, PartyState::maxEpoch) : 2;
  if (auto given = party_json::intIn(promote["epoch"], 1, PartyState::maxEpoch)) epoch = *given;
  PartyState state = guest.party ? guest.party->copy() : host->party;
  if (guest.party) {
    state.mode = "online";
  } else {
    // This state comes from the freshly made host, so its host entry must take the guest's id, the
    // one takePlace is given below.
    for (PartyPlayer& p : state.roster) {
      if (p.host) p.id = guest.myId();
    }
  }
  state.epoch = epoch;
  state.seq = 0;
  host->takePlace(guest.myId(), std::move(state), guest.rejoinSecret(), guest.assistsOn,
                  guest.assistRules);
  if (Game* game = guest.attached()) {
    guest.detach();
    host->attach(*game);
  }
  host->inheritEdits(guest.editReplay().baseline(), guest.editReplay().tagged());

  // The guest's relay connection is the host's from now on.
  auto stream = std::make_shared<MessageStream>();
  // Incoming relay messages now land in `stream`, which the new Wire reads, while its sends and
  // its close go through the old pipe. The lambdas share ownership of the pipe, so it outlives the
  // guest.
  guest.redirect(stream);
  std::shared_ptr<JoinerPipe> pipe = guest.pipe();
  Wire wire(
      stream, [pipe](const WireMessage& message) { pipe->add(message.data); },
      [pipe]() { return pipe->close(); });

  const JsonValue code = promote["code"];
  const JsonValue resume = promote["resume"];
  std::optional<std::string> token;
  // Only exactly 24 characters of 0-9 and lower-case a-f are taken as a token; anything else
  // leaves it unset.
  if (resume.isString() && resume.str().size() == 24 &&
      std::all_of(resume.str().begin(), resume.str().end(),
                  [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); })) {
    token = std::string(resume.str());
  }
  const JsonValue joiners = promote["joiners"];
  const JsonValue claimed = promote["claimed"];
  std::vector<std::pair<std::string, bool>> links;
  // At most the first 64 entries of either list are read, which bounds the nested search at 4096
  // comparisons. Entries that are skipped as invalid count towards the 64.
  for (std::size_t i = 0; i < std::min<std::size_t>(joiners.size(), 64); ++i) {
    const JsonValue cid = joiners.at(i);
    if (!cid.isString() || !HostSession::isConnectionId(cid.str())) continue;
    bool isClaimed = false;
    for (std::size_t j = 0; j < std::min<std::size_t>(claimed.size(), 64); ++j) {
      if (claimed.at(j).isString() && claimed.at(j).str() == cid.str()) isClaimed = true;
    }
    links.emplace_back(std::string(cid.str()), isClaimed);
  }
  host->adoptRelay(std::move(wire), code.isString() ? std::string(code.str()) : std::string(),
                   std::move(token), links);
  return host;
}

// ---- Merging

Task<std::unique_ptr<ClientSession>> mergeInto(HostSession& host) {
  if (!host.otherHost) co_return nullptr;
  const Lifetime::Token alive = host.aliveToken();
  // Copied, since the announcement held by the host may change during the joins below.
  const HostSession::OtherHost other = *host.otherHost;
  const Me me = meOf(host, host.party);
  const std::optional<std::string> code = codeOf(host.party);

  // The first attempt asks to rejoin under this host's own id and secret; if that fails, the
  // second joins without them. Neither has a time limit, so each waits until the join itself ends.
  Task<std::unique_ptr<ClientSession>> rejoining =
      joinWithin(other.address, other.port, code, me,
                 ClientSession::Rejoin{host.myId(), host.rejoinSecret}, std::nullopt);
  std::unique_ptr<ClientSession> joined = co_await rejoining;
  if (!alive) {
    dropSession(std::move(joined));
    co_return nullptr;
  }
  if (!joined) {
    Task<std::unique_ptr<ClientSession>> joining =
        joinWithin(other.address, other.port, code, me, std::nullopt, std::nullopt);
    joined = co_await joining;
    if (!alive) {
      dropSession(std::move(joined));
      co_return nullptr;
    }
  }

  // Only a host that proves to serve this party and to win over this one is followed: an
  // announcement alone is anybody's to make.
  auto proven = [&] {
    if (!joined || !joined->party || joined->party->id != host.party.id) return false;
    const PartyState& theirs = *joined->party;
    const PartyPlayer* theirHost = theirs.host();
    // Their host must be somebody other than this host and already on this party's roster.
    if (!theirHost || theirHost->id == host.myId() || !host.party.player(theirHost->id)) {
      return false;
    }
    // Judged as the announcement was: its id tells two hosts of one generation and rank
    // apart.
    return host.givesWayTo(theirs.epoch, theirHost->rank, other.id);
  };
  // Nothing has been sent to the guests yet, so after a failed proof this host simply goes on
  // serving.
  if (!proven()) {
    dropSession(std::move(joined));
    host.refuseOtherHost();
    co_return nullptr;
  }

  // Sent while the guests are still connected: a guest that knows the new address follows it in
  // wifiHandover and skips the candidate line.
  host._sendMoved(other);

  if (Game* game = host.attached()) {
    Json fill = Json::array();
    for (const std::string& cell : game->fill()) fill.push_back(cell);
    Json merge = Json::object();
    merge["t"] = "merge";
    merge["fill"] = std::move(fill);
    joined->_send(merge.dump());
  }
  // The host stays up for mergeRetire after announcing the move, and retires only then. If it goes
  // away during the wait, the session it joined is dropped too.
  co_await delay(PartyTiming::current().mergeRetire);
  if (!alive) {
    dropSession(std::move(joined));
    co_return nullptr;
  }
  host._retire();
  co_return joined;
}

}  // namespace quillet
