#pragma once

// What a key does on the solving screen, decided without the screen: a key event in
// logical terms and the keymap go in, a Game operation or a command for the screen comes
// out. The dispatcher keeps the little these decisions need between keys: the modifier
// pressed on its own, and whether letters are being added to the square (the rebus
// append key).

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "game/keys/keymap.hpp"

namespace quillet {

class Game;

enum class KeyPhase { down, repeat, up };

// A key event in logical terms: the key (as the unshifted key of the layout, left and
// right modifiers and keypad keys still apart), the text it typed, the modifiers held
// (Super counts as Meta), and whether it went down, repeats or came up.
struct KeyPress {
  LogicalKey key = 0;
  std::string character;
  bool ctrl = false, alt = false, shift = false, meta = false;
  KeyPhase phase = KeyPhase::down;
};

inline KeyChord chordOf(const KeyPress& p) {
  return KeyChord::fromEvent(p.key, p.character, p.ctrl, p.alt, p.shift, p.meta);
}

// Letters typed into the cursor's square.
struct TypedLetters {
  std::string text;
  // Added to the square's letters, the cursor staying: a rebus typed key by key.
  bool append = false;
  // Pencilled (true) while the pencil key is held; else as the pencil mode says.
  std::optional<bool> unsure;
  bool operator==(const TypedLetters&) const = default;
};

// A Game operation: an action of the keymap that the Game carries out by itself, or
// letters typed.
using GameOp = std::variant<KeyAction, TypedLetters>;
// Runs `op` on `game`.
void apply(const GameOp& op, Game& game);

// What only the screen can do: open a dialog, tell the player something, change the view
// or the settings.
enum class ScreenCommand {
  rebus,       // the rebus box on the cursor's square
  gotoClue,    // the go-to-clue prompt
  randomClue,  // a random unfinished clue, or a notice that none is left
  clearGrid,   // asks first, then clears the grid
  // The assists, as their rules allow.
  checkSquare,
  checkWord,
  checkPuzzle,
  revealSquare,
  revealWord,
  revealPuzzle,
  revealErrors,
  autocheck,  // checking as you type on or off, or a notice why not
  zoomIn,
  zoomOut,
  zoomReset,
  toggleClues,
  toggleTimer,
  fullScreen,
  showHelp,  // the shortcuts overview
};
// The screen command of an action; none for the actions the Game carries out and for
// those of the rebus box, the pencil hold and the append key.
std::optional<ScreenCommand> screenCommandOf(KeyAction action);

// What the screen does with a key.
struct KeyAnswer {
  // The key stops here; a key not taken goes on to the rest of the window.
  bool taken = false;
  std::optional<GameOp> game;
  std::optional<ScreenCommand> screen;
  // The keymap's action that the key ran, if any.
  std::optional<KeyAction> action;
  // A first press of a typing key (a visible character, an arrow, Backspace, Delete,
  // Tab, Enter or Space): the player types on a hardware keyboard.
  bool typing = false;
  // A key other than a modifier went down or repeats: the clue card closes.
  bool closesCard = false;
};

class KeyDispatch {
 public:
  // What `press` does under `keymap` (its bindings and its behaviour options). A chord
  // that the keymap binds runs its action on its first press, and again on each
  // auto-repeat when the action repeats; a letter or digit that nothing binds is typed;
  // a modifier pressed and released with no other key between runs its action on
  // release (the pencil hold excepted, which acts while held).
  KeyAnswer key(const KeyPress& press, const Keymap& keymap);
  // What running `action` does outside a key event (the action that closed the rebus box).
  KeyAnswer run(KeyAction action, const Keymap& keymap);
  // The keys go elsewhere for now (a menu, a dialog or another page is above the screen):
  // a modifier pressed before is no longer pressed alone.
  void interrupt() { loneModifier_.reset(); }

 private:
  std::optional<LogicalKey> loneModifier_;
  // Set by the append key: letters go into the square after what it holds, until
  // another action runs.
  bool appendNext_ = false;
};

// What the rebus box keeps of its text: letters, digits and combining marks, at most the
// letters a square holds, in capitals.
std::string rebusBoxText(std::string_view typed);

}  // namespace quillet
