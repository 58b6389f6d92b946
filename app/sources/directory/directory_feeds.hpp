#pragma once

// What the feed directory shows, worked out apart from its widgets: which catalogue feeds
// stand in which category for a search, which feeds of other languages are gathered in
// language groups, what the unofficial block holds, and the detail line of a feed. The
// directory never shows a featured feed; "nb" and "nn" count as "no" throughout.

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "sources/catalog/catalog.hpp"
#include "sources/catalog/feed_languages.hpp"

namespace quillet {

class AppLocalizations;
class SourcesState;

namespace directory_page {

using FeedGroups = std::vector<feed_languages::LanguageGroup<PuzzleSource>>;
// Whether a feed of a category matches; the third argument is its language's name.
using FeedMatch = std::function<bool(const DirectoryCategory& category, const PuzzleSource& feed,
                                     const std::string& languageName)>;
using LanguageNamer = std::function<std::string(const std::string& code)>;

// The feed's by-line and its about text, joined by " · "; the by-line is left out when it
// is empty or the feed's name, and an unofficial feed's reads "By …".
std::string feedDetailLine(const AppLocalizations& l10n, const PuzzleSource& feed);

// The search text as the directory compares it: trimmed and lower-cased.
std::string searchQuery(std::string_view text);

// True for an empty query, else when the category's name or the feed's name, by-line,
// about text or label contains it (lower-cased).
bool matches(std::string_view query, const DirectoryCategory& category, const PuzzleSource& feed);

// The groups of the categories' feeds that are not in the app language, leaving out the
// ids in `exclude`; a feed in two categories is taken once, with its first category, when
// `match` takes it there. Groups are ordered by their folded names, then by code.
FeedGroups otherLanguageFeeds(const std::vector<DirectoryCategory>& categories,
                              std::string_view appLanguage, const FeedMatch& match,
                              const LanguageNamer& languageName,
                              const std::set<std::string>& exclude);

// One category as the directory shows it.
struct DirectorySection {
  std::string id, name, about;  // the category's
  std::vector<PuzzleSource> feeds;
};

// The unofficial block: the unofficial feeds the search keeps, split by language.
struct UnofficialBlock {
  std::size_t kept = 0;            // the turn-on row counts these
  std::vector<PuzzleSource> same;  // the app language's (every one without `spans`)
  FeedGroups groups;               // the other languages'
};

// Everything the directory lists for one state of its search.
struct DirectoryView {
  bool spans = false;  // the candidate feeds span more than one language: badges and groups
  std::vector<DirectorySection> sections;
  FeedGroups otherLanguages;
  std::optional<UnofficialBlock> unofficial;

  // Nothing to list: the directory then shows its status card.
  bool empty() const { return sections.empty() && otherLanguages.empty() && !unofficial; }
};

// What the directory lists for `query` (already trimmed and lower-cased), with unofficial
// feeds shown as entries when `unofficialOn`. Language names and the unofficial heading
// come from `l10n`.
DirectoryView directoryView(const SourcesState& state, const std::string& query, bool unofficialOn,
                            std::string_view appLanguage, const AppLocalizations& l10n);

// The language code of a locale's language, "en" when it has none.
std::string appLanguageOf(std::string_view localeLanguage);

}  // namespace directory_page
}  // namespace quillet
