#pragma once

// The screen on which one puzzle is solved. It owns the puzzle's Game for its whole
// life, loads and saves its progress, carries out what the key dispatcher makes of the
// hardware keys, and lays out the header, the clue bar, the clue lists and the grid for
// the window's size. Every rule of what a key does stays in the Game, the keymap and the
// key dispatcher.
//
// The page is split by concern over several files: solver_page.cpp (state and
// lifecycle), solver_keys.cpp (carrying out the keys' answers), solver_layout.cpp
// (the three layouts), solver_header.cpp, solver_clues.cpp (clue bar and clue card),
// solver_panel.cpp (clue lists), solver_assist.cpp (what the assist, finish and unlock
// pieces ask of the screen) and solver_dialogs.cpp (the dialogs the screen opens).

#include <gtkmm/eventbox.h>
#include <gtkmm/gesturemultipress.h>
#include <gtkmm/overlay.h>
#include <sigc++/connection.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "cast/caster/tv_party.hpp"
#include "game/assist/solver_assists.hpp"
#include "game/dialogs/settings_groups.hpp"
#include "game/finish/solver_finish.hpp"
#include "game/grid/grid_view.hpp"
#include "game/grid/markers.hpp"
#include "game/keys/key_dispatch.hpp"
#include "game/keys/keymap.hpp"
#include "game/model/assists.hpp"
#include "game/solver/animation.hpp"
#include "game/solver/message_bar.hpp"
#include "game/solver/solver_context.hpp"
#include "game/solver/solver_rules.hpp"
#include "game/solver/unlocked_bytes.hpp"
#include "library/library_entry.hpp"
#include "net/session/session.hpp"
#include "pdf_import/model/pdf_read_result.hpp"
#include "puzzle/puz_file.hpp"
#include "shell/hardware_keyboard.hpp"
#include "theme/player_colors.hpp"

namespace Gtk {
class Box;
class Label;
class Revealer;
class ScrolledWindow;
}  // namespace Gtk

namespace quillet {

class Game;
class HostSession;
class OwnGridKeeper;
class Settings;
struct Word;

class SolverHeader;
class ClueBar;
class BottomDock;
class KeepScreenOn;
class SheetOverlay;
class WidthSlide;
class CluePanel;
class ClueCard;

struct PartySessionView;
// What the own-grid keeper reads of a session about to be attached.
PartySessionView partySessionView(const Session& session);

// Other party players as the grid and the clue lists show them.
struct RemoteMarks {
  std::unordered_map<const Word*, std::vector<Player>> players;
  std::map<int, std::uint32_t> otherCursors;  // cell → ARGB
  std::map<int, std::uint32_t> otherWords;
};

class SolverPage : public Gtk::EventBox, public SolverContext {
 public:
  // How long after the last hardware key a touch on the grid brings back a dismissed
  // on-screen keyboard.
  static constexpr std::chrono::seconds keyboardReturnsAfter{20};
  // The quiet time after the last change before the progress file is written.
  static constexpr std::chrono::milliseconds saveDelay{800};

  enum class Layout { wide, compact, stacked };

  SolverPage(Entry entry, PuzFile puzzle, std::shared_ptr<Settings> settings,
             std::optional<std::string> dateLabel = std::nullopt,
             std::shared_ptr<Session> session = nullptr, std::function<void(int)> onFinished = {});
  ~SolverPage() override;

  // The narrowest and lowest size the page asks of the window, whatever its layout needs:
  // a window shrinking below the wide layout's needs must reach the compact one.
  static constexpr int narrowest = 360;
  static constexpr int lowest = 360;

  // ---- What the rest of the program and the tests read.
  const Entry& entry() const override { return entry_; }
  Layout layout() const { return layout_; }
  ClueMove lastMove() const { return _lastMove; }
  int listIndex() const { return _listIndex; }
  bool savePending() const { return _saveTimer.connected(); }
  bool overlayOpen() const { return _overlayOpen; }
  bool keyboardTucked() const { return _keyboardTucked; }
  bool keyboardDismissed() const { return _keyboardDismissed; }
  bool gridFitsAbove() const { return _gridFitsAbove; }
  // Whether the on-screen keyboard lies over the grid, sliding away while the grid moves.
  bool keyboardOverGrid() const { return _tucksOnMove(); }
  double keyboardHeight() const { return _keyboardHeight; }
  // How often the keyboard's measured size was reported.
  int keyboardSizeReports() const { return keyboardSizeReports_; }
  // The wrapper that keeps the display awake while the screen shows.
  KeepScreenOn& keepScreenOn() { return *keepScreenOn_; }
  // The wide layout's clue panel box, and the compact layout's clue sheet, when shown.
  WidthSlide* panelSlot() { return panelSlot_; }
  SheetOverlay* clueSheet() { return clueSheet_; }
  // The clock behind the keyboard's return after hardware typing.
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  void setClock(Clock clock) { clock_ = std::move(clock); }
  // What reads the answers PDFs picked for this puzzle (tests; default: the reader
  // process).
  void setAnswersReader(std::function<Task<PdfRead>(std::vector<std::uint8_t>)> reader) {
    answersReader_ = std::move(reader);
  }
  bool relayoutPending() const { return relayoutPending_.connected(); }
  // The width of the window the layout was built for when the intro opened over it; -1
  // when a new layout was due then; none before the intro.
  std::optional<int> introOverWidth() const { return introOverWidth_; }
  SolverHeader* header() { return header_; }
  ClueBar* clueBar() { return clueBar_; }
  CluePanel* cluePanel() { return cluePanel_; }
  // The clue card while it is shown: open, or closing.
  ClueCard* card() { return card_; }
  // The word whose card is open (none while it is closed or closing), and the word the
  // card shows (kept until its closing has ended).
  const Word* cardWord() const { return _cardWord; }
  const Word* cardShown() const { return _cardShown; }
  // The card's opening and closing; none before the first opening.
  const Animation* cardAnimation() const { return _cardAnim.get(); }
  // The time the screen's animations (the card, the clue bar's text) go by: the frame
  // clock's, or `clock` (for tests) when given. Set it before building the layout that
  // should follow it.
  void setAnimationClock(AnimationClock clock);
  // The message bar's text while one shows, else "".
  std::string toastText() const;
  MessageBar& messageBar() { return *messageBar_; }
  // True while the page exists.
  Lifetime::Token lifetime() const { return lifetime_.token(); }
  // The grid view; it moves into each new layout.
  PuzzleGridView& gridView() { return *gridView_; }
  SolverAssists& assists() { return *assists_; }
  SolverFinish& finish() { return *finish_; }
  const UnlockedBytesSaver& unlockedBytes() const { return *bytesSaver_; }

  // ---- What the assist, finish and unlock pieces read and ask (solver_assist.cpp).
  Game& game() override { return *game_; }
  Settings& settings() override { return *settings_; }
  const AppLocalizations& messages() const override;
  assist_menu::AssistState assistState() const override;
  bool isGuest() const override { return _isClient(); }
  bool hasSession() const override { return _session != nullptr; }
  std::string libraryId() const override { return entry_.name; }
  bool inParty() const override { return _inParty(); }
  bool shown() const override;
  // Inside the screen's overlay, so that confetti falls over the whole screen.
  Gtk::Widget& widget() override { return *content_; }
  void refocus() override { _refocus(); }
  void toast(const std::string& text, std::optional<ToastAction> action = std::nullopt,
             std::optional<std::chrono::milliseconds> duration = std::nullopt,
             bool persistent = false) override;
  std::function<void(int)> onFinished() const override { return onFinished_; }
  std::string timeText(long long seconds) const override;
  void partySolved(bool onScreen) override;
  void solvedTogether() override;

  // Writes the progress file now (the application does when it ends).
  void _saveNow();

  // ---- The party as the screen follows it (solver_party.cpp).
  const std::shared_ptr<Session>& session() const { return _session; }
  // The id of the party whose session the screen follows, or none.
  const std::optional<std::string>& partyId() const { return _partyId; }
  // What a platform with a notice for running work would show while this screen hosts:
  // a title and a line, or none (the desktop shows nothing).
  struct KeepAliveNotice {
    std::string title;
    std::string line;
    bool operator==(const KeepAliveNotice&) const = default;
  };
  const std::optional<KeepAliveNotice>& keepAlive() const { return keepAlive_; }
  // Whether going back asks first (a game that others play).
  bool leaveNeedsConfirm() const { return _leaveNeedsConfirm(); }
  // The people dialog, as the header's players button opens it.
  void showPeople() { _showPeople(); }
  // Switches autocheck, as its key does.
  void toggleAutocheck() { _toggleAutocheck(); }
  // Claims a TV by its screen code (hosting for TVs first when alone), as the cast dialog
  // does: none on success, else the problem.
  Task<std::optional<std::string>> claimTv(std::string code) { return _claimTv(std::move(code)); }

 private:
  friend class SolverHeader;
  friend class ClueBar;
  friend class CluePanel;
  friend class ClueCard;

  // ---- State and lifecycle (solver_page.cpp).
  void _changed();
  void _moveAs(ClueMove move, const std::function<void()>& step);
  void _refocus();
  // Gives the game the settings' keys, word breaks and assists and tells its listeners;
  // with `onlyChanged`, only when one of them changed.
  void _applyPrefs(bool onlyChanged = false);
  RemoteMarks _remote() const;
  void _openKeyboardPage();
  bool _isClient() const;
  AssistRules _rules() const;
  bool _assistsOn() const;
  bool _ownAssists() const;
  bool _inParty() const;
  bool _withdrawn() const;
  // The session when this screen hosts, else none.
  HostSession* _hostSession() const;
  // The app is paused or hidden (true), or back (false).
  void _lifecycle(bool paused);
  // Closes the screen's route when it is still on the navigator.
  void _close();

  // ---- Keys (solver_keys.cpp).
  bool _onKey(const HardwareKeyboard::KeyEvent& event);
  // Carries out the dispatcher's answer; returns whether the key was taken.
  bool carryOut(const KeyAnswer& answer);
  void runCommand(ScreenCommand command);
  void _rebus();
  void _toggleAutocheck();
  void _clearGrid();
  void _randomClue();
  void _gotoClue();

  // ---- Layout (solver_layout.cpp).
  bool _compact() const;
  bool _showKeyboard() const;
  bool _keyboardUnderClues() const;
  // The keyboard slides away while the grid moves (and the layout allows it).
  bool _hideSetting() const;
  bool _tucksOnMove() const;
  double _keyboardInset() const;
  // Whether the grid stays readable in a box `width` × `height` above the keyboard.
  bool _gridFitsAboveKeyboard(int width, int height) const;
  // A press on the grid from a pointer of that kind.
  void _gridTouched(GdkInputSource source);
  void _gridMoved();
  void _keyboardSized(int width, int height);
  void _untuckKeyboard();
  void _relayout();
  void _toggleClueList();
  void _closeOverlay();

  // ---- Clue bar, card and lists (solver_clues.cpp, solver_panel.cpp).
  std::string _listName(int index) const;
  void _toggleCard(const Word* word);
  void _openCard(const Word* word);
  void _closeCard();
  // The marker picker for `word`, anchored at `rect` (the clue bar when none).
  void _pickMarker(const Word* word, std::optional<MarkerRect> rect, bool fromCard);
  void _selectList(int index);
  // The marker picker for `word`, anchored at its tile in the clue lists.
  void _pickMarkerForTile(const Word* word);
  // A tap on a marker on a tile: one's own marker goes, another player's is cleared
  // unless this screen is a guest in a party.
  void _tapMarker(const Word* word, const MarkerMark& mark);

  // ---- The party glue (solver_party.cpp).
  Task<void> _startHosting(bool global, std::optional<bool> askToJoin = std::nullopt,
                           bool lan = true);
  Task<void> _createParty();
  Task<void> _joinParty();
  Task<std::optional<std::string>> _claimTv(std::string code);
  Task<TvTicket> _tvTicket();
  // The TVs of the screen's own host session show the view and answers of the settings.
  void _tvSettingsToHost();
  void _sessionChanged();
  // The party moved to another session: the Game goes with it. Whether it did.
  bool _followParty(const std::shared_ptr<Session>& old);
  void _syncLanguage(Session& session);
  void _activePartyChanged();
  // Whether the party ended `old` because it found no way on for it, which it tells itself.
  static bool _partyGaveUp(const Session& old);
  void _endSession();
  void _letGoOfParty(bool closeGuest);
  void _leave();
  Task<void> _leaveParty();
  void _soloAgain();
  void _ownGridAfterParty(bool alone);
  void _keepHostingAlive();
  void _showPeople();
  // Listens to `session` as the screen's own (and to nothing else).
  void _listenTo(const std::shared_ptr<Session>& session);
  // The header's players count: none without a party to count.
  std::optional<int> _partyCount() const;
  // The screen's session is a host session that holds claimed TVs.
  bool _onTv() const;
  // The party host that TVs are claimed through: the screen's session when it hosts, else
  // none (a guest, or no session).
  std::shared_ptr<TvPartyHost> _tvHost() const;
  // The cast dialog for this puzzle; not for a guest.
  void _showCast();
  // The caster connected, claimed or lost a TV: the header names it.
  void _casterChanged();
  void _themeChanged();
  // After the session changed: the grid, the lists and the header follow it; a change of
  // what the header offers lays the screen out again.
  void _sessionRedraw();
  // The same once at the next frame: a party's players move their cursors many times a
  // frame, and one redraw shows them all. With `whole` false only the other players'
  // marks on the grid and the clue lists are redrawn, unless a whole redraw is due anyway.
  void _sessionRedrawOnFrame(bool whole = true);
  // Other players' cursors and words on the grid and the clue lists.
  void _redrawOthers();
  bool _leaveNeedsConfirm() const;
  Task<bool> _confirmLeave();
  // Lets the navigator ask the screen before it goes back from it.
  void installBackGuard();

  // ---- Assists, the end of a puzzle and the message bar (solver_assist.cpp).
  void _toast(const std::string& text, std::optional<ToastAction> action = std::nullopt) {
    toast(text, std::move(action));
  }
  bool _allows(AssistAction action) const;
  void _assistAction(AssistAction action);
  // The solved puzzle's share card.
  void _shareCard();

  // ---- Dialogs the screen opens (solver_dialogs.cpp).
  void _showHelp();
  void _showShortcuts();
  void _showInfo();
  void _showSettings(std::optional<SettingsGroup> group = std::nullopt);
  // The puzzle intro; the clock starts when it closes, whatever else fails.
  Task<void> _intro();
  void _setLanguage(const std::string& code);
  bool _canSaveCopy() const;
  bool _canAddAnswers() const;
  void _addAnswers();
  Task<void> _addAnswersRun();

  // ---- The screen's own steps.
  void open();
  // The closing steps: listeners off, the clock stopped, the progress written at once.
  void closeNow();
  void watchWindow(Gtk::Window* window);
  void scrollToCurrent();
  // The end of the card's closing: hides it unless it was opened again meanwhile.
  void finishCard();
  // Takes the card away at once, whatever it was doing.
  void dropCard();
  // Draws the card at its animation's value, ticking it while it runs.
  void animateCard();
  // While the card is open: a press anywhere in the window but on the card or on the clue
  // bar's text closes it, once the pressed element has had its turn.
  void _cardPointer(double windowX, double windowY);
  void unrouteCard();
  void buildLayout();
  // Shows the intro after the next frame of the screen.
  void introAfterFrame();
  Gtk::Widget* gridArea();
  Gtk::Widget* gridAndKeyboard(Gtk::Widget* grid);
  Gtk::Widget* slidingKeyboard();
  Gtk::Widget* keyboard();
  // Hands the grid and the sliding keyboard the keyboard's placement, just after the
  // current event.
  void placeKeyboard();
  // A new clue bar in the old one's place.
  void renewClueBar();
  GridViewInputs gridInputs();
  Layout layoutFor(int width, int height) const;
  // The wide layout's clue panel width in a row `width` wide.
  int panelWidthFor(int width) const;
  void sizeChanged(int width, int height);
  void refresh();

  Entry entry_;
  std::shared_ptr<Settings> settings_;
  std::optional<std::string> dateLabel_;
  std::shared_ptr<Session> initialSession_;
  std::function<void(int)> onFinished_;
  // Shared with the puzzle intro, which may outlive the screen.
  std::shared_ptr<Game> game_;
  std::unique_ptr<OwnGridKeeper> _ownGrid;
  Lifetime lifetime_;

  // Solver state.
  sigc::connection _saveTimer;
  const Word* _prevWord = nullptr;
  const Word* _seenWord = nullptr;
  ClueMove _lastMove = ClueMove::none;
  std::optional<ClueMove> _forcedMove;
  int _listIndex = 0;
  std::shared_ptr<Session> _session;
  std::function<Task<PdfRead>(std::vector<std::uint8_t>)> answersReader_;
  bool _noAssists = false;
  KeyDispatch keyDispatch_;
  bool _keyboardDismissed = false;
  std::chrono::steady_clock::time_point _lastHardKey{};
  bool _keyboardTucked = false;
  bool _gridFitsAbove = false;
  double _keyboardHeight = 0;
  bool _overlayOpen = false;
  const Word* _cardWord = nullptr;
  const Word* _cardShown = nullptr;
  std::unique_ptr<Animation> _cardAnim;
  bool _pickingFromCard = false;
  std::optional<std::string> _partyId;
  bool _closing = false;
  bool _hostAway = false;
  std::optional<KeepAliveNotice> keepAlive_;
  sigc::connection sessionListener_;
  sigc::connection cursorListener_;
  // What the header last offered for the party (a guest, the assists in force).
  std::string headerSeen_;

  // Widgets and connections.
  Layout layout_ = Layout::wide;
  int width_ = 0, height_ = 0;
  bool slim_ = false;
  KeepScreenOn* keepScreenOn_ = nullptr;
  Gtk::Overlay* overlay_ = nullptr;
  Gtk::Box* content_ = nullptr;

 protected:
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  Gtk::Box* gridSlot_ = nullptr;
  Glib::RefPtr<Gtk::GestureMultiPress> gridPress_;
  BottomDock* dock_ = nullptr;
  Gtk::Revealer* keyboardSlide_ = nullptr;
  WidthSlide* panelSlot_ = nullptr;
  // Whether the wide layout's clue panel was shown last, so a new layout slides from there.
  std::optional<bool> panelWasShown_;
  SheetOverlay* clueSheet_ = nullptr;
  Clock clock_ = [] { return std::chrono::steady_clock::now(); };
  int keyboardSizeReports_ = 0;
  // Whether the grid's inputs were last made for the keyboard lying over it.
  bool placedOverlay_ = false;
  sigc::connection placePending_;
  SolverHeader* header_ = nullptr;
  ClueBar* clueBar_ = nullptr;
  CluePanel* cluePanel_ = nullptr;
  ClueCard* card_ = nullptr;
  MessageBar* messageBar_ = nullptr;
  // The puzzle intro's window while it is open.
  Gtk::Window* introWindow_ = nullptr;
  // The intro is still to show: once the screen has its layout for the window's size and
  // has painted it, so that the page seen behind the intro is the one solving goes on in.
  bool introAtOpen_ = false;
  int builtWidth_ = -1;
  int introFrames_ = 0;
  std::optional<int> introOverWidth_;
  std::unique_ptr<PuzzleGridView> gridView_;
  std::unique_ptr<SolverAssists> assists_;
  std::unique_ptr<SolverFinish> finish_;
  std::unique_ptr<UnlockedBytesSaver> bytesSaver_;
  std::optional<WindowKeyHandler> keys_;
  std::vector<sigc::connection> listeners_;
  sigc::connection windowState_;
  sigc::connection relayoutPending_;
  sigc::connection scrollPending_;
  sigc::connection sizeWatch_;
  sigc::connection cardPlace_;
  guint cardTick_ = 0;
  guint redrawTick_ = 0;
  bool redrawWhole_ = false;
  Glib::RefPtr<Gtk::GestureMultiPress> cardRoute_;
  AnimationClock animationClock_;
  bool opened_ = false;
  bool closed_ = false;
};

}  // namespace quillet
