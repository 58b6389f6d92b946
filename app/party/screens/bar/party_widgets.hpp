#pragma once

// Small pieces the party screens share: the divider between card rows and a row with a
// switch (a player's letter circle comes with the player avatar).

#include <gtkmm/separator.h>
#include <gtkmm/switch.h>

#include <functional>
#include <string>

#include "party/screens/common/player_avatar.hpp"

namespace quillet {

// A thin divider between the rows of a card.
Gtk::Separator* partyDivider();

// A list row with a switch at its end named `name`; `changed` hears every change of the
// switch, and a tap on the row flips it.
Gtk::Widget* partySwitchRow(const std::string& title, const std::string& line, bool on,
                            const char* name, std::function<void(bool)> changed,
                            Gtk::Switch** out = nullptr);

}  // namespace quillet
