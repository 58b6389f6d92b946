#pragma once

// The dialog in which the player rates a puzzle (the solver's finish dialog and the
// library's mark-done): a message, an optional streak badge and constructor's note,
// five stars with a word for the chosen number, and its buttons. It stores nothing: it
// gives the chosen stars to its caller.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/stack.h>

#include <array>
#include <functional>
#include <optional>
#include <string>

#include "kit/ui_kit.hpp"
#include "platform/async.hpp"

namespace quillet {

class AppLocalizations;

// Five tappable stars. It does not keep the value: the caller sets it back. The star under
// the pointer grows to 1.18 times its size over 120 ms, and the pointer is the hand.
class StarRating : public Gtk::Box {
 public:
  static constexpr double hoverScale = 1.18;
  static constexpr int scaleMs = 120;

  StarRating(int value, std::function<void(int)> onChanged, int size);
  void setValue(int value);
  int value() const { return value_; }
  // Star n (1 to 5).
  Gtk::Button& star(int n) { return *stars_.at(static_cast<std::size_t>(n - 1)); }
  // The number of stars drawn filled now (the hovered star's, else the value).
  int shown() const { return hover_.value_or(value_); }
  // The scale star n is drawn at now, and the one it is heading for.
  double scaleOf(int n) const;
  double targetScaleOf(int n) const;

  class Face;

 private:
  // The pointer entered star n, or left the stars.
  void hover(std::optional<int> n);
  void refresh();

  int value_;
  std::function<void(int)> onChanged_;
  int size_;
  std::optional<int> hover_;
  std::array<Gtk::Button*, 5> stars_{};
  std::array<Face*, 5> faces_{};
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
  // The word's two places: a new word fades in over the old one.
  Gtk::Stack& wordStack() { return *words_; }

  static constexpr int wordFadeMs = 150;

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
  Gtk::Stack* words_ = nullptr;
  std::array<Gtk::Label*, 2> word_{};
  int wordShown_ = 0;
};

}  // namespace quillet
