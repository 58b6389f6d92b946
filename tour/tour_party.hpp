#pragma once

// The tour's stops of the party screens, in a file of their own: the party's headers and
// the feed state's share a type name that one translation unit cannot hold both of.

#include <gtkmm/window.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quillet {

class Settings;

namespace tour {

struct PartyTour {
  // One stop: its name and what opens it.
  std::function<void(const std::string&, const std::function<bool()>&)> screen;
  std::function<bool(const std::function<bool()>&, int)> waitFor;
  // Pushes a page on the tour's navigator.
  std::function<void(Gtk::Widget&)> push;
  // Waits until the library screen on top shows the active party: its bar, and the host's
  // catalogue in place of the library when `guest`.
  std::function<bool(bool guest)> homeInParty;
  // Turns streamer mode on or off through the settings, as a user does.
  std::function<bool(bool on)> setStreamerMode;
  Gtk::Window& window;
  Settings& settings;
  std::vector<std::uint8_t> puzzle;  // a puzzle file's bytes
  bool compact;
};

void partyTour(PartyTour& tour);

}  // namespace tour
}  // namespace quillet
