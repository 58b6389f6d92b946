/*
 * Drives the wide card, the compact card and the info dialog as real GTK widgets in a window.
 * CardActions stands in for the page: a change to settings, summaries or stars reaches the cards
 * through its rebuild(), which makes a new model and then lets the fixture refresh the cards that
 * exist. Tests change the state, rebuild, wait for a frame or the end of a fade where layout
 * matters, and read the widgets by name from the face being shown. A card has to leave its window
 * before it is destroyed, and the cards go before the actions they were built on.
 */
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/flowboxchild.h>
#include <gtkmm/window.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "home/card/compact_card.hpp"
#include "home/card/home_info.hpp"
#include "home/card/suggestion_card.hpp"
#include "home/model/home_layout.hpp"
#include "home/page/home_page_actions.hpp"
#include "l10n/l10n.hpp"
#include "settings/settings.hpp"
#include "stats/rate_dialog.hpp"
#include "stats/your_stars_chip.hpp"
#include "support/home_support.hpp"
#include "support/text_scale.hpp"
#include "support/ui_test_util.hpp"
#include "theme/ui_theme.hpp"

using namespace quillet;
using home_card::CardFace;
using home_card::CardFader;
using home_card::Pill;

namespace {

// The page as the cards see it: a state, a list model rebuilt on every change, and a
// record of the actions the cards asked for.
class CardActions : public HomePageActions {
 public:
  // Builds the first model at once, because model() dereferences it and a card may ask for it as
  // soon as it is made. The state is held by reference and has to outlive this object.
  explicit CardActions(HomePageState& state) : state_(state) { remodel(); }

  HomePageState& state() override { return state_; }
  const home_model::LibraryModel& model() override { return *model_; }
  void rebuild() override {
    // The new model has to be in place before onRebuild, since the cards read model() while they
    // refresh.
    remodel();
    if (onRebuild) onRebuild();
  }
  bool compact() const override { return false; }
  void setSuggestion(const Entry& entry) override {
    // The suggestion is stored by entry name; the rebuild then makes the cards pick it up.
    state_.settings().suggestion = entry.name;
    rebuild();
  }
  // Play and info requests are only recorded, so a test can check what a click asked for without a
  // solver or a dialog opening.
  void play(std::optional<Entry> entry) override { asked.push_back("play " + entry->name); }
  void showInfo(const Entry& entry) override { asked.push_back("info " + entry.name); }
  void toggleFavorite(const Entry& entry) override {
    state_.settings().toggleFavoritePuzzle(entry.name);
    rebuild();
  }
  // From here on the page's other actions do nothing and leave no trace in `asked`.
  void toggleFeed(const std::string&) override {}
  void toggleFavoriteFeed(const std::string&) override {}
  void randomFromList() override {}
  void clearFilters() override {}
  void showSettings(std::optional<SettingsGroup>) override {}
  void changeLibrary() override {}
  bool canAddPuzzles() const override { return false; }
  void openAddPuzzles(bool, bool) override {}
  void browseFeed(const PuzzleSource&) override {}
  void addOwn() override {}
  void openStats() override {}
  void scrollToTop() override {}

  std::map<std::string, home_model::CommunityStars> stars;  // by puzzle key
  std::function<void()> onRebuild;
  // One "verb name" string for each request, in the order they came, such as "play alpha".
  std::vector<std::string> asked;

 private:
  void remodel() {
    // The model is made from *view_, so it is dropped before the view is replaced, and made again
    // only once the view is complete with its community lookup.
    model_.reset();
    view_.emplace(home_model::LibraryView{.entries = state_.entries,
                                          .settings = state_.settings(),
                                          .sources = state_.sources(),
                                          .summaries = state_.summaries,
                                          .search = {}});
    // Looks in `stars` at the time of the call, and a missing key means the puzzle is not rated.
    // The function holds `this`, so a CardActions must stay where it was built; the fixture makes
    // it in place with emplace.
    view_->community = [this](const std::string& key) -> std::optional<home_model::CommunityStars> {
      const auto it = stars.find(key);
      if (it == stars.end()) return std::nullopt;
      return it->second;
    };
    model_.emplace(*view_);
  }

  HomePageState& state_;
  std::optional<home_model::LibraryView> view_;
  std::optional<home_model::LibraryModel> model_;
};

// The background colour that the theme gives a button in its current state.
Gdk::RGBA fillOf(Gtk::Widget& button) {
  // GTK hands out a newly allocated colour here, which the caller must free. The `true` makes
  // `out` a copy, so it stays valid after the free.
  auto style = button.get_style_context();
  GdkRGBA* fill = nullptr;
  gtk_style_context_get(style->gobj(), static_cast<GtkStateFlags>(style->get_state()),
                        "background-color", &fill, nullptr);
  Gdk::RGBA out(fill, true);
  gdk_rgba_free(fill);
  return out;
}

// Whether a widget and every widget above it up to `root` are visible.
bool showing(Gtk::Widget& widget, Gtk::Widget& root) {
  // A widget's visible flag says nothing about its parents, so each one up to `root` is asked. If
  // the walk ends without meeting `root`, the widget is not inside it and the answer is false.
  for (Gtk::Widget* w = &widget; w; w = w->get_parent()) {
    if (!w->get_visible()) return false;
    if (w == &root) return true;
  }
  return false;
}

// The shown widgets named `name` under `root`, in order.
template <typename W>
std::vector<W*> allNamed(Gtk::Widget& root, const std::string& name, Gtk::Widget& top) {
  // Goes depth first, a widget before its children, which gives the pills in their order on the
  // card. `root` moves down with each call while `top` stays, so visibility is always judged from
  // the same starting point. A widget with the right name but another type is passed over, and its
  // children are still searched.
  std::vector<W*> out;
  if (root.get_name() == name && showing(root, top)) {
    if (auto* w = dynamic_cast<W*>(&root)) out.push_back(w);
  }
  if (auto* c = dynamic_cast<Gtk::Container*>(&root)) {
    for (Gtk::Widget* child : c->get_children()) {
      for (W* w : allNamed<W>(*child, name, top)) out.push_back(w);
    }
  }
  return out;
}

// The first shown W under `root`, whatever its name.
template <typename W>
W* firstOf(Gtk::Widget& root) {
  // Does not go into hidden children, so a label left in a hidden part of a button cannot be taken
  // for the one on show.
  if (auto* w = dynamic_cast<W*>(&root); w && root.get_visible()) return w;
  if (auto* c = dynamic_cast<Gtk::Container*>(&root)) {
    for (Gtk::Widget* child : c->get_children()) {
      if (W* w = child->get_visible() ? firstOf<W>(*child) : nullptr) return w;
    }
  }
  return nullptr;
}

// A home state with two entries, the crossword "alpha" and the PDF "paper", plus the actions, a
// window and up to one card of each kind. Tests choose a suggestion first and then show the card
// they need.
class HomeCardTest : public testing_support::HomeStateTest {
 protected:
  void SetUp() override {
    HomeStateTest::SetUp();
    useLibrary();
    put("alpha.puz", puz("Alpha"));
    put("paper.pdf", bytes("%PDF-1.4\n%%EOF\n"));
    // Set before `actions` exists and possibly called after it is gone, hence the check.
    hooks.changed = [this] {
      if (actions) actions->rebuild();
    };
    // The rating dialog of Mark Done answers five stars.
    hooks.rate = [](std::string, int) -> Task<std::optional<int>> { co_return 5; };
    // The scan comes before the actions, whose constructor takes its first model from the scanned
    // entries.
    rescan();
    actions.emplace(home());
    // Refreshes whichever cards exist at that moment, so one rebuild serves a test with either
    // card or with both.
    actions->onRebuild = [this] {
      if (wide) wide->refresh();
      if (compact) compact->refresh();
    };
    window.set_default_size(1100, 400);
    window.move(0, 0);
  }
  void TearDown() override {
    // Order matters: the window lets go of the widgets, then the cards are destroyed, then the
    // actions they refer to, and last the state underneath.
    test::clearWindow(window);
    wide.reset();
    compact.reset();
    actions.reset();
    HomeStateTest::TearDown();
  }

  // Changes the setting directly and rebuilds, without going through the page's setSuggestion.
  void suggest(const std::string& name) {
    settings->suggestion = name;
    actions->rebuild();
  }
  void played(const std::string& name, double progress, int seconds) {
    // Summaries go by puzzle key, so the named entry must have one; it is read without a check.
    home().summaries[*entry(name).key] = SolveSummary{progress, seconds, {}};
    actions->rebuild();
  }
  void showWide() {
    // The card reads the model as it is built, so the suggestion and the summaries should be set
    // before this call. An earlier card must already be out of the window.
    wide.emplace(*actions);
    window.add(*wide);
    window.show_all();
    ASSERT_TRUE(test::waitForFrame(window));
    // A window that was resized lays its content out once the server has answered.
    ASSERT_TRUE(test::waitFor([&] { return wide->get_allocated_width() > 1; }));
  }
  void showCompact(int width = 420) {
    compact.emplace(*actions);
    window.set_default_size(width, 500);
    window.resize(width, 500);
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
    // Aligned to the top, the card gets the height it asks for. Filling the 500 pixel window would
    // hide a card that is too low or too high.
    box->set_valign(Gtk::ALIGN_START);
    box->pack_start(*compact, false, false);
    window.add(*box);
    window.show_all();
    ASSERT_TRUE(test::waitForFrame(window));
    ASSERT_TRUE(test::waitFor([&] { return compact->get_allocated_width() > 1; }));
  }

  // While a cross-fade runs this is already the new face, not the one fading out.
  Gtk::Widget& face(CardFader& fader) { return fader.shown(); }
  // Gives null when no shown widget has that name and type, which the tests also use to prove that
  // a part is absent.
  template <typename W = Gtk::Widget>
  W* part(CardFader& fader, const std::string& name) {
    auto found = allNamed<W>(face(fader), name, face(fader));
    return found.empty() ? nullptr : found.front();
  }
  std::vector<std::string> pills(CardFader& fader) {
    std::vector<std::string> out;
    for (Pill* pill : allNamed<Pill>(face(fader), "card-pill", face(fader))) {
      out.push_back(pill->text());
    }
    return out;
  }
  // Optional, so that a test can drop a card and build it again under another text size or window
  // width.
  std::optional<CardActions> actions;
  std::optional<SuggestionCard> wide;
  std::optional<CompactCard> compact;
  Gtk::Window window;
};

TEST_F(HomeCardTest, APdfOnlySuggestionShowsTheSheetAndCannotBePlayed) {
  // Fixes the light standard theme, so that the fill of an enabled Play can be compared with a
  // known primary colour.
  applyTheme(false, AppScheme::standard());
  suggest("paper");
  showWide();
  CardFader& f = wide->fader();
  // A face's identity is the name of the entry it shows.
  EXPECT_EQ(f.shown().identity(), "paper");
  ASSERT_NE(part(f, "card-pdf-sheet"), nullptr);
  EXPECT_EQ(part(f, "card-grid-preview"), nullptr);
  EXPECT_EQ(part<Gtk::Label>(f, "card-pdf-only")->get_text(), "PDF only");
  EXPECT_EQ(pills(f), (std::vector<std::string>{"UP NEXT"}));  // no size pill
  auto* play = part<Gtk::Button>(f, "card-play");
  EXPECT_FALSE(play->get_sensitive());
  EXPECT_EQ(play->get_tooltip_text(), "This puzzle is a PDF only");
  // It looks disabled: not the primary fill of a Play that can be used.
  const Gdk::RGBA disabledFill = fillOf(*play);
  {
    // A real click on it says why it cannot be played (the page's play shows that).
    test::PointerTurn turn;
    // A pointer click in the middle of the button, because the button is insensitive: the request
    // has to reach the page all the same, which then gives the reason.
    test::realClick(*play, play->get_allocated_width() / 2, play->get_allocated_height() / 2);
    EXPECT_EQ(actions->asked, (std::vector<std::string>{"play paper"}));
  }

  // A crossword shows its grid instead, and its size.
  suggest("alpha");
  // Waits until the fade to the crossword is over, so that the colour read below is not taken
  // halfway.
  ASSERT_TRUE(test::waitFor([&] { return !f.fading(); }));
  EXPECT_NE(part(f, "card-grid-preview"), nullptr);
  EXPECT_EQ(part(f, "card-pdf-sheet"), nullptr);
  EXPECT_EQ(pills(f), (std::vector<std::string>{"UP NEXT", "3×3"}));
  EXPECT_TRUE(part<Gtk::Button>(f, "card-play")->get_sensitive());
  const Gdk::RGBA enabledFill = fillOf(*part<Gtk::Button>(f, "card-play"));
  EXPECT_TRUE(enabledFill == themeColors().primary) << enabledFill.to_string();
  EXPECT_FALSE(disabledFill == enabledFill) << disabledFill.to_string();
  // The colour has to be clearly fainter, not merely different from the enabled one.
  EXPECT_LT(disabledFill.get_alpha(), 0.5);
}

TEST_F(HomeCardTest, PillsButtonsAndChipFollowTheProgress) {
  struct Case {
    const char* what;
    double progress;
    int seconds;
    bool done;
    int stars;
    std::vector<std::string> wide;
    std::vector<std::string> compact;
    // Needs both the done mark and a rating: "rated but not done" has 4 stars and still expects no
    // chip.
    bool chip;
    // Any time spent is enough to restart. After two seconds without a letter the button is
    // active, while the label still reads "Play" because the progress is 0.
    bool restart;
    const char* play;
  } cases[] = {
      {"fresh", 0, 0, false, 0, {"UP NEXT", "3×3"}, {"UP NEXT"}, false, false, "Play"},
      {"two seconds, no letters",
       0,
       2,
       false,
       0,
       {"UP NEXT", "3×3"},
       {"UP NEXT"},
       false,
       true,
       "Play"},
      {"almost complete",
       0.999,
       754,
       false,
       0,
       {"UP NEXT", "3×3", "IN PROGRESS · 100% · 12:34"},
       {"UP NEXT", "100%"},
       false,
       true,
       "Continue"},
      {"done and rated 4",
       1,
       754,
       true,
       4,
       {"UP NEXT", "3×3", "DONE · 12:34"},
       {"UP NEXT", "DONE"},
       true,
       true,
       "Play"},
      {"rated but not done",
       0.5,
       60,
       false,
       4,
       {"UP NEXT", "3×3", "IN PROGRESS · 50% · 1:00"},
       {"UP NEXT", "50%"},
       false,
       true,
       "Continue"},
  };
  suggest("alpha");
  showWide();
  Gtk::Window beside;  // the compact card
  // The compact card gets a window of its own, so both cards are alive at once, follow the same
  // rebuild and are checked against the same case.
  compact.emplace(*actions);
  beside.set_default_size(420, 500);
  beside.move(0, 450);
  beside.add(*compact);
  beside.show_all();
  ASSERT_TRUE(test::waitForFrame(beside));
  for (const Case& c : cases) {
    // These settings are changed without a rebuild. The call to played() further down sets the
    // summary and rebuilds once for all of them. Clearing comes first because emplace would keep
    // the last case's values.
    settings->completed.clear();
    settings->ratings.clear();
    if (c.done) settings->completed.emplace("alpha", "2026-01-01");
    if (c.stars) settings->ratings.emplace("alpha", c.stars);
    played("alpha", c.progress, c.seconds);
    // Both cards name their parts alike, so one set of checks serves them; only the expected pills
    // differ.
    for (CardFader* f : {&wide->fader(), &compact->fader()}) {
      const bool isWide = f == &wide->fader();
      EXPECT_EQ(pills(*f), isWide ? c.wide : c.compact) << c.what;
      auto chips = allNamed<YourStarsChip>(face(*f), "your-stars-chip", face(*f));
      EXPECT_EQ(chips.size(), c.chip ? 1u : 0u) << c.what;
      if (c.chip && !chips.empty()) {
        EXPECT_EQ(chips[0]->stars(), c.stars) << c.what;
      }
      auto* restart = part<Gtk::Button>(*f, "card-restart");
      EXPECT_EQ(restart->get_sensitive(), c.restart) << c.what;
      EXPECT_EQ(restart->get_tooltip_text(),
                c.restart ? "Restart puzzle" : "Nothing to restart yet")
          << c.what;
      // The button's text is in a ButtonLabel somewhere inside it, so it is found by type rather
      // than by name.
      auto* label = firstOf<ButtonLabel>(*part(*f, "card-play"));
      ASSERT_NE(label, nullptr);
      EXPECT_EQ(label->text(), c.play) << c.what;
    }
  }
  // `beside` ends with this test while the compact card lives on in the fixture until TearDown, so
  // the card is taken out of the window first.
  beside.remove();
}

TEST_F(HomeCardTest, ButtonsAskThePageAndTheState) {
  suggest("alpha");
  played("alpha", 0.5, 60);
  showWide();
  CardFader& f = wide->fader();
  part<Gtk::Button>(f, "card-play")->clicked();
  auto* favorite = part<home_card::FavoriteButton>(f, "card-favorite");
  EXPECT_EQ(favorite->get_tooltip_text(), "Favorite this puzzle");
  favorite->clicked();
  EXPECT_TRUE(settings->favoritePuzzles.contains("alpha"));
  // Looked up again after the click, since the toggle rebuilt the model and refreshed the card.
  EXPECT_TRUE(part<home_card::FavoriteButton>(f, "card-favorite")->favorite());
  EXPECT_EQ(part(f, "card-favorite")->get_tooltip_text(), "Remove this puzzle from favorites");
  EXPECT_EQ(actions->asked, (std::vector<std::string>{"play alpha"}));

  // The title opens the info dialog with a real click.
  test::PointerTurn turn;
  auto* title = part<Gtk::Label>(f, "card-title");
  EXPECT_EQ(title->get_text(), "Alpha");
  // The title is a label and has no clicked() to call, so the pointer has to do it.
  test::realClick(*title, 10, 10);
  EXPECT_EQ(actions->asked, (std::vector<std::string>{"play alpha", "info alpha"}));

  // Mark Done asks for stars through the state's hook and marks the puzzle.
  part<Gtk::Button>(f, "card-done")->clicked();
  // Marking as done waits for the answer of the rating hook, a coroutine, so the mark is waited
  // for rather than expected at once. The five stars come from the hook set in SetUp.
  ASSERT_TRUE(test::waitFor([&] { return settings->completed.contains("alpha"); }));
  EXPECT_EQ(settings->ratings.find("alpha")->second, 5);
  EXPECT_EQ(test::named<Gtk::Widget>(face(f), "card-done")->get_tooltip_text(),
            "Take off the done mark (Ctrl+D)");
}

TEST_F(HomeCardTest, ANewSuggestionCrossFadesAndTheSameOneUpdatesInPlace) {
  suggest("alpha");
  showWide();
  CardFader& f = wide->fader();
  // Kept to compare addresses: progress on the same puzzle must change this very face, while
  // another puzzle must bring a different one.
  CardFace* before = &f.shown();
  played("alpha", 0.5, 60);
  EXPECT_FALSE(f.fading());
  EXPECT_EQ(&f.shown(), before);

  suggest("paper");
  // Checked straight after the change, while both faces are still there: shown() already names the
  // new one and the old one has to stay visible until the fade ends.
  EXPECT_TRUE(f.fading());
  EXPECT_NE(&f.shown(), before);
  EXPECT_EQ(f.shown().identity(), "paper");
  EXPECT_TRUE(before->get_visible());  // still fading out
  ASSERT_TRUE(test::waitFor([&] { return !f.fading(); }));
  EXPECT_FALSE(before->get_visible());
  EXPECT_EQ(f.shown().get_opacity(), 1);

  // No suggestion at all.
  settings->suggestion.reset();
  // With no entries left there is nothing to suggest instead. The face then has the identity
  // "none", shows a sentence and has no Play button.
  home().entries.clear();
  actions->rebuild();
  ASSERT_TRUE(test::waitFor([&] { return !f.fading(); }));
  EXPECT_EQ(f.shown().identity(), "none");
  EXPECT_EQ(part<Gtk::Label>(f, "card-nothing")->get_text(), "Nothing to suggest right now.");
  EXPECT_EQ(part(f, "card-play"), nullptr);
}

TEST_F(HomeCardTest, TheCompactCardSaysTheCommunityLine) {
  suggest("alpha");
  // Set after the rebuild in suggest(), which is enough here: the view looks the stars up when
  // asked, and the card is built only afterwards.
  actions->stars[*entry("alpha").key] = {4.46, 12};
  showCompact();
  CardFader& f = compact->fader();
  EXPECT_EQ(part<Gtk::Label>(f, "card-community-line")->get_text(), "4.5 · 12 ratings");
  EXPECT_EQ(part<Gtk::Label>(f, "card-title")->get_text(), "Alpha");
  EXPECT_EQ(part<Gtk::Label>(f, "card-byline")->get_text(), "Ann");
  actions->stars.clear();
  // The card is on show by now, so a change of the stars needs a rebuild to reach it.
  actions->rebuild();
  EXPECT_EQ(part<Gtk::Label>(f, "card-community-line")->get_text(), "Not rated yet");
}

// Every shown control of the face lies inside it and has at least the height it needs.
void expectNothingCut(Gtk::Widget& face, const std::string& what) {
  const int width = face.get_allocated_width(), height = face.get_allocated_height();
  std::vector<Gtk::Widget*> parts;
  // The names of both cards together. One that a card lacks simply finds nothing, so the same list
  // serves the wide and the compact face.
  for (const char* name : {"card-title", "card-byline", "card-play", "card-print", "card-done",
                           "card-restart", "card-favorite", "card-pill", "card-community",
                           "card-community-line", "card-pdf-sheet", "card-grid-preview"}) {
    for (auto* w : allNamed<Gtk::Widget>(face, name, face)) parts.push_back(w);
  }
  // Keeps the check from passing on an empty or half-built face, where the loop below would have
  // little to look at.
  ASSERT_GT(parts.size(), 8u) << what;
  for (Gtk::Widget* w : parts) {
    int x = 0, y = 0;
    // Gives the widget's top left corner in the face's own coordinates, so it can be held against
    // the face's width and height.
    ASSERT_TRUE(w->translate_coordinates(face, 0, 0, x, y)) << what << " " << w->get_name();
    const int w0 = w->get_allocated_width(), h0 = w->get_allocated_height();
    EXPECT_GE(x, 0) << what << " " << w->get_name();
    EXPECT_GE(y, 0) << what << " " << w->get_name();
    EXPECT_LE(x + w0, width) << what << " " << w->get_name();
    EXPECT_LE(y + h0, height) << what << " " << w->get_name();
    // The size a widget asks for holds its margins; its allocation does not.
    int minimum = 0, natural = 0;
    // The start and end margins are added to the width asked about, then the top and bottom
    // margins are taken off the answer. A widget 100 wide with margins of 6 on each side is asked
    // about 112, and its minimum height without margins is compared with the height it got.
    w->get_preferred_height_for_width(w0 + w->get_margin_start() + w->get_margin_end(), minimum,
                                      natural);
    minimum -= w->get_margin_top() + w->get_margin_bottom();
    EXPECT_GE(h0, minimum) << what << " " << w->get_name();
    if (h0 < minimum) {
      // Only for a failure: prints each container from the widget up to the face with its size,
      // minimum and natural height, which shows where the space was lost.
      for (Gtk::Widget* p = w; p && p != &face; p = p->get_parent()) {
        int m = 0, n = 0;
        p->get_preferred_height_for_width(p->get_allocated_width(), m, n);
        std::cerr << "  " << G_OBJECT_TYPE_NAME(p->gobj()) << " " << p->get_allocated_width() << "x"
                  << p->get_allocated_height() << " min " << m << " nat " << n << "\n";
      }
    }
  }
}

TEST_F(HomeCardTest, TheCardsFitEnlargedText) {
  // Done, timed and rated, so the card has to find room for the DONE pill and the stars chip as
  // well.
  settings->completed.emplace("alpha", "2026-01-01");
  settings->ratings.emplace("alpha", 4);
  home().summaries[*entry("alpha").key] = SolveSummary{1, 754, {}};
  suggest("alpha");
  for (double factor : {1.0, 1.5, 2.0}) {
    // Made before the cards and ended after them in each round, so a card is built, laid out and
    // measured under one text size.
    test::TextScale scale(factor);
    const std::string what = "scale " + std::to_string(factor);
    showWide();
    expectNothingCut(wide->fader().shown(), "wide " + what);
    // Both cards use the same window in turn, so the wide one has to leave before the compact one
    // is added.
    test::clearWindow(window);
    wide.reset();
    showCompact();
    expectNothingCut(compact->fader().shown(), "compact " + what);
    // Ties the real widget to compactCardHeight(): the card must not come out lower than the
    // height worked out for this text scale.
    EXPECT_GE(compact->get_allocated_height(),
              static_cast<int>(home_model::compactCardHeight(home_card::cardTextScale())))
        << what;
    test::clearWindow(window);
    compact.reset();
  }
}

// The compact card's pills keep their natural size at the narrowest window under enlarged
// text in German (the longest pills): they go onto a second line rather than shrink.
TEST_F(HomeCardTest, TheCompactPillsKeepTheirSizeAt400) {
  L10n::setCurrent(L10n::resolve("de"));
  settings->completed.emplace("alpha", "2026-01-01");
  home().summaries[*entry("alpha").key] = SolveSummary{1, 754, {}};
  suggest("alpha");
  for (double factor : {1.0, 2.0}) {
    SCOPED_TRACE(factor);
    test::TextScale scale(factor);
    // A 400 pixel window less 16 on each side leaves 368 for the card.
    showCompact(400 - 2 * 16);
    ASSERT_TRUE(test::waitForFrame(window));
    auto shown = allNamed<Pill>(face(compact->fader()), "card-pill", face(compact->fader()));
    std::vector<Pill*> pills;
    for (Pill* pill : shown) {
      // allNamed goes by the visible flags, which a pill can have without being on screen. Only
      // mapped pills have a size worth measuring.
      if (pill->get_mapped()) pills.push_back(pill);
    }
    ASSERT_EQ(pills.size(), 2u);
    EXPECT_EQ(pills[0]->text(), "ALS NÄCHSTES");
    for (Pill* pill : pills) {
      SCOPED_TRACE(pill->text());
      int minimum = 0, natural = 0;
      pill->get_preferred_width(minimum, natural);
      // The natural width is what the whole text needs; anything less would squeeze the pill.
      EXPECT_GE(pill->get_allocated_width(), natural);
      int x = 0, y = 0;
      // Measured against the whole card, so a pill that keeps its width but runs over the right
      // edge fails too.
      ASSERT_TRUE(pill->translate_coordinates(*compact, 0, 0, x, y));
      EXPECT_LE(x + pill->get_allocated_width(), compact->get_allocated_width());
    }
    // Side by side, 8 apart, when they fit on one line.
    if (pills[0]->get_allocation().get_y() == pills[1]->get_allocation().get_y()) {
      EXPECT_EQ(pills[1]->get_allocation().get_x() - pills[0]->get_allocation().get_x() -
                    pills[0]->get_allocated_width(),
                8);
    }
    test::clearWindow(window);
    compact.reset();
  }
  L10n::setCurrent(L10n::resolve("en_US"));
}

// At the narrowest window and twice the text size, in German, the community line beside the
// stars is whole: where the long text does not fit, its shorter form, never a cut word; the
// card keeps the height the list is laid out with.
TEST_F(HomeCardTest, TheCompactCommunityLineIsWholeAt400AndTwiceTheText) {
  // Puts English back even when an ASSERT leaves the test early, which a plain call at the end
  // would not do.
  struct English {
    ~English() { L10n::setCurrent(L10n::resolve("en_US")); }
  } english;
  L10n::setCurrent(L10n::resolve("de"));
  // Taken after the switch to German, so the expected texts below are in the language the card
  // uses.
  const AppLocalizations& m = L10n::current();
  suggest("alpha");
  // The unrated round has to come first, as the stars added for the second one stay in the map.
  for (bool rated : {false, true}) {
    if (rated) {
      actions->stars[*entry("alpha").key] = {4.46, 1234};
      actions->rebuild();
    }
    for (double factor : {1.0, 2.0}) {
      SCOPED_TRACE(std::string(rated ? "rated " : "not rated ") + std::to_string(factor));
      test::TextScale scale(factor);
      showCompact(400 - 2 * 16);
      auto* line = part<Gtk::Label>(compact->fader(), "card-community-line");
      ASSERT_NE(line, nullptr);
      // The line may settle on its shorter form only after a layout pass, so this waits for a
      // mapped label whose text is not cut, instead of checking the first frame.
      ASSERT_TRUE(test::waitFor([&] {
        return line->get_mapped() && !line->get_layout()->is_ellipsized();
      })) << line->get_text().raw()
          << " in " << line->get_allocated_width() << " px";
      // Both forms come from the same texts the app uses, so a new translation does not break the
      // test; only the choice between the forms is checked.
      const std::string whole = rated ? m.libraryCommunityLine(4.46, 1234) : m.libraryNotRatedYet();
      const std::string shorter =
          rated ? m.libraryCommunityLineShort(4.46, 1234) : m.libraryNotRatedShort();
      const std::string text = line->get_text();
      EXPECT_TRUE(text == whole || text == shorter) << text;
      // The whole text wherever it fits.
      if (factor == 1.0) {
        EXPECT_EQ(text, whole);
      }
      // One pixel of play, since the allocated height is a whole number and the computed one need
      // not be.
      EXPECT_NEAR(compact->get_allocated_height(),
                  home_model::compactCardHeight(home_card::cardTextScale()), 1.0);
      test::clearWindow(window);
      compact.reset();
    }
  }
}

// A grid of `n` × `n` open squares, with its clues.
std::vector<std::uint8_t> squareGrid(const std::string& title, int n) {
  quillet::testing::RawPuz p;
  p.width = n;
  p.height = n;
  p.solution = std::string(static_cast<std::size_t>(n * n), 'A');
  p.title = title;
  p.author = "Ann";
  // Without blocks each row and each column is one word, so a grid of n needs 2n clues: 30 for 15
  // × 15.
  for (int i = 0; i < 2 * n; ++i) p.clues.push_back("Clue " + std::to_string(i));
  return quillet::testing::buildPuz(p);
}

// Stepping the suggestion through grids of every size keeps the card's height, and the
// whole grid is drawn inside its preview square, in a wide and in a 400 px window.
TEST_F(HomeCardTest, TheCardKeepsItsHeightWhateverTheGridsSize) {
  put("fifteen.puz", squareGrid("Fifteen", 15));
  put("twentyone.puz", squareGrid("Twenty-one", 21));
  rescan();
  actions->rebuild();
  for (const bool narrow : {false, true}) {
    SCOPED_TRACE(narrow ? "400 px" : "wide");
    suggest("alpha");
    if (narrow) {
      showCompact(400);
    } else {
      showWide();
    }
    // The two card types are handled as plain widgets from here on, so one loop can check either.
    Gtk::Widget& card = narrow ? static_cast<Gtk::Widget&>(*compact) : *wide;
    CardFader& f = narrow ? compact->fader() : wide->fader();
    std::optional<int> height;
    // Goes up from 3 × 3 to 21 × 21 and back, so a height that grew for the big grid and stayed
    // would show in the last step.
    for (const char* name : {"alpha", "fifteen", "twentyone", "alpha"}) {
      SCOPED_TRACE(name);
      suggest(name);
      // Checks the identity as well as the fade: the first "alpha" is already on show and starts
      // no fade, while the others have to arrive first.
      ASSERT_TRUE(test::waitFor([&] { return !f.fading() && f.shown().identity() == name; }));
      ASSERT_TRUE(test::waitForFrame(window));
      // The first grid sets the height that the later ones are held to.
      if (!height) height = card.get_allocated_height();
      EXPECT_EQ(card.get_allocated_height(), *height);
      auto* slot = part(f, "card-preview");
      auto* preview = part(f, "card-grid-preview");
      ASSERT_NE(slot, nullptr);
      ASSERT_NE(preview, nullptr);
      // The preview lies inside its square, and the square inside the card.
      EXPECT_LE(preview->get_allocated_width(), slot->get_allocated_width());
      EXPECT_LE(preview->get_allocated_height(), slot->get_allocated_height());
      // The place for the preview has to stay square whatever the grid, as this is what keeps the
      // card's height steady.
      EXPECT_EQ(slot->get_allocated_width(), slot->get_allocated_height());
      int x = 0, y = 0;
      ASSERT_TRUE(slot->translate_coordinates(card, 0, 0, x, y));
      EXPECT_LE(y + slot->get_allocated_height(), card.get_allocated_height());
    }
    test::clearWindow(window);
    wide.reset();
    compact.reset();
  }
}

// The test never gets the dialog handed to it, so it is looked for among the open top-level
// windows. Null means that none is visible yet, which lets callers poll with waitFor.
HomeInfoDialog* shownInfo() {
  for (auto* w : Gtk::Window::list_toplevels()) {
    if (auto* d = dynamic_cast<HomeInfoDialog*>(w); d && d->get_visible()) return d;
  }
  return nullptr;
}

// The info dialog's lines as "label: value".
std::vector<std::string> infoLines(HomeInfoDialog& dialog) {
  std::vector<std::string> out;
  for (const char* id :
       {"by", "published", "size", "status", "progress", "players", "your-rating", "copyright"}) {
    // Rows are asked for by id in the fixed order above and absent ones are skipped. The result
    // therefore shows which rows exist, not how they are ordered on screen.
    auto* row = test::named<DetailRow>(dialog, std::string("info-") + id);
    if (!row) continue;
    std::string line;
    for (Gtk::Widget* child : row->get_children()) {
      if (auto* label = dynamic_cast<Gtk::Label*>(child)) {
        // The first label gets a colon and later ones follow after a space, so "By" and "Ann" give
        // "By: Ann". The rating row has stars in place of a second label and ends as "Your
        // rating:".
        line += line.empty() ? label->get_text() + ":" : " " + label->get_text();
      }
    }
    out.push_back(line);
  }
  return out;
}

TEST_F(HomeCardTest, TheInfoDialogSaysWhatIsKnown) {
  put("broken.puz", puz("Broken"));
  rescan();
  // Spoilt after the scan: the scan's size text stays, the puzzle no longer reads.
  put("broken.puz", bytes("not a puzzle"));
  suggest("alpha");
  showWide();
  struct Case {
    const char* what;
    std::string name;
    double progress;
    int seconds;
    bool done;
    std::string title;
    // The size tells where it came from: "3 × 3" with spaces is from the parsed puzzle, "3×3"
    // without them is the text kept from the scan.
    std::vector<std::string> lines;
    bool rating;
  } cases[] = {
      {"unfinished crossword",
       "alpha",
       0.42,
       185,
       false,
       "Alpha",
       {"By: Ann", "Size: 3 × 3", "Progress: 42% · 3:05"},
       false},
      {"finished crossword",
       "alpha",
       1,
       754,
       true,
       "Alpha",
       {"By: Ann", "Size: 3 × 3", "Status: Done · 12:34", "Your rating:"},
       true},
      {"unreadable: the scan's size",
       "broken",
       0,
       0,
       false,
       "Broken",
       {"By: Ann", "Size: 3×3"},
       false},
      {"no title", "", 0, 0, false, "Untitled", {"By: Ann", "Size: 3 × 3"}, false},
  };
  for (const Case& c : cases) {
    settings->completed.clear();
    // An entry whose title is empty (the scan names a puzzle without one by its file).
    Entry shownEntry = entry(c.name.empty() ? "alpha" : c.name);
    // Clears the title of the copy only, so the library's own entry keeps its title for the card
    // behind.
    if (c.name.empty()) shownEntry.title.clear();
    if (c.done) settings->completed.emplace(shownEntry.name, "2026-01-01");
    home().summaries[*shownEntry.key] = SolveSummary{c.progress, c.seconds, {}};
    // The dialog runs as a coroutine until it is closed. The task has to be kept while the test
    // works on the dialog, and is awaited after closing so that no dialog is left open for the
    // next case to find.
    Task<void> shown = showHomeInfo(window, *actions, shownEntry);
    HomeInfoDialog* dialog = nullptr;
    ASSERT_TRUE(test::waitFor([&] { return (dialog = shownInfo()) != nullptr; })) << c.what;
    EXPECT_EQ(dialog->get_title(), c.title) << c.what;
    EXPECT_EQ(infoLines(*dialog), c.lines) << c.what;
    // The rating stars are offered only for a puzzle that is done.
    EXPECT_EQ(dialog->rating() != nullptr, c.rating) << c.what;
    EXPECT_NE(test::named<Gtk::Button>(*dialog, "info-save-copy"), nullptr) << c.what;
    test::named<Gtk::Button>(*dialog, "info-close")->clicked();
    testing_support::awaitTask(shown);
  }
}

TEST_F(HomeCardTest, RatingInTheInfoDialogStoresTheStarsAtOnce) {
  settings->completed.emplace("alpha", "2026-01-01");
  suggest("alpha");
  showWide();
  Task<void> shown = showHomeInfo(window, *actions, entry("alpha"));
  HomeInfoDialog* dialog = nullptr;
  ASSERT_TRUE(test::waitFor([&] { return (dialog = shownInfo()) != nullptr; }));
  ASSERT_NE(dialog->rating(), nullptr);
  // Done but not rated yet, so the row is there with no star chosen.
  EXPECT_EQ(dialog->rating()->value(), 0);
  dialog->rating()->star(3).clicked();
  EXPECT_EQ(dialog->rating()->value(), 3);
  // Checked while the dialog is still open: the click itself stores the rating, not the closing.
  EXPECT_EQ(settings->ratings.find("alpha")->second, 3);
  // The card behind shows the user's stars now.
  auto chips =
      allNamed<YourStarsChip>(wide->fader().shown(), "your-stars-chip", wide->fader().shown());
  ASSERT_EQ(chips.size(), 1u);
  EXPECT_EQ(chips[0]->stars(), 3);
  dialog->response(Gtk::RESPONSE_CLOSE);
  testing_support::awaitTask(shown);
}

// Pictures of both cards and the info dialog in both themes, English and German, at 1x,
// 1.5x and 2x text; only when QUILLET_SHOTS names a folder to write them to.
void shot(Gtk::Window& window, const std::string& name) {
  ASSERT_TRUE(test::waitForFrame(window));
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, window.get_allocated_width(),
                                             window.get_allocated_height());
  // Draws the widget into a picture in memory, so the file does not depend on what covers the
  // window on the screen.
  gtk_widget_draw(GTK_WIDGET(window.gobj()), Cairo::Context::create(surface)->cobj());
  // QUILLET_SHOTS must be set by the time this runs; Pictures skips itself without it.
  surface->write_to_png(
      (std::filesystem::path(std::getenv("QUILLET_SHOTS")) / (name + ".png")).string());
}

TEST_F(HomeCardTest, Pictures) {
  if (!std::getenv("QUILLET_SHOTS")) GTEST_SKIP() << "pictures only with QUILLET_SHOTS";
  put("long.puz", puz("A rather long title that needs two lines on the card, or more"));
  rescan();
  const std::string longKey = *entry("long").key;
  // Gives the long title an unfinished state with stars, beside a finished "alpha" and a PDF, so
  // the three pictures cover the main forms of a card.
  home().summaries[longKey] = SolveSummary{0.42, 185, {}};
  home().entries[0].notes = "Notes";
  actions->stars[longKey] = {4.46, 12};
  settings->completed.emplace("alpha", "2026-01-01");
  settings->ratings.emplace("alpha", 4);
  home().summaries[*entry("alpha").key] = SolveSummary{1, 754, {}};
  for (const char* language : {"en_US", "de"}) {
    L10n::setCurrent(L10n::resolve(language));
    for (double factor : {1.0, 1.5, 2.0}) {
      for (bool dark : {false, true}) {
        test::TextScale scale(factor, dark);
        for (const char* name : {"long", "alpha", "paper"}) {
          // The factor goes in as a whole number, 10, 15 or 20, to keep a dot out of the file
          // name, as in "de-dark-15-long".
          const std::string tag = std::string(language) + "-" + (dark ? "dark-" : "light-") +
                                  std::to_string(static_cast<int>(factor * 10)) + "-" + name;
          suggest(name);
          // Set before the card is shown, and again for each entry, because showCompact() shrinks
          // the same window to 420.
          window.set_default_size(1400, 300);
          window.resize(1400, 300);
          showWide();
          shot(window, "wide-" + tag);
          test::clearWindow(window);
          wide.reset();
          showCompact(420);
          shot(window, "compact-" + tag);
          test::clearWindow(window);
          compact.reset();
        }
        // The info dialog is drawn at 1x and 2x only.
        if (factor == 1.5) continue;
        showWide();
        Task<void> shown = showHomeInfo(window, *actions, entry("alpha"));
        HomeInfoDialog* dialog = nullptr;
        ASSERT_TRUE(test::waitFor([&] { return (dialog = shownInfo()) != nullptr; }));
        shot(*dialog, std::string("info-") + language + (dark ? "-dark-" : "-light-") +
                          std::to_string(static_cast<int>(factor * 10)));
        // Closed and awaited before the window is cleared, since the dialog was opened over that
        // window.
        dialog->response(Gtk::RESPONSE_CLOSE);
        testing_support::awaitTask(shown);
        test::clearWindow(window);
        wide.reset();
      }
    }
  }
  L10n::setCurrent(L10n::resolve("en_US"));
}

}  // namespace
