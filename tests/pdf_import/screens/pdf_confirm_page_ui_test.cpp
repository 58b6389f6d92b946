// The confirm page of a puzzle read from a PDF, and the PDF import with its dialogs and
// pages over a screen: the title and date fields, answers PDFs that do not fit and then
// fit, the which-puzzle question, the problem dialogs and the summary.
#include "pdf_import/screens/pdf_confirm_page.hpp"

#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/settings.h>
#include <gtkmm/textview.h>
#include <gtkmm/window.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <set>

#include "game/dialogs/dialog_parts.hpp"
#include "import/add_dialog_views.hpp"
#include "kit/ui_kit.hpp"
#include "l10n/l10n.hpp"
#include "pdf_import/reader/pdf_puzzle.hpp"
#include "pdf_import/screens/pdf_flow_screens.hpp"
#include "shell/back_nav.hpp"
#include "shell/dates.hpp"
#include "sources/add/add_puzzles_model.hpp"
#include "stats/page/streak_controls.hpp"
#include "support/cairo_puzzle_pdf.hpp"
#include "support/loop_support.hpp"
#include "support/pdf_puzzles.hpp"
#include "support/ui_test_util.hpp"
#include "theme/theme.hpp"
#include "theme/ui_theme.hpp"

namespace quillet {
namespace {

using test::waitFor;
using Letters = std::vector<std::string>;

// The author is set because the header line under the title is checked against it.
PdfPuzzle puzzle(const std::string& title, const std::string& tag = "a") {
  PdfPuzzle p = testing_support::smallPdfPuzzle(title, tag);
  p.author = "Ann Lee";
  return p;
}

const Letters kCat = testing_support::kCatLetters;

// By default the 3 × 3 grid with a block in the middle, which fits the puzzles made above. Another
// size gives an open grid full of A: 4 × 3 makes 12 such cells and cannot fit.
PdfRead answers(int width = 3, int height = 3) {
  if (width == 3 && height == 3) {
    return testing_support::answersOnly(testing_support::solutionGrid(3, 3, "....#....", kCat));
  }
  const std::size_t cells = std::size_t(width * height);
  return testing_support::answersOnly(
      testing_support::solutionGrid(width, height, std::string(cells, '.'), Letters(cells, "A")));
}

// Searches the widget and everything below it, and wants the whole label text, not a part of it.
bool hasLabel(Gtk::Widget& root, const std::string& text) {
  if (auto* label = dynamic_cast<Gtk::Label*>(&root); label && label->get_text() == text) {
    return true;
  }
  if (auto* c = dynamic_cast<Gtk::Container*>(&root)) {
    for (Gtk::Widget* child : c->get_children()) {
      if (hasLabel(*child, text)) return true;
    }
  }
  return false;
}

// Dialogs are windows of their own, so they are looked for among the toplevels and not under the
// test's window. An empty name takes any visible dialog of the type; null means none yet, which
// lets waitFor poll it.
template <typename D>
D* visibleDialog(const std::string& name = {}) {
  for (auto* w : Gtk::Window::list_toplevels()) {
    if (auto* d = dynamic_cast<D*>(w);
        d && d->get_visible() && (name.empty() || d->get_name() == name)) {
      return d;
    }
  }
  return nullptr;
}

// Holds a real window with a navigator whose first page is a plain label. Confirm pages are pushed
// over that label by open, found again by page, and closed by a button or by going back. Tests
// await the task afterwards to get the answer.
class PdfScreensTest : public ::testing::Test {
 protected:
  void SetUp() override {
    applyTheme(false, AppScheme::standard());
    navigator_ = Gtk::make_managed<Navigator>();
    home_ = Gtk::make_managed<Gtk::Label>("library");
    navigator_->push(*home_);
    window_.add(*navigator_);
    window_.set_default_size(800, 700);
    window_.show_all();
    // Pages are only accepted once mapped, which needs the window itself on screen first.
    ASSERT_TRUE(waitFor([&] { return window_.get_mapped(); }));
  }
  void TearDown() override {
    // A dialog left open by a failed test is answered as if closed, so that whatever awaits it can
    // finish before the navigator goes.
    for (auto* w : Gtk::Window::list_toplevels()) {
      if (auto* d = dynamic_cast<Gtk::Dialog*>(w); d && d->get_visible()) {
        d->response(Gtk::RESPONSE_DELETE_EVENT);
      }
    }
    test::drain();
    // The navigator is deleted ahead of the window that holds it, and the main loop then runs once
    // more for what its pages left behind.
    delete navigator_;
    test::drain();
  }

  // The confirm page once it is the top page.
  PdfConfirmPage* page() {
    // The top page is looked up afresh on each poll, because it may change while waiting. If none
    // comes, the expectation fails and the result may be null, so callers check it before use.
    PdfConfirmPage* found = nullptr;
    EXPECT_TRUE(waitFor([&] {
      auto top = navigator_->top();
      found = top ? test::named<PdfConfirmPage>(top->page(), "pdf-confirm-page") : nullptr;
      return found && found->get_mapped();
    }));
    return found;
  }

  // The task ends with true for Add, false for Cancel and no value when the page is closed by
  // going back. The puzzle is shared, so a test can read what the page wrote into it.
  Task<std::optional<bool>> open(std::shared_ptr<PdfPuzzle> p, std::string name,
                                 PickAnswers pick = {}) {
    return pdf_confirm_page::confirm(Watched<Gtk::Widget>(*home_), std::move(p), std::move(name),
                                     std::move(pick));
  }

  // Flattens the status card to one string, each label followed by a bar, so tests can search it
  // without knowing its layout. The problem label is looked up by name and put at the end with a
  // prefix of its own.
  static std::string cardText(PdfConfirmPage& page) {
    std::string text;
    std::function<void(Gtk::Widget&)> walk = [&](Gtk::Widget& w) {
      if (auto* label = dynamic_cast<Gtk::Label*>(&w)) text += label->get_text() + "|";
      if (auto* c = dynamic_cast<Gtk::Container*>(&w)) {
        for (Gtk::Widget* child : c->get_children()) walk(*child);
      }
    };
    if (auto* card = test::named<Gtk::Widget>(page, "pdf-status")) walk(*card);
    if (auto* problem = test::named<Gtk::Label>(page, "pdf-solution-problem")) {
      text += "problem: " + problem->get_text();
    }
    return text;
  }

  Gtk::Window window_;
  Navigator* navigator_ = nullptr;
  Gtk::Label* home_ = nullptr;
};

TEST_F(PdfScreensTest, TheTitleFollowsTheFieldAndAddWritesItUnchanged) {
  auto p = std::make_shared<PdfPuzzle>(puzzle(""));
  p->copyright = "© Someone";
  auto task = open(p, "Crossword.pdf");
  PdfConfirmPage* shown = page();
  ASSERT_TRUE(shown);
  // An empty title starts from the file's name.
  EXPECT_EQ(shown->titleField().get_text(), "Crossword");
  // The extension is dropped when the name fills the title field.
  EXPECT_EQ(shown->headerTitle(), "Crossword");
  EXPECT_EQ(test::named<Gtk::Label>(*shown, "pdf-header-title")->get_text(), "Crossword");
  EXPECT_TRUE(test::named<Gtk::Widget>(*shown, "pdf-grid"));
  EXPECT_TRUE(test::named<Gtk::Widget>(*shown, "pdf-privacy"));
  EXPECT_NE(cardText(*shown).find("No answers yet: checking is off"), std::string::npos);

  // Cleared, the header shows the file's name; typed, the header follows.
  shown->titleField().set_text("");
  // With the field empty the header falls back to the full file name, extension included, unlike
  // the name first put into the field.
  EXPECT_EQ(test::named<Gtk::Label>(*shown, "pdf-header-title")->get_text(), "Crossword.pdf");
  shown->authorField().set_text("  Bo Ek ");
  // The header shows the author without the spaces typed around it, and the same trimmed text is
  // saved below.
  EXPECT_EQ(test::named<Gtk::Label>(*shown, "pdf-header-line")->get_text(), "Bo Ek");
  shown->copyrightField().set_text(" © 2024 ");
  test::named<Gtk::Button>(*shown, "pdf-add")->clicked();
  EXPECT_EQ(testing_support::awaitTask(task), std::optional<bool>(true));
  // The file name shown in the header is not saved: a cleared title stays empty in the puzzle.
  EXPECT_EQ(p->title, "");
  EXPECT_EQ(p->author, "Bo Ek");
  EXPECT_EQ(p->copyright, "© 2024");
}

// Each text field is drawn with an outline that stands out from the page, in light and
// dark themes alike.
TEST_F(PdfScreensTest, TheTextFieldsAreOutlined) {
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    // The theme is set before the page opens, so the page and the background read below belong to
    // the same theme.
    applyTheme(dark, AppScheme::standard());
    auto task = open(std::make_shared<PdfPuzzle>(puzzle("Daily")), "d.pdf");
    PdfConfirmPage* shown = page();
    ASSERT_TRUE(shown);
    const Gdk::RGBA background = themeColors().background;
    for (const char* name : {"pdf-field-title", "pdf-field-author", "pdf-field-date",
                             "pdf-field-copyright", "pdf-field-notes"}) {
      SCOPED_TRACE(name);
      Gtk::Widget* field = test::named<Gtk::Widget>(*shown, name);
      ASSERT_TRUE(field);
      // The notes' outline is the frame around the text view.
      if (dynamic_cast<Gtk::TextView*>(field)) field = field->get_parent();
      auto style = field->get_style_context();
      const Gtk::Border border = style->get_border(style->get_state());
      EXPECT_GE(border.get_top(), 1);
      EXPECT_GE(border.get_bottom(), 1);
      EXPECT_GE(border.get_left(), 1);
      EXPECT_GE(border.get_right(), 1);
      // Starts as null so that a colour the call does not deliver is caught before it is used.
      GdkRGBA* color = nullptr;
      gtk_style_context_get(style->gobj(), static_cast<GtkStateFlags>(style->get_state()),
                            "border-top-color", &color, nullptr);
      ASSERT_TRUE(color);
      const Gdk::RGBA outline(color, true);
      // The outline must be nearly opaque, as a translucent one would mix with what lies beneath
      // and look fainter than its own colour tells.
      EXPECT_GT(outline.get_alpha(), 0.9);
      // Adds up the differences of the three channels, from 0 for equal colours to 3 for black on
      // white. A grey of 0.6 on white gives 1.2 and passes; 0.9 on white gives 0.3 and fails.
      const double apart = std::abs(outline.get_red() - background.get_red()) +
                           std::abs(outline.get_green() - background.get_green()) +
                           std::abs(outline.get_blue() - background.get_blue());
      EXPECT_GT(apart, 0.5) << "outline " << outline.to_string() << " on "
                            << background.to_string();
    }
    // Closing the page here lets the next theme open its own over the same home page.
    test::named<Gtk::Button>(*shown, "pdf-cancel")->clicked();
    EXPECT_EQ(testing_support::awaitTask(task), std::optional<bool>(false));
  }
  applyTheme(false, AppScheme::standard());
}

// Cancel answers false while going back answers nothing, so a caller can tell the two apart.
// Neither touches the puzzle.
TEST_F(PdfScreensTest, CancelAndBackCloseWithoutAdding) {
  auto p = std::make_shared<PdfPuzzle>(puzzle("Daily"));
  auto cancelled = open(p, "a.pdf");
  ASSERT_TRUE(page());
  test::named<Gtk::Button>(*page(), "pdf-cancel")->clicked();
  EXPECT_EQ(testing_support::awaitTask(cancelled), std::optional<bool>(false));
  auto back = open(p, "a.pdf");
  ASSERT_TRUE(page());
  navigator_->maybePop();
  EXPECT_EQ(testing_support::awaitTask(back), std::nullopt);
  EXPECT_EQ(p->title, "Daily");
}

TEST_F(PdfScreensTest, TheDateLineAndTheDateField) {
  const std::chrono::year_month_day jan7{std::chrono::year(2024), std::chrono::January,
                                         std::chrono::day(7)};
  // Each title is tried with the same printed date; only the title decides whether the header line
  // repeats the day.
  struct Case {
    std::string title;
    std::string expectedLine;
  } cases[] = {
      {"Daily", "Ann Lee  ·  " + main::shortDate(jan7)},
      // The printed date stands in the title: not said twice.
      {"Daily, Sunday, January 7, 2024", "Ann Lee"},
  };
  for (const Case& c : cases) {
    auto p = std::make_shared<PdfPuzzle>(puzzle(c.title));
    p->dateText = "Sunday, January 7, 2024";
    auto task = open(p, "d.pdf");
    PdfConfirmPage* shown = page();
    ASSERT_TRUE(shown);
    // The page starts from the day parsed out of the printed text and shows it in the short form,
    // not as printed.
    EXPECT_EQ(shown->day(), jan7);
    EXPECT_EQ(shown->dateField().get_text(), main::shortDate(jan7));
    EXPECT_EQ(test::named<Gtk::Label>(*shown, "pdf-header-line")->get_text(), c.expectedLine);
    EXPECT_EQ(shown->dateField().get_icon_tooltip_text(Gtk::ENTRY_ICON_SECONDARY),
              "Clear the date");
    // Clearing empties the field and takes the date out of the header line at once, before
    // anything is saved.
    shown->clearDay();
    EXPECT_EQ(shown->dateField().get_text(), "");
    EXPECT_EQ(test::named<Gtk::Label>(*shown, "pdf-header-line")->get_text(), "Ann Lee");
    test::named<Gtk::Button>(*shown, "pdf-add")->clicked();
    EXPECT_EQ(testing_support::awaitTask(task), std::optional<bool>(true));
    EXPECT_EQ(p->day(), std::nullopt) << "a cleared date is saved as none";
  }

  // The date picker: a picked day becomes the chosen one.
  auto p = std::make_shared<PdfPuzzle>(puzzle("Daily"));
  auto task = open(p, "d.pdf");
  PdfConfirmPage* shown = page();
  ASSERT_TRUE(shown);
  // Without a printed date the page starts with no day, so the one checked at the end can only
  // come from the picker.
  EXPECT_EQ(shown->day(), std::nullopt);
  shown->pickDay();
  DayPickerDialog* picker = nullptr;
  // The picker comes up through the main loop, so it is waited for; the pointer is assigned inside
  // the condition and used afterwards.
  ASSERT_TRUE(waitFor([&] { return (picker = visibleDialog<DayPickerDialog>()) != nullptr; }));
  const std::chrono::year_month_day mar5{std::chrono::year(2024), std::chrono::March,
                                         std::chrono::day(5)};
  ASSERT_TRUE(picker->calendar().choose(mar5));
  picker->response(Gtk::RESPONSE_OK);
  // The answer also reaches the page through the main loop, so the day is not yet set when
  // response returns.
  ASSERT_TRUE(waitFor([&] { return shown->day() == mar5; }));
  EXPECT_EQ(shown->dateField().get_text(), main::shortDate(mar5));
  test::named<Gtk::Button>(*shown, "pdf-add")->clicked();
  EXPECT_EQ(testing_support::awaitTask(task), std::optional<bool>(true));
  EXPECT_EQ(p->day(), mar5);
}

TEST_F(PdfScreensTest, AnswersPdfsThatDoNotFitThenOneThatFits) {
  auto p = std::make_shared<PdfPuzzle>(puzzle("Daily"));
  // Each press takes the next outcome; the first waits until it is released.
  Later<bool> release;
  // Counts how often the picker was really called, which shows that the second press during a read
  // is dropped.
  int picks = 0;
  PickAnswers pick = [&]() -> Task<std::optional<PdfRead>> {
    // The number is taken before any wait, so each call keeps its own outcome. Counter and release
    // are captured by reference and have to outlive the task.
    const int n = ++picks;
    if (n == 1) {
      // Holding the first read here gives the test time to see the page in its reading state.
      co_await release;
      co_return answers(4, 3);  // another size
    }
    // A PdfProblem gets a message for its kind, whereas another exception gets the general one
    // that the PDF couldn't be read.
    if (n == 2) throw PdfProblem("scan");
    if (n == 3) throw std::runtime_error("gone");
    if (n == 4) co_return std::nullopt;  // cancelled
    co_return answers();
  };
  auto task = open(p, "d.pdf", pick);
  PdfConfirmPage* shown = page();
  ASSERT_TRUE(shown);
  // The page marks itself as reading before this call returns, so the state can be checked without
  // waiting.
  shown->importSolution();
  EXPECT_TRUE(shown->reading());
  EXPECT_FALSE(test::named<Gtk::Button>(*shown, "pdf-import-solution")->get_sensitive());
  // A second press while the first is reading does nothing.
  shown->importSolution();
  EXPECT_EQ(picks, 1);
  release.give(true);
  ASSERT_TRUE(waitFor([&] { return !shown->reading(); }));
  EXPECT_EQ(shown->answersProblem(),
            "The answers in that PDF don't fit this puzzle's grid. Try another file.");
  EXPECT_NE(cardText(*shown).find("problem: The answers in that PDF don't fit"), std::string::npos);
  EXPECT_FALSE(p->solution);

  // These are the second, third and fourth presses. Each result replaces the message of the one
  // before, and the cancelled pick leaves none.
  struct Step {
    std::string problemStart;  // "" for none
  } steps[] = {{"This PDF is a scanned picture"}, {"This PDF couldn't be read."}, {""}};
  for (const Step& step : steps) {
    shown->importSolution();
    ASSERT_TRUE(waitFor([&] { return !shown->reading(); }));
    if (step.problemStart.empty()) {
      EXPECT_FALSE(shown->answersProblem());
    } else {
      ASSERT_TRUE(shown->answersProblem());
      // A match at position 0 means the message starts with this text; the rest of its wording is
      // left open.
      EXPECT_EQ(shown->answersProblem()->rfind(step.problemStart, 0), 0u);
    }
    EXPECT_FALSE(p->solution);
  }

  shown->importSolution();
  ASSERT_TRUE(waitFor([&] { return shown->answersAdded(); }));
  // The letters are in the puzzle as soon as they fit, before Add is pressed.
  EXPECT_EQ(p->solution, kCat);
  const std::string card = cardText(*shown);
  EXPECT_NE(card.find("Answers included: checking is on"), std::string::npos);
  EXPECT_NE(card.find("Solution imported."), std::string::npos);
  // Once answers are in, the button to import them is gone from the page.
  EXPECT_EQ(test::named<Gtk::Button>(*shown, "pdf-import-solution"), nullptr);
  test::named<Gtk::Button>(*shown, "pdf-add")->clicked();
  EXPECT_EQ(testing_support::awaitTask(task), std::optional<bool>(true));
}

// The card turns from checking off to on over a moment: it starts from the amber it showed,
// its contents fade in, and it ends in the theme's tint. Without animations it turns at once.
TEST_F(PdfScreensTest, TheAnswersCardTurnsFromAmberToTheThemeGradually) {
  auto settings = Gtk::Settings::get_default();
  // The setting belongs to the whole process, so its value is kept and put back at the end for
  // later tests.
  const bool animations = settings->property_gtk_enable_animations().get_value();
  const Argb surface = argbOf(themeColors().surface);
  // Twelve percent of the colour over the surface gives the tint. The fills are compared exactly,
  // so both are worked out from the current theme.
  const Argb amber = blend(0xFFD97706, 0.12, surface);
  const Argb checked = blend(argbOf(themeColors().primary), 0.12, surface);
  PickAnswers pick = []() -> Task<std::optional<PdfRead>> { co_return answers(); };
  for (const bool animated : {true, false}) {
    SCOPED_TRACE(animated ? "animated" : "without animations");
    settings->property_gtk_enable_animations() = animated;
    auto p = std::make_shared<PdfPuzzle>(puzzle("Daily"));
    auto task = open(p, "d.pdf", pick);
    PdfConfirmPage* shown = page();
    ASSERT_TRUE(shown);
    EXPECT_FALSE(shown->cardChanging());
    // With no answers the card is amber and at rest, which is where the change has to start.
    EXPECT_EQ(shown->cardFill(), amber);
    shown->importSolution();
    ASSERT_TRUE(waitFor([&] { return shown->answersAdded(); }));
    auto* card = test::named<Gtk::Box>(*shown, "pdf-status");
    ASSERT_TRUE(card);
    // These checks come straight after the wait: once the main loop draws a frame, the fill and
    // the opacity have begun to move.
    if (animated) {
      // Until its first frame the card still shows what it showed, its new texts unseen.
      EXPECT_TRUE(shown->cardChanging());
      EXPECT_EQ(shown->cardFill(), amber);
      for (Gtk::Widget* part : card->get_children()) EXPECT_EQ(part->get_opacity(), 0.0);
      // The change runs on the frames of the main loop, so it is waited out and not timed.
      ASSERT_TRUE(waitFor([&] { return !shown->cardChanging(); }));
    } else {
      EXPECT_FALSE(shown->cardChanging());
    }
    // Both ways end in the same state: change complete, the theme's tint and the contents fully
    // visible.
    EXPECT_EQ(shown->cardChange(), 1.0);
    EXPECT_EQ(shown->cardFill(), checked);
    for (Gtk::Widget* part : card->get_children()) EXPECT_EQ(part->get_opacity(), 1.0);
    shown->cancel();
    EXPECT_EQ(testing_support::awaitTask(task), std::optional<bool>(false));
  }
  settings->property_gtk_enable_animations() = animations;
}

// A batch through the import's own screens: the progress dialog, the which-puzzle
// question, the confirm pages, a problem dialog and the summary.
TEST_F(PdfScreensTest, AMixedBatchThroughItsScreens) {
  // mkdtemp writes the final name into this array, so it has to be a writable copy and not a
  // pointer to a literal.
  char tmpl[] = "/tmp/quillet-pdfscreens-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::filesystem::path library = tmpl;
  // What the reader gives for each file name; an entry without a value stands for a file that
  // cannot be read.
  std::map<std::string, std::optional<PdfRead>> reads;
  PdfRead first;
  // Both puzzles come from the same helper and the answers fit either grid, which is why the
  // import has to ask. The tags keep them different puzzles.
  first.puzzle = puzzle("Daily", "a");
  PdfRead second;
  second.puzzle = puzzle("Weekly", "b");
  reads["a.pdf"] = first;
  reads["b.pdf"] = second;
  reads["answers.pdf"] = answers();
  reads["damaged.pdf"] = std::nullopt;
  std::vector<ImportSource> sources;
  for (const std::string name : {"a.pdf", "b.pdf", "answers.pdf", "damaged.pdf"}) {
    ImportSource source;
    source.name = name;
    source.size = []() -> Task<std::uint64_t> { co_return 100; };
    // The content of each file is just its own name. The reader below turns the bytes back into
    // that name and looks up the result, so no real PDF is needed.
    source.read = [name]() -> Task<std::vector<std::uint8_t>> {
      co_return std::vector<std::uint8_t>(name.begin(), name.end());
    };
    sources.push_back(std::move(source));
  }
  // The results are held by reference, and the lambda must live as long as its coroutines, which
  // reach their captures through it. Both last until the task is awaited.
  pdf_import_flow::PdfReader reader = [&reads](std::vector<std::uint8_t> bytes) -> Task<PdfRead> {
    const std::optional<PdfRead>& read = reads.at(std::string(bytes.begin(), bytes.end()));
    if (!read) throw PdfProblem("damaged");
    co_return *read;
  };
  auto task = pdf_import_flow::importPrintablePdfs(Watched<Gtk::Widget>(*home_), sources, {},
                                                   library.string(), true, reader);
  KitDialog* which = nullptr;
  ASSERT_TRUE(waitFor([&] { return (which = visibleDialog<KitDialog>("pdf-which-puzzle")); }));
  // The progress dialog has to be gone before the question appears.
  EXPECT_EQ(visibleDialog<ProgressDialog>(), nullptr) << "reading is over";
  // Candidates are numbered from 0 in the order of the files, so 1 is Weekly. The label is the
  // bare title, as neither puzzle has a date.
  auto* weekly = test::named<Gtk::Button>(*which, "pdf-candidate-1");
  ASSERT_TRUE(weekly);
  EXPECT_EQ(weekly->get_label(), "Weekly");
  weekly->clicked();

  // Daily: no answers; its title edited.
  PdfConfirmPage* shown = page();
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->titleField().get_text(), "Daily");
  EXPECT_NE(cardText(*shown).find("No answers yet"), std::string::npos);
  shown->titleField().set_text("Daily Mini");
  test::named<Gtk::Button>(*shown, "pdf-add")->clicked();
  // Weekly: matched with the answers.
  ASSERT_TRUE(waitFor([&] {
    // The first page may still be on top for a moment after Add, so the wait is for a different
    // page that also has the expected title.
    PdfConfirmPage* next = page();
    return next && next != shown && next->titleField().get_text() == "Weekly";
  }));
  shown = page();
  EXPECT_NE(cardText(*shown).find("Answers included: checking is on"), std::string::npos);
  test::named<Gtk::Button>(*shown, "pdf-add")->clicked();

  KitDialog* problem = nullptr;
  // The damaged file is reported only after both confirm pages are done.
  ASSERT_TRUE(waitFor([&] { return (problem = visibleDialog<KitDialog>("pdf-problem")); }));
  EXPECT_TRUE(hasLabel(*problem, "Couldn't read damaged.pdf"));
  EXPECT_TRUE(hasLabel(*problem, L10n::current().pdfImportErrorUnreadable()));
  // Enter closes the problem, as the Close button does.
  test::tapKey(*problem, GDK_KEY_Return);
  const pdf_import_flow::PdfImportOutcome outcome = testing_support::awaitTask(task);
  // The damaged file is neither counted as added nor handed back in the rest.
  EXPECT_EQ(outcome.added, 2);
  EXPECT_TRUE(outcome.rest.empty());
  std::set<std::string> added;
  // Each added puzzle leaves its PDF and a puz file side by side. They take the PDF's name, so the
  // title edited to "Daily Mini" does not show up here.
  for (const auto& entry : std::filesystem::directory_iterator(library / "Added")) {
    added.insert(entry.path().filename().string());
  }
  EXPECT_EQ(added, (std::set<std::string>{"a.pdf", "a.puz", "b.pdf", "b.puz"}));
  ASSERT_TRUE(waitFor([] { return !test::messageBarTexts().empty(); }));
  EXPECT_EQ(test::messageBarTexts().back(), "Added 2 puzzles.");
  std::filesystem::remove_all(library);
}

// Answers read from a real PDF that fit two puzzles read from real PDFs (one title, one
// grid, two dates): the question lists both, and the chosen one is confirmed with them.
TEST_F(PdfScreensTest, ReadAnswersThatFitTwoPuzzlesAskWhich) {
  using testing_support::CairoLayout;
  using testing_support::CairoPuzzle;
  const CairoPuzzle march3 = testing_support::cairoSamplePuzzle();
  CairoPuzzle march10 = march3;
  march10.dateLine = "Sunday, March 10, 2024";
  // The clues are changed too, so the two puzzles differ in more than their date while the grid
  // stays the same.
  for (auto& [number, text] : march10.across) text = "Later " + text;
  // With no date on the answers, title and grid are all there is to match, and both puzzles share
  // them.
  CairoPuzzle undated = march3;
  undated.dateLine.clear();
  const std::map<std::string, std::vector<std::uint8_t>> pdfs = {
      {"march3.pdf", testing_support::cairoPuzzlePdf(march3, CairoLayout::twoColumns)},
      {"march10.pdf", testing_support::cairoPuzzlePdf(march10, CairoLayout::twoColumns)},
      {"answers.pdf", testing_support::cairoPuzzlePdf(undated, CairoLayout::answersOnly)},
  };
  std::vector<ImportSource> sources;
  for (const std::string name : {"march3.pdf", "march10.pdf", "answers.pdf"}) {
    ImportSource source;
    source.name = name;
    // Refers to the vector inside the map, so the lambdas below, which capture it by reference,
    // stay valid after this turn of the loop. The map has to outlive the task.
    const std::vector<std::uint8_t>& bytes = pdfs.at(name);
    source.size = [&bytes]() -> Task<std::uint64_t> { co_return bytes.size(); };
    source.read = [&bytes]() -> Task<std::vector<std::uint8_t>> { co_return bytes; };
    sources.push_back(std::move(source));
  }
  // The real reader is used here, so the drawn pages go through the whole path from PDF bytes to
  // puzzle.
  pdf_import_flow::PdfReader reader = [](std::vector<std::uint8_t> bytes) -> Task<PdfRead> {
    co_return pdf_puzzle::readPdf(bytes);
  };
  char tmpl[] = "/tmp/quillet-pdfscreens-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::filesystem::path library = tmpl;
  auto task = pdf_import_flow::importPrintablePdfs(Watched<Gtk::Widget>(*home_), sources, {},
                                                   library.string(), false, reader);
  KitDialog* which = nullptr;
  ASSERT_TRUE(waitFor([&] { return (which = visibleDialog<KitDialog>("pdf-which-puzzle")); }));
  EXPECT_TRUE(hasLabel(*which, "Which puzzle are the answers in answers.pdf for?"));
  auto* first = test::named<Gtk::Button>(*which, "pdf-candidate-0");
  auto* second = test::named<Gtk::Button>(*which, "pdf-candidate-1");
  ASSERT_TRUE(first && second);
  // Since the titles are equal, the printed date is what tells the buttons apart.
  EXPECT_EQ(first->get_label(), "Garden Party · Sunday, March 3, 2024");
  EXPECT_EQ(second->get_label(), "Garden Party · Sunday, March 10, 2024");
  // The answers file holds no puzzle and is not offered as a candidate.
  EXPECT_EQ(test::named<Gtk::Button>(*which, "pdf-candidate-2"), nullptr);
  second->clicked();

  PdfConfirmPage* shown = page();
  ASSERT_TRUE(shown);
  // The first page is for March 3, which was not chosen, so it must have got no answers.
  // Cancelling it leaves the second puzzle to come.
  EXPECT_NE(cardText(*shown).find("No answers yet"), std::string::npos);
  test::named<Gtk::Button>(*shown, "pdf-cancel")->clicked();
  ASSERT_TRUE(waitFor([&] {
    PdfConfirmPage* next = page();
    return next && next != shown;
  }));
  shown = page();
  EXPECT_NE(cardText(*shown).find("Answers included: checking is on"), std::string::npos);
  test::named<Gtk::Button>(*shown, "pdf-add")->clicked();
  const pdf_import_flow::PdfImportOutcome outcome = testing_support::awaitTask(task);
  // The cancelled puzzle is not counted, and it is not handed back in the rest either.
  EXPECT_EQ(outcome.added, 1);
  EXPECT_TRUE(outcome.rest.empty());
  std::filesystem::remove_all(library);
}

// The text of each message bar on screen, whatever else it holds (an action's button).
std::vector<std::string> shownBars() {
  std::vector<std::string> texts;
  for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
    // Message bars are recognised by their style class among the visible toplevels.
    if (!w->get_visible() || !w->get_style_context()->has_class("quillet-message-bar")) continue;
    std::string text;
    std::function<void(Gtk::Widget&)> walk = [&](Gtk::Widget& widget) {
      auto* label = dynamic_cast<Gtk::Label*>(&widget);
      // Takes the first label that does not sit directly in a button, so an action's caption is
      // not mistaken for the message. A bar without such a label adds an empty text.
      if (label && text.empty() && !dynamic_cast<Gtk::Button*>(label->get_parent())) {
        text = label->get_text();
      }
      if (auto* c = dynamic_cast<Gtk::Container*>(&widget)) {
        for (Gtk::Widget* child : c->get_children()) walk(*child);
      }
    };
    walk(*w);
    texts.push_back(text);
  }
  return texts;
}

// Picked files of several kinds, as the add page takes them: the PDF's summary and then
// the ordinary import's, each in a bar of its own, one after the other. They share one
// place at the window's bottom, so the later one must not come while the first shows.
TEST_F(PdfScreensTest, PickedPdfsAndOtherFilesShowBothSummariesInTurn) {
  char tmpl[] = "/tmp/quillet-pdfscreens-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::filesystem::path library = tmpl;
  std::vector<ImportSource> sources;
  for (const std::string name : {"daily.pdf", "notes.txt"}) {
    ImportSource source;
    source.name = name;
    source.size = []() -> Task<std::uint64_t> { co_return 100; };
    source.read = [name]() -> Task<std::vector<std::uint8_t>> {
      co_return std::vector<std::uint8_t>(name.begin(), name.end());
    };
    sources.push_back(std::move(source));
  }
  // The reader ignores the bytes and gives the same puzzle for any file, as only one PDF is
  // picked.
  pdf_import_flow::PdfReader reader = [](std::vector<std::uint8_t>) -> Task<PdfRead> {
    PdfRead read;
    read.puzzle = puzzle("Daily");
    co_return read;
  };
  std::vector<bool> strictness;
  // Stands between the picked files and the PDF import: it notes the strict flag it was called
  // with, runs the real import and passes back the sources that import left over.
  add_puzzles::ImportPdfs importPdfs = [&](std::vector<ImportSource> pdfs,
                                           bool strict) -> Task<std::vector<ImportSource>> {
    strictness.push_back(strict);
    pdf_import_flow::PdfImportOutcome outcome = co_await pdf_import_flow::importPrintablePdfs(
        Watched<Gtk::Widget>(*home_), std::move(pdfs), {}, library.string(), strict, reader);
    co_return std::move(outcome.rest);
  };
  std::vector<std::string> labels;
  // Runs the ordinary import on the test's window and notes its label, so the test can tell that
  // it ran exactly once.
  add_puzzles::RunImport runImport = [&](std::string label, ImportRun job) -> Task<void> {
    labels.push_back(label);
    co_await runImportJob(Watched<Gtk::Window>(window_), library.string(), {}, std::move(job),
                          label);
  };
  auto task = add_puzzles::importPicked(std::move(sources), runImport, importPdfs);
  PdfConfirmPage* shown = page();
  ASSERT_TRUE(shown);
  test::named<Gtk::Button>(*shown, "pdf-add")->clicked();

  // Watched until the second bar has come and gone.
  std::vector<std::string> seen;
  // The largest number of bars seen in any one poll; two at once would lift it above 1.
  std::size_t together = 0;
  EXPECT_TRUE(waitFor(
      [&] {
        // Each poll takes one look at the screen. A text is noted the first time it is seen, so
        // the list keeps the order in which the bars came.
        const std::vector<std::string> bars = shownBars();
        together = std::max(together, bars.size());
        for (const std::string& text : bars) {
          if (std::find(seen.begin(), seen.end(), text) == seen.end()) seen.push_back(text);
        }
        // Two different texts and then an empty screen: stopping at the second bar would miss one
        // that overlapped it later.
        return seen.size() >= 2 && bars.empty();
      },
      40000));
  testing_support::awaitTask(task);
  // A single entry shows that the PDF import was called once, and with strict off.
  EXPECT_EQ(strictness, std::vector<bool>{false});
  EXPECT_EQ(labels, std::vector<std::string>{"Adding puzzles…"});
  ASSERT_EQ(seen.size(), 2u);
  // The PDF's summary has to come first; of the second bar only its presence is checked.
  EXPECT_EQ(seen[0], "Added the puzzle.");
  EXPECT_EQ(together, 1u) << "one bar at a time";
  std::filesystem::remove_all(library);
}

}  // namespace
}  // namespace quillet
