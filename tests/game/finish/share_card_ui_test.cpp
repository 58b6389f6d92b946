/*
 * Checks how a finished game's share card gets from rendered PNG bytes to a file on disk. The save
 * tests give the dialog a scripted chooser, so each answer, a path or a cancel, is fixed in
 * advance, and then look at what is left in a temporary folder. The later tests open real GTK
 * windows and wait on the main loop for sizes and callbacks that arrive after the call returns.
 * The last one checks the case where no dialog opens and the callback still comes.
 */
#include <gtest/gtest.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/filechooserdialog.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/window.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "game/finish/share_card_dialog.hpp"
#include "game/model/game.hpp"
#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"
#include "platform/files.hpp"
#include "support/game_support.hpp"
#include "support/text_scale.hpp"
#include "support/ui_test_util.hpp"

namespace quillet {
namespace {

using test::waitFor;
namespace fs = std::filesystem;

// A folder of its own, removed at the end.
struct Folder {
  fs::path path;
  Folder() {
    std::string pattern = (fs::temp_directory_path() / "quillet-share-XXXXXX").string();
    // mkdtemp overwrites the six X's in place and returns a pointer into the same buffer, so the
    // pattern has to be a mutable string that lives until the path is copied out of it.
    path = mkdtemp(pattern.data());
  }
  ~Folder() { fs::remove_all(path); }
  // Reads in binary so that the bytes compare equal to the PNG. A file that can't be opened reads
  // as an empty string, which shows up as a failed comparison and not as an exception.
  std::string read(const fs::path& file) const {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
};

// The save dialog's answers, one per call, and what it was asked each time.
struct ScriptedChooser {
  explicit ScriptedChooser(std::vector<std::optional<fs::path>> a) : answers(std::move(a)) {}
  std::vector<std::optional<fs::path>> answers;
  struct Asked {
    std::string name;
    std::optional<fs::path> folder;
  };
  std::vector<Asked> asked{};
  // The returned function keeps `this`, so the script must outlive the dialog that uses it. It
  // calls `done` before it returns, which lets saveWith look at the result as soon as save() is
  // back.
  SaveChooser chooser() {
    return [this](Gtk::Window&, const std::string& name, const std::optional<fs::path>& folder,
                  std::function<void(std::optional<fs::path>)> done) {
      asked.push_back({name, folder});
      std::optional<fs::path> answer;
      // The call is already recorded here, so call 1 reads answers[0] and call 2 reads answers[1].
      // A call beyond the script gets no path, the same as a cancel, so an unexpected extra
      // question ends the save.
      if (asked.size() <= answers.size()) answer = answers[asked.size() - 1];
      done(answer);
    };
  }
};

struct ShareDialogTest : ::testing::Test {
  Gtk::Window window;
  Folder folder;
  // Two across and two down words, hence four clues.
  std::unique_ptr<Game> game =
      std::make_unique<Game>(testing::gridPuzzle({"AB", "CD"}, {"a", "b", "c", "d"}));
  std::vector<std::uint8_t> png;

  void SetUp() override {
    window.set_default_size(900, 900);
    window.show();
    // A fatal failure in SetUp makes gtest skip the test body, so no test goes on to save a PNG
    // that was never rendered.
    ASSERT_TRUE(test::waitForFrame(window));
    png = renderShareCard(
        ShareCardData{.game = game.get(), .title = "T", .players = {{"me", "Me", 0xFF1443FF}}},
        L10n::current());
  }
  void TearDown() override { window.hide(); }

  std::optional<fs::path> saveWith(ScriptedChooser& script) {
    ShareCardDialog dialog(window, png, "Card - solved.png", script.chooser());
    // The outer optional says whether the callback ran, the inner one whether a file was saved.
    // After a cancel the outer one is set and the inner one empty.
    std::optional<std::optional<fs::path>> result;
    dialog.save([&](std::optional<fs::path> where) { result = where; });
    EXPECT_TRUE(result.has_value());
    // Both "never called back" and "nothing saved" come out as nullopt here; only the expectation
    // above tells them apart.
    return result.value_or(std::nullopt);
  }
};

TEST_F(ShareDialogTest, APathWithoutTheExtensionGetsIt) {
  ScriptedChooser script({folder.path / "card"});
  EXPECT_EQ(saveWith(script), folder.path / "card.png");
  ASSERT_EQ(script.asked.size(), 1u);
  EXPECT_EQ(script.asked[0].name, "Card - solved.png");
  EXPECT_EQ(folder.read(folder.path / "card.png"), std::string(png.begin(), png.end()));
  // The typed name must not be left behind as a second file.
  EXPECT_FALSE(fs::exists(folder.path / "card"));
}

// The extension is matched without regard to case: "card.PNG" stays as typed and does not become
// "card.PNG.png".
TEST_F(ShareDialogTest, ACapitalExtensionIsKept) {
  ScriptedChooser script({folder.path / "card.PNG"});
  EXPECT_EQ(saveWith(script), folder.path / "card.PNG");
  EXPECT_EQ(folder.read(folder.path / "card.PNG").size(), png.size());
  EXPECT_FALSE(fs::exists(folder.path / "card.PNG.png"));
}

TEST_F(ShareDialogTest, TheFinalNameIsAskedAboutBeforeItIsReplaced) {
  // The old file has the final name, not the typed one, so a chooser that was given "card" had
  // nothing to ask about.
  files::writeAtomic(folder.path / "card.png", std::string_view("old picture"));
  // The user typed "card"; "card.png" exists: the chooser comes back with the final name
  // in the same folder (where it asks itself before replacing), and a cancel there keeps
  // the old file.
  ScriptedChooser cancelled({folder.path / "card", std::nullopt});
  EXPECT_EQ(saveWith(cancelled), std::nullopt);
  ASSERT_EQ(cancelled.asked.size(), 2u);
  EXPECT_EQ(cancelled.asked[1].name, "card.png");
  EXPECT_EQ(cancelled.asked[1].folder, folder.path);
  EXPECT_EQ(folder.read(folder.path / "card.png"), "old picture");

  // Confirming the final name there replaces it.
  ScriptedChooser confirmed({folder.path / "card", folder.path / "card.png"});
  EXPECT_EQ(saveWith(confirmed), folder.path / "card.png");
  // The second answer already ends in .png, so it is final: the existing file is replaced without
  // a third question.
  EXPECT_EQ(confirmed.asked.size(), 2u);
  EXPECT_EQ(folder.read(folder.path / "card.png").size(), png.size());
}

TEST_F(ShareDialogTest, CancelWritesNothingAndAWriteFailureReportsNothingSaved) {
  ScriptedChooser cancel({std::nullopt});
  EXPECT_EQ(saveWith(cancel), std::nullopt);
  // An empty folder also rules out a leftover temporary file.
  EXPECT_TRUE(fs::is_empty(folder.path));

  // The parent folder doesn't exist, so the write fails. The caller gets the same empty result as
  // for a cancel, and the folder isn't created on the way.
  ScriptedChooser nowhere({folder.path / "missing" / "card"});
  EXPECT_EQ(saveWith(nowhere), std::nullopt);
  EXPECT_FALSE(fs::exists(folder.path / "missing"));
}

// choosePngPath is used here without a handle to its dialog, so the dialog is looked up among the
// toplevel windows. Hidden ones are skipped, and null means that none is open yet, which lets
// waitFor poll this.
Gtk::FileChooserDialog* openChooser() {
  for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
    if (auto* d = dynamic_cast<Gtk::FileChooserDialog*>(w); d && d->get_visible()) return d;
  }
  return nullptr;
}

TEST_F(ShareDialogTest, TheSaveDialogConfirmsOverwritesOfTheProposedPngName) {
  // A cancel is itself an empty path, so the wait below needs the outer optional to see that an
  // answer has come.
  std::optional<std::optional<fs::path>> result;
  choosePngPath(window, "Card - solved.png", folder.path,
                [&](std::optional<fs::path> path) { result = path; });
  ASSERT_TRUE(waitFor([] { return openChooser() != nullptr; }));
  Gtk::FileChooserDialog* chooser = openChooser();
  EXPECT_TRUE(chooser->get_do_overwrite_confirmation());
  EXPECT_EQ(chooser->get_action(), Gtk::FILE_CHOOSER_ACTION_SAVE);
  EXPECT_EQ(chooser->get_current_name(), "Card - solved.png");
  ASSERT_TRUE(chooser->get_filter());
  EXPECT_EQ(chooser->get_filter()->get_name(), "PNG image");
  chooser->response(Gtk::RESPONSE_CANCEL);
  // The answer comes from the loop, once the dialog's signal is over.
  ASSERT_TRUE(waitFor([&] { return result.has_value(); }));
  EXPECT_EQ(*result, std::nullopt);
}

TEST_F(ShareDialogTest, ShowingTheCardOpensTheDialogAndCloseEndsIt) {
  Gtk::Label asker("asker");
  window.add(asker);
  window.show_all();
  ASSERT_TRUE(test::waitForFrame(window));
  bool done = false;
  ShareCardDialog* dialog = showShareCard(
      asker,
      ShareCardData{.game = game.get(), .title = "Sunday/Best", .players = {{"me", "Me", 0}}},
      [&] { done = true; });
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->get_title(), "Share your solve");
  EXPECT_EQ(dialog->closeButton().get_label(), "Close");
  EXPECT_EQ(dialog->saveButton().get_label(), "Save");
  EXPECT_GT(dialog->png().size(), 1000u);
  ASSERT_TRUE(test::waitForFrame(*dialog));
  dialog->response(Gtk::RESPONSE_CLOSE);
  // The dialog is hidden by the time response() returns, while the callback is given time to
  // arrive through the loop.
  EXPECT_FALSE(dialog->get_visible());
  EXPECT_TRUE(waitFor([&] { return done; }));
  test::clearWindow(window);
}

// In a 400-pixel window with twice the text, in German, the note under the card is wrapped
// to the width the dialog has: no line runs past the side (cut mid-line).
TEST_F(ShareDialogTest, TheNoteWrapsInsideANarrowWindow) {
  L10n::setCurrent(L10n::resolve("de"));
  {
    test::TextScale twice(2);
    window.resize(400, 800);
    Gtk::Label asker("asker");
    window.add(asker);
    window.show_all();
    // A resize only takes effect once the loop has run, so the dialog is opened after the window
    // really is 400 wide.
    ASSERT_TRUE(waitFor([&] { return window.get_allocated_width() == 400; }));
    ShareCardDialog* dialog = showShareCard(
        asker, ShareCardData{.game = game.get(), .title = "T", .players = {{"me", "Me", 0}}},
        [] {});
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(test::waitForFrame(*dialog));
    Gtk::Label* note = nullptr;
    // A std::function, so that the lambda can call itself for the children. The note is recognised
    // by its text in the current language, here German.
    std::function<void(Gtk::Widget&)> find = [&](Gtk::Widget& w) {
      if (auto* label = dynamic_cast<Gtk::Label*>(&w);
          label && label->get_text() == L10n::current().shareDialogNote()) {
        note = label;
      }
      if (auto* box = dynamic_cast<Gtk::Container*>(&w)) {
        for (Gtk::Widget* child : box->get_children()) find(*child);
      }
    };
    find(*dialog);
    ASSERT_NE(note, nullptr);
    int x = 0, y = 0;
    // Gives the note's left edge in the dialog's coordinates; adding its width gives the right
    // edge. With x = 20 and a width of 360 it ends at 380, inside a dialog 400 wide.
    ASSERT_TRUE(note->translate_coordinates(*dialog, 0, 0, x, y));
    EXPECT_LE(x + note->get_allocated_width(), dialog->get_allocated_width());
    Pango::Rectangle ink, logical;
    // The label's box can fit while its text doesn't, so the laid-out text is measured as well.
    note->get_layout()->get_pixel_extents(ink, logical);
    EXPECT_LE(logical.get_width(), note->get_allocated_width());
    // The card gives way: the note is seen whole, not scrolled half out of sight.
    Gtk::ScrolledWindow* scroller = nullptr;
    // Climbs from the note to the nearest scrolled window around it.
    for (Gtk::Widget* w = note->get_parent(); w && !scroller; w = w->get_parent()) {
      scroller = dynamic_cast<Gtk::ScrolledWindow*>(w);
    }
    ASSERT_NE(scroller, nullptr);
    auto adjustment = scroller->get_vadjustment();
    // The upper bound is the content's height and the page size the visible part, so there is
    // nothing to scroll once they agree. Half a pixel is allowed for rounding: 600.3 in 600
    // passes, 640 in 600 does not.
    EXPECT_TRUE(waitFor([&] {
      return adjustment->get_upper() <= adjustment->get_page_size() + 0.5;
    })) << adjustment->get_upper()
        << " in " << adjustment->get_page_size();
    dialog->response(Gtk::RESPONSE_CLOSE);
    test::clearWindow(window);
  }
  // The language is shared by the whole process, so later tests need it put back.
  L10n::setCurrent(Locale{"en", "US"});
}

TEST_F(ShareDialogTest, NothingOpensForAScreenNoLongerShown) {
  Gtk::Label gone("gone");  // never shown
  bool done = false;
  EXPECT_EQ(showShareCard(gone, ShareCardData{.game = game.get(), .players = {{"me", "Me", 0}}},
                          [&] { done = true; }),
            nullptr);
  // Checked without waiting: the callback has run by the time the call returns, even though no
  // dialog was made.
  EXPECT_TRUE(done);
}

}  // namespace
}  // namespace quillet
