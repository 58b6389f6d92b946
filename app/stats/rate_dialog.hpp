#pragma once

// The dialog in which the player rates a puzzle (the solver's finish dialog and the
// library's mark-done): a message, an optional streak badge and constructor's note,
// five stars with a word for the chosen number, and its buttons. It stores nothing: it
// gives the chosen stars to its caller.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <array>
#include <functional>
#include <optional>
#include <string>

#include "kit/ui_kit.hpp"
#include "platform/async.hpp"

namespace quillet {

class AppLocalizations;

// Five tappable stars. It does not keep the value: the caller sets it back.
class StarRating : public Gtk::Box {
 public:
  StarRating(int value, std::function<void(int)> onChanged, int size);
  void setValue(int value);
  int value() const { return value_; }
  // Star n (1 to 5).
  Gtk::Button& star(int n) { return *stars_.at(static_cast<std::size_t>(n - 1)); }
  // The number of stars drawn filled now (the hovered star's, else the value).
  int shown() const { return hover_.value_or(value_); }

 private:
  void refresh();

  int value_;
  std::function<void(int)> onChanged_;
  int size_;
  std::optional<int> hover_;
  std::array<Gtk::Button*, 5> stars_{};
};

class RateDialog : public KitDialog {
 public:
  struct Options {
    std::string title;
    std::string message;
    int stars = 0;
    std::optional<std::string> confirmLabel{};  // none: "Mark Done"
    bool cancelable = false;
    std::optional<std::string> constructorNote{};
    std::function<void()> onShare{};     // none: no share button
    std::function<void()> onSeeStats{};  // none: no stats button
    Gtk::Widget* badge = nullptr;        // a managed streak badge, or none
    bool dismissible = true;             // closing the window gives no result
  };

  RateDialog(Gtk::Window& parent, Options options);

  int value() const { return value_; }
  const std::string& word() const { return wordText_; }
  StarRating& rating() { return *rating_; }

  // The word for a number of stars: "Not for me" … "Loved it!", "No rating" for 0.
  static std::string wordFor(int stars, const AppLocalizations& messages);

  // Shows the dialog and waits: the stars when closed with the confirm or the stats
  // button (the stats action runs after it closed), none when cancelled or dismissed (or
  // when `parent` has gone).
  static Task<std::optional<int>> ask(Watched<Gtk::Window> parent, Options options);

  static constexpr int shareResponse = 1;
  static constexpr int seeStatsResponse = 2;

 private:
  void choose(int stars);

  Options options_;
  int value_;
  std::string wordText_;
  StarRating* rating_ = nullptr;
  Gtk::Label* word_ = nullptr;
};

}  // namespace quillet
