#include <gtest/gtest.h>

#include "game/model/game.hpp"
#include "platform/json.hpp"
#include "support/game_support.hpp"

using namespace quillet;
using quillet::testing::gridPuzzle;

namespace {

const std::vector<std::string> kCat = {"CAT", "A.O", "BEE"};

// Two players' Games joined as a party session joins them: each local edit and marker
// goes to the other side stamped with its sender.
struct Pair {
  Game a{gridPuzzle(kCat)};
  Game b{gridPuzzle(kCat)};
  std::vector<CellEdit> sentByA;

  Pair() {
    a.myId = "ann";
    b.myId = "bob";
    join(a, b);
    join(b, a);
  }

  void join(Game& from, Game& to) {
    from.onEdit = [this, &from, &to](const CellEdit& edit) {
      CellEdit wire = edit;
      wire.by = from.myId;
      if (&from == &a) sentByA.push_back(edit);
      to.applyRemote(wire);
    };
    from.onMarker = [&to](const std::string& label, ClueMarker marker, bool on,
                          const std::string& by, const std::string& initial) {
      to.applyMarker(label, marker, on, by, initial);
    };
  }
};

}  // namespace

TEST(GameRemote, PeersStayEqualThroughEditsUndoAndReveals) {
  Pair p;
  p.a.type("c");
  p.a.type("x");
  p.b.selectCell(6);
  p.b.type("b");
  p.a.undo();
  p.b.reveal(Scope::word);
  p.a.toggleUnsure(0);
  EXPECT_EQ(p.a.fill(), p.b.fill());
  EXPECT_EQ(p.a.marks(), p.b.marks());
  EXPECT_EQ(p.a.pencil(), p.b.pencil());
  EXPECT_EQ(p.b.filledBy()[0], std::optional<std::string>("ann"));
  EXPECT_EQ(p.b.filledBy()[7], std::nullopt);  // a revealed cell has no filler here
  // Edits handed out carry no sender; the session adds it.
  ASSERT_FALSE(p.sentByA.empty());
  EXPECT_EQ(p.sentByA.front(), (CellEdit{.i = 0, .v = "C"}));
  // Remote edits never enter the undo history.
  EXPECT_EQ(p.b.undoDepth(), 1u);
}

TEST(GameRemote, ApplyRemoteRules) {
  GridExtras x{.given = {2}};
  Game g(gridPuzzle(kCat, {}, x));
  int notes = 0;
  g.signal_changed().connect([&] { ++notes; });
  g.applyRemote(CellEdit{.i = 0, .v = "C", .by = "ann", .p = true});
  EXPECT_EQ(g.filledBy()[0], std::optional<std::string>("ann"));
  g.applyRemote(CellEdit{.i = 0, .v = "C", .by = "bob", .p = true});
  EXPECT_EQ(g.filledBy()[0], std::optional<std::string>("ann"));  // same value keeps the filler
  g.applyRemote(CellEdit{.i = 0, .v = "", .by = "bob", .p = true});
  EXPECT_EQ(g.filledBy()[0], std::nullopt);
  EXPECT_FALSE(g.pencil()[0]);
  g.applyRemote(CellEdit{.i = 1, .v = "Q", .by = "bob", .ok = true});
  EXPECT_FALSE(g.verified()[1]);  // a wrong letter is never verified
  g.applyRemote(CellEdit{.i = 2, .v = "Z", .by = "bob"});
  EXPECT_EQ(g.fill()[2], "T");  // given
  g.applyRemote(CellEdit{.i = 99, .v = "Z"});
  EXPECT_EQ(notes, 6);
  // A whole board at once: one notification.
  std::vector<CellEdit> board;
  const std::string answers = "CATA.OBEE";
  for (int c = 0; c < 9; ++c) {
    if (answers[static_cast<std::size_t>(c)] != '.')
      board.push_back(CellEdit{.i = c, .v = std::string(1, answers[static_cast<std::size_t>(c)])});
  }
  int solved = 0;
  g.onSolved = [&] { ++solved; };
  g.applyRemote(board);
  EXPECT_EQ(notes, 7);
  EXPECT_EQ(solved, 1);
  // Applied even when solved.
  g.applyRemote(CellEdit{.i = 0, .v = "K"});
  EXPECT_EQ(g.fill()[0], "K");
}

TEST(GameRemote, CellValueMakesPeerTextSafe) {
  EXPECT_EQ(game::cellValue("ab"), std::optional<std::string>("AB"));
  EXPECT_EQ(game::cellValue(""), std::optional<std::string>(""));
  EXPECT_EQ(game::cellValue(std::string(41, 'a')), std::nullopt);
  EXPECT_EQ(game::cellValue("abcdefghijk"), std::nullopt);
  EXPECT_EQ(game::cellValue("a-b"), std::nullopt);
}

TEST(GameMarkers, ToggleClearAndAnsweredWords) {
  Pair p;
  const Word& oneA = *p.a.wordLabeled("1A");
  p.a.toggleMarker(oneA, ClueMarker::stuck, "A");
  p.a.toggleMarker(oneA, ClueMarker::idea, "A");
  EXPECT_EQ(p.b.markersJson(), Json::parse(R"([{"w":"1A","k":"stuck","by":"ann","i":"A"},
                                                {"w":"1A","k":"idea","by":"ann","i":"A"}])"));
  EXPECT_TRUE(p.b.myMarkers(*p.b.wordLabeled("1A")).empty());
  // Turning a marker on again moves it to the end.
  p.a.toggleMarker(oneA, ClueMarker::stuck, "A");
  p.a.toggleMarker(oneA, ClueMarker::stuck, "A");
  EXPECT_EQ(p.b.markers().front().second.back().marker(), ClueMarker::stuck);
  // Bob removes Ann's idea marker; both sides lose it.
  p.b.clearMarker(*p.b.wordLabeled("1A"), ClueMarker::idea, "ann");
  EXPECT_EQ(p.a.myMarkers(oneA), std::set<ClueMarker>{ClueMarker::stuck});
  EXPECT_FALSE(p.b.applyMarker("9A", ClueMarker::stuck, true, "bob", "B"));
  // A word answered right loses its markers at the next notification.
  p.a.type("c");
  p.a.type("a");
  EXPECT_FALSE(p.a.markers().empty());
  p.a.type("t");
  EXPECT_TRUE(p.a.markers().empty());
  EXPECT_TRUE(p.b.markers().empty());
  // An answered word takes no new marker, and the player's old one goes.
  EXPECT_TRUE(p.b.applyMarker("1A", ClueMarker::onIt, true, "bob", "B"));
  EXPECT_TRUE(p.b.markers().empty());
}
