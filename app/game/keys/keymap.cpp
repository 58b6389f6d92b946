/*
 * Maps key chords to solver actions, starting from one of eight presets that can then be changed
 * and saved. A Keymap takes its preset's chord lists and behavior at construction or in choose;
 * bind, unbind, setPlainKey and resetAction then edit the lists, and match searches them for a
 * pressed chord. The preset's own values are built again whenever they are needed for comparison,
 * which is how toJson saves only the differences and fromJson lays them back over the preset. The
 * tables are indexed by enum value, so their rows must keep the order of the enums.
 */
#include "game/keys/keymap.hpp"

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <string>

#include "l10n/l10n.hpp"
#include "platform/json.hpp"

namespace quillet {

namespace {

using G = KeyGroup;
using P = KeyPlace;

// One row per action, in declaration order.
constexpr KeyActionInfo kActions[] = {
    {"move.left", G::moving, P::grid, true},
    {"move.right", G::moving, P::grid, true},
    {"move.up", G::moving, P::grid, true},
    {"move.down", G::moving, P::grid, true},
    {"move.word_left", G::moving, P::grid, true},
    {"move.word_right", G::moving, P::grid, true},
    {"move.word_up", G::moving, P::grid, true},
    {"move.word_down", G::moving, P::grid, true},
    {"move.cell_prev", G::moving, P::grid, true},
    {"move.cell_next", G::moving, P::grid, true},
    {"move.word_start", G::moving, P::grid, true},
    {"move.word_end", G::moving, P::grid, true},
    {"move.grid_first", G::moving, P::grid, true},
    {"move.grid_last", G::moving, P::grid, true},
    {"move.page_up", G::moving, P::grid, true},
    {"move.page_down", G::moving, P::grid, true},
    {"move.empty_next", G::moving, P::grid, true},
    {"move.clue_next", G::clues, P::grid, true},
    {"move.clue_prev", G::clues, P::grid, true},
    {"move.clue_next_same_dir", G::clues, P::grid, true},
    {"move.clue_prev_same_dir", G::clues, P::grid, true},
    {"move.goto_clue", G::clues, P::grid, false},
    {"clue.random", G::clues, P::grid, true},
    {"dir.toggle", G::direction, P::grid, true},
    {"dir.set_across", G::direction, P::grid, true},
    {"dir.set_down", G::direction, P::grid, true},
    {"edit.erase_back", G::editing, P::grid, true},
    {"edit.erase_stay", G::editing, P::grid, true},
    {"edit.erase_advance", G::editing, P::grid, true},
    {"edit.clear_word", G::editing, P::grid, false},
    {"edit.clear_grid", G::editing, P::grid, false},
    {"edit.undo", G::editing, P::grid, true},
    {"edit.redo", G::editing, P::grid, true},
    {"rebus.begin", G::rebus, P::grid, false},
    {"rebus.toggle", G::rebus, P::both, false},
    {"rebus.commit", G::rebus, P::rebus, false},
    {"rebus.cancel", G::rebus, P::rebus, false},
    {"rebus.append_key", G::rebus, P::grid, false},
    {"pencil.toggle", G::pencil, P::grid, false},
    {"pencil.hold", G::pencil, P::grid, false},
    {"pencil.toggle_answer", G::pencil, P::grid, false},
    {"pencil.toggle_square", G::pencil, P::grid, false},
    {"check.square", G::check, P::grid, false},
    {"check.word", G::check, P::grid, false},
    {"check.puzzle", G::check, P::grid, false},
    {"reveal.square", G::check, P::grid, false},
    {"reveal.word", G::check, P::grid, false},
    {"reveal.puzzle", G::check, P::grid, false},
    {"reveal.errors", G::check, P::grid, false},
    {"check.autocheck_toggle", G::check, P::grid, false},
    {"view.zoom_in", G::view, P::grid, true},
    {"view.zoom_out", G::view, P::grid, true},
    {"view.zoom_reset", G::view, P::grid, false},
    {"view.toggle_clues", G::view, P::grid, false},
    {"timer.toggle_visible", G::view, P::grid, false},
    {"view.full_screen", G::view, P::grid, false},
    {"view.show_help", G::view, P::grid, false},
};
// This catches a missing row but not two swapped ones: a row's position is its KeyAction value, so
// a swap would give both actions the wrong id and place.
static_assert(std::size(kActions) == keyActionCount);

using M = AppLocalizations;
using Title = std::string (M::*)() const;
// The actions' titles, in declaration order. Some reuse the text of another screen's
// message, which reads the same in every language.
constexpr Title kActionTitles[] = {
    &M::keymapActionMoveLeft,
    &M::keymapActionMoveRight,
    &M::keymapActionMoveUp,
    &M::keymapActionMoveDown,
    &M::keymapActionWordLeft,
    &M::keymapActionWordRight,
    &M::keymapActionWordUp,
    &M::keymapActionWordDown,
    &M::keymapActionCellPrev,
    &M::keymapActionCellNext,
    &M::keymapActionWordStart,
    &M::keymapActionWordEnd,
    &M::keymapActionGridFirst,
    &M::keymapActionGridLast,
    &M::keymapActionPageUp,
    &M::keymapActionPageDown,
    &M::keymapActionEmptyNext,
    &M::keymapActionClueNext,
    &M::keymapActionCluePrev,
    &M::keymapActionClueNextSameDir,
    &M::keymapActionCluePrevSameDir,
    &M::keymapActionGotoClue,
    &M::solverRandomClue,
    &M::solverKeyboardSwitchDirection,
    &M::keymapActionDirAcross,
    &M::keymapActionDirDown,
    &M::keymapActionEraseBack,
    &M::keymapActionEraseStay,
    &M::keymapActionEraseAdvance,
    &M::keymapActionClearWord,
    &M::keymapActionClearGrid,
    &M::homeUndo,
    &M::keymapActionRedo,
    &M::keymapActionRebusBegin,
    &M::keymapActionRebusToggle,
    &M::keymapActionRebusCommit,
    &M::keymapActionRebusCancel,
    &M::keymapActionRebusAppend,
    &M::keymapActionPencilToggle,
    &M::keymapActionPencilHold,
    &M::keymapActionPencilWord,
    &M::keymapActionPencilSquare,
    &M::assistActionCheckSquare,
    &M::keymapActionCheckWord,
    &M::keymapActionCheckPuzzle,
    &M::assistActionRevealSquare,
    &M::assistActionRevealWord,
    &M::keymapActionRevealPuzzle,
    &M::assistActionRevealErrors,
    &M::keymapActionAutocheck,
    &M::solverZoomIn,
    &M::solverZoomOut,
    &M::keymapActionZoomReset,
    &M::keymapActionToggleClues,
    &M::keymapActionToggleTimer,
    &M::solverSettingsFullScreen,
    &M::keymapActionShowHelp,
};
// Titles are member function pointers, so the language is picked when labelIn calls them on the
// messages it is given. The count alone is checked here, so a new action needs its title at the
// same position as its row in kActions.
static_assert(std::size(kActionTitles) == keyActionCount);

constexpr Title kGroupTitles[] = {
    &M::keymapGroupMoving, &M::keymapGroupClues, &M::keymapGroupDirection, &M::keymapGroupEditing,
    &M::keymapGroupRebus,  &M::solverPencil,     &M::keymapGroupCheck,     &M::keymapGroupView,
};
static_assert(std::size(kGroupTitles) == keyGroupCount);

constexpr KeyGroup kGroups[] = {G::moving, G::clues,  G::direction, G::editing,
                                G::rebus,  G::pencil, G::check,     G::view};
static_assert(std::size(kGroups) == keyGroupCount);

const std::array<KeyAction, keyActionCount> kAllActions = [] {
  std::array<KeyAction, keyActionCount> a{};
  for (std::size_t i = 0; i < keyActionCount; ++i) a[i] = static_cast<KeyAction>(i);
  return a;
}();

constexpr KeyPreset kPresets[] = {
    KeyPreset::quillet,   KeyPreset::nyt,           KeyPreset::acrossLite,     KeyPreset::blackInk,
    KeyPreset::crosshare, KeyPreset::downForACross, KeyPreset::crosswordNexus, KeyPreset::puzzmo};
static_assert(std::size(kPresets) == keyPresetCount);

struct PresetInfo {
  std::string_view id, title;
  bool approximate;
  Title line;
};
// A row's position is its KeyPreset value. The id is what toJson writes, so changing one makes
// byId miss it in saved settings and fall back to quillet.
constexpr PresetInfo kPresetInfo[] = {
    {"quillet", "QUILLET", false, &M::keymapPresetQuilletLine},
    {"nyt", "NYT", false, &M::keymapPresetNytLine},
    {"acrosslite", "Across Lite", true, &M::keymapPresetAcrossLiteLine},
    {"blackink", "Black Ink", true, &M::keymapPresetBlackInkLine},
    {"crosshare", "Crosshare", false, &M::keymapPresetCrosshareLine},
    {"downforacross", "Down for a Cross", false, &M::keymapPresetDownForACrossLine},
    {"crosswordnexus", "Crossword Nexus", false, &M::keymapPresetCrosswordNexusLine},
    {"puzzmo", "Puzzmo", false, &M::keymapPresetPuzzmoLine},
};
static_assert(std::size(kPresetInfo) == keyPresetCount);

std::size_t index(KeyAction a) {
  return static_cast<std::size_t>(a);
}

// The result is dereferenced unchecked, so this is only for the chord ids written in the tables
// below, each of which must parse. Ids from settings go through KeyChord::parse in fromJson, where
// a failure is skipped.
KeyChord chord(std::string_view id) {
  return *KeyChord::parse(id);
}

// One entry of a preset table: an action and its chord ids.
struct Entry {
  KeyAction action;
  std::vector<std::string_view> chords;
};

using A = KeyAction;

std::vector<Entry> arrows() {
  return {{A::moveLeft, {"Left"}},
          {A::moveRight, {"Right"}},
          {A::moveUp, {"Up"}},
          {A::moveDown, {"Down"}}};
}
std::vector<Entry> shiftArrows() {
  return {{A::wordLeft, {"Shift+Left"}},
          {A::wordRight, {"Shift+Right"}},
          {A::wordUp, {"Shift+Up"}},
          {A::wordDown, {"Shift+Down"}}};
}
// Both Ctrl and Meta forms are bound, and redo needs its Shift chords listed: without
// Ctrl+Shift+Z, match would drop the Shift and run undo instead.
std::vector<Entry> undoRedo() {
  return {{A::undo, {"Ctrl+Z", "Meta+Z"}},
          {A::redo, {"Ctrl+Y", "Ctrl+Shift+Z", "Meta+Y", "Meta+Shift+Z"}}};
}
std::vector<Entry> altChecks() {
  return {{A::checkSquare, {"Alt+S"}},      {A::checkWord, {"Alt+W"}},
          {A::checkPuzzle, {"Alt+P"}},      {A::revealSquare, {"Alt+Shift+S"}},
          {A::revealWord, {"Alt+Shift+W"}}, {A::revealPuzzle, {"Alt+Shift+P"}}};
}

// Each preset gets the plain arrows first and Shift+Slash for help last, so a preset lists only
// what it adds.
std::vector<Entry> join(std::initializer_list<std::vector<Entry>> parts) {
  std::vector<Entry> out = arrows();
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  out.push_back({A::showHelp, {"Shift+Slash"}});
  return out;
}

// One chord may serve two actions when one works only in the grid and the other only in a rebus.
// Quillet's Enter is clueNext in the grid and rebusCommit in a rebus; its Escape is rebusBegin and
// rebusCancel. Presets with rebusToggle need a single entry, since that action's place is both.
std::vector<Entry> presetEntries(KeyPreset preset) {
  switch (preset) {
    case KeyPreset::quillet:
      return join({{{A::clueNext, {"Tab", "Enter"}},
                    {A::cluePrev, {"Shift+Tab"}},
                    {A::eraseBack, {"Backspace"}},
                    {A::eraseStay, {"Delete"}},
                    {A::dirToggle, {"Space"}},
                    {A::rebusBegin, {"Escape", "Insert"}},
                    {A::rebusCommit, {"Enter"}},
                    {A::rebusCancel, {"Escape"}},
                    {A::pencilToggle, {"Period"}}},
                   undoRedo(),
                   {{A::randomClue, {"Ctrl+Shift+R", "Meta+Shift+R"}}, {A::fullScreen, {"F11"}}}});
    case KeyPreset::nyt:
      return join({{{A::dirToggle, {"Space"}},
                    {A::clueNext, {"Tab"}},
                    {A::cluePrev, {"Shift+Tab"}},
                    {A::eraseBack, {"Backspace"}},
                    {A::rebusToggle, {"Escape"}},
                    {A::pencilToggle, {"Alt"}}}});
    case KeyPreset::acrossLite:
      return join(
          {{{A::dirAcross, {"Ctrl+Left", "Ctrl+Right"}}, {A::dirDown, {"Ctrl+Up", "Ctrl+Down"}}},
           shiftArrows(),
           {{A::clueNext, {"Tab", "Enter"}},
            {A::cluePrev, {"Shift+Tab", "Shift+Enter"}},
            {A::wordStart, {"Home"}},
            {A::wordEnd, {"End"}},
            {A::gridFirst, {"Shift+Home"}},
            {A::gridLast, {"Shift+End"}},
            {A::eraseStay, {"Delete"}},
            {A::eraseBack, {"Backspace"}},
            {A::eraseAdvance, {"Space"}},
            {A::rebusBegin, {"Insert", "F2"}},
            {A::rebusCommit, {"Enter"}},
            {A::rebusCancel, {"Escape"}},
            {A::undo, {"Ctrl+Z"}}}});
    case KeyPreset::blackInk:
      return join({shiftArrows(),
                   {{A::emptyNext, {"Tab"}},
                    {A::rebusBegin, {"Alt+Meta+M", "Ctrl+Alt+M"}},
                    {A::clearWord, {"Meta+Backspace", "Ctrl+Backspace"}},
                    {A::dirToggle, {"Space"}},
                    {A::eraseStay, {"Delete"}},
                    {A::eraseBack, {"Backspace"}}},
                   undoRedo(),
                   {{A::pencilToggle, {"Period"}}},
                   altChecks()});
    case KeyPreset::crosshare:
      return join({shiftArrows(),
                   {{A::dirToggle, {"Space"}},
                    {A::clueNext, {"Tab", "Enter"}},
                    {A::cluePrev, {"Shift+Tab", "Shift+Enter"}},
                    {A::wordStart, {"Home"}},
                    {A::wordEnd, {"End"}},
                    {A::rebusToggle, {"Escape"}},
                    {A::pencilToggle, {"Period", "Backquote"}},
                    {A::eraseBack, {"Backspace"}},
                    {A::eraseAdvance, {"Delete"}}},
                   undoRedo()});
    case KeyPreset::downForACross:
      return join({shiftArrows(),
                   {{A::clueNext, {"Tab"}},
                    {A::cluePrev, {"Shift+Tab"}},
                    {A::cellPrev, {"BracketLeft"}},
                    {A::cellNext, {"BracketRight"}},
                    {A::dirToggle, {"Space"}},
                    {A::eraseStay, {"Delete"}},
                    {A::eraseBack, {"Backspace"}},
                    {A::wordStart, {"Home"}},
                    {A::wordEnd, {"End"}},
                    {A::pencilToggle, {"Period"}},
                    {A::rebusAppend, {"Slash"}}},
                   altChecks()});
    case KeyPreset::crosswordNexus:
      return join({shiftArrows(),
                   {{A::clueNext, {"Tab", "Enter"}},
                    {A::cluePrev, {"Shift+Tab", "Shift+Enter"}},
                    {A::wordStart, {"Home"}},
                    {A::wordEnd, {"End"}},
                    {A::eraseAdvance, {"Space"}},
                    {A::eraseStay, {"Delete"}},
                    {A::eraseBack, {"Backspace"}},
                    {A::rebusToggle, {"Escape", "Insert"}}}});
    case KeyPreset::puzzmo:
      return join({{{A::clueNext, {"Tab", "Enter"}},
                    {A::cluePrev, {"Shift+Tab"}},
                    {A::dirToggle, {"Space", "Backquote"}},
                    {A::eraseBack, {"Backspace", "Delete"}},
                    {A::rebusToggle, {"Escape"}},
                    {A::pencilHold, {"Shift"}},
                    {A::pencilToggle, {"CapsLock"}},
                    {A::pencilWord, {"Shift+Enter"}}}});
  }
  return join({});
}

// Tells whether two actions could both answer the same key press. Grid and rebus never meet, while
// both meets either, so rebusToggle clashes with clueNext and with rebusCommit over a shared
// chord.
bool placesOverlap(KeyPlace a, KeyPlace b) {
  return a == KeyPlace::both || b == KeyPlace::both || a == b;
}

// Lists differ when their lengths differ or a chord of the preset's list is missing.
bool differs(const std::vector<KeyChord>& mine, const std::vector<KeyChord>& preset) {
  // Equal lengths make the one-way search enough, as a preset's list repeats no chord. Order is
  // ignored: {Enter, Tab} counts as the preset's {Tab, Enter}, so swapping chords is neither saved
  // nor called custom.
  if (mine.size() != preset.size()) return true;
  return std::any_of(preset.begin(), preset.end(), [&](const KeyChord& c) {
    return std::find(mine.begin(), mine.end(), c) == mine.end();
  });
}

void removeFirst(std::vector<KeyChord>& list, const KeyChord& chord) {
  auto it = std::find(list.begin(), list.end(), chord);
  if (it != list.end()) list.erase(it);
}

}  // namespace

std::span<const KeyAction> allKeyActions() {
  return kAllActions;
}
const KeyActionInfo& keyActionInfo(KeyAction action) {
  return kActions[index(action)];
}

std::string labelIn(KeyAction action, const AppLocalizations& messages) {
  Title title = kActionTitles[index(action)];
  return (messages.*title)();
}

std::string labelIn(KeyGroup group, const AppLocalizations& messages) {
  Title title = kGroupTitles[static_cast<std::size_t>(group)];
  return (messages.*title)();
}

std::span<const KeyGroup> allKeyGroups() {
  return kGroups;
}

// These ids are the names under "keys" in saved settings, so a renamed id no longer matches and
// fromJson drops the saved list, leaving the preset's.
std::optional<KeyAction> keyActionById(std::string_view id) {
  for (std::size_t i = 0; i < keyActionCount; ++i) {
    if (kActions[i].id == id) return static_cast<KeyAction>(i);
  }
  return std::nullopt;
}

std::string_view key_preset::id(KeyPreset p) {
  return kPresetInfo[static_cast<std::size_t>(p)].id;
}
std::string_view key_preset::title(KeyPreset p) {
  return kPresetInfo[static_cast<std::size_t>(p)].title;
}
bool key_preset::approximate(KeyPreset p) {
  return kPresetInfo[static_cast<std::size_t>(p)].approximate;
}
std::string key_preset::lineIn(KeyPreset p, const AppLocalizations& messages) {
  Title line = kPresetInfo[static_cast<std::size_t>(p)].line;
  return (messages.*line)();
}

std::span<const KeyPreset> key_preset::all() {
  return kPresets;
}

KeyPreset key_preset::byId(const Json& value) {
  // get_ref throws on a value that is not a string, so the type is tested first. Numbers, null and
  // unknown ids all end at quillet.
  if (value.is_string()) {
    const auto& s = value.get_ref<const std::string&>();
    for (KeyPreset p : kPresets) {
      if (id(p) == s) return p;
    }
  }
  return KeyPreset::quillet;
}

// Starts from empty lists, so an action the preset does not mention has no keys, as with
// clearGrid, which no preset binds.
KeyBindings key_preset::bindings(KeyPreset preset) {
  KeyBindings out;
  for (const auto& e : presetEntries(preset)) {
    auto& list = out[index(e.action)];
    list.clear();  // a later entry for the same action replaces the earlier list
    for (auto id : e.chords) list.push_back(chord(id));
  }
  return out;
}

// Fields a case does not set keep the KeyBehavior defaults, and quillet is those defaults
// unchanged. A changed default therefore reaches quillet and each preset silent on that field, and
// also keymaps saved with it, since toJson leaves out options equal to the preset's.
KeyBehavior key_preset::behavior(KeyPreset preset) {
  KeyBehavior b;
  switch (preset) {
    case KeyPreset::quillet:
      break;
    case KeyPreset::nyt:
      b.perpendicularArrow = PerpendicularArrow::turnOnly;
      b.typeAdvance = TypeAdvance::nextEmptyInWord;
      b.wordEnd = WordEnd::nextClue;
      b.clueTarget = ClueTarget::firstEmpty;
      b.backspaceMode = BackspaceMode::clearAndBack;
      break;
    case KeyPreset::acrossLite:
      b.perpendicularArrow = PerpendicularArrow::turnThenMove;
      b.shiftArrowMode = ShiftArrow::cluePrevNext;
      b.backspaceMode = BackspaceMode::clearAndBack;
      b.typeAdvance = TypeAdvance::nextCell;
      b.wordEnd = WordEnd::stay;
      b.rebusExitOn = RebusExit::enter;
      break;
    case KeyPreset::blackInk:
      b.perpendicularArrow = PerpendicularArrow::turnOnly;
      b.typeAdvance = TypeAdvance::nextEmptyInWord;
      b.wordEnd = WordEnd::nextClue;
      b.clueTarget = ClueTarget::firstEmpty;
      b.clueSkipFilled = true;
      b.backspaceMode = BackspaceMode::clearIfFilledElseBack;
      b.rebusExitOn = RebusExit::either;
      break;
    case KeyPreset::crosshare:
      b.perpendicularArrow = PerpendicularArrow::turnOnly;
      b.backspaceMode = BackspaceMode::clearAndBack;
      b.wordEnd = WordEnd::nextClue;
      b.skipCompletedWords = true;
      break;
    case KeyPreset::downForACross:
      b.perpendicularArrow = PerpendicularArrow::turnOnly;
      b.shiftArrowMode = ShiftArrow::cluePrevNext;
      b.typeAdvance = TypeAdvance::nextEmptyInWord;
      b.clueSkipFilled = true;
      b.clueTarget = ClueTarget::firstEmpty;
      b.backspaceMode = BackspaceMode::clearIfFilledElseBack;
      b.lockChecked = true;
      b.rebusLetterModifier = true;
      break;
    case KeyPreset::crosswordNexus:
      b.perpendicularArrow = PerpendicularArrow::moveKeepDirection;
      b.clueSkipFilled = false;
      b.wordEnd = WordEnd::stay;
      b.backspaceMode = BackspaceMode::clearAndBack;
      break;
    case KeyPreset::puzzmo:
      b.pencilMode = PencilMode::both;
      b.backspaceMode = BackspaceMode::clearAndBack;
      break;
  }
  return b;
}

Keymap::Keymap(KeyPreset p)
    : preset(p), keys(key_preset::bindings(p)), behavior(key_preset::behavior(p)) {}

// Builds the preset first and then lays the saved differences over it. Unusable parts are passed
// over: a value that is not an object gives plain quillet, and an unknown action name or a list
// that is not an array leaves the preset's keys in place.
Keymap Keymap::fromJson(const Json& value) {
  static const Json empty = Json::object();
  const Json& map = value.is_object() ? value : empty;
  auto presetIt = map.find("preset");
  Keymap km(presetIt != map.end() ? key_preset::byId(*presetIt) : KeyPreset::quillet);
  auto keysIt = map.find("keys");
  if (keysIt != map.end() && keysIt->is_object()) {
    for (const auto& [name, list] : keysIt->items()) {
      auto action = keyActionById(name);
      if (!action || !list.is_array()) continue;
      std::vector<KeyChord> chords;
      std::size_t taken = 0;
      for (const auto& element : list) {
        // Counts the elements read, not the chords kept, so an unreadable element still uses a
        // place and a very long array stops after maxKeysPerAction elements.
        if (taken++ == maxKeysPerAction) break;
        if (auto c = KeyChord::parse(element)) chords.push_back(*c);
      }
      // Replaces the preset's list whole. An empty array therefore leaves the action with no keys,
      // which is how toJson records that the last one was removed.
      km.keys[index(*action)] = std::move(chords);
    }
  }
  auto optionsIt = map.find("options");
  if (optionsIt != map.end() && optionsIt->is_object()) {
    for (const auto& f : KeyBehavior::fields()) {
      auto it = optionsIt->find(std::string(f.key));
      if (it != optionsIt->end()) f.read(km.behavior, *it);
    }
  }
  return km;
}

// Writes the preset's id and only what departs from it, so an unchanged action follows the preset
// if its table later changes. With quillet and Tab removed from clueNext, "keys" holds one entry,
// "move.clue_next", with just Enter's id.
Json Keymap::toJson() const {
  Json out = Json::object();
  out["preset"] = std::string(key_preset::id(preset));
  KeyBindings base = key_preset::bindings(preset);
  Json keysOut = Json::object();
  for (std::size_t i = 0; i < keyActionCount; ++i) {
    if (!differs(keys[i], base[i])) continue;
    Json list = Json::array();
    for (const auto& c : keys[i]) list.push_back(c.id());
    keysOut[std::string(kActions[i].id)] = std::move(list);
  }
  out["keys"] = std::move(keysOut);
  KeyBehavior presetBehavior = key_preset::behavior(preset);
  Json options = Json::object();
  for (const auto& f : KeyBehavior::fields()) {
    Json mine = f.get(behavior);
    if (mine != f.get(presetBehavior)) options[std::string(f.key)] = std::move(mine);
  }
  out["options"] = std::move(options);
  return out;
}

// Looks for the chord exactly as pressed, then, if Shift was held, once more without it. In
// quillet Shift+Space finds nothing at first and then dirToggle through Space, while Shift+Tab is
// found at once as cluePrev and never reaches Tab's clueNext. The exact search must come first for
// this. If several actions hold the chord, the first in declaration order wins.
std::optional<KeyAction> Keymap::match(const KeyChord& c, bool rebus) const {
  auto exact = [&](const KeyChord& wanted) -> std::optional<KeyAction> {
    for (std::size_t i = 0; i < keyActionCount; ++i) {
      KeyPlace place = kActions[i].place;
      // Actions of the other place are skipped, not just ranked lower: in quillet, Enter gives
      // clueNext with rebus false and rebusCommit with rebus true.
      if (!rebus && place == KeyPlace::rebus) continue;
      if (rebus && place == KeyPlace::grid) continue;
      const auto& list = keys[i];
      if (std::find(list.begin(), list.end(), wanted) != list.end())
        return static_cast<KeyAction>(i);
    }
    return std::nullopt;
  };
  if (auto found = exact(c)) return found;
  if (c.shift) return exact(c.withoutShift());
  return std::nullopt;
}

std::optional<KeyAction> Keymap::plainKey(LogicalKey key) const {
  return match(KeyChord{.key = key});
}

const std::vector<KeyChord>& Keymap::keysFor(KeyAction action) const {
  return keys[index(action)];
}

// Leaves out the chords that reservedReason gives a reason for. They stay in keys, and match still
// finds them, so this list is for display only.
std::vector<KeyChord> Keymap::shownKeys(KeyAction action) const {
  std::vector<KeyChord> out;
  for (const auto& c : keysFor(action)) {
    if (!reservedReason(c)) out.push_back(c);
  }
  return out;
}

// Finds another action that holds this exact chord where the two places overlap, the first in
// declaration order. The Shift fallback of match plays no part, so Shift+Space does not conflict
// with Space.
std::optional<KeyAction> Keymap::conflict(KeyAction action, const KeyChord& c) const {
  KeyPlace mine = kActions[index(action)].place;
  for (std::size_t i = 0; i < keyActionCount; ++i) {
    if (i == index(action)) continue;
    const auto& list = keys[i];
    if (std::find(list.begin(), list.end(), c) == list.end()) continue;
    if (placesOverlap(mine, kActions[i].place)) return static_cast<KeyAction>(i);
  }
  return std::nullopt;
}

// Gives the action the chord, taking it from the one that conflict reports. The limit is tested
// before that removal, so a refused bind returns false with no other action changed. A chord the
// action already holds is not added twice, and passes even when the list is full.
bool Keymap::bind(KeyAction action, const KeyChord& c) {
  auto& list = keys[index(action)];
  bool holds = std::find(list.begin(), list.end(), c) != list.end();
  // A chord past the limit would be dropped when the settings are next read.
  if (!holds && isFull(action)) return false;
  // Binding Escape to pencilToggle in quillet takes it from rebusBegin but leaves it with
  // rebusCancel, which works only in a rebus and so never competes with a grid action.
  if (auto other = conflict(action, c)) removeFirst(keys[index(*other)], c);
  if (!holds) list.push_back(c);
  return true;
}

void Keymap::unbind(KeyAction action, const KeyChord& c) {
  removeFirst(keys[index(action)], c);
}

// Clears the unmodified key from every list, whatever the place, and then binds it if an action is
// given; with none, the key is left free. In quillet, moving Enter to dirToggle takes it from
// rebusCommit as well as from clueNext, where bind alone would leave rebusCommit its key.
void Keymap::setPlainKey(LogicalKey key, std::optional<KeyAction> action) {
  KeyChord plain{.key = key};
  for (auto& list : keys) removeFirst(list, plain);
  if (action) bind(*action, plain);
}

// Gives one action its preset keys back and leaves behavior alone. If Tab was moved from quillet's
// clueNext to dirToggle, resetting clueNext takes Tab out of dirToggle, which keeps its Space, and
// restores {Tab, Enter}. Enter stays in rebusCommit too, as the places do not overlap.
void Keymap::resetAction(KeyAction action) {
  KeyBindings base = key_preset::bindings(preset);
  for (const auto& c : base[index(action)]) {
    if (auto other = conflict(action, c)) removeFirst(keys[index(*other)], c);
  }
  keys[index(action)] = base[index(action)];
}

// Drops all changed keys and options along with the old preset, since both are overwritten whole.
void Keymap::choose(KeyPreset next) {
  preset = next;
  keys = key_preset::bindings(next);
  behavior = key_preset::behavior(next);
}

bool Keymap::isCustom() const {
  KeyBindings base = key_preset::bindings(preset);
  for (std::size_t i = 0; i < keyActionCount; ++i) {
    if (differs(keys[i], base[i])) return true;
  }
  return !(behavior == key_preset::behavior(preset));
}

bool Keymap::keysDiffer(KeyAction action) const {
  // The temporary bindings last until the end of this return expression, so the reference into
  // them is good for the whole comparison.
  return differs(keysFor(action), key_preset::bindings(preset)[index(action)]);
}

std::string Keymap::styleName() const {
  std::string_view title = key_preset::title(preset);
  return isCustom() ? customStyleName(title) : std::string(title);
}

// Reads the current language at each call, unlike labelIn, which uses the messages passed to it.
std::string Keymap::customStyleName(std::string_view title) {
  return L10n::current().keymapCustomStyle(title);
}

// A modifier pressed alone can mean two things, so its label is worded by action: held for
// pencilHold, tapped for any other, such as a pencilToggle bound to Alt. Other chords use their
// plain label.
std::string chordLabel(KeyAction action, const KeyChord& chord) {
  if (!chord.bareModifier()) return chord.label();
  std::string label = chord.label();
  return action == KeyAction::pencilHold ? heldKeyLabel(label) : tappedKeyLabel(label);
}

// The toggle mode switches holding off even when a key is bound to pencilHold. Otherwise the first
// chord that is a lone modifier counts, as Shift does in the one preset that binds this action.
// Chords of other kinds are passed over, and with no lone modifier in the list the result is
// empty.
std::optional<LogicalKey> Keymap::pencilHoldKey() const {
  if (behavior.pencilMode == PencilMode::toggle) return std::nullopt;
  for (const auto& c : keysFor(KeyAction::pencilHold)) {
    if (c.bareModifier()) return c.key;
  }
  return std::nullopt;
}

}  // namespace quillet
