/*
 * Tests the step that decides which withdrawn feeds the user still has to be told about, and that
 * remembers the answer. Feeds in the shared state are matched by id with the withdrawn list, those
 * already told are left out, and the rest appear in one dialog. Closing it records their ids in
 * withdrawnTold and leaves a sources.json in the test's folder. tell() runs one such round, so
 * calling it repeatedly on the same state shows what carries over.
 */
#include "sources/withdrawn_notice.hpp"

#include <gdk/gdk.h>
#include <gtest/gtest.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "l10n/l10n.hpp"
#include "sources/state.hpp"
#include "support/state_folder.hpp"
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

WithdrawnNoticeDialog* visibleNotice() {
  for (auto* w : Gtk::Window::list_toplevels()) {
    if (auto* d = dynamic_cast<WithdrawnNoticeDialog*>(w); d && d->get_visible()) return d;
  }
  return nullptr;
}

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

// The state lives as long as the fixture, so several tell() calls within a test share it, while
// each test starts with a new one.
struct WithdrawnNoticeTest : testing_support::StateFolderTest {
  Gtk::Window window;
  std::shared_ptr<SourcesState> state = std::make_shared<SourcesState>();
  std::filesystem::path file() const { return dir / "sources.json"; }

  void SetUp() override {
    // The base set-up comes first because the fixture builds on its state folder, whose dir is
    // what file() points into.
    StateFolderTest::SetUp();
    window.set_default_size(600, 500);
    window.show();
    ASSERT_TRUE(test::waitForFrame(window));
  }

  // Runs the notice; `answer` closes it once it shows. Gives the names and the text it
  // showed, or none when nothing showed.
  std::optional<std::vector<std::string>> tell(int answer) {
    bool done = false;
    detach(withdrawn_notice::tellWithdrawn(Watched<Gtk::Widget>(&window), state),
           [&] { done = true; });
    std::optional<std::vector<std::string>> shown;
    // Waiting for the dialog alone would time out in the rounds where nothing is left to tell, so
    // completion counts as well.
    EXPECT_TRUE(waitFor([&] { return done || visibleNotice(); }));
    if (auto* notice = visibleNotice()) {
      shown = labelsNamed(*notice, "withdrawn-feed");
      for (auto& text : labelsNamed(*notice, "withdrawn-text")) shown->push_back(text);
      notice->response(answer);
    }
    EXPECT_TRUE(waitFor([&] { return done; }));
    return shown;
  }
};

TEST_F(WithdrawnNoticeTest, NamesEachWithdrawnFeedOnceInOneNotice) {
  state->custom = {feedNamed("a", "Alpha Daily"), feedNamed("b", "Beta Weekly"),
                   feedNamed("c", "Gamma")};
  // Two of the three feeds are withdrawn. The entries carry just ids here, so the names in the
  // dialog have to come from state->custom, and Gamma must not appear.
  state->setWithdrawn(Withdrawn({{"a", "", "", ""}, {"b", "", "", ""}}));

  auto shown = tell(Gtk::RESPONSE_DELETE_EVENT);  // closed without its button
  ASSERT_TRUE(shown.has_value());
  EXPECT_EQ(*shown, (std::vector<std::string>{"Alpha Daily", "Beta Weekly",
                                              "These feeds are no longer available in QUILLET."}));
  // Closing without the button still counts as told, and the ids are kept in the order of the
  // feeds.
  EXPECT_EQ(state->withdrawnTold.items(), (std::vector<std::string>{"a", "b"}));
  ASSERT_TRUE(std::filesystem::exists(file()));

  // Told: nothing shows and nothing is written again.
  std::filesystem::remove(file());
  // With the file deleted beforehand, its absence after this round shows that no save took place.
  EXPECT_FALSE(tell(Gtk::RESPONSE_OK).has_value());
  EXPECT_FALSE(std::filesystem::exists(file()));

  // A feed withdrawn later is named alone, with the singular text.
  state->setWithdrawn(Withdrawn({{"a", "", "", ""}, {"b", "", "", ""}, {"c", "", "", ""}}));
  // The list now holds a, b and c, and a and b are already told, so c alone remains and the text
  // turns singular.
  shown = tell(Gtk::RESPONSE_OK);
  ASSERT_TRUE(shown.has_value());
  EXPECT_EQ(*shown,
            (std::vector<std::string>{"Gamma", "This feed is no longer available in QUILLET."}));
  EXPECT_TRUE(state->withdrawnTold.contains("c"));
}

TEST_F(WithdrawnNoticeTest, NothingWithdrawnShowsAndSavesNothing) {
  state->custom = {feedNamed("a", "Alpha Daily")};
  // This id belongs to none of the user's feeds, so there is no one to name, and it must not be
  // recorded as told either.
  state->setWithdrawn(Withdrawn({{"other", "", "", ""}}));
  EXPECT_FALSE(tell(Gtk::RESPONSE_OK).has_value());
  EXPECT_FALSE(std::filesystem::exists(file()));
  EXPECT_TRUE(state->withdrawnTold.empty());
}

}  // namespace
}  // namespace quillet
