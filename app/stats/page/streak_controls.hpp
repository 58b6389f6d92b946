#pragma once

// How one feed's streak counts, on the stats page: the kind menu, one chip per weekday for
// the weekday kind, and a hand-set count ("Set streak", "Clear") for the daily and weekly
// kinds; and the dialogs behind them: the set-streak dialog and its day picker.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/menu.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "kit/day_calendar.hpp"
#include "kit/ui_kit.hpp"
#include "platform/async.hpp"
#include "stats/log/solve.hpp"
#include "stats/summary/stats_summary.hpp"

namespace quillet {

// The card's content; it changes nothing itself but calls its owner's actions, after
// which the owner builds the page (and so the card) again.
class StreakControls : public Gtk::Box {
 public:
  struct Actions {
    std::function<void(StreakKind)> setKind;
    std::function<void(StreakKind)> setStreak;  // opens the set-streak dialog
    std::function<void()> clear;
  };

  StreakControls(const StreakPrefs& prefs, const std::optional<StreamStreak>& streak,
                 Actions actions);

  StreakKind kind() const { return kind_; }
  // Opens the kind menu under its row; the menu while it is open (tests).
  void openKindMenu();
  Gtk::Menu* kindMenu() const { return menu_.get(); }

 private:
  StreakKind kind_;
  Actions actions_;
  Gtk::Widget* kindRow_ = nullptr;
  std::unique_ptr<Gtk::Menu> menu_;
};

// Picks one day between two bounds on a month calendar in the program's language; days
// outside them are refused.
class DayPickerDialog : public KitDialog {
 public:
  DayPickerDialog(Gtk::Window& parent, Day first, Day last, Day initial);
  DayCalendar& calendar() { return *calendar_; }
  // The day shown as chosen, when it lies within the bounds.
  std::optional<Day> chosen() const;

  static Task<std::optional<Day>> pick(Watched<Gtk::Window> parent, Day first, Day last,
                                       Day initial);
  // Shows a picker made by the caller; the chosen day, or none when dismissed.
  static Task<std::optional<Day>> run(std::unique_ptr<DayPickerDialog> dialog);

 private:
  void update();

  Day first_, last_;
  DayCalendar* calendar_ = nullptr;
  Gtk::Button* ok_ = nullptr;
};

// "Set your streak": a count typed into a number field and the day it holds from.
class SetStreakDialog : public KitDialog {
 public:
  using Result = std::pair<std::int64_t, Day>;

  SetStreakDialog(Gtk::Window& parent, Day today, StreakKind kind);
  ~SetStreakDialog() override;

  Gtk::Entry& count() { return *count_; }
  const Gtk::Label& countLabel() const { return *label_; }
  const Gtk::Label& error() const { return *error_; }
  Gtk::Button& asOf() { return *asOf_; }
  Gtk::Button& save() { return *save_; }
  Day from() const { return from_; }
  void setFrom(Day day);
  // The day picker while it is open (tests).
  DayPickerDialog* picker() const { return picker_; }

  // Reads the field: the result when it holds a whole number from 0 to 100000, else the
  // error shows under the field and none.
  std::optional<Result> read();

  // Shows the dialog over `parent`; the count and its day, or none when cancelled.
  static Task<std::optional<Result>> ask(Watched<Gtk::Window> parent, Day today, StreakKind kind);
  // The set-streak dialog that is open now, if any (tests).
  static SetStreakDialog* open();

 private:
  Task<void> pickDay();

  Day today_;
  Day from_;
  Gtk::Entry* count_;
  Gtk::Label* label_;
  Gtk::Label* error_;
  Gtk::Button* asOf_;
  Gtk::Label* asOfText_;
  Gtk::Button* save_ = nullptr;
  DayPickerDialog* picker_ = nullptr;
  Lifetime lifetime_;
};

}  // namespace quillet
