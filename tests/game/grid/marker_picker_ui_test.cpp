/*
 * Opens real GTK windows and checks the marker picker, the badge rows and the marker icon by
 * measured positions, clicks, keys and painted pixels. PickerTest::open comes first in each picker
 * test: it shows a window filled by a button, waits for its size, then puts the picker over it and
 * collects the answers in results. The fixture has to outlive the picker, because the answer
 * callback and the destroy notice both write into it, so TearDown waits for pickerGone. RowTest
 * shows one widget in a plain window, and the icon test draws into an image.
 */
#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>
#include <unistd.h>

#include <optional>
#include <vector>

#include "game/grid/marker_picker.hpp"
#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"
#include "support/ui_test_util.hpp"

namespace quillet {
namespace {

using test::waitFor;

// Walks depth first, the root before its descendants, so labels come out in child order.
std::vector<Gtk::Label*> labelsIn(Gtk::Widget& root) {
  std::vector<Gtk::Label*> out;
  if (auto* label = dynamic_cast<Gtk::Label*>(&root)) out.push_back(label);
  if (auto* c = dynamic_cast<Gtk::Container*>(&root)) {
    for (Gtk::Widget* child : c->get_children()) {
      for (Gtk::Label* l : labelsIn(*child)) out.push_back(l);
    }
  }
  return out;
}

// A window of its own away from the other tests' windows, with a button that counts the
// clicks that reach it.
struct PickerTest : ::testing::Test {
  // Engaged, before open, only by the tests that send real clicks, and released once the window is
  // hidden.
  std::optional<test::PointerTurn> turn;
  Gtk::Window window;
  Gtk::Button button{"under"};
  int buttonClicks = 0;
  // An empty optional means closed without a choice, while an empty vector means no answer yet.
  std::vector<std::optional<ClueMarker>> results;
  // Not owned: the picker destroys itself, so this must not be used once pickerGone is true.
  MarkerPicker* picker = nullptr;
  bool pickerGone = false;

  // The anchor is x, y, width and height relative to the window. A failed ASSERT returns from open
  // alone and may leave picker null, which TearDown allows for.
  void open(int width, int height, MarkerRect anchor, std::set<ClueMarker> current = {}) {
    window.set_default_size(width, height);
    // A 1000 by 700 window goes to x 910 and to y 10 for an odd process id or 490 for an even one.
    window.move(1920 - width - 10, getpid() % 2 ? 10 : 1200 - height - 10);
    button.signal_clicked().connect([this] { ++buttonClicks; });
    window.add(button);
    window.show_all();
    ASSERT_TRUE(test::waitForFrame(window));
    // The positions the tests expect hold only at exactly this size, so the picker is not placed
    // before it is reached.
    ASSERT_TRUE(waitFor([&] {
      return window.get_allocated_width() == width && window.get_allocated_height() == height;
    }));
    picker = &showMarkerPicker(window, anchor, std::move(current),
                               [this](std::optional<ClueMarker> m) { results.push_back(m); });
    // The notice takes a plain function pointer, so the lambda captures nothing and receives the
    // flag's address as its data.
    picker->add_destroy_notify_callback(&pickerGone, [](void* gone) {
      *static_cast<bool*>(gone) = true;
      return static_cast<void*>(nullptr);
    });
    ASSERT_TRUE(test::waitForFrame(*picker));
  }
  void TearDown() override {
    if (picker) {
      // A picker that is already fading out ignores a second finish, so only a destroyed one has
      // to be ruled out.
      if (!pickerGone) picker->finish(std::nullopt);
      // The picker goes away by itself once it has faded out.
      EXPECT_TRUE(waitFor([&] { return pickerGone; }));
    }
    window.hide();
    turn.reset();
  }
};

TEST_F(PickerTest, WideWindowShowsOneRowBelowTheAnchorWithTheCurrentMarkersSet) {
  open(1000, 700, {300, 100, 200, 40}, {ClueMarker::idea, ClueMarker::gotIt});
  EXPECT_EQ(picker->get_name(), "marker-picker");
  // Eight chips of 48 with 8 of padding at each end make 8 * 48 + 16 = 400 wide and 48 + 16 = 64
  // high.
  EXPECT_EQ(picker->panel().columns, 8);
  EXPECT_EQ(picker->panel().rows, 1);
  EXPECT_EQ(picker->get_allocated_width(), 400);
  EXPECT_EQ(picker->get_allocated_height(), 64);
  int px = 0, py = 0, wx = 0, wy = 0;
  // Both origins are screen coordinates, so their difference is the place within the window. The
  // anchor's middle is 300 + 100 = 400, less half the picker's width gives 200; its bottom is 140,
  // plus the gap gives 144.
  picker->get_window()->get_origin(px, py);
  window.get_window()->get_origin(wx, wy);
  EXPECT_EQ(px - wx, 200);  // centred on the anchor
  EXPECT_EQ(py - wy, 144);  // 4 below it
  for (ClueMarker m : clue_marker::all()) {
    MarkerChip& chip = picker->chip(m);
    EXPECT_EQ(chip.get_name(), "marker-" + std::string(clue_marker::name(m)));
    EXPECT_EQ(chip.selected(), m == ClueMarker::idea || m == ClueMarker::gotIt);
    EXPECT_EQ(chip.get_tooltip_text(), clue_marker::label(m, L10n::current()));
    EXPECT_EQ(chip.get_allocated_width(), 48);
    int x = 0, y = 0;
    chip.translate_coordinates(*picker, 0, 0, x, y);
    // The enumerator's value is the chip's column, so reordering ClueMarker moves the chips: value
    // 3 sits at 8 + 144 = 152.
    EXPECT_EQ(x, 8 + 48 * static_cast<int>(m));
    EXPECT_EQ(y, 8);
  }
  EXPECT_EQ(picker->chip(ClueMarker::idea).get_accessible()->get_description(), "selected");
}

TEST_F(PickerTest, NarrowWindowShowsTwoRowsAboveAnAnchorNearTheBottom) {
  open(400, 600, {100, 560, 200, 30});
  // One row would take all 400 pixels of this window, so the chips split into two rows of four: 4
  // * 48 + 16 = 208 by 2 * 48 + 16 = 112.
  EXPECT_EQ(picker->panel().columns, 4);
  EXPECT_EQ(picker->get_allocated_width(), 208);
  EXPECT_EQ(picker->get_allocated_height(), 112);
  int px = 0, py = 0, wx = 0, wy = 0;
  picker->get_window()->get_origin(px, py);
  window.get_window()->get_origin(wx, wy);
  // Below the anchor the picker would end at 560 + 30 + 4 + 112 = 706, past the window's 600, so
  // it goes above.
  EXPECT_EQ(py - wy, 560 - 4 - 112);
  EXPECT_EQ(px - wx, 96);
  int x = 0, y = 0;
  // This chip opens the second row, one chip height below the padding: 8 + 48 = 56.
  picker->chip(ClueMarker::niceOne).translate_coordinates(*picker, 0, 0, x, y);
  EXPECT_EQ(x, 8);
  EXPECT_EQ(y, 56);
}

TEST_F(PickerTest, ClickingASetChipReturnsItsMarker) {
  turn.emplace();
  open(1000, 700, {300, 100, 200, 40}, {ClueMarker::onIt});
  // The marker comes back even though it is already set, so what choosing it again means is left
  // to the callback.
  test::realClick(picker->chip(ClueMarker::onIt), 24, 24);
  ASSERT_TRUE(waitFor([&] { return !results.empty(); }));
  EXPECT_EQ(results, std::vector<std::optional<ClueMarker>>{ClueMarker::onIt});
  // It fades out and goes away by itself.
  EXPECT_TRUE(waitFor([&] { return pickerGone; }));
}

TEST_F(PickerTest, ClickingOutsideClosesWithNothingAndReachesNothingBelow) {
  turn.emplace();
  open(1000, 700, {300, 100, 200, 40});
  // Inside the window but clear of the picker, which covers x 200 to 600 and y 144 to 208.
  test::realClick(button, 900, 600);
  ASSERT_TRUE(waitFor([&] { return !results.empty(); }));
  EXPECT_EQ(results, std::vector<std::optional<ClueMarker>>{std::nullopt});
  EXPECT_EQ(buttonClicks, 0);
  // The picker has gone and the window takes clicks again.
  ASSERT_TRUE(waitFor([&] { return pickerGone; }));
  test::realClick(button, 900, 600);
  EXPECT_TRUE(waitFor([&] { return buttonClicks == 1; }));
  EXPECT_EQ(results.size(), 1u);
}

TEST_F(PickerTest, EscapeClosesWithNothing) {
  open(1000, 700, {0, 0, 0, 0});
  // Centring on an anchor at the origin would give x -200 and y 4, so the panel is pushed in to 16
  // from the left and 8 from the top.
  EXPECT_EQ(picker->panel().rect, (MarkerRect{16, 8, 400, 64}));
  test::sendKey(*picker, GDK_KEY_Escape);
  ASSERT_TRUE(waitFor([&] { return !results.empty(); }));
  EXPECT_EQ(results.front(), std::nullopt);
  // Closing again, while it fades out, does nothing more.
  if (!pickerGone) picker->finish(ClueMarker::stuck);
  EXPECT_TRUE(waitFor([&] { return pickerGone; }));
  EXPECT_EQ(results.size(), 1u);
}

// The rows are locals of the test bodies, so they are destroyed and leave the window before
// TearDown hides it.
struct RowTest : ::testing::Test {
  Gtk::Window window;
  void show(Gtk::Widget& w) {
    window.add(w);
    window.show_all();
    ASSERT_TRUE(test::waitForFrame(window));
  }
  void TearDown() override { window.hide(); }
};

TEST_F(RowTest, BadgesShowTheGlyphAndTheInitialInOrder) {
  std::vector<MarkerMark> marks = {{ClueMarker::stuck, "p1", "A"},
                                   {ClueMarker::gotIt, "p2", "?"},
                                   {ClueMarker::idea, "p3", "É"}};
  MarkerRow row(marks, 18);
  show(row);
  ASSERT_EQ(row.get_children().size(), 3u);
  const std::string tips[] = {"Stuck (A)", "Got it (?)", "Idea (É)"};
  const std::string tags[] = {"A", "?", "É"};
  for (std::size_t k = 0; k < 3; ++k) {
    Gtk::Widget& badge = row.badge(k);
    EXPECT_EQ(badge.get_tooltip_text(), tips[k]);
    EXPECT_EQ(badge.get_allocated_width(), 18 + 6);
    EXPECT_EQ(badge.get_allocated_height(), 18 + 4);
    auto labels = labelsIn(badge);
    // The glyph is not a label, so the initial is the only one found.
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(labels[0]->get_text(), tags[k]);
  }
  // Left to right with 2 pixels between badges.
  int x0 = 0, x1 = 0, y = 0;
  row.badge(0).translate_coordinates(row, 0, 0, x0, y);
  row.badge(1).translate_coordinates(row, 0, 0, x1, y);
  EXPECT_EQ(x1 - x0, 24 + 2);
  // In less room the badges wrap onto a second line, 2 pixels below the first.
  row.set_halign(Gtk::ALIGN_FILL);
  // Three badges need 3 * 24 + 2 * 2 = 76 pixels and two need 50, so at 60 the third one wraps.
  window.resize(60, 200);
  ASSERT_TRUE(waitFor([&] { return row.get_allocated_width() == 60; }));
  int y2 = 0;
  row.badge(2).translate_coordinates(row, 0, 0, x0, y2);
  EXPECT_EQ(x0, 0);
  EXPECT_EQ(y2, 22 + 2);
}

TEST_F(RowTest, AnEmptyRowShowsNothing) {
  MarkerRow row({}, 14);
  show(row);
  EXPECT_TRUE(row.get_children().empty());
  // GTK allocates at least one pixel even to a widget that asks for none.
  EXPECT_LE(row.get_allocated_height(), 1);
}

TEST_F(RowTest, TapsReachTheCallbackWithTheMark) {
  std::optional<test::PointerTurn> turn;
  turn.emplace();
  std::vector<MarkerMark> tapped;
  MarkerRow row({{ClueMarker::stuck, "p1", "A"}, {ClueMarker::onIt, "p2", "B"}}, 18,
                [&](const MarkerMark& m) { tapped.push_back(m); });
  window.move(1400, getpid() % 2 ? 300 : 800);
  show(row);
  test::realClick(row.badge(1), 5, 5);
  ASSERT_TRUE(waitFor([&] { return !tapped.empty(); }));
  EXPECT_EQ(tapped.front(), MarkerMark(ClueMarker::onIt, "p2", "B"));
  EXPECT_EQ(tapped.front().initial(), "B");

  // Without a callback a badge takes no clicks.
  MarkerRow still({{ClueMarker::stuck, "p1", "A"}}, 18);
  // A Gtk::Window holds a single child, so the first row has to leave before the next is added.
  test::clearWindow(window);
  show(still);
  test::realClick(still.badge(0), 5, 5);
  EXPECT_EQ(tapped.size(), 1u);
}

TEST(MarkerIconTest, PaintsItsMarkerOverItsWholeSquare) {
  Gtk::Window window;
  MarkerIcon icon(ClueMarker::gotIt, 40);
  // Start alignment keeps the icon at its own 40 pixels instead of stretching it to the window.
  icon.set_halign(Gtk::ALIGN_START);
  icon.set_valign(Gtk::ALIGN_START);
  window.add(icon);
  window.show_all();
  ASSERT_TRUE(test::waitForFrame(window));
  EXPECT_EQ(icon.get_allocated_width(), 40);
  EXPECT_EQ(icon.get_accessible()->get_name(), "Got it");
  auto image = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, 40, 40);
  // The icon's top left corner is drawn at the context's origin, so image coordinates equal icon
  // coordinates.
  gtk_widget_draw(GTK_WIDGET(icon.gobj()), Cairo::Context::create(image)->cobj());
  image->flush();
  // Holds image by reference, so it reads the new surface after the reassignment below. Each pixel
  // is a native 32-bit word, and rows lie a stride apart, which need not equal 4 * width.
  auto pixel = [&](int x, int y) {
    return *reinterpret_cast<const std::uint32_t*>(image->get_data() + y * image->get_stride() +
                                                   x * 4);
  };
  EXPECT_EQ(pixel(6, 20), 0xFF2E9D50u);
  icon.setMarker(ClueMarker::bookmark);
  EXPECT_EQ(icon.get_accessible()->get_name(), "Bookmark");
  // A new surface starts transparent, so no paint of the first marker can be mistaken for the
  // second.
  image = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, 40, 40);
  gtk_widget_draw(GTK_WIDGET(icon.gobj()), Cairo::Context::create(image)->cobj());
  image->flush();
  EXPECT_EQ(pixel(20, 12), 0xFF1E63D6u);
  window.hide();
}

}  // namespace
}  // namespace quillet
