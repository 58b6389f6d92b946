// The solving screen in a party, with real sessions over loopback: a host's screen and a
// guest's screen on one puzzle, the guest following its party to the next puzzle and
// leaving it, a party created from the people dialog and solved together, the leave
// questions of going back, a TV claimed from the cast dialog that stays claimed and moves
// to a party created over it, the header's players button, the puzzle language kept in
// step, the messages of a host's dropped connection, a guest following its host's merge
// into another host, and one board for everybody when the party plays a puzzle that a
// guest was solving alone.

#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/dialog.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "about/shell_pages.hpp"
#include "cast/caster/caster.hpp"
#include "cast/channel/cast_channel.hpp"
#include "cast/dialog/cast_dialog.hpp"
#include "cast/discovery/cast_device.hpp"
#include "game/dialogs/puzzle_intro.hpp"
#include "game/finish/solver_finish.hpp"
#include "game/model/game.hpp"
#include "game/model/own_grid_store.hpp"
#include "game/model/progress.hpp"
#include "game/solver/solver_page.hpp"
#include "game/solver/solver_widgets.hpp"
#include "kit/ui_kit.hpp"
#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"
#include "net/client/client_session.hpp"
#include "net/party/host_party.hpp"
#include "net/succession/party_session.hpp"
#include "net/wire/party_timing.hpp"
#include "party/controller/party.hpp"
#include "party/screens/bar/party_dialog.hpp"
#include "party/screens/people/people_dialog.hpp"
#include "party/screens/start/start_dialog.hpp"
#include "platform/json.hpp"
#include "platform/json_in.hpp"
#include "platform/text.hpp"
#include "puzzle/puz_writer.hpp"
#include "settings/settings.hpp"
#include "shell/back_nav.hpp"
#include "stats/rate_dialog.hpp"
#include "support/host_support.hpp"
#include "support/loop_support.hpp"
#include "support/party_screens_support.hpp"
#include "support/scoped_env.hpp"
#include "support/test_relay.hpp"
#include "support/text_scale.hpp"
#include "support/ui_test_util.hpp"

namespace quillet {
namespace {

namespace fs = std::filesystem;
using test::waitFor;
using testing_support::awaitTask;
using testing_support::gridBytes;
using testing_support::labelsUnder;
using testing_support::quietHostOptions;
using testing_support::shownWindow;

// The second puzzle a party moves on to.
std::vector<std::uint8_t> catBytes() {
  PuzContent c{.width = 3, .height = 3};
  for (char ch : std::string("CATARETEN")) c.cells.push_back(std::string(1, ch));
  c.circles.assign(9, false);
  c.clues = {"Pet", "Feline", "Fish", "Exist", "Ten", "Digit", "Number"};
  c.title = "Cat";
  c.author = "Tester";
  return ipuz::writePuz(c);
}

// One solving screen in a window of its own, over a library page, as the home page pushes
// it.
struct Screen {
  std::unique_ptr<Gtk::Window> window;
  Navigator* navigator = nullptr;
  Watched<SolverPage> page;

  ~Screen() {
    // Off the stack first, so that whoever waits for the screen to close hears of it.
    if (SolverPage* open = page.get()) closeOwnRoute(*open);
    if (navigator) delete navigator;
    window.reset();
  }
};

std::unique_ptr<Screen> openScreen(Entry entry, const std::vector<std::uint8_t>& bytes,
                                   std::shared_ptr<Session> session,
                                   std::shared_ptr<Settings> settings,
                                   std::function<void()> closed = {}, int width = 1000,
                                   const std::function<void(Gtk::Window&)>& beforeShow = {}) {
  auto screen = std::make_unique<Screen>();
  screen->window = std::make_unique<Gtk::Window>();
  screen->window->set_default_size(width, 700);
  if (beforeShow) beforeShow(*screen->window);
  screen->navigator = Gtk::make_managed<Navigator>();
  screen->navigator->push(*Gtk::make_managed<Gtk::Label>("library"));
  auto* page = Gtk::make_managed<SolverPage>(std::move(entry), PuzFile::parse(bytes),
                                             std::move(settings), std::nullopt, std::move(session));
  screen->page = Watched<SolverPage>(*page, page->lifetime());
  screen->navigator->push(*page, std::move(closed));
  screen->window->add(*screen->navigator);
  screen->window->show_all();
  return screen;
}

// Starts every puzzle intro on screen; true once none is open for `page`'s game.
bool introsDone(SolverPage& page) {
  for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
    if (w->get_name() != "puzzle-intro-route" || !w->get_visible()) continue;
    if (auto* start = test::named<Gtk::Button>(*w, "puzzle-intro-start")) start->clicked();
  }
  return !puzzleIntroOpen(page.game());
}

// Waits until the screen is laid out and its intro has been started.
[[nodiscard]] bool ready(Screen& screen) {
  return waitFor([&] {
    SolverPage* page = screen.page.get();
    return page && page->header() && !page->relayoutPending() && introsDone(*page);
  });
}

// A connection to the program's app on a Chromecast that the test plays.
class PlayedChannel : public CastChannel {
 public:
  std::vector<bool> closes;  // stopApp of every close
  void send(const Json&) override {}
  void close(bool stopApp) override { closes.push_back(stopApp); }
  // The TV app sends `json`.
  void fromTv(const std::string& json) {
    std::optional<JsonDocument> doc = JsonDocument::parse(json, 4096);
    ASSERT_TRUE(doc);
    if (onMessage) onMessage(doc->root());
  }
};

class IdleSearch : public CastSearch {
 public:
  void askAgain() override {}
  void stop() override {}
};

// Every message each screen's message bar shows, in order.
struct HeardMessages {
  std::vector<std::string> texts;
  sigc::connection connection;
  explicit HeardMessages(SolverPage& page)
      : connection(page.messageBar().signal_shown().connect(
            [this](const std::string& text) { texts.push_back(text); })) {}
  ~HeardMessages() { connection.disconnect(); }
  long count(const std::string& text) const { return std::count(texts.begin(), texts.end(), text); }
};

// The home page that opens the party puzzle in a solving screen of its own, as the real
// home page does, and completes when that screen has closed.
class SolverHome : public testing_support::HomeDouble {
 public:
  std::shared_ptr<Settings> screenSettings = std::make_shared<Settings>();
  std::vector<std::unique_ptr<Screen>> screens;
  // Going back to the library closes every screen opened over it, as the home page does.
  bool libraryCloses = false;
  // What the party says shows in a message bar over the newest screen's window, as the
  // home page's say puts it over the application's navigator.
  bool barsOnScreen = false;

  void say(const std::string& text) override {
    HomeDouble::say(text);
    if (SolverPage* page = barsOnScreen ? current() : nullptr) showMessageBar(*page, text);
  }

  void showLibrary() override {
    HomeDouble::showLibrary();
    if (!libraryCloses) return;
    for (auto& screen : screens) {
      if (SolverPage* open = screen->page.get()) closeOwnRoute(*open);
    }
  }

  Task<void> openShared(std::vector<std::uint8_t> bytes,
                        std::shared_ptr<Session> session) override {
    ++opened;
    const PuzFile puzzle = PuzFile::parse(bytes);
    Entry entry;
    entry.name = "shared-" + puzzle.title();
    entry.title = puzzle.title();
    entry.key = puzzle.key();
    entry.puzBytes = bytes;
    Later<bool> closed;
    screens.push_back(openScreen(entry, bytes, session, screenSettings,
                                 [closed]() mutable { closed.give(true); }));
    co_await closed;
  }
  // The newest screen that is still open.
  SolverPage* current() const {
    for (auto it = screens.rbegin(); it != screens.rend(); ++it) {
      if (SolverPage* page = (*it)->page.get()) return page;
    }
    return nullptr;
  }
};

class SolverPartyTest : public testing_support::StateFolderTest {
 protected:
  void SetUp() override {
    StateFolderTest::SetUp();
    L10n::setCurrent(L10n::resolve("en_US"));
    home = std::make_unique<SolverHome>();
    home->settingsObject.playerName = "Ada";
    home->screenSettings->playerName = "Ada";
    home->screenSettings->soundEffects = false;
    party::services().hostOptions = [](HostSession::Options& o) {
      o.discovery = std::make_unique<testing_support::QuietDiscovery>(
          std::make_shared<testing_support::QuietDiscovery::Log>());
      o.bind = LanServer::Bind::loopback;
    };
    hostSettings->playerName = "Bea";
    hostSettings->playerColor = 2;
    hostSettings->soundEffects = false;
    hostSettings->requireCode = false;
    hostSettings->assistsEnabled = true;
    hostSettings->assistRules.checking = CheckMode::off;
  }
  void TearDown() override {
    for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
      if (auto* d = dynamic_cast<Gtk::Dialog*>(w); d && d->get_visible())
        d->response(Gtk::RESPONSE_NONE);
    }
    test::drain();
    if (auto active = party::activeParty().value()) active->leave();
    test::drain();
    screens.clear();
    if (home) home->screens.clear();
    test::drain();
    party::services().hostOptions = nullptr;
    party::succession() = {};
    home.reset();
    test::drain();
    PartyTiming::reset();
    StateFolderTest::TearDown();
  }

  // A library entry of the puzzle, with its file, so that the screen can share it.
  Entry libraryEntry(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const fs::path file = dir / (name + ".puz");
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    Entry entry;
    entry.name = name;
    entry.key = PuzFile::parse(bytes).key();
    entry.puzPath = file.string();
    return entry;
  }

  // Types `letter` into `cell` on the screen through its window, as a key press.
  static void typeAt(Screen& screen, int cell, guint keyval) {
    screen.page.get()->game().selectCell(cell);
    test::tapKey(*screen.window, keyval);
  }

  static std::string headerStatus(SolverPage& page) { return page.header()->statusText(); }

  // Answers the create dialog for a Wi-Fi party, then closes the party-started dialog
  // once the party is active and waits for the intro to be started.
  static void createWifiParty(SolverPage& h) {
    CreatePartyDialog* create = nullptr;
    ASSERT_TRUE(waitFor([&] { return (create = shownWindow<CreatePartyDialog>()) != nullptr; }));
    create->chooseOnline(false);
    create->response(Gtk::RESPONSE_OK);
    ASSERT_TRUE(waitFor([&] { return party::activeParty().value() != nullptr; }));
    ASSERT_TRUE(waitFor([&] {
      for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
        if (auto* d = dynamic_cast<Gtk::Dialog*>(w);
            d && d->get_visible() && d->get_name() == "party-dialog") {
          d->response(Gtk::RESPONSE_CLOSE);
          return true;
        }
      }
      return false;
    }));
    ASSERT_TRUE(waitFor([&] { return introsDone(h) && !shownWindow<Gtk::Dialog>(); }));
  }

  // A host's screen of `bytes` (its library entry named after the title) and a guest who
  // joined it over loopback; `guest` stays empty unless both screens came up ready.
  struct HostAndGuest {
    Screen* host = nullptr;
    Screen* guest = nullptr;
    std::shared_ptr<ClientSession> session;  // the guest's
  };
  HostAndGuest hostAndGuest(const std::vector<std::uint8_t>& bytes, const std::string& title) {
    HostAndGuest out;
    auto host =
        std::make_shared<HostParty>("Bea", 2, bytes, title, false, quietHostOptions(false, true));
    awaitTask(host->start());
    screens.push_back(openScreen(libraryEntry("host-" + title, bytes), bytes, host, hostSettings));
    out.host = screens.back().get();
    if (!ready(*out.host)) return out;
    out.session = awaitTask(ClientSession::join("127.0.0.1", host->port(), std::nullopt, 1, "Ada"));
    PartyController::joined(out.session, *home);
    if (!waitFor([&] { return home->screens.size() == 1; })) return out;
    if (ready(*home->screens.front())) out.guest = home->screens.front().get();
    return out;
  }

  std::unique_ptr<SolverHome> home;
  std::shared_ptr<Settings> hostSettings = std::make_shared<Settings>();
  std::vector<std::unique_ptr<Screen>> screens;
};

TEST_F(SolverPartyTest, AGuestScreenSharesTheHostsGameAndFollowsItsParty) {
  const AppLocalizations& m = L10n::current();
  // The host: another device's party, with its own solving screen.
  auto host = std::make_shared<HostParty>("Bea", 2, gridBytes(), "Grid", false,
                                          quietHostOptions(false, true));
  awaitTask(host->start());
  screens.push_back(
      openScreen(libraryEntry("host-grid", gridBytes()), gridBytes(), host, hostSettings));
  Screen& hostScreen = *screens.back();
  ASSERT_TRUE(ready(hostScreen));

  // This device joins; its party opens the party puzzle in a screen of its own.
  std::shared_ptr<ClientSession> guest(
      awaitTask(ClientSession::join("127.0.0.1", host->port(), std::nullopt, 1, "Ada")));
  PartyController::joined(guest, *home);
  ASSERT_TRUE(waitFor([&] { return home->screens.size() == 1; }));
  Screen& guestScreen = *home->screens.front();
  ASSERT_TRUE(ready(guestScreen));
  SolverPage& g = *guestScreen.page.get();
  EXPECT_EQ(g.session(), guest);
  ASSERT_TRUE(g.partyId());
  EXPECT_EQ(*g.partyId(), host->party.id);

  // Letters typed on one screen show on the other.
  typeAt(hostScreen, 0, GDK_KEY_a);
  ASSERT_TRUE(waitFor([&] { return g.game().fill()[0] == "A"; }));
  typeAt(guestScreen, 4, GDK_KEY_d);
  ASSERT_TRUE(waitFor([&] { return hostScreen.page.get()->game().fill()[4] == "D"; }));

  // The guest's cursor runs over the grid faster than frames come: the host's grid ends with
  // it on the last square, and on no other.
  for (int cell : {4, 0, 4, 0}) g.game().selectCell(cell);
  ASSERT_TRUE(waitFor([&] {
    const CellColors& cursors = hostScreen.page.get()->gridView().inputs().otherCursors;
    return cursors && cursors->size() == 1 && cursors->contains(0);
  }));

  // Each header tells its side of the game and counts both players.
  ASSERT_TRUE(waitFor([&] {
    return g.header() && !g.relayoutPending() && g.header()->playersBadge() == "2" &&
           hostScreen.page.get()->header()->playersBadge() == "2";
  }));
  EXPECT_NE(headerStatus(g).find(m.solverPlayingInHostsGame("Bea")), std::string::npos)
      << headerStatus(g);
  EXPECT_NE(headerStatus(*hostScreen.page.get()).find(m.solverHostingWifi()), std::string::npos);
  // A guest has no TV button; the host has.
  EXPECT_EQ(test::named<Gtk::Button>(*g.header(), "header-tv"), nullptr);
  EXPECT_NE(test::named<Gtk::Button>(*hostScreen.page.get()->header(), "header-tv"), nullptr);

  // The host switches autocheck on: the guest's game checks the grid by the host's rules.
  EXPECT_FALSE(g.game().rules && g.game().rules->checking == CheckMode::grid);
  hostScreen.page.get()->toggleAutocheck();
  ASSERT_TRUE(
      waitFor([&] { return g.game().rules && g.game().rules->checking == CheckMode::grid; }));
  EXPECT_TRUE(guest->assistsOn);
  // Cursor moves alone redraw only the other players' marks; a change that comes with them
  // before the frame still redraws everything.
  guest->assistsOn = false;
  guest->notifyCursorsMoved();
  ASSERT_TRUE(test::waitForFrame(*guestScreen.window));
  ASSERT_TRUE(test::waitForFrame(*guestScreen.window));
  EXPECT_TRUE(g.game().rules && g.game().rules->checking == CheckMode::grid);
  guest->notifyCursorsMoved();
  guest->notifyListeners();
  guest->notifyCursorsMoved();
  ASSERT_TRUE(waitFor([&] { return !g.game().rules; }));
  guest->assistsOn = true;
  guest->notifyListeners();
  ASSERT_TRUE(waitFor([&] { return g.game().rules.has_value(); }));

  // The host plays another puzzle: the guest's screen of the first one closes and the
  // party's new puzzle opens.
  const std::vector<std::uint8_t> next = catBytes();
  host->play(next, PuzFile::parse(next), std::nullopt);
  ASSERT_TRUE(waitFor([&] { return !guestScreen.page.get(); }));
  ASSERT_TRUE(waitFor([&] {
    SolverPage* now = home->current();
    return now && now->game().puz().title() == "Cat";
  }));
  Screen& nextScreen = *home->screens.back();
  ASSERT_TRUE(ready(nextScreen));
  EXPECT_EQ(nextScreen.page.get()->session(), guest);
  EXPECT_EQ(party::activeParty().value()->session(), guest);

  // The guest leaves the party from the people dialog that its header's players button
  // opens: its screen solves alone and the host sees the player go.
  ASSERT_TRUE(waitFor([&] { return !nextScreen.page.get()->relayoutPending(); }));
  auto* players = test::named<Gtk::Button>(*nextScreen.page.get()->header(), "header-players");
  ASSERT_NE(players, nullptr);
  players->clicked();
  PeopleDialog* people = nullptr;
  ASSERT_TRUE(waitFor([&] { return (people = shownWindow<PeopleDialog>()) != nullptr; }));
  auto* leave = test::named<Gtk::Button>(*people, "people-leave-party");
  ASSERT_NE(leave, nullptr);
  leave->clicked();
  ASSERT_TRUE(waitFor([&] { return !nextScreen.page.get()->session(); }));
  EXPECT_EQ(nextScreen.page.get()->toastText(), m.solverLeftParty());
  EXPECT_EQ(party::activeParty().value(), nullptr);
  ASSERT_TRUE(waitFor([&] { return host->players().size() == 1; }));
  EXPECT_TRUE(nextScreen.page.get()->partyId() == std::nullopt);
  host->close();
}

// The clue tiles of a screen in a party keep their places and sizes whoever is on their
// words: other players coming and going (up to a crowd shown as "+N") and the screen's own
// current word moving only repaint them. The clues wrap over several lines, so that the
// emphasis of the current one would rewrap some of them.
TEST_F(SolverPartyTest, CursorsAndTheCurrentWordMovingLeaveEveryClueTileInPlace) {
  PuzContent c{.width = 3, .height = 3};
  for (char ch : std::string("AB.CDEFGH")) {
    c.cells.push_back(ch == '.' ? std::nullopt : std::optional<std::string>(std::string(1, ch)));
  }
  c.circles.assign(c.cells.size(), false);
  for (int i = 0; i < 6; ++i) {
    std::string clue;
    for (int n = 0; n < 5 + 4 * i; ++n) clue += n % 2 ? "wombat " : "mewling ";
    c.clues.push_back(clue + "end");
  }
  c.title = "Wide";
  const HostAndGuest two = hostAndGuest(ipuz::writePuz(c), "Wide");
  ASSERT_NE(two.guest, nullptr);
  SolverPage& hostPage = *two.host->page.get();
  SolverPage& g = *two.guest->page.get();
  ASSERT_TRUE(g.inParty());
  ASSERT_NE(g.cluePanel(), nullptr);
  CluePanel& panel = *g.cluePanel();
  std::vector<const Word*> words = g.game().acrossWords();
  for (const Word* w : g.game().downWords()) words.push_back(w);

  // Each tile's place and size when first seen on screen (the lists may be tabs): every
  // later look at a tile on screen finds it there again.
  std::map<std::string, std::array<int, 4>> first;
  auto samePlaces = [&](const std::string& when) {
    for (const Word* w : words) {
      Gtk::Widget& tile = *panel.tileOf(w);
      if (!tile.get_is_drawable()) continue;
      const Gtk::Allocation a = tile.get_allocation();
      const std::array<int, 4> place{a.get_x(), a.get_y(), a.get_width(), a.get_height()};
      auto [at, added] = first.emplace(w->label(), place);
      EXPECT_EQ(at->second, place) << w->label() << " after " << when;
    }
  };
  ASSERT_TRUE(test::waitForFrame(g));
  samePlaces("the start");

  // The host's cursor onto each word and off it again, as the guest's screen sees it.
  Game& hg = hostPage.game();
  for (const Word* w : hg.acrossWords()) {
    hg.selectWord(w);
    ASSERT_TRUE(waitFor([&] {
      for (const Word* mine : words) {
        if (mine->label() != w->label()) continue;
        const std::vector<std::string> shown = panel.tileAvatars(mine);
        return shown.size() == 1 && shown[0].starts_with("B");
      }
      return false;
    })) << w->label();
    ASSERT_TRUE(test::waitForFrame(g));
    samePlaces("the host on " + w->label());
  }

  // The screen's own current word moving from tile to tile, twice over, so that every
  // tile is seen before it turns current.
  for (int round = 0; round < 2; ++round) {
    for (const Word* w : words) {
      g.game().selectWord(w);
      ASSERT_TRUE(test::waitForFrame(g));
      EXPECT_EQ(panel.tileState(w), std::vector<std::string>{"current"}) << w->label();
      samePlaces(w->label() + " current");
    }
  }

  // A crowd on one word: three circles at most, the last one counting the players left.
  const Word* crowded = words.back();
  const AppLocalizations& m = L10n::current();
  for (int count : {1, 3, 5, 0}) {
    std::vector<Player> here;
    for (int i = 0; i < count; ++i) {
      Player p;
      p.id = "p" + std::to_string(i);
      p.name = std::string(1, static_cast<char>('k' + i));
      p.color = i;
      here.push_back(p);
    }
    std::unordered_map<const Word*, std::vector<Player>> players;
    if (count > 0) players[crowded] = here;
    panel.update(players);
    std::vector<std::string> shown;
    if (count == 5) {
      shown = {"K0 " + m.solverPlayerHere("k"), "L1 " + m.solverPlayerHere("l"),
               "+32 " + m.solverPlayerHere("m") + "\n" + m.solverPlayerHere("n") + "\n" +
                   m.solverPlayerHere("o")};
    } else {
      for (int i = 0; i < count; ++i) {
        const std::string name(1, static_cast<char>('k' + i));
        shown.push_back(text::toUpper(name) + std::to_string(i) + " " + m.solverPlayerHere(name));
      }
    }
    EXPECT_EQ(panel.tileAvatars(crowded), shown) << count;
    ASSERT_TRUE(test::waitForFrame(g));
    samePlaces(std::to_string(count) + " players on " + crowded->label());
  }
}

// What changes all the time in a party (other players' cursors, the clock's seconds, the
// screen's own cursor along its word, which changes only the crossing clue) is drawn again
// where it is: none of it lays out the screen, which every layout of the window reaches
// through the window's child.
TEST_F(SolverPartyTest, CursorsAndTheClockRedrawWithoutLayingOutTheScreen) {
  PuzContent c{.width = 3, .height = 3};
  for (char ch : std::string("AB.CDEFGH")) {
    c.cells.push_back(ch == '.' ? std::nullopt : std::optional<std::string>(std::string(1, ch)));
  }
  c.circles.assign(c.cells.size(), false);
  c.clues = {"Pair", "First letter", "Second", "Trio", "Home, for a house", "Last", "Tail"};
  c.title = "Still";
  const HostAndGuest two = hostAndGuest(ipuz::writePuz(c), "Still");
  ASSERT_NE(two.guest, nullptr);
  Screen& hostScreen = *two.host;
  Screen& guestScreen = *two.guest;
  ClientSession* guest = two.session.get();
  SolverPage& hostPage = *hostScreen.page.get();
  SolverPage& guestPage = *guestScreen.page.get();
  ASSERT_TRUE(guestPage.inParty());
  Game& hg = hostPage.game();
  ASSERT_TRUE(hg.timerRunning());
  ASSERT_TRUE(guestPage.game().timerRunning());

  // The layouts of each screen from here on.
  int hostLayouts = 0, guestLayouts = 0;
  long guestHeard = 0;
  struct Listening {
    std::vector<sigc::connection> connections;
    ~Listening() {
      for (sigc::connection& c : connections) c.disconnect();
    }
  } listening{{hostScreen.navigator->signal_size_allocate().connect(
                   [&](Gtk::Allocation&) { ++hostLayouts; }),
               guestScreen.navigator->signal_size_allocate().connect(
                   [&](Gtk::Allocation&) { ++guestLayouts; }),
               guest->signal_cursorsMoved().connect([&] { ++guestHeard; })}};
  // Both screens painted what was asked of them before.
  auto painted = [&] {
    test::drain();
    return test::waitForFrame(hostPage) && test::waitForFrame(guestPage);
  };

  // The host on the first square of 1 Across, seen by the guest; then the screens settle.
  hg.selectCell(4);
  ASSERT_TRUE(waitFor([&] { return guestHeard > 0; }));
  const long away = guestHeard;
  hg.selectWord(hg.acrossWords()[0]);
  ASSERT_EQ(hg.cursor(), 0);
  ASSERT_TRUE(waitFor([&] { return guestHeard > away; }));
  ASSERT_TRUE(painted());
  ASSERT_TRUE(painted());
  const std::string firstCrossing = hostPage.clueBar()->crossingText();
  ASSERT_EQ(firstCrossing, L10n::current().solverClueLabelDown("1") + "  First letter");
  hostLayouts = guestLayouts = 0;

  // The host's cursor to `cell`, heard by the guest, and both screens painted after it.
  auto move = [&](int cell) {
    const long heard = guestHeard;
    hg.selectCell(cell);
    return waitFor([&] { return guestHeard > heard; }) && painted();
  };
  // A loaded machine can lay a screen out for something of its own while a move goes on
  // (the guest's header telling of a host slow to answer, say): a move that came with a
  // layout is made again, up to twice, back and forth between `there` and `back`. A move
  // that lays a screen out does so every time.
  auto again = [&](int back, int there, bool host) {
    for (int i = 0; i < 2 && ((host && hostLayouts > 0) || guestLayouts > 0); ++i) {
      hostLayouts = guestLayouts = 0;
      if (!move(i % 2 == 0 ? back : there)) return false;
    }
    return true;
  };

  // The host's cursor on along its word: its crossing clue changes, the guest sees the
  // cursor move.
  ASSERT_TRUE(move(1));
  EXPECT_EQ(hostPage.clueBar()->clueText(), "Pair");
  EXPECT_EQ(hostPage.clueBar()->crossingText(),
            L10n::current().solverClueLabelDown("2") + "  Second");
  ASSERT_TRUE(again(0, 1, true));
  EXPECT_EQ(hostLayouts, 0) << "the own cursor along the word";
  EXPECT_EQ(guestLayouts, 0) << "another player's cursor";

  // The host onto another word: its circle moves from tile to tile on the guest's screen.
  hostLayouts = guestLayouts = 0;
  ASSERT_TRUE(move(4));
  ASSERT_TRUE(again(1, 4, false));
  EXPECT_EQ(guestLayouts, 0) << "another player's cursor onto another word";

  // The clock's next second on both screens.
  hostLayouts = guestLayouts = 0;
  const std::string hostTime = hostPage.header()->timeText();
  const std::string guestTime = guestPage.header()->timeText();
  ASSERT_FALSE(hostTime.empty());
  ASSERT_TRUE(waitFor([&] {
    return hostPage.header()->timeText() != hostTime && guestPage.header()->timeText() != guestTime;
  }));
  ASSERT_TRUE(painted());
  EXPECT_EQ(hostLayouts, 0) << hostTime << " to " << hostPage.header()->timeText();
  EXPECT_EQ(guestLayouts, 0) << guestTime << " to " << guestPage.header()->timeText();
}

TEST_F(SolverPartyTest, APartyCreatedOnTheScreenIsSolvedTogetherAndGoesBackToItsMenu) {
  const AppLocalizations& m = L10n::current();
  screens.push_back(
      openScreen(libraryEntry("grid", gridBytes()), gridBytes(), nullptr, hostSettings));
  Screen& hostScreen = *screens.back();
  ASSERT_TRUE(ready(hostScreen));
  SolverPage& h = *hostScreen.page.get();

  // Alone, the people dialog offers to create or join a party.
  h.showPeople();
  PeopleDialog* people = nullptr;
  ASSERT_TRUE(waitFor([&] { return (people = shownWindow<PeopleDialog>()) != nullptr; }));
  auto* choices = test::named<PartyChoices>(*people, "people-party-choices");
  ASSERT_NE(choices, nullptr);
  EXPECT_NE(labelsUnder(*people).find(m.peopleCreateLine()), std::string::npos);
  choices->createRow().activateRow();

  // The create dialog, on this Wi-Fi; then the party-started dialog and the intro.
  ASSERT_NO_FATAL_FAILURE(createWifiParty(h));
  std::shared_ptr<PartyController> controller = party::activeParty().value();
  auto hostSession = std::dynamic_pointer_cast<HostParty>(h.session());
  ASSERT_NE(hostSession, nullptr);
  EXPECT_EQ(controller->session(), h.session());
  ASSERT_TRUE(h.partyId());
  EXPECT_EQ(*h.partyId(), hostSession->party.id);
  ASSERT_TRUE(h.keepAlive());
  EXPECT_EQ(h.keepAlive()->title, m.solverHostingNotificationTitle("Grid"));
  EXPECT_EQ(h.keepAlive()->line, m.solverHostingPlayers(0));

  // A guest joins with a screen of its own (a game of another party, as far as it knows).
  auto guestSettings = std::make_shared<Settings>();
  guestSettings->playerName = "Cy";
  guestSettings->soundEffects = false;
  std::shared_ptr<ClientSession> guest(
      awaitTask(ClientSession::join("127.0.0.1", hostSession->port(), std::nullopt, 3, "Cy")));
  screens.push_back(
      openScreen(libraryEntry("guest-grid", gridBytes()), gridBytes(), guest, guestSettings));
  Screen& guestScreen = *screens.back();
  ASSERT_TRUE(ready(guestScreen));
  ASSERT_TRUE(
      waitFor([&] { return h.keepAlive() && h.keepAlive()->line == m.solverHostingPlayers(1); }));

  // Going back from a puzzle that others play asks first; cancelling keeps the screen.
  struct Case {
    Screen* screen;
    std::string title;
  };
  for (const Case& c : {Case{&hostScreen, m.solverStopPuzzleTitle()},
                        Case{&guestScreen, m.solverLeaveGameTitle()}}) {
    SCOPED_TRACE(c.title);
    EXPECT_TRUE(c.screen->page.get()->leaveNeedsConfirm());
    EXPECT_FALSE(c.screen->navigator->maybePop());
    ConfirmDialog* asked = nullptr;
    ASSERT_TRUE(waitFor([&] { return (asked = shownWindow<ConfirmDialog>()) != nullptr; }));
    EXPECT_NE(labelsUnder(*asked).find(c.title), std::string::npos) << labelsUnder(*asked);
    asked->response(Gtk::RESPONSE_CANCEL);
    ASSERT_TRUE(waitFor([&] { return !shownWindow<ConfirmDialog>(); }));
    EXPECT_NE(c.screen->page.get(), nullptr);
  }

  // The grid ("AB." "CDE" "FGH") is filled on both screens; the guest's last letter solves it.
  const std::vector<std::pair<int, guint>> hostLetters = {
      {0, GDK_KEY_a}, {1, GDK_KEY_b}, {3, GDK_KEY_c}, {4, GDK_KEY_d},
      {5, GDK_KEY_e}, {6, GDK_KEY_f}, {7, GDK_KEY_g}};
  for (auto [cell, key] : hostLetters) typeAt(hostScreen, cell, key);
  ASSERT_TRUE(waitFor([&] { return guestScreen.page.get()->game().fill()[7] == "G"; }));
  typeAt(guestScreen, 8, GDK_KEY_h);
  ASSERT_TRUE(waitFor([&] {
    return h.finish().finishDialog() && guestScreen.page.get()->finish().finishDialog();
  }));
  ASSERT_TRUE(waitFor([&] { return controller->phase() == PartyPhase::finished; }));
  h.finish().finishDialog()->response(Gtk::RESPONSE_OK);
  guestScreen.page.get()->finish().finishDialog()->response(Gtk::RESPONSE_OK);

  // The host's bar leads the party back to its menu; a guest outside the party gets none.
  ASSERT_TRUE(waitFor([&] { return h.toastText() == m.solverSolvedTogetherHost(); }));
  test::drain();
  EXPECT_NE(guestScreen.page.get()->toastText(), m.solverSolvedTogether());
  Gtk::Button& back = h.messageBar().actionButton();
  EXPECT_EQ(std::string(back.get_label()), m.solverBackToMenu());
  back.clicked();
  ASSERT_TRUE(waitFor([&] { return controller->phase() == PartyPhase::lobby; }));
  // The party is in its lobby: the host's screen of its puzzle closes by itself.
  ASSERT_TRUE(waitFor([&] { return !hostScreen.page.get(); }));
  EXPECT_EQ(party::activeParty().value(), controller);

  // The guest leaves after its question: the host sees the player go.
  EXPECT_FALSE(guestScreen.navigator->maybePop());
  ConfirmDialog* asked = nullptr;
  ASSERT_TRUE(waitFor([&] { return (asked = shownWindow<ConfirmDialog>()) != nullptr; }));
  asked->response(Gtk::RESPONSE_OK);
  ASSERT_TRUE(waitFor([&] { return !guestScreen.page.get(); }));
  EXPECT_TRUE(guest->endText());
  ASSERT_TRUE(waitFor([&] { return hostSession->others().empty(); }));
}

TEST_F(SolverPartyTest, ATvClaimedFromTheCastDialogStaysClaimed) {
  testing_support::TestRelay relay;
  testing_support::ScopedEnv env("QUILLET_RELAY", relay.url());
  CastOpeners before = castOpeners();
  castOpeners().fireTvSearch = [] { return std::unique_ptr<FireTvSource>(); };
  screens.push_back(
      openScreen(libraryEntry("grid", gridBytes()), gridBytes(), nullptr, hostSettings));
  Screen& screen = *screens.back();
  ASSERT_TRUE(ready(screen));
  SolverPage& page = *screen.page.get();

  // Alone, the screen still has the TV button; a typed code hosts the puzzle for TVs.
  testing_support::FakeTvScreen tv(relay.url());
  ASSERT_TRUE(waitFor([&] { return tv.code().has_value(); }));
  auto* tvButton = test::named<Gtk::Button>(*page.header(), "header-tv");
  ASSERT_NE(tvButton, nullptr);
  tvButton->clicked();
  CastDialog* dialog = nullptr;
  ASSERT_TRUE(waitFor([&] { return (dialog = shownWindow<CastDialog>()) != nullptr; }));
  ASSERT_TRUE(dialog->canClaim());
  dialog->codeField().set_text(*tv.code());
  dialog->connectTyped();
  ASSERT_TRUE(waitFor([&] { return dialog->claimed() == 1 && !dialog->busy(); }, 20000));
  EXPECT_FALSE(dialog->claimError()) << *dialog->claimError();
  auto host = std::dynamic_pointer_cast<HostParty>(page.session());
  ASSERT_NE(host, nullptr);
  EXPECT_FALSE(host->global());
  EXPECT_FALSE(host->lan());
  EXPECT_FALSE(PartyController::owns(host.get()));
  tv.send(R"({"t":"hello","v":4,"spectator":true})");
  ASSERT_TRUE(waitFor([&] { return host->tvIds().size() == 1; }));
  dialog->response(Gtk::RESPONSE_CLOSE);
  ASSERT_TRUE(waitFor([] { return !shownWindow<CastDialog>(); }));

  // The screen lays itself out again, the board changes and the TV hears of it: the TV
  // is still there, and the screen tells that it shows the puzzle on a TV.
  const std::size_t heard = tv.received().size();
  typeAt(screen, 0, GDK_KEY_a);
  ASSERT_TRUE(waitFor([&] { return tv.received().size() > heard; }));
  test::drain();
  EXPECT_FALSE(tv.closed());
  EXPECT_EQ(host->tvIds().size(), 1u);
  EXPECT_EQ(page.session(), host);
  ASSERT_TRUE(page.keepAlive());
  EXPECT_EQ(page.keepAlive()->line, L10n::current().solverHostingShowingOnTv("Grid"));
  EXPECT_EQ(std::string(test::named<Gtk::Button>(*page.header(), "header-tv")->get_tooltip_text()),
            L10n::current().solverCastingTooltip());
  castOpeners() = before;
}

TEST_F(SolverPartyTest, ThePlayersButtonCountsThePartyAndFitsTheNarrowestWindows) {
  const AppLocalizations& m = L10n::current();
  enum class Side { solo, host, guest };
  struct Case {
    const char* what;
    Side side;
    int width;
    std::string badge;  // "" for no count
  };
  // Checking and revealing are allowed: at these widths their buttons go to the overflow
  // menu, which a host's compact header shows beside its TV, players and settings buttons.
  const std::vector<Case> cases = {
      {"solo, 400", Side::solo, 400, ""},       {"hosting, 400", Side::host, 400, "2"},
      {"guest, 400", Side::guest, 400, "2"},    {"hosting, 420", Side::host, 420, "2"},
      {"hosting, wide", Side::host, 1000, "2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto host = std::make_shared<HostParty>("Bea", 2, gridBytes(), "Grid", false,
                                            quietHostOptions(false, true));
    awaitTask(host->start());
    std::shared_ptr<ClientSession> guest(
        awaitTask(ClientSession::join("127.0.0.1", host->port(), std::nullopt, 1, "Ada")));
    std::shared_ptr<Session> session;
    if (c.side == Side::host) session = host;
    if (c.side == Side::guest) session = guest;
    screens.push_back(openScreen(libraryEntry("grid", gridBytes()), gridBytes(), session,
                                 hostSettings, {}, c.width));
    Screen& screen = *screens.back();
    ASSERT_TRUE(ready(screen));
    SolverPage& page = *screen.page.get();
    // The window keeps the width it was given: the header asks no more than that.
    ASSERT_TRUE(waitFor([&] {
      return page.get_allocated_width() == c.width && !page.relayoutPending() &&
             page.header()->playersBadge() == c.badge;
    })) << "width "
        << page.get_allocated_width() << ", count \"" << page.header()->playersBadge() << "\"";
    EXPECT_EQ(page.header()->get_style_context()->has_class("compact"), c.width < 720);
    auto* players = test::named<Gtk::Button>(*page.header(), "header-players");
    ASSERT_NE(players, nullptr);
    EXPECT_EQ(std::string(players->get_tooltip_text()), m.solverPlayersTooltip());
    int x = 0, y = 0;
    ASSERT_TRUE(players->translate_coordinates(*screen.window, 0, 0, x, y));
    EXPECT_LE(x + players->get_allocated_width(), c.width);
    EXPECT_GT(players->get_allocated_width(), 0);
    // It opens the people dialog.
    players->clicked();
    PeopleDialog* people = nullptr;
    ASSERT_TRUE(waitFor([&] { return (people = shownWindow<PeopleDialog>()) != nullptr; }));
    people->response(Gtk::RESPONSE_CLOSE);
    ASSERT_TRUE(waitFor([] { return !shownWindow<PeopleDialog>(); }));
    screens.clear();
    test::drain();
    guest->close();
    host->close();
    test::drain();
  }
}

// From its first layout on, a screen in a party asks no more width than a narrow window
// has: a wider request, even for one frame before the screen knows its width, widens the
// window, and a window once widened stays so.
TEST_F(SolverPartyTest, AScreenInAPartyNeverAsksMoreThanANarrowWindowsWidth) {
  enum class Side { host, guest };
  struct Case {
    const char* what;
    Side side;
    double textScale;
  };
  const std::vector<Case> cases = {
      {"hosting", Side::host, 1},
      {"guest", Side::guest, 1},
      {"hosting, 2x text", Side::host, 2},
      {"guest, 2x text", Side::guest, 2},
  };
  constexpr int width = 400;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TextScale scale(c.textScale);
    auto host = std::make_shared<HostParty>("Bea", 2, gridBytes(), "Grid", false,
                                            quietHostOptions(false, true));
    awaitTask(host->start());
    std::shared_ptr<ClientSession> guest(
        awaitTask(ClientSession::join("127.0.0.1", host->port(), std::nullopt, 1, "Ada")));
    std::shared_ptr<Session> session = host;
    if (c.side == Side::guest) session = guest;
    int widest = 0;
    screens.push_back(openScreen(libraryEntry("grid", gridBytes()), gridBytes(), session,
                                 hostSettings, {}, width, [&widest](Gtk::Window& window) {
                                   window.signal_size_allocate().connect(
                                       [&widest](Gtk::Allocation& a) {
                                         widest = std::max(widest, a.get_width());
                                       });
                                 }));
    Screen& screen = *screens.back();
    ASSERT_TRUE(ready(screen));
    ASSERT_TRUE(waitFor([&] {
      SolverPage* page = screen.page.get();
      return page && !page->relayoutPending() && page->header()->playersBadge() == "2";
    }));
    EXPECT_EQ(widest, width);
    EXPECT_EQ(screen.page.get()->get_allocated_width(), width);
    screens.clear();
    test::drain();
    guest->close();
    host->close();
    test::drain();
  }
}

TEST_F(SolverPartyTest, APartyCreatedOverATvThatShowsThePuzzleClaimsThatTvAgain) {
  testing_support::TestRelay relay;
  testing_support::ScopedEnv env("QUILLET_RELAY", relay.url());
  // A Chromecast, connected through a channel that the test plays.
  std::vector<std::shared_ptr<PlayedChannel>> channels;
  std::function<void(std::vector<CastDevice>)> report;
  Caster::Services services;
  services.discover =
      [&report](
          std::function<void(std::vector<CastDevice>)> r) -> Task<std::shared_ptr<CastSearch>> {
    report = std::move(r);
    co_return std::make_shared<IdleSearch>();
  };
  services.scan = []() -> Task<std::vector<CastDevice>> { co_return std::vector<CastDevice>{}; };
  services.open = [&channels](CastDevice) -> Task<std::shared_ptr<CastChannel>> {
    channels.push_back(std::make_shared<PlayedChannel>());
    co_return channels.back();
  };
  std::unique_ptr<Caster> caster = Caster::create(std::move(services));
  // The program's openers come back however the test ends, before the caster goes.
  struct Restore {
    CastOpeners before = castOpeners();
    ~Restore() { castOpeners() = before; }
  } restore;
  castOpeners().caster = [&caster]() -> Caster& { return *caster; };
  castOpeners().fireTvSearch = [] { return std::unique_ptr<FireTvSource>(); };
  awaitTask(caster->search());
  report({CastDevice{"tv1", "127.0.0.1", 8009, "", "Den", "", true}});
  awaitTask(caster->connect(caster->targets().front()));
  caster->stopSearching();
  ASSERT_EQ(channels.size(), 1u);

  // Alone, the screen hosts its puzzle for the TV only.
  screens.push_back(
      openScreen(libraryEntry("grid", gridBytes()), gridBytes(), nullptr, hostSettings));
  Screen& screen = *screens.back();
  ASSERT_TRUE(ready(screen));
  SolverPage& h = *screen.page.get();
  testing_support::FakeTvScreen shows(relay.url());
  ASSERT_TRUE(waitFor([&] { return shows.code().has_value(); }));
  EXPECT_EQ(awaitTask(h.claimTv(*shows.code()), std::chrono::seconds(20)), std::nullopt);
  caster->claimedBy(*shows.code());
  auto tvOnly = std::dynamic_pointer_cast<HostParty>(h.session());
  ASSERT_NE(tvOnly, nullptr);
  EXPECT_FALSE(tvOnly->global() || tvOnly->lan());
  ASSERT_TRUE(caster->claimed());

  // A party on this Wi-Fi, from the people dialog.
  h.showPeople();
  PeopleDialog* people = nullptr;
  ASSERT_TRUE(waitFor([&] { return (people = shownWindow<PeopleDialog>()) != nullptr; }));
  auto* choices = test::named<PartyChoices>(*people, "people-party-choices");
  ASSERT_NE(choices, nullptr);
  choices->createRow().activateRow();
  ASSERT_NO_FATAL_FAILURE(createWifiParty(h));
  auto partyHost = std::dynamic_pointer_cast<HostParty>(h.session());
  ASSERT_NE(partyHost, nullptr);
  ASSERT_NE(partyHost, tvOnly);
  EXPECT_TRUE(partyHost->lan());
  EXPECT_TRUE(tvOnly->closed());
  EXPECT_FALSE(partyHost->hasClaimedTvs());

  // Let go by the old session, the TV app shows its next screen code and reports it under
  // the claim it had: the party claims it, and the caster keeps the TV.
  testing_support::FakeTvScreen next(relay.url());
  ASSERT_TRUE(waitFor([&] { return next.code().has_value(); }));
  channels[0]->fromTv(R"({"t":"screen","id":")" + caster->claimTag() + R"(","code":")" +
                      *next.code() + R"("})");
  ASSERT_TRUE(waitFor([&] { return partyHost->hasClaimedTvs(); }, 20000));
  next.send(R"({"t":"hello","v":4,"spectator":true})");
  ASSERT_TRUE(waitFor([&] { return partyHost->tvIds().size() == 1; }));
  EXPECT_TRUE(caster->claimed());
  EXPECT_EQ(caster->code(), *next.code());
  EXPECT_TRUE(channels[0]->closes.empty()) << "the TV app was stopped";
}

TEST_F(SolverPartyTest, ThePuzzleLanguageOfTheHostsScreenReachesTheGuests) {
  const std::string key = PuzFile::parse(gridBytes()).key();
  // The host reads this puzzle as German; the party's puzzle carries no language yet.
  auto host = std::make_shared<HostParty>("Bea", 2, gridBytes(), "Grid", false,
                                          quietHostOptions(false, true));
  awaitTask(host->start());
  host->play(gridBytes(), PuzFile::parse(gridBytes()), std::nullopt);
  ASSERT_TRUE(host->party.puzzle);
  EXPECT_FALSE(host->party.puzzle->lang);
  hostSettings->puzzleLanguages[key] = "de";
  screens.push_back(
      openScreen(libraryEntry("host-grid", gridBytes()), gridBytes(), host, hostSettings));
  ASSERT_TRUE(ready(*screens.back()));
  SolverPage& h = *screens.back()->page.get();
  EXPECT_EQ(h.game().puz().extras().lang, "de");

  // The guest had chosen French for the same puzzle; the party's language wins there.
  auto guestSettings = std::make_shared<Settings>();
  guestSettings->playerName = "Cy";
  guestSettings->soundEffects = false;
  guestSettings->puzzleLanguages[key] = "fr";
  std::shared_ptr<ClientSession> guest(
      awaitTask(ClientSession::join("127.0.0.1", host->port(), std::nullopt, 3, "Cy")));
  screens.push_back(
      openScreen(libraryEntry("guest-grid", gridBytes()), gridBytes(), guest, guestSettings));
  ASSERT_TRUE(ready(*screens.back()));
  SolverPage& g = *screens.back()->page.get();
  ASSERT_TRUE(waitFor([&] { return host->party.puzzle->lang == std::optional<std::string>("de"); }))
      << host->party.puzzle->lang.value_or("none");
  ASSERT_TRUE(waitFor([&] { return g.game().puz().extras().lang == "de"; }))
      << g.game().puz().extras().lang.value_or("none");
  EXPECT_EQ(h.game().puz().extras().lang, "de");
}

TEST_F(SolverPartyTest, HostAndGuestHearOnceThatTheHostsConnectionDroppedAndCameBack) {
  const AppLocalizations& m = L10n::current();
  testing_support::TestRelay relay;
  testing_support::ScopedEnv env("QUILLET_RELAY", relay.url());
  auto host = std::make_shared<HostParty>("Bea", 2, gridBytes(), "Grid", false,
                                          quietHostOptions(true, false));
  awaitTask(host->start());
  ASSERT_FALSE(host->startError) << *host->startError;
  screens.push_back(
      openScreen(libraryEntry("host-grid", gridBytes()), gridBytes(), host, hostSettings));
  Screen& hostScreen = *screens.back();
  ASSERT_TRUE(ready(hostScreen));
  std::shared_ptr<ClientSession> guest(awaitTask(ClientSession::joinCode(host->code, 3, "Cy")));
  auto guestSettings = std::make_shared<Settings>();
  guestSettings->soundEffects = false;
  screens.push_back(
      openScreen(libraryEntry("guest-grid", gridBytes()), gridBytes(), guest, guestSettings));
  Screen& guestScreen = *screens.back();
  ASSERT_TRUE(ready(guestScreen));
  ASSERT_TRUE(waitFor([&] { return host->players().size() == 2; }));
  HeardMessages hostHeard(*hostScreen.page.get());
  HeardMessages guestHeard(*guestScreen.page.get());

  // The relay cuts the host off; it comes back by itself.
  relay.cutHost(host->code);
  ASSERT_TRUE(waitFor(
      [&] {
        return guestHeard.count(m.solverHostBack()) > 0 &&
               hostHeard.count(m.solverHostReconnected()) > 0;
      },
      60000));
  // The game goes on both ways; each change of the sessions leaves the messages alone.
  typeAt(hostScreen, 0, GDK_KEY_a);
  ASSERT_TRUE(waitFor([&] { return guestScreen.page.get()->game().fill()[0] == "A"; }));
  typeAt(guestScreen, 4, GDK_KEY_d);
  ASSERT_TRUE(waitFor([&] { return hostScreen.page.get()->game().fill()[4] == "D"; }));
  test::drain();
  EXPECT_EQ(hostHeard.texts,
            (std::vector<std::string>{m.solverHostReconnecting(), m.solverHostReconnected()}));
  EXPECT_EQ(guestHeard.texts, (std::vector<std::string>{m.solverHostAway(), m.solverHostBack()}));
  host->close();
}

// While the connection is down, after its message has gone, the headers say so instead of
// naming a game that cannot be played with now, and the other players' cursors, which
// stand wherever they last were, are not drawn; both come back with the connection.
TEST_F(SolverPartyTest, WhileTheHostIsAwayTheHeadersSaySoAndNoStaleCursorsAreDrawn) {
  const AppLocalizations& m = L10n::current();
  testing_support::TestRelay relay;
  testing_support::ScopedEnv env("QUILLET_RELAY", relay.url());
  auto host = std::make_shared<HostParty>("Bea", 2, gridBytes(), "Grid", false,
                                          quietHostOptions(true, false));
  awaitTask(host->start());
  ASSERT_FALSE(host->startError) << *host->startError;
  screens.push_back(
      openScreen(libraryEntry("host-grid", gridBytes()), gridBytes(), host, hostSettings));
  Screen& hostScreen = *screens.back();
  ASSERT_TRUE(ready(hostScreen));
  std::shared_ptr<ClientSession> guest(awaitTask(ClientSession::joinCode(host->code, 3, "Cy")));
  auto guestSettings = std::make_shared<Settings>();
  guestSettings->soundEffects = false;
  // The guest in a narrow window: its compact header's line is cut at its end.
  screens.push_back(openScreen(libraryEntry("guest-grid", gridBytes()), gridBytes(), guest,
                               guestSettings, {}, 400));
  Screen& guestScreen = *screens.back();
  ASSERT_TRUE(ready(guestScreen));
  SolverPage& h = *hostScreen.page.get();
  SolverPage& g = *guestScreen.page.get();
  auto cursors = [](SolverPage& page) {
    const CellColors& marks = page.gridView().inputs().otherCursors;
    return marks ? marks->size() : 0u;
  };
  typeAt(hostScreen, 0, GDK_KEY_a);
  typeAt(guestScreen, 4, GDK_KEY_d);
  ASSERT_TRUE(waitFor([&] { return cursors(g) == 1 && cursors(h) == 1; }));
  ASSERT_TRUE(waitFor([&] {
    return headerStatus(g).find(m.solverInHostsGame("Bea")) != std::string::npos;
  })) << headerStatus(g);

  // The relay cuts the host off and answers none of its attempts to come back.
  relay.stallRooms(true);
  relay.cutHost(host->code);
  ASSERT_TRUE(waitFor([&] { return guest->hostAway && host->reconnecting; }, 60000));
  // Each screen's message has come and gone; what stays is the header and the grid.
  for (SolverPage* page : {&g, &h}) {
    ASSERT_TRUE(
        waitFor([&] { return page->toastText().empty() && !page->relayoutPending(); }, 60000));
  }
  ASSERT_TRUE(test::waitForFrame(g));
  ASSERT_TRUE(test::waitForFrame(h));
  EXPECT_EQ(headerStatus(g).rfind(m.solverHostAway(), 0), 0u) << headerStatus(g);
  EXPECT_EQ(headerStatus(g).find(m.solverInHostsGame("Bea")), std::string::npos);
  EXPECT_NE(headerStatus(h).find(m.solverHostReconnecting()), std::string::npos) << headerStatus(h);
  EXPECT_EQ(headerStatus(h).find(m.solverHostingOnline()), std::string::npos);
  EXPECT_EQ(cursors(g), 0u);
  EXPECT_EQ(cursors(h), 0u);
  // Who is still there is not known: the players badge says so, its tooltip says why.
  for (SolverPage* page : {&g, &h}) {
    EXPECT_EQ(page->header()->playersBadge(), "?");
    auto* players = test::named<Gtk::Button>(*page, "header-players");
    ASSERT_NE(players, nullptr);
    const std::string why = page == &g ? m.solverHostAway() : m.solverHostReconnecting();
    EXPECT_NE(players->get_tooltip_text().find(why), std::string::npos);
  }
  ASSERT_TRUE(guest->hostAway) << "the outage ended before it was looked at";

  // The host's next attempt gets its room back.
  relay.stallRooms(false);
  ASSERT_TRUE(waitFor([&] { return !guest->hostAway && !host->reconnecting; }, 90000));
  EXPECT_TRUE(waitFor([&] {
    return headerStatus(g).find(m.solverInHostsGame("Bea")) != std::string::npos &&
           headerStatus(h).find(m.solverHostingOnline()) != std::string::npos && cursors(g) == 1 &&
           cursors(h) == 1 && g.header()->playersBadge() == "2" &&
           h.header()->playersBadge() == "2";
  })) << headerStatus(g)
      << " / " << headerStatus(h);
  host->close();
}

TEST_F(SolverPartyTest, AGuestsScreenFollowsItsHostsMergeIntoAnotherHost) {
  const AppLocalizations& m = L10n::current();
  auto loopback = [] { return quietHostOptions(false, true); };
  party::succession().wifiHandover =
      [loopback](std::shared_ptr<ClientSession> lost) -> Task<std::shared_ptr<Session>> {
    Task<std::unique_ptr<Session>> handing = wifiHandover(*lost, loopback);
    std::unique_ptr<Session> next = co_await handing;
    co_return std::shared_ptr<Session>(std::move(next));
  };
  // The games outlive the sessions attached to them.
  Game aGame(PuzFile::parse(gridBytes()));
  Game otherGame(PuzFile::parse(gridBytes()));
  // Host A on loopback with this device as its guest, on the party's screen.
  auto a = std::make_shared<HostParty>("Bea", 2, gridBytes(), "Grid", false, loopback());
  a->attach(aGame);
  awaitTask(a->start());
  const std::string partyId = a->party.id;
  std::shared_ptr<ClientSession> guest(
      awaitTask(ClientSession::join("127.0.0.1", a->port(), std::nullopt, 1, "Ada")));
  PartyController::joined(guest, *home);
  ASSERT_TRUE(waitFor([&] { return home->screens.size() == 1; }));
  Screen& screen = *home->screens.front();
  ASSERT_TRUE(ready(screen));
  SolverPage& g = *screen.page.get();
  HeardMessages heard(g);
  typeAt(screen, 0, GDK_KEY_a);
  ASSERT_TRUE(waitFor([&] { return aGame.fill()[0] == "A"; }));

  // Another guest of A takes over beside it as host B of the next generation.
  std::unique_ptr<ClientSession> other(
      awaitTask(ClientSession::join("127.0.0.1", a->port(), std::nullopt, 3, "Cy")));
  other->attach(otherGame);
  ASSERT_TRUE(waitFor([&] { return otherGame.fill()[0] == "A"; }));
  std::unique_ptr<HostSession> b = awaitTask(_lanTakeOver(*other, 0, loopback));
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(b->party.id, partyId);

  // A gives way to B: the guest's screen moves to B with its board and no message.
  a->otherHost = HostSession::OtherHost{"127.0.0.1", b->party.epoch, b->port()};
  std::unique_ptr<ClientSession> aJoined = awaitTask(mergeInto(*a), std::chrono::seconds(30));
  ASSERT_NE(aJoined, nullptr);
  ASSERT_TRUE(waitFor(
      [&] {
        auto now = std::dynamic_pointer_cast<ClientSession>(g.session());
        return now && now != guest && now->lanHost && now->lanHost->port == b->port();
      },
      60000));
  EXPECT_EQ(party::activeParty().value()->session(), g.session());
  EXPECT_EQ(g.partyId(), std::optional<std::string>(partyId));
  EXPECT_EQ(g.game().fill()[0], "A");
  EXPECT_EQ(screen.page.get(), &g) << "the screen stayed open";
  EXPECT_EQ(heard.count(m.solverLeftParty()), 0);
  for (const std::string& text : heard.texts) {
    EXPECT_EQ(text.find(m.solverEndedKeepSolving("")), std::string::npos) << text;
  }

  // Letters go through B both ways.
  typeAt(screen, 4, GDK_KEY_d);
  ASSERT_TRUE(waitFor([&] { return b->attached()->fill()[4] == "D"; }));
  b->attached()->selectCell(5);
  b->attached()->type("e");
  ASSERT_TRUE(waitFor([&] { return g.game().fill()[5] == "E"; }));
  aJoined->close();
  b->close();
}

// A guest removed by its host hears of it once, in one message at a time: the party's own
// word at its end ("You were removed…") is already in the screen's message, which adds
// that solving goes on, so the two were once shown over each other at the window's foot.
TEST_F(SolverPartyTest, AGuestRemovedFromThePartyHearsItOnceInOneMessageAtATime) {
  const AppLocalizations& m = L10n::current();
  home->barsOnScreen = true;
  Game hostGame(PuzFile::parse(gridBytes()));
  auto host = std::make_shared<HostParty>("Bea", 2, gridBytes(), "Grid", false,
                                          quietHostOptions(false, true));
  host->attach(hostGame);
  awaitTask(host->start());
  std::shared_ptr<ClientSession> guest(
      awaitTask(ClientSession::join("127.0.0.1", host->port(), std::nullopt, 1, "Ada")));
  PartyController::joined(guest, *home);
  ASSERT_TRUE(waitFor([&] { return home->screens.size() == 1; }));
  Screen& screen = *home->screens.front();
  ASSERT_TRUE(ready(screen));
  SolverPage& g = *screen.page.get();
  HeardMessages heard(g);
  MessageBar& bar = g.messageBar();

  host->removePlayer(guest->myId());
  ASSERT_TRUE(waitFor([&] { return guest->endText().has_value(); }));
  const std::string end = *guest->endText();
  const std::string told = m.solverEndedKeepSolving(end);
  // Until the screen's message has gone and no other bar is left, every turn of the loop
  // looks at what the window shows.
  bool together = false, saidAgain = false, toldOnPage = false;
  std::vector<std::string> others;
  ASSERT_TRUE(waitFor(
      [&] {
        const std::vector<std::string> bars = test::messageBarTexts();
        const bool onPage = bar.showing() && bar.get_mapped();
        toldOnPage = toldOnPage || (onPage && bar.text() == told);
        if (onPage && !bars.empty()) together = true;
        for (const std::string& text : bars) {
          if (toldOnPage && told.find(text) != std::string::npos) saidAgain = true;
          if (std::find(others.begin(), others.end(), text) == others.end()) others.push_back(text);
        }
        return toldOnPage && !bar.showing() && bars.empty();
      },
      60000));
  EXPECT_FALSE(together) << "a message bar over the screen's own";
  EXPECT_FALSE(saidAgain) << "the end told twice";
  EXPECT_EQ(heard.count(told), 1);
  EXPECT_EQ(std::count(home->said.begin(), home->said.end(), end), 1) << "the party said it";
  EXPECT_EQ(g.session(), nullptr);
  host->close();
}

// A Wi-Fi guest whose host is lost, and whom nobody takes over: the party says why, once;
// the screen does not add that the player left, which the player did not.
TEST_F(SolverPartyTest, AGuestWhoseLostHostNobodyTakesOverFromHearsWhyOnce) {
  const AppLocalizations& m = L10n::current();
  home->barsOnScreen = true;
  party::succession().wifiHandover =
      [](std::shared_ptr<ClientSession>) -> Task<std::shared_ptr<Session>> { co_return nullptr; };
  Game hostGame(PuzFile::parse(gridBytes()));
  auto host = std::make_shared<HostParty>("Bea", 2, gridBytes(), "Grid", false,
                                          quietHostOptions(false, true));
  host->attach(hostGame);
  awaitTask(host->start());
  std::shared_ptr<ClientSession> guest(
      awaitTask(ClientSession::join("127.0.0.1", host->port(), std::nullopt, 1, "Ada")));
  PartyController::joined(guest, *home);
  ASSERT_TRUE(waitFor([&] { return home->screens.size() == 1; }));
  Screen& screen = *home->screens.front();
  ASSERT_TRUE(ready(screen));
  SolverPage& g = *screen.page.get();
  HeardMessages heard(g);
  MessageBar& bar = g.messageBar();

  // The link to the host has gone silent past its limit, as the session marks it.
  guest->hostLost = true;
  guest->hostAway = true;
  guest->notifyListeners();
  const std::string why = m.partyLostNoNewHost();
  bool together = false;
  int barsOfWhy = 0;
  bool whyShowing = false;
  ASSERT_TRUE(waitFor(
      [&] {
        const std::vector<std::string> bars = test::messageBarTexts();
        if (bar.showing() && bar.get_mapped() && !bars.empty()) together = true;
        const bool now = std::find(bars.begin(), bars.end(), why) != bars.end();
        if (now && !whyShowing) ++barsOfWhy;
        whyShowing = now;
        return g.session() == nullptr && barsOfWhy > 0 && !whyShowing && !bar.showing();
      },
      60000));
  EXPECT_FALSE(together) << "a message bar over the screen's own";
  EXPECT_EQ(barsOfWhy, 1);
  EXPECT_EQ(heard.count(m.solverLeftParty()), 0) << "the player did not leave";
  for (const std::string& text : heard.texts) {
    EXPECT_EQ(text.find(why), std::string::npos) << text;
  }
  host->close();
}

TEST_F(SolverPartyTest, AGuestWhoSolvedThePuzzleAloneTakesThePartysBoardWhenTheHostPlaysIt) {
  testing_support::TestRelay relay;
  testing_support::ScopedEnv env("QUILLET_RELAY", relay.url());
  const std::vector<std::uint8_t> bytes = gridBytes();
  const std::string key = PuzFile::parse(bytes).key();
  home->libraryCloses = true;

  // Ada solves the puzzle alone: a Q and a Z of her own.
  home->screens.push_back(
      openScreen(libraryEntry("grid", bytes), bytes, nullptr, home->screenSettings));
  Screen& solo = *home->screens.back();
  ASSERT_TRUE(ready(solo));
  typeAt(solo, 1, GDK_KEY_q);
  typeAt(solo, 4, GDK_KEY_z);
  ASSERT_TRUE(waitFor([&] {
    const auto& fill = solo.page.get()->game().fill();
    return fill[1] == "Q" && fill[4] == "Z";
  }));

  // Bea's online party waits in its lobby; Ada joins it from her screen, which goes back to
  // the library as the party is in the lobby.
  auto host = std::make_shared<HostParty>("Bea", 2, std::vector<std::uint8_t>{}, "", false,
                                          quietHostOptions(true, false));
  awaitTask(host->start());
  ASSERT_FALSE(host->startError) << *host->startError;
  std::shared_ptr<ClientSession> ada(awaitTask(ClientSession::joinCode(host->code, 1, "Ada")));
  ASSERT_TRUE(ada);
  PartyController::joined(ada, *home);
  ASSERT_TRUE(waitFor([&] { return !solo.page.get(); }));

  // Bea plays the puzzle. Ada's screen of the party puzzle opens first, on what she had.
  host->play(bytes, PuzFile::parse(bytes), std::nullopt);
  ASSERT_TRUE(waitFor([&] { return home->screens.size() == 2 && home->current(); }));
  Screen& adaScreen = *home->screens.back();
  ASSERT_TRUE(ready(adaScreen));
  ASSERT_EQ(adaScreen.page.get()->session(), ada);

  // Bea's screen opens on what she had of the puzzle: an X. Her board is the party's.
  {
    Game before(PuzFile::parse(bytes));
    before.selectCell(0);
    before.type("X");
    Progress::save(before, "host-grid");
  }
  screens.push_back(openScreen(libraryEntry("host-grid", bytes), bytes, host, hostSettings));
  Screen& beaScreen = *screens.back();
  ASSERT_TRUE(ready(beaScreen));
  ASSERT_EQ(beaScreen.page.get()->game().fill()[0], "X");

  // Cy joins while the puzzle is played.
  auto cySettings = std::make_shared<Settings>();
  cySettings->playerName = "Cy";
  cySettings->soundEffects = false;
  std::shared_ptr<ClientSession> cy(awaitTask(ClientSession::joinCode(host->code, 3, "Cy")));
  ASSERT_TRUE(cy);
  screens.push_back(openScreen(libraryEntry("cy-grid", bytes), bytes, cy, cySettings));
  Screen& cyScreen = *screens.back();
  ASSERT_TRUE(ready(cyScreen));

  // Each types a letter; every letter reaches every board.
  typeAt(beaScreen, 5, GDK_KEY_k);
  typeAt(adaScreen, 6, GDK_KEY_m);
  typeAt(cyScreen, 7, GDK_KEY_n);
  const std::vector<Screen*> all = {&beaScreen, &adaScreen, &cyScreen};
  ASSERT_TRUE(waitFor([&] {
    return std::all_of(all.begin(), all.end(), [](Screen* s) {
      const auto& fill = s->page.get()->game().fill();
      return fill[5] == "K" && fill[6] == "M" && fill[7] == "N";
    });
  }));

  // The three boards are the party's one: Bea's X, nobody's Q or Z.
  const std::vector<std::string> party = {"X", "", "", "", "", "K", "M", "N", ""};
  test::drain();
  EXPECT_EQ(beaScreen.page.get()->game().fill(), party);
  EXPECT_EQ(adaScreen.page.get()->game().fill(), party);
  EXPECT_EQ(cyScreen.page.get()->game().fill(), party);

  // Ada's own letters were kept aside for when the party is over.
  const std::optional<OwnGridRecord> kept = OwnGrids::load(key, 9);
  ASSERT_TRUE(kept && kept->own);
  EXPECT_TRUE(kept->pending);
  EXPECT_EQ(kept->own->fill[1], "Q");
  EXPECT_EQ(kept->own->fill[4], "Z");
  EXPECT_EQ(kept->partyId, std::optional<std::string>(host->party.id.str()));
  cy->close();
}

}  // namespace
}  // namespace quillet
