// How the puzzle sources screens meet: what the home page hands the add-puzzles page, the
// operations an open add-puzzles page offers the flows it starts, and the openers of the
// other sources screens that the page and the home page call. The screens keep no library
// data of their own: the feed state is the shared `SourcesState`, and every change of the
// library goes through these callbacks.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "import/import.hpp"
#include "platform/async.hpp"
#include "sources/catalog/catalog.hpp"
#include "sources/catalog/feed_languages.hpp"
#include "sources/state/state.hpp"

namespace Gtk {
class Widget;
}

namespace quillet {

struct FeedCheckReport;

// One import run: given the library folder, the keys of the puzzles already in it and the
// passphrase (none until the runner has asked for one), it imports and gives the result,
// or none when there is no summary to show. It throws the import's passphrase failure to
// have the runner ask for the passphrase and run it again.
using ImportJob = std::function<Task<std::optional<ImportResult>>(
    std::string libraryPath, KeySet knownKeys, std::optional<std::string> passphrase)>;

// What the home page hands the add-puzzles page.
struct AddPuzzlesHooks {
  std::shared_ptr<SourcesState> state;
  bool fromLink = false;  // open the link dialog once the page has appeared
  std::string libraryPath;
  // Rescans the library after files of a feed changed (not awaited by the page).
  std::function<Task<void>(bool quiet)> onLibraryChanged;
  // The home page's feed check of the feeds in `only`; `status` gets its progress texts.
  std::function<Task<FeedCheckReport>(std::function<void(const std::string&)> status,
                                      std::set<std::string> only)>
      checkFeeds;
  // The dry run of a keep rule: how many library puzzles of the feed it would delete.
  std::function<Task<std::optional<int>>(std::string feedId, Retention rule)> countRetention;
  // The home page's import runner: progress dialog with `label`, passphrase, summary.
  std::function<Task<void>(std::string label, ImportJob job)> runImport;
  // The home page's PDF import: gives back the sources that still need the ordinary import.
  std::function<Task<std::vector<ImportSource>>(std::vector<ImportSource>, bool strict)> importPdfs;
  bool firstVisit = false;  // opened from the empty library
  std::function<Task<void>(bool quiet)> rescan;
  // Asks for a new library folder and switches to it: the new path, or none.
  std::function<Task<std::optional<std::string>>()> changeLibrary;
};

// What the browse page is opened with.
struct BrowseRequest {
  PuzzleSource source;
  std::shared_ptr<SourcesState> state;  // the source's record is `state->of(source.id)`
  std::string libraryPath;
  std::function<void()> onAdded;  // after a puzzle was added: save the state, rescan
};

// The operations of an open add-puzzles page that the flows it starts use.
class AddPuzzlesOps {
 public:
  virtual ~AddPuzzlesOps() = default;
  virtual Gtk::Widget& widget() = 0;  // the page, for dialogs and message bars
  virtual bool shown() const = 0;
  virtual const AddPuzzlesHooks& hooks() const = 0;
  // Runs `change` inside a rebuild, saves the feed state and marks the page changed.
  virtual void update(std::function<void()> change) = 0;
  // Checks the feeds in `ids` with the page's status line (nothing when one runs).
  virtual Task<void> check(std::set<std::string> ids) = 0;
  // Unofficial feeds were turned on from a flow of the page.
  virtual void setUnofficialOn(bool on) = 0;
};

// Cards of rows for one language group's feeds, as each screen makes them.
using FeedRowsCard = std::function<Gtk::Widget*(const std::vector<PuzzleSource>& feeds)>;

// The openers of the other sources screens, given to the add-puzzles page and the home page.
struct SourcesScreens {
  // The feed directory: the feeds picked there in picking order, none when nothing was.
  std::function<Task<std::optional<std::vector<PuzzleSource>>>(Watched<Gtk::Widget> from,
                                                               std::shared_ptr<SourcesState>)>
      openDirectory;
  // The browse page of one feed; completes when it has closed.
  std::function<Task<void>(Watched<Gtk::Widget> from, BrowseRequest)> openBrowse;
  // Adding from a pasted link, run by an open add-puzzles page.
  std::function<Task<void>(AddPuzzlesOps&)> fromLink;
  // The "Other languages" block of a list of feeds: its widgets in order.
  std::function<std::vector<Gtk::Widget*>(
      const std::vector<feed_languages::LanguageGroup<PuzzleSource>>& groups, FeedRowsCard rows,
      const std::string& keyPrefix, bool inner)>
      otherLanguageSections;
};

}  // namespace quillet
