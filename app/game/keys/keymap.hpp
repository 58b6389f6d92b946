#pragma once

// Which key chords run which solving actions, the eight keyboard styles (presets) they
// start from, and the keymap's stored form inside the settings.

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "game/keys/key_behavior.hpp"
#include "game/keys/key_chord.hpp"
#include "platform/json_fwd.hpp"

namespace quillet {

class AppLocalizations;

enum class KeyGroup { moving, clues, direction, editing, rebus, pencil, check, view };
// Where an action's keys act: while solving, while the rebus box is open, or both.
enum class KeyPlace { grid, rebus, both };

enum class KeyAction {
  moveLeft,
  moveRight,
  moveUp,
  moveDown,
  wordLeft,
  wordRight,
  wordUp,
  wordDown,
  cellPrev,
  cellNext,
  wordStart,
  wordEnd,
  gridFirst,
  gridLast,
  pageUp,
  pageDown,
  emptyNext,
  clueNext,
  cluePrev,
  clueNextSameDir,
  cluePrevSameDir,
  gotoClue,
  randomClue,
  dirToggle,
  dirAcross,
  dirDown,
  eraseBack,
  eraseStay,
  eraseAdvance,
  clearWord,
  clearGrid,
  undo,
  redo,
  rebusBegin,
  rebusToggle,
  rebusCommit,
  rebusCancel,
  rebusAppend,
  pencilToggle,
  pencilHold,
  pencilWord,
  pencilSquare,
  checkSquare,
  checkWord,
  checkPuzzle,
  revealSquare,
  revealWord,
  revealPuzzle,
  revealErrors,
  autocheck,
  zoomIn,
  zoomOut,
  zoomReset,
  toggleClues,
  toggleTimer,
  fullScreen,
  showHelp,
};
inline constexpr std::size_t keyActionCount = 57;
static_assert(static_cast<std::size_t>(KeyAction::showHelp) + 1 == keyActionCount);
inline constexpr std::size_t keyGroupCount = 8;
static_assert(static_cast<std::size_t>(KeyGroup::view) + 1 == keyGroupCount);

// The most chords one action keeps: more are neither read from the settings nor bound.
inline constexpr std::size_t maxKeysPerAction = 8;

struct KeyActionInfo {
  std::string_view id;  // stored name, e.g. "move.left"
  KeyGroup group;
  KeyPlace place;
  bool repeats;
};

// All actions in order.
std::span<const KeyAction> allKeyActions();
const KeyActionInfo& keyActionInfo(KeyAction action);
// The action of a stored id, or nothing.
std::optional<KeyAction> keyActionById(std::string_view id);
// The action's title and the group's section title.
std::string labelIn(KeyAction action, const AppLocalizations& messages);
std::string labelIn(KeyGroup group, const AppLocalizations& messages);
std::span<const KeyGroup> allKeyGroups();

enum class KeyPreset {
  quillet,
  nyt,
  acrossLite,
  blackInk,
  crosshare,
  downForACross,
  crosswordNexus,
  puzzmo
};
inline constexpr std::size_t keyPresetCount = 8;
static_assert(static_cast<std::size_t>(KeyPreset::puzzmo) + 1 == keyPresetCount);

using KeyBindings = std::array<std::vector<KeyChord>, keyActionCount>;

namespace key_preset {
std::string_view id(KeyPreset preset);     // "quillet", "nyt", "acrosslite" …
std::string_view title(KeyPreset preset);  // "QUILLET", "NYT", "Across Lite" …
bool approximate(KeyPreset preset);
// The preset's one-line description.
std::string lineIn(KeyPreset preset, const AppLocalizations& messages);
// The first preset of that id; quillet for anything else.
KeyPreset byId(const Json& value);
// A new binding table of the preset (empty lists for the actions it does not bind).
KeyBindings bindings(KeyPreset preset);
// A new behaviour with the preset's values.
KeyBehavior behavior(KeyPreset preset);
std::span<const KeyPreset> all();
}  // namespace key_preset

class Keymap {
 public:
  // The quillet preset with its bindings and behaviour.
  Keymap() : Keymap(KeyPreset::quillet) {}
  explicit Keymap(KeyPreset preset);

  KeyPreset preset = KeyPreset::quillet;
  KeyBindings keys;
  KeyBehavior behavior;

  // Reads the stored form {"preset", "keys", "options"}; never fails (a value that is
  // not an object gives the quillet keymap; unknown actions and bad chords are
  // skipped; at most 8 chords per action).
  static Keymap fromJson(const Json& value);
  // {"preset": id, "keys": the actions whose chords differ from the preset's,
  //  "options": the options that differ from the preset's}.
  Json toJson() const;

  // The action a chord runs in the grid (or, with `rebus`, in the rebus box); a Shift
  // chord without a binding of its own falls back to its unshifted binding.
  std::optional<KeyAction> match(const KeyChord& chord, bool rebus = false) const;
  // `match` of the key without modifiers.
  std::optional<KeyAction> plainKey(LogicalKey key) const;
  const std::vector<KeyChord>& keysFor(KeyAction action) const;
  // The action's chords without the reserved ones: the keys named in hints.
  std::vector<KeyChord> shownKeys(KeyAction action) const;
  // The other action that holds the chord where both could act, or nothing.
  std::optional<KeyAction> conflict(KeyAction action, const KeyChord& chord) const;

  // Takes the chord from the conflicting action, then adds it unless the action holds it
  // already. Refused (false, nothing changes) when the action is full.
  bool bind(KeyAction action, const KeyChord& chord);
  // Whether `bind` of a chord the action does not hold yet would be refused.
  bool isFull(KeyAction action) const { return keysFor(action).size() >= maxKeysPerAction; }
  void unbind(KeyAction action, const KeyChord& chord);
  // Removes the unmodified key from every action, then binds it to `action` if given.
  void setPlainKey(LogicalKey key, std::optional<KeyAction> action);
  void resetAction(KeyAction action);
  void choose(KeyPreset next);
  void resetAll() { choose(preset); }

  bool isCustom() const;
  // Whether the action's chords differ from the preset's: another count, or one of the
  // preset's chords missing (the order does not count).
  bool keysDiffer(KeyAction action) const;
  // The preset's title, or "Custom (based on …)" once anything differs from it.
  std::string styleName() const;
  static std::string customStyleName(std::string_view title);
  // The key that holds pencil mode (the first bare modifier bound to pencilHold) when
  // the pencil mode is not toggle; otherwise nothing.
  std::optional<LogicalKey> pencilHoldKey() const;

  bool operator==(const Keymap&) const = default;
};

// The label of a chord next to an action: a bare modifier reads "Shift (hold)" for
// pencilHold and "Shift (tap)" for any other action; other chords their own label.
std::string chordLabel(KeyAction action, const KeyChord& chord);

}  // namespace quillet
