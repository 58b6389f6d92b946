#pragma once

// What the browse page shows of a feed's listing, apart from its widgets: the search, which
// items are in the library, what the end of an item's row shows and the message after a
// download.

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "import/import.hpp"
#include "sources/engine/feed.hpp"

namespace quillet {

class AppLocalizations;

namespace browse_items {

// The search text as the page compares it: trimmed and lower-cased.
std::string query(std::string_view typed);

// The positions of the items whose lower-cased title holds `query` (every item for ""),
// in the feed's order.
std::vector<std::size_t> matching(const std::vector<FeedItem>& items, const std::string& query);

// An item is in the library when it has links and every one of them is in `links`.
bool inLibrary(const FeedItem& item, const std::set<std::string>& links);

// What the end of an item's row shows, in order of precedence.
enum class ItemEnd { busy, inLibrary, get };
ItemEnd itemEnd(bool busy, bool inLibrary);

// The message after a download that gave `result`: none without skips; the answers-not-out
// message when the first skip is for that reason; else the unreadable message.
std::optional<std::string> downloadMessage(const AppLocalizations& l10n,
                                           const ImportResult& result);

}  // namespace browse_items
}  // namespace quillet
