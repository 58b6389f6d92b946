/*
 * Both functions only answer and change nothing: the first names the action for a key press, the
 * second finds the row a step leads to, and carrying it out is left to the caller.
 */
#include "home/model/home_keys.hpp"

namespace quillet::home_model {

HomeKeyAction homeKeyAction(const HomeKeyPress& press, const HomeKeyState& state) {
  if (press.repeat || press.release || !state.active || state.guest) return HomeKeyAction::pass;
  // Decided before the modifiers and the typing flag are looked at, so Escape clears a selection
  // from a text field too.
  if (press.key == HomeKey::escape) {
    return state.selecting ? HomeKeyAction::clearSelection : HomeKeyAction::pass;
  }
  if ((press.key == HomeKey::up || press.key == HomeKey::down) && !press.ctrl && !press.alt &&
      !state.typing) {
    return press.key == HomeKey::up ? HomeKeyAction::stepUp : HomeKeyAction::stepDown;
  }
  if (press.ctrl && !press.alt) {
    switch (press.key) {
      case HomeKey::f:
        return HomeKeyAction::focusSearch;
      case HomeKey::p:
        return HomeKeyAction::print;
      case HomeKey::d:
        return HomeKeyAction::markDone;
      case HomeKey::enter:
        return HomeKeyAction::play;
      default:
        break;
    }
  }
  return HomeKeyAction::pass;
}

std::optional<std::size_t> stepTarget(std::span<const Entry* const> rows,
                                      const std::optional<std::string>& suggestion, int delta) {
  // Checked first, as size() - 1 would wrap round for an empty list.
  if (rows.empty()) return std::nullopt;
  const std::size_t last = rows.size() - 1;
  std::optional<std::size_t> at;
  if (suggestion) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (rows[i]->name == *suggestion) {
        at = i;
        break;
      }
    }
  }
  if (!at) return delta < 0 ? last : 0;
  // In 3 rows, down from index 1 gives 2, and down from 2 gives none.
  if (delta < 0 ? *at == 0 : *at == last) return std::nullopt;
  return delta < 0 ? *at - 1 : *at + 1;
}

}  // namespace quillet::home_model
