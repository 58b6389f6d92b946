#pragma once

// What the party screens' display tests share: a home page double registered as the
// application's home, hosts on loopback, and finding what a screen shows.

#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/client/client_session.hpp"
#include "net/party/host_party.hpp"
#include "party/controller/party.hpp"
#include "party/controller/party_home.hpp"
#include "platform/async.hpp"
#include "platform/user_message.hpp"
#include "settings/settings.hpp"
#include "support/host_support.hpp"
#include "support/state_folder.hpp"
#include "support/ui_test_util.hpp"

namespace quillet::testing_support {

// The home page as the party controller reaches it: a library of puzzles by key, the
// messages it said, and a solver screen that stays open until the test closes it.
class HomeDouble : public PartyHome {
 public:
  HomeDouble() { party::registerHome(this); }
  ~HomeDouble() override {
    life_.end();
    party::unregisterHome(this);
  }

  Settings settingsObject;
  std::vector<std::string> said;
  int libraryShown = 0;
  int opened = 0;
  std::map<std::string, CatalogRow> catalogue;
  std::map<std::string, std::vector<std::uint8_t>> library;

  // Closes the solver screens opened so far.
  void closeSolvers() {
    for (auto& closed : solvers_) closed.give(true);
    solvers_.clear();
  }

  Settings& settings() override { return settingsObject; }
  Lifetime::Token homeAlive() const override { return life_.token(); }
  void say(const std::string& text) override { said.push_back(text); }
  void showLibrary() override { ++libraryShown; }
  Task<void> openShared(std::vector<std::uint8_t>, std::shared_ptr<Session>) override {
    ++opened;
    Later<bool> closed;
    solvers_.push_back(closed);
    co_await closed;
  }
  Task<std::optional<std::vector<std::uint8_t>>> bytesFor(std::string key) override {
    auto found = library.find(key);
    if (found == library.end()) co_return std::nullopt;
    co_return found->second;
  }
  std::optional<PuzzleRef> refFor(const std::string&) override { return std::nullopt; }
  Task<std::vector<std::uint8_t>> fetchRef(PuzzleRef) override {
    throw UserMessage("offline");
    co_return std::vector<std::uint8_t>{};
  }
  bool refWithdrawn(const PuzzleRef&) override { return false; }
  bool puzzleWithdrawn(const std::string&) override { return false; }
  std::vector<CatalogRow> rows(const std::string&) const override {
    std::vector<CatalogRow> out;
    for (const auto& [key, row] : catalogue) out.push_back(row);
    return out;
  }

  // A puzzle of the library with its catalogue row.
  void addPuzzle(const std::string& key, const std::string& title) {
    library[key] = gridBytes();
    catalogue[key] = CatalogRow{key, title, "Ann Lee", "3x3", "", false, {}};
  }

 private:
  Lifetime life_;
  std::vector<Later<bool>> solvers_;
};

// The shown window of type W, if any.
template <typename W>
W* shownWindow() {
  for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
    if (auto* found = dynamic_cast<W*>(w); found && found->get_visible()) return found;
  }
  return nullptr;
}

// The visible labels under `root`, one per line.
inline std::string labelsUnder(Gtk::Widget& root) {
  std::string all;
  if (!root.get_visible()) return all;
  if (auto* label = dynamic_cast<Gtk::Label*>(&root)) all += std::string(label->get_text()) + "\n";
  if (auto* c = dynamic_cast<Gtk::Container*>(&root)) {
    for (Gtk::Widget* child : c->get_children()) all += labelsUnder(*child);
  }
  return all;
}

// The text of the label named `name` under `root`, or "" without one.
inline std::string labelText(Gtk::Widget& root, const std::string& name) {
  auto* label = test::named<Gtk::Label>(root, name);
  return label ? std::string(label->get_text()) : std::string();
}

// A display test of the party screens: a shown window, a registered home page double
// whose player is Ada, and hosts that listen on loopback and announce nothing.
struct PartyScreensTest : StateFolderTest {
  Gtk::Window window;
  std::unique_ptr<HomeDouble> home;

  void SetUp() override {
    StateFolderTest::SetUp();
    home = std::make_unique<HomeDouble>();
    home->settingsObject.playerName = "Ada";
    home->settingsObject.requireCode = true;
    party::services().hostOptions = [](HostSession::Options& o) {
      o.discovery = std::make_unique<QuietDiscovery>(std::make_shared<QuietDiscovery::Log>());
      o.bind = LanServer::Bind::loopback;
    };
    window.set_default_size(1200, 700);
    window.show();
    ASSERT_TRUE(test::waitForFrame(window));
  }
  void TearDown() override {
    if (auto active = party::activeParty().value()) active->leave();
    if (home) home->closeSolvers();
    test::drain();
    party::services().hostOptions = nullptr;
    home.reset();
    test::drain();
    StateFolderTest::TearDown();
  }
};

}  // namespace quillet::testing_support
