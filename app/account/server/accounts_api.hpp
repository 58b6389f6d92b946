#pragma once

// The client of the account server: the one place where its requests are built, sent and
// answered, the failure type of the accounts subsystem (`AccountError`) with the texts of
// the server's error codes, and the server's address. Requests go only over https (plain
// http only to this machine's loopback), follow no redirects, and their answers are capped
// in time and size.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/async.hpp"
#include "platform/json.hpp"

namespace quillet {

// Every failure of the account client and of the sign-in flows; `message` is translated
// and ready to show. The text form (what()) holds only the status and the code.
class AccountError : public std::runtime_error {
 public:
  AccountError(int status, std::string code, std::string message);
  int status;
  std::string code;
  std::string message;
  // The server no longer knows this device's sign-in.
  bool signedOut() const { return status == 401; }
};

// What a sign-in hands over.
struct SignInResult {
  bool created = false;
  bool enc = false;
  std::string token;
  // From the server's answer: the flags only when exactly true; the token, or "".
  static SignInResult fromAnswer(const Json& answer);
};

// The human check a new recovery-key sync needs: the page to open and its site key.
struct HumanCheck {
  std::string page;
  std::string siteKey;
};

// What the first half of making a recovery-key sync hands to the second.
struct KeyCreation {
  std::string id;
  std::string challenge;
  std::string publicKey;
  std::string powNonce;  // decimal; "0" when no work was asked
  std::optional<HumanCheck> humanCheck;
};

class RecoveryKey;

// The relay server's address as the account server's base: "ws" becomes "http" and every
// trailing "/" goes.
std::string accountsBase();
std::string accountsBaseOf(std::string_view relay);
// Whether the account subsystem may send to or open `address`: https anywhere, plain http
// only to this machine's loopback.
bool accountAddressAllowed(const std::string& address);
// "steam" in the store-client build, else "linux".
std::string platformName();
// The translated text of a failed answer (see the server codes in accounts_api.cpp).
std::string accountServerMessage(int status, std::string_view code,
                                 const std::optional<std::string>& message);
// The device-side failure "offline".
AccountError accountOffline();

class AccountsApi {
 public:
  struct Options {
    // The server's base address; empty: accountsBase() when a request is made.
    std::string base;
    // The answer's status and headers must arrive within this time (connection included).
    std::chrono::milliseconds head{20000};
    // The longest pause while the body arrives, and the whole answer's limit.
    std::chrono::milliseconds idle{20000};
    std::chrono::milliseconds total{120000};
    // Larger answers are refused.
    std::size_t maxBytes = 32u << 20;
  };

  AccountsApi();
  explicit AccountsApi(Options options);

  // One request: "GET" or "POST", a path beginning with "/", an optional JSON object as
  // body and an optional bearer token. The answer's object (an empty one for a body that is
  // no JSON object); throws AccountError.
  Task<Json> call(std::string method, std::string path, std::optional<Json> body = std::nullopt,
                  std::optional<std::string> token = std::nullopt) const;

  // The offered sign-in providers and whether the store ticket is offered.
  Task<std::pair<std::vector<std::string>, bool>> providers() const;
  Task<Json> account(std::string token) const;
  Task<void> signOut(std::string token) const;
  Task<void> signOutEverywhere(std::string token) const;
  Task<void> deleteAccount(std::string token) const;
  Task<void> removeMethod(std::string token, std::string id) const;
  Task<void> removeSession(std::string token, std::string id) const;
  Task<Json> exportData(std::string token) const;
  // GET /sync?since=…[&after=…].
  Task<Json> pull(std::string token, std::int64_t since, std::optional<std::string> after) const;
  // POST /sync with {"records": [{"name", "base", "blob"}, …]}.
  Task<Json> push(std::string token, Json records) const;

  // Recovery-key sign-in: a server challenge answered with the key's signature. With
  // `linkToken` the key joins the current sync (or confirms it is the user, with `reauth`).
  Task<SignInResult> signInWithKey(RecoveryKey key,
                                   std::optional<std::string> linkToken = std::nullopt,
                                   bool reauth = false) const;
  // The first half of a new recovery-key sync: the challenge and the proof of work.
  // Throws AccountError "cancelled" when `shouldStop` ended the work, "unavailable" for a
  // difficulty this device will not try.
  Task<KeyCreation> prepareKeyCreation(RecoveryKey key, std::function<bool()> shouldStop,
                                       std::function<void(double)> onProgress) const;
  // The second half, once the user has kept the key. `passHuman` runs the human check and
  // gives the members to add, or none.
  using PassHuman =
      std::function<Task<std::optional<std::vector<std::pair<std::string, std::string>>>>(
          std::string id, HumanCheck check)>;
  Task<SignInResult> finishKeyCreation(RecoveryKey key, KeyCreation creation,
                                       PassHuman passHuman) const;
  // The base address requests go to.
  std::string base() const;

  const Options& options() const { return options_; }

  // The answer of `status` with the body `text`: its JSON object (an empty one for a body
  // that is none) for a 2xx status; else throws the AccountError it stands for.
  static Json answerOf(int status, std::string_view text);
  // The providers answer read: the offered names (texts only, at most 32) and the ticket flag.
  static std::pair<std::vector<std::string>, bool> providersOf(const Json& answer);

  // The path of a pull.
  static std::string pullPath(std::int64_t since, const std::optional<std::string>& after);

 private:
  Options options_;
};

}  // namespace quillet
