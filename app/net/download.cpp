/*
 * Wraps the platform download in a test for withdrawn addresses, made on the address asked for and
 * again on the one finally reached. It also recognises, from the message text alone, failures that
 * carry an HTTP status.
 */
#include "net/download.hpp"

#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"
#include "l10n/message_codes.hpp"
#include "net/download_io.hpp"
#include "platform/user_message.hpp"
#include "sources/catalog/withdrawn.hpp"

namespace quillet::download {

Task<Result> download(std::string address, std::size_t cap, http::Limits limits) {
  if (withdrawnNow().blocksUri(address)) {
    throw UserMessage(msg::netDownloadWithdrawn());
  }
  Result result = co_await platformDownload(std::move(address), cap, limits);
  // A catalogue applied meanwhile counts too.
  if (withdrawnNow().blocksUri(result.finalAddress)) {
    throw UserMessage(msg::netDownloadWithdrawn());
  }
  co_return result;
}

namespace {

// Whether `failure` is `formatted(123456)` with three digits in place of the number.
bool hasForm(std::string_view failure, const std::string& formatted) {
  constexpr std::string_view kMarker = "123456";
  std::size_t at = formatted.find(kMarker);
  // A language whose formatting puts separators into the number has no such marker, and then
  // nothing matches.
  if (at == std::string::npos) return false;
  std::string_view before(formatted.data(), at);
  std::string_view after(formatted.data() + at + kMarker.size(),
                         formatted.size() - at - kMarker.size());
  // If the formatted text were "Error 123456.", the parts would be "Error " and ".", so "Error
  // 404." fits with 6 + 3 + 1 characters.
  if (failure.size() != before.size() + 3 + after.size()) return false;
  if (!failure.starts_with(before) || !failure.ends_with(after)) return false;
  for (std::size_t i = 0; i < 3; ++i) {
    char c = failure[before.size() + i];
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

bool siteAnswered(std::string_view failure) {
  // The comparison uses the present language, so a message worded before a language change is not
  // recognised.
  const AppLocalizations& t = L10n::current();
  return hasForm(failure, t.netDownloadHttpError(123456)) ||
         hasForm(failure, t.netDownloadFailedStatus(123456));
}

bool siteAnswered(const std::exception_ptr& failure) {
  if (!failure) return false;
  try {
    std::rethrow_exception(failure);
  } catch (const UserMessage& message) {
    return siteAnswered(std::string_view(message.what()));
  } catch (...) {
    return false;
  }
}

}  // namespace quillet::download
