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

// The first W under `root` that `match` accepts.
template <typename W>
W* find(Gtk::Widget& root, const std::function<bool(W&)>& match) {
  if (auto* w = dynamic_cast<W*>(&root); w && match(*w)) return w;
  if (auto* container = dynamic_cast<Gtk::Container*>(&root)) {
    for (Gtk::Widget* child : container->get_children()) {
      if (W* found = find<W>(*child, match)) return found;
    }
  }
  return nullptr;
}

// xdotool's key names for typing `text`.
std::string keyNames(const std::string& text) {
  std::string names;
  for (char c : text) {
    if (!names.empty()) names += ' ';
    switch (c) {
      case '/':
        names += "slash";
        break;
      case '.':
        names += "period";
        break;
      case '-':
        names += "minus";
        break;
      case '_':
        names += "underscore";
        break;
      default:
        names += c;
    }
  }
  return names;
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

// The location field opens on a key press (Ctrl+L, or typing), and the key's release
// reaches it: it happens with every chooser, and a warning or critical from GTK fails
// the test.
TEST_F(OpenFileTest, APathTypedInTheLocationFieldWithRealKeysOpensCleanly) {
  if (std::system("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "needs xdotool";
  const fs::path file = dir / "notes.puz";
  std::ofstream(file) << "no crossword here";
  Gtk::FileChooserDialog& chooser = openChooser();
  ASSERT_TRUE(test::waitForFrame(chooser));
  const std::string xid = std::to_string(gdk_x11_window_get_xid(chooser.get_window()->gobj()));
  ASSERT_EQ(std::system(("xdotool windowfocus --sync " + xid).c_str()), 0);
  ASSERT_TRUE(test::waitFor([&] { return chooser.has_toplevel_focus(); }));
  ASSERT_TRUE(test::realKeys("ctrl+l " + keyNames(file.string()), 30));
  // The path is in the location field before it is confirmed.
  ASSERT_TRUE(test::waitFor([&] {
    auto* field = find<Gtk::Entry>(
        chooser, [&](Gtk::Entry& e) { return e.get_mapped() && e.get_text() == file.string(); });
    return field != nullptr;
  }));
  // A real Return does not reach the field on the tests' display (no window manager);
  // the chooser is confirmed as its OK button does, with the file selected.
  ASSERT_TRUE(chooser.set_filename(file.string()));
  ASSERT_TRUE(test::waitFor([&] { return chooser.get_filename() == file.string(); }));
  chooser.response(Gtk::RESPONSE_ACCEPT);
  const auto [title, texts] = failure();
  EXPECT_EQ(title, L10n::current().homeOpenFileFailedTitle());
  EXPECT_EQ(visibleDialog<Gtk::FileChooserDialog>(), nullptr);
}

}  // namespace
}  // namespace quillet
