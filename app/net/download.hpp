#pragma once

// The one routine through which the program downloads from the web: GET one address,
// follow at most five redirects, refuse bodies over a cap chosen by the caller and
// withdrawn web sites (before and after redirects), and turn every failure into one
// translated message (raised as UserMessage) that the caller shows unchanged.

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "platform/async.hpp"
#include "platform/http.hpp"

namespace quillet::download {

struct Result {
  std::vector<std::uint8_t> bytes;
  std::string finalAddress;  // after redirects
};

// Downloads `address` (absolute http or https) with a body of at most `cap` bytes.
// Throws UserMessage with one of the netDownload… messages of the current language.
Task<Result> download(std::string address, std::size_t cap, http::Limits limits = {});

// Whether a failure of `download` is the site's own answer with an HTTP error status
// (as against a network failure, a time-out or a refusal): its text has the form of
// netDownloadHttpError or netDownloadFailedStatus with a three-digit status.
bool siteAnswered(std::string_view failure);
bool siteAnswered(const std::exception_ptr& failure);

}  // namespace quillet::download
