#pragma once

// What the join-request card says about the joiners waiting for the host: the one who has
// waited longest, by name as it may be shown, and how many more wait.

#include <optional>
#include <string>
#include <vector>

namespace quillet {

class AppLocalizations;
class Settings;

struct JoinRequestView {
  std::string name;  // the first joiner's name, or its initials when names are hidden
  int more = 0;      // how many others wait (0 to 15)
  std::string line;  // "wants to join", or with "· N more waiting"
  bool operator==(const JoinRequestView&) const = default;
};

// The card for the waiting joiners' names (the longest waiting first), or none when
// nobody waits.
std::optional<JoinRequestView> joinRequestView(const std::vector<std::string>& names,
                                               const Settings& settings, const AppLocalizations& m);

}  // namespace quillet
