#pragma once

// The library screen's puzzle info dialog: the facts of one library entry (author, date,
// size, done state or progress, the community's rating and the user's own, which can be
// changed once the puzzle is done, copyright and the constructor's note) with a button
// that saves a copy of the puzzle's file.

#include <gtkmm/widget.h>

#include "kit/ui_kit.hpp"
#include "library/library.hpp"
#include "platform/async.hpp"

namespace quillet {

class HomePageActions;
class StarRating;

class HomeInfoDialog : public KitDialog {
 public:
  // `from` is the widget whose window shows what saving a copy says.
  HomeInfoDialog(Gtk::Window& parent, Gtk::Widget& from, HomePageActions& actions, Entry entry);
  // The user's stars, when the rating row shows.
  StarRating* rating() { return rating_; }
  static constexpr int saveCopyResponse = 1;

 private:
  StarRating* rating_ = nullptr;
};

// Opens the dialog over the window of `from`; completes when it closes.
Task<void> showHomeInfo(Gtk::Widget& from, HomePageActions& actions, Entry entry);

}  // namespace quillet
