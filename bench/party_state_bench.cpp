// The party state at its bounds (16 players with every private member, a puzzle with a
// feed reference, 30 suggestions, 100 finished puzzles, 256 removed ids, texts at their
// limits): reading its text, and reading it and writing it again in both forms, against
// simdjson's own parse of the same text, the floor any reader of it stands on.

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <optional>
#include <string>

#include "net/party_state/party_state.hpp"
#include "platform/json_in.hpp"

using namespace quillet;

namespace {

std::string maximalText() {
  const std::string key = "0123456789abcdef";
  PartyState s;
  s.id = "abcdefgh01234567";
  s.epoch = 1 << 30;
  s.seq = std::int64_t{1} << 40;
  s.team = "The Quick Owls Of The Long Names";
  s.code = "ABCD1234";
  s.mode = "wifi";
  s.phase = PartyPhase::puzzle;
  s.assists = true;
  s.autocheck = true;
  s.ask = true;
  s.assistRules = AssistRules{};
  for (int i = 0; i < 16; ++i) {
    PartyPlayer p;
    p.id = "player" + std::to_string(1000000000 + i);
    p.name = std::string(23, 'n') + std::to_string(i % 10);
    p.color = i % 8;
    p.rank = i;
    p.host = i == 0;
    p.secretHash = std::string(64, 'a');
    p.canServe = true;
    p.lan = "192.168.100." + std::to_string(100 + i);
    p.port = 40000 + i;
    s.roster.push_back(p);
  }
  PartyPuzzle puzzle;
  puzzle.key = key;
  puzzle.title = std::string(200, 't');
  puzzle.author = std::string(200, 'a');
  puzzle.ref = PuzzleRef{"daily.cross", std::string(2000, 'i'), key, true, std::string(60, 'f')};
  puzzle.lang = "en";
  s.puzzle = puzzle;
  for (int i = 0; i < 30; ++i) {
    s.suggestions.push_back(Suggestion{"sugg" + std::to_string(i), key, std::string(200, 'T'),
                                       std::string(200, 'A'), 21, 21, "player1000000001", "host"});
  }
  s.tv.screens = {"tvabcdef", "tv123456", "tvzzzzzz", "tv000000"};
  s.tv.lang = "pt-BR";
  s.tv.roomCode = "ABCDEFGH";
  s.tv.roomResume = std::string(24, 'f');
  for (int i = 0; i < 100; ++i) {
    s.history.push_back(PartyFinish{key, std::string(200, 'h'), 31536000, std::int64_t{1} << 52});
  }
  for (int i = 0; i < 256; ++i) s.removed.push_back(std::string(64, 'r'));
  return s.toJson(true);
}

const std::string& text() {
  static const std::string t = maximalText();
  return t;
}

// The text as a receiver holds it: its own copy, with room for the parser's padding past
// its end, as simdjson's own parse below is given it.
std::string& ownedText() {
  static std::string t = [] {
    std::string owned;
    owned.reserve(text().size() + JsonDocument::padding);
    owned = text();
    return owned;
  }();
  return t;
}

void SimdjsonParse(benchmark::State& state) {
  simdjson::dom::parser parser;
  const simdjson::padded_string padded(text());
  for (auto _ : state) {
    auto doc = parser.parse(padded);
    benchmark::DoNotOptimize(doc.error());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text().size()));
}
BENCHMARK(SimdjsonParse);

void PartyStateParse(benchmark::State& state) {
  for (auto _ : state) {
    auto parsed = PartyState::parseTextInPlace(ownedText(), 1 << 22);
    if (!parsed) state.SkipWithError("did not read");
    benchmark::DoNotOptimize(parsed);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text().size()));
}
BENCHMARK(PartyStateParse);

// What a host or guest does with a state: read it, then write it for players and for TVs.
void PartyStateParseAndWriteBoth(benchmark::State& state) {
  std::size_t written = 0;
  for (auto _ : state) {
    auto parsed = PartyState::parseTextInPlace(ownedText(), 1 << 22);
    if (!parsed) state.SkipWithError("did not read");
    std::string privateForm;
    std::string publicForm;
    parsed->appendBothJson(privateForm, publicForm);
    written = privateForm.size() + publicForm.size();
    benchmark::DoNotOptimize(written);
  }
  state.counters["textBytes"] = static_cast<double>(text().size());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text().size()));
}
BENCHMARK(PartyStateParseAndWriteBoth);

// The writing alone, for a host's state that changed.
void PartyStateWriteBoth(benchmark::State& state) {
  const std::optional<PartyState> parsed = PartyState::parseText(text(), 1 << 22);
  if (!parsed) state.SkipWithError("did not read");
  for (auto _ : state) {
    std::string privateForm;
    std::string publicForm;
    parsed->appendBothJson(privateForm, publicForm);
    benchmark::DoNotOptimize(privateForm.data());
    benchmark::DoNotOptimize(publicForm.data());
  }
}
BENCHMARK(PartyStateWriteBoth);

}  // namespace
