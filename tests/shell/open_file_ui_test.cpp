// The open button of the library page: its file chooser, confirmed with real keys, and
// what the program says of a file it cannot play.
#include <gtest/gtest.h>
#include <gtkmm/entry.h>
#include <gtkmm/filechooserdialog.h>
#include <gtkmm/window.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "kit/ui_kit.hpp"
#include "l10n/l10n.hpp"
#include "puzzle/puz_layout.hpp"
#include "shell/back_nav.hpp"
#include "shell/quillet_app.hpp"
#include "support/state_folder.hpp"
#include "support/ui_test_util.hpp"

// From gdk/gdkx.h, whose X11 macros clash with gtest and glibmm.
extern "C" unsigned long gdk_x11_window_get_xid(GdkWindow* window);

namespace quillet {
namespace {

namespace fs = std::filesystem;

template <typename D>
D* visibleDialog() {
  for (auto* w : Gtk::Window::list_toplevels()) {
    if (auto* d = dynamic_cast<D*>(w); d && d->get_visible()) return d;
  }
  return nullptr;
}

// The texts of the labels under `root`, in order.
void labelTexts(Gtk::Widget& root, std::vector<std::string>& out) {
  if (auto* label = dynamic_cast<Gtk::Label*>(&root)) out.push_back(label->get_text());
  if (auto* container = dynamic_cast<Gtk::Container*>(&root)) {
    for (Gtk::Widget* child : container->get_children()) labelTexts(*child, out);
  }
}

class OpenFileTest : public testing_support::StateFolderTest {
 protected:
  void SetUp() override {
    StateFolderTest::SetUp();
    window.set_default_size(900, 700);
    window.add(navigator);
    navigator.push(*makeLibraryPlaceholder());
    window.show_all();
    ASSERT_TRUE(test::waitForFrame(window));
  }
  void TearDown() override {
    for (auto* w : Gtk::Window::list_toplevels()) {
      if (auto* d = dynamic_cast<Gtk::Dialog*>(w); d && d->get_visible()) {
        d->response(Gtk::RESPONSE_NONE);
      }
    }
    test::drain();
    StateFolderTest::TearDown();
  }

  // Clicks the open button and waits for its chooser.
  Gtk::FileChooserDialog& openChooser() {
    test::named<Gtk::Button>(navigator, "open-puzzle")->clicked();
    Gtk::FileChooserDialog* chooser = nullptr;
    EXPECT_TRUE(test::waitFor(
        [&] { return (chooser = visibleDialog<Gtk::FileChooserDialog>()) != nullptr; }));
    return *chooser;
  }

  // The dialog that says the file cannot be opened: its window title and its texts.
  std::pair<std::string, std::vector<std::string>> failure() {
    ConfirmDialog* dialog = nullptr;
    EXPECT_TRUE(
        test::waitFor([&] { return (dialog = visibleDialog<ConfirmDialog>()) != nullptr; }));
    if (!dialog) return {};
    std::vector<std::string> texts;
    labelTexts(*dialog->get_content_area(), texts);
    return {dialog->get_title(), texts};
  }

  Gtk::Window window;
  Navigator navigator;
};

TEST_F(OpenFileTest, AFileThatIsNoPuzzleOrTooLargeSaysSoUnderAShortTitle) {
  const AppLocalizations& t = L10n::current();
  struct Case {
    std::string name;
    std::uintmax_t size;  // bytes of garbage
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"notes.puz", 64, t.formatNotAcrossLite()},
      {"huge.puz", puz::maxFileBytes + 1, t.formatFileTooLarge()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = dir / c.name;
    std::ofstream(file) << std::string(64, 'x');
    fs::resize_file(file, c.size);
    Gtk::FileChooserDialog& chooser = openChooser();
    ASSERT_TRUE(chooser.set_filename(file.string()));
    // The chooser selects it once it has read the folder.
    ASSERT_TRUE(test::waitFor([&] { return chooser.get_filename() == file.string(); }));
    chooser.response(Gtk::RESPONSE_ACCEPT);
    const auto [title, texts] = failure();
    EXPECT_EQ(title, t.homeOpenFileFailedTitle());
    EXPECT_NE(std::find(texts.begin(), texts.end(), c.name + ": " + c.reason), texts.end())
        << ::testing::PrintToString(texts);
    visibleDialog<ConfirmDialog>()->response(Gtk::RESPONSE_OK);
    ASSERT_TRUE(test::waitFor([] { return visibleDialog<ConfirmDialog>() == nullptr; }));
  }
}

// Return confirms the chooser on the file it shows selected. The key's release comes
// after the chooser has gone: GTK must not be handed it for a control without a window
// (a warning or critical from GTK fails the test).
TEST_F(OpenFileTest, ReturnWithRealKeysConfirmsTheChooserCleanly) {
  if (std::system("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "needs xdotool";
  const fs::path file = dir / "notes.puz";
  std::ofstream(file) << "no crossword here";
  Gtk::FileChooserDialog& chooser = openChooser();
  ASSERT_TRUE(chooser.set_filename(file.string()));
  ASSERT_TRUE(test::waitFor([&] { return chooser.get_filename() == file.string(); }));
  ASSERT_TRUE(test::waitForFrame(chooser));
  const std::string xid = std::to_string(gdk_x11_window_get_xid(chooser.get_window()->gobj()));
  ASSERT_EQ(std::system(("xdotool windowfocus --sync " + xid).c_str()), 0);
  ASSERT_TRUE(test::waitFor([&] { return chooser.has_toplevel_focus(); }));
  ASSERT_TRUE(test::realKeys("Return"));
  const auto [title, texts] = failure();
  EXPECT_EQ(title, L10n::current().homeOpenFileFailedTitle());
  EXPECT_EQ(visibleDialog<Gtk::FileChooserDialog>(), nullptr);
  // What is left of the key's way through the loop comes now.
  test::drain();
}

}  // namespace
}  // namespace quillet
