#pragma once

// Code fields: one-line entries for the codes that TVs and games show.

namespace Gtk {
class Entry;
}

namespace quillet {

// A code field's text: `px` pixels under the program's text scale, bold, with `spacing`
// pixels between letters, shrunk where the field is narrower than its text (or, while
// empty, its hint), so that the whole code always stands in view and never scrolls.
void fitCodeField(Gtk::Entry& entry, double px, double spacing);

}  // namespace quillet
