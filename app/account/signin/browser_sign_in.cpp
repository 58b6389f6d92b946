/*
 * Carries a sign-in or a human check through the system browser and receives the outcome on a
 * small HTTP server on 127.0.0.1. Both flows make a verifier pair, open a ReturnChannel, launch
 * the browser and then wait for the first of return, cancel and time limit. A return counts only
 * if its "r" equals the id the flow began with; its code is then used together with the verifier,
 * which has stayed in the process until that point. Whatever happens, each flow stops the timer
 * and closes the channel before it rethrows a failure or gives its answer.
 */
#include "account/signin/browser_sign_in.hpp"

#include <gio/gio.h>
#include <libsoup/soup.h>

#include <utility>
#include <vector>

#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"
#include "platform/crypto.hpp"
#include "platform/crypto_keys.hpp"
#include "platform/json.hpp"

namespace quillet {

namespace {

// Exactly 32 lowercase hex digits; uppercase ones are refused.
bool isReturnId(std::string_view text) {
  if (text.size() != 32) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// The path and the still-encoded query of an absolute address or of a path with a query.
std::optional<std::pair<std::string, std::string>> pathAndQuery(std::string_view address) {
  const std::string text(address);
  // Split by hand because g_uri_parse accepts only absolute addresses: "/auth/done?code=x" gives
  // "/auth/done" and "code=x".
  if (text.starts_with("/")) {
    const auto mark = text.find('?');
    if (mark == std::string::npos) return std::pair(text, std::string());
    return std::pair(text.substr(0, mark), text.substr(mark + 1));
  }
  // The query must stay encoded here, since authReturnIn() decodes it after splitting. Decoded too
  // early, a "%26" inside a value would turn into a separator.
  GUri* uri = g_uri_parse(text.c_str(),
                          GUriFlags(G_URI_FLAGS_ENCODED_QUERY | G_URI_FLAGS_ENCODED_PATH), nullptr);
  if (!uri) return std::nullopt;
  std::pair<std::string, std::string> parts(g_uri_get_path(uri) ? g_uri_get_path(uri) : "",
                                            g_uri_get_query(uri) ? g_uri_get_query(uri) : "");
  g_uri_unref(uri);
  return parts;
}

// Functions supplied by the caller stay; the empty ones are filled in, as calling an empty
// std::function would throw.
void fillDefaults(BrowserSignInOptions& options) {
  if (!options.openBrowser) options.openBrowser = openSystemBrowser;
  if (!options.timer) options.timer = startOneShotTimer;
}

// The first of: the browser's return, Cancel, the time limit (the last two give none).
Later<std::optional<ReturnMap>> firstOf(ReturnChannel& channel, CancelSignal cancelled,
                                        const BrowserSignInOptions& options,
                                        std::function<void()>& stopTimer) {
  // The three callbacks hold copies of this outcome, so whichever fires first ends the wait.
  Later<std::optional<ReturnMap>> outcome;
  // A return or a cancel that came while the browser was still opening is not lost: onReturn() and
  // onFire() then call back at once. If both came, the return is given first.
  channel.onReturn([outcome](ReturnMap map) mutable { outcome.give(std::move(map)); });
  cancelled.onFire([outcome]() mutable { outcome.give(std::nullopt); });
  // Handed out through the reference so that the caller can stop the timer on every way out.
  stopTimer =
      options.timer(options.wait.count(), [outcome]() mutable { outcome.give(std::nullopt); });
  return outcome;
}

AccountError noBrowser() {
  return AccountError(0, "no_browser", L10n::current().accountErrorNoBrowser());
}

}  // namespace

// The challenge goes out when a flow starts and the verifier only with the code, which ties the
// code to the process that began the flow.
VerifierPair newVerifier() {
  VerifierPair pair;
  pair.verifier = crypto::toBase64Url(crypto::randomBytes(32));
  pair.challenge = verifierChallenge(pair.verifier);
  return pair;
}

// Hashes the verifier's base64url text, not the 32 random bytes behind it.
std::string verifierChallenge(std::string_view verifier) {
  const crypto::Sha256Digest digest = crypto::sha256(verifier);
  return crypto::toBase64Url(digest);
}

// Gives a map only when "r" is present and well formed, so the flows may use at("r") without a
// check. "code" and "error" remain optional. The path needs only to contain "/auth/done", so a
// prefix before it is accepted.
std::optional<ReturnMap> authReturnIn(std::string_view address) {
  const auto parts = pathAndQuery(address);
  if (!parts || parts->first.find("/auth/done") == std::string::npos) return std::nullopt;
  // Form rules apply, so "+" becomes a space; a name given twice keeps its last value, and broken
  // percent-encoding gives no table at all.
  GHashTable* params =
      g_uri_parse_params(parts->second.c_str(), -1, "&", G_URI_PARAMS_WWW_FORM, nullptr);
  if (!params) return std::nullopt;
  ReturnMap map;
  // Other parameters are dropped. The values belong to the table, so they are copied before it is
  // released.
  for (const char* name : {"code", "error", "r"}) {
    if (const auto* value = static_cast<const char*>(g_hash_table_lookup(params, name))) {
      map.emplace(name, value);
    }
  }
  g_hash_table_unref(params);
  const auto r = map.find("r");
  if (r == map.end() || !isReturnId(r->second)) return std::nullopt;
  return map;
}

// One pass over the input, so an "&" it writes is never escaped again: "a<b&c" becomes
// "a&lt;b&amp;c". UTF-8 text passes intact, because its multi-byte sequences contain no ASCII
// bytes.
std::string htmlEscaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Only the presence of "code" picks the heading; no value from the address enters the page. It is
// made before the code is exchanged, so the heading does not tell whether the server accepted it.
std::string returnPage(const ReturnMap& map) {
  const AppLocalizations& m = L10n::current();
  const Locale locale = L10n::currentLocale();
  std::string tag = locale.languageCode;
  if (!locale.countryCode.empty()) tag += "-" + locale.countryCode;
  const std::string heading = map.contains("code") ? m.signInDoneTitle() : m.signInDoneFailed();
  return "<!DOCTYPE html>\n<html lang=\"" + htmlEscaped(tag) +
         "\"><head><meta charset=\"utf-8\"><title>QUILLET</title></head>"
         "<body style=\"font-family:sans-serif;text-align:center;margin-top:20vh\"><h1>" +
         htmlEscaped(heading) + "</h1><p>" + htmlEscaped(m.signInDoneBody()) +
         "</p></body></html>\n";
}

// ---------------------------------------------------------------------------------------
// The cancel signal

struct CancelSignal::State {
  bool fired = false;
  std::vector<std::function<void()>> callbacks;
};

// Copies share one state, so a flow that took the signal by value still sees fire() called on the
// caller's copy.
CancelSignal::CancelSignal() : state_(std::make_shared<State>()) {}

void CancelSignal::fire() {
  if (state_->fired) return;
  // The flag is set and the list emptied before any callback runs. A callback may thus call
  // fire(), which does nothing, or onFire(), which runs at once, without changing the list being
  // walked.
  state_->fired = true;
  auto callbacks = std::exchange(state_->callbacks, {});
  for (auto& callback : callbacks) callback();
}

bool CancelSignal::fired() const {
  return state_->fired;
}

// After the signal has fired, the callback runs inside this call, so callers must be ready for
// that.
void CancelSignal::onFire(std::function<void()> callback) {
  if (state_->fired) {
    callback();
    return;
  }
  state_->callbacks.push_back(std::move(callback));
}

// ---------------------------------------------------------------------------------------
// The return channel

struct ReturnChannel::Impl {
  SoupServer* server = nullptr;
  // Cleared by close(); from then on the handler has nobody to deliver a return to.
  ReturnChannel* owner = nullptr;

  // Answers only GET "/done" with a valid return; everything else, a malformed "r" included, gets
  // an empty 404 and leaves the flow waiting.
  static void handle(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*,
                     gpointer data) {
    auto* self = static_cast<Impl*>(data);
    std::optional<ReturnMap> map;
    const char* method = soup_server_message_get_method(msg);
    if (path && std::string_view(path) == "/done" && method && std::string_view(method) == "GET") {
      GUri* uri = soup_server_message_get_uri(msg);
      const char* query = uri ? g_uri_get_query(uri) : nullptr;
      // Puts the query behind the path that authReturnIn() expects, so the returned values are
      // read by that one function.
      map = authReturnIn(std::string("/auth/done?") + (query ? query : ""));
    }
    SoupMessageHeaders* headers = soup_server_message_get_response_headers(msg);
    // The address holds the code: these headers keep the page out of caches and the address out of
    // Referer headers.
    soup_message_headers_replace(headers, "Cache-Control", "no-store");
    soup_message_headers_replace(headers, "Referrer-Policy", "no-referrer");
    if (!map) {
      soup_server_message_set_status(msg, 404, nullptr);
      soup_server_message_set_response(msg, "text/html; charset=utf-8", SOUP_MEMORY_COPY, "", 0);
      return;
    }
    const std::string page = returnPage(*map);
    soup_server_message_set_status(msg, 200, nullptr);
    // Copied by libsoup, because `page` is gone once the handler returns, before the answer is
    // written out.
    soup_server_message_set_response(msg, "text/html; charset=utf-8", SOUP_MEMORY_COPY, page.data(),
                                     page.size());
    // Comes last, with the answer already set: the callback may carry the flow on to close(), and
    // nothing after it uses `self`.
    if (self->owner) self->owner->take(std::move(*map));
  }
};

ReturnChannel::ReturnChannel() : impl_(std::make_unique<Impl>()) {
  impl_->owner = this;
  impl_->server = soup_server_new("server-header", "quillet", nullptr);
  // The null path registers the handler for all paths. It receives the Impl, which stays at one
  // heap address.
  soup_server_add_handler(impl_->server, nullptr, &Impl::handle, impl_.get(), nullptr);
  // Port 0 lets the system choose a free port, which is read back from the server's addresses
  // below.
  GSocketAddress* address = g_inet_socket_address_new_from_string("127.0.0.1", 0);
  GError* error = nullptr;
  const gboolean ok =
      soup_server_listen(impl_->server, address, SoupServerListenOptions(0), &error);
  g_object_unref(address);
  if (error) g_error_free(error);
  if (ok) {
    GSList* uris = soup_server_get_uris(impl_->server);
    for (GSList* u = uris; u; u = u->next) {
      if (port_ == 0) port_ = g_uri_get_port(static_cast<GUri*>(u->data));
    }
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  }
  if (!ok || port_ <= 0) {
    // The destructor does not run for a constructor that throws, so the server is released here.
    close();
    throw accountOffline();
  }
}

ReturnChannel::~ReturnChannel() {
  close();
}

// Names only the port, as in "loopback:49152".
std::string ReturnChannel::returnTo() const {
  return "loopback:" + std::to_string(port_);
}

// A return that has already arrived is delivered inside this call; otherwise the new callback
// replaces any earlier one.
void ReturnChannel::onReturn(std::function<void(ReturnMap)> callback) {
  if (result_) {
    callback(*result_);
    return;
  }
  onReturn_ = std::move(callback);
}

// Only the first return counts, so reloading the page changes nothing. The result is stored for a
// later onReturn(), and the callback is taken out before it runs, so it cannot run twice.
void ReturnChannel::take(ReturnMap map) {
  if (result_) return;
  result_ = map;
  if (auto callback = std::exchange(onReturn_, nullptr)) callback(std::move(map));
}

// May be called repeatedly, as the flows and the destructor both do. The callback and the owner
// are cleared before the server is disconnected, so no return is delivered during the shutdown.
void ReturnChannel::close() {
  onReturn_ = nullptr;
  if (!impl_->server) return;
  impl_->owner = nullptr;
  soup_server_disconnect(impl_->server);
  g_object_unref(std::exchange(impl_->server, nullptr));
}

// ---------------------------------------------------------------------------------------
// The browser

Task<void> openSystemBrowser(std::string address) {
  // In a sign-in the address comes from the server's answer, so it must pass the same rule as the
  // client's own requests before the desktop gets it.
  if (!accountAddressAllowed(address)) throw noBrowser();
  Later<bool> opened;
  // The C callback takes only a pointer, so it gets a heap copy of `opened`, which its unique_ptr
  // frees.
  auto* held = new Later<bool>(opened);
  g_app_info_launch_default_for_uri_async(
      address.c_str(), nullptr, nullptr,
      [](GObject*, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Later<bool>> later(static_cast<Later<bool>*>(data));
        GError* error = nullptr;
        const gboolean ok = g_app_info_launch_default_for_uri_finish(result, &error);
        if (error) g_error_free(error);
        // Failure travels as false and is thrown after the await, since an exception must not pass
        // through GLib's C code.
        later->give(ok != FALSE);
      },
      held);
  const bool ok = co_await opened;
  if (!ok) throw noBrowser();
}

// ---------------------------------------------------------------------------------------
// The sign-in

Task<std::optional<SignInResult>> browserSignIn(AccountsApi api, std::string provider,
                                                CancelSignal cancelled,
                                                std::optional<std::string> linkToken, bool reauth,
                                                bool registerNew, BrowserSignInOptions options) {
  fillDefaults(options);
  const VerifierPair pair = newVerifier();
  // Opened before the first request, because its port is part of that request's body.
  auto channel = std::make_shared<ReturnChannel>();
  std::function<void()> stopTimer;
  std::optional<SignInResult> answer;
  std::exception_ptr failure;
  try {
    Json body = Json::object();
    body["provider"] = provider;
    body["challenge"] = pair.challenge;
    body["platform"] = platformName();
    body["return"] = channel->returnTo();
    // `reauth` takes precedence: with it, neither "link" nor "register" is sent. The link token
    // itself goes along as the bearer token in either case.
    if (linkToken && !reauth) body["link"] = true;
    if (reauth) body["reauth"] = true;
    if (registerNew && !reauth) body["register"] = true;
    Task<Json> starting = api.call("POST", "/auth/start", body, linkToken);
    const Json started = co_await starting;
    const auto id = started.find("id");
    const auto url = started.find("url");
    if (id == started.end() || !id->is_string() || url == started.end() || !url->is_string()) {
      throw AccountError(0, "bad_answer", L10n::current().accountErrorSignInFailed());
    }
    const std::string signInId = id->get<std::string>();
    Task<void> opening = options.openBrowser(url->get<std::string>());
    co_await opening;

    // The time limit starts only now, with the browser launched, so the server's answer and the
    // launch do not use it up.
    Later<std::optional<ReturnMap>> outcome = firstOf(*channel, cancelled, options, stopTimer);
    const std::optional<ReturnMap> returned = co_await outcome;
    if (returned) {
      const ReturnMap& map = *returned;
      // The return must belong to this sign-in; one left over from an earlier attempt ends it as
      // "expired".
      if (map.at("r") != signInId) {
        throw AccountError(400, "expired", L10n::current().accountErrorSignInMismatch());
      }
      const auto error = map.find("error");
      // No return at all, or the error "cancelled", leaves `answer` empty: giving up is a result
      // here, not a failure. A return with neither error nor code still goes to the server, with
      // an empty code.
      if (error == map.end()) {
        const auto found = map.find("code");
        std::string code = found == map.end() ? std::string() : found->second;
        // Made apart from the await (see async.hpp on g++ 12 and temporaries).
        Task<SignInResult> finishing =
            finishBrowserSignIn(api, std::move(code), signInId, linkToken, pair.verifier);
        answer = co_await finishing;
      } else if (error->second != "cancelled") {
        // The code comes from the browser's address: bounded before it is kept.
        throw AccountError(400, error->second.substr(0, 64),
                           L10n::current().accountErrorSignInFailed());
      }
    }
  } catch (...) {
    failure = std::current_exception();
  }
  // Empty if the flow failed before firstOf() set it, hence the test.
  if (stopTimer) stopTimer();
  channel->close();
  if (failure) std::rethrow_exception(failure);
  co_return answer;
}

Task<SignInResult> finishBrowserSignIn(AccountsApi api, std::string code, std::string id,
                                       std::optional<std::string> linkToken, std::string verifier) {
  // The verifier leaves the process here for the first time, so the server can compare it with the
  // challenge from "/auth/start".
  Json body = Json::object();
  body["id"] = std::move(id);
  body["code"] = std::move(code);
  body["verifier"] = std::move(verifier);
  Task<Json> finishing = api.call("POST", "/auth/finish", body, std::move(linkToken));
  const Json answer = co_await finishing;
  co_return SignInResult::fromAnswer(answer);
}

Task<std::optional<std::vector<std::pair<std::string, std::string>>>> turnstileViaBrowser(
    std::string id, HumanCheck check, CancelSignal cancelled, BrowserSignInOptions options) {
  fillDefaults(options);
  const VerifierPair pair = newVerifier();
  auto channel = std::make_shared<ReturnChannel>();
  std::function<void()> stopTimer;
  std::optional<std::vector<std::pair<std::string, std::string>>> answer;
  std::exception_ptr failure;
  try {
    // Any query or fragment is cut off so that "?r=" below starts the only query: "/check?x=1#top"
    // becomes "/check". With neither present, the whole text stays.
    std::string address = check.page.substr(0, check.page.find_first_of("?#"));
    auto escaped = [](const std::string& text) {
      // Escapes reserved characters and non-ASCII bytes, so "loopback:49152" becomes
      // "loopback%3A49152".
      char* out = g_uri_escape_string(text.c_str(), nullptr, FALSE);
      std::string result = out ? out : "";
      g_free(out);
      return result;
    };
    address += "?r=" + escaped(id) + "&c=" + escaped(pair.challenge) +
               "&return=" + escaped(channel->returnTo());
    Task<void> opening = options.openBrowser(address);
    co_await opening;
    Later<std::optional<ReturnMap>> outcome = firstOf(*channel, cancelled, options, stopTimer);
    const std::optional<ReturnMap> returned = co_await outcome;
    // Unlike browserSignIn(), a foreign id or a reported error throws nothing here; it gives none,
    // just as cancel and the time limit do.
    if (returned && returned->at("r") == id && returned->contains("code")) {
      // The verifier is handed back beside the code, because the caller, not this function, sends
      // both to the server.
      answer = std::vector<std::pair<std::string, std::string>>{
          {"human_code", returned->at("code")}, {"human_verifier", pair.verifier}};
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (stopTimer) stopTimer();
  channel->close();
  if (failure) std::rethrow_exception(failure);
  co_return answer;
}

}  // namespace quillet
