#pragma once

// The dialog with the highlights of a release, and the ways it is shown: once after an
// update (the home page asks) and at any time from the about page.

#include <gtkmm/button.h>
#include <gtkmm/dialog.h>

#include <functional>
#include <memory>

#include "about/whats_new.hpp"

namespace quillet {

class Settings;

class WhatsNewDialog : public Gtk::Dialog {
 public:
  WhatsNewDialog(Gtk::Window& parent, const WhatsNew& entry);
  Gtk::Button& letsPlayButton() { return *play_; }

 private:
  Gtk::Button* play_ = nullptr;
};

// Shows the dialog for `entry` over the window of `from`; `closed` runs when it closes.
void showWhatsNew(Gtk::Widget& from, const WhatsNew& entry, std::function<void()> closed = {});
// The about page's row: shows the latest notes; false when there are none or `from`
// is no longer on screen.
bool showLatestWhatsNew(Gtk::Widget& from, std::function<void()> closed = {});
// Shows the due notes once when `page` is the top page; marks them seen first.
void maybeShowWhatsNew(Gtk::Widget& page, Settings& settings);

}  // namespace quillet
