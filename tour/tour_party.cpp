#include "tour_party.hpp"

#include <gtkmm/box.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/ui_kit.hpp"
#include "net/client/client_session.hpp"
#include "net/party/host_party.hpp"
#include "party/controller/party.hpp"
#include "party/controller/party_home.hpp"
#include "party/screens/bar/party_bar.hpp"
#include "party/screens/bar/party_dialog.hpp"
#include "party/screens/bar/suggestions_dialog.hpp"
#include "party/screens/start/start_dialog.hpp"
#include "puzzle/puz_file.hpp"
#include "settings/settings.hpp"
#include "shell/back_nav.hpp"

namespace quillet::tour {

namespace {

// The home page as the party screens reach it in the tour: one puzzle in its library.
class TourPartyHome : public PartyHome {
 public:
  // Registers the object's own address, so it has to stay in place until the destructor
  // unregisters it. The settings are held by reference and must outlive it; the bytes are its own
  // copy.
  TourPartyHome(Settings& settings, std::vector<std::uint8_t> bytes)
      : settings_(settings), bytes_(std::move(bytes)) {
    party::registerHome(this);
  }
  ~TourPartyHome() override {
    // Ends the lifetime behind the homeAlive tokens before the home is unregistered and its
    // members go.
    life_.end();
    party::unregisterHome(this);
  }
  Settings& settings() override { return settings_; }
  Lifetime::Token homeAlive() const override { return life_.token(); }
  void say(const std::string&) override {}
  void showLibrary() override {}
  Task<void> openShared(std::vector<std::uint8_t>, std::shared_ptr<Session>) override { co_return; }
  // Ignores the id: both catalogue rows lead to the same puzzle bytes, as does fetchRef.
  Task<std::optional<std::vector<std::uint8_t>>> bytesFor(std::string) override {
    co_return bytes_;
  }
  std::optional<PuzzleRef> refFor(const std::string&) override { return std::nullopt; }
  Task<std::vector<std::uint8_t>> fetchRef(PuzzleRef) override { co_return bytes_; }
  bool refWithdrawn(const PuzzleRef&) override { return false; }
  bool puzzleWithdrawn(const std::string&) override { return false; }
  std::vector<CatalogRow> rows(const std::string&) const override {
    // The ids must match those partyTour passes to suggestPuzzle. The argument is ignored, so the
    // same two rows come back for whatever is asked.
    return {CatalogRow{"00000000000000aa", "Monday Mini", "Ann Lee", "5x5", "", false, {}},
            CatalogRow{"00000000000000bb", "Sunday Special", "Bo Park", "15x15", "", false, {}}};
  }

 private:
  Settings& settings_;
  std::vector<std::uint8_t> bytes_;
  Lifetime life_;
};

// Discovery that announces nothing: the tour's hosts listen on loopback only.
class TourDiscovery : public HostDiscovery {
 public:
  // A fixed address, so the tour does not vary with the machine it runs on.
  std::vector<std::string> localAddresses() override { return {"192.168.1.20"}; }
  Task<void> announce(std::string, discovery::PartyStamp, int) override { co_return; }
  void stopAnnouncing() override {}
  Task<void> watch(std::string, std::string, PartyWatch::OnOther) override { co_return; }
  void stopWatching() override {}
};

// A player that joined the tour's host without a network.
class TourLink : public HostSession::Link {
 public:
  TourLink() { address = "192.168.1.30"; }
  // What the host sends to such a player is dropped; the player acts only through the messages
  // partyTour hands to _onLinkMessage.
  void send(std::string_view) override {}
  void close() override {}
  // As a joiner that typed the party's code.
  bool keyedWithCode() const override { return true; }
};

HostSession::Options tourHostOptions(const std::string& team) {
  HostSession::Options o;
  o.team = team;
  o.discovery = std::make_unique<TourDiscovery>();
  // Loopback is enough because the one real connection, the guest's join in partyTour, goes to
  // 127.0.0.1.
  o.bind = LanServer::Bind::loopback;
  return o;
}

// A page with the party bar under an app bar, as the home page shows it.
Gtk::Widget& barPage(std::shared_ptr<PartyController> controller, bool compact) {
  // The widgets are managed, so their parents own them; the returned page itself still has to be
  // given to a container, which partyTour does with push.
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  column->set_valign(Gtk::ALIGN_START);
  column->pack_start(*Gtk::make_managed<QuilletAppBar>("QUILLET"), false, false);
  auto* bar = Gtk::make_managed<PartyBar>(std::move(controller), compact);
  bar->set_margin_start(16);
  bar->set_margin_end(16);
  bar->set_margin_top(16);
  if (!compact) {
    // 1400 - 32 is 1368, so the width asked for is 1200; the 32 equals the two side margins of 16.
    // The -1 leaves the height to the bar.
    bar->set_size_request(std::min(1200, 1400 - 32), -1);
    bar->set_halign(Gtk::ALIGN_CENTER);
  }
  column->pack_start(*bar, false, false);
  auto* page = Gtk::make_managed<BackKeys>(*column);
  page->show_all();
  return *page;
}

// The widget named `name` under `root`, or null.
Gtk::Widget* findNamed(Gtk::Widget& root, const std::string& name) {
  // Depth first, with the root itself checked before its children, so the first match in that
  // order wins.
  if (root.get_name() == name) return &root;
  if (auto* c = dynamic_cast<Gtk::Container*>(&root)) {
    for (Gtk::Widget* child : c->get_children()) {
      if (Gtk::Widget* found = findNamed(*child, name)) return found;
    }
  }
  return nullptr;
}

}  // namespace

namespace {

// The shown dialog of type D once it is on screen, or null after a while.
template <typename D>
D* shownDialog(PartyTour& t) {
  D* found = nullptr;
  t.waitFor(
      [&] {
        for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
          // The mapped check passes over a dialog that exists but is not on screen yet. If several
          // of type D are mapped, the last one listed is returned.
          if (auto* d = dynamic_cast<D*>(w); d && d->get_mapped()) found = d;
        }
        return found != nullptr;
      },
      5000);
  return found;
}

}  // namespace

void partyTour(PartyTour& t) {
  const std::vector<std::uint8_t>& bytes = t.puzzle;
  // Declared ahead of the hosts and controllers, so it is destroyed after these locals, which
  // matters because `other` keeps a plain pointer to it.
  TourPartyHome home(t.settings, bytes);
  const bool compact = t.compact;
  Gtk::Window& window_ = t.window;
  auto waitFor = [&t](const std::function<bool()>& done, int ms = 10000) {
    return t.waitFor(done, ms);
  };
  auto screen = [&t](const std::string& name, const std::function<bool()>& open) {
    t.screen(name, open);
  };
  // False means the time ran out with the task still unfinished, so its result must not be read.
  auto waitTask = [&](auto& task) { return waitFor([&] { return task.ready(); }); };

  // This device hosts a party on the Wi-Fi with three friends.
  auto host = std::make_shared<HostParty>("Ada", 0, std::vector<std::uint8_t>{}, "", true,
                                          tourHostOptions("Night Owls"));
  Task<void> starting = host->start();
  waitTask(starting);
  std::vector<std::shared_ptr<TourLink>> links;
  for (const char* name : {"Bob", "Cy", "Dee"}) {
    links.push_back(std::make_shared<TourLink>());
    // For Bob the message is {"t":"hello","v":4,"name":"Bob"}. The name is pasted in unescaped, so
    // it may not hold quotes or backslashes.
    host->_onLinkMessage(links.back(),
                         std::string(R"({"t":"hello","v":4,"name":")") + name + "\"}");
  }
  auto controller = PartyController::adopt(host);
  // Without a controller the rest of the tour is skipped, the guest's stops included.
  if (!controller) return;
  controller->solverClosed("");
  // The condition is never true, so this just lets 50 ms go by.
  waitFor([] { return false; }, 50);
  // The size checks keep a roster that is shorter than expected from being read past its end.
  const std::string bob = host->party.roster.size() > 1 ? host->party.roster[1].id : "";
  host->suggestPuzzle("00000000000000aa", bob);
  host->suggestPuzzle("00000000000000bb",
                      host->party.roster.size() > 2 ? host->party.roster[2].id : "");
  // Three suggestions over two puzzles: the first puzzle gets one, the second gets two, this last
  // one without a player's id.
  host->suggestPuzzle("00000000000000bb");
  auto bar = [&](const std::shared_ptr<PartyController>& c) {
    Gtk::Widget& shown = barPage(c, compact);
    t.push(shown);
    return waitFor([&] { return shown.get_mapped(); });
  };
  screen("home-party-host", [&] { return t.homeInParty(false); });
  screen("party-bar-host-lobby", [&] { return bar(controller); });
  // Streamer mode: the same bar and the party dialog with the party's code masked, and the
  // library's bar behind the dialog with it.
  t.setStreamerMode(true);
  screen("party-bar-host-lobby-streamer", [&] { return bar(controller); });
  screen("party-dialog-host-streamer", [&] {
    // Detached, since the stop needs the dialog while it is still open; shownDialog then waits for
    // it to appear.
    showPartyDialog(window_, controller).detach();
    return shownDialog<PartyDialog>(t) != nullptr;
  });
  // Turned off again before the next stop, or the later screens would be masked too.
  t.setStreamerMode(false);
  screen("party-suggestions", [&] {
    showSuggestions(window_, controller).detach();
    return shownDialog<SuggestionsDialog>(t) != nullptr;
  });
  screen("party-bar-host-playing", [&] {
    host->play(bytes, PuzFile::parse(bytes), std::nullopt);
    return bar(controller);
  });
  screen("party-bar-host-finished", [&] {
    // Needs the puzzle that the playing stop started.
    host->finishPuzzle(754);
    return bar(controller);
  });
  // Two TVs on the party, as they join it; the dialog scrolled to its list of TVs.
  std::vector<std::shared_ptr<TourLink>> tvs;
  for (int i = 0; i < 2; ++i) {
    tvs.push_back(std::make_shared<TourLink>());
    host->_onLinkMessage(tvs.back(), R"({"t":"hello","v":4,"spectator":true})");
  }
  host->party.tv.view = "mirror";
  screen("party-dialog-host-tvs", [&] {
    // Both TVs must have been taken in before the dialog is opened, or the stop fails at once.
    if (host->tvIds().size() != tvs.size()) return false;
    showPartyDialog(window_, controller).detach();
    auto* dialog = shownDialog<PartyDialog>(t);
    if (!dialog) return false;
    Gtk::Widget* list = nullptr;
    // The dialog builds its body once it has the party's state.
    waitFor([&] {
      // Searched again on each poll, because the row may not exist when the dialog first appears.
      list = findNamed(*dialog, "party-add-tv");
      return list && list->get_realized();
    });
    if (!list || !list->get_parent()) return false;
    // The card's rows: the TVs and the row that adds one.
    dialog->reveal(*list->get_parent());
    return true;
  });
  // The ids are gathered before the first removal, so the loop does not walk a list that removeTv
  // may be changing.
  for (const std::string& id : std::vector<std::string>(host->tvIds().begin(), host->tvIds().end()))
    host->removeTv(id);
  host->party.tv.screens.clear();
  screen("party-started", [&] {
    showPartyStarted(window_, controller).detach();
    return shownDialog<PartyDialog>(t) != nullptr;
  });
  screen("party-host-leave", [&] {
    HostLeaveDialog::ask(window_, std::string("Bob"), true).detach();
    return shownDialog<HostLeaveDialog>(t) != nullptr;
  });
  screen("party-start", [&] {
    StartPartyDialog::ask(window_).detach();
    return shownDialog<StartPartyDialog>(t) != nullptr;
  });
  screen("party-create", [&] {
    CreatePartyDialog::ask(window_, true).detach();
    auto* dialog = shownDialog<CreatePartyDialog>(t);
    if (dialog) dialog->nameField().set_text("Night Owls");
    return dialog != nullptr;
  });

  // This device is a guest of another party.
  auto other = std::make_shared<HostParty>("Hana", 5, std::vector<std::uint8_t>{}, "", false,
                                           tourHostOptions("Crossword Club"));
  Task<void> otherStarting = other->start();
  waitTask(otherStarting);
  other->homePage = &home;
  auto friendLink = std::make_shared<TourLink>();
  other->_onLinkMessage(friendLink, R"({"t":"hello","v":4,"name":"Ivo"})");
  // Uses the port of `other`, so its start has to come first.
  Task<std::unique_ptr<ClientSession>> joining =
      ClientSession::join("127.0.0.1", other->port(), std::nullopt, 1, "Ada", {});
  if (!waitTask(joining)) return;
  std::unique_ptr<ClientSession> client;
  try {
    // A failed join is rethrown here, and the guest's stops are then skipped.
    client = joining.get();
  } catch (const std::exception&) {
    return;
  }
  auto guest = PartyController::joined(std::move(client), home);
  // The guest has no state until the host's first one arrives over the connection.
  waitFor([&] { return guest->state() != nullptr; });
  screen("home-party-guest", [&] { return t.homeInParty(true); });
  screen("party-bar-guest-lobby", [&] { return bar(guest); });
  screen("party-bar-guest-playing", [&] {
    other->play(bytes, PuzFile::parse(bytes), std::nullopt);
    // The host starts the puzzle, and the guest learns of it over the connection. The wait is for
    // a guest that knows of the puzzle but has not opened it; after 3 seconds the bar is shown
    // regardless.
    waitFor([&] { return guest->phase() == PartyPhase::puzzle && !guest->inPuzzle(); }, 3000);
    return bar(guest);
  });
  screen("party-bar-guest-finished", [&] {
    other->finishPuzzle(754);
    waitFor([&] { return guest->phase() == PartyPhase::finished; }, 3000);
    return bar(guest);
  });
  screen("party-dialog-guest", [&] {
    showPartyDialog(window_, guest).detach();
    return shownDialog<PartyDialog>(t) != nullptr;
  });
  // The guest leaves while its host is still up, and the last wait gives both 100 ms to wind down
  // before the locals are destroyed.
  guest->leave();
  other->close();
  waitFor([] { return false; }, 100);
}

}  // namespace quillet::tour
