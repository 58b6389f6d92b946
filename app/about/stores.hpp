#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillet {

class AppLocalizations;

// The store a build is made for.
enum class Store { direct, play, microsoft, steam };

// A store's review entry: the link into the store's own app (tried first) and the
// web page (when the app link cannot be opened).
struct StoreListing {
  Store store;
  std::string appLink;
  std::string webLink;
  // The review row's text.
  std::string label(const AppLocalizations& messages) const;
};

// The first store whose name equals `name`; `direct` when none does.
Store storeNamed(std::string_view name);
// The store of this build (fixed when the program is built; `direct` by default).
Store currentStore();
// The review listing of a store; none for `direct`.
std::optional<StoreListing> listingOf(Store store);
// The review listing of this build's store, or none.
std::optional<StoreListing> reviewListing();

}  // namespace quillet
