// The join-request card over a real host's waiting joiners (joining over loopback): the
// longest waiting first with how many more wait, Allow and Not now, a request that times
// out, names hidden in streamer mode, a guest that never sees it, and the card over an open
// modal dialog taking a real click there.

#include "party/screens/requests/join_requests.hpp"

#include <gtest/gtest.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include <memory>
#include <string>
#include <vector>

#include "kit/run_dialog.hpp"
#include "kit/ui_kit.hpp"
#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"
#include "net/client/client_session.hpp"
#include "net/host/host_session.hpp"
#include "net/wire/party_timing.hpp"
#include "party/screens/requests/join_request_view.hpp"
#include "settings/settings.hpp"
#include "support/host_support.hpp"
#include "support/loop_support.hpp"
#include "support/text_scale.hpp"
#include "support/ui_test_util.hpp"

namespace quillet {
namespace {

using testing_support::awaitTask;
using testing_support::gridBytes;
using testing_support::TestHost;

// A joiner that knocks at the host over loopback; the session once let in.
struct Knock {
  Task<std::unique_ptr<ClientSession>> joining;
  Knock(int port, const std::string& name)
      : joining(ClientSession::join("127.0.0.1", port, std::nullopt, 1, name, {})) {}
};

// The outcome of a knock: "in", or the refusal's text.
std::string outcome(Knock& k) {
  try {
    std::unique_ptr<ClientSession> s = awaitTask(k.joining);
    s->close();
    return "in";
  } catch (const std::exception& e) {
    return e.what();
  }
}

class JoinRequestsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    L10n::setCurrent(L10n::resolve("en_US"));
    window.set_default_size(700, 500);
    window.move(600, 300);
  }
  void TearDown() override {
    test::drain();
    PartyTiming::reset();
  }
  JoinRequestsOverlay& show(std::function<HostSession*()> host, sigc::signal<void()>* changed) {
    JoinRequestsOverlay::Source source;
    source.host = std::move(host);
    source.changed = changed;
    source.settings = [this]() -> const Settings& { return settings; };
    overlay = std::make_unique<JoinRequestsOverlay>(below, source);
    window.add(*overlay);
    window.show_all();
    EXPECT_TRUE(test::waitForFrame(window));
    return *overlay;
  }
  bool cardReads(const std::string& name, const std::string& line) {
    return test::waitFor([&] {
      JoinRequestCard* c = overlay->card();
      return c && c->name() == name && c->line() == line && c->get_mapped();
    });
  }

  Settings settings;
  Gtk::Window window;
  Gtk::Label below{"the library"};
  std::unique_ptr<JoinRequestsOverlay> overlay;
};

TEST_F(JoinRequestsTest, TheLongestWaitingJoinerIsAskedAboutFirst) {
  const AppLocalizations& m = L10n::current();
  TestHost host({.ask = true, .puz = gridBytes()});
  awaitTask(host.start());
  JoinRequestsOverlay& o = show([&host] { return &host; }, &host.signal_changed());
  EXPECT_EQ(o.card(), nullptr);

  Knock ann(host.port(), "Ann");
  ASSERT_TRUE(test::waitFor([&] { return host.joinRequests().size() == 1; }));
  ASSERT_TRUE(cardReads("Ann", m.partyJoinRequestWants()));
  EXPECT_EQ(o.cardWindow(), &window);
  Knock bob(host.port(), "Bob");
  ASSERT_TRUE(test::waitFor([&] { return host.joinRequests().size() == 2; }));
  Knock cy(host.port(), "Cy");
  ASSERT_TRUE(test::waitFor([&] { return host.joinRequests().size() == 3; }));
  ASSERT_TRUE(cardReads("Ann", m.partyJoinRequestWantsMore(2)));
  EXPECT_EQ(m.partyJoinRequestWantsMore(1), "wants to join · 1 more waiting");

  // Allow lets Ann in; the card turns to Bob at once.
  o.card()->allowButton().clicked();
  EXPECT_EQ(outcome(ann), "in");
  ASSERT_TRUE(cardReads("Bob", m.partyJoinRequestWantsMore(1)));
  // Not now turns Bob away.
  o.card()->notNowButton().clicked();
  EXPECT_EQ(outcome(bob), m.netNotLetIn());
  ASSERT_TRUE(cardReads("Cy", m.partyJoinRequestWants()));
  // Two presses on a card built for one request answer it once.
  Gtk::Button& allow = o.card()->allowButton();
  allow.clicked();
  allow.clicked();
  EXPECT_EQ(outcome(cy), "in");
  EXPECT_TRUE(test::waitFor([&] { return o.card() == nullptr; }));
  EXPECT_EQ(host.joinRequests().size(), 0u);
  host.close();
}

// In a 400-pixel window with twice the text, the card puts its buttons under the texts,
// which then read whole; a wide window keeps them on one line.
TEST_F(JoinRequestsTest, ANarrowCardPutsItsButtonsUnderTheTexts) {
  const AppLocalizations& m = L10n::current();
  TestHost host({.ask = true, .puz = gridBytes()});
  awaitTask(host.start());
  struct Case {
    int width;
    double factor;
    bool stacked;
  };
  for (const Case c : {Case{700, 1, false}, Case{400, 2, true}}) {
    SCOPED_TRACE(c.width);
    test::TextScale scale(c.factor);
    window.resize(c.width, 700);
    JoinRequestsOverlay& o = show([&host] { return &host; }, &host.signal_changed());
    Knock max(host.port(), "Max");
    ASSERT_TRUE(test::waitFor([&] { return host.joinRequests().size() == 1; }));
    ASSERT_TRUE(cardReads("Max", m.partyJoinRequestWants()));
    ASSERT_TRUE(test::waitForFrame(window));
    JoinRequestCard& card = *o.card();
    EXPECT_EQ(card.stacked(), c.stacked);
    for (const char* name : {"join-request-name", "join-request-line"}) {
      auto* label = test::named<Gtk::Label>(card, name);
      ASSERT_NE(label, nullptr);
      EXPECT_FALSE(label->get_layout()->is_ellipsized()) << label->get_text();
    }
    int x = 0, y = 0;
    ASSERT_TRUE(card.translate_coordinates(window, 0, 0, x, y));
    EXPECT_LE(x + card.get_allocated_width(), window.get_allocated_width());
    card.notNowButton().clicked();
    EXPECT_EQ(outcome(max), m.netNotLetIn());
    EXPECT_TRUE(test::waitFor([&] { return o.card() == nullptr; }));
    window.remove();
    overlay.reset();
  }
  host.close();
}

TEST_F(JoinRequestsTest, ARequestThatTimesOutLeavesWithoutAPress) {
  PartyTiming::scaleDown(40);  // the host answers for its user after 3 s
  TestHost host({.ask = true, .puz = gridBytes()});
  awaitTask(host.start());
  JoinRequestsOverlay& o = show([&host] { return &host; }, &host.signal_changed());
  Knock ann(host.port(), "Ann");
  ASSERT_TRUE(test::waitFor([&] { return o.card() != nullptr; }));
  EXPECT_NE(outcome(ann), "in");
  EXPECT_TRUE(test::waitFor([&] { return o.card() == nullptr; }));
  host.close();
}

TEST_F(JoinRequestsTest, NamesAreInitialsWhenNamesAreHidden) {
  const AppLocalizations& m = L10n::current();
  struct Case {
    bool streamer;
    bool others;
    const char* shown;
  };
  for (const Case& c :
       {Case{false, true, "Ada Lovelace"}, Case{true, true, "AL"}, Case{false, false, "AL"}}) {
    settings.streamerMode = c.streamer;
    settings.showOtherNames = c.others;
    std::optional<JoinRequestView> v = joinRequestView({"Ada Lovelace", "B", "C"}, settings, m);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->name, c.shown);
    EXPECT_EQ(v->more, 2);
  }
  EXPECT_FALSE(joinRequestView({}, settings, m));
  // Sixteen waiting: fifteen more.
  EXPECT_EQ(joinRequestView(std::vector<std::string>(16, "x"), settings, m)->more, 15);
}

TEST_F(JoinRequestsTest, AGuestNeverSeesTheCard) {
  TestHost host({.ask = true, .puz = gridBytes()});
  awaitTask(host.start());
  // This device is a guest: nothing it hosts, though its host has a joiner waiting.
  JoinRequestsOverlay& o = show([] { return nullptr; }, &host.signal_changed());
  Knock ann(host.port(), "Ann");
  ASSERT_TRUE(test::waitFor([&] { return host.joinRequests().size() == 1; }));
  test::drain();
  ASSERT_TRUE(test::waitForFrame(window));
  EXPECT_EQ(o.card(), nullptr);
  host.close();
}

TEST_F(JoinRequestsTest, TheCardShowsOverAnOpenDialogAndTakesItsClickThere) {
  const AppLocalizations& m = L10n::current();
  test::PointerTurn turn;
  TestHost host({.ask = true, .puz = gridBytes()});
  awaitTask(host.start());
  JoinRequestsOverlay& o = show([&host] { return &host; }, &host.signal_changed());

  // A modal dialog over the window, as the party dialog would be.
  auto dialog = std::make_unique<ConfirmDialog>(
      window, ConfirmDialog::Options{"", "A question", "Body", "Yes", std::nullopt});
  ConfirmDialog* question = dialog.get();
  std::optional<int> answered;
  detach(runDialog(std::move(dialog)), [&answered](int r) { answered = r; });
  ASSERT_TRUE(test::waitForFrame(*question));

  Knock ann(host.port(), "Ann");
  ASSERT_TRUE(cardReads("Ann", m.partyJoinRequestWants()));
  Gtk::Window* over = o.cardWindow();
  ASSERT_NE(over, nullptr);
  EXPECT_NE(over, &window);
  EXPECT_EQ(o.topmost(), question);
  Gtk::Button& allow = o.card()->allowButton();
  ASSERT_TRUE(test::waitForFrame(allow));
  // A real click through the X server, while the dialog holds the application's grab.
  test::realClick(allow, allow.get_allocated_width() / 2, allow.get_allocated_height() / 2);
  EXPECT_EQ(outcome(ann), "in");
  EXPECT_TRUE(test::waitFor([&] { return o.card() == nullptr; }));
  // The dialog below is untouched and still open.
  EXPECT_FALSE(answered);
  EXPECT_TRUE(question->get_mapped());

  // Once the dialog is gone, the next request shows in the window itself.
  question->response(Gtk::RESPONSE_CANCEL);
  ASSERT_TRUE(test::waitFor([&] { return answered.has_value(); }));
  Knock bob(host.port(), "Bob");
  ASSERT_TRUE(cardReads("Bob", m.partyJoinRequestWants()));
  EXPECT_EQ(o.cardWindow(), &window);
  o.card()->notNowButton().clicked();
  EXPECT_EQ(outcome(bob), m.netNotLetIn());
  host.close();
}

}  // namespace
}  // namespace quillet
