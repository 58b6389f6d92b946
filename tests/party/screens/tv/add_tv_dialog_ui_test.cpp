// The add-TV dialog: the code field's filter, and claims through a real host session on the
// tests' relay, with a fake TV screen waiting for its code to be typed.

#include "party/screens/tv/add_tv_dialog.hpp"

#include <gtest/gtest.h>
#include <gtkmm/dialog.h>
#include <gtkmm/window.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/run_dialog.hpp"
#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"
#include "net/host/host_session.hpp"
#include "net/wire/party_timing.hpp"
#include "support/host_support.hpp"
#include "support/loop_support.hpp"
#include "support/scoped_env.hpp"
#include "support/test_relay.hpp"
#include "support/text_scale.hpp"
#include "support/ui_test_util.hpp"

namespace quillet {
namespace {

using testing_support::awaitTask;
using testing_support::FakeTvScreen;
using testing_support::gridBytes;
using testing_support::ScopedEnv;
using testing_support::TestRelay;

class AddTvDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    L10n::setCurrent(L10n::resolve("en_US"));
    parent.set_default_size(600, 800);
    parent.show();
    ASSERT_TRUE(test::waitForFrame(parent));
  }
  void TearDown() override {
    // Dialogs still open end now, while the results they report have somewhere to go.
    for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
      if (auto* d = dynamic_cast<Gtk::Dialog*>(w); d && d->get_visible())
        d->response(Gtk::RESPONSE_NONE);
    }
    test::drain();
    test::drain();
    PartyTiming::reset();
  }

  AddTvDialog& open(AddTvDialog::Claim claim) {
    auto dialog = std::make_unique<AddTvDialog>(parent, std::move(claim));
    AddTvDialog& shown = *dialog;
    auto read = [](AddTvDialog& d, int) { return d.added(); };
    auto accept = [](int response) { return response != 1; };
    detach(runDialog(std::move(dialog), read, accept), [this](bool added) { result = added; });
    EXPECT_TRUE(test::waitForFrame(shown));
    return shown;
  }

  Gtk::Window parent;
  std::optional<bool> result;
};

TEST_F(AddTvDialogTest, TheCodeFieldShowsTwoGroupsOfCodeCharacters) {
  std::vector<std::string> claims;
  AddTvDialog& d = open([&claims](std::string code) -> Task<std::optional<std::string>> {
    claims.push_back(code);
    co_return std::string("no");
  });
  struct Case {
    const char* typed;
    const char* shown;
  };
  const std::vector<Case> cases = {
      {"k7pm2xqrht", "K7PM2 XQRHT"},
      {"k7pm2", "K7PM2"},
      {"k7pm2x", "K7PM2 X"},
      {"K7PM2 XQRHTA", "K7PM2 XQRHT"},  // an eleventh character is dropped
      {"K7I L0O1PM-2.X", "K7PM2 X"},    // I, L, O, 0, 1 and punctuation are dropped
      {"https://quillet.app/tv/claim/k7pm2xqrht", "K7PM2 XQRHT"},  // a pasted claim link
  };
  for (const Case& c : cases) {
    d.codeField().set_text(c.typed);
    EXPECT_EQ(std::string(d.codeField().get_text()), c.shown) << c.typed;
    EXPECT_EQ(d.codeField().get_position(), d.codeField().get_text_length()) << c.typed;
  }
  // Nine characters: refused here, no claim is made.
  d.codeField().set_text("K7PM2XQRH");
  d.add();
  ASSERT_TRUE(test::waitFor([&] { return d.error().has_value(); }));
  EXPECT_EQ(*d.error(), L10n::current().tvCodeInvalid());
  EXPECT_TRUE(claims.empty());
  EXPECT_FALSE(d.busy());
}

// In a 400-pixel window, at the standard and at twice the text size, the whole code stands
// in view: the field never scrolls it, and the dialog stays inside the window.
TEST_F(AddTvDialogTest, TheWholeCodeStandsInViewInANarrowWindow) {
  parent.resize(400, 800);
  ASSERT_TRUE(test::waitFor([&] { return parent.get_allocated_width() == 400; }));
  for (double factor : {1.0, 2.0}) {
    SCOPED_TRACE(factor);
    test::TextScale scale(factor);
    AddTvDialog& d =
        open([](std::string) -> Task<std::optional<std::string>> { co_return std::string("no"); });
    for (const char* code : {"", "K7PM2 XQRHT", "WWWWW MMMMM"}) {
      SCOPED_TRACE(code);
      d.codeField().set_text(code);
      ASSERT_TRUE(test::waitForFrame(d));
      Gtk::Entry& field = d.codeField();
      EXPECT_EQ(field.property_scroll_offset().get_value(), 0);
      const Gdk::Rectangle area = field.get_text_area();
      auto layout = field.create_pango_layout(*code ? code : "K7PM2 XQRHT");
      Pango::AttrList attributes = field.get_attributes();
      layout->set_attributes(attributes);
      int width = 0, height = 0;
      layout->get_pixel_size(width, height);
      EXPECT_LE(width, area.get_width());
      EXPECT_LE(d.get_allocated_width(), 400);
    }
    d.response(Gtk::RESPONSE_CANCEL);
    test::drain();
  }
}

TEST_F(AddTvDialogTest, ClaimsGoThroughTheHostsRelayRoom) {
  TestRelay relay;
  ScopedEnv env("QUILLET_RELAY", relay.url());
  HostSession host("Hostess", 1, gridBytes(), "Title", false,
                   testing_support::quietHostOptions(true, false));
  awaitTask(host.start());
  FakeTvScreen tv(relay.url());
  ASSERT_TRUE(test::waitFor([&] { return tv.code().has_value(); }));

  AddTvDialog& d = open([&host](std::string code) { return host.claimTv(std::move(code)); });
  // A code no TV shows: the relay's reason, and the dialog stays for another try.
  d.codeField().set_text("hhhhh-hhhhh");
  d.addButton().clicked();
  EXPECT_TRUE(d.busy());
  EXPECT_FALSE(d.codeField().get_editable());
  EXPECT_FALSE(d.addButton().get_sensitive());
  EXPECT_FALSE(d.cancelButton().get_sensitive());
  EXPECT_TRUE(test::named<Gtk::Widget>(d, "add-tv-progress")->get_mapped());
  ASSERT_TRUE(test::waitFor([&] { return !d.busy(); }));
  ASSERT_TRUE(d.error());
  EXPECT_EQ(*d.error(), "No TV shows that code.");
  EXPECT_TRUE(d.addButton().get_sensitive());
  EXPECT_TRUE(d.codeField().get_editable());
  EXPECT_EQ(std::string(d.codeField().get_text()), "HHHHH HHHHH");
  EXPECT_FALSE(result);

  // The TV's own code, typed in lower case: added, and the dialog closes with true.
  std::string typed = *tv.code();
  for (char& c : typed) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  d.codeField().set_text(typed);
  d.codeField().activate();
  ASSERT_TRUE(test::waitFor([&] { return result.has_value(); }));
  EXPECT_TRUE(*result);
  ASSERT_TRUE(test::waitFor([&] { return host.relayLinks().size() == 1; }));
  EXPECT_TRUE(host.relayLinks().front().second->claimed());
  host.close();
}

TEST_F(AddTvDialogTest, CancelClosesWithFalseAndALateAnswerIsDropped) {
  AddTvDialog& d =
      open([](std::string) -> Task<std::optional<std::string>> { co_return std::nullopt; });
  d.cancelButton().clicked();
  ASSERT_TRUE(test::waitFor([&] { return result.has_value(); }));
  EXPECT_FALSE(*result);

  // Closed by the window while a claim runs: the claim's answer changes nothing.
  result.reset();
  Later<std::optional<std::string>> answer;
  AddTvDialog& busy = open([answer](std::string) -> Task<std::optional<std::string>> {
    Later<std::optional<std::string>> later = answer;
    std::optional<std::string> given = co_await later;
    co_return given;
  });
  busy.codeField().set_text("K7PM2XQRHT");
  busy.add();
  ASSERT_TRUE(busy.busy());
  busy.response(Gtk::RESPONSE_DELETE_EVENT);
  ASSERT_TRUE(test::waitFor([&] { return result.has_value(); }));
  EXPECT_FALSE(*result);
  answer.give(std::nullopt);
  test::drain();
  EXPECT_FALSE(*result);
}

}  // namespace
}  // namespace quillet
