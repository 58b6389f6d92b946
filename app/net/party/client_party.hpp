#pragma once

// The party layer on a guest: it keeps the guest's copy of the party state up to date from
// the host's messages, takes in the party puzzle's file when the host sends it or the guest
// fetched it itself, asks the host for it when it must, and sends the guest's searches and
// suggestions. It holds nothing of its own: everything lives on the ClientSession it is
// made on, so a ClientParty is made wherever it is needed.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "net/party_state/puzzle_ref.hpp"

namespace quillet {

class ClientSession;
class JsonValue;

class ClientParty {
 public:
  explicit ClientParty(ClientSession& session) : session_(session) {}

  // "party", "moved", "puz", "catalog" and "play" from the host; other types are not
  // handled here.
  void _onPartyMessage(const JsonValue& message);
  // "newhost", "promote" and a new host's "welcome": the relay moved the host role.
  void _onHandover(const JsonValue& message);
  // Sends "need" for the party puzzle when there is one and the guest has no file.
  void askHost();
  // Takes bytes that are the party puzzle's file and tells the host ("have").
  bool adopt(std::span<const std::uint8_t> bytes);
  // Where the guest should fetch the party puzzle itself, or none.
  std::optional<PuzzleRef> puzzleToFetch() const;
  void suggest(const std::string& key);
  void withdraw(const std::string& suggestionId);
  void find(const std::string& text);

  // Replaces the session's catalogue with the rows of a list (a welcome's or an answer's);
  // nothing when the value is no list.
  void takeCatalog(const JsonValue& rows);

 private:
  void onParty(const JsonValue& message);
  void onMoved(const JsonValue& message);
  void onPuz(const JsonValue& message);
  void onPlay(const JsonValue& message);
  void sendKeyed(std::string_view type, std::string_view key, std::string_view value);

  ClientSession& session_;
};

}  // namespace quillet
