#pragma once

#include <gtkmm/eventbox.h>
#include <gtkmm/gesturemultipress.h>

#include <functional>
#include <memory>

#include "shell/hardware_keyboard.hpp"
#include "shell/screen_awake.hpp"

namespace quillet {

// Wraps the solving page: every key press, pointer press and change of the window's
// visibility is a sign of activity for the page's `ScreenAwake`. Nothing is consumed:
// the page still gets every key and click.
class KeepScreenOn : public Gtk::EventBox {
 public:
  KeepScreenOn(std::shared_ptr<Settings> settings, Gtk::Widget& child);
  ~KeepScreenOn() override;

  ScreenAwake& awake() { return *awake_; }

 private:
  void windowChanged(Gtk::Window* window);

  std::unique_ptr<ScreenAwake> awake_;
  Glib::RefPtr<Gtk::GestureMultiPress> press_;
  sigc::connection windowState_;
  sigc::connection changed_;
  // Last: it goes first, while the members above still live.
  std::unique_ptr<WindowKeyHandler> keys_;
};

// Hands a link to the user: on the desktop it goes onto the clipboard as plain text.
// Returns whether it was handed over.
bool shareLink(const std::string& link);

}  // namespace quillet
