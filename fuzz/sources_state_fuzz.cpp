// Reading any feed state file never fails, the one-pass reading yields what the
// document's does, and what it yields is written as JSON that reads back as a state file
// of the current version; the per-feed states written straight to the file read as the
// same JSON.

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "platform/json.hpp"
#include "platform/json_in.hpp"
#include "sources/state/state.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto document = quillet::JsonDocument::parse(text, 1 << 22, 32);
  if (!document) return 0;
  quillet::SourcesState state = quillet::SourcesState::fromJson(document->root());
  // The one-pass reading of the text yields what the document's reading does.
  std::string copy(text);
  std::optional<quillet::SourcesState> pulled = quillet::SourcesState::fromText(copy);
  if (pulled.has_value() != document->root().isObject()) std::abort();
  if (pulled && (pulled->states != state.states || pulled->toJson() != state.toJson()))
    std::abort();
  const std::string written =
      state.toJson().dump(-1, ' ', false, quillet::Json::error_handler_t::strict);
  auto again = quillet::JsonDocument::parse(written, written.size() + 1, 32);
  if (!again || again->root()["version"].asInt() != 2) std::abort();
  quillet::SourcesState reread = quillet::SourcesState::fromJson(again->root());
  if (reread.states.size() != state.states.size()) std::abort();
  // The per-feed states as the save writes them straight to the file: the same JSON.
  for (const auto& [id, feed] : state.states) {
    std::string text;
    feed.appendJson(text);
    const auto expected = quillet::Json::parse(
        feed.toJson().dump(-1, ' ', false, quillet::Json::error_handler_t::replace));
    if (quillet::Json::parse(text) != expected) std::abort();
  }
  quillet::withdrawnNow() = quillet::Withdrawn();
  return 0;
}
