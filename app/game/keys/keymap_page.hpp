#pragma once

// The keyboard settings page: the keyboard style, the typing options and every action's
// keys. It edits the live settings' keymap in place and saves after every change.

#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include <functional>
#include <memory>
#include <optional>

#include "game/keys/key_options.hpp"
#include "game/keys/keymap.hpp"
#include "kit/ui_kit.hpp"
#include "platform/async.hpp"

namespace quillet {

class Settings;

// A small rounded label on the secondary container colour ("Approximate").
class Badge : public Gtk::Label {
 public:
  explicit Badge(const std::string& text);
};

// Picks one of the eight keyboard styles; `done` gets the preset, or nothing.
class StyleDialog : public KitDialog {
 public:
  StyleDialog(Gtk::Window& parent, KeyPreset current);
  static StyleDialog& ask(Gtk::Window& parent, KeyPreset current,
                          std::function<void(std::optional<KeyPreset>)> done);
  // What selecting an entry does.
  void choose(KeyPreset preset);

 private:
  std::optional<KeyPreset> chosen_;
};

// Picks one choice of an option row; `done` gets the value (an option id, an action id
// or null), or nothing when dismissed.
class ChoiceDialog : public KitDialog {
 public:
  ChoiceDialog(Gtk::Window& parent, const KeyOption& option);
  static ChoiceDialog& ask(Gtk::Window& parent, const KeyOption& option,
                           std::function<void(std::optional<Json>)> done);
  void choose(const Json& value);

 private:
  std::optional<Json> chosen_;
};

class KeyboardPage : public Gtk::Box {
 public:
  // `onChanged` runs after every saved change; `hostProtects` locks the row of checked
  // letters on (the game's host protects correct letters).
  KeyboardPage(std::shared_ptr<Settings> settings, std::function<void()> onChanged,
               bool hostProtects);
  ~KeyboardPage() override;

  Keymap& keymap();
  // The one way the page changes the keymap: run the change, rebuild, save, tell.
  void changed(const std::function<void()>& change);
  // What tapping the rows does.
  void pickStyle();
  void resetAll();
  void editAction(KeyAction action);
  void pickChoice(std::size_t optionIndex);
  void toggle(std::size_t optionIndex);

 private:
  std::vector<Gtk::Widget*> build(bool wide);
  Gtk::Widget* styleCard(bool wide);
  Gtk::Widget* optionRow(const KeyOption& option, std::size_t index);
  Gtk::Widget* actionRow(KeyAction action);
  Gtk::Window* window();

  std::shared_ptr<Settings> settings_;
  std::function<void()> onChanged_;
  bool hostProtects_;
  PageBody* body_ = nullptr;
  Lifetime lifetime_;
};

// The keyboard page as a page of the application's navigator, with the back keys.
Gtk::Widget* makeKeyboardPage(std::shared_ptr<Settings> settings, std::function<void()> onChanged,
                              bool hostProtects);

}  // namespace quillet
