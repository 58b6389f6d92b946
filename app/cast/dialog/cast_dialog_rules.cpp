/*
 * Maps failures to translatable messages, lowers the count of claimed TVs when some leave, spells
 * a launch locale, and wraps a party host in callables that keep it alive. The functions share no
 * state and can be called in any order.
 */
#include "cast/dialog/cast_dialog_rules.hpp"

#include <algorithm>

#include "l10n/message_codes.hpp"

namespace quillet::cast_dialog {

Message claimProblem(const std::string& message) {
  if (message.starts_with("No TV is showing") || message.starts_with("No TV shows")) {
    return msg::castClaimNoTv();
  }
  return Message::recognise(
      message, {"netServerNoAnswer", "netServerUnreachable", "netServerNoRoom", "tvCouldNotAdd"});
}

Message fireTvProblem(FireTvProblem problem, std::string_view name) {
  switch (problem) {
    case FireTvProblem::unreachable:
      return msg::castCouldNotReachShort(name);
    case FireTvProblem::notStarted:
      return msg::castDidNotStart(name);
    // Leaves the switch for the return below it, so a value outside the enumerators still gets a
    // message.
    case FireTvProblem::noCode:
      break;
  }
  return msg::castFireTvNoCode(name);
}

// With 5 claimed, a fall from 4 to 1 leaves 2; with 1 claimed, the same fall gives -2, clamped to
// 0.
int claimedAfter(int claimed, int before, int now) {
  if (now >= before) return claimed;
  const long long lowered = static_cast<long long>(claimed) - (before - now);
  return static_cast<int>(std::clamp<long long>(lowered, 0, maxClaimed));
}

std::optional<std::string> launchLocale(const Locale& locale) {
  if (locale.languageCode.empty()) return std::nullopt;
  if (locale.countryCode.empty()) return locale.languageCode;
  return locale.languageCode + "_" + locale.countryCode;
}

Caster::Claim claimThrough(std::shared_ptr<TvPartyHost> host) {
  return [host = std::move(host)](std::string code) -> Task<std::optional<std::string>> {
    // The request keeps the host for as long as it runs.
    std::shared_ptr<TvPartyHost> keep = host;
    Task<std::optional<std::string>> claiming = keep->claimTv(std::move(code));
    std::optional<std::string> result = co_await claiming;
    co_return result;
  };
}

Caster::Ticket ticketThrough(std::shared_ptr<TvPartyHost> host) {
  return [host = std::move(host)]() -> Task<std::optional<TvTicket>> {
    // Captures live in the callable, not in the coroutine frame, so this copy holds the host if
    // the callable is destroyed while the request is suspended.
    std::shared_ptr<TvPartyHost> keep = host;
    Task<TvTicket> asking = keep->tvTicket();
    TvTicket ticket = co_await asking;
    co_return ticket;
  };
}

}  // namespace quillet::cast_dialog
