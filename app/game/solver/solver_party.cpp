// How the solving screen shares its puzzle: hosting it for a party or only for TVs,
// creating and joining parties from the people dialog, claiming TVs for the cast dialog,
// following the party to a new session, keeping the puzzle language in step, telling the
// player when the host's connection drops and comes back, closing when the party leaves
// this puzzle, and going back to solo solving when the party ends or is left.

#include <glibmm/main.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <utility>

#include "cast/dialog/cast_dialog.hpp"
#include "game/dialogs/own_grid_dialog.hpp"
#include "game/model/game.hpp"
#include "game/model/own_grid.hpp"
#include "game/solver/solver_page.hpp"
#include "game/solver/solver_widgets.hpp"
#include "game/solver/streamer.hpp"
#include "kit/ui_kit.hpp"
#include "l10n/l10n.hpp"
#include "l10n/message_codes.hpp"
#include "library/library.hpp"
#include "net/client/client_session.hpp"
#include "net/party/host_party.hpp"
#include "party/controller/party.hpp"
#include "party/controller/party_home.hpp"
#include "party/screens/bar/party_bar_text.hpp"
#include "party/screens/bar/party_dialog.hpp"
#include "party/screens/join/join_dialog.hpp"
#include "party/screens/people/people_dialog.hpp"
#include "party/screens/start/start_dialog.hpp"
#include "platform/user_message.hpp"
#include "settings/settings.hpp"
#include "shell/back_nav.hpp"
#include "sources/state/feed_ref.hpp"
#include "sources/state/state.hpp"
#include "theme/theme.hpp"

namespace quillet {

namespace {

// Runs `job` once the current event has been handled, unless `alive` has ended by then.
void afterEvent(Lifetime::Token alive, std::function<void()> job) {
  // The token travels with the job and is tested when the idle call runs, not when it is queued,
  // so jobs that capture a bare `this` may be passed here.
  Glib::signal_idle().connect_once([alive, job = std::move(job)] {
    if (alive) job();
  });
}

// The re-claim of a TV that moves from the TV-only session to the new party: it waits
// until the party hosts, then claims the TV's new code through the screen.
Task<std::optional<std::string>> reclaimWhenHosting(Later<bool> hosting, Lifetime::Token alive,
                                                    SolverPage* page, std::string code) {
  // _createParty gives this value even when hosting failed, so the wait ends either way and
  // claimTv then reports the outcome.
  co_await hosting;
  // Once the token has ended, `page` may dangle and must not be touched. The answer is an empty
  // text rather than an empty optional, because _claimTv treats an empty optional as a successful
  // claim.
  if (!alive) co_return std::string();
  Task<std::optional<std::string>> claiming = page->claimTv(std::move(code));
  std::optional<std::string> result = co_await claiming;
  co_return result;
}

}  // namespace

// Flattens a session into plain values by trying the host type first, then the guest type. A
// session that is neither leaves the view at its defaults.
PartySessionView partySessionView(const Session& session) {
  PartySessionView view;
  if (const auto* host = dynamic_cast<const HostSession*>(&session)) {
    view.kind = PartySessionView::Kind::host;
    view.online = host->global();
    view.localNetwork = host->lan();
    view.partyId = host->party.id;
  } else if (const auto* guest = dynamic_cast<const ClientSession*>(&session)) {
    view.kind = PartySessionView::Kind::guest;
    view.localNetwork = guest->lanHost.has_value();
    // For a guest the two flags exclude each other, while a host copies both of its own and may
    // have neither, as when it hosts for TVs alone.
    view.online = !view.localNetwork;
    view.partyId = guest->party ? guest->party->id.str() : std::string();
    view.initialFill = guest->initialFill;
    view.initialMarks = guest->initialMarks;
    view.initialPencil = guest->initialPencil;
    view.initialVerified = guest->initialVerified;
    // True when the party is past the lobby with a puzzle chosen but no fill has arrived. A guest
    // in the lobby, or one whose initialFill already holds something, gives false.
    view.boardToCome = guest->party && guest->party->phase != PartyPhase::lobby &&
                       guest->party->puzzle && guest->initialFill.empty();
  }
  return view;
}

// ---- Getters

bool SolverPage::_inParty() const {
  // Having a session is not the same as being in a party: _startHosting does not hand a TV-only
  // host to the controller.
  return PartyController::owns(_session.get());
}

bool SolverPage::_withdrawn() const {
  return puzzleWithdrawn(*SourcesState::live(), game_->puz().key());
}

HostSession* SolverPage::_hostSession() const {
  return dynamic_cast<HostSession*>(_session.get());
}

std::optional<int> SolverPage::_partyCount() const {
  if (!_session) return std::nullopt;
  // A host that is neither online nor on the local network and belongs to no party serves TVs
  // alone, so there is no count to show, just as when solving solo.
  if (const HostSession* host = _hostSession();
      host && !host->global() && !host->lan() && !_inParty()) {
    return std::nullopt;
  }
  return static_cast<int>(_session->players().size());
}

bool SolverPage::_onTv() const {
  const auto* host = dynamic_cast<const HostParty*>(_session.get());
  return host && host->hasClaimedTvs();
}

std::shared_ptr<TvPartyHost> SolverPage::_tvHost() const {
  // A guest cannot host TVs. The result shares ownership, so a caller can keep using it across a
  // co_await even if the screen drops its session meanwhile.
  if (_isClient()) return nullptr;
  return std::dynamic_pointer_cast<TvPartyHost>(_session);
}

// ---- Listening

void SolverPage::_listenTo(const std::shared_ptr<Session>& session) {
  // The old connections go first, so one session at most drives this screen. Passing null just
  // stops listening, which the code that lets go of a session relies on.
  sessionListener_.disconnect();
  cursorListener_.disconnect();
  if (!session) return;
  sessionListener_ = session->signal_changed().connect([this] { _sessionChanged(); });
  cursorListener_ =
      session->signal_cursorsMoved().connect([this] { _sessionRedrawOnFrame(false); });
}

void SolverPage::_themeChanged() {
  if (HostSession* host = _hostSession()) host->setTheme(schemeChoice().value());
}

// Redraws everything at once. It is called directly when the session itself was swapped, and
// through _sessionRedrawOnFrame for ordinary changes.
void SolverPage::_sessionRedraw() {
  if (closed_) return;
  // A redraw still waiting for its frame is covered by this one, so it is cancelled and its
  // "whole" flag cleared below.
  if (redrawTick_) remove_tick_callback(std::exchange(redrawTick_, 0));
  redrawWhole_ = false;
  // A change of the session tells the game's listeners only when the assists it decides
  // changed: what else it changes is redrawn here (a party's host passes through here at
  // each of its own moves).
  _applyPrefs(true);
  gridView_->configure(*game_, gridInputs());
  refresh();
  // What the header offers follows the session and the assists in force.
  std::string offer = std::to_string(_isClient()) + "/" + std::to_string(_assistsOn()) + "/" +
                      std::to_string(static_cast<int>(_rules().checking)) + "/" +
                      std::to_string(_rules() == settings_->assistRules);
  // The header is rebuilt only when this fingerprint differs. For example, a non-guest with
  // assists on, checking value 1 and unchanged rules gives "0/1/1/1"; joining as a guest changes
  // the first digit and forces _relayout, while a player arriving leaves it alone and takes the
  // cheaper partyChanged.
  if (offer != headerSeen_) {
    headerSeen_ = std::move(offer);
    _relayout();
  } else if (header_) {
    header_->partyChanged();
  }
}

// Gathers any number of changes into one redraw per frame. `whole` asks for the full redraw; false
// refreshes just the grid inputs and the players in the clue panel.
void SolverPage::_sessionRedrawOnFrame(bool whole) {
  if (closed_) return;
  // A screen that shows nothing gets no frames to wait for.
  if (!get_mapped()) {
    if (whole) {
      _sessionRedraw();
    } else {
      _redrawOthers();
    }
    return;
  }
  // The flag sticks until the frame comes: a cursor move, then a full change, then another cursor
  // move end in a single _sessionRedraw.
  redrawWhole_ = redrawWhole_ || whole;
  if (redrawTick_) return;
  // The tick comes before the frame's layout and painting, so what changed is laid out and
  // painted in the same frame.
  redrawTick_ = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) {
    // The id is cleared before redrawing, because _sessionRedraw would otherwise try to remove the
    // very callback that is running. Returning false below ends the tick.
    redrawTick_ = 0;
    if (std::exchange(redrawWhole_, false)) {
      _sessionRedraw();
    } else {
      _redrawOthers();
    }
    return false;
  });
}

// The light path for cursor moves: preferences, header and the rest of the screen are left as they
// are.
void SolverPage::_redrawOthers() {
  if (closed_) return;
  gridView_->configure(*game_, gridInputs());
  if (cluePanel_) cluePanel_->update(_remote().players);
}

// ---- Hosting

Task<void> SolverPage::_startHosting(bool global, std::optional<bool> askToJoin, bool lan) {
  // Does nothing when a session exists, the entry has no puzzle path or the screen is not shown.
  // Nothing is returned to say so: callers look at _session or _tvHost() afterwards.
  if (_session || !entry_.puzPath || !shown()) co_return;
  const Lifetime::Token alive = lifetime_.token();
  const AppLocalizations& m = L10n::current();
  const std::string key = game_->puz().key();
  if (_withdrawn()) {
    // TV-only hosting stays silent here, since _claimTv and _tvTicket hand the same message to
    // their own caller.
    if (global || lan) _toast(m.feedsRefWithdrawn());
    co_return;
  }
  std::vector<std::uint8_t> bytes;
  try {
    bytes = library::readPuz(entry_);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "The puzzle to share could not be read: %s\n", e.what());
    _toast(m.solverShareReadError());
    co_return;
  }
  HostSession::Options options;
  options.global = global;
  options.lan = lan;
  options.team = global || lan ? settings_->teamName : std::string();
  // Without an explicit choice, players must ask to join an online party but not a local one. With
  // global true and no choice the result is true; for TV-only hosting it is false.
  options.askToJoin = askToJoin.value_or(global);
  // The optional hook runs after the defaults are filled in and before the options are moved into
  // the host, so it can still change any of them.
  if (party::services().hostOptions) party::services().hostOptions(options);
  auto host = std::make_shared<HostParty>(
      settings_->playerName, static_cast<int>(settings_->playerColor), std::move(bytes),
      game_->puz().title(), settings_->requireCode, std::move(options));
  // Assists, rules, source reference, game and theme are all put in place before start(), so the
  // host does not begin with half its state.
  host->assistsOn = _ownAssists();
  host->assistRules = settings_->assistRules;
  host->startedRef = refFor(*SourcesState::live(), key);
  host->attach(*game_);
  host->theme = schemeChoice().value();
  // Set before start() is awaited, so a second call made meanwhile stops at the _session check at
  // the top.
  _session = host;
  _listenTo(host);
  _sessionRedraw();
  Task<void> starting = host->start();
  co_await starting;
  // While starting, the screen may have gone or _endSession may have dropped this host. In either
  // case it must not be adopted as a party below.
  if (!alive || _session != host) co_return;
  _keepHostingAlive();
  // Adoption by the controller is what separates a party from TV-only hosting. The id kept here
  // lets _followParty and _activePartyChanged recognise the same party later.
  if (global || lan) {
    std::shared_ptr<PartyController> controller = PartyController::adopt(host);
    const PartyState* state = controller ? controller->state() : nullptr;
    _partyId = state ? std::optional<std::string>(state->id) : std::nullopt;
  }
  _ownGrid->beforeAttach(partySessionView(*host));
  _sessionRedraw();
}

Task<void> SolverPage::_createParty() {
  // A TV-only host passes this check, since it is neither a guest nor in a party; it is replaced
  // by the new party further down.
  if (_isClient() || _inParty()) co_return;
  const Lifetime::Token alive = lifetime_.token();
  Gtk::Window* window = this->window();
  if (!window || !shown()) co_return;
  Task<std::optional<PartyOptions>> asking = askCreateParty(*window, *settings_, false, true);
  const std::optional<PartyOptions> options = co_await asking;
  if (!options || !alive || !shown()) co_return;
  Later<bool> hosting;
  Caster& caster = castOpeners().caster();
  const HostSession* host = _hostSession();
  // The handler is registered before _endSession below, so it is already in place when the TV
  // loses the old session and shows its next code.
  if (caster.claimed() && host && !host->global() && !host->lan()) {
    // The TV showing this puzzle moves from the TV-only session to the party once it
    // reports its next code.
    caster.reclaimNext([hosting, alive, this](std::string code) {
      return reclaimWhenHosting(hosting, alive, this, std::move(code));
    });
  }
  // _startHosting refuses to run while a session exists, so the TV-only one has to end first.
  if (host) _endSession();
  Task<void> starting = _startHosting(options->online, options->askToJoin);
  co_await starting;
  // Given whether or not hosting succeeded and even if the screen has gone; otherwise a waiting
  // reclaimWhenHosting would never resume.
  hosting.give(true);
  if (!alive) co_return;
  std::shared_ptr<PartyController> active = party::activeParty().value();
  // _startHosting may have returned early, and the active party may be a different one. The
  // started dialog is shown only if this screen hosts exactly the session the active party runs
  // on.
  if (shown() && active && _session && active->session() == _session && _hostSession()) {
    Task<void> started = showPartyStarted(*this, active);
    co_await started;
    if (alive && shown()) {
      Task<void> intro = _intro();
      co_await intro;
    }
  }
  if (alive) _refocus();
}

Task<void> SolverPage::_joinParty() {
  if (!party::registeredHome()) co_return;
  const Lifetime::Token alive = lifetime_.token();
  Gtk::Window* window = this->window();
  if (!window) co_return;
  Task<std::unique_ptr<ClientSession>> joining = JoinDialog::run(*window, *settings_);
  std::unique_ptr<ClientSession> client = co_await joining;
  if (!client) co_return;
  // Looked up again because the home registered at the top may have gone while the join dialog was
  // open.
  PartyHome* home = party::registeredHome();
  if (!alive || !shown() || !home) {
    // Nobody takes the joined session over: the host sees the player go at once.
    client->close();
    co_return;
  }
  // The session is handed to the party, not stored in _session: this screen does not become the
  // guest's screen by itself.
  PartyController::joined(std::shared_ptr<ClientSession>(std::move(client)), *home);
}

// ---- TVs

Task<std::optional<std::string>> SolverPage::_claimTv(std::string code) {
  const Lifetime::Token alive = lifetime_.token();
  const AppLocalizations& m = L10n::current();
  // Claiming a TV while solving solo first starts a host that is neither online nor on the local
  // network.
  if (!_session) {
    Task<void> hosting = _startHosting(false, std::nullopt, false);
    co_await hosting;
    if (!alive) co_return m.solverTvShareErrorAny();
  }
  // The screen's host session, or whatever else hosts TVs for it.
  std::shared_ptr<TvPartyHost> tvs = _tvHost();
  // Null here means a guest's session, or that hosting did not start; the withdrawn puzzle gets
  // its own explanation.
  if (!tvs) co_return _withdrawn() ? m.feedsRefWithdrawn() : m.solverTvShareErrorAny();
  // Remembered to notice a swap during the claim: the TV settings below belong to the host that
  // was asked, not to whatever replaced it.
  const std::shared_ptr<Session> session = _session;
  Task<std::optional<std::string>> claiming = tvs->claimTv(std::move(code));
  std::optional<std::string> result = co_await claiming;
  if (!alive) co_return result;
  // An empty result means the TV was claimed. In a party the view and answers are not pushed here,
  // so a newly claimed TV does not override what the party already shows.
  if (!result && !_inParty() && _session == session) _tvSettingsToHost();
  if (shown()) _sessionRedraw();
  co_return result;
}

Task<TvTicket> SolverPage::_tvTicket() {
  const Lifetime::Token alive = lifetime_.token();
  const AppLocalizations& m = L10n::current();
  if (!_session) {
    Task<void> hosting = _startHosting(false, std::nullopt, false);
    co_await hosting;
    // A ticket has no room for an error text, so failures leave as a UserMessage, unlike _claimTv,
    // which returns the text.
    if (!alive) throw UserMessage(m.solverTvShareErrorAny());
  }
  std::shared_ptr<TvPartyHost> tvs = _tvHost();
  if (!tvs) throw UserMessage(_withdrawn() ? m.feedsRefWithdrawn() : m.solverTvShareErrorAny());
  const std::shared_ptr<Session> session = _session;
  Task<TvTicket> asking = tvs->tvTicket();
  TvTicket ticket = co_await asking;
  if (!alive) co_return ticket;
  if (!_inParty() && _session == session) _tvSettingsToHost();
  if (shown()) _sessionRedraw();
  co_return ticket;
}

void SolverPage::_tvSettingsToHost() {
  if (HostSession* host = _hostSession()) {
    // Both fields are set because the host may not have either yet. The cast dialog's callbacks
    // set just the one that changed and leave the other empty.
    HostSession::TvChange change;
    change.view = settings_->castView;
    change.answers = settings_->tvAnswers;
    host->setTv(change);
  }
}

namespace {

// Shows the cast dialog and gives the focus back to the screen once it has closed.
Task<void> runCastDialog(Gtk::Window& window, CastDialog::Inputs inputs,
                         std::function<void()> closed) {
  Task<void> shown = CastDialog::run(window, std::move(inputs));
  co_await shown;
  closed();
}

}  // namespace

void SolverPage::_showCast() {
  Gtk::Window* window = this->window();
  if (!shown() || !window || _isClient()) return;
  const Lifetime::Token alive = lifetime_.token();
  CastDialog::Inputs in = castInputsThrough(nullptr, *settings_, false);
  in.claim = [this, alive](std::string code) -> Task<std::optional<std::string>> {
    // The dialog can outlive the screen, so its callbacks test the token first. The empty text
    // keeps a claim that did not happen from reading as success.
    if (!alive) return []() -> Task<std::optional<std::string>> { co_return std::string(); }();
    return _claimTv(std::move(code));
  };
  in.tvTicket = [this, alive]() -> Task<std::optional<TvTicket>> {
    // This wrapper turns a plain ticket task into one of an optional. The task is passed as a
    // parameter because parameters are moved into the coroutine, while captures would end with the
    // temporary lambda.
    return [](Task<TvTicket> asking) -> Task<std::optional<TvTicket>> {
      TvTicket ticket = co_await asking;
      co_return ticket;
    }(alive ? _tvTicket() : []() -> Task<TvTicket> {
             throw UserMessage(msg::solverTvShareErrorAny());
             co_return TvTicket{};
           }());
  };
  const PartyState* state = nullptr;
  if (HostSession* host = _hostSession()) state = &host->party;
  // The host's answers setting is taken only when a TV is showing; with no screens the value from
  // castInputsThrough stays.
  if (state && !state->tv.screens.empty()) in.answers = state->tv.answers;
  in.showing = state ? static_cast<int>(state->tv.screens.size()) : 0;
  // The closures own the host, which also keeps the signal that `changes` points to valid for as
  // long as they exist, even if the screen ends its session under the open dialog.
  if (auto host = std::dynamic_pointer_cast<HostSession>(_session)) {
    in.tvs = [host] {
      return std::vector<std::string>(host->tvIds().begin(), host->tvIds().end());
    };
    in.removeTv = [host](Gtk::Window& parent, const std::string& id) {
      PeopleDialog::removeTv(parent, host, id).detach();
    };
    in.changes = &host->signal_changed();
  }
  auto save = [this, alive] {
    if (!alive) return;
    // The new value is already in the settings object when this runs, so a failed save is reported
    // but the choice still holds in memory.
    try {
      settings_->save();
    } catch (const std::exception& e) {
      _toast(e.what());
    }
  };
  in.onView = [this, alive, save](const std::string& view) {
    if (!alive) return;
    settings_->castView = view;
    settings_->castViewChosen = true;
    save();
    auto* host = dynamic_cast<HostParty*>(_session.get());
    // A TV-only host without a claimed TV is skipped; it receives the saved view from
    // _tvSettingsToHost once a claim succeeds.
    if (host && (_inParty() || host->hasClaimedTvs())) {
      HostSession::TvChange change;
      change.view = view;
      host->setTv(change);
    }
  };
  in.onAnswers = [this, alive, save](bool on) {
    if (!alive) return;
    settings_->tvAnswers = on;
    save();
    if (HostSession* host = _hostSession()) {
      HostSession::TvChange change;
      change.answers = on;
      host->setTv(change);
    }
  };
  runCastDialog(*window, std::move(in), [this, alive] {
    if (alive) _refocus();
  }).detach();
}

void SolverPage::_casterChanged() {
  if (shown() && header_) header_->castChanged();
}

// ---- Following the session and the party

void SolverPage::_sessionChanged() {
  // The order matters: following the party may replace the session, closing or ending makes the
  // later steps pointless, and only a session that goes on gets its connection state and redraw.
  if (!_session || closed_) return;
  const Lifetime::Token alive = lifetime_.token();
  const std::shared_ptr<Session> session = _session;
  // The new session has been attached and drawn by then, so nothing more is done for the old one.
  if (_followParty(session)) return;
  _syncLanguage(*session);
  const std::shared_ptr<PartyController> active = party::activeParty().value();
  const PartyState* state = active ? active->state() : nullptr;
  // Fills in the id when the controller had no state yet at the time the session was adopted.
  if (_inParty() && !_partyId && state) _partyId = state->id;
  if (_inParty() && !_closing && state) {
    const bool elsewhere = state->puzzle && state->puzzle->key != game_->puz().key();
    if (state->phase == PartyPhase::lobby || elsewhere) {
      // Set before the close is queued, so further changes do not queue a second one and
      // _leaveNeedsConfirm lets the screen go without asking.
      _closing = true;
      afterEvent(alive, [this] {
        if (shown()) closeOwnRoute(*this);
      });
      return;
    }
  }
  if (const auto& end = session->endText()) {
    // The text is copied because the reference points into the session, and the job runs later.
    const std::string text = *end;
    afterEvent(alive, [this, session, text] {
      // Several changes may each queue this job. The first one to run clears _session through
      // _endSession, so the others stop here and the message appears once.
      if (!shown() || _session != session) return;
      _endSession();
      _toast(L10n::current().solverEndedKeepSolving(
          streamer::shownText(*settings_, text, session.get())));
      _soloAgain();
    });
    return;
  }
  bool away = false;
  if (const HostSession* host = _hostSession()) {
    away = host->reconnecting;
  } else if (const auto* guest = dynamic_cast<const ClientSession*>(session.get())) {
    away = guest->hostAway;
  }
  // Messages come on the change of state alone: a connection that drops, sends three more changes
  // and returns gives two toasts, one for each turn.
  if (away != _hostAway) {
    _hostAway = away;
    const AppLocalizations& m = messages();
    if (_hostSession()) {
      _toast(away ? m.solverHostReconnecting() : m.solverHostReconnected());
    } else {
      _toast(away ? m.solverHostAway() : m.solverHostBack());
    }
    // The header's status line and the other players' cursors follow the connection.
    _sessionRedrawOnFrame(true);
  }
  _sessionRedrawOnFrame();
  _keepHostingAlive();
}

// Moves the screen to the party's new session when the party carries on in another one, and
// returns true if it did so.
bool SolverPage::_followParty(const std::shared_ptr<Session>& old) {
  const std::shared_ptr<PartyController> active = party::activeParty().value();
  if (!active || !_partyId) return false;
  const std::shared_ptr<Session> next = active->session();
  const PartyState* state = active->state();
  // The id must match the party this screen joined. A different party is not followed;
  // _activePartyChanged lets go of the old one instead.
  if (!next || next == old || !state || state->id != *_partyId) return false;
  const auto* oldHost = dynamic_cast<const HostSession*>(old.get());
  // Read before the old session is detached: a host that has another host recorded is merging into
  // that party.
  const bool merging = oldHost && oldHost->otherHost.has_value();
  // Listening stops before the detach, so nothing the old session signals while being let go comes
  // back into _sessionChanged.
  _listenTo(nullptr);
  old->detach();
  _session = next;
  _ownGrid->beforeAttach(partySessionView(*next), merging);
  next->attach(*game_);
  _listenTo(next);
  _hostAway = false;
  _sessionRedraw();
  _keepHostingAlive();
  return true;
}

// The language flows one way: a host sends the game's language to the party, and a guest takes the
// party's language into its game. Both check that the party's puzzle is this one.
void SolverPage::_syncLanguage(Session& session) {
  const std::string key = game_->puz().key();
  if (auto* host = dynamic_cast<HostParty*>(&session)) {
    const auto& puzzle = host->party.puzzle;
    if (!puzzle || puzzle->key != key) return;
    // "unknown" stands for no language on both sides, so an unset party language and an unset game
    // language compare equal and nothing is sent.
    const std::string mine = game_->puz().extras().lang.value_or("unknown");
    if (puzzle->lang.value_or("unknown") == mine) return;
    // The update waits until the session's own change signal has finished. The weak pointer lets
    // the session end in between without being kept alive for it.
    std::weak_ptr<Session> which = _session;
    afterEvent(lifetime_.token(), [which, mine] {
      if (auto held = std::dynamic_pointer_cast<HostParty>(which.lock()))
        held->setPuzzleLanguage(mine == "unknown" ? std::nullopt
                                                  : std::optional<std::string>(mine));
    });
  } else if (auto* guest = dynamic_cast<ClientSession*>(&session)) {
    if (!guest->party || !guest->party->puzzle) return;
    const PartyPuzzle& puzzle = *guest->party->puzzle;
    // A party that names no language leaves the guest's game untouched, whereas "unknown" clears
    // it: with the game at "en" the first keeps "en" and the second resets it.
    if (puzzle.key != key || !puzzle.lang) return;
    const std::optional<std::string> lang =
        *puzzle.lang == "unknown" ? std::nullopt : std::optional<std::string>(*puzzle.lang);
    if (game_->puz().extras().lang != lang) game_->setLanguage(lang);
  }
}

void SolverPage::_activePartyChanged() {
  if (!_session || !_partyId || closed_) return;
  const std::shared_ptr<PartyController> active = party::activeParty().value();
  if (active) {
    const PartyState* state = active->state();
    // The same party on a new session is not a departure: _followParty makes that move.
    if (active->session() == _session || (state && state->id == *_partyId)) return;
  }
  // Held because _letGoOfParty clears _session, and the message below still needs the reason the
  // old one ended.
  const std::shared_ptr<Session> old = _session;
  _letGoOfParty(true);
  const AppLocalizations& m = messages();
  if (const auto& end = old->endText()) {
    _toast(m.solverEndedKeepSolving(streamer::shownText(*settings_, *end, old.get())));
  } else if (!_partyGaveUp(*old)) {
    _toast(m.solverLeftParty());
  }
}

bool SolverPage::_partyGaveUp(const Session& old) {
  // The party found no way on for this session (no one took over from a lost Wi-Fi host, a
  // merge or a move to another host failed): the party itself says why, and the player did
  // not leave.
  if (const auto* guest = dynamic_cast<const ClientSession*>(&old)) return guest->hostLost;
  if (const auto* host = dynamic_cast<const HostSession*>(&old)) {
    return host->otherHost.has_value() || host->movedAway;
  }
  return false;
}

// ---- Letting go

void SolverPage::_endSession() {
  if (!_session) return;
  // The member is emptied first, so anything called from here on sees a screen without a session.
  const std::shared_ptr<Session> session = std::exchange(_session, nullptr);
  _listenTo(nullptr);
  _partyId.reset();
  _hostAway = false;
  keepAlive_.reset();
  // The party lives on without this screen, so its session is just detached and the controller
  // told that this puzzle was closed. A session of the screen's own has no other keeper here and
  // is shut down for good.
  if (PartyController::owns(session.get())) {
    session->detach();
    if (const std::shared_ptr<PartyController> active = party::activeParty().value())
      active->solverClosed(game_->puz().key());
  } else {
    session->close();
    session->dispose();
  }
  if (!closed_) _sessionRedraw();
}

// Unlike _endSession, this does not tell the controller and does not shut down a host;
// `closeGuest` asks for a guest's session to be closed as well.
void SolverPage::_letGoOfParty(bool closeGuest) {
  if (!_session) return;
  const std::shared_ptr<Session> session = std::exchange(_session, nullptr);
  _partyId.reset();
  _hostAway = false;
  keepAlive_.reset();
  _listenTo(nullptr);
  session->detach();
  if (closeGuest && session->guest()) {
    // Outside any listener's notification; whatever happens to the screen meanwhile.
    Glib::signal_idle().connect_once([session] {
      session->close();
      session->dispose();
    });
  }
  if (shown()) _sessionRedraw();
  _soloAgain();
}

void SolverPage::_leave() {
  _endSession();
  _toast(messages().solverLeftParty());
  _soloAgain();
}

Task<void> SolverPage::_leaveParty() {
  const std::shared_ptr<PartyController> active = party::activeParty().value();
  if (!active || !_inParty()) co_return;
  const Lifetime::Token alive = lifetime_.token();
  Task<bool> leaving = leaveParty(*this, active, [this, alive] {
    // With _session and _partyId cleared here, _activePartyChanged returns at once, so the
    // farewell below is not shown a second time.
    if (alive) _letGoOfParty(false);
  });
  const bool left = co_await leaving;
  if (left && alive && shown()) _toast(messages().solverLeftParty());
}

void SolverPage::_soloAgain() {
  const Lifetime::Token alive = lifetime_.token();
  // Waits for a frame and then for the idle time after it before the player's own grid is
  // considered, so a question about it does not interrupt the code that is letting go.
  add_tick_callback([this, alive](const Glib::RefPtr<Gdk::FrameClock>&) {
    if (alive) afterEvent(alive, [this] { _ownGridAfterParty(false); });
    return false;
  });
}

void SolverPage::_ownGridAfterParty(bool alone) {
  // Checked again because of that delay: if the player has already started or joined another
  // session, the grid belongs to it and nothing is asked.
  if (!shown() || _session) return;
  Gtk::Window* window = this->window();
  if (!window || !window->get_visible()) return;
  const Lifetime::Token alive = lifetime_.token();
  Watched<Gtk::Window> over(*window);
  OwnGridAsk ask = [over](int more) { return OwnGridChoiceDialog::ask(over, more); };
  OwnGridToast toast = [this, alive](const std::string& text) {
    if (alive) _toast(text);
  };
  (alone ? _ownGrid->openedAlone(std::move(ask), std::move(toast))
         : _ownGrid->leftParty(std::move(ask), std::move(toast)))
      .detach();
}

// ---- The still-hosting notice

void SolverPage::_keepHostingAlive() {
  const HostSession* host = _hostSession();
  // Only a host that is still running keeps the notice; a guest, a solo solver or an ended host
  // drops it.
  if (!host || host->endText()) {
    keepAlive_.reset();
    return;
  }
  const AppLocalizations& m = L10n::current();
  const std::string& title = game_->puz().title();
  KeepAliveNotice notice;
  notice.title = title.empty() ? m.solverHostingNotificationTitleUntitled()
                               : m.solverHostingNotificationTitle(title);
  // The line is built from what applies: two others and one TV online give three parts with the
  // code last, while the same party on the local network alone gives two. Streamer mode leaves the
  // code out.
  if (host->global() || host->lan()) {
    std::vector<std::string> parts;
    parts.push_back(m.solverHostingPlayers(static_cast<long long>(host->others().size())));
    if (const std::size_t tvs = host->tvIds().size(); tvs > 0)
      parts.push_back(m.solverHostingTvs(static_cast<long long>(tvs)));
    if (host->global() && !settings_->streamerMode)
      parts.push_back(m.solverHostingCode(host->code));
    notice.line = party_bar_text::joined(parts, " \u00B7 ");
  } else {
    notice.line =
        title.empty() ? m.solverHostingShowingOnTvUntitled() : m.solverHostingShowingOnTv(title);
  }
  keepAlive_ = std::move(notice);
}

// ---- The people dialog

void SolverPage::_showPeople() {
  Gtk::Window* window = this->window();
  if (!shown() || !window) return;
  const Lifetime::Token alive = lifetime_.token();
  PeopleDialog::Inputs in;
  in.settings = settings_.get();
  in.session = _session;
  // Without the controller the dialog has just the session, as with TV-only hosting.
  if (_inParty()) in.controller = party::activeParty().value();
  if (party::registeredHome()) {
    in.onCreateParty = [this, alive] {
      if (alive) _createParty().detach();
    };
    in.onJoinParty = [this, alive] {
      if (alive) _joinParty().detach();
    };
  }
  in.onLeave = [this, alive] {
    if (alive) _leave();
  };
  in.onLeaveParty = [this, alive] {
    if (alive) _leaveParty().detach();
  };
  // The lambda captures nothing on purpose: it is a temporary, while its parameters are copied
  // into the coroutine and stay valid across the wait.
  [](SolverPage* self, Lifetime::Token alive, Task<void> dialog) -> Task<void> {
    co_await dialog;
    if (alive) self->_refocus();
  }(this, alive, PeopleDialog::run(*window, std::move(in)))
                                                                        .detach();
}

// ---- Going back

bool SolverPage::_leaveNeedsConfirm() const {
  // The party itself is closing this screen, so there is nothing for the player to decide.
  if (_closing) return false;
  const HostSession* host = _hostSession();
  if (_inParty()) {
    const std::shared_ptr<PartyController> active = party::activeParty().value();
    // In a party just the host is asked, and only with others present during the puzzle. A host
    // among three players is asked, a host alone or a party guest is not.
    return host && _session->players().size() > 1 && active &&
           active->phase() == PartyPhase::puzzle;
  }
  // Outside a party a guest is asked every time, and a host if someone else is playing, so showing
  // the puzzle on a TV alone does not hold the player back.
  if (_isClient()) return true;
  return host && _session->players().size() > 1;
}

Task<bool> SolverPage::_confirmLeave() {
  Gtk::Window* window = this->window();
  // Without a window nobody can answer, which counts as staying.
  if (!window) co_return false;
  const AppLocalizations& m = L10n::current();
  ConfirmDialog::Options options;
  // The party case comes first because a party's session may also be a guest's, and the wording
  // for leaving a single game would then be chosen.
  if (_inParty()) {
    options = {"logout", m.solverStopPuzzleTitle(), m.solverStopPuzzleBody(), m.solverBackToMenu(),
               m.commonCancel()};
  } else if (_isClient()) {
    options = {"logout", m.solverLeaveGameTitle(), m.solverLeaveGameBody(),
               m.solverLeaveGameConfirm(), m.commonCancel()};
  } else {
    options = {"logout", m.solverEndGameTitle(), m.solverEndGameBody(), m.solverEndGameConfirm(),
               m.commonCancel()};
  }
  Later<bool> answer;
  ConfirmDialog& asked =
      ConfirmDialog::ask(*window, options, [answer](bool yes) mutable { answer.give(yes); });
  asked.set_name("solver-leave-confirm");
  const bool yes = co_await answer;
  co_return yes;
}

void SolverPage::installBackGuard() {
  Navigator* navigator = Navigator::of(*this);
  std::shared_ptr<Route> route = navigator ? navigator->routeOf(*this) : nullptr;
  if (!route) return;
  std::weak_ptr<Route> weak = route;
  const Lifetime::Token alive = lifetime_.token();
  // The route needs its answer at once but the player's comes later, so the guard refuses this
  // pop, asks, and closes the route itself after a yes. If the screen has ended, the pop goes
  // through.
  route->willPop = [this, alive, weak] {
    if (!alive || !_leaveNeedsConfirm()) return true;
    [](SolverPage* self, Lifetime::Token alive, Task<bool> asking) -> Task<void> {
      const bool yes = co_await asking;
      if (!yes || !alive || !self->shown()) co_return;
      // The session ends before the route closes, so the host or party no longer depends on a
      // screen that is going away.
      self->_endSession();
      closeOwnRoute(*self);
    }(this, alive, _confirmLeave())
                                                                          .detach();
    return false;
  };
}

// ---- The end of a party puzzle

void SolverPage::partySolved(bool onScreen) {
  // The player's own grid is told even when the solve was not on screen; the party's controller
  // hears of it only when it was, together with the elapsed time.
  if (_isClient() || _inParty()) _ownGrid->solved();
  if (!onScreen || !_inParty()) return;
  if (const std::shared_ptr<PartyController> active = party::activeParty().value())
    active->solved(game_->elapsedSeconds());
}

void SolverPage::solvedTogether() {
  const std::shared_ptr<PartyController> active = party::activeParty().value();
  if (!active || !_inParty() || !shown()) return;
  const AppLocalizations& m = messages();
  const bool host = active->isHost();
  // The toast stays for up to 20 seconds, and its button must not keep a party alive that ends
  // meanwhile.
  std::weak_ptr<PartyController> which = active;
  const Lifetime::Token alive = lifetime_.token();
  toast(host ? m.solverSolvedTogetherHost() : m.solverSolvedTogether(),
        ToastAction{m.solverBackToMenu(),
                    [this, alive, host, which] {
                      if (!alive) return;
                      // The host takes the whole party to the lobby, and its own screen then
                      // closes through _sessionChanged. A guest just leaves this screen, through
                      // the back guard, which does not question party guests.
                      if (host) {
                        if (auto controller = which.lock()) controller->backToLobby();
                      } else if (Navigator* navigator = Navigator::of(*this)) {
                        navigator->maybePop();
                      }
                    }},
        std::chrono::seconds(20), true);
}

}  // namespace quillet
