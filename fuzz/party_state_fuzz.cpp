// Reading any text as a party state or as one of its records never fails; what a reader
// accepts is written and read back equal, and its public form reads back too.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "net/party_state/party_state.hpp"
#include "platform/json_in.hpp"

namespace {

// A record that reads `value` must read its own written form back equal.
template <typename Record>
void roundTrip(const quillet::JsonValue& value) {
  std::optional<Record> record = Record::parse(value);
  if (!record) return;
  auto again = quillet::JsonDocument::parse(record->toJson(), 1 << 24);
  if (!again) std::abort();
  std::optional<Record> back = Record::parse(again->root());
  if (!back || !(*back == *record)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto doc = quillet::JsonDocument::parse(text, 1 << 22);
  if (!doc) return 0;
  const quillet::JsonValue root = doc->root();

  if (auto state = quillet::PartyState::parse(root)) {
    auto back = quillet::PartyState::parseText(state->toJson(true), 1 << 24);
    if (!back || !(*back == *state)) std::abort();
    auto shown = quillet::PartyState::parseText(state->toJson(false), 1 << 24);
    if (!shown || !shown->removed.empty() || shown->tv.roomCode) std::abort();
    if (state->roster.size() > quillet::PartyState::maxRoster) std::abort();
  }
  roundTrip<quillet::PartyPlayer>(root);
  roundTrip<quillet::PartyPuzzle>(root);
  roundTrip<quillet::PuzzleRef>(root);
  roundTrip<quillet::Suggestion>(root);
  roundTrip<quillet::PartyFinish>(root);
  const quillet::TvSettings tv = quillet::TvSettings::parse(root);
  auto tvDoc = quillet::JsonDocument::parse(tv.toJson(true), 1 << 20);
  if (!tvDoc || !(quillet::TvSettings::parse(tvDoc->root()) == tv)) std::abort();
  return 0;
}
