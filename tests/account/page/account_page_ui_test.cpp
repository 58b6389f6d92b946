// The account page on its own window, with a sync engine on a fake account server.
#include "account/page/account_page.hpp"

#include <glibmm/main.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/switch.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "account/keys/recovery_key.hpp"
#include "account/page/account_dialogs.hpp"
#include "kit/ui_kit.hpp"
#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"
#include "platform/http.hpp"
#include "settings/settings.hpp"
#include "sources/state/state.hpp"
#include "stats/log/stats_store.hpp"
#include "support/fake_account_server.hpp"
#include "support/fit_checks.hpp"
#include "support/loop_support.hpp"
#include "support/state_folder.hpp"
#include "support/text_scale.hpp"
#include "support/ui_test_util.hpp"

namespace quillet {
namespace {

using testing_support::FakeAccountServer;
using testing_support::runLoopUntil;
using namespace std::chrono_literals;
using Fault = FakeAccountServer::Fault;
using test::drain;
using test::waitFor;

void collect(Gtk::Widget& root, const std::function<bool(Gtk::Widget&)>& match,
             std::vector<Gtk::Widget*>& out) {
  if (match(root)) out.push_back(&root);
  if (auto* container = dynamic_cast<Gtk::Container*>(&root)) {
    for (auto* child : container->get_children()) collect(*child, match, out);
  }
}

// The names of the shown widgets whose name starts with `prefix`, in tree order.
std::vector<std::string> namesStarting(Gtk::Widget& root, const std::string& prefix) {
  std::vector<Gtk::Widget*> found;
  collect(
      root, [&](Gtk::Widget& w) { return w.get_name().find(prefix) == 0 && w.get_is_drawable(); },
      found);
  std::vector<std::string> names;
  for (auto* widget : found) names.push_back(widget->get_name());
  return names;
}

Gtk::Widget* named(Gtk::Widget& root, const std::string& name) {
  std::vector<Gtk::Widget*> found;
  collect(
      root, [&](Gtk::Widget& w) { return w.get_name() == name; }, found);
  return found.empty() ? nullptr : found.front();
}

bool showsText(Gtk::Widget& root, const std::string& text) {
  std::vector<Gtk::Widget*> found;
  collect(
      root,
      [&](Gtk::Widget& w) {
        auto* label = dynamic_cast<Gtk::Label*>(&w);
        return label && label->get_text() == text && label->get_is_drawable();
      },
      found);
  return !found.empty();
}

void tap(Gtk::Widget& root, const std::string& name) {
  Gtk::Widget* widget = named(root, name);
  ASSERT_TRUE(widget) << name;
  if (auto* row = dynamic_cast<ListRow*>(widget)) {
    ASSERT_TRUE(row->tappable()) << name;
    row->activateRow();
  } else if (auto* button = dynamic_cast<Gtk::Button*>(widget)) {
    ASSERT_TRUE(button->get_sensitive()) << name;
    button->clicked();
  }
}

// A browser that goes straight to the page it is given and follows its redirect back, as
// a user who passes at once would.
BrowserSignInOptions followingBrowser() {
  BrowserSignInOptions browser;
  browser.openBrowser = [](std::string address) -> Task<void> {
    auto follow = [](std::string address) -> Task<void> {
      http::HttpGet get("quillet-test", http::Limits{});
      const http::Head page = co_await get.open(address);
      get.close();
      if (page.locations.empty()) co_return;
      const http::Head back = co_await get.open(page.locations.front());
      (void)back;
    };
    follow(address).detach();
    co_return;
  };
  return browser;
}

const char* kAccount = R"({
  "account": {"enc": false, "kept_until_day": 20517},
  "methods": [{"id": "m1", "kind": "key", "added_day": 20400},
              {"id": "m2", "kind": "passkey", "added_day": 20410}, 7],
  "sessions": [{"id": "s1", "platform": "linux", "current": true, "last_used_day": 20500},
               {"id": "s2", "platform": "android", "last_used_day": 20490}]})";

class AccountPageTest : public testing_support::StateFolderTest {
 protected:
  void SetUp() override {
    StateFolderTest::SetUp();
    stats = std::make_unique<StatsStore>(dir / "stats.json", [] { return std::int64_t{0}; });
    AccountSync::Collaborators with;
    with.feeds = [this] { return feeds; };
    with.saveFeeds = [this](SourcesState& state) { state.saveTo(dir / "sources.json"); };
    with.stats = [this]() -> StatsStore& { return *stats; };
    with.storage = AccountStorage(dir);
    with.api.base = server.origin();
    with.api.head = 5s;
    with.api.idle = 5s;
    with.api.total = 10s;
    with.timer = [](std::int64_t, std::function<void()>) { return std::function<void()>([] {}); };
    sync = std::make_unique<AccountSync>(with);
    sync->attach([] {}, settings, [] { return std::map<std::string, std::string>(); });
  }
  void TearDown() override {
    window.reset();
    sync.reset();
    StateFolderTest::TearDown();
  }

  AccountPage& open(AccountPage::Hooks hooks = {}) {
    window = std::make_unique<Gtk::Window>();
    window->set_default_size(520, 900);
    page = Gtk::make_managed<AccountPage>(*sync, std::move(hooks));
    window->add(*page);
    window->show_all();
    return *page;
  }

  void signIn(const std::string& token) {
    server.allow(token);
    SignInResult result;
    result.token = token;
    testing_support::awaitTask(sync->signedInWith(result), 20s);
  }

  FakeAccountServer server;
  std::shared_ptr<Settings> settings = std::make_shared<Settings>();
  std::shared_ptr<SourcesState> feeds = std::make_shared<SourcesState>();
  std::unique_ptr<StatsStore> stats;
  std::unique_ptr<AccountSync> sync;
  std::unique_ptr<Gtk::Window> window;
  AccountPage* page = nullptr;
};

TEST_F(AccountPageTest, SignedOutRowsFollowTheOfferedProviders) {
  struct Case {
    int status;
    std::string answer;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {200,
       R"({"providers": ["google", "passkey", "key"], "steamTicket": false})",
       {"account-option-google", "account-option-passkey-new", "account-option-passkey",
        "account-make-key", "account-have-key"}},
      {200,
       R"({"providers": ["fax", "apple"]})",
       {"account-option-apple", "account-make-key", "account-have-key"}},
      {503, R"({"error": "unavailable"})", {"account-make-key", "account-have-key"}},
  };
  for (const Case& c : cases) {
    server.answer("/auth/providers", c.status, c.answer);
    AccountPage& shown = open();
    EXPECT_TRUE(named(shown, "account-checking"));
    ASSERT_TRUE(runLoopUntil([&] { return shown.providers().has_value(); }));
    ASSERT_TRUE(waitFor([&] { return !namesStarting(shown, "account-make-key").empty(); }));
    EXPECT_EQ(namesStarting(shown, "account-option-").size() + 2, c.rows.size());
    std::vector<std::string> rows = namesStarting(shown, "account-option-");
    for (const auto& extra : namesStarting(shown, "account-make-key")) rows.push_back(extra);
    for (const auto& extra : namesStarting(shown, "account-have-key")) rows.push_back(extra);
    EXPECT_EQ(rows, c.rows);
    EXPECT_FALSE(named(shown, "account-error"));
    EXPECT_FALSE(named(shown, "account-checking"));
    EXPECT_FALSE(shown.signedInView());
  }
}

TEST_F(AccountPageTest, BrowserSignInTurnsThePageToTheSignedInView) {
  server.answer("/auth/providers", 200, R"({"providers": ["google", "key"]})");
  server.answer("/account", 200, kAccount);
  int started = 0;
  AccountPage::Hooks hooks;
  // The browser of this test goes straight to the provider page and follows it back.
  hooks.startSignIn = [&](SignInOption option, std::optional<std::string> link,
                          bool reauth) -> Task<std::optional<SignInResult>> {
    ++started;
    BrowserSignInOptions browser = followingBrowser();
    Task<std::optional<SignInResult>> signingIn = browserSignIn(
        sync->api(), std::string(option.kind), CancelSignal(), link, reauth, false, browser);
    std::optional<SignInResult> result = co_await signingIn;
    co_return result;
  };
  AccountPage& shown = open(hooks);
  ASSERT_TRUE(waitFor([&] { return named(shown, "account-option-google") != nullptr; }));
  tap(shown, "account-option-google");
  ASSERT_TRUE(waitFor([&] { return shown.signedInView() && shown.account().has_value(); }, 20000));
  ASSERT_TRUE(waitFor([&] { return !shown.busy(); }));
  EXPECT_EQ(started, 1);
  ASSERT_TRUE(sync->signIn());
  EXPECT_EQ(sync->signIn()->token, server.issuedTokens().at(0));
  EXPECT_GE(server.count("GET", "/sync"), 1);  // the first run went with the sign-in
  drain();

  const AppLocalizations& m = L10n::current();
  // Devices: this one without a sign-out button, the other with one.
  EXPECT_TRUE(showsText(shown, m.accountDeviceThisOne("Linux")));
  EXPECT_FALSE(named(shown, "account-session-sign-out-s1"));
  EXPECT_TRUE(named(shown, "account-session-sign-out-s2"));
  // Two ways (the 7 is skipped): both removable, and neither can be recovered.
  EXPECT_TRUE(named(shown, "account-remove-m1"));
  EXPECT_TRUE(named(shown, "account-remove-m2"));
  EXPECT_TRUE(named(shown, "account-not-recoverable"));
  EXPECT_TRUE(named(shown, "account-kept-until"));
  EXPECT_FALSE(named(shown, "account-error"));
}

TEST_F(AccountPageTest, CancelledSignInAndRefusalsShowWhatTheyShould) {
  server.answer("/auth/providers", 200, R"({"providers": ["microsoft"]})");
  const AppLocalizations& m = L10n::current();
  AccountPage::Hooks hooks;
  std::optional<AccountError> refusal;
  hooks.startSignIn = [&](SignInOption, std::optional<std::string>,
                          bool) -> Task<std::optional<SignInResult>> {
    if (refusal) throw *refusal;
    co_return std::nullopt;
  };
  AccountPage& shown = open(hooks);
  ASSERT_TRUE(waitFor([&] { return named(shown, "account-option-microsoft") != nullptr; }));
  tap(shown, "account-option-microsoft");
  ASSERT_TRUE(waitFor([&] { return !shown.busy(); }));
  EXPECT_FALSE(named(shown, "account-error"));
  EXPECT_FALSE(shown.signedInView());

  refusal = AccountError(400, "expired", m.accountErrorSignInMismatch());
  tap(shown, "account-option-microsoft");
  ASSERT_TRUE(waitFor([&] { return !shown.busy() && shown.error().has_value(); }));
  EXPECT_TRUE(showsText(shown, m.accountErrorSignInMismatch()));
  EXPECT_FALSE(sync->signIn());
}

TEST_F(AccountPageTest, DetailsAnswering401SignTheDeviceOutWithoutAnErrorLine) {
  signIn("t1");
  server.answer("/auth/providers", 200, R"({"providers": ["google"]})");
  server.answer("/account", 401, R"({"error": "signed_out"})");
  AccountPage& shown = open();
  ASSERT_TRUE(waitFor([&] { return !sync->signIn().has_value(); }));
  ASSERT_TRUE(waitFor([&] { return !shown.signedInView(); }));
  EXPECT_FALSE(shown.error());
  EXPECT_FALSE(std::filesystem::exists(dir / "account.dat"));
}

TEST_F(AccountPageTest, FailedDetailsShowTheErrorLineAndNoLoadingBesideIt) {
  signIn("t1");
  server.answer("/auth/providers", 200, R"({"providers": ["google"]})");
  server.inject("/account", Fault::status500);
  AccountPage& shown = open();
  ASSERT_TRUE(waitFor([&] { return shown.error().has_value(); }));
  drain();
  EXPECT_TRUE(shown.signedInView());
  EXPECT_EQ(shown.error(), L10n::current().accountErrorServer());
  EXPECT_NE(named(shown, "account-error"), nullptr);
  EXPECT_FALSE(showsText(shown, L10n::current().accountLoading()));
  // Nothing to list under the devices' heading: no heading either.
  EXPECT_FALSE(
      showsText(shown, Glib::ustring(L10n::current().accountDevicesHeading()).uppercase()));
}

// The devices' heading stands over the loading card and over the devices, never alone.
TEST_F(AccountPageTest, TheDevicesHeadingShowsOnlyWithSomethingUnderIt) {
  struct Case {
    const char* name;
    std::string account;
    bool heading;
  } cases[] = {
      {"two devices", kAccount, true},
      {"no devices", R"({"account": {"enc": false}, "methods": [], "sessions": []})", false},
      {"no list", R"({"account": {"enc": false}, "methods": []})", false},
  };
  signIn("t1");
  server.answer("/auth/providers", 200, R"({"providers": ["google"]})");
  server.answer("/account", 200, kAccount);
  AccountPage& shown = open();
  EXPECT_TRUE(shown.signedInView());
  const std::string heading = Glib::ustring(L10n::current().accountDevicesHeading()).uppercase();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.answer("/account", 200, c.account);
    testing_support::awaitTask(shown.refresh(), 30s);
    ASSERT_TRUE(shown.account().has_value());
    drain();
    EXPECT_EQ(showsText(shown, heading), c.heading);
    EXPECT_EQ(named(shown, "account-session-s2") != nullptr, c.heading);
  }
}

TEST_F(AccountPageTest, RemovalThatNeedsAFreshSignInConfirmsAndSendsAgain) {
  signIn("t1");
  server.answer("/auth/providers", 200, R"({"providers": ["google", "key"]})");
  server.answer("/account", 200, kAccount);
  std::vector<std::string> asked;
  std::optional<std::string> choice;
  AccountPage::Hooks hooks;
  hooks.confirm = [&](ConfirmDialog::Options options) -> Task<bool> {
    asked.push_back(options.title);
    co_return true;
  };
  hooks.choose = [&](std::string, std::string title, std::optional<std::string>,
                     std::vector<WayChoice> rows) -> Task<std::optional<std::string>> {
    asked.push_back(title);
    for (const auto& row : rows) asked.push_back("row:" + row.answer);
    co_return choice;
  };
  std::vector<std::string> confirms;
  hooks.startSignIn = [&](SignInOption option, std::optional<std::string> link,
                          bool reauth) -> Task<std::optional<SignInResult>> {
    confirms.push_back(std::string(option.kind) + " " + link.value_or("-") +
                       (reauth ? " reauth" : ""));
    SignInResult result;
    result.token = "t2";
    co_return result;
  };
  AccountPage& shown = open(hooks);
  ASSERT_TRUE(waitFor([&] { return named(shown, "account-remove-m1") != nullptr; }));
  const AppLocalizations& m = L10n::current();

  // Cancelled confirmation: the removal ends silently after one try.
  server.inject("/account/methods/remove", Fault::reauth);
  tap(shown, "account-remove-m1");
  ASSERT_TRUE(waitFor(
      [&] { return !shown.busy() && server.count("POST", "/account/methods/remove") == 1; }));
  EXPECT_FALSE(shown.error());
  EXPECT_EQ(asked,
            (std::vector<std::string>{m.accountRemoveMethodTitle("Recovery key"),
                                      m.accountConfirmItsYouTitle(), "row:passkey", "row:key"}));

  // Confirmed with the passkey: its sign-in goes with the token and reauth, then the
  // removal once more.
  asked.clear();
  choice = "passkey";
  server.inject("/account/methods/remove", Fault::reauth);
  ASSERT_TRUE(waitFor([&] { return named(shown, "account-remove-m1") != nullptr; }));
  tap(shown, "account-remove-m1");
  ASSERT_TRUE(
      waitFor([&] { return !shown.busy() && server.count("POST", "/account/methods/remove") == 3; },
              20000));
  EXPECT_FALSE(shown.error());
  ASSERT_EQ(confirms.size(), 1u);
  EXPECT_EQ(confirms[0], "passkey t1 reauth");
}

// Scrolled down in one view, the page shows the other view from its top once the sign-in
// comes or goes.
TEST_F(AccountPageTest, TheOtherViewStartsAtItsTop) {
  struct Case {
    const char* name;
    bool signedInFirst;
  };
  server.answer("/auth/providers", 200,
                R"({"providers": ["google", "microsoft", "apple", "passkey", "key"]})");
  server.answer("/account", 200, kAccount);
  for (const Case& c : {Case{"signing in", false}, Case{"signing out", true}}) {
    SCOPED_TRACE(c.name);
    if (c.signedInFirst) signIn("t1");
    AccountPage& shown = open();
    window->resize(520, 360);
    ASSERT_TRUE(waitFor([&] { return window->get_allocated_height() <= 400; }));
    std::vector<Gtk::Widget*> bodies;
    collect(
        shown, [](Gtk::Widget& w) { return dynamic_cast<PageBody*>(&w) != nullptr; }, bodies);
    ASSERT_EQ(bodies.size(), 1u);
    auto adjustment = dynamic_cast<PageBody*>(bodies.front())->get_vadjustment();
    ASSERT_TRUE(waitFor([&] {
      return shown.signedInView() == c.signedInFirst && shown.providers().has_value() &&
             (!c.signedInFirst || shown.account().has_value()) &&
             adjustment->get_upper() > adjustment->get_page_size() + 100;
    }));
    drain();
    adjustment->set_value(adjustment->get_upper() - adjustment->get_page_size());
    ASSERT_GT(adjustment->get_value(), 100);
    if (c.signedInFirst) {
      testing_support::awaitTask(sync->forget(false), 20s);
    } else {
      signIn("t1");
    }
    ASSERT_TRUE(waitFor([&] { return shown.signedInView() != c.signedInFirst; }));
    ASSERT_TRUE(test::waitForFrame(*window));
    EXPECT_EQ(adjustment->get_value(), 0);
    window.reset();
    page = nullptr;
  }
}

// The screen rectangle of a widget that can be seen, clipped by the scrolled windows it
// lies in; empty when nothing of it shows.
Gdk::Rectangle shownArea(Gtk::Widget& widget) {
  auto* top = widget.get_toplevel();
  int x = 0, y = 0;
  if (!widget.get_is_drawable() || !widget.translate_coordinates(*top, 0, 0, x, y)) return {};
  Gdk::Rectangle area(x, y, widget.get_allocated_width(), widget.get_allocated_height());
  for (Gtk::Widget* up = widget.get_parent(); up; up = up->get_parent()) {
    if (!dynamic_cast<Gtk::ScrolledWindow*>(up)) continue;
    int ux = 0, uy = 0;
    if (!up->translate_coordinates(*top, 0, 0, ux, uy)) return {};
    bool intersecting = false;
    area.intersect(Gdk::Rectangle(ux, uy, up->get_allocated_width(), up->get_allocated_height()),
                   intersecting);
    if (!intersecting) return {};
  }
  int ox = 0, oy = 0;
  top->get_window()->get_origin(ox, oy);
  return Gdk::Rectangle(area.get_x() + ox, area.get_y() + oy, area.get_width(), area.get_height());
}

// Saves what a window shows when QUILLET_SHOTS names a folder (for looking at it).
void shot(Gtk::Window& window, const std::string& name) {
  const char* folder = std::getenv("QUILLET_SHOTS");
  if (!folder) return;
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, window.get_allocated_width(),
                                             window.get_allocated_height());
  auto cr = Cairo::Context::create(surface);
  gtk_widget_draw(GTK_WIDGET(window.gobj()), cr->cobj());
  surface->write_to_png(std::string(folder) + "/" + name + ".png");
}

// Whether the row's icon tile stands beside its title (their heights overlap), not on a line
// of its own above it.
bool iconBesideTitle(Gtk::Widget& row, const std::string& title) {
  std::vector<Gtk::Widget*> tiles, titles;
  collect(
      row, [](Gtk::Widget& w) { return dynamic_cast<IconTile*>(&w) != nullptr; }, tiles);
  collect(
      row,
      [&](Gtk::Widget& w) {
        auto* label = dynamic_cast<Gtk::Label*>(&w);
        return label && label->get_text() == title;
      },
      titles);
  if (tiles.size() != 1 || titles.size() != 1) return false;
  int tx = 0, ty = 0, lx = 0, ly = 0;
  if (!tiles[0]->translate_coordinates(row, 0, 0, tx, ty)) return false;
  if (!titles[0]->translate_coordinates(row, 0, 0, lx, ly)) return false;
  return tx + tiles[0]->get_allocated_width() <= lx &&
         ty < ly + titles[0]->get_allocated_height() && ly < ty + tiles[0]->get_allocated_height();
}

// The texts of the labels that reach past the right edge of their window.
std::vector<std::string> pastTheEdge(Gtk::Window& window) {
  std::vector<Gtk::Widget*> labels;
  collect(
      window, [](Gtk::Widget& w) { return dynamic_cast<Gtk::Label*>(&w) && w.get_is_drawable(); },
      labels);
  std::vector<std::string> out;
  for (Gtk::Widget* label : labels) {
    int x = 0, y = 0;
    if (!label->translate_coordinates(window, 0, 0, x, y)) continue;
    if (x < 0 || x + label->get_allocated_width() > window.get_allocated_width()) {
      out.push_back(dynamic_cast<Gtk::Label*>(label)->get_text());
    }
  }
  return out;
}

// In German at twice the text size in a 400-pixel window, dark: the page lets the window be
// 400 pixels wide while it checks the ways to sign in; the signed-out and the signed-in page
// and the confirm-it's-you dialog keep their texts inside the window, and the dialog ends
// just below its Cancel.
TEST_F(AccountPageTest, NarrowWindowWithLargeTextKeepsEverythingInside) {
  struct German {
    German() { L10n::setCurrent(L10n::resolve("de")); }
    ~German() { L10n::setCurrent(L10n::resolve("en_US")); }
  } german;
  test::TextScale scale(2.0, true);
  server.answer("/auth/providers", 200,
                R"({"providers": ["google", "microsoft", "apple", "passkey", "key"]})");
  server.answer("/account", 200, kAccount);
  AccountPage& shown = open();
  // The toolkit makes a resize no narrower than the window's content needs when it lays the
  // window out, and does not come back to the width asked for: the card shown while the ways
  // are checked (one long German word at twice the size) must need no more than 400 either.
  ASSERT_TRUE(named(shown, "account-checking"));
  int minimum = 0, natural = 0;
  window->get_preferred_width(minimum, natural);
  EXPECT_LE(minimum, 400);
  window->resize(400, 800);
  ASSERT_TRUE(waitFor([&] { return shown.providers().has_value(); }));
  // The window has the width once the display has answered the resize.
  EXPECT_TRUE(waitFor([&] { return window->get_allocated_width() == 400; }))
      << window->get_allocated_width();
  ASSERT_TRUE(test::waitForFrame(*window));
  drain();
  EXPECT_EQ(pastTheEdge(*window), std::vector<std::string>{});
  // The recovery-key rows keep their icons beside their titles: the long compound breaks at
  // its parts.
  const AppLocalizations& m = L10n::current();
  for (const auto& [name, title] : {std::pair{"account-make-key", m.accountMakeKeyTitle()},
                                    std::pair{"account-have-key", m.accountHaveKeyTitle()}}) {
    SCOPED_TRACE(name);
    Gtk::Widget* row = named(shown, name);
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(iconBesideTitle(*row, title));
  }
  shot(*window, "account-signed-out-400-2x");

  signIn("t1");
  ASSERT_TRUE(waitFor([&] { return shown.signedInView(); }));
  testing_support::awaitTask(shown.refresh(), 30s);
  ASSERT_TRUE(shown.account().has_value());
  ASSERT_TRUE(test::waitForFrame(*window));
  drain();
  EXPECT_EQ(pastTheEdge(*window), std::vector<std::string>{});
  Gtk::Widget* keyRow = named(shown, "account-method-m1");
  ASSERT_NE(keyRow, nullptr);
  EXPECT_TRUE(iconBesideTitle(*keyRow, m.accountMethodRecoveryKey()));
  shot(*window, "account-signed-in-400-2x");

  WayChoiceDialog asked(*window, "verified_user", m.accountConfirmItsYouTitle(),
                        m.accountConfirmItsYouBody(),
                        {{"google", "google", "Google", {}},
                         {"passkey", "passkey", "Passkey", {}},
                         {"key", "key", m.accountConfirmMyKey(), {}}});
  asked.show();
  ASSERT_TRUE(test::waitForFrame(asked));
  drain();
  EXPECT_LE(asked.get_allocated_width(), 400);
  EXPECT_EQ(pastTheEdge(asked), std::vector<std::string>{});
  std::vector<Gtk::Widget*> buttons;
  collect(
      asked, [](Gtk::Widget& w) { return dynamic_cast<Gtk::Button*>(&w) && w.get_is_drawable(); },
      buttons);
  ASSERT_FALSE(buttons.empty());
  int lowest = 0;
  for (Gtk::Widget* button : buttons) {
    int x = 0, y = 0;
    ASSERT_TRUE(button->translate_coordinates(asked, 0, 0, x, y));
    lowest = std::max(lowest, y + button->get_allocated_height());
  }
  // The button's own padding below Cancel, and no more.
  EXPECT_LE(asked.get_allocated_height() - lowest, 24);
  shot(asked, "account-confirm-its-you-400-2x");
}

}  // namespace

// Copying the new key shows its message bar over the dialog without hiding any of the
// dialog's buttons, in a wide window and in a narrow one with twice the text size.
TEST(RecoveryKeyDialogFitTest, TheCopiedBarHidesNoButton) {
  struct Case {
    int width;
    double factor;
  };
  for (const Case& c : {Case{1000, 1.0}, Case{400, 2.0}}) {
    SCOPED_TRACE(c.width);
    test::TextScale scale(c.factor);
    Gtk::Window parent;
    parent.set_default_size(c.width, 800);
    parent.show();
    ASSERT_TRUE(test::waitForFrame(parent));
    auto progress = std::make_shared<KeyProgress>(std::optional<double>(0.5));
    RecoveryKeyDialog dialog(parent, RecoveryKey::generate(), progress, false);
    dialog.show();
    ASSERT_TRUE(test::waitForFrame(dialog));
    tap(dialog, "recovery-key-copy");
    Gtk::Window* bar = nullptr;
    ASSERT_TRUE(waitFor([&] {
      for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
        if (w->get_mapped() && w->get_style_context()->has_class("quillet-message-bar")) bar = w;
      }
      return bar != nullptr;
    }));
    ASSERT_TRUE(test::waitForFrame(*bar));
    int bx = 0, by = 0;
    bar->get_window()->get_origin(bx, by);
    const Gdk::Rectangle barArea(bx, by, bar->get_allocated_width(), bar->get_allocated_height());
    std::vector<Gtk::Widget*> buttons;
    collect(
        dialog, [](Gtk::Widget& w) { return dynamic_cast<Gtk::Button*>(&w) != nullptr; }, buttons);
    int seen = 0;
    for (Gtk::Widget* button : buttons) {
      const Gdk::Rectangle area = shownArea(*button);
      if (area.has_zero_area()) continue;
      ++seen;
      bool covered = false;
      Gdk::Rectangle overlap = area;
      overlap.intersect(barArea, covered);
      EXPECT_FALSE(covered) << "hides " << button->get_name();
    }
    // Copy, Save, Cancel and the saved button at least.
    EXPECT_GE(seen, 3);
    bar->hide();
    drain();
  }
}

// Over a 400-pixel window, in German, at the standard and at twice the text size: the new
// key's dialog stays inside the window, and the key shows on its two lines, broken nowhere
// else (a smaller size where it must).
TEST(RecoveryKeyDialogFitTest, TheKeyKeepsItsTwoLinesInANarrowWindow) {
  struct German {
    German() { L10n::setCurrent(L10n::resolve("de")); }
    ~German() { L10n::setCurrent(L10n::resolve("en_US")); }
  } german;
  for (double factor : {1.0, 2.0}) {
    SCOPED_TRACE(factor);
    test::TextScale scale(factor);
    Gtk::Window parent;
    parent.set_default_size(400, 800);
    parent.set_resizable(false);
    parent.show();
    ASSERT_TRUE(test::waitForFrame(parent));
    auto progress = std::make_shared<KeyProgress>(std::optional<double>(0.5));
    RecoveryKeyDialog dialog(parent, RecoveryKey::generate(), progress, false);
    dialog.show();
    ASSERT_TRUE(test::waitForFrame(dialog));
    EXPECT_LE(dialog.get_allocated_width(), 400);
    auto* key = dynamic_cast<Gtk::Label*>(named(dialog, "recovery-key-text"));
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->get_layout()->get_line_count(), 2);
    int x = 0, y = 0;
    ASSERT_TRUE(key->translate_coordinates(dialog, 0, 0, x, y));
    EXPECT_GE(x, 0);
    EXPECT_LE(x + key->get_allocated_width(), dialog.get_allocated_width());
    // Taller than the room it has, the text opens at its top: title and first line in view.
    Gtk::Widget* up = key;
    while (up && !dynamic_cast<Gtk::ScrolledWindow*>(up)) up = up->get_parent();
    auto* scroller = dynamic_cast<Gtk::ScrolledWindow*>(up);
    ASSERT_NE(scroller, nullptr);
    ASSERT_TRUE(test::waitForFrame(dialog));
    EXPECT_EQ(scroller->get_vadjustment()->get_value(), 0);
  }
}

// Over a 400 by 800 window, in German, at the standard and at twice the text size: the
// dialog for entering a saved key and the new key's check, each with its error line shown,
// fit inside the window, their texts inside the dialog.
TEST(RecoveryKeyDialogFitTest, EnteringAndCheckingAKeyFitTheSmallestWindow) {
  struct German {
    German() { L10n::setCurrent(L10n::resolve("de")); }
    ~German() { L10n::setCurrent(L10n::resolve("en_US")); }
  } german;
  for (double factor : {1.0, 2.0}) {
    SCOPED_TRACE(factor);
    test::TextScale scale(factor);
    Gtk::Window parent;
    parent.set_default_size(400, 800);
    parent.set_resizable(false);
    parent.show();
    ASSERT_TRUE(test::waitForFrame(parent));
    {
      SCOPED_TRACE("enter");
      EnterKeyDialog dialog(parent);
      dialog.show();
      dialog.field().set_text("QL1-ABCD");
      dialog.done();
      ASSERT_TRUE(dialog.error().has_value());
      ASSERT_TRUE(test::waitForFrame(dialog));
      drain();
      ASSERT_TRUE(waitFor([&] { return test::labelsLaidOut(dialog); }));
      test::expectFitsSmallestWindow(dialog);
      test::expectTextsFit(dialog, dialog);
    }
    {
      SCOPED_TRACE("check");
      RecoveryKeyDialog dialog(parent, RecoveryKey::generate(), nullptr, false);
      dialog.show();
      dialog.showCheck(true);
      dialog.checkField().set_text("XXXX");
      dialog.check();
      ASSERT_TRUE(dialog.error().has_value());
      ASSERT_TRUE(test::waitForFrame(dialog));
      drain();
      ASSERT_TRUE(waitFor([&] { return test::labelsLaidOut(dialog); }));
      test::expectFitsSmallestWindow(dialog);
      test::expectTextsFit(dialog, dialog);
    }
  }
}

TEST_F(AccountPageTest, MakingAKeySyncFollowsTheWorkAndSignsInSealed) {
  // The server asks for real work and the human check, and checks both.
  server.setKeyWork(8, true);
  AccountPage::Hooks hooks;
  // The key dialog of this test lets go of the progress at once and says it was saved
  // once the work is done, so that only the page and its preparation hold the progress.
  hooks.showKey = [&](RecoveryKey, std::shared_ptr<KeyProgress> progress,
                      bool adding) -> Task<std::optional<bool>> {
    EXPECT_FALSE(adding);
    std::weak_ptr<KeyProgress> watched = progress;
    progress.reset();
    Later<bool> ready;
    auto wait = [watched, ready]() mutable {
      const auto held = watched.lock();
      if (!held || !held->value() || *held->value() < 1.0) return true;
      ready.give(true);
      return false;
    };
    Glib::signal_timeout().connect(wait, 5);
    co_await ready;
    co_return true;
  };
  hooks.passHuman = [](std::string id, HumanCheck check) {
    return turnstileViaBrowser(std::move(id), std::move(check), CancelSignal(), followingBrowser());
  };
  AccountPage& shown = open(hooks);
  ASSERT_TRUE(waitFor([&] { return named(shown, "account-make-key") != nullptr; }));
  tap(shown, "account-make-key");
  ASSERT_TRUE(waitFor([&] { return shown.signedInView() && !shown.busy(); }, 30000));
  ASSERT_TRUE(sync->signIn());
  EXPECT_TRUE(sync->signIn()->enc);
  EXPECT_TRUE(sync->signIn()->key);
  EXPECT_EQ(server.count("POST", "/auth/key/finish"), 1);
  EXPECT_EQ(server.count("GET", "/human"), 1);
  EXPECT_FALSE(named(shown, "account-error"));
  drain();
}

}  // namespace quillet
