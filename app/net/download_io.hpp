#pragma once

// The desktop implementation of the download routine (libsoup): the same as
// download::download without the withdrawn test. Only download::download calls it.

#include "net/download.hpp"

namespace quillet::download {

Task<Result> platformDownload(std::string address, std::size_t cap, http::Limits limits);

// Whether a redirect from `from` to `to` (both absolute) may be followed: only to http
// or https, and never from https down to plain http on the product's own site.
bool redirectAllowed(const std::string& from, const std::string& to);

}  // namespace quillet::download
