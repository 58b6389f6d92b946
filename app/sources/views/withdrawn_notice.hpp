#pragma once

// The notice that names the followed feeds the catalogue withdrew. Which feeds to name,
// and that each is named once, is the library state's to decide (it marks them told and
// saves the feed state before it asks the page to show them).

#include <gtkmm/widget.h>

#include <vector>

#include "kit/ui_kit.hpp"
#include "platform/async.hpp"
#include "sources/catalog/catalog.hpp"

namespace quillet {

// Names the withdrawn feeds and closes with OK or a dismissal.
class WithdrawnNoticeDialog : public KitDialog {
 public:
  WithdrawnNoticeDialog(Gtk::Window& parent, const std::vector<PuzzleSource>& feeds);
};

namespace withdrawn_notice {

// Shows the notice naming `feeds` over the window of `context` and completes once it is
// closed, however it is closed. Shows nothing for no feeds, or when `context` has no window.
Task<void> showNotice(Watched<Gtk::Widget> context, std::vector<PuzzleSource> feeds);

}  // namespace withdrawn_notice
}  // namespace quillet
