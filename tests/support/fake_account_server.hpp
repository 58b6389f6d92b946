#pragma once

// A fake account server on 127.0.0.1 (libsoup) for the tests of the account client and the
// sync engine: it keeps records with versions, answers pulls in small pages, writes pushed
// records only when their base matches (compare-and-swap) and answers the rest as
// conflicts, knows the valid session tokens, and can refuse, stall or cut any request.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillet::testing_support {

class FakeAccountServer {
 public:
  FakeAccountServer();
  ~FakeAccountServer();
  FakeAccountServer(const FakeAccountServer&) = delete;
  FakeAccountServer& operator=(const FakeAccountServer&) = delete;

  // "http://127.0.0.1:<port>".
  std::string origin() const;

  // A session token the server accepts.
  void allow(const std::string& token);
  bool knows(const std::string& token) const;

  struct Record {
    std::int64_t version = 0;
    std::string blob;
  };
  const std::map<std::string, Record>& records() const;
  // Stores a record as a device would have written it (a new version).
  void put(const std::string& name, const std::string& blob);
  // Records per pull page.
  void setPageSize(std::size_t size);

  // What the next requests whose path starts with `prefix` meet, once each, in order.
  // `reauth`: 403 with the code "reauth_needed".
  enum class Fault {
    none,
    status500,
    busy409,
    drop,
    stall,
    endlessNext,
    conflictAll,
    notJson,
    reauth,
    // A body that never ends: a space every few milliseconds.
    trickle
  };
  void inject(const std::string& prefix, Fault fault, int times = 1);
  // Every request that reaches `prefix` meets `fault` until cleared.
  void always(const std::string& prefix, Fault fault);
  void clearFaults();

  // Browser sign-in: POST /auth/start answers an id and the address of a provider page
  // (GET /auth/page?id=…) that redirects to the loopback return with a code, or with
  // `error` when one is set; POST /auth/finish checks the code and the PKCE verifier and
  // answers a new token that the server then accepts.
  void setAuthError(std::optional<std::string> error);
  // Store sign-in: POST /auth/steam/ticket with this ticket (hexadecimal) answers a new
  // token; any other ticket is refused with "bad_ticket".
  void setStoreTicket(std::string hex);
  // GET /auth/providers answers these (and whether a store ticket is set); without them it
  // is not found.
  void setProviders(std::optional<std::vector<std::string>> providers);
  // The proof of work a new recovery-key sync must show, and whether it must pass the
  // human check (a page at /human that passes everyone and returns to the device).
  void setKeyWork(std::int64_t difficulty, bool humanCheck);
  // Each sign-in way (a provider, the store ticket, a recovery key's public key) reaches
  // the one sync it made or was added to; GET /account describes the session's sync.
  // The tokens handed out by /auth/finish and /auth/steam/ticket, in order.
  const std::vector<std::string>& issuedTokens() const;

  // The answer of `path` (no query) as given, instead of the server's own.
  void answer(const std::string& path, int status, std::string body);

  struct Received;
  // Called as each request arrives, before it is answered.
  void onRequest(std::function<void(const Received&)> hook);

  struct Received {
    std::string method;
    std::string path;  // with the query
    std::optional<std::string> authorization;
    std::optional<std::string> contentType;
    std::string body;
  };
  const std::vector<Received>& received() const;
  // How many requests of `method` reached a path starting with `prefix`.
  int count(const std::string& method, const std::string& prefix) const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace quillet::testing_support
