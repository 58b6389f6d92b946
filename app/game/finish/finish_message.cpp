#include "game/finish/finish_message.hpp"

#include "l10n/app_localizations.hpp"

namespace quillet::finish {

std::string message(const std::string& title, const std::string& time, int revealed,
                    const std::optional<std::string>& percent, const AppLocalizations& messages) {
  if (!percent) return messages.solverSolvedMessage(title, time);
  return messages.solverSolvedMessageHints(title, time, revealed, *percent);
}

}  // namespace quillet::finish
