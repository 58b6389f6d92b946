#include "home/ops/home_dialogs.hpp"

#include <gtest/gtest.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/window.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "about/quillet_logo.hpp"
#include "l10n/l10n.hpp"
#include "sources/state/state.hpp"
#include "sources/views/withdrawn_notice.hpp"
#include "support/home_support.hpp"
#include "support/text_scale.hpp"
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
  // The application's mark above the title, and a folder glyph in the field.
  QuilletLogo* logo = nullptr;
  std::function<void(Gtk::Widget&)> findLogo = [&](Gtk::Widget& w) {
    if (auto* found = dynamic_cast<QuilletLogo*>(&w)) logo = found;
    if (auto* container = dynamic_cast<Gtk::Container*>(&w)) {
      for (Gtk::Widget* child : container->get_children()) findLogo(*child);
    }
  };
  findLogo(dialog);
  ASSERT_NE(logo, nullptr);
  EXPECT_EQ(logo->size(), 52);
  ASSERT_TRUE(test::waitFor([&] { return logo->get_mapped(); }));
  int logoX = 0, logoY = 0, fieldX = 0, fieldY = 0;
  ASSERT_TRUE(logo->translate_coordinates(dialog, 0, 0, logoX, logoY));
  ASSERT_TRUE(dialog.field().translate_coordinates(dialog, 0, 0, fieldX, fieldY));
  EXPECT_LT(logoY + logo->get_allocated_height(), fieldY);
  EXPECT_TRUE(dialog.field().get_icon_pixbuf(Gtk::ENTRY_ICON_PRIMARY));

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

// The program's window, as its runner makes it: closing it (the window manager's close
// button, Alt+F4) destroys it and so ends the program.
struct ProgramWindow {
  ProgramWindow() {
    GtkWidget* made = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    g_signal_connect(
        made, "destroy",
        G_CALLBACK(+[](GtkWidget*, gpointer gone) { *static_cast<bool*>(gone) = true; }), &gone);
    window = Glib::wrap(GTK_WINDOW(made));
    window->add(*Gtk::make_managed<Gtk::Label>("home"));
    window->set_default_size(900, 700);
    window->show_all();
  }
  ~ProgramWindow() {
    if (!gone) gtk_widget_destroy(GTK_WIDGET(window->gobj()));
  }
  // A close request from the window manager, as GDK hands it on.
  static void close(Gtk::Window& target) {
    GdkEvent* event = gdk_event_new(GDK_DELETE);
    event->any.window = GDK_WINDOW(g_object_ref(target.get_window()->gobj()));
    event->any.send_event = TRUE;
    gtk_main_do_event(event);
    gdk_event_free(event);
  }
  Gtk::Window* window = nullptr;
  bool gone = false;
};

// While the welcome form is up, closing the program's window closes it (the form ends with
// no folder), and so does closing the form itself; Escape still leaves the form up, and the
// window under it takes no input meanwhile.
TEST_F(LibraryFolderDialogTest, ClosingTheWindowOrTheWelcomeFormClosesTheWindow) {
  for (bool throughForm : {false, true}) {
    SCOPED_TRACE(throughForm ? "the form's close" : "the window's close");
    ProgramWindow program;
    ASSERT_TRUE(test::waitForFrame(*program.window));
    Task<std::optional<std::string>> asked = askLibraryFolder(*program.window, "", true);
    LibraryFolderDialog& dialog = waitForDialog();
    ASSERT_TRUE(test::waitFor([&] { return dialog.get_mapped(); }));
    EXPECT_FALSE(program.window->get_child()->is_sensitive());
    test::tapKey(dialog, GDK_KEY_Escape);
    test::drain();
    EXPECT_EQ(shownFolderDialog(), &dialog);
    EXPECT_FALSE(program.gone);

    ProgramWindow::close(throughForm ? static_cast<Gtk::Window&>(dialog) : *program.window);
    ASSERT_TRUE(test::waitFor([&] { return program.gone && asked.ready(); }));
    EXPECT_EQ(asked.get(), std::nullopt);
    EXPECT_EQ(shownFolderDialog(), nullptr);
  }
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

// The error line is whole in view on every paint once Use this folder is refused: in a
// narrow window at twice the text size in German, where the dialog's content is taller than
// its room and scrolls, and in English in a wide window, where it fits.
TEST_F(LibraryFolderDialogTest, TheRefusedFoldersErrorLineIsInViewFromItsFirstPaint) {
  struct Case {
    const char* language;
    double textScale;
    int width;
    bool scrolls;
  };
  { std::ofstream(root / "file") << "x"; }
  const std::string refused = (root / "file" / "Puzzles").string();
  for (const Case& c : {Case{"de", 2, 400, true}, Case{"en_US", 1, 1000, false}}) {
    SCOPED_TRACE(std::string(c.language) + " " + std::to_string(c.width));
    struct Language {
      explicit Language(const char* name) { L10n::setCurrent(L10n::resolve(name)); }
      ~Language() { L10n::setCurrent(L10n::resolve("en_US")); }
    } language(c.language);
    test::TextScale scale(c.textScale);
    Gtk::Window narrow;
    narrow.set_default_size(c.width, 800);
    narrow.show();
    ASSERT_TRUE(test::waitForFrame(narrow));
    Task<std::optional<std::string>> asked = askLibraryFolder(narrow, refused, false);
    LibraryFolderDialog& dialog = waitForDialog();
    ASSERT_TRUE(test::waitForFrame(dialog));
    Gtk::Label& error = dialog.errorLine();
    Gtk::Widget* above = error.get_parent();
    while (above && !dynamic_cast<Gtk::ScrolledWindow*>(above)) above = above->get_parent();
    auto* scroller = dynamic_cast<Gtk::ScrolledWindow*>(above);
    ASSERT_NE(scroller, nullptr);
    // Whole inside the scroller's visible part, and that inside the dialog.
    auto inView = [&] {
      int x = 0, y = 0, sx = 0, sy = 0;
      if (!error.translate_coordinates(*scroller, 0, 0, x, y) ||
          !scroller->translate_coordinates(dialog, 0, 0, sx, sy)) {
        return false;
      }
      return error.get_allocated_height() > 1 && y >= 0 &&
             y + error.get_allocated_height() <= scroller->get_allocated_height() && sy >= 0 &&
             sy + scroller->get_allocated_height() <= dialog.get_allocated_height();
    };
    std::vector<bool> painted;
    sigc::connection noting = scroller->signal_draw().connect(
        [&](const Cairo::RefPtr<Cairo::Context>&) {
          if (error.get_visible()) painted.push_back(inView());
          return false;
        },
        false);

    dialog.accept();
    ASSERT_TRUE(test::waitFor([&] { return error.get_visible() && inView(); }));
    ASSERT_TRUE(test::waitForFrame(dialog));
    noting.disconnect();
    const auto adjustment = scroller->get_vadjustment();
    EXPECT_EQ(adjustment->get_upper() > adjustment->get_page_size(), c.scrolls);
    EXPECT_FALSE(painted.empty());
    EXPECT_EQ(std::count(painted.begin(), painted.end(), false), 0)
        << "of " << painted.size() << " paints";
    EXPECT_FALSE(asked.ready());
    dialog.cancelButton()->clicked();
    ASSERT_TRUE(test::waitFor([&] { return asked.ready(); }));
  }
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
