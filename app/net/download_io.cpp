/*
 * Fetches one address over HTTP, following redirects by hand so that each target can be checked
 * before it is opened. The body is gathered in memory under the caller's cap, and failures leave
 * platformDownload as translated messages.
 */
#include "net/download_io.hpp"

#include "about/web_site.hpp"
#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"
#include "l10n/message_codes.hpp"
#include "platform/user_message.hpp"

namespace quillet::download {

namespace {

constexpr int kMaxRedirects = 5;

bool isRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool ownSite(std::string_view host) {
  std::string domain = site::domain();
  if (domain.empty()) return false;
  return host == domain || (host.size() > domain.size() && host.ends_with(domain) &&
                            host[host.size() - domain.size() - 1] == '.');
}

Task<Result> fetch(std::string address, std::size_t cap, http::Limits limits) {
  http::HttpGet request("Quillet/1.0", limits);
  for (int count = 0;; ++count) {
    // Counts 0 to 5 each open an address, so the first request and five redirects are allowed; a
    // sixth redirect raises the count to 6 and fails here.
    if (count > kMaxRedirects) throw UserMessage(msg::netDownloadTooManyRedirects());
    http::Head head = co_await request.open(address);
    if (isRedirect(head.status)) {
      if (head.locations.size() > 1) throw UserMessage(msg::netDownloadFailed());
      // The redirect's body is not read: the connection is this request's own.
      request.close();
      std::optional<std::string> next;
      if (!head.locations.empty()) next = http::resolve(address, head.locations.front());
      if (!next || !redirectAllowed(address, *next))
        throw UserMessage(msg::netDownloadBadRedirect());
      // The new address is also the base against which the next redirect is resolved.
      address = std::move(*next);
      continue;
    }
    if (head.status != 200) throw UserMessage(msg::netDownloadHttpError(head.status));
    // This refuses a large body before reading it. The test in the loop is still needed, since the
    // length may not be declared.
    if (head.contentLength && *head.contentLength > static_cast<std::int64_t>(cap)) {
      throw UserMessage(msg::netDownloadTooLarge());
    }
    Result result;
    while (auto chunk = co_await request.next()) {
      if (result.bytes.size() + chunk->size() > cap) throw UserMessage(msg::netDownloadTooLarge());
      result.bytes.insert(result.bytes.end(), chunk->begin(), chunk->end());
    }
    result.finalAddress = std::move(address);
    co_return result;
  }
}

}  // namespace

bool redirectAllowed(const std::string& from, const std::string& to) {
  http::Origin target = http::originOf(to);
  if (target.scheme != "http" && target.scheme != "https") return false;
  http::Origin source = http::originOf(from);
  // The product's own site is never left for plain http once reached over https.
  if (source.scheme == "https" && target.scheme == "http" && ownSite(source.host)) return false;
  return true;
}

Task<Result> platformDownload(std::string address, std::size_t cap, http::Limits limits) {
  try {
    Result result = co_await fetch(std::move(address), cap, limits);
    co_return result;
  } catch (const UserMessage&) {
    // Messages already worded by fetch pass through unchanged; the handlers below word the
    // remaining standard exceptions.
    throw;
  } catch (const http::TimedOut&) {
    throw UserMessage(msg::netDownloadTimeout());
  } catch (const std::exception&) {
    throw UserMessage(msg::netDownloadFailed());
  }
}

}  // namespace quillet::download
