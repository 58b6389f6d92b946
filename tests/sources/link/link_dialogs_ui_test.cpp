#include "sources/link/link_dialogs.hpp"

#include <gtest/gtest.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/window.h>

#include <string>

#include "l10n/l10n.hpp"
#include "support/fit_checks.hpp"
#include "support/text_scale.hpp"
#include "support/ui_test_util.hpp"

namespace quillet {
namespace {

// The link dialogs over a narrow window, in German (long words and button texts), with
// text at twice its size and the dark scheme.
class LinkDialogsNarrowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    L10n::setCurrent(L10n::resolve("de"));
    parent.set_default_size(400, 800);
    parent.set_resizable(false);
    parent.show();
    ASSERT_TRUE(test::waitForFrame(parent));
  }
  void TearDown() override {
    test::drain();
    L10n::setCurrent(L10n::resolve("en_US"));
  }

  test::TextScale scale{2.0, true};
  Gtk::Window parent;
};

// The three buttons of the feed-found dialog stack; the long one wraps between words,
// never inside them, and every text stands inside the dialog.
TEST_F(LinkDialogsNarrowTest, TheFeedFoundDialogsStackedButtonsKeepTheirWords) {
  LinkFeed found;
  found.source.id = "daily";
  found.source.name = "Tägliches Kreuzworträtsel";
  found.feed.items.resize(12);
  FeedFoundDialog dialog(parent, found);
  dialog.show();
  ASSERT_TRUE(test::waitForFrame(dialog));
  EXPECT_LE(dialog.get_allocated_width(), 400);
  // No taller than the window: the wrapped button is as high as its two lines.
  EXPECT_LE(dialog.get_allocated_height(), 800);
  test::expectTextsFit(dialog, dialog);
  // The buttons one above the other, each as wide as the others.
  Gtk::Button& justAdd = dialog.justAddButton();
  Gtk::Button& follow = dialog.followButton();
  int justAddX = 0, justAddY = 0, followX = 0, followY = 0;
  ASSERT_TRUE(justAdd.translate_coordinates(dialog, 0, 0, justAddX, justAddY));
  ASSERT_TRUE(follow.translate_coordinates(dialog, 0, 0, followX, followY));
  EXPECT_NE(justAddY, followY);
  EXPECT_EQ(justAdd.get_allocated_width(), follow.get_allocated_width());
}

// A refused link's error line, which grows the content past what the dialog shows, is
// scrolled into view whole, and the dialog stays within the window.
TEST_F(LinkDialogsNarrowTest, TheLinkDialogsErrorLineIsShownWhole) {
  LinkDialog dialog(parent);
  dialog.show();
  ASSERT_TRUE(test::waitForFrame(dialog));
  dialog.field().set_text("ftp://example.com/raetsel.puz");
  ASSERT_FALSE(dialog.submit());
  Gtk::Label& error = dialog.errorLine();
  auto* scroller =
      dynamic_cast<Gtk::ScrolledWindow*>(dialog.field().get_parent()->get_parent()->get_parent());
  ASSERT_NE(scroller, nullptr);
  const auto adjustment = scroller->get_vadjustment();
  Gtk::Widget& column = *dialog.field().get_parent();
  const auto wholeInView = [&] {
    int x = 0, y = 0;
    if (!error.translate_coordinates(column, 0, 0, x, y)) return false;
    int minimum = 0, natural = 0;
    error.get_preferred_height_for_width(error.get_allocated_width(), minimum, natural);
    // The measure counts the margins, the allocation does not.
    const int height =
        error.get_allocated_height() + error.get_margin_top() + error.get_margin_bottom();
    return height >= minimum && minimum > 1 && y >= adjustment->get_value() &&
           y + error.get_allocated_height() <=
               adjustment->get_value() + adjustment->get_page_size() + 0.5;
  };
  EXPECT_TRUE(test::waitFor(wholeInView));
  ASSERT_TRUE(test::waitForFrame(dialog));
  test::expectTextsFit(dialog, dialog);
  // The grown dialog still fits the window.
  test::expectFitsSmallestWindow(dialog);
}

}  // namespace
}  // namespace quillet
