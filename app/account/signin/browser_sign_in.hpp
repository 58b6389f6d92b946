#pragma once

// Signing in through the user's web browser: the program asks the account server to start
// a sign-in, opens the address it returns in the system browser, and waits for the browser
// to come back to a small HTTP server on 127.0.0.1 that lives only for that sign-in. The
// return carries a one-time code, exchanged with a verifier only this program knows (PKCE,
// S256) for a session token. The same return channel serves the human check of a new
// recovery-key sync.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "account/server/accounts_api.hpp"
#include "platform/async.hpp"
#include "platform/one_shot_timer.hpp"

namespace quillet {

// The PKCE pair: a random verifier and its S256 challenge, both base64url without "=".
struct VerifierPair {
  std::string challenge;
  std::string verifier;
};
VerifierPair newVerifier();
// The challenge of a verifier.
std::string verifierChallenge(std::string_view verifier);

// What the browser's return carries: "r" (always: 32 lower-case hex digits), and "code"
// and "error" when present.
using ReturnMap = std::map<std::string, std::string>;
// The return map of an address (absolute, or a path with its query) whose path holds
// "/auth/done" and whose "r" is well formed; none otherwise.
std::optional<ReturnMap> authReturnIn(std::string_view address);
// "&", "<" and ">" as HTML entities.
std::string htmlEscaped(std::string_view text);
// The page the loopback server answers a valid return with, in the current language.
std::string returnPage(const ReturnMap& map);

// A one-shot event (the browser dialog's Cancel). Copies share the event.
class CancelSignal {
 public:
  CancelSignal();
  // Fires the event; only the first call counts.
  void fire();
  bool fired() const;
  // Runs `callback` when the event fires (at once when it has fired already).
  void onFire(std::function<void()> callback);

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// The loopback server of one sign-in or human check. Only the first valid return sets the
// result; later ones get their page and change nothing; every other request gets 404.
class ReturnChannel {
 public:
  // Listens on 127.0.0.1 on a port the system picks; throws AccountError "offline" when it
  // cannot.
  ReturnChannel();
  ~ReturnChannel();
  ReturnChannel(const ReturnChannel&) = delete;
  ReturnChannel& operator=(const ReturnChannel&) = delete;

  int port() const { return port_; }
  // "loopback:" and the port.
  std::string returnTo() const;
  // Runs `callback` with the first valid return (at once when it came already).
  void onReturn(std::function<void(ReturnMap)> callback);
  const std::optional<ReturnMap>& result() const { return result_; }
  // Stops listening and drops open connections; harmless twice.
  void close();

 private:
  struct Impl;
  void take(ReturnMap map);
  std::unique_ptr<Impl> impl_;
  int port_ = 0;
  std::optional<ReturnMap> result_;
  std::function<void(ReturnMap)> onReturn_;
};

// Opens `address` in the system's web browser through GIO. Only https addresses (plain
// http only to this machine) are opened; throws AccountError "no_browser" when the system
// cannot open it.
Task<void> openSystemBrowser(std::string address);

// What a browser sign-in runs on; tests replace the browser and the wait.
struct BrowserSignInOptions {
  std::function<Task<void>(std::string address)> openBrowser;  // default: openSystemBrowser
  std::chrono::milliseconds wait{600000};
  OneShotTimer timer;  // default: startOneShotTimer
};

// A sign-in in the browser with `provider` ("google", "microsoft", "apple", "steam",
// "passkey"). `linkToken`: the current session's token when a way is added or the user
// confirms it is them (`reauth`); `registerNew` asks for a new way (never with `reauth`).
// None when the user cancelled, the server reported the sign-in cancelled, or nothing came
// back in time.
Task<std::optional<SignInResult>> browserSignIn(AccountsApi api, std::string provider,
                                                CancelSignal cancelled,
                                                std::optional<std::string> linkToken, bool reauth,
                                                bool registerNew,
                                                BrowserSignInOptions options = {});
// Exchanges the return's code and the verifier for the sign-in (POST /auth/finish).
Task<SignInResult> finishBrowserSignIn(AccountsApi api, std::string code, std::string id,
                                       std::optional<std::string> linkToken, std::string verifier);

// The human check of a new recovery-key sync in the browser: opens the check's page with
// "r" (the challenge id), "c" (a fresh challenge) and "return" in place of its query, and
// waits like a sign-in. The members to add to the key finish ("human_code",
// "human_verifier"), or none when no fitting return came.
Task<std::optional<std::vector<std::pair<std::string, std::string>>>> turnstileViaBrowser(
    std::string id, HumanCheck check, CancelSignal cancelled, BrowserSignInOptions options = {});

}  // namespace quillet
