#pragma once

// Keeping a dialog within the height of the window it stands over.

#include <gtkmm/dialog.h>
#include <gtkmm/scrolledwindow.h>

namespace quillet {

// Lets `scroller` (the scrolling part of `dialog`) show at most what the room leaves that the
// dialog's other parts (glyph, title, buttons) and the window's margins do not take, between
// `least` and `most` pixels; called when the dialog is about to show.
void fitDialogHeight(Gtk::Dialog& dialog, Gtk::ScrolledWindow& scroller, int least, int most);

}  // namespace quillet
