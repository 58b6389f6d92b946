/*
 * Takes the support button through its two states: the first tap only widens it, the second runs
 * the callback once and folds it up. isOpen() changes at once but the width follows later, so
 * widths are waited for.
 */
#include "about/support_button.hpp"

#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include "support/ui_test_util.hpp"

namespace quillet {
namespace {

TEST(SupportButton, TheFirstTapOpensItTheSecondRunsTheActionAndClosesIt) {
  int opened = 0;
  Gtk::Window window;
  SupportButton button([&] { ++opened; });
  window.add(button);
  window.show_all();
  ASSERT_TRUE(test::waitForFrame(window));
  const int closedWidth = button.get_allocated_width();

  button.tap();
  EXPECT_TRUE(button.isOpen());
  EXPECT_EQ(opened, 0);
  // The label comes out beside the heart.
  EXPECT_TRUE(test::waitFor([&] { return button.get_allocated_width() > closedWidth + 40; }));

  button.tap();
  EXPECT_FALSE(button.isOpen());
  EXPECT_EQ(opened, 1);
  EXPECT_TRUE(test::waitFor([&] { return button.get_allocated_width() == closedWidth; }));
  test::clearWindow(window);
}

}  // namespace
}  // namespace quillet
