// The streak day picker names months and weekdays in the program's language, whatever the
// C library's locale says (a German desktop with the English interface, and the other way
// round), and picks only days within its bounds.
#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include <chrono>
#include <clocale>
#include <string>
#include <vector>

#include "kit/day_calendar.hpp"
#include "l10n/l10n.hpp"
#include "stats/page/streak_controls.hpp"
#include "support/fit_checks.hpp"
#include "support/scoped_env.hpp"
#include "support/text_scale.hpp"
#include "support/ui_test_util.hpp"

namespace quillet {
namespace {

using namespace std::chrono;

// The C library's whole locale set to German for the life of the object (from the system, or
// the test build's own folder), and the one before restored.
class GermanSystem {
 public:
  GermanSystem() : old_(std::setlocale(LC_ALL, nullptr)) {
    active_ = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
#ifdef QUILLET_LOCALE_DIR
    if (!active_) {
      testing_support::ScopedEnv path("LOCPATH", std::string(QUILLET_LOCALE_DIR));
      active_ = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    }
#endif
  }
  ~GermanSystem() {
    std::setlocale(LC_ALL, old_.c_str());
  }
  bool active() const {
    return active_;
  }

 private:
  std::string old_;
  bool active_ = false;
};

std::string labelText(Gtk::Widget& root, const std::string& name) {
  auto* label = test::named<Gtk::Label>(root, name);
  return label ? std::string(label->get_text()) : std::string("<none>");
}

struct DayPickerTest : ::testing::Test {
  Gtk::Window parent;
  Locale before = L10n::currentLocale();
  void TearDown() override { L10n::setCurrent(before); }
};

TEST_F(DayPickerTest, NamesFollowTheProgramsLanguageNotTheSystemLocale) {
  GermanSystem system;
  ASSERT_TRUE(system.active());
  struct Case {
    const char* language;
    std::string title;
    std::string month;
    std::vector<std::string> weekdays;  // how each name begins
  } cases[] = {
      {"en_US", "Date", "December 2024", {"Mo", "Tu", "We", "Th", "Fr", "Sa", "Su"}},
      {"de", "Datum", "Dezember 2024", {"Mo", "Di", "Mi", "Do", "Fr", "Sa", "So"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    L10n::setCurrent(L10n::resolve(c.language));
    const year_month_day first = 2024y / January / 1d, last = 2025y / March / 31d;
    DayPickerDialog dialog(parent, first, last, 2024y / December / 24d);
    dialog.show();
    ASSERT_TRUE(test::waitForFrame(dialog));
    DayCalendar& calendar = dialog.calendar();
    EXPECT_EQ(labelText(dialog, "day-calendar-month"), c.month);
    // The window has a title of its own in the program's language.
    EXPECT_EQ(dialog.get_title(), c.title);
    const auto begins = [&](const std::vector<std::string>& names) {
      if (names.size() != c.weekdays.size()) return false;
      for (std::size_t i = 0; i < names.size(); ++i) {
        if (!names[i].starts_with(c.weekdays[i])) return false;
      }
      return true;
    };
    EXPECT_TRUE(begins(calendar.weekdayNames()))
        << ::testing::PrintToString(calendar.weekdayNames());
    // The weekday row on screen says the same, Monday first.
    std::vector<std::string> shown;
    for (int column = 0; column < 7; ++column) {
      auto* grid = test::named<Gtk::Grid>(dialog, "day-calendar-days");
      ASSERT_NE(grid, nullptr);
      auto* label = dynamic_cast<Gtk::Label*>(grid->get_child_at(column, 0));
      ASSERT_NE(label, nullptr);
      shown.push_back(label->get_text());
    }
    EXPECT_TRUE(begins(shown)) << ::testing::PrintToString(shown);
    // 1 December 2024 was a Sunday: the last column of the first week.
    auto* grid = test::named<Gtk::Grid>(dialog, "day-calendar-days");
    auto* firstDay = dynamic_cast<Gtk::Button*>(grid->get_child_at(6, 1));
    ASSERT_NE(firstDay, nullptr);
    EXPECT_EQ(std::string(firstDay->get_label()), "1");
    dialog.hide();
  }
}

TEST_F(DayPickerTest, OnlyDaysWithinTheBoundsArePicked) {
  L10n::setCurrent(L10n::resolve("en_US"));
  const year_month_day first = 2024y / March / 10d, last = 2024y / April / 5d;
  DayPickerDialog dialog(parent, first, last, 2024y / June / 1d);
  dialog.show();
  ASSERT_TRUE(test::waitForFrame(dialog));
  DayCalendar& calendar = dialog.calendar();
  // A start past the bounds is held at the last day.
  EXPECT_EQ(dialog.chosen(), std::optional(last));
  EXPECT_EQ(calendar.title(), "April 2024");
  auto* next = test::named<Gtk::Button>(dialog, "day-calendar-next");
  ASSERT_NE(next, nullptr);
  EXPECT_FALSE(next->get_sensitive());
  test::named<Gtk::Button>(dialog, "day-calendar-previous")->clicked();
  EXPECT_EQ(calendar.title(), "March 2024");
  auto* early = test::named<Gtk::Button>(dialog, "day-calendar-9");
  ASSERT_NE(early, nullptr);
  EXPECT_FALSE(early->get_sensitive());
  EXPECT_FALSE(calendar.choose(2024y / March / 9d));
  // A click picks once the click is over.
  test::named<Gtk::Button>(dialog, "day-calendar-12")->clicked();
  ASSERT_TRUE(test::waitFor([&] { return dialog.chosen() == 2024y / March / 12d; }));
  auto* ok = test::named<Gtk::Button>(dialog, "stats-day-ok");
  ASSERT_NE(ok, nullptr);
  EXPECT_TRUE(ok->get_sensitive());
}

// Over a 400 by 800 window, in German, at the standard and at twice the text size: the
// set-streak dialog with its error line, and the day picker over it, fit inside the window
// with their texts inside them.
TEST_F(DayPickerTest, TheStreakDialogsFitTheSmallestWindow) {
  L10n::setCurrent(L10n::resolve("de"));
  for (double factor : {1.0, 2.0}) {
    SCOPED_TRACE(factor);
    test::TextScale scale(factor);
    Gtk::Window window;
    window.set_default_size(400, 800);
    window.set_resizable(false);
    window.show();
    ASSERT_TRUE(test::waitForFrame(window));
    const year_month_day today = 2024y / December / 24d;
    SetStreakDialog streak(window, today, StreakKind::weekly);
    streak.show();
    streak.count().set_text("zwölf");
    ASSERT_FALSE(streak.read().has_value());
    ASSERT_TRUE(test::waitForFrame(streak));
    test::drain();
    ASSERT_TRUE(test::waitFor([&] { return test::labelsLaidOut(streak); }));
    {
      SCOPED_TRACE("set streak");
      test::expectFitsSmallestWindow(streak);
      test::expectTextsFit(streak, streak);
    }
    DayPickerDialog picker(streak, 2000y / January / 1d, today, today);
    picker.show();
    ASSERT_TRUE(test::waitForFrame(picker));
    test::drain();
    ASSERT_TRUE(test::waitFor([&] { return test::labelsLaidOut(picker); }));
    {
      SCOPED_TRACE("day picker");
      test::expectFitsSmallestWindow(picker);
      test::expectTextsFit(picker, picker);
    }
  }
}

}  // namespace
}  // namespace quillet
