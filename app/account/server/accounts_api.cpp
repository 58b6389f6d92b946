/*
 * Builds the account server's requests, sends them, and turns each answer into a JSON object or an
 * AccountError. The endpoint methods differ in path, body and token; each goes through call(),
 * which checks the address, gathers the body within the limits and hands status and text to
 * answerOf(). There success and failure part, and accountServerMessage() picks the text that a
 * failure shows. An AccountsApi holds nothing but its options, so one request leaves no state
 * behind for the next.
 */
#include "account/server/accounts_api.hpp"

#include <charconv>
#include <map>

#include "about/stores.hpp"
#include "l10n/l10n.hpp"
#include "platform/build_switches.hpp"
#include "platform/http.hpp"
#include "platform/json.hpp"
#include "platform/json_parse.hpp"
#include "puzzle/clean_text.hpp"
#include "stats/ratings/ratings.hpp"

namespace quillet {

namespace {

// The depth limit given to parseJson. When parsing yields nothing, answerOf() goes on with an
// empty object.
constexpr std::size_t kMaxAnswerDepth = 64;
constexpr std::size_t kMaxServerMessage = 200;

// The longest value, "-9223372036854775808", has 20 characters, so 24 bytes always suffice and
// `ec` needs no check. to_chars writes no terminating zero, hence the string built from the two
// pointers.
std::string decimal(std::int64_t n) {
  char buffer[24];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, n);
  (void)ec;
  return std::string(buffer, end);
}

// Percent-encodes byte by byte all but letters, digits and "-._~": "a b" becomes "a%20b". The loop
// variable must be unsigned, since a negative char would index outside `hex` after the shift.
std::string queryComponent(std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

// A missing member and one of another type both give "", so the caller cannot tell them from an
// empty text, and get() never meets a wrong type.
std::string textMember(const Json& object, const char* name) {
  const auto it = object.find(name);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

// The base class is initialised before the members, so `code` is still whole when the what() text
// is composed; only then is it moved into its member.
AccountError::AccountError(int status, std::string code, std::string message)
    : std::runtime_error("AccountError(" + std::to_string(status) + " " + code + ")"),
      status(status),
      code(std::move(code)),
      message(std::move(message)) {}

// Never throws for a badly shaped answer: a non-object leaves the defaults, and a flag sent as 1
// or "true" reads as false.
SignInResult SignInResult::fromAnswer(const Json& answer) {
  SignInResult result;
  if (!answer.is_object()) return result;
  const auto flag = [&](const char* name) {
    const auto it = answer.find(name);
    return it != answer.end() && it->is_boolean() && it->get<bool>();
  };
  result.created = flag("created");
  result.enc = flag("enc");
  result.token = textMember(answer, "token");
  return result;
}

// https needs only a non-empty host, and schemes other than the two are refused before the host is
// looked at. The IPv6 loopback is listed with and without brackets, so either spelling of the host
// passes.
bool accountAddressAllowed(const std::string& address) {
  const http::Origin origin = http::originOf(address);
  if (origin.scheme == "https") return !origin.host.empty();
  if (origin.scheme != "http") return false;
  const std::string& host = origin.host;
  return host.starts_with("127.") || host == "::1" || host == "[::1]" || host == "localhost";
}

std::string accountsBaseOf(std::string_view relay) {
  return ratings::httpBase(relay);
}

std::string accountsBase() {
  return accountsBaseOf(ratings::relayUrl());
}

std::string platformName() {
  return build::store() == "steam" ? "steam" : "linux";
}

// Status 0 marks a failure without an HTTP status, so signedOut() is false for it. call() also
// uses it for a refused address and for an answer that is too large.
AccountError accountOffline() {
  return AccountError(0, "offline", L10n::current().accountErrorOffline());
}

// Three sources in order: the server's own words, only when the interface is English; the text for
// the code; a general text by status. With an unlisted code and no message, 404 gives the generic
// text and 503 the server one.
std::string accountServerMessage(int status, std::string_view code,
                                 const std::optional<std::string>& message) {
  if (message && L10n::isEnglish(L10n::currentLocale())) {
    std::string clean = puz::cleanText(*message, kMaxServerMessage);
    if (!clean.empty()) return clean;
  }
  const AppLocalizations& t = L10n::current();
  using Text = std::string (AppLocalizations::*)() const;
  // The table holds member pointers, not texts: it is built once, while each call reads the text
  // from the current localization, so a change of language needs no rebuild.
  static const std::map<std::string_view, Text> texts = {
      {"signed_out", &AppLocalizations::accountErrorSignedOut},
      {"bad_request", &AppLocalizations::accountErrorBadRequest},
      {"not_found", &AppLocalizations::accountErrorNotFound},
      {"slow_down", &AppLocalizations::accountErrorSlowDown},
      {"last_method", &AppLocalizations::accountErrorLastMethod},
      {"reauth_needed", &AppLocalizations::accountErrorReauthNeeded},
      {"not_offered", &AppLocalizations::accountErrorNotOffered},
      {"expired", &AppLocalizations::accountErrorExpired},
      {"mismatch", &AppLocalizations::accountErrorMismatch},
      {"unavailable", &AppLocalizations::accountErrorUnavailable},
      {"bad_signature", &AppLocalizations::accountErrorBadSignature},
      {"pow_needed", &AppLocalizations::accountErrorPowNeeded},
      {"human_needed", &AppLocalizations::accountErrorHumanFailed},
      {"not_passed", &AppLocalizations::accountErrorHumanFailed},
      {"bad_ticket", &AppLocalizations::accountErrorBadTicket},
      {"too_large", &AppLocalizations::accountErrorTooLarge},
      {"full", &AppLocalizations::accountErrorFull},
      {"busy", &AppLocalizations::accountErrorBusy},
      {"not_yours", &AppLocalizations::accountErrorNotYours},
      {"taken", &AppLocalizations::accountErrorTaken},
      {"key_exists", &AppLocalizations::accountErrorKeyExists},
      {"too_many", &AppLocalizations::accountErrorTooMany},
      {"unknown", &AppLocalizations::accountErrorUnknown},
  };
  if (const auto it = texts.find(code); it != texts.end()) return (t.*(it->second))();
  return status < 500 ? t.accountErrorGeneric() : t.accountErrorServer();
}

AccountsApi::AccountsApi() : AccountsApi(Options{}) {}

std::string AccountsApi::base() const {
  return options_.base.empty() ? accountsBase() : options_.base;
}
AccountsApi::AccountsApi(Options options) : options_(std::move(options)) {}

// The parameters are taken by value because the coroutine's frame must keep them across its
// suspensions.
Task<Json> AccountsApi::call(std::string method, std::string path, std::optional<Json> body,
                             std::optional<std::string> token) const {
  // Copied so that nothing after the first co_await reads the AccountsApi object.
  const Options options = options_;
  http::Request request;
  request.method = std::move(method);
  request.address = base() + path;
  if (token) request.headers.emplace_back("Authorization", "Bearer " + *token);
  if (body) {
    // Invalid UTF-8 is replaced in the output; the default handler would make dump() throw, and
    // not an AccountError.
    request.body = body->dump(-1, ' ', false, Json::error_handler_t::replace);
    request.contentType = "application/json";
  }
  // Checked on the full address before the client exists, so a refused address never receives the
  // token.
  if (!accountAddressAllowed(request.address)) throw accountOffline();
  const http::Limits limits{options.head, options.head, options.idle, options.total};
  int status = 0;
  std::string text;
  bool failed = false;
  {
    http::HttpGet client("Quillet/1.0", limits);
    try {
      const http::Head head = co_await client.open(std::move(request));
      status = head.status;
      // A declared length over the limit is refused before any of the body is read. The header may
      // be absent, so the loop below counts as well.
      if (head.contentLength && *head.contentLength > static_cast<std::int64_t>(options.maxBytes)) {
        failed = true;
      }
      while (!failed) {
        auto chunk = co_await client.next();
        if (!chunk) break;
        // Tested before appending, so `text` never outgrows maxBytes; a body of exactly that size
        // still passes.
        if (text.size() + chunk->size() > options.maxBytes) {
          failed = true;
          break;
        }
        text.append(chunk->begin(), chunk->end());
      }
    } catch (const std::exception&) {
      // The cause is dropped here: transport errors and oversized answers leave as the same
      // "offline" failure, thrown once the client's scope has ended.
      failed = true;
    }
  }
  if (failed) throw accountOffline();
  Json answer = answerOf(status, text);
  co_return answer;
}

// An unreadable body is an error only through its status. A 502 with an HTML body parses to
// nothing, keeps the code "error", finds no table entry and ends with the server text; a 200 with
// the same body returns {}. Redirects count as failures too.
Json AccountsApi::answerOf(int status, std::string_view text) {
  Json answer = Json::object();
  if (std::optional<Json> parsed = parseJson(text, kMaxAnswerDepth);
      parsed && parsed->is_object()) {
    answer = std::move(*parsed);
  }
  if (status >= 200 && status <= 299) return answer;
  std::string code = "error";
  if (const auto it = answer.find("error"); it != answer.end() && it->is_string()) {
    code = puz::cleanText(it->get<std::string>(), 64);
  }
  std::optional<std::string> message;
  if (const auto it = answer.find("message"); it != answer.end() && it->is_string()) {
    message = it->get<std::string>();
  }
  // Must come before the throw, which moves `code` away while the message lookup still needs it.
  std::string shown = accountServerMessage(status, code, message);
  throw AccountError(status, std::move(code), std::move(shown));
}

Task<std::pair<std::vector<std::string>, bool>> AccountsApi::providers() const {
  const Json answer = co_await call("GET", "/auth/providers");
  co_return providersOf(answer);
}

// Anything but an array gives an empty list. Items that are not texts are skipped without using up
// one of the 32 places.
std::pair<std::vector<std::string>, bool> AccountsApi::providersOf(const Json& answer) {
  std::vector<std::string> names;
  if (const auto it = answer.find("providers"); it != answer.end() && it->is_array()) {
    for (const Json& item : *it) {
      if (item.is_string() && names.size() < 32) names.push_back(item.get<std::string>());
    }
  }
  const auto ticket = answer.find("steamTicket");
  const bool steam = ticket != answer.end() && ticket->is_boolean() && ticket->get<bool>();
  return std::pair(std::move(names), steam);
}

Task<Json> AccountsApi::account(std::string token) const {
  Json answer = co_await call("GET", "/account", std::nullopt, std::move(token));
  co_return answer;
}

// The answer's content is ignored; a refusal reaches the caller as the exception from call().
Task<void> AccountsApi::signOut(std::string token) const {
  co_await call("POST", "/account/signout", std::nullopt, std::move(token));
}

Task<void> AccountsApi::signOutEverywhere(std::string token) const {
  co_await call("POST", "/account/signout-all", std::nullopt, std::move(token));
}

Task<void> AccountsApi::deleteAccount(std::string token) const {
  // The inner braces matter: a list of pairs that start with a text becomes an object, while a
  // single pair of braces would make an array of two texts.
  Json body = {{"confirm", "delete"}};
  co_await call("POST", "/account/delete", std::move(body), std::move(token));
}

Task<void> AccountsApi::removeMethod(std::string token, std::string id) const {
  Json body = {{"id", std::move(id)}};
  co_await call("POST", "/account/methods/remove", std::move(body), std::move(token));
}

Task<void> AccountsApi::removeSession(std::string token, std::string id) const {
  Json body = {{"id", std::move(id)}};
  co_await call("POST", "/account/sessions/remove", std::move(body), std::move(token));
}

Task<Json> AccountsApi::exportData(std::string token) const {
  Json answer = co_await call("GET", "/account/export", std::nullopt, std::move(token));
  co_return answer;
}

// since 5 with after "a b" gives "/sync?since=5&after=a%20b". An empty `after` still adds
// "&after=", unlike an absent one.
std::string AccountsApi::pullPath(std::int64_t since, const std::optional<std::string>& after) {
  std::string path = "/sync?since=" + decimal(since);
  if (after) path += "&after=" + queryComponent(*after);
  return path;
}

Task<Json> AccountsApi::pull(std::string token, std::int64_t since,
                             std::optional<std::string> after) const {
  Json answer = co_await call("GET", pullPath(since, after), std::nullopt, std::move(token));
  co_return answer;
}

// The records are wrapped as they come, with no check of their shape here.
Task<Json> AccountsApi::push(std::string token, Json records) const {
  Json body = Json::object();
  body["records"] = std::move(records);
  Json answer = co_await call("POST", "/sync", std::move(body), std::move(token));
  co_return answer;
}

}  // namespace quillet
