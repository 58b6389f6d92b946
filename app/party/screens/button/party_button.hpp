#pragma once

// The way into parties from the top of the screens: the party button of the app bar
// (PartyAction), the flow behind it that the home page's own party buttons run too
// (PartyAction::openParty: create or join without a party, the party dialog with one),
// and the party glyph with a badge counting the party's connected players (PartyIcon).
// Both follow the active party.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <sigc++/connection.h>

#include <optional>

#include "platform/async.hpp"

namespace quillet {

class PartyListener;

// The group glyph; with an active party, a badge with its connected players.
class PartyIcon : public Gtk::Box {
 public:
  // `size` none: the size of the surrounding icons (24).
  explicit PartyIcon(std::optional<int> size = std::nullopt, bool onBrand = false);
  ~PartyIcon() override;
  // The badge's number as shown; none without an active party.
  std::optional<int> badge() const;

 private:
  void rebuild();
  Gtk::Widget* built();

  int size_;
  bool onBrand_;
  PartyListener* listener_ = nullptr;
  sigc::connection active_;
};

// The party button of the app bar.
class PartyAction : public Gtk::Box {
 public:
  PartyAction();
  ~PartyAction() override;
  // The button; null while no home page is registered.
  Gtk::Button* button() { return button_; }

  // Without an active party asks whether to create or join one and carries that out; with
  // one opens the party dialog. Nothing while no home page is registered.
  static Task<void> openParty(Gtk::Widget& context);

 protected:
  void on_map() override;

 private:
  void rebuild();
  Gtk::Button* button_ = nullptr;
  sigc::connection active_;
};

}  // namespace quillet
