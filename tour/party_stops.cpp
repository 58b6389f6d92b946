/*
 * Opens the joining, hosting, guest and in-party solving screens one by one, handing each to the
 * tour as a named stop that opens it, waits until it is ready for a picture and, where needed,
 * undoes it. The parties behind them are real hosts and clients talking over loopback, while the
 * network list, the refusals and the library rows are made up here. Each of the three entry points
 * first stores the tour's wait in `waitForFn`, which the helpers share. The two with hosts also
 * register a `TourLibrary` as the home and withdraw it at the end. Stops run in order, and later
 * ones use sessions set up between earlier ones.
 */
#include "party_stops.hpp"

#include <gtkmm.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "about/shell_pages.hpp"
#include "game/dialogs/puzzle_intro.hpp"
#include "game/solver/solver_page.hpp"
#include "game/solver/solver_widgets.hpp"
#include "kit/run_dialog.hpp"
#include "kit/ui_kit.hpp"
#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"
#include "net/client/client_session.hpp"
#include "net/discovery/game_browser.hpp"
#include "net/host/host_discovery.hpp"
#include "net/party/host_party.hpp"
#include "net/session/session_messages.hpp"
#include "party/controller/party.hpp"
#include "party/controller/party_home.hpp"
#include "party/screens/guest/guest_library.hpp"
#include "party/screens/join/join_dialog.hpp"
#include "party/screens/people/invite_code_card.hpp"
#include "party/screens/people/people_dialog.hpp"
#include "party/screens/people/rename_party_dialog.hpp"
#include "party/screens/requests/join_requests.hpp"
#include "party/screens/tv/add_tv_dialog.hpp"
#include "platform/json_in.hpp"
#include "puzzle/puz_writer.hpp"
#include "settings/settings.hpp"
#include "stats/ratings/ratings.hpp"

namespace quillet::party_stops {

namespace {

// Searches depth first, testing `root` itself before its children, so the outermost match wins. An
// empty `match` accepts the first widget of type W; null means that nothing below `root` fits.
template <typename W>
W* find(Gtk::Widget& root, const std::function<bool(W&)>& match = {}) {
  if (auto* w = dynamic_cast<W*>(&root); w && (!match || match(*w))) return w;
  if (auto* c = dynamic_cast<Gtk::Container*>(&root)) {
    for (Gtk::Widget* child : c->get_children()) {
      if (W* found = find<W>(*child, match)) return found;
    }
  }
  return nullptr;
}

// Both the type and the name must fit: a widget with the right name that is not a W is passed
// over.
template <typename W>
W* named(Gtk::Widget& root, const std::string& name) {
  return find<W>(root, [&](W& w) { return w.get_name() == name; });
}

// The newest visible window of type D.
template <typename D>
D* shown() {
  // Keeps overwriting `found`, so the last match in GTK's list of toplevels is the one returned. A
  // window that exists but is not mapped does not count.
  D* found = nullptr;
  for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
    if (auto* d = dynamic_cast<D*>(w); d && d->get_mapped()) found = d;
  }
  return found;
}

// The tour's own wait, set by each group of stops.
std::function<bool(const std::function<bool()>&)> waitForFn;

// `waitForFn` has to be set before this runs, since calling an empty std::function throws. That is
// why each entry point assigns it on its first line.
bool waitFor(const std::function<bool()>& done) {
  return waitForFn(done);
}

// The tour runs `open` and `close` before this returns, or neither when its name filter skips the
// stop. The lambdas can therefore capture locals by reference, and setup that later stops need has
// to stand outside them.
void stop(PartyStops& tour, const std::string& name, const std::function<bool()>& open,
          const std::function<void()>& close = {}) {
  tour.screen(name, open, close);
}

// The test stores what it finds, so the window seen by the last check is the one returned. Null
// means the wait ran out; callers turn that into a stop that did not open.
template <typename D>
D* waitShown() {
  D* found = nullptr;
  waitFor([&] { return (found = shown<D>()) != nullptr; });
  return found;
}

}  // namespace

namespace {

// Games announced on the network as a browser would list them, heard from nobody: the
// browser listens on loopback only and answers its own questions.
std::unique_ptr<GameBrowser> tourBrowser() {
  // Port 0 lets the system choose a free port. The two announcements are then fed in by hand
  // through `receive`, and `ask` answers by the announced port: 41001 (g1) gets Maya Lopez's game,
  // while 41002 (g2) falls through to Jon's.
  GameBrowser::Options b;
  b.bindAddress = "127.0.0.1";
  b.port = 0;
  b.ask = [](std::string, int port) -> Task<GameInfo> {
    if (port == 41001) co_return GameInfo{"Maya Lopez", "Sunday Special", 3, true, 1};
    co_return GameInfo{"Jon", "", 1, false, 4};
  };
  auto browser = std::make_unique<GameBrowser>(b);
  browser->receive(discovery::announcement("g1", {"aaaabbbbccccdddd", 1, 0}, 41001),
                   "192.168.1.20");
  browser->receive(discovery::announcement("g2", {"eeeeffffgggghhhh", 1, 0}, 41002),
                   "192.168.1.31");
  return browser;
}

// A join that the host keeps waiting until the tour moves on: then it is turned away.
std::shared_ptr<Later<int>>& joinAnswer() {
  static std::shared_ptr<Later<int>> answer;
  return answer;
}

// Reports the waiting state first, then suspends on an answer that is also put in `joinAnswer()`.
// The coroutine keeps its own shared pointer, so the `Later` outlives the emptying of that slot.
// When the stop's close gives the answer, the null session is returned; the 0 itself is not read.
Task<std::unique_ptr<ClientSession>> waitingJoin(std::string, int, std::string,
                                                 std::function<void()> onWaiting) {
  onWaiting();
  auto answer = std::make_shared<Later<int>>();
  joinAnswer() = answer;
  co_await *answer;
  co_return nullptr;
}

// Discovery that announces and watches nothing: the tour's hosts stay on loopback.
class SilentDiscovery : public HostDiscovery {
 public:
  // A fixed answer instead of the machine's own addresses. The joins below do not use it: they
  // dial 127.0.0.1.
  std::vector<std::string> localAddresses() override { return {"192.168.1.20"}; }
  Task<void> announce(std::string, discovery::PartyStamp, int) override { co_return; }
  void stopAnnouncing() override {}
  // Finishes at once without calling the callback, so no other party is ever reported to the host.
  Task<void> watch(std::string, std::string, PartyWatch::OnOther) override { co_return; }
  void stopWatching() override {}
};

// Makes fresh options on each call, because every host takes ownership of its own discovery
// object. With `ask` true a joiner is held until the host answers; with false the joins below get
// in without a code.
HostSession::Options loopbackHost(bool ask) {
  HostSession::Options o;
  o.askToJoin = ask;
  o.lan = true;
  o.discovery = std::make_unique<SilentDiscovery>();
  o.bind = LanServer::Bind::loopback;
  return o;
}

// Every row gets the same size; only the fields that differ between the tour's rows are
// parameters.
CatalogRow tourRow(const char* key, const char* title, const char* author, const char* date,
                   bool done, std::vector<std::string> feeds) {
  CatalogRow r;
  r.key = key;
  r.title = title;
  r.author = author;
  r.date = date;
  r.size = "15x15";
  r.done = done;
  r.feeds = std::move(feeds);
  return r;
}

// The host's library as its guests see it.
struct TourLibrary : PartyHome {
  Settings s;
  Lifetime life;
  // Ignores its argument and gives the same four rows each time. Two other places depend on them:
  // the guest library stop waits for exactly four rows, and the stars text names the first two
  // keys.
  std::vector<CatalogRow> rows(const std::string&) const override {
    return {tourRow("0123456789abcdef", "Sunday Special", "Ann Lee", "2024-01-07", false,
                    {"Daily Crossword"}),
            tourRow("1123456789abcdef", "Monday Mini", "Bob Roe", "2024-01-08", true,
                    {"Daily Crossword"}),
            tourRow("2123456789abcdef", "Big Weekly", "Cy Park", "2023-12-30", false,
                    {"Weekly Puzzle", "Daily Crossword"}),
            tourRow("3123456789abcdef", "My own grid", "Ada", "", false, {})};
  }
  Settings& settings() override { return s; }
  Lifetime::Token homeAlive() const override { return life.token(); }
  void say(const std::string&) override {}
  void showLibrary() override {}
  Task<void> openShared(std::vector<std::uint8_t>, std::shared_ptr<Session>) override { co_return; }
  // The rows are entries for the list only: neither bytes nor a reference stand behind any of
  // their keys.
  Task<std::optional<std::vector<std::uint8_t>>> bytesFor(std::string) override {
    co_return std::nullopt;
  }
  std::optional<PuzzleRef> refFor(const std::string&) override { return std::nullopt; }
  Task<std::vector<std::uint8_t>> fetchRef(PuzzleRef) override {
    co_return std::vector<std::uint8_t>{};
  }
  bool refWithdrawn(const PuzzleRef&) override { return false; }
  bool puzzleWithdrawn(const std::string&) override { return false; }
};

}  // namespace

void joinScreens(PartyStops& tour) {
  // Has to come before the first stop, as every wait below goes through it.
  waitForFn = tour.waitFor;
  // Starts the dialog with the made-up network list and lets it run detached; what is waited for
  // is its window, not its result. With a `code` the join begins without further input, which the
  // waiting and update stops rely on.
  auto open = [&](JoinDialog::Options o, std::optional<std::string> code = {}) {
    o.browser = tourBrowser;
    JoinDialog::run(tour.window, tour.settings, std::move(code), std::move(o)).detach();
    return waitShown<JoinDialog>() != nullptr;
  };
  stop(tour, "join-list", [&] {
    if (!open({})) return false;
    auto* d = shown<JoinDialog>();
    // Two conditions in turn: the browser knowing both games does not mean the dialog has built
    // their rows yet, and the picture needs the rows.
    return waitFor([&] { return d->browser().games().size() == 2; }) &&
           waitFor([&] { return named<ListRow>(*d, "join-game-g1") != nullptr; });
  });
  stop(
      tour, "join-waiting",
      [&] {
        JoinDialog::Options o;
        o.joinCode = waitingJoin;
        if (!open(std::move(o), std::string("k7pm2x"))) return false;
        auto* d = shown<JoinDialog>();
        return waitFor([&] { return d->waiting(); });
      },
      [] {
        // Empties the slot before answering, so the held join is answered once and nothing stale
        // is left. If the stop never got as far as joining, the slot is null and nothing happens.
        if (auto answer = std::exchange(joinAnswer(), nullptr)) answer->give(0);
      });
  stop(tour, "join-update", [&] {
    JoinDialog::Options o;
    o.joinCode = [](std::string, int, std::string,
                    std::function<void()>) -> Task<std::unique_ptr<ClientSession>> {
      // What a newer host answers a joiner whose copy is too old, as the session reads it.
      const std::optional<JsonDocument> frame =
          JsonDocument::parse(session::versionRefusal("joinerOutOfDate"), 4096);
      if (!frame) throw std::runtime_error("the refusal is not JSON");
      // The refusal takes the same way as one from the wire: written as text, parsed, then read by
      // `session::refusal`. Only an `UpdateNeeded` result is what this stop is after; the plain
      // text alternative becomes an ordinary error, and the update button is then not expected.
      std::variant<std::string, UpdateNeeded> answer = session::refusal(frame->root());
      if (auto* update = std::get_if<UpdateNeeded>(&answer)) throw *update;
      throw std::runtime_error("the refusal asks for no update");
      // Never reached, but it makes the lambda a coroutine. Without it the throws would leave the
      // call itself instead of surfacing when the task is awaited.
      co_return nullptr;
    };
    if (!open(std::move(o), std::string("K7PM2X"))) return false;
    auto* d = shown<JoinDialog>();
    if (!waitFor([&] { return named<Gtk::Button>(*d, "join-update") != nullptr; })) return false;
    // With large text the message and its button are below the dialog's visible part.
    d->reveal(*named<Gtk::Button>(*d, "join-update"));
    return true;
  });
  stop(tour, "join-code-prompt", [&] {
    if (!open({})) return false;
    auto* d = shown<JoinDialog>();
    if (!waitFor([&] { return named<ListRow>(*d, "join-game-g1") != nullptr; })) return false;
    // Activating the row of g1 is what brings up the code prompt, so the row must exist first. Two
    // characters are then typed and not submitted.
    named<ListRow>(*d, "join-game-g1")->activateRow();
    if (!waitFor([&] { return d->codePrompt() != nullptr; })) return false;
    d->codePromptField()->set_text("12");
    return true;
  });
  stop(tour, "people-solo", [&] {
    // No session and no controller are given, which is what makes this the dialog of someone in no
    // party.
    PeopleDialog::Inputs in;
    in.settings = &tour.settings;
    PeopleDialog::run(tour.window, std::move(in)).detach();
    return waitShown<PeopleDialog>() != nullptr;
  });
  stop(tour, "add-tv", [&] {
    AddTvDialog::run(tour.window, [](std::string) -> Task<std::optional<std::string>> {
      // The relay refused the code without a reason of its own.
      co_return L10n::current().tvCouldNotAdd();
    }).detach();
    auto* d = waitShown<AddTvDialog>();
    if (!d) return false;
    d->codeField().set_text("k7pm2xqrht");
    // The callback's text is the outcome of `add()`: a returned message counts as a refusal and
    // appears as the dialog's error, which the stop waits for.
    d->add();
    return waitFor([&] { return d->error().has_value(); });
  });
}

void hostScreens(PartyStops& tour) {
  waitForFn = tour.waitFor;
  // Declared before the hosts, so it is destroyed after them: they and the home registry hold its
  // plain address.
  TourLibrary home;
  home.s.playerName = "Ada";
  home.s.teamName = "The Cryptic Otters";
  party::registerHome(&home);
  // A Wi-Fi party on loopback that asks its host to let joiners in.
  auto host = std::make_shared<HostParty>("Ada", 2, std::vector<std::uint8_t>{}, "", true,
                                          loopbackHost(true));
  host->homePage = &home;
  Task<void> starting = host->start();
  // The port stays 0 until the host is listening. Everything that dials this host needs the real
  // number, so the wait comes before any join.
  waitFor([&] { return host->port() != 0; });
  std::shared_ptr<PartyController> hosting = PartyController::adopt(host);

  stop(tour, "invite-card", [&] {
    KitDialog::Options o;
    o.icon = "groups";
    o.title = L10n::current().peopleWifiParty();
    auto dialog = std::make_unique<KitDialog>(tour.window, o);
    dialog->content().set_spacing(16);
    dialog->content().pack_start(*Gtk::make_managed<InviteCodeCard>(*host, false), false, false);
    dialog->content().pack_start(*Gtk::make_managed<InviteCodeCard>(*host, true), false, false);
    dialog->content().show_all();
    dialog->addAction(L10n::current().commonClose(), Gtk::RESPONSE_CLOSE, true);
    // Hands the dialog over to `runDialog` and leaves `dialog` empty, so its content and action
    // have to be added before this.
    runDialog(std::unique_ptr<Gtk::Dialog>(dialog.release())).detach();
    return waitShown<KitDialog>() != nullptr;
  });
  auto peopleInParty = [&] {
    if (!hosting) return false;
    PeopleDialog::Inputs in;
    in.settings = &tour.settings;
    in.session = host;
    in.controller = hosting;
    PeopleDialog::run(tour.window, std::move(in)).detach();
    return waitShown<PeopleDialog>() != nullptr;
  };
  stop(tour, "people-party", peopleInParty);
  stop(tour, "people-party-streamer",
       [&] { return tour.setStreamerMode(true) && peopleInParty(); });
  // Stands outside the stop, so the mode is also off again when the name filter skipped that stop.
  tour.setStreamerMode(false);
  stop(tour, "rename-party", [&] {
    if (!hosting) return false;
    RenamePartyDialog::run(tour.window, hosting).detach();
    auto* d = waitShown<RenamePartyDialog>();
    if (!d) return false;
    d->nameField().set_text("Night Owls");
    return true;
  });

  // Two joiners knock while a dialog is open: the program's window wears the overlay.
  std::vector<Task<std::unique_ptr<ClientSession>>> knocks;
  for (const char* name : {"Maya Lopez", "Jon"}) {
    // The joins are kept in `knocks` rather than awaited: this host asks before letting anyone in,
    // so they stay pending, and the tasks must live on while the requests are shown.
    knocks.push_back(ClientSession::join("127.0.0.1", host->port(), host->code, 3, name, {}));
  }
  waitFor([&] { return host->joinRequests().size() == 2; });
  stop(tour, "join-request-over-dialog", [&] {
    auto* overlay = find<JoinRequestsOverlay>(tour.app);
    if (!overlay) return false;
    ConfirmDialog::ask(
        tour.window,
        {"celebration", L10n::current().solverStopPuzzleTitle(),
         L10n::current().solverStopPuzzleBody(), L10n::current().peopleBackToMenu(), std::nullopt},
        [](bool) {});
    // The card must have moved off the main window. The confirm dialog being up is not enough, as
    // the card may still be on the window below for a moment.
    return waitShown<ConfirmDialog>() != nullptr &&
           waitFor([&] { return overlay->card() && overlay->cardWindow() != &tour.window; });
  });
  for (const auto& r : host->joinRequests()) host->answer(r, false);
  if (hosting) hosting->leave();

  // A guest of another host sees that host's library.
  auto library = std::make_shared<HostParty>("Maya", 1, std::vector<std::uint8_t>{}, "", false,
                                             loopbackHost(false));
  library->homePage = &home;
  Task<void> libraryStarting = library->start();
  waitFor([&] { return library->port() != 0; });
  Task<std::unique_ptr<ClientSession>> joining =
      ClientSession::join("127.0.0.1", library->port(), std::nullopt, 3, "Ada", {});
  waitFor([&] { return joining.ready(); });
  std::shared_ptr<PartyController> guest;
  // A failed join is rethrown by `get()`. It is reported and `guest` stays null, so the stops that
  // need a guest fail one by one and the rest still run.
  try {
    guest = PartyController::joined(std::shared_ptr<ClientSession>(joining.get()), home);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tour: the guest could not join: %s\n", e.what());
  }
  auto guestLibrary = [&] {
    if (!guest) return false;
    // Below a width of 900 the page gets `true` and 240, otherwise `false` and 280; the tour's
    // default of 1400 takes the second pair.
    auto* page =
        Gtk::make_managed<GuestLibrary>(guest, tour.width < 900, tour.width < 900 ? 240 : 280);
    // The extra reference keeps the program's widgets alive while they are out of the window.
    // `leaveGuestLibrary` drops it only after the window holds them again.
    tour.app.reference();
    tour.window.remove();
    tour.window.add(*page);
    tour.window.show_all();
    return waitFor([&] { return page->catalog().rows().size() == 4 && !page->rebuildPending(); });
  };
  auto leaveGuestLibrary = [&] {
    tour.window.remove();
    tour.window.add(tour.app);
    tour.app.unreference();
    tour.window.show_all();
  };
  stop(tour, "guest-library", guestLibrary, leaveGuestLibrary);
  // The same with the community stars of the host's puzzles, as downloaded today (nothing
  // is asked of the network).
  Ratings::Options offline;
  // An address on loopback's discard port, so a lookup that did go out would stay on this machine.
  offline.relay = "ws://127.0.0.1:9";
  Ratings stars({}, offline);
  const std::string today =
      std::to_string(ratings::dayNumber(std::chrono::duration_cast<std::chrono::milliseconds>(
                                            std::chrono::system_clock::now().time_since_epoch())
                                            .count()));
  // Buckets are named by a key's first two characters: "0123456789abcdef" is in "01" and
  // "1123456789abcdef" in "11". Buckets "21" and "31" cover the other two rows with no stars, and
  // all four carry today's day number, so none looks missing or old.
  stars.readText(R"({"buckets":{"01":{"fetched":)" + today +
                 R"(,"stars":{"0123456789abcdef":[43,128,310,14]}},"11":{"fetched":)" + today +
                 R"(,"stars":{"1123456789abcdef":[36,9,20,6]}},"21":{"fetched":)" + today +
                 R"(,"stars":{}},"31":{"fetched":)" + today + R"(,"stars":{}}}})");
  stop(
      tour, "guest-library-stars",
      [&] {
        Ratings::setGlobal(&stars);
        return guestLibrary();
      },
      [&] {
        // The page goes first, then the global pointer is cleared. `stars` is a local, so the
        // pointer must not remain set after this function.
        leaveGuestLibrary();
        Ratings::setGlobal(nullptr);
      });
  stop(tour, "people-hosting", [&] {
    PeopleDialog::Inputs in;
    in.settings = &tour.settings;
    in.session = library;
    PeopleDialog::run(tour.window, std::move(in)).detach();
    return waitShown<PeopleDialog>() != nullptr;
  });
  stop(tour, "people-guest", [&] {
    if (!guest) return false;
    PeopleDialog::Inputs in;
    in.settings = &tour.settings;
    in.session = guest->session();
    PeopleDialog::run(tour.window, std::move(in)).detach();
    return waitShown<PeopleDialog>() != nullptr;
  });
  if (guest) guest->leave();
  library->close();
  party::unregisterHome(&home);
}

namespace {

// A small puzzle with a few letters in, for the solving screens of the party stops.
std::vector<std::uint8_t> tourGrid() {
  // Five rows of five letters without a black square: 25 cells, and five across plus five down
  // words make the ten clues. The circles need one flag per cell, hence 25.
  PuzContent c{.width = 5, .height = 5};
  for (char ch : std::string("CRANEHONORAPPLEIDLERSTEER")) c.cells.push_back(std::string(1, ch));
  c.circles.assign(25, false);
  c.clues = {"Bird",  "Honour", "Fruit",      "Lazy",  "Guide",
             "Chair", "Rope",   "Apple tree", "Nerve", "Entry"};
  c.title = "Garden Party";
  c.author = "Ann Lee";
  return ipuz::writePuz(c);
}

// Shows a solving screen for the tour's grid with `session` in place of the app; the
// puzzle intro of a party is started so that the screen shows, unless `leaveIntro`: then
// the screen is there once its intro is on screen.
SolverPage* showSolver(PartyStops& tour, std::shared_ptr<Session> session,
                       bool leaveIntro = false) {
  const std::vector<std::uint8_t> bytes = tourGrid();
  Entry entry;
  entry.name = "tour-party-grid";
  entry.title = "Garden Party";
  entry.puzBytes = bytes;
  // A separate settings object, so nothing the page changes reaches the tour's own. Only the name
  // and the theme are carried over, and sounds are off.
  auto settings = std::make_shared<Settings>();
  settings->playerName = tour.settings.playerName;
  settings->colorTheme = tour.settings.colorTheme;
  settings->themeMode = tour.settings.themeMode;
  settings->soundEffects = false;
  auto* page = Gtk::make_managed<SolverPage>(entry, PuzFile::parse(bytes), settings, std::nullopt,
                                             std::move(session));
  tour.app.reference();
  tour.window.remove();
  tour.window.add(*page);
  tour.window.show_all();
  page->game().selectCell(6);
  if (leaveIntro) {
    // Here the intro is the picture, so it is only waited for and its start button is left alone.
    const bool introShown = waitFor([&] {
      for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
        if (w->get_name() == "puzzle-intro-route" && w->get_mapped()) return true;
      }
      return false;
    });
    return introShown ? page : nullptr;
  }
  // The test also acts: on each pass it presses start on any intro that is visible, since the
  // intro may come up some turns of the loop later. It holds once the header exists, no layout is
  // pending and the intro is closed.
  const bool shownNow = waitFor([&] {
    for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
      if (w->get_name() != "puzzle-intro-route" || !w->get_visible()) continue;
      if (auto* start = named<Gtk::Button>(*w, "puzzle-intro-start")) start->clicked();
    }
    return page->header() && !page->relayoutPending() && !puzzleIntroOpen(page->game());
  });
  // Null tells the stop that the screen was not ready, but the page is in the window by then all
  // the same; the stop's close takes it out.
  return shownNow ? page : nullptr;
}

void hideSolver(PartyStops& tour) {
  // Open dialogs are answered as if closed from their title bar, before the page they may belong
  // to is deleted.
  for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
    if (auto* d = dynamic_cast<Gtk::Dialog*>(w); d && d->get_visible())
      d->response(Gtk::RESPONSE_DELETE_EVENT);
  }
  if (Gtk::Widget* page = tour.window.get_child()) {
    tour.window.remove();
    delete page;
  }
  tour.window.add(tour.app);
  tour.app.unreference();
  tour.window.show_all();
}

}  // namespace

void solverScreens(PartyStops& tour) {
  waitForFn = tour.waitFor;
  TourLibrary home;
  home.s.playerName = "Ada";
  home.s.teamName = "The Cryptic Otters";
  party::registerHome(&home);
  // The host's party on loopback, playing the tour's grid, with one guest in it.
  auto host =
      std::make_shared<HostParty>("Ada", 2, tourGrid(), "Garden Party", false, loopbackHost(false));
  host->homePage = &home;
  Task<void> starting = host->start();
  waitFor([&] { return host->port() != 0; });
  std::shared_ptr<PartyController> hosting = PartyController::adopt(host);
  // A guest of that party; each guest screen's close ends its guest's session.
  auto joinGuest = [&]() -> std::shared_ptr<ClientSession> {
    // Waits for the join before `get()`, which either gives the session or rethrows why it failed;
    // a failure is printed and becomes null.
    Task<std::unique_ptr<ClientSession>> joining =
        ClientSession::join("127.0.0.1", host->port(), std::nullopt, 5, "Maya Lopez", {});
    waitFor([&] { return joining.ready(); });
    try {
      return std::shared_ptr<ClientSession>(joining.get());
    } catch (const std::exception& e) {
      std::fprintf(stderr, "tour: the guest could not join: %s\n", e.what());
      return nullptr;
    }
  };
  std::shared_ptr<ClientSession> guest = joinGuest();
  SolverPage* page = nullptr;
  stop(
      tour, "solver-party-host",
      [&] {
        page = showSolver(tour, host);
        // Two players are the host and the guest who joined above; the picture waits until the
        // host counts both.
        return page && waitFor([&] { return host->players().size() == 2; });
      },
      [&] { hideSolver(tour); });
  stop(
      tour, "solver-solved-together",
      [&] {
        page = showSolver(tour, host);
        if (!page) return false;
        // Called directly instead of filling in the grid; the bar it raises is what the stop
        // shows.
        page->solvedTogether();
        return page->messageBar().showing();
      },
      [&] { hideSolver(tour); });
  stop(
      tour, "solver-party-guest",
      [&] {
        if (!guest) return false;
        page = showSolver(tour, guest);
        return page != nullptr;
      },
      [&] { hideSolver(tour); });
  // The host's connection dropped, as the relay tells a guest, and its message has gone:
  // the header says so and the host's cursor is not drawn.
  stop(
      tour, "solver-party-guest-host-away",
      [&] {
        // A fresh guest, because the previous guest's session ended with its screen.
        guest = joinGuest();
        if (!guest) return false;
        page = showSolver(tour, guest);
        if (!page) return false;
        // Sets the flag by hand and tells the listeners, so the page reacts while the connection
        // itself stays up. The message bar has to appear before it can be dismissed, and the
        // picture waits until it has fully gone.
        guest->hostAway = true;
        guest->notifyListeners();
        if (!waitFor([&] { return page->messageBar().showing(); })) return false;
        page->messageBar().dismiss();
        const std::string away = L10n::current().solverHostAway();
        return waitFor([&] {
          return page->header() && page->header()->statusText().find(away) != std::string::npos &&
                 !page->messageBar().get_child_revealed();
        });
      },
      [&] {
        if (guest) {
          guest->hostAway = false;
          guest->notifyListeners();
        }
        hideSolver(tour);
      });
  // A party's puzzle opening with its intro while "Back in your party." is up: the bar waits
  // for the intro, and nothing of it stays under the intro's barrier.
  stop(
      tour, "solver-party-guest-intro-over-bar",
      [&] {
        guest = joinGuest();
        if (!guest) return false;
        // The bar must be on screen before the solving page opens; otherwise the intro would not
        // meet one that is already up.
        showMessageBar(tour.window, L10n::current().homeBackInParty());
        if (!waitFor([&] {
              for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
                if (w->get_mapped() && w->get_style_context()->has_class("quillet-message-bar"))
                  return true;
              }
              return false;
            })) {
          return false;
        }
        page = showSolver(tour, guest, true);
        return page != nullptr;
      },
      [&] { hideSolver(tour); });
  stop(tour, "people-solo-card", [&] {
    PeopleDialog::Inputs in;
    in.settings = &tour.settings;
    // Unlike the earlier solo stop, both callbacks are given, so the dialog can offer creating or
    // joining a party. They do nothing when used.
    in.onCreateParty = [] {};
    in.onJoinParty = [] {};
    PeopleDialog::run(tour.window, std::move(in)).detach();
    return waitShown<PeopleDialog>() != nullptr;
  });
  if (guest) guest->close();
  if (hosting) hosting->leave();
  // The registry was given the address of a local, so it is withdrawn before that local goes away.
  party::unregisterHome(&home);
}

}  // namespace quillet::party_stops
