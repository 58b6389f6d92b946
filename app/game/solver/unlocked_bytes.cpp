/*
 * Runs one background write at a time; a change that arrives during a write starts no second one.
 */
#include "game/solver/unlocked_bytes.hpp"

#include <exception>

#include "game/model/game.hpp"

namespace quillet {

void UnlockedBytesSaver::changed(const Game& game) {
  if (saved_ || writing_ || !game.newPuzBytes || !write_) return;
  writing_ = true;
  run(*game.newPuzBytes).detach();
}

Task<void> UnlockedBytesSaver::run(std::vector<std::uint8_t> bytes) {
  const Lifetime::Token alive = lifetime_.token();
  std::string failure;
  try {
    co_await write_(std::move(bytes));
  } catch (const std::exception& e) {
    failure = e.what();
  } catch (...) {
    failure = "unknown error";
  }
  // The saver may be gone once the write returns, so no member may be touched before this test.
  if (!alive) co_return;
  writing_ = false;
  if (failure.empty()) {
    saved_ = true;
  } else if (report_) {
    report_(failure);
  }
}

}  // namespace quillet
