// Files that reach the library from the home page: dropped or opened paths, sorted into
// printable PDFs and the rest, then imported under the page's progress and passphrase
// dialogs, with the library's own keys for de-duplication; and the answers of a solution
// PDF for a library puzzle that came without them.

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>

#include "game/model/game.hpp"
#include "home/state/home_state.hpp"
#include "l10n/l10n.hpp"
#include "library/library_entry.hpp"
#include "pdf_import/puz/puz_answers.hpp"
#include "platform/files.hpp"
#include "platform/text.hpp"

namespace quillet {

namespace {

constexpr std::uint64_t pdfTestCap = 52'428'800;  // 50 MiB

bool isRegularFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// One run of the import of offered files (a coroutine of its own: nothing it needs lives
// in the job that starts it).
Task<std::optional<ImportResult>> importOffered(std::string path,
                                                std::shared_ptr<std::vector<ImportSource>> offered,
                                                KeySet known, std::optional<std::string> passphrase,
                                                std::shared_ptr<ImportResume> resume) {
  ImportResult result = co_await importSources(std::move(path), *offered, std::move(known),
                                               std::move(passphrase), std::move(resume));
  co_return result;
}

}  // namespace

ImportSource pathSource(const std::string& path) {
  if (isRegularFile(path)) return fileSource(path);
  // Nothing to read: the import tells it by its name and its (absent) bytes and skips it.
  ImportSource source;
  source.name = std::filesystem::path(path).filename().string();
  if (source.name.empty()) source.name = path;
  source.size = []() -> Task<std::uint64_t> { co_return 0; };
  source.read = []() -> Task<std::vector<std::uint8_t>> { co_return std::vector<std::uint8_t>{}; };
  source.head = [](std::size_t) -> Task<std::vector<std::uint8_t>> {
    co_return std::vector<std::uint8_t>{};
  };
  return source;
}

Task<bool> isPrintablePdf(ImportSource source) {
  const std::string lower = text::toLower(source.name);
  if (lower.ends_with(".pdf")) co_return true;
  const bool bare = lower.find('.') == std::string::npos;
  if (!bare && !lower.ends_with(".bin")) co_return false;
  const std::uint64_t size = co_await source.size();
  if (size > pdfTestCap) co_return false;
  std::vector<std::uint8_t> head;
  if (source.head) {
    head = co_await source.head(6);
  } else {
    head = co_await source.read();
  }
  static constexpr std::string_view signature = "%PDF-";
  co_return head.size() >= 6 && std::equal(signature.begin(), signature.end(), head.begin());
}

Task<void> HomePageState::addFiles(std::vector<std::string> paths) {
  auto alive = token();
  std::vector<ImportSource> others;
  std::vector<ImportSource> pdfs;
  for (const std::string& path : paths) {
    ImportSource source = pathSource(path);
    const bool pdf = co_await isPrintablePdf(source);
    if (!alive) co_return;
    (pdf ? pdfs : others).push_back(std::move(source));
  }
  if (!pdfs.empty()) {
    std::vector<ImportSource> rest = co_await importPdfs(std::move(pdfs), false);
    if (!alive) co_return;
    for (ImportSource& source : rest) others.push_back(std::move(source));
  }
  if (others.empty() || !shown()) co_return;
  const std::string label =
      L10n::current().homeAddingPuzzles(static_cast<long long>(others.size()));
  co_await importFiles(label, std::move(others));
}

Task<std::vector<ImportSource>> HomePageState::importPdfs(std::vector<ImportSource> sources,
                                                          bool strict) {
  const std::optional<std::string> path = libraryPath();
  if (!hooks_.importPdfs || !path || !shown()) co_return sources;
  auto alive = token();
  Task<pdf_import_flow::PdfImportOutcome> importing =
      hooks_.importPdfs(std::move(sources), knownKeys(), *path, strict);
  pdf_import_flow::PdfImportOutcome outcome = co_await importing;
  if (alive && outcome.added > 0) co_await rescan();
  co_return std::move(outcome.rest);
}

Task<void> HomePageState::importFiles(std::string label, std::vector<ImportSource> sources) {
  // One resume record for every run of this import: after a passphrase it goes on from
  // the archive that asked, neither writing nor counting anything twice.
  auto resume = std::make_shared<ImportResume>();
  auto offered = std::make_shared<std::vector<ImportSource>>(std::move(sources));
  ImportRun job = [offered, resume](std::string path, KeySet known,
                                    std::optional<std::string> passphrase) {
    return importOffered(std::move(path), offered, std::move(known), std::move(passphrase), resume);
  };
  co_await runImport(std::move(label), std::move(job));
}

Task<void> HomePageState::runImport(std::string label, ImportRun job) {
  auto alive = token();
  const std::optional<std::string> path = libraryPath();
  if (!path || !job) co_return;
  std::optional<ImportResult> result;
  if (hooks_.runImport) {
    result = co_await hooks_.runImport(std::move(label), *path, knownKeys(), std::move(job));
  } else {
    try {
      result = co_await job(*path, knownKeys(), std::nullopt);
    } catch (const std::exception&) {
      if (alive) toast(L10n::current().homeImportFailed());
      co_return;
    }
  }
  if (!alive || !result) co_return;
  if (result->added > 0) co_await rescan();
}

ConfirmQuestion markWrongQuestion() {
  const AppLocalizations& l10n = L10n::current();
  return {"checklist", l10n.solverMarkWrongTitle(), l10n.solverMarkWrongBody(),
          l10n.solverMarkWrongConfirm()};
}

Task<void> HomePageState::importSolution(Entry entry) {
  auto alive = token();
  const AppLocalizations& l10n = L10n::current();
  if (!libraryPath() || !hooks_.pickSolution) co_return;
  std::optional<PdfRead> read;
  std::optional<std::string> problem;
  try {
    read = co_await hooks_.pickSolution();
  } catch (const PdfProblem& e) {
    problem = pdf_import_flow::pdfProblemText(l10n, e);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "A solution PDF: %s\n", e.what());
    problem = l10n.pdfImportErrorUnreadable();
  }
  if (!alive || !shown()) co_return;
  if (problem) {
    toast(*problem);
    co_return;
  }
  if (!read) co_return;

  // The puzzle as its file holds it now; one that cannot be read ends here quietly.
  std::optional<PuzFile> puzzle;
  try {
    puzzle = PuzFile::parse(library::readPuz(entry));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "The puzzle for a solution PDF: %s\n", e.what());
    co_return;
  }
  // Answers that came meanwhile (from the solver) are never replaced.
  if (!puzzle->extras().unchecked) co_return;
  std::optional<std::vector<std::uint8_t>> bytes;
  if (std::optional<std::vector<std::string>> letters =
          pdf_puzzle::solutionForPuz(*puzzle, *read)) {
    bytes = pdf_puzzle::puzWithAnswers(*puzzle, *letters);
  }
  if (!bytes) {
    toast(l10n.pdfImportSolutionDoesntFit());
    co_return;
  }

  // The same key: the progress file, the stats and the marks stay with the puzzle.
  std::optional<std::string> failure;
  try {
    co_await library::replacePuzBytes(entry, *bytes);
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (!alive) co_return;
  if (failure) {
    std::fprintf(stderr, "Could not write the answers into %s: %s\n", entry.name.c_str(),
                 failure->c_str());
    toast(l10n.homeImportFailed());
    co_return;
  }
  forgetPuzzle(entry.name);

  // A grid filled in before the answers came may hold wrong squares: marking them is offered.
  std::optional<Game> game;
  std::vector<int> wrong;
  try {
    game.emplace(PuzFile::parse(*bytes));
    if (Progress::load(*game) && game->filledCount() == game->whiteCount() && shown()) {
      const bool checkable = !game->puz().extras().unchecked;
      for (int cell = 0; cell < game->cellCount(); ++cell) {
        if (game->isBlack(cell)) continue;
        const std::string& fill = game->fill()[static_cast<std::size_t>(cell)];
        if (!checkable || !game->puz().accepts(cell, fill)) wrong.push_back(cell);
      }
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "The progress of %s: %s\n", entry.name.c_str(), e.what());
  }
  if (!wrong.empty() && hooks_.confirm) {
    const bool yes = co_await hooks_.confirm(markWrongQuestion());
    // A confirmed mark is saved even when the page went meanwhile.
    if (yes) {
      try {
        game->check(Scope::puzzle);
        Progress::save(*game, entry.name);
      } catch (const std::exception& e) {
        std::fprintf(stderr, "Could not save the marks of %s: %s\n", entry.name.c_str(), e.what());
      }
    }
    if (!alive) co_return;
  }
  co_await rescan();
  if (!alive) co_return;
  toast(l10n.solverAnswersAdded());
}

}  // namespace quillet
