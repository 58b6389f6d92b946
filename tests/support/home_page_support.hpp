#pragma once

// The library screen in a window for the display tests of the home page in a party: a
// library folder (so that the first-run folder dialog never opens: its grab would outlive
// the test and swallow the next tests' clicks and keys), the page pushed over a first page
// with hooks that reach no site and record what it said, hosts that listen on loopback
// and announce nothing, and a way back that closes dialogs, leaves the active party and
// forgets waiting invite codes.

#include <gtest/gtest.h>
#include <gtkmm/dialog.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "home/page/home_page.hpp"
#include "l10n/l10n.hpp"
#include "party/controller/party.hpp"
#include "party/invite/invite.hpp"
#include "settings/settings.hpp"
#include "shell/back_nav.hpp"
#include "support/host_support.hpp"
#include "support/puz_builder.hpp"
#include "support/state_folder.hpp"
#include "support/ui_test_util.hpp"

namespace quillet::testing_support {

class HomePageInPartyTest : public StateFolderTest {
 protected:
  void SetUp() override {
    StateFolderTest::SetUp();
    L10n::setCurrent(Locale{"en", "US"});
    library = dir / "Library";
    std::filesystem::create_directories(library);
    settings = Settings::live();
    settings->libraryPath = library.string();
    settings->playerName = "Ada";
    party::services().hostOptions = [](HostSession::Options& o) {
      o.discovery = std::make_unique<QuietDiscovery>(std::make_shared<QuietDiscovery::Log>());
      o.bind = LanServer::Bind::loopback;
    };
    window.add(navigator);
    navigator.push(*Gtk::make_managed<Gtk::Label>("below"));
  }
  void TearDown() override {
    for (auto* w : Gtk::Window::list_toplevels()) {
      if (auto* d = dynamic_cast<Gtk::Dialog*>(w); d && d->get_visible()) {
        d->response(Gtk::RESPONSE_DELETE_EVENT);
      }
    }
    if (auto active = party::activeParty().value()) active->leave();
    invite::pendingJoin().set(std::nullopt);
    invite::pendingClaim().set(std::nullopt);
    test::drain();
    while (navigator.canPop()) navigator.pop();
    window.hide();
    test::drain();
    party::services().hostOptions = nullptr;
    StateFolderTest::TearDown();
  }

  // A puzzle titled `name` in the library, as "<name>.puz".
  void put(const std::string& name) {
    testing::RawPuz p;
    p.solution = "CATO.EWED";
    p.title = name;
    p.author = "Ann";
    p.clues = {"Pet", "Bovine", "Colour", "Married"};
    const auto bytes = testing::buildPuz(p);
    std::ofstream out(library / (name + ".puz"), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }

  // The page in a window `width` wide, once its header is laid out for it.
  HomePage& open(int width) {
    page = Gtk::make_managed<HomePage>(
        settings, HomePage::Options{[this](HomePageHooks& hooks) {
          hooks.refreshCatalog = [](std::shared_ptr<SourcesState>) -> Task<void> { co_return; };
          hooks.checkSources = [](FeedCheckRequest) -> Task<FeedCheckReport> {
            co_return FeedCheckReport{};
          };
          hooks.takeLaunch = []() -> Task<bool> { co_return false; };
          hooks.say = [this](const std::string& text) { said.push_back(text); };
        }});
    navigator.push(*Gtk::make_managed<BackKeys>(*page));
    window.set_default_size(width, 800);
    window.resize(width, 800);
    window.show_all();
    EXPECT_TRUE(test::waitFor(
        [&] { return page->header().laidOutFor() == width && page->compact() == (width < 900); }));
    return *page;
  }

  HeaderButton* headerButton(const std::string& name) {
    for (HeaderButton* button : page->header().buttons()) {
      if (button->get_name() == name) return button;
    }
    return nullptr;
  }

  std::filesystem::path library;
  std::shared_ptr<Settings> settings;
  Gtk::Window window;
  Navigator navigator;
  HomePage* page = nullptr;
  std::vector<std::string> said;
};

}  // namespace quillet::testing_support
