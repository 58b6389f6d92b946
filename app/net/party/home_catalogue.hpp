#pragma once

// The host's library as the party offers it to guests: the home page's rows for a search.

#include <string>
#include <vector>

#include "net/party/catalog_row.hpp"

namespace quillet {

class HomeCatalogue {
 public:
  virtual ~HomeCatalogue() = default;
  // The library's rows, in library order, whose title or author contains the search text
  // (trimmed, lower-cased; empty means all).
  virtual std::vector<CatalogRow> rows(const std::string& query) const = 0;
};

}  // namespace quillet
