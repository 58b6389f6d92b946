/*
 * Runs a room relay for tests on libsoup, and a small WebSocket client that plays a TV screen
 * against it. Each accepted connection becomes a host, a joiner or a waiting screen by its path;
 * joiners' texts are wrapped and passed to the room's host, and the host's frames steer the room
 * or are fanned out to joiners. Connections are owned by one list until the relay is destroyed,
 * while rooms and the screen map only borrow pointers to them. Everything happens in GLib
 * callbacks, so a test must run the main loop for connections, frames and closings to take effect.
 * A room outlives its host's connection for a while, or passes to a joiner, depending on the
 * options.
 */
#include "support/test_relay.hpp"

#include <gio/gio.h>
#include <libsoup/soup.h>

#include <algorithm>
#include <list>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <stdexcept>
#include <utility>

#include "net/wire/send_backlog.hpp"

namespace quillet::testing_support {

namespace {

using Json = nlohmann::json;

// Room codes and TV screen codes: capital letters without I, L and O, and the digits 2 to 9.
constexpr std::string_view kCodeAlphabet = "ABCDEFGHJKMNPQRSTUVWXYZ23456789";

bool isOpen(SoupWebsocketConnection* ws) {
  return soup_websocket_connection_get_state(ws) == SOUP_WEBSOCKET_STATE_OPEN;
}

}  // namespace

// One accepted WebSocket connection and the part it plays.
struct RelayConn {
  // `done` marks a connection with no part left to play: its frames are ignored and its closing
  // changes no room. Code that replaces a host or drops a room sets it before closing, so that
  // onClosed does not treat the closing as a loss.
  enum class Kind { host, joiner, screen, done };
  SoupWebsocketConnection* ws = nullptr;
  Kind kind = Kind::done;
  std::string room;
  std::string cid;
  std::string screenCode;
  std::string who;
  // Set by the host's "admit" frame; without it a joiner misses "all" frames but still gets those
  // addressed to it with "to".
  bool admitted = false;
  // True for a TV that came in through a claim or a ticket. Such a joiner can be released back to
  // a screen and is passed over in a promotion.
  bool claimed = false;
  bool closed = false;
  TestRelay::Impl* relay = nullptr;
  // What the peer has not taken yet: one that stops reading is dropped, as the real relay
  // must, so that one stalled joiner cannot hold the room's fan-out in memory.
  SendBacklog backlog;
};

struct RelayRoom {
  std::string code;
  // The second half of a host's resume value, "code.token". A promotion replaces it, so the former
  // host's value no longer matches.
  std::string token;
  // Null while the host is away.
  RelayConn* host = nullptr;
  std::vector<RelayConn*> joiners;  // in arrival order
  // The cids in the order of succession, as the host last sent them; some may have left since.
  std::vector<std::string> line;
  // The GLib source that ends a room left without a host; 0 when none is running.
  guint resumeTimer = 0;
  long long epochSeen = 0;
};

struct TestRelay::Impl {
  Options options;
  SoupServer* server = nullptr;
  int port = 0;
  // Entries stay until the relay is destroyed, even after closing, so raw RelayConn pointers in
  // rooms, screens and signal handlers do not dangle.
  std::list<std::unique_ptr<RelayConn>> conns;
  std::map<std::string, RelayRoom> rooms;
  std::map<std::string, RelayConn*> screens;   // screen code → waiting TV
  std::map<std::string, std::string> tickets;  // ticket → room code
  std::vector<Frame> log;
  // The reason and the moved flag for one refusal, cleared when it is used.
  std::optional<std::pair<std::string, bool>> refusal;
  bool stallRooms = false;
  bool stallTv = false;
  std::string nextScreenCode;  // the code the next screen gets, when set
  int accepted = 0;
  int nextCid = 1;
  std::mt19937_64 random{std::random_device{}()};

  std::string code(std::size_t length) {
    std::string out;
    for (std::size_t i = 0; i < length; ++i) out += kCodeAlphabet[random() % kCodeAlphabet.size()];
    return out;
  }
  std::string hex24() {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < 24; ++i) out += digits[random() % 16];
    return out;
  }

  // Depends on the current kind, so a log entry about a closing has to be written before the kind
  // is set to done.
  static std::string nameOf(const RelayConn& c) {
    switch (c.kind) {
      case RelayConn::Kind::host:
        return "host " + c.room;
      case RelayConn::Kind::joiner:
        return "cid " + c.cid;
      case RelayConn::Kind::screen:
        return "tv " + c.screenCode;
      case RelayConn::Kind::done:
        break;
    }
    return "gone";
  }

  // The frame is logged before the checks, so with keepLog on the log also shows texts meant for a
  // peer that is already closed. A drop by the backlog is logged whatever keepLog says.
  void send(RelayConn& to, const std::string& text, const std::string& from = "relay") {
    if (options.keepLog) log.push_back({from, nameOf(to), text});
    if (to.closed || !isOpen(to.ws) || to.backlog.dropped()) return;
    soup_websocket_connection_send_text(to.ws, text.c_str());
    if (!to.backlog.sent(to.ws, text.size()))
      log.push_back({"relay", nameOf(to), "dropped: not reading"});
  }
  void sendJson(RelayConn& to, const Json& value) {
    // Invalid UTF-8 in a string is replaced; the default handler would throw from inside a GLib
    // callback.
    send(to, value.dump(-1, ' ', false, Json::error_handler_t::replace));
  }
  // Only starts the closing. The room is updated in onClosed, when the "closed" signal comes.
  static void close(RelayConn& c) {
    if (!c.closed && isOpen(c.ws)) {
      soup_websocket_connection_close(c.ws, SOUP_WEBSOCKET_CLOSE_NORMAL, nullptr);
    }
  }

  RelayRoom* roomOf(const std::string& code) {
    auto it = rooms.find(code);
    return it == rooms.end() ? nullptr : &it->second;
  }
  // Joiners in a room have a non-empty cid, so an empty one, as from a frame without that field,
  // finds nobody.
  RelayConn* joinerOf(RelayRoom& room, const std::string& cid) {
    for (RelayConn* j : room.joiners) {
      if (j->cid == cid) return j;
    }
    return nullptr;
  }

  // `claimed` repeats a part of `joiners`: with c1 a player and c2 a TV, joiners is ["c1","c2"]
  // and claimed is ["c2"].
  Json roomEnvelope(const RelayRoom& room, bool resumed, const RelayConn* except = nullptr) {
    Json joiners = Json::array();
    Json claimed = Json::array();
    for (const RelayConn* j : room.joiners) {
      if (j == except) continue;
      joiners.push_back(j->cid);
      if (j->claimed) claimed.push_back(j->cid);
    }
    return Json{{"t", "room"},        {"code", room.code},  {"resume", room.token},
                {"resumed", resumed}, {"joiners", joiners}, {"claimed", claimed}};
  }

  // Ends a room: every joiner's connection is closed and the room forgotten.
  void dropRoom(const std::string& code) {
    RelayRoom* room = roomOf(code);
    if (!room) return;
    // A timer left running would outlast the room, and the destructor only stops the timers of
    // rooms still in the map.
    if (room->resumeTimer) g_source_remove(room->resumeTimer);
    // Copied out because the erase below frees the room. `code` may be the room's own field, so it
    // must not be read after the erase either.
    std::vector<RelayConn*> joiners = room->joiners;
    RelayConn* host = room->host;
    rooms.erase(code);
    for (RelayConn* j : joiners) {
      j->kind = RelayConn::Kind::done;
      close(*j);
    }
    if (host) {
      host->kind = RelayConn::Kind::done;
      close(*host);
    }
  }

  // --- connections ---------------------------------------------------------------------

  void onConnected(SoupServerMessage* message, SoupWebsocketConnection* ws) {
    ++accepted;
    soup_websocket_connection_set_max_incoming_payload_size(ws, options.maxIncoming);
    auto owned = std::make_unique<RelayConn>();
    RelayConn* c = owned.get();
    // Holds a reference of its own, given back at the end of the relay's destructor.
    c->ws = G_TYPE_CHECK_INSTANCE_CAST(g_object_ref(ws), soup_websocket_connection_get_type(),
                                       SoupWebsocketConnection);
    c->relay = this;
    c->backlog.attach(c->ws);
    GSocketAddress* remote = soup_server_message_get_remote_address(message);
    if (remote && G_IS_INET_SOCKET_ADDRESS(remote)) {
      auto* inet = G_INET_SOCKET_ADDRESS(remote);
      gchar* host = g_inet_address_to_string(g_inet_socket_address_get_address(inet));
      c->who = std::string(host) + ":" + std::to_string(g_inet_socket_address_get_port(inet));
      g_free(host);
    }
    // Moving the unique_ptr leaves the object in place, so `c` remains valid for the handlers.
    conns.push_back(std::move(owned));
    g_signal_connect(ws, "message", G_CALLBACK(&Impl::messageThunk), c);
    g_signal_connect(ws, "closed", G_CALLBACK(&Impl::closedThunk), c);

    GUri* uri = soup_server_message_get_uri(message);
    const std::string path = g_uri_get_path(uri) ? g_uri_get_path(uri) : "";
    const char* rawQuery = g_uri_get_query(uri);
    std::map<std::string, std::string> query;
    if (rawQuery) {
      GHashTable* table = g_uri_parse_params(rawQuery, -1, "&", G_URI_PARAMS_NONE, nullptr);
      if (table) {
        GHashTableIter iter;
        gpointer key, value;
        g_hash_table_iter_init(&iter, table);
        while (g_hash_table_iter_next(&iter, &key, &value)) {
          query[static_cast<const char*>(key)] = static_cast<const char*>(value);
        }
        g_hash_table_unref(table);
      }
    }
    // Logged even without keepLog, so a test can see each connection attempt with its path and
    // query.
    log.push_back(
        {"relay", "relay", "connect " + path + (rawQuery ? "?" + std::string(rawQuery) : "")});

    if (path == "/host") {
      openHost(*c, query);
    } else if (path.rfind("/join/", 0) == 0) {
      openJoiner(*c, path.substr(6), false);
    } else if (path == "/screen") {
      openScreen(*c);
    } else if (path.rfind("/tv/", 0) == 0) {
      // "/tv/ABC234/9f" gives room "ABC234" and ticket "9f". Without a second slash the ticket is
      // empty and matches none, as issued tickets have 24 digits.
      const std::string rest = path.substr(4);
      const auto slash = rest.find('/');
      const std::string room = rest.substr(0, slash);
      const std::string ticket = slash == std::string::npos ? "" : rest.substr(slash + 1);
      auto it = tickets.find(ticket);
      if (it != tickets.end() && it->second == room) {
        // A ticket works once. One shown for the wrong room is turned away but stays usable for
        // its own.
        tickets.erase(it);
        openJoiner(*c, room, true);
      } else {
        close(*c);
      }
    } else {
      close(*c);
    }
  }

  // Ends in one of three ways: a refusal the test asked for, a new room when there is no "resume"
  // value, or the return to an existing room.
  void openHost(RelayConn& c, const std::map<std::string, std::string>& query) {
    c.kind = RelayConn::Kind::host;
    if (refusal) {
      auto [reason, moved] = *refusal;
      // Cleared first, so that only this one host is refused; the reason and flag were copied
      // above.
      refusal.reset();
      sendJson(c, {{"t", "refused"}, {"reason", reason}, {"moved", moved}});
      c.kind = RelayConn::Kind::done;
      close(c);
      return;
    }
    auto resume = query.find("resume");
    if (resume == query.end()) {
      std::string roomCode;
      do roomCode = code(6);
      while (rooms.count(roomCode));
      RelayRoom& room = rooms[roomCode];
      room.code = roomCode;
      room.token = hex24();
      room.host = &c;
      c.room = roomCode;
      // The room exists and can be joined even when its host is left without an answer.
      if (!stallRooms) sendJson(c, roomEnvelope(room, false));
      return;
    }
    const std::string& value = resume->second;
    // "ABC234.0f" splits into code "ABC234" and token "0f". With no dot the token is empty and
    // cannot equal a room's.
    const auto dot = value.find('.');
    const std::string roomCode = value.substr(0, dot);
    const std::string token = dot == std::string::npos ? "" : value.substr(dot + 1);
    const bool takeover = query.count("takeover") && query.at("takeover") == "1";
    RelayRoom* room = roomOf(roomCode);
    // A room that still has a host is given away only with takeover=1, even if the token is right.
    if (!room || room->token != token || (room->host && !takeover)) {
      sendJson(c, {{"t", "refused"}, {"reason", "No such room."}, {"moved", false}});
      c.kind = RelayConn::Kind::done;
      close(c);
      return;
    }
    if (room->host) {
      RelayConn* old = room->host;
      // Marked done first, so the old connection's closing does not send the room into its away
      // state.
      old->kind = RelayConn::Kind::done;
      close(*old);
    }
    // The room has a host again, so the countdown to its end must stop.
    if (room->resumeTimer) {
      g_source_remove(room->resumeTimer);
      room->resumeTimer = 0;
    }
    room->host = &c;
    c.room = roomCode;
    if (stallRooms) return;
    sendJson(c, roomEnvelope(*room, true));
    // Answers the "away" these joiners got when the host went or when they arrived without one.
    for (RelayConn* j : room->joiners) sendJson(*j, {{"t", "back"}});
  }

  // Also used for TVs, both with a ticket and when a host claims a waiting screen.
  void openJoiner(RelayConn& c, const std::string& roomCode, bool claimed) {
    RelayRoom* room = roomOf(roomCode);
    if (!room) {
      close(c);
      return;
    }
    c.kind = RelayConn::Kind::joiner;
    c.room = roomCode;
    // Numbered across all rooms and not reused, so a late frame for a joiner that left cannot
    // reach a newer one.
    c.cid = "c" + std::to_string(nextCid++);
    c.claimed = claimed;
    room->joiners.push_back(&c);
    // With the host away nothing is queued for it; a returning host learns of the joiner from the
    // list in its room envelope.
    if (room->host) {
      sendJson(*room->host,
               {{"t", "open"}, {"cid", c.cid}, {"who", c.who}, {"claimed", c.claimed}});
    } else {
      sendJson(c, {{"t", "away"}});
    }
  }

  void openScreen(RelayConn& c) {
    c.kind = RelayConn::Kind::screen;
    // The preset code is taken by one screen only. If another waiting screen shows it already, the
    // loop draws a random one instead.
    c.screenCode = std::exchange(nextScreenCode, std::string());
    while (c.screenCode.empty() || screens.count(c.screenCode)) c.screenCode = code(10);
    screens[c.screenCode] = &c;
    sendJson(c, {{"t", "screen"}, {"code", c.screenCode}});
  }

  // --- frames --------------------------------------------------------------------------

  static void messageThunk(SoupWebsocketConnection*, gint type, GBytes* bytes, gpointer data) {
    auto* c = static_cast<RelayConn*>(data);
    gsize size = 0;
    const auto* raw = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    // The data pointer can be null for an empty payload, which std::string must not be given.
    std::string text(raw ? raw : "", size);
    if (type != SOUP_WEBSOCKET_DATA_TEXT) {
      c->relay->log.push_back({nameOf(*c), "relay", "binary " + std::to_string(size)});
      return;
    }
    c->relay->onText(*c, text);
  }

  void onText(RelayConn& c, const std::string& text) {
    if (options.keepLog) log.push_back({nameOf(c), "relay", text});
    switch (c.kind) {
      case RelayConn::Kind::host:
        onHostFrame(c, text);
        break;
      case RelayConn::Kind::joiner: {
        RelayRoom* room = roomOf(c.room);
        if (room && room->host) {
          // The text is passed on unparsed, as a JSON string: "hi" from c3 becomes
          // {"t":"from","cid":"c3","data":"hi"}. With no host it is dropped.
          sendJson(*room->host, {{"t", "from"}, {"cid", c.cid}, {"data", text}});
        }
        break;
      }
      case RelayConn::Kind::screen:
      case RelayConn::Kind::done:
        break;
    }
  }

  // Remembers the highest party epoch the host has told its joiners, for a promotion.
  void noteEpoch(RelayRoom& room, const std::string& data) {
    // Parsed without exceptions, since the data may be any text; what is not an object counts for
    // nothing.
    Json value = Json::parse(data, nullptr, false);
    if (!value.is_object()) return;
    for (const char* key : {"state", "party"}) {
      auto it = value.find(key);
      if (it != value.end() && it->is_object()) {
        auto epoch = it->find("epoch");
        if (epoch != it->end() && epoch->is_number_integer()) {
          // Keeps the highest value: after epochs 4 and then 3 it stays 4, and a promotion then
          // announces 5.
          room.epochSeen = std::max(room.epochSeen, epoch->get<long long>());
        }
      }
    }
  }

  // Acts on the frame's "t". Frames that are no JSON object, have no string "t" or carry an
  // unknown one are ignored without an answer.
  void onHostFrame(RelayConn& c, const std::string& text) {
    RelayRoom* room = roomOf(c.room);
    if (!room) return;
    Json frame = Json::parse(text, nullptr, false);
    if (!frame.is_object() || !frame.contains("t") || !frame["t"].is_string()) return;
    const std::string t = frame["t"];
    // A missing or wrongly typed field reads as empty, which then names no joiner and excludes
    // none.
    auto textField = [&](const char* key) {
      auto it = frame.find(key);
      return it != frame.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    if (t == "to") {
      const std::string data = textField("data");
      // Noted before the joiner is looked up, so the epoch counts even when the addressee has
      // left.
      noteEpoch(*room, data);
      if (RelayConn* j = joinerOf(*room, textField("cid"))) send(*j, data, nameOf(c));
    } else if (t == "all") {
      const std::string data = textField("data");
      const std::string except = textField("except");
      noteEpoch(*room, data);
      // Loops over a copy, so the loop stays valid if the room's list changes during a send.
      for (RelayConn* j : std::vector<RelayConn*>(room->joiners)) {
        if (j->admitted && j->cid != except) send(*j, data, nameOf(c));
      }
    } else if (t == "admit") {
      if (RelayConn* j = joinerOf(*room, textField("cid"))) j->admitted = true;
    } else if (t == "kick") {
      // The joiner leaves the list, and the host gets its "close" frame, only when the connection
      // has ended.
      if (RelayConn* j = joinerOf(*room, textField("cid"))) close(*j);
    } else if (t == "end") {
      const std::string data = textField("data");
      // The last message goes to joiners not yet admitted as well.
      for (RelayConn* j : std::vector<RelayConn*>(room->joiners)) send(*j, data, nameOf(c));
      // Cleared so that dropRoom closes the joiners only; the host's own connection is left open
      // and its further frames are ignored.
      room->host = nullptr;
      c.kind = RelayConn::Kind::done;
      dropRoom(c.room);
    } else if (t == "line") {
      // Each frame replaces the whole line, so one without a "cids" array empties it.
      room->line.clear();
      auto cids = frame.find("cids");
      if (cids != frame.end() && cids->is_array()) {
        for (const Json& cid : *cids) {
          if (cid.is_string()) room->line.push_back(cid.get<std::string>());
        }
      }
    } else if (t == "handover") {
      promote(*room);
    } else if (t == "claim") {
      // Returns before the code is looked up, so the screen goes on waiting and can be claimed
      // later.
      if (stallTv) return;
      std::string wanted = textField("code");
      auto screen = screens.find(wanted);
      if (screen == screens.end()) {
        sendJson(c, {{"t", "claim"}, {"ok", false}, {"reason", "No TV shows that code."}});
        return;
      }
      RelayConn* tv = screen->second;
      screens.erase(screen);
      tv->screenCode.clear();
      // Sends the host the "open" frame with the TV's cid, which therefore arrives before the
      // claim's answer.
      openJoiner(*tv, room->code, true);
      sendJson(c, {{"t", "claim"}, {"ok", true}});
    } else if (t == "tvticket") {
      if (stallTv) return;
      const std::string ticket = hex24();
      tickets[ticket] = room->code;
      sendJson(c, {{"t", "tvticket"}, {"ok", true}, {"room", room->code}, {"ticket", ticket}});
    } else if (t == "release") {
      RelayConn* tv = joinerOf(*room, textField("cid"));
      if (!tv || !tv->claimed) return;
      // Has to come before the fields are cleared, as it needs the room and the cid to tell the
      // host.
      leaveRoom(*tv);
      tv->claimed = false;
      tv->admitted = false;
      tv->cid.clear();
      tv->room.clear();
      // The connection stays open and goes back to waiting under another code.
      openScreen(*tv);
    }
  }

  // Takes a joiner out of its room and tells the host.
  void leaveRoom(RelayConn& j) {
    RelayRoom* room = roomOf(j.room);
    if (!room) return;
    std::erase(room->joiners, &j);
    if (room->host) sendJson(*room->host, {{"t", "close"}, {"cid", j.cid}});
  }

  // Hands the room to the first live joiner of its line; with none, the room ends.
  void promote(RelayRoom& room) {
    RelayConn* next = nullptr;
    for (const std::string& cid : room.line) {
      RelayConn* j = joinerOf(room, cid);
      // With the line c2, c5, c3, where c2 has left and c5 is a TV, the room goes to c3.
      if (j && !j->claimed && !j->closed) {
        next = j;
        break;
      }
    }
    RelayConn* old = room.host;
    if (old) {
      // From here on the old host's frames are ignored and its closing no longer counts as the
      // loss of a host.
      old->kind = RelayConn::Kind::done;
      room.host = nullptr;
    }
    if (!next) {
      dropRoom(room.code);
      return;
    }
    if (room.resumeTimer) {
      g_source_remove(room.resumeTimer);
      room.resumeTimer = 0;
    }
    // Removed before the envelope is built, so the new host does not find itself among its
    // joiners.
    std::erase(room.joiners, next);
    room.token = hex24();
    Json promote = roomEnvelope(room, true);
    // The promotion reuses the room envelope with another type and without "resumed".
    promote["t"] = "promote";
    promote.erase("resumed");
    if (room.epochSeen > 0) promote["epoch"] = room.epochSeen + 1;
    // Its `room` field still names this room, which is how onHostFrame finds it from now on.
    next->kind = RelayConn::Kind::host;
    next->cid.clear();
    room.host = next;
    // The old order of succession is void; the new host has to send its own.
    room.line.clear();
    sendJson(*next, promote);
    for (RelayConn* j : room.joiners) {
      if (!j->claimed) sendJson(*j, {{"t", "newhost"}});
    }
    if (old) close(*old);
  }

  static void closedThunk(SoupWebsocketConnection*, gpointer data) {
    auto* c = static_cast<RelayConn*>(data);
    c->relay->onClosed(*c);
  }

  void onClosed(RelayConn& c) {
    // Makes a second "closed" signal harmless.
    if (c.closed) return;
    c.closed = true;
    // Written while the kind is still known; a connection already marked done shows up as "gone".
    log.push_back({nameOf(c), "relay", "closed"});
    const RelayConn::Kind kind = c.kind;
    c.kind = RelayConn::Kind::done;
    if (kind == RelayConn::Kind::joiner) {
      leaveRoom(c);
    } else if (kind == RelayConn::Kind::screen) {
      screens.erase(c.screenCode);
    } else if (kind == RelayConn::Kind::host) {
      RelayRoom* room = roomOf(c.room);
      // Only the room's present host may put it into the away state or trigger a promotion.
      if (!room || room->host != &c) return;
      if (options.promoteOnHostLoss) {
        promote(*room);
        return;
      }
      hostAway(*room);
    }
  }

  // Keeps the room and its joiners for resumeWindowMs. A resume in that time cancels the timer;
  // otherwise the room is dropped.
  void hostAway(RelayRoom& room) {
    room.host = nullptr;
    for (RelayConn* j : room.joiners) sendJson(*j, {{"t", "away"}});
    // Holds the code and not a pointer to the room, which may have been erased by the time the
    // timer fires.
    struct Expiry {
      Impl* impl;
      std::string code;
    };
    if (room.resumeTimer) g_source_remove(room.resumeTimer);
    // The destroy callback frees the Expiry both after the timer has fired and when
    // g_source_remove cancels it.
    room.resumeTimer = g_timeout_add_full(
        G_PRIORITY_DEFAULT, options.resumeWindowMs,
        +[](gpointer data) -> gboolean {
          auto* e = static_cast<Expiry*>(data);
          if (RelayRoom* r = e->impl->roomOf(e->code)) {
            // This source ends with the return below, so dropRoom must not find its id and remove
            // it as well.
            r->resumeTimer = 0;
            if (!r->host) e->impl->dropRoom(e->code);
          }
          return G_SOURCE_REMOVE;
        },
        new Expiry{this, room.code}, +[](gpointer data) { delete static_cast<Expiry*>(data); });
  }
};

TestRelay::TestRelay(Options options) : impl_(std::make_unique<Impl>()) {
  impl_->options = options;
  impl_->server = soup_server_new("server-header", "quillet-test-relay", nullptr);
  // No path is given, so the handler gets WebSocket connections for any path and onConnected sorts
  // them.
  soup_server_add_websocket_handler(
      impl_->server, nullptr, nullptr, nullptr,
      +[](SoupServer*, SoupServerMessage* message, const char*, SoupWebsocketConnection* ws,
          gpointer data) { static_cast<Impl*>(data)->onConnected(message, ws); },
      impl_.get(), nullptr);
  GError* error = nullptr;
  bool listening = false;
  if (options.loopbackOnly) {
    GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
    GSocketAddress* address = g_inet_socket_address_new(loopback, options.port);
    listening = soup_server_listen(impl_->server, address, SoupServerListenOptions(0), &error);
    g_object_unref(address);
    g_object_unref(loopback);
  } else {
    listening =
        soup_server_listen_all(impl_->server, options.port, SOUP_SERVER_LISTEN_IPV4_ONLY, &error);
  }
  if (!listening) {
    std::string text = error ? error->message : "cannot listen";
    if (error) g_error_free(error);
    throw std::runtime_error("test relay: " + text);
  }
  // Read back from the server, because with port 0 the system picks the number.
  GSList* uris = soup_server_get_uris(impl_->server);
  impl_->port = g_uri_get_port(static_cast<GUri*>(uris->data));
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
}

// The order matters: timers and signal handlers point into Impl and go first, then the connections
// are closed, pending main loop work is run, and the sockets are released last.
TestRelay::~TestRelay() {
  for (auto& [code, room] : impl_->rooms) {
    if (room.resumeTimer) g_source_remove(room.resumeTimer);
  }
  for (auto& c : impl_->conns) g_signal_handlers_disconnect_by_data(c->ws, c.get());
  for (auto& c : impl_->conns) {
    if (isOpen(c->ws))
      soup_websocket_connection_close(c->ws, SOUP_WEBSOCKET_CLOSE_GOING_AWAY, nullptr);
  }
  soup_server_disconnect(impl_->server);
  g_object_unref(impl_->server);
  // Handles what is ready without blocking, so the closings just started can make progress.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  for (auto& c : impl_->conns) g_object_unref(c->ws);
}

int TestRelay::port() const {
  return impl_->port;
}
std::string TestRelay::url() const {
  return "ws://127.0.0.1:" + std::to_string(impl_->port);
}
// Holds for the next /host connection, whether it opens a room or resumes one. A second call
// before that replaces the first.
void TestRelay::refuseNextHost(std::string reason, bool moved) {
  impl_->refusal = std::make_pair(std::move(reason), moved);
}
// Answers held back are not sent later; switching the stall off affects only hosts that connect
// after that.
void TestRelay::stallRooms(bool stall) {
  impl_->stallRooms = stall;
}
// Also used up by a TV that the host releases, since it becomes a screen again.
void TestRelay::giveNextScreen(std::string code) {
  impl_->nextScreenCode = std::move(code);
}
// Claims and ticket requests are dropped without an answer while this is on; releases still work.
void TestRelay::stallTvAnswers(bool stall) {
  impl_->stallTv = stall;
}
// The room notices once the connection's "closed" signal arrives, so hostConnected() can stay true
// until the main loop has run.
void TestRelay::cutHost(const std::string& room) {
  if (RelayRoom* r = impl_->roomOf(room); r && r->host) Impl::close(*r->host);
}
void TestRelay::cutEverything() {
  for (auto& c : impl_->conns) Impl::close(*c);
}
// Takes the same path as the host's "handover" frame: the old host is closed if someone in the
// line can follow, and otherwise the room ends.
void TestRelay::promoteNow(const std::string& room) {
  if (RelayRoom* r = impl_->roomOf(room)) impl_->promote(*r);
}
std::vector<std::string> TestRelay::rooms() const {
  std::vector<std::string> out;
  for (const auto& [code, room] : impl_->rooms) out.push_back(code);
  return out;
}
std::vector<std::string> TestRelay::joiners(const std::string& room) const {
  std::vector<std::string> out;
  if (RelayRoom* r = impl_->roomOf(room)) {
    for (RelayConn* j : r->joiners) out.push_back(j->cid);
  }
  return out;
}
std::vector<std::string> TestRelay::admitted(const std::string& room) const {
  std::vector<std::string> out;
  if (RelayRoom* r = impl_->roomOf(room)) {
    for (RelayConn* j : r->joiners) {
      if (j->admitted) out.push_back(j->cid);
    }
  }
  return out;
}
bool TestRelay::hostConnected(const std::string& room) const {
  RelayRoom* r = impl_->roomOf(room);
  return r && r->host;
}
// The token alone; a resume needs the room code and a dot in front of it. Empty for an unknown
// room.
std::string TestRelay::resumeToken(const std::string& room) const {
  RelayRoom* r = impl_->roomOf(room);
  return r ? r->token : std::string();
}
std::vector<std::string> TestRelay::line(const std::string& room) const {
  RelayRoom* r = impl_->roomOf(room);
  return r ? r->line : std::vector<std::string>{};
}
// A reference to the live log, which grows while the main loop runs.
const std::vector<TestRelay::Frame>& TestRelay::log() const {
  return impl_->log;
}
// Counts connections with an unknown path or room too, although they are closed at once.
int TestRelay::accepted() const {
  return impl_->accepted;
}

// --- the fake TV screen ----------------------------------------------------------------

struct FakeTvScreen::Impl {
  SoupSession* session = nullptr;
  SoupWebsocketConnection* ws = nullptr;
  // Lets the destructor stop a connect that is still under way.
  GCancellable* cancel = g_cancellable_new();
  bool closed = false;
  // The connection never came about; `closed` is set along with it.
  bool failed = false;
  std::optional<std::string> code;
  std::vector<std::string> received;
};

// Returns before the connection exists. Until the main loop has finished the connect, open() is
// false and send() does nothing.
FakeTvScreen::FakeTvScreen(const std::string& relayUrl, const std::string& path)
    : impl_(std::make_unique<Impl>()) {
  impl_->session = soup_session_new();
  SoupMessage* message = soup_message_new("GET", (relayUrl + path).c_str());
  if (!message) throw std::runtime_error("fake TV: bad address " + relayUrl + path);
  soup_session_websocket_connect_async(
      impl_->session, message, nullptr, nullptr, G_PRIORITY_DEFAULT, impl_->cancel,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        GError* error = nullptr;
        SoupWebsocketConnection* ws =
            soup_session_websocket_connect_finish(SOUP_SESSION(source), result, &error);
        if (!ws) {
          // Checked before `data` is used, because a cancelled connect means the destructor has
          // run and Impl may be gone.
          const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
          g_error_free(error);
          if (cancelled) return;
          auto* impl = static_cast<Impl*>(data);
          impl->failed = true;
          impl->closed = true;
          return;
        }
        auto* impl = static_cast<Impl*>(data);
        // The finished connect hands over a reference, which the destructor releases.
        impl->ws = ws;
        g_signal_connect(
            ws, "message",
            G_CALLBACK(+[](SoupWebsocketConnection*, gint, GBytes* bytes, gpointer data) {
              auto* impl = static_cast<Impl*>(data);
              gsize size = 0;
              const auto* raw = static_cast<const char*>(g_bytes_get_data(bytes, &size));
              std::string text(raw ? raw : "", size);
              Json value = Json::parse(text, nullptr, false);
              if (value.is_object() && value.value("t", "") == "screen" && value.contains("code") &&
                  value["code"].is_string()) {
                // A later "screen" frame, as after a release, replaces the code.
                impl->code = value["code"].get<std::string>();
              }
              impl->received.push_back(std::move(text));
            }),
            impl);
        g_signal_connect(ws, "closed", G_CALLBACK(+[](SoupWebsocketConnection*, gpointer data) {
                           static_cast<Impl*>(data)->closed = true;
                         }),
                         impl);
      },
      impl_.get());
  g_object_unref(message);
}

FakeTvScreen::~FakeTvScreen() {
  // Cancelled before the main loop runs below, so a connect still pending ends there without
  // touching this object's state.
  g_cancellable_cancel(impl_->cancel);
  if (impl_->ws) {
    g_signal_handlers_disconnect_by_data(impl_->ws, impl_.get());
    if (isOpen(impl_->ws)) {
      soup_websocket_connection_close(impl_->ws, SOUP_WEBSOCKET_CLOSE_NORMAL, nullptr);
    }
  }
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  if (impl_->ws) g_object_unref(impl_->ws);
  g_object_unref(impl_->cancel);
  g_object_unref(impl_->session);
}

bool FakeTvScreen::open() const {
  return impl_->ws && isOpen(impl_->ws);
}
// Also true when the connect failed, so a test can wait on this one for either end.
bool FakeTvScreen::closed() const {
  return impl_->closed;
}
std::optional<std::string> FakeTvScreen::code() const {
  return impl_->code;
}
void FakeTvScreen::send(const std::string& text) {
  if (open()) soup_websocket_connection_send_text(impl_->ws, text.c_str());
}
void FakeTvScreen::close() {
  if (open()) soup_websocket_connection_close(impl_->ws, SOUP_WEBSOCKET_CLOSE_NORMAL, nullptr);
}
const std::vector<std::string>& FakeTvScreen::received() const {
  return impl_->received;
}

}  // namespace quillet::testing_support
