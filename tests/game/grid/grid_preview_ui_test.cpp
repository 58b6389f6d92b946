#include "game/grid/grid_preview.hpp"

#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/window.h>

#include "about/quillet_logo.hpp"
#include "support/game_support.hpp"
#include "support/ui_test_util.hpp"

namespace quillet {
namespace {

using test::waitFor;
using testing::gridPuzzle;

TEST(GridPreviewView, TakesTheWidthGivenAtTheGridsShape) {
  Gtk::Window window;
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  // 4 wide, 2 high: half as tall as wide.
  auto* preview = Gtk::make_managed<GridPreview>(gridPuzzle({"ABCD", "EFGH"}));
  column->pack_start(*preview, false, false);
  column->set_size_request(300, -1);
  window.add(*column);
  window.show_all();
  ASSERT_TRUE(test::waitForFrame(window));
  ASSERT_TRUE(waitFor([&] { return preview->get_allocated_width() == 300; }));
  EXPECT_EQ(preview->get_allocated_height(), 150);

  // Another puzzle of another shape takes its own height.
  preview->setPuzzle(gridPuzzle({"AB", "CD", "EF"}));
  ASSERT_TRUE(waitFor([&] { return preview->get_allocated_height() == 450; }));
}

TEST(QuilletLogoView, TakesItsSizeAndNoMore) {
  Gtk::Window window;
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  auto* logo = Gtk::make_managed<QuilletLogo>(32);
  box->pack_start(*logo, true, true);
  box->set_size_request(200, 120);
  window.add(*box);
  window.show_all();
  ASSERT_TRUE(test::waitForFrame(window));
  EXPECT_EQ(logo->get_allocated_width(), 32);
  EXPECT_EQ(logo->get_allocated_height(), 32);
}

}  // namespace
}  // namespace quillet
