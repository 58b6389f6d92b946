#pragma once

// What a key press does on the home page, as a rule over the page's state: Up and Down
// move the suggestion through the shown rows, Escape clears a multi-selection, and Ctrl
// with F, P, D or Enter focuses the search, prints, marks done or plays. Every other key
// passes on to the focused control.

#include <cstddef>
#include <optional>
#include <span>
#include <string>

#include "library/library.hpp"

namespace quillet::home_model {

// The keys the page knows; the window's key handler maps key values onto them.
enum class HomeKey { escape, up, down, f, p, d, enter, other };

struct HomeKeyPress {
  HomeKey key = HomeKey::other;
  bool ctrl = false;
  bool alt = false;
  bool repeat = false;   // a held key repeating
  bool release = false;  // a key coming up
};

struct HomeKeyState {
  bool active = true;      // the page is shown and no dialog or page is on top
  bool guest = false;      // the player is a party guest
  bool typing = false;     // a text field has the keyboard focus
  bool selecting = false;  // entries are selected
};

enum class HomeKeyAction {
  pass,
  clearSelection,
  stepUp,
  stepDown,
  focusSearch,
  print,
  markDone,
  play
};

HomeKeyAction homeKeyAction(const HomeKeyPress& press, const HomeKeyState& state);

// Where one step moves the suggestion through `rows`: from the row named `suggestion` by
// `delta` (+1 down, -1 up), held within the list; without the suggestion in the list,
// the first row for Down and the last for Up. None when nothing moves.
std::optional<std::size_t> stepTarget(std::span<const Entry* const> rows,
                                      const std::optional<std::string>& suggestion, int delta);

}  // namespace quillet::home_model
