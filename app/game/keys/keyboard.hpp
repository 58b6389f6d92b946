#pragma once

// The on-screen keyboard under the grid: three letter rows of a layout with the rebus and
// delete keys beside the last, and a bottom row with undo, pencil and switch direction.
// A long press on a letter offers its accented forms. It holds no state: the solver
// screen builds it again whenever what it shows changes.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/gesturelongpress.h>
#include <gtkmm/menu.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/keys/keyboard_layout.hpp"

namespace quillet {

class OnScreenKeyboard : public Gtk::Box {
 public:
  struct Options {
    std::function<void(const std::string&)> onLetter;
    std::function<void()> onDelete;
    std::function<void()> onRebus;
    std::function<void()> onSwitchDirection;
    std::function<void()> onUndo;
    std::function<void()> onPencil;
    bool pencilOn = false;
    double keyHeight = 48;
    std::string layout = "qwerty";
    bool vibrate = false;
  };
  explicit OnScreenKeyboard(Options options);

  const KeyboardRows& rows() const { return rows_; }
  // The key of a letter as drawn ("Q", "Ñ" …), or none.
  Gtk::Button* letterKey(const std::string& letter);
  Gtk::Button& rebusKey() { return *rebus_; }
  Gtk::Button& deleteKey() { return *delete_; }
  Gtk::Button& pencilKey() { return *pencil_; }
  // The accent menu open now, or none.
  Gtk::Menu* accentMenu() { return menu_.get(); }
  // What a long press on a letter does: a menu of the letter, then its accented forms.
  // `trigger` is the press that started it (none when there is none).
  void pickAccent(Gtk::Button& key, const std::string& letter, const GdkEvent* trigger);

 private:
  Gtk::Button* makeKey(Gtk::Widget& face, std::function<void()> onTap, bool accent);
  Gtk::Button* letter(const std::string& character);

  Options options_;
  KeyboardRows rows_;
  std::vector<std::pair<std::string, Gtk::Button*>> letters_;
  std::vector<Glib::RefPtr<Gtk::GestureLongPress>> presses_;
  Gtk::Button* rebus_ = nullptr;
  Gtk::Button* delete_ = nullptr;
  Gtk::Button* pencil_ = nullptr;
  std::unique_ptr<Gtk::Menu> menu_;
};

}  // namespace quillet
