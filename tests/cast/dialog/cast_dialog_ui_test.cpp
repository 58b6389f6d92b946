#include "cast/dialog/cast_dialog.hpp"

#include <gtest/gtest.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/togglebutton.h>
#include <gtkmm/window.h>

#include <cairomm/context.h>
#include <cairomm/surface.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cast/caster/cast_keys.hpp"
#include "cast/channel/cast_connection.hpp"
#include "cast/dialog/cast_dialog_rules.hpp"
#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"
#include "platform/json.hpp"
#include "platform/json_in.hpp"
#include "platform/user_message.hpp"
#include "support/cast_receiver.hpp"
#include "support/ui_test_util.hpp"
#include "theme/theme.hpp"
#include "theme/ui_theme.hpp"

namespace quillet {
namespace {

using testing_support::FakeCastReceiver;

// The party host as the dialog reaches it: every claim is kept and answered as the test
// says; a ticket is given or refused.
class FakeHost : public TvPartyHost {
 public:
  std::vector<std::string> claims;
  // None: the TV was added. A text: the relay's answer. `claimThrows`: a raised message.
  std::optional<std::string> claimAnswer;
  std::optional<std::string> claimThrows;
  std::optional<TvTicket> ticket;
  int tickets = 0;

  Task<std::optional<std::string>> claimTv(std::string code) override {
    claims.push_back(code);
    if (claimThrows) throw UserMessage(*claimThrows);
    co_return claimAnswer;
  }
  Task<TvTicket> tvTicket() override {
    ++tickets;
    if (!ticket) throw UserMessage("Could not reach the QUILLET server.");
    co_return *ticket;
  }
};

class FakeSearch : public CastSearch {
 public:
  void askAgain() override {}
  void stop() override {}
};

// Fire TVs as a search would find them; launching gives a code or fails as the test says.
class FakeFireTvs : public FireTvSource {
 public:
  std::vector<FireTv> found;
  std::optional<FireTvProblem> failWith;
  std::string code = "ABCDEFGHJK";
  std::vector<std::string> launched;
  int starts = 0;
  bool disposed = false;

  std::vector<FireTv> tvs() const override { return found; }
  void start() override { ++starts; }
  Task<std::string> launch(FireTv tv, std::optional<std::string>) override {
    launched.push_back(tv.id);
    if (failWith) throw FireTvLaunchFailed(*failWith);
    co_return code;
  }
  void dispose() override { disposed = true; }
};

// A caster whose search reports what the test gives it, and whose connections are real
// Cast connections to receivers on loopback.
struct CasterRig {
  std::function<void(std::vector<CastDevice>)> report;
  int searches = 0;
  std::unique_ptr<Caster> caster;

  CasterRig() {
    Caster::Services s;
    s.discover =
        [this](
            std::function<void(std::vector<CastDevice>)> r) -> Task<std::shared_ptr<CastSearch>> {
      ++searches;
      report = std::move(r);
      co_return std::make_shared<FakeSearch>();
    };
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
    s.codeWait = std::chrono::seconds(20);
    s.keys = std::make_shared<CastKeys>(std::nullopt);
    caster = Caster::create(std::move(s));
  }
};

std::string labelsUnder(Gtk::Widget& root) {
  std::string all;
  if (auto* label = dynamic_cast<Gtk::Label*>(&root)) {
    if (label->get_visible()) all += std::string(label->get_text()) + "\n";
  }
  if (auto* c = dynamic_cast<Gtk::Container*>(&root)) {
    for (Gtk::Widget* child : c->get_children()) all += labelsUnder(*child);
  }
  return all;
}

std::string textOf(Gtk::Widget& root, const std::string& name) {
  Gtk::Widget* w = test::named<Gtk::Widget>(root, name);
  return w ? labelsUnder(*w) : std::string("(none)");
}

Gtk::Window* toplevelNamed(const std::string& name) {
  for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
    if (w->get_name() == name && w->get_visible()) return w;
  }
  return nullptr;
}

class CastDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    L10n::setCurrent(L10n::resolve("en_US"));
    parent.set_default_size(480, 860);
    parent.show();
    ASSERT_TRUE(test::waitForFrame(parent));
  }
  void TearDown() override { test::drain(); }

  CastDialog::Inputs inputs(bool host = true) {
    CastDialog::Inputs in;
    in.caster = rig.caster.get();
    if (host) {
      in.claim = cast_dialog::claimThrough(party);
      in.tvTicket = cast_dialog::ticketThrough(party);
    }
    return in;
  }
  // Lets the dialog's pending work and rebuild run.
  static bool settled(CastDialog& d) {
    return test::waitFor([&] { return !d.busy() && !d.rebuildPending(); });
  }

  Gtk::Window parent;
  CasterRig rig;
  std::shared_ptr<FakeHost> party = std::make_shared<FakeHost>();
};

TEST_F(CastDialogTest, TypedCodesAreShownInTwoGroupsAndClaimedWhole) {
  const AppLocalizations& m = L10n::current();
  struct Case {
    const char* typed;
    const char* shown;
    std::optional<std::string> answer;  // the host's claim answer
    std::optional<std::string> raised;  // or a message it raises
    std::vector<std::string> claims;
    std::optional<std::string> error;
    int claimed;
  };
  const std::vector<Case> cases = {
      {"k7pm2-xqrht", "K7PM2 XQRHT", std::nullopt, std::nullopt, {"K7PM2XQRHT"}, std::nullopt, 1},
      {"https://quillet.app/tv/claim/k7pm2xqrht",
       "K7PM2 XQRHT",
       std::nullopt,
       std::nullopt,
       {"K7PM2XQRHT"},
       std::nullopt,
       1},
      {"k7pm2xqrh", "K7PM2 XQRH", std::nullopt, std::nullopt, {}, m.tvCodeInvalid(), 0},
      {"K7PM2XQRHT",
       "K7PM2 XQRHT",
       std::string("No TV is showing code K7PM2XQRHT."),
       std::nullopt,
       {"K7PM2XQRHT"},
       m.castClaimNoTv(),
       0},
      // The user declined on the way: nothing is shown and nothing counts.
      {"K7PM2XQRHT", "K7PM2 XQRHT", std::string(), std::nullopt, {"K7PM2XQRHT"}, std::nullopt, 0},
      {"K7PM2XQRHT",
       "K7PM2 XQRHT",
       std::nullopt,
       std::string("The room is closed."),
       {"K7PM2XQRHT"},
       std::string("The room is closed."),
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    party->claims.clear();
    party->claimAnswer = c.answer;
    party->claimThrows = c.raised;
    CastDialog dialog(parent, inputs());
    dialog.show();
    ASSERT_TRUE(test::waitForFrame(dialog));
    auto* field = test::named<Gtk::Entry>(dialog, "tv-code");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(std::string(field->get_placeholder_text()), "K7PM2 XQRHT");
    field->set_text(c.typed);
    EXPECT_EQ(std::string(field->get_text()), c.shown);
    // Enter does what Connect does.
    field->activate();
    ASSERT_TRUE(settled(dialog));
    EXPECT_EQ(party->claims, c.claims);
    EXPECT_EQ(dialog.claimError(), c.error);
    EXPECT_EQ(dialog.claimed(), c.claimed);
    if (c.error) {
      EXPECT_EQ(textOf(dialog, "tv-claim-error"), *c.error + "\n");
      // Typing takes the message away.
      field->set_text("K7P");
      ASSERT_TRUE(settled(dialog));
      EXPECT_EQ(test::named<Gtk::Widget>(dialog, "tv-claim-error"), nullptr);
    }
    if (c.claimed) {
      EXPECT_EQ(textOf(dialog, "tv-connected"), "A TV is showing this puzzle.\n");
      EXPECT_EQ(std::string(dialog.closeButton().get_label()), m.commonDone());
      EXPECT_EQ(test::named<Gtk::Entry>(dialog, "tv-code"), nullptr);
    } else {
      EXPECT_EQ(std::string(dialog.closeButton().get_label()), m.commonCancel());
    }
  }
}

// The relay answers in English; a German dialog shows its own advice for a code no TV shows,
// in either of the relay's wordings, and the host's own server messages in German.
TEST_F(CastDialogTest, ARelaysRefusalShowsInTheDialogsLanguage) {
  const Locale before = L10n::currentLocale();
  L10n::setCurrent(L10n::resolve("de"));
  const auto de = lookupAppLocalizations("de");
  const auto en = lookupAppLocalizations("en_US");
  const std::pair<std::string, std::string> cases[] = {
      {"No TV shows that code.", de->castClaimNoTv()},
      {"No TV is showing code K7PM2XQRHT.", de->castClaimNoTv()},
      {en->netServerNoAnswer(), de->netServerNoAnswer()},
      {"The room is closed.", "The room is closed."},
  };
  for (const auto& [answer, shown] : cases) {
    SCOPED_TRACE(answer);
    party->claims.clear();
    party->claimAnswer = answer;
    CastDialog dialog(parent, inputs());
    dialog.show();
    ASSERT_TRUE(test::waitForFrame(dialog));
    auto* field = test::named<Gtk::Entry>(dialog, "tv-code");
    ASSERT_NE(field, nullptr);
    field->set_text("K7PM2XQRHT");
    field->activate();
    ASSERT_TRUE(settled(dialog));
    EXPECT_EQ(textOf(dialog, "tv-claim-error"), shown + "\n");
  }
  L10n::setCurrent(before);
}

// Typed key by key, as a user types: each key goes in at the caret and the caret moves to
// where the insert says (as GTK's entry does for a key or a paste), which the field keeps at
// the end of the code even when the formatting adds the space.
TEST_F(CastDialogTest, CodesTypedKeyByKeyKeepTheirOrder) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"k7pm2xqrht", "K7PM2 XQRHT"},
      {"k7pm2-xqrht", "K7PM2 XQRHT"},
      {"k7pm2xqrhtzz", "K7PM2 XQRHT"},
      {"k7pm2x", "K7PM2 X"},
  };
  for (const auto& [typed, shown] : cases) {
    SCOPED_TRACE(typed);
    CastDialog dialog(parent, inputs());
    dialog.show();
    ASSERT_TRUE(test::waitForFrame(dialog));
    Gtk::Entry& field = dialog.codeField();
    // Opening leaves the field without the focus, so that its sample code shows.
    EXPECT_FALSE(field.is_focus());
    field.grab_focus();
    for (char c : typed) {
      int at = field.get_position();
      field.insert_text(std::string(1, c), 1, at);
      field.set_position(at);
    }
    EXPECT_EQ(std::string(field.get_text()), shown);
    EXPECT_EQ(field.get_position(), field.get_text_length());
  }
}

TEST_F(CastDialogTest, AGuestOnlyReadsWhoMayAddATv) {
  CastDialog dialog(parent, inputs(false));
  dialog.show();
  ASSERT_TRUE(test::waitForFrame(dialog));
  EXPECT_EQ(textOf(dialog, "tv-host-only"), L10n::current().homeTvHostOnly() + "\n");
  EXPECT_EQ(test::named<Gtk::Entry>(dialog, "tv-code"), nullptr);
  EXPECT_EQ(test::named<Gtk::Widget>(dialog, "tv-looking"), nullptr);
  EXPECT_EQ(dialog.searchAgainButton(), nullptr);
  EXPECT_EQ(std::string(dialog.closeButton().get_label()), "Cancel");
  EXPECT_EQ(rig.searches, 0);
}

TEST_F(CastDialogTest, TvsShowingThePartyAreListedAndLeaveTheCount) {
  std::vector<std::string> ids = {"tv-a", "tv-b"};
  std::vector<std::string> removed;
  sigc::signal<void()> changes;
  std::vector<std::string> views;
  CastDialog::Inputs in = inputs();
  in.showing = 2;
  in.forParty = true;
  in.tvs = [&] { return ids; };
  in.removeTv = [&](Gtk::Window&, const std::string& id) { removed.push_back(id); };
  in.changes = &changes;
  in.onView = [&](const std::string& v) { views.push_back(v); };
  CastDialog dialog(parent, in);
  dialog.show();
  ASSERT_TRUE(test::waitForFrame(dialog));
  EXPECT_EQ(textOf(dialog, "tv-connected"), "2 TVs are showing the party.\n");
  EXPECT_NE(textOf(dialog, "tv-row-tv-a").find("TV 1\n"), std::string::npos);
  EXPECT_NE(textOf(dialog, "tv-row-tv-b").find("TV 2\n"), std::string::npos);
  EXPECT_NE(textOf(dialog, "tv-row-tv-b").find("Mirror\n"), std::string::npos);
  EXPECT_EQ(std::string(dialog.closeButton().get_label()), "Done");
  // The view picker stands under "Add another TV".
  auto* another = test::named<Gtk::Widget>(dialog, "tv-add-another");
  auto* party = test::named<Gtk::Widget>(dialog, "tv-view-party");
  ASSERT_NE(another, nullptr);
  ASSERT_NE(party, nullptr);
  int ax = 0, ay = 0, px = 0, py = 0;
  ASSERT_TRUE(another->translate_coordinates(dialog, 0, 0, ax, ay));
  ASSERT_TRUE(party->translate_coordinates(dialog, 0, 0, px, py));
  EXPECT_GT(py, ay);

  dynamic_cast<Gtk::Button*>(test::named<Gtk::Widget>(dialog, "tv-remove-tv-b"))->clicked();
  EXPECT_EQ(removed, std::vector<std::string>{"tv-b"});
  ids = {"tv-a"};
  changes.emit();
  ASSERT_TRUE(settled(dialog));
  EXPECT_EQ(dialog.claimed(), 1);
  EXPECT_EQ(textOf(dialog, "tv-connected"), "A TV is showing the party.\n");
  EXPECT_NE(textOf(dialog, "tv-row-tv-a").find("TV\n"), std::string::npos);
  // Choosing the party view names it on the rows; the answers switch goes.
  dynamic_cast<Gtk::ToggleButton*>(test::named<Gtk::Widget>(dialog, "tv-view-party"))
      ->set_active(true);
  ASSERT_TRUE(settled(dialog));
  EXPECT_EQ(views, std::vector<std::string>{"party"});
  EXPECT_NE(textOf(dialog, "tv-row-tv-a").find("Party\n"), std::string::npos);
  EXPECT_EQ(test::named<Gtk::Widget>(dialog, "tv-answers"), nullptr);
  ids.clear();
  changes.emit();
  ASSERT_TRUE(settled(dialog));
  EXPECT_EQ(dialog.claimed(), 0);
  EXPECT_NE(test::named<Gtk::Entry>(dialog, "tv-code"), nullptr);
  EXPECT_EQ(std::string(dialog.closeButton().get_label()), "Cancel");
}

TEST_F(CastDialogTest, StreamerModeMasksTheCode) {
  CastDialog::Inputs in = inputs();
  in.streamerMode = true;
  CastDialog dialog(parent, in);
  dialog.show();
  ASSERT_TRUE(test::waitForFrame(dialog));
  Gtk::Entry& field = dialog.codeField();
  EXPECT_EQ(std::string(field.get_placeholder_text()), "");
  field.set_text("k7pm2x");
  EXPECT_EQ(std::string(field.get_text()), "K7PM2 X");
  // What the field draws: one mark per character.
  EXPECT_EQ(std::string(field.get_layout()->get_text()), "•••••••");
}

TEST_F(CastDialogTest, TheDeviceCardFollowsTheSearch) {
  CastDialog dialog(parent, inputs());
  // Searching: the card says so and Search again waits.
  ASSERT_TRUE(rig.caster->searching());
  EXPECT_NE(test::named<Gtk::Widget>(dialog, "tv-looking"), nullptr);
  EXPECT_FALSE(dialog.searchAgainButton()->get_sensitive());
  dialog.show();
  ASSERT_TRUE(test::waitForFrame(dialog));

  ASSERT_TRUE(test::waitFor([&] {
    return !rig.caster->searching() && !dialog.rebuildPending() &&
           test::named<Gtk::Widget>(dialog, "tv-none-found");
  }));
  EXPECT_TRUE(dialog.searchAgainButton()->get_sensitive());
  EXPECT_EQ(textOf(dialog, "tv-none-found"),
            "No Chromecasts found\n" + L10n::current().castNoneFoundLine() + "\n");
  // A device that answers later is listed.
  rig.report({CastDevice{"tv1", "192.168.1.20", 8009, "Chromecast Ultra", "Den TV", "", true}});
  ASSERT_TRUE(settled(dialog));
  EXPECT_EQ(textOf(dialog, "tv-cast-tv1"), "Den TV\nChromecast Ultra\n");
  dialog.response(Gtk::RESPONSE_CLOSE);
  EXPECT_FALSE(rig.caster->searching());
}

// A Chromecast on loopback: with a ticket the TV joins the room by itself; without one its
// screen code is claimed.
TEST_F(CastDialogTest, AChromecastJoinsWithATicketOrByItsCode) {
  for (const bool withTicket : {true, false}) {
    SCOPED_TRACE(withTicket ? "ticket" : "code");
    FakeCastReceiver receiver;
    party->claims.clear();
    party->claimAnswer.reset();
    party->ticket = withTicket ? std::optional<TvTicket>(TvTicket{"K7PM2X", std::string(24, 'a')})
                               : std::nullopt;
    CastDialog dialog(parent, inputs());
    dialog.show();
    ASSERT_TRUE(test::waitForFrame(dialog));
    // A device of its own for each receiver: a receiver whose key differs from the one
    // remembered for its device gets neither ticket nor claim.
    const std::string id = withTicket ? "tv1" : "tv2";
    rig.report({CastDevice{id, "127.0.0.1", receiver.port(), "", "Den TV", "", true}});
    ASSERT_TRUE(settled(dialog));
    auto* row = test::named<ListRow>(dialog, "tv-cast-" + id);
    ASSERT_NE(row, nullptr);
    // The target has no model: its address stands under its name.
    EXPECT_EQ(textOf(dialog, "tv-cast-" + id), "Den TV\n127.0.0.1\n");
    row->activateRow();
    ASSERT_TRUE(test::waitFor([&] { return dialog.claimed() == 1 && !dialog.busy(); }, 60000))
        << dialog.error().value_or("(no error)") << " claims " << party->claims.size()
        << " tickets " << party->tickets << " received " << receiver.received().size();
    ASSERT_TRUE(settled(dialog));
    EXPECT_EQ(dialog.error(), std::nullopt);
    EXPECT_EQ(textOf(dialog, "tv-connected"), "A TV is showing this puzzle.\n");
    EXPECT_EQ(std::string(dialog.closeButton().get_label()), "Done");
    if (withTicket) {
      ASSERT_TRUE(test::waitFor([&] { return receiver.of(cast::appNamespace, "join").size() == 1; },
                                20000));
      std::optional<JsonDocument> join =
          JsonDocument::parse(receiver.of(cast::appNamespace, "join").front().payload, 4096);
      ASSERT_TRUE(join);
      EXPECT_EQ(join->root()["room"].str(), "K7PM2X");
      EXPECT_EQ(join->root()["ticket"].str(), std::string(24, 'a'));
      EXPECT_TRUE(party->claims.empty());
      // The TV then shows a fresh code for that join: it did not get into the room.
      Json report = {
          {"t", "screen"}, {"id", std::string(join->root()["id"].str())}, {"code", "ABCDEFGHJK"}};
      receiver.sendMessage("transport-7", cast::appNamespace, report.dump());
      ASSERT_TRUE(
          test::waitFor([&] { return dialog.claimed() == 0 && !dialog.rebuildPending(); }, 20000));
      EXPECT_EQ(dialog.error(), L10n::current().tvCouldNotAdd());
      EXPECT_EQ(textOf(dialog, "tv-error"), L10n::current().tvCouldNotAdd() + "\n");
      EXPECT_NE(test::named<Gtk::Entry>(dialog, "tv-code"), nullptr);
    } else {
      EXPECT_EQ(party->claims, std::vector<std::string>{"K7PM2XQRHT"});
      EXPECT_TRUE(receiver.of(cast::appNamespace, "join").empty());
    }
    dialog.response(Gtk::RESPONSE_CLOSE);
    rig.caster->disconnect();
    test::drain();
  }
}

TEST_F(CastDialogTest, FireTvsAreOpenedOrExplained) {
  auto* fire = new FakeFireTvs;
  fire->found = {FireTv{"f1", "Den", "AFTMM", "http://192.168.1.30:8060/apps", true},
                 FireTv{"f2", "Attic", "AFTSS", "http://192.168.1.31:8060/apps", false}};
  CastDialog::Inputs in = inputs();
  in.fireTvSearch = [fire] { return std::unique_ptr<FireTvSource>(fire); };
  auto dialog = std::make_unique<CastDialog>(parent, in);
  dialog->show();
  ASSERT_TRUE(test::waitForFrame(*dialog));
  EXPECT_EQ(fire->starts, 1);
  EXPECT_EQ(textOf(*dialog, "firetv-f1"), "Den\nFire TV\n");
  EXPECT_EQ(textOf(*dialog, "firetv-f2"), "Attic\nGet QUILLET on this TV\n");
  EXPECT_NE(labelsUnder(*dialog).find("Or a Chromecast or Fire TV"), std::string::npos);

  // Without the app: the Fire TV dialog, and no launch.
  test::named<ListRow>(*dialog, "firetv-f2")->activateRow();
  ASSERT_TRUE(test::waitFor([] { return toplevelNamed("firetv-get") != nullptr; }));
  Gtk::Window* get = toplevelNamed("firetv-get");
  ASSERT_TRUE(test::waitForFrame(*get));
  EXPECT_NE(test::named<Gtk::Widget>(*get, "firetv-soon"), nullptr);
  EXPECT_NE(labelsUnder(*get).find("Play on your Fire TV"), std::string::npos);
  EXPECT_EQ(get->get_title(), "Play on your Fire TV");
  EXPECT_TRUE(fire->launched.empty());
  dynamic_cast<Gtk::Dialog*>(get)->response(Gtk::RESPONSE_OK);
  ASSERT_TRUE(test::waitFor([] { return toplevelNamed("firetv-get") == nullptr; }));

  // A TV that does not answer, then one that gives its code.
  fire->failWith = FireTvProblem::unreachable;
  test::named<ListRow>(*dialog, "firetv-f1")->activateRow();
  ASSERT_TRUE(settled(*dialog));
  EXPECT_EQ(dialog->error(), "Could not reach Den.");
  EXPECT_EQ(textOf(*dialog, "tv-error"), "Could not reach Den.\n");
  EXPECT_TRUE(party->claims.empty());
  fire->failWith.reset();
  test::named<ListRow>(*dialog, "firetv-f1")->activateRow();
  ASSERT_TRUE(settled(*dialog));
  EXPECT_EQ(fire->launched, (std::vector<std::string>{"f1", "f1"}));
  EXPECT_EQ(party->claims, std::vector<std::string>{"ABCDEFGHJK"});
  EXPECT_EQ(dialog->claimed(), 1);
  EXPECT_EQ(dialog->error(), std::nullopt);
  dialog->response(Gtk::RESPONSE_CLOSE);
  EXPECT_TRUE(fire->disposed);
}

// The view picker's segments in the theme's colours: the chosen one in the secondary
// container colour and the other on the card, light and dark alike (the toolkit's own dark
// look drew the chosen one darker than the other).
TEST_F(CastDialogTest, TheViewPickerShowsTheChosenViewInTheSchemesColours) {
  // The colour a widget paints a few pixels inside its left edge, half way down.
  auto paintedAt = [](Gtk::Widget& w) {
    const int width = w.get_allocated_width(), height = w.get_allocated_height();
    if (width < 8 || height < 2) return std::array<int, 3>{-1, -1, -1};
    auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, width, height);
    auto cr = Cairo::Context::create(surface);
    gtk_widget_draw(w.gobj(), cr->cobj());
    surface->flush();
    const unsigned char* p = surface->get_data() + (height / 2) * surface->get_stride() + 4 * 4;
    return std::array<int, 3>{p[2], p[1], p[0]};
  };
  auto rgb = [](const Gdk::RGBA& c) {
    return std::array<int, 3>{int(c.get_red() * 255 + 0.5), int(c.get_green() * 255 + 0.5),
                              int(c.get_blue() * 255 + 0.5)};
  };
  auto near = [](std::array<int, 3> a, std::array<int, 3> b) {
    for (int i = 0; i < 3; ++i)
      if (std::abs(a[i] - b[i]) > 3) return false;
    return true;
  };
  for (bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    applyTheme(dark, AppScheme::standard());
    CastDialog::Inputs in = inputs();
    in.showing = 1;
    CastDialog dialog(parent, in);
    dialog.show();
    ASSERT_TRUE(test::waitForFrame(dialog));
    // The dialog can make its picker anew while it opens (a search result, say): the
    // segments are found, laid out and painted within one turn of the loop, after any
    // pending layout has been done.
    std::array<int, 3> chosen{}, other{};
    bool mirrorChosen = false;
    ASSERT_TRUE(test::waitFor([&] {
      dialog.check_resize();
      auto* mirror = test::named<Gtk::ToggleButton>(dialog, "tv-view-mirror");
      auto* party = test::named<Gtk::ToggleButton>(dialog, "tv-view-party");
      if (!mirror || !party || !mirror->get_mapped() || !party->get_mapped()) return false;
      chosen = paintedAt(*mirror);
      other = paintedAt(*party);
      mirrorChosen = mirror->get_active();
      return chosen[0] >= 0 && other[0] >= 0;
    }));
    ASSERT_TRUE(mirrorChosen);
    EXPECT_TRUE(near(chosen, rgb(themeColors().secondaryContainer)))
        << chosen[0] << "," << chosen[1] << "," << chosen[2];
    EXPECT_TRUE(near(other, rgb(themeColors().card)))
        << other[0] << "," << other[1] << "," << other[2];
    dialog.hide();
    test::drain();
  }
  applyTheme(false, AppScheme::standard());
}

}  // namespace
}  // namespace quillet
