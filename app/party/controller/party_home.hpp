#pragma once

// What the party controller needs of the home page: its settings, short messages, the way
// back to the library, the party puzzle opened in the solver screen, and the library's
// puzzles by key. The home page implements it; tests give their own.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/party/home_catalogue.hpp"
#include "net/party_state/puzzle_ref.hpp"
#include "platform/async.hpp"

namespace quillet {

class Session;
class Settings;

class PartyHome : public HomeCatalogue {
 public:
  // The home page's settings; the controller reads and saves them only through it.
  virtual Settings& settings() = 0;
  // False once the home page has gone; the controller then calls nothing more on it.
  virtual Lifetime::Token homeAlive() const = 0;
  // Shows a short message over whatever is on top; nothing when there is nowhere to show it.
  virtual void say(const std::string& text) = 0;
  // Brings the library back to the top when the home page is shown.
  virtual void showLibrary() = 0;
  // Opens the party puzzle's bytes in the solver screen attached to `session` and completes
  // when that screen has closed (at once when the bytes are unreadable, after saying so).
  // Fails when the screen could not be opened.
  virtual Task<void> openShared(std::vector<std::uint8_t> bytes,
                                std::shared_ptr<Session> session) = 0;
  // The .puz bytes of the first library entry with `key` that has a file, or none.
  virtual Task<std::optional<std::vector<std::uint8_t>>> bytesFor(std::string key) = 0;
  // The feed reference of a library puzzle, or none.
  virtual std::optional<PuzzleRef> refFor(const std::string& key) = 0;
  // The library's bytes of the reference's key, else the puzzle from its feed. Fails with
  // the problem's text (a UserMessage).
  virtual Task<std::vector<std::uint8_t>> fetchRef(PuzzleRef ref) = 0;
  // The reference's feed is withdrawn or blocked on this device.
  virtual bool refWithdrawn(const PuzzleRef& ref) = 0;
  // The library puzzle comes from a withdrawn feed.
  virtual bool puzzleWithdrawn(const std::string& key) = 0;
};

namespace party {
// The home page registered as the application's home while it exists, or null. A newer
// registration replaces an older one; unregistering an older page leaves a newer one.
PartyHome* registeredHome();
void registerHome(PartyHome* home);
void unregisterHome(const PartyHome* home);
}  // namespace party

}  // namespace quillet
