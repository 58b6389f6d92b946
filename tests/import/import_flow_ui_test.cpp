/*
 * Drives the import dialogs through live GTK windows and checks what they show and what ends up in
 * the library folder. A typical test starts an import as a task, finds the dialog it opens among
 * the toplevel windows, acts on that dialog's widgets, and takes the task's result once it is
 * ready. Dialogs and results arrive over several turns of the main loop, so the steps are joined
 * by test::waitFor with a condition. Puzzles and archives are built in memory, which leaves the
 * temporary library as the fixture's one place on disk. The last test needs no window and checks
 * how a save path gets its extension.
 */
#include <gtest/gtest.h>
#include <gtkmm/filechooserdialog.h>
#include <gtkmm/window.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "import/add_dialog.hpp"
#include "import/add_dialog_views.hpp"
#include "import/save_bytes_io.hpp"
#include "l10n/l10n.hpp"
#include "settings/settings.hpp"
#include "support/puz_builder.hpp"
#include "support/scoped_env.hpp"
#include "support/text_scale.hpp"
#include "support/ui_test_util.hpp"
#include "support/zip_builder.hpp"

using namespace quillet;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

// The nine cells, read three to a row, are CAT, O.E and WED around one block, which makes four
// words and so four clues. Only the title varies, and it has to differ between puzzles that should
// count as different ones.
Bytes puzzle(const std::string& title) {
  quillet::testing::RawPuz p;
  p.solution = "CATO.EWED";
  p.title = title;
  p.clues = {"Pet", "Bovine", "Colour", "Married"};
  return quillet::testing::buildPuz(p);
}

// Both callbacks share one buffer, and read hands out a copy, so a source can be read again when
// an import is retried. They are coroutine lambdas: the captures live in the closure and not in
// the coroutine frame, so the source has to outlive a task that has not finished.
ImportSource memorySource(std::string name, Bytes bytes) {
  ImportSource s;
  s.name = std::move(name);
  auto shared = std::make_shared<Bytes>(std::move(bytes));
  s.size = [shared]() -> Task<std::uint64_t> { co_return shared->size(); };
  s.read = [shared]() -> Task<Bytes> { co_return *shared; };
  return s;
}

// The shown labels in `root`, in the order they are packed.
std::vector<Gtk::Label*> labelsIn(Gtk::Widget& root) {
  std::vector<Gtk::Label*> out;
  // A hidden widget ends the walk for its whole subtree, so a label inside a hidden container is
  // left out even if its own visible flag is set.
  if (!root.get_visible()) return out;
  if (auto* label = dynamic_cast<Gtk::Label*>(&root)) {
    out.push_back(label);
  } else if (auto* container = dynamic_cast<Gtk::Container*>(&root)) {
    // The recursion keeps the packing order: a box holding a, then a box of b and c, gives a, b,
    // c. A widget that is neither a label nor a container adds nothing.
    for (Gtk::Widget* child : container->get_children()) {
      for (Gtk::Label* label : labelsIn(*child)) out.push_back(label);
    }
  }
  return out;
}

// Picks a window by its C++ type and returns null if none is showing, which makes it usable as a
// waitFor condition. The toplevel list also holds hidden windows, hence the visibility check. The
// pointer is not owned, and of two visible windows of one type the first in the list is returned.
template <typename D>
D* visibleDialog() {
  for (auto* w : Gtk::Window::list_toplevels()) {
    if (auto* d = dynamic_cast<D*>(w); d && d->get_visible()) return d;
  }
  return nullptr;
}

class ImportFlowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/quillet-flow-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    library = tmpl;
    parent.set_default_size(900, 700);
    parent.show();
    ASSERT_TRUE(test::waitForFrame(parent));
  }
  void TearDown() override { fs::remove_all(library); }

  std::set<std::string> files() const {
    std::set<std::string> out;
    // Only regular files count, so an empty folder left behind by an import still gives an empty
    // set.
    for (const auto& e : fs::recursive_directory_iterator(library)) {
      if (e.is_regular_file()) out.insert(fs::relative(e.path(), library).string());
    }
    return out;
  }

  fs::path library;
  Gtk::Window parent;
};

}  // namespace

TEST_F(ImportFlowTest, AWrongPassphraseAsksAgainAndTheRightOneImportsEachPuzzleOnce) {
  const Bytes archive = quillet::testing::buildZip(
      {{"open.puz", puzzle("Open")}, {"locked.puz", puzzle("Locked"), true, "s3cret", 1, 2}});
  std::vector<ImportSource> sources = {memorySource("first.puz", puzzle("First")),
                                       memorySource("week.zip", archive)};
  auto task = runImport(parent, library.string(), sources, {}, "Adding puzzles…");

  PasswordDialog* dialog = nullptr;
  ASSERT_TRUE(test::waitFor([&] { return (dialog = visibleDialog<PasswordDialog>()) != nullptr; }));
  // The absent error line marks a first prompt. The wait further down relies on this to recognise
  // the prompt that follows a refused passphrase.
  EXPECT_EQ(dialog->errorLine(), nullptr);
  EXPECT_EQ(visibleDialog<ProgressDialog>(), nullptr) << "the progress dialog is closed first";
  EXPECT_TRUE(dialog->hidden());
  EXPECT_FALSE(dialog->field().get_visibility());
  dialog->toggleHidden();
  EXPECT_TRUE(dialog->field().get_visibility());
  EXPECT_EQ(dialog->field().get_icon_tooltip_text(Gtk::ENTRY_ICON_SECONDARY), "Hide");

  // Enter with nothing typed does nothing.
  dialog->field().activate();
  test::drain();
  EXPECT_TRUE(dialog->get_visible());

  // Differs from the right passphrase only in the case of its first letter, so a comparison that
  // ignored case would fail here.
  dialog->field().set_text("S3cret");
  dialog->field().activate();
  PasswordDialog* again = nullptr;
  // The first prompt may still be on screen, so finding a PasswordDialog is not enough: it must be
  // another object and carry an error line. From here on the old pointer is only compared, since
  // its dialog may be gone.
  ASSERT_TRUE(test::waitFor([&] {
    again = visibleDialog<PasswordDialog>();
    return again && again != dialog && again->errorLine();
  }));
  EXPECT_EQ(again->errorLine()->get_text(),
            "That passphrase didn't open it. Check it and try again.");

  again->field().set_text("s3cret");
  again->unlockButton().clicked();
  ASSERT_TRUE(test::waitFor([&] { return task.ready(); }));
  const auto result = task.get();
  ASSERT_TRUE(result);
  // first.puz, open.puz and locked.puz make three. Zero duplicates shows that asking twice for the
  // passphrase did not make the import count the two unlocked puzzles again.
  EXPECT_EQ(result->added, 3);
  EXPECT_EQ(result->duplicates, 0);
  EXPECT_EQ(files(),
            (std::set<std::string>{"Added/first.puz", "Added/open.puz", "Added/locked.puz"}));
}

TEST_F(ImportFlowTest, CancellingThePassphraseEndsTheImportWithoutASummary) {
  const Bytes archive =
      quillet::testing::buildZip({{"locked.puz", puzzle("Locked"), true, "pw", 1, 1}});
  auto task = runImport(parent, library.string(), {memorySource("a.zip", archive)}, {}, "…");
  PasswordDialog* dialog = nullptr;
  ASSERT_TRUE(test::waitFor([&] { return (dialog = visibleDialog<PasswordDialog>()) != nullptr; }));
  dialog->cancelButton().clicked();
  ASSERT_TRUE(test::waitFor([&] { return task.ready(); }));
  // An empty result, as opposed to one with zero counts, is how a cancelled import tells its
  // caller that there is nothing to sum up.
  EXPECT_FALSE(task.get());
  EXPECT_TRUE(files().empty());
}

TEST_F(ImportFlowTest, ALibraryFolderThatCannotBeSavedServesThisRunAndTheFailureShows) {
  // The settings' folder would have to be made inside a file: the save fails.
  std::ofstream(library / "blocker") << "not a folder";
  // Both are named locals so that they last to the end of the test; unnamed temporaries would be
  // destroyed at the end of their own statements.
  testing_support::ScopedEnv settingsFile("QUILLET_SETTINGS",
                                          (library / "blocker" / "settings.json").string());
  testing_support::ScopedEnv testRun("QUILLET_TEST_RUN", "true");
  // A precondition: the folder chooser expected below comes up while no library folder is set.
  ASSERT_FALSE(Settings::live()->libraryPath);
  auto task = pickAndImport(parent);

  Gtk::FileChooserDialog* folders = nullptr;
  ASSERT_TRUE(test::waitFor(
      [&] { return (folders = visibleDialog<Gtk::FileChooserDialog>()) != nullptr; }));
  ASSERT_EQ(folders->get_action(), Gtk::FILE_CHOOSER_ACTION_SELECT_FOLDER);
  folders->set_current_folder(library.string());
  // GTK changes the chooser's folder asynchronously. Accepting before the change has taken effect
  // could hand over the folder shown earlier.
  ASSERT_TRUE(test::waitFor([&] { return folders->get_current_folder() == library.string(); }));
  folders->response(Gtk::RESPONSE_ACCEPT);

  const std::string couldNotSave = L10n::current().printCouldNotSave("");
  auto saysCouldNotSave = [&] {
    for (const std::string& text : test::messageBarTexts()) {
      // A bar counts only if it begins with the fixed wording and goes on past it, so the message
      // has to carry some detail of the failure.
      if (text.starts_with(couldNotSave) && text.size() > couldNotSave.size()) return true;
    }
    return false;
  };
  // The files are asked for next, to go into the chosen folder.
  Gtk::FileChooserDialog* files = nullptr;
  // Both choosers are of the same class, so the action tells them apart. Without that check the
  // folder chooser, if still visible, would end the wait.
  ASSERT_TRUE(test::waitFor([&] {
    files = visibleDialog<Gtk::FileChooserDialog>();
    return files && files->get_action() == Gtk::FILE_CHOOSER_ACTION_OPEN;
  }));
  EXPECT_EQ(Settings::live()->libraryPath, library.string());
  // The failure waits while the chooser lies over the window, and shows once it has gone.
  ASSERT_TRUE(test::waitForFrame(*files));
  // Pending events are handled before the negative check; otherwise it could pass merely because
  // the bar had not had its turn yet.
  test::drain();
  EXPECT_FALSE(saysCouldNotSave());
  files->response(Gtk::RESPONSE_CANCEL);
  EXPECT_TRUE(test::waitFor(saysCouldNotSave));
  ASSERT_TRUE(test::waitFor([&] { return task.ready(); }));
  EXPECT_NO_THROW(task.get());
}

// A short message in a bar as wide as its text; a long one wraps at about 50 characters
// instead of making a narrow, high column.
TEST_F(ImportFlowTest, TheSummaryBarFitsItsText) {
  struct Case {
    std::string text;
    int minLines, maxLines;
  };
  // The long text has 136 characters: at about 50 to a line that is 2.7, so three lines, or four
  // where breaking at words leaves lines short.
  const std::vector<Case> cases = {
      {"Added 1 puzzle.", 1, 1},
      {"Added 12 puzzles · 3 already in your library · 2 skipped. Some of the files you picked "
       "were not crosswords, and one archive was damaged.",
       3, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    showSummaryBar(parent, c.text);
    Gtk::Window* bar = nullptr;
    // The bar is recognised by the text of the label that is its direct child, so a bar left from
    // the previous case is not mistaken for this one.
    ASSERT_TRUE(test::waitFor([&] {
      for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
        auto* label = dynamic_cast<Gtk::Label*>(w->get_child());
        if (w->get_visible() && label && label->get_text() == c.text) bar = w;
      }
      return bar != nullptr;
    }));
    ASSERT_TRUE(test::waitForFrame(*bar));
    auto* label = dynamic_cast<Gtk::Label*>(bar->get_child());
    const int lines = label->get_layout()->get_line_count();
    EXPECT_GE(lines, c.minLines);
    EXPECT_LE(lines, c.maxLines);
    // Measuring the laid-out text lets the limits follow the font: text 300 px wide allows a bar
    // of up to 379 px.
    int lineWidth = 0, lineHeight = 0;
    label->get_layout()->get_pixel_size(lineWidth, lineHeight);
    // The bar holds the text and its padding, no more.
    EXPECT_LT(bar->get_height(), lineHeight + 60);
    EXPECT_LT(bar->get_width(), lineWidth + 80);
  }
}

// The 200-line cap is the logic's (skippedLines); here the dialog shows what it is given.
TEST_F(ImportFlowTest, TheSkippedFilesDialogShowsEachLineAndWhatOpens) {
  ImportResult result;
  result.skip("cover.png", Why::notOpened);
  result.skip("week.zip", Why::damagedArchive);
  auto closed = showSkipped(parent, result);
  SkippedFilesDialog* dialog = nullptr;
  ASSERT_TRUE(
      test::waitFor([&] { return (dialog = visibleDialog<SkippedFilesDialog>()) != nullptr; }));
  std::vector<std::string> texts;
  // The labels of one entry are joined with a space, so the test does not depend on how a line is
  // split: "cover.png:" and its reason in two labels compare the same as in one.
  for (Gtk::Widget* child : dialog->content().get_children()) {
    std::string text;
    for (Gtk::Label* label : labelsIn(*child)) {
      text += (text.empty() ? "" : " ") + std::string(label->get_text());
    }
    texts.push_back(text);
  }
  EXPECT_EQ(texts, (std::vector<std::string>{
                       "cover.png: not a file QUILLET opens",
                       "week.zip: damaged archive",
                       "QUILLET opens .puz, .ipuz, .jpz, .xd, Exolve and Guardian crosswords, "
                       "PDFs, and .zip archives of them.",
                   }));
  dialog->response(Gtk::RESPONSE_CLOSE);
  EXPECT_TRUE(test::waitFor([&] { return closed.ready(); }));
}

// In a 400 px window, at the standard and twice the text size, in German: each skipped file
// has one line of its own whose name is never broken or hyphenated (a long one is shortened
// in its middle, whole on one line), with the reason beside it as the table writes it, its
// capital kept, and wrapping where it must.
TEST_F(ImportFlowTest, ASkippedFilesNameIsNeverBrokenInANarrowWindow) {
  // Restores the locale in its destructor, so a failed ASSERT that returns early does not leave
  // German on for later tests. It must be created before setCurrent, because it notes the old
  // locale on construction.
  struct Language {
    Locale before = L10n::currentLocale();
    ~Language() { L10n::setCurrent(before); }
  } language;
  L10n::setCurrent(L10n::resolve("de"));
  const std::string longName =
      "Samstagsrätsel der Wochenendausgabe vom vierzehnten Dezember "
      "zweitausendvierundzwanzig.ipuz";
  const std::vector<std::pair<std::string, Why>> skips = {
      {"Wochenend-Rätsel-2024-12-14.xd", Why::xdNoGrid},
      {"huge.puz", Why::fileTooLarge},
      {longName, Why::notReadableIpuz},
  };
  for (double factor : {1.0, 2.0}) {
    SCOPED_TRACE(factor);
    // Declared before the window, so the factor is in place when the window is built and outlives
    // it.
    test::TextScale scale(factor);
    Gtk::Window narrow;
    narrow.set_default_size(400, 800);
    narrow.show();
    ASSERT_TRUE(test::waitForFrame(narrow));
    ImportResult result;
    for (const auto& [name, why] : skips) result.skip(name, why);
    auto closed = showSkipped(narrow, result);
    SkippedFilesDialog* dialog = nullptr;
    ASSERT_TRUE(
        test::waitFor([&] { return (dialog = visibleDialog<SkippedFilesDialog>()) != nullptr; }));
    ASSERT_TRUE(test::waitForFrame(*dialog));
    const std::vector<Gtk::Widget*> lines = dialog->content().get_children();
    // One child for each skipped file and nothing more: these three reasons do not bring the
    // closing line about what QUILLET opens that the previous test expects.
    ASSERT_EQ(lines.size(), skips.size());
    for (std::size_t i = 0; i < skips.size(); ++i) {
      const auto& [name, why] = skips[i];
      SCOPED_TRACE(name);
      const std::vector<Gtk::Label*> labels = labelsIn(*lines[i]);
      ASSERT_FALSE(labels.empty());
      // The label that names the file holds the whole name on one of its lines.
      Gtk::Label* named = nullptr;
      for (Gtk::Label* label : labels) {
        if (std::string(label->get_text()).find(name) != std::string::npos) named = label;
      }
      ASSERT_NE(named, nullptr);
      auto layout = named->get_layout();
      const std::string shown = layout->get_text();
      const int start = static_cast<int>(shown.find(name));
      ASSERT_GE(start, 0);
      int firstLine = 0, lastLine = 0, x = 0;
      // Pango indexes by byte, as find and size do, so the umlauts need no conversion. For
      // "huge.puz" at the start of the text, bytes 0 and 7 are looked up; equal line numbers mean
      // the name is unbroken.
      layout->index_to_line_x(start, false, firstLine, x);
      layout->index_to_line_x(start + static_cast<int>(name.size()) - 1, false, lastLine, x);
      EXPECT_EQ(firstLine, lastLine)
          << "the name is broken over lines " << firstLine << "–" << lastLine;
      // The reason follows the name as the table has it, in the line's own texts.
      std::string text;
      for (Gtk::Label* label : labels) {
        text += (text.empty() ? "" : " ") + std::string(label->get_text());
      }
      EXPECT_TRUE(text.ends_with(": " + whyText(L10n::current(), why))) << text;
      // Every text stands inside the dialog's content.
      for (Gtk::Label* label : labels) {
        // The label's origin is converted to the content's coordinates: a label at 12 that is 300
        // px wide needs content at least 312 px wide.
        int left = 0, top = 0;
        ASSERT_TRUE(label->translate_coordinates(dialog->content(), 0, 0, left, top));
        EXPECT_LE(left + label->get_allocated_width(), dialog->content().get_allocated_width())
            << label->get_text();
      }
    }
    // The dialog has to be gone before the next factor, or visibleDialog could find this one
    // again.
    dialog->response(Gtk::RESPONSE_CLOSE);
    EXPECT_TRUE(test::waitFor([&] { return closed.ready(); }));
  }
}

// The extension comes from the suggested name and is compared with the end of the path without
// regard to case. Only the last extension counts, so "Grid.puz.txt" still gets ".puz". A suggested
// name with no dot, or with only a leading one, has no extension to add.
TEST(SaveDialogTest, TheExtensionIsAddedOnlyWhereTheNameLacksIt) {
  EXPECT_EQ(withExtension("/d/Grid", "Grid.puz"), "/d/Grid.puz");
  EXPECT_EQ(withExtension("/d/Grid.PUZ", "Grid.puz"), "/d/Grid.PUZ");
  EXPECT_EQ(withExtension("/d/Grid.puz.txt", "Grid.puz"), "/d/Grid.puz.txt.puz");
  EXPECT_EQ(withExtension("/d/Grid", "README"), "/d/Grid");
  EXPECT_EQ(withExtension("/d/Grid", ".hidden"), "/d/Grid");
}
