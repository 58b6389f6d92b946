#include <gtest/gtest.h>
#include <gtkmm/filechooserdialog.h>
#include <gtkmm/menu.h>
#include <gtkmm/menuitem.h>
#include <gtkmm/settings.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "game/model/game.hpp"
#include "game/model/progress.hpp"
#include "home/list/home_item_list.hpp"
#include "home/list/home_list_card.hpp"
#include "home/list/home_list_style.hpp"
#include "home/list/list_views.hpp"
#include "home/list/row_menu.hpp"
#include "l10n/l10n.hpp"
#include "pdf_import/puz/pdf_to_puz.hpp"
#include "pdf_import/screens/pdf_confirm_page.hpp"
#include "platform/files.hpp"
#include "shell/dates.hpp"
#include "support/home_actions_support.hpp"
#include "support/home_support.hpp"
#include "support/pdf_puzzles.hpp"
#include "support/scoped_env.hpp"
#include "support/text_scale.hpp"
#include "support/ui_test_util.hpp"
#include "theme/theme.hpp"
#include "theme/ui_theme.hpp"

using namespace quillet;
using namespace quillet::testing_support;
using home_list::FeedHeaderView;
using home_list::PuzzleRow;
using home_list::RowAction;
using home_list::WideRow;

namespace {

PuzzleSource feedSource(const std::string& id, bool unofficial = false) {
  PuzzleSource s;
  s.id = id;
  s.name = "Feed " + id;
  s.url = "https://" + id + ".example/feed.xml";
  s.lang = "en";
  s.unofficial = unofficial;
  return s;
}

class HomeListTest : public HomeStateTest {
 protected:
  void SetUp() override {
    HomeStateTest::SetUp();
    useLibrary();
    settings->librarySort = LibrarySort::created;
    sources->catalog = std::vector<PuzzleSource>{feedSource("daily"), feedSource("weekly")};
    for (const char* id : {"daily", "weekly"}) sources->of(id);
    hooks.changed = [this] {
      if (actions) actions->rebuild();
    };
  }
  void TearDown() override {
    window.reset();
    actions.reset();
    HomeStateTest::TearDown();
  }

  // An entry of the temporary library, in feeds joined by "+" ("" for the user's own).
  Entry& add(const std::string& name, const std::string& feeds = "", bool dated = true) {
    Entry e = entryOf(name, "Title " + name, "k" + name);
    e.author = "Author " + name;
    e.puzPath = (library / "Added" / (name + ".puz")).string();
    if (dated) {
      // Later names are older, so the date sort keeps the order of adding.
      e.date = std::chrono::system_clock::from_time_t(1700000000) -
               std::chrono::hours(24) * static_cast<int>(home().entries.size());
    }
    std::string rest = feeds;
    while (!rest.empty()) {
      const auto plus = rest.find('+');
      sources->of(rest.substr(0, plus)).keys.insert(*e.key);
      rest = plus == std::string::npos ? "" : rest.substr(plus + 1);
    }
    home().entries.push_back(std::move(e));
    return home().entries.back();
  }

  // The piece in a window away from the screen's corner, refreshed on every rebuild.
  template <class Piece, class... Args>
  Piece& show(int width, int height, Args&&... args) {
    actions = std::make_unique<FakeHomeActions>(home());
    Piece& p = *Gtk::make_managed<Piece>(*actions, std::forward<Args>(args)...);
    actions->onRebuild = [&p] { p.refresh(); };
    window = std::make_unique<Gtk::Window>();
    window->set_default_size(width, height);
    window->move(240, 160);
    window->add(p);
    window->show_all();
    p.refresh();
    EXPECT_TRUE(test::waitForFrame(*window));
    test::drain();
    return p;
  }

  // The bound view of the row with this identity.
  template <class View = PuzzleRow>
  View* rowView(HomeItemList& list, const std::string& rowId) {
    const auto index = list.indexOfRow(rowId);
    return index ? dynamic_cast<View*>(list.viewAt(*index)) : nullptr;
  }
  FeedHeaderView* headerView(HomeItemList& list, const std::string& feedId) {
    for (std::size_t i = 0; i < list.items().size(); ++i) {
      auto* view = dynamic_cast<FeedHeaderView*>(list.viewAt(i));
      if (view && view->feedId() == feedId) return view;
    }
    return nullptr;
  }

  std::unique_ptr<FakeHomeActions> actions;
  std::unique_ptr<Gtk::Window> window;
};

TEST_F(HomeListTest, TenThousandEntriesMakeAScreenfulOfViewsThatScrollingReuses) {
  home().entries.reserve(10000);
  for (int i = 0; i < 10000; ++i) add("p" + std::to_string(10000 + i));
  HomeItemList& list = show<HomeItemList>(1000, 700, false);
  ASSERT_EQ(list.items().size(), 10000u);
  EXPECT_EQ(list.canvasHeight(), 10000 * 46 + 72);

  auto adjustment = list.get_vadjustment();
  const double page = adjustment->get_page_size();
  ASSERT_GT(page, 300);
  // A screenful and a margin of three items on either side.
  const int screenful = static_cast<int>(page / 46) + 2 + 2 * 3;
  const int first = list.viewsMade();
  EXPECT_GE(first, static_cast<int>(page / 46));
  EXPECT_LE(first, screenful);
  // The views made ahead of the scroll were bound and realized between frames, those out
  // of view too: the frame that first shows one only binds it.
  auto* canvas = dynamic_cast<Gtk::Container*>(list.get_child());
  ASSERT_NE(canvas, nullptr);
  int views = 0;
  for (Gtk::Widget* child : canvas->get_children()) {
    auto* view = dynamic_cast<PuzzleRow*>(child);
    if (!view) continue;
    ++views;
    EXPECT_TRUE(view->get_realized());
    EXPECT_TRUE(view->check().get_realized());
    EXPECT_TRUE(view->favorite().get_realized());
    EXPECT_FALSE(view->title().text().empty());
  }
  EXPECT_EQ(views, first);
  EXPECT_GT(views, static_cast<int>(list.viewsBound()));

  // End to end in jumps of many screens: each jump binds a whole screen of items anew.
  int steps = 0;
  while (adjustment->get_value() + page < adjustment->get_upper()) {
    adjustment->set_value(
        std::min(adjustment->get_value() + 30 * page, adjustment->get_upper() - page));
    test::drain();
    ++steps;
    // Every item in view has its view, at its own place, showing its own entry.
    const auto top = static_cast<std::size_t>(adjustment->get_value() / 46);
    auto* row = dynamic_cast<WideRow*>(list.viewAt(top));
    ASSERT_NE(row, nullptr) << "item " << top;
    EXPECT_EQ(row->title().text(), list.items()[top].entry->title);
    EXPECT_EQ(row->index(), static_cast<int>(top));
    EXPECT_LE(static_cast<int>(list.viewsBound()), screenful);
  }
  EXPECT_GT(steps, 15);
  EXPECT_LE(list.viewsMade(), screenful);
  auto* last = dynamic_cast<WideRow*>(list.viewAt(9999));
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->title().text(), "Title p19999");
  EXPECT_EQ(list.viewAt(0), nullptr);
  // Stripes follow the position, not the view.
  EXPECT_EQ(last->background(), home_list::rowBackground(9999, false));
}

// The card clips its rows to its rounded shape with curves only in the corners: drawn
// alone, it paints exactly what it paints inside a clip of that shape, nothing outside its
// corners and all of its rows inside them.
TEST_F(HomeListTest, TheCardDrawsItsRowsWithinItsRoundedCornersAndNowhereElse) {
  for (int i = 0; i < 40; ++i) add("p" + std::to_string(100 + i));
  HomeListCard& card = show<HomeListCard>(900, 500);
  const int w = card.get_allocated_width(), h = card.get_allocated_height();
  ASSERT_GT(w, 100);
  ASSERT_GT(h, 100);
  constexpr double r = 18;
  auto draw = [&](bool clipped) {
    auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, w, h);
    auto cr = Cairo::Context::create(surface);
    if (clipped) {
      cr->begin_new_sub_path();
      cr->arc(w - r, r, r, -M_PI / 2, 0);
      cr->arc(w - r, h - r, r, 0, M_PI / 2);
      cr->arc(r, h - r, r, M_PI / 2, M_PI);
      cr->arc(r, r, r, M_PI, 3 * M_PI / 2);
      cr->close_path();
      cr->clip();
    }
    gtk_widget_draw(GTK_WIDGET(card.gobj()), cr->cobj());
    surface->flush();
    return surface;
  };
  auto alone = draw(false), inShape = draw(true);
  auto pixel = [](const Cairo::RefPtr<Cairo::ImageSurface>& s, int x, int y) {
    return *reinterpret_cast<const std::uint32_t*>(s->get_data() + y * s->get_stride() + x * 4);
  };
  // How far a pixel's centre lies outside the rounded shape (negative: inside).
  auto outside = [&](int x, int y) {
    const double px = x + 0.5, py = y + 0.5;
    const double cx = std::clamp(px, r, w - r), cy = std::clamp(py, r, h - r);
    return std::hypot(px - cx, py - cy) - r;
  };
  int compared = 0, differing = 0, blankOutside = 0, outsidePixels = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const double d = outside(x, y);
      if (std::abs(d) <= 1.0) continue;  // the curve's own edge is smoothed by either clip
      ++compared;
      if (pixel(alone, x, y) != pixel(inShape, x, y)) ++differing;
      if (d > 1.0) {
        ++outsidePixels;
        if (pixel(alone, x, y) == 0) ++blankOutside;
      }
    }
  }
  EXPECT_EQ(differing, 0) << "of " << compared;
  EXPECT_GT(outsidePixels, 4 * 20);
  EXPECT_EQ(blankOutside, outsidePixels);
  // The corners' insides are drawn: the bottom row's left and right ends.
  EXPECT_NE(pixel(alone, 8, h - 8), 0u);
  EXPECT_NE(pixel(alone, w - 8, h - 8), 0u);
}

TEST_F(HomeListTest, SelectAllHasThreeStatesAndKeepsSelectedRowsTheSearchHides) {
  for (const char* name : {"a", "b", "c"}) add(name);
  add("hidden").title = "Zebra";
  home().selected = {"b", "hidden"};
  home().search = "title";
  HomeListCard& card = show<HomeListCard>(1200, 600);
  ASSERT_EQ(card.list().rows().size(), 3u);

  struct Step {
    HomeListCard::Tick tick;
    std::set<std::string> selected;
  };
  // Mixed first; a press selects every shown row; the next clears them, never "hidden".
  const std::vector<Step> steps = {
      {HomeListCard::Tick::some, {"b", "hidden"}},
      {HomeListCard::Tick::all, {"a", "b", "c", "hidden"}},
      {HomeListCard::Tick::none, {"hidden"}},
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    if (i > 0) card.selectAll().clicked();
    test::drain();
    EXPECT_EQ(card.tick(), steps[i].tick) << i;
    EXPECT_EQ(card.selectAll().get_inconsistent(), steps[i].tick == HomeListCard::Tick::some);
    EXPECT_EQ(card.selectAll().get_active(), steps[i].tick == HomeListCard::Tick::all);
    EXPECT_EQ(home().selected, steps[i].selected) << i;
    // The selection bar stands in the column titles' place while anything is selected.
    EXPECT_TRUE(card.selectionBar().get_visible());
    EXPECT_FALSE(card.columnTitles().get_visible());
    EXPECT_EQ(card.selectionBar().count().get_text(),
              std::to_string(steps[i].selected.size()) + " selected");
    // Each row's own box follows the selection.
    for (const char* name : {"a", "b", "c"}) {
      PuzzleRow* row = rowView(card.list(), name);
      ASSERT_NE(row, nullptr);
      EXPECT_EQ(row->check().get_active(), steps[i].selected.contains(name)) << name;
    }
  }

  // A row's own box, then Cancel: nothing selected, the titles are back.
  rowView(card.list(), "c")->check().set_active(true);
  EXPECT_EQ(home().selected, (std::set<std::string>{"c", "hidden"}));
  card.selectionBar().cancelButton().clicked();
  test::drain();
  EXPECT_TRUE(home().selected.empty());
  EXPECT_FALSE(card.selectionBar().get_visible());
  EXPECT_TRUE(card.columnTitles().get_visible());

  // Nothing shown: the box cannot be pressed.
  home().search = "nothing like it";
  actions->rebuild();
  EXPECT_FALSE(card.selectAll().get_sensitive());
}

// The rows' check boxes take the program's scheme, whatever the toolkit's theme: under a
// dark toolkit theme forced on the light program (GTK_THEME=Adwaita:dark) an empty box is
// light with an edge that stands out from its row (3:1), a ticked one is filled with the
// program's primary colour; in the dark program an empty box is dark.
TEST_F(HomeListTest, TheRowsCheckBoxesFollowTheProgramsSchemeOverAForcedDarkTheme) {
  add("a");
  add("b");
  home().selected = {"b"};
  auto desktop = Gtk::Settings::get_default();
  const Glib::ustring themeName = desktop->property_gtk_theme_name().get_value();
  for (bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark program" : "light program, dark toolkit theme");
    std::optional<ScopedEnv> forced;
    if (!dark) forced.emplace("GTK_THEME", "Adwaita:dark");
    // The toolkit reads GTK_THEME again when the theme is asked for anew.
    desktop->property_gtk_theme_name() = "Adwaita";
    applyTheme(dark, AppScheme::standard());
    HomeListCard& card = show<HomeListCard>(900, 400);
    PuzzleRow* empty = rowView(card.list(), "a");
    PuzzleRow* ticked = rowView(card.list(), "b");
    ASSERT_NE(empty, nullptr);
    ASSERT_NE(ticked, nullptr);
    ASSERT_TRUE(ticked->check().get_active());
    ASSERT_TRUE(test::waitForFrame(*window));
    auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, window->get_allocated_width(),
                                               window->get_allocated_height());
    gtk_widget_draw(GTK_WIDGET(window->gobj()), Cairo::Context::create(surface)->cobj());
    surface->flush();
    auto pixel = [&](int x, int y) -> Argb {
      std::uint32_t value = 0;
      std::memcpy(&value, surface->get_data() + y * surface->get_stride() + 4 * x, 4);
      return 0xFF000000u | (value & 0xFFFFFFu);
    };
    // The middle of a box, and a point inside its upper left corner, clear of the tick.
    auto middle = [&](PuzzleRow& row, int dx, int dy) {
      int x = 0, y = 0;
      EXPECT_TRUE(row.check().translate_coordinates(*window, 0, 0, x, y));
      return pixel(x + row.check().get_allocated_width() / 2 + dx,
                   y + row.check().get_allocated_height() / 2 + dy);
    };
    const Argb emptyGround = middle(*empty, 0, 0);
    const Argb row = toArgb(empty->background());
    if (dark) {
      EXPECT_LT(color::relativeLuminance(emptyGround), 0.1) << color::hex(emptyGround);
    } else {
      EXPECT_GT(color::relativeLuminance(emptyGround), 0.7) << color::hex(emptyGround);
    }
    // The box's edge: the strongest contrast with the row along the box's middle line.
    double edge = 1;
    for (int dx = -12; dx <= 0; ++dx) {
      edge = std::max(edge, color::contrast(middle(*empty, dx, 0), row));
    }
    EXPECT_GE(edge, 3.0) << "on " << color::hex(row);
    const Argb tickedGround = middle(*ticked, -5, -5);
    EXPECT_LT(color::contrast(tickedGround, toArgb(themeColors().primary)), 1.1)
        << color::hex(tickedGround) << " for " << color::hex(toArgb(themeColors().primary));
    window.reset();
    actions.reset();
  }
  desktop->property_gtk_theme_name() = themeName;
  applyTheme(false, AppScheme::standard());
}

TEST_F(HomeListTest, ATapSuggestsTheEntryAndHighlightsBothOfItsRowsADoubleTapPlays) {
  test::PointerTurn turn;
  settings->librarySort = LibrarySort::feed;
  add("both", "daily+weekly");
  add("other", "daily");
  HomeItemList& list = show<HomeItemList>(1200, 600, false);
  PuzzleRow* inDaily = rowView(list, "daily/both");
  PuzzleRow* inWeekly = rowView(list, "weekly/both");
  ASSERT_NE(inDaily, nullptr);
  ASSERT_NE(inWeekly, nullptr);
  EXPECT_FALSE(inDaily->suggested());

  test::realClick(*inWeekly, 400, 20);
  ASSERT_TRUE(test::waitFor([&] { return actions->called("suggest:both"); }));
  EXPECT_EQ(settings->suggestion, "both");
  for (const char* id : {"daily/both", "weekly/both"}) {
    PuzzleRow* row = rowView(list, id);
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->suggested()) << id;
    EXPECT_EQ(row->background(), home_list::rowBackground(row->index(), true)) << id;
  }
  PuzzleRow* other = rowView(list, "daily/other");
  ASSERT_NE(other, nullptr);
  EXPECT_FALSE(other->suggested());
  EXPECT_EQ(other->background(), home_list::rowBackground(other->index(), false));
  EXPECT_FALSE(actions->called("play:both"));

  // The wide list plays on a double tap; the compact one only suggests and scrolls up.
  test::realClick(*other, 400, 20);
  test::realClick(*other, 400, 20);
  ASSERT_TRUE(test::waitFor([&] { return actions->called("play:other"); }));
  EXPECT_FALSE(actions->called("scroll-top"));

  // The row's own box and button act alone: no tap, no suggestion.
  const std::size_t before = actions->calls.size();
  PuzzleRow* both = rowView(list, "weekly/both");
  ASSERT_NE(both, nullptr);
  test::realClick(both->favorite(), 24, 24);
  ASSERT_TRUE(test::waitFor([&] { return settings->favoritePuzzles.contains("both"); }));
  both = rowView(list, "*favorites/both");
  ASSERT_NE(both, nullptr);
  test::realClick(both->check(), 8, 8);
  ASSERT_TRUE(test::waitFor([&] { return home().selected.contains("both"); }));
  EXPECT_EQ(settings->suggestion, "other");
  for (std::size_t i = before; i < actions->calls.size(); ++i) {
    EXPECT_FALSE(actions->calls[i].starts_with("suggest:")) << actions->calls[i];
  }
}

// The second press of a double tap plays, and the solving screen then covers the list
// before that press is released: it must not go on to count as a long press and open
// the row menu over the solver. A long press of its own still opens the menu.
TEST_F(HomeListTest, TheDoubleTapThatPlaysNeverBecomesALongPress) {
  test::PointerTurn turn;
  add("one");
  add("two");
  HomeItemList& list = show<HomeItemList>(1200, 600, false);
  // A short long press for this test alone.
  struct LongPressTime {
    GtkSettings* desktop = Gtk::Settings::get_default()->gobj();
    int before = 0;
    LongPressTime() {
      g_object_get(desktop, "gtk-long-press-time", &before, nullptr);
      g_object_set(desktop, "gtk-long-press-time", 100, nullptr);
    }
    ~LongPressTime() { g_object_set(desktop, "gtk-long-press-time", before, nullptr); }
  } shortPress;
  PuzzleRow* row = rowView(list, "two");
  ASSERT_NE(row, nullptr);

  test::realClick(*row, 400, 20);
  test::realPointer(*row, 400, 20, false, 1, test::Press::down);
  ASSERT_TRUE(test::waitFor([&] { return actions->called("play:two"); }));
  // Ten times the long press's time, with the button still down.
  EXPECT_FALSE(test::waitFor([&] { return list.rowMenu().shown() != nullptr; }, 1000));
  test::realPointer(*row, 400, 20, false, 1, test::Press::up);

  test::realPointer(*row, 400, 20, false, 1, test::Press::down);
  EXPECT_TRUE(test::waitFor([&] { return list.rowMenu().shown() != nullptr; }));
  test::realPointer(*row, 400, 20, false, 1, test::Press::up);
  if (Gtk::Menu* menu = list.rowMenu().shown()) menu->popdown();
  EXPECT_TRUE(test::waitFor([&] { return list.rowMenu().shown() == nullptr; }));
}

TEST_F(HomeListTest, ACompactTapSuggestsAndScrollsToTheTopWithoutPlaying) {
  add("one");
  add("two");
  HomeItemList& list = show<HomeItemList>(420, 600, true);
  auto* row = dynamic_cast<PuzzleRow*>(list.viewAt(1));
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->kind(), home_list::ViewKind::compactRow);
  // Two lines of standard text fit the standard 46.
  EXPECT_EQ(list.topOf(2) - list.topOf(1), 46);
  EXPECT_EQ(row->get_allocated_height(), 46);
  row->tap();
  row->doubleTap();
  EXPECT_EQ(actions->calls, (std::vector<std::string>{"suggest:two", "scroll-top"}));
}

TEST_F(HomeListTest, TwiceTheTextMakesTallerItemsUnderTheHeadThatNeverOverlap) {
  test::TextScale scale(2);
  add("one", "daily");
  add("two", "daily");
  settings->librarySort = LibrarySort::feed;
  auto* head = Gtk::make_managed<Gtk::Label>("head");
  head->set_size_request(-1, 120);
  actions = std::make_unique<FakeHomeActions>(home(), true);
  auto* list = Gtk::make_managed<HomeItemList>(*actions, true);
  list->setHead(*head);
  actions->onRebuild = [list] { list->refresh(); };
  window = std::make_unique<Gtk::Window>();
  window->set_default_size(420, 700);
  window->add(*list);
  window->show_all();
  list->refresh();
  ASSERT_TRUE(test::waitForFrame(*window));
  ASSERT_TRUE(test::waitForFrame(*window));

  ASSERT_EQ(list->items().size(), 4u);  // heading, feed header, two rows
  EXPECT_GE(list->topOf(0), 120);
  for (std::size_t i = 0; i < list->items().size(); ++i) {
    home_list::ItemView* view = list->viewAt(i);
    ASSERT_NE(view, nullptr) << i;
    const int slot = list->topOf(i + 1) - list->topOf(i);
    EXPECT_EQ(view->get_allocated_height(), slot) << i;
    int x = 0, y = 0;
    view->translate_coordinates(*list->get_child(), 0, 0, x, y);
    EXPECT_EQ(y, list->topOf(i)) << i;
  }
  // A compact row's two lines both fit its taller slot.
  auto* row = dynamic_cast<home_list::CompactRow*>(list->viewAt(2));
  ASSERT_NE(row, nullptr);
  EXPECT_GT(list->topOf(3) - list->topOf(2), 46);
  int x = 0, y = 0;
  row->details().translate_coordinates(*row, 0, 0, x, y);
  EXPECT_LE(y + row->details().get_allocated_height(), row->get_allocated_height());
  EXPECT_GT(row->details().get_allocated_height(), 1);
}

// The list remembers the heights it measured for the kinds of items and the parts they
// show; a larger text, another width or entries that show other parts must never leave it
// with a stale height. A list made anew remembers nothing: the two must agree.
TEST_F(HomeListTest, RememberedItemHeightsFollowTheTextSizeTheWidthAndTheEntries) {
  settings->librarySort = LibrarySort::feed;
  add("plain", "daily");
  add("rated", "daily");
  add("liked", "weekly");
  add("begun", "weekly");
  add("own");
  settings->favoritePuzzles.insert("liked");
  home().summaries[*entry("begun").key] = SolveSummary{.progress = 0.5, .elapsed = 30};

  auto topsOf = [](const HomeItemList& list) {
    std::vector<int> tops;
    for (std::size_t i = 0; i <= list.items().size(); ++i) tops.push_back(list.topOf(i));
    return tops;
  };
  // Every item has its view, as tall as its slot and at its top.
  auto expectPlaced = [](HomeItemList& list, const char* when) {
    for (std::size_t i = 0; i < list.items().size(); ++i) {
      home_list::ItemView* view = list.viewAt(i);
      ASSERT_NE(view, nullptr) << when << " " << i;
      EXPECT_EQ(view->get_allocated_height(), list.topOf(i + 1) - list.topOf(i)) << when << i;
      int x = 0, y = 0;
      view->translate_coordinates(*list.get_child(), 0, 0, x, y);
      EXPECT_EQ(y, list.topOf(i)) << when << " " << i;
    }
  };
  auto freshTops = [&](int width) {
    FakeHomeActions freshActions(home(), true);
    auto* fresh = Gtk::make_managed<HomeItemList>(freshActions, true);
    Gtk::Window other;
    other.set_default_size(width, 700);
    other.add(*fresh);
    other.show_all();
    EXPECT_TRUE(test::waitForFrame(other));
    fresh->refresh();
    EXPECT_TRUE(test::waitForFrame(other));
    EXPECT_TRUE(test::waitForFrame(other));
    test::drain();
    return topsOf(*fresh);
  };
  auto settle = [&] {
    ASSERT_TRUE(test::waitForFrame(*window));
    ASSERT_TRUE(test::waitForFrame(*window));
    test::drain();
  };

  // The compact layout, whose rows grow with the text.
  actions = std::make_unique<FakeHomeActions>(home(), true);
  auto& list = *Gtk::make_managed<HomeItemList>(*actions, true);
  actions->onRebuild = [&list] { list.refresh(); };
  window = std::make_unique<Gtk::Window>();
  window->set_default_size(480, 700);
  window->add(list);
  window->show_all();
  list.refresh();
  settle();
  ASSERT_GE(list.items().size(), 8u);  // the five rows under their headings and feed headers
  const std::vector<int> standard = topsOf(list);
  EXPECT_EQ(standard, freshTops(480));
  expectPlaced(list, "standard");
  {
    // The new style reaches the widgets with the next frame; the page rebuilds after it.
    test::TextScale scale(2);
    settle();
    actions->rebuild();
    settle();
    const std::vector<int> large = topsOf(list);
    EXPECT_GT(large.back() - large.front(), standard.back() - standard.front());
    EXPECT_EQ(large, freshTops(480));
    expectPlaced(list, "twice the text");

    // Another width; then entries that show other parts (a finished, rated puzzle shows its
    // stars and a strike-through; a favourite no more), each view still filling its slot.
    window->resize(400, 700);
    settle();
    EXPECT_EQ(topsOf(list), freshTops(400));
    expectPlaced(list, "narrower");
    settings->completed["rated"] = "2026-01-01";
    settings->ratings["rated"] = 4;
    settings->favoritePuzzles.clear();
    home().summaries.clear();
    actions->rebuild();
    settle();
    expectPlaced(list, "entries changed");
  }
}

// Rows far below the screen that show parts no row in view shows are measured between
// frames by a spare view that is never drawn, so that scrolling to them measures nothing;
// scrolled to, they show their own entries in slots that hold them.
TEST_F(HomeListTest, RowsOfNewShapesFarBelowAreMeasuredBeforeTheyAreScrolledTo) {
  test::TextScale scale(2);
  for (int i = 0; i < 300; ++i) add("p" + std::to_string(100 + i), "daily");
  home().entries[290].notes = "Started on the train";
  home().summaries[*entry("p395").key] = SolveSummary{.progress = 0.5, .elapsed = 30};
  settings->completed["p399"] = "2026-01-01";
  settings->ratings["p399"] = 4;
  HomeItemList& list = show<HomeItemList>(1000, 700, false);
  ASSERT_TRUE(test::waitForFrame(*window));
  test::drain();
  const std::size_t known = list.shapesKnown();
  // The plain rows in view, and the rows with a note, begun, and finished and rated.
  EXPECT_GE(known, 4u);
  const int made = list.viewsMade();

  auto adjustment = list.get_vadjustment();
  adjustment->set_value(adjustment->get_upper() - adjustment->get_page_size());
  ASSERT_TRUE(test::waitForFrame(*window));
  test::drain();
  EXPECT_EQ(list.shapesKnown(), known);
  EXPECT_EQ(list.viewsMade(), made);
  for (const auto& [name, done] : {std::pair{"p390", false}, {"p395", false}, {"p399", true}}) {
    std::optional<std::size_t> index;
    for (std::size_t i = 0; i < list.items().size(); ++i) {
      if (list.items()[i].entry && list.items()[i].entry->name == name) index = i;
    }
    ASSERT_TRUE(index.has_value()) << name;
    auto* row = dynamic_cast<WideRow*>(list.viewAt(*index));
    ASSERT_NE(row, nullptr) << name;
    EXPECT_EQ(row->title().text(), std::string("Title ") + name);
    EXPECT_TRUE(row->get_child_visible()) << name;
    EXPECT_EQ(row->title().get_style_context()->has_class("done"), done) << name;
    // Its slot holds the doubled text.
    int minimum = 0, natural = 0;
    row->title().get_preferred_height(minimum, natural);
    EXPECT_GT(row->get_allocated_height(), minimum) << name;
    EXPECT_EQ(row->get_allocated_height(), list.topOf(*index + 1) - list.topOf(*index)) << name;
  }
}

TEST_F(HomeListTest, TheRowMenuOffersWhatTheEntryAllowsAndItsDeleteRemovesTheFile) {
  test::PointerTurn turn;
  put("Added/fresh.puz", puz("Fresh"));
  put("Added/started.puz", puz("Started", "DOGO.EWED"));
  put("Added/finished.puz", puz("Finished", "COWO.EWED"));
  // A puzzle that came without its answers.
  put("Added/bare.puz", pdf_to_puz::toPuz(smallPdfPuzzle("Bare")));
  rescan();
  settings->completed["finished"] = "2026-01-02";
  settings->favoritePuzzles.insert("finished");
  home().summaries[*entry("started").key] = SolveSummary{.progress = 0.5, .elapsed = 30};
  HomeItemList& list = show<HomeItemList>(1200, 600, false);

  struct Case {
    std::string name;
    std::vector<RowAction> actions;
    std::vector<std::string> labels;
  };
  const std::vector<Case> cases = {
      {"fresh",
       {RowAction::done, RowAction::favorite, RowAction::save, RowAction::remove},
       {"Mark done", "Favorite", "Save a copy", "Delete puzzle"}},
      {"started",
       {RowAction::done, RowAction::favorite, RowAction::restart, RowAction::save,
        RowAction::remove},
       {"Mark done", "Favorite", "Restart puzzle", "Save a copy", "Delete puzzle"}},
      {"finished",
       {RowAction::done, RowAction::favorite, RowAction::restart, RowAction::save,
        RowAction::remove},
       {"Mark not done", "Remove from favorites", "Restart puzzle", "Save a copy",
        "Delete puzzle"}},
      {"bare",
       {RowAction::done, RowAction::favorite, RowAction::solution, RowAction::save,
        RowAction::remove},
       {"Mark done", "Favorite", "Import solution PDF", "Save a copy", "Delete puzzle"}},
  };
  for (const Case& c : cases) {
    PuzzleRow* row = rowView(list, c.name);
    ASSERT_NE(row, nullptr) << c.name;
    test::realClick(*row, 400, 20, 3);
    ASSERT_TRUE(test::waitFor([&] { return list.rowMenu().shown() != nullptr; })) << c.name;
    EXPECT_EQ(list.rowMenu().actions(), c.actions) << c.name;
    std::vector<std::string> labels;
    for (Gtk::Widget* item : list.rowMenu().shown()->get_children()) {
      std::string text;
      std::function<void(Gtk::Widget&)> find = [&](Gtk::Widget& w) {
        if (auto* l = dynamic_cast<Gtk::Label*>(&w)) text += l->get_text();
        if (auto* box = dynamic_cast<Gtk::Container*>(&w)) {
          for (Gtk::Widget* child : box->get_children()) find(*child);
        }
      };
      find(*item);
      labels.push_back(text);
    }
    EXPECT_EQ(labels, c.labels) << c.name;
    list.rowMenu().shown()->popdown();
    // The menu's grab has gone before the next click.
    ASSERT_TRUE(test::waitFor([&] { return list.rowMenu().shown() == nullptr; }));
    ASSERT_TRUE(test::waitForFrame(*window));
  }

  // A party's guest is never offered the answers.
  for (const home_list::RowMenuItem& item :
       home_list::rowMenuItems(actions->model(), entry("bare"), true)) {
    EXPECT_NE(item.action, RowAction::solution);
  }

  // Delete asks first; once confirmed the file leaves the disk and the list.
  const std::filesystem::path file = library / "Added" / "fresh.puz";
  test::realClick(*rowView(list, "fresh"), 400, 20, 3);
  ASSERT_TRUE(test::waitFor([&] { return list.rowMenu().shown() != nullptr; }));
  auto items = list.rowMenu().shown()->get_children();
  ASSERT_EQ(items.size(), 4u);
  dynamic_cast<Gtk::MenuItem*>(items.back())->activate();
  ASSERT_TRUE(test::waitFor([&] { return !std::filesystem::exists(file); }));
  ASSERT_TRUE(test::waitFor([&] { return !list.indexOfRow("fresh"); }));
  EXPECT_EQ(questions, std::vector<std::string>{"Delete this puzzle?"});
  EXPECT_TRUE(list.indexOfRow("started"));
}

// The row menu's solution item, clicked as the user clicks it, opens the file chooser;
// the picked PDF is read and its answers go into the library file under the same key, so
// that the grid begun before stays.
TEST_F(HomeListTest, TheRowMenusSolutionItemAddsTheAnswersOfThePickedPdf) {
  test::PointerTurn turn;
  put("Added/bare.puz", pdf_to_puz::toPuz(smallPdfPuzzle("Bare")));
  const std::filesystem::path file = library / "Added" / "bare.puz";
  const PuzFile before = PuzFile::parse(*files::readAll(file));
  ASSERT_TRUE(before.extras().unchecked);
  {
    Game begun(before);
    begun.selectCell(0);
    begun.type("C");
    begun.selectCell(1);
    begun.type("X");
    Progress::save(begun, "bare");
  }
  const std::filesystem::path pdf = dir / "answers.pdf";
  std::ofstream(pdf) << "%PDF-1.4 the answers";
  std::vector<std::string> read;
  hooks.pickSolution = [this, &read] {
    auto reader = [&read](std::vector<std::uint8_t> bytes) -> Task<PdfRead> {
      read.emplace_back(bytes.begin(), bytes.end());
      co_return answersOnly(solutionGrid(3, 3, "....#....", kCatLetters));
    };
    return pdf_confirm_page::pickAndReadPdf(Watched<Gtk::Widget>(*window), reader);
  };
  rescan();
  HomeItemList& list = show<HomeItemList>(1200, 600, false);

  auto openMenu = [&] {
    PuzzleRow* row = rowView(list, "bare");
    EXPECT_NE(row, nullptr);
    if (!row) return false;
    test::realClick(*row, 400, 20, 3);
    return test::waitFor([&] { return list.rowMenu().shown() != nullptr; });
  };
  ASSERT_TRUE(openMenu());
  const std::vector<RowAction>& actions = list.rowMenu().actions();
  const auto at = std::find(actions.begin(), actions.end(), RowAction::solution);
  ASSERT_NE(at, actions.end());
  auto items = list.rowMenu().shown()->get_children();
  Gtk::Widget* item = items[std::size_t(at - actions.begin())];
  ASSERT_TRUE(test::waitFor([&] { return item->get_mapped() && item->get_allocated_width() > 1; }));
  test::realClick(*item, item->get_allocated_width() / 2, item->get_allocated_height() / 2);

  Gtk::FileChooserDialog* chooser = nullptr;
  ASSERT_TRUE(test::waitFor([&] {
    for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
      if (auto* d = dynamic_cast<Gtk::FileChooserDialog*>(w); d && d->get_visible()) chooser = d;
    }
    return chooser != nullptr;
  }));
  ASSERT_TRUE(chooser->set_filename(pdf.string()));
  ASSERT_TRUE(test::waitFor([&] { return chooser->get_filename() == pdf.string(); }));
  chooser->response(Gtk::RESPONSE_ACCEPT);

  ASSERT_TRUE(test::waitFor([&] { return !toasts.empty(); }));
  EXPECT_EQ(toasts, std::vector<std::string>{"Answers added. Checking is on."});
  EXPECT_EQ(read, std::vector<std::string>{"%PDF-1.4 the answers"});
  const PuzFile after = PuzFile::parse(*files::readAll(file));
  EXPECT_FALSE(after.extras().unchecked);
  EXPECT_EQ(after.key(), before.key());
  EXPECT_EQ(after.solution(), "CATO.WBEE");
  // The grid begun before is the puzzle's still; a half-filled grid is not asked about.
  Game kept(after);
  ASSERT_TRUE(Progress::load(kept));
  EXPECT_EQ(kept.fill()[0], "C");
  EXPECT_EQ(kept.fill()[1], "X");
  EXPECT_TRUE(questions.empty());

  // The list was read again: the puzzle has its answers and its menu no item for them.
  EXPECT_FALSE(entry("bare").unchecked);
  ASSERT_TRUE(test::waitFor([&] { return list.rowMenu().shown() == nullptr; }));
  ASSERT_TRUE(test::waitForFrame(*window));
  ASSERT_TRUE(openMenu());
  EXPECT_EQ(std::count(list.rowMenu().actions().begin(), list.rowMenu().actions().end(),
                       RowAction::solution),
            0);
  list.rowMenu().shown()->popdown();
}

TEST_F(HomeListTest, ColumnsFollowTheSortAndAnUndatedEntryShowsADash) {
  add("dated", "daily+weekly");
  add("undated", "daily", false);
  home().summaries[*entry("dated").key] = SolveSummary{.progress = 0.374, .elapsed = 30};
  struct Case {
    LibrarySort sort;
    bool feedColumn;
    int authorWidth;
    std::string prefix;  // of the row identities
  };
  const std::vector<Case> cases = {
      {LibrarySort::created, true, 200, ""},
      {LibrarySort::feed, false, 240, "daily/"},
  };
  for (const Case& c : cases) {
    settings->librarySort = c.sort;
    HomeListCard& card = show<HomeListCard>(1300, 600);
    auto* dated = rowView<WideRow>(card.list(), c.prefix + "dated");
    auto* undated = rowView<WideRow>(card.list(), c.prefix + "undated");
    ASSERT_NE(dated, nullptr);
    ASSERT_NE(undated, nullptr);
    EXPECT_EQ(undated->date().text(), "—");
    EXPECT_NE(dated->date().text(), "—");
    EXPECT_NE(dated->date().text(), "");
    EXPECT_EQ(card.feedTitle().get_visible(), c.feedColumn);
    EXPECT_EQ(dated->feed().get_visible(), c.feedColumn);
    if (c.feedColumn) {
      EXPECT_EQ(dated->feed().text(), "Feed daily + 1");
    }
    // The header's title and the rows' cells share the width.
    EXPECT_EQ(card.authorTitle().get_allocated_width(), c.authorWidth);
    EXPECT_EQ(dated->author().get_allocated_width(), c.authorWidth);
    EXPECT_EQ(dated->author().text(), "Author dated");
    // The row names what it draws.
    EXPECT_EQ(dated->get_accessible()->get_name(), dated->title().text());
    const std::string description = dated->get_accessible()->get_description();
    EXPECT_EQ(description.rfind(dated->date().text(), 0), 0U) << description;
    EXPECT_NE(description.find("Author dated"), std::string::npos) << description;
    EXPECT_EQ(description.find("Feed daily") != std::string::npos, c.feedColumn) << description;
    // A begun puzzle's bar names its share.
    EXPECT_TRUE(dated->progress().get_visible());
    EXPECT_EQ(dated->progress().get_tooltip_text(), "37% filled");
    EXPECT_FALSE(undated->progress().get_visible());
    window.reset();
  }
}

// A long date stays whole in its column at the standard and at twice the text size, and
// the header's column title is as wide as the rows' cells.
TEST_F(HomeListTest, TheDateColumnHoldsALongDateAtEveryTextScale) {
  // 17 December 2023, noon UTC.
  add("late").date = std::chrono::system_clock::from_time_t(1702814400);
  for (double factor : {1.0, 2.0}) {
    SCOPED_TRACE(factor);
    test::TextScale scale(factor);
    HomeListCard& card = show<HomeListCard>(1400, 600);
    auto* row = rowView<WideRow>(card.list(), "late");
    ASSERT_NE(row, nullptr);
    home_list::RowText& date = row->date();
    ASSERT_FALSE(date.text().empty());
    auto layout = date.create_pango_layout(date.text());
    int width = 0, height = 0;
    layout->get_pixel_size(width, height);
    EXPECT_GE(date.get_allocated_width(), width) << date.text();
    // The date as drawn is whole.
    EXPECT_FALSE(date.cut()) << date.text();
    EXPECT_EQ(date.layout()->get_text(), date.text());
    EXPECT_EQ(card.dateTitle().get_allocated_width(), date.get_allocated_width());
    window.reset();
  }
}

// German's rating heading at twice the text size is wider than the stars: the column grows
// to hold it whole, in the header and in every row alike.
TEST_F(HomeListTest, TheRatingColumnHoldsItsHeadingWithLargeText) {
  add("one");
  L10n::setCurrent(L10n::resolve("de"));
  {
    test::TextScale twice(2);
    HomeListCard& card = show<HomeListCard>(1400, 600);
    auto* row = rowView<WideRow>(card.list(), "one");
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(test::waitForFrame(*window));
    Gtk::Label& heading = card.ratingTitle();
    EXPECT_FALSE(heading.get_layout()->is_ellipsized()) << heading.get_text();
    EXPECT_EQ(row->starsSlot().get_allocated_width(), heading.get_allocated_width());
    window.reset();
  }
  L10n::setCurrent(Locale{"en", "US"});
}

TEST_F(HomeListTest, AFeedHeaderFoldsOnATapOfItsNameButNotOfItsButtons) {
  test::PointerTurn turn;
  settings->librarySort = LibrarySort::feed;
  add("one", "daily");
  add("two", "daily");
  HomeItemList& list = show<HomeItemList>(1200, 600, false);
  FeedHeaderView* header = headerView(list, "daily");
  ASSERT_NE(header, nullptr);
  ASSERT_TRUE(list.indexOfRow("daily/one"));
  EXPECT_EQ(header->byLine().get_text(), "2 puzzles, 0 done");

  // Buttons act on their own.
  for (Gtk::Button* button : {&header->favorite(), &header->plus()}) {
    ASSERT_TRUE(button->get_visible());
    test::realClick(*button, 24, 24);
  }
  ASSERT_TRUE(test::waitFor([&] { return actions->called("browse:daily"); }));
  EXPECT_TRUE(actions->called("favorite-feed:daily"));
  EXPECT_FALSE(actions->called("fold:daily"));

  // The name folds the section, and again opens it.
  settings->favoriteFeeds.clear();
  actions->rebuild();
  header = headerView(list, "daily");
  ASSERT_NE(header, nullptr);
  test::realClick(header->name(), 5, 5);
  ASSERT_TRUE(test::waitFor([&] { return actions->called("fold:daily"); }));
  EXPECT_FALSE(list.indexOfRow("daily/one"));
  header = headerView(list, "daily");
  ASSERT_NE(header, nullptr);
  EXPECT_TRUE(header->collapsed());
  EXPECT_EQ(header->byLine().get_text(), "2 puzzles, 0 done");
  test::realClick(header->byLine(), 5, 5);
  ASSERT_TRUE(test::waitFor([&] { return list.indexOfRow("daily/one").has_value(); }));
}

// A feed header in a 400-pixel window with twice the text, in German: its name and its
// counts are read whole ("Meine Rä… …" and "1 puzzle, 0 d…" were cut), the counts on a line
// under the name, in their short form where the whole line does not fit.
TEST_F(HomeListTest, AFeedHeadersNameAndCountsStayReadableInANarrowWindow) {
  settings->librarySort = LibrarySort::feed;
  add("one", "daily");
  L10n::setCurrent(L10n::resolve("de"));
  const AppLocalizations& m = L10n::current();
  {
    test::TextScale twice(2);
    HomeItemList& list = show<HomeItemList>(400, 800, true);
    FeedHeaderView* header = headerView(list, "daily");
    ASSERT_NE(header, nullptr);
    ASSERT_TRUE(test::waitForFrame(*window));
    test::drain();
    Gtk::Label& by = header->byLine();
    const std::string whole = m.libraryFeedCounts(1, 0), shorter = m.libraryFeedCountsShort(1, 0);
    EXPECT_TRUE(by.get_text() == whole || by.get_text() == shorter) << by.get_text();
    EXPECT_FALSE(by.get_layout()->is_ellipsized()) << by.get_text();
    EXPECT_FALSE(header->name().get_layout()->is_ellipsized()) << header->name().get_text();
    EXPECT_LE(window->get_allocated_width(), 400);
    window.reset();
  }
  // With room for it, the whole line beside the name.
  HomeItemList& list = show<HomeItemList>(1200, 600, false);
  FeedHeaderView* header = headerView(list, "daily");
  ASSERT_NE(header, nullptr);
  EXPECT_TRUE(
      test::waitFor([&] { return header->byLine().get_text() == m.libraryFeedCounts(1, 0); }));
  L10n::setCurrent(Locale{"en", "US"});
}

TEST_F(HomeListTest, FeedHeaderButtonsFollowTheFeed) {
  settings->librarySort = LibrarySort::feed;
  sources->of("old").keys.insert("kleft");  // a feed no longer in the list
  add("mine");
  add("left");
  add("news", "daily");
  struct Case {
    std::string feed;
    bool plus;
    bool favorite;
    std::string plusCall;
  };
  const std::vector<Case> cases = {
      {"daily", true, true, "browse:daily"},
      {"own", true, true, "add-own"},
      {"gone", false, false, ""},
  };
  HomeItemList& list = show<HomeItemList>(1200, 600, false);
  for (const Case& c : cases) {
    FeedHeaderView* header = headerView(list, c.feed);
    ASSERT_NE(header, nullptr) << c.feed;
    EXPECT_EQ(header->plus().get_visible(), c.plus) << c.feed;
    EXPECT_EQ(header->favorite().get_visible(), c.favorite) << c.feed;
    if (c.plus) {
      header->plus().clicked();
      EXPECT_TRUE(actions->called(c.plusCall)) << c.feed;
    }
  }
  // Without the add-puzzles screens, or without a library folder, no plus at all.
  actions->addPuzzles = false;
  actions->rebuild();
  EXPECT_FALSE(headerView(list, "daily")->plus().get_visible());
  actions->addPuzzles = true;
  settings->libraryPath.reset();
  actions->rebuild();
  EXPECT_FALSE(headerView(list, "own")->plus().get_visible());
}

// A row's text asks, for any text and style, the sizes a one-line label cut at its end
// asks for with the same text and style: the height it keeps for Latin text is dropped
// when its style changes, and text needing other fonts is measured. Given less than its
// width, both are cut.
TEST_F(HomeListTest, RowTextsAskForTheSizesOfALabelOfTheirTextAndStyle) {
  home_list::installStyle();
  window = std::make_unique<Gtk::Window>();
  window->set_default_size(140, -1);
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  auto* line = Gtk::make_managed<home_list::RowText>();
  auto* plain = Gtk::make_managed<Gtk::Label>();
  plain->set_ellipsize(Pango::ELLIPSIZE_END);
  plain->set_single_line_mode(true);
  plain->set_xalign(0);
  box->pack_start(*line, false, false);
  box->pack_start(*plain, false, false);
  window->add(*box);
  window->show_all();
  ASSERT_TRUE(test::waitForFrame(*window));
  struct Case {
    const char* text;
    const char* styleClass;  // "" for none
  };
  const std::vector<Case> cases = {
      {"Morning Breeze 12", ""},
      {"Lantern \u2014 Harbour \u2026", "home-row-title"},
      {"", "home-row-title"},
      {"A title long enough to be cut in a narrow window", "home-row-title"},
      {"Quartz Willow", "home-feed-name"},
      {"\u0E01\u0E02\u0E04", "home-feed-name"},  // a taller font
      {"Velvet Orbit", "home-feed-name"},
      {"Saturday Stumper", "home-heading"},
  };
  const char* shownClass = "";
  int cut = 0;
  for (const Case& c : cases) {
    const std::string what = std::string(c.text) + " " + c.styleClass;
    for (Gtk::Widget* widget :
         {static_cast<Gtk::Widget*>(line), static_cast<Gtk::Widget*>(plain)}) {
      auto style = widget->get_style_context();
      if (*shownClass) style->remove_class(shownClass);
      if (*c.styleClass) style->add_class(c.styleClass);
    }
    line->setText(c.text);
    plain->set_text(c.text);
    shownClass = c.styleClass;
    int lineMinimum = 0, lineNatural = 0, plainMinimum = 0, plainNatural = 0;
    line->get_preferred_height(lineMinimum, lineNatural);
    plain->get_preferred_height(plainMinimum, plainNatural);
    EXPECT_EQ(lineMinimum, plainMinimum) << what;
    EXPECT_EQ(lineNatural, plainNatural) << what;
    line->get_preferred_width(lineMinimum, lineNatural);
    plain->get_preferred_width(plainMinimum, plainNatural);
    EXPECT_EQ(lineMinimum, plainMinimum) << what;
    EXPECT_EQ(lineNatural, plainNatural) << what;
    ASSERT_TRUE(test::waitForFrame(*window));
    ASSERT_EQ(line->get_allocated_width(), plain->get_allocated_width()) << what;
    EXPECT_EQ(line->cut(), plain->get_layout()->is_ellipsized()) << what;
    cut += line->cut();
  }
  // Some, not all, were cut.
  EXPECT_GE(cut, 1);
  EXPECT_LT(cut, static_cast<int>(cases.size()) - 1);
}

}  // namespace

namespace {

// Whether a layout's attributes cross its text out.
bool crossedOut(const Glib::RefPtr<Pango::Layout>& layout) {
  PangoAttrList* attrs = pango_layout_get_attributes(layout->gobj());
  if (!attrs) return false;
  PangoAttrList* strikes = pango_attr_list_filter(
      attrs,
      [](PangoAttribute* a, gpointer) -> gboolean {
        return a->klass->type == PANGO_ATTR_STRIKETHROUGH;
      },
      nullptr);
  if (!strikes) return false;
  pango_attr_list_unref(strikes);
  return true;
}

}  // namespace

// Texts that share shaped layouts show, whatever came before, their own text in their own
// style: one of another style, or one crossed out, is never handed to them, and a new text
// takes its own layout. Texts of one style and text seen before share one.
TEST_F(HomeListTest, SharedRowTextsShowTheirOwnTextInTheirOwnStyle) {
  home_list::installStyle();
  window = std::make_unique<Gtk::Window>();
  window->set_default_size(600, -1);
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  using home_list::RowText;
  auto* a = Gtk::make_managed<RowText>(RowText::Width::natural, RowText::Sharing::shared);
  auto* b = Gtk::make_managed<RowText>(RowText::Width::natural, RowText::Sharing::shared);
  for (RowText* text : {a, b}) box->pack_start(*text, false, false);
  window->add(*box);
  window->show_all();
  ASSERT_TRUE(test::waitForFrame(*window));
  struct Case {
    const char* textA;
    const char* classA;
    const char* textB;
    const char* classB;
    bool strikeA;
    std::optional<bool> same;  // one layout for both (none: not asserted)
  };
  const std::vector<Case> cases = {
      {"Lantern", "home-row-dim", "Lantern", "home-row-dim", false, true},
      {"Harbour", "home-row-dim", "Lantern", "home-row-dim", false, false},
      {"Harbour", "home-row-dim", "Harbour", "home-feed-name", false, false},
      {"Harbour", "home-feed-name", "Harbour", "home-feed-name", false, true},
      {"Harbour", "home-feed-name", "Harbour", "home-feed-name", true, false},
      {"Harbour", "home-feed-name", "Harbour", "home-feed-name", false, true},
      {"3 Jan 2024", "home-row-dim", "3 Jan 2024", "home-row-status", false, false},
      {"", "home-row-dim", "", "home-row-dim", false, true},
      // Text in other scripts: its text and size, not whether it is shared.
      {"\u0E01\u0E02\u0E04", "home-row-dim", "\u0E01\u0E02\u0E04", "home-row-dim", false,
       std::nullopt},
  };
  std::map<RowText*, std::string> shownClass;
  auto style = [&](RowText* text, const char* name) {
    auto context = text->get_style_context();
    if (!shownClass[text].empty()) context->remove_class(shownClass[text]);
    context->add_class(name);
    shownClass[text] = name;
  };
  const Gdk::RGBA red("#c00000");
  for (const Case& c : cases) {
    const std::string what = std::string(c.textA) + " " + c.classA + " / " + c.textB + " " +
                             c.classB + (c.strikeA ? " crossed out" : "");
    style(a, c.classA);
    style(b, c.classB);
    // The styles taken before the texts come, as a row's are.
    window->queue_draw();
    ASSERT_TRUE(test::waitForFrame(*window));
    // Bound twice, as rows coming back are: a text seen before takes the shared layout.
    for (int round = 0; round < 2; ++round) {
      for (RowText* text : {a, b}) text->setText("(another)");
      a->setText(c.textA);
      b->setText(c.textB);
    }
    a->setStrike(c.strikeA ? std::optional<Gdk::RGBA>(red) : std::nullopt);
    test::drain();
    for (auto [text, shown, crossed] : {std::tuple{a, c.textA, c.strikeA}, {b, c.textB, false}}) {
      auto layout = text->layout();
      EXPECT_EQ(layout->get_text(), shown) << what;
      EXPECT_EQ(crossedOut(layout), crossed) << what;
      // As wide and tall as a layout of its own in its own style.
      auto own = text->create_pango_layout(shown);
      int width = 0, height = 0, ownWidth = 0, ownHeight = 0;
      layout->get_pixel_size(width, height);
      own->get_pixel_size(ownWidth, ownHeight);
      EXPECT_EQ(width, ownWidth) << what;
      EXPECT_EQ(height, ownHeight) << what;
    }
    if (c.same) {
      EXPECT_EQ(a->layout() == b->layout(), *c.same) << what;
    }
  }
}

// The dates the rows show are the day's short date in the language of the moment, however
// often and in whichever order days and languages come.
TEST_F(HomeListTest, RowDatesAreTheShortDatesOfTheirDayInTheCurrentLanguage) {
  struct Case {
    std::time_t when;
    const char* locale;
  };
  const std::vector<Case> cases = {
      {1700000000, "en"}, {1700000000, "en"}, {1700086400, "en"}, {1700000000, "de"},
      {1700086400, "de"}, {1700000000, "en"}, {1702814400, "fr"}, {1702814400, "en"},
  };
  Entry undated = entryOf("undated", "Undated", "ku");
  EXPECT_EQ(home_list::dateText(undated), "—");
  for (const Case& c : cases) {
    L10n::setCurrent(L10n::resolve(c.locale));
    Entry e = entryOf("dated", "Dated", "kd");
    e.date = std::chrono::system_clock::from_time_t(c.when);
    std::tm tm{};
    localtime_r(&c.when, &tm);
    const std::chrono::year_month_day day{std::chrono::year{tm.tm_year + 1900},
                                          std::chrono::month{static_cast<unsigned>(tm.tm_mon + 1)},
                                          std::chrono::day{static_cast<unsigned>(tm.tm_mday)}};
    EXPECT_EQ(home_list::dateText(e), main::shortDate(day)) << c.when << " " << c.locale;
  }
  L10n::setCurrent(Locale{"en", "US"});
}

// A row bound to another entry, or to its entry changed, shows and names the new texts.
TEST_F(HomeListTest, ARowShowsAndNamesTheTextsOfTheEntryItIsBoundToNow) {
  add("first");
  add("second");
  HomeItemList& list = show<HomeItemList>(1300, 600, false);
  auto texts = [&](const std::string& rowId) {
    auto* row = rowView<WideRow>(list, rowId);
    EXPECT_NE(row, nullptr) << rowId;
    if (!row) return std::vector<std::string>{};
    return std::vector<std::string>{row->title().text(),
                                    row->author().text(),
                                    row->author().layout()->get_text(),
                                    row->date().layout()->get_text(),
                                    row->get_accessible()->get_name(),
                                    row->get_accessible()->get_description(),
                                    row->check().get_accessible()->get_name(),
                                    row->feed().text()};
  };
  const AppLocalizations& m = L10n::current();
  struct Case {
    std::string title, author;
    std::optional<std::time_t> date;
  };
  const std::vector<Case> cases = {
      {"Title first", "Author first", 1700000000},
      {"Velvet Orbit", "Author first", 1700000000},
      {"Velvet Orbit", "Author second", 1700000000},
      {"Velvet Orbit", "Author second", std::nullopt},
      {"Title first", "Author second", 1702814400},
  };
  for (const Case& c : cases) {
    Entry& e = *std::find_if(home().entries.begin(), home().entries.end(),
                             [](const Entry& x) { return x.name == "first"; });
    e.title = c.title;
    e.author = c.author;
    e.date.reset();
    if (c.date) e.date = std::chrono::system_clock::from_time_t(*c.date);
    actions->rebuild();
    const std::string date = home_list::dateText(e);
    const auto shown = texts("first");
    ASSERT_EQ(shown.size(), 8u);
    EXPECT_EQ(shown[0], c.title);
    EXPECT_EQ(shown[1], c.author);
    EXPECT_EQ(shown[2], c.author);
    EXPECT_EQ(shown[3], date);
    EXPECT_EQ(shown[4], c.title);
    // The feed column's "Added by you" between them.
    EXPECT_EQ(shown[7], m.feedsOwnFeedName()) << shown[7];
    EXPECT_EQ(shown[5], date + " · " + shown[7] + " · " + c.author);
    EXPECT_EQ(shown[6], m.librarySelectPuzzle(c.title));
    // The other row keeps its own.
    const auto other = texts("second");
    ASSERT_EQ(other.size(), 8u);
    EXPECT_EQ(other[0], "Title second");
    EXPECT_EQ(other[2], "Author second");
    EXPECT_EQ(other[6], m.librarySelectPuzzle("Title second"));
  }
}
