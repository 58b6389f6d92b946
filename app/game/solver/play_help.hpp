#pragma once

// The solving screen's how-to-play dialog.

#include <functional>

namespace Gtk {
class Window;
}

namespace quillet {

// Shows the how-to-play dialog over `parent`; `closed` runs once it has gone.
// `compact`: the screen uses its compact layout; `inTopBar`: the top-bar switch's first
// value, each change of which reaches `onTopBarChanged` at once; `openShortcuts` runs
// after the Keyboard Shortcuts button closed the dialog; `touch`: the player uses the
// on-screen keyboard (tapping words, no shortcuts button).
void showPlayHelp(Gtk::Window& parent, bool compact, bool inTopBar,
                  std::function<void(bool)> onTopBarChanged, std::function<void()> openShortcuts,
                  bool touch, std::function<void()> closed = {});

}  // namespace quillet
