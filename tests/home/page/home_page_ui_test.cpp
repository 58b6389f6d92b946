// The home page on screen: its layouts and header by window width, the compact selection
// and back, dropped files, the folder dialog at start, the keys, the way to the solver,
// nothing cut under enlarged text, and pictures of the page.
#include "home/page/home_page.hpp"

#include <cairomm/surface.h>
#include <glibmm/convert.h>
#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/layout.h>
#include <gtkmm/viewport.h>
#include <gtkmm/window.h>

#include <array>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "game/dialogs/settings_pages.hpp"
#include "game/solver/solver_page.hpp"
#include "home/card/home_info.hpp"
#include "home/filters/filter_bar.hpp"
#include "home/list/home_item_list.hpp"
#include "home/list/list_views.hpp"
#include "home/list/selection_bar.hpp"
#include "home/ops/home_dialogs.hpp"
#include "home/page/home_page_views.hpp"
#include "l10n/l10n.hpp"
#include "settings/settings.hpp"
#include "shell/back_nav.hpp"
#include "sources/dates/range_picker.hpp"
#include "stats/rate_dialog.hpp"
#include "support/fit_checks.hpp"
#include "support/loop_support.hpp"
#include "support/puz_builder.hpp"
#include "support/state_folder.hpp"
#include "support/text_scale.hpp"
#include "support/ui_test_util.hpp"

namespace quillet {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> puzNamed(const std::string& title) {
  testing::RawPuz p;
  p.solution = "CATO.EWED";
  p.title = title;
  p.author = "Ann";
  p.clues = {"Pet", "Bovine", "Colour", "Married"};
  return testing::buildPuz(p);
}

LibraryFolderDialog* shownFolderDialog() {
  for (auto* w : Gtk::Window::list_toplevels()) {
    if (auto* d = dynamic_cast<LibraryFolderDialog*>(w); d && d->get_visible()) return d;
  }
  return nullptr;
}

class HomePageTest : public testing_support::StateFolderTest {
 protected:
  void SetUp() override {
    StateFolderTest::SetUp();
    library = dir / "Library";
    fs::create_directories(library);
    settings = Settings::live();
    window.add(navigator);
    // The page goes back to this one.
    navigator.push(*Gtk::make_managed<Gtk::Label>("below"));
  }
  void TearDown() override {
    for (auto* w : Gtk::Window::list_toplevels()) {
      if (auto* d = dynamic_cast<LibraryFolderDialog*>(w); d && d->get_visible()) {
        d->field().set_text(library.string());
        d->accept();
      }
    }
    test::drain();
    while (navigator.canPop()) navigator.pop();
    window.hide();
    test::drain();
    StateFolderTest::TearDown();
  }

  void put(const std::string& name) {
    const auto bytes = puzNamed(name);
    std::ofstream out(library / (name + ".puz"), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }

  // The page in a window `width` wide, pushed over the first page.
  HomePage& open(int width, int height = 700) {
    page = Gtk::make_managed<HomePage>(
        settings, HomePage::Options{[this](HomePageHooks& hooks) {
          hooks.refreshCatalog = [this](std::shared_ptr<SourcesState>) -> Task<void> {
            ++catalogRefreshes;
            co_return;
          };
          hooks.checkSources = [this](FeedCheckRequest) -> Task<FeedCheckReport> {
            ++feedChecks;
            co_return FeedCheckReport{};
          };
          hooks.takeLaunch = []() -> Task<bool> { co_return false; };
        }});
    navigator.push(*Gtk::make_managed<BackKeys>(*page));
    window.set_default_size(width, height);
    window.show_all();
    EXPECT_TRUE(test::waitForFrame(window));
    return *page;
  }
  // Waits until the page shows `body` laid out for a window `width` wide.
  [[nodiscard]] bool shows(const std::string& body, int width) {
    return test::waitFor([&] {
      return page->bodyShown() == body && page->get_allocated_width() == width &&
             page->compact() == (width < 900) && page->header().compact() == page->compact() &&
             page->header().laidOutFor() == width;
    });
  }

  fs::path library;
  std::shared_ptr<Settings> settings;
  Gtk::Window window;
  Navigator navigator;
  HomePage* page = nullptr;
  int catalogRefreshes = 0;
  int feedChecks = 0;
};

TEST_F(HomePageTest, TheLayoutAndTheProgressBarFollowTheWindowWidth) {
  put("cat");
  put("dog");
  settings->libraryPath = library.string();
  settings->completed["cat"] = "2026-01-02";
  open(900);
  struct Case {
    int width;
    bool compact;
    bool progress;
    bool iconOnly;
  };
  // 900 is wide, 899 compact; the progress bar needs 1000 and, beside labelled buttons,
  // room beside them too. The buttons' labels fit beside the title from a little under
  // 1000 on; in a narrower wide window the buttons are icons.
  const Case cases[] = {
      {900, false, false, true},   {899, true, false, true},   {999, false, false, false},
      {1000, false, false, false}, {1400, false, true, false}, {600, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    window.resize(c.width, 700);
    ASSERT_TRUE(shows("list", c.width));
    EXPECT_EQ(page->compact(), c.compact);
    EXPECT_EQ(page->header().progressShown(), c.progress);
    EXPECT_EQ(page->header().countText(), "2 puzzles · 1 done");
    EXPECT_EQ(page->header().iconOnly(), c.iconOnly);
  }
}

TEST_F(HomePageTest, NarrowingAWideWindowShowsTheCompactRowsWithoutAScroll) {
  put("cat");
  put("dog");
  settings->libraryPath = library.string();
  open(1300, 800);
  ASSERT_TRUE(shows("list", 1300));
  window.resize(600, 800);
  ASSERT_TRUE(shows("list", 600));
  auto* list = test::named<HomeItemList>(window, "home-compact-list");
  ASSERT_NE(list, nullptr);
  // Item 0 is the section's heading; the two puzzles follow it, each laid out on screen.
  EXPECT_TRUE(test::waitFor([&] {
    for (std::size_t i = 1; i <= 2; ++i) {
      home_list::ItemView* view = list->viewAt(i);
      if (!view || !view->is_visible() || view->get_allocated_height() < 40 ||
          view->get_allocated_width() < 300) {
        return false;
      }
    }
    return true;
  }));
}

TEST_F(HomePageTest, TheCompactCardFiltersAndRowsLineUpSixteenInFromTheSides) {
  put("cat");
  put("dog");
  settings->libraryPath = library.string();
  open(600, 900);
  ASSERT_TRUE(shows("list", 600));
  auto* list = test::named<HomeItemList>(window, "home-compact-list");
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(test::waitFor([&] {
    home_list::ItemView* row = list->viewAt(1);
    return row && row->get_allocated_width() > 1;
  }));
  const int width = list->get_allocated_width();
  // Where each piece starts and ends across the list, and how far it is from the top.
  auto span = [&](Gtk::Widget* widget) {
    int x = -1, y = -1;
    EXPECT_NE(widget, nullptr);
    if (widget) widget->translate_coordinates(*list, 0, 0, x, y);
    return std::array<int, 3>{x, widget ? x + widget->get_allocated_width() : -1, y};
  };
  const auto card = span(test::named<Gtk::Widget>(window, "compact-card"));
  const auto filters = span(test::named<Gtk::Widget>(window, "home-filters-compact"));
  const auto row = span(list->viewAt(1));
  for (const auto& piece : {card, filters, row}) {
    EXPECT_EQ(piece[0], 16);
    EXPECT_EQ(piece[1], width - 16);
  }
  // The card stands 16 below the top, the filters 16 below the card.
  EXPECT_EQ(card[2], 16);
  const int cardHeight = test::named<Gtk::Widget>(window, "compact-card")->get_allocated_height();
  EXPECT_EQ(filters[2], card[2] + cardHeight + 16);
}

// The dialog of type D on screen, if one is.
template <typename D>
D* shownDialog() {
  for (auto* w : Gtk::Window::list_toplevels()) {
    if (auto* d = dynamic_cast<D*>(w); d && d->get_visible()) return d;
  }
  return nullptr;
}

// Each shown label, entry and button under `root` that is cut: given less height or width
// than it needs, or lying partly outside a container around it. Containment stops at the
// scrolling containers, whose children may lie outside the part in view.
std::vector<std::string> cutWidgets(Gtk::Widget& root) {
  std::vector<std::string> cut;
  std::function<void(Gtk::Widget&)> walk = [&](Gtk::Widget& w) {
    if (!w.get_mapped()) return;
    const bool measured = dynamic_cast<Gtk::Label*>(&w) || dynamic_cast<Gtk::Entry*>(&w) ||
                          dynamic_cast<Gtk::Button*>(&w) || dynamic_cast<home_list::RowText*>(&w);
    const int width = w.get_allocated_width(), height = w.get_allocated_height();
    std::string name = std::string(G_OBJECT_TYPE_NAME(w.gobj())) + " '" + w.get_name() + "'";
    if (auto* label = dynamic_cast<Gtk::Label*>(&w)) name += " \"" + label->get_text() + "\"";
    if (auto* text = dynamic_cast<home_list::RowText*>(&w)) name += " \"" + text->text() + "\"";
    if (measured && width > 1) {
      int minimumWidth = 0, naturalWidth = 0, minimum = 0, natural = 0;
      w.get_preferred_width(minimumWidth, naturalWidth);
      w.get_preferred_height_for_width(width + w.get_margin_start() + w.get_margin_end(), minimum,
                                       natural);
      minimumWidth -= w.get_margin_start() + w.get_margin_end();
      minimum -= w.get_margin_top() + w.get_margin_bottom();
      if (height < minimum || width < minimumWidth) {
        cut.push_back(name + " " + std::to_string(width) + "x" + std::to_string(height) +
                      " needs " + std::to_string(minimumWidth) + "x" + std::to_string(minimum));
      }
      // Inside every container up to the scrolling one that holds it.
      for (Gtk::Widget* outer = w.get_parent();
           outer && !dynamic_cast<Gtk::Layout*>(outer) && !dynamic_cast<Gtk::Viewport*>(outer);
           outer = outer->get_parent()) {
        int x = 0, y = 0;
        w.translate_coordinates(*outer, 0, 0, x, y);
        if (x < 0 || y < 0 || x + width > outer->get_allocated_width() ||
            y + height > outer->get_allocated_height()) {
          cut.push_back(name + " outside " + G_OBJECT_TYPE_NAME(outer->gobj()) + " '" +
                        outer->get_name() + "' at " + std::to_string(x) + "," + std::to_string(y));
          break;
        }
      }
    }
    if (auto* container = dynamic_cast<Gtk::Container*>(&w)) {
      for (Gtk::Widget* child : container->get_children()) walk(*child);
    }
  };
  walk(root);
  return cut;
}

TEST_F(HomePageTest, NothingOnThePageOrItsDialogsIsCutUnderEnlargedTextInEitherLanguage) {
  put("A rather long title for a puzzle that fills its row");
  put("dog");
  put("emu");
  settings->libraryPath = library.string();
  settings->completed["dog"] = "2026-01-02";
  settings->suggestion = "A rather long title for a puzzle that fills its row";
  for (const char* language : {"en_US", "de"}) {
    L10n::setCurrent(L10n::resolve(language));
    for (double factor : {1.5, 2.0}) {
      test::TextScale scale(factor);
      for (int width : {420, 1400}) {
        SCOPED_TRACE(std::string(language) + " " + std::to_string(factor) + " " +
                     std::to_string(width));
        window.resize(width, 900);
        open(width, 900);
        ASSERT_TRUE(shows("list", width));
        page->state().selected = {"emu"};
        page->rebuild();
        ASSERT_TRUE(test::waitForFrame(window));
        ASSERT_TRUE(test::waitForFrame(window));
        EXPECT_EQ(cutWidgets(window), std::vector<std::string>{});
        page->state().selected.clear();
        if (width == 1400) {
          // The info, rate and range dialogs of the suggestion.
          std::optional<Entry> suggested;
          for (Entry& entry : page->state().entries) {
            entry.date = std::chrono::sys_days(std::chrono::year(2026) / 3 / 1);
            if (entry.name == *settings->suggestion) suggested = entry;
          }
          ASSERT_TRUE(suggested);
          page->rebuild();
          auto check = [&](auto* dialog, const char* what) {
            ASSERT_NE(dialog, nullptr) << what;
            ASSERT_TRUE(test::waitForFrame(*dialog));
            EXPECT_EQ(cutWidgets(*dialog), std::vector<std::string>{}) << what;
            dialog->response(Gtk::RESPONSE_CANCEL);
            test::drain();
          };
          page->showInfo(*suggested);
          HomeInfoDialog* info = nullptr;
          ASSERT_TRUE(
              test::waitFor([&] { return (info = shownDialog<HomeInfoDialog>()) != nullptr; }));
          check(info, "info");
          test::sendKey(window, GDK_KEY_d, true, 0, GDK_CONTROL_MASK);
          test::sendKey(window, GDK_KEY_d, false, 0, GDK_CONTROL_MASK);
          RateDialog* rate = nullptr;
          ASSERT_TRUE(test::waitFor([&] { return (rate = shownDialog<RateDialog>()) != nullptr; }));
          check(rate, "rate");
          test::named<FilterBar>(window, "home-filter-bar")->dateChip().button().clicked();
          RangePickerDialog* range = nullptr;
          ASSERT_TRUE(
              test::waitFor([&] { return (range = shownDialog<RangePickerDialog>()) != nullptr; }));
          check(range, "range");
        }
        navigator.pop();
        test::drain();
      }
    }
  }
  L10n::setCurrent(L10n::resolve("en_US"));
}

TEST_F(HomePageTest, AnEmptyLibraryShowsNoProgressBarAndOffersWhatItCan) {
  settings->libraryPath = library.string();
  open(1400);
  ASSERT_TRUE(shows("empty", 1400));
  EXPECT_FALSE(page->header().progressShown());
  EXPECT_EQ(page->header().countText(), "No puzzles yet");
  EmptyLibrary& empty = page->emptyLibrary();
  // With a folder: the drop hint, no folder button; adding puzzles waits for its screen.
  EXPECT_TRUE(empty.dropHint().get_visible());
  EXPECT_FALSE(empty.chooseFolderButton().get_visible());
  EXPECT_EQ(empty.addPuzzlesButton().get_visible(), page->canAddPuzzles());
  EXPECT_EQ(empty.body().get_text(), L10n::current().homeEmptyBody());
}

TEST_F(HomePageTest, HeaderButtonsTurnIntoIconsWhenTheirLabelsDoNotFit) {
  HomeHeader header(false);
  test::clearWindow(window);
  window.add(header);
  window.set_default_size(1000, 120);
  window.show_all();
  ASSERT_TRUE(test::waitForFrame(window));
  auto buttons = [](int count, const std::string& label) {
    std::vector<HeaderButtonSpec> specs;
    for (int i = 0; i < count; ++i) {
      specs.push_back({"b" + std::to_string(i), "settings", label + std::to_string(i), "", [] {}});
    }
    return specs;
  };
  struct Case {
    int count;
    std::string label;
    int width;
    bool iconOnly;
    bool progress;
  };
  const Case cases[] = {
      {1, "Settings", 1400, false, true},
      {1, "Settings", 999, false, false},
      // Six long labels do not fit: icons, and the bar still shows from 1000 on.
      {6, "A rather long button label ", 1000, true, true},
      {6, "A rather long button label ", 999, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count * 10000 + c.width);
    header.update(12, 3, buttons(c.count, c.label));
    header.layoutFor(c.width);
    EXPECT_EQ(header.iconOnly(), c.iconOnly);
    EXPECT_EQ(header.progressShown(), c.progress);
    for (HeaderButton* button : header.buttons()) {
      EXPECT_EQ(button->iconOnly(), c.iconOnly);
      EXPECT_EQ(button->label().get_visible(), !c.iconOnly);
      // An icon alone tells its label as a tooltip.
      EXPECT_EQ(button->get_has_tooltip(), c.iconOnly);
      if (c.iconOnly) {
        EXPECT_EQ(button->get_tooltip_text(), button->label().get_text());
      }
    }
  }
  test::clearWindow(window);
  window.add(navigator);
}

// At 400 wide, the narrowest phone-like window, the compact header keeps its settings
// button on screen, and a real click on it opens the settings, in English and in German
// (longer count line), with and without the support button.
TEST_F(HomePageTest, TheCompactHeadersSettingsButtonIsOnScreenAndOpensTheSettingsAt400) {
  put("cat");
  put("dog");
  settings->libraryPath = library.string();
  settings->completed["cat"] = "2026-01-02";
  settings->statsOn = true;
  test::PointerTurn turn;
  for (const char* language : {"en_US", "de"}) {
    for (bool support : {false, true}) {
      SCOPED_TRACE(std::string(language) + (support ? " with support" : ""));
      L10n::setCurrent(L10n::resolve(language));
      settings->headerSupportButton = support;
      window.resize(400, 700);
      open(400);
      window.move(500, 150);
      ASSERT_TRUE(shows("list", 400));
      ASSERT_TRUE(test::waitForFrame(window));
      auto* button = test::named<Gtk::Button>(page->header(), "home-settings-button");
      ASSERT_NE(button, nullptr);
      ASSERT_TRUE(button->is_visible());
      int x = -1, y = -1;
      ASSERT_TRUE(button->translate_coordinates(window, 0, 0, x, y));
      EXPECT_GE(x, 0);
      EXPECT_LE(x + button->get_allocated_width(), window.get_allocated_width());
      EXPECT_GT(button->get_allocated_width(), 0);
      // The button's own piece of the header is all its own: nothing overlaps it.
      int hx = -1, hy = -1;
      ASSERT_TRUE(page->header().translate_coordinates(window, 0, 0, hx, hy));
      EXPECT_LE(x + button->get_allocated_width(), hx + page->header().get_allocated_width());
      test::realClick(*button, button->get_allocated_width() / 2,
                      button->get_allocated_height() / 2);
      ASSERT_TRUE(test::waitFor([] {
        return openSettingsDialog() && openSettingsDialog()->get_mapped();
      })) << "the click reached no settings button";
      openSettingsDialog()->response(Gtk::RESPONSE_DELETE_EVENT);
      ASSERT_TRUE(test::waitFor([] { return openSettingsDialog() == nullptr; }));
      while (navigator.canPop()) navigator.pop();
      navigator.push(*Gtk::make_managed<Gtk::Label>("below"));
      test::drain();
    }
  }
  L10n::setCurrent(L10n::resolve("en_US"));
}

TEST_F(HomePageTest, ACompactSelectionHidesTheFloatingButtonAndBackClearsItFirst) {
  put("cat");
  put("dog");
  settings->libraryPath = library.string();
  settings->floatingSupportButton = true;
  open(600);
  ASSERT_TRUE(shows("list", 600));
  ASSERT_NE(page->floatingButton(), nullptr);
  EXPECT_TRUE(page->floatingButton()->get_visible());
  EXPECT_FALSE(page->bottomBar().get_visible());

  auto select = [&] {
    page->state().selected = {"cat"};
    page->rebuild();
    EXPECT_FALSE(page->floatingButton()->get_visible());
    EXPECT_TRUE(page->bottomBar().get_visible());
  };
  // The back request (the app bar, the mouse's back button) only clears the selection.
  select();
  navigator.maybePop();
  EXPECT_EQ(navigator.depth(), 2u);
  EXPECT_TRUE(page->state().selected.empty());
  EXPECT_TRUE(page->floatingButton()->get_visible());
  EXPECT_FALSE(page->bottomBar().get_visible());
  // So does Escape; the next Escape leaves the page.
  select();
  test::tapKey(window, GDK_KEY_Escape);
  test::drain();
  EXPECT_EQ(navigator.depth(), 2u);
  EXPECT_TRUE(page->state().selected.empty());
  test::tapKey(window, GDK_KEY_Escape);
  EXPECT_EQ(navigator.depth(), 1u);
}

// The compact selection bar at the narrowest window: its count shows whole (German has the
// longest one), at 1x and 2x text, with every button on screen.
TEST_F(HomePageTest, TheCompactSelectionBarShowsItsWholeCountAt400) {
  put("cat");
  put("dog");
  settings->libraryPath = library.string();
  L10n::setCurrent(L10n::resolve("de"));
  for (double factor : {1.0, 2.0}) {
    SCOPED_TRACE(factor);
    test::TextScale scale(factor);
    window.resize(400, 800);
    open(400, 800);
    ASSERT_TRUE(shows("list", 400));
    page->state().selected = {"cat"};
    page->rebuild();
    ASSERT_TRUE(test::waitForFrame(window));
    ASSERT_TRUE(test::waitForFrame(window));
    EXPECT_EQ(window.get_allocated_width(), 400);
    auto* bar = test::named<SelectionBar>(page->bottomBar(), "selection-bar");
    ASSERT_NE(bar, nullptr);
    Gtk::Label& count = bar->count();
    EXPECT_EQ(count.get_text(), "1 ausgewählt");
    ASSERT_TRUE(test::waitFor([&] {
      return bar->iconOnly() == (factor > 1) &&
             count.get_allocated_width() >= test::widestWord(count);
    })) << bar->iconOnly()
        << " " << count.get_allocated_width() << " " << test::widestWord(count) << " "
        << bar->get_allocated_width() << " " << bar->deleteButton().get_allocated_width() << " "
        << window.get_allocated_width();
    ASSERT_TRUE(test::waitForFrame(window));
    // Enlarged text leaves no room for the labelled buttons: Delete keeps its glyph and says
    // its name as a tooltip, and the close icon stands for Cancel.
    EXPECT_EQ(bar->iconOnly(), factor > 1);
    EXPECT_EQ(bar->cancelButton().get_mapped(), factor == 1);
    if (bar->iconOnly()) {
      EXPECT_EQ(bar->deleteButton().get_tooltip_text(), "Löschen");
    }
    EXPECT_FALSE(count.get_layout()->is_ellipsized());
    int minimum = 0, natural = 0;
    count.get_preferred_height_for_width(count.get_allocated_width(), minimum, natural);
    EXPECT_GE(count.get_allocated_height(), minimum);
    EXPECT_GE(count.get_allocated_width(), test::widestWord(count));
    for (Gtk::Widget* w : std::initializer_list<Gtk::Widget*>{
             &bar->closeButton(), &count, &bar->cancelButton(), &bar->deleteButton()}) {
      if (!w->get_mapped()) continue;
      int x = -1, y = -1;
      ASSERT_TRUE(w->translate_coordinates(window, 0, 0, x, y));
      EXPECT_GE(x, 0) << w->get_name();
      EXPECT_LE(x + w->get_allocated_width(), 400) << w->get_name();
    }
    EXPECT_EQ(cutWidgets(*bar), std::vector<std::string>{});
    page->state().selected.clear();
    navigator.pop();
    test::drain();
  }
  L10n::setCurrent(L10n::resolve("en_US"));
}

// A compact row's checkbox keeps its distance from the title, at 1x and 2x text.
TEST_F(HomePageTest, TheCompactRowsCheckboxStandsClearOfTheTitle) {
  put("cat");
  settings->libraryPath = library.string();
  for (double factor : {1.0, 2.0}) {
    SCOPED_TRACE(factor);
    test::TextScale scale(factor);
    window.resize(400, 800);
    open(400, 800);
    ASSERT_TRUE(shows("list", 400));
    home_list::CompactRow* row = nullptr;
    std::function<void(Gtk::Widget&)> find = [&](Gtk::Widget& w) {
      if (auto* r = dynamic_cast<home_list::CompactRow*>(&w); r && r->get_mapped()) row = r;
      if (auto* c = dynamic_cast<Gtk::Container*>(&w)) {
        for (Gtk::Widget* child : c->get_children()) find(*child);
      }
    };
    // The gap once the row is bound and laid out (a recycled view may still be moving).
    int gap = -1;
    EXPECT_TRUE(test::waitFor([&] {
      row = nullptr;
      find(window);
      if (!row || row->title().get_allocated_width() <= 1) return false;
      int checkX = 0, titleX = 0, y = 0;
      if (!row->check().translate_coordinates(*row, 0, 0, checkX, y) ||
          !row->title().translate_coordinates(*row, 0, 0, titleX, y)) {
        return false;
      }
      gap = titleX - (checkX + row->check().get_allocated_width());
      return gap >= 8;
    })) << "gap "
        << gap;
    navigator.pop();
    test::drain();
  }
}

TEST_F(HomePageTest, AWideSelectionKeepsTheFloatingButtonAndNoBottomBar) {
  put("cat");
  settings->libraryPath = library.string();
  open(1000);
  ASSERT_TRUE(shows("list", 1000));
  page->state().selected = {"cat"};
  page->rebuild();
  EXPECT_TRUE(page->floatingButton()->get_visible());
  EXPECT_FALSE(page->bottomBar().get_visible());
  settings->floatingSupportButton = false;
  page->rebuild();
  EXPECT_FALSE(page->floatingButton()->get_visible());
}

TEST_F(HomePageTest, AFileDraggedFromAnotherWindowIsImported) {
  if (std::system("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "needs xdotool";
  settings->libraryPath = library.string();
  const fs::path outside = dir / "outside";
  fs::create_directories(outside);
  {
    const auto bytes = puzNamed("Dropped");
    std::ofstream out(outside / "dropped.puz", std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
  test::PointerTurn turn;
  open(1000, 600);
  window.move(420, 40);
  ASSERT_TRUE(shows("empty", 1000));

  // A drag source of our own in a window beside the page's.
  Gtk::Window from;
  Gtk::EventBox source;
  source.set_size_request(160, 160);
  from.add(source);
  source.drag_source_set({Gtk::TargetEntry("text/uri-list")}, Gdk::BUTTON1_MASK, Gdk::ACTION_COPY);
  const std::string uri = Glib::filename_to_uri((outside / "dropped.puz").string());
  source.signal_drag_data_get().connect([&](const Glib::RefPtr<Gdk::DragContext>&,
                                            Gtk::SelectionData& data, guint,
                                            guint) { data.set_uris({uri}); });
  from.move(120, 40);
  from.show_all();
  ASSERT_TRUE(test::waitForFrame(from));

  int sx = 0, sy = 0, px = 0, py = 0;
  source.get_window()->get_origin(sx, sy);
  page->get_window()->get_origin(px, py);
  const Gtk::Allocation at = page->get_allocation();
  const int tx = px + at.get_x() + 500 - sx, ty = py + at.get_y() + 300 - sy;
  bool overlaid = false;
  test::realDrag(source, 80, 80, tx, ty, 12, [&] {
    overlaid = overlaid || (page->dropOverlay() && page->dropOverlay()->get_visible());
  });
  EXPECT_TRUE(overlaid);
  ASSERT_TRUE(test::waitFor([&] { return !page->state().entries.empty(); }));
  EXPECT_EQ(page->state().entries.front().title, "Dropped");
  EXPECT_FALSE(page->state().dragging);
  EXPECT_FALSE(page->dropOverlay()->get_visible());
  EXPECT_TRUE(shows("list", 1000));
}

TEST_F(HomePageTest, TheWelcomeDialogOfAFreshStartStaysUntilAFolderIsGiven) {
  put("cat");
  ASSERT_FALSE(settings->libraryPath);
  test::PointerTurn turn;
  open(1000, 700);
  window.move(300, 200);
  LibraryFolderDialog* dialog = nullptr;
  ASSERT_TRUE(test::waitFor([&] { return (dialog = shownFolderDialog()) != nullptr; }));
  EXPECT_EQ(dialog->cancelButton(), nullptr);
  EXPECT_EQ(page->bodyShown(), "loading");

  // Escape, the window's close and a click beside the dialog leave it open.
  test::tapKey(*dialog, GDK_KEY_Escape);
  dialog->response(Gtk::RESPONSE_DELETE_EVENT);
  test::realClick(window, 20, 650);
  test::drain();
  EXPECT_EQ(shownFolderDialog(), dialog);
  EXPECT_EQ(catalogRefreshes, 0);

  // A folder given: saved before the scan, scanned and listed; the feeds start.
  dialog->field().set_text(library.string());
  dialog->field().activate();
  ASSERT_TRUE(shows("list", 1000));
  EXPECT_EQ(page->state().entries.size(), 1u);
  std::ifstream saved(dir / "settings.json");
  const std::string text((std::istreambuf_iterator<char>(saved)), {});
  EXPECT_NE(text.find(library.string()), std::string::npos);
  EXPECT_TRUE(test::waitFor([&] { return catalogRefreshes == 1; }));
}

TEST_F(HomePageTest, CancellingTheAskForADeletedFolderLeavesTheEmptyLibrary) {
  const fs::path gone = dir / "Gone";
  settings->libraryPath = gone.string();
  open(1000);
  LibraryFolderDialog* dialog = nullptr;
  ASSERT_TRUE(test::waitFor([&] { return (dialog = shownFolderDialog()) != nullptr; }));
  // The saved folder, prefilled; this form can be cancelled.
  EXPECT_EQ(dialog->field().get_text(), gone.string());
  ASSERT_NE(dialog->cancelButton(), nullptr);
  dialog->cancelButton()->clicked();
  ASSERT_TRUE(shows("empty", 1000));
  test::drain();
  EmptyLibrary& empty = page->emptyLibrary();
  EXPECT_TRUE(empty.chooseFolderButton().get_visible());
  EXPECT_FALSE(empty.dropHint().get_visible());
  EXPECT_EQ(empty.body().get_text(), L10n::current().homeEmptyNoFolder());
  // Nothing else of the start ran.
  EXPECT_EQ(catalogRefreshes, 0);
  EXPECT_EQ(feedChecks, 0);
  EXPECT_EQ(shownFolderDialog(), nullptr);

  // "Choose folder" asks again, and a folder given fills the list.
  put("cat");
  empty.chooseFolderButton().clicked();
  ASSERT_TRUE(test::waitFor([&] { return (dialog = shownFolderDialog()) != nullptr; }));
  dialog->field().set_text(library.string());
  dialog->field().activate();
  ASSERT_TRUE(shows("list", 1000));
}

TEST_F(HomePageTest, UpAndDownMoveTheSuggestionThroughTheShownRows) {
  put("ant");
  put("bee");
  put("cat");
  settings->libraryPath = library.string();
  open(1000);
  ASSERT_TRUE(shows("list", 1000));
  std::vector<std::string> rows;
  for (const Entry* entry : page->model().shownRows()) rows.push_back(entry->name);
  ASSERT_EQ(rows.size(), 3u);
  settings->suggestion = rows[1];
  page->rebuild();
  struct Step {
    guint key;
    std::string suggestion;
  };
  // Held at both ends.
  const Step steps[] = {{GDK_KEY_Down, rows[2]},
                        {GDK_KEY_Down, rows[2]},
                        {GDK_KEY_Up, rows[1]},
                        {GDK_KEY_Up, rows[0]},
                        {GDK_KEY_Up, rows[0]}};
  for (const Step& step : steps) {
    test::tapKey(window, step.key);
    EXPECT_EQ(settings->suggestion, step.suggestion);
  }
  // A repeat of a held key moves nothing.
  test::sendKey(window, GDK_KEY_Down, true);
  test::sendKey(window, GDK_KEY_Down, true);
  test::sendKey(window, GDK_KEY_Down, false);
  EXPECT_EQ(settings->suggestion, rows[1]);
}

// Up and Down bring the new suggestion's row into view once the frame that shows it is
// drawn, scrolling only as far as needed: its bottom to the bottom edge going down, its top
// to the top edge going up, and not at all when it is already in view.
TEST_F(HomePageTest, AStepScrollsItsRowIntoViewAfterTheNextFrame) {
  for (int i = 0; i < 30; ++i) put("p" + std::to_string(10 + i));
  settings->libraryPath = library.string();
  open(700);
  ASSERT_TRUE(shows("list", 700));
  auto* list = test::named<HomeItemList>(window, "home-compact-list");
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(test::waitForFrame(window));
  test::drain();
  auto adjustment = list->get_vadjustment();
  std::vector<const Entry*> rows = page->model().shownRows();
  ASSERT_EQ(rows.size(), 30u);
  auto top = [&](std::size_t row) {
    return list->topOf(*list->indexOfRow(page->model().firstRowId(*rows[row])));
  };
  auto bottom = [&](std::size_t row) {
    return list->topOf(*list->indexOfRow(page->model().firstRowId(*rows[row])) + 1);
  };
  auto inView = [&](std::size_t row) {
    const double value = adjustment->get_value(), height = adjustment->get_page_size();
    return top(row) >= value && bottom(row) <= value + height;
  };
  // From the suggestion on a row in view, a step scrolls to where `expected` says (read
  // once the list shows the new suggestion), or, without it, not at all.
  auto stepTo = [&](std::size_t from, guint key, std::function<double()> expected) {
    settings->suggestion = rows[from]->name;
    page->rebuild();
    ASSERT_TRUE(test::waitForFrame(window));
    test::drain();
    const double before = adjustment->get_value();
    test::tapKey(window, key);
    EXPECT_EQ(settings->suggestion, rows[key == GDK_KEY_Down ? from + 1 : from - 1]->name);
    EXPECT_EQ(adjustment->get_value(), before);
    ASSERT_TRUE(test::waitForFrame(window));
    EXPECT_EQ(adjustment->get_value(), before) << "not before the new suggestion was drawn";
    if (expected) {
      EXPECT_TRUE(test::waitFor([&] {
        return std::abs(adjustment->get_value() - expected()) < 0.5;
      })) << adjustment->get_value()
          << " for " << expected();
    } else {
      for (int i = 0; i < 4; ++i) ASSERT_TRUE(test::waitForFrame(window));
      EXPECT_EQ(adjustment->get_value(), before);
    }
  };

  // Down from the last row wholly in view: the next row's bottom comes to the bottom edge.
  std::size_t last = 0;
  while (last + 1 < rows.size() && inView(last + 1)) ++last;
  ASSERT_GE(last, 2u);
  ASSERT_LT(last + 1, rows.size());
  {
    SCOPED_TRACE("down");
    stepTo(last, GDK_KEY_Down, [&] { return bottom(last + 1) - adjustment->get_page_size(); });
  }
  // Down to a row in view does not scroll.
  {
    SCOPED_TRACE("in view");
    stepTo(last - 2, GDK_KEY_Down, nullptr);
  }
  // Scrolled to the end, Up from the first row wholly in view: the row above it comes to
  // the top edge.
  adjustment->set_value(adjustment->get_upper() - adjustment->get_page_size());
  ASSERT_TRUE(test::waitForFrame(window));
  test::drain();
  std::size_t first = rows.size() - 1;
  while (first > 0 && inView(first - 1)) --first;
  ASSERT_GT(first, 0u);
  {
    SCOPED_TRACE("up");
    stepTo(first, GDK_KEY_Up, [&] { return double(top(first - 1)); });
  }
}

// After a scan, a new suggestion is drawn only when the list has none to show: with a feed
// filter that stands in for a suggestion of no entry, the stored one stays.
TEST_F(HomePageTest, AScanPicksASuggestionOnlyWhenTheListHasNone) {
  put("ant");
  put("bee");
  put("cat");
  settings->libraryPath = library.string();
  open(1000);
  ASSERT_TRUE(shows("list", 1000));
  HomePageState& state = page->state();

  state.feedFilter = "own";
  settings->suggestion = "gone";
  testing_support::awaitTask(state.rescan(true));
  EXPECT_EQ(settings->suggestion, "gone");
  ASSERT_NE(page->model().current(), nullptr);
  EXPECT_EQ(page->model().current()->name, page->model().shownRows().front()->name);

  state.feedFilter.reset();
  testing_support::awaitTask(state.rescan(true));
  ASSERT_TRUE(settings->suggestion);
  EXPECT_TRUE(*settings->suggestion == "ant" || *settings->suggestion == "bee" ||
              *settings->suggestion == "cat")
      << *settings->suggestion;
}

TEST_F(HomePageTest, CtrlEnterPlaysTheSuggestionAndClosingTheSolverComesBack) {
  put("cat");
  put("dog");
  settings->libraryPath = library.string();
  settings->suggestion = "dog";
  open(1000);
  ASSERT_TRUE(shows("list", 1000));
  EXPECT_EQ(settings->suggestion, "dog");
  // Enter alone does nothing here.
  test::tapKey(window, GDK_KEY_Return);
  EXPECT_EQ(navigator.depth(), 2u);

  test::sendKey(window, GDK_KEY_Return, true, 0, GDK_CONTROL_MASK);
  test::sendKey(window, GDK_KEY_Return, false, 0, GDK_CONTROL_MASK);
  SolverPage* solver = nullptr;
  ASSERT_TRUE(test::waitFor([&] {
    solver = dynamic_cast<SolverPage*>(&navigator.top()->page());
    return solver != nullptr;
  }));
  EXPECT_EQ(navigator.depth(), 3u);
  EXPECT_EQ(solver->entry().name, "dog");
  navigator.pop();
  // Back on the page, which shows its list again.
  ASSERT_TRUE(test::waitFor([&] { return navigator.depth() == 2u && page->get_mapped(); }));
  EXPECT_EQ(page->bodyShown(), "list");
  EXPECT_EQ(settings->suggestion, "dog");
}

// Pictures of the page: a 40-puzzle library by feed and by date with a selection, progress
// and done marks, wide and compact, both themes, English and German; the drop overlay, the
// info, rate and range dialogs, the welcome dialog and the empty library. Only when
// QUILLET_SHOTS names a folder to write them to.
void shot(Gtk::Window& window, const std::string& name) {
  // Rows bound in one frame are laid out in the next.
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(test::waitForFrame(window));
    test::drain();
  }
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, window.get_allocated_width(),
                                             window.get_allocated_height());
  gtk_widget_draw(GTK_WIDGET(window.gobj()), Cairo::Context::create(surface)->cobj());
  surface->write_to_png(
      (std::filesystem::path(std::getenv("QUILLET_SHOTS")) / (name + ".png")).string());
}

TEST_F(HomePageTest, Pictures) {
  if (!std::getenv("QUILLET_SHOTS")) GTEST_SKIP() << "pictures only with QUILLET_SHOTS";
  const char* words[] = {"Harbour", "Meadow", "Lantern", "Orchard", "Compass",
                         "Thimble", "Quarry", "Saffron", "Bramble", "Cobalt"};
  const char* folders[] = {"Daily Mini", "Weekend", "Cryptics", "Own"};
  for (int i = 0; i < 40; ++i) {
    const fs::path folder = library / folders[i % 4];
    fs::create_directories(folder);
    const std::string title = std::string(words[i % 10]) + " " + std::to_string(i + 1);
    const auto bytes = puzNamed(title);
    std::ofstream out(folder / (title + ".puz"), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
  settings->libraryPath = library.string();
  // Marks on rows near the top of both sorts: by feed (by title within it) and by date.
  for (const char* name : {"Bramble 29", "Saffron 38"}) settings->completed[name] = "2026-03-09";
  settings->favoritePuzzles.insert("Meadow 2");
  settings->suggestion = "Orchard 4";
  for (const char* language : {"en_US", "de"}) {
    L10n::setCurrent(L10n::resolve(language));
    for (bool dark : {false, true}) {
      test::TextScale scale(1, dark);
      const std::string mode = std::string(language) + (dark ? "-dark" : "-light");
      for (int width : {1400, 420}) {
        const std::string tag = mode + "-" + std::to_string(width);
        window.resize(width, 900);
        open(width, 900);
        ASSERT_TRUE(shows("list", width));
        // A day each, and three puzzles under way. A new list, as a scan would give, so
        // that the page sorts it afresh.
        std::vector<Entry> dated = page->state().entries;
        for (Entry& entry : dated) {
          const int number = std::stoi(entry.name.substr(entry.name.rfind(' ') + 1));
          entry.date =
              std::chrono::sys_days(std::chrono::year(2026) / 3 / 1) + std::chrono::days(number);
          if (entry.name == "Orchard 4" || entry.name == "Bramble 39" || entry.name == "Cobalt 10")
            page->state().summaries[*entry.key] = SolveSummary{0.42, 300, {}};
        }
        page->state().entries = std::move(dated);
        page->state().selected = {"Bramble 19", "Quarry 37"};
        for (LibrarySort sort : {LibrarySort::feed, LibrarySort::created}) {
          settings->librarySort = sort;
          page->rebuild();
          shot(window, tag + (sort == LibrarySort::feed ? "-by-feed" : "-by-date"));
        }
        page->state().selected.clear();
        page->state().dragging = true;
        page->rebuild();
        shot(window, tag + "-drop");
        page->state().dragging = false;
        page->rebuild();
        if (width == 1400) {
          for (const Entry& entry : page->state().entries) {
            if (entry.name == "Lantern 3") page->showInfo(entry);
          }
          HomeInfoDialog* info = nullptr;
          ASSERT_TRUE(test::waitFor([&] { return (info = shownDialog<HomeInfoDialog>()); }));
          shot(*info, mode + "-info");
          info->response(Gtk::RESPONSE_CLOSE);
          test::drain();
          auto* bar = test::named<FilterBar>(window, "home-filter-bar");
          ASSERT_NE(bar, nullptr);
          bar->dateChip().button().clicked();
          RangePickerDialog* range = nullptr;
          ASSERT_TRUE(test::waitFor([&] { return (range = shownDialog<RangePickerDialog>()); }));
          shot(*range, mode + "-range");
          range->response(Gtk::RESPONSE_CANCEL);
          test::drain();
          test::sendKey(window, GDK_KEY_d, true, 0, GDK_CONTROL_MASK);
          test::sendKey(window, GDK_KEY_d, false, 0, GDK_CONTROL_MASK);
          RateDialog* rate = nullptr;
          ASSERT_TRUE(test::waitFor([&] { return (rate = shownDialog<RateDialog>()); }));
          shot(*rate, mode + "-rate");
          rate->response(Gtk::RESPONSE_CANCEL);
          test::drain();
        }
        navigator.pop();
        test::drain();
      }
      // A fresh start: the welcome dialog, then the empty library it leads to.
      const std::optional<std::string> saved = settings->libraryPath;
      settings->libraryPath.reset();
      window.resize(1000, 700);
      open(1000, 700);
      LibraryFolderDialog* welcome = nullptr;
      ASSERT_TRUE(test::waitFor([&] { return (welcome = shownFolderDialog()) != nullptr; }));
      shot(*welcome, mode + "-welcome");
      const fs::path empty = dir / "Empty";
      welcome->field().set_text(empty.string());
      welcome->accept();
      ASSERT_TRUE(shows("empty", 1000));
      shot(window, mode + "-empty");
      navigator.pop();
      test::drain();
      settings->libraryPath = saved;
    }
  }
  L10n::setCurrent(L10n::resolve("en_US"));
}

}  // namespace
}  // namespace quillet
