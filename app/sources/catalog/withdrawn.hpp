#pragma once

// The withdrawn list: feeds (by id) and web sites (by host) the program must no longer
// use. It comes with the site catalogue and is kept in the feed state file; the
// download routine refuses withdrawn hosts before and after redirects. The product's
// own site can never be withdrawn.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json_fwd.hpp"
#include "platform/json_in.hpp"

namespace quillet {

struct WithdrawnEntry {
  std::string id;      // a withdrawn feed's id, or ""
  std::string host;    // a withdrawn host (and every host below it), lower case, or ""
  std::string since;   // YYYY-MM-DD, or ""
  std::string reason;  // at most 40 characters, or ""

  // None when the value is not an object or neither id nor host is usable.
  static std::optional<WithdrawnEntry> fromJson(const Json& value);
  static std::optional<WithdrawnEntry> fromJson(const JsonValue& value);
  Json toJson() const;
  bool operator==(const WithdrawnEntry&) const = default;
};

class Withdrawn {
 public:
  Withdrawn() = default;
  explicit Withdrawn(std::vector<WithdrawnEntry> entries) : entries_(std::move(entries)) {}

  // None when the value is not an array (the list in force then stays); else the
  // usable entries of its first 500 elements.
  static std::optional<Withdrawn> fromJson(const Json& value);
  static std::optional<Withdrawn> fromJson(const JsonValue& value);
  Json toJson() const;

  bool isEmpty() const { return entries_.empty(); }
  const std::vector<WithdrawnEntry>& entries() const { return entries_; }

  bool hasId(std::string_view id) const;
  // True for a listed host and every host below it, never for the product's own domain.
  bool hasHost(std::string_view host) const;
  bool blocksFeed(std::string_view id, const std::string& url) const;
  bool blocksUri(const std::string& address) const;

 private:
  std::vector<WithdrawnEntry> entries_;
};

// The list in force for code without a feed state at hand (the download routine).
// Read and replaced on the main loop only.
Withdrawn& withdrawnNow();

}  // namespace quillet
