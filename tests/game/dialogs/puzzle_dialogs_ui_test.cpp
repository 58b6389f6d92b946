#include <gdk/gdkkeysyms.h>
#include <gdkmm/pixbuf.h>
#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/label.h>
#include <gtkmm/revealer.h>
#include <gtkmm/window.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <optional>

#include "about/shell_pages.hpp"
#include "game/dialogs/puzzle_info.hpp"
#include "game/dialogs/puzzle_intro.hpp"
#include "game/model/game.hpp"
#include "kit/ui_kit.hpp"
#include "l10n/l10n.hpp"
#include "platform/json.hpp"
#include "settings/settings.hpp"
#include "sources/views/feed_badge.hpp"
#include "support/game_support.hpp"
#include "support/puz_builder.hpp"
#include "support/scoped_env.hpp"
#include "support/text_scale.hpp"
#include "support/ui_test_util.hpp"

namespace quillet {
namespace {

namespace fs = std::filesystem;
using test::waitFor;
using testing_support::ScopedEnv;

Gtk::Widget* named(Gtk::Widget& root, const std::string& name) {
  return test::named<Gtk::Widget>(root, name);
}

std::string labelText(Gtk::Widget& root) {
  if (auto* label = dynamic_cast<Gtk::Label*>(&root)) return label->get_text();
  if (auto* line = dynamic_cast<OneLine*>(&root)) return line->text();
  if (auto* container = dynamic_cast<Gtk::Container*>(&root)) {
    for (auto* child : container->get_children()) {
      if (auto text = labelText(*child); !text.empty()) return text;
    }
  }
  return {};
}

Gtk::Window* visibleWindow(const std::string& name) {
  for (auto* w : Gtk::Window::list_toplevels()) {
    if (w->get_visible() && w->get_name() == name) return w;
  }
  return nullptr;
}

// A 3 × 3 puzzle with notes and a copyright as the caller wants.
PuzFile notedPuzzle(const std::string& notes, const std::string& copyright = "") {
  testing::RawPuz raw;
  raw.solution = "ABCDEFGHI";
  raw.title = "Corners";
  raw.author = "Ann";
  raw.copyright = copyright;
  raw.notes = notes;
  raw.clues = {"a1", "d1", "d2", "d3", "a4", "a7"};
  return PuzFile::parse(testing::buildPuz(raw));
}

struct PuzzleDialogsTest : ::testing::Test {
  fs::path folder;
  std::optional<ScopedEnv> settingsEnv, testRun;
  Gtk::Window window;
  Gtk::Label* context = nullptr;

  void SetUp() override {
    char pattern[] = "/tmp/quillet-intro-XXXXXX";
    folder = mkdtemp(pattern);
    settingsEnv.emplace("QUILLET_SETTINGS", (folder / "settings.json").string());
    testRun.emplace("QUILLET_TEST_RUN", "true");
    context = Gtk::make_managed<Gtk::Label>("solver");
    window.add(*context);
    window.set_default_size(1360, 920);
    window.show_all();
    ASSERT_TRUE(test::waitForFrame(window));
  }
  void TearDown() override {
    for (auto* w : Gtk::Window::list_toplevels()) {
      if (auto* d = dynamic_cast<Gtk::Dialog*>(w); d && d->get_visible()) {
        d->response(Gtk::RESPONSE_DELETE_EVENT);
      }
    }
    if (auto* intro = visibleWindow("puzzle-intro-route")) intro->close();
    test::drain();
    test::clearWindow(window);
    test::drain();
    fs::remove_all(folder);
  }
  Gtk::Window& waitForIntro() {
    Gtk::Window* intro = nullptr;
    EXPECT_TRUE(waitFor([&] { return (intro = visibleWindow("puzzle-intro-route")) != nullptr; }));
    if (!intro) throw std::runtime_error("no intro");
    return *intro;
  }
  void start(Gtk::Window& intro) {
    auto* button = dynamic_cast<Gtk::Button*>(named(intro, "puzzle-intro-start"));
    ASSERT_NE(button, nullptr);
    button->clicked();
  }
};

TEST(PuzzleIntroAtOpen, OnlyFreshSoloPuzzlesOrParties) {
  Game fresh(testing::gridPuzzle({"AB", "CD"}));
  EXPECT_TRUE(puzzleIntroAtOpen(fresh, false));
  Game filled(testing::gridPuzzle({"AB", "CD"}));
  filled.type("A");
  EXPECT_FALSE(puzzleIntroAtOpen(filled, false));
  EXPECT_TRUE(puzzleIntroAtOpen(filled, true));
  Game timed(testing::gridPuzzle({"AB", "CD"}));
  timed.setElapsedSeconds(5);
  EXPECT_FALSE(puzzleIntroAtOpen(timed, false));
}

TEST_F(PuzzleDialogsTest, TheIntroHoldsTheClockAndRecordsTheNoteOnce) {
  auto settings = std::make_shared<Settings>();
  auto game = std::make_shared<Game>(notedPuzzle("Enjoy it. More at https://example.com/more."));
  game->startTimer();
  auto task = runPuzzleIntro(*context, "Monday", std::nullopt, game, settings);
  auto& intro = waitForIntro();
  EXPECT_TRUE(puzzleIntroOpen(*game));
  EXPECT_FALSE(game->timerRunning());
  EXPECT_NE(named(intro, "intro-pattern-row"), nullptr);
  EXPECT_NE(named(intro, "info-note"), nullptr);
  EXPECT_NE(named(intro, "info-date"), nullptr);
  EXPECT_EQ(named(intro, "intro-unchecked"), nullptr);
  EXPECT_EQ(labelText(*named(intro, "puzzle-intro-start")), "Let's go");
  auto* links = dynamic_cast<LinkedText*>(named(intro, "linked-text"));
  ASSERT_NE(links, nullptr);
  EXPECT_EQ(links->linkCount(), 1);

  // A second intro for the same game while it is open does nothing.
  auto again = runPuzzleIntro(*context, "Monday", std::nullopt, game, settings);
  EXPECT_TRUE(again.ready());

  start(intro);
  ASSERT_TRUE(waitFor([&] { return task.ready(); }));
  EXPECT_NO_THROW(task.get());
  EXPECT_FALSE(puzzleIntroOpen(*game));
  EXPECT_TRUE(game->timerRunning());
  EXPECT_EQ(settings->notesSeen, std::vector<std::string>{game->puz().key()});
  std::ifstream in(folder / "settings.json");
  EXPECT_EQ(Json::parse(in)["notesSeen"], Json::array({game->puz().key()}));

  // Opening it again does not add the key twice.
  auto second = runPuzzleIntro(*context, std::nullopt, std::nullopt, game, settings);
  start(waitForIntro());
  ASSERT_TRUE(waitFor([&] { return second.ready(); }));
  EXPECT_EQ(settings->notesSeen.size(), 1u);
}

// Under a window manager the window's position is its frame's: the dimmed barrier lies
// over the window's content, corner to corner, and not over the frame's title bar.
TEST_F(PuzzleDialogsTest, TheIntroDimsTheWindowsContentAndNotItsFrame) {
  constexpr int frameX = 40, frameY = 30, title = 24, border = 4;
  int x = 0, y = 0;
  {
    test::WindowFrame frame(window, frameX, frameY, title, border);
    ASSERT_TRUE(waitFor([&] {
      window.get_window()->get_origin(x, y);
      return window.get_mapped() && x == frameX + border && y == frameY + title;
    })) << x
        << "," << y;
    auto settings = std::make_shared<Settings>();
    auto game = std::make_shared<Game>(notedPuzzle(""));
    auto task = runPuzzleIntro(*context, std::nullopt, std::nullopt, game, settings);
    auto& intro = waitForIntro();
    ASSERT_TRUE(test::waitForFrame(intro));
    intro.get_window()->get_origin(x, y);
    EXPECT_EQ(x, frameX + border);
    EXPECT_EQ(y, frameY + title);
    EXPECT_EQ(intro.get_allocated_width(), window.get_allocated_width());
    EXPECT_EQ(intro.get_allocated_height(), window.get_allocated_height());
    start(intro);
    ASSERT_TRUE(waitFor([&] { return task.ready(); }));
  }
  test::drain();
}

// A message bar that lies over the window when the intro opens ("Back in your party." as a
// party's puzzle opens) is not kept under the barrier: that once left a dark box below the
// card. Along a line through the bar, the barrier shows the window's own background, as
// it does at the window's left edge; the bar waits for the intro to close.
TEST_F(PuzzleDialogsTest, AMessageBarOverTheWindowLeavesNoBoxUnderTheIntro) {
  const std::string text = L10n::current().homeBackInParty();
  showMessageBar(window, text);
  Gtk::Window* bar = nullptr;
  ASSERT_TRUE(waitFor([&] {
    for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
      if (w->get_visible() && w->get_style_context()->has_class("quillet-message-bar")) bar = w;
    }
    return bar != nullptr;
  }));
  ASSERT_TRUE(test::waitForFrame(*bar));
  int barX = 0, barY = 0, windowX = 0, windowY = 0;
  bar->get_window()->get_origin(barX, barY);
  window.get_window()->get_origin(windowX, windowY);
  const int left = barX - windowX, width = bar->get_allocated_width();
  const int y = barY - windowY + bar->get_allocated_height() / 2;
  ASSERT_GT(left, 8);

  // The screen under it has its layout still to come, as one that has just opened.
  context->set_text("solver, laid out again");
  auto settings = std::make_shared<Settings>();
  auto game = std::make_shared<Game>(notedPuzzle(""));
  auto task = runPuzzleIntro(*context, std::nullopt, std::nullopt, game, settings);
  auto& intro = waitForIntro();
  ASSERT_TRUE(waitFor([&] { return test::messageBarTexts().empty(); }));
  ASSERT_TRUE(test::waitForFrame(intro));
  auto shot = Gdk::Pixbuf::create(intro.get_window(), 0, 0, intro.get_allocated_width(),
                                  intro.get_allocated_height());
  ASSERT_TRUE(shot);
  ASSERT_LT(y, shot->get_height());
  auto pixel = [&](int x) {
    const guint8* p = shot->get_pixels() + y * shot->get_rowstride() + x * shot->get_n_channels();
    return std::array<int, 3>{p[0], p[1], p[2]};
  };
  const std::array<int, 3> background = pixel(4);
  int differing = 0;
  for (int x = left; x < left + width; ++x) differing += pixel(x) != background;
  EXPECT_EQ(differing, 0) << "of " << width << " pixels under the barrier where the bar was";

  start(intro);
  ASSERT_TRUE(waitFor([&] { return task.ready(); }));
  // The bar has its turn after the intro.
  EXPECT_TRUE(waitFor([&] { return test::messageBarTexts() == std::vector<std::string>{text}; }));
}

// The screen that opened the intro may go, and its Game with it: the intro keeps the Game
// until it is done (AddressSanitizer fails the test if it touched a freed one).
TEST_F(PuzzleDialogsTest, TheIntroKeepsItsGameWhenTheScreenLetsGo) {
  auto settings = std::make_shared<Settings>();
  auto game = std::make_shared<Game>(notedPuzzle("A note."));
  std::weak_ptr<Game> kept = game;
  {
    auto task = runPuzzleIntro(*context, std::nullopt, std::nullopt, game, settings);
    auto& intro = waitForIntro();
    game.reset();
    EXPECT_FALSE(kept.expired());
    start(intro);
    ASSERT_TRUE(waitFor([&] { return task.ready(); }));
    EXPECT_NO_THROW(task.get());
    EXPECT_EQ(settings->notesSeen.size(), 1u);
  }
  EXPECT_TRUE(kept.expired()) << "the ended intro still holds the Game";
}

TEST_F(PuzzleDialogsTest, AFailedSaveStillStartsTheClockAndIsReported) {
  fs::create_directories(folder / "settings.json" / "x");
  auto settings = std::make_shared<Settings>();
  auto game = std::make_shared<Game>(notedPuzzle("A note."));
  auto task = runPuzzleIntro(*context, std::nullopt, std::nullopt, game, settings);
  auto& intro = waitForIntro();
  // Escape closes it as the button does.
  test::sendKey(intro, GDK_KEY_Escape);
  ASSERT_TRUE(waitFor([&] { return task.ready(); }));
  EXPECT_TRUE(game->timerRunning());
  EXPECT_FALSE(puzzleIntroOpen(*game));
  EXPECT_ANY_THROW(task.get());
}

TEST_F(PuzzleDialogsTest, NotesOfSpacesCountAsNone) {
  auto settings = std::make_shared<Settings>();
  auto game = std::make_shared<Game>(notedPuzzle("   "));
  auto task = runPuzzleIntro(*context, std::nullopt, std::nullopt, game, settings);
  auto& intro = waitForIntro();
  EXPECT_EQ(named(intro, "info-note"), nullptr);
  start(intro);
  ASSERT_TRUE(waitFor([&] { return task.ready(); }));
  EXPECT_TRUE(settings->notesSeen.empty());
  EXPECT_FALSE(fs::exists(folder / "settings.json"));
}

TEST_F(PuzzleDialogsTest, InfoShowsLiveTilesAndTheCopyrightLine) {
  auto game = std::make_shared<Game>(notedPuzzle("", "© Ann"));
  bool added = false;
  PuzzleInfoOptions options;
  options.showHintCount = true;
  options.onAddAnswers = [&] { added = true; };
  auto task = showPuzzleInfo(*context, game, options);
  Gtk::Window* info = nullptr;
  ASSERT_TRUE(waitFor([&] { return (info = visibleWindow("puzzle-info")) != nullptr; }));
  ASSERT_TRUE(waitFor([&] { return named(*info, "info-tile-clues") != nullptr; }));
  for (const char* tile : {"info-tile-progress", "info-tile-time", "info-tile-size"}) {
    EXPECT_NE(named(*info, tile), nullptr) << tile;
  }
  EXPECT_EQ(named(*info, "info-tile-players"), nullptr);
  EXPECT_EQ(labelText(*named(*info, "info-tile-size-value")), "3×3");
  EXPECT_EQ(labelText(*named(*info, "info-tile-clues-value")), "6");
  EXPECT_NE(named(*info, "info-copyright-line"), nullptr);
  EXPECT_EQ(named(*info, "info-note"), nullptr);
  EXPECT_EQ(named(*info, "info-answers"), nullptr);
  EXPECT_EQ(labelText(*named(*info, "info-hints")).empty(), false);
  EXPECT_NE(labelText(*named(*info, "info-hints")), "");

  // The time tile follows the clock's ticks (a stopped clock: the time is exactly known).
  game->setElapsedSeconds(75);
  game->ticks().set(game->ticks().value() + 1);
  ASSERT_TRUE(waitFor([&] {
    auto* value = named(*info, "info-tile-time-value");
    return value && labelText(*value) == "1:15";
  }));

  // Typing fills the progress tile.
  game->type("A");
  ASSERT_TRUE(waitFor([&] {
    auto* value = named(*info, "info-tile-progress-value");
    return value && labelText(*value).find("11") != std::string::npos;
  }));
  dynamic_cast<Gtk::Dialog*>(info)->response(Gtk::RESPONSE_CLOSE);
  ASSERT_TRUE(waitFor([&] { return task.ready(); }));
  EXPECT_FALSE(added);
}

// A long note at standard and twice the text size, in a wide and a narrow window: the dialog
// stays inside its window (its body scrolls), frame, language menu and buttons included.
TEST_F(PuzzleDialogsTest, InfoFitsItsWindowAndScrollsInside) {
  const bool wasOpen = puzzleInfoAdvancedOpen();
  std::string note;
  for (int i = 0; i < 40; ++i) note += "A line of the constructor's note that goes on. ";
  struct Case {
    double factor;
    int width, height;
    const char* language;
  };
  for (const Case& c : {Case{1, 1360, 900, "en_US"}, Case{2, 1360, 900, "en_US"},
                        Case{2, 400, 800, "en_US"}, Case{2, 400, 800, "de"}}) {
    SCOPED_TRACE(std::to_string(c.factor) + "x " + std::to_string(c.width) + " " + c.language);
    L10n::setCurrent(L10n::resolve(c.language));
    test::TextScale scale(c.factor);
    window.resize(c.width, c.height);
    ASSERT_TRUE(waitFor([&] { return window.get_allocated_width() == c.width; }));
    auto game = std::make_shared<Game>(notedPuzzle(note, "© Ann"));
    // Everything the solver gives it (the language menu, a file), the Advanced section open.
    puzzleInfoAdvancedOpen() = true;
    PuzzleInfoOptions options;
    options.dateLabel = "Saturday, 12 December 2026";
    options.onLanguage = [](const std::string&) {};
    options.onSaveCopy = [](Gtk::Widget&) {};
    options.filePath = "/home/someone/.local/share/Quillet/puzzles/a-long-file-name.puz";
    auto task = showPuzzleInfo(*context, game, options);
    Gtk::Window* info = nullptr;
    ASSERT_TRUE(waitFor([&] { return (info = visibleWindow("puzzle-info")) != nullptr; }));
    ASSERT_TRUE(test::waitForFrame(*info));
    GdkRectangle frame{};
    gdk_window_get_frame_extents(info->get_window()->gobj(), &frame);
    EXPECT_LE(frame.height, window.get_allocated_height());
    EXPECT_LE(frame.width, window.get_allocated_width());
    // And it stands over its window, not beside or below it.
    GdkRectangle under{};
    gdk_window_get_frame_extents(window.get_window()->gobj(), &under);
    EXPECT_GE(frame.y, under.y);
    EXPECT_LE(frame.y + frame.height, under.y + under.height);
    EXPECT_GE(frame.x, under.x);
    EXPECT_LE(frame.x + frame.width, under.x + under.width);
    // The language menu is whole inside it.
    auto* menu = named(*info, "info-language-menu");
    ASSERT_NE(menu, nullptr);
    int menuX = 0, menuY = 0;
    ASSERT_TRUE(menu->translate_coordinates(*info, 0, 0, menuX, menuY));
    EXPECT_GE(menuX, 0);
    EXPECT_LE(menuX + menu->get_allocated_width(), info->get_allocated_width());
    dynamic_cast<Gtk::Dialog*>(info)->response(Gtk::RESPONSE_CLOSE);
    ASSERT_TRUE(waitFor([&] { return task.ready(); }));
  }
  puzzleInfoAdvancedOpen() = wasOpen;
  L10n::setCurrent(L10n::resolve("en_US"));
}

TEST_F(PuzzleDialogsTest, InfoOffersToAddMissingAnswersAfterClosing) {
  auto game = std::make_shared<Game>(
      testing::gridPuzzle({"AB", "CD"}, {}, GridExtras{.lang = "fr-CA", .unchecked = true}));
  for (bool canAdd : {false, true}) {
    int added = 0;
    PuzzleInfoOptions options;
    if (canAdd) options.onAddAnswers = [&] { ++added; };
    auto task = showPuzzleInfo(*context, game, options);
    Gtk::Window* info = nullptr;
    ASSERT_TRUE(waitFor([&] { return (info = visibleWindow("puzzle-info")) != nullptr; }));
    ASSERT_NE(named(*info, "info-answers"), nullptr);
    EXPECT_NE(named(*info, "info-unchecked-badge"), nullptr);
    // A French puzzle without a feed shows its language, spoken by its own name.
    auto* pill = named(*info, "info-language-badge");
    ASSERT_NE(pill, nullptr);
    EXPECT_EQ(labelText(*pill), "FR");
    EXPECT_EQ(pill->get_accessible()->get_name(), "Français");
    // Its place in the row, where the focus ring is drawn, hugs it (the theme's padding
    // around it aside).
    ASSERT_TRUE(test::waitForFrame(*info));
    EXPECT_LE(pill->get_parent()->get_allocated_width() - pill->get_allocated_width(), 8);
    auto* add = dynamic_cast<Gtk::Button*>(named(*info, "info-add-answers"));
    if (!canAdd) {
      EXPECT_EQ(add, nullptr);
      dynamic_cast<Gtk::Dialog*>(info)->response(Gtk::RESPONSE_CLOSE);
      ASSERT_TRUE(waitFor([&] { return task.ready(); }));
      continue;
    }
    ASSERT_NE(add, nullptr);
    add->clicked();
    ASSERT_TRUE(waitFor([&] { return task.ready() && added == 1; }));
    EXPECT_EQ(visibleWindow("puzzle-info"), nullptr);
  }
}

// The band's feed chip carries the feed's badge (flag and language pill, in white) when
// the feed has a language; the puzzle's own language pill shows only when its short code
// differs from the feed's.
TEST_F(PuzzleDialogsTest, InfoFeedChipCarriesTheFeedsBadge) {
  auto feed = [](std::string id, std::string name, std::optional<std::string> language,
                 std::optional<std::string> country) {
    LibraryFeed f;
    f.id = std::move(id);
    f.name = std::move(name);
    f.language = std::move(language);
    f.country = std::move(country);
    return f;
  };
  struct Case {
    const char* what;
    std::string puzzleLanguage;
    LibraryFeed feed;
    std::optional<std::string> badgeCode;  // none: no badge on the chip
    std::optional<std::string> languagePill;
  } cases[] = {
      {"a French feed, a French puzzle", "fr-CA", feed("paris", "Le Paris", "fr", "fr"), "FR",
       std::nullopt},
      {"a Norwegian feed, a German puzzle", "de", feed("oslo", "Kryss", "nn", "no"), "NO", "DE"},
      {"an own feed without a language", "fr", feed("mine", "Mine", std::nullopt, std::nullopt),
       std::nullopt, "FR"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto game = std::make_shared<Game>(
        testing::gridPuzzle({"AB", "CD"}, {}, GridExtras{.lang = c.puzzleLanguage}));
    PuzzleInfoOptions options;
    options.feed = c.feed;
    auto task = showPuzzleInfo(*context, game, options);
    Gtk::Window* info = nullptr;
    ASSERT_TRUE(waitFor([&] { return (info = visibleWindow("puzzle-info")) != nullptr; }));
    ASSERT_TRUE(test::waitForFrame(*info));
    auto* chip = named(*info, "info-feed-" + c.feed.id);
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(labelText(*chip), c.feed.name);
    auto* badge = test::named<FeedBadge>(*chip, "feed-badge-" + c.feed.id);
    EXPECT_EQ(badge != nullptr, c.badgeCode.has_value());
    if (badge && c.badgeCode) {
      auto* code = test::named<Gtk::Label>(*badge, "language-pill");
      ASSERT_NE(code, nullptr);
      EXPECT_EQ(code->get_text(), *c.badgeCode);
      // The dialog gives the chips room enough for the flag.
      ASSERT_TRUE(waitFor([&] { return badge->showsFlag(); }));
      EXPECT_NE(test::named<Gtk::Widget>(*badge, "flag-" + *c.feed.country), nullptr);
    }
    auto* pill = named(*info, "info-language-badge");
    EXPECT_EQ(pill ? std::optional(labelText(*pill)) : std::nullopt, c.languagePill);
    dynamic_cast<Gtk::Dialog*>(info)->response(Gtk::RESPONSE_CLOSE);
    ASSERT_TRUE(waitFor([&] { return task.ready(); }));
  }
}

// How far the Advanced header's arrow has turned: 0 down, 1 half a turn; -1 when none.
double arrowTurn(Gtk::Widget& root) {
  auto* arrow = named(root, "info-advanced-arrow");
  return arrow ? puzzleInfoArrowTurn(*arrow) : -1;
}

TEST_F(PuzzleDialogsTest, InfoLanguageMenuCallsOnlyForAnotherLanguage) {
  puzzleInfoAdvancedOpen() = false;
  auto game = std::make_shared<Game>(testing::gridPuzzle({"AB", "CD"}));
  std::vector<std::string> chosen;
  PuzzleInfoOptions options;
  options.onLanguage = [&](const std::string& value) {
    chosen.push_back(value);
    game->setLanguage(value == "unknown" ? std::nullopt : std::optional<std::string>(value));
  };
  options.filePath = "/library/a.puz";
  // The caller's own-grid section survives the rebuild a language change makes.
  auto* ownGrid = Gtk::make_managed<Gtk::Label>("own grid");
  ownGrid->set_name("own-grid-probe");
  options.ownGridSection = ownGrid;
  auto task = showPuzzleInfo(*context, game, options);
  Gtk::Window* info = nullptr;
  ASSERT_TRUE(waitFor([&] { return (info = visibleWindow("puzzle-info")) != nullptr; }));
  auto* revealer = dynamic_cast<Gtk::Revealer*>(named(*info, "info-advanced-body")->get_parent());
  ASSERT_NE(revealer, nullptr);
  EXPECT_FALSE(revealer->get_reveal_child());
  EXPECT_EQ(arrowTurn(*info), 0);
  dynamic_cast<Gtk::Button*>(named(*info, "info-advanced"))->clicked();
  ASSERT_TRUE(waitFor([&] { return puzzleInfoAdvancedOpen(); }));
  ASSERT_TRUE(waitFor([&] {
    auto* body = named(*info, "info-advanced-body");
    auto* r = body ? dynamic_cast<Gtk::Revealer*>(body->get_parent()) : nullptr;
    return r && r->get_reveal_child();
  }));
  // The arrow turns half-way round while the section opens.
  ASSERT_TRUE(waitFor([&] { return arrowTurn(*info) == 1; }));
  auto* menu = dynamic_cast<Gtk::ComboBoxText*>(named(*info, "info-language-menu"));
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->get_active_id(), "unknown");
  // The row's label keeps its distance from the menu.
  auto* label = dynamic_cast<Gtk::Box*>(menu->get_parent())->get_children().front();
  int menuX = 0, y = 0;
  ASSERT_TRUE(menu->translate_coordinates(*label, 0, 0, menuX, y));
  EXPECT_GE(menuX - label->get_allocated_width(), 12);
  menu->set_active_id("unknown");
  test::drain();
  EXPECT_TRUE(chosen.empty());
  {
    // Real wheel notches over the menu, down and up, scroll the dialog; they pick no
    // language.
    test::PointerTurn turn;
    for (unsigned notch : {5u, 4u}) {
      test::realClick(*menu, menu->get_allocated_width() / 2, menu->get_allocated_height() / 2,
                      notch);
      test::drain();
      // A pick would build the section anew, menu included.
      ASSERT_TRUE(chosen.empty());
    }
    EXPECT_EQ(menu->get_active_id(), "unknown");
  }
  menu->set_active_id("fr");
  ASSERT_TRUE(waitFor([&] { return chosen.size() == 1; }));
  EXPECT_EQ(chosen.front(), "fr");
  // The band shows the new language's pill.
  ASSERT_TRUE(waitFor([&] { return named(*info, "info-language-badge") != nullptr; }));
  auto* kept = dynamic_cast<Gtk::Label*>(named(*info, "own-grid-probe"));
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->get_text(), "own grid");
  // Closed again, the body shrinks away and the arrow turns back.
  dynamic_cast<Gtk::Button*>(named(*info, "info-advanced"))->clicked();
  ASSERT_TRUE(waitFor([&] {
    auto* body = named(*info, "info-advanced-body");
    auto* r = body ? dynamic_cast<Gtk::Revealer*>(body->get_parent()) : nullptr;
    return r && !r->get_reveal_child() && !r->get_child_revealed() && arrowTurn(*info) == 0;
  }));
  dynamic_cast<Gtk::Dialog*>(info)->response(Gtk::RESPONSE_CLOSE);
  ASSERT_TRUE(waitFor([&] { return task.ready(); }));
  puzzleInfoAdvancedOpen() = false;
}

}  // namespace
}  // namespace quillet
