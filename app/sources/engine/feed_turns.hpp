#pragma once

// One fetch at a time per feed. Every fetch of the feed engine (a check of the feed, a day
// or an item fetched by hand) works on a copy of the feed's record and writes it back when
// done; two at once on one feed would write over each other's saved links. A fetch takes
// the feed's turn before it copies the record and gives it on when it has written back;
// the next fetch of that feed waits for it, in the order they asked.

#include <string>

#include "platform/async.hpp"

namespace quillet {

// A feed's turn, held while it lives; moving it moves the turn.
class FeedTurn {
 public:
  FeedTurn(FeedTurn&& other) noexcept;
  FeedTurn& operator=(FeedTurn&&) = delete;
  FeedTurn(const FeedTurn&) = delete;
  FeedTurn& operator=(const FeedTurn&) = delete;
  ~FeedTurn();

 private:
  friend Task<FeedTurn> takeFeedTurn(std::string feedId);
  explicit FeedTurn(std::string feedId) : feedId_(std::move(feedId)) {}
  std::string feedId_;
  bool held_ = true;
};

// The turn of feed `feedId`, at once when no fetch of it runs, else when those before it
// have given theirs on.
Task<FeedTurn> takeFeedTurn(std::string feedId);

// Whether a fetch of the feed holds its turn now.
bool feedTurnTaken(const std::string& feedId);

}  // namespace quillet
