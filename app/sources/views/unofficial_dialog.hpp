#pragma once

// Turning unofficial feeds on always passes through a disclaimer; turning them off
// needs no answer. Every control that switches unofficial feeds goes through here.

#include <gtkmm/widget.h>

#include <memory>

#include "kit/ui_kit.hpp"
#include "platform/async.hpp"

namespace quillet {

class Settings;

// The disclaimer: closes with OK (turn on), CANCEL, or a dismissal.
class UnofficialDisclaimerDialog : public KitDialog {
 public:
  explicit UnofficialDisclaimerDialog(Gtk::Window& parent);
};

namespace unofficial_dialog {

// Sets `settings.unofficialFeeds` to `on` and saves the settings, after the disclaimer
// was accepted when `on` is true; a refused or dismissed disclaimer changes and saves
// nothing. Gives the setting's value after the step. A failed save reaches the caller.
Task<bool> setUnofficialFeeds(Watched<Gtk::Widget> context, std::shared_ptr<Settings> settings,
                              bool on);

}  // namespace unofficial_dialog
}  // namespace quillet
