// The libsoup functions the HTTP client calls, opened with the first request; see
// platform/lazy_library.hpp.

#include <libsoup/soup.h>

#include "platform/lazy_library.hpp"

namespace {
// The soname comes from a build definition, and each entry below passes it on as the library its
// function belongs to. It has to name a library with the same ABI as the libsoup/soup.h included
// above: a C symbol name carries no parameter types, so a mismatch between the two would not show
// when the function is looked up by name. The unnamed namespace keeps this short name out of other
// translation units.
constexpr const char* soup = QUILLET_SOUP_SONAME;
}

// An entry gives the library, the return type, the function's name, its parameters and then the
// parameters' names as call arguments. The last two stand in parentheses so that their commas
// don't split them into more macro arguments, and the names must keep the order of the parameters:
// soup_message_new_from_uri pairs (const char* method, GUri* uri) with (method, uri). A function
// without parameters has (void) and (). This entry also serves the file itself:
// soup_session_new_with_options calls it to learn which type to create.
QUILLET_LAZY_FUNCTION(soup, GType, soup_session_get_type, (void), ())
QUILLET_LAZY_FUNCTION(soup, void, soup_session_abort, (SoupSession * session), (session))
QUILLET_LAZY_FUNCTION(soup, void, soup_session_send_async,
                      (SoupSession * session, SoupMessage* msg, int io_priority,
                       GCancellable* cancellable, GAsyncReadyCallback callback, gpointer user_data),
                      (session, msg, io_priority, cancellable, callback, user_data))
QUILLET_LAZY_FUNCTION(soup, GInputStream*, soup_session_send_finish,
                      (SoupSession * session, GAsyncResult* result, GError** error),
                      (session, result, error))
QUILLET_LAZY_FUNCTION(soup, SoupMessage*, soup_message_new_from_uri,
                      (const char* method, GUri* uri), (method, uri))
QUILLET_LAZY_FUNCTION(soup, void, soup_message_add_flags,
                      (SoupMessage * msg, SoupMessageFlags flags), (msg, flags))
QUILLET_LAZY_FUNCTION(soup, SoupStatus, soup_message_get_status, (SoupMessage * msg), (msg))
QUILLET_LAZY_FUNCTION(soup, SoupMessageHeaders*, soup_message_get_response_headers,
                      (SoupMessage * msg), (msg))
QUILLET_LAZY_FUNCTION(soup, SoupMessageHeaders*, soup_message_get_request_headers,
                      (SoupMessage * msg), (msg))
QUILLET_LAZY_FUNCTION(soup, void, soup_message_headers_replace,
                      (SoupMessageHeaders * hdrs, const char* name, const char* value),
                      (hdrs, name, value))
QUILLET_LAZY_FUNCTION(soup, void, soup_message_set_request_body_from_bytes,
                      (SoupMessage * msg, const char* content_type, GBytes* bytes),
                      (msg, content_type, bytes))
QUILLET_LAZY_FUNCTION(soup, goffset, soup_message_headers_get_content_length,
                      (SoupMessageHeaders * hdrs), (hdrs))
QUILLET_LAZY_FUNCTION(soup, SoupEncoding, soup_message_headers_get_encoding,
                      (SoupMessageHeaders * hdrs), (hdrs))
QUILLET_LAZY_FUNCTION(soup, void, soup_message_headers_iter_init,
                      (SoupMessageHeadersIter * iter, SoupMessageHeaders* hdrs), (iter, hdrs))
QUILLET_LAZY_FUNCTION(soup, gboolean, soup_message_headers_iter_next,
                      (SoupMessageHeadersIter * iter, const char** name, const char** value),
                      (iter, name, value))

QUILLET_LAZY_FUNCTION(soup, void, soup_session_websocket_connect_async,
                      (SoupSession * session, SoupMessage* msg, const char* origin,
                       char** protocols, int io_priority, GCancellable* cancellable,
                       GAsyncReadyCallback callback, gpointer user_data),
                      (session, msg, origin, protocols, io_priority, cancellable, callback,
                       user_data))
QUILLET_LAZY_FUNCTION(soup, SoupWebsocketConnection*, soup_session_websocket_connect_finish,
                      (SoupSession * session, GAsyncResult* result, GError** error),
                      (session, result, error))
QUILLET_LAZY_FUNCTION(soup, SoupWebsocketState, soup_websocket_connection_get_state,
                      (SoupWebsocketConnection * self), (self))
QUILLET_LAZY_FUNCTION(soup, GIOStream*, soup_websocket_connection_get_io_stream,
                      (SoupWebsocketConnection * self), (self))
QUILLET_LAZY_FUNCTION(soup, SoupWebsocketConnectionType,
                      soup_websocket_connection_get_connection_type,
                      (SoupWebsocketConnection * self), (self))
QUILLET_LAZY_FUNCTION(soup, void, soup_websocket_connection_close,
                      (SoupWebsocketConnection * self, gushort code, const char* data),
                      (self, code, data))
QUILLET_LAZY_FUNCTION(soup, void, soup_websocket_connection_send_text,
                      (SoupWebsocketConnection * self, const char* text), (self, text))
QUILLET_LAZY_FUNCTION(soup, void, soup_websocket_connection_send_binary,
                      (SoupWebsocketConnection * self, gconstpointer data, gsize length),
                      (self, data, length))
QUILLET_LAZY_FUNCTION(soup, void, soup_websocket_connection_set_max_incoming_payload_size,
                      (SoupWebsocketConnection * self, guint64 max_incoming_payload_size),
                      (self, max_incoming_payload_size))
QUILLET_LAZY_FUNCTION(soup, void, soup_websocket_connection_set_keepalive_interval,
                      (SoupWebsocketConnection * self, guint interval), (self, interval))

// Variadic: built the way libsoup builds it, from the session's type and the options.
extern "C" SoupSession* soup_session_new_with_options(const char* optname1, ...) {
  // C and C++ cannot pass a C-style `...` on to another variadic function, so an entry that
  // forwards named arguments cannot serve here. The options travel as a va_list, which
  // g_object_new_valist accepts.
  va_list options;
  // The list starts after optname1, the last named parameter, so its first item is the value of
  // that first option. For the arguments ("timeout", 30, nullptr) it holds 30 and then the nullptr
  // that ends the options.
  va_start(options, optname1);
  // GObject reads a value for each name until it meets a null name, so the caller must end the
  // options with one; without it, reading would run past the arguments. A null optname1 means no
  // options, and the session gets its default properties. Varargs carry no types, so each value
  // must be passed as the C type its property expects.
  GObject* session = g_object_new_valist(soup_session_get_type(), optname1, options);
  // A va_start needs its va_end in the same function, before returning. The call above has
  // consumed the list, so it can't be read again.
  va_end(options);
  // The new reference belongs to the caller. A GObject instance struct begins with its parent's
  // struct, so the address stays the same; C++ sees two unrelated structs and needs the
  // reinterpret_cast, which checks no type at run time.
  return reinterpret_cast<SoupSession*>(session);
}

// The Wi-Fi host's LAN server.
QUILLET_LAZY_FUNCTION(soup, GType, soup_server_get_type, (void), ())
QUILLET_LAZY_FUNCTION(soup, void, soup_server_add_early_handler,
                      (SoupServer * server, const char* path, SoupServerCallback callback,
                       gpointer user_data, GDestroyNotify destroy),
                      (server, path, callback, user_data, destroy))
QUILLET_LAZY_FUNCTION(soup, void, soup_server_add_handler,
                      (SoupServer * server, const char* path, SoupServerCallback callback,
                       gpointer user_data, GDestroyNotify destroy),
                      (server, path, callback, user_data, destroy))
QUILLET_LAZY_FUNCTION(soup, void, soup_server_add_websocket_handler,
                      (SoupServer * server, const char* path, const char* origin, char** protocols,
                       SoupServerWebsocketCallback callback, gpointer user_data,
                       GDestroyNotify destroy),
                      (server, path, origin, protocols, callback, user_data, destroy))
QUILLET_LAZY_FUNCTION(soup, gboolean, soup_server_listen,
                      (SoupServer * server, GSocketAddress* address,
                       SoupServerListenOptions options, GError** error),
                      (server, address, options, error))
QUILLET_LAZY_FUNCTION(soup, GSList*, soup_server_get_uris, (SoupServer * server), (server))
QUILLET_LAZY_FUNCTION(soup, void, soup_server_disconnect, (SoupServer * server), (server))
QUILLET_LAZY_FUNCTION(soup, const char*, soup_server_message_get_remote_host,
                      (SoupServerMessage * msg), (msg))
QUILLET_LAZY_FUNCTION(soup, void, soup_server_message_set_status,
                      (SoupServerMessage * msg, guint status_code, const char* reason_phrase),
                      (msg, status_code, reason_phrase))
QUILLET_LAZY_FUNCTION(soup, void, soup_server_message_set_response,
                      (SoupServerMessage * msg, const char* content_type, SoupMemoryUse resp_use,
                       const char* resp_body, gsize resp_length),
                      (msg, content_type, resp_use, resp_body, resp_length))
QUILLET_LAZY_FUNCTION(soup, SoupMessageHeaders*, soup_server_message_get_request_headers,
                      (SoupServerMessage * msg), (msg))
QUILLET_LAZY_FUNCTION(soup, const char*, soup_server_message_get_method, (SoupServerMessage * msg),
                      (msg))
QUILLET_LAZY_FUNCTION(soup, GUri*, soup_server_message_get_uri, (SoupServerMessage * msg), (msg))
QUILLET_LAZY_FUNCTION(soup, SoupMessageHeaders*, soup_server_message_get_response_headers,
                      (SoupServerMessage * msg), (msg))
QUILLET_LAZY_FUNCTION(soup, gboolean, soup_message_headers_header_contains,
                      (SoupMessageHeaders * hdrs, const char* name, const char* token),
                      (hdrs, name, token))

extern "C" SoupServer* soup_server_new(const char* optname1, ...) {
  // The same steps as for the session, with the server's type: the two functions treat their
  // options alike, so a change to one usually belongs in the other.
  va_list options;
  va_start(options, optname1);
  // The options follow the session's rules: name and value pairs up to a null name, or a null
  // optname1 for a server with default properties. This only creates the object; listening and
  // handlers are set up through the entries above.
  GObject* server = g_object_new_valist(soup_server_get_type(), optname1, options);
  va_end(options);
  return reinterpret_cast<SoupServer*>(server);
}
