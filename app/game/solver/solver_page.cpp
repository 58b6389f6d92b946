#include "game/solver/solver_page.hpp"

#include <glibmm/main.h>
#include <gtkmm/box.h>
#include <gtkmm/window.h>
#include <algorithm>

#include <cstdio>
#include <exception>
#include <utility>

#include "audio/sounds.hpp"
#include "cast/dialog/cast_dialog.hpp"
#include "game/dialogs/own_grid_dialog.hpp"
#include "game/dialogs/puzzle_intro.hpp"
#include "game/keys/keymap_page.hpp"
#include "game/model/game.hpp"
#include "game/model/own_grid.hpp"
#include "game/model/progress.hpp"
#include "game/solver/solver_widgets.hpp"
#include "game/solver/streamer.hpp"
#include "kit/ui_kit.hpp"
#include "l10n/l10n.hpp"
#include "net/session/session.hpp"
#include "party/controller/party.hpp"
#include "puzzle/puzzle_language.hpp"
#include "settings/settings.hpp"
#include "shell/back_nav.hpp"
#include "shell/keep_screen_on.hpp"
#include "shell/termination.hpp"
#include "sources/state/feed_index.hpp"
#include "sources/state/state.hpp"
#include "theme/theme.hpp"

namespace quillet {

namespace {

// The puzzle in the language the player chose for it.
PuzFile inChosenLanguage(const PuzFile& puzzle, const Settings& settings) {
  std::optional<std::string> choice;
  if (auto it = settings.puzzleLanguages.find(puzzle.key()); it != settings.puzzleLanguages.end()) {
    choice = it->second;
  }
  return puzzle_language::inPuzzleLanguage(puzzle, choice);
}

// Whether a feed the entry came from offers its puzzles without checking or revealing.
bool feedOffersNoAssists(const Entry& entry, const Settings& settings) {
  const std::shared_ptr<SourcesState> state = SourcesState::live();
  const FeedIndex index(*state, settings.libraryPath.value_or(""));
  return state->offersNoAssists(index.feedsOf(entry));
}

}  // namespace

SolverPage::SolverPage(Entry entry, PuzFile puzzle, std::shared_ptr<Settings> settings,
                       std::optional<std::string> dateLabel, std::shared_ptr<Session> session,
                       std::function<void(int)> onFinished)
    : entry_(std::move(entry)),
      settings_(std::move(settings)),
      dateLabel_(std::move(dateLabel)),
      initialSession_(std::move(session)),
      onFinished_(std::move(onFinished)),
      game_(std::make_shared<Game>(inChosenLanguage(puzzle, *settings_))) {
  _noAssists = feedOffersNoAssists(entry_, *settings_);
  get_style_context()->add_class("quillet-page");
  get_style_context()->add_class("solver-page");
  installSolverStyle();
  set_can_focus(true);
  overlay_ = Gtk::make_managed<Gtk::Overlay>();
  content_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  overlay_->add(*content_);
  // Keys and presses pass through it to the screen.
  keepScreenOn_ = Gtk::make_managed<KeepScreenOn>(settings_, *overlay_);
  add(*keepScreenOn_);
  messageBar_ = Gtk::make_managed<MessageBar>();
  overlay_->add_overlay(*messageBar_);
  overlay_->set_overlay_pass_through(*messageBar_, false);
  // The overlay gives a child a window of the height its text asks for at its narrowest,
  // where a wrapping line is tallest: the bar, at its natural width, fills only the lower
  // part, and the empty rest above it would take the clicks meant for the grid. Its window
  // is the bar's own size.
  overlay_->signal_get_child_position().connect(
      [this](Gtk::Widget* child, Gdk::Rectangle& place) {
        if (child != messageBar_) return false;
        place =
            messageBar_->placeIn(overlay_->get_allocated_width(), overlay_->get_allocated_height());
        return true;
      },
      false);
  assists_ = std::make_unique<SolverAssists>(*this);
  finish_ = std::make_unique<SolverFinish>(*this, *assists_);
  finish_->setShare([this, alive = lifetime_.token()] {
    if (alive) _shareCard();
  });
  finish_->setAddAnswers([this, alive = lifetime_.token()] { return alive && _canAddAnswers(); },
                         [this, alive = lifetime_.token()] {
                           if (alive) _addAnswers();
                         });
  // An unlocked puzzle goes back into the library once; a failed write is reported and
  // tried again at the next change.
  bytesSaver_ = std::make_unique<UnlockedBytesSaver>(
      [entry = entry_](std::vector<std::uint8_t> bytes) {
        return library::replacePuzBytes(entry, std::move(bytes));
      },
      [this, alive = lifetime_.token()](const std::string& error) {
        std::fprintf(stderr, "Could not write the unlocked puzzle: %s\n", error.c_str());
        if (alive) _toast(error);
      });
  open();
  keepScreenOn_->show();
  overlay_->show();
  content_->show();
  // The screen closes when it leaves the navigator, whether or not the page object
  // goes with it.
  signal_parent_changed().connect([this](Gtk::Widget* previous) {
    if (previous && !get_parent() && opened_) closeNow();
    // Once on a route, going back from a game that others play asks first.
    if (get_parent() && !closed_) {
      Glib::signal_idle().connect_once([this, alive = lifetime_.token()] {
        if (alive) installBackGuard();
      });
    }
  });
}

void SolverPage::open() {
  // The application's lifecycle (the window minimised and back) and its keys.
  keys_.emplace(
      *this, [this](const HardwareKeyboard::KeyEvent& e) { return _onKey(e); },
      [this](Gtk::Window* window) { watchWindow(window); });
  listeners_.push_back(termination::signal_terminate().connect([this] { _saveNow(); }));

  try {
    Progress::load(*game_);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Could not read the progress of this puzzle: %s\n", e.what());
  }
  _prevWord = game_->currentWord();
  Game& g = *game_;
  g.onSolved = [this] {
    if (finish_) finish_->solved().detach();
  };
  g.onFilledLocked = [this] {
    if (finish_) finish_->filledLocked();
  };
  g.onFilledUnchecked = [this] {
    if (finish_) finish_->filledUnchecked();
  };
  g.onFilledWrong = [this] { _toast(L10n::current().solverFilledWrong()); };
  g.onSound = [this](std::string_view name) {
    if (!settings_->soundEffects || !Sounds::instance()) return;
    Sfx effect = Sfx::tick;
    if (name == "wordEnd") {
      effect = Sfx::wordEnd;
    } else if (name == "checkSuccess") {
      effect = Sfx::checkSuccess;
    } else if (name == "checkMiss") {
      effect = Sfx::checkMiss;
    } else if (name == "shuffle") {
      effect = _lastMove == ClueMove::down || _lastMove == ClueMove::up ? Sfx::shuffle : Sfx::swipe;
    } else if (name == "untick") {
      effect = Sfx::untick;
    }
    Sounds::instance()->effect(effect);
  };

  // The kept solo board is not offered while an active party plays this very puzzle.
  _ownGrid = std::make_unique<OwnGridKeeper>(g, [key = g.puz().key()] {
    const std::shared_ptr<PartyController> active = party::activeParty().value();
    const PartyState* state = active ? active->state() : nullptr;
    return state && state->phase != PartyPhase::lobby && state->puzzle && state->puzzle->key == key;
  });
  if (initialSession_) {
    _session = initialSession_;
    _ownGrid->beforeAttach(partySessionView(*_session));
    _session->attach(g);
    _listenTo(_session);
    if (_inParty()) {
      const PartyState* state = party::activeParty().value()->state();
      if (state) _partyId = state->id;
    }
    _syncLanguage(*_session);
  } else {
    // After the first frame: the kept own grid of an earlier party may be offered.
    auto alive = lifetime_.token();
    Glib::signal_idle().connect_once([this, alive] {
      if (alive) _ownGridAfterParty(true);
    });
  }
  listeners_.push_back(
      party::activeParty().signal_changed().connect([this] { _activePartyChanged(); }));
  listeners_.push_back(schemeChoice().signal_changed().connect([this] { _themeChanged(); }));

  _applyPrefs();
  if (const Word* w = g.currentWord()) _listIndex = g.listOf(w);
  listeners_.push_back(g.signal_changed().connect([this] { _changed(); }));
  listeners_.push_back(g.ticks().signal_changed().connect([this] {
    if (header_) header_->tick();
  }));
  listeners_.push_back(settings_->signal_changed().connect([this] { refresh(); }));
  listeners_.push_back(
      castOpeners().caster().signal_changed().connect([this] { _casterChanged(); }));
  gridView_ = std::make_unique<PuzzleGridView>(g, gridInputs());
  opened_ = true;
  buildLayout();
  // The intro, when there is one, starts the clock when it closes.
  introAtOpen_ = puzzleIntroAtOpen(g, _session != nullptr);
  if (introAtOpen_) {
    puzzleIntroComing(g, true);
  } else {
    g.startTimer();
  }
}

void SolverPage::introAfterFrame() {
  introAtOpen_ = false;
  // The tick comes before the frame's layout and painting; the idle after them. Parts
  // that build their contents for their size (the clue lists) get one more frame.
  add_tick_callback([this, alive = lifetime_.token()](const Glib::RefPtr<Gdk::FrameClock>&) {
    if (!alive) return false;
    Glib::signal_idle().connect_once([this, alive] {
      if (!alive || closed_) return;
      const bool settled =
          !relayoutPending() && (!cluePanel_ || !cluePanel_->get_mapped() || cluePanel_->settled());
      if (settled && ++introFrames_ >= 2) {
        _intro().detach();
      } else {
        if (!settled) introFrames_ = 0;
        introAfterFrame();
      }
    });
    return false;
  });
}

SolverPage::~SolverPage() {
  closeNow();
}

void SolverPage::closeNow() {
  if (closed_) return;
  closed_ = true;
  lifetime_.end();
  keys_.reset();
  windowState_.disconnect();
  for (auto& c : listeners_) c.disconnect();
  relayoutPending_.disconnect();
  scrollPending_.disconnect();
  placePending_.disconnect();
  cardPlace_.disconnect();
  if (cardTick_) remove_tick_callback(std::exchange(cardTick_, 0));
  if (redrawTick_) remove_tick_callback(std::exchange(redrawTick_, 0));
  unrouteCard();
  _cardAnim.reset();
  messageBar_->dismiss();
  // The dialogs of the screen close with it; the intro restarts the clock of a Game that
  // is kept until then.
  if (introWindow_) std::exchange(introWindow_, nullptr)->close();
  puzzleIntroComing(*game_, false);
  finish_.reset();
  assists_.reset();
  _endSession();
  game_->stopTimer();
  _saveTimer.disconnect();
  _saveNow();
  game_->dispose();
}

void SolverPage::_saveNow() {
  try {
    Progress::save(*game_, entry_.name);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Could not save the progress of this puzzle: %s\n", e.what());
    _toast(e.what());
  }
}

void SolverPage::watchWindow(Gtk::Window* window) {
  windowState_.disconnect();
  if (!window) return;
  windowState_ = window->signal_window_state_event().connect(
      [this](GdkEventWindowState* event) {
        if (event->changed_mask & GDK_WINDOW_STATE_ICONIFIED) {
          _lifecycle((event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0);
        }
        return false;
      },
      false);
}

void SolverPage::_lifecycle(bool paused) {
  if (paused) {
    game_->stopTimer();
    _saveNow();
  } else if (!puzzleIntroOpen(*game_)) {
    game_->startTimer();
  }
}

void SolverPage::_changed() {
  Game& g = *game_;
  bytesSaver_->changed(g);

  _saveTimer.disconnect();
  _saveTimer = Glib::signal_timeout().connect(
      [this] {
        _saveNow();
        return false;
      },
      static_cast<unsigned>(saveDelay.count()));

  const Word* w = g.currentWord();
  if (w != _prevWord) {
    _lastMove = clueMoveOf(g, _prevWord, w, _forcedMove);
    _prevWord = w;
  }
  refresh();
  if (w == _seenWord) return;
  _seenWord = w;
  if (w != _cardWord) _closeCard();
  if (w && g.listOf(w) != _listIndex) _selectList(g.listOf(w));
  scrollToCurrent();
}

void SolverPage::refresh() {
  if (header_) header_->update();
  if (clueBar_) clueBar_->update();
  if (cluePanel_) cluePanel_->update(_remote().players);
  if (card_) card_->update();
}

void SolverPage::scrollToCurrent() {
  scrollPending_.disconnect();
  auto alive = lifetime_.token();
  scrollPending_ = Glib::signal_idle().connect([this, alive] {
    if (alive && cluePanel_) {
      if (const Word* w = game_->currentWord()) cluePanel_->scrollTo(w);
    }
    return false;
  });
}

void SolverPage::_moveAs(ClueMove move, const std::function<void()>& step) {
  _forcedMove = move;
  try {
    step();
  } catch (...) {
    _forcedMove.reset();
    throw;
  }
  _forcedMove.reset();
}

void SolverPage::_refocus() {
  grab_focus();
  _closeCard();
  _untuckKeyboard();
}

void SolverPage::_applyPrefs(bool onlyChanged) {
  Game& g = *game_;
  std::optional<AssistRules> rules;
  if (_assistsOn()) rules = _rules();
  if (onlyChanged && g.behavior == settings_->keymap.behavior &&
      g.showWordBreaks == settings_->wordBreaks && g.rules == rules) {
    return;
  }
  g.behavior = settings_->keymap.behavior;
  g.showWordBreaks = settings_->wordBreaks;
  g.rules = std::move(rules);
  g.notifyListeners();
}

RemoteMarks SolverPage::_remote() const {
  RemoteMarks marks;
  // While the connection to the party is down, where the others were is no longer known.
  if (!_session || _hostAway) return marks;
  const Game& g = *game_;
  for (const Player& p : _session->others()) {
    if (p.cursor < 0 || p.cursor >= g.cellCount()) continue;
    std::uint32_t c = playerColor(p.color);
    marks.otherCursors[p.cursor] = c;
    const auto i = static_cast<std::size_t>(p.cursor);
    const Word* word = p.across ? g.acrossOf()[i] : g.downOf()[i];
    if (!word) word = p.across ? g.downOf()[i] : g.acrossOf()[i];
    if (!word) continue;
    for (int cell : word->cells) marks.otherWords[cell] = c;
    marks.players[word].push_back(p);
  }
  return marks;
}

void SolverPage::_openKeyboardPage() {
  auto* navigator = Navigator::of(*this);
  if (!navigator) return;
  auto settings = settings_;
  bool protects = _assistsOn() && _rules().protectCorrect;
  auto alive = lifetime_.token();
  auto changed = [this, alive] {
    if (alive) _applyPrefs();
  };
  auto build = [settings, changed, protects] {
    return makeKeyboardPage(settings, changed, protects);
  };
  navigator->push(*build(), [this, alive] {
    if (alive) _refocus();
  });
}

bool SolverPage::_isClient() const {
  return _session && _session->guest();
}

AssistRules SolverPage::_rules() const {
  if (_isClient()) return _session->assistRules;
  return settings_->assistRules;
}

bool SolverPage::_assistsOn() const {
  if (_noAssists) return false;
  if (_isClient()) return _session->assistsOn;
  return settings_->assistsEnabled;
}

bool SolverPage::_ownAssists() const {
  return settings_->assistsEnabled && !_noAssists;
}

void SolverPage::_close() {
  closeOwnRoute(*this);
}

}  // namespace quillet

namespace quillet {

// The page asks for no more than the narrowest window it lays out well in. A window
// shrinking below what the current layout needs gets the smaller allocation at once; the
// content keeps what it needs (cut at the page's edge) until the next layout fits it.
void SolverPage::get_preferred_width_vfunc(int& minimum, int& natural) const {
  Gtk::EventBox::get_preferred_width_vfunc(minimum, natural);
  minimum = std::min(minimum, narrowest);
}

void SolverPage::get_preferred_height_vfunc(int& minimum, int& natural) const {
  Gtk::EventBox::get_preferred_height_vfunc(minimum, natural);
  minimum = std::min(minimum, lowest);
}

void SolverPage::get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const {
  Gtk::EventBox::get_preferred_height_for_width_vfunc(width, minimum, natural);
  minimum = std::min(minimum, lowest);
}

void SolverPage::on_size_allocate(Gtk::Allocation& allocation) {
  const Gtk::Allocation before = get_allocation();
  Gtk::Widget* child = get_child();
  if (get_realized() && get_has_window() && child && before.get_x() == allocation.get_x() &&
      before.get_y() == allocation.get_y() && before.get_width() == allocation.get_width() &&
      before.get_height() == allocation.get_height()) {
    // The same place and size: the event box's own allocation would move its window to
    // where it is, which paints the whole screen again, at every change of a clue tile's
    // size. Only the content is laid out again, at the window's origin.
    set_allocation(allocation);
    Gtk::Allocation content(0, 0, allocation.get_width(), allocation.get_height());
    child->size_allocate(content);
  } else {
    Gtk::EventBox::on_size_allocate(allocation);
  }
  if (!keepScreenOn_ || !keepScreenOn_->get_visible()) return;
  int minWidth = 0, naturalWidth = 0;
  keepScreenOn_->get_preferred_width(minWidth, naturalWidth);
  int width = std::max(allocation.get_width(), minWidth);
  int minHeight = 0, naturalHeight = 0;
  keepScreenOn_->get_preferred_height_for_width(width, minHeight, naturalHeight);
  int height = std::max(allocation.get_height(), minHeight);
  if (width == allocation.get_width() && height == allocation.get_height()) return;
  // The event box has its own window: its child sits at the window's origin.
  Gtk::Allocation content(get_has_window() ? 0 : allocation.get_x(),
                          get_has_window() ? 0 : allocation.get_y(), width, height);
  keepScreenOn_->size_allocate(content);
}

}  // namespace quillet
