/*
 * Exercises the widget kit against a live GTK display: real windows are shown, laid out, clicked
 * and painted, and the results are read back from allocations, adjustments and pixels. GTK does
 * its layout and drawing in the main loop, so tests on shown windows wait for a frame, or poll a
 * condition, before they read sizes or send events; rules that are plain arithmetic are called
 * directly. The dialog reveal tests share a fixture that builds a dialog too tall for its window
 * and records, paint by paint, what the user would have seen. Tests of deferred work, such as
 * dialog answers and dropped widgets, drain the loop before their last check, so that a late extra
 * effect is caught too.
 */
#include <gtest/gtest.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "kit/ui_kit.hpp"
#include "l10n/l10n.hpp"
#include "shell/back_nav.hpp"
#include "support/text_scale.hpp"
#include "support/ui_test_util.hpp"
#include "theme/theme.hpp"
#include "theme/ui_theme.hpp"

namespace quillet {
namespace {

// Every row is activated twice, once by a synthetic pointer click and once through activateRow(),
// so both paths must respect the enabled flag and cope with a missing handler.
TEST(ListRowTest, TapsOnlyWhenEnabled) {
  struct Case {
    bool enabled;
    bool withTap;
    int expected;
  };
  for (Case c : {Case{true, true, 1}, Case{false, true, 0}, Case{true, false, 0}}) {
    int taps = 0;
    ListRow::Options options;
    options.title = "Row";
    options.subtitle = "Subtitle";
    options.enabled = c.enabled;
    if (c.withTap) options.onTap = [&] { ++taps; };
    Gtk::Window window;
    auto* row = Gtk::make_managed<ListRow>(std::move(options));
    window.add(*row);
    window.show_all();
    // The row has a GdkWindow to send the click to only once it is realized.
    ASSERT_TRUE(test::waitForFrame(window));
    test::sendClick(row->get_window()->gobj(), 1, 5, 5);
    row->activateRow();
    // Two activations per row: an enabled row with a handler counts 2, the other cases 0. Focus
    // follows the same rule, so a row that does nothing is no stop for the keyboard.
    EXPECT_EQ(taps, 2 * c.expected) << "enabled " << c.enabled << " tap " << c.withTap;
    EXPECT_EQ(row->get_can_focus(), c.expected == 1);
    // A row is at least 72 high.
    EXPECT_GE(row->get_allocated_height(), 72);
  }
}

// Two independent thresholds are checked from both sides: the gutter goes from 16 to 24 at a width
// of 600, and the wide flag turns on at 512.
TEST(PageBodyTest, GutterAndWideFlagFollowTheWidth) {
  std::vector<bool> builtWith;
  PageBody body(
      [&](bool wide) {
        builtWith.push_back(wide);
        return std::vector<Gtk::Widget*>{Gtk::make_managed<Gtk::Label>("child")};
      },
      720);
  struct Case {
    int width, gutter;
    bool wide;
  };
  // The order of the cases matters, because they all go through one body and builtWith records its
  // changes. After the first narrow build, 599 turns the flag on, 600 keeps it, 511 turns it off,
  // 512 turns it on again and 1400 keeps it: four builds in all.
  for (Case c : {Case{599, 16, true}, Case{600, 24, true}, Case{511, 16, false},
                 Case{512, 16, true}, Case{1400, 24, true}}) {
    body.layoutFor(c.width);
    EXPECT_EQ(body.gutter(), c.gutter) << c.width;
    EXPECT_EQ(body.wide(), c.wide) << c.width;
  }
  // Built once at first, then again only when the wide flag changed.
  EXPECT_EQ(builtWith, (std::vector<bool>{false, true, false, true}));
}

TEST(PageBodyTest, TheColumnIsCappedAndCentred) {
  Gtk::Window window;
  // Set by the builder, which may run again when the wide flag changes. The lambda below captures
  // the pointer by reference, so each poll looks at the newest label and not at one that was
  // replaced.
  Gtk::Label* child = nullptr;
  auto* body = Gtk::make_managed<PageBody>(
      [&](bool) {
        child = Gtk::make_managed<Gtk::Label>("child");
        return std::vector<Gtk::Widget*>{child};
      },
      720);
  window.add(*body);
  window.set_default_size(1200, 400);
  window.show_all();
  ASSERT_NE(child, nullptr);
  EXPECT_TRUE(test::waitFor([&] { return child->get_allocated_width() == 720; }))
      << child->get_allocated_width();
  auto a = child->get_allocation();
  // The 720 wide column in a 1200 wide window leaves 240 on either side, so its centre is at 240 +
  // 360 = 600. The tolerance of 2 allows for rounding.
  EXPECT_NEAR(a.get_x() + a.get_width() / 2.0, 600, 2);
}

TEST(FillOrScrollTest, TheFillingPartIsAtLeast320) {
  // The height left over is the total less the top part, but not below 320: 800 - 200 gives 600,
  // while 300 - 200 = 100 and 200 - 400 = -200 both give 320.
  EXPECT_EQ(FillOrScroll::fillHeight(800, 200), 600);
  EXPECT_EQ(FillOrScroll::fillHeight(300, 200), 320);
  EXPECT_EQ(FillOrScroll::fillHeight(200, 400), 320);

  Gtk::Window window;
  auto* top = Gtk::make_managed<Gtk::Label>("top");
  top->set_size_request(-1, 100);
  auto* fill = Gtk::make_managed<Gtk::Label>("fill");
  window.add(*Gtk::make_managed<FillOrScroll>(*top, *fill));
  window.set_default_size(400, 700);
  window.show_all();
  EXPECT_TRUE(test::waitFor([&] { return fill->get_allocated_height() == 600; }))
      << fill->get_allocated_height() << " in " << window.get_allocated_height();
  // The height is also set as the widget's size request, not just handed out as an allocation: 700
  // less the top's 100.
  int w = 0, h = 0;
  fill->get_size_request(w, h);
  EXPECT_EQ(h, 600);
}

TEST(SectionHeadingTest, UpperCasedWithTheRightSpaceAbove) {
  // The sharp s becomes two letters, which needs Unicode case mapping of the whole string; a
  // conversion character by character could not lengthen the text.
  SectionHeading first("Straße", true, true, 16);
  EXPECT_EQ(first.get_text(), "STRASSE");
  EXPECT_EQ(first.get_margin_top(), 0);
  EXPECT_EQ(first.get_margin_start(), 16);
  // With the first flag off there is space above the heading, and the second flag chooses between
  // 24 and 32. In the case above, with both flags on, there is none.
  EXPECT_EQ(SectionHeading("a", false, true, 0).get_margin_top(), 24);
  EXPECT_EQ(SectionHeading("a", false, false, 0).get_margin_top(), 32);
}

TEST(WidthsTest, DialogInsetAndGutter) {
  // Insets and gutter switch at the same width: 599 still counts as narrow, 600 no longer does.
  EXPECT_EQ(Widths::dialogInset(599).left, 16);
  EXPECT_EQ(Widths::dialogInset(600).left, 40);
  EXPECT_EQ(Widths::dialogInset(600).top, 24);
  EXPECT_EQ(Widths::gutter(599), 16);
  EXPECT_EQ(Widths::gutter(600), 24);
}

TEST(GlyphTest, IconsLoadAtTheirSizeAndColour) {
  auto pixbuf = glyphPixbuf(icons::playArrow, 34, Gdk::RGBA("#FF0000"));
  ASSERT_TRUE(pixbuf);
  EXPECT_EQ(pixbuf->get_width(), 34);
  EXPECT_EQ(pixbuf->get_height(), 34);
  // Some pixel is painted, and every painted pixel is red.
  bool painted = false;
  const guint8* pixels = pixbuf->get_pixels();
  for (int y = 0; y < 34; ++y) {
    for (int x = 0; x < 34; ++x) {
      // Rows may be padded, so the row offset comes from the rowstride and not from width times
      // channels.
      const guint8* p = pixels + y * pixbuf->get_rowstride() + x * pixbuf->get_n_channels();
      // Antialiased edge pixels are mostly transparent, so only nearly opaque ones are judged. The
      // alpha check comes first because p[3] belongs to this pixel only when there is a fourth
      // channel.
      if (pixbuf->get_has_alpha() && p[3] > 200) {
        painted = true;
        EXPECT_GT(p[0], 200);
        EXPECT_LT(p[1], 40);
      }
    }
  }
  EXPECT_TRUE(painted);
  // An unknown name gives an empty pointer, not an exception, so callers have to test the result.
  EXPECT_FALSE(glyphPixbuf("no_such_icon", 24, Gdk::RGBA("#000000")));

  // Every vendored icon draws something, and only part of its square.
  for (auto icon : {icons::arrowBack, icons::chevronRight, icons::close, icons::die,
                    icons::favorite, icons::person, icons::playArrow, icons::translate}) {
    auto image = glyphPixbuf(icon, 24, Gdk::RGBA("#000000"));
    ASSERT_TRUE(image) << icon;
    int opaque = 0;
    for (int y = 0; y < 24; ++y) {
      for (int x = 0; x < 24; ++x) {
        // Four bytes per pixel with alpha last; the comparison adds 1 for each pixel that is more
        // than half opaque.
        opaque += image->get_pixels()[y * image->get_rowstride() + x * 4 + 3] > 128;
      }
    }
    EXPECT_GT(opaque, 10) << icon;
    // The limit is 432 of 576 pixels. An icon drawn as a solid square would count 576 and fail
    // here.
    EXPECT_LT(opaque, 24 * 24 * 3 / 4) << icon;
  }
}

TEST(OneLineTest, ScalesDownButNeverUp) {
  Gtk::Window window;
  auto* box = Gtk::make_managed<Gtk::Box>();
  auto* line = Gtk::make_managed<OneLine>("A rather long line of text for a narrow place");
  box->pack_start(*line, true, true);
  window.add(*box);
  window.show_all();
  ASSERT_TRUE(test::waitForFrame(window));
  int minimum = 0, natural = 0;
  line->get_preferred_width(minimum, natural);
  // The allocations are given by hand, since the box would never offer a chosen fraction of the
  // natural width. Twice the natural width must leave the scale at 1.
  Gtk::Allocation wide(0, 0, natural * 2, 30);
  line->size_allocate(wide);
  EXPECT_DOUBLE_EQ(line->scale(), 1.0);
  Gtk::Allocation narrow(0, 0, natural / 2, 30);
  line->size_allocate(narrow);
  // Half the room gives about half the scale; the tolerance covers the integer division and the
  // rounding of text measurements.
  EXPECT_NEAR(line->scale(), 0.5, 0.02);
}

TEST(ButtonLabelTest, HidesOnlyWhenAskedAndTooWide) {
  Gtk::Window window;
  auto* box = Gtk::make_managed<Gtk::Box>();
  auto* hiding = Gtk::make_managed<ButtonLabel>("Report a translation problem", true);
  auto* shrinking = Gtk::make_managed<ButtonLabel>("Report a translation problem", false);
  box->pack_start(*hiding);
  box->pack_start(*shrinking);
  window.add(*box);
  window.show_all();
  ASSERT_TRUE(test::waitForFrame(window));
  int minimum = 0, natural = 0;
  // Both labels hold the same text, so one measurement serves for both.
  shrinking->get_preferred_width(minimum, natural);
  Gtk::Allocation narrow(0, 0, natural / 3, 30);
  hiding->size_allocate(narrow);
  shrinking->size_allocate(narrow);
  EXPECT_FALSE(hiding->shown());
  EXPECT_TRUE(shrinking->shown());
  // A third of the natural width needs a scale of about 0.33, so this label shrinks where the
  // other one hides.
  EXPECT_LT(shrinking->scale(), 0.5);
  Gtk::Allocation roomy(0, 0, natural + 10, 30);
  // Hiding is decided anew at each allocation: the label comes back at full scale once there is
  // room.
  hiding->size_allocate(roomy);
  EXPECT_TRUE(hiding->shown());
  EXPECT_DOUBLE_EQ(hiding->scale(), 1.0);
}

TEST(ConfirmDialogTest, AnswersTrueOnConfirmAndFalseOtherwise) {
  Gtk::Window parent;
  parent.set_default_size(800, 600);
  parent.show();
  ASSERT_TRUE(test::waitForFrame(parent));
  std::vector<bool> answers;
  // ask() returns the open dialog at once, and the answer arrives later through the callback,
  // which is why each click is followed by a wait.
  auto& confirm =
      ConfirmDialog::ask(parent, {"close", "Delete?", "Really delete it?", "Delete", {}},
                         [&](bool yes) { answers.push_back(yes); });
  // Without a cancel label the translated "Cancel" is shown.
  EXPECT_EQ(confirm.cancelButton().get_label(), "Cancel");
  confirm.confirmButton().clicked();
  ASSERT_TRUE(test::waitFor([&] { return answers.size() == 1; }));
  auto& cancel = ConfirmDialog::ask(parent, {"close", "Leave?", "Body", "Leave", "Stay"},
                                    [&](bool yes) { answers.push_back(yes); });
  EXPECT_EQ(cancel.cancelButton().get_label(), "Stay");
  cancel.cancelButton().clicked();
  ASSERT_TRUE(test::waitFor([&] { return answers.size() == 2; }));
  // Closed from inside (a late close), then once more: answered once.
  auto& closed = ConfirmDialog::ask(parent, {"close", "T", "B", "OK", {}},
                                    [&](bool yes) { answers.push_back(yes); });
  auto* body = closed.get_content_area();
  closeOwnRoute(*body);
  closeOwnRoute(*body);
  // The wait accepts more than three answers and the loop is drained afterwards, so a second
  // answer from the repeated close would show up in the comparison below.
  ASSERT_TRUE(test::waitFor([&] { return answers.size() >= 3; }));
  test::drain();
  EXPECT_EQ(answers, (std::vector<bool>{true, false, false}));
}

// Over a narrow window, at standard and at twice the text size, short and long messages and
// button texts: the dialogs stay inside the window's width, their buttons uncut.
TEST(KitDialogWidthTest, DialogsFitANarrowWindow) {
  for (double factor : {1.0, 2.0}) {
    test::TextScale scale(factor);
    Gtk::Window parent;
    parent.set_default_size(400, 800);
    parent.set_resizable(false);
    parent.show();
    ASSERT_TRUE(test::waitForFrame(parent));
    for (const char* message :
         {"Rätsel werden hinzugefügt…",
          "Kreuzworträtselsammlungsarchivdateien werden gerade hinzugefügt, bitte warten"}) {
      SCOPED_TRACE(std::to_string(factor) + "x: " + message);
      ProgressDialog progress(parent, message);
      progress.show();
      ASSERT_TRUE(test::waitForFrame(progress));
      EXPECT_LE(progress.get_allocated_width(), 400);
      // Its buttons too, with short or long texts: they stand inside the dialog, and each
      // label has the room it needs at the width it has.
      for (const char* action : {"Hinzufügen", message}) {
        // The message serves as title and body and, in the second pass of the inner loop, as the
        // confirm button's text too, which makes the long one strain every part of the dialog.
        ConfirmDialog confirm(parent, {"close", message, message, action, "Abbrechen"});
        confirm.show();
        ASSERT_TRUE(test::waitForFrame(confirm));
        EXPECT_LE(confirm.get_allocated_width(), 400) << action;
        for (Gtk::Button* button : {&confirm.cancelButton(), &confirm.confirmButton()}) {
          int x = 0, y = 0;
          // Allocations are not relative to the dialog, so the button's origin is translated into
          // the dialog's coordinates before it is compared with the dialog's width.
          ASSERT_TRUE(button->translate_coordinates(confirm, 0, 0, x, y));
          EXPECT_GE(x, 0);
          EXPECT_LE(x + button->get_allocated_width(), confirm.get_allocated_width());
          auto* label = dynamic_cast<Gtk::Label*>(button->get_child());
          ASSERT_NE(label, nullptr);
          int minimum = 0, natural = 0;
          label->get_preferred_width(minimum, natural);
          EXPECT_GE(label->get_allocated_width(), minimum) << label->get_text();
          // A wrapping label gets taller as it gets narrower, so the height it needs is asked for
          // at the width it really has. `minimum` held the least width above and holds the least
          // height from here on.
          label->get_preferred_height_for_width(label->get_allocated_width(), minimum, natural);
          EXPECT_GE(label->get_allocated_height(), minimum) << label->get_text();
        }
      }
    }
  }
}

// A dialog over a narrow window whose content is taller than its room, with a hidden,
// wrapping error line at its end. Each paint of the content notes whether the line was
// whole in view then.
class KitDialogRevealTest : public ::testing::Test {
 protected:
  // Builds the dialog without showing it, because the tests differ in whether the line is revealed
  // before or after that. A fatal failure in here keeps the test body from running.
  void SetUp() override {
    parent.set_default_size(400, 800);
    parent.show();
    ASSERT_TRUE(test::waitForFrame(parent));
    dialog = std::make_unique<KitDialog>(parent,
                                         KitDialog::Options{"lock", "A dialog with much to say"});
    for (int i = 0; i < 30; ++i) {
      dialog->content().pack_start(*Gtk::make_managed<Gtk::Label>("Line " + std::to_string(i)),
                                   false, false);
    }
    error = Gtk::make_managed<Gtk::Label>("That did not work.");
    error->set_line_wrap(true);
    dialog->content().pack_start(*error, false, false);
    dialog->content().show_all();
    // This has to follow show_all(), which would make the line visible again.
    error->hide();
    // The content box cannot scroll by itself, so a viewport stands between it and the scrolled
    // window: hence two steps up.
    scroller = dynamic_cast<Gtk::ScrolledWindow*>(dialog->content().get_parent()->get_parent());
    ASSERT_NE(scroller, nullptr);
    adjustment = scroller->get_vadjustment();
    // Connected to run before the default draw handler, so it notes the scroll position with which
    // the frame is about to be painted. Returning false lets the painting go on.
    scroller->signal_draw().connect(
        [this](const Cairo::RefPtr<Cairo::Context>&) {
          if (error->get_visible()) painted.push_back(inView());
          return false;
        },
        false);
  }

  bool inView() const {
    int x = 0, y = 0;
    if (!error->translate_coordinates(dialog->content(), 0, 0, x, y)) return false;
    return error->get_allocated_height() > 1 && y >= adjustment->get_value() &&
           y + error->get_allocated_height() <=
               adjustment->get_value() + adjustment->get_page_size() + 0.5;
  }

  // The line was painted, and whole in view each time: never cut first and scrolled after.
  void expectNeverPaintedCut() {
    ASSERT_TRUE(test::waitForFrame(*dialog));
    // Without any recorded paint the count below would be 0 and would prove nothing.
    EXPECT_FALSE(painted.empty());
    EXPECT_EQ(std::count(painted.begin(), painted.end(), false), 0)
        << "of " << painted.size() << " paints";
  }

  // Declared before the dialog, so that it is destroyed after the dialog that was opened over it.
  Gtk::Window parent;
  std::unique_ptr<KitDialog> dialog;
  // Borrowed, like the scroller: both belong to the dialog's widget tree and are valid only as
  // long as the dialog is.
  Gtk::Label* error = nullptr;
  Gtk::ScrolledWindow* scroller = nullptr;
  Glib::RefPtr<Gtk::Adjustment> adjustment;
  std::vector<bool> painted;
};

// An error line that appears at the content's end is scrolled into view, and kept there
// when the line grows.
TEST_F(KitDialogRevealTest, AnErrorLineBelowTheVisiblePartIsScrolledIntoView) {
  dialog->show();
  ASSERT_TRUE(test::waitForFrame(*dialog));
  ASSERT_GT(adjustment->get_upper(), adjustment->get_page_size());  // it does scroll
  // The content starts at the top, so the line at its end is out of view until something scrolls.
  EXPECT_EQ(adjustment->get_value(), 0);

  error->show();
  dialog->reveal(*error);
  EXPECT_TRUE(test::waitFor([&] { return inView(); }));
  // There is no second reveal() here: the longer text must be followed on the strength of the
  // first call.
  error->set_text(
      "That did not work, and here is a much longer account of why, which takes "
      "several lines in a dialog this narrow and so grows the content again.");
  EXPECT_TRUE(test::waitFor([&] { return inView(); }));
  expectNeverPaintedCut();
}

// A line revealed before the dialog is on screen is in view from its first paint.
TEST_F(KitDialogRevealTest, ALineRevealedBeforeTheDialogShowsIsInViewFromTheStart) {
  // Nothing has been laid out yet, so there is no position to scroll to; the request has to last
  // until the first layout.
  error->show();
  dialog->reveal(*error);
  dialog->show();
  ASSERT_TRUE(test::waitForFrame(*dialog));
  EXPECT_TRUE(inView());
  expectNeverPaintedCut();
}

// Once revealed, the content stays where the user scrolls it while a layout moves nothing;
// revealing the line again brings it back.
TEST_F(KitDialogRevealTest, TheUsersScrollIsKeptUntilTheLineIsRevealedAgain) {
  dialog->show();
  ASSERT_TRUE(test::waitForFrame(*dialog));
  error->show();
  dialog->reveal(*error);
  ASSERT_TRUE(test::waitFor([&] { return inView(); }));

  // Stands in for the user scrolling back to the top. The forced layout that follows changes no
  // sizes, unlike the growing text in the first reveal test, so it must not pull the line back
  // into view.
  adjustment->set_value(0);
  dialog->content().queue_resize();
  ASSERT_TRUE(test::waitForFrame(*dialog));
  EXPECT_EQ(adjustment->get_value(), 0);
  EXPECT_FALSE(inView());

  dialog->reveal(*error);
  EXPECT_TRUE(test::waitFor([&] { return inView(); }));
}

TEST(QuilletAppBarTest, ShowsBackOnlyAboveTheFirstPage) {
  Gtk::Window window;
  auto* navigator = Gtk::make_managed<Navigator>();
  window.add(*navigator);
  auto* firstBar = Gtk::make_managed<QuilletAppBar>("First");
  navigator->push(*firstBar);
  auto* secondBar = Gtk::make_managed<QuilletAppBar>("Second");
  auto route = navigator->push(*secondBar);
  window.show_all();
  ASSERT_TRUE(test::waitForFrame(window));
  EXPECT_FALSE(firstBar->backButton().get_visible());
  EXPECT_TRUE(secondBar->backButton().get_visible());
  EXPECT_GE(secondBar->get_allocated_height(), 56);
  secondBar->backButton().clicked();
  // The page is popped within the click itself, so no wait is needed; the route handle still tells
  // its state afterwards.
  EXPECT_FALSE(route->isActive());
  EXPECT_EQ(navigator->depth(), 1u);
}

TEST(QuilletAppBarTest, TheBackButtonShowsKeyboardFocusClearly) {
  // The focus ring is drawn by the theme, so the theme has to be in place before the button is
  // painted.
  applyTheme(false, AppScheme::standard());
  Gtk::Window window;
  auto* navigator = Gtk::make_managed<Navigator>();
  window.add(*navigator);
  navigator->push(*Gtk::make_managed<QuilletAppBar>("First"));
  auto* bar = Gtk::make_managed<QuilletAppBar>("Second");
  navigator->push(*bar);
  window.show_all();
  Gtk::Button& back = bar->backButton();
  ASSERT_TRUE(test::waitFor([&] { return back.get_allocated_width() > 1; }));
  test::focusWindow(window);
  back.grab_focus();
  ASSERT_TRUE(back.has_focus());
  // Paints just the button into a transparent image of its own size. The focus stays where it is
  // and only its visibility is switched, so the two images differ by the focus drawing alone.
  auto drawn = [&](bool focusVisible) {
    window.set_focus_visible(focusVisible);
    auto image = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, back.get_allocated_width(),
                                             back.get_allocated_height());
    gtk_widget_draw(GTK_WIDGET(back.gobj()), Cairo::Context::create(image)->cobj());
    image->flush();
    return image;
  };
  auto plain = drawn(false), focused = drawn(true);
  // The ring: enough pixels that turn from the bar's clear background to near white.
  int ring = 0;
  for (int y = 0; y < plain->get_height(); ++y) {
    for (int x = 0; x < plain->get_width(); ++x) {
      // ARGB32 keeps alpha in the highest byte of each 32-bit pixel, which is offset 3 on a
      // little-endian machine.
      int at = y * plain->get_stride() + x * 4 + 3;  // alpha
      if (focused->get_data()[at] - plain->get_data()[at] >= 180) ++ring;
    }
  }
  EXPECT_GE(ring, 100);
  EXPECT_EQ(back.get_tooltip_text(), L10n::current().recoveryKeyBack());
}

TEST(StatusCardTest, ShowsTitleAndBody) {
  StatusCard card({std::nullopt, true, "Loading", std::string("Please wait"), false});
  std::vector<std::string> texts;
  // Walks the widget tree depth first and gathers label texts in order. It is a std::function
  // because the lambda has to call itself. The exact comparison below also fails on any additional
  // label.
  std::function<void(Gtk::Widget&)> collect = [&](Gtk::Widget& w) {
    if (auto* label = dynamic_cast<Gtk::Label*>(&w)) texts.push_back(label->get_text());
    if (auto* container = dynamic_cast<Gtk::Container*>(&w)) {
      for (auto* child : container->get_children()) collect(*child);
    }
  };
  collect(card);
  EXPECT_EQ(texts, (std::vector<std::string>{"Loading", "Please wait"}));
}

// A dropped child is gone with its handlers once the event is over: the toolkit's own
// remove() would keep it alive. One placed again before then stays, and one that drops
// itself from its own click handler is deleted after the handler.
TEST(DropChildTest, DroppedChildrenAreDeletedUnlessPlacedAgain) {
  // Counts its own destruction through a reference. The counter is declared before the window and
  // the boxes, so it outlives the widgets that write to it.
  struct Counted : Gtk::Button {
    explicit Counted(int& gone) : gone_(gone) {}
    ~Counted() override { ++gone_; }
    int& gone_;
  };
  int gone = 0;
  Gtk::Window window;
  Gtk::Box box(Gtk::ORIENTATION_VERTICAL, 0), other(Gtk::ORIENTATION_VERTICAL, 0);
  box.pack_start(other, false, false);
  window.add(box);
  auto* a = Gtk::make_managed<Counted>(gone);
  auto* b = Gtk::make_managed<Counted>(gone);
  auto* kept = Gtk::make_managed<Counted>(gone);
  auto* self = Gtk::make_managed<Counted>(gone);
  for (Counted* c : {a, b, kept, self}) box.pack_start(*c, false, false);
  self->signal_clicked().connect([&] { dropChild(box, *self); });
  window.show_all();
  ASSERT_TRUE(test::waitForFrame(window));

  dropChild(box, *a);
  dropChild(box, *kept);
  // Placed in another parent before the deferred deletion has run, so this one must survive it.
  other.pack_start(*kept, false, false);
  // clicked() runs the handler at once, so the button is dropped while its own signal is still
  // being emitted.
  self->clicked();
  EXPECT_EQ(gone, 0);  // nothing is deleted while the event runs
  test::drain();
  EXPECT_EQ(gone, 2);  // a and self
  EXPECT_EQ(kept->get_parent(), &other);

  dropChildren(box);  // b, and `other` with `kept` inside
  test::drain();
  EXPECT_EQ(gone, 3);
  EXPECT_TRUE(box.get_children().empty());
  // `other` is not managed: taken out, not deleted, and `kept` is still in it.
  EXPECT_EQ(kept->get_parent(), &other);
  // No drop was pending for this one, so it is deleted by hand, which brings the count from 3 to
  // 4.
  delete kept;
  EXPECT_EQ(gone, 4);
}

}  // namespace
}  // namespace quillet
