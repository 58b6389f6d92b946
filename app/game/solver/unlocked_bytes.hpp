#pragma once

// Writes the new puzzle bytes of an unlocked puzzle (or of one whose answers were added)
// back to its library file, once per screen. The bytes count as saved only when the
// write succeeded; a failed write is reported and tried again at the next change.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/async.hpp"

namespace quillet {

class Game;

class UnlockedBytesSaver {
 public:
  // Writes the bytes to the library; raises on failure.
  using Write = std::function<Task<void>(std::vector<std::uint8_t>)>;
  using Report = std::function<void(const std::string& error)>;

  UnlockedBytesSaver(Write write, Report report)
      : write_(std::move(write)), report_(std::move(report)) {}

  // After a change of the game: starts writing its new bytes unless they are saved or
  // being written.
  void changed(const Game& game);

  bool saved() const { return saved_; }
  bool writing() const { return writing_; }

 private:
  Task<void> run(std::vector<std::uint8_t> bytes);

  Write write_;
  Report report_;
  bool saved_ = false;
  bool writing_ = false;
  Lifetime lifetime_;
};

}  // namespace quillet
