#pragma once

// The one road by which puzzle files enter the library folder: files picked or dropped,
// downloaded bytes and feed puzzles are recognised (by name, then by content), converted
// to .puz bytes, parsed, dropped when their puzzle is already in the library, and
// written under the library folder with a safe name of their own. What cannot be
// imported becomes a skip with a reason; only an archive that needs a passphrase stops
// an import of many files.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <variant>
#include <vector>

#include "formats/format_registry.hpp"
#include "platform/async.hpp"
#include "puzzle/read_problem.hpp"

namespace quillet {

class LibraryStore;

using KeySet = std::unordered_set<std::string>;

// One file offered for import. The pipeline asks for the size first and reads the
// content only when the size is within the cap of the file's kind; a file whose name
// says no kind is told by its first bytes before it is read whole.
struct ImportSource {
  std::string name;  // the file's name without folders, with its extension
  std::function<Task<std::uint64_t>()> size;
  std::function<Task<std::vector<std::uint8_t>>()> read;
  // The first bytes, at most the count asked for (fewer only when that is all there is).
  // Without it the content is read whole to be told.
  std::function<Task<std::vector<std::uint8_t>>(std::size_t)> head = nullptr;
};

// A file on disk as an import source.
ImportSource fileSource(const std::string& path);

// Another reader's format failure (JSON, XML, the inflater), kept by its message.
struct OtherFormatFailure {
  std::string message;
};

using SkipReason = std::variant<Why, ReadProblem, UnsupportedPuzzle, OtherFormatFailure>;

// The skip reason of a caught format failure.
SkipReason reasonOf(const FormatError& failure);

// One file or archive entry that was not imported.
struct Skip {
  std::string name;
  SkipReason reason;
  // The reason's English text: a Why value's own text (without arguments), else the
  // failure's message.
  std::string english() const;
};

// The English text of Why::notOpened; report lines ending in it are about files of no
// known kind.
inline constexpr std::string_view notOpenedReason = "not a file QUILLET opens";

// The outcome of one import.
class ImportResult {
 public:
  explicit ImportResult(KeySet knownKeys = {}) : knownKeys(std::move(knownKeys)) {}

  KeySet knownKeys;  // the de-duplication memory: the caller's keys and every key written
  int added = 0;
  int duplicates = 0;
  std::vector<std::string> lines;  // one English line per skip: "name: reason"
  std::vector<Skip> skips;

  void skip(std::string name, SkipReason reason);

  // Keys that an interrupted earlier run of this same import wrote: met again, such a
  // puzzle counts as added once more (it is new to the library) but is not written twice.
  KeySet writtenBefore;
  // The keys of the puzzles this run wrote (or met again from `writtenBefore`), in order.
  std::vector<std::string> writtenLog;
};

// Where an import stopped for a passphrase: what was done before the file that asked,
// so that the run with the passphrase goes on from that file and neither writes nor
// counts anything twice. The flow that asks for the passphrase keeps it between runs.
struct ImportResume {
  std::optional<ImportResult> done;  // the result up to the file that asked
  std::size_t next = 0;              // the index of that file
};

// One run of an import as the import runner repeats it: given the library folder, the keys
// of the puzzles already there and the passphrase (none until the runner has asked for
// one), the result, or none when there is no summary to show. It throws the import's
// passphrase failures to have the runner ask and run it again.
using ImportRun = std::function<Task<std::optional<ImportResult>>(
    std::string libraryPath, KeySet knownKeys, std::optional<std::string> passphrase)>;

// Imports `sources` in order into the library at `libraryPath`. `knownKeys` are the keys
// of the puzzles already there; `passphrase` opens AES-encrypted zip entries. Throws
// ZipPasswordNeeded or ZipPasswordWrong (everything else is a skip); with `resume`,
// records there where it stopped and, when it holds an earlier run, goes on from it.
Task<ImportResult> importSources(std::string libraryPath, std::vector<ImportSource> sources,
                                 std::optional<KeySet> knownKeys,
                                 std::optional<std::string> passphrase,
                                 std::shared_ptr<ImportResume> resume = nullptr);

// Downloaded bytes from `uri` (the final address): a result when they are a puzzle file
// or an archive, none for a web page or bytes of no known kind. With `resume`, a run that
// stops for a passphrase records there what it wrote, and the next run of the same bytes
// counts those puzzles without writing them again.
Task<std::optional<ImportResult>> importDownloaded(std::string libraryPath,
                                                   std::vector<std::uint8_t> bytes, std::string uri,
                                                   std::optional<KeySet> knownKeys,
                                                   std::optional<std::string> passphrase,
                                                   std::shared_ptr<ImportResume> resume = nullptr);

// Writes .puz or ipuz bytes as `folder`/`stem`.puz (made safe and unique); the written
// library-relative path, or none for a skip or a duplicate (recorded in `result` under
// `name`). Write failures reach the caller.
Task<std::optional<std::string>> savePuzzleBytes(LibraryStore store,
                                                 std::vector<std::uint8_t> bytes, std::string stem,
                                                 std::shared_ptr<ImportResult> result,
                                                 std::string folder, std::string name);

// Stores a puzzle read from a printable PDF together with the PDF, under "Added"; the
// .puz path written, or none.
Task<std::optional<std::string>> savePdfPuzzle(std::string libraryPath,
                                               std::vector<std::uint8_t> puzzle,
                                               std::vector<std::uint8_t> pdf, std::string name,
                                               std::shared_ptr<ImportResult> result);

// A name ending in ".pdf" (any case), else bytes that start with the PDF signature.
bool isPdfFile(std::string_view name, std::span<const std::uint8_t> bytes = {});

// The trimmed text when it is an http or https address with a host; else throws
// UserMessage with the fixed English text that says so.
std::string webLink(std::string_view text);

// A file stem that is safe on every file system: no characters that some of them
// refuse, no leading or trailing dots, at most 80 code points, "Puzzle" when nothing is
// left, and reserved device names made harmless.
std::string safeFileStem(std::string_view text);

// The name without its last extension (".puz" stays ".puz").
std::string _stem(std::string_view name);

// The first free library-relative path "folder/stem.ext", "folder/stem (2).ext" …
std::string _unique(const LibraryStore& store, std::string_view stem, std::string_view extension,
                    std::string_view folder = "Added");

// Imports the puzzle files of a zip archive (and of archives inside it, one level deep).
// The steps below take their input by value and share the result being built, so that
// none of them depends on its caller's frame.
Task<void> _importZip(LibraryStore store, std::vector<std::uint8_t> bytes, std::string name,
                      std::shared_ptr<ImportResult> result, std::optional<std::string> passphrase,
                      int depth = 0);

namespace import_steps {
// The steps every kind ends in: parse, drop a duplicate, write under a unique name.
Task<std::optional<std::string>> savePuz(LibraryStore store, std::vector<std::uint8_t> bytes,
                                         std::string stem, std::shared_ptr<ImportResult> result,
                                         std::string name, std::string folder);
// A crossword file of `format`: its reader's .puz bytes (a failure is a skip), then the
// steps of savePuz.
Task<std::optional<std::string>> saveCrossword(LibraryStore store, FileFormat format,
                                               std::vector<std::uint8_t> bytes, std::string stem,
                                               std::shared_ptr<ImportResult> result,
                                               std::string name, std::string folder,
                                               std::optional<std::string> passphrase);
// The reason of a file or archive entry named as `format` that is over its cap.
Why tooLargeToImport(FileFormat format);
}  // namespace import_steps

// Recognisers on bytes (the content tests of .puz files, PDFs and web pages).
bool _isPuz(std::span<const std::uint8_t> bytes);
bool _isPdf(std::span<const std::uint8_t> bytes);
bool _isWebPage(std::span<const std::uint8_t> bytes);

}  // namespace quillet
