#include "kit/lazy_rows.hpp"

#include <gtest/gtest.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/window.h>

#include <string>
#include <vector>

#include "support/ui_test_util.hpp"

namespace quillet {
namespace {

constexpr std::size_t kRows = 1000;
constexpr std::size_t kBatch = 4;

// A card of a thousand rows, 40 high, in a scrolled window 600 high, that makes its rows
// `batch` at a time (0: all at once); `made` lists the rows in the order they were made.
struct Card {
  Gtk::Window window;
  Gtk::ScrolledWindow* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  LazyRows* rows = nullptr;
  std::vector<std::size_t> made;

  explicit Card(std::size_t batch) {
    rows = Gtk::make_managed<LazyRows>(
        kRows,
        [this](std::size_t index) {
          made.push_back(index);
          auto* label = Gtk::make_managed<Gtk::Label>("Row " + std::to_string(index));
          label->set_size_request(-1, 40);
          label->set_name("row-" + std::to_string(index));
          return label;
        },
        16);
    rows->spreadOverFrames(batch);
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
    column->pack_start(*LazyRows::card(*rows), false, false);
    scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    scroller->add(*column);
    window.set_default_size(400, 600);
    window.add(*scroller);
  }

  // The rows a frame made: frames until every row that may show is made, no frame making
  // more than a batch.
  std::vector<std::size_t> framesUntilCaughtUp() {
    std::vector<std::size_t> perFrame;
    while (rows->behind() && perFrame.size() < 100) {
      const std::size_t before = made.size();
      if (!test::waitForFrame(window)) break;
      perFrame.push_back(made.size() - before);
    }
    return perFrame;
  }
  // Where the rows lie in the scrolled window's view: the top of the first one.
  int rowsTop() const {
    int x = 0, y = 0;
    rows->translate_coordinates(*scroller->get_child(), 0, 0, x, y);
    return y;
  }
  // The rows in view: those whose slot meets the scrolled window's view.
  std::pair<std::size_t, std::size_t> inView() const {
    const int height = rows->rowHeight();
    const int top = -rowsTop();
    const int page = scroller->get_child()->get_allocated_height();
    return {static_cast<std::size_t>(top / height),
            static_cast<std::size_t>((top + page - 1) / height) + 1};
  }
};

// The rows in view come first, from the top, a batch with each frame; a far scroll brings
// the rows of its place the same way, and the rows that left the view go.
TEST(LazyRowsTest, RowsInViewComeABatchAFrameFromTheTop) {
  Card card(kBatch);
  card.window.show_all();
  EXPECT_EQ(card.made, (std::vector<std::size_t>{0, 1, 2, 3})) << "the batch of the first frame";
  const std::vector<std::size_t> perFrame = card.framesUntilCaughtUp();
  ASSERT_FALSE(card.rows->behind());
  ASSERT_GE(perFrame.size(), 3u) << "600 of 40-high rows take several batches";
  for (std::size_t n : perFrame) EXPECT_LE(n, kBatch);
  ASSERT_GT(card.rows->rowHeight(), 40);  // the row and its divider
  const auto [first, end] = card.inView();
  EXPECT_EQ(first, 0u);
  ASSERT_GE(end, 12u);
  // Made in order, and none twice: the view from the top, then the margin below it.
  for (std::size_t i = 0; i < card.made.size(); ++i) EXPECT_EQ(card.made[i], i);
  for (std::size_t i = 0; i < end; ++i) {
    Gtk::Widget* row = test::named<Gtk::Widget>(card.window, "row-" + std::to_string(i));
    ASSERT_NE(row, nullptr) << i;
    EXPECT_TRUE(row->get_child_visible()) << i;
  }
  EXPECT_LT(card.rows->rowsMade(), 30u);

  // Far down: the scroll makes the first batch of its view at once, from its top.
  auto adjustment = card.scroller->get_vadjustment();
  card.made.clear();
  adjustment->set_value(adjustment->get_value() + card.rowsTop() + card.rows->topOf(500));
  ASSERT_FALSE(card.made.empty());
  EXPECT_EQ(card.made.front(), 500u);
  EXPECT_LE(card.made.size(), kBatch);
  for (std::size_t n : card.framesUntilCaughtUp()) EXPECT_LE(n, kBatch);
  ASSERT_FALSE(card.rows->behind());
  const auto [from, to] = card.inView();
  EXPECT_EQ(from, 500u);
  for (std::size_t i = from; i < to; ++i) {
    EXPECT_NE(test::named<Gtk::Widget>(card.window, "row-" + std::to_string(i)), nullptr) << i;
  }
  EXPECT_EQ(test::named<Gtk::Widget>(card.window, "row-0"), nullptr);
  EXPECT_EQ(card.rows->rowAt(0), nullptr);
  EXPECT_LT(card.rows->rowsMade(), 30u);
}

// Without a batch size every row that may show is made at once.
TEST(LazyRowsTest, UnspreadRowsAreAllMadeBeforeTheFirstFrame) {
  Card card(0);
  card.window.show_all();
  const std::size_t before = card.made.size();
  EXPECT_GE(before, 600u / 41);
  ASSERT_TRUE(test::waitForFrame(card.window));
  EXPECT_FALSE(card.rows->behind());
}

}  // namespace
}  // namespace quillet
