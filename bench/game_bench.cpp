// The solving model on the largest grid: one keystroke (alone and through the key
// dispatcher), and a whole board from a party.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "game/keys/key_dispatch.hpp"
#include "game/model/game.hpp"
#include "puzzle/puz_writer.hpp"

using namespace quillet;

namespace {

constexpr int kSize = 60;

// A 60 × 60 grid with a scattered block pattern; every answer is "A".
PuzFile bigPuzzle() {
  PuzContent c{.width = kSize, .height = kSize};
  for (int r = 0; r < kSize; ++r) {
    for (int col = 0; col < kSize; ++col) {
      const bool block = (r % 4 == 3 && col % 5 == 2) || (r * 7 + col * 3) % 17 == 0;
      c.cells.push_back(block ? std::nullopt : std::optional<std::string>("A"));
    }
  }
  c.circles.assign(c.cells.size(), false);
  return PuzFile::parse(ipuz::writePuz(c));
}

// A letter typed into the grid (never the answer, so the grid never becomes solved),
// with the listeners, the edit sender and the assist rules a party guest has.
void BM_Keystroke(benchmark::State& state) {
  Game game(bigPuzzle());
  AssistRules rules;
  rules.checking = CheckMode::grid;
  game.rules = rules;
  int notes = 0;
  int sent = 0;
  game.signal_changed().connect([&] { ++notes; });
  game.onEdit = [&](const CellEdit&) { ++sent; };
  game.onSound = [](std::string_view) {};
  const char letters[] = {'B', 'C'};
  std::size_t k = 0;
  for (auto _ : state) {
    game.type(std::string(1, letters[k++ % 2]));
    if (game.cursor() >= kSize * kSize - kSize) game.selectCell(0);
  }
  state.counters["notifications/op"] =
      benchmark::Counter(notes, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_Keystroke)->Unit(benchmark::kMicrosecond);

// The same keystroke as the solving screen takes it: a key event through the keymap and
// the key dispatcher, then the answer carried out on the Game.
void BM_KeystrokeDispatched(benchmark::State& state) {
  Game game(bigPuzzle());
  AssistRules rules;
  rules.checking = CheckMode::grid;
  game.rules = rules;
  int notes = 0;
  game.signal_changed().connect([&] { ++notes; });
  game.onEdit = [](const CellEdit&) {};
  game.onSound = [](std::string_view) {};
  const Keymap keymap;
  KeyDispatch keys;
  KeyPress presses[2];
  presses[0].key = 'b';
  presses[0].character = "b";
  presses[1].key = 'c';
  presses[1].character = "c";
  std::size_t k = 0;
  for (auto _ : state) {
    const KeyAnswer answer = keys.key(presses[k++ % 2], keymap);
    if (answer.game) apply(*answer.game, game);
    if (game.cursor() >= kSize * kSize - kSize) game.selectCell(0);
  }
  state.counters["notifications/op"] =
      benchmark::Counter(notes, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_KeystrokeDispatched)->Unit(benchmark::kMicrosecond);

// A party's first fill: every white cell of the 60 × 60 grid in one call.
void BM_ApplyFullBoard(benchmark::State& state) {
  Game game(bigPuzzle());
  int notes = 0;
  int wrongTold = 0;
  game.signal_changed().connect([&] { ++notes; });
  game.onFilledWrong = [&] { ++wrongTold; };
  std::vector<CellEdit> boards[2];
  for (int b = 0; b < 2; ++b) {
    for (int c = 0; c < kSize * kSize; ++c) {
      if (game.isBlack(c)) continue;
      boards[b].push_back(CellEdit{.i = c, .v = b == 0 ? "B" : "", .by = "host"});
    }
  }
  std::size_t k = 0;
  for (auto _ : state) game.applyRemote(boards[k++ % 2]);
  state.counters["notifications/op"] =
      benchmark::Counter(notes, benchmark::Counter::kAvgIterations);
  state.counters["wrongTold/op"] =
      benchmark::Counter(wrongTold, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ApplyFullBoard)->Unit(benchmark::kMicrosecond);

}  // namespace
