#pragma once

// The tour's stops of the party screens: joining (the network list, waiting, an update
// needed, the code prompt), adding a TV, the invite card, renaming, a joiner's card over a
// dialog, a guest's library and the solving screen in a party. Hosts and guests run on loopback
// only and announce nothing. Kept apart from tour.cpp, whose feed headers and the party's headers
// cannot meet in one translation unit.

#include <gtkmm/widget.h>
#include <gtkmm/window.h>

#include <functional>
#include <string>

namespace quillet {

class Settings;

struct PartyStops {
  // The tour's screen: a name, how to open it, how to close it (may be empty).
  std::function<void(const std::string&, const std::function<bool()>&,
                     const std::function<void()>&)>
      screen;
  Gtk::Window& window;
  Settings& settings;
  Gtk::Widget& app;
  int width;
  std::function<bool(const std::function<bool()>&)> waitFor;
  // Turns streamer mode on or off through the settings, as a user does.
  std::function<bool(bool on)> setStreamerMode;
};

namespace party_stops {
void joinScreens(PartyStops& tour);
void hostScreens(PartyStops& tour);
// The solving screen in a party: as host, as guest, the solved-together bar, and the
// people dialog's create-or-join card of a screen solving alone.
void solverScreens(PartyStops& tour);
}  // namespace party_stops

}  // namespace quillet
