/*
 * Words the finish message, with the hint figures when a percentage is given, and works out that
 * percentage.
 */
#include "game/finish_message.hpp"

#include <cmath>

#include "l10n/app_localizations.hpp"

namespace quillet::finish {

std::string message(const std::string& title, const std::string& time, int revealed,
                    const std::optional<std::string>& percent, const AppLocalizations& messages) {
  if (!percent) return messages.solverSolvedMessage(title, time);
  return messages.solverSolvedMessageHints(title, time, revealed, *percent);
}

std::optional<std::string> hintPercent(int revealed, int squares) {
  if (revealed < 1 || squares < 1) return std::nullopt;
  // 1 of 200 is 0.5 and rounds to "1"; 1 of 300 is 0.33, rounds to 0 and becomes "<1".
  const double percent = std::round(revealed * 100.0 / squares);
  if (percent == 0) return "<1";
  return std::to_string(static_cast<long long>(percent));
}

}  // namespace quillet::finish
