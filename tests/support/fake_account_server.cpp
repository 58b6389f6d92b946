#include "support/fake_account_server.hpp"

#include <libsoup/soup.h>

#include <algorithm>
#include <deque>
#include <stdexcept>

#include "platform/crypto.hpp"
#include "platform/crypto_keys.hpp"
#include "platform/json.hpp"
#include "support/http_server.hpp"

namespace quillet::testing_support {

struct FakeAccountServer::Impl {
  SoupServer* server = nullptr;
  int port = 0;
  std::map<std::string, Record> records;
  std::int64_t version = 0;
  std::size_t pageSize = 3;
  std::vector<std::string> tokens;
  std::vector<std::pair<std::string, std::deque<Fault>>> faults;
  std::map<std::string, Fault> lasting;
  std::map<std::string, std::pair<int, std::string>> canned;
  std::vector<Received> received;
  std::vector<SoupServerMessage*> stalled;
  struct PendingSignIn {
    std::string challenge;
    std::string returnTo;
    std::string code;
    bool finished = false;
  };
  std::map<std::string, PendingSignIn> signIns;
  std::optional<std::string> authError;
  std::vector<std::string> issued;

  void authStart(SoupServerMessage* msg, const std::string& body) {
    const Json request = Json::parse(body, nullptr, false);
    if (!request.is_object() || !request.value("challenge", Json()).is_string() ||
        !request.value("return", Json()).is_string()) {
      reply(msg, 400, {{"error", "bad_request"}});
      return;
    }
    const std::string id = crypto::toHex(crypto::randomBytes(16));
    signIns[id] =
        PendingSignIn{request["challenge"].get<std::string>(), request["return"].get<std::string>(),
                      crypto::toHex(crypto::randomBytes(8))};
    reply(
        msg, 200,
        {{"id", id}, {"url", "http://127.0.0.1:" + std::to_string(port) + "/auth/page?id=" + id}});
  }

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

  void authFinish(SoupServerMessage* msg, const std::string& body) {
    const Json request = Json::parse(body, nullptr, false);
    const auto it = request.is_object() ? signIns.find(request.value("id", "")) : signIns.end();
    if (it == signIns.end() || it->second.finished ||
        request.value("code", "") != it->second.code ||
        crypto::toBase64Url(crypto::sha256(request.value("verifier", std::string()))) !=
            it->second.challenge) {
      reply(msg, 400, {{"error", "expired"}});
      return;
    }
    it->second.finished = true;
    issue(msg);
  }

  std::optional<std::string> storeTicket;
  std::function<void(const Received&)> requestHook;

  void storeSignIn(SoupServerMessage* msg, const std::string& body) {
    const Json request = Json::parse(body, nullptr, false);
    if (!request.is_object() || !request.value("platform", Json()).is_string()) {
      reply(msg, 400, {{"error", "bad_request"}});
      return;
    }
    if (!storeTicket || request.value("ticket", Json()) != Json(*storeTicket)) {
      reply(msg, 400, {{"error", "bad_ticket"}});
      return;
    }
    issue(msg);
  }

  void issue(SoupServerMessage* msg) {
    const std::string token = "tok-" + crypto::toHex(crypto::randomBytes(8));
    tokens.push_back(token);
    issued.push_back(token);
    reply(msg, 200, {{"token", token}, {"created", issued.size() == 1}, {"enc", false}});
  }

  // The timers of trickled answers.
  std::vector<guint> trickles;

  void trickle(SoupServerMessage* msg) {
    soup_server_message_set_status(msg, 200, nullptr);
    soup_message_headers_set_encoding(soup_server_message_get_response_headers(msg),
                                      SOUP_ENCODING_CHUNKED);
    struct Trickle {
      SoupServerMessage* msg;
      bool finished = false;
    };
    auto* state = new Trickle{static_cast<SoupServerMessage*>(g_object_ref(msg))};
    g_signal_connect(msg, "finished", G_CALLBACK(+[](SoupServerMessage*, gpointer data) {
                       static_cast<Trickle*>(data)->finished = true;
                     }),
                     state);
    trickles.push_back(g_timeout_add_full(
        G_PRIORITY_DEFAULT, 5,
        [](gpointer data) -> gboolean {
          auto* t = static_cast<Trickle*>(data);
          if (t->finished) return G_SOURCE_REMOVE;
          soup_message_body_append(soup_server_message_get_response_body(t->msg),
                                   SOUP_MEMORY_STATIC, " ", 1);
          soup_server_message_unpause(t->msg);
          return G_SOURCE_CONTINUE;
        },
        state,
        [](gpointer data) {
          auto* t = static_cast<Trickle*>(data);
          g_signal_handlers_disconnect_by_data(t->msg, t);
          g_object_unref(t->msg);
          delete t;
        }));
  }

  Fault faultFor(const std::string& path) {
    for (auto& [prefix, queue] : faults) {
      if (path.starts_with(prefix) && !queue.empty()) {
        const Fault fault = queue.front();
        queue.pop_front();
        return fault;
      }
    }
    for (const auto& [prefix, fault] : lasting) {
      if (path.starts_with(prefix)) return fault;
    }
    return Fault::none;
  }

  static void reply(SoupServerMessage* msg, int status, const Json& body) {
    const std::string text = body.dump();
    soup_server_message_set_status(msg, status, nullptr);
    soup_server_message_set_response(msg, "application/json", SOUP_MEMORY_COPY, text.data(),
                                     text.size());
  }

  bool authorised(const Received& request) const {
    if (!request.authorization || !request.authorization->starts_with("Bearer ")) return false;
    const std::string token = request.authorization->substr(7);
    return std::find(tokens.begin(), tokens.end(), token) != tokens.end();
  }

  void pull(SoupServerMessage* msg, GHashTable* query, bool endless) {
    std::int64_t since = 0;
    std::string after;
    if (query) {
      if (auto* s = static_cast<const char*>(g_hash_table_lookup(query, "since")))
        since = std::stoll(s);
      if (auto* a = static_cast<const char*>(g_hash_table_lookup(query, "after"))) after = a;
    }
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
      out["next"] = {{"since", since}, {"after", after}};
    } else if (order.size() > pageSize) {
      out["next"] = {{"since", order[pageSize - 1].first}, {"after", order[pageSize - 1].second}};
    }
    reply(msg, 200, out);
  }

  void push(SoupServerMessage* msg, const std::string& body, bool conflictAll) {
    const Json request = Json::parse(body, nullptr, false);
    if (!request.is_object() || !request.contains("records") || !request["records"].is_array()) {
      reply(msg, 400, {{"error", "bad_request"}});
      return;
    }
    const std::int64_t next = version + 1;
    Json written = Json::array();
    Json conflicts = Json::array();
    for (const Json& item : request["records"]) {
      const std::string name = item.value("name", "");
      const std::int64_t base = item.value("base", std::int64_t{-1});
      const auto it = records.find(name);
      const std::int64_t current = it == records.end() ? 0 : it->second.version;
      if (base == current && !conflictAll) {
        records[name] = Record{next, item.value("blob", "")};
        written.push_back(name);
      } else {
        if (conflictAll && it == records.end()) records[name] = Record{++version, ""};
        const Record& now = records[name];
        conflicts.push_back({{"name", name}, {"version", now.version}, {"blob", now.blob}});
      }
    }
    if (!written.empty()) version = next;
    reply(msg, 200, {{"version", version}, {"written", written}, {"conflicts", conflicts}});
  }

  static void handle(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable* query,
                     gpointer data) {
    auto* self = static_cast<Impl*>(data);
    Received request;
    request.method = soup_server_message_get_method(msg);
    GUri* uri = soup_server_message_get_uri(msg);
    request.path = path;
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
        GIOStream* stream = soup_server_message_steal_connection(msg);
        g_io_stream_close(stream, nullptr, nullptr);
        g_object_unref(stream);
        return;
      }
      case Fault::stall:
        soup_server_message_pause(msg);
        self->stalled.push_back(static_cast<SoupServerMessage*>(g_object_ref(msg)));
        return;
      case Fault::trickle:
        self->trickle(msg);
        return;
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
    if (route == "/auth/finish" && request.method == "POST") {
      self->authFinish(msg, request.body);
      return;
    }
    if (route == "/auth/steam/ticket" && request.method == "POST") {
      self->storeSignIn(msg, request.body);
      return;
    }
    if (route.starts_with("/auth/")) {
      reply(msg, 404, {{"error", "not_found"}});
      return;
    }
    if (!self->authorised(request)) {
      reply(msg, 401, {{"error", "signed_out"}});
      return;
    }
    const std::string token = request.authorization->substr(7);
    if (route == "/sync" && request.method == "GET") {
      self->pull(msg, query, fault == Fault::endlessNext);
    } else if (route == "/sync" && request.method == "POST") {
      self->push(msg, request.body, fault == Fault::conflictAll);
    } else if (route == "/account/export") {
      Json list = Json::array();
      for (const auto& [name, record] : self->records) {
        list.push_back({{"name", name}, {"version", record.version}, {"blob", record.blob}});
      }
      reply(msg, 200, {{"account", {{"enc", false}}}, {"records", list}});
    } else if (route == "/account/signout") {
      std::erase(self->tokens, token);
      reply(msg, 200, Json::object());
    } else if (route == "/account/methods/remove" || route == "/account/sessions/remove") {
      reply(msg, 200, Json::object());
    } else if (route == "/account/signout-all") {
      self->tokens.clear();
      reply(msg, 200, Json::object());
    } else if (route == "/account/delete") {
      self->records.clear();
      self->tokens.clear();
      reply(msg, 200, Json::object());
    } else {
      reply(msg, 404, {{"error", "not_found"}});
    }
  }
};

FakeAccountServer::FakeAccountServer() : impl_(std::make_unique<Impl>()) {
  impl_->server = soup_server_new("server-header", "quillet-test", nullptr);
  soup_server_add_handler(impl_->server, nullptr, &Impl::handle, impl_.get(), nullptr);
  impl_->port = listenOnLoopback(impl_->server);
}

FakeAccountServer::~FakeAccountServer() {
  for (guint id : impl_->trickles) {
    if (GSource* source = g_main_context_find_source_by_id(nullptr, id)) g_source_destroy(source);
  }
  for (SoupServerMessage* msg : impl_->stalled) g_object_unref(msg);
  soup_server_disconnect(impl_->server);
  g_object_unref(impl_->server);
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

std::string FakeAccountServer::origin() const {
  return "http://127.0.0.1:" + std::to_string(impl_->port);
}
void FakeAccountServer::allow(const std::string& token) {
  impl_->tokens.push_back(token);
}
bool FakeAccountServer::knows(const std::string& token) const {
  return std::find(impl_->tokens.begin(), impl_->tokens.end(), token) != impl_->tokens.end();
}
const std::map<std::string, FakeAccountServer::Record>& FakeAccountServer::records() const {
  return impl_->records;
}
void FakeAccountServer::put(const std::string& name, const std::string& blob) {
  impl_->records[name] = Record{++impl_->version, blob};
}
void FakeAccountServer::setPageSize(std::size_t size) {
  impl_->pageSize = std::max<std::size_t>(size, 1);
}
void FakeAccountServer::inject(const std::string& prefix, Fault fault, int times) {
  auto it = std::find_if(impl_->faults.begin(), impl_->faults.end(),
                         [&](const auto& entry) { return entry.first == prefix; });
  if (it == impl_->faults.end()) {
    impl_->faults.emplace_back(prefix, std::deque<Fault>{});
    it = std::prev(impl_->faults.end());
  }
  for (int i = 0; i < times; ++i) it->second.push_back(fault);
}
void FakeAccountServer::always(const std::string& prefix, Fault fault) {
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
  impl_->canned[path] = {status, std::move(body)};
}
const std::vector<FakeAccountServer::Received>& FakeAccountServer::received() const {
  return impl_->received;
}
int FakeAccountServer::count(const std::string& method, const std::string& prefix) const {
  return static_cast<int>(std::count_if(
      impl_->received.begin(), impl_->received.end(),
      [&](const Received& r) { return r.method == method && r.path.starts_with(prefix); }));
}

}  // namespace quillet::testing_support
