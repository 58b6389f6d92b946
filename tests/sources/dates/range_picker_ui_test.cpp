/*
 * Drives the date range picker through its real GTK windows: it opens the dialog over a parent
 * window, clicks days and buttons found by widget name, and reads the labels and the range that
 * comes back. The fixture's open starts the request, whose callback stores result and sets done.
 * Since the dialogs answer while the main loop runs, the tests wait for a condition before they
 * check what follows from it. The parent's width decides the layout: 1000 gives two months, 500
 * gives one with a start and end switch.
 */
#include "sources/dates/range_picker.hpp"

#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/togglebutton.h>
#include <gtkmm/window.h>

#include <optional>
#include <string>

#include "l10n/l10n.hpp"
#include "support/ui_test_util.hpp"

namespace quillet {
namespace {

using namespace std::chrono;
using test::waitFor;

CalendarDay d(int y, unsigned m, unsigned dd) {
  return year(y) / month(m) / day(dd);
}

// Hidden windows are skipped, so a picker that has closed but is still listed is not taken for an
// open one. Gives null when there is none, which lets callers poll it.
RangePickerDialog* openPicker() {
  for (auto* w : Gtk::Window::list_toplevels()) {
    if (auto* p = dynamic_cast<RangePickerDialog*>(w); p && p->get_visible()) return p;
  }
  return nullptr;
}

struct RangePickerTest : ::testing::Test {
  Gtk::Window window;
  // Kept apart from result because a cancelled picker also gives no range; only this flag tells it
  // from one that is still open.
  bool done = false;
  std::optional<DateRange> result;
  RangePickerDialog* picker = nullptr;

  void open(int width, std::optional<DateRange> initial = std::nullopt) {
    window.set_default_size(width, 800);
    window.show();
    ASSERT_TRUE(test::waitForFrame(window));
    // The default size is only a request, so the picker is opened once the window really has the
    // width that the expected layout depends on.
    ASSERT_TRUE(waitFor([&] { return window.get_allocated_width() == width; }));
    // The initial range stands between the two bounds in the argument list. All tests here use
    // January 10 to March 20, 2026.
    detach(range_picker::pickDateRange(Watched<Gtk::Widget>(&window), d(2026, 1, 10), initial,
                                       d(2026, 3, 20), "Dates"),
           [this](std::optional<DateRange> range) {
             result = range;
             done = true;
           });
    ASSERT_TRUE(waitFor([&] { return (picker = openPicker()) != nullptr; }));
  }
  Gtk::Button* button(const std::string& name) { return test::named<Gtk::Button>(*picker, name); }
  // Taps a day and waits for the picker to rebuild.
  void tap(CalendarDay day) {
    // Month and day are padded to two digits: March 5, 2026 is "range-day-2026-03-05".
    auto* cell =
        button("range-day-" + std::to_string(int(day.year())) + "-" +
               (unsigned(day.month()) < 10 ? "0" : "") + std::to_string(unsigned(day.month())) +
               "-" + (unsigned(day.day()) < 10 ? "0" : "") + std::to_string(unsigned(day.day())));
    ASSERT_NE(cell, nullptr);
    cell->clicked();
    ASSERT_TRUE(waitFor([&] { return button(cell->get_name()) != cell; }));
  }
  std::string summary() {
    auto* label = test::named<Gtk::Label>(*picker, "range-summary");
    return label ? std::string(label->get_text()) : "";
  }
  // Closes a picker that a test left open. The wait matters because the callback writes into this
  // fixture, which is destroyed right after.
  void TearDown() override {
    if (auto* p = openPicker()) p->response(Gtk::RESPONSE_DELETE_EVENT);
    EXPECT_TRUE(waitFor([&] { return done; }));
  }
};

TEST_F(RangePickerTest, WideTapsMakeARangeThatShowReturns) {
  open(1000);
  ASSERT_TRUE(picker->wide());
  EXPECT_EQ(summary(), "Tap the first day.");
  // Without a first day there is nothing to return.
  EXPECT_FALSE(button("range-show")->get_sensitive());
  // The last bound's month on the right, the one before it on the left.
  EXPECT_NE(button("range-day-2026-02-01"), nullptr);
  EXPECT_NE(button("range-day-2026-03-31"), nullptr);
  // Months are drawn in full, so days after the last bound have buttons, but these cannot be
  // clicked.
  EXPECT_FALSE(button("range-day-2026-03-25")->get_sensitive());
  EXPECT_FALSE(button("range-next")->get_sensitive());
  // January is still reachable, as the first bound lies in it.
  EXPECT_TRUE(button("range-prev")->get_sensitive());

  tap(d(2026, 3, 5));
  EXPECT_EQ(summary(), "Mar 5, 2026. Now tap the last day.");
  EXPECT_TRUE(button("range-show")->get_sensitive());
  tap(d(2026, 2, 14));  // before the start: the two swap
  EXPECT_EQ(summary(), "Feb 14, 2026 – Mar 5, 2026");
  button("range-show")->clicked();
  ASSERT_TRUE(waitFor([&] { return done; }));
  EXPECT_EQ(result, (DateRange{d(2026, 2, 14), d(2026, 3, 5)}));
}

TEST_F(RangePickerTest, NarrowTapsFollowTheSwitchAndOneDayIsARange) {
  open(500, DateRange{d(2026, 2, 3), d(2026, 2, 9)});
  ASSERT_FALSE(picker->wide());
  auto* start = test::named<Gtk::ToggleButton>(*picker, "range-toggle-start");
  ASSERT_NE(start, nullptr);
  EXPECT_EQ(start->get_label(), "Start: Feb 3");
  EXPECT_TRUE(start->get_active());
  // One month, the initial range's, with both buttons.
  EXPECT_EQ(button("range-day-2026-03-01"), nullptr);
  EXPECT_TRUE(button("range-next")->get_sensitive());

  tap(d(2026, 2, 12));  // a start after the end drops the end
  EXPECT_EQ(summary(), "Feb 12, 2026");
  // Choosing a start moves the switch on to the end by itself.
  EXPECT_TRUE(test::named<Gtk::ToggleButton>(*picker, "range-toggle-end")->get_active());
  button("range-show")->clicked();
  ASSERT_TRUE(waitFor([&] { return done; }));
  // A start without an end comes back as a range of one day.
  EXPECT_EQ(result, (DateRange{d(2026, 2, 12), d(2026, 2, 12)}));
}

TEST_F(RangePickerTest, CancelGivesNothing) {
  // Opening with a range shows that cancelling does not hand the initial one back.
  open(1000, DateRange{d(2026, 2, 3), d(2026, 2, 9)});
  picker->response(Gtk::RESPONSE_CANCEL);
  ASSERT_TRUE(waitFor([&] { return done; }));
  EXPECT_EQ(result, std::nullopt);
}

TEST_F(RangePickerTest, TypedDatesAreCheckedAndCloseThePickerWithTheirRange) {
  open(1000, DateRange{d(2026, 2, 3), d(2026, 2, 9)});
  button("range-type")->clicked();
  ASSERT_TRUE(waitFor([&] { return picker->typing() && picker->typing()->get_visible(); }));
  auto* typing = dynamic_cast<TypedRangeDialog*>(picker->typing());
  ASSERT_NE(typing, nullptr);
  // The current selection, in the locale's short form.
  EXPECT_EQ(typing->from().get_text(), "2/3/26");
  EXPECT_EQ(typing->to().get_text(), "2/9/26");
  EXPECT_TRUE(picker->get_visible());

  struct Case {
    const char* from;
    const char* to;
    std::string problem;
  };
  // One case for each message: a day that does not exist, a day before the first bound, and two
  // valid days in the wrong order.
  const Case bad[] = {
      {"2/30/26", "2/9/26", "Type a date like"},
      {"1/2/26", "2/9/26", "Choose days from 1/10/26 to 3/20/26."},
      {"2/9/26", "2/3/26", "The last day comes before the first."},
  };
  for (const Case& c : bad) {
    typing->from().set_text(c.from);
    typing->to().set_text(c.to);
    typing->response(Gtk::RESPONSE_OK);
    // A refused entry closes nothing, so there is no change to wait for; pending events are run
    // before checking that the dialog is still there.
    test::drain();
    EXPECT_TRUE(typing->get_visible()) << c.from;
    EXPECT_TRUE(typing->problem().get_visible()) << c.from;
    // rfind with position 0 tests for a prefix, so only the start of the message has to match.
    EXPECT_EQ(std::string(typing->problem().get_text()).rfind(c.problem, 0), 0u)
        << typing->problem().get_text();
  }
  // The leading space and the four-digit year are accepted, and January 10 shows that the bound
  // itself may be chosen. OK ends both dialogs, with no click on the show button.
  typing->from().set_text(" 1/10/2026");
  typing->to().set_text("1/12/26");
  typing->response(Gtk::RESPONSE_OK);
  ASSERT_TRUE(waitFor([&] { return done; }));
  EXPECT_EQ(result, (DateRange{d(2026, 1, 10), d(2026, 1, 12)}));
}

TEST_F(RangePickerTest, ACancelledTypedEntryLeavesThePickerAsItWas) {
  open(1000);
  tap(d(2026, 3, 2));
  button("range-type")->clicked();
  ASSERT_TRUE(waitFor([&] { return picker->typing() && picker->typing()->get_visible(); }));
  picker->typing()->response(Gtk::RESPONSE_CANCEL);
  // Once the typed entry is gone, the picker must still be open, unanswered and holding the day
  // tapped before.
  ASSERT_TRUE(waitFor([&] { return picker->typing() == nullptr; }));
  EXPECT_TRUE(picker->get_visible());
  EXPECT_FALSE(done);
  EXPECT_EQ(picker->state().start(), d(2026, 3, 2));
}

}  // namespace
}  // namespace quillet
