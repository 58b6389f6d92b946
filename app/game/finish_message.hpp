#pragma once

// The texts of the finish dialog.

#include <optional>
#include <string>

namespace quillet {

class AppLocalizations;

namespace finish {

// "You finished “title” in time. How was it?", with the number of revealed squares and
// their share when `percent` is given.
std::string message(const std::string& title, const std::string& time, int revealed,
                    const std::optional<std::string>& percent, const AppLocalizations& messages);

// The share of revealed squares as a whole percentage, rounded half away from zero,
// "<1" when it rounds to 0; none when either count is below 1.
std::optional<std::string> hintPercent(int revealed, int squares);

}  // namespace finish
}  // namespace quillet
