/*
 * Turns the queue of waiting names into the text of one card, or into nothing for an empty queue.
 */
#include "party/screens/requests/join_request_view.hpp"

#include <algorithm>

#include "game/solver/streamer.hpp"
#include "l10n/app_localizations.hpp"

namespace quillet {

std::optional<JoinRequestView> joinRequestView(const std::vector<std::string>& names,
                                               const Settings& settings,
                                               const AppLocalizations& m) {
  // Also guards the subtraction below, which would wrap around on an empty list.
  if (names.empty()) return std::nullopt;
  JoinRequestView view;
  view.name = streamer::shownName(settings, names.front());
  // At most 16 joiners wait at once.
  view.more = static_cast<int>(std::min<std::size_t>(names.size() - 1, 15));
  // One name gives 0 and the plain line; 20 names leave 19 others, cut to 15.
  view.line = view.more == 0 ? m.partyJoinRequestWants() : m.partyJoinRequestWantsMore(view.more);
  return view;
}

}  // namespace quillet
