// Answers from a PDF for an open puzzle that came without them: offered by the full-grid
// notice, picked in the file chooser, read by the reader, and added with the puzzle's key
// and progress kept; on a full grid the wrong squares are marked when the player agrees.
#include <gtest/gtest.h>
#include <gtkmm/dialog.h>
#include <gtkmm/filechooserdialog.h>
#include <gtkmm/menu.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/menuitem.h>
#include <gtkmm/window.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "game/dialogs/puzzle_intro.hpp"
#include "game/model/game.hpp"
#include "game/solver/message_bar.hpp"
#include "game/solver/solver_page.hpp"
#include "kit/ui_kit.hpp"
#include "l10n/l10n.hpp"
#include "pdf_import/model/pdf_problem.hpp"
#include "pdf_import/puz/pdf_to_puz.hpp"
#include "platform/files.hpp"
#include "puzzle/puz_file.hpp"
#include "settings/settings.hpp"
#include "shell/back_nav.hpp"
#include "shell/quillet_app.hpp"
#include "support/pdf_puzzles.hpp"
#include "support/quiet_session.hpp"
#include "support/scoped_env.hpp"
#include "support/ui_test_util.hpp"
#include "theme/theme.hpp"
#include "theme/ui_theme.hpp"

namespace quillet {
namespace {

namespace fs = std::filesystem;
using test::waitFor;
using Letters = std::vector<std::string>;

const Letters kCat = testing_support::kCatLetters;

PdfRead solutionRead(int width, const Letters& letters, const std::string& shape) {
  return testing_support::answersOnly(testing_support::solutionGrid(width, 3, shape, letters));
}

template <typename D>
D* visibleDialog() {
  for (auto* w : Gtk::Window::list_toplevels()) {
    if (auto* d = dynamic_cast<D*>(w); d && d->get_visible()) return d;
  }
  return nullptr;
}

struct SolverAnswersTest : ::testing::Test {
  fs::path folder;
  fs::path puzzle;
  std::optional<testing_support::ScopedEnv> settingsEnv, testRun;
  Gtk::Window window;
  Navigator* navigator = nullptr;
  int reads = 0;

  void SetUp() override {
    char pattern[] = "/tmp/quillet-answers-XXXXXX";
    folder = mkdtemp(pattern);
    settingsEnv.emplace("QUILLET_SETTINGS", (folder / "settings.json").string());
    testRun.emplace("QUILLET_TEST_RUN", "true");
    Settings::live()->soundEffects = false;
    puzzle = folder / "Small.puz";
    files::writeAtomic(puzzle, pdf_to_puz::toPuz(testing_support::smallPdfPuzzle("Small")));
    // Three picked PDFs: another size, a damaged one, and the answers.
    for (const std::string name : {"wrong.pdf", "damaged.pdf", "right.pdf"}) {
      std::ofstream(folder / name) << name;
    }
    applyTheme(false, AppScheme::standard());
    navigator = Gtk::make_managed<Navigator>();
    navigator->push(*Gtk::make_managed<Gtk::Label>("library"));
    window.add(*navigator);
    window.set_default_size(1000, 700);
    window.show_all();
    ASSERT_TRUE(waitFor([&] { return window.get_mapped(); }));
  }
  void TearDown() override {
    for (auto* w : Gtk::Window::list_toplevels()) {
      if (auto* d = dynamic_cast<Gtk::Dialog*>(w); d && d->get_visible()) {
        d->response(Gtk::RESPONSE_DELETE_EVENT);
      }
    }
    delete navigator;
    test::drain();
    if (!folder.empty()) fs::remove_all(folder);
  }

  SolverPage& open() {
    openPuzzleFile(*navigator, puzzle);
    auto* page = dynamic_cast<SolverPage*>(&navigator->top()->page());
    EXPECT_NE(page, nullptr);
    EXPECT_TRUE(waitFor([&] { return page->get_mapped() && !page->relayoutPending(); }));
    if (puzzleIntroOpen(page->game())) {
      Gtk::Window* intro = nullptr;
      EXPECT_TRUE(waitFor([&] {
        for (auto* w : Gtk::Window::list_toplevels()) {
          if (w->get_name() == "puzzle-intro-route" && w->get_mapped()) intro = w;
        }
        return intro != nullptr;
      }));
      if (intro) test::named<Gtk::Button>(*intro, "puzzle-intro-start")->clicked();
      EXPECT_TRUE(waitFor([&] { return !puzzleIntroOpen(page->game()); }));
    }
    page->setAnswersReader([this](std::vector<std::uint8_t> bytes) -> Task<PdfRead> {
      ++reads;
      const std::string name(bytes.begin(), bytes.end());
      if (name == "damaged.pdf") throw PdfProblem("damaged");
      if (name == "wrong.pdf") {
        co_return solutionRead(4, Letters(12, "A"), std::string(12, '.'));
      }
      co_return solutionRead(3, kCat, "....#....");
    });
    return *page;
  }

  void fill(Game& g, const std::string& letters) {
    for (int cell = 0; cell < 9; ++cell) {
      if (g.isBlack(cell)) continue;
      g.selectCell(cell);
      g.type(std::string(1, letters[std::size_t(cell)]));
    }
  }

  // Picks the three PDFs (damaged.pdf, right.pdf and wrong.pdf) in the chooser that adding
  // answers opens.
  void pickAll() {
    Gtk::FileChooserDialog* chooser = nullptr;
    ASSERT_TRUE(waitFor([&] { return (chooser = visibleDialog<Gtk::FileChooserDialog>()); }));
    EXPECT_TRUE(chooser->get_select_multiple());
    ASSERT_TRUE(chooser->get_filter());
    EXPECT_EQ(chooser->get_filter()->get_name(), "PDF");
    chooser->set_current_folder(folder.string());
    ASSERT_TRUE(waitFor([&] { return chooser->get_current_folder() == folder.string(); }));
    // The PDF filter shows the three PDFs alone.
    ASSERT_TRUE(waitFor([&] {
      chooser->select_all();
      return chooser->get_filenames().size() == 3;
    }));
    chooser->response(Gtk::RESPONSE_ACCEPT);
  }
};

TEST_F(SolverAnswersTest, TheFullGridNoticeAddsTheAnswersAndMarksTheWrongSquares) {
  SolverPage& page = open();
  Game& g = page.game();
  const std::string key = g.puz().key();
  ASSERT_TRUE(g.puz().extras().unchecked);
  // One wrong square: the answers do not solve the grid.
  fill(g, "CATO.WBEX");
  ASSERT_TRUE(waitFor([&] { return page.messageBar().showing(); }));
  EXPECT_EQ(page.toastText(), "Grid filled! Add the answers PDF to check it.");
  EXPECT_EQ(page.messageBar().actionButton().get_label(), "Add the answers PDF");
  page.messageBar().actionButton().clicked();
  pickAll();

  // The files are read in order until one fits: damaged.pdf, then right.pdf.
  ConfirmDialog* ask = nullptr;
  ASSERT_TRUE(waitFor([&] { return (ask = visibleDialog<ConfirmDialog>()); }));
  EXPECT_EQ(reads, 2);
  EXPECT_FALSE(g.puz().extras().unchecked);
  EXPECT_EQ(g.puz().key(), key) << "the progress and stats stay with the puzzle";
  EXPECT_EQ(g.fill()[8], "X") << "the grid is kept";
  EXPECT_EQ(g.marks()[8], Mark::none);
  EXPECT_EQ(page.toastText(), "Answers added. Checking is on.");
  ask->confirmButton().clicked();
  ASSERT_TRUE(waitFor([&] { return g.marks()[8] == Mark::wrong; }));
  EXPECT_EQ(g.marks()[0], Mark::none);
  // The library file now holds the answers under the same key.
  ASSERT_TRUE(waitFor([&] {
    auto bytes = files::readAll(puzzle);
    return bytes && !PuzFile::parse(*bytes).extras().unchecked;
  }));
  EXPECT_EQ(PuzFile::parse(*files::readAll(puzzle)).key(), key);
}

TEST_F(SolverAnswersTest, AnswersThatSolveTheGridEndInTheSolvedFlow) {
  SolverPage& page = open();
  Game& g = page.game();
  fill(g, "CATO.WBEE");
  ASSERT_TRUE(waitFor([&] { return page.messageBar().showing(); }));
  page.messageBar().actionButton().clicked();
  pickAll();
  ASSERT_TRUE(waitFor([&] { return g.solved(); }));
  test::drain();
  EXPECT_EQ(visibleDialog<ConfirmDialog>(), nullptr);
  EXPECT_NE(page.toastText(), "Answers added. Checking is on.");
}

TEST_F(SolverAnswersTest, NoFittingAnswersLeaveThePuzzleUnchecked) {
  SolverPage& page = open();
  Game& g = page.game();
  // A grid of the right size with a block elsewhere fits none.
  page.setAnswersReader([this](std::vector<std::uint8_t>) -> Task<PdfRead> {
    ++reads;
    co_return solutionRead(3, kCat, "...##....");
  });
  fill(g, "CATO.WBEE");
  ASSERT_TRUE(waitFor([&] { return page.messageBar().showing(); }));
  page.messageBar().actionButton().clicked();
  pickAll();
  ASSERT_TRUE(waitFor(
      [&] { return page.toastText() == "That PDF has no answers that fit this puzzle's grid."; }));
  EXPECT_EQ(reads, 3);
  EXPECT_TRUE(g.puz().extras().unchecked);
  EXPECT_FALSE(g.solved());
}

// The texts of the header's overflow menu, none when the header has none; with `open`,
// read once a click on its button has opened it, as a user opens it.
std::optional<std::vector<std::string>> headerMenuItems(SolverPage& page, bool open) {
  auto* button = test::named<Gtk::MenuButton>(page, "header-menu");
  if (!button) return std::nullopt;
  Gtk::Menu* menu = button->get_popup();
  EXPECT_TRUE(menu);
  if (!menu) return std::nullopt;
  if (open) {
    // A header built a moment ago has no place yet: a click aimed at it would land on the
    // window's corner. (A party's page builds its header again once its width is known.)
    EXPECT_TRUE(test::waitFor([&] {
      button = test::named<Gtk::MenuButton>(page, "header-menu");
      return button && button->get_mapped() && button->get_allocation().get_x() >= 0 &&
             button->get_allocated_width() > 1 && !page.relayoutPending();
    }));
    if (!button) return std::nullopt;
    menu = button->get_popup();
    test::realClick(*button, button->get_allocated_width() / 2, button->get_allocated_height() / 2);
    EXPECT_TRUE(waitFor([&] { return menu->get_mapped(); })) << "the menu opens";
  }
  std::vector<std::string> items;
  for (Gtk::Widget* child : menu->get_children()) {
    if (auto* item = dynamic_cast<Gtk::MenuItem*>(child)) items.push_back(item->get_label());
  }
  if (open) {
    menu->popdown();
    EXPECT_TRUE(waitFor([&] { return !menu->get_mapped(); }));
  }
  return items;
}

TEST_F(SolverAnswersTest, APartyIsNotOfferedTheAnswersPdf) {
  // The same answerless puzzle alone and as a party's, in a window 400 pixels wide whose
  // compact header has an overflow menu: only alone may answers be added, from the menu
  // and from the full grid's notice.
  test::PointerTurn turn;
  window.resize(400, 700);
  ASSERT_TRUE(waitFor([&] { return window.get_allocated_width() == 400; }));
  const std::string addAnswers = L10n::current().solverAddAnswersPdf();
  for (const bool party : {false, true}) {
    SCOPED_TRACE(party ? "in a party" : "alone");
    PuzFile puz = PuzFile::parse(*files::readAll(puzzle));
    ASSERT_TRUE(puz.extras().unchecked);
    Entry entry;
    entry.name = "Small";
    std::shared_ptr<Session> session;
    if (party) session = std::make_shared<testing_support::QuietSession>();
    auto* page = Gtk::make_managed<SolverPage>(entry, puz, Settings::live(), std::nullopt, session);
    navigator->push(*page);
    ASSERT_TRUE(waitFor([&] { return page->get_mapped() && page->header(); }));
    ASSERT_TRUE(waitFor([&] {
      for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
        if (w->get_name() != "puzzle-intro-route" || !w->get_visible()) continue;
        if (auto* start = test::named<Gtk::Button>(*w, "puzzle-intro-start")) start->clicked();
      }
      return !puzzleIntroOpen(page->game());
    }));
    // The page lets the window be 400 pixels wide: nothing in it asks for more.
    window.resize(400, 700);
    ASSERT_TRUE(waitFor([&] {
      return !page->relayoutPending() && page->layout() == SolverPage::Layout::compact &&
             window.get_allocated_width() == 400 && page->get_allocated_width() == 400;
    })) << "window "
        << window.get_allocated_width() << ", page " << page->get_allocated_width();

    // The menu is opened as a user opens it.
    const std::optional<std::vector<std::string>> items = headerMenuItems(*page, true);
    ASSERT_TRUE(items) << "the compact header has its menu";
    EXPECT_EQ(std::count(items->begin(), items->end(), addAnswers), party ? 0 : 1);

    // The full grid says so, with the button that adds answers only when alone.
    fill(page->game(), "CATO.WBEE");
    ASSERT_TRUE(waitFor([&] { return page->messageBar().showing(); }));
    EXPECT_EQ(page->messageBar().actionButton().get_visible(), !party);
    navigator->pop();
    test::drain();
  }
}

}  // namespace
}  // namespace quillet
