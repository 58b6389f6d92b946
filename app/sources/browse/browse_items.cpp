/*
 * Holds the browse page's decisions as functions without state of their own. The page runs the
 * typed text through query() once and hands the result to matching(), which lower-cases the titles
 * only and so needs a query that is lower-case already.
 */
#include "sources/browse/browse_items.hpp"

#include "l10n/app_localizations.hpp"
#include "platform/text.hpp"
#include "puzzle/read_problem.hpp"

namespace quillet::browse_items {

namespace {

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The reason may hold a bare Why or a ReadProblem that carries one, so both are looked into;
// anything else counts as no.
bool answersNotOut(const SkipReason& reason) {
  if (const auto* why = std::get_if<Why>(&reason)) return *why == Why::answersNotOut;
  if (const auto* problem = std::get_if<ReadProblem>(&reason)) {
    return problem->why() == Why::answersNotOut;
  }
  return false;
}

}  // namespace

std::string query(std::string_view typed) {
  while (!typed.empty() && isSpace(typed.front())) typed.remove_prefix(1);
  while (!typed.empty() && isSpace(typed.back())) typed.remove_suffix(1);
  return text::toLower(typed);
}

std::vector<std::size_t> matching(const std::vector<FeedItem>& items, const std::string& query) {
  std::vector<std::size_t> out;
  out.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (query.empty() || text::toLower(items[i].title).find(query) != std::string::npos) {
      // Positions are kept instead of copies, so a match still leads back to its place in the full
      // listing.
      out.push_back(i);
    }
  }
  return out;
}

bool inLibrary(const FeedItem& item, const std::set<std::string>& links) {
  // Without this test an item with no links would pass the loop below and count as saved.
  if (item.links.empty()) return false;
  for (const std::string& link : item.links) {
    if (!links.contains(link)) return false;
  }
  return true;
}

ItemEnd itemEnd(bool busy, bool inLibrary) {
  if (busy) return ItemEnd::busy;
  return inLibrary ? ItemEnd::inLibrary : ItemEnd::get;
}

std::optional<std::string> downloadMessage(const AppLocalizations& l10n,
                                           const ImportResult& result) {
  if (result.skips.empty() && result.lines.empty()) return std::nullopt;
  if (!result.skips.empty() && answersNotOut(result.skips.front().reason)) {
    return l10n.feedsBrowseAnswersNotOut();
  }
  return l10n.feedsBrowseUnreadable();
}

}  // namespace quillet::browse_items
