// The numbering of edits across a change of host: what a new host applies of the edits
// guests replay to it, and what a guest keeps and replays.

#include "net/session/edit_replay.hpp"

#include <gtest/gtest.h>

#include "platform/json_in.hpp"

using namespace quillet;

namespace {

CellEdit editAt(int i, std::string v) {
  CellEdit e;
  e.i = i;
  e.v = std::move(v);
  return e;
}

}  // namespace

TEST(EditLedger, ANewHostTakesEachOldNumberOnceInOrderAndNeverOverANewerChange) {
  // The new host had seen numbers up to 10 of generation 4; cell 7 was last changed by 9.
  EditLedger ledger;
  ledger.inherit(EditBaseline{4, 10, {{7, {9, "y"}}}});
  ledger.number(3, "y");  // cell 3 changed in the new generation (number 1 of 5)
  struct Case {
    const char* what;
    std::int64_t epoch, n;
    int cell;
    bool taken;
  } cases[] = {
      {"already seen by the new host", 4, 10, 1, false},
      {"the next one", 4, 11, 1, true},
      {"the same number from another guest", 4, 11, 2, false},
      {"an older one after a newer", 4, 10, 2, false},
      {"a gap is fine", 4, 14, 2, true},
      {"a generation the new host never saw", 3, 20, 2, false},
      {"a cell changed since the takeover: skipped, but counted", 4, 15, 3, false},
      {"so the number after it is still next", 4, 16, 4, true},
      {"replaying the skipped one again", 4, 15, 5, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ledger.takeNumbered(c.epoch, c.n, c.cell, "w") == EditLedger::Take::apply, c.taken)
        << c.what;
}

TEST(EditLedger, AnOwnEditIsDroppedWhenItsCellChangedAfterItsTag) {
  EditLedger ledger;
  ledger.inherit(EditBaseline{4, 10, {{7, {9, "y"}}, {8, {12, "y"}}}});
  ASSERT_EQ(ledger.takeNumbered(4, 13, 9, "y"),
            EditLedger::Take::apply);  // cell 9 changed by the old host's 13
  ledger.number(3, "y");               // 1 of generation 5: cell 3
  ledger.number(6, "y");               // 2: cell 6
  struct Case {
    const char* what;
    std::int64_t epoch, after;
    int cell;
    bool taken;
  } cases[] = {
      {"old generation, cell untouched", 4, 5, 1, true},
      {"old generation, changed before the tag", 4, 9, 7, true},
      {"old generation, changed after the tag", 4, 11, 8, false},
      {"old generation, changed by a replayed number", 4, 12, 9, false},
      {"old generation, changed since the takeover", 4, 99, 3, false},
      {"an unknown generation, untouched cell", 2, 0, 1, true},
      {"an unknown generation, cell changed since the takeover", 2, 0, 6, false},
      {"this generation, changed after the tag", 5, 1, 6, false},
      {"this generation, changed at the tag", 5, 2, 6, true},
      {"this generation, never changed", 5, 0, 1, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ledger.takeTagged(5, c.epoch, c.after, c.cell, "w"), c.taken) << c.what;
  }
  EXPECT_EQ(ledger.current(), 2);
}

TEST(EditReplay, AGuestReplaysOldNumberedEditsOnceThenItsUnechoedOwnEdits) {
  EditReplay replay;
  replay.seen(4, 10);
  replay.applied(4, 11, editAt(1, "A"), false);
  replay.sent(4, editAt(2, "B"));               // seen 11 when typed
  replay.applied(4, 12, editAt(2, "B"), true);  // its echo
  replay.sent(4, editAt(3, "C"));
  replay.sent(4, editAt(5, "E"));
  replay.sent(4, editAt(3, "D"));               // the same cell again: one entry, the latest last
  replay.applied(4, 13, editAt(3, "C"), true);  // an older letter's echo keeps "D" unechoed

  EXPECT_EQ(replay.baseline().epoch, 4);
  EXPECT_EQ(replay.baseline().seen, 13);
  EXPECT_EQ(replay.baseline().cells,
            (std::map<int, CellChange>{{1, {11, ""}}, {2, {12, ""}}, {3, {13, ""}}}));

  const std::vector<std::string> same = replay.replay(4);
  ASSERT_EQ(same.size(), 2u) << "a host of the same generation has its own numbers";
  const std::vector<std::string> messages = replay.replay(5);
  ASSERT_EQ(messages.size(), 5u);
  EXPECT_EQ(messages[0], R"({"t":"edit","i":1,"v":"A","m":0,"p":false,"ok":false,"e":4,"n":11})");
  EXPECT_EQ(messages[2], R"({"t":"edit","i":3,"v":"C","m":0,"p":false,"ok":false,"e":4,"n":13})");
  EXPECT_EQ(messages[3],
            R"({"t":"edit","i":5,"v":"E","m":0,"p":false,"ok":false,"e":4,"after":12})");
  EXPECT_EQ(messages[4],
            R"({"t":"edit","i":3,"v":"D","m":0,"p":false,"ok":false,"e":4,"after":12})");
  // Numbered edits go out once; the unechoed ones stay until echoed.
  EXPECT_EQ(replay.replay(5).size(), 2u);
  EXPECT_EQ(replay.recentCount(), 0u);
  // A host that answered one of them with the cell as it stands settled it.
  replay.answered(3);
  EXPECT_EQ(replay.unechoed(), (std::vector<CellEdit>{editAt(5, "E")}));
}

TEST(EditReplay, OnlyTheLatestNumberedEditsAreKeptAndANewGenerationStartsAfresh) {
  EditReplay replay;
  for (int n = 1; n <= static_cast<int>(EditReplay::maxRecent) + 10; ++n) {
    replay.applied(1, n, editAt(n % 9, "X"), false);
  }
  EXPECT_EQ(replay.recentCount(), EditReplay::maxRecent);
  const std::vector<std::string> out = replay.replay(2);
  ASSERT_FALSE(out.empty());
  EXPECT_NE(out.front().find(R"("n":11})"), std::string::npos) << out.front();

  replay.seen(2, 3);
  EXPECT_EQ(replay.baseline().epoch, 2);
  EXPECT_EQ(replay.baseline().seen, 3);
  EXPECT_TRUE(replay.baseline().cells.empty());
}

namespace {

// What the old host numbered of one cell before it died, in order, and who saw it.
struct Numbered {
  std::int64_t n;
  const char* by;  // "" for a writer no longer known
  const char* letter;
  bool successorSaw;
};

// The letter a new host of generation 5 leaves in cell 5 after a takeover, when writer "w"
// had typed G then H there without hearing any number after 10 (its G possibly among
// `numbered`, its H numbered by nobody). The successor inherits what it saw as a guest;
// another guest saw every number and replays them before "w" replays its own edits.
std::string afterTakeover(const std::vector<Numbered>& numbered) {
  constexpr int cell = 5;
  EditReplay successor, other, writer;
  for (EditReplay* guest : {&successor, &other, &writer}) guest->seen(4, 10);
  writer.sent(4, editAt(cell, "G"));
  writer.sent(4, editAt(cell, "H"));
  std::string board;
  for (const Numbered& change : numbered) {
    CellEdit edit = editAt(cell, change.letter);
    if (*change.by) edit.by = change.by;
    other.applied(4, change.n, edit, false);
    if (!change.successorSaw) continue;
    successor.applied(4, change.n, edit, false);
    board = change.letter;
  }

  EditLedger ledger;
  ledger.inherit(successor.baseline());
  // The new host's side of a replayed edit, as its traffic handles it.
  auto take = [&](const std::string& message, const std::string& sender) {
    std::optional<JsonDocument> doc = JsonDocument::parse(message, 1 << 16);
    ASSERT_TRUE(doc) << message;
    const JsonValue m = doc->root();
    ASSERT_EQ(m["i"].asInt(), cell);
    const std::int64_t epoch = m["e"].asInt();
    if (m.has("n")) {
      const std::string by = m["by"].isString() ? std::string(m["by"].str()) : "";
      if (ledger.takeNumbered(epoch, m["n"].asInt(), cell, by) == EditLedger::Take::apply) {
        board = m["v"].str();
      }
    } else if (ledger.takeTagged(5, epoch, m["after"].asInt(), cell, sender)) {
      ledger.number(cell, sender);
      board = m["v"].str();
    }
  };
  for (const std::string& m : other.replay(5)) take(m, "x");
  for (const std::string& m : writer.replay(5)) take(m, "w");
  return board;
}

}  // namespace

TEST(EditLedger, AWritersOwnEarlierLetterNeverDropsItsLaterOne) {
  struct Case {
    const char* what;
    std::vector<Numbered> numbered;
    const char* kept;
  } cases[] = {
      {"the successor saw the writer's G", {{11, "w", "G", true}}, "H"},
      {"only another guest saw the writer's G", {{11, "w", "G", false}}, "H"},
      {"another writer's K came after G: H may be older than K",
       {{11, "w", "G", true}, {12, "y", "K", true}},
       "K"},
      {"the same, told by another guest", {{11, "w", "G", false}, {12, "y", "K", false}}, "K"},
      {"another writer's K came before G, so before H",
       {{11, "y", "K", true}, {12, "w", "G", true}},
       "H"},
      {"G of a writer no longer known is nobody's own", {{11, "", "G", true}}, "G"},
      {"nothing numbered", {}, "H"},
  };
  for (const Case& c : cases) EXPECT_EQ(afterTakeover(c.numbered), c.kept) << c.what;
}

TEST(EditLedger, AWritersOwnChangeInThisGenerationNeverDropsItsLaterEdit) {
  EditLedger ledger;
  ledger.number(1, "w");  // 1: the writer's own letter, whose echo it never heard
  ledger.number(2, "y");  // 2: somebody else's
  ledger.number(3, "w");  // 3, then 4 by somebody else over it
  ledger.number(3, "y");
  struct Case {
    int cell;
    bool taken;
  } cases[] = {{1, true}, {2, false}, {3, false}, {4, true}};
  for (const Case& c : cases) {
    EXPECT_EQ(ledger.takeTagged(5, 5, 0, c.cell, "w"), c.taken) << "cell " << c.cell;
  }
}

namespace {

// The letter a new host "s" of generation 5 leaves in cell 5, when as a guest it had typed
// G then H there after hearing number 10, neither echoed to it before the old host died
// (unless the case says it saw G's echo). Another guest saw all of `numbered` and replays
// it, then another writer "x" replays its own letter X, typed after hearing `xAfter`.
struct SuccessorRun {
  std::string board;
  bool xTaken = false;
};

SuccessorRun successorKeeps(const std::vector<Numbered>& numbered, std::int64_t xAfter) {
  constexpr int cell = 5;
  EditReplay successor, other;
  successor.seen(4, 10);
  other.seen(4, 10);
  SuccessorRun run;
  for (const char* letter : {"G", "H"}) {
    successor.sent(4, editAt(cell, letter));
    run.board = letter;  // typed
  }
  for (const Numbered& change : numbered) {
    CellEdit edit = editAt(cell, change.letter);
    if (*change.by) edit.by = change.by;
    other.applied(4, change.n, edit, false);
    if (!change.successorSaw) continue;
    successor.applied(4, change.n, edit, std::string(change.by) == "s");
    run.board = change.letter;  // a guest shows every edit its host sends
  }

  EditLedger ledger;
  ledger.inherit(successor.baseline());
  for (const CellEdit& own : ledger.hold(successor.tagged(), "s")) run.board = own.v;
  for (const std::string& message : other.replay(5)) {
    std::optional<JsonDocument> doc = JsonDocument::parse(message, 1 << 16);
    EXPECT_TRUE(doc) << message;
    if (!doc) continue;
    const JsonValue m = doc->root();
    const std::string by = m["by"].isString() ? std::string(m["by"].str()) : "";
    switch (ledger.takeNumbered(m["e"].asInt(), m["n"].asInt(), cell, by)) {
      case EditLedger::Take::skip:
        break;
      case EditLedger::Take::apply:
        run.board = m["v"].str();
        break;
      case EditLedger::Take::ownBack:
        run.board = ledger.held(cell).value_or(editAt(cell, "?")).v;
        break;
    }
  }
  run.xTaken = ledger.takeTagged(5, 4, xAfter, cell, "x");
  return run;
}

}  // namespace

TEST(EditLedger, ANewHostsOwnUnechoedLetterGivesWayOnlyToALaterLetterOfAnotherWriter) {
  struct Case {
    const char* what;
    std::vector<Numbered> numbered;
    const char* kept;
    std::int64_t xAfter;
    bool xTaken;  // X goes in only after what the cell holds
  } cases[] = {
      {"nothing numbered", {}, "H", 10, false},
      {"only another guest saw its G", {{11, "s", "G", false}}, "H", 11, false},
      {"it saw its G's echo", {{11, "s", "G", true}}, "H", 11, false},
      {"another writer's K came after G",
       {{11, "s", "G", false}, {12, "y", "K", false}},
       "K",
       12,
       true},
      {"the same, X made before K", {{11, "s", "G", false}, {12, "y", "K", false}}, "K", 11, false},
      {"another writer's K came before G, so before H",
       {{11, "y", "K", false}, {12, "s", "G", false}},
       "H",
       12,
       false},
      {"K, G, then another writer's L",
       {{11, "y", "K", false}, {12, "s", "G", false}, {13, "y", "L", false}},
       "L",
       13,
       true},
      {"it saw K come after its letters", {{11, "y", "K", true}}, "K", 11, true},
      {"G of a writer no longer known is nobody's own", {{11, "", "G", false}}, "G", 11, true},
  };
  for (const Case& c : cases) {
    const SuccessorRun run = successorKeeps(c.numbered, c.xAfter);
    EXPECT_EQ(run.board, c.kept) << c.what;
    EXPECT_EQ(run.xTaken, c.xTaken) << c.what;
  }
}
