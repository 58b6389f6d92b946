/*
 * Drives the print preview page in a real GTK window: it clicks the page's buttons, waits on the
 * main loop for what follows, and looks at the page's state and the PDF that printing leaves on
 * disk. The page gets its PDF from a document callback, and the tests pass in callbacks that count
 * their calls, so they can tell a kept rendering from a fresh one. Paper choice, print edition,
 * failures, narrow windows and file names are covered. Language, print target and edition choice
 * are static state, put back after use.
 */
#include <cairo-pdf.h>
#include <gtest/gtest.h>
#include <gtkmm/label.h>
#include <gtkmm/radiobutton.h>
#include <gtkmm/window.h>
#include <poppler.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "l10n/l10n.hpp"
#include "print/print_preview.hpp"
#include "support/print_support.hpp"
#include "support/ui_test_util.hpp"

using namespace quillet;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

// A one-page PDF of a size, drawn by cairo: a print edition or a stored PDF.
Bytes plainPdf(double width, double height) {
  Bytes out;
  cairo_surface_t* s = cairo_pdf_surface_create_for_stream(
      [](void* closure, const unsigned char* data, unsigned int length) {
        // Cairo hands over the PDF in pieces, each added to the end of the buffer that closure
        // points to.
        auto* b = static_cast<Bytes*>(closure);
        b->insert(b->end(), data, data + length);
        return CAIRO_STATUS_SUCCESS;
      },
      &out, width, height);
  cairo_t* cr = cairo_create(s);
  cairo_rectangle(cr, 10, 10, 20, 20);
  cairo_fill(cr);
  cairo_show_page(cr);
  cairo_destroy(cr);
  // Finishing writes the rest of the PDF through the callback, so the bytes are complete only
  // after this, and out must still be alive here.
  cairo_surface_finish(s);
  cairo_surface_destroy(s);
  return out;
}

PuzFile puzzle() {
  // The clues have to match the grid, so their number is counted from the same blocked grid that
  // gives the rows.
  return quillet::testing::printPuzzle(
      {.rows = quillet::testing::blockedGrid(15)},
      quillet::testing::wordyClues(quillet::testing::wordCount(quillet::testing::blockedGrid(15)),
                                   5));
}

// A document that renders the puzzle and counts what it was asked for, by paper height.
struct CountingDocument {
  // Shared, so that the callback handed to the page and the test see the same counts; the test can
  // read them while the page keeps its own copy of the callback.
  std::shared_ptr<std::map<int, int>> calls = std::make_shared<std::map<int, int>>();
  // Runs whenever the document is asked for.
  std::shared_ptr<std::function<void()>> during = std::make_shared<std::function<void()>>();
  bool fail = false;
  PrintPreviewPage::Document document() const {
    // The two pointers are shared but fail is copied here, so a test has to set fail before it
    // calls document(), while during can be changed at any time.
    return [calls = calls, during = during, fail = fail](PageFormat format) -> Task<Bytes> {
      // Heights are cut to whole points to serve as keys: Letter's 792 stays 792 and A4's 841.8898
      // becomes 841. Counting comes before the throw, so failed requests count too.
      ++(*calls)[static_cast<int>(format.height)];
      if (*during) (*during)();
      if (fail) throw std::runtime_error("no fonts today");
      Bytes bytes = co_await PuzRenderer::render(puzzle(), std::string("March 3"), format, true);
      co_return bytes;
    };
  }
  int total() const {
    int n = 0;
    for (const auto& [h, c] : *calls) n += c;
    return n;
  }
};

// Gives -1 when the file can't be opened as a PDF, which no page count equals. The path has to be
// absolute for the address to be valid, as the test folder's is.
int pdfPages(const fs::path& path) {
  GError* error = nullptr;
  const std::string uri = "file://" + path.string();
  PopplerDocument* d = poppler_document_new_from_file(uri.c_str(), nullptr, &error);
  if (error) g_error_free(error);
  if (!d) return -1;
  const int n = poppler_document_get_n_pages(d);
  g_object_unref(d);
  return n;
}

// Whether a message bar with `text` is on screen.
bool messageBarSays(const std::string& text) {
  const std::vector<std::string> shown = test::messageBarTexts();
  return std::find(shown.begin(), shown.end(), text) != shown.end();
}

// Gives each test an empty window and a folder of its own, and sends print jobs to a file in that
// folder instead of a printer.
class PrintPreviewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the folder's final name over the X letters, so this has to be a writable
    // array and not a pointer to a literal.
    char tmpl[] = "/tmp/quillet-print-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    folder = tmpl;
    PrintPreviewPage::printToFile() = (folder / "printed.pdf").string();
    window.set_default_size(900, 700);
  }
  void TearDown() override {
    // Both settings are static and would otherwise carry over into the next test, which expects no
    // print target and the edition preferred.
    PrintPreviewPage::printToFile().reset();
    PrintPreviewPage::usePrintEdition() = true;
    fs::remove_all(folder);
  }

  // The window owns the managed page and holds one child at a time, so a test that opens a second
  // page has to empty the window first. The reference is good only while the page is in the
  // window.
  PrintPreviewPage& open(PrintPreviewPage::Options options) {
    auto* page = Gtk::make_managed<PrintPreviewPage>(std::move(options));
    window.add(*page);
    window.show_all();
    EXPECT_TRUE(test::waitForFrame(window));
    return *page;
  }

  // False while loading or without pages, so it can be polled. Sizes are in points and compared
  // with a small tolerance, as A4 has no whole size: 210 mm is 595.2756 points.
  static bool showsPages(const PrintPreviewPage& page, double width, double height) {
    if (page.preview().loading() || page.preview().pageCount() == 0) return false;
    const auto [w, h] = page.preview().pageSize(0);
    return std::abs(w - width) < 0.01 && std::abs(h - height) < 0.01;
  }

  fs::path folder;
  Gtk::Window window;
};

// The page starts on the paper of the language's country: Letter for the United States
// and Canada, A4 elsewhere.
TEST_F(PrintPreviewTest, ThePaperFollowsTheLanguagesCountry) {
  struct Case {
    const char* language;
    std::size_t paper;
  };
  for (const Case c :
       {Case{"en_US", 0}, Case{"fr_CA", 0}, Case{"de", 1}, Case{"en_GB", 1}, Case{"pt_BR", 1}}) {
    SCOPED_TRACE(c.language);
    L10n::setCurrent(L10n::resolve(c.language));
    CountingDocument doc;
    PrintPreviewPage& page = open({"Sunday Best", doc.document()});
    EXPECT_EQ(page.paperIndex(), c.paper);
    // Makes room for the next page; the language is read again when that one is opened.
    window.remove();
  }
  L10n::setCurrent(L10n::resolve("en_US"));
}

TEST_F(PrintPreviewTest, SwitchingPaperRendersEachFormatOnceAndShowsIt) {
  CountingDocument doc;
  PrintPreviewPage& page = open({"Sunday Best", doc.document()});
  EXPECT_EQ(page.paperIndex(), 0u);
  ASSERT_TRUE(test::waitFor([&] { return showsPages(page, 612, 792); }));
  EXPECT_GT(page.preview().pageWidth(), 0);
  EXPECT_LE(page.preview().pageWidth(), 680);

  auto* a4 = test::named<Gtk::RadioButton>(page, "print-paper-a4");
  auto* letter = test::named<Gtk::RadioButton>(page, "print-paper-letter");
  ASSERT_NE(a4, nullptr);
  ASSERT_NE(letter, nullptr);
  EXPECT_TRUE(a4->get_visible());
  EXPECT_TRUE(letter->get_active());
  a4->clicked();
  EXPECT_EQ(page.paperIndex(), 1u);
  ASSERT_TRUE(test::waitFor([&] { return showsPages(page, 595.2756, 841.8898); }));
  // Letter was rendered when the page opened, so going back to it, and later to A4, has to be
  // served from what is kept.
  letter->clicked();
  ASSERT_TRUE(test::waitFor([&] { return showsPages(page, 612, 792); }));
  a4->clicked();
  ASSERT_TRUE(test::waitFor([&] { return showsPages(page, 595.2756, 841.8898); }));
  // Each format was laid out once.
  EXPECT_EQ(*doc.calls, (std::map<int, int>{{792, 1}, {841, 1}}));
  EXPECT_EQ(page.renderedCount(), 2u);
}

TEST_F(PrintPreviewTest, PrintingTwiceQuicklyStartsOneJobForThePaperChosen) {
  CountingDocument doc;
  PrintPreviewPage& page = open({"Sunday Best", doc.document()});
  ASSERT_TRUE(test::waitFor([&] { return showsPages(page, 612, 792); }));
  test::named<Gtk::RadioButton>(page, "print-paper-a4")->clicked();
  ASSERT_TRUE(test::waitFor([&] { return showsPages(page, 595.2756, 841.8898); }));
  // By now Letter and A4 have both been rendered for the preview; the print job's request is
  // counted from here.
  const int before = doc.total();

  auto* print = test::named<Gtk::Button>(page, "print-print");
  ASSERT_NE(print, nullptr);
  // Print is pressed again while the first job is asking for its document.
  int pressedAgain = 0;
  *doc.during = [&] {
    ++pressedAgain;
    EXPECT_TRUE(page.busy());
    EXPECT_FALSE(print->get_sensitive());
    print->clicked();
  };
  print->clicked();
  ASSERT_TRUE(test::waitFor([&] { return !page.busy() && fs::exists(folder / "printed.pdf"); }));
  *doc.during = nullptr;
  // A second job would have asked for the document again and so run the hook again.
  EXPECT_EQ(pressedAgain, 1);
  // The print service asked for the document once, for A4.
  EXPECT_EQ(doc.total(), before + 1);
  // One request for the preview and one for the print job.
  EXPECT_EQ((*doc.calls)[841], 2);
  EXPECT_EQ(pdfPages(folder / "printed.pdf"), page.preview().pageCount());
  EXPECT_TRUE(print->get_sensitive());
}

TEST_F(PrintPreviewTest, AFailedDocumentShowsAnErrorAndPrintingSaysWhy) {
  CountingDocument doc;
  // Has to come before document(), which copies the flag.
  doc.fail = true;
  PrintPreviewPage& page = open({"Broken", doc.document()});
  ASSERT_TRUE(test::waitFor([&] { return page.preview().failed(); }));
  EXPECT_EQ(page.preview().pageCount(), 0);
  auto* save = test::named<Gtk::Button>(page, "print-save");
  ASSERT_NE(save, nullptr);
  save->clicked();
  // The text thrown by the document reaches the user inside the localized message, which shows
  // that the exception travels from the callback to the button's handler.
  EXPECT_TRUE(test::waitFor(
      [&] { return messageBarSays(L10n::current().printCouldNotSave("no fonts today")); }));
  EXPECT_FALSE(page.busy());
  // The failed request stays: no second try for the same paper.
  EXPECT_EQ(doc.total(), 1);
  // The print service asks afresh, and fails the same way.
  test::named<Gtk::Button>(page, "print-print")->clicked();
  EXPECT_TRUE(test::waitFor(
      [&] { return messageBarSays(L10n::current().homePrintFailed("no fonts today")); }));
  EXPECT_FALSE(page.busy());
}

TEST_F(PrintPreviewTest, PrintEditionChoiceHidesThePaperAndIsRemembered) {
  const Bytes edition = plainPdf(420, 595);  // A5
  CountingDocument doc;
  // Set before the page is opened, so that it starts on the layout although an edition is given.
  PrintPreviewPage::usePrintEdition() = false;
  {
    PrintPreviewPage& page = open({"Sunday Best", doc.document(), false, edition});
    auto* original = test::named<Gtk::RadioButton>(page, "print-source-original");
    auto* layout = test::named<Gtk::RadioButton>(page, "print-source-layout");
    ASSERT_NE(original, nullptr);
    ASSERT_NE(layout, nullptr);
    EXPECT_TRUE(layout->get_active());
    ASSERT_TRUE(test::waitFor([&] { return showsPages(page, 612, 792); }));
    auto* paper = test::named<Gtk::RadioButton>(page, "print-paper-letter");
    // is_visible also looks at the parents, so the check below holds whether the button itself or
    // a box around it is hidden.
    EXPECT_TRUE(paper->is_visible());

    original->clicked();
    EXPECT_TRUE(page.original());
    EXPECT_TRUE(page.fixed());
    ASSERT_TRUE(test::waitFor([&] { return showsPages(page, 420, 595); }));
    EXPECT_FALSE(paper->is_visible());
    // Printing is a task; detached, it runs on by itself while waitFor polls for its end.
    page.print().detach();
    ASSERT_TRUE(test::waitFor([&] { return !page.busy() && fs::exists(folder / "printed.pdf"); }));
    EXPECT_EQ(pdfPages(folder / "printed.pdf"), 1);
    test::clearWindow(window);
  }
  // The click on the original changed the static choice, and a new page picks it up.
  EXPECT_TRUE(PrintPreviewPage::usePrintEdition());
  PrintPreviewPage& again = open({"Sunday Best", doc.document(), false, edition});
  EXPECT_TRUE(again.original());
  EXPECT_TRUE(test::named<Gtk::RadioButton>(again, "print-source-original")->get_active());
  ASSERT_TRUE(test::waitFor([&] { return showsPages(again, 420, 595); }));
}

TEST_F(PrintPreviewTest, PdfOnlyEntryHasNoChoicesAndShowsTheStoredPdf) {
  const Bytes stored = plainPdf(500, 700);
  int asked = 0;
  PrintPreviewPage& page = open({"Stored",
                                 [stored, &asked](PageFormat) -> Task<Bytes> {
                                   ++asked;
                                   co_return stored;
                                 },
                                 true, std::nullopt});
  // Without an edition the source buttons are not built at all, while the paper buttons exist but
  // are hidden.
  EXPECT_EQ(test::named<Gtk::RadioButton>(page, "print-source-original"), nullptr);
  EXPECT_FALSE(test::named<Gtk::RadioButton>(page, "print-paper-letter")->is_visible());
  ASSERT_TRUE(test::waitFor([&] { return showsPages(page, 500, 700); }));
  page.print().detach();
  ASSERT_TRUE(test::waitFor([&] { return !page.busy() && fs::exists(folder / "printed.pdf"); }));
  // The stored PDF is the same for any paper, so printing uses the bytes the preview already has,
  // unlike a rendered puzzle, which is asked for again.
  EXPECT_EQ(asked, 1);
}

TEST_F(PrintPreviewTest, NarrowWindowShortensTitleAndButtons) {
  const AppLocalizations& l10n = L10n::current();
  CountingDocument doc;
  PrintPreviewPage& page = open({"Sunday Best", doc.document()});
  auto title = [&] {
    return std::string(test::named<Gtk::Label>(page, "print-title")->get_text());
  };
  struct Case {
    int width;
    bool narrow;
    std::string title;
  };
  // Goes from wide to narrow and back, so the short title has to give way to the long one again.
  // The page is at most 680 wide, or the window's width if that is less: 400 in the middle case.
  for (const Case& c : {Case{1400, false, l10n.printPreviewTitleNamed("Sunday Best")},
                        Case{400, true, l10n.printPreviewTitle()},
                        Case{900, false, l10n.printPreviewTitleNamed("Sunday Best")}}) {
    SCOPED_TRACE(c.width);
    window.resize(c.width, 700);
    ASSERT_TRUE(test::waitFor([&] { return page.narrow() == c.narrow && title() == c.title; }));
    ASSERT_TRUE(test::waitFor([&] { return page.preview().pageWidth() > 0; }));
    EXPECT_LE(page.preview().pageWidth(), std::min(680, c.width));
  }
}

// Forbidden and control characters are dropped, not replaced, and spaces are trimmed at the ends
// only. In the second case the slash between two spaces goes and both spaces stay, hence the
// double space before That. Letters and signs beyond ASCII are kept.
TEST(PrintFileName, ForbiddenCharactersGoAndNothingLeftIsPuzzle) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Sunday Best", "Sunday Best.pdf"},
      {"  Who? What: \"This\" / <That> | *  ", "Who What This  That.pdf"},
      {"a\\b\tc\x01", "abc.pdf"},
      {"<>:\"/\\|?*", "Puzzle.pdf"},
      {"", "Puzzle.pdf"},
      {"Caf\u00e9 \u2013 n\u00b07", "Caf\u00e9 \u2013 n\u00b07.pdf"},
  };
  for (const auto& [name, file] : cases) EXPECT_EQ(PrintPreviewPage::fileName(name), file) << name;
}

}  // namespace
