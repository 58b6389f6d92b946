// The solving screen's way to a TV: the header's TV button for a screen that hosts, the cast
// dialog it opens for this puzzle, and the header naming the TV that shows it.

#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/dialog.h>
#include <gtkmm/entry.h>
#include <gtkmm/window.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cast/caster/cast_keys.hpp"
#include "cast/channel/cast_connection.hpp"
#include "cast/dialog/cast_dialog.hpp"
#include "game/dialogs/puzzle_intro.hpp"
#include "game/solver/solver_page.hpp"
#include "game/solver/solver_widgets.hpp"
#include "l10n/l10n.hpp"
#include "platform/user_message.hpp"
#include "puzzle/puz_writer.hpp"
#include "settings/settings.hpp"
#include "shell/back_nav.hpp"
#include "support/cast_receiver.hpp"
#include "support/quiet_session.hpp"
#include "support/scoped_env.hpp"
#include "support/ui_test_util.hpp"
#include "theme/theme.hpp"
#include "theme/ui_theme.hpp"

namespace quillet {
namespace {

namespace fs = std::filesystem;
using test::waitFor;

// A session of this screen that hosts (TVs are claimed through it), or a guest's.
class TestSession : public testing_support::QuietSession, public TvPartyHost {
 public:
  explicit TestSession(bool guest) : guest_(guest) {}
  bool guest() const override { return guest_; }
  // Keeps each claimed code in the order of the claims. A code claimed twice is listed twice, so
  // comparing the whole list also checks how often the screen claimed.
  std::vector<std::string> claims;

  // Records the code and returns an empty optional, after which the dialog counts the TV as
  // claimed. The code comes by value, so the coroutine owns its copy.
  Task<std::optional<std::string>> claimTv(std::string code) override {
    claims.push_back(code);
    co_return std::nullopt;
  }
  Task<TvTicket> tvTicket() override {
    throw UserMessage("Could not reach the QUILLET server.");
    // Never reached, but a function needs a co_ keyword to be a coroutine. With it, the exception
    // above goes into the task instead of being thrown straight out of the call.
    co_return TvTicket{};
  }

 private:
  bool guest_;
};

// Does nothing when asked again or stopped, because devices reach the caster through the fixture's
// `report` callback instead.
class FakeSearch : public CastSearch {
 public:
  void askAgain() override {}
  void stop() override {}
};

// Builds a 3 × 3 puzzle whose letters fill the grid row by row: CAT, ARE, TEN. The circles need
// one flag for each of the nine squares. The content is written out and parsed back because the
// page takes a PuzFile. The author, "Tester", is the text the header shows while no TV is named.
PuzFile fixture() {
  PuzContent c{.width = 3, .height = 3};
  for (char ch : std::string("CATARETEN")) c.cells.push_back(std::string(1, ch));
  c.circles.assign(9, false);
  c.clues = {"Pet", "Feline", "Fish", "Exist", "Ten", "Digit", "Number"};
  c.title = "Small";
  c.author = "Tester";
  return PuzFile::parse(ipuz::writePuz(c));
}

// Searches the toplevel windows, since the dialog is a window of its own. A hidden dialog counts
// as none, so the tests can wait for opening and closing with the same call. The caller doesn't
// own the result.
CastDialog* shownCastDialog() {
  for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
    if (auto* d = dynamic_cast<CastDialog*>(w); d && d->get_visible()) return d;
  }
  return nullptr;
}

struct SolverCastTest : ::testing::Test {
  fs::path folder;
  // Optional because the settings path isn't known until SetUp has made the folder. They last
  // until the fixture object is destroyed, which is after TearDown.
  std::optional<testing_support::ScopedEnv> settingsEnv, testRun;
  std::unique_ptr<Gtk::Window> window;
  Navigator* navigator = nullptr;
  SolverPage* page = nullptr;
  std::unique_ptr<Caster> caster;
  // Empty until the caster starts a search. The discover service below stores the caster's
  // callback here, and calling it makes a TV appear.
  std::function<void(std::vector<CastDevice>)> report;
  CastOpeners before;

  void SetUp() override {
    // A writable array, because mkdtemp replaces the six X's in place with the name it chose.
    char pattern[] = "/tmp/quillet-solver-cast-XXXXXX";
    folder = mkdtemp(pattern);
    settingsEnv.emplace("QUILLET_SETTINGS", (folder / "settings.json").string());
    testRun.emplace("QUILLET_TEST_RUN", "true");
    Settings::live()->soundEffects = false;
    applyTheme(false, AppScheme::standard());
    // A caster whose search reports what the test says, with real connections on loopback.
    Caster::Services s;
    // Keeps the callback and hands back a search that finds nothing by itself. The lambda holds
    // `this`, so the caster must be gone before the fixture is.
    s.discover =
        [this](
            std::function<void(std::vector<CastDevice>)> r) -> Task<std::shared_ptr<CastSearch>> {
      report = std::move(r);
      co_return std::make_shared<FakeSearch>();
    };
    // Finds no devices, so the TVs in the dialog's list come only from `report`.
    s.scan = []() -> Task<std::vector<CastDevice>> { co_return std::vector<CastDevice>{}; };
    s.open = [](CastDevice device) -> Task<std::shared_ptr<CastChannel>> {
      cast::ConnectionTiming timing;
      timing.connect = std::chrono::seconds(20);
      timing.heartbeat = std::chrono::seconds(60);
      Task<std::shared_ptr<CastConnection>> opening = CastConnection::open(device, timing);
      std::shared_ptr<CastConnection> c = co_await opening;
      co_return c;
    };
    s.scanAfter = std::chrono::milliseconds(100);
    s.keys = std::make_shared<CastKeys>(std::nullopt);
    caster = Caster::create(std::move(s));
    // Copied before the two openers are replaced. Copied later, it would hold this fixture's
    // lambdas, and TearDown would leave behind an opener that points to a destroyed fixture.
    before = castOpeners();
    castOpeners().caster = [this]() -> Caster& { return *caster; };
    castOpeners().fireTvSearch = [] { return std::unique_ptr<FireTvSource>(); };
  }
  void TearDown() override {
    // The order matters: the windows close while the caster still exists, the openers are put back
    // before the caster they hand out is destroyed, and pending events run before the folder is
    // removed.
    close();
    castOpeners() = before;
    caster.reset();
    test::drain();
    fs::remove_all(folder);
  }
  // Also runs at the start of each open(), so it has to cope with no window, navigator or page. It
  // answers open dialogs first, then takes down the page and its window.
  void close() {
    for (auto* w : Gtk::Window::list_toplevels()) {
      if (auto* d = dynamic_cast<Gtk::Dialog*>(w); d && d->get_visible()) {
        d->response(Gtk::RESPONSE_DELETE_EVENT);
      }
    }
    test::drain();
    // Deleting the navigator takes the page inside it along, so both pointers are cleared
    // together. The window goes after its content.
    if (navigator) delete navigator;
    navigator = nullptr;
    page = nullptr;
    window.reset();
    test::drain();
  }
  void open(int width, std::shared_ptr<Session> session) {
    close();
    window = std::make_unique<Gtk::Window>();
    window->set_default_size(width, 700);
    // The default size is only a wish, while the size request is a minimum. The wait below needs
    // the page to get exactly this width.
    window->set_size_request(width, 700);
    navigator = Gtk::make_managed<Navigator>();
    Entry entry;
    entry.name = "cast";
    page = Gtk::make_managed<SolverPage>(entry, fixture(), Settings::live(), std::nullopt,
                                         std::move(session));
    navigator->push(*page);
    window->add(*navigator);
    window->show_all();
    ASSERT_TRUE(waitFor([&] {
      return page->get_allocated_width() == width && page->header() && !page->relayoutPending();
    }));
    ASSERT_TRUE(test::waitForFrame(*page));
    // The condition does work too: each time it is checked it presses Start on a visible intro, so
    // an intro that appears late is still dismissed. It holds once the game has no intro open.
    ASSERT_TRUE(waitFor([&] {
      for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
        if (w->get_name() != "puzzle-intro-route" || !w->get_visible()) continue;
        if (auto* start = test::named<Gtk::Button>(*w, "puzzle-intro-start")) start->clicked();
      }
      return !puzzleIntroOpen(page->game());
    }));
    test::drain();
  }
  // Looked up anew on each call rather than stored, and null when the header has no such button.
  Gtk::Button* tvButton() { return test::named<Gtk::Button>(*page->header(), "header-tv"); }
};

TEST_F(SolverCastTest, EveryScreenButAGuestsHasTheTvButton) {
  struct Case {
    const char* what;
    int width;
    std::shared_ptr<Session> session;
    bool button;
  };
  // A null session stands for solving alone. Only the guest's screens lack the button, whatever
  // their width: 1000 and 400 are tried for a guest, and 1000, 600 and 400 for the others.
  const std::vector<Case> cases = {
      {"hosting, wide", 1000, std::make_shared<TestSession>(false), true},
      {"hosting, compact", 600, std::make_shared<TestSession>(false), true},
      {"a guest", 1000, std::make_shared<TestSession>(true), false},
      {"solo, which can host for a TV", 1000, nullptr, true},
      {"solo in the narrowest window", 400, nullptr, true},
      {"a guest in the narrowest window", 400, std::make_shared<TestSession>(true), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    open(c.width, c.session);
    Gtk::Button* button = tvButton();
    EXPECT_EQ(button != nullptr, c.button);
    if (button) {
      EXPECT_EQ(std::string(button->get_tooltip_text()), "Show on a TV");
    }
  }
}

TEST_F(SolverCastTest, TheTvButtonOpensTheDialogAndTheHeaderNamesTheTv) {
  auto session = std::make_shared<TestSession>(false);
  open(1000, session);
  ASSERT_NE(tvButton(), nullptr);
  const std::string statusBefore = page->header()->statusText();
  EXPECT_EQ(statusBefore, "Tester");

  // A typed code is claimed through the screen's session.
  tvButton()->clicked();
  ASSERT_TRUE(waitFor([] { return shownCastDialog() != nullptr; }));
  CastDialog* dialog = shownCastDialog();
  EXPECT_TRUE(dialog->canClaim());
  // Typed in lower case with a hyphen, and expected at the session as K7PM2XQRHT, in capitals and
  // without it.
  dialog->codeField().set_text("k7pm2-xqrht");
  dialog->connectTyped();
  // Waits for the pending rebuild as well as the claim, because the connected row looked up below
  // is part of the dialog's rebuilt content.
  ASSERT_TRUE(waitFor([&] { return dialog->claimed() == 1 && !dialog->rebuildPending(); }));
  EXPECT_EQ(session->claims, std::vector<std::string>{"K7PM2XQRHT"});
  EXPECT_NE(test::named<Gtk::Widget>(*dialog, "tv-connected"), nullptr);
  dialog->response(Gtk::RESPONSE_CLOSE);
  ASSERT_TRUE(waitFor([] { return shownCastDialog() == nullptr; }));

  // A Chromecast on loopback, claimed by its code: while it is claimed the header reads
  // "On Den TV" and the TV button says it is casting (looked at as the caster tells, after
  // the screen has heard it).
  testing_support::FakeCastReceiver receiver;
  std::vector<std::string> whileClaimed;
  // The handler holds references to locals of this test, while the caster lives on until TearDown.
  // It therefore has to be disconnected before the test ends.
  sigc::connection watch = caster->signal_changed().connect([&] {
    if (caster->claimed())
      whileClaimed.push_back(page->header()->statusText() + " | " +
                             std::string(tvButton()->get_tooltip_text()));
  });
  tvButton()->clicked();
  ASSERT_TRUE(waitFor([] { return shownCastDialog() != nullptr; }));
  dialog = shownCastDialog();
  ASSERT_TRUE(report);
  // The device points at the fake receiver's port on loopback. Its id, tv1, is what gives the row
  // the name tv-cast-tv1.
  report({CastDevice{"tv1", "127.0.0.1", receiver.port(), "", "Den TV", "", true}});
  ListRow* row = nullptr;
  ASSERT_TRUE(waitFor([&] { return (row = test::named<ListRow>(*dialog, "tv-cast-tv1")); }));
  row->activateRow();
  // Has a limit of its own because this claim first needs a real connection to the receiver.
  ASSERT_TRUE(waitFor([&] { return !whileClaimed.empty(); }, 60000));
  // The first entry is the typed code and the second came by way of the receiver. It is the same
  // code, and both claims went through the screen's session.
  EXPECT_EQ(session->claims, (std::vector<std::string>{"K7PM2XQRHT", "K7PM2XQRHT"}));
  // Only the first record is compared, as the signal may fire again during the claim. The TV's
  // name comes before the usual status text, and the part after the bar is the button's tooltip.
  EXPECT_EQ(whileClaimed.front(), "On Den TV  \u00b7  Tester | Casting");
  dialog->response(Gtk::RESPONSE_CLOSE);
  ASSERT_TRUE(waitFor([] { return shownCastDialog() == nullptr; }));
  // Once the TV goes, the header stops naming it.
  caster->disconnect();
  watch.disconnect();
  ASSERT_TRUE(waitFor([&] { return !caster->claimed(); }));
  EXPECT_EQ(page->header()->statusText(), "Tester");
  EXPECT_EQ(std::string(tvButton()->get_tooltip_text()), "Show on a TV");
}

}  // namespace
}  // namespace quillet
