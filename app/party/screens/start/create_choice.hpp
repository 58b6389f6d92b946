#pragma once

// What the first steps into a party decide apart from their widgets: the start dialog's
// answer, the options of a new party, and the create dialog's choices (where friends
// join, asking to join, the code) with the check of the party's name.

#include <optional>
#include <string>
#include <string_view>

namespace quillet {

// The start dialog's answer: host a new party or join somebody else's.
enum class PartyStart { create, join };

// "PartyStart.create" or "PartyStart.join".
std::string_view partyStartText(PartyStart start);

// The options of a new party as the create dialog gives them.
struct PartyOptions {
  bool askToJoin = false;
  bool online = false;
  bool requireCode = true;
  std::string team;
  bool operator==(const PartyOptions&) const = default;
};

// The create dialog's choices while it is open. The ask-to-join switch follows where
// friends join (on for online, off for this Wi-Fi) until the user sets it; choosing the
// other place discards the user's value again.
class CreateChoice {
 public:
  explicit CreateChoice(bool requireCode) : requireCode_(requireCode) {}

  bool online() const { return online_; }
  bool requireCode() const { return requireCode_; }
  bool askToJoin() const { return askToJoinChoice_.value_or(online_); }
  // The require-code switch shows only for a party on this Wi-Fi.
  bool showsRequireCode() const { return !online_; }

  // A tap on a row of the where-friends-join choice (the chosen one too).
  void chooseOnline(bool online);
  void setAskToJoin(bool on) { askToJoinChoice_ = on; }
  void setRequireCode(bool on) { requireCode_ = on; }

  // The options for a name, or the problem with the name (as `problem` says).
  std::optional<PartyOptions> optionsFor(std::string_view typedName) const;

 private:
  bool online_ = false;
  bool requireCode_;
  std::optional<bool> askToJoinChoice_;
};

namespace create_choice {

// The typed name trimmed of white space at both ends.
std::string trimmedName(std::string_view typed);
// Why the typed name cannot name a party (empty, too long, refused), or none.
std::optional<std::string> nameProblem(std::string_view typed);

}  // namespace create_choice

}  // namespace quillet
