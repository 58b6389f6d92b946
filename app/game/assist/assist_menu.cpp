/*
 * Decides which assists are offered and runs them on a Game, handing the result back as data for
 * the caller to act on. The header buttons are worked out from the same filtered lists as the
 * menus, so a button shows only when its menu would have an entry. Both run functions test the
 * rules again before they touch the game, then turn away puzzles that cannot be checked. A step
 * that needs the player first comes back as the outcome's next step, with the game unchanged.
 */
#include "game/assist/assist_menu.hpp"

#include <algorithm>

#include "game/model/game.hpp"
#include "l10n/app_localizations.hpp"

namespace quillet::assist_menu {

bool isReveal(AssistAction action) {
  // Relies on the order of the enumeration: every reveal action must stand at or after
  // revealSquare, and every check action before it.
  return static_cast<int>(action) >= static_cast<int>(AssistAction::revealSquare);
}

Scope scopeOf(AssistAction action) {
  switch (action) {
    case AssistAction::checkSquare:
    case AssistAction::revealSquare:
      return Scope::square;
    case AssistAction::checkWord:
    case AssistAction::revealWord:
      return Scope::word;
    case AssistAction::checkPuzzle:
    case AssistAction::revealPuzzle:
    // Counted with the whole grid here, although runAction handles this action by its own call and
    // does not ask for its scope.
    case AssistAction::revealErrors:
      break;
  }
  return Scope::puzzle;
}

std::string label(AssistAction action, const AppLocalizations& messages) {
  switch (action) {
    case AssistAction::checkSquare:
      return messages.assistActionCheckSquare();
    case AssistAction::checkWord:
      return messages.assistActionCheckWord();
    case AssistAction::checkPuzzle:
      return messages.assistActionCheckPuzzle();
    case AssistAction::revealSquare:
      return messages.assistActionRevealSquare();
    case AssistAction::revealWord:
      return messages.assistActionRevealWord();
    case AssistAction::revealPuzzle:
      return messages.assistActionRevealPuzzle();
    case AssistAction::revealErrors:
      break;
  }
  return messages.assistActionRevealErrors();
}

// The views point at string literals, so they stay valid however long the caller keeps them.
std::string_view iconOf(AssistAction action) {
  switch (action) {
    case AssistAction::checkSquare:
      return "check";
    case AssistAction::checkWord:
      return "spellcheck";
    case AssistAction::checkPuzzle:
      return "checklist";
    case AssistAction::revealSquare:
      return "visibility";
    case AssistAction::revealWord:
      return "lightbulb";
    case AssistAction::revealErrors:
      return "error";
    case AssistAction::revealPuzzle:
      break;
  }
  return "grid_on";
}

std::vector<AssistAction> allowed(const AssistState& state, bool reveal) {
  std::vector<AssistAction> out;
  // Walking the fixed menu order gives a sorted result without sorting. The list is empty while
  // assists are off, since the state's own test includes that switch.
  for (AssistAction a : order) {
    if (isReveal(a) == reveal && state.allows(a)) out.push_back(a);
  }
  return out;
}

Buttons buttons(const AssistState& state, bool oneMenu) {
  if (!state.on) return {};
  const bool checks = !allowed(state, false).empty();
  const bool reveals = !allowed(state, true).empty();
  // The single menu sets only the combined flag and the split layout only the other two, so both
  // layouts never show together.
  if (oneMenu) return {.combined = checks || reveals};
  return {.check = checks, .reveal = reveals};
}

std::vector<Lifesaver> lifesavers(const AssistState& state) {
  std::vector<Lifesaver> out;
  if (!state.on) return out;
  // The full list is walked and the rules only filter it, so the result keeps that list's order.
  for (Lifesaver l : AssistRules::allLifesavers()) {
    if (state.rules.lifesavers.contains(l)) out.push_back(l);
  }
  return out;
}

namespace {

// The answer to an assist on a puzzle that cannot be checked yet.
std::string uncheckable(const PuzFile& puz, const std::string& locked, const std::string& hashOnly,
                        const AppLocalizations& messages) {
  // The order decides the message: a puzzle both unchecked and scrambled gets the unchecked text,
  // whatever the caller passed for the other two cases.
  if (puz.extras().unchecked) return messages.solverUncheckedNoCheck();
  if (puz.scrambled()) return locked;
  return hashOnly;
}

}  // namespace

Outcome runAction(Game& game, AssistAction action, const AssistState& state, bool guest,
                  bool confirmed, bool soundEffects, const AppLocalizations& messages) {
  if (!state.allows(action)) return {};
  const PuzFile& puz = game.puz();
  if (!puz.checkable()) {
    // Anyone but a guest is sent to enter the key, before any message is chosen; a guest gets the
    // text about the host instead.
    if (puz.scrambled() && !guest) return {.next = Outcome::Next::enterKey};
    return {.message = uncheckable(puz, messages.solverLockedHostChecks(),
                                   messages.solverHashOnly(), messages)};
  }
  switch (action) {
    case AssistAction::revealPuzzle:
      // The first call only asks. The caller repeats it with `confirmed` set, and it then falls
      // through to the same reveal as a square or a word.
      if (!confirmed) return {.next = Outcome::Next::confirmRevealPuzzle};
      [[fallthrough]];
    case AssistAction::revealSquare:
    case AssistAction::revealWord:
      game.reveal(scopeOf(action));
      return {};
    case AssistAction::revealErrors:
      // The call both corrects the grid and supplies the value for the message.
      return {.message = messages.solverErrorsFixed(game.revealErrors())};
    case AssistAction::checkSquare:
    case AssistAction::checkWord:
    case AssistAction::checkPuzzle:
      break;
  }
  // Only the three check actions get this far. With 2 wrong the message gets 2 and the sound is
  // the miss; with 0 it is the success sound.
  const int wrong = game.check(scopeOf(action));
  Outcome out{.message = messages.solverCheckResult(wrong)};
  if (soundEffects) out.sound = wrong > 0 ? Sfx::checkMiss : Sfx::checkSuccess;
  return out;
}

Outcome runLifesaver(Game& game, Lifesaver lifesaver, const AssistState& state,
                     const AppLocalizations& messages) {
  const std::vector<Lifesaver> offered = lifesavers(state);
  // The offered list is empty while assists are off, so this one test covers both the switch and
  // the rules.
  if (std::find(offered.begin(), offered.end(), lifesaver) == offered.end()) return {};
  // Returned before the checkable test, because the message for a friend needs only the clue and
  // the current letters, not the solution.
  if (lifesaver == Lifesaver::askFriend) return {.next = Outcome::Next::askFriend};
  const PuzFile& puz = game.puz();
  if (!puz.checkable()) {
    return {.message = uncheckable(puz, messages.solverLockedNoReveal(),
                                   messages.solverHashNoReveal(), messages)};
  }
  std::optional<int> revealed;
  switch (lifesaver) {
    case Lifesaver::firstLetter:
      revealed = game.revealFirstLetter();
      // No value here means the first letter was already right, so this case has its own message;
      // the other letters share the one after the switch.
      if (!revealed) return {.message = messages.solverFirstLetterRight()};
      return {};
    case Lifesaver::nextLetter:
      revealed = game.revealNextLetter();
      break;
    case Lifesaver::randomLetter:
    case Lifesaver::askFriend:
      revealed = game.revealRandomLetter();
      break;
  }
  if (!revealed) return {.message = messages.solverWordComplete()};
  return {};
}

}  // namespace quillet::assist_menu
