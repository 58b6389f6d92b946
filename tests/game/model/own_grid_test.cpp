/*
 * Follows a player's own grid while the puzzle is played in a party: what OwnGridKeeper puts aside
 * when a session attaches, and how it comes back afterwards. beforeAttach writes a record under
 * the puzzle's key, the party's letters then reach the game through applyRemote, and leftParty or
 * openedAlone settles the pending record by asking the player. What is still possible after that
 * is offered by actions, as goBack and combine. The order matters, since a later step works from
 * the record an earlier one left in the store.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>

#include "game/model/game.hpp"
#include "game/model/own_grid.hpp"
#include "settings/settings.hpp"
#include "support/game_support.hpp"
#include "support/loop_support.hpp"
#include "support/state_folder.hpp"

namespace fs = std::filesystem;
using namespace quillet;
using quillet::testing::gridPuzzle;
using quillet::testing_support::awaitTask;

namespace {

const std::vector<std::string> kCat = {"CAT", "A.O", "BEE"};

// Stands in for the screens around a keeper: sessions are built by hand, the question is answered
// at once with a fixed choice, and questions and toasts are recorded, so a test can also show that
// none came.
class OwnGridKeeperTest : public quillet::testing_support::StateFolderTest {
 protected:
  // A guest session whose welcome grid is `fill` (one letter per cell, "-" empty).
  static PartySessionView guest(const std::string& party, const std::string& fill) {
    PartySessionView s{.kind = PartySessionView::Kind::guest, .online = true, .partyId = party};
    // Each character takes one cell, blocks included, so "CAT" makes a welcome grid of three
    // cells, which does not fit the nine of kCat.
    for (char c : fill) {
      s.initialFill.push_back(c == '-' || c == '.' ? "" : std::string(1, c));
      s.initialMarks.push_back(0);
    }
    return s;
  }
  // Changes the game as a party would, through applyRemote. A "-" sends an empty letter and so
  // clears its cell, while a "." sends no edit and leaves the cell as it is.
  static void put(Game& g, const std::string& fill) {
    std::vector<CellEdit> edits;
    for (int c = 0; c < static_cast<int>(fill.size()); ++c) {
      const char ch = fill[static_cast<std::size_t>(c)];
      if (ch != '.') edits.push_back(CellEdit{.i = c, .v = ch == '-' ? "" : std::string(1, ch)});
    }
    g.applyRemote(edits);
  }
  // The captures live in the returned function object, not in the coroutine's frame, so that
  // object must last until the task is done. The tests create it inside the awaitTask expression,
  // which keeps the temporary alive that long.
  OwnGridAsk answer(std::optional<OwnGridChoice> choice) {
    return [this, choice](int more) -> Task<std::optional<OwnGridChoice>> {
      asked.push_back(more);
      co_return choice;
    };
  }
  OwnGridToast toast() {
    return [this](const std::string& text) { toasts.push_back(text); };
  }

  // One entry per question put to the player: how many more letters the party's grid has than the
  // own one.
  std::vector<int> asked;
  std::vector<std::string> toasts;
};

}  // namespace

TEST_F(OwnGridKeeperTest, GuestGoesBackToTheOwnGrid) {
  Game g(gridPuzzle(kCat));
  put(g, "CA-------");
  g.setElapsedSeconds(30);
  OwnGridKeeper keeper(g);
  keeper.beforeAttach(guest("p1", "-OX.-----"));
  auto record = OwnGrids::load(g.puz().key(), 9);
  ASSERT_TRUE(record && record->own);
  EXPECT_TRUE(record->pending);
  // The party's grid arrives; a rejoin of the same party keeps the first kept board.
  put(g, "-OX-.BEE-");
  keeper.beforeAttach(guest("p1", "-OX.BEE--"));
  EXPECT_EQ(OwnGrids::load(g.puz().key(), 9)->own->fill[0], "C");
  // Nothing is offered while in the party.
  const auto inParty = keeper.actions(toast(), true);
  EXPECT_FALSE(inParty.goBack || inParty.combine);

  awaitTask(keeper.leftParty(answer(OwnGridChoice::goBack), toast()));
  // The party's grid holds O, X, B, E and E, the own one C and A.
  EXPECT_EQ(asked, std::vector<int>{5 - 2});
  EXPECT_EQ(g.fill()[0], "C");
  EXPECT_EQ(g.fill()[2], "");
  EXPECT_EQ(g.elapsedSeconds(), 30);
  EXPECT_EQ(toasts, std::vector<std::string>{"Your own grid is back."});
  // Afterwards only combining with the saved party board is offered, while it adds letters.
  auto after = keeper.actions(toast(), false);
  EXPECT_FALSE(after.goBack);
  ASSERT_TRUE(after.combine);
  // Against the own C and A, the party's X, B, E and E fill empty cells and count as added, while
  // its O meets the A in cell 1 and the A stays. After that the party's board has nothing left to
  // add, so combine is no longer offered.
  after.combine();
  EXPECT_EQ(g.fill()[5], "B");
  EXPECT_EQ(toasts.back(), "Added 4 letters from the party. 1 square where you differ kept yours.");
  EXPECT_FALSE(keeper.actions(toast(), false).combine);
  // A second leftParty finds nothing to do.
  awaitTask(keeper.leftParty(answer(OwnGridChoice::combine), toast()));
  EXPECT_EQ(asked.size(), 1u);
}

TEST_F(OwnGridKeeperTest, DismissedDialogLeavesThePartyGridAndOffersBoth) {
  Game g(gridPuzzle(kCat));
  put(g, "C--------");
  OwnGridKeeper keeper(g);
  keeper.beforeAttach(guest("p1", "-A-.-----"));
  put(g, "-A--.----");
  // No choice is not a refusal: the record stays, so both ways remain open. The C was cleared from
  // the game by the party's grid, and combining brings it back from the kept board.
  awaitTask(keeper.leftParty(answer(std::nullopt), toast()));
  EXPECT_EQ(g.fill()[1], "A");
  EXPECT_TRUE(toasts.empty());
  auto actions = keeper.actions(toast(), false);
  ASSERT_TRUE(actions.goBack && actions.combine);
  actions.combine();
  EXPECT_EQ(g.fill()[0], "C");
  EXPECT_EQ(g.fill()[1], "A");
  EXPECT_EQ(toasts, std::vector<std::string>{"Added 1 letter from the party."});
  EXPECT_EQ(ownGridCombinedLine(0, 0), "No letters to add from the party.");
  EXPECT_EQ(ownGridCombinedLine(3, 2),
            "Added 3 letters from the party. 2 squares where you differ kept yours.");
}

TEST_F(OwnGridKeeperTest, NothingKeptForAnEmptyOrEqualGrid) {
  Game g(gridPuzzle(kCat));
  OwnGridKeeper keeper(g);
  // The game is still empty, so the record names the party but holds no board, and leaving has
  // nothing to ask about.
  keeper.beforeAttach(guest("p1", "CAT.-----"));
  auto record = OwnGrids::load(g.puz().key(), 9);
  ASSERT_TRUE(record);
  EXPECT_FALSE(record->own);
  awaitTask(keeper.leftParty(answer(OwnGridChoice::goBack), toast()));
  EXPECT_FALSE(OwnGrids::load(g.puz().key(), 9));  // deleted when the party ends
  EXPECT_TRUE(asked.empty());
  // A welcome grid of another size keeps nothing at all.
  put(g, "C--------");
  keeper.beforeAttach(guest("p1", "CAT"));
  EXPECT_FALSE(OwnGrids::load(g.puz().key(), 9));
}

TEST_F(OwnGridKeeperTest, HostsAndSolvedPuzzles) {
  Game g(gridPuzzle(kCat));
  put(g, "CA-------");
  OwnGridKeeper keeper(g);
  keeper.beforeAttach(guest("p1", "---.-----"));
  ASSERT_TRUE(OwnGrids::load(g.puz().key(), 9)->own);
  // A session for a TV only changes nothing; hosting drops the kept board.
  keeper.beforeAttach(PartySessionView{.kind = PartySessionView::Kind::host, .partyId = "tv"});
  EXPECT_TRUE(OwnGrids::load(g.puz().key(), 9)->own);
  // What sets this host session apart from the one before is localNetwork. The record itself stays
  // and now names the new party; only the board in it is gone.
  keeper.beforeAttach(
      PartySessionView{.kind = PartySessionView::Kind::host, .localNetwork = true, .partyId = "h"});
  EXPECT_FALSE(OwnGrids::load(g.puz().key(), 9)->own);
  EXPECT_EQ(OwnGrids::load(g.puz().key(), 9)->partyId, std::optional<std::string>("h"));
  keeper.solved();
  EXPECT_FALSE(OwnGrids::load(g.puz().key(), 9));

  // Left with the puzzle solved in the party: no dialog, and nothing offered.
  keeper.beforeAttach(guest("p2", "---.-----"));
  // All eight letters match kCat, so the game counts as solved before the party is left.
  put(g, "CATA.OBEE");
  ASSERT_TRUE(g.solved());
  awaitTask(keeper.leftParty(answer(OwnGridChoice::goBack), toast()));
  EXPECT_TRUE(asked.empty());
  auto actions = keeper.actions(toast(), false);
  EXPECT_FALSE(actions.goBack || actions.combine);
}

TEST_F(OwnGridKeeperTest, OpenedAloneWhileThePartyPlaysThisPuzzle) {
  Game g(gridPuzzle(kCat));
  put(g, "CA-------");
  bool partyHere = true;
  // The keeper asks this function anew at each opening, so changing partyHere is enough to change
  // its answer. While it is true, openedAlone leaves the pending record alone; once false, the
  // same call asks and restores the C that the party's X had replaced.
  OwnGridKeeper keeper(g, [&] { return partyHere; });
  keeper.beforeAttach(guest("p1", "---.-----"));
  put(g, "XYZ------");
  awaitTask(keeper.openedAlone(answer(OwnGridChoice::goBack), toast()));
  EXPECT_TRUE(asked.empty());
  partyHere = false;
  awaitTask(keeper.openedAlone(answer(OwnGridChoice::goBack), toast()));
  EXPECT_EQ(asked.size(), 1u);
  EXPECT_EQ(g.fill()[0], "C");
}

// A guest whose screen opens a puzzle just played, before the host's board has come: what
// it holds is its own, and the host's board will replace it.
TEST_F(OwnGridKeeperTest, BeforeTheHostsBoardCameTheOwnLettersAreKeptAside) {
  struct Case {
    const char* name;
    std::string mine;  // the game's letters at the attach, "-" empty
    bool toCome;
    bool merging;
    bool kept;  // a record keeps "mine" aside, pending
    bool record;
  };
  const std::vector<Case> cases = {
      {"own letters, board to come", "CA-.-----", true, false, true, true},
      {"empty grid, board to come", "---.-----", true, false, false, true},
      {"own letters, no board and none to come", "CA-.-----", false, false, false, false},
      {"own letters, merging", "CA-.-----", true, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Game g(gridPuzzle(kCat));
    put(g, c.mine);
    // The cases share one state folder and build their games from the same rows, so the record of
    // the empty grid could otherwise be found by the next case, which expects none.
    OwnGrids::clear(g.puz().key());
    OwnGridKeeper keeper(g);
    PartySessionView view{.kind = PartySessionView::Kind::guest, .online = true, .partyId = "p1"};
    // The view has no welcome letters at all. This flag alone tells a board that is still on its
    // way from one that will not come, and only the first leads to a record.
    view.boardToCome = c.toCome;
    keeper.beforeAttach(view, c.merging);
    const auto record = OwnGrids::load(g.puz().key(), 9);
    ASSERT_EQ(record.has_value(), c.record);
    if (!record) continue;
    EXPECT_EQ(record->partyId, std::optional<std::string>("p1"));
    // Pending goes with a kept board: the empty grid still gets a record naming the party, but
    // with nothing to give back it is not pending.
    EXPECT_EQ(record->pending, c.kept);
    EXPECT_EQ(record->own.has_value(), c.kept);
    if (c.kept) {
      EXPECT_EQ(record->own->fill[1], "A");
    }
  }
}
