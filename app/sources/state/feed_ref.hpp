#pragma once

// Party references to feed puzzles: the host names where a puzzle came from (its feed
// and the feed's item) instead of sending it, and the guest fetches it from the same
// feed. Built here from the feed state, with the withdrawn tests both sides ask.

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "net/party_state/puzzle_ref.hpp"
#include "platform/async.hpp"

namespace quillet {

class SourcesState;

// Why a referenced puzzle could not be fetched: `what()` is the translated message.
class RefProblem : public std::runtime_error {
 public:
  explicit RefProblem(const std::string& message) : std::runtime_error(message) {}
  std::string message() const { return what(); }
};

// The reference of a library puzzle by its key, from the followed directory feeds (an
// official feed before an unofficial one; never the user's own feeds), or none.
std::optional<PuzzleRef> refFor(const SourcesState& state, const std::string& key);
// Whether the puzzle came from a withdrawn feed or web site, and no followed directory
// feed still carries it.
bool puzzleWithdrawn(const SourcesState& state, const std::string& key);
// Whether the reference's feed is withdrawn.
bool refWithdrawn(const SourcesState& state, const PuzzleRef& ref);

// Guest side: the .puz bytes of the referenced puzzle, fetched from the same feed on this
// device as of the feed engine's clock (`fetchNow`), after refreshing a catalogue older
// than six hours. Fails with a RefProblem whose message tells why (withdrawn, unofficial
// feeds off, an unknown feed, an item the feed no longer lists or offers, a bad date, an
// unreadable answer, no answer, or a different puzzle under the same item); a failure of
// the listing passes on as it comes.
Task<std::vector<std::uint8_t>> fetchRef(std::shared_ptr<SourcesState> state, PuzzleRef ref);

}  // namespace quillet
