#pragma once

// The host renames the party: a name field (at most 32 characters) with a dice for a
// random team name; Save asks the party controller, and a refusal stays under the field.

#include <gtkmm/entry.h>

#include <memory>
#include <optional>
#include <string>

#include "kit/ui_kit.hpp"
#include "platform/async.hpp"

namespace quillet {

class PartyController;

class RenamePartyDialog : public KitDialog {
 public:
  RenamePartyDialog(Gtk::Window& parent, std::shared_ptr<PartyController> controller);

  // Shows the dialog over `parent` until it is saved or dismissed.
  static Task<void> run(Gtk::Window& parent, std::shared_ptr<PartyController> controller);

  // What the dialog shows, for its tests.
  Gtk::Entry& nameField() { return field_; }
  Gtk::Button& saveButton() { return *save_; }
  const std::optional<std::string>& error() const { return error_; }
  bool canSave() const;

  // What the controls do.
  void save();
  void dice();

 protected:
  void on_response(int response) override;

 private:
  static constexpr int saveResponse = 1;
  void refresh();

  std::shared_ptr<PartyController> controller_;
  Gtk::Entry field_;
  Gtk::Label* errorLine_ = nullptr;
  Gtk::Button* save_ = nullptr;
  std::optional<std::string> error_;
};

}  // namespace quillet
