/*
 * Turns the outcome of an import into text for the user, in the language of the localizations
 * object passed in. Reasons and failures pass through overloads that work out what kind of problem
 * they hold and end in one large switch, in a table of puzzle kinds, or in the problem's own
 * message. The list of skipped files builds on that: it joins each file name to its reason, then
 * cleans and shortens the line for display. No state is kept between calls, so the functions can
 * be called in any order.
 */
#include "import/add_dialog.hpp"

#include "l10n/app_localizations.hpp"
#include "platform/text.hpp"
#include "puzzle/clean_text.hpp"

namespace quillet {

// Collects one phrase for each count above zero and joins them. With 3 added, no duplicates and 2
// skipped lines there are two phrases and one separator between them.
std::string importSummary(const ImportResult& result, const AppLocalizations& l10n) {
  std::vector<std::string> parts;
  if (result.added > 0) parts.push_back(l10n.importSummaryAdded(result.added));
  if (result.duplicates > 0) parts.push_back(l10n.importSummaryDuplicates(result.duplicates));
  // The skipped count comes from the stored lines, not from the structured skips, so it stays
  // right when the two lists differ in length.
  if (!result.lines.empty()) {
    parts.push_back(l10n.importSummarySkipped(static_cast<long long>(result.lines.size())));
  }
  // Has to come before the joining, or the line message would be wrapped around an empty text.
  if (parts.empty()) return l10n.importSummaryNothing();
  std::string joined;
  for (const std::string& part : parts) {
    if (!joined.empty()) joined += " \u00B7 ";
    joined += part;
  }
  return l10n.importSummaryLine(joined);
}

// Picks the message for one reason. Arguments count by position, and what each one means depends
// on the reason, so a reader that raises a reason must supply them in the order its case uses
// here.
std::string whyText(const AppLocalizations& l10n, Why why, const std::vector<std::string>& args) {
  // A missing argument reads as empty text instead of indexing past the end, because callers may
  // pass fewer arguments than a message takes, or none. The views point into args, so they hold
  // only as long as it does.
  auto arg = [&](std::size_t i) -> std::string_view {
    return i < args.size() ? std::string_view(args[i]) : std::string_view();
  };
  // There is no default case, which lets a compiler with switch warnings point out a reason that
  // was added to the enum without a text here.
  switch (why) {
    case Why::tooLargeForCrossword:
      return l10n.formatTooLargeForCrossword();
    case Why::archiveTooLarge:
      return l10n.formatArchiveTooLarge();
    case Why::tooLarge:
      return l10n.formatTooLarge();
    case Why::notOpened:
      return l10n.formatNotOpened();
    case Why::couldNotBeRead:
      return l10n.formatCouldNotBeRead();
    case Why::notCrosswordFile:
      return l10n.formatNotCrosswordFile();
    case Why::notReadableCrosswordFile:
      return l10n.formatNotReadableCrosswordFile();
    case Why::noCrosswordFilesInside:
      return l10n.formatNoCrosswordFilesInside();
    case Why::damagedArchive:
      return l10n.formatDamagedArchive();
    case Why::zipCrypto:
      return l10n.formatZipCrypto();
    case Why::unsupportedCompression:
      return l10n.formatUnsupportedCompression();
    case Why::encryptedArchive:
      return l10n.formatEncryptedArchive();
    case Why::notReadableZip:
      return l10n.formatNotReadableZip();
    case Why::archiveFormatNotSupported:
      return l10n.formatArchiveFormatNotSupported();
    case Why::archiveTooManyFiles:
      return l10n.formatArchiveTooManyFiles();
    case Why::unsupportedEncryptionStrength:
      return l10n.formatUnsupportedEncryptionStrength();
    case Why::damagedOrAlteredArchive:
      return l10n.formatDamagedOrAlteredArchive();
    case Why::notCrosswordQuilletReads:
      return l10n.formatNotCrosswordQuilletReads();
    case Why::notDownloadableAsCrossword:
      return l10n.formatNotDownloadableAsCrossword();
    case Why::fileTooLarge:
      return l10n.formatFileTooLarge();
    case Why::notReadableIpuz:
      return l10n.formatNotReadableIpuz();
    case Why::ipuzNotCrossword:
      return l10n.formatIpuzNotCrossword();
    case Why::gridSizeOutOfRange:
      return l10n.formatGridSizeOutOfRange();
    case Why::noAnswers:
      return l10n.formatNoAnswers();
    case Why::emptyAnswerSquare:
      return l10n.formatEmptyAnswerSquare();
    case Why::clueDoesntMatchGrid:
      // The message gets one of two fixed words, not the argument itself. Only the exact text
      // "Across" gives "across"; anything else, a missing second argument included, gives "down".
      return l10n.formatClueDoesntMatchGrid(arg(0), arg(1) == "Across" ? "across" : "down");
    case Why::groupCluesWithoutSquares:
      return l10n.formatGroupCluesWithoutSquares(arg(0));
    case Why::noClues:
      return l10n.formatNoClues();
    case Why::gridDoesntMatchSize:
      // Works like the direction words: "puzzle" is passed on as it is, and every other value, or
      // none, becomes "answers".
      return l10n.formatGridDoesntMatchSize(arg(0) == "puzzle" ? "puzzle" : "answers");
    case Why::noCrosswordInJpz:
      return l10n.formatNoCrosswordInJpz();
    case Why::notReadableJpz:
      return l10n.formatNotReadableJpz();
    case Why::notACrossword:
      return l10n.formatNotACrossword();
    case Why::noGrid:
      return l10n.formatNoGrid();
    case Why::notAcrossLite:
      return l10n.formatNotAcrossLite();
    case Why::tooManyClues:
      return l10n.formatTooManyClues();
    case Why::fileCutShort:
      return l10n.formatFileCutShort();
    case Why::unreadableAnswerGrid:
      return l10n.formatUnreadableAnswerGrid();
    case Why::textFileTooLarge:
      return l10n.formatTextFileTooLarge();
    case Why::gridSizeUnplayable:
      return l10n.formatGridSizeUnplayable();
    case Why::xdNoGrid:
      return l10n.formatXdNoGrid();
    case Why::rowsNotSameLength:
      return l10n.formatRowsNotSameLength();
    case Why::rebusUnreadable:
      return l10n.formatRebusUnreadable();
    case Why::squareCharUnreadable:
      return l10n.formatSquareCharUnreadable(arg(0));
    case Why::xdClueTwice:
      return l10n.formatXdClueTwice(arg(0));
    case Why::lineUnreadable:
      return l10n.formatLineUnreadable(arg(0));
    case Why::xdClueMissing:
      return l10n.formatXdClueMissing(arg(0));
    case Why::someCluesDontMatchGrid:
      return l10n.formatSomeCluesDontMatchGrid();
    case Why::noExolve:
      return l10n.formatNoExolve();
    case Why::exolveNoDirection:
      return l10n.formatExolveNoDirection();
    case Why::exolve3d:
      return l10n.formatExolve3d();
    case Why::exolveJigsaw:
      return l10n.formatExolveJigsaw();
    case Why::exolveRelabel:
      return l10n.formatExolveRelabel();
    case Why::exolveGridLines:
      return l10n.formatExolveGridLines();
    case Why::exolveNoSize:
      return l10n.formatExolveNoSize();
    case Why::exolveRowCount:
      return l10n.formatExolveRowCount();
    case Why::markBeforeSquare:
      return l10n.formatMarkBeforeSquare();
    case Why::exolveOwnNumbering:
      return l10n.formatExolveOwnNumbering();
    case Why::exolveNoAnswers:
      return l10n.formatExolveNoAnswers();
    case Why::rowDoesntMatchWidth:
      return l10n.formatRowDoesntMatchWidth();
    case Why::exolveCluesBySquare:
      return l10n.formatExolveCluesBySquare();
    case Why::clueUnreadable:
      return l10n.formatClueUnreadable(arg(0));
    case Why::clueNotInGrid:
      return l10n.formatClueNotInGrid(arg(0), arg(1) == "Across" ? "across" : "down");
    case Why::clueMissing:
      return l10n.formatClueMissing(arg(0), arg(1) == "Across" ? "across" : "down");
    case Why::answersNotOut:
      return l10n.formatAnswersNotOut();
    case Why::unofficialFileTooLarge:
      return l10n.formatUnofficialFileTooLarge();
    case Why::notBrainsOnly:
      return l10n.formatNotBrainsOnly();
    case Why::puzzleFileCutShort:
      return l10n.formatPuzzleFileCutShort();
    case Why::puzzleFileUnreadable:
      return l10n.formatPuzzleFileUnreadable();
    case Why::rowsDontMatchWidth:
      return l10n.formatRowsDontMatchWidth();
    case Why::gridHoldsUnreadableSquare:
      return l10n.formatGridHoldsUnreadableSquare();
    case Why::puzzleFileMissingClues:
      return l10n.formatPuzzleFileMissingClues();
    case Why::theCluesDontMatchGrid:
      return l10n.formatTheCluesDontMatchGrid();
    case Why::noCrosswordOnPage:
      return l10n.formatNoCrosswordOnPage();
    case Why::noSize:
      return l10n.formatNoSize();
    case Why::unreadableEntry:
      return l10n.formatUnreadableEntry();
    case Why::entryOffGrid:
      return l10n.formatEntryOffGrid();
    case Why::unreadableAnswers:
      return l10n.formatUnreadableAnswers();
    case Why::answersCross:
      return l10n.formatAnswersCross();
    case Why::gridDoesntMatchClues:
      return l10n.formatGridDoesntMatchClues();
    case Why::notReadableCrossword:
      return l10n.formatNotReadableCrossword();
    case Why::gridWrongSize:
      return l10n.formatGridWrongSize();
    case Why::squareUnreadable:
      return l10n.formatSquareUnreadable();
    case Why::squareWithoutAnswer:
      return l10n.formatSquareWithoutAnswer();
    case Why::missingClue:
      return l10n.formatMissingClue();
    case Why::notPuzzleList:
      return l10n.formatNotPuzzleList();
    case Why::pictureClues:
      return l10n.formatPictureClues();
  }
  // Reached only by a value that no case handles. The English text then stands in, so the user
  // still gets a reason.
  return std::string(english(why));
}

std::string unsupportedKindText(const AppLocalizations& l10n, std::string_view kind) {
  // Pairs the kind's name with the word the message selects on. They differ where the name has a
  // hyphen or a space: "word search" selects "wordSearch". A new kind needs a row here and a
  // matching choice in the message, or it reads as "other".
  static constexpr std::pair<std::string_view, std::string_view> choices[] = {
      {"diagramless", "diagramless"},
      {"arrowword", "arrowword"},
      {"acrostic", "acrostic"},
      {"sudoku", "sudoku"},
      {"fill-in", "fillIn"},
      {"block", "block"},
      {"question-and-answer", "questionAndAnswer"},
      {"word search", "wordSearch"},
      {"codeword", "codeword"},
  };
  for (const auto& [name, choice] : choices) {
    // The comparison is exact, so "Sudoku" with a capital would fall through to "other".
    if (name == kind) return l10n.formatUnsupportedKind(choice);
  }
  return l10n.formatUnsupportedKind("other");
}

// Chooses the text by the type the variant holds at the moment.
std::string problemText(const AppLocalizations& l10n, const SkipReason& reason) {
  return std::visit(
      [&](const auto& r) -> std::string {
        using R = std::decay_t<decltype(r)>;
        // The branches are resolved at compile time, since each uses members that only its own
        // type has. A bare reason carries no arguments, so its text is built without them.
        if constexpr (std::is_same_v<R, Why>) {
          return whyText(l10n, r);
        } else if constexpr (std::is_same_v<R, ReadProblem>) {
          return whyText(l10n, r.why(), r.args());
        } else if constexpr (std::is_same_v<R, UnsupportedPuzzle>) {
          return unsupportedKindText(l10n, r.kind());
        } else {
          // Takes whichever alternative is left, and shows its message untranslated. A further
          // alternative without a message member would not compile until it gets a branch of its
          // own.
          return r.message;
        }
      },
      reason);
}

std::string problemText(const AppLocalizations& l10n, const std::exception& failure) {
  // The cast on a pointer gives null for any other exception instead of throwing, so those go on
  // to their own message below.
  if (const auto* format = dynamic_cast<const FormatError*>(&failure)) {
    return problemText(l10n, reasonOf(*format));
  }
  return failure.what();
}

std::string supportedFilesLine(const AppLocalizations& l10n) {
  return l10n.importSupportedFiles();
}

namespace {

// A reason as it reads after a file name and a colon. Most reasons are written to follow
// the name ("damaged archive"); those of the file readers also stand alone as sentences
// ("File is too large to be a crossword") and start in lower case here, except in German,
// whose nouns keep their capital, and where the first word is written in capitals
// (QUILLET) or does not start with a letter.
std::string afterFileName(const std::string& reason, std::string_view locale) {
  // Tests only the start of the locale name, so regional forms such as "de_AT" count as German
  // too.
  if (locale.starts_with("de")) return reason;
  const std::string_view first = text::codePointPrefix(reason, 1);
  const std::string_view rest = std::string_view(reason).substr(first.size());
  const std::string_view second = text::codePointPrefix(rest, 1);
  // A capital in second place marks a word written in capitals. "QUILLET opens" has "U" there and
  // is kept; "File is too large" has "i" and becomes "file is too large".
  if (text::toLower(second) != second) return reason;
  const std::string lower = text::toLower(first);
  // Also covers an empty reason and a first character that has no lower case, such as a digit.
  if (lower == first) return reason;
  return lower + std::string(rest);
}

}  // namespace

SkippedLines skippedLines(const ImportResult& result, const AppLocalizations& l10n) {
  constexpr std::size_t shown = 200;
  SkippedLines out;
  // Skips and lines are paired by index, which holds only when both lists have the same length.
  // Otherwise a reason could be put beside the wrong file, so the stored lines are used.
  const bool translated = result.skips.size() == result.lines.size();
  const std::size_t count = result.lines.size();
  for (std::size_t i = 0; i < count && i < shown; ++i) {
    std::string line, head;
    if (translated) {
      const std::string& name = result.skips[i].name;
      const std::string reason =
          afterFileName(problemText(l10n, result.skips[i].reason), l10n.localeName());
      line = l10n.importSkippedLine(name, reason);
      // Searches from the end because the file name may contain the same words as the reason. An
      // empty reason is ruled out first: it would be found at the very end and make the whole line
      // the head.
      const std::size_t at = reason.empty() ? std::string::npos : line.rfind(reason);
      // The name must stand before the reason. In a translation that puts the reason first the
      // head stays empty, and so the line has no unbreakable start.
      if (at != std::string::npos && line.substr(0, at).find(name) != std::string::npos) {
        head = line.substr(0, at);
      }
    } else {
      line = result.lines[i];
    }
    std::string shownLine = puz::cleanText(line, 240);
    // Line and head are cleaned separately under the same limit, so the head normally remains a
    // prefix of the line. The check that follows restores this when it fails; an empty head always
    // passes it.
    std::string shownHead = head.empty() ? std::string() : puz::cleanText(head, 240);
    // A name so long that the cut falls within it: the whole line is the name.
    if (!std::string_view(shownLine).starts_with(shownHead)) shownHead = shownLine;
    // Both lists grow together, so a head has the same index as its line.
    out.lines.push_back(std::move(shownLine));
    out.heads.push_back(std::move(shownHead));
  }
  // The counts are unsigned, so the comparison keeps a short list from wrapping round to a huge
  // number. 230 skips give 30, and exactly 200 give 0.
  out.more = count > shown ? count - shown : 0;
  // Looks at every stored line, also those past the limit, so an unknown kind among the files left
  // out still counts. The stored text is tested because a translated line would not end with this
  // fixed reason.
  for (const std::string& line : result.lines) {
    if (std::string_view(line).ends_with(notOpenedReason)) out.unknownKinds = true;
  }
  return out;
}

}  // namespace quillet
