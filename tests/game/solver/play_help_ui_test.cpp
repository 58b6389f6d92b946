// The how-to-play dialog: it opens at its top, keeps inside its window's width, and its
// last line stays clear of the buttons, in every language and text size.
#include <gtest/gtest.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/button.h>
#include <gtkmm/dialog.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/settings.h>
#include <gtkmm/window.h>

#include "game/solver/play_help.hpp"
#include "l10n/l10n.hpp"
#include "support/ui_test_util.hpp"
#include "theme/theme.hpp"
#include "theme/ui_theme.hpp"

namespace quillet {
namespace {

using test::waitFor;

// Searches depth first, starting with the root itself, and returns the first match or nullptr. The
// widget still belongs to its tree, so the pointer must not outlive it.
template <typename W>
W* findIn(Gtk::Widget& root) {
  if (auto* w = dynamic_cast<W*>(&root)) return w;
  if (auto* c = dynamic_cast<Gtk::Container*>(&root)) {
    for (Gtk::Widget* child : c->get_children()) {
      if (auto* w = findIn<W>(*child)) return w;
    }
  }
  return nullptr;
}

struct PlayHelpTest : ::testing::Test {
  // Read as the fixture is built, before a test changes it. The text size, language and theme are
  // shared by the whole process, so TearDown puts them back even when an ASSERT ends the test
  // early.
  int dpi = Gtk::Settings::get_default()->property_gtk_xft_dpi().get_value();
  void TearDown() override {
    Gtk::Settings::get_default()->property_gtk_xft_dpi() = dpi;
    L10n::setCurrent(L10n::resolve("en_US"));
    applyTheme(false, AppScheme::standard());
  }
};

TEST_F(PlayHelpTest, FitsItsWindowOpensAtItsTopWithItsLastLineClearOfTheButtons) {
  struct Case {
    const char* language;
    double textScale;
    int width;
  };
  for (const Case& c :
       {Case{"en_US", 1, 1000}, Case{"de", 1, 420}, Case{"de", 2, 420}, Case{"de", 2, 1000},
        Case{"en_US", 2, 420}, Case{"en_US", 2, 400}, Case{"de", 2, 400}}) {
    SCOPED_TRACE(std::string(c.language) + " " + std::to_string(c.textScale) + " " +
                 std::to_string(c.width));
    // GTK takes this setting in 1024ths of a dot per inch: scale 2 gives 2 * 96 * 1024 = 196608.
    // Size, language and theme are set before the windows are built, so the dialog is laid out
    // with them from the start.
    Gtk::Settings::get_default()->property_gtk_xft_dpi() =
        static_cast<int>(c.textScale * 96 * 1024);
    L10n::setCurrent(L10n::resolve(c.language));
    applyTheme(false, AppScheme::standard());
    Gtk::Window parent;
    parent.set_default_size(c.width, 800);
    parent.show();
    ASSERT_TRUE(test::waitForFrame(parent));
    bool closed = false;
    showPlayHelp(
        parent, c.width < 720, true, [](bool) {}, [] {}, false, [&] { closed = true; });
    Gtk::Dialog* dialog = nullptr;
    // The dialog is found by its name among the open windows. Waiting until it is mapped also
    // ensures that it has the GDK window whose extents are read below.
    ASSERT_TRUE(waitFor([&] {
      for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
        if (w->get_name() == "how-to-play" && w->get_mapped())
          dialog = dynamic_cast<Gtk::Dialog*>(w);
      }
      return dialog != nullptr;
    }));
    ASSERT_TRUE(test::waitForFrame(*dialog));
    test::drain();
    // The dialog, frame and buttons included, stands inside its window's width.
    GdkRectangle frame{}, under{};
    // Both rectangles are in root window coordinates and include the window manager's frame, so
    // they can be compared directly.
    gdk_window_get_frame_extents(dialog->get_window()->gobj(), &frame);
    gdk_window_get_frame_extents(parent.get_window()->gobj(), &under);
    EXPECT_LE(frame.width, under.width);
    EXPECT_GE(frame.x, under.x);
    EXPECT_LE(frame.x + frame.width, under.x + under.width);
    for (int response : {Gtk::RESPONSE_OK, Gtk::RESPONSE_APPLY}) {
      Gtk::Widget* button = dialog->get_widget_for_response(response);
      ASSERT_NE(button, nullptr);
      int left = 0, top = 0;
      ASSERT_TRUE(button->translate_coordinates(*dialog, 0, 0, left, top));
      EXPECT_GE(left, 0);
      EXPECT_LE(left + button->get_allocated_width(), dialog->get_allocated_width());
      // A button's text is never cut: its label has the room it asks for at its width.
      auto* label = dynamic_cast<Gtk::Label*>(dynamic_cast<Gtk::Button&>(*button).get_child());
      ASSERT_NE(label, nullptr);
      int minimum = 0, natural = 0;
      label->get_preferred_width(minimum, natural);
      EXPECT_GE(label->get_allocated_width(), minimum) << "button " << response;
      // Wrapped text grows taller as it narrows, so the height is asked for at the width the label
      // really got. This call overwrites minimum, which held a width until now.
      label->get_preferred_height_for_width(label->get_allocated_width(), minimum, natural);
      EXPECT_GE(label->get_allocated_height(), minimum) << "button " << response;
    }
    auto* scroller = findIn<Gtk::ScrolledWindow>(*dialog);
    ASSERT_NE(scroller, nullptr);
    auto v = scroller->get_vadjustment();
    EXPECT_EQ(v->get_value(), 0) << "of " << v->get_upper() - v->get_page_size();

    // Scrolled to its end, the switch's hint lies inside the scroller, above the buttons.
    v->set_value(v->get_upper() - v->get_page_size());
    ASSERT_TRUE(test::waitForFrame(*dialog));
    auto* row = test::named<Gtk::Widget>(*dialog, "help-top-bar-switch");
    ASSERT_NE(row, nullptr);
    int x = 0, rowTop = 0, scrollerTop = 0, actionsTop = 0;
    // Positions are taken after the scrolled frame, since the row's place in the dialog moves with
    // the scrolling. All three tops are in the dialog's coordinates; x is only a slot the call has
    // to fill.
    ASSERT_TRUE(row->translate_coordinates(*dialog, 0, 0, x, rowTop));
    ASSERT_TRUE(scroller->translate_coordinates(*dialog, 0, 0, x, scrollerTop));
    Gtk::Widget* gotIt = dialog->get_widget_for_response(Gtk::RESPONSE_OK);
    ASSERT_NE(gotIt, nullptr);
    ASSERT_TRUE(gotIt->translate_coordinates(*dialog, 0, 0, x, actionsTop));
    const int rowBottom = rowTop + row->get_allocated_height();
    EXPECT_LE(rowBottom, scrollerTop + scroller->get_allocated_height());
    EXPECT_LE(scrollerTop + scroller->get_allocated_height(), actionsTop);
    dialog->response(Gtk::RESPONSE_OK);
    // The callback writes to closed by reference, and both closed and parent end with this pass,
    // so the dialog has to finish closing before the next case starts.
    ASSERT_TRUE(waitFor([&] { return closed; }));
  }
}

}  // namespace
}  // namespace quillet
