// What each key does on the solving screen, without a display: key events in logical
// terms, as the keyboard layer makes them of the window's events, go through a keymap and
// its options; the answers are carried out on a Game as the screen does, and the screen
// commands noted.
#include "game/keys/key_dispatch.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "game/model/game.hpp"
#include "platform/text.hpp"
#include "support/game_support.hpp"

namespace quillet {
namespace {

using quillet::testing::gridPuzzle;

const std::vector<std::string> kSquare = {"ABCD", "EFGH", "IJKL", "MNOP"};

// The keys of the keyboard that have no chord name of their own.
const std::map<std::string_view, LogicalKey> kSideKeys = {
    {"ShiftLeft", keys::shiftLeft},     {"ShiftRight", keys::shiftRight},
    {"CtrlLeft", keys::controlLeft},    {"CtrlRight", keys::controlRight},
    {"AltLeft", keys::altLeft},         {"AltRight", keys::altRight},
    {"MetaLeft", keys::metaLeft},       {"MetaRight", keys::metaRight},
    {"NumpadEnter", keys::numpadEnter},
};

// The key of a name: a chord name ("Tab", "Left", "Period", "Z" …; a bare modifier is its
// left-hand key), a side key above, or one character for the key that types it.
LogicalKey keyNamed(std::string_view name) {
  if (auto it = kSideKeys.find(name); it != kSideKeys.end()) return it->second;
  if (auto key = keys::named(name)) {
    if (*key == keys::shift) return keys::shiftLeft;
    if (*key == keys::control) return keys::controlLeft;
    if (*key == keys::alt) return keys::altLeft;
    if (*key == keys::meta) return keys::metaLeft;
    return *key;
  }
  auto cps = text::codePoints(name);
  if (cps.size() != 1) ADD_FAILURE() << "no key named " << name;
  return cps.empty() ? 0 : cps[0];
}

// What a key types, as the keyboard layer reports it: printable keys their character
// (letters in capitals and the slash key a question mark with Shift), other keys nothing.
std::string characterOf(LogicalKey key, bool shift) {
  if (key < 0x20 || key >= 0x110000 || key == 0x7f) return "";
  if (shift && key == keys::slash) return "?";
  std::string out;
  text::appendUtf8(out, static_cast<char32_t>(key));
  return shift ? text::toUpper(out) : out;
}

// Plays key events on a dispatcher and carries out its answers on a Game, as the
// solving screen does. Each token of a run is one or more events:
//   Tab, a, é, Shift+Tab, Ctrl+Shift+Z   a key pressed and released, with the modifiers
//                                        (their left keys) pressed before and released after
//   Left*2                               a key pressed, repeated twice, released
//   +Alt, -Alt                           a key goes down or comes up (a held modifier is
//                                        held in every event until it comes up)
//   !                                    the keys went elsewhere meanwhile
// Every answer that takes the key is noted: a Game action by its id ("move.left"), typed
// letters as "type a" or "append a" with " (pencil)" when pencilled, a screen command in
// brackets ("[rebus]"), a key taken for nothing as "taken".
class KeyPlayer {
 public:
  KeyPlayer(const Keymap& keymap, Game& game) : keymap_(keymap), game_(game) {
    game_.behavior = keymap.behavior;
  }

  void play(std::string_view run) {
    std::size_t at = 0;
    while (at < run.size()) {
      std::size_t end = run.find(' ', at);
      if (end == std::string_view::npos) end = run.size();
      token(run.substr(at, end - at));
      at = end + 1;
    }
  }

  KeyDispatch dispatch;
  std::vector<std::string> answers;
  // Whether any event counted as hardware typing, and whether any closed the clue card.
  bool typed = false, closedCard = false;

 private:
  void token(std::string_view t) {
    if (t.empty()) return;
    if (t == "!") {
      dispatch.interrupt();
      return;
    }
    if (t.size() > 1 && (t[0] == '+' || t[0] == '-')) {
      event(keyNamed(t.substr(1)), t[0] == '+' ? KeyPhase::down : KeyPhase::up);
      return;
    }
    int repeats = 0;
    if (auto star = t.rfind('*'); star != std::string_view::npos && star > 0) {
      repeats = std::stoi(std::string(t.substr(star + 1)));
      t = t.substr(0, star);
    }
    std::vector<LogicalKey> modifiers;
    std::size_t plus;
    while (t.size() > 1 && (plus = t.find('+')) != std::string_view::npos) {
      modifiers.push_back(keyNamed(t.substr(0, plus)));
      t = t.substr(plus + 1);
    }
    const LogicalKey key = keyNamed(t);
    for (LogicalKey m : modifiers) event(m, KeyPhase::down);
    event(key, KeyPhase::down);
    for (int i = 0; i < repeats; ++i) event(key, KeyPhase::repeat);
    event(key, KeyPhase::up);
    for (auto m = modifiers.rbegin(); m != modifiers.rend(); ++m) event(*m, KeyPhase::up);
  }

  // One event, with the modifiers held as the window reports them: a modifier's own
  // press does not hold it yet, its release still does.
  void event(LogicalKey key, KeyPhase phase) {
    KeyPress press;
    press.key = key;
    press.phase = phase;
    press.shift = held_.contains(keys::shift);
    press.ctrl = held_.contains(keys::control);
    press.alt = held_.contains(keys::alt);
    press.meta = held_.contains(keys::meta);
    press.character = characterOf(key, press.shift);
    const LogicalKey generic = normalizeKey(key);
    if (keys::isModifier(generic)) {
      if (phase == KeyPhase::down) held_.insert(generic);
      if (phase == KeyPhase::up) held_.erase(generic);
    }
    note(dispatch.key(press, keymap_));
  }

  void note(const KeyAnswer& a) {
    typed = typed || a.typing;
    closedCard = closedCard || a.closesCard;
    if (a.game) {
      apply(*a.game, game_);
      if (const auto* action = std::get_if<KeyAction>(&*a.game)) {
        answers.emplace_back(keyActionInfo(*action).id);
      } else {
        const auto& letters = std::get<TypedLetters>(*a.game);
        answers.push_back((letters.append ? "append " : "type ") + letters.text +
                          (letters.unsure == true ? " (pencil)" : ""));
      }
    } else if (a.screen) {
      answers.push_back("[" + std::string(commandName(*a.screen)) + "]");
    } else if (a.action) {
      answers.emplace_back(keyActionInfo(*a.action).id);
    } else if (a.taken) {
      answers.emplace_back("taken");
    }
  }

  static std::string_view commandName(ScreenCommand c) {
    using C = ScreenCommand;
    switch (c) {
      case C::rebus:
        return "rebus";
      case C::gotoClue:
        return "gotoClue";
      case C::randomClue:
        return "randomClue";
      case C::clearGrid:
        return "clearGrid";
      case C::checkSquare:
        return "checkSquare";
      case C::checkWord:
        return "checkWord";
      case C::checkPuzzle:
        return "checkPuzzle";
      case C::revealSquare:
        return "revealSquare";
      case C::revealWord:
        return "revealWord";
      case C::revealPuzzle:
        return "revealPuzzle";
      case C::revealErrors:
        return "revealErrors";
      case C::autocheck:
        return "autocheck";
      case C::zoomIn:
        return "zoomIn";
      case C::zoomOut:
        return "zoomOut";
      case C::zoomReset:
        return "zoomReset";
      case C::toggleClues:
        return "toggleClues";
      case C::toggleTimer:
        return "toggleTimer";
      case C::fullScreen:
        return "fullScreen";
      case C::showHelp:
        return "showHelp";
    }
    return "?";
  }

  const Keymap& keymap_;
  Game& game_;
  std::set<LogicalKey> held_;
};

std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts) out += (out.empty() ? "" : ", ") + p;
  return out;
}

// Every square: "-" empty, "." block, a letter in capitals in ink and in lower case in
// pencil, several letters in brackets.
std::string gridText(const Game& g) {
  std::string out;
  for (int i = 0; i < g.cellCount(); ++i) {
    const auto k = static_cast<std::size_t>(i);
    std::string cell = g.fill()[k];
    if (g.isBlack(i)) {
      cell = ".";
    } else if (cell.empty()) {
      cell = "-";
    } else if (g.pencil()[k]) {
      for (char& c : cell) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    out += text::codePoints(cell).size() > 1 ? "(" + cell + ")" : cell;
  }
  return out;
}

const auto same = [](Keymap&) {};

struct Row {
  const char* name;
  KeyPreset preset;
  std::function<void(Keymap&)> change;  // bindings and options beyond the preset's
  const char* keys;
  const char* answers;
  // The 4 × 4 grid afterwards, from the first square going across; none when the row is
  // about the answers alone.
  const char* grid = nullptr;
  int cursor = 0;
  bool across = true;
};

using P = KeyPreset;
using A = KeyAction;

const Row kRows[] = {
    // Typing.
    {"letters are typed", P::quillet, same, "c a t", "type c, type a, type t", "CAT-------------",
     3},
    {"a shifted letter is typed as typed", P::quillet, same, "Shift+X", "type X",
     "X---------------", 1},
    {"digits and letters of any script are typed", P::quillet, same, "7 é", "type 7, type é",
     "7É--------------", 2},
    {"punctuation types nothing", P::quillet, same, "Quote Minus Comma", "", "----------------", 0},
    {"letters with Ctrl, Alt or Meta type nothing", P::quillet, same, "Ctrl+A Alt+B Meta+C", "",
     "----------------", 0},
    {"a held letter types again at each repeat", P::quillet, same, "a*2", "type a, type a, type a",
     "AAA-------------", 3},
    {"keys bound to nothing are left to others", P::quillet, same, "F12 Ctrl+Q Home", ""},

    // Space, Backspace and the arrows, with the options of the keymap.
    {"space turns the cursor", P::quillet, same, "Space", "dir.toggle", "----------------", 0,
     false},
    {"space erases and moves on in Across Lite's keys", P::acrossLite, same, "a b Left Left Space",
     "type a, type b, move.left, move.left, edit.erase_advance", "-B--------------", 1},
    {"backspace clears, or goes back from an empty square", P::quillet, same,
     "a b Backspace Backspace", "type a, type b, edit.erase_back, edit.erase_back",
     "----------------", 0},
    {"backspace clears and goes back", P::nyt, same, "a b Backspace Backspace",
     "type a, type b, edit.erase_back, edit.erase_back", "A---------------", 0},
    {"backspace only goes back", P::quillet,
     [](Keymap& k) { k.behavior.backspaceMode = BackspaceMode::backOnly; },
     "a b Backspace Backspace", "type a, type b, edit.erase_back, edit.erase_back",
     "AB--------------", 0},
    {"delete clears and stays", P::quillet, same, "a Left Delete",
     "type a, move.left, edit.erase_stay", "----------------", 0},
    {"a perpendicular arrow turns first", P::quillet, same, "Down Down", "move.down, move.down",
     "----------------", 4, false},
    {"a perpendicular arrow moves and turns", P::quillet,
     [](Keymap& k) { k.behavior.perpendicularArrow = PerpendicularArrow::moveAndTurn; }, "Down",
     "move.down", "----------------", 4, false},
    {"a perpendicular arrow moves and keeps the direction", P::crosswordNexus, same, "Down",
     "move.down", "----------------", 4},
    {"shift and an arrow move by words where bound", P::acrossLite, same, "Shift+Down",
     "move.word_down", "----------------", 4, true},
    {"shift and an arrow fall back to the arrow", P::quillet, same, "Shift+Right", "move.right",
     "----------------", 1},
    {"ctrl and an arrow set the direction", P::acrossLite, same, "Ctrl+Down Ctrl+Left",
     "dir.set_down, dir.set_across", "----------------", 0},

    // Tab and Enter.
    {"tab and enter go to the next clue", P::quillet, same, "Tab Enter NumpadEnter",
     "move.clue_next, move.clue_next, move.clue_next", "----------------", 12},
    {"shift and tab go back a clue", P::quillet, same, "Shift+Tab", "move.clue_prev",
     "----------------", 3, false},
    {"tab goes to the next empty square", P::blackInk, same, "a b c d Tab",
     "type a, type b, type c, type d, move.empty_next", "ABCD------------", 5},

    // The rebus.
    {"escape and insert open the rebus box", P::quillet, same, "Escape Insert", "[rebus], [rebus]"},
    {"escape toggles the rebus box", P::nyt, same, "Escape", "[rebus]"},
    {"the append key adds letters to the square until another action", P::downForACross, same,
     "a Left Slash b c Right d",
     "type a, move.left, rebus.append_key, append b, append c, move.right, type d",
     "(ABC)D--------------", 2},
    {"a shifted letter is added to the square", P::downForACross, same, "a Left Shift+B",
     "type a, move.left, append B", "(AB)---------------", 0},

    // The pencil.
    {"period toggles the pencil", P::quillet, same, "Period a b Period c",
     "pencil.toggle, type a, type b, pencil.toggle, type c", "abC-------------", 3},
    {"a letter typed while shift is held is pencilled", P::puzzmo, same,
     "+ShiftRight a -ShiftRight b", "type A (pencil), type b", "aB--------------", 2},
    {"the hold key tapped alone does nothing", P::puzzmo, same, "Shift ShiftRight", ""},
    {"with the pencil only held its toggle key is left to others", P::puzzmo,
     [](Keymap& k) { k.behavior.pencilMode = PencilMode::hold; }, "CapsLock a Shift+B",
     "type a, type B (pencil)", "Ab--------------", 2},
    {"with the pencil only toggled shift holds nothing", P::puzzmo,
     [](Keymap& k) { k.behavior.pencilMode = PencilMode::toggle; }, "Shift+A CapsLock b",
     "type A, pencil.toggle, type b", "Ab--------------", 2},
    {"the hold key wins over the shifted rebus letter", P::downForACross,
     [](Keymap& k) {
       k.behavior.pencilMode = PencilMode::both;
       k.bind(A::pencilHold, *KeyChord::parse("Shift"));
     },
     "Shift+B", "type B (pencil)", "b---------------", 1},
    {"a pencil hold bound to a key with a letter is left to others", P::quillet,
     [](Keymap& k) {
       k.behavior.pencilMode = PencilMode::both;
       k.bind(A::pencilHold, *KeyChord::parse("Ctrl+P"));
     },
     "Ctrl+P", ""},
    {"pencil keys of the word and the square", P::puzzmo,
     [](Keymap& k) { k.bind(A::pencilSquare, *KeyChord::parse("Ctrl+P")); },
     "a b c d Shift+Enter Left Ctrl+P",
     "type a, type b, type c, type d, pencil.toggle_answer, move.left, pencil.toggle_square",
     "abCd------------", 2},

    // A modifier pressed and released alone.
    {"alt tapped alone toggles the pencil", P::nyt, same, "Alt a AltRight b",
     "pencil.toggle, type a, pencil.toggle, type b", "aB--------------", 2},
    {"alt held for another key is only its modifier", P::nyt, same, "+Alt s -Alt Alt+S", ""},
    {"a modifier's repeats change nothing", P::nyt, same, "Alt*3", "pencil.toggle"},
    {"the super key acts as meta", P::quillet,
     [](Keymap& k) { k.bind(A::toggleTimer, *KeyChord::parse("Meta")); }, "MetaLeft MetaRight",
     "[toggleTimer], [toggleTimer]"},
    {"of two modifiers the one pressed later acts when it comes up last", P::nyt, same,
     "+Shift +Alt -Shift -Alt +Alt +Shift -Alt -Shift", "pencil.toggle"},
    {"a modifier held while the keys went elsewhere does not act", P::nyt, same, "+Alt ! -Alt", ""},
    {"a bare modifier bound to the append key", P::quillet,
     [](Keymap& k) { k.bind(A::rebusAppend, *KeyChord::parse("Ctrl")); }, "a Left Ctrl b",
     "type a, move.left, rebus.append_key, append b", "(AB)---------------", 0},

    // Chords of the keymap.
    {"undo and redo", P::quillet, same, "a b Ctrl+Z Ctrl+Z Ctrl+Y Meta+Shift+Z",
     "type a, type b, edit.undo, edit.undo, edit.redo, edit.redo", "AB--------------", 2},
    {"a question mark shows the shortcuts from any key", P::quillet, same, "Shift+Slash ?",
     "[showHelp], [showHelp]"},
    {"screen commands", P::quillet,
     [](Keymap& k) {
       k.bind(A::gotoClue, *KeyChord::parse("Ctrl+G"));
       k.bind(A::clearGrid, *KeyChord::parse("Ctrl+Shift+Backspace"));
       k.bind(A::zoomIn, *KeyChord::parse("Ctrl+Equal"));
       k.bind(A::zoomOut, *KeyChord::parse("Ctrl+Minus"));
       k.bind(A::zoomReset, *KeyChord::parse("Ctrl+0"));
       k.bind(A::toggleClues, *KeyChord::parse("Ctrl+L"));
       k.bind(A::autocheck, *KeyChord::parse("Ctrl+K"));
       k.bind(A::revealErrors, *KeyChord::parse("Ctrl+E"));
     },
     "Ctrl+G Ctrl+Shift+R Ctrl+Shift+Backspace Ctrl+Equal Ctrl+Minus Ctrl+0 Ctrl+L Ctrl+K "
     "Ctrl+E F11",
     "[gotoClue], [randomClue], [clearGrid], [zoomIn], [zoomOut], [zoomReset], [toggleClues], "
     "[autocheck], [revealErrors], [fullScreen]"},
    {"checks and reveals", P::blackInk, same,
     "Alt+S Alt+W Alt+P Alt+Shift+S Alt+Shift+W Alt+Shift+P",
     "[checkSquare], [checkWord], [checkPuzzle], [revealSquare], [revealWord], [revealPuzzle]"},
    {"ctrl and backspace clear the word", P::blackInk, same, "a b Ctrl+Backspace",
     "type a, type b, edit.clear_word", "----------------", 2},
    {"a rebound key does its new action only", P::quillet,
     [](Keymap& k) { k.setPlainKey(keys::space, A::clueNext); }, "Space", "move.clue_next",
     "----------------", 4},

    // Repeats.
    {"a held arrow moves at each repeat", P::quillet, same, "Right*2",
     "move.right, move.right, move.right", "----------------", 3},
    {"a held key runs an action that does not repeat once", P::quillet, same, "Escape*3 F11*1",
     "[rebus], taken, taken, taken, [fullScreen], taken"},
    {"a repeating screen command runs at each repeat", P::quillet, same, "Ctrl+Shift+R*1",
     "[randomClue], [randomClue]"},
};

class KeyDispatchTable : public ::testing::TestWithParam<Row> {};

TEST_P(KeyDispatchTable, AnswersAndTheGridAfterwards) {
  const Row& r = GetParam();
  Keymap keymap(r.preset);
  r.change(keymap);
  Game game(gridPuzzle(kSquare));
  KeyPlayer player(keymap, game);
  player.play(r.keys);
  EXPECT_EQ(joined(player.answers), r.answers) << r.keys;
  if (!r.grid) return;
  EXPECT_EQ(gridText(game), r.grid) << r.keys;
  EXPECT_EQ(game.cursor(), r.cursor) << r.keys;
  EXPECT_EQ(game.across(), r.across) << r.keys;
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyDispatchTable, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) {
                           std::string name;
                           for (const char* p = info.param.name; *p; ++p) {
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           }
                           return name;
                         });

TEST(KeyDispatch, HardwareTypingAndTheClueCard) {
  struct Case {
    const char* keys;
    bool typing;  // counts as typing on a hardware keyboard
    bool closesCard;
  };
  for (const Case& c : {
           Case{"a", true, true},
           Case{"é", true, true},
           Case{"Quote", true, true},
           Case{"Left", true, true},
           Case{"Backspace", true, true},
           Case{"Delete", true, true},
           Case{"Tab", true, true},
           Case{"NumpadEnter", true, true},
           Case{"Space", true, true},
           Case{"Escape", false, true},
           Case{"F12", false, true},
           Case{"Home", false, true},
           Case{"Shift", false, false},
           Case{"+Alt -Alt", false, false},
       }) {
    Keymap keymap;
    Game game(gridPuzzle(kSquare));
    KeyPlayer player(keymap, game);
    player.play(c.keys);
    EXPECT_EQ(player.typed, c.typing) << c.keys;
    EXPECT_EQ(player.closedCard, c.closesCard) << c.keys;
  }
  // Repeats close the card and are no new typing.
  Keymap keymap;
  KeyDispatch d;
  KeyPress repeat{.key = 'a', .character = "a", .phase = KeyPhase::repeat};
  KeyAnswer a = d.key(repeat, keymap);
  EXPECT_FALSE(a.typing);
  EXPECT_TRUE(a.closesCard);
  EXPECT_TRUE(a.taken);
  // A key's release is nobody's.
  KeyPress up{.key = 'a', .character = "a", .phase = KeyPhase::up};
  a = d.key(up, keymap);
  EXPECT_FALSE(a.taken || a.typing || a.closesCard || a.game || a.screen);
}

TEST(KeyDispatch, AnActionRunAfterTheRebusBox) {
  // The rebus box closed by a navigation key runs that key's action on the grid.
  Keymap keymap(KeyPreset::quillet);
  Game game(gridPuzzle(kSquare));
  KeyPlayer player(keymap, game);
  KeyDispatch& d = player.dispatch;
  KeyAnswer moved = d.run(KeyAction::moveRight, keymap);
  EXPECT_TRUE(moved.taken);
  ASSERT_TRUE(moved.game);
  EXPECT_EQ(std::get<KeyAction>(*moved.game), KeyAction::moveRight);
  EXPECT_FALSE(moved.typing || moved.closesCard);
  KeyAnswer cleared = d.run(KeyAction::clearGrid, keymap);
  EXPECT_EQ(cleared.screen, ScreenCommand::clearGrid);
  EXPECT_FALSE(cleared.game);
  // The append key run this way appends the next letters too.
  EXPECT_TRUE(d.run(KeyAction::rebusAppend, keymap).taken);
  player.play("a b");
  EXPECT_EQ(joined(player.answers), "append a, append b");
  EXPECT_EQ(gridText(game), "(AB)---------------");
  // The rebus box's own keys and the pencil hold do nothing on the grid.
  for (KeyAction a : {KeyAction::rebusCommit, KeyAction::rebusCancel, KeyAction::pencilHold}) {
    KeyAnswer none = d.run(a, keymap);
    EXPECT_FALSE(none.taken || none.game || none.screen) << keyActionInfo(a).id;
  }
}

TEST(KeyDispatch, TheRebusBoxKeepsLettersDigitsAndMarksUpToASquaresWorth) {
  struct Case {
    const char* typed;
    const char* kept;
  };
  for (const Case& c : {
           Case{"heart", "HEART"},
           Case{"a b-c.d", "ABCD"},
           Case{"abcdefghijkl", "ABCDEFGHIJ"},
           Case{"e\u0301t\u00e9", "E\u0301T\u00c9"},
           Case{"x1\u00b2\u2167", "X1\u00b2\u2167"},
           Case{"\U0001F600?!", ""},
           Case{"stra\u00dfe", "STRASSE"},
       }) {
    EXPECT_EQ(rebusBoxText(c.typed), c.kept) << c.typed;
  }
  // The box holds what a square holds.
  std::string full(Game::maxSquareLetters + 3, 'q');
  EXPECT_EQ(text::codePoints(rebusBoxText(full)).size(), Game::maxSquareLetters);
  Game game(gridPuzzle(kSquare));
  game.type(rebusBoxText(full));
  EXPECT_EQ(game.fill()[0], rebusBoxText(full));
}

}  // namespace
}  // namespace quillet
