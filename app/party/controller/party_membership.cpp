// The party controller's saved membership: writing it while the party lasts, and taking
// this device back into its party after a restart.

#include <gio/gio.h>

#include "net/client/client_session.hpp"
#include "net/party/host_party.hpp"
#include "net/wire/party_timing.hpp"
#include "party/controller/membership.hpp"
#include "party/controller/party.hpp"
#include "party/controller/party_home.hpp"
#include "platform/json.hpp"
#include "puzzle/puz_file.hpp"
#include "settings/settings.hpp"

namespace quillet {

namespace {

using Clock = std::chrono::system_clock;

// The largest saved party state taken back: well above what 16 players, 30 suggestions and
// 100 finished puzzles make.
constexpr std::size_t maxSavedState = 1u << 20;

Clock::time_point now() {
  const auto& clock = party::services().now;
  return clock ? clock() : Clock::now();
}

void saveSettings(Settings& settings) {
  try {
    settings.save();
  } catch (const std::exception& error) {
    g_warning("The party membership could not be saved: %s", error.what());
  }
}

std::string joinedCodeOf(const ClientSession& guest) {
  try {
    const Json hello = Json::parse(guest.hello());
    if (auto code = hello.find("code"); code != hello.end() && code->is_string()) {
      return code->get<std::string>();
    }
  } catch (const std::exception&) {
  }
  return "";
}

bool isIpAddress(const std::string& text) {
  GInetAddress* address = g_inet_address_new_from_string(text.c_str());
  if (!address) return false;
  g_object_unref(address);
  return true;
}

// One join attempt, given up after `limit`. A session that arrives after that is closed,
// so that no unseen member stays in the party; a failure counts as no session.
struct Attempt {
  Later<std::shared_ptr<ClientSession>> result;
  bool decided = false;
};

Task<void> awaitJoin(Task<std::unique_ptr<ClientSession>> joining,
                     std::shared_ptr<Attempt> attempt) {
  std::shared_ptr<ClientSession> session;
  try {
    std::unique_ptr<ClientSession> joined = co_await joining;
    session = std::move(joined);
  } catch (...) {
    session.reset();
  }
  if (attempt->decided) {
    if (session) session->close();
    co_return;
  }
  attempt->decided = true;
  attempt->result.give(std::move(session));
}

Task<void> giveUpAfter(std::chrono::milliseconds limit, std::shared_ptr<Attempt> attempt) {
  co_await delay(limit);
  if (attempt->decided) co_return;
  attempt->decided = true;
  attempt->result.give(nullptr);
}

Task<std::shared_ptr<ClientSession>> within(Task<std::unique_ptr<ClientSession>> joining,
                                            std::chrono::milliseconds limit) {
  auto attempt = std::make_shared<Attempt>();
  awaitJoin(std::move(joining), attempt).detach();
  if (!attempt->decided) giveUpAfter(limit, attempt).detach();
  std::shared_ptr<ClientSession> session = co_await attempt->result;
  co_return session;
}

}  // namespace

void PartyController::_remember() {
  const PartyState* s = state();
  if (!s || !active() || !homeAlive()) return;
  HostParty* h = host();
  ClientSession* guest = client();
  const PartyPlayer* me = s->player(session_->myId());

  std::optional<int> p;
  const PartyPlayer* hostEntry = s->host();
  if (hostEntry && hostEntry->port) {
    p = *hostEntry->port;
  } else if (h) {
    p = h->port();
  }

  PartyMembership m;
  if (guest && guest->lanHost) m.peers.push_back({guest->lanHost->address, guest->lanHost->port});
  if (p) {
    auto add = [&](const PartyPlayer& entry, int port) {
      if (entry.id == session_->myId() || !entry.lan) return;
      m.peers.push_back({*entry.lan, port});
    };
    if (hostEntry) add(*hostEntry, hostEntry->port.value_or(*p));
    for (const PartyPlayer& entry : s->roster) {
      if (&entry != hostEntry) add(entry, *p);
    }
  }
  m.partyId = s->id;
  m.online = s->mode == "online";
  m.host = h != nullptr;
  if (m.online) {
    // A guest of an online party finds no code in the state: it comes back with the room
    // code it joined with.
    m.code = h ? h->code : guest ? joinedCodeOf(*guest) : s->code;
  } else {
    m.code = s->code;
  }
  m.team = s->team;
  m.id = me ? me->id.str() : session_->myId();
  m.secret = h ? h->rejoinSecret : guest ? guest->rejoinSecret() : std::string();
  // The host of an online party keeps what takes its relay room back after a restart: the
  // room's resume token, and the party state, which goes in only when the record is
  // written; a change of the state shows in its generation and sequence number.
  const bool keepsRoom = h && m.online && h->resumeToken();
  if (keepsRoom) m.resume = *h->resumeToken();

  Json object = m.toJson();
  std::string text = object.dump();
  if (keepsRoom) {
    text += "#" + std::to_string(h->party.epoch) + "." + std::to_string(h->party.seq);
  }
  const Clock::time_point at = now();
  const bool fresh = _stampedAt && at - *_stampedAt < std::chrono::seconds(300);
  const bool isConnected = connected();
  if (text == _rememberedText && (fresh || !isConnected)) return;
  _rememberedText = text;
  if (isConnected || !_stampedAt) _stampedAt = at;
  if (keepsRoom) {
    m.state = h->party.toJson();
    object = m.toJson();
  }
  object["seen"] = PartyMembership::millisOf(*_stampedAt);
  Settings& settings = home_->settings();
  settings.party = std::make_unique<Json>(std::move(object));
  saveSettings(settings);
}

void PartyController::stampSeen() {
  if (!active() || !connected()) return;
  _stampedAt.reset();
  _remember();
}

bool PartyController::canResume(const Settings& settings) {
  if (!settings.party) return false;
  const std::optional<PartyMembership> m = PartyMembership::parse(*settings.party);
  return m && !m->expiredAt(now());
}

Task<std::shared_ptr<PartyController>> PartyController::resume(PartyHome& home) {
  const Lifetime::Token homeAlive = home.homeAlive();
  Settings& settings = home.settings();
  std::optional<PartyMembership> m;
  if (settings.party) m = PartyMembership::parse(*settings.party);
  if (!m || m->expiredAt(now())) {
    if (settings.party) {
      settings.party.reset();
      saveSettings(settings);
    }
    co_return nullptr;
  }

  // A former online host first takes its relay room back, while the relay still keeps it
  // and the guests wait there.
  if (m->host && m->online && !m->resume.empty() && !m->state.empty()) {
    Task<std::shared_ptr<PartyController>> taking = _takeBack(home, *m);
    std::shared_ptr<PartyController> back = co_await taking;
    if (back) co_return back;
    if (party::activeParty().value() || !homeAlive) co_return nullptr;
  }

  const int color = static_cast<int>(settings.playerColor);
  const std::string name = settings.playerName;
  const PartyTiming& timing = PartyTiming::current();
  std::shared_ptr<ClientSession> session;
  if (m->online) {
    Task<std::shared_ptr<ClientSession>> attempt = within(
        party::services().byCode(m->code, color, name, m->id, m->secret), timing.onlineRejoin);
    session = co_await attempt;
  } else {
    const std::optional<std::string> code =
        m->code.empty() ? std::nullopt : std::optional<std::string>(m->code);
    for (const PartyMembership::Peer& peer : m->peers) {
      if (!homeAlive) break;
      if (!isIpAddress(peer.address)) continue;
      Task<std::shared_ptr<ClientSession>> attempt = within(
          party::services().direct(peer.address, peer.port, code, color, name, m->id, m->secret),
          timing.lanPeer);
      session = co_await attempt;
      if (session) break;
    }
  }

  // The user started or joined a party meanwhile, or the home page has gone: that party
  // stays and the resumed session is let go.
  if (party::activeParty().value() || !homeAlive) {
    if (session) session->close();
    co_return nullptr;
  }
  if (session) {
    if (session->party && session->party->id == m->partyId) {
      co_return joined(std::move(session), home);
    }
    session->close();
  }
  if (m->host) {
    if (!m->team.empty()) settings.teamName = m->team;
    Task<std::shared_ptr<PartyController>> starting = start(home, m->online);
    std::shared_ptr<PartyController> controller = co_await starting;
    // Not the saved party: that one could not be taken back.
    if (controller) controller->afresh_ = true;
    co_return controller;
  }
  settings.party.reset();
  saveSettings(settings);
  co_return nullptr;
}

Task<std::shared_ptr<PartyController>> PartyController::_takeBack(PartyHome& home,
                                                                  const PartyMembership& m) {
  std::optional<PartyState> state = PartyState::parseText(m.state, maxSavedState);
  if (!state || !(state->id == m.partyId) || state->mode != "online") co_return nullptr;
  const Lifetime::Token homeAlive = home.homeAlive();
  Settings& settings = home.settings();

  // The party puzzle comes from the library again; without it the party goes on in the
  // lobby.
  std::vector<std::uint8_t> bytes;
  std::string title;
  if (state->phase != PartyPhase::lobby && state->puzzle) {
    const std::string key = state->puzzle->key;
    Task<std::optional<std::vector<std::uint8_t>>> reading = home.bytesFor(key);
    std::optional<std::vector<std::uint8_t>> found = co_await reading;
    if (!homeAlive) co_return nullptr;
    if (found) {
      try {
        const PuzFile puz = PuzFile::parse(*found);
        if (puz.key() == key) {
          title = puz.title();
          bytes = std::move(*found);
        }
      } catch (const std::exception&) {
      }
    }
  }
  if (bytes.empty()) {
    state->phase = PartyPhase::lobby;
    state->puzzle.reset();
  }

  HostSession::Options options;
  options.askToJoin = state->ask;
  options.global = true;
  options.team = state->team;
  if (party::services().hostOptions) party::services().hostOptions(options);
  auto host =
      std::make_shared<HostParty>(settings.playerName, static_cast<int>(settings.playerColor),
                                  bytes, title, settings.requireCode, std::move(options));
  host->homePage = &home;
  if (state->puzzle) host->startedRef = state->puzzle->ref;
  host->takeUpSaved(m.id, std::move(*state), m.secret);
  Task<bool> reclaiming = host->reclaimRoom(m.code, m.resume);
  const bool back = co_await reclaiming;
  if (!back) co_return nullptr;
  if (party::activeParty().value() || !homeAlive) {
    // The user started or joined another party meanwhile: this one ends for its guests.
    host->close();
    co_return nullptr;
  }
  auto controller = std::make_shared<PartyController>(Private{}, host, home);
  _activate(controller);
  if (host->party.phase != PartyPhase::lobby) controller->_openPuzzle(host->puzBytes).detach();
  controller->scheduleChangePass();
  co_return controller;
}

}  // namespace quillet
