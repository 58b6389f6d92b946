#include "sources/engine/feed_turns.hpp"

#include <deque>
#include <map>
#include <utility>

namespace quillet {

namespace {

struct Turns {
  bool taken = false;
  std::deque<Later<bool>> waiting;
};

// Only feeds with a fetch running or waiting have an entry.
std::map<std::string, Turns>& turns() {
  static std::map<std::string, Turns> all;
  return all;
}

void giveOn(const std::string& feedId) {
  auto found = turns().find(feedId);
  if (found == turns().end()) return;
  Turns& feed = found->second;
  if (feed.waiting.empty()) {
    turns().erase(found);
    return;
  }
  // The turn passes straight to the next fetch: the feed stays taken.
  Later<bool> next = feed.waiting.front();
  feed.waiting.pop_front();
  next.give(true);
}

}  // namespace

FeedTurn::FeedTurn(FeedTurn&& other) noexcept
    : feedId_(std::move(other.feedId_)), held_(std::exchange(other.held_, false)) {}

FeedTurn::~FeedTurn() {
  if (held_) giveOn(feedId_);
}

Task<FeedTurn> takeFeedTurn(std::string feedId) {
  Turns& feed = turns()[feedId];
  if (feed.taken) {
    Later<bool> turn;
    feed.waiting.push_back(turn);
    co_await turn;
  }
  feed.taken = true;
  co_return FeedTurn(feedId);
}

bool feedTurnTaken(const std::string& feedId) {
  auto found = turns().find(feedId);
  return found != turns().end() && found->second.taken;
}

}  // namespace quillet
