#include "game/finish/finish_message.hpp"

#include "l10n/app_localizations.hpp"

namespace quillet::finish {

std::string message(const std::string& title, const std::string& time, int revealed,
                    const std::optional<std::string>& percent, const AppLocalizations& messages) {
  // A puzzle without a title is named as the solver's header names it.
  const bool untitled = title.find_first_not_of(" \t\n\r") == std::string::npos;
  const std::string name = untitled ? messages.solverUntitled() : title;
  if (!percent) return messages.solverSolvedMessage(name, time);
  return messages.solverSolvedMessageHints(name, time, revealed, *percent);
}

}  // namespace quillet::finish
