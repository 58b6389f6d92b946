#pragma once

// The keyboard pieces the solver screen shows around the grid: the shortcuts overview,
// the key filter of the rebus box and the go-to-clue prompt.

#include <gtkmm/entry.h>
#include <gtkmm/eventbox.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "game/keys/keymap.hpp"
#include "kit/ui_kit.hpp"
#include "shell/hardware_keyboard.hpp"

namespace quillet {

// Every action that has a key, by group, with its keys as key caps.
class ShortcutsDialog : public KitDialog {
 public:
  ShortcutsDialog(Gtk::Window& parent, const Keymap& keymap);
  Gtk::Button& changeButton() { return *change_; }

 private:
  Gtk::Button* change_;
};

// Shows the overview over `parent`; "Change shortcuts" closes it and then runs `onEdit`.
ShortcutsDialog& showShortcuts(Gtk::Window& parent, const Keymap& keymap,
                               std::function<void()> onEdit, std::function<void()> closed = {});

// Wraps the rebus box: sees every key-down that reaches the focused control inside it
// before that control does, and finishes or cancels the rebus as the keymap says.
class RebusKeys : public Gtk::EventBox {
 public:
  // `onCommit` finishes the rebus and then runs the action when given.
  RebusKeys(const Keymap& keymap, std::function<void(std::optional<KeyAction>)> onCommit,
            std::function<void()> onCancel, Gtk::Widget& child);
  ~RebusKeys() override;

 private:
  bool onKey(const HardwareKeyboard::KeyEvent& event);

  const Keymap& keymap_;
  std::function<void(std::optional<KeyAction>)> onCommit_;
  std::function<void()> onCancel_;
  WindowKeyHandler keys_;
};

// The go-to-clue prompt. `find` is asked with the typed text and the current language's
// across and down letters, and says whether a clue was found (the caller keeps it);
// `done` gets true once one was, false when the prompt was cancelled.
class ClueNumberDialog : public KitDialog {
 public:
  using Find =
      std::function<bool(std::string_view text, std::string_view across, std::string_view down)>;
  ClueNumberDialog(Gtk::Window& parent, Find find);
  // The response of the Go button, which leaves the prompt open.
  static constexpr int goResponse = 1;
  Gtk::Entry& field() { return *field_; }
  const std::string& error() const { return error_; }
  // What Go and Enter do.
  void submit();

 private:
  Find find_;
  Gtk::Entry* field_;
  Gtk::Label* errorLabel_;
  std::string error_;
};

ClueNumberDialog& askClueNumber(Gtk::Window& parent, ClueNumberDialog::Find find,
                                std::function<void(bool found)> done);

}  // namespace quillet
