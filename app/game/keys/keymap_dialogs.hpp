#pragma once

// The dialogs that show and change the chords of one keymap action: key caps, the
// action's chord list and the dialog that captures a new chord.

#include <gtkmm/label.h>

#include <functional>
#include <optional>
#include <string>

#include "game/keys/keymap.hpp"
#include "kit/ui_kit.hpp"
#include "platform/async.hpp"
#include "shell/hardware_keyboard.hpp"

namespace quillet {

// One key chord drawn as a rounded key cap.
class KeyCap : public Gtk::Label {
 public:
  explicit KeyCap(const std::string& label);
};

// The caps of the action's shown chords in a wrapping row, or "No key" (a managed widget).
Gtk::Widget* keyCaps(const Keymap& keymap, KeyAction action);
// A row of `label` and, at its end side, the caps of the action's shown chords: each cap
// as wide as its text, wrapping onto more lines where the row is too narrow, and both
// vertically centred on the row (a managed widget).
Gtk::Widget* keyCapsLine(Gtk::Widget& label, const Keymap& keymap, KeyAction action);

// Waits for a key press, turns it into a chord and says whether it may be bound. Every
// key counts, Esc and Tab included: only Cancel stops it.
class KeyCaptureDialog : public KitDialog {
 public:
  KeyCaptureDialog(Gtk::Window& parent, const Keymap& keymap, KeyAction action);
  ~KeyCaptureDialog() override;
  // Shows a dialog over `parent`; `done` gets the confirmed chord, or nothing, once the
  // dialog has closed.
  static KeyCaptureDialog& ask(Gtk::Window& parent, const Keymap& keymap, KeyAction action,
                               std::function<void(std::optional<KeyChord>)> done);

  const std::optional<KeyChord>& captured() const { return captured_; }
  // The refusal or the question about the captured chord ("" when there is none).
  const std::string& verdict() const { return verdictText_; }
  bool refused() const { return refused_; }
  Gtk::Button& confirmButton() { return *confirm_; }

 private:
  bool onKey(const HardwareKeyboard::KeyEvent& event);
  void refresh();

  const Keymap& keymap_;
  KeyAction action_;
  std::optional<KeyChord> captured_;
  std::optional<LogicalKey> pendingModifier_;
  std::string verdictText_;
  bool refused_ = false;
  Gtk::Box* card_ = nullptr;
  Gtk::Label* verdictLabel_ = nullptr;
  Gtk::Button* confirm_ = nullptr;
  std::optional<WindowKeyHandler> keys_;
};

// An action's chords with a remove button each, "Add a key" and "Reset to {style}".
// Every change is made at once and reported through `onChanged`; Done only closes.
class ActionDialog : public KitDialog {
 public:
  ActionDialog(Gtk::Window& parent, Keymap& keymap, KeyAction action,
               std::function<void()> onChanged);
  // Shows a dialog over `parent`; `closed` runs once it has gone.
  static ActionDialog& open(Gtk::Window& parent, Keymap& keymap, KeyAction action,
                            std::function<void()> onChanged, std::function<void()> closed = {});

  // What the dialog's buttons do.
  void change(const std::function<void()>& edit);
  void add();

 private:
  void rebuild();

  Keymap& keymap_;
  KeyAction action_;
  std::function<void()> onChanged_;
  // Ends when the dialog closes.
  Lifetime open_;
};

}  // namespace quillet
