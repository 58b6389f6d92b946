#pragma once

// Small pieces the party screens share: the divider between card rows, a row with a
// switch, and a player's letter drawn in a circle of the player's colour.

#include <cairomm/context.h>
#include <gtkmm/separator.h>
#include <gtkmm/switch.h>

#include <functional>
#include <string>

#include "platform/color_scheme.hpp"

namespace quillet {

// A thin divider between the rows of a card.
Gtk::Separator* partyDivider();

// A list row with a switch at its end named `name`; `changed` hears every change of the
// switch, and a tap on the row flips it.
Gtk::Widget* partySwitchRow(const std::string& title, const std::string& line, bool on,
                            const char* name, std::function<void(bool)> changed,
                            Gtk::Switch** out = nullptr);

// A filled circle in `color` around (cx, cy) with `letter` in white bold, drawn with the
// fonts of `widget`.
void drawLetterCircle(Gtk::Widget& widget, const Cairo::RefPtr<Cairo::Context>& cr, double cx,
                      double cy, double radius, Argb color, const std::string& letter);

}  // namespace quillet
