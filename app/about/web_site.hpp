#pragma once

// The product's web site: the catalogue, the music, the supporters and playtesters
// lists and the about page's links live under it.

#include <string>
#include <string_view>

namespace quillet::site {

// The site's origin without a trailing slash ("https://quillet.app"). Chosen when the
// program is built (the QUILLET_SITE build setting); the environment variable
// QUILLET_SITE, when set and not empty, overrides it (the tests point it at loopback).
std::string base();

// The address of `path` ("/supporters.json") on the site.
std::string url(std::string_view path);

// The site's host name in lower case ("quillet.app"): the domain that is never withdrawn.
std::string domain();

}  // namespace quillet::site
