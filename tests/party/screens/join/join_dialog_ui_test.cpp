// The join dialog against real hosts on loopback: by address (typed and looked up by name),
// from the network list with announcements handed to its browser (never broadcast), by code
// through the tests' relay, and the host's waiting room, with a join that completes after
// Cancel closed at once.

#include "party/screens/join/join_dialog.hpp"

#include <gtest/gtest.h>
#include <gtkmm/clipboard.h>
#include <gtkmm/dialog.h>
#include <gtkmm/window.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "about/web_site.hpp"
#include "kit/run_dialog.hpp"
#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"
#include "net/client/client_session.hpp"
#include "net/discovery/discovery.hpp"
#include "net/discovery/game_browser.hpp"
#include "net/host/host_session.hpp"
#include "net/session/session_messages.hpp"
#include "net/wire/party_timing.hpp"
#include "party/invite/invite.hpp"
#include "settings/settings.hpp"
#include "support/host_support.hpp"
#include "support/info_host.hpp"
#include "support/loop_support.hpp"
#include "support/scoped_env.hpp"
#include "support/test_relay.hpp"
#include "support/ui_test_util.hpp"

namespace quillet {
namespace {

using testing_support::awaitTask;
using testing_support::gridBytes;
using testing_support::InfoHost;
using testing_support::ScopedEnv;
using testing_support::TestHost;
using testing_support::TestRelay;

std::string labelsUnder(Gtk::Widget& root) {
  std::string all;
  if (auto* label = dynamic_cast<Gtk::Label*>(&root)) {
    if (label->get_mapped()) all += std::string(label->get_text()) + "\n";
  }
  if (auto* c = dynamic_cast<Gtk::Container*>(&root)) {
    for (Gtk::Widget* child : c->get_children()) all += labelsUnder(*child);
  }
  return all;
}

bool contains(const std::string& all, const std::string& part) {
  return all.find(part) != std::string::npos;
}

class JoinDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    L10n::setCurrent(L10n::resolve("en_US"));
    settings.playerName = "Guest";
    settings.playerColor = 5;
    parent.set_default_size(600, 900);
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

  // A browser that listens on loopback only; the test hands it announcements.
  JoinDialog::Options options() {
    JoinDialog::Options o;
    o.browser = [this] {
      GameBrowser::Options b;
      b.bindAddress = "127.0.0.1";
      b.port = 0;
      auto made = std::make_unique<GameBrowser>(b);
      browser = made.get();
      return made;
    };
    return o;
  }

  // Opens the dialog; its result arrives in `result` once it closed.
  JoinDialog& open(std::optional<std::string> code = {},
                   std::optional<JoinDialog::Options> o = {}) {
    auto dialog = std::make_unique<JoinDialog>(parent, settings, std::move(code),
                                               o ? std::move(*o) : options());
    JoinDialog& shown = *dialog;
    auto read = [](JoinDialog& d, int) { return d.takeSession(); };
    auto keep = [this](std::unique_ptr<ClientSession> s) {
      result = std::move(s);
      closed = true;
    };
    detach(runDialog(std::move(dialog), read), keep);
    EXPECT_TRUE(test::waitForFrame(shown));
    return shown;
  }
  bool idle(JoinDialog& d) {
    return test::waitFor([&] { return !d.busy(); }) && settle(d);
  }
  bool settle(JoinDialog& d) {
    test::drain();
    return test::waitForFrame(d);
  }

  Settings settings;
  Gtk::Window parent;
  GameBrowser* browser = nullptr;
  std::unique_ptr<ClientSession> result;
  bool closed = false;
};

TEST_F(JoinDialogTest, TheAddressFieldJoinsARealHostByAddressOrName) {
  for (const std::string& typed : {std::string("127.0.0.1 : "), std::string("localhost:")}) {
    TestHost host({.puz = gridBytes()});
    awaitTask(host.start());
    closed = false;
    result.reset();
    JoinDialog& d = open();
    EXPECT_FALSE(d.addressOpen());
    d.toggleAddress();
    ASSERT_TRUE(test::waitFor([&] { return d.addressField().get_mapped(); }));
    d.addressField().set_text(typed + std::to_string(host.port()));
    d.addressField().activate();
    ASSERT_TRUE(test::waitFor([&] { return closed; })) << typed;
    ASSERT_TRUE(result) << typed;
    EXPECT_EQ(result->lanHost, (ClientSession::Address{"127.0.0.1", host.port()}));
    EXPECT_TRUE(test::waitFor([&] { return host.players().size() == 2; }));
    EXPECT_EQ(host.players().back().name, "Guest");
    EXPECT_EQ(host.players().back().color, 5);
    result->close();
  }
}

TEST_F(JoinDialogTest, AddressesThatCannotBeJoinedSayWhy) {
  const AppLocalizations& m = L10n::current();
  // A port where nothing listens: taken from a host that has gone.
  int deadPort = 0;
  {
    TestHost gone;
    awaitTask(gone.start());
    deadPort = gone.port();
    gone.close();
  }
  std::vector<std::string> looked;
  JoinDialog::Options o = options();
  o.resolve = [&looked](std::string host) -> Task<std::string> {
    looked.push_back(host);
    if (host == "127.0.0.1") co_return host;
    throw std::runtime_error("unknown host");
  };
  struct Case {
    std::string typed;
    std::string error;
    bool looksUp;
  };
  const std::vector<Case> cases = {
      {"[::1]:52814", m.joinAddressInvalid(), false},
      {"192.168.1.20", m.joinAddressInvalid(), false},
      {"127.0.0.1:0", m.joinAddressInvalid(), false},
      {"127.0.0.1:65536", m.joinAddressInvalid(), false},
      {"no-such.host:5000", m.joinNoGameAtAddress(), true},
  };
  JoinDialog& d = open({}, o);
  d.toggleAddress();
  for (const Case& c : cases) {
    looked.clear();
    d.addressField().set_text(c.typed);
    d.joinByAddress();
    ASSERT_TRUE(idle(d));
    ASSERT_TRUE(d.error()) << c.typed;
    EXPECT_EQ(*d.error(), c.error) << c.typed;
    EXPECT_EQ(!looked.empty(), c.looksUp) << c.typed;
    EXPECT_TRUE(contains(labelsUnder(d), c.error)) << c.typed;
  }
  // Nobody answers at a live address: the question's own text is shown unchanged.
  d.addressField().set_text("127.0.0.1:" + std::to_string(deadPort));
  d.joinByAddress();
  ASSERT_TRUE(idle(d));
  ASSERT_TRUE(d.error());
  EXPECT_NE(*d.error(), m.joinAddressInvalid());
  EXPECT_FALSE(d.updateLink());

  // A host that refuses to describe its game: the refusal's code as this device says it,
  // not the host's own words, and for a version refusal the way to update.
  struct Refusal {
    std::string answer;
    std::string error;
    std::optional<std::string> update;
  };
  const std::vector<Refusal> refusals = {
      {R"({"t":"refused","code":"notOpen","reason":"Host's own words"})", m.netNotOpen(),
       std::nullopt},
      {R"({"t":"refused","code":"joinerOutOfDate","reason":"Host's own words",)"
       R"("update":true,"link":"http://elsewhere.example/"})",
       m.netJoinerOutOfDate(), site::base()},
  };
  for (const Refusal& r : refusals) {
    InfoHost refusing(r.answer);
    d.addressField().set_text("127.0.0.1:" + std::to_string(refusing.port()));
    d.joinByAddress();
    ASSERT_TRUE(idle(d));
    EXPECT_EQ(d.error(), std::optional(r.error));
    EXPECT_EQ(d.updateLink(), r.update);
    EXPECT_EQ(test::named<Gtk::Button>(d, "join-update") != nullptr, r.update.has_value());
  }
  EXPECT_FALSE(closed);
}

TEST_F(JoinDialogTest, AnnouncedGamesAreListedAndJoinedWithTheirCode) {
  const AppLocalizations& m = L10n::current();
  TestHost host({.requireCode = true, .puz = gridBytes()});
  awaitTask(host.start());
  JoinDialog& d = open();
  ASSERT_TRUE(browser);
  EXPECT_TRUE(contains(labelsUnder(d), m.joinLooking()));

  browser->receive(discovery::announcement("game1", {"aaaabbbbccccdddd", 1, 0}, host.port()),
                   "127.0.0.1");
  ASSERT_TRUE(test::waitFor([&] { return test::named<ListRow>(d, "join-game-game1"); }));
  // The list is rebuilt after the row is made: the labels are read once that is on screen,
  // and all in the same turn, as a loaded machine can let the browser forget the game
  // between two turns.
  std::string shown;
  bool locked = false;
  EXPECT_TRUE(test::waitFor([&] {
    shown = labelsUnder(d);
    locked = test::named<Gtk::Image>(d, "join-game-lock") != nullptr;
    return contains(shown, "Title") && !contains(shown, m.joinLooking());
  })) << shown;
  EXPECT_TRUE(contains(shown, m.joinGameLine("Hostess", 1))) << shown;
  EXPECT_TRUE(locked);

  // The host announces itself again, as a live one does every second: a browser forgets
  // a game it has not heard for a few seconds, which a slow machine can take here.
  auto heard = [&] {
    browser->receive(discovery::announcement("game1", {"aaaabbbbccccdddd", 1, 0}, host.port()),
                     "127.0.0.1");
    EXPECT_TRUE(test::waitFor([&] { return test::named<ListRow>(d, "join-game-game1"); }));
    // A game heard anew rebuilds the list: the row is looked up once that has settled.
    EXPECT_TRUE(settle(d));
    return test::named<ListRow>(d, "join-game-game1");
  };
  // A wrong code first: the host's refusal is shown and the dialog stays.
  auto tap = [&](const std::string& typed) {
    ListRow* row = heard();
    ASSERT_NE(row, nullptr);
    row->activateRow();
    EXPECT_TRUE(test::waitFor([&] { return d.codePrompt() != nullptr; }));
    EXPECT_FALSE(d.busy());  // the prompt comes before the join
    d.codePromptField()->set_text(typed);
    d.codePromptField()->activate();
  };
  const std::string wrong = host.code == "1111" ? "2222" : "1111";
  tap(wrong + "9");
  EXPECT_TRUE(test::waitFor([&] { return d.busy(); }));
  ASSERT_TRUE(idle(d));
  ASSERT_TRUE(d.error());
  EXPECT_EQ(*d.error(), m.netWrongCode());

  // Cancelling the prompt leaves the dialog as it was.
  ListRow* row = heard();
  ASSERT_NE(row, nullptr);
  row->activateRow();
  ASSERT_TRUE(test::waitFor([&] { return d.codePrompt() != nullptr; }));
  d.codePrompt()->response(Gtk::RESPONSE_CANCEL);
  ASSERT_TRUE(test::waitFor([&] { return d.codePrompt() == nullptr; }));
  ASSERT_TRUE(settle(d));
  EXPECT_FALSE(d.busy());
  EXPECT_EQ(d.error(), std::optional(m.netWrongCode()));

  // Letters and extra digits never reach the field.
  tap("a" + host.code + "5");
  ASSERT_TRUE(test::waitFor([&] { return closed; }));
  ASSERT_TRUE(result);
  EXPECT_EQ(result->lanHost, (ClientSession::Address{"127.0.0.1", host.port()}));
  result->close();
}

TEST_F(JoinDialogTest, AGameAnnouncedInTheOlderFormIsJoinedWithoutAPrompt) {
  TestHost host({.requireCode = false, .puz = gridBytes()});
  awaitTask(host.start());
  JoinDialog& d = open();
  // An older program's announcement carries its information, a code flag included.
  const GameInfo info{"Old Host", "Crossword", 1, true, 2};
  std::string older = info.toJson();
  older.pop_back();
  older += R"(,"v":1,"id":"old1","port":)" + std::to_string(host.port()) + "}";
  browser->receive(older, "127.0.0.1");
  ASSERT_TRUE(test::waitFor([&] { return test::named<ListRow>(d, "join-game-old1"); }));
  test::named<ListRow>(d, "join-game-old1")->activateRow();
  EXPECT_EQ(d.codePrompt(), nullptr);
  ASSERT_TRUE(test::waitFor([&] { return closed; }));
  ASSERT_TRUE(result);
  result->close();
}

TEST_F(JoinDialogTest, CodesFromLinksJoinThroughTheRelayAfterTheFirstFrame) {
  const AppLocalizations& m = L10n::current();
  TestRelay relay;
  ScopedEnv env("QUILLET_RELAY", relay.url());
  HostSession host("Hostess", 1, gridBytes(), "Online", true,
                   testing_support::quietHostOptions(true, false));
  awaitTask(host.start());
  ASSERT_EQ(host.code.size(), 6u);

  // Too short: refused before any traffic.
  const std::size_t frames = relay.log().size();
  JoinDialog& shortCode = open(host.code.substr(0, 5));
  ASSERT_TRUE(test::waitFor([&] { return shortCode.error().has_value(); }));
  EXPECT_EQ(*shortCode.error(), m.joinCodeInvalid());
  EXPECT_EQ(relay.log().size(), frames);
  shortCode.response(Gtk::RESPONSE_CANCEL);
  ASSERT_TRUE(test::waitFor([&] { return closed; }));
  EXPECT_FALSE(result);

  // A code that no game has: the relay turns it away, and the dialog says so (not that a
  // host ended a connection), on screen under the form.
  closed = false;
  const std::string unknown = host.code == "ZZZZZZ" ? "YYYYYY" : "ZZZZZZ";
  JoinDialog& noGame = open(unknown);
  ASSERT_TRUE(test::waitFor([&] { return noGame.error().has_value(); }));
  EXPECT_EQ(*noGame.error(), m.netWrongCode());
  EXPECT_TRUE(test::waitFor([&] { return contains(labelsUnder(noGame), m.netWrongCode()); }));
  noGame.response(Gtk::RESPONSE_CANCEL);
  ASSERT_TRUE(test::waitFor([&] { return closed; }));
  EXPECT_FALSE(result);

  // A link's code in lower case fills the field in upper case and joins.
  closed = false;
  std::string lower = host.code;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  JoinDialog& d = open(lower);
  EXPECT_EQ(std::string(d.codeField().get_text()), host.code);
  ASSERT_TRUE(test::waitFor([&] { return closed; }));
  ASSERT_TRUE(result);
  EXPECT_FALSE(result->lanHost);
  EXPECT_TRUE(test::waitFor([&] { return host.players().size() == 2; }));
  result->close();
  host.close();
}

TEST_F(JoinDialogTest, APastedLinkOrInviteTextLeavesItsCodeInTheField) {
  const AppLocalizations& m = L10n::current();
  std::vector<std::string> joined;
  JoinDialog::Options o = options();
  o.joinCode = [&joined](std::string code, int, std::string,
                         std::function<void()>) -> Task<std::unique_ptr<ClientSession>> {
    joined.push_back(code);
    throw std::runtime_error("not this time");
    co_return nullptr;
  };
  JoinDialog& d = open({}, o);
  const std::string link = invite::inviteLink("D37SDY");
  struct Case {
    const char* how;
    std::string text;
    bool clipboard;
  };
  const std::vector<Case> cases = {
      {"link pasted", link, true},
      {"invite text pasted", m.inviteTextOnline(link, "D37SDY"), true},
      {"link typed in one go", link, false},
      {"invite text typed in one go", m.inviteTextOnline(link, "D37SDY"), false},
  };
  for (const Case& c : cases) {
    d.codeField().set_text("K7");
    d.codeField().set_position(-1);
    if (c.clipboard) {
      Gtk::Clipboard::get()->set_text(c.text);
      d.codeField().paste_clipboard();
    } else {
      int at = d.codeField().get_position();
      d.codeField().insert_text(c.text, -1, at);
    }
    EXPECT_TRUE(test::waitFor([&] { return d.codeField().get_text() == "D37SDY"; }))
        << c.how << ": " << std::string(d.codeField().get_text());
  }
  // The code shown is the code joined.
  d.joinByCode();
  ASSERT_TRUE(idle(d));
  EXPECT_EQ(joined, std::vector<std::string>{"D37SDY"});
}

TEST_F(JoinDialogTest, AJoinLetInAfterCancelLeavesAtOnce) {
  const AppLocalizations& m = L10n::current();
  TestHost host({.ask = true, .puz = gridBytes()});
  awaitTask(host.start());
  JoinDialog& d = open();
  d.toggleAddress();
  ASSERT_TRUE(settle(d));
  d.addressField().set_text("127.0.0.1:" + std::to_string(host.port()));
  d.joinByAddress();
  ASSERT_TRUE(test::waitFor([&] { return d.waiting(); }));
  ASSERT_TRUE(settle(d));
  EXPECT_TRUE(contains(labelsUnder(d), m.joinWaiting()));
  EXPECT_TRUE(test::named<Gtk::Widget>(d, "join-progress"));
  // While busy nothing else can start.
  EXPECT_FALSE(d.codeField().get_sensitive());
  EXPECT_FALSE(d.addressField().get_sensitive());

  d.response(Gtk::RESPONSE_CANCEL);
  ASSERT_TRUE(test::waitFor([&] { return closed; }));
  EXPECT_FALSE(result);
  ASSERT_EQ(host.joinRequests().size(), 1u);
  host.answer(host.joinRequests().front(), true);
  // Admitted, then gone at once: the host sees the player leave.
  auto present = [&] {
    for (const Player& p : host.players()) {
      if (p.name == "Guest") return true;
    }
    return false;
  };
  bool admitted = false;
  ASSERT_TRUE(test::waitFor([&] {
    admitted = admitted || present();
    return admitted && !present();
  }));
}

TEST_F(JoinDialogTest, ANeededUpdateOffersTheUpdateButton) {
  const AppLocalizations& m = L10n::current();
  JoinDialog::Options o = options();
  o.joinCode = [](std::string, int, std::string,
                  std::function<void()>) -> Task<std::unique_ptr<ClientSession>> {
    throw UpdateNeeded("This game needs a newer QUILLET.", "http://127.0.0.2:9");
    co_return nullptr;
  };
  JoinDialog& d = open({}, o);
  d.codeField().set_text("k7-pm2 x");
  EXPECT_EQ(std::string(d.codeField().get_text()), "K7PM2X");
  d.joinByCode();
  ASSERT_TRUE(idle(d));
  EXPECT_EQ(d.error(), std::optional<std::string>("This game needs a newer QUILLET."));
  EXPECT_EQ(d.updateLink(), std::optional<std::string>("http://127.0.0.2:9"));
  auto* update = test::named<Gtk::Button>(d, "join-update");
  ASSERT_TRUE(update);
  EXPECT_TRUE(contains(labelsUnder(*update), m.joinUpdate()));

  // Any other failure names itself after "Could not join".
  o = options();
  o.joinCode = [](std::string, int, std::string,
                  std::function<void()>) -> Task<std::unique_ptr<ClientSession>> {
    throw std::runtime_error("boom");
    co_return nullptr;
  };
  d.response(Gtk::RESPONSE_CANCEL);
  ASSERT_TRUE(test::waitFor([&] { return closed; }));
  closed = false;
  JoinDialog& other = open({}, o);
  other.codeField().set_text("K7PM2X");
  other.joinByCode();
  ASSERT_TRUE(idle(other));
  EXPECT_EQ(other.error(), std::optional(m.joinCouldNotJoin("boom")));
  EXPECT_FALSE(other.updateLink());
  EXPECT_FALSE(test::named<Gtk::Button>(other, "join-update"));
}

}  // namespace
}  // namespace quillet
