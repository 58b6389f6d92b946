// What the home page does to library puzzles: restart, done marks with Undo, delete one
// or the selection, and printing the suggested puzzle.

#include <ctime>

#include "game/model/own_grid_store.hpp"
#include "game/model/progress.hpp"
#include "home/state/home_state.hpp"
#include "l10n/l10n.hpp"
#include "library/library_entry.hpp"
#include "settings/settings.hpp"
#include "shell/dates.hpp"

namespace quillet {

namespace {

constexpr std::string_view restartIcon = "restart_alt";
constexpr std::string_view deleteIcon = "delete";

// The day is the local one, so the same instant can give different dates in different time zones.
// tm_year counts from 1900 and tm_mon from 0: 124 and 0 become January 2024.
std::optional<std::string> longDateOf(const Entry& entry) {
  if (!entry.date) return std::nullopt;
  const std::time_t t = std::chrono::system_clock::to_time_t(*entry.date);
  std::tm local{};
  localtime_r(&t, &local);
  using namespace std::chrono;
  return main::longDate(year_month_day(year(local.tm_year + 1900),
                                       month(static_cast<unsigned>(local.tm_mon + 1)),
                                       day(static_cast<unsigned>(local.tm_mday))));
}

}  // namespace

// The entry is taken by value because the task goes on after the question, when the list it came
// from may have been rebuilt.
Task<void> HomePageState::restart(Entry entry) {
  auto alive = token();
  const AppLocalizations& l10n = L10n::current();
  if (!hooks_.confirm) co_return;
  ConfirmQuestion question{
      std::string(restartIcon), l10n.homeRestartTitle(),
      entry.title.empty() ? l10n.homeRestartBody() : l10n.homeRestartBodyNamed(entry.title),
      l10n.homeRestartConfirm()};
  const bool yes = co_await hooks_.confirm(std::move(question));
  // The token is tested first: shown() and the members may be used only while the page state still
  // exists.
  if (!alive || !yes || !shown()) co_return;
  // Progress and the user's own grid are stored under the puzzle key, the completion mark under
  // the name, so an entry without a key loses only its mark.
  if (entry.key) {
    Progress::clear(*entry.key);
    OwnGrids::clear(*entry.key);
  }
  settings_->completed.erase(entry.name);
  // Read again after the clear and before changed(), or the page would still hold the old
  // progress.
  summaries = Progress::summaries();
  changed();
  saveQuietly();
  toast(entry.title.empty() ? l10n.homeRestarted() : l10n.homeRestartedNamed(entry.title));
}

// Works as a toggle: a puzzle already done goes to markNotDone() without a question, any other is
// rated first and then marked.
Task<void> HomePageState::markDone(std::optional<Entry> suggestion) {
  auto alive = token();
  if (!suggestion) co_return;
  const Entry entry = *suggestion;
  if (isDone(entry)) {
    markNotDone(entry);
    co_return;
  }
  if (!hooks_.rate) co_return;
  // The stars from before, 0 for unrated, are both the dialog's starting value and what Undo puts
  // back.
  const int before = settings_->ratings.contains(entry.name)
                         ? static_cast<int>(settings_->ratings.find(entry.name)->second)
                         : 0;
  std::optional<int> chosen = co_await hooks_.rate(entry.title, before);
  // No choice leaves both the stars and the mark as they were; a chosen 0 still marks the puzzle
  // done.
  if (!alive || !chosen) co_return;
  setStars(entry, *chosen);
  setDone(entry, true);
  // With the page out of view the mark stays, but no Undo is offered.
  if (!shown() || !hooks_.toastUndo) co_return;
  auto undo = [this, alive, entry, before] {
    if (!alive) return;
    setStars(entry, before);
    setDone(entry, false);
  };
  hooks_.toastUndo(L10n::current().homeMarkedDone(entry.title), undo);
}

void HomePageState::markNotDone(const Entry& entry) {
  auto found = settings_->completed.find(entry.name);
  // Copied before setDone() runs, since Undo needs the old value. If the settings held no mark,
  // Undo does nothing.
  const std::optional<std::string> was =
      found == settings_->completed.end() ? std::nullopt : std::optional(found->second);
  setDone(entry, false);
  if (!shown() || !hooks_.toastUndo) return;
  auto undo = [this, alive = token(), name = entry.name, was] {
    if (!alive || !was) return;
    // The date it had, not today's.
    settings_->completed[name] = *was;
    changed();
    saveQuietly();
  };
  hooks_.toastUndo(L10n::current().homeNoLongerDone(entry.title), undo);
}

Task<void> HomePageState::remove(Entry entry) {
  auto alive = token();
  const AppLocalizations& l10n = L10n::current();
  // The path is fixed before the question, so the deletion works on the folder that was open when
  // the user was asked.
  const std::optional<std::string> path = libraryPath();
  if (!hooks_.confirm || !path) co_return;
  ConfirmQuestion question{
      std::string(deleteIcon), l10n.homeDeleteTitle(),
      entry.title.empty() ? l10n.homeDeleteBody() : l10n.homeDeleteBodyNamed(entry.title),
      l10n.commonDelete()};
  const bool yes = co_await hooks_.confirm(std::move(question));
  if (!alive || !yes || !shown()) co_return;
  // C++ does not allow co_await inside a catch block, so the error text is kept here and the
  // rescan and the message follow outside it.
  std::optional<std::string> failure;
  try {
    co_await library::deleteEntryFiles(entry, *path);
  } catch (const std::exception& error) {
    failure = error.what();
  }
  if (!alive || !shown()) co_return;
  bool changedSettings = false;
  if (settings_->suggestion == entry.name) {
    settings_->suggestion.reset();
    changedSettings = true;
  }
  if (settings_->favoritePuzzles.erase(entry.name)) changedSettings = true;
  // After a failure too: what was deleted before it is gone, and the list shows that.
  if (changedSettings || failure) saveQuietly();
  // The rescan comes before the message, so the list is read again by the time the result is
  // announced.
  co_await rescan();
  if (!alive) co_return;
  if (failure) {
    toast(l10n.homeDeleteFailed(*failure));
  } else {
    toast(entry.title.empty() ? l10n.homeDeleted() : l10n.homeDeletedNamed(entry.title));
  }
}

Task<void> HomePageState::deleteSelected() {
  auto alive = token();
  const AppLocalizations& l10n = L10n::current();
  const std::optional<std::string> path = libraryPath();
  // Copies, not references: entries may change while the question or a deletion is awaited, and
  // the count in the question must match what is deleted.
  std::vector<Entry> targets;
  for (const Entry& entry : entries) {
    if (selected.contains(entry.name)) targets.push_back(entry);
  }
  const long long n = static_cast<long long>(targets.size());
  if (n == 0 || !hooks_.confirm || !path) co_return;
  ConfirmQuestion question{std::string(deleteIcon), l10n.homeDeleteSelectedTitle(n),
                           l10n.homeDeleteSelectedBody(n), l10n.commonDelete()};
  const bool yes = co_await hooks_.confirm(std::move(question));
  if (!alive || !yes || !shown()) co_return;
  std::optional<std::string> failure;
  for (const Entry& target : targets) {
    try {
      co_await library::deleteEntryFiles(target, *path);
    } catch (const std::exception& error) {
      failure = error.what();
      // The first failure ends the run: with five chosen and the third failing, two are deleted
      // and the last two are not tried. The settings of the failed one stay as they are.
      break;
    }
    if (!alive) co_return;
    if (settings_->suggestion == target.name) settings_->suggestion.reset();
    settings_->favoritePuzzles.erase(target.name);
  }
  if (!alive || !shown()) co_return;
  selected.clear();
  saveQuietly();
  co_await rescan();
  if (!alive) co_return;
  toast(failure ? l10n.homeDeleteFailed(*failure) : l10n.homeDeletedCount(n));
}

void HomePageState::clearSelection() {
  selected.clear();
  changed();
}

Task<void> HomePageState::print(std::optional<Entry> suggestion) {
  auto alive = token();
  // One print is prepared at a time; a second call while the flag is set returns at once.
  if (!suggestion || printing) co_return;
  const Entry entry = *suggestion;
  printing = true;
  changed();
  const AppLocalizations& l10n = L10n::current();
  std::optional<std::string> failure;
  std::optional<PrintJob> job;
  try {
    std::optional<PuzFile> puzzle = puzFor(entry);
    std::optional<std::string> pdfPath;
    // The entry's own PDF is used even beside a readable puzzle, as its print edition. The
    // official PDF is only a substitute for a puzzle that cannot be read.
    if (entry.pdfPath) {
      pdfPath = entry.pdfPath;
    } else if (!puzzle) {
      pdfPath = entry.officialPdfPath;
    }
    if (!pdfPath && !puzzle) {
      throw std::runtime_error(library::unsupported(entry).value_or(l10n.homePrintUnreadable()));
    }
    std::optional<std::vector<std::uint8_t>> pdf;
    if (pdfPath) {
      pdf = co_await library::readPdf(*pdfPath);
      if (!alive) co_return;
    }
    job.emplace();
    job->title = entry.title;
    job->pdfOnly = !puzzle;
    if (puzzle) {
      job->printEdition = pdf;
      const std::optional<std::string> header = longDateOf(entry);
      const bool wordBreaks = settings_->wordBreaks;
      // The puzzle, date and word-break setting are captured as copies, because the document may
      // be rendered again for another page format after this task has moved on.
      job->document = [puzzle = *puzzle, header, wordBreaks](PageFormat format) {
        return PuzRenderer::render(puzzle, header, format, wordBreaks);
      };
    } else {
      // pdfPath was set if this branch is reached, since the check above throws when both it and
      // the puzzle are missing. The page format is ignored: the PDF is handed on as it is.
      job->document = [bytes = *pdf](PageFormat) -> Task<std::vector<std::uint8_t>> {
        co_return bytes;
      };
    }
  } catch (const std::exception& error) {
    failure = error.what();
  }
  if (!alive) co_return;
  if (failure) {
    printing = false;
    changed();
    toast(l10n.homePrintFailed(*failure));
    co_return;
  }
  if (!shown()) {
    printing = false;
    co_return;
  }
  // Cleared before the preview opens, so the flag covers the preparation only and not the time the
  // preview stays up.
  printing = false;
  changed();
  if (hooks_.showPrint) co_await hooks_.showPrint(std::move(*job));
}

}  // namespace quillet
