#pragma once

// The host adds a TV to the party by typing the ten-character code that the TV's web page
// shows (or pasting a TV-claim link); the dialog hands the code to the claim it was given
// and closes with true once the TV was added.

#include <gtkmm/entry.h>
#include <sigc++/connection.h>

#include <functional>
#include <optional>
#include <string>

#include "kit/ui_kit.hpp"
#include "platform/async.hpp"

namespace quillet {

class AddTvDialog : public KitDialog {
 public:
  // Given a normalised code: none once the TV was added, else the text to show.
  using Claim = std::function<Task<std::optional<std::string>>(std::string code)>;

  // `code`: a TV's code from a link, shown in the field for the host to add or cancel.
  AddTvDialog(Gtk::Window& parent, Claim claim, std::optional<std::string> code = {});
  ~AddTvDialog() override;

  // Shows the dialog over `parent`: true when a TV was added, false on Cancel.
  static Task<bool> run(Gtk::Window& parent, Claim claim, std::optional<std::string> code = {});

  // What the dialog shows, for its tests.
  bool busy() const { return busy_; }
  bool added() const { return added_; }
  const std::optional<std::string>& error() const { return error_; }
  Gtk::Entry& codeField() { return field_; }
  Gtk::Button& addButton() { return *add_; }
  Gtk::Button& cancelButton() { return *cancel_; }

  // What Add does.
  void add();

 protected:
  void on_response(int response) override;

 private:
  static constexpr int addResponse = 1;
  Task<void> runAdd();
  void formatField();
  void refresh();

  Claim claim_;
  Gtk::Entry field_;
  Gtk::Box* progress_ = nullptr;
  Gtk::Label* error_line_ = nullptr;
  Gtk::Button* add_ = nullptr;
  Gtk::Button* cancel_ = nullptr;
  std::optional<std::string> error_;
  bool busy_ = false;
  bool added_ = false;
  bool formatting_ = false;
  bool closed_ = false;
  Lifetime lifetime_;
};

}  // namespace quillet
