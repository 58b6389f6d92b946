/*
 * Checks the files that hold a player's own grid, and the boards inside them. OwnGrids keeps one
 * JSON file per key; the file tests write it with save or writeText, or lay raw text there with
 * put, and then look at what load makes of it. The board tests need no files: they merge two
 * boards with combineBoards, or carry one between a Board and a Game with Board::of and applyTo. A
 * board is a list of cells numbered row by row, and a load names the number of cells it expects.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "game/model/game.hpp"
#include "game/model/own_grid_store.hpp"
#include "platform/json.hpp"
#include "settings/settings.hpp"
#include "support/game_support.hpp"
#include "support/state_folder.hpp"

namespace fs = std::filesystem;
using namespace quillet;
using quillet::testing::gridPuzzle;

namespace {

// Three rows of three with a block in the middle: cells run from 0 to 8, the block is cell 4 and
// the O is cell 5. The tests therefore load with 9, and a 10 makes the puzzle one of another size.
const std::vector<std::string> kCat = {"CAT", "A.O", "BEE"};

// The hook outlives a single test, so TearDown takes it away: its lambda holds `this` and would
// otherwise count into a fixture that is gone.
class OwnGridFiles : public quillet::testing_support::StateFolderTest {
 protected:
  void SetUp() override {
    StateFolderTest::SetUp();
    OwnGrids::onChange() = [this] { ++hooks; };
  }
  void TearDown() override {
    OwnGrids::onChange() = nullptr;
    StateFolderTest::TearDown();
  }
  // Writes past OwnGrids, so damaged text can be put in place without touching the hook count. The
  // stream is a temporary that closes at the end of its statement, so the text is in the file
  // before a load looks for it.
  void put(const std::string& key, const std::string& text) {
    fs::create_directories(OwnGrids::folder());
    std::ofstream(OwnGrids::folder() / (key + ".json"), std::ios::binary) << text;
  }

  int hooks = 0;
};

Board board(std::vector<std::string> fill, std::vector<int> marks = {}) {
  Board b;
  // Marks left out become one 0 per cell. The count comes from `fill`, so this has to happen
  // before `fill` is moved from.
  if (marks.empty()) marks.assign(fill.size(), 0);
  b.fill = std::move(fill);
  b.marks = std::move(marks);
  return b;
}

}  // namespace

TEST_F(OwnGridFiles, RecordRoundTripAndHook) {
  Game g(gridPuzzle(kCat));
  g.type("c");
  g.type("x");
  g.toggleUnsure(1);
  // Checking the word verifies the C in cell 0 and marks the X in cell 1 as wrong, since the
  // answer there is A. The pencil on cell 1 stays, so the record has a value of each kind to read
  // back.
  g.check(Scope::word);
  g.setElapsedSeconds(61);
  OwnGridRecord r("party-1");
  r.own = Board::of(g);
  r.pending = true;
  OwnGrids::save("abc", r);
  EXPECT_EQ(hooks, 1);
  const auto back = OwnGrids::load("abc", 9);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->own, r.own);
  EXPECT_EQ(back->party, std::nullopt);
  EXPECT_EQ(back->partyId, std::optional<std::string>("party-1"));
  EXPECT_TRUE(back->pending);
  EXPECT_FALSE(back->onOwn);
  EXPECT_EQ(back->own->pencil, std::set<int>{1});
  EXPECT_EQ(back->own->verified, std::set<int>{0});
  EXPECT_EQ(back->own->marks[1], 1);
  EXPECT_EQ(OwnGrids::readAll().count("abc"), 1u);
  // Other sizes of the puzzle: the board does not load, the record does.
  EXPECT_EQ(OwnGrids::load("abc", 10)->own, std::nullopt);
  OwnGrids::clear("abc");
  EXPECT_EQ(hooks, 2);
  OwnGrids::clear("abc");
  EXPECT_EQ(hooks, 2);  // nothing to clear: no hook
  EXPECT_FALSE(OwnGrids::load("abc", 9));
}

TEST_F(OwnGridFiles, KeysThatCannotNameFilesDoNothing) {
  for (std::string key : {std::string(65, 'a'), std::string("a/b"), std::string("a.b"),
                          std::string(""), std::string("..")}) {
    OwnGrids::writeText(key, std::string("{}"));
    EXPECT_FALSE(OwnGrids::readText(key)) << key;
    EXPECT_FALSE(OwnGrids::load(key, 9)) << key;
  }
  EXPECT_FALSE(fs::exists(OwnGrids::folder()));
  // 64 characters still name a file, 65 do not. This write creates the folder, so the check that
  // refused keys leave no folder behind has to come before it.
  OwnGrids::writeText(std::string(64, 'a'), std::string("{}"));
  EXPECT_TRUE(OwnGrids::readText(std::string(64, 'a')));
}

TEST_F(OwnGridFiles, DamagedRecordsReadAsWellAsTheyCan) {
  const std::string fill9 = R"(["c","","","","","","","",""])";
  // Each part is judged by itself: ten cells instead of nine lose the board, an id of 65
  // characters is dropped, and the string "true" does not count as true, yet onOwn from the same
  // record is kept.
  put("a", R"({"own":{"fill":["C","","","","","","","","",""]},"partyId":")" +
               std::string(65, 'p') + R"(","pending":"true","onOwn":true})");
  auto a = OwnGrids::load("a", 9);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->own, std::nullopt);
  EXPECT_EQ(a->partyId, std::nullopt);
  EXPECT_FALSE(a->pending);
  EXPECT_TRUE(a->onOwn);
  put("b", R"({"partyId":")" + std::string(64, 'p') + R"(","updated":"2026-01-02T03:04:05.000"})");
  EXPECT_EQ(OwnGrids::load("b", 9)->partyId, std::string(64, 'p'));
  put("c", R"({"updated":17})");
  EXPECT_FALSE(OwnGrids::load("c", 9));
  put("d", R"({"own":null})");
  // A record without a time gets one when it is read, so the clock is noted first and the loaded
  // time may not be earlier.
  const auto before = std::chrono::system_clock::now();
  ASSERT_TRUE(OwnGrids::load("d", 9));
  EXPECT_GE(OwnGrids::load("d", 9)->updated, before);

  // Whole numbers are held between 0 and 31,536,000 seconds, which is 365 days: -5 becomes 0 and
  // 40000000 becomes the upper limit. A fraction or a number too large for an integer becomes 0,
  // not the limit.
  const std::pair<const char*, int> elapsed[] = {{"-5", 0},
                                                 {"40000000", 31'536'000},
                                                 {"1.5", 0},
                                                 {"1e300", 0},
                                                 {"99999999999999999999999", 0}};
  for (const auto& [text, value] : elapsed) {
    auto b = Board::fromJson(Json::parse(R"({"fill":)" + fill9 + R"(,"elapsed":)" + text + "}"), 9);
    ASSERT_TRUE(b) << text;
    EXPECT_EQ(b->elapsed, value) << text;
    EXPECT_EQ(b->fill[0], "C");
  }
  auto marks = Board::fromJson(Json::parse(R"({"fill":)" + fill9 + R"(,"marks":[2,2]})"), 9);
  EXPECT_EQ(marks->marks, std::vector<int>(9, 0));
  // In a list of the right length each mark is read alone: the string "2" gives 0, 7 is lowered to
  // 2 and -1 raised to 0. Two marks for nine cells, as above, lose the whole list. Of the pencil
  // entries, 1 is an empty cell, -4 is no cell and "0" is no number, which leaves cell 0.
  marks = Board::fromJson(
      Json::parse(R"({"fill":)" + fill9 +
                  R"(,"marks":["2",7,-1,0,0,0,0,0,0],"pencil":[0,1,-4,"0"],"solved":1})"),
      9);
  EXPECT_EQ(marks->marks, (std::vector<int>{0, 2, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(marks->pencil, std::set<int>{0});  // only filled cells
  EXPECT_FALSE(marks->solved);
  for (const char* broken : {"", "{", "[]", "null", R"({"own":{"fill":)"}) {
    put("e", broken);
    EXPECT_FALSE(OwnGrids::load("e", 9) && OwnGrids::load("e", 9)->own) << broken;
  }
}

TEST_F(OwnGridFiles, AnUnreadableRecordMovesAsideOnce) {
  const std::string damaged = R"({"own":{"fill":["C",)";
  put("k", damaged);
  EXPECT_FALSE(OwnGrids::load("k", 9));
  EXPECT_FALSE(OwnGrids::load("k", 9));  // now missing: nothing more is kept
  // A single file in the folder shows that the damaged one was renamed and not copied, and that
  // the second load added nothing.
  std::vector<fs::path> aside;
  for (const auto& e : fs::directory_iterator(OwnGrids::folder())) aside.push_back(e.path());
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_TRUE(aside[0].filename().string().starts_with("k.json.unread-")) << aside[0];
  std::ifstream in(aside[0], std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), damaged);

  // A record that reads keeps its place.
  put("m", R"({"onOwn":true})");
  ASSERT_TRUE(OwnGrids::load("m", 9));
  EXPECT_TRUE(fs::exists(OwnGrids::folder() / "m.json"));
}

TEST(OwnGridBoards, CombineSquareBySquare) {
  // 0: differ → kept mine; 1: empty in mine, theirs wrong → added with the mark;
  // 2: same, theirs revealed → revealed, pencil dropped; 3: same, theirs wrong, mine revealed →
  // stays.
  Board mine = board({"A", "", "C", "D", ""}, {0, 0, 0, 2, 0});
  mine.pencil = {2};
  mine.elapsed = 10;
  Board theirs = board({"X", "B", "C", "D", ""}, {0, 1, 2, 1, 0});
  theirs.verified = {1};
  theirs.elapsed = 30;
  theirs.solved = true;
  // The counts follow from cells 1 (added) and 0 (kept). The time is the larger of 10 and 30, not
  // their sum, and the result is not solved even though `theirs` was.
  const CombinedBoards c = combineBoards(mine, theirs);
  EXPECT_EQ(c.added, 1);
  EXPECT_EQ(c.kept, 1);
  EXPECT_EQ(c.board.fill, (std::vector<std::string>{"A", "B", "C", "D", ""}));
  EXPECT_EQ(c.board.marks, (std::vector<int>{0, 1, 2, 2, 0}));
  EXPECT_TRUE(c.board.pencil.empty());
  EXPECT_EQ(c.board.verified, std::set<int>{1});
  EXPECT_EQ(c.board.elapsed, 30);
  EXPECT_FALSE(c.board.solved);
  const CombinedBoards self = combineBoards(theirs, theirs);
  EXPECT_EQ(self.added + self.kept, 0);
  EXPECT_FALSE(self.board.solved);
}

TEST(OwnGridBoards, ApplyToAGame) {
  Game g(gridPuzzle(kCat));
  // This letter is the one undo step counted below; the board replaces it without adding another.
  g.type("c");
  int notes = 0;
  g.signal_changed().connect([&] { ++notes; });
  Board b = board({"", "A", "T", "X", "", "O", "", "", ""}, {0, 0, 0, 1, 0, 2, 0, 0, 0});
  b.pencil = {1};
  b.verified = {2, 3};
  b.elapsed = 90;
  b.applyTo(g);
  EXPECT_EQ(notes, 1);
  EXPECT_EQ(g.fill(), b.fill);
  EXPECT_EQ(g.marks()[3], Mark::wrong);
  EXPECT_TRUE(g.pencil()[1]);
  EXPECT_TRUE(g.verified()[2]);
  EXPECT_FALSE(g.verified()[3]);  // a wrong letter is not verified here
  EXPECT_EQ(g.elapsedSeconds(), 90);
  EXPECT_EQ(g.filledBy()[1], std::nullopt);
  EXPECT_EQ(g.undoDepth(), 1u);  // the board is not an undo step
  EXPECT_EQ(Board::of(g).verified, std::set<int>{2});
  // A board of another size changes nothing, not even the clock.
  board({"A"}).applyTo(g);
  EXPECT_EQ(g.elapsedSeconds(), 90);
  EXPECT_EQ(notes, 1);
  // A solved board stops the clock; a later unsolved one starts it again.
  Board solvedBoard = board({"C", "A", "T", "A", "", "O", "B", "E", "E"});
  solvedBoard.solved = true;
  // The clock has to run before the solved board comes, or finding it stopped afterwards would
  // show nothing.
  g.startTimer();
  solvedBoard.applyTo(g);
  EXPECT_TRUE(g.solved());
  EXPECT_FALSE(g.timerRunning());
  b.applyTo(g);
  EXPECT_FALSE(g.solved());
  EXPECT_TRUE(g.timerRunning());
  g.dispose();
}
