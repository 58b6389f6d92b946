#pragma once

// The check and reveal assists of the solver screen, without the widgets: which menu
// buttons and entries show, which lifesavers are offered, and what running an assist
// action or a lifesaver does to a `Game` and tells the player.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audio/sounds.hpp"
#include "game/model/assists.hpp"

namespace quillet {

class AppLocalizations;
class Game;
enum class Scope;

namespace assist_menu {

// The order every list of the screen uses; it differs from the enumeration's in its
// last two places.
inline constexpr std::array<AssistAction, 7> order = {
    AssistAction::checkSquare,  AssistAction::checkWord,  AssistAction::checkPuzzle,
    AssistAction::revealSquare, AssistAction::revealWord, AssistAction::revealErrors,
    AssistAction::revealPuzzle};

bool isReveal(AssistAction action);
Scope scopeOf(AssistAction action);
// The entry's text: "Check square" …
std::string label(AssistAction action, const AppLocalizations& messages);
// The entry's icon (an icon name of the vendored set).
std::string_view iconOf(AssistAction action);

// What the screen knows of the assists in force when it asks.
struct AssistState {
  bool on = false;    // assists switched on for this puzzle
  AssistRules rules;  // the rules in force
  bool allows(AssistAction action) const { return on && rules.allows(action); }
};

// The allowed actions of one kind (check when `reveal` is false), in menu order.
std::vector<AssistAction> allowed(const AssistState& state, bool reveal);

// Which assist buttons the header shows.
struct Buttons {
  bool combined = false;
  bool check = false;
  bool reveal = false;
  bool operator==(const Buttons&) const = default;
};
Buttons buttons(const AssistState& state, bool oneMenu);

// The lifesavers on offer, in enumeration order; none while assists are off.
std::vector<Lifesaver> lifesavers(const AssistState& state);

// What the screen does after an assist action or a lifesaver ran.
struct Outcome {
  enum class Next {
    done,                 // show `message` (when set), then give the focus back
    confirmRevealPuzzle,  // ask before revealing the whole grid, then run it confirmed
    enterKey,             // open the key dialog instead
    askFriend,            // build and copy the ask-a-friend text
  };
  Next next = Next::done;
  std::optional<std::string> message{};
  std::optional<Sfx> sound{};
};

// Runs `action` on the game. `confirmed`: the player has confirmed revealing the
// whole puzzle. `guest`: the device is a party guest (the host holds the key).
Outcome runAction(Game& game, AssistAction action, const AssistState& state, bool guest,
                  bool confirmed, bool soundEffects, const AppLocalizations& messages);

// Runs one lifesaver on the game's current word.
Outcome runLifesaver(Game& game, Lifesaver lifesaver, const AssistState& state,
                     const AppLocalizations& messages);

}  // namespace assist_menu
}  // namespace quillet
