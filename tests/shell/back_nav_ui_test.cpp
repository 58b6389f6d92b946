/*
 * Drives a stack of pages and the ways to go back in it: direct calls, goBack(), Escape and
 * Backspace, and the back button of the mouse. A push returns the route of its page, which can
 * still be asked for its state after the page was closed. goBack() acts on one navigator for the
 * whole process, set with setAppNavigator(), so that has to be cleared before the window and its
 * navigator die. Closing a route lowers the depth at once, while the widget leaves later, when the
 * event loop is idle; tests that count children or deletions therefore wait.
 */
#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include "kit/ui_kit.hpp"
#include "shell/back_nav.hpp"
#include "shell/splash_page.hpp"
#include "support/ui_test_util.hpp"

namespace quillet {
namespace {

// The label is managed: the container it is added to owns it, and callers never delete it.
Gtk::Widget& page(const std::string& text) {
  return *Gtk::make_managed<Gtk::Label>(text);
}

// A shown window holding a navigator with a first page.
struct NavFixture : ::testing::Test {
  Gtk::Window window;
  // Managed, so it belongs to the window once added and is destroyed with it.
  Navigator* navigator = Gtk::make_managed<Navigator>();

  void SetUp() override {
    window.set_default_size(480, 640);
    window.add(*navigator);
    navigator->push(page("first"));
    window.show_all();
    setAppNavigator(navigator);
    ASSERT_TRUE(test::waitForFrame(window));
  }
  void TearDown() override { setAppNavigator(nullptr); }
};

TEST_F(NavFixture, PushPopAndRemoveKeepTheStackInOrder) {
  int poppedSecond = 0, poppedThird = 0;
  auto second = navigator->push(page("second"), [&] { ++poppedSecond; });
  auto third = navigator->push(page("third"), [&] { ++poppedThird; });
  EXPECT_EQ(navigator->depth(), 3u);
  EXPECT_TRUE(third->isCurrent());
  EXPECT_EQ(navigator->get_visible_child(), &third->page());

  // Removing a lower route leaves the top one alone.
  navigator->removeRoute(*second);
  EXPECT_EQ(poppedSecond, 1);
  EXPECT_FALSE(second->isActive());
  EXPECT_TRUE(third->isCurrent());
  EXPECT_EQ(navigator->depth(), 2u);

  EXPECT_TRUE(navigator->maybePop());
  EXPECT_EQ(poppedThird, 1);
  EXPECT_EQ(navigator->depth(), 1u);
  // The first page never goes.
  EXPECT_FALSE(navigator->maybePop());
  navigator->pop();
  EXPECT_EQ(navigator->depth(), 1u);
  // Popped pages leave the stack once the event loop is idle.
  EXPECT_TRUE(test::waitFor([&] { return navigator->get_children().size() == 1u; }));
}

TEST_F(NavFixture, PoppedAndRebuiltPagesAreDeleted) {
  // Pages that leave the stack any way are freed with what they hold, the play button's
  // animation included, without a warning.
  int deleted = 0;
  // The callback runs when the widget object itself is destroyed, so the count shows real
  // deletions and not mere removal from the stack.
  auto tracked = [&deleted](Gtk::Widget& w) -> Gtk::Widget& {
    w.add_destroy_notify_callback(&deleted, [](void* count) -> void* {
      ++*static_cast<int*>(count);
      return nullptr;
    });
    return w;
  };
  auto* playing = Gtk::make_managed<Gtk::Box>();
  playing->pack_start(*Gtk::make_managed<PlayNowButton>([] {}), false, false);
  navigator->push(tracked(*playing));
  ASSERT_TRUE(test::waitForFrame(window));
  auto second = navigator->push(tracked(page("second")));
  // The last argument builds a new page when rebuildPages() asks for one; it tracks the
  // replacement too.
  navigator->push(tracked(page("third")), {}, [&] { return &tracked(page("third again")); });
  navigator->removeRoute(*second);
  navigator->rebuildPages();
  // The two are "second", which was removed, and "third", which was replaced. The page with the
  // play button was pushed without a builder and stays.
  EXPECT_TRUE(test::waitFor([&] { return deleted == 2; }));
  navigator->pop();
  navigator->pop();
  // The two pops free "third again" and the page with the play button, which makes four.
  EXPECT_TRUE(test::waitFor([&] { return deleted == 4; }));
  EXPECT_EQ(navigator->get_children().size(), 1u);
}

TEST_F(NavFixture, MaybePopAsksTheTopRouteFirst) {
  auto route = navigator->push(page("asks"));
  bool agree = false;
  int asked = 0;
  // Returning false keeps the page. The count shows that goBack() asks as well, and does not pop
  // outright.
  route->willPop = [&] {
    ++asked;
    return agree;
  };
  EXPECT_FALSE(navigator->maybePop());
  EXPECT_TRUE(route->isActive());
  agree = true;
  goBack();
  EXPECT_EQ(asked, 2);
  EXPECT_FALSE(route->isActive());
}

TEST_F(NavFixture, EscapeAndBackspaceGoBackFromTheTopPageOnly) {
  auto* entry = Gtk::make_managed<Gtk::Entry>();
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  box->pack_start(*entry);
  box->show_all();
  auto* lowerKeys = Gtk::make_managed<BackKeys>(page("lower"));
  navigator->push(*lowerKeys);
  navigator->push(*Gtk::make_managed<BackKeys>(*box));
  window.present();
  ASSERT_TRUE(test::waitForFrame(window));
  ASSERT_EQ(navigator->depth(), 3u);

  // Typing in a text field edits the text: the page stays.
  entry->set_text("ab");
  entry->grab_focus();
  // Taking the focus selects the whole text. Moving the cursor to the end drops the selection, so
  // that Backspace removes only the "b".
  entry->set_position(-1);
  test::tapKey(window, GDK_KEY_BackSpace);
  test::tapKey(window, GDK_KEY_Escape);
  EXPECT_EQ(navigator->depth(), 3u);
  EXPECT_EQ(entry->get_text(), "a");

  // Without a focused text field Escape pops the top page only; the page below is now
  // on top and answers the next key itself.
  window.unset_focus();
  test::tapKey(window, GDK_KEY_Escape);
  EXPECT_EQ(navigator->depth(), 2u);
  // The popped page must have left before the next key is sent, so that the lower page is the one
  // to answer.
  ASSERT_TRUE(test::waitFor([&] { return navigator->get_children().size() == 2u; }));
  test::tapKey(window, GDK_KEY_BackSpace);
  EXPECT_EQ(navigator->depth(), 1u);
}

TEST_F(NavFixture, AHeldKeyGoesBackOnce) {
  navigator->push(*Gtk::make_managed<BackKeys>(page("a")));
  navigator->push(*Gtk::make_managed<BackKeys>(page("b")));
  ASSERT_TRUE(test::waitForFrame(window));
  window.unset_focus();
  test::sendKey(window, GDK_KEY_Escape, true);
  test::sendKey(window, GDK_KEY_Escape, true);  // auto-repeat
  test::sendKey(window, GDK_KEY_Escape, true);
  // Three presses without a release count as one: of the three pages only the top one goes.
  EXPECT_EQ(navigator->depth(), 2u);
  // The release ends the hold, so the press after it is a first press again.
  test::sendKey(window, GDK_KEY_Escape, false);
  test::sendKey(window, GDK_KEY_Escape, true);
  EXPECT_EQ(navigator->depth(), 1u);
}

TEST_F(NavFixture, OtherKeysPassToThePage) {
  navigator->push(*Gtk::make_managed<BackKeys>(page("a")));
  ASSERT_TRUE(test::waitForFrame(window));
  window.unset_focus();
  test::tapKey(window, GDK_KEY_Return);
  test::tapKey(window, GDK_KEY_a);
  // Two pages are the first one and "a": neither key has closed anything.
  EXPECT_EQ(navigator->depth(), 2u);
}

TEST(BackMouseButtonTest, TheBackButtonGoesBackAndOtherButtonsDoNot) {
  Gtk::Window window;
  auto* navigator = Gtk::make_managed<Navigator>();
  auto* wrapper = Gtk::make_managed<BackMouseButton>(*navigator);
  window.add(*wrapper);
  navigator->push(page("first"));
  auto* button = Gtk::make_managed<Gtk::Button>("a control");
  int clicks = 0;
  button->signal_clicked().connect([&] { ++clicks; });
  navigator->push(*button);
  window.set_default_size(300, 300);
  window.show_all();
  setAppNavigator(navigator);
  ASSERT_TRUE(test::waitForFrame(window));

  // The clicks go to the GDK window in which the button takes its input, as with the pointer over
  // a control: going back has to work there too.
  GdkWindow* target = gtk_button_get_event_window(button->gobj());
  test::sendClick(target, 1, 10, 10);
  EXPECT_EQ(navigator->depth(), 2u);
  EXPECT_EQ(clicks, 1);
  // X11 numbers the buttons 1 for left, 3 for right and 8 for back.
  test::sendClick(target, 3, 10, 10);
  EXPECT_EQ(navigator->depth(), 2u);
  test::sendClick(target, 8, 10, 10);
  EXPECT_EQ(navigator->depth(), 1u);
  // The navigator dies with the window at the end of this test, which has no fixture to clear the
  // pointer.
  setAppNavigator(nullptr);
}

TEST_F(NavFixture, GoBackLeavesANavigatorAloneOnceItIsNoLongerTheApplications) {
  navigator->push(page("second"));
  // With no navigator set, goBack() does nothing.
  setAppNavigator(nullptr);
  goBack();
  EXPECT_EQ(navigator->depth(), 2u);
  setAppNavigator(navigator);
  goBack();
  EXPECT_EQ(navigator->depth(), 1u);
}

TEST_F(NavFixture, CloseOwnRouteClosesOnlyItsOwnPage) {
  auto* lowerLabel = &page("lower");
  auto lower = navigator->push(*lowerLabel);
  auto upper = navigator->push(page("upper"));
  // A closed page is freed only when the loop is idle, and nothing here runs the loop, so the
  // label still exists for the second call below.
  closeOwnRoute(*lowerLabel);
  EXPECT_FALSE(lower->isActive());
  EXPECT_TRUE(upper->isCurrent());
  EXPECT_EQ(navigator->depth(), 2u);
  // Already gone: nothing happens.
  closeOwnRoute(*lowerLabel);
  EXPECT_EQ(navigator->depth(), 2u);
  closeOwnRoute(upper->page());
  EXPECT_EQ(navigator->depth(), 1u);
}

}  // namespace
}  // namespace quillet
