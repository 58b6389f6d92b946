#pragma once

// The solving state of one puzzle: its words and clue lists, the letters, marks and
// flags of every cell, the cursor, undo and redo, checking and revealing, the clock,
// the clue markers of a party and the callbacks through which the solver screen and a
// party session learn of changes.
//
// Listeners connect to `signal_changed()`. Every public operation is one batch: what
// it changes reaches the listeners as one notification, after at most one completion
// check.

#include <sigc++/connection.h>
#include <sigc++/signal.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "game/keys/key_behavior.hpp"
#include "game/model/assists.hpp"
#include "game/model/clue_marker.hpp"
#include "game/model/xref.hpp"
#include "platform/value_notifier.hpp"
#include "puzzle/puz_file.hpp"

namespace quillet {

class AppLocalizations;

enum class Mark { none, wrong, revealed };
enum class Scope { square, word, puzzle };

// The row or column of a word in a line-numbered puzzle.
struct WordLine {
  std::string label{};
  std::string text{};
  LinePlace place{};
  std::optional<std::vector<std::string>> parts{};
};

// One clue's word. Words are compared by identity: a Game hands out pointers to the
// words it owns, stable for its life.
struct Word {
  bool across = true;
  std::vector<int> cells{};
  std::string clue{};
  std::string name{};
  std::optional<std::string> group{};
  std::optional<WordLine> line{};

  // The word's identity in markers, on the wire and in `Game::wordLabeled`: "12A",
  // "3D", or the group name, a space and the name. Words that share a row or column
  // label in a line-numbered puzzle get their place in the line added ("IIA.2").
  const std::string& label() const { return label_; }
  // The label the player sees ("12A", "Row II", "Theme 1").
  std::string shownLabel(const AppLocalizations& messages) const;

 private:
  friend class Game;
  std::string label_{};
};

// One cell change as sent between peers.
struct CellEdit {
  int i = 0;
  std::string v{};
  Mark mark = Mark::none;
  std::optional<std::string> by{};
  bool p = false;
  bool ok = false;

  bool operator==(const CellEdit&) const = default;
};

class Game {
 public:
  using Clock = std::chrono::steady_clock;

  explicit Game(PuzFile puz);
  ~Game();
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;

  sigc::signal<void()>& signal_changed() { return changed_; }

  // ---- The puzzle, its words and queries.
  const PuzFile& puz() const { return puz_; }
  int width() const { return puz_.width(); }
  int height() const { return puz_.height(); }
  int cellCount() const { return static_cast<int>(fill_.size()); }
  const std::vector<int>& numbers() const { return numbers_; }
  const std::vector<std::string>& labels() const { return labels_; }
  const std::vector<const Word*>& acrossOf() const { return acrossOf_; }
  const std::vector<const Word*>& downOf() const { return downOf_; }
  const std::vector<std::vector<const Word*>>& extraOf() const { return extraOf_; }
  const std::vector<const Word*>& acrossWords() const { return acrossWords_; }
  const std::vector<const Word*>& downWords() const { return downWords_; }
  const std::vector<const Word*>& extraWords() const { return extraWords_; }
  std::vector<const Word*> allWords() const;
  const std::vector<std::pair<std::string, std::vector<const Word*>>>& clueLists() const;
  const WordBreaks& wordBreaks() const;

  bool isBlack(int cell) const;
  bool isGiven(int cell) const;
  int whiteCount() const;
  int filledCount() const;
  double progress() const;
  const Word* currentWord() const;
  const Word* crossingWord() const;
  const Word* wordLabeled(std::string_view label) const;
  bool wordFilled(const Word& word) const;
  int listOf(const Word* word) const;

  // ---- Cell state.
  const std::vector<std::string>& fill() const { return fill_; }
  const std::vector<Mark>& marks() const { return marks_; }
  const std::vector<std::optional<std::string>>& filledBy() const { return filledBy_; }
  const std::vector<bool>& pencil() const { return pencil_; }
  const std::vector<bool>& verified() const { return verified_; }
  int cursor() const { return cursor_; }
  bool across() const { return across_; }
  bool solved() const { return solved_; }
  bool pencilMode() const { return pencilMode_; }

  // Direct writes of the progress loader and the own-grid board; they neither check
  // completion nor notify (the caller does, through `touch`).
  void restoreCells(std::vector<std::string> fill, std::vector<Mark> marks,
                    std::vector<bool> pencil, std::vector<bool> verified);
  void setCursorDirect(int cell, bool across);
  void setSolved(bool solved) { solved_ = solved; }
  // Tells the listeners that the state was written directly.
  void touch();

  // The progress file as this game last read or wrote it, kept by `Progress`. A save
  // that changes no letter, mark or flag keeps the file's time, so that looking at a
  // puzzle never makes its progress newer than a change made elsewhere.
  struct ProgressSeen {
    std::string state;                   // the letters, marks and flags it held
    std::optional<std::string> file;     // the file's text; none when there was none
    std::optional<std::string> updated;  // the file's "updated" text
  };
  std::optional<ProgressSeen> progressSeen;

  // ---- Options and party fields, set from outside.
  KeyBehavior behavior{};
  std::optional<AssistRules> rules{};
  bool showWordBreaks = true;
  std::string myId = "me";
  std::function<void(const CellEdit&)> onEdit;
  std::function<void(std::string_view sound)> onSound;
  std::function<void(const std::string& label, ClueMarker marker, bool on, const std::string& by,
                     const std::string& initial)>
      onMarker;
  std::function<void()> onSolved;
  std::function<void()> onFilledWrong;
  std::function<void()> onFilledLocked;
  std::function<void()> onFilledUnchecked;
  std::function<void(int key)> onUnlocked;
  std::optional<std::vector<std::uint8_t>> newPuzBytes;

  // ---- Typing, erasing and undo.
  // The most letters one square holds (a rebus); typing cuts what goes over.
  static constexpr std::size_t maxSquareLetters = 10;
  void type(std::string_view text, bool append = false, std::optional<bool> unsure = std::nullopt);
  void backspace();
  void eraseAdvance();
  void clearSquare();
  void clearWord();
  void clearGrid();
  void toggleUnsure(int cell);
  void toggleUnsureWord();
  void togglePencilMode();
  bool undo();
  bool redo();
  bool isProtected(int cell) const;
  std::size_t undoDepth() const { return undo_.size(); }

  // ---- Navigation.
  void selectCell(int cell);
  void selectWord(const Word* word);
  void setDirection(bool across);
  void toggleDirection();
  void move(int rowStep, int columnStep);
  void moveWord(int rowStep, int columnStep);
  void stepAlong(bool backwards = false, int n = 1);
  void nextWord(bool backwards = false);
  void nextWordSameDirection(bool backwards = false);
  void nextEmpty();
  void toGridEdge(bool last = false);
  void toWordEdge(bool last = false);
  bool randomClue();
  const Word* clueNumbered(std::string_view typed, std::string_view acrossLabel,
                           std::string_view downLabel) const;

  // ---- Checking, revealing, lifesavers, the clock and completion.
  bool canCheck() const;
  bool isCorrect(int cell) const;
  bool showsWrong(int cell) const;
  int revealedCount() const;
  bool helped() const;
  int check(Scope scope);
  void reveal(Scope scope);
  int revealErrors();
  std::optional<int> revealFirstLetter();
  std::optional<int> revealNextLetter();
  std::optional<int> revealRandomLetter();
  void startTimer();
  void stopTimer();
  bool timerRunning() const { return startedAt_.has_value(); }
  int elapsedSeconds() const;
  void setElapsedSeconds(int seconds);
  ValueNotifier<int>& ticks() { return ticks_; }
  bool unlock(int key);
  bool addAnswers(std::span<const std::uint8_t> bytes);
  void setLanguage(std::optional<std::string> language);
  void dispose();

  // The clock the Game reads; tests replace it.
  static std::function<Clock::time_point()>& clock();

  // ---- Remote edits and markers.
  void applyRemote(const CellEdit& edit);
  // Many cells at once (a party's first fill, a kept board put back): one completion
  // check and one notification for all of them.
  void applyRemote(std::span<const CellEdit> edits);
  using Markers = std::vector<std::pair<std::string, std::vector<MarkerMark>>>;
  const Markers& markers() const { return markers_; }
  Json markersJson() const;
  bool applyMarker(const std::string& label, ClueMarker marker, bool on, const std::string& by,
                   const std::string& initial);
  void toggleMarker(const Word& word, ClueMarker marker, const std::string& initial);
  void clearMarker(const Word& word, ClueMarker marker, const std::string& by);
  std::set<ClueMarker> myMarkers(const Word& word) const;
  void notifyListeners();

  // ---- Cross-references.
  const std::vector<const Word*>& referencedBy(const Word* word) const;
  std::vector<const Word*> currentRefs() const;

  // Runs `edit` as one batch: one completion check and one notification at its end.
  template <typename F>
  void batch(F&& edit) {
    Batch b(*this);
    edit();
  }

 private:
  struct CellState {
    std::optional<std::string> by;
    Mark mark = Mark::none;
    bool pencil = false;
    std::string value;
    bool operator==(const CellState&) const = default;
  };
  struct CellChange {
    CellState after;
    CellState before;
    int index = 0;
  };
  struct UndoStep {
    bool acrossAfter = true;
    bool acrossBefore = true;
    std::vector<CellChange> changes;
    int cursorAfter = 0;
    int cursorBefore = 0;
  };
  struct Recording {
    std::vector<std::pair<int, CellState>> order;
    std::unordered_map<int, std::size_t> at;
  };
  // Defers notifications and the completion check to the end of the outermost batch.
  class Batch {
   public:
    explicit Batch(Game& game) : game_(game) { ++game_.batchDepth_; }
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

   private:
    Game& game_;
  };
  class Nav;

  // construction
  const Word* makeWord(Word word);
  void buildWords();

  // editing (game_edit.cpp)
  CellState cellAt(int cell) const;
  void set(int cell, const std::string& value, std::optional<Mark> mark = std::nullopt,
           std::optional<bool> unsure = std::nullopt);
  template <typename F>
  void recorded(F&& edit);
  bool step(bool undoing);
  bool holds(int index, const CellState& state) const;
  void typeIn(std::string_view text, bool append, std::optional<bool> unsure);
  void advance(bool filledBlank);
  void jumpToNextClue();
  bool kept(int cell) const;
  bool crossingFull(int cell, const Word* word) const;
  void untick();
  // Empties the cursor's square unless it is kept, as the erase actions do.
  void eraseCursorSquare();
  void clearCell(int cell);
  void capture(int cell);
  void fixDirection();

  // navigation (game_nav.cpp)
  template <typename F>
  void navigate(F&& action);
  void moveTo(int cell);
  void selectWordNow(const Word* word);
  void toggleDirectionNow();
  std::optional<int> stepFrom(int cell, int rowStep, int columnStep) const;
  const Word* wordAfter(bool backwards, bool skipFilled,
                        const std::vector<const Word*>* within = nullptr) const;
  bool hasWord(int cell, bool across) const;

  // checking (game_check.cpp)
  CheckMode checking() const;
  bool answered(const Word* word) const;
  std::vector<int> cells(Scope scope) const;
  void verify(const std::vector<int>& cells);
  void revealCells(const std::vector<int>& cells);
  std::vector<int> open(const Word& word) const;
  void checkDone();
  void checkDoneNow();
  void tick();

  // remote (game_remote.cpp)
  void sendLocal(int cell);
  void setMarker(const std::string& label, ClueMarker marker, bool on, const std::string& by,
                 const std::string& initial);
  void applyOne(const CellEdit& edit);

  void emitChanged();

  PuzFile puz_;
  std::vector<int> numbers_;
  std::vector<std::string> labels_;
  std::vector<std::unique_ptr<Word>> owned_;
  std::vector<const Word*> acrossOf_;
  std::vector<const Word*> downOf_;
  std::vector<const Word*> acrossWords_;
  std::vector<const Word*> downWords_;
  std::vector<const Word*> extraWords_;
  std::vector<std::vector<const Word*>> extraOf_;
  const Word* activeExtra_ = nullptr;
  mutable std::optional<std::vector<std::pair<std::string, std::vector<const Word*>>>> clueLists_;
  mutable std::optional<WordBreaks> wordBreaks_;
  mutable std::unordered_map<const Word*, std::vector<const Word*>> refCache_;

  std::vector<std::string> fill_;
  std::vector<Mark> marks_;
  std::vector<std::optional<std::string>> filledBy_;
  std::vector<bool> pencil_;
  std::vector<bool> verified_;
  std::vector<bool> black_;
  int cursor_ = 0;
  bool across_ = true;
  bool solved_ = false;
  bool pencilMode_ = false;
  std::optional<int> lastTyped_;
  bool assisted_ = false;
  int navDepth_ = 0;
  Markers markers_;

  int seconds_ = 0;
  std::optional<Clock::time_point> startedAt_;
  sigc::connection timer_;
  ValueNotifier<int> ticks_{0};

  std::deque<UndoStep> undo_;
  std::deque<UndoStep> redo_;
  std::optional<Recording> recording_;
  bool toldWrong_ = false;
  bool toldFilled_ = false;

  int batchDepth_ = 0;
  bool notifyPending_ = false;
  bool checkPending_ = false;
  std::mt19937 random_;
  sigc::signal<void()> changed_;
};

namespace game {
// A cell value received from a peer, made safe: upper-cased and composed, at most ten
// letters, digits or marks; nothing for anything else or more than 40 UTF-16 units.
std::optional<std::string> cellValue(std::string_view value);
}  // namespace game

}  // namespace quillet
