/*
 * Connects library entries with their files on disk. Reading a crossword picks the format from the
 * file's name, holds the file to that format's size cap and yields .puz bytes, converting where
 * needed; readPuz goes that way only when the entry carries no bytes itself. Writing back touches
 * .puz files alone, and deletion goes through LibraryStore with paths relative to the library
 * folder.
 */
#include "library/library_entry.hpp"

#include <algorithm>
#include <cctype>
#include <system_error>

#include "import/add_dialog.hpp"
#include "l10n/l10n.hpp"
#include "platform/files.hpp"
#include "puzzle/puz_file.hpp"
#include "puzzle/read_problem.hpp"
#include "store/library_store.hpp"

namespace quillet {

namespace {

bool endsWithNoCase(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() &&
         std::equal(tail.begin(), tail.end(), s.end() - static_cast<std::ptrdiff_t>(tail.size()),
                    [](char a, char b) {
                      // tolower is undefined for negative values other than EOF, which bytes of
                      // non-ASCII names can be where char is signed.
                      return std::tolower(static_cast<unsigned char>(a)) ==
                             std::tolower(static_cast<unsigned char>(b));
                    });
}

}  // namespace

FileFormat library::crosswordFormatOf(std::string_view fileName) {
  // A file whose name says no crossword format is read as .puz bytes, and the parser
  // says what it is.
  if (const auto named = format_registry::formatForName(fileName);
      named && format_registry::isCrossword(format_registry::format(*named).kind)) {
    return *named;
  }
  return FileFormat::puz;
}

std::vector<std::uint8_t> library::crosswordBytes(FileFormat format,
                                                  std::span<const std::uint8_t> bytes,
                                                  std::string_view fileName) {
  if (format == FileFormat::puz) return {bytes.begin(), bytes.end()};
  return format_registry::toPuz(format, bytes, fileName);
}

std::vector<std::uint8_t> readCrosswordFile(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  const FileFormat format = library::crosswordFormatOf(name);
  const format_registry::Format& row = format_registry::format(format);
  std::error_code ec;
  auto size = std::filesystem::file_size(path, ec);
  // A failed size lookup is not reported here; the read below decides. The cap is passed again
  // there because the size may be unknown or have changed since.
  if (!ec && size > row.cap) throw ReadProblem(row.tooLarge);
  auto bytes = files::readAll(path, row.cap);
  if (!bytes) throw ReadProblem(Why::couldNotBeRead);
  // Moved out directly, since crosswordBytes would copy the .puz bytes.
  if (format == FileFormat::puz) return std::move(*bytes);
  return library::crosswordBytes(format, *bytes, name);
}

// Leaves size, date and modified unset. An untitled puzzle takes the whole stem as its title, so a
// leading date stays in it.
Entry entryForFile(const std::filesystem::path& path, const PuzFile& puzzle) {
  Entry e;
  e.name = path.stem().string();
  e.title = puzzle.title().empty() ? e.name : puzzle.title();
  e.author = puzzle.author();
  e.notes = puzzle.notes();
  e.copyright = puzzle.copyright();
  e.puzPath = std::filesystem::absolute(path).string();
  e.key = puzzle.key();
  e.unchecked = puzzle.extras().unchecked;
  return e;
}

std::vector<std::uint8_t> library::readPuz(const Entry& entry) {
  if (entry.puzBytes) return *entry.puzBytes;
  if (!entry.puzPath) throw std::logic_error("an entry without a crossword file");
  return readCrosswordFile(*entry.puzPath);
}

std::optional<std::string> library::unsupported(const Entry& entry) {
  const AppLocalizations& l10n = L10n::current();
  if (entry.unsupportedKind) return unsupportedKindText(l10n, *entry.unsupportedKind);
  // The path is needed as well, because the message names the file.
  if (entry.unreadable && entry.puzPath) {
    const std::string file = std::filesystem::path(*entry.puzPath).filename().string();
    return l10n.importSkippedLine(file, problemText(l10n, SkipReason(*entry.unreadable)));
  }
  return std::nullopt;
}

Task<std::vector<std::uint8_t>> library::readPdf(std::string path) {
  auto bytes = files::readAll(path, format_registry::capFor(FileFormat::pdf));
  if (!bytes) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    // readAll gives no reason for a failure, so one is worked out afterwards: the lookup's own
    // error, EFBIG for a file over the cap, else EIO.
    const int why = ec ? ec.value() : size > format_registry::capFor(FileFormat::pdf) ? EFBIG : EIO;
    throw std::system_error(why, std::generic_category(), "cannot read " + path);
  }
  co_return std::move(*bytes);
}

Task<void> library::replacePuzBytes(Entry entry, std::vector<std::uint8_t> bytes) {
  // Other formats are chosen by the file's ending, so .puz bytes under such a name would go to the
  // wrong reader next time. An ending such as ".PUZ" counts too.
  if (!entry.puzPath || !endsWithNoCase(*entry.puzPath, ".puz")) co_return;
  files::writeAtomic(*entry.puzPath, bytes);
  co_return;
}

Task<void> library::deleteEntryFiles(Entry entry, std::string libraryPath) {
  std::vector<std::string> paths;
  for (const auto* path : {&entry.puzPath, &entry.pdfPath, &entry.officialPdfPath}) {
    // The same path may stand in two fields; it is kept once so that it is not removed twice.
    if (*path && std::find(paths.begin(), paths.end(), **path) == paths.end()) {
      paths.push_back(**path);
    }
  }
  const LibraryStore store(libraryPath);
  for (const std::string& path : paths) {
    const auto relative = store.relativeOf(path);
    // A path the store cannot make relative to the library is left alone.
    if (!relative) continue;
    try {
      // A LibraryPathError skips just this file. Another failure ends the loop, leaving later
      // files in place and earlier ones already removed.
      co_await store.remove(*relative);
    } catch (const LibraryPathError&) {
      // Through ".." or a linked folder: not the library's to delete.
    }
  }
}

}  // namespace quillet
