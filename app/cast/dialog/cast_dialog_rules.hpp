#pragma once

// What the cast dialog decides apart from its widgets: the text it shows for a failed
// claim or Fire TV launch, the count of TVs showing after some left, and the locale name a
// Fire TV app is launched with.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "cast/caster/caster.hpp"
#include "cast/caster/tv_party.hpp"
#include "cast/dial/fire_tv_search.hpp"
#include "l10n/locale.hpp"
#include "l10n/message.hpp"

namespace quillet {

class AppLocalizations;

namespace cast_dialog {

// The most TVs the dialog counts.
inline constexpr int maxClaimed = 1048576;

// A claim's message as the dialog keeps it, to be translated when shown: the relay's "No TV
// is showing …" or "No TV shows …" becomes the catalogue's own advice, a text of the
// program's own server messages becomes that message again, anything else (the relay's own
// words) stays as it is.
Message claimProblem(const std::string& message);

// A failed Fire TV launch of the TV named `name`.
Message fireTvProblem(FireTvProblem problem, std::string_view name);

// The TVs counted as showing once the party's TVs went from `before` to `now`: only a
// fall lowers it (claims made in the dialog count themselves), never below 0.
int claimedAfter(int claimed, int before, int now);

// The locale a TV app is started in: the language, with "_" and the country when there is
// one; none without a language.
std::optional<std::string> launchLocale(const Locale& locale);

// The dialog's ways to claim a TV and to get a relay ticket, through the party host. The
// host stays alive while a claim or ticket request runs.
Caster::Claim claimThrough(std::shared_ptr<TvPartyHost> host);
Caster::Ticket ticketThrough(std::shared_ptr<TvPartyHost> host);

}  // namespace cast_dialog
}  // namespace quillet
