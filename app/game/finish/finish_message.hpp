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

}  // namespace finish
}  // namespace quillet
