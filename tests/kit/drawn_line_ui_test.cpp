// A line drawn in place: it asks for the sizes a label with the same settings asks for, a
// new text of the same size is drawn without laying out the window, and one that needs
// another size lays it out.
#include "kit/drawn_line.hpp"

#include <cairomm/context.h>
#include <cairomm/surface.h>
#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include <functional>
#include <string>
#include <vector>

#include "support/ui_test_util.hpp"

namespace quillet {
namespace {

using test::waitFor;

// The widget as drawn, its pixels row by row.
std::vector<std::uint32_t> pixelsOf(Gtk::Widget& widget) {
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, widget.get_allocated_width(),
                                             widget.get_allocated_height());
  auto cr = Cairo::Context::create(surface);
  gtk_widget_draw(widget.gobj(), cr->cobj());
  surface->flush();
  std::vector<std::uint32_t> out;
  const unsigned char* data = surface->get_data();
  for (int y = 0; y < surface->get_height(); ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * surface->get_stride());
    out.insert(out.end(), row, row + surface->get_width());
  }
  return out;
}

// The sizes a label asks for with each setting, for texts with and without markup, short
// and long, are the line's: a screen that shows a line where it showed a label keeps its
// layout.
TEST(DrawnLineTest, AsksForTheSizesOfALabelWithTheSameSettings) {
  struct Case {
    const char* what;
    DrawnLine::Width width;
    std::function<void(Gtk::Label&)> settings;
  };
  const std::vector<Case> cases = {
      {"whole", DrawnLine::Width::whole, [](Gtk::Label&) {}},
      {"cut", DrawnLine::Width::cut, [](Gtk::Label& l) { l.set_ellipsize(Pango::ELLIPSIZE_END); }},
      {"narrow", DrawnLine::Width::narrow,
       [](Gtk::Label& l) {
         l.set_ellipsize(Pango::ELLIPSIZE_END);
         l.set_max_width_chars(1);
       }},
  };
  const std::vector<std::string> texts = {
      "0:07", "12:45:03", "<span weight=\"800\">12D</span>  Home, for a house", "W", ""};
  for (const Case& c : cases) {
    for (const std::string& markup : texts) {
      Gtk::Window window;
      auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
      auto* line = Gtk::make_managed<DrawnLine>(c.width);
      auto* label = Gtk::make_managed<Gtk::Label>();
      c.settings(*label);
      line->setMarkup(markup);
      label->set_markup(markup);
      box->pack_start(*line, false, false);
      box->pack_start(*label, false, false);
      window.add(*box);
      window.show_all();
      int lineMin = 0, lineNat = 0, labelMin = 0, labelNat = 0;
      line->get_preferred_width(lineMin, lineNat);
      label->get_preferred_width(labelMin, labelNat);
      EXPECT_EQ(lineMin, labelMin) << c.what << " " << markup;
      EXPECT_EQ(lineNat, labelNat) << c.what << " " << markup;
      line->get_preferred_height(lineMin, lineNat);
      label->get_preferred_height(labelMin, labelNat);
      EXPECT_EQ(lineNat, labelNat) << c.what << " " << markup;
      EXPECT_EQ(line->text(), std::string(label->get_text())) << c.what << " " << markup;
    }
  }
}

// A running clock's seconds and a line under a clue that changes with every step: drawn
// again where they are; a text that needs more room lays the window out.
TEST(DrawnLineTest, ANewTextOfTheSameSizeIsDrawnWithoutLayingOutTheWindow) {
  Gtk::Window window;
  window.set_default_size(300, 100);
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  auto* clock = Gtk::make_managed<DrawnLine>(DrawnLine::Width::whole);
  clock->setFeatures("tnum");
  clock->set_halign(Gtk::ALIGN_START);
  auto* crossing = Gtk::make_managed<DrawnLine>(DrawnLine::Width::narrow, 0.0F);
  box->pack_start(*clock, false, false);
  box->pack_start(*crossing, false, false);
  window.add(*box);
  clock->setText("0:09");
  crossing->setMarkup("<b>1D</b>  First");
  window.show_all();
  ASSERT_TRUE(test::waitForFrame(window));
  int layouts = 0;
  sigc::connection counting =
      box->signal_size_allocate().connect([&](Gtk::Allocation&) { ++layouts; });

  struct Step {
    DrawnLine* line;
    std::string markup;
    std::string text;
    bool laidOut;
    bool drawnAnew;  // whether its pixels change
  };
  const std::vector<Step> steps = {
      {clock, "0:10", "0:10", false, true},
      {clock, "0:11", "0:11", false, true},
      {clock, "0:11", "0:11", false, false},
      // Another figure more: the line asks for more width.
      {clock, "10:11", "10:11", true, true},
      {crossing, "<b>2D</b>  Second &amp; third", "2D  Second & third", false, true},
      {crossing, "<b>3D</b>  " + std::string(200, 'x'), "3D  " + std::string(200, 'x'), false,
       true},
  };
  for (const Step& s : steps) {
    const std::vector<std::uint32_t> before = pixelsOf(*s.line);
    const int width = s.line->get_allocated_width();
    layouts = 0;
    s.line->setMarkup(s.markup);
    ASSERT_TRUE(test::waitForFrame(window));
    EXPECT_EQ(s.line->text(), s.text);
    EXPECT_EQ(layouts > 0, s.laidOut) << s.markup;
    if (s.laidOut) {
      EXPECT_GT(s.line->get_allocated_width(), width) << s.markup;
    } else {
      EXPECT_EQ(s.line->get_allocated_width(), width) << s.markup;
    }
    EXPECT_EQ(pixelsOf(*s.line) != before, s.drawnAnew) << s.markup;
  }
  // The long line is cut at the width it has.
  EXPECT_TRUE(crossing->cut());
  EXPECT_LE(crossing->get_allocated_width(), 300);
  counting.disconnect();
}

}  // namespace
}  // namespace quillet
