/*
 * Plays the account service over HTTP on the loopback address, with its whole state in memory. A
 * request is recorded, shown to the hook, and then meets an injected fault, a canned answer or its
 * real route, in that order. The sign-in routes come before the bearer check and end in signIn,
 * which issues the tokens that the sync and account routes ask for. Records are versioned: push
 * writes against a base version and pull pages through them in version order. Tests steer all this
 * through the public methods, which change the same state the handler reads.
 */
#include "support/fake_account_server.hpp"

#include <libsoup/soup.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <stdexcept>

#include "account/keys/key_sign_in.hpp"
#include "platform/crypto.hpp"
#include "platform/crypto_keys.hpp"
#include "platform/json.hpp"
#include "support/http_server.hpp"

namespace quillet::testing_support {

// Holds the server's state and its request handling. libsoup gets a plain pointer to it, so it has
// to stay at one address for as long as the server can call back.
struct FakeAccountServer::Impl {
  SoupServer* server = nullptr;
  int port = 0;
  // One store for all tokens: records are not kept apart by account.
  std::map<std::string, Record> records;
  // The last version given out. It starts at 0, which push also takes as the version of a record
  // that does not exist.
  std::int64_t version = 0;
  // Four records already need two pages.
  std::size_t pageSize = 3;
  // The bearer tokens accepted now. Signing out removes them here, while `issued` keeps its
  // copies.
  std::vector<std::string> tokens;
  // Faults used up one per request, as a queue for each path prefix, in the order the prefixes
  // were first injected.
  std::vector<std::pair<std::string, std::deque<Fault>>> faults;
  // Faults that stay until cleared, looked at when no queued fault matches.
  std::map<std::string, Fault> lasting;
  // Fixed answers by exact path, without the query: status and body.
  std::map<std::string, std::pair<int, std::string>> canned;
  std::vector<Received> received;
  // Requests left without an answer; each entry owns a reference that the destructor releases.
  std::vector<SoupServerMessage*> stalled;
  // A browser sign-in between /auth/start and /auth/finish, kept under the id that travels through
  // the page.
  struct PendingSignIn {
    // The base64url SHA-256 of a verifier that the device reveals at the finish.
    std::string challenge;
    std::string returnTo;
    std::string code;
    bool finished = false;
    std::string provider;
    bool link = false;
    bool reauth = false;
  };
  std::map<std::string, PendingSignIn> signIns;
  // When set, the page sends the browser back with this error in place of a code.
  std::optional<std::string> authError;
  std::vector<std::string> issued;

  // Opens a sign-in: stores what the device sent with a new code and answers with the page's
  // address. The code is not in this answer; it travels through the redirect of authPage.
  void authStart(SoupServerMessage* msg, const std::string& body) {
    const Json request = Json::parse(body, nullptr, false);
    if (!request.is_object() || !request.value("challenge", Json()).is_string() ||
        !request.value("return", Json()).is_string()) {
      reply(msg, 400, {{"error", "bad_request"}});
      return;
    }
    const std::string id = crypto::toHex(crypto::randomBytes(16));
    // The values are matched by position, so they must follow the order of the fields in
    // PendingSignIn.
    signIns[id] = PendingSignIn{request["challenge"].get<std::string>(),
                                request["return"].get<std::string>(),
                                crypto::toHex(crypto::randomBytes(8)),
                                false,
                                request.value("provider", Json()).is_string()
                                    ? request["provider"].get<std::string>()
                                    : std::string(),
                                request.value("link", Json()) == Json(true),
                                request.value("reauth", Json()) == Json(true)};
    reply(
        msg, 200,
        {{"id", id}, {"url", "http://127.0.0.1:" + std::to_string(port) + "/auth/page?id=" + id}});
  }

  // Stands in for the provider's page: it asks nothing and redirects straight to the device's
  // loopback listener.
  void authPage(SoupServerMessage* msg, GHashTable* query) {
    const char* id = query ? static_cast<const char*>(g_hash_table_lookup(query, "id")) : nullptr;
    const auto it = id ? signIns.find(id) : signIns.end();
    if (it == signIns.end() || !it->second.returnTo.starts_with("loopback:")) {
      reply(msg, 404, {{"error", "not_found"}});
      return;
    }
    std::string target =
        "http://127.0.0.1:" + it->second.returnTo.substr(9) + "/done?r=" + it->first;
    target += authError ? "&error=" + *authError : "&code=" + it->second.code;
    soup_server_message_set_status(msg, 302, nullptr);
    soup_message_headers_replace(soup_server_message_get_response_headers(msg), "Location",
                                 target.c_str());
  }

  // Completes a sign-in when the code matches and the verifier hashes to the stored challenge. An
  // unknown id, a spent one and a wrong proof all get the same "expired".
  void authFinish(SoupServerMessage* msg, const std::string& body,
                  const std::optional<std::string>& bearer) {
    const Json request = Json::parse(body, nullptr, false);
    const auto it = request.is_object() ? signIns.find(request.value("id", "")) : signIns.end();
    if (it == signIns.end() || it->second.finished ||
        request.value("code", "") != it->second.code ||
        crypto::toBase64Url(crypto::sha256(request.value("verifier", std::string()))) !=
            it->second.challenge) {
      reply(msg, 400, {{"error", "expired"}});
      return;
    }
    // Set before signIn runs, so the id is spent even if signIn then refuses. A wrong code or
    // verifier returns earlier and leaves the sign-in open.
    it->second.finished = true;
    const PendingSignIn& pending = it->second;
    // The identity is just the provider's name, so two sign-ins with one provider reach the same
    // sync. The bearer is passed on for a link or reauth alone; otherwise a token sent along would
    // turn a plain sign-in into a link.
    signIn(msg, pending.provider, "provider:" + pending.provider, "linux",
           pending.link || pending.reauth ? bearer : std::nullopt, pending.reauth, false);
  }

  // Without a value, storeSignIn refuses whatever ticket it is given.
  std::optional<std::string> storeTicket;
  // Called after the request is recorded and before it is answered.
  std::function<void(const Received&)> requestHook;

  void storeSignIn(SoupServerMessage* msg, const std::string& body,
                   const std::optional<std::string>& bearer) {
    const Json request = Json::parse(body, nullptr, false);
    if (!request.is_object() || !request.value("platform", Json()).is_string()) {
      reply(msg, 400, {{"error", "bad_request"}});
      return;
    }
    // Comparing JSON values makes a missing or non-string ticket simply unequal, with no
    // exception.
    if (!storeTicket || request.value("ticket", Json()) != Json(*storeTicket)) {
      reply(msg, 400, {{"error", "bad_ticket"}});
      return;
    }
    const bool link = request.value("link", Json()) == Json(true);
    const bool reauth = request.value("reauth", Json()) == Json(true);
    signIn(msg, "steam", "steam:" + *storeTicket, request["platform"].get<std::string>(),
           link || reauth ? bearer : std::nullopt, reauth, false);
  }

  // Syncs and their ways in: each identity (a provider, a store ticket, a key's public
  // key) reaches the one sync it was first used for or was added to.
  struct Method {
    std::string id;
    std::string kind;
    // Prefixed by its source ("provider:", "steam:" or "key:"), so that equal names from different
    // sources stay apart.
    std::string identity;
    std::int64_t addedDay = 0;
  };
  struct Account {
    // Set when the sync was created with a recovery key; signIn then refuses to add another key.
    bool enc = false;
    std::vector<Method> methods;
  };
  std::map<int, Account> accounts;
  int nextAccount = 1;
  int nextMethod = 1;
  struct Session {
    int account = 0;
    std::string platform;
    std::int64_t lastUsedDay = 0;
  };
  // Sessions by token. A token from allow() has no entry here, though it is in `tokens`.
  std::map<std::string, Session> sessions;

  static std::int64_t today() {
    using namespace std::chrono;
    // Whole days since the Unix epoch, in UTC; the cast drops the part of the day.
    return duration_cast<days>(system_clock::now().time_since_epoch()).count();
  }

  // Finds the account an identity reaches. At most one can match, because signIn adds an identity
  // just when this search found none.
  std::optional<int> accountOf(const std::string& identity) const {
    for (const auto& [id, account] : accounts) {
      for (const Method& method : account.methods) {
        if (method.identity == identity) return id;
      }
    }
    return std::nullopt;
  }

  void addMethod(Account& account, const std::string& kind, const std::string& identity) {
    // Ids come from a counter that never goes back, so a removed method's id is not used again.
    // The date of three days ago differs from the last_used_day of a session made today.
    account.methods.push_back(
        Method{"m" + std::to_string(nextMethod++), kind, identity, today() - 3});
  }

  // A sign-in with `identity`: a fresh session (a new sync when the identity reaches none
  // and `mayCreate`), a further way into the sync of the session `link` (reauth false), or
  // a confirmation that the session's user holds the identity (reauth true).
  void signIn(SoupServerMessage* msg, const std::string& kind, const std::string& identity,
              const std::string& platform, const std::optional<std::string>& link, bool reauth,
              bool keyCreation) {
    // Looked up before anything changes, since the branches below depend on whether the identity
    // is new, this sync's own or another's.
    const std::optional<int> found = accountOf(identity);
    // Tokens let in with allow() have no sync behind them: their sign-ins start sessions.
    if (link && !sessions.contains(*link) &&
        std::find(tokens.begin(), tokens.end(), *link) == tokens.end()) {
      reply(msg, 401, {{"error", "signed_out"}});
      return;
    }
    if (link && sessions.contains(*link)) {
      const auto session = sessions.find(*link);
      Account& account = accounts[session->second.account];
      if (reauth) {
        // An identity that reaches no sync is an empty optional, which also differs from the
        // account number and is refused.
        if (found != session->second.account) {
          reply(msg, 403, {{"error", "not_yours"}});
          return;
        }
      } else if (found && *found != session->second.account) {
        reply(msg, 409, {{"error", "taken"}});
        return;
      } else if (!found) {
        // A sync takes one recovery key at most, and none by linking if it was created with one.
        const bool hasKey = std::any_of(account.methods.begin(), account.methods.end(),
                                        [](const Method& m) { return m.kind == "key"; });
        if (kind == "key" && (hasKey || account.enc)) {
          reply(msg, 409, {{"error", "key_exists"}});
          return;
        }
        addMethod(account, kind, identity);
      }
      // Linking and confirming keep the caller's token and start no session. An identity that
      // already belonged to this sync also ends here, with nothing changed.
      reply(msg, 200, {{"token", *link}, {"created", false}, {"enc", account.enc}});
      return;
    }
    int accountId = 0;
    bool created = false;
    if (found) {
      // A new sync cannot be made for a key that already reaches one.
      if (keyCreation) {
        reply(msg, 409, {{"error", "key_exists"}});
        return;
      }
      accountId = *found;
    } else {
      // A key sign-in without the create flag must not open a sync by itself, while a provider or
      // store ticket may.
      if (kind == "key" && !keyCreation) {
        reply(msg, 404, {{"error", "unknown"}});
        return;
      }
      accountId = nextAccount++;
      accounts[accountId].enc = keyCreation;
      addMethod(accounts[accountId], kind, identity);
      created = true;
    }
    // "tok-" and 16 hex digits; accountDetails and removeSession cut session ids out of this form.
    const std::string token = "tok-" + crypto::toHex(crypto::randomBytes(8));
    // The three places must agree: `tokens` lets requests in, `sessions` ties the token to its
    // sync, and `issued` is the record tests read.
    tokens.push_back(token);
    issued.push_back(token);
    sessions[token] = Session{accountId, platform, today()};
    reply(msg, 200, {{"token", token}, {"created", created}, {"enc", accounts[accountId].enc}});
  }

  // Recovery-key sign-in: challenges by id, with the work and the human check asked of a
  // new sync.
  struct KeyChallenge {
    std::string challenge;
    bool create = false;
    // Fixed when the challenge is handed out, so a later setKeyWork does not change what this one
    // asks.
    std::int64_t pow = 0;
    bool used = false;
  };
  std::map<std::string, KeyChallenge> keyChallenges;
  std::int64_t keyPow = 8;
  bool humanCheck = false;
  // Human-check codes handed out by /human, by challenge id: the code and the PKCE
  // challenge the device sent.
  std::map<std::string, std::pair<std::string, std::string>> humanCodes;

  // Hands out a challenge to sign. A body that cannot be read counts as a request without create
  // and still gets one.
  void keyChallenge(SoupServerMessage* msg, const std::string& body) {
    const Json request = Json::parse(body, nullptr, false);
    const bool create = request.is_object() && request.value("create", Json()) == Json(true);
    const std::string id = crypto::toHex(crypto::randomBytes(16));
    const std::string challenge = crypto::toHex(crypto::randomBytes(16));
    // A plain sign-in asks no work, hence 0.
    keyChallenges[id] = KeyChallenge{challenge, create, create ? keyPow : 0};
    Json out = {{"id", id}, {"challenge", challenge}};
    if (create) {
      out["pow"] = keyPow;
      // The device learns of the human check here, but keyFinish reads the setting again when it
      // decides.
      if (humanCheck) {
        out["turnstile"] = {{"page", "http://127.0.0.1:" + std::to_string(port) + "/human"},
                            {"site_key", "test-site"}};
      }
    }
    reply(msg, 200, out);
  }

  // The human-check page: it passes everyone and returns to the device's loopback address.
  void humanPage(SoupServerMessage* msg, GHashTable* query) {
    // Gives a missing parameter as "", so the checks below need no null case.
    auto param = [&](const char* name) -> std::string {
      const char* value =
          query ? static_cast<const char*>(g_hash_table_lookup(query, name)) : nullptr;
      return value ? value : "";
    };
    // The id of the key challenge, which ties the code to one attempt at creating a sync.
    const std::string r = param("r");
    const std::string back = param("return");
    if (!keyChallenges.contains(r) || !back.starts_with("loopback:")) {
      reply(msg, 404, {{"error", "not_found"}});
      return;
    }
    const std::string code = crypto::toHex(crypto::randomBytes(8));
    // A second visit replaces the code, so the latest one counts. "c" is the hash that the
    // device's verifier must match in keyFinish.
    humanCodes[r] = {code, param("c")};
    const std::string target =
        "http://127.0.0.1:" + back.substr(9) + "/done?r=" + r + "&code=" + code;
    soup_server_message_set_status(msg, 302, nullptr);
    soup_message_headers_replace(soup_server_message_get_response_headers(msg), "Location",
                                 target.c_str());
  }

  // Decodes hex of either case, giving no value for an odd length or a foreign character. An empty
  // text gives an empty vector, so callers have to check the size.
  static std::optional<std::vector<std::uint8_t>> fromHex(const std::string& text) {
    if (text.size() % 2 != 0) return std::nullopt;
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i < text.size(); i += 2) {
      const int high = g_ascii_xdigit_value(text[i]);
      const int low = g_ascii_xdigit_value(text[i + 1]);
      if (high < 0 || low < 0) return std::nullopt;
      // "1f" gives 1 * 16 + 15 = 31.
      out.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
    return out;
  }

  // Checks the signature over the challenge first, then, for a new sync, the work and the human
  // check, and hands the key to signIn as an identity.
  void keyFinish(SoupServerMessage* msg, const std::string& body,
                 const std::optional<std::string>& bearer) {
    const Json request = Json::parse(body, nullptr, false);
    // A missing or non-string field reads as "", which then fails the check that uses it.
    auto text = [&](const char* name) {
      return request.is_object() && request.value(name, Json()).is_string()
                 ? request[name].get<std::string>()
                 : std::string();
    };
    const auto it = keyChallenges.find(text("id"));
    // A body that is no object has the id "" and stops here. The later calls of request.value rely
    // on this, because value() throws on anything but an object.
    if (it == keyChallenges.end() || it->second.used) {
      reply(msg, 400, {{"error", "expired"}});
      return;
    }
    // Spent before the signature is looked at, so a failed attempt needs a new challenge.
    it->second.used = true;
    const std::string publicKey = text("public_key");
    const auto keyBytes = fromHex(publicKey);
    const auto signature = fromHex(text("signature"));
    // The device must sign exactly these bytes: four parts joined by newlines, with none at the
    // end. The origin includes the port, so a signature made for another server does not fit.
    std::string message =
        "quillet key sign-in\n" + origin() + "\n" + it->second.challenge + "\n" + publicKey;
    const std::vector<std::uint8_t> signedBytes(message.begin(), message.end());
    // An Ed25519 public key has 32 bytes and a signature 64. The tests run left to right, so
    // neither value is read before it is known to exist.
    if (!keyBytes || keyBytes->size() != 32 || !signature || signature->size() != 64 ||
        !crypto::ed25519Verify(*keyBytes, signedBytes, *signature)) {
      reply(msg, 400, {{"error", "bad_signature"}});
      return;
    }
    const bool create = request.value("create", Json()) == Json(true);
    if (create) {
      // A challenge handed out for a plain sign-in carries no work, so it cannot be used to create
      // a sync.
      if (!it->second.create) {
        reply(msg, 400, {{"error", "bad_request"}});
        return;
      }
      const std::string work =
          "quillet-pow-v1.0\n" + it->second.challenge + "\n" + publicKey + "\n" + text("pow_nonce");
      // With a difficulty of 8 the first byte of the hash must be 0, which takes about 256 tries
      // on average.
      if (key_sign_in::leadingZeroBits(crypto::sha256(work)) < it->second.pow) {
        reply(msg, 400, {{"error", "pow_needed"}});
        return;
      }
      if (humanCheck) {
        // Found by challenge id, so a code earned for another challenge does not count; the
        // verifier shows that the device which opened the page is the one finishing.
        const auto human = humanCodes.find(it->first);
        if (human == humanCodes.end() || human->second.first != text("human_code") ||
            crypto::toBase64Url(crypto::sha256(text("human_verifier"))) != human->second.second) {
          reply(msg, 400, {{"error", "not_passed"}});
          return;
        }
      }
    }
    const bool link = request.value("link", Json()) == Json(true);
    const bool reauth = request.value("reauth", Json()) == Json(true);
    signIn(msg, "key", "key:" + publicKey, text("platform"), link || reauth ? bearer : std::nullopt,
           reauth, create);
  }

  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port); }

  // Without a value, /auth/providers falls through to the 404 for unknown sign-in routes.
  std::optional<std::vector<std::string>> providers;

  // GET /account: the sync of the session, its ways in and its sessions.
  bool accountDetails(SoupServerMessage* msg, const std::string& token) {
    const auto session = sessions.find(token);
    // A token from allow() has no sync to describe; false lets the route chain in `handle` go on
    // to its 404.
    if (session == sessions.end()) return false;
    const Account& account = accounts[session->second.account];
    Json methods = Json::array();
    for (const Method& m : account.methods) {
      methods.push_back({{"id", m.id}, {"kind", m.kind}, {"added_day", m.addedDay}});
    }
    Json list = Json::array();
    for (const auto& [other, s] : sessions) {
      if (s.account != session->second.account) continue;
      // The public id is made of the six characters after "tok-": "tok-a1b2c3d4e5f60718" is listed
      // as "s-a1b2c3". removeSession builds it the same way, so the two must change together.
      list.push_back({{"id", "s-" + other.substr(4, 6)},
                      {"platform", s.platform},
                      {"current", other == token},
                      {"last_used_day", s.lastUsedDay}});
    }
    reply(msg, 200,
          {{"account", {{"enc", account.enc}, {"kept_until_day", today() + 730}}},
           {"methods", methods},
           {"sessions", list}});
    return true;
  }

  // Both tables must lose the token: left in `tokens`, it would still pass the bearer check.
  void forgetSession(const std::string& token) {
    std::erase(tokens, token);
    sessions.erase(token);
  }

  // The timers of trickled answers.
  std::vector<guint> trickles;

  // Answers 200 and then sends one space every 5 ms without ever completing the body, so a client
  // sees steady traffic but no end.
  void trickle(SoupServerMessage* msg) {
    soup_server_message_set_status(msg, 200, nullptr);
    soup_message_headers_set_encoding(soup_server_message_get_response_headers(msg),
                                      SOUP_ENCODING_CHUNKED);
    struct Trickle {
      SoupServerMessage* msg;
      bool finished = false;
    };
    // The timer owns this state, and the state owns a reference to the message, so both outlast
    // this call.
    auto* state = new Trickle{static_cast<SoupServerMessage*>(g_object_ref(msg))};
    // The signal merely sets a flag; the timer sees it at its next tick and removes itself, which
    // frees the state in one place.
    g_signal_connect(msg, "finished", G_CALLBACK(+[](SoupServerMessage*, gpointer data) {
                       static_cast<Trickle*>(data)->finished = true;
                     }),
                     state);
    trickles.push_back(g_timeout_add_full(
        G_PRIORITY_DEFAULT, 5,
        [](gpointer data) -> gboolean {
          auto* t = static_cast<Trickle*>(data);
          if (t->finished) return G_SOURCE_REMOVE;
          // The space is a literal, so libsoup can use it without copying.
          soup_message_body_append(soup_server_message_get_response_body(t->msg),
                                   SOUP_MEMORY_STATIC, " ", 1);
          // libsoup waits once it has sent the chunks it has; without this call the new one would
          // stay unsent.
          soup_server_message_unpause(t->msg);
          return G_SOURCE_CONTINUE;
        },
        state,
        [](gpointer data) {
          auto* t = static_cast<Trickle*>(data);
          // Runs both when the timer ends itself and when the destructor destroys it. The handler
          // goes first, so that "finished" cannot write to the deleted state.
          g_signal_handlers_disconnect_by_data(t->msg, t);
          g_object_unref(t->msg);
          delete t;
        }));
  }

  // Picks the fault for a request and takes it off its queue, so it must be called once per
  // request.
  Fault faultFor(const std::string& path) {
    for (auto& [prefix, queue] : faults) {
      if (path.starts_with(prefix) && !queue.empty()) {
        const Fault fault = queue.front();
        queue.pop_front();
        return fault;
      }
    }
    // The map is in alphabetical order, so of two matching prefixes the shorter wins: "/account"
    // comes before "/account/export".
    for (const auto& [prefix, fault] : lasting) {
      if (path.starts_with(prefix)) return fault;
    }
    return Fault::none;
  }

  static void reply(SoupServerMessage* msg, int status, const Json& body) {
    const std::string text = body.dump();
    soup_server_message_set_status(msg, status, nullptr);
    // Copied, because `text` ends with this function while libsoup sends later.
    soup_server_message_set_response(msg, "application/json", SOUP_MEMORY_COPY, text.data(),
                                     text.size());
  }

  // Looks in `tokens` and not in `sessions`, so tokens let in with allow() pass as well.
  bool authorised(const Received& request) const {
    if (!request.authorization || !request.authorization->starts_with("Bearer ")) return false;
    const std::string token = request.authorization->substr(7);
    return std::find(tokens.begin(), tokens.end(), token) != tokens.end();
  }

  // Answers one page of the records after the cursor (since, after), with the next cursor if more
  // remain.
  void pull(SoupServerMessage* msg, GHashTable* query, bool endless) {
    std::int64_t since = 0;
    std::string after;
    if (query) {
      if (auto* s = static_cast<const char*>(g_hash_table_lookup(query, "since")))
        since = std::stoll(s);
      if (auto* a = static_cast<const char*>(g_hash_table_lookup(query, "after"))) after = a;
    }
    // Records written by one push share a version, so the name is needed to give them a fixed
    // order. A cursor of since=5 and after=b goes on with version 5, name c, before any record of
    // version 6.
    std::vector<std::pair<std::int64_t, std::string>> order;
    for (const auto& [name, record] : records) {
      if (std::pair(record.version, name) > std::pair(since, after))
        order.emplace_back(record.version, name);
    }
    std::sort(order.begin(), order.end());
    Json page = Json::array();
    for (std::size_t i = 0; i < order.size() && i < pageSize; ++i) {
      page.push_back({{"name", order[i].second},
                      {"version", order[i].first},
                      {"blob", records[order[i].second].blob}});
    }
    Json out = {{"records", page}};
    if (endless) {
      // Hands back the cursor it was given, so a client that follows it gets the same page again.
      out["next"] = {{"since", since}, {"after", after}};
    } else if (order.size() > pageSize) {
      // With four records and a page size of 3, the cursor names order[2], the last one sent; the
      // next pull finds the fourth alone and gives no cursor.
      out["next"] = {{"since", order[pageSize - 1].first}, {"after", order[pageSize - 1].second}};
    }
    reply(msg, 200, out);
  }

  // Writes the records whose base is still the current version and reports the others with what
  // the server holds. One push can do both.
  void push(SoupServerMessage* msg, const std::string& body, bool conflictAll) {
    const Json request = Json::parse(body, nullptr, false);
    if (!request.is_object() || !request.contains("records") || !request["records"].is_array()) {
      reply(msg, 400, {{"error", "bad_request"}});
      return;
    }
    // All records of one push get this number, which becomes the server's version below if at
    // least one was written.
    const std::int64_t next = version + 1;
    Json written = Json::array();
    Json conflicts = Json::array();
    for (const Json& item : request["records"]) {
      const std::string name = item.value("name", "");
      // A missing base reads as -1, which no version equals, so the item becomes a conflict. Base
      // 0 fits a name that is not stored yet.
      const std::int64_t base = item.value("base", std::int64_t{-1});
      const auto it = records.find(name);
      const std::int64_t current = it == records.end() ? 0 : it->second.version;
      if (base == current && !conflictAll) {
        records[name] = Record{next, item.value("blob", "")};
        written.push_back(name);
      } else {
        // A forced conflict on an unknown name needs something to report, so an empty record with
        // a version of its own is stored first.
        if (conflictAll && it == records.end()) records[name] = Record{++version, ""};
        const Record& now = records[name];
        conflicts.push_back({{"name", name}, {"version", now.version}, {"blob", now.blob}});
      }
    }
    // A push with nothing but conflicts leaves the number unused.
    if (!written.empty()) version = next;
    reply(msg, 200, {{"version", version}, {"written", written}, {"conflicts", conflicts}});
  }

  // Gives "" for an unreadable body or id, which matches nothing, since the ids here start with
  // "m" or "s-".
  static std::string idOf(const std::string& body) {
    const Json request = Json::parse(body, nullptr, false);
    return request.is_object() && request.value("id", Json()).is_string()
               ? request["id"].get<std::string>()
               : std::string();
  }

  void removeMethod(SoupServerMessage* msg, const std::string& token, const std::string& body) {
    const auto session = sessions.find(token);
    if (session == sessions.end()) {
      // Without a session there is no sync to change, and the request still succeeds.
      reply(msg, 200, Json::object());
      return;
    }
    std::vector<Method>& methods = accounts[session->second.account].methods;
    const std::string id = idOf(body);
    const auto method =
        std::find_if(methods.begin(), methods.end(), [&](const Method& m) { return m.id == id; });
    if (method == methods.end()) {
      reply(msg, 404, {{"error", "not_found"}});
    } else if (methods.size() == 1) {
      // The last way in stays, or nobody could reach the sync again.
      reply(msg, 400, {{"error", "last_method"}});
    } else {
      methods.erase(method);
      reply(msg, 200, Json::object());
    }
  }

  void removeSession(const std::string& token, const std::string& body) {
    const std::string id = idOf(body);
    for (auto it = sessions.begin(); it != sessions.end(); ++it) {
      // The caller's own session is passed over; /account/signout ends that one.
      if (it->first != token && "s-" + it->first.substr(4, 6) == id) {
        // The key is copied because forgetSession erases the entry that holds it. The iterator is
        // invalid afterwards, hence the return.
        forgetSession(std::string(it->first));
        return;
      }
    }
  }

  // Entry point for all paths. Its order matters: an answer given early hides the steps after it,
  // so a fault or canned answer also works on routes that need a token, without one.
  static void handle(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable* query,
                     gpointer data) {
    auto* self = static_cast<Impl*>(data);
    Received request;
    request.method = soup_server_message_get_method(msg);
    GUri* uri = soup_server_message_get_uri(msg);
    request.path = path;
    // The recorded path keeps the query, while faults, canned answers and routes go by the bare
    // path.
    if (const char* q = g_uri_get_query(uri)) request.path += std::string("?") + q;
    SoupMessageHeaders* in = soup_server_message_get_request_headers(msg);
    if (const char* auth = soup_message_headers_get_one(in, "Authorization")) {
      request.authorization = auth;
    }
    if (const char* type = soup_message_headers_get_one(in, "Content-Type")) {
      request.contentType = type;
    }
    if (SoupMessageBody* sent = soup_server_message_get_request_body(msg)) {
      GBytes* bytes = soup_message_body_flatten(sent);
      gsize size = 0;
      const auto* text = static_cast<const char*>(g_bytes_get_data(bytes, &size));
      if (size > 0) request.body.assign(text, size);
      g_bytes_unref(bytes);
    }
    self->received.push_back(request);
    if (self->requestHook) self->requestHook(self->received.back());
    const std::string route = path;

    // Asked once, since asking uses up a queued fault; the result is needed again further down for
    // pull and push.
    const Fault fault = self->faultFor(route);
    switch (fault) {
      case Fault::status500:
        reply(msg, 500, {{"error", "oops"}});
        return;
      case Fault::busy409:
        reply(msg, 409, {{"error", "busy"}});
        return;
      case Fault::reauth:
        reply(msg, 403, {{"error", "reauth_needed"}});
        return;
      case Fault::notJson:
        soup_server_message_set_status(msg, 200, nullptr);
        soup_server_message_set_response(msg, "text/plain", SOUP_MEMORY_COPY, "<html>", 6);
        return;
      case Fault::drop: {
        // Taking the connection away from libsoup and closing it leaves the client with no
        // response at all.
        GIOStream* stream = soup_server_message_steal_connection(msg);
        g_io_stream_close(stream, nullptr, nullptr);
        g_object_unref(stream);
        return;
      }
      case Fault::stall:
        // Paused and never resumed, so the client waits until it gives up or the server goes away.
        soup_server_message_pause(msg);
        self->stalled.push_back(static_cast<SoupServerMessage*>(g_object_ref(msg)));
        return;
      case Fault::trickle:
        self->trickle(msg);
        return;
      // endlessNext and conflictAll come through here, because they change how /sync answers and
      // do not replace the answer.
      default:
        break;
    }
    if (auto canned = self->canned.find(route); canned != self->canned.end()) {
      soup_server_message_set_status(msg, canned->second.first, nullptr);
      soup_server_message_set_response(msg, "application/json", SOUP_MEMORY_COPY,
                                       canned->second.second.data(), canned->second.second.size());
      return;
    }
    if (route == "/auth/start" && request.method == "POST") {
      self->authStart(msg, request.body);
      return;
    }
    if (route == "/auth/page" && request.method == "GET") {
      self->authPage(msg, query);
      return;
    }
    // Taken as sent and not checked here; signIn decides whether it is known, and just for a link
    // or reauth.
    std::optional<std::string> bearer;
    if (request.authorization && request.authorization->starts_with("Bearer ")) {
      bearer = request.authorization->substr(7);
    }
    if (route == "/auth/finish" && request.method == "POST") {
      self->authFinish(msg, request.body, bearer);
      return;
    }
    if (route == "/auth/steam/ticket" && request.method == "POST") {
      self->storeSignIn(msg, request.body, bearer);
      return;
    }
    if (route == "/auth/providers" && request.method == "GET" && self->providers) {
      reply(msg, 200, {{"providers", *self->providers}, {"steamTicket", bool(self->storeTicket)}});
      return;
    }
    if (route == "/auth/key/challenge" && request.method == "POST") {
      self->keyChallenge(msg, request.body);
      return;
    }
    if (route == "/auth/key/finish" && request.method == "POST") {
      self->keyFinish(msg, request.body, bearer);
      return;
    }
    if (route == "/human" && request.method == "GET") {
      self->humanPage(msg, query);
      return;
    }
    // Keeps unknown sign-in routes from reaching the bearer check, which would answer 401.
    if (route.starts_with("/auth/")) {
      reply(msg, 404, {{"error", "not_found"}});
      return;
    }
    if (!self->authorised(request)) {
      reply(msg, 401, {{"error", "signed_out"}});
      return;
    }
    // The check above has shown that the header is there and starts with "Bearer ", which is 7
    // characters long.
    const std::string token = request.authorization->substr(7);
    if (route == "/sync" && request.method == "GET") {
      self->pull(msg, query, fault == Fault::endlessNext);
    } else if (route == "/sync" && request.method == "POST") {
      self->push(msg, request.body, fault == Fault::conflictAll);
    } else if (route == "/account/export") {
      // The export gives the whole store in one answer, without pages.
      Json list = Json::array();
      for (const auto& [name, record] : self->records) {
        list.push_back({{"name", name}, {"version", record.version}, {"blob", record.blob}});
      }
      reply(msg, 200, {{"account", {{"enc", false}}}, {"records", list}});
    } else if (route == "/account" && request.method == "GET" && self->accountDetails(msg, token)) {
    } else if (route == "/account/signout") {
      self->forgetSession(token);
      reply(msg, 200, Json::object());
    } else if (route == "/account/methods/remove") {
      self->removeMethod(msg, token, request.body);
    } else if (route == "/account/sessions/remove") {
      self->removeSession(token, request.body);
      reply(msg, 200, Json::object());
    } else if (route == "/account/signout-all") {
      // Ends the sessions of all accounts and the tokens from allow(); records and accounts stay.
      self->tokens.clear();
      self->sessions.clear();
      reply(msg, 200, Json::object());
    } else if (route == "/account/delete") {
      // Empties the store shared by all accounts. `version` is kept, so records written later
      // still get higher numbers.
      self->records.clear();
      self->tokens.clear();
      // The account has to be found before the sessions are cleared, as the session is what names
      // it.
      if (const auto session = self->sessions.find(token); session != self->sessions.end()) {
        self->accounts.erase(session->second.account);
      }
      self->sessions.clear();
      reply(msg, 200, Json::object());
    } else {
      reply(msg, 404, {{"error", "not_found"}});
    }
  }
};

FakeAccountServer::FakeAccountServer() : impl_(std::make_unique<Impl>()) {
  impl_->server = soup_server_new("server-header", "quillet-test", nullptr);
  // The null path makes the handler serve all paths.
  soup_server_add_handler(impl_->server, nullptr, &Impl::handle, impl_.get(), nullptr);
  // The port is known once the server listens; origin() and the sign-in addresses are built from
  // it.
  impl_->port = listenOnLoopback(impl_->server);
}

// Stops the trickle timers and releases the held messages before the server goes, then lets the
// loop finish, all while Impl still exists.
FakeAccountServer::~FakeAccountServer() {
  for (guint id : impl_->trickles) {
    // A timer that has ended by itself is no longer found, and destroying by a looked-up source
    // avoids GLib's complaint about an unknown id.
    if (GSource* source = g_main_context_find_source_by_id(nullptr, id)) g_source_destroy(source);
  }
  for (SoupServerMessage* msg : impl_->stalled) g_object_unref(msg);
  soup_server_disconnect(impl_->server);
  g_object_unref(impl_->server);
  // Runs what is already waiting in the default context, so that those callbacks do not come after
  // Impl is gone.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

std::string FakeAccountServer::origin() const {
  return impl_->origin();
}
void FakeAccountServer::setProviders(std::optional<std::vector<std::string>> providers) {
  impl_->providers = std::move(providers);
}
void FakeAccountServer::setKeyWork(std::int64_t difficulty, bool humanCheck) {
  // Applies to challenges handed out from now on; the human check also applies to those already
  // out.
  impl_->keyPow = difficulty;
  impl_->humanCheck = humanCheck;
}
void FakeAccountServer::allow(const std::string& token) {
  // Gives the token no session, so /sync accepts it while GET /account answers 404.
  impl_->tokens.push_back(token);
}
bool FakeAccountServer::knows(const std::string& token) const {
  return std::find(impl_->tokens.begin(), impl_->tokens.end(), token) != impl_->tokens.end();
}
const std::map<std::string, FakeAccountServer::Record>& FakeAccountServer::records() const {
  return impl_->records;
}
void FakeAccountServer::put(const std::string& name, const std::string& blob) {
  // Overwrites without a base check and takes a version of its own, so the next pull sees it as a
  // new change.
  impl_->records[name] = Record{++impl_->version, blob};
}
void FakeAccountServer::setPageSize(std::size_t size) {
  // At least 1, because pull reads order[pageSize - 1].
  impl_->pageSize = std::max<std::size_t>(size, 1);
}
// Queues a fault for the next `times` requests under the prefix. Further calls with the same
// prefix join its queue, so different faults can follow one another.
void FakeAccountServer::inject(const std::string& prefix, Fault fault, int times) {
  auto it = std::find_if(impl_->faults.begin(), impl_->faults.end(),
                         [&](const auto& entry) { return entry.first == prefix; });
  if (it == impl_->faults.end()) {
    impl_->faults.emplace_back(prefix, std::deque<Fault>{});
    // Adding may have moved the vector's entries, so the iterator is taken anew.
    it = std::prev(impl_->faults.end());
  }
  for (int i = 0; i < times; ++i) it->second.push_back(fault);
}
void FakeAccountServer::always(const std::string& prefix, Fault fault) {
  // One lasting fault per prefix: a second call replaces the first.
  impl_->lasting[prefix] = fault;
}
void FakeAccountServer::clearFaults() {
  impl_->faults.clear();
  impl_->lasting.clear();
}
void FakeAccountServer::setAuthError(std::optional<std::string> error) {
  impl_->authError = std::move(error);
}
void FakeAccountServer::onRequest(std::function<void(const Received&)> hook) {
  impl_->requestHook = std::move(hook);
}
void FakeAccountServer::setStoreTicket(std::string hex) {
  impl_->storeTicket = std::move(hex);
}
const std::vector<std::string>& FakeAccountServer::issuedTokens() const {
  return impl_->issued;
}
void FakeAccountServer::answer(const std::string& path, int status, std::string body) {
  // `path` must be the whole path without a query, unlike the prefixes of inject and always.
  impl_->canned[path] = {status, std::move(body)};
}
const std::vector<FakeAccountServer::Received>& FakeAccountServer::received() const {
  return impl_->received;
}
// The prefix is compared with the recorded path, query included. Requests that met a fault or a
// canned answer count too, as recording comes first.
int FakeAccountServer::count(const std::string& method, const std::string& prefix) const {
  return static_cast<int>(std::count_if(
      impl_->received.begin(), impl_->received.end(),
      [&](const Received& r) { return r.method == method && r.path.starts_with(prefix); }));
}

}  // namespace quillet::testing_support
