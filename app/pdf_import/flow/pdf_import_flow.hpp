#pragma once

// Printable PDFs into the library: each PDF of a batch is read by the reader process, the
// answers-only PDFs are paired with the puzzles of the same batch, every puzzle found waits
// for the user's confirmation, and the confirmed ones are saved with their PDF beside them.
// The screens the run opens are given to it, so that its decisions are plain logic.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "import/import.hpp"
#include "pdf_import/model/pdf_problem.hpp"
#include "pdf_import/model/pdf_read_result.hpp"
#include "platform/async.hpp"

namespace quillet {
class AppLocalizations;
}

namespace quillet::pdf_import_flow {

// Files of a batch above this size are refused unread.
inline constexpr std::uint64_t batchFileCap = 52'428'800;
// A PDF picked for its answers above this size is refused unread.
inline constexpr std::uint64_t pickedFileCap = 20'971'520;
// The reader's time for one PDF.
inline constexpr std::chrono::seconds readLimit{10};

// Reads one PDF's bytes; fails with PdfProblem (or anything else).
using PdfReader = std::function<Task<PdfRead>(std::vector<std::uint8_t>)>;
// The reader process of this installation, with the reader's time limit.
PdfReader safeReader();

struct PdfImportOutcome {
  int added = 0;
  std::vector<ImportSource> rest;  // the PDFs handed back to the ordinary import
};

// What the run shows, and how it reads.
struct FlowScreens {
  // Whether the screen that started the import is still shown.
  std::function<bool()> shown;
  std::function<void(const std::string& label)> showProgress;
  std::function<void()> closeProgress;
  // The which-puzzle question: the index of the chosen label, or none.
  std::function<Task<std::optional<std::size_t>>(std::string title,
                                                 std::vector<std::string> labels)>
      whichPuzzle;
  // The confirm page over the puzzle (which it may change); true after Add.
  std::function<Task<bool>(std::shared_ptr<PdfPuzzle> puzzle, std::string fileName)> confirm;
  // A problem dialog; completes when it is closed.
  std::function<Task<void>(std::string title, std::string text)> showProblem;
  // The summary lines joined in one message bar.
  std::function<void(const std::string& text)> summary;
  PdfReader read;
};

// Runs the import of `sources` (all PDFs) into the library at `libraryPath`. `strict`: the
// user chose these files as PDFs, so every unusable one is explained; otherwise they come
// back in `rest`.
Task<PdfImportOutcome> importPrintablePdfs(FlowScreens screens, std::vector<ImportSource> sources,
                                           KeySet knownKeys, std::string libraryPath, bool strict);

// The user's text for a reader problem, by its kind.
std::string pdfProblemText(const AppLocalizations& messages, const PdfProblem& problem);

// The answers of `read` for the puzzle, when a solution grid fits it and the puzzle can be
// written with them.
std::optional<std::vector<std::string>> fittingAnswers(const PdfPuzzle& puzzle,
                                                       const PdfRead& read);

// The .puz bytes of the puzzle, or none when the writer refuses it.
std::optional<std::vector<std::uint8_t>> puzBytes(const PdfPuzzle& puzzle);

// The name a confirmed puzzle is saved under: "2024-03-05 - Title.pdf" with a day, else the
// source's name.
std::string savedName(const PdfPuzzle& puzzle, std::string_view sourceName);

// A puzzle's button in the which-puzzle question: its title, and its printed date line
// when that says more.
std::string candidateLabel(const PdfPuzzle& puzzle);

// The file's name without its last extension, unless that starts the name.
std::string withoutExtension(std::string_view fileName);

// The confirm page's line under its title: the constructor and, when a day is chosen and
// the title does not already hold the printed date line, the day in the short date form,
// joined by "  ·  ".
std::string confirmByline(std::string_view author, std::optional<std::chrono::year_month_day> day,
                          std::string_view title, std::string_view dateText);

// Reads a PDF picked from disk: refused unread above `pickedFileCap`, else read capped and
// given to `reader`.
Task<PdfRead> readPickedPdf(std::string path, PdfReader reader);

}  // namespace quillet::pdf_import_flow
