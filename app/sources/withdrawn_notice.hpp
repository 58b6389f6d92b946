#pragma once

// The notice that tells the user, once, which followed feeds the catalogue withdrew.

#include <gtkmm/widget.h>

#include <memory>
#include <vector>

#include "kit/ui_kit.hpp"
#include "platform/async.hpp"
#include "sources/catalog.hpp"

namespace quillet {

class SourcesState;

// Names the withdrawn feeds and closes with OK or a dismissal.
class WithdrawnNoticeDialog : public KitDialog {
 public:
  WithdrawnNoticeDialog(Gtk::Window& parent, const std::vector<PuzzleSource>& feeds);
};

namespace withdrawn_notice {

// Shows the notice for the followed feeds the user was not told about yet, waits until it
// is closed, however it is closed, then records them as told and saves the feed state.
// Shows and saves nothing when there is none, or when `context` has no window.
Task<void> tellWithdrawn(Watched<Gtk::Widget> context, std::shared_ptr<SourcesState> state);

}  // namespace withdrawn_notice
}  // namespace quillet
