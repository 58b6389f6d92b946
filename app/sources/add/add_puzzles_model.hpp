#pragma once

// What the add-puzzles page shows, worked out apart from its widgets: the followed feeds
// split by kind and language, the status and menu of a feed's row, the summary of a
// check, and the split of picked files into printable PDFs and the rest.

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "import/import.hpp"
#include "sources/catalog/catalog.hpp"
#include "sources/catalog/feed_languages.hpp"
#include "sources/state/state.hpp"

namespace quillet {

class AppLocalizations;

namespace add_puzzles {

// A feed on the page with whether its row may unfollow it.
struct FeedEntry {
  PuzzleSource source;
  bool unfollowable = false;
};

// The page's feed lists.
struct FeedLists {
  std::vector<PuzzleSource> listed;  // featured, never unfollowed
  std::vector<PuzzleSource> official;
  std::vector<PuzzleSource> unofficial;  // followed unofficial feeds
  bool spans = false;                    // the counted feeds span languages
  feed_languages::LanguageSplit<FeedEntry> main;
  feed_languages::LanguageSplit<FeedEntry> unofficialSplit;

  bool empty() const { return listed.empty() && official.empty() && unofficial.empty(); }
};

// The lists as the page builds them. `unofficialOn`: unofficial feeds are allowed (only
// then do they count for `spans`).
FeedLists feedLists(const SourcesState& state, std::string_view appLanguage, bool unofficialOn,
                    const AppLocalizations& l10n);

// What a feed's row derives from its state.
struct RowFacts {
  bool on = false;
  bool resting = false;  // unofficial while unofficial feeds are off
  bool active = false;
  bool failing = false;
  bool hasFiles = false;
};
RowFacts rowFacts(const PuzzleSource& source, const SourceState& state, bool unofficialOn);

// The status line of a feed's row.
std::string statusText(const AppLocalizations& l10n, const RowFacts& facts,
                       const SourceState& state);

// The detail line under a feed's name: its by-line (unless it repeats the name; "By …"
// for an unofficial feed) and its description, joined by " · ".
std::string detailLine(const AppLocalizations& l10n, const PuzzleSource& source);

// One item of a row's menu.
struct MenuItem {
  std::string value;  // "browse", "check", "keep", "delete", "website", "support", "unfollow"
  std::string label;
  bool enabled = true;
  bool operator==(const MenuItem&) const = default;
};
// The menu of a row. `canCheck`: no check of the page runs; `canBrowse`: the browse page
// can be opened at all.
std::vector<MenuItem> rowMenu(const AppLocalizations& l10n, const PuzzleSource& source,
                              const RowFacts& facts, const SourceState& state, bool canCheck,
                              bool unfollowable, bool canBrowse = true);

// How many library files are recorded for the feed (its saved files and linked items,
// each path once).
int savedCount(const SourceState& state);

// The status line after a check: the added count, then the cleared and unreachable
// counts when there are any.
std::string checkSummary(const AppLocalizations& l10n, int added, int deleted, int unreachable);

// The feeds whose following, switch or keep rule differ between two states.
struct FeedSettings {
  std::map<std::string, std::string> byId;  // id → what the page can change of it
};
FeedSettings feedSettings(const SourcesState& state);
std::set<std::string> changedFeeds(const FeedSettings& before, const FeedSettings& after);

// The split of picked files: the printable PDFs (by name, any case) and the rest, each in
// picking order, and whether every picked file is a PDF.
struct PickedSplit {
  std::vector<std::size_t> pdfs;
  std::vector<std::size_t> others;
  bool allPdfs = false;
};
PickedSplit splitPicked(const std::vector<std::string>& names);

// The home page's import runner and PDF import, as the add-puzzles page receives them.
using RunImport = std::function<Task<void>(std::string label, ImportRun job)>;
using ImportPdfs =
    std::function<Task<std::vector<ImportSource>>(std::vector<ImportSource>, bool strict)>;

// Imports picked files: the PDFs go to `importPdfs` first (strict when every file is a
// PDF), then the others followed by the PDFs it handed back go through `runImport`, under
// "Adding puzzles…", when any are left.
Task<void> importPicked(std::vector<ImportSource> sources, RunImport runImport,
                        ImportPdfs importPdfs);

// The subtitle of a "From files" row.
std::string fromFilesLine(const AppLocalizations& l10n);

}  // namespace add_puzzles
}  // namespace quillet
