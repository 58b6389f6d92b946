/*
 * Drives the own-grid choice dialog and the matching info section through a real GTK main loop.
 * The dialog answers through a task, so the tests start it, run the loop until its window shows,
 * send a response and run the loop again until the task is ready. The last test checks only the
 * layout, on a dialog it builds itself.
 */
#include <gtest/gtest.h>
#include <gtkmm.h>

#include "game/dialogs/own_grid_dialog.hpp"
#include "kit/ui_kit.hpp"
#include "support/fit_checks.hpp"
#include "support/loop_support.hpp"
#include "support/text_scale.hpp"
#include "support/ui_test_util.hpp"

using namespace quillet;
using quillet::test::named;
using quillet::testing_support::runLoopUntil;

namespace {

// ask() hands back only a task, so the dialog is looked up among the toplevel windows. Hidden ones
// are skipped, and null means none is showing yet, which lets callers poll it.
OwnGridChoiceDialog* openDialog() {
  for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
    if (auto* d = dynamic_cast<OwnGridChoiceDialog*>(w); d && d->get_visible()) return d;
  }
  return nullptr;
}

}  // namespace

TEST(OwnGridChoiceDialogTest, ContinueGivesTheSelectedRowAndClosingGivesNothing) {
  Gtk::Window parent;
  parent.set_default_size(800, 600);
  parent.show();
  auto task = OwnGridChoiceDialog::ask(parent, 3);
  ASSERT_TRUE(runLoopUntil([] { return openDialog() != nullptr; }));
  OwnGridChoiceDialog* dialog = openDialog();
  EXPECT_EQ(dialog->selected(), OwnGridChoice::keepParty);
  auto* combine = named<ListRow>(*dialog, "own-grid-2");
  ASSERT_TRUE(combine);
  combine->activateRow();
  // Activating a row only moves the selection; the task gets its value from the OK response below.
  EXPECT_EQ(dialog->selected(), OwnGridChoice::combine);
  dialog->response(Gtk::RESPONSE_OK);
  ASSERT_TRUE(runLoopUntil([&] { return task.ready(); }));
  EXPECT_EQ(task.get(), std::optional<OwnGridChoice>(OwnGridChoice::combine));

  auto dismissed = OwnGridChoiceDialog::ask(parent, 0);
  ASSERT_TRUE(runLoopUntil([] { return openDialog() != nullptr; }));
  // GTK sends this response when a dialog's window is closed, so it must give no choice, even
  // though a row is preselected.
  openDialog()->response(Gtk::RESPONSE_DELETE_EVENT);
  ASSERT_TRUE(runLoopUntil([&] { return dismissed.ready(); }));
  EXPECT_EQ(dismissed.get(), std::nullopt);
}

TEST(OwnGridInfoSectionTest, ButtonsCloseTheRouteThenAct) {
  Gtk::Label label("x");
  // With no action set there is nothing to offer, so no section is built.
  EXPECT_EQ(ownGridInfoSection(label, OwnGridActions{}), nullptr);
  Gtk::Window parent;
  parent.show();
  std::vector<std::string> ran;
  auto* context = Gtk::make_managed<Gtk::Box>();
  Gtk::Widget* section = ownGridInfoSection(
      *context, OwnGridActions{.combine = [&] { ran.push_back("combine"); }, .goBack = {}});
  ASSERT_TRUE(section);
  context->pack_start(*section);
  parent.add(*context);
  parent.show_all();
  // Each button depends on its own action: goBack is empty, so only combine gets one.
  EXPECT_FALSE(named<Gtk::Button>(*section, "own-grid-go-back"));
  auto* combine = named<Gtk::Button>(*section, "own-grid-combine");
  ASSERT_TRUE(combine);
  combine->clicked();
  EXPECT_EQ(ran, std::vector<std::string>{"combine"});
}

// Over a narrow window, at the standard and at twice the text size, the dialog keeps inside
// the window: its title wraps like its body, and it is as high as its content, with no
// empty band under the rows.
TEST(OwnGridChoiceDialogTest, FitsANarrowWindowAndItsContent) {
  for (double factor : {1.0, 2.0}) {
    SCOPED_TRACE(factor);
    // Declared before the windows, so it is destroyed after them and the scale holds for their
    // whole life.
    quillet::test::TextScale scale(factor);
    Gtk::Window parent;
    parent.set_default_size(400, 800);
    parent.set_resizable(false);
    parent.show();
    ASSERT_TRUE(quillet::test::waitForFrame(parent));
    OwnGridChoiceDialog dialog(parent, 2);
    dialog.show();
    // Sizes mean something only once the dialog has been laid out, so the checks wait for a frame.
    ASSERT_TRUE(quillet::test::waitForFrame(dialog));
    quillet::test::expectFitsSmallestWindow(dialog);
    Gtk::ScrolledWindow* scroller = quillet::test::firstScroller(dialog);
    ASSERT_NE(scroller, nullptr);
    quillet::test::expectNoEmptyBand(*scroller);
  }
}
