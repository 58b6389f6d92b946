// The library screen in a party, with real host and guest sessions over loopback: the
// party bar under the header, the host's catalogue in place of the library for a guest
// (whose keys do nothing), a host's play offered to the party, an invite code taken up by
// the join dialog, the header's party button, and the settings dialog opened from the
// library (a guest's assists stay the host's; a host's changes reach its guests).

#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/dialog.h>
#include <gtkmm/entry.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/switch.h>
#include <gtkmm/window.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/dialogs/settings_pages.hpp"
#include "home/page/home_page.hpp"
#include "kit/ui_kit.hpp"
#include "l10n/l10n.hpp"
#include "net/client/client_session.hpp"
#include "net/party/host_party.hpp"
#include "party/controller/party.hpp"
#include "party/invite/invite.hpp"
#include "party/screens/bar/party_bar.hpp"
#include "party/screens/bar/party_dialog.hpp"
#include "party/screens/guest/guest_library.hpp"
#include "party/screens/join/join_dialog.hpp"
#include "party/screens/start/start_dialog.hpp"
#include "settings/settings.hpp"
#include "shell/back_nav.hpp"
#include "support/home_page_support.hpp"
#include "support/host_support.hpp"
#include "support/loop_support.hpp"
#include "support/party_screens_support.hpp"
#include "support/puz_builder.hpp"
#include "support/scoped_env.hpp"
#include "support/state_folder.hpp"
#include "support/test_relay.hpp"
#include "support/text_scale.hpp"
#include "support/ui_test_util.hpp"

namespace quillet {
namespace {

using testing_support::awaitTask;
using testing_support::shownWindow;

// The host's library as its guests browse it.
class TwoRows : public HomeCatalogue {
 public:
  std::vector<CatalogRow> rows(const std::string&) const override {
    return {CatalogRow{"00000000000000aa", "Monday Mini", "Ann Lee", "5x5", "", false, {}},
            CatalogRow{"00000000000000bb", "Sunday Special", "Bo Park", "15x15", "", false, {}}};
  }
};

// The button named `name` under `root` that is on screen (a card keeps a hidden face too).
Gtk::Button* shownButton(Gtk::Widget& root, const std::string& name) {
  if (!root.get_mapped()) return nullptr;
  if (auto* button = dynamic_cast<Gtk::Button*>(&root); button && root.get_name() == name) {
    return button;
  }
  if (auto* container = dynamic_cast<Gtk::Container*>(&root)) {
    for (Gtk::Widget* child : container->get_children()) {
      if (Gtk::Button* found = shownButton(*child, name)) return found;
    }
  }
  return nullptr;
}

// The first switch under `root`.
Gtk::Switch* firstSwitch(Gtk::Widget& root) {
  if (auto* toggle = dynamic_cast<Gtk::Switch*>(&root)) return toggle;
  if (auto* container = dynamic_cast<Gtk::Container*>(&root)) {
    for (Gtk::Widget* child : container->get_children()) {
      if (Gtk::Switch* found = firstSwitch(*child)) return found;
    }
  }
  return nullptr;
}

HardwareKeyboard::KeyEvent keyDown(guint keyval, Gdk::ModifierType state = Gdk::ModifierType(0)) {
  return HardwareKeyboard::KeyEvent{HardwareKeyboard::Phase::down, keyval, state};
}

class HomePartyTest : public testing_support::HomePageInPartyTest {
 protected:
  // The page in a window `width` wide, its library listed.
  HomePage& openListed(int width) {
    open(width);
    EXPECT_TRUE(test::waitFor([&] { return page->bodyShown() == "list"; }));
    return *page;
  }
  // The bar is placed, built for the active party and laid out.
  bool barShown() {
    return test::waitFor([&] {
      PartyBar* bar = page->partyBar();
      return bar && bar->get_mapped() && !page->rebuildPending() &&
             !bar->listener().rebuildPending() && bar->get_allocated_width() > 1;
    });
  }
  std::unique_ptr<ClientSession> guestOf(HostSession& host, const std::string& name) {
    return awaitTask(ClientSession::join("127.0.0.1", host.port(), host.code, 1, name, {}));
  }
};

TEST_F(HomePartyTest, ThePartyBarComesAndGoesWithTheParty) {
  struct Case {
    int width;
    bool compact;
    int left;      // the bar's distance from the page's left edge
    int barWidth;  // its width
  };
  // Wide: centred, at most 1200 and 24 in from the sides; compact: 16 in from the sides.
  const std::vector<Case> cases = {
      {1400, false, 100, 1200}, {1000, false, 24, 952}, {700, true, 16, 668}};
  put("cat");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    openListed(c.width);
    EXPECT_EQ(page->partyBar(), nullptr);
    ASSERT_NE(headerButton("home-party-button"), nullptr);
    EXPECT_EQ(headerButton("home-party-button")->label().get_text(), "Party");

    auto controller = awaitTask(PartyController::start(page->party(), false));
    ASSERT_TRUE(controller && controller->host());
    ASSERT_TRUE(barShown());
    PartyBar& bar = *page->partyBar();
    EXPECT_EQ(bar.compact(), c.compact);
    int x = 0, y = 0;
    ASSERT_TRUE(bar.translate_coordinates(*page, 0, 0, x, y));
    EXPECT_EQ(x, c.left);
    EXPECT_EQ(bar.get_allocated_width(), c.barWidth);
    // Under the header, above the library.
    int headerX = 0, headerY = 0;
    ASSERT_TRUE(page->header().translate_coordinates(*page, 0, 0, headerX, headerY));
    EXPECT_EQ(y, headerY + page->header().get_allocated_height() + 16);
    EXPECT_EQ(page->bodyShown(), "list");
    EXPECT_EQ(headerButton("home-party-button")->label().get_text(), "Your party");

    controller->leave();
    EXPECT_TRUE(test::waitFor([&] { return page->partyBar() == nullptr; }));
    EXPECT_TRUE(test::waitFor(
        [&] { return headerButton("home-party-button")->label().get_text() == "Party"; }));
    while (navigator.canPop()) navigator.pop();
    test::drain();
  }
}

TEST_F(HomePartyTest, AGuestSeesTheHostsLibraryAndItsKeysDoNothing) {
  put("cat");
  put("dog");
  settings->suggestion = "cat";
  openListed(1200);
  ASSERT_NE(headerButton("home-add-puzzles-button"), nullptr);
  const std::size_t depth = navigator.depth();

  TwoRows catalogue;
  testing_support::TestHost host({.requireCode = true});
  host.homePage = &catalogue;
  awaitTask(host.start());
  auto controller = PartyController::joined(guestOf(host, "Bob"), page->party());
  ASSERT_TRUE(test::waitFor([&] {
    return page->guestLibrary() != nullptr && page->bodyShown() == "guest" &&
           page->header().countText() == "The host's library · 2 puzzles";
  }));
  EXPECT_TRUE(barShown());
  EXPECT_EQ(headerButton("home-add-puzzles-button"), nullptr);
  EXPECT_FALSE(page->header().progressShown());

  // Up, Down, Ctrl+Enter (play), Ctrl+P (print) and Ctrl+F all pass.
  for (const auto& key :
       {keyDown(GDK_KEY_Down), keyDown(GDK_KEY_Up), keyDown(GDK_KEY_Return, Gdk::CONTROL_MASK),
        keyDown(GDK_KEY_p, Gdk::CONTROL_MASK), keyDown(GDK_KEY_f, Gdk::CONTROL_MASK)}) {
    EXPECT_FALSE(page->onKey(key)) << key.keyval;
  }
  test::drain();
  EXPECT_EQ(settings->suggestion, "cat");
  EXPECT_EQ(navigator.depth(), depth);
  // Played from elsewhere (a row, the card), a guest's play opens nothing either.
  page->play(std::nullopt);
  test::drain();
  EXPECT_EQ(navigator.depth(), depth);

  // The party ends: the library is back, with its keys.
  host.close();
  ASSERT_TRUE(test::waitFor([&] {
    return party::activeParty().value() == nullptr && page->guestLibrary() == nullptr &&
           page->bodyShown() == "list" && page->partyBar() == nullptr;
  }));
  EXPECT_TRUE(page->onKey(keyDown(GDK_KEY_Down)));
  EXPECT_EQ(settings->suggestion, "dog");
}

// The floating support button covers no Suggest button of the host's library: scrolled to
// its end, the list leaves the button's corner free, narrow and wide, at 1x and 2x text.
TEST_F(HomePartyTest, TheFloatingButtonLeavesTheLastRowsSuggestButtonFree) {
  put("cat");
  settings->floatingSupportButton = true;
  TwoRows catalogue;
  testing_support::TestHost host({.requireCode = true});
  host.homePage = &catalogue;
  awaitTask(host.start());
  for (double factor : {1.0, 2.0}) {
    for (int width : {400, 1400}) {
      SCOPED_TRACE(std::to_string(factor) + " " + std::to_string(width));
      test::TextScale scale(factor);
      window.resize(width, 800);
      openListed(width);
      auto controller = PartyController::joined(guestOf(host, "Bob"), page->party());
      ASSERT_TRUE(test::waitFor([&] {
        return page->guestLibrary() != nullptr && page->bodyShown() == "guest" &&
               page->get_allocated_width() == width;
      }));
      // The library settles first: it builds again once the community stars are asked.
      ASSERT_TRUE(test::waitForFrame(window));
      test::drain();
      ASSERT_TRUE(test::waitForFrame(window));
      Gtk::Widget* floating = page->floatingButton();
      ASSERT_NE(floating, nullptr);
      // The last Suggest button of the rows, and the scrolled window around it.
      Gtk::Button* last = nullptr;
      ASSERT_TRUE(test::waitFor([&] {
        last = nullptr;
        std::function<void(Gtk::Widget&)> walk = [&](Gtk::Widget& w) {
          if (!w.get_mapped()) return;
          if (auto* b = dynamic_cast<Gtk::Button*>(&w);
              b && w.get_name().rfind("guest-row-suggest-", 0) == 0) {
            int x = 0, y = 0, lastY = -1;
            w.translate_coordinates(window, 0, 0, x, y);
            if (last) last->translate_coordinates(window, 0, 0, x, lastY);
            if (!last || y > lastY) last = b;
          }
          if (auto* c = dynamic_cast<Gtk::Container*>(&w)) {
            for (Gtk::Widget* child : c->get_children()) walk(*child);
          }
        };
        walk(*page);
        return last != nullptr && floating->get_mapped();
      }));
      // Every scrolled window around it scrolled to its end, as far as a user can.
      // (The lazy list grows as it builds its rows: again until nothing moves.)
      ASSERT_TRUE(test::waitFor([&] {
        bool atEnd = true;
        for (Gtk::Widget* up = last->get_parent(); up; up = up->get_parent()) {
          if (auto* scroller = dynamic_cast<Gtk::ScrolledWindow*>(up)) {
            auto adjustment = scroller->get_vadjustment();
            const double end = adjustment->get_upper() - adjustment->get_page_size();
            if (adjustment->get_value() != end) {
              adjustment->set_value(end);
              atEnd = false;
            }
          }
        }
        return atEnd;
      }));
      ASSERT_TRUE(test::waitForFrame(window));
      ASSERT_TRUE(test::waitForFrame(window));
      int bx = 0, by = 0, fx = 0, fy = 0;
      ASSERT_TRUE(last->translate_coordinates(window, 0, 0, bx, by));
      ASSERT_TRUE(floating->translate_coordinates(window, 0, 0, fx, fy));
      const Gdk::Rectangle button(bx, by, last->get_allocated_width(),
                                  last->get_allocated_height());
      const Gdk::Rectangle heart(fx, fy, floating->get_allocated_width(),
                                 floating->get_allocated_height());
      const bool overlap = button.intersects(heart);

      EXPECT_FALSE(overlap) << bx << "," << by << " " << button.get_width() << "x"
                            << button.get_height() << " under " << fx << "," << fy << " "
                            << heart.get_width() << "x" << heart.get_height();
      controller->leave();
      ASSERT_TRUE(test::waitFor([&] { return page->guestLibrary() == nullptr; }));
      while (navigator.canPop()) navigator.pop();
      test::drain();
    }
  }
}

TEST_F(HomePartyTest, AHostsPlayOffersThePuzzleToTheParty) {
  put("cat");
  settings->suggestion = "cat";
  openListed(1200);
  auto controller = awaitTask(PartyController::start(page->party(), false));
  ASSERT_TRUE(controller && controller->host());
  HostParty& host = *controller->host();
  auto bob = guestOf(host, "Bob");
  ASSERT_TRUE(bob);
  ASSERT_TRUE(barShown());
  Gtk::Button* play = shownButton(*page, "card-play");
  ASSERT_NE(play, nullptr);
  ButtonLabel* label = nullptr;
  std::function<void(Gtk::Widget&)> find = [&](Gtk::Widget& w) {
    if (auto* found = dynamic_cast<ButtonLabel*>(&w)) label = found;
    if (auto* c = dynamic_cast<Gtk::Container*>(&w)) {
      for (Gtk::Widget* child : c->get_children()) find(*child);
    }
  };
  find(*play);
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text(), "Play for the party");
  EXPECT_EQ(play->get_tooltip_text(), "Everyone in the party solves it (Ctrl+Enter)");

  // Ctrl+Enter plays the suggestion: the guest is offered it and the host's screen opens.
  const std::size_t depth = navigator.depth();
  EXPECT_TRUE(page->onKey(keyDown(GDK_KEY_Return, Gdk::CONTROL_MASK)));
  ASSERT_TRUE(test::waitFor([&] {
    return bob->party && bob->party->phase == PartyPhase::puzzle && bob->party->puzzle &&
           bob->party->puzzle->title == "cat";
  }));
  EXPECT_EQ(host.party.phase, PartyPhase::puzzle);
  EXPECT_TRUE(test::waitFor([&] { return navigator.depth() == depth + 1; }));
  bob->close();
}

TEST_F(HomePartyTest, AnInviteCodeJoinsThroughTheJoinDialogOnceTheLibraryIsOnTop) {
  testing_support::TestRelay relay;
  testing_support::ScopedEnv env("QUILLET_RELAY", relay.url());
  HostSession host("Hostess", 1, testing_support::gridBytes(), "Online", true,
                   testing_support::quietHostOptions(true, false));
  awaitTask(host.start());
  ASSERT_EQ(host.code.size(), 6u);
  put("cat");
  openListed(1200);

  // With a page over the library the code waits.
  navigator.push(*Gtk::make_managed<Gtk::Label>("over"));
  invite::pendingJoin().set(host.code);
  test::drain();
  EXPECT_EQ(shownWindow<JoinDialog>(), nullptr);
  EXPECT_EQ(invite::pendingJoin().value(), host.code);
  navigator.pop();
  test::drain();

  // On top, a code is taken at once: the dialog joins with it and the guest is in.
  invite::pendingJoin().set(std::nullopt);
  invite::pendingJoin().set(host.code);
  EXPECT_EQ(invite::pendingJoin().value(), std::nullopt);
  JoinDialog* dialog = shownWindow<JoinDialog>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(std::string(dialog->codeField().get_text()), host.code);
  ASSERT_TRUE(test::waitFor([&] {
    auto active = party::activeParty().value();
    return active && active->client() && page->guestLibrary() != nullptr;
  }));
  EXPECT_TRUE(test::waitFor([&] { return host.players().size() == 2; }));
  host.close();
}

TEST_F(HomePartyTest, ThePartyButtonOpensThePartyChoiceOrThePartyDialog) {
  put("cat");
  openListed(1200);
  HeaderButton* button = headerButton("home-party-button");
  ASSERT_NE(button, nullptr);
  button->clicked();
  ASSERT_TRUE(test::waitFor([] { return shownWindow<StartPartyDialog>() != nullptr; }));
  shownWindow<StartPartyDialog>()->response(Gtk::RESPONSE_CANCEL);
  ASSERT_TRUE(test::waitFor([] { return shownWindow<StartPartyDialog>() == nullptr; }));
  EXPECT_EQ(party::activeParty().value(), nullptr);

  auto controller = awaitTask(PartyController::start(page->party(), false));
  ASSERT_TRUE(barShown());
  headerButton("home-party-button")->clicked();
  ASSERT_TRUE(test::waitFor([] { return shownWindow<PartyDialog>() != nullptr; }));
  EXPECT_EQ(shownWindow<PartyDialog>()->controller(), controller);
}

// The header after a party was hosted through the party screens and left again, and the
// window shown again with everything in it: each button shows one icon (and, in a wide
// window with room, its label), all of them within the window.
TEST_F(HomePartyTest, AfterThePartyScreensTheHeaderShowsEachButtonOnce) {
  put("cat");
  settings->statsOn = true;
  // The images and labels on screen under `root`.
  std::function<void(Gtk::Widget&, int&, int&)> count = [&](Gtk::Widget& w, int& images,
                                                            int& labels) {
    if (!w.get_mapped()) return;
    if (dynamic_cast<Gtk::Image*>(&w)) ++images;
    if (dynamic_cast<Gtk::Label*>(&w)) ++labels;
    if (auto* c = dynamic_cast<Gtk::Container*>(&w)) {
      for (Gtk::Widget* child : c->get_children()) count(*child, images, labels);
    }
  };
  for (int width : {400, 1400}) {
    SCOPED_TRACE(width);
    openListed(width);
    headerButton("home-party-button")->clicked();
    StartPartyDialog* start = nullptr;
    ASSERT_TRUE(
        test::waitFor([&] { return (start = shownWindow<StartPartyDialog>()) != nullptr; }));
    start->choices().createRow().activateRow();
    CreatePartyDialog* create = nullptr;
    ASSERT_TRUE(
        test::waitFor([&] { return (create = shownWindow<CreatePartyDialog>()) != nullptr; }));
    create->chooseOnline(false);
    create->response(Gtk::RESPONSE_OK);
    PartyDialog* started = nullptr;
    ASSERT_TRUE(test::waitFor([&] { return (started = shownWindow<PartyDialog>()) != nullptr; }));
    started->response(Gtk::RESPONSE_CLOSE);
    ASSERT_TRUE(test::waitFor([] { return shownWindow<Gtk::Dialog>() == nullptr; }));
    ASSERT_TRUE(barShown());
    auto* leave = test::named<Gtk::Button>(*page->partyBar(), "party-bar-leave");
    ASSERT_NE(leave, nullptr);
    leave->clicked();
    ASSERT_TRUE(test::waitFor([&] {
      HeaderButton* party = headerButton("home-party-button");
      return page->partyBar() == nullptr && party && party->label().get_text() == "Party" &&
             !page->rebuildPending();
    }));
    // The window shown again with all it holds, as a screen over the library does when
    // it hands the window back.
    window.show_all();
    test::drain();

    const HomeHeader& header = page->header();
    ASSERT_EQ(header.buttons().size(), 5u);  // party, TV, add puzzles, stats, settings
    for (HeaderButton* button : header.buttons()) {
      SCOPED_TRACE(button->get_name());
      ASSERT_TRUE(button->get_mapped());
      int images = 0, labels = 0;
      count(*button, images, labels);
      EXPECT_EQ(images, 1);
      EXPECT_EQ(labels, header.iconOnly() ? 0 : 1);
      int x = 0, y = 0;
      ASSERT_TRUE(button->translate_coordinates(*page, 0, 0, x, y));
      EXPECT_LE(x + button->get_allocated_width(), width);
    }
    EXPECT_EQ(header.iconOnly(), width < 900);
    while (navigator.canPop()) navigator.pop();
    test::drain();
  }
}

// Streamer mode switched on in the settings dialog over the library: the party bar behind
// it hides the party's name and its code at once, not at its next rebuild.
TEST_F(HomePartyTest, StreamerModeHidesTheBarsNameAndCodeAtOnce) {
  put("cat");
  settings->teamName = "Night Owls";
  settings->streamerMode = false;
  openListed(1400);
  auto controller = awaitTask(PartyController::start(page->party(), false));
  ASSERT_TRUE(controller && controller->host());
  const std::string code = controller->host()->code;
  ASSERT_FALSE(code.empty());
  ASSERT_TRUE(barShown());
  auto barText = [&](const char* name) {
    auto* label = test::named<Gtk::Label>(*page->partyBar(), name);
    return label ? std::string(label->get_text()) : std::string("(none)");
  };
  ASSERT_EQ(barText("party-bar-title"), "Night Owls");
  ASSERT_NE(barText("party-bar-status").find(code), std::string::npos);

  page->showSettings(SettingsGroup::party);
  Gtk::Widget* row = nullptr;
  ASSERT_TRUE(test::waitFor([&] {
    SettingsDialog* dialog = openSettingsDialog();
    row = dialog && dialog->get_mapped() ? test::named<Gtk::Widget>(*dialog, "streamer-mode")
                                         : nullptr;
    return row != nullptr;
  }));
  Gtk::Switch* toggle = firstSwitch(*row);
  ASSERT_NE(toggle, nullptr);
  toggle->set_active(true);
  // From the moment the setting is on, no frame shows the name or the code.
  ASSERT_TRUE(test::waitFor([&] { return settings->streamerMode; }));
  EXPECT_EQ(barText("party-bar-title"), "NO");
  EXPECT_EQ(barText("party-bar-status").find(code), std::string::npos);
  test::drain();
  EXPECT_EQ(barText("party-bar-title"), "NO");
  EXPECT_EQ(barText("party-bar-status").find(code), std::string::npos);
}

// The settings dialog opened from the library: a guest's assists are the host's, shown and
// not changed; a host's changes of assists and of its name reach the party's guests.
TEST_F(HomePartyTest, SettingsFromTheLibraryKeepAGuestsAssistsAndTellAHostsParty) {
  put("cat");
  settings->assistsEnabled = true;
  auto assistPane = [] {
    SettingsDialog* dialog = openSettingsDialog();
    return dialog && dialog->get_mapped()
               ? test::named<Gtk::Widget>(*dialog, "settings-pane-assist")
               : nullptr;
  };
  auto closeSettings = [] {
    if (SettingsDialog* dialog = openSettingsDialog()) dialog->response(Gtk::RESPONSE_DELETE_EVENT);
    return test::waitFor([] { return openSettingsDialog() == nullptr; });
  };

  {
    SCOPED_TRACE("guest");
    openListed(1400);
    TwoRows catalogue;
    testing_support::TestHost host({.requireCode = true});
    host.homePage = &catalogue;
    awaitTask(host.start());
    AssistRules rules;
    rules.checking = CheckMode::grid;
    host.setAssists(true, rules);
    auto controller = PartyController::joined(guestOf(host, "Bob"), page->party());
    ASSERT_TRUE(test::waitFor([&] {
      return page->guest() && controller->session() && controller->session()->assistsOn;
    }));
    page->showSettings(SettingsGroup::assist);
    Gtk::Widget* pane = nullptr;
    ASSERT_TRUE(test::waitFor([&] { return (pane = assistPane()) != nullptr; }));
    // The host's rules, to read; no switch of this device's own.
    EXPECT_EQ(test::named<Gtk::Widget>(*pane, "assist-switch"), nullptr);
    EXPECT_NE(test::named<Gtk::Widget>(*pane, "assist-settings"), nullptr);
    EXPECT_TRUE(settings->assistsEnabled);
    ASSERT_TRUE(closeSettings());
    host.close();
    ASSERT_TRUE(test::waitFor([&] { return party::activeParty().value() == nullptr; }));
    while (navigator.canPop()) navigator.pop();
    test::drain();
  }

  SCOPED_TRACE("host");
  openListed(1400);
  auto controller = awaitTask(PartyController::start(page->party(), false));
  ASSERT_TRUE(controller && controller->host());
  auto bob = guestOf(*controller->host(), "Bob");
  ASSERT_TRUE(bob);
  ASSERT_TRUE(test::waitFor([&] { return bob->assistsOn && bob->hostName() == "Ada"; }));
  page->showSettings(SettingsGroup::assist);
  Gtk::Widget* pane = nullptr;
  ASSERT_TRUE(test::waitFor([&] { return (pane = assistPane()) != nullptr; }));
  Gtk::Widget* row = test::named<Gtk::Widget>(*pane, "assist-switch");
  ASSERT_NE(row, nullptr);
  Gtk::Switch* toggle = firstSwitch(*row);
  ASSERT_NE(toggle, nullptr);
  toggle->set_active(false);
  ASSERT_TRUE(test::waitFor([&] { return !settings->assistsEnabled; }));
  EXPECT_TRUE(test::waitFor([&] { return !bob->assistsOn; }));

  SettingsDialog& dialog = *openSettingsDialog();
  dialog.tapGroup(SettingsGroup::you);
  Gtk::Entry* name = nullptr;
  ASSERT_TRUE(test::waitFor(
      [&] { return (name = test::named<Gtk::Entry>(dialog, "settings-name")) != nullptr; }));
  name->set_text("Grace");
  EXPECT_EQ(settings->playerName, "Grace");
  EXPECT_TRUE(test::waitFor([&] { return bob->hostName() == "Grace"; }));
  EXPECT_TRUE(closeSettings());
  bob->close();
}

}  // namespace
}  // namespace quillet
