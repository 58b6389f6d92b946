/*
 * Holds the choices behind the create dialog and checks the party's name; options come out only
 * for a name that passes the check.
 */
#include "party/screens/start/create_choice.hpp"

#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"
#include "net/party_state/party_state.hpp"
#include "puzzle/clean_text.hpp"

namespace quillet {

std::string_view partyStartText(PartyStart start) {
  return start == PartyStart::create ? "PartyStart.create" : "PartyStart.join";
}

void CreateChoice::chooseOnline(bool online) {
  // Tapping the place already chosen keeps the user's ask-to-join value. A real change clears it,
  // and askToJoin() follows online_ again.
  if (online != online_) askToJoinChoice_.reset();
  online_ = online;
}

std::optional<PartyOptions> CreateChoice::optionsFor(std::string_view typedName) const {
  if (create_choice::nameProblem(typedName)) return std::nullopt;
  return PartyOptions{askToJoin(), online_, requireCode_, create_choice::trimmedName(typedName)};
}

namespace create_choice {

std::string trimmedName(std::string_view typed) {
  return std::string(puz::trimText(typed));
}

std::optional<std::string> nameProblem(std::string_view typed) {
  const std::string name = trimmedName(typed);
  // Blank input gets a message of its own before the general name rules are asked.
  if (name.empty()) return L10n::current().startPartyNameEmpty();
  return party_state::teamNameProblem(name);
}

}  // namespace create_choice

}  // namespace quillet
