#pragma once

// What the user reads about an import: the one-line summary, the text of every skip
// reason and reader failure in the user's language, and the text for puzzles of kinds
// the program cannot play. The dialogs that show them are in add_dialog_views.

#include <string>
#include <string_view>
#include <vector>

#include "import/import.hpp"

namespace quillet {

class AppLocalizations;

// "Added 3 puzzles · 1 already in your library · 2 skipped.", or "Nothing was added.".
std::string importSummary(const ImportResult& result, const AppLocalizations& l10n);

// The user text of a skip reason.
std::string problemText(const AppLocalizations& l10n, const SkipReason& reason);
// The user text of a caught reader failure: a format failure's own text, or for
// anything else its message.
std::string problemText(const AppLocalizations& l10n, const std::exception& failure);

// The user text of a reason, with its arguments where it takes some.
std::string whyText(const AppLocalizations& l10n, Why why,
                    const std::vector<std::string>& args = {});

// The user text for a puzzle of the kind an UnsupportedPuzzle names (compared exactly).
std::string unsupportedKindText(const AppLocalizations& l10n, std::string_view kind);

// "QUILLET opens .puz, .ipuz, .jpz, …".
std::string supportedFilesLine(const AppLocalizations& l10n);

// The lines of the skipped-files dialog: one per skip in the catalogue's language (the
// stored English lines when the counts differ), each cleaned and cut to 240 characters,
// at most 200 of them; `more` is how many were left out, `unknownKinds` whether any
// file was of no known kind (the dialog then names what the program opens).
struct SkippedLines {
  std::vector<std::string> lines;
  // For each line, its start up to the end of the file name and the mark after it
  // ("week.zip:"), which the dialog never breaks; the reason follows. Empty for a stored
  // line, which names no file of its own.
  std::vector<std::string> heads;
  std::size_t more = 0;
  bool unknownKinds = false;
};
SkippedLines skippedLines(const ImportResult& result, const AppLocalizations& l10n);

}  // namespace quillet
