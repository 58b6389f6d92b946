/*
 * Keeps one party session, hosted or joined, in step with the home page. Each change of the
 * session runs `_changed`, which first deals with a moved host role or an ended session, then
 * opens the puzzle or shows the library, and last updates the saved membership and the keep-alive
 * notice and emits the controller's own signal. Long waits run as coroutines that hold a shared
 * pointer to the controller, because the party may end or change its session meanwhile. The active
 * controller sits in one global slot; activating another leaves the previous one, and `_end` is
 * final. Two small followers pass on changes of whichever party is active.
 */
#include "party/controller/party.hpp"

#include <glib.h>

#include <algorithm>
#include <exception>
#include <utility>

#include "game/solver/streamer.hpp"
#include "l10n/l10n.hpp"
#include "net/client/client_session.hpp"
#include "net/party/client_party.hpp"
#include "net/party/host_party.hpp"
#include "net/succession/party_session.hpp"
#include "party/controller/membership.hpp"
#include "party/controller/party_home.hpp"
#include "platform/json.hpp"
#include "platform/text.hpp"
#include "platform/user_message.hpp"
#include "puzzle/puz_file.hpp"
#include "settings/settings.hpp"
#include "sources/catalog/unofficial.hpp"

namespace quillet {

namespace {

// Returned by reference so that registering can write through it. The slot does not own the home,
// which has to unregister before it goes.
PartyHome*& homeSlot() {
  static PartyHome* home = nullptr;
  return home;
}

// Runs `job` right after the current event, unless the controller has gone by then.
void afterThisEvent(const std::shared_ptr<PartyController>& controller,
                    std::function<void(PartyController&)> job) {
  struct Posted {
    std::weak_ptr<PartyController> controller;
    std::function<void(PartyController&)> job;
  };
  // GLib owns this object from here on: the destroy callback deletes it when the source goes,
  // whether or not the job ran.
  auto* posted = new Posted{controller, std::move(job)};
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* p = static_cast<Posted*>(data);
        // The locked pointer also keeps the controller alive until the job returns, even if the
        // job ends the party.
        if (auto c = p->controller.lock()) p->job(*c);
        return G_SOURCE_REMOVE;
      },
      posted, [](gpointer data) { delete static_cast<Posted*>(data); });
}

// Saves the settings; a failing save leaves the membership unsaved and the party as it is.
void saveQuietly(Settings& settings) {
  try {
    settings.save();
  } catch (const std::exception& error) {
    g_warning("The party membership could not be saved: %s", error.what());
  }
}

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string::npos) return "";
  const auto last = text.find_last_not_of(" \t\r\n\f\v");
  return text.substr(first, last - first + 1);
}

std::string textOf(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "?";
  }
}

}  // namespace

// ---- Globals

namespace party {

PartyHome* registeredHome() {
  return homeSlot();
}
void registerHome(PartyHome* home) {
  homeSlot() = home;
}
void unregisterHome(const PartyHome* home) {
  // Cleared only for the home that is registered now, so an old home that goes late does not
  // remove its successor.
  if (homeSlot() == home) homeSlot() = nullptr;
}

ValueNotifier<std::shared_ptr<PartyController>>& activeParty() {
  static ValueNotifier<std::shared_ptr<PartyController>> active;
  return active;
}

Succession& succession() {
  static Succession hooks;
  return hooks;
}

void useNetworkSuccession() {
  Succession& hooks = succession();
  hooks.wifiHandover = [](std::shared_ptr<ClientSession> guest) -> Task<std::shared_ptr<Session>> {
    // `guest` is a parameter of the coroutine and so lives in its frame, which keeps the
    // referenced session alive for the whole wait. `mergeInto` below relies on the same.
    Task<std::unique_ptr<Session>> handing = quillet::wifiHandover(*guest);
    std::unique_ptr<Session> next = co_await handing;
    co_return std::shared_ptr<Session>(std::move(next));
  };
  hooks.mergeInto = [](std::shared_ptr<HostParty> host) -> Task<std::shared_ptr<ClientSession>> {
    Task<std::unique_ptr<ClientSession>> merging = quillet::mergeInto(*host);
    std::unique_ptr<ClientSession> joined = co_await merging;
    co_return std::shared_ptr<ClientSession>(std::move(joined));
  };
  hooks.promotedTo = [](ClientSession& guest) -> std::shared_ptr<HostParty> {
    std::unique_ptr<HostSession> promoted = guest.takePromoted();
    // The relay's takeover always makes a party host; anything else stays with the guest.
    if (!dynamic_cast<HostParty*>(promoted.get())) return nullptr;
    // The type was checked just above, so the static cast holds; `release` gives up the ownership
    // that the shared pointer takes.
    return std::shared_ptr<HostParty>(static_cast<HostParty*>(promoted.release()));
  };
}

Services& services() {
  // Built once, on first use, and handed out by reference so that entries can be replaced.
  // `hostOptions` is not filled in here, which is why `start` tests it before the call.
  static Services s = [] {
    Services made;
    made.byCode = [](std::string code, int color, std::string name, std::string id,
                     std::string secret) -> Task<std::unique_ptr<ClientSession>> {
      ClientSession::JoinOptions options;
      options.rejoin = ClientSession::Rejoin{std::move(id), std::move(secret)};
      return ClientSession::joinCode(std::move(code), color, std::move(name), std::move(options));
    };
    made.direct = [](std::string address, int port, std::optional<std::string> code, int color,
                     std::string name, std::string id,
                     std::string secret) -> Task<std::unique_ptr<ClientSession>> {
      ClientSession::JoinOptions options;
      options.rejoin = ClientSession::Rejoin{std::move(id), std::move(secret)};
      return ClientSession::join(std::move(address), port, std::move(code), color, std::move(name),
                                 std::move(options));
    };
    made.now = [] { return std::chrono::system_clock::now(); };
    return made;
  }();
  return s;
}

}  // namespace party

// ---- Making and activating

PartyController::PartyController(Private, std::shared_ptr<Session> session, PartyHome& home)
    : session_(std::move(session)), home_(&home), homeToken_(home.homeAlive()) {
  listen();
  // Remembering the phase at the start keeps the first change pass from taking a lobby that was
  // there already for a return to it, which would show the library.
  if (const PartyState* s = state()) _lastPhase = s->phase;
}

PartyController::~PartyController() {
  life_.end();
  // The connected callback holds a plain `this`, so it must not outlive the controller.
  sessionChanged_.disconnect();
}

void PartyController::listen() {
  sessionChanged_ = session_->signal_changed().connect([this] { _changed(); });
}

void PartyController::_activate(const std::shared_ptr<PartyController>& controller) {
  auto& active = party::activeParty();
  // The other party is left before the slot is set: `_end` forgets the membership and clears the
  // slot only for a controller that is still active. In the reverse order the old party would skip
  // both.
  if (auto other = active.value(); other && other != controller) other->leave();
  active.set(controller);
}

Task<std::shared_ptr<PartyController>> PartyController::start(PartyHome& home, bool online,
                                                              std::optional<bool> askToJoin) {
  Settings& settings = home.settings();
  HostSession::Options options;
  // Without an explicit choice an online party asks before letting players in, and a local one
  // does not.
  options.askToJoin = askToJoin.value_or(online);
  options.global = online;
  options.team = settings.teamName;
  // Called after the settings have been copied in, so the hook has the last word on the options.
  if (party::services().hostOptions) party::services().hostOptions(options);
  auto host = std::make_shared<HostParty>(
      settings.playerName, static_cast<int>(settings.playerColor), std::vector<std::uint8_t>{},
      std::string(), settings.requireCode, std::move(options));
  host->homePage = &home;
  host->assistsOn = settings.assistsEnabled;
  host->assistRules = settings.assistRules;
  auto controller = std::make_shared<PartyController>(Private{}, host, home);
  // Activated before the host starts, because `_changed` ignores a controller that is not active
  // and would drop changes signalled during the start.
  _activate(controller);
  Task<void> starting = host->start();
  co_await starting;
  co_return controller;
}

std::shared_ptr<PartyController> PartyController::joined(std::shared_ptr<ClientSession> client,
                                                         PartyHome& home) {
  auto controller = std::make_shared<PartyController>(Private{}, std::move(client), home);
  _activate(controller);
  // Forgets the phase taken by the constructor, so that a party joined in its lobby counts as
  // newly there and the first pass shows the library.
  controller->_lastPhase.reset();
  // The session may have received its state before the controller listened to it, so one pass is
  // posted by hand. It runs after the caller has its controller.
  controller->scheduleChangePass();
  return controller;
}

std::shared_ptr<PartyController> PartyController::adopt(std::shared_ptr<HostParty> host) {
  PartyHome* home = party::registeredHome();
  if (!home || !host) return nullptr;
  if (!host->global() && !host->lan()) return nullptr;
  host->homePage = home;
  // The team the party already carries wins; the settings only fill an empty one.
  if (host->party.team.empty()) host->party.team = home->settings().teamName;
  auto controller = std::make_shared<PartyController>(Private{}, host, *home);
  _activate(controller);
  // The puzzle counts as already on screen, so `playKey` and `rejoinPuzzle` do not open it a
  // second time. `solverClosed` clears this, as no `_openPuzzle` is waiting here.
  controller->inPuzzle_ = true;
  controller->scheduleChangePass();
  return controller;
}

bool PartyController::owns(const Session* session) {
  if (!session) return false;
  const auto& active = party::activeParty().value();
  // Compares identity, so a session that this controller has swapped out is no longer owned.
  return active && active->session_.get() == session;
}

void PartyController::scheduleChangePass() {
  afterThisEvent(shared_from_this(), [](PartyController& c) { c._changed(); });
}

// ---- Getters

HostParty* PartyController::host() const {
  return dynamic_cast<HostParty*>(session_.get());
}

ClientSession* PartyController::client() const {
  return dynamic_cast<ClientSession*>(session_.get());
}

// The pointer leads into the current session. After a wait or a swap it has to be asked for again,
// and for a guest it is null while the session holds no party state.
const PartyState* PartyController::state() const {
  if (HostParty* h = host()) return &h->party;
  if (ClientSession* c = client(); c && c->party) return &*c->party;
  return nullptr;
}

PartyPhase PartyController::phase() const {
  const PartyState* s = state();
  return s ? s->phase : PartyPhase::lobby;
}

std::string PartyController::team() const {
  const PartyState* s = state();
  return s ? s->team : std::string();
}

bool PartyController::active() const {
  return party::activeParty().value().get() == this;
}

bool PartyController::connected() const {
  if (session_->endText()) return false;
  if (HostParty* h = host()) return !h->reconnecting;
  if (ClientSession* c = client()) return !c->hostAway && !c->hostLost;
  return true;
}

bool PartyController::homeAlive() const {
  // `home_` is a plain pointer and the home may go before the controller, so test this before
  // using it, and again after every wait.
  return static_cast<bool>(homeToken_);
}

void PartyController::say(const std::string& text) {
  if (homeAlive()) home_->say(text);
}

void PartyController::showLibrary() {
  if (homeAlive()) home_->showLibrary();
}

// ---- The change pass

void PartyController::_changed() {
  if (!active()) return;
  auto self = shared_from_this();
  HostParty* h = host();
  ClientSession* guest = client();

  // Comes before the test for a lost host, so a guest that was promoted takes over instead of
  // searching. When the hook is unset or gives nothing, the tests below still apply.
  if (guest && guest->promotedTo) {
    if (const auto& promoted = party::succession().promotedTo) {
      if (std::shared_ptr<HostParty> next = promoted(*guest)) {
        _swap(std::move(next));
        changed_.emit();
        return;
      }
    }
  }
  if (h && h->movedAway) {
    // The shared pointer handed over keeps this session alive during the recovery. Further passes
    // may arrive here meanwhile; the guard in `_recover` turns them away.
    _rejoinAsPlayer(std::static_pointer_cast<HostParty>(session_)).detach();
    return;
  }
  if (h && h->otherHost) {
    _mergeAway(std::static_pointer_cast<HostParty>(session_)).detach();
    return;
  }
  if (guest && guest->hostLost) {
    _findNextHost(std::static_pointer_cast<ClientSession>(session_)).detach();
    return;
  }
  // Tested after the recoveries, so a guest whose host is lost looks for the next one even when
  // the session also has an end text. The text is copied because `_end` runs listeners before it
  // is shown.
  if (const auto& end = session_->endText()) {
    const std::string text = *end;
    _end();
    say(text);
    return;
  }

  const PartyState* s = state();
  if (s && s->phase == PartyPhase::lobby) {
    // Back in the lobby, a puzzle the guest closed or could not open may open by itself again when
    // the host starts it anew.
    _declinedKey.reset();
    // Only the step into the lobby shows the library; doing it at every change would pull the
    // player back there while the party waits.
    if (_lastPhase != PartyPhase::lobby) showLibrary();
  } else if (guest && s) {
    std::optional<std::string> key;
    std::optional<PuzzleRef> ref;
    if (s->puzzle) {
      key = s->puzzle->key;
      ref = s->puzzle->ref;
    }
    const bool playing = s->phase == PartyPhase::puzzle;
    if (playing && ref && homeAlive() && home_->refWithdrawn(*ref)) {
      // `_fetchedKey` doubles as the memory of what was announced, so the message comes once for
      // each puzzle and not at every change.
      if (_fetchedKey != key) {
        _fetchedKey = key;
        say(L10n::current().feedsRefWithdrawn());
      }
    } else if (playing && guest->hasPuzzle() && !inPuzzle_ && !_opening && key != _declinedKey) {
      // Reached only when no puzzle is open or opening and this one was not declined. Without
      // these conditions every message from the host would open another screen.
      _openPuzzle(guest->puzBytes).detach();
    } else if (playing && !guest->hasPuzzle()) {
      _getOwnCopy(std::static_pointer_cast<ClientSession>(session_)).detach();
    }
  }
  // The steps above may have opened a screen whose wait ended the controller meanwhile.
  if (!active()) return;
  // Asked again, because the steps above may have swapped the session that the earlier pointer led
  // into.
  s = state();
  if (s) _lastPhase = s->phase;
  if (s) _noteNewHost(*s);
  _remember();
  _keepAlive();
  changed_.emit();
}

void PartyController::_noteNewHost(const PartyState& s) {
  const PartyPlayer* h = s.host();
  if (!h) return;
  // Stores the new host and yields the one before. The first host seen has no predecessor and is
  // not announced; a change from one id to another is.
  const std::optional<std::string> previous = std::exchange(_hostId, h->id);
  if (!previous || *previous == h->id) return;
  if (h->id == session_->myId()) {
    if (HostParty* mine = host()) mine->clearSuggestions();
    say(L10n::current().partyYouHostNow());
  } else if (homeAlive()) {
    say(L10n::current().partyNewHost(streamer::shownName(home_->settings(), h->name)));
  }
}

void PartyController::_keepAlive() {
  HostParty* h = host();
  // Only a host that can be reached and has not ended needs the notice; in all other cases an
  // existing one is withdrawn.
  if (!h || !(h->global() || h->lan()) || h->endText()) {
    keepAlive_.reset();
    return;
  }
  const auto count = std::count_if(h->party.roster.begin(), h->party.roster.end(),
                                   [](const PartyPlayer& p) { return p.connected; });
  const AppLocalizations& l10n = L10n::current();
  KeepAliveNotice notice;
  notice.title =
      h->party.team.empty() ? l10n.notifyHostingParty() : l10n.notifyHostingTeam(h->party.team);
  // With three connected players the line gives the count 3; with one or none it says that the
  // host is waiting.
  notice.line =
      count > 1 ? l10n.partyPlayerCount(static_cast<int>(count)) : l10n.notifyWaitingForPlayers();
  // Streamer mode leaves the join code out of the notice, which could be visible on a shared
  // screen.
  const bool streamer = homeAlive() && home_->settings().streamerMode;
  if (h->global() && !h->code.empty() && !streamer) {
    notice.line = l10n.notifyHostingLineWithCode(notice.line, h->code);
  }
  keepAlive_ = std::move(notice);
}

// ---- Opening the party puzzle and the guest's own copy

Task<void> PartyController::_openPuzzle(std::vector<std::uint8_t> bytes) {
  auto self = shared_from_this();
  // Both flags are set before the first wait, so a change pass that runs during it does not open
  // the puzzle again.
  _opening = true;
  inPuzzle_ = true;
  const PartyState* s = state();
  // The key is noted now and compared after the wait, since the host may have started another
  // puzzle by then.
  const std::optional<std::string> key =
      s && s->puzzle ? std::optional<std::string>(s->puzzle->key) : std::nullopt;
  bool failed = !homeAlive();
  if (!failed) {
    try {
      // Returning from this wait is taken as the puzzle having been closed, which is why a host
      // then goes back to the lobby below.
      Task<void> open = home_->openShared(std::move(bytes), session_);
      co_await open;
    } catch (const std::exception&) {
      failed = true;
    }
  }
  // Cleared on success and failure alike, and before anything below can start a pass, which would
  // otherwise find the puzzle still open.
  _opening = false;
  inPuzzle_ = false;
  if (failed) {
    if (!active()) co_return;
    if (HostParty* h = host()) {
      // No one can play a puzzle whose board the host cannot show: the party goes back to
      // the lobby, where the host can start another. Guests of a room taken back after a
      // restart still wait for this host's board: they come back without it rather than
      // not at all.
      h->backToLobby();
      h->recallJoiners();
      say(L10n::current().partyHostOpenFailed());
      showLibrary();
    } else if (key) {
      // The guest stays in the party; the puzzle opens again only when asked (the party
      // bar), not at every message of the host.
      _declinedKey = key;
      say(L10n::current().partyGuestOpenFailed());
    }
    changed_.emit();
    co_return;
  }
  if (active()) {
    if (HostParty* h = host()) {
      h->backToLobby();
      showLibrary();
    } else {
      const PartyState* now = state();
      const std::optional<std::string> current =
          now && now->puzzle ? std::optional<std::string>(now->puzzle->key) : std::nullopt;
      if (phase() != PartyPhase::lobby && current == key) {
        // The guest closed a puzzle the party is still playing. Declining its key stops the next
        // pass from reopening it; `rejoinPuzzle` lifts that.
        _declinedKey = key;
        showLibrary();
      } else if (phase() == PartyPhase::puzzle && current && current != key) {
        // The party moved on to another puzzle while this one was open: that one opens
        // now, without waiting for the host's next message.
        scheduleChangePass();
      }
    }
  }
  changed_.emit();
}

Task<void> PartyController::_getOwnCopy(std::shared_ptr<ClientSession> guest) {
  auto self = shared_from_this();
  if (!guest->party || !guest->party->puzzle) co_return;
  const std::string key = guest->party->puzzle->key;
  if (_fetchedKey == key) co_return;
  // Noted before the fetch, so passes during the wait do not start a second one, and a failed
  // fetch is not repeated at every change. `rejoinPuzzle` clears it to try again.
  _fetchedKey = key;
  // A reason already known to the session skips the fetch and goes straight to the message.
  std::optional<std::string> problem = guest->blocked;
  const std::optional<PuzzleRef> ref = ClientParty(*guest).puzzleToFetch();
  if (ref && !problem) {
    if (!homeAlive()) co_return;
    std::exception_ptr failure;
    std::vector<std::uint8_t> bytes;
    try {
      Task<std::vector<std::uint8_t>> fetching = home_->fetchRef(*ref);
      bytes = co_await fetching;
    } catch (...) {
      failure = std::current_exception();
    }
    if (!failure) {
      // Bytes that are not adopted leave `problem` empty, which leads to asking the host or, where
      // that is not done, to the general message below.
      if (ClientParty(*guest).adopt(bytes)) co_return;
    } else {
      problem = textOf(failure);
    }
    // The host is asked for its copy unless the puzzle is from an unofficial feed and the guest
    // has no `lanHost`. In the asking case the fetch error is not shown.
    if (!ref->unofficial || guest->lanHost) {
      ClientParty(*guest).askHost();
      co_return;
    }
    const auto& allowed = unofficial::unofficialAllowed();
    // Unofficial feeds being switched off explains the failure better than the fetch error, so
    // this text replaces it.
    if (allowed && !allowed()) {
      problem = L10n::current().partyUnofficialBlocked();
    } else if (!problem) {
      problem = L10n::current().partyCouldNotGetPuzzle();
    }
  }
  if (problem && active()) {
    say(*problem);
    changed_.emit();
  }
}

// ---- Recoveries when the host role moves

void PartyController::_swap(std::shared_ptr<Session> next) {
  // The old session is disconnected before `session_` changes, so `listen` connects to the new one
  // and signals from the hand-over at the end no longer reach this controller.
  sessionChanged_.disconnect();
  std::shared_ptr<Session> old = std::exchange(session_, std::move(next));
  listen();
  if (HostParty* h = host(); h && homeAlive()) h->homePage = home_;
  // A swap can run inside the old session's own change signal, so the session is kept here rather
  // than destroyed while it is still emitting.
  former_.push_back(old);
  old->handOver();
}

namespace {

// The guest session of a merge, as a session.
Task<std::shared_ptr<Session>> merged(
    std::function<Task<std::shared_ptr<ClientSession>>(std::shared_ptr<HostParty>)> merge,
    std::shared_ptr<HostParty> host) {
  // A task of a client session does not convert to a task of a session, so the result is awaited
  // here and its pointer converted.
  Task<std::shared_ptr<ClientSession>> merging = merge(std::move(host));
  std::shared_ptr<Session> next = co_await merging;
  co_return next;
}

// This device in its old room again as a player, or none when the join failed.
Task<std::shared_ptr<Session>> rejoined(std::string code, int color, std::string name,
                                        std::string id, std::string secret) {
  std::shared_ptr<Session> next;
  try {
    Task<std::unique_ptr<ClientSession>> joining = party::services().byCode(
        std::move(code), color, std::move(name), std::move(id), std::move(secret));
    std::unique_ptr<ClientSession> joined = co_await joining;
    next = std::move(joined);
  } catch (const std::exception&) {
    // A failed join becomes an empty result, which `_recover` treats as final. An exception let
    // through would leave the controller waiting for a later pass to retry.
    next.reset();
  }
  co_return next;
}

}  // namespace

Task<void> PartyController::_recover(bool PartyController::*guard,
                                     std::function<Task<std::shared_ptr<Session>>()> wait,
                                     std::string lost) {
  // Each kind of recovery has its own flag, so repeated change passes during the wait start
  // nothing new.
  if (this->*guard) co_return;
  this->*guard = true;
  auto self = shared_from_this();
  std::shared_ptr<Session> next;
  bool failed = false;
  try {
    // Without a function to wait for, `next` stays empty and the party ends with the `lost` text.
    if (wait) {
      Task<std::shared_ptr<Session>> waiting = wait();
      next = co_await waiting;
    }
  } catch (const std::exception& error) {
    g_warning("The party could not move to its next host: %s", error.what());
    failed = true;
  }
  // Cleared before the final pass below, so that the new session can need the same recovery again.
  this->*guard = false;
  // A failure leaves the controller as it was, so that a later change pass tries again.
  if (failed) co_return;
  if (!active()) {
    // The party was left during the wait; the session that arrived late is closed so that this
    // device does not stay in it.
    if (next) next->close();
    co_return;
  }
  if (!next) {
    // A host that refused to merge (the other host did not prove itself, so the host
    // forgot it) goes on serving its party.
    if (HostParty* h = host();
        guard == &PartyController::_merging && h && !h->otherHost && !h->endText()) {
      changed_.emit();
      co_return;
    }
    _end();
    say(lost);
    co_return;
  }
  _swap(std::move(next));
  changed_.emit();
  // Runs a pass at once, because the new session may already hold a state to act on and need not
  // signal again.
  _changed();
}

Task<void> PartyController::_findNextHost(std::shared_ptr<ClientSession> guest) {
  std::function<Task<std::shared_ptr<Session>>()> wait;
  if (const auto& handover = party::succession().wifiHandover) {
    // The hook is copied into the function, so replacing it in `succession` does not affect a
    // recovery already under way.
    wait = [handover, guest] { return handover(guest); };
  }
  return _recover(&PartyController::_findingHost, std::move(wait),
                  L10n::current().partyLostNoNewHost());
}

Task<void> PartyController::_mergeAway(std::shared_ptr<HostParty> host) {
  std::function<Task<std::shared_ptr<Session>>()> wait;
  if (const auto& merge = party::succession().mergeInto) {
    wait = [merge, host] { return merged(merge, host); };
  }
  return _recover(&PartyController::_merging, std::move(wait),
                  L10n::current().partyMovedToAnotherHost());
}

Task<void> PartyController::_rejoinAsPlayer(std::shared_ptr<HostParty> host) {
  std::function<Task<std::shared_ptr<Session>>()> wait;
  if (homeAlive()) {
    const Settings& settings = home_->settings();
    // The code, id and secret come from the old host session, while name and colour are today's
    // settings. Without a home there are no settings to read, so the recovery ends the party.
    wait = [code = host->code, color = static_cast<int>(settings.playerColor),
            name = settings.playerName, id = host->myId(),
            secret = host->rejoinSecret] { return rejoined(code, color, name, id, secret); };
  }
  return _recover(&PartyController::_rejoining, std::move(wait),
                  L10n::current().partyMovedOnWithoutYou());
}

// ---- Leaving and ending

void PartyController::leave() {
  // Ending clears the active slot, which may hold the last reference to this controller; `self`
  // keeps it alive until the method returns.
  auto self = shared_from_this();
  session_->close();
  _end();
}

void PartyController::handOverAndLeave(bool keepTvs) {
  auto self = shared_from_this();
  if (HostParty* h = host()) {
    if (!keepTvs) h->releaseClaimedTvs();
    h->leaveParty();
  }
  _end();
}

void PartyController::_end() {
  // Closing a session can signal a change whose pass ends the party already, so a second call has
  // to return here.
  if (ended_) return;
  ended_ = true;
  auto self = shared_from_this();
  sessionChanged_.disconnect();
  // Taken before the slot is cleared, when `active` would turn false. A controller that is no
  // longer active must not forget the membership, which may belong to the party that replaced it.
  const bool wasActive = active();
  if (wasActive) party::activeParty().set(nullptr);
  if (wasActive) _forget();
  changed_.emit();
}

void PartyController::_forget() {
  keepAlive_.reset();
  if (!homeAlive()) return;
  Settings& settings = home_->settings();
  // Nothing to clear, so the settings are not written again.
  if (!settings.party && settings.hostMode == "offline") return;
  settings.party.reset();
  settings.hostMode = "offline";
  saveQuietly(settings);
}

// ---- Host operations

std::optional<std::string> PartyController::rename(const std::string& team) {
  HostParty* h = host();
  if (!h) return std::nullopt;
  const std::string name = trimmed(team);
  std::optional<std::string> problem = h->setTeam(name);
  // The name is saved for later parties only after the session has accepted it.
  if (!problem && homeAlive()) {
    Settings& settings = home_->settings();
    settings.teamName = name;
    saveQuietly(settings);
  }
  return problem;
}

void PartyController::solved(std::int64_t seconds) {
  if (HostParty* h = host()) h->finishPuzzle(seconds);
}

void PartyController::solverClosed(const std::string& key) {
  // While `_openPuzzle` waits it owns this flag and clears it itself.
  if (!_opening) inPuzzle_ = false;
  if (HostParty* h = host()) {
    if (h->party.phase != PartyPhase::lobby && h->party.puzzle && h->party.puzzle->key == key) {
      // The return to the lobby is posted, so the session is remembered weakly and compared first:
      // one swapped in meanwhile must not lose its puzzle. The key test above ignores the closing
      // of an older puzzle's screen.
      std::weak_ptr<Session> which = session_;
      afterThisEvent(shared_from_this(), [which](PartyController& c) {
        if (HostParty* now = c.host(); now && which.lock().get() == now) now->backToLobby();
      });
    }
  }
  changed_.emit();
}

void PartyController::backToLobby() {
  if (HostParty* h = host()) h->backToLobby();
}

Task<std::optional<std::string>> PartyController::playKey(std::string key) {
  auto self = shared_from_this();
  const AppLocalizations& l10n = L10n::current();
  std::shared_ptr<HostParty> h = std::dynamic_pointer_cast<HostParty>(session_);
  if (!h) co_return l10n.partyOnlyHostStarts();
  // The party already plays this puzzle, so it is only shown again; calling `play` would start it
  // anew for everyone.
  if (h->party.phase != PartyPhase::lobby && h->party.puzzle && h->party.puzzle->key == key) {
    if (!inPuzzle_) _openPuzzle(h->puzBytes).detach();
    co_return std::nullopt;
  }
  if (!homeAlive()) co_return l10n.partyPuzzleNotInLibrary();
  if (home_->puzzleWithdrawn(key)) co_return l10n.feedsRefWithdrawn();
  Task<std::optional<std::vector<std::uint8_t>>> reading = home_->bytesFor(key);
  std::optional<std::vector<std::uint8_t>> bytes = co_await reading;
  if (!bytes) co_return l10n.partyPuzzleNotInLibrary();
  std::optional<PuzFile> file;
  try {
    // Parsed before the party is touched, so an unreadable file gives a message and leaves the
    // current state as it was.
    file.emplace(PuzFile::parse(*bytes));
  } catch (const std::exception&) {
    co_return l10n.partyPuzzleUnreadable();
  }
  // The wait above may have ended the party or moved it to another session.
  if (session_ != h || h->endText()) co_return std::nullopt;
  // The home is tested again after the wait; without it the puzzle is played with no reference.
  const std::optional<PuzzleRef> ref = homeAlive() ? home_->refFor(key) : std::nullopt;
  h->play(*bytes, *file, ref);
  // Comes after `play`, because `_openPuzzle` notes the key from the party state as it starts, and
  // because the bytes are moved away here.
  _openPuzzle(std::move(*bytes)).detach();
  co_return std::nullopt;
}

void PartyController::rejoinPuzzle() {
  _declinedKey.reset();
  if (inPuzzle_ || phase() == PartyPhase::lobby) return;
  if (ClientSession* guest = client()) {
    const PartyState* s = state();
    if (s && s->puzzle && s->puzzle->ref && homeAlive() && home_->refWithdrawn(*s->puzzle->ref)) {
      return;
    }
    if (!guest->hasPuzzle()) {
      // Clearing the key lets the fetch run again after an earlier failure.
      _fetchedKey.reset();
      _getOwnCopy(std::static_pointer_cast<ClientSession>(session_)).detach();
      return;
    }
    _openPuzzle(guest->puzBytes).detach();
    return;
  }
  if (HostParty* h = host(); h && !h->puzBytes.empty()) _openPuzzle(h->puzBytes).detach();
}

void PartyController::suggest(const std::string& key) {
  if (HostParty* h = host()) {
    h->suggestPuzzle(key);
  } else if (ClientSession* guest = client()) {
    ClientParty(*guest).suggest(key);
  }
}

void PartyController::withdraw(const std::string& suggestionId) {
  if (HostParty* h = host()) {
    h->withdraw(suggestionId);
  } else if (ClientSession* guest = client()) {
    ClientParty(*guest).withdraw(suggestionId);
  }
}

std::optional<Suggestion> PartyController::mySuggestion(const std::string& key) const {
  const PartyState* s = state();
  if (!s) return std::nullopt;
  for (const Suggestion& suggestion : s->suggestions) {
    // Both must match: the same puzzle suggested by another player is not the one this player may
    // withdraw.
    if (suggestion.key == key && suggestion.by == session_->myId()) return suggestion;
  }
  return std::nullopt;
}

// ---- ActivePartyChanges

ActivePartyChanges::ActivePartyChanges() {
  activeChanged_ = party::activeParty().signal_changed().connect([this] { _swap(); });
  // The signal reports only later changes, so a party that is already active is picked up by hand.
  _swap();
}

ActivePartyChanges::~ActivePartyChanges() {
  dispose();
}

void ActivePartyChanges::_swap() {
  // Disconnected first, so that a replaced controller's last changes are not passed on as the new
  // party's.
  forwarding_.disconnect();
  _current = party::activeParty().value();
  if (_current) forwarding_ = _current->signal_changed().connect([this] { changed_.emit(); });
  changed_.emit();
}

void ActivePartyChanges::dispose() {
  // Can be called early by the owner and again by the destructor; only the first call does
  // anything.
  if (disposed_) return;
  disposed_ = true;
  activeChanged_.disconnect();
  forwarding_.disconnect();
  _current.reset();
  changed_.clear();
}

// ---- TV music

namespace party {

TvMusicFollower::TvMusicFollower(std::function<void(bool)> setTvPlaying)
    : set_(std::move(setTvPlaying)) {
  activeChanged_ = activeParty().signal_changed().connect([this] {
    // Only the controller in the slot is followed. The check after connecting covers the new
    // state, and with an empty slot it turns the music off.
    controllerChanged_.disconnect();
    const std::shared_ptr<PartyController>& now = activeParty().value();
    if (now) controllerChanged_ = now->signal_changed().connect([this] { check(); });
    check();
  });
}

TvMusicFollower::~TvMusicFollower() {
  activeChanged_.disconnect();
  controllerChanged_.disconnect();
}

void TvMusicFollower::check() {
  // The copied pointer keeps the controller, and with it the session `state` leads into, alive
  // while `set_` runs.
  const std::shared_ptr<PartyController> controller = activeParty().value();
  const PartyState* state = controller ? controller->state() : nullptr;
  const bool playing = state && !state->tv.screens.empty() && state->tv.music;
  // Called at every check, also when nothing changed, so the receiver has to accept the same value
  // repeatedly.
  if (set_) set_(playing);
}

}  // namespace party

}  // namespace quillet
