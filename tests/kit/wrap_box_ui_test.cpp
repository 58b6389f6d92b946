#include "kit/wrap_box.hpp"

#include <gtest/gtest.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/window.h>

#include <vector>

#include "support/ui_test_util.hpp"

namespace quillet {
namespace {

struct Box {
  int x, y, width, height;
  bool operator==(const Box&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Box& b) {
  return out << "(" << b.x << "," << b.y << " " << b.width << "x" << b.height << ")";
}

Gtk::DrawingArea* block(int width, int height) {
  auto* area = Gtk::make_managed<Gtk::DrawingArea>();
  area->set_size_request(width, height);
  return area;
}

// The children's places in a box allocated `width` wide at (0, 0).
std::vector<Box> placesIn(WrapBox& box, int width, const std::vector<Gtk::Widget*>& children) {
  int minimum = 0;
  int natural = 0;
  box.get_preferred_height_for_width(width, minimum, natural);
  Gtk::Allocation all(0, 0, width, natural);
  box.size_allocate(all);
  std::vector<Box> out;
  for (Gtk::Widget* child : children) {
    const Gtk::Allocation a = child->get_allocation();
    out.push_back({a.get_x(), a.get_y(), a.get_width(), a.get_height()});
  }
  return out;
}

// Widgets keep their own widths and go onto the next line only when they do not fit; a
// line is as high as its highest widget, the others centred on it.
TEST(WrapBoxTest, WrapsAtNaturalWidthsWithoutColumns) {
  struct Case {
    int width;
    std::vector<Box> expected;
  };
  const std::vector<Case> cases = {
      // One line: every widget fits.
      {400, {{0, 10, 100, 20}, {108, 0, 150, 40}, {266, 10, 120, 20}}},
      // The third moves down; the first line is 40 high, then the gap of 6.
      {300, {{0, 10, 100, 20}, {108, 0, 150, 40}, {0, 46, 120, 20}}},
      // Each alone; a widget that cannot be narrower than the box keeps its width.
      {140, {{0, 0, 100, 20}, {0, 26, 150, 40}, {0, 72, 120, 20}}},
  };
  for (const Case& c : cases) {
    Gtk::Window window;
    auto* box = Gtk::make_managed<WrapBox>(8, 6);
    std::vector<Gtk::Widget*> children = {block(100, 20), block(150, 40), block(120, 20)};
    for (Gtk::Widget* child : children) box->append(*child);
    // A hidden widget takes no room.
    auto* hidden = block(500, 500);
    box->append(*hidden);
    window.add(*box);
    window.show_all();
    hidden->hide();
    EXPECT_EQ(placesIn(*box, c.width, children), c.expected) << "width " << c.width;
  }
}

TEST(WrapBoxTest, AsksForTheHeightOfItsLinesAndTheWidthOfOneLine) {
  Gtk::Window window;
  auto* box = Gtk::make_managed<WrapBox>(8, 6);
  for (int w : {100, 150, 120}) box->append(*block(w, 20));
  window.add(*box);
  window.show_all();
  int minimum = 0;
  int natural = 0;
  box->get_preferred_width(minimum, natural);
  EXPECT_EQ(minimum, 150);                   // the widest widget
  EXPECT_EQ(natural, 100 + 150 + 120 + 16);  // all on one line
  box->get_preferred_height_for_width(400, minimum, natural);
  EXPECT_EQ(natural, 20);
  box->get_preferred_height_for_width(300, minimum, natural);
  EXPECT_EQ(natural, 46);
  box->get_preferred_height_for_width(150, minimum, natural);
  EXPECT_EQ(natural, 72);
}

TEST(WrapBoxTest, RightToLeftMirrorsEachLine) {
  Gtk::Window window;
  auto* box = Gtk::make_managed<WrapBox>(8, 6);
  std::vector<Gtk::Widget*> children = {block(100, 20), block(150, 20), block(120, 20)};
  for (Gtk::Widget* child : children) box->append(*child);
  box->set_direction(Gtk::TEXT_DIR_RTL);
  window.add(*box);
  window.show_all();
  EXPECT_EQ(placesIn(*box, 300, children),
            (std::vector<Box>{{200, 0, 100, 20}, {42, 0, 150, 20}, {180, 26, 120, 20}}));
}

TEST(WrapBoxTest, RemovingAChildFreesItsPlace) {
  Gtk::Window window;
  auto* box = Gtk::make_managed<WrapBox>(8, 6);
  auto* first = block(100, 20);
  auto* second = block(150, 20);
  box->append(*first);
  box->append(*second);
  window.add(*box);
  window.show_all();
  box->remove(*first);
  EXPECT_EQ(placesIn(*box, 300, {second}), (std::vector<Box>{{0, 0, 150, 20}}));
  EXPECT_EQ(box->get_children().size(), 1u);
}

}  // namespace
}  // namespace quillet
