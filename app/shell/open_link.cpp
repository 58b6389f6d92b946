/*
 * Checks an address against a short list of schemes before handing it to the desktop. Launching
 * runs the check itself, so callers need not do so first, and a refusal and a failed start both
 * come back as false.
 */
#include "shell/open_link.hpp"

#include <gio/gio.h>
#include <glib.h>

#include <algorithm>

namespace quillet {

bool linkAllowed(std::string_view address) {
  // The limit counts bytes: 8192 pass, 8193 do not.
  if (address.empty() || address.size() > 8192) return false;
  // Spaces and control characters never belong in an address handed to a launcher.
  if (std::any_of(address.begin(), address.end(),
                  [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7F; })) {
    return false;
  }
  std::string text(address);
  GError* error = nullptr;
  // Parsing without a base fails for a relative address. The flag leaves percent escapes
  // undecoded.
  GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_ENCODED, &error);
  if (!uri) {
    g_clear_error(&error);
    return false;
  }
  std::string scheme = g_uri_get_scheme(uri);
  std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) {
    return static_cast<char>(g_ascii_tolower(static_cast<char>(c)));
  });
  bool ok = false;
  if (scheme == "http" || scheme == "https") {
    const char* host = g_uri_get_host(uri);
    ok = host && *host;
  } else if (scheme == "mailto") {
    const char* path = g_uri_get_path(uri);
    ok = path != nullptr;
  }
  // The host and path pointers belong to `uri`, so the verdict is settled before this releases it.
  g_uri_unref(uri);
  return ok;
}

bool launchLink(const std::string& address) {
  if (!linkAllowed(address)) return false;
  GError* error = nullptr;
  gboolean launched = g_app_info_launch_default_for_uri(address.c_str(), nullptr, &error);
  g_clear_error(&error);
  return launched;
}

}  // namespace quillet
