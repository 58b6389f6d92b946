/*
 * Builds addresses on the product's site from one origin, which base() works out afresh on each
 * call.
 */
#include "about/web_site.hpp"

#include <glib.h>

#include "platform/env.hpp"
#include "platform/text.hpp"

#ifndef QUILLET_SITE_DEFAULT
#define QUILLET_SITE_DEFAULT "https://quillet.app"
#endif

namespace quillet::site {

std::string base() {
  std::string value = env("QUILLET_SITE").value_or("");
  if (value.empty()) value = QUILLET_SITE_DEFAULT;
  while (!value.empty() && value.back() == '/') value.pop_back();
  return value;
}

// The path brings its own leading slash, because base() has stripped the trailing ones.
std::string url(std::string_view path) {
  return base() + std::string(path);
}

std::string domain() {
  std::string origin = base();
  GUri* uri = g_uri_parse(origin.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!uri) return "";
  const char* host = g_uri_get_host(uri);
  // The host belongs to the GUri, so it is copied before the unref; a port is not part of it.
  std::string result = host ? text::toLower(host) : "";
  g_uri_unref(uri);
  return result;
}

}  // namespace quillet::site
