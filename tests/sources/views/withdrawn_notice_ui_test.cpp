/*
 * Drives the withdrawn-feeds notice directly with a list of feeds, without any stored state. The
 * fixture opens a parent window, and its show() starts the notice, finds the dialog among the
 * toplevel windows, reads its labels by widget name and then sends a response. The tests compare
 * those texts with the expected ones and check that the notice ends for either response, and that
 * it is skipped when there is nothing to name or no window to stand over.
 */
#include "sources/views/withdrawn_notice.hpp"

#include <gdk/gdk.h>
#include <gtest/gtest.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include <optional>
#include <string>
#include <vector>

#include "l10n/l10n.hpp"
#include "support/ui_test_util.hpp"

namespace quillet {
namespace {

using test::waitFor;

PuzzleSource feedNamed(const std::string& id, const std::string& name) {
  PuzzleSource source;
  source.id = id;
  source.name = name;
  source.url = "https://" + id + ".example.org/feed.xml";
  source.custom = true;
  return source;
}

// Hidden dialogs are passed over, so one that has been closed but still exists doesn't count as
// showing.
WithdrawnNoticeDialog* visibleNotice() {
  for (auto* w : Gtk::Window::list_toplevels()) {
    if (auto* d = dynamic_cast<WithdrawnNoticeDialog*>(w); d && d->get_visible()) return d;
  }
  return nullptr;
}

// Visits a widget before its children and the children in container order, so the texts come back
// in the order the containers list them.
std::vector<std::string> labelsNamed(Gtk::Widget& root, const std::string& name) {
  std::vector<std::string> out;
  if (auto* label = dynamic_cast<Gtk::Label*>(&root); label && root.get_name() == name) {
    out.push_back(label->get_text());
  }
  if (auto* c = dynamic_cast<Gtk::Container*>(&root)) {
    for (Gtk::Widget* child : c->get_children()) {
      for (auto& text : labelsNamed(*child, name)) out.push_back(text);
    }
  }
  return out;
}

struct WithdrawnNoticeTest : ::testing::Test {
  Gtk::Window window;

  void SetUp() override {
    window.set_default_size(600, 500);
    window.show();
    ASSERT_TRUE(test::waitForFrame(window));
  }

  // Shows the notice for `feeds` over `context`; `answer` closes it once it shows. Gives
  // the names and the text it showed, or none when nothing showed.
  std::optional<std::vector<std::string>> show(std::vector<PuzzleSource> feeds, int answer,
                                               Gtk::Widget* context) {
    bool done = false;
    detach(withdrawn_notice::showNotice(Watched<Gtk::Widget>(context), std::move(feeds)),
           [&] { done = true; });
    std::optional<std::vector<std::string>> shown;
    // Either outcome ends the wait: a dialog on screen, or completion without one, which leaves
    // the result empty.
    EXPECT_TRUE(waitFor([&] { return done || visibleNotice(); }));
    if (auto* notice = visibleNotice()) {
      EXPECT_FALSE(done) << "the notice is waited for until it is closed";
      shown = labelsNamed(*notice, "withdrawn-feed");
      // The sentence is appended after the feed names, which is why it stands last in the expected
      // lists.
      for (auto& text : labelsNamed(*notice, "withdrawn-text")) shown->push_back(text);
      notice->response(answer);
    }
    // Completion is awaited after the response too, which proves that closing the dialog lets the
    // pending call finish.
    EXPECT_TRUE(waitFor([&] { return done; }));
    return shown;
  }
};

TEST_F(WithdrawnNoticeTest, NamesTheFeedsInOneNoticeAndEndsHoweverItIsClosed) {
  struct Case {
    std::vector<PuzzleSource> feeds;
    int answer;
    std::vector<std::string> shown;
  } cases[] = {
      {{feedNamed("a", "Alpha Daily"), feedNamed("b", "Beta Weekly")},
       Gtk::RESPONSE_DELETE_EVENT,  // closed without its button
       {"Alpha Daily", "Beta Weekly", "These feeds are no longer available in QUILLET."}},
      {{feedNamed("c", "Gamma")},
       Gtk::RESPONSE_OK,
       {"Gamma", "This feed is no longer available in QUILLET."}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.shown.front());
    auto shown = show(c.feeds, c.answer, &window);
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(*shown, c.shown);
    // A dialog left visible would be picked up by visibleNotice() in the next case.
    EXPECT_EQ(visibleNotice(), nullptr);
  }
}

TEST_F(WithdrawnNoticeTest, NoFeedsOrNoWindowShowNothing) {
  EXPECT_FALSE(show({}, Gtk::RESPONSE_OK, &window).has_value());
  // The fixture's own window is open at this point, but the label isn't inside it, so the notice
  // must not fall back to another window.
  Gtk::Label loose("not in a window");
  EXPECT_FALSE(show({feedNamed("a", "Alpha Daily")}, Gtk::RESPONSE_OK, &loose).has_value());
}

}  // namespace
}  // namespace quillet
