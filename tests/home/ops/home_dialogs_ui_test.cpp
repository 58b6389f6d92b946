#include "home/ops/home_dialogs.hpp"

#include <gtest/gtest.h>
#include <gtkmm/window.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "sources/state/state.hpp"
#include "sources/views/withdrawn_notice.hpp"
#include "support/home_support.hpp"
#include "support/ui_test_util.hpp"

using namespace quillet;
namespace fs = std::filesystem;

namespace {

LibraryFolderDialog* shownFolderDialog() {
  for (auto* w : Gtk::Window::list_toplevels()) {
    if (auto* d = dynamic_cast<LibraryFolderDialog*>(w); d && d->get_visible()) return d;
  }
  return nullptr;
}

class LibraryFolderDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/quillet-folder-ui-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root = tmpl;
    parent.set_default_size(900, 700);
    parent.show();
    ASSERT_TRUE(test::waitForFrame(parent));
  }
  void TearDown() override { fs::remove_all(root); }

  LibraryFolderDialog& waitForDialog() {
    LibraryFolderDialog* dialog = nullptr;
    EXPECT_TRUE(test::waitFor([&] { return (dialog = shownFolderDialog()) != nullptr; }));
    if (!dialog) throw std::runtime_error("no folder dialog");
    return *dialog;
  }

  fs::path root;
  Gtk::Window parent;
};

TEST_F(LibraryFolderDialogTest, TheWelcomeFormStaysUntilAFolderIsMadeFromTheTypedPath) {
  Task<std::optional<std::string>> asked = askLibraryFolder(parent, "", true);
  LibraryFolderDialog& dialog = waitForDialog();
  EXPECT_EQ(dialog.cancelButton(), nullptr);
  EXPECT_EQ(dialog.get_title(), "Welcome to QUILLET");

  // Escape, the window's close and an empty field all leave it open.
  test::tapKey(dialog, GDK_KEY_Escape);
  dialog.response(Gtk::RESPONSE_DELETE_EVENT);
  dialog.useButton().clicked();
  test::drain();
  EXPECT_FALSE(asked.ready());
  EXPECT_EQ(shownFolderDialog(), &dialog);

  // A path under a file cannot be made: the error shows and the dialog stays.
  { std::ofstream(root / "file") << "x"; }
  dialog.field().set_text((root / "file" / "sub").string());
  dialog.useButton().clicked();
  test::drain();
  EXPECT_TRUE(dialog.errorLine().get_visible());
  EXPECT_EQ(dialog.errorLine().get_text(), "That folder does not exist and could not be created.");
  EXPECT_FALSE(asked.ready());

  // Enter in the field accepts a missing nested folder, made with its parents.
  dialog.field().set_text("  " + (root / "a" / "b" / "Puzzles").string() + "  ");
  dialog.field().activate();
  ASSERT_TRUE(test::waitFor([&] { return asked.ready(); }));
  EXPECT_EQ(asked.get(), (root / "a" / "b" / "Puzzles").string());
  EXPECT_TRUE(fs::is_directory(root / "a" / "b" / "Puzzles"));
}

TEST_F(LibraryFolderDialogTest, ALaterAskIsPrefilledCanBeCancelledAndBrowseFillsTheField) {
  const std::string saved = (root / "was-here").string();
  std::optional<std::string> pickerStart = "unset";
  LibraryFolderDialog::Picker picker =
      [&](Gtk::Window&, std::optional<std::string> start) -> Task<std::optional<std::string>> {
    pickerStart = start;
    co_return (root / "picked").string();
  };
  Task<std::optional<std::string>> asked = askLibraryFolder(parent, saved, false, picker);
  LibraryFolderDialog& dialog = waitForDialog();
  EXPECT_EQ(dialog.get_title(), "Puzzles folder");
  EXPECT_EQ(dialog.field().get_text(), saved);
  ASSERT_NE(dialog.cancelButton(), nullptr);

  // The typed folder does not exist: the picker starts at its own default.
  dialog.browseButton().clicked();
  ASSERT_TRUE(
      test::waitFor([&] { return dialog.field().get_text() == (root / "picked").string(); }));
  EXPECT_EQ(pickerStart, std::nullopt);
  EXPECT_FALSE(asked.ready()) << "a picked folder still waits for Use this folder";

  dialog.cancelButton()->clicked();
  ASSERT_TRUE(test::waitFor([&] { return asked.ready(); }));
  EXPECT_EQ(asked.get(), std::nullopt);
  EXPECT_FALSE(fs::exists(root / "picked")) << "nothing is made on cancel";
}

// The page's hooks show the withdrawn-feeds notice; the state names each feed once.
class PageWithdrawnTest : public testing_support::HomeStateTest {
 protected:
  void SetUp() override {
    HomeStateTest::SetUp();
    window.set_default_size(900, 700);
    window.show();
    ASSERT_TRUE(test::waitForFrame(window));
    hooks.showWithdrawn = pageHooks(window).showWithdrawn;
  }

  static WithdrawnNoticeDialog* notice() {
    for (auto* w : Gtk::Window::list_toplevels()) {
      if (auto* d = dynamic_cast<WithdrawnNoticeDialog*>(w); d && d->get_visible()) return d;
    }
    return nullptr;
  }
  static std::vector<std::string> labelTexts(Gtk::Widget& root, const std::string& name) {
    std::vector<std::string> out;
    if (auto* label = dynamic_cast<Gtk::Label*>(&root); label && root.get_name() == name) {
      out.push_back(label->get_text());
    }
    if (auto* container = dynamic_cast<Gtk::Container*>(&root)) {
      for (Gtk::Widget* child : container->get_children()) {
        for (std::string& text : labelTexts(*child, name)) out.push_back(std::move(text));
      }
    }
    return out;
  }
  void follow(const std::string& id, const std::string& name) {
    PuzzleSource source;
    source.id = id;
    source.name = name;
    source.url = "https://" + id + ".example/feed";
    sources->addFromDirectory(source);
  }
  // Asks the state to name the withdrawn feeds; the notice's names and text, each followed
  // by "|", or none when nothing showed.
  std::optional<std::string> tell() {
    bool done = false;
    detach(home().tellWithdrawn(), [&] { done = true; });
    EXPECT_TRUE(test::waitFor([&] { return done || notice(); }));
    std::optional<std::string> shown;
    if (WithdrawnNoticeDialog* dialog = notice()) {
      EXPECT_FALSE(done);
      shown = "";
      for (const char* name : {"withdrawn-feed", "withdrawn-text"}) {
        for (const std::string& text : labelTexts(*dialog, name)) shown->append(text + "|");
      }
      dialog->response(Gtk::RESPONSE_DELETE_EVENT);
    }
    EXPECT_TRUE(test::waitFor([&] { return done; }));
    return shown;
  }

  Gtk::Window window;
};

TEST_F(PageWithdrawnTest, AWithdrawnFeedIsNamedOnceThroughThePagesNotice) {
  follow("a", "Alpha Daily");
  follow("b", "Beta Weekly");
  sources->setWithdrawn(Withdrawn({{"a", "", "", ""}}));
  home().loading = false;

  EXPECT_EQ(tell(), "Alpha Daily|This feed is no longer available in QUILLET.|");
  EXPECT_TRUE(SourcesState::load()->withdrawnTold.contains("a")) << "saved as told";
  EXPECT_EQ(tell(), std::nullopt) << "told once";

  // A feed withdrawn later is named alone.
  sources->setWithdrawn(Withdrawn({{"a", "", "", ""}, {"b", "", "", ""}}));
  EXPECT_EQ(tell(), "Beta Weekly|This feed is no longer available in QUILLET.|");
}

}  // namespace
