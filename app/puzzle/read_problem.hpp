#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quillet {

// Why a reader refused its input. The order is part of the type: translations of the
// reasons are looked up by index, so new values only ever go at the end.
enum class Why {
  tooLargeForCrossword,
  archiveTooLarge,
  tooLarge,
  notOpened,
  couldNotBeRead,
  notCrosswordFile,
  notReadableCrosswordFile,
  noCrosswordFilesInside,
  damagedArchive,
  zipCrypto,
  unsupportedCompression,
  encryptedArchive,
  notReadableZip,
  archiveFormatNotSupported,
  archiveTooManyFiles,
  unsupportedEncryptionStrength,
  damagedOrAlteredArchive,
  notCrosswordQuilletReads,
  notDownloadableAsCrossword,
  fileTooLarge,
  notReadableIpuz,
  ipuzNotCrossword,
  gridSizeOutOfRange,
  noAnswers,
  emptyAnswerSquare,
  clueDoesntMatchGrid,
  groupCluesWithoutSquares,
  noClues,
  gridDoesntMatchSize,
  noCrosswordInJpz,
  notReadableJpz,
  notACrossword,
  noGrid,
  notAcrossLite,
  tooManyClues,
  fileCutShort,
  unreadableAnswerGrid,
  textFileTooLarge,
  gridSizeUnplayable,
  xdNoGrid,
  rowsNotSameLength,
  rebusUnreadable,
  squareCharUnreadable,
  xdClueTwice,
  lineUnreadable,
  xdClueMissing,
  someCluesDontMatchGrid,
  noExolve,
  exolveNoDirection,
  exolve3d,
  exolveJigsaw,
  exolveRelabel,
  exolveGridLines,
  exolveNoSize,
  exolveRowCount,
  markBeforeSquare,
  exolveOwnNumbering,
  exolveNoAnswers,
  rowDoesntMatchWidth,
  exolveCluesBySquare,
  clueUnreadable,
  clueNotInGrid,
  clueMissing,
  answersNotOut,
  unofficialFileTooLarge,
  notBrainsOnly,
  puzzleFileCutShort,
  puzzleFileUnreadable,
  rowsDontMatchWidth,
  gridHoldsUnreadableSquare,
  puzzleFileMissingClues,
  theCluesDontMatchGrid,
  noCrosswordOnPage,
  noSize,
  unreadableEntry,
  entryOffGrid,
  unreadableAnswers,
  answersCross,
  gridDoesntMatchClues,
  notReadableCrossword,
  gridWrongSize,
  squareUnreadable,
  squareWithoutAnswer,
  missingClue,
  notPuzzleList,
  pictureClues
};

// The number of reasons (pictureClues is the last).
inline constexpr std::size_t whyCount = static_cast<std::size_t>(Why::pictureClues) + 1;

// The fixed English text of a reason; it may hold the placeholders "{0}" and "{1}".
std::string_view english(Why why);

// `english(why)` with "{i}" replaced by the i-th argument, argument after argument.
// Placeholders without an argument stay; arguments without a placeholder are ignored.
std::string englishWith(Why why, const std::vector<std::string>& args);

// The common base of the readers' format errors: an input that cannot be played.
class FormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A file or page a reader cannot read; `what()` is the English text of the reason.
class ReadProblem : public FormatError {
 public:
  explicit ReadProblem(Why why, std::vector<std::string> args = {});

  Why why() const { return why_; }
  const std::vector<std::string>& args() const { return args_; }

 private:
  Why why_;
  std::vector<std::string> args_;
};

// A kind of puzzle the program cannot play (diagramless, acrostic …).
class UnsupportedPuzzle : public FormatError {
 public:
  explicit UnsupportedPuzzle(std::string kind);

  const std::string& kind() const { return kind_; }

 private:
  std::string kind_;
};

}  // namespace quillet
