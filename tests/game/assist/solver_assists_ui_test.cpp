#include <gtest/gtest.h>
#include <gtkmm/clipboard.h>
#include <gtkmm/entry.h>
#include <gtkmm/overlay.h>
#include <gtkmm/popover.h>
#include <gtkmm/settings.h>
#include <gtkmm/window.h>

#include <memory>

#include "game/assist/life_ring_icon.hpp"
#include "game/assist/solver_assists.hpp"
#include "game/finish/confetti_rain.hpp"
#include "game/finish/solver_finish.hpp"
#include "game/model/game.hpp"
#include "game/solver/message_bar.hpp"
#include "game/solver/solver_context.hpp"
#include "l10n/l10n.hpp"
#include "library/library.hpp"
#include "platform/files.hpp"
#include "settings/settings.hpp"
#include "stats/log/stats_store.hpp"
#include "stats/rate_dialog.hpp"
#include "support/game_support.hpp"
#include "support/puz_builder.hpp"
#include "support/state_folder.hpp"
#include "support/ui_test_util.hpp"

namespace quillet {
namespace {

namespace fs = std::filesystem;
using test::named;
using test::waitFor;

const std::vector<std::string> kCat = {"CAT", "A.O", "BEE"};

// The solver screen as the assist pieces see it: a window with an overlay, a message
// bar and a Game.
class FakeScreen : public SolverContext {
 public:
  // Puts the bar above the body in the overlay and connects the game's three endings to `finish`.
  // The callbacks hold `this`, and the game is a member, so they cannot outlive the screen.
  explicit FakeScreen(PuzFile puzzle) : game_(std::move(puzzle)) {
    entry_.name = "cat";
    settings_ = std::make_shared<Settings>();
    // Keeps the tests silent.
    settings_->soundEffects = false;
    state.rules = AssistRules{};
    state.on = true;
    window.set_default_size(700, 600);
    overlay.add(body);
    overlay.add_overlay(bar);
    window.add(overlay);
    // solved() waits for the player's answer, so its task is detached and the game's callback can
    // return to whoever typed the last letter.
    game_.onSolved = [this] { finish.solved().detach(); };
    game_.onFilledLocked = [this] { finish.filledLocked(); };
    game_.onFilledUnchecked = [this] { finish.filledUnchecked(); };
    window.show_all();
  }

  Game& game() override { return game_; }
  Settings& settings() override { return *settings_; }
  const AppLocalizations& messages() const override { return L10n::current(); }
  assist_menu::AssistState assistState() const override { return state; }
  bool isGuest() const override { return guest; }
  bool hasSession() const override { return false; }
  std::string libraryId() const override { return "cat"; }
  const Entry& entry() const override { return entry_; }
  bool inParty() const override { return false; }
  bool shown() const override { return true; }
  Gtk::Widget& widget() override { return body; }
  // Counts the calls, so a test can see that the focus was handed back after a menu was used.
  void refocus() override { ++refocused; }
  void toast(const std::string& text, std::optional<ToastAction> action,
             std::optional<std::chrono::milliseconds> duration, bool persistent) override {
    // Messages go to a real MessageBar, where tests read the text and press the action.
    bar.show(text, std::move(action), duration, persistent);
  }
  // Captures the shared result and not the screen, because the callback can still be called after
  // the screen has been destroyed.
  std::function<void(int)> onFinished() const override {
    return [stars = finishedWith](int n) { *stars = n; };
  }
  // Pads the seconds to two digits: 65 becomes "1:05" and 0 becomes "0:00".
  std::string timeText(long long seconds) const override {
    return std::to_string(seconds / 60) + ":" + (seconds % 60 < 10 ? "0" : "") +
           std::to_string(seconds % 60);
  }
  // Never in a party.
  void partySolved(bool) override {}
  void solvedTogether() override {}

  void fill(const std::string& letters) { testing::fillCells(game_, letters); }

  Gtk::Window window;
  Gtk::Overlay overlay;
  Gtk::Box body;
  MessageBar bar;
  assist_menu::AssistState state;
  // Read through isGuest, so a test has to set it before the action it should affect.
  bool guest = false;
  int refocused = 0;
  // Stays empty until the finish callback runs, which keeps "not called yet" apart from a finish
  // with 0 stars.
  std::shared_ptr<std::optional<int>> finishedWith = std::make_shared<std::optional<int>>();
  // Members are built in the order they are declared, so `assists` has to come before `finish`,
  // which takes it. Both come after the widgets, and are therefore destroyed before them.
  SolverAssists assists{*this};
  SolverFinish finish{*this, assists};

 private:
  Game game_;
  Entry entry_;
  std::shared_ptr<Settings> settings_;
};

// The visible transient dialog named `name`, or none.
Gtk::Dialog* dialogNamed(const std::string& name) {
  for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
    // A hidden dialog is skipped, so waiting for null also works for one that is closed but not
    // yet deleted. A window of that name that is no dialog gives null as well.
    if (w->get_visible() && w->get_name() == name) return dynamic_cast<Gtk::Dialog*>(w);
  }
  return nullptr;
}

struct SolverAssistsTest : testing_support::StateFolderTest {
  void SetUp() override {
    StateFolderTest::SetUp();
    // The solve log of this test's own folder.
    StatsStore::setLive(nullptr);
  }
  void TearDown() override {
    // Work still queued runs first, while the store and the folder exist. Then the store is
    // dropped, and the folder goes last.
    test::drain();
    StatsStore::setLive(nullptr);
    StateFolderTest::TearDown();
  }
  // The solves in this test's stats.json.
  std::vector<Solve> savedSolves() const {
    // Loads a new store from disk, so it shows what was really saved and not what the live store
    // holds in memory.
    auto store = StatsStore::load(dir / "stats.json");
    return store->solves();
  }
};

TEST_F(SolverAssistsTest, CombinedMenuFollowsTheRulesItWasBuiltWith) {
  FakeScreen screen(testing::gridPuzzle(kCat));
  // Has to be set before assistOneMenu, which fills its menu when it is called.
  screen.state.rules.allowed = {AssistAction::checkWord, AssistAction::checkSquare};
  Gtk::MenuButton* button = screen.assists.assistOneMenu();
  EXPECT_EQ(button->get_name(), "assist-menu");
  EXPECT_EQ(button->get_tooltip_text(), "Check and Reveal");
  Gtk::Popover& menu = *button->get_popover();
  auto* heading = named<Gtk::Label>(menu, "assist-menu-heading");
  ASSERT_NE(heading, nullptr);
  EXPECT_EQ(heading->get_text(), "ASSIST MODE");
  EXPECT_NE(named<Gtk::Button>(menu, "assist-checkSquare"), nullptr);
  EXPECT_NE(named<Gtk::Button>(menu, "assist-checkWord"), nullptr);
  // The rules leave this check out, so it gets no button at all.
  EXPECT_EQ(named<Gtk::Button>(menu, "assist-checkPuzzle"), nullptr);
  EXPECT_EQ(named<Gtk::Widget>(menu, "assist-menu-divider"), nullptr);
  // With both kinds, a divider parts them.
  screen.state.rules.allowed = AssistRules::allActions();
  // A second button is built for the new rules; the first is not reused.
  Gtk::MenuButton* both = screen.assists.assistOneMenu();
  EXPECT_NE(named<Gtk::Widget>(*both->get_popover(), "assist-menu-divider"), nullptr);
  // Neither button was put into a container, so no parent will free them and the test has to.
  delete Gtk::manage(button);
  delete Gtk::manage(both);
}

TEST_F(SolverAssistsTest, CheckMenuListsWhatIsAllowedWhenItOpensAndRunsTheCheck) {
  FakeScreen screen(testing::gridPuzzle(kCat));
  // false asks for the check menu. The rules change after the button is built but before it is
  // opened, so the entries found below must have been made on opening.
  auto* button = screen.assists.assistMenu(false);
  // A popover needs its button inside a shown window before it can open.
  screen.body.pack_start(*button, false, false);
  button->show();
  screen.state.rules.allowed = {AssistAction::checkPuzzle, AssistAction::revealWord};
  Gtk::Popover& menu = *button->get_popover();
  menu.popup();
  ASSERT_TRUE(waitFor([&] { return named<Gtk::Button>(menu, "assist-checkPuzzle") != nullptr; }));
  EXPECT_EQ(named<Gtk::Button>(menu, "assist-checkWord"), nullptr);
  // Allowed by the rules, but a reveal has no place in the check menu.
  EXPECT_EQ(named<Gtk::Button>(menu, "assist-revealWord"), nullptr);
  screen.fill("CAX");
  // Taken after the filling, so a rise can come from nothing but the menu's action.
  const int before = screen.refocused;
  named<Gtk::Button>(menu, "assist-checkPuzzle")->clicked();
  EXPECT_EQ(screen.game().marks()[2], Mark::wrong);
  EXPECT_EQ(screen.bar.text(), "1 wrong letter marked.");
  EXPECT_TRUE(screen.bar.showing());
  // A plain message leaves by itself and offers no close button, unlike one with an action.
  EXPECT_FALSE(screen.bar.closeButton().get_visible());
  EXPECT_GT(screen.refocused, before);
}

TEST_F(SolverAssistsTest, RevealPuzzleAsksFirstAndAFullRightGridEndsInTheFinishDialog) {
  FakeScreen screen(testing::gridPuzzle(kCat, {}, std::nullopt, "Cats"));
  // Makes the finish message include the number of hints checked below.
  screen.settings().showHintCount = true;
  screen.fill("CA");
  // Closing the question reveals nothing.
  screen.assists.assistAction(AssistAction::revealPuzzle).detach();
  ASSERT_TRUE(waitFor([] { return dialogNamed("reveal-puzzle-dialog") != nullptr; }));
  // GTK sends this response when a dialog's window is closed, so it stands for dismissing the
  // question.
  dialogNamed("reveal-puzzle-dialog")->response(Gtk::RESPONSE_DELETE_EVENT);
  ASSERT_TRUE(waitFor([] { return dialogNamed("reveal-puzzle-dialog") == nullptr; }));
  // Lets the action go on after the dialog has gone; a reveal made by mistake would have happened
  // by the time the square is read.
  test::drain();
  EXPECT_EQ(screen.game().fill()[2], "");
  EXPECT_FALSE(screen.bar.showing());

  // Reveals switched off while the question is open (as a party host may): confirming
  // then reveals nothing.
  screen.assists.assistAction(AssistAction::revealPuzzle).detach();
  ASSERT_TRUE(waitFor([] { return dialogNamed("reveal-puzzle-dialog") != nullptr; }));
  const AssistRules before = screen.state.rules;
  // The question was opened under rules that allowed the reveal. The answer has to be judged by
  // the rules in force when it is given, so the check cannot be made just once before asking.
  screen.state.rules.allowed = {AssistAction::checkPuzzle};
  named<Gtk::Button>(*dialogNamed("reveal-puzzle-dialog"), "reveal-confirm")->clicked();
  ASSERT_TRUE(waitFor([] { return dialogNamed("reveal-puzzle-dialog") == nullptr; }));
  test::drain();
  EXPECT_EQ(screen.game().fill()[2], "");
  EXPECT_FALSE(screen.game().solved());
  // The last round needs the reveal to be allowed again.
  screen.state.rules = before;

  screen.assists.assistAction(AssistAction::revealPuzzle).detach();
  ASSERT_TRUE(waitFor([] { return dialogNamed("reveal-puzzle-dialog") != nullptr; }));
  named<Gtk::Button>(*dialogNamed("reveal-puzzle-dialog"), "reveal-confirm")->clicked();
  ASSERT_TRUE(waitFor([&] { return screen.finish.finishDialog() != nullptr; }));
  EXPECT_TRUE(screen.game().solved());
  RateDialog& finish = *screen.finish.finishDialog();
  EXPECT_EQ(finish.get_title(), "Solved!");
  // The grid has 8 open squares. C and A were typed, so the reveal fills 6, and 6 of 8 is 75%.
  EXPECT_EQ(std::string(named<Gtk::Label>(finish, "rate-message")->get_text()),
            "You finished “Cats” in 0:00 with 6 hints (75%). How was it?");
  EXPECT_NE(named<ConfettiRain>(screen.overlay, "confetti"), nullptr);
  // The finish dialog cannot be dismissed (closing its window, as Escape does, keeps
  // it); Done gives the chosen stars.
  finish.close();
  // Closing is handled in the main loop, so it has to run before the dialog can be said to have
  // stayed.
  test::drain();
  EXPECT_TRUE(finish.get_visible());
  finish.rating().star(4).clicked();
  named<Gtk::Button>(finish, "rate-done")->clicked();
  ASSERT_TRUE(waitFor([&] { return screen.finishedWith->has_value(); }));
  EXPECT_EQ(**screen.finishedWith, 4);
  // The rain takes itself away after three seconds.
  ASSERT_TRUE(
      waitFor([&] { return named<ConfettiRain>(screen.overlay, "confetti") == nullptr; }, 8000));
}

TEST_F(SolverAssistsTest, AScreenThatGoesClosesItsDialogsAndStillReportsTheFinish) {
  // Declared outside the block so that the result outlives the screen.
  std::shared_ptr<std::optional<int>> finished;
  {
    FakeScreen screen(testing::gridPuzzle(kCat));
    finished = screen.finishedWith;
    screen.fill("CATA.OBEE");
    // Looked at without waiting: the dialog is already open when the last letter has been filled
    // in.
    ASSERT_NE(screen.finish.finishDialog(), nullptr);
    // Started just before the screen is destroyed at the end of the block, so an assist action may
    // still be under way when that happens.
    screen.assists.assistAction(AssistAction::revealPuzzle).detach();
  }
  ASSERT_TRUE(waitFor([&] { return finished->has_value(); }));
  // No star was chosen, and that is reported as 0. The callback still has to run, since whoever
  // opened the screen may be waiting for it.
  EXPECT_EQ(**finished, 0);
  test::drain();
  for (const char* name : {"rate-dialog", "reveal-puzzle-dialog", "key-dialog"}) {
    EXPECT_EQ(dialogNamed(name), nullptr) << name;
  }
}

TEST_F(SolverAssistsTest, ASolvedPuzzleGoesIntoTheSolveLogEvenWhenTheLogCannotBeWritten) {
  // Both passes expect the same finish for the player and differ only in what reaches the disk.
  for (bool writable : {true, false}) {
    SCOPED_TRACE(writable ? "writable" : "unwritable");
    // Unwritable: a plain file stands where the log's folder should be.
    const fs::path folder = writable ? dir : dir / "blocker";
    // Clears a log left in the folder; a path that does not exist is no error here.
    fs::remove_all(folder / "stats.json");
    if (!writable) files::writeAtomic(folder, std::string_view("not a folder"));
    // Each pass gets its own live store, so exactly one solve is expected in it.
    StatsStore::setLive(std::make_unique<StatsStore>(folder / "stats.json"));
    FakeScreen screen(testing::gridPuzzle(kCat, {}, GridExtras{.key = "00000000000000c4"}));
    screen.fill("CATA.OBEE");
    ASSERT_TRUE(screen.game().solved());
    // The finish flow goes on: the dialog, and the callback with the chosen stars.
    ASSERT_TRUE(waitFor([&] { return screen.finish.finishDialog() != nullptr; }));
    RateDialog& finish = *screen.finish.finishDialog();
    finish.rating().star(3).clicked();
    named<Gtk::Button>(finish, "rate-done")->clicked();
    ASSERT_TRUE(waitFor([&] { return screen.finishedWith->has_value(); }));
    EXPECT_EQ(**screen.finishedWith, 3);
    // The solve is in memory either way, and on disk when the disk took it.
    ASSERT_EQ(StatsStore::live().solves().size(), 1u);
    const Solve& solve = StatsStore::live().solves()[0];
    EXPECT_EQ(solve.key, "00000000000000c4");
    EXPECT_TRUE(solve.seconds.has_value());
    // The letters were typed without a check or a reveal.
    EXPECT_EQ(solve.clean, std::optional<bool>(true));
    EXPECT_EQ(solve.width, 3);
    if (!writable) {
      // The failed write left nothing on disk, while the solve was kept in memory.
      EXPECT_FALSE(fs::exists(folder / "stats.json"));
      // Written with the next save that succeeds.
      fs::remove(folder);
      // With the blocking file gone, the same store can write the solve it has been holding,
      // without the puzzle being solved again.
      StatsStore::live().save();
    }
    EXPECT_EQ(StatsStore::load(folder / "stats.json")->solves(), StatsStore::live().solves());
    // Lets leftover work of the finished dialog run while this pass's screen still exists.
    test::drain();
  }
}

TEST_F(SolverAssistsTest, AFullGridWithoutAnswersIsLoggedOncePerOpeningAndToldEachTime) {
  const GridExtras unchecked{.key = "00000000000000d5", .unchecked = true};
  {
    FakeScreen screen(testing::gridPuzzle(kCat, {}, unchecked));
    for (int filling = 0; filling < 2; ++filling) {
      // Takes away the last round's message, so showing() can only be true because of the new
      // filling.
      screen.bar.dismiss();
      screen.fill("CATA.OBEE");
      ASSERT_TRUE(waitFor([&] { return screen.bar.showing(); }));
      EXPECT_EQ(screen.bar.text(), "Grid filled! Add the answers PDF to check it.");
      // Empties the squares so that filling them again reaches the full state a second time.
      screen.game().clearGrid();
    }
    // Without answers the game cannot say the grid is right, so there is no finish dialog and no
    // rating.
    EXPECT_EQ(screen.finish.finishDialog(), nullptr);
    const std::vector<Solve> saved = savedSolves();
    // The grid was filled twice on one screen, but one entry was logged.
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].key, "00000000000000d5");
    // Neither a time nor a clean solve is claimed for a grid that could not be checked.
    EXPECT_FALSE(saved[0].seconds.has_value());
    EXPECT_FALSE(saved[0].clean.has_value());
  }
  // A new opening of the screen logs its full grid again.
  FakeScreen again(testing::gridPuzzle(kCat, {}, unchecked));
  again.fill("CATA.OBEE");
  ASSERT_TRUE(waitFor([&] { return again.bar.showing(); }));
  // The file still holds the first screen's entry, so the new one makes two.
  EXPECT_EQ(savedSolves().size(), 2u);
}

TEST_F(SolverAssistsTest, SeeYourStatsShowsOnlyWithAStatsPageAndStatsOnAndOpensItAfterTheFinish) {
  struct Case {
    const char* name;
    bool opener;
    bool statsOn;
    bool button;
  };
  const Case cases[] = {
      {"with a stats page", true, true, true},
      {"stats switched off", true, false, false},
      {"no stats page", false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeScreen screen(testing::gridPuzzle(kCat));
    screen.settings().statsOn = c.statsOn;
    std::vector<std::string> opened;
    if (c.opener) {
      // `finished` is copied into the callback, which uses it to prove the order: the stars are
      // reported first and the stats page opens after that.
      screen.finish.setOpenStats([&, finished = screen.finishedWith](
                                     Gtk::Widget& from, const std::optional<std::string>& feed) {
        // After the dialog, and after the screen's finish callback.
        EXPECT_TRUE(finished->has_value());
        EXPECT_EQ(&from, &screen.widget());
        opened.push_back(feed.value_or("all feeds"));
      });
    }
    screen.fill("CATA.OBEE");
    ASSERT_TRUE(waitFor([&] { return screen.finish.finishDialog() != nullptr; }));
    RateDialog& finish = *screen.finish.finishDialog();
    // No feed of this puzzle has a streak: no badge.
    EXPECT_EQ(named<Gtk::Widget>(finish, "finish-streak"), nullptr);
    auto* see = named<Gtk::Button>(finish, "finish-see-stats");
    // Ends the test on a mismatch, since the branch below presses whichever button is there.
    ASSERT_EQ(see != nullptr, c.button);
    finish.rating().star(5).clicked();
    // Both buttons close the dialog and must hand over the chosen stars; the stats button also
    // opens the page.
    if (see) {
      see->clicked();
    } else {
      named<Gtk::Button>(finish, "rate-done")->clicked();
    }
    ASSERT_TRUE(waitFor([&] { return screen.finishedWith->has_value(); }));
    EXPECT_EQ(**screen.finishedWith, 5);
    // The page opens after the finish callback, so the loop runs once more before the list is
    // compared.
    test::drain();
    EXPECT_EQ(opened,
              c.button ? std::vector<std::string>{"all feeds"} : std::vector<std::string>{});
  }
}

TEST_F(SolverAssistsTest, NoConfettiWithoutAnimationsOrAnOverlay) {
  Gtk::Window window;
  Gtk::Box box;
  window.add(box);
  // The box sits directly in the window, with no overlay above it to carry the rain, so nothing is
  // created.
  EXPECT_EQ(showConfetti(box), nullptr);
  FakeScreen screen(testing::gridPuzzle(kCat));
  auto settings = Gtk::Settings::get_default();
  // This setting belongs to the whole process. It is switched back on below, both for the next
  // check and for later tests.
  settings->property_gtk_enable_animations() = false;
  EXPECT_EQ(showConfetti(screen.body), nullptr);
  settings->property_gtk_enable_animations() = true;
  ConfettiRain* rain = showConfetti(screen.body);
  ASSERT_NE(rain, nullptr);
  EXPECT_EQ(rain->pieces().size(), 260u);
  // The rain is hung on the overlay found above the body, not on the body that was passed in.
  EXPECT_EQ(rain->get_parent(), &screen.overlay);
}

// A scrambled 3 × 3 under the key 1234.
PuzFile lockedCat() {
  // Built as file bytes and parsed back, so the game starts locked and asks for the key.
  auto raw = testing::scrambledPuz("CATO.EWED", 3, 3, 1234);
  raw.clues = {"Pet", "Bovine", "Golf peg", "Married"};
  return PuzFile::parse(testing::buildPuz(raw));
}

// Types `key` into the open key dialog and presses Unlock.
void submitKey(const std::string& key) {
  Gtk::Dialog* dialog = dialogNamed("key-dialog");
  // A failed assertion in a helper ends the helper alone; the calling test goes on and fails at
  // its own next check.
  ASSERT_NE(dialog, nullptr);
  named<Gtk::Entry>(*dialog, "key-field")->set_text(key);
  named<Gtk::Button>(*dialog, "key-unlock")->clicked();
  // Lets the answer take effect, so the error text or the closed dialog can be read straight
  // afterwards.
  test::drain();
}

// Returns "(closed)" when there is no dialog, which cannot be mistaken for an open dialog with an
// empty error.
std::string keyError() {
  Gtk::Dialog* dialog = dialogNamed("key-dialog");
  return dialog ? std::string(named<Gtk::Label>(*dialog, "key-error")->get_text()) : "(closed)";
}

TEST_F(SolverAssistsTest, KeyDialogKeepsDigitsAndExplainsAWrongKey) {
  FakeScreen screen(lockedCat());
  // Checking a locked puzzle as the solo player leads to the key dialog instead of a check.
  screen.assists.assistAction(AssistAction::checkWord).detach();
  ASSERT_TRUE(waitFor([] { return dialogNamed("key-dialog") != nullptr; }));
  auto* field = named<Gtk::Entry>(*dialogNamed("key-dialog"), "key-field");
  // The field drops everything but digits, even when text is set in one go as pasting does.
  field->set_text("1a2");
  EXPECT_EQ(field->get_text(), "12");
  submitKey("12");
  EXPECT_EQ(keyError(), "The key is 4 digits.");
  // Four digits pass the test of length, so this one fails because it does not unscramble the
  // answers. After either error the dialog stays open, and the next key can be typed into it.
  submitKey("4321");
  EXPECT_EQ(keyError(), "That key doesn't fit this puzzle.");
  submitKey("1234");
  ASSERT_TRUE(waitFor([] { return dialogNamed("key-dialog") == nullptr; }));
  ASSERT_TRUE(waitFor([&] { return screen.bar.showing(); }));
  EXPECT_EQ(screen.bar.text(), "Unlocked: checking and revealing are on.");
  EXPECT_TRUE(screen.game().canCheck());
}

TEST_F(SolverAssistsTest, AKeyThatSolvesClosesTheKeyDialogAndLeavesTheFinishDialogOpen) {
  FakeScreen screen(lockedCat());
  // Every letter is right, but the game cannot know that while the answers are locked, so it
  // offers the key instead of announcing a solve.
  screen.fill("CATO.EWED");
  // A full scrambled grid offers the key.
  ASSERT_TRUE(screen.bar.showing());
  EXPECT_EQ(screen.bar.text(), "Finished? Enter the key to check.");
  screen.bar.actionButton().clicked();
  ASSERT_TRUE(waitFor([] { return dialogNamed("key-dialog") != nullptr; }));
  // Unlocking makes the full grid checkable, which solves the puzzle from inside the key dialog's
  // own handling. Two dialogs are then in play, and only the key dialog may go.
  submitKey("1234");
  ASSERT_TRUE(waitFor([] { return dialogNamed("key-dialog") == nullptr; }));
  ASSERT_NE(screen.finish.finishDialog(), nullptr);
  // Gives any late closing time to happen before the finish dialog is looked at again.
  test::drain();
  EXPECT_TRUE(screen.finish.finishDialog()->get_visible());
  EXPECT_EQ(screen.bar.text(), "Unlocked, and solved!");
}

TEST_F(SolverAssistsTest, AGuestIsToldTheHostHoldsTheKey) {
  FakeScreen screen(lockedCat());
  // Set before the filling, because the message is chosen the moment the grid is full.
  screen.guest = true;
  screen.fill("CATO.EWED");
  EXPECT_EQ(screen.bar.text(), "Finished? The host can enter the key to check.");
  // A guest cannot enter the key, so the message comes without a button.
  EXPECT_FALSE(screen.bar.actionButton().get_visible());
}

TEST_F(SolverAssistsTest, AskAFriendCopiesTheWordAndSaysSo) {
  FakeScreen screen(testing::gridPuzzle(kCat, {"Pet (3)", "Bovine", "Golf peg", "Married"},
                                        std::nullopt, "Cats"));
  screen.game().selectCell(0);
  screen.game().setDirection(true);
  screen.game().type("C");
  // Ask a friend works with assists off, the lifesavers do not.
  screen.state.on = false;
  EXPECT_TRUE(screen.assists.lifesavers().empty());
  screen.assists.lifesaver(Lifesaver::firstLetter).detach();
  EXPECT_FALSE(screen.bar.showing());
  // Moves to the middle of the same word. The copied text must still cover the whole word from its
  // first square.
  screen.game().selectCell(1);
  screen.assists.askFriend().detach();
  ASSERT_TRUE(waitFor([&] { return screen.bar.showing(); }));
  EXPECT_EQ(screen.bar.text(), "Copied. Paste it to a friend.");
  // The clipboard used by the paste command, not the one for selected text.
  auto clipboard = Gtk::Clipboard::get(GDK_SELECTION_CLIPBOARD);
  EXPECT_EQ(clipboard->wait_for_text(), "Pet (3): C ? ?\nfrom \"Cats\" on QUILLET");
}

TEST_F(SolverAssistsTest, RatingStarsToggleAndNameTheirChoice) {
  FakeScreen screen(testing::gridPuzzle(kCat));
  // A constructor's note of nothing but spaces counts as no note, so no label is made for it.
  RateDialog dialog(
      screen.window,
      {.title = "Nicely done!", .message = "How was it?", .constructorNote = std::string("   ")});
  EXPECT_EQ(dialog.word(), "No rating");
  EXPECT_EQ(named<Gtk::Widget>(dialog, "constructor-message"), nullptr);
  dialog.rating().star(3).clicked();
  EXPECT_EQ(dialog.value(), 3);
  EXPECT_EQ(dialog.word(), "Good one");
  // Pressing the chosen star again takes the rating back to 0.
  dialog.rating().star(3).clicked();
  EXPECT_EQ(dialog.value(), 0);
  EXPECT_EQ(dialog.word(), "No rating");
  RateDialog noted(screen.window, {.title = "Solved!", .message = "", .constructorNote = "Hi!"});
  EXPECT_NE(named<Gtk::Widget>(noted, "constructor-message"), nullptr);
}

TEST_F(SolverAssistsTest, MessageBarWithAnActionStaysUntilUsed) {
  MessageBar bar;
  int ran = 0;
  // No duration is given, and a message with an action waits to be used or closed. Using it runs
  // the action once and takes the bar away.
  bar.show("Grid filled!", ToastAction{"Do it", [&] { ++ran; }});
  EXPECT_TRUE(bar.showing());
  EXPECT_TRUE(bar.actionButton().get_visible());
  EXPECT_TRUE(bar.closeButton().get_visible());
  bar.actionButton().clicked();
  EXPECT_EQ(ran, 1);
  EXPECT_FALSE(bar.showing());
  // A short bar goes by itself.
  bar.show("Copied.", std::nullopt, std::chrono::milliseconds(50));
  EXPECT_FALSE(bar.actionButton().get_visible());
  // Allows far more than the 50 ms asked for, so a slow machine does not fail the test.
  EXPECT_TRUE(waitFor([&] { return !bar.showing(); }, 3000));
}

TEST_F(SolverAssistsTest, LifeRingDrawsInOneColourUnderAFaintIconTheme) {
  Gtk::Window window;
  auto* ring = Gtk::make_managed<LifeRingIcon>(24, Gdk::RGBA("#FFFFFF"), true);
  window.add(*ring);
  window.show_all();
  EXPECT_TRUE(ring->paintsColored());
  // The icon's opacity is looked at on each call, so a ring that is already shown changes its form
  // when the theme fades it.
  ring->set_opacity(0.4);
  EXPECT_FALSE(ring->paintsColored());
  // Colour was not asked for here, so full opacity and a white colour make no difference.
  EXPECT_FALSE(LifeRingIcon(24, Gdk::RGBA("#FFFFFF"), false).paintsColored());
}

}  // namespace
}  // namespace quillet
