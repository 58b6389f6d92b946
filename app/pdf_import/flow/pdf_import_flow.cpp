/*
 * Imports a batch of PDFs as puzzles, in stages that each finish before the next begins.
 * importPrintablePdfs reads all sources, sorts them into puzzles, answer sheets and problems,
 * gives answer sheets to the puzzles they fit, then has each puzzle confirmed and saved, and
 * reports last. The strict flag decides what becomes of a source that yields nothing: the user is
 * told, or it goes back to the caller in outcome.rest. Screens can disappear during a wait, so
 * shownNow is asked again after waits on the user or on a save. The smaller functions build names
 * and labels, and readPickedPdf reads a single file under a size cap.
 */
#include "pdf_import/flow/pdf_import_flow.hpp"

#include <cerrno>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <system_error>
#include <utility>

#include "l10n/l10n.hpp"
#include "pdf_import/puz/pdf_to_puz.hpp"
#include "pdf_import/worker/pdf_import_io.hpp"
#include "platform/files.hpp"
#include "puzzle/clean_text.hpp"
#include "puzzle/puz_writer.hpp"
#include "puzzle/read_problem.hpp"
#include "shell/dates.hpp"

namespace quillet::pdf_import_flow {

namespace {

// One source that was read. The original bytes stay with it because they are saved along with the
// puzzle; `puzzle` is null until the sorting stage, and stays null for an answer sheet.
struct ReadPdf {
  ImportSource source;
  std::vector<std::uint8_t> bytes;
  PdfRead read;
  std::shared_ptr<PdfPuzzle> puzzle;  // the read's puzzle, shared with its confirm page
};

// Keeps the whole source and not just its name, so that it can be handed back in outcome.rest.
struct Problem {
  ImportSource source;
  PdfProblem problem;
};

// A caller that gives no `shown` callback counts as always shown.
bool shownNow(const FlowScreens& screens) {
  return !screens.shown || screens.shown();
}

// Reads one source of the batch; its problem when it cannot be used.
Task<std::optional<PdfRead>> readSource(const FlowScreens& screens, const ImportSource& source,
                                        std::vector<std::uint8_t>& bytes,
                                        std::optional<PdfProblem>& problem) {
  try {
    Task<std::uint64_t> sizing = source.size();
    const std::uint64_t size = co_await sizing;
    // Checked against the reported size before reading, so an oversized file is not loaded into
    // memory.
    if (size > batchFileCap) throw PdfProblem("tooLarge");
    Task<std::vector<std::uint8_t>> reading = source.read();
    bytes = co_await reading;
    // `bytes` is not moved into the reader: the caller keeps it for saving the original PDF later.
    Task<PdfRead> parsing = screens.read(bytes);
    PdfRead read = co_await parsing;
    co_return read;
  } catch (const PdfProblem& p) {
    // A PdfProblem keeps its kind for the message; other standard exceptions become "damaged". One
    // bad file therefore does not stop the batch.
    problem = p;
  } catch (const std::exception&) {
    problem = PdfProblem("damaged");
  }
  co_return std::nullopt;
}

std::string lowered(std::string_view text) {
  std::string out(text);
  // The cast matters: tolower is undefined for negative values, which a plain char can have for
  // bytes outside ASCII.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string twoDigits(unsigned value) {
  std::string out = std::to_string(value);
  return out.size() < 2 ? "0" + out : out;
}

}  // namespace

PdfReader safeReader() {
  return [](std::vector<std::uint8_t> bytes) {
    return pdf_import_io::readPdfSafely(
        std::move(bytes), std::chrono::duration_cast<std::chrono::milliseconds>(readLimit));
  };
}

// Kinds not named here, such as "tooLarge" and "damaged", share the unreadable text.
std::string pdfProblemText(const AppLocalizations& messages, const PdfProblem& problem) {
  const std::string& kind = problem.kind();
  if (kind == "scan") return messages.pdfImportErrorScan();
  if (kind == "unknownLayout" || kind == "noPages" || kind == "notPdf") {
    return messages.pdfImportErrorLayout();
  }
  return messages.pdfImportErrorUnreadable();
}

// Also serves as a trial: fittingAnswers and the import loop call it to learn whether the writer
// accepts a puzzle. Exceptions of other types pass through to the caller.
std::optional<std::vector<std::uint8_t>> puzBytes(const PdfPuzzle& puzzle) {
  try {
    return pdf_to_puz::toPuz(puzzle);
  } catch (const PuzWriteError&) {
    return std::nullopt;
  } catch (const ReadProblem&) {
    return std::nullopt;
  }
}

// Gives the letters only if they match the grid, each '.' cell has usable answer letters and the
// writer accepts the result. The puzzle itself is left unchanged.
std::optional<std::vector<std::string>> fittingAnswers(const PdfPuzzle& puzzle,
                                                       const PdfRead& read) {
  std::optional<std::vector<std::string>> letters = pdf_to_puz::matchSolution(puzzle, read);
  if (!letters) return std::nullopt;
  // Letters the writer cannot take as answers do not fit: stored as "X", they would make
  // the puzzle unsolvable.
  const std::string shape = puzzle.shape();
  for (std::size_t i = 0; i < shape.size() && i < letters->size(); ++i) {
    if (shape[i] == '.' && ipuz::answerLetters((*letters)[i]).empty()) return std::nullopt;
  }
  // The letters are tried on a copy, because this puzzle may be only one of several candidates.
  PdfPuzzle answered = puzzle;
  answered.solution = letters;
  if (!puzBytes(answered)) return std::nullopt;
  return letters;
}

std::string withoutExtension(std::string_view fileName) {
  const std::size_t dot = fileName.rfind('.');
  // A leading dot does not start an extension: ".pdf" stays whole, while "a.b.pdf" becomes "a.b".
  if (dot == std::string_view::npos || dot == 0) return std::string(fileName);
  return std::string(fileName.substr(0, dot));
}

// Without a date the source name is kept as it is. With 7 March 2024 and the title "Easy" the name
// is "2024-03-07 - Easy.pdf"; an untitled puzzle from "grid.PDF" gives "2024-03-07 - grid.pdf".
std::string savedName(const PdfPuzzle& puzzle, std::string_view sourceName) {
  const std::optional<std::chrono::year_month_day> day = puzzle.day();
  if (!day) return std::string(sourceName);
  std::string title = puzzle.title;
  if (title.empty()) {
    title = std::string(sourceName);
    // The length test comes first because size() - 4 would wrap for a shorter name. Only the
    // ending is lowered for the comparison, so the title keeps its case.
    if (title.size() >= 4 && lowered(std::string_view(title).substr(title.size() - 4)) == ".pdf") {
      title.resize(title.size() - 4);
    }
  }
  std::string year = std::to_string(static_cast<int>(day->year()));
  while (year.size() < 4) year.insert(year.begin(), '0');
  return year + "-" + twoDigits(static_cast<unsigned>(day->month())) + "-" +
         twoDigits(static_cast<unsigned>(day->day())) + " - " + title + ".pdf";
}

std::string candidateLabel(const PdfPuzzle& puzzle) {
  std::string label = puzzle.title;
  // The date is left out when it equals the title, as the label would only say it twice.
  if (!puzzle.dateText.empty() && puzzle.dateText != puzzle.title) {
    label += " \u00B7 " + puzzle.dateText;
  }
  return label;
}

std::string confirmByline(std::string_view author, std::optional<std::chrono::year_month_day> day,
                          std::string_view title, std::string_view dateText) {
  std::vector<std::string> parts;
  const std::string by = std::string(puz::trimText(author));
  if (!by.empty()) parts.push_back(by);
  const std::string shownTitle = std::string(puz::trimText(title));
  // A printed date that the title already holds is not said twice.
  if (day && (dateText.empty() || shownTitle.find(dateText) == std::string::npos)) {
    parts.push_back(main::shortDate(*day));
  }
  std::string line;
  for (const std::string& part : parts) line += (line.empty() ? "" : "  \u00B7  ") + part;
  return line;
}

// Failures leave in two ways: PdfProblem for a file over the cap, and system_error with the path
// when it cannot be measured or read. Both come out of the awaited task.
Task<PdfRead> readPickedPdf(std::string path, PdfReader reader) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error) throw std::system_error(error, path);
  if (size > pickedFileCap) throw PdfProblem("tooLarge");
  // Read capped: a file that grew since it was measured is refused all the same.
  struct Bytes {
    std::optional<std::vector<std::uint8_t>> bytes;
    int error = 0;
  };
  auto job = [path] {
    Bytes got{files::readAll(path, pickedFileCap)};
    // errno belongs to the thread that did the read, so it is copied inside the job, straight
    // after the failure.
    if (!got.bytes) got.error = errno;
    return got;
  };
  Bytes got = co_await runInWorker(job);
  if (!got.bytes) {
    // Too large only when it is: a file that went, or that cannot be read, says so.
    const std::uintmax_t now = std::filesystem::file_size(path, error);
    if (!error && now > pickedFileCap) throw PdfProblem("tooLarge");
    // If measuring again failed, that error is kept. Otherwise the read's errno is used, with EIO
    // in place of 0 so that the exception never carries a success code.
    if (!error) error = std::error_code(got.error ? got.error : EIO, std::generic_category());
    throw std::system_error(error, path);
  }
  Task<PdfRead> reading = reader(std::move(*got.bytes));
  PdfRead read = co_await reading;
  co_return read;
}

// outcome.rest does not follow the order of the sources: unused answer sheets are added during
// matching, the problems only at the end.
Task<PdfImportOutcome> importPrintablePdfs(FlowScreens screens, std::vector<ImportSource> sources,
                                           KeySet knownKeys, std::string libraryPath, bool strict) {
  const AppLocalizations& messages = L10n::current();
  PdfImportOutcome outcome;
  std::vector<ReadPdf> reads;
  std::vector<Problem> problems;
  std::vector<std::string> lines;

  if (screens.showProgress) {
    screens.showProgress(messages.pdfImportReading(static_cast<long long>(sources.size())));
  }
  for (ImportSource& source : sources) {
    std::optional<PdfProblem> problem;
    std::vector<std::uint8_t> bytes;
    Task<std::optional<PdfRead>> reading = readSource(screens, source, bytes, problem);
    std::optional<PdfRead> read = co_await reading;
    if (read) {
      reads.push_back(ReadPdf{source, std::move(bytes), std::move(*read), nullptr});
    } else {
      problems.push_back(Problem{source, problem.value_or(PdfProblem("damaged"))});
    }
  }
  // Closed before the test below, so the progress display also goes away when the import stops
  // there.
  if (screens.closeProgress) screens.closeProgress();
  if (!shownNow(screens)) co_return outcome;

  // These point into `reads`, which must not grow from here on, or the pointers would dangle.
  std::vector<ReadPdf*> puzzles;
  std::vector<ReadPdf*> answersOnly;
  for (ReadPdf& read : reads) {
    // A PDF holding both a puzzle and solutions counts as a puzzle; only one without a puzzle is
    // treated as an answer sheet.
    if (read.read.puzzle) {
      read.puzzle = std::make_shared<PdfPuzzle>(std::move(*read.read.puzzle));
      // Moving the value out leaves the optional engaged, so it is cleared to show that the puzzle
      // now lives in the shared pointer.
      read.read.puzzle.reset();
      puzzles.push_back(&read);
    } else if (!read.read.solutions.empty()) {
      answersOnly.push_back(&read);
    } else {
      problems.push_back(Problem{read.source, PdfProblem("unknownLayout")});
    }
  }

  for (ReadPdf* answers : answersOnly) {
    std::vector<ReadPdf*> candidates;
    std::vector<std::vector<std::string>> letters;
    for (ReadPdf* puzzle : puzzles) {
      // This also skips a puzzle that an earlier answer sheet filled in this loop, so the first
      // match is not overwritten.
      if (puzzle->puzzle->solution) continue;
      if (auto found = fittingAnswers(*puzzle->puzzle, answers->read)) {
        candidates.push_back(puzzle);
        letters.push_back(std::move(*found));
      }
    }
    std::optional<std::size_t> chosen;
    // A single fit is taken without asking. With several fits and no whichPuzzle callback nothing
    // is chosen, and the sheet is treated as unused.
    if (candidates.size() == 1) {
      chosen = 0;
    } else if (candidates.size() > 1 && screens.whichPuzzle) {
      std::vector<std::string> labels;
      for (ReadPdf* candidate : candidates) labels.push_back(candidateLabel(*candidate->puzzle));
      Task<std::optional<std::size_t>> asking =
          screens.whichPuzzle(messages.pdfImportWhichPuzzle(answers->source.name), labels);
      chosen = co_await asking;
      if (!shownNow(screens)) co_return outcome;
      // An index outside the list counts as no choice; `candidates` and `letters` run in parallel,
      // so both are indexed with it below.
      if (chosen && *chosen >= candidates.size()) chosen.reset();
    }
    if (chosen) {
      candidates[*chosen]->puzzle->solution = std::move(letters[*chosen]);
    } else if (strict) {
      lines.push_back(messages.pdfImportSolutionOnly(answers->source.name));
    } else {
      outcome.rest.push_back(answers->source);
    }
  }

  // One result serves the whole batch: it starts with the known keys, and what one save records in
  // it is there for the next.
  auto result = std::make_shared<ImportResult>(std::move(knownKeys));
  for (ReadPdf* read : puzzles) {
    // A puzzle the writer refuses cannot be saved; it is not offered.
    if (!puzBytes(*read->puzzle)) {
      problems.push_back(Problem{read->source, PdfProblem("damaged", "puzzle")});
      continue;
    }
    Task<bool> confirming = screens.confirm(read->puzzle, read->source.name);
    const bool confirmed = co_await confirming;
    if (!confirmed || !shownNow(screens)) continue;
    // The counter runs over the whole batch, so its value before this save is needed to tell
    // whether this puzzle was the duplicate.
    const int duplicates = result->duplicates;
    // Written again after the confirm page, which shares the puzzle through the pointer: changes
    // made there reach the saved bytes, and may also make the writer refuse it.
    std::optional<std::vector<std::uint8_t>> bytes = puzBytes(*read->puzzle);
    if (!bytes) {
      problems.push_back(Problem{read->source, PdfProblem("damaged", "puzzle")});
      continue;
    }
    std::optional<std::string> saved;
    bool failed = false;
    try {
      Task<std::optional<std::string>> saving =
          savePdfPuzzle(libraryPath, std::move(*bytes), std::move(read->bytes),
                        savedName(*read->puzzle, read->source.name), result);
      saved = co_await saving;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "Saving a puzzle from a PDF: %s\n", e.what());
      failed = true;
    }
    // A save that gives no name without throwing is neither a problem nor counted as added; a
    // duplicate is noticed by the counter below.
    if (failed) {
      problems.push_back(Problem{read->source, PdfProblem("damaged")});
    } else if (saved) {
      ++outcome.added;
    }
    if (result->duplicates > duplicates) lines.push_back(messages.pdfImportAlreadyAdded());
    if (!shownNow(screens)) co_return outcome;
  }

  for (Problem& problem : problems) {
    // Without strict the source goes back untold and no dialog is shown; the reason for the
    // failure is dropped.
    if (!strict) {
      outcome.rest.push_back(std::move(problem.source));
      continue;
    }
    if (!shownNow(screens)) co_return outcome;
    if (!screens.showProblem) continue;
    Task<void> telling = screens.showProblem(messages.pdfImportErrorTitle(problem.source.name),
                                             pdfProblemText(messages, problem.problem));
    co_await telling;
  }

  // The number added comes first, then the notes gathered on the way, one to a line. Two puzzles
  // saved and one unmatched answer sheet under strict give two lines; with nothing to say, no
  // summary appears.
  if (shownNow(screens) && screens.summary) {
    std::vector<std::string> all;
    if (outcome.added > 0) all.push_back(messages.pdfImportAdded(outcome.added));
    for (std::string& line : lines) all.push_back(std::move(line));
    std::string text;
    for (const std::string& line : all) text += (text.empty() ? "" : "\n") + line;
    if (!text.empty()) screens.summary(text);
  }
  co_return outcome;
}

}  // namespace quillet::pdf_import_flow
