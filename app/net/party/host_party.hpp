#pragma once

// The party layer on the host: it makes a game session a lasting party that plays one
// puzzle after another, with suggestions from the players, TV screens, a history of
// finished puzzles and the host's catalogue for lobby guests. The host is the only writer
// of the party state; every change goes to all players and TV screens.

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "net/host/host_session.hpp"

namespace quillet {

class PuzFile;

class HostParty : public HostSession {
 public:
  using HostSession::HostSession;

  // Rows in a lobby welcome or a search answer, and the search text's length.
  static constexpr std::size_t maxCatalogRows = 1000;
  static constexpr std::size_t maxQuery = 80;
  static constexpr std::size_t maxMergeCell = 40;

  // Starts a puzzle for everyone; the solver attaches its game afterwards.
  void play(std::vector<std::uint8_t> bytes, const PuzFile& puz, std::optional<PuzzleRef> ref);
  void finishPuzzle(std::int64_t seconds);
  void backToLobby();
  // A suggestion of a puzzle of the host's catalogue, by a player (the host by default).
  void suggestPuzzle(const std::string& key, const std::optional<std::string>& by = {});
  void withdraw(const std::string& suggestionId);
  void clearSuggestions();
  // The problem with the name, or none once the party is renamed.
  std::optional<std::string> setTeam(const std::string& name);
  void setPuzzleLanguage(const std::optional<std::string>& lang);
  void removeTv(const std::string& tvId);
  void releaseClaimedTvs();
  // The host leaves; the party goes on with another host when somebody else is here.
  void leaveParty();

  std::optional<PartyPlayer> nextHost() const;
  bool othersHere() const;
  bool hasClaimedTvs() const;

  const std::set<std::string>& gotFile() const { return gotFile_; }

 protected:
  void _sendLine() override;
  void _partyWelcome(std::string& out, bool spectator) const override;
  void _onPartyMessage(const std::shared_ptr<Link>& link, const std::string& sender,
                       const JsonValue& message) override;

 private:
  std::vector<CatalogRow> catalogue(const std::string& query) const;
  void onFind(Link& link, const JsonValue& message);
  void onMerge(const std::string& sender, const JsonValue& message);
  void onNeed(Link& link, const std::string& sender, const JsonValue& message);
  void onUnsuggest(const std::string& sender, const JsonValue& message);
  // Forgets a claimed relay TV after the relay was told to let it go.
  void releaseTv(const Link& link);

  std::set<std::string> sentOnRequest_;  // "player id/puzzle key" of files sent on request
};

}  // namespace quillet
