#include "import/import.hpp"

#include <glib.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "formats/unofficial_formats.hpp"
#include "import/zip_aes.hpp"
#include "platform/files.hpp"
#include "platform/text.hpp"
#include "platform/user_message.hpp"
#include "puzzle/clean_text.hpp"
#include "puzzle/puz_file.hpp"
#include "store/library_store.hpp"

namespace quillet {

namespace {

using format_registry::Kind;

// The most read of a file whose name says nothing of its kind.
constexpr std::uint64_t otherCap = 26'214'400;

std::string lowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Where the counters and lists of a result stood, so that an interrupted file can be
// taken back out of it.
struct Mark {
  int added, duplicates;
  std::size_t lines, skips, written;
};

}  // namespace

// ---------------------------------------------------------------------------------------
// Results and skips

SkipReason reasonOf(const FormatError& failure) {
  if (const auto* p = dynamic_cast<const ReadProblem*>(&failure)) return *p;
  if (const auto* u = dynamic_cast<const UnsupportedPuzzle*>(&failure)) return *u;
  return OtherFormatFailure{failure.what()};
}

std::string Skip::english() const {
  return std::visit(
      [](const auto& r) -> std::string {
        using R = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<R, Why>) {
          return std::string(quillet::english(r));
        } else if constexpr (std::is_same_v<R, OtherFormatFailure>) {
          return r.message;
        } else {
          return r.what();
        }
      },
      reason);
}

void ImportResult::skip(std::string name, SkipReason reason) {
  Skip s{std::move(name), std::move(reason)};
  lines.push_back(s.name + ": " + s.english());
  skips.push_back(std::move(s));
}

// ---------------------------------------------------------------------------------------
// Names

std::string _stem(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::string(name);
  return std::string(name.substr(0, dot));
}

std::string safeFileStem(std::string_view text) {
  const std::string cleaned = puz::cleanText(text, 200);
  // Forbidden characters become spaces; runs of white space one space.
  std::string spaced;
  spaced.reserve(cleaned.size());
  bool pendingSpace = false;
  for (std::size_t at = 0; at < cleaned.size();) {
    const std::size_t start = at;
    char32_t c = text::nextCodePoint(cleaned, at);
    if (c < 0x80 &&
        std::string_view("<>:\"/\\|?*").find(static_cast<char>(c)) != std::string_view::npos) {
      c = ' ';
    }
    if (puz::isTrimmed(c)) {
      pendingSpace = !spaced.empty();
      continue;
    }
    if (pendingSpace) spaced.push_back(' ');
    pendingSpace = false;
    spaced.append(cleaned, start, at - start);
  }
  // Leading and trailing runs of dots and spaces go.
  std::size_t begin = 0;
  std::size_t end = spaced.size();
  while (begin < end && (spaced[begin] == '.' || spaced[begin] == ' ')) ++begin;
  while (end > begin && (spaced[end - 1] == '.' || spaced[end - 1] == ' ')) --end;
  std::string stem(puz::trimText(
      text::codePointPrefix(std::string_view(spaced).substr(begin, end - begin), 80)));
  if (stem.empty()) return "Puzzle";

  const std::string device = lowerAscii(puz::trimText(stem.substr(0, stem.find('.'))));
  static constexpr std::string_view reserved[] = {"con", "prn", "aux", "nul"};
  bool isDevice = std::find(std::begin(reserved), std::end(reserved), device) != std::end(reserved);
  if (device.size() == 4 && (device.starts_with("com") || device.starts_with("lpt")) &&
      device[3] >= '1' && device[3] <= '9') {
    isDevice = true;
  }
  if (isDevice) stem += " puzzle";
  return stem;
}

std::string _unique(const LibraryStore& store, std::string_view stem, std::string_view extension,
                    std::string_view folder) {
  const std::string base = std::string(folder) + "/" + std::string(stem);
  std::string candidate = base + std::string(extension);
  for (unsigned n = 2; store.existsSync(candidate); ++n) {
    candidate = base + " (" + std::to_string(n) + ")" + std::string(extension);
  }
  return candidate;
}

// ---------------------------------------------------------------------------------------
// Recognisers

bool _isPuz(std::span<const std::uint8_t> bytes) {
  static constexpr std::string_view magic = "ACROSS&DOWN";
  return bytes.size() >= 14 &&
         std::equal(magic.begin(), magic.end(), bytes.begin() + 2,
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

bool _isPdf(std::span<const std::uint8_t> bytes) {
  static constexpr std::string_view signature = "%PDF-";
  return bytes.size() >= 6 &&
         std::equal(signature.begin(), signature.end(), bytes.begin(),
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

bool _isWebPage(std::span<const std::uint8_t> bytes) {
  std::string head(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(
                                                      std::min<std::size_t>(bytes.size(), 512)));
  std::size_t i = 0;
  while (i < head.size() && (head[i] == ' ' || (head[i] >= '\t' && head[i] <= '\r'))) ++i;
  const std::string rest = lowerAscii(std::string_view(head).substr(i));
  return rest.starts_with("<!doctype html") || rest.starts_with("<html");
}

bool isPdfFile(std::string_view name, std::span<const std::uint8_t> bytes) {
  if (format_registry::formatForName(name) == FileFormat::pdf) return true;
  return !bytes.empty() && _isPdf(bytes);
}

std::string webLink(std::string_view text) {
  const std::string trimmed(puz::trimText(text));
  bool ok = false;
  if (GUri* uri = g_uri_parse(trimmed.c_str(), G_URI_FLAGS_NONE, nullptr)) {
    const char* scheme = g_uri_get_scheme(uri);
    const char* host = g_uri_get_host(uri);
    ok = scheme &&
         (g_ascii_strcasecmp(scheme, "http") == 0 || g_ascii_strcasecmp(scheme, "https") == 0) &&
         host && *host;
    g_uri_unref(uri);
  }
  if (!ok) {
    throw UserMessage("That doesn't look like a web link. It should start with https://");
  }
  return trimmed;
}

// ---------------------------------------------------------------------------------------
// Saving

namespace import_steps {

Task<std::optional<std::string>> savePuz(LibraryStore store, std::vector<std::uint8_t> bytes,
                                         std::string stem, std::shared_ptr<ImportResult> result,
                                         std::string name, std::string folder) {
  std::optional<PuzFile> puzzle;
  try {
    puzzle.emplace(PuzFile::parse(bytes));
  } catch (const UnsupportedPuzzle& unsupported) {
    result->skip(name, unsupported);
    co_return std::nullopt;
  } catch (const FormatError&) {
    result->skip(name, Why::notReadableCrosswordFile);
    co_return std::nullopt;
  }
  const std::string key = puzzle->key();
  if (result->writtenBefore.erase(key) > 0) {
    // Written by the interrupted run of this import: new to the library, already there.
    result->knownKeys.insert(key);
    result->writtenLog.push_back(key);
    ++result->added;
    co_return std::nullopt;
  }
  if (result->knownKeys.contains(key)) {
    ++result->duplicates;
    co_return std::nullopt;
  }
  std::string fileStem = safeFileStem(stem);
  if (fileStem == "Puzzle" && !puzzle->title().empty()) fileStem = safeFileStem(puzzle->title());
  const std::string path = _unique(store, fileStem, ".puz", folder);
  store.writeNewSync(path, bytes);
  result->knownKeys.insert(key);
  result->writtenLog.push_back(key);
  ++result->added;
  co_return path;
}

Task<std::optional<std::string>> saveCrossword(LibraryStore store, FileFormat format,
                                               std::vector<std::uint8_t> bytes, std::string stem,
                                               std::shared_ptr<ImportResult> result,
                                               std::string name, std::string folder,
                                               std::optional<std::string> passphrase) {
  if (format == FileFormat::puz) {
    auto saved = co_await savePuz(store, std::move(bytes), stem, result, name, folder);
    co_return saved;
  }
  std::vector<std::uint8_t> puz;
  try {
    puz = format_registry::toPuz(format, bytes, name, passphrase);
  } catch (const FormatError& failure) {
    result->skip(name, reasonOf(failure));
    co_return std::nullopt;
  }
  auto saved = co_await savePuz(store, std::move(puz), stem, result, name, folder);
  co_return saved;
}

Why tooLargeToImport(FileFormat format) {
  const format_registry::Format& row = format_registry::format(format);
  return format_registry::isCrossword(row.kind) ? Why::tooLargeForCrossword : row.tooLarge;
}

}  // namespace import_steps

using namespace import_steps;

Task<std::optional<std::string>> savePuzzleBytes(LibraryStore store,
                                                 std::vector<std::uint8_t> bytes, std::string stem,
                                                 std::shared_ptr<ImportResult> result,
                                                 std::string folder, std::string name) {
  std::optional<std::string> saved;
  const std::optional<FileFormat> told = format_registry::sniff(bytes);
  if (told == FileFormat::puz || told == FileFormat::ipuz) {
    saved = co_await saveCrossword(store, *told, std::move(bytes), stem, result, name, folder,
                                   std::nullopt);
  } else {
    result->skip(name, Why::notCrosswordFile);
  }
  co_return saved;
}

Task<std::optional<std::string>> savePdfPuzzle(std::string libraryPath,
                                               std::vector<std::uint8_t> puzzle,
                                               std::vector<std::uint8_t> pdf, std::string name,
                                               std::shared_ptr<ImportResult> result) {
  const LibraryStore store(libraryPath);
  auto path = co_await savePuz(store, std::move(puzzle), _stem(name), result, name, "Added");
  if (path) {
    const std::string pdfPath = path->substr(0, path->size() - 4) + ".pdf";
    if (!store.existsSync(pdfPath)) store.writeNewSync(pdfPath, pdf);
  }
  co_return path;
}

// ---------------------------------------------------------------------------------------
// Importing files

namespace {

void storePdf(const LibraryStore& store, std::span<const std::uint8_t> bytes,
              const std::string& name, ImportResult& result) {
  store.writeNewSync(_unique(store, safeFileStem(_stem(name)), ".pdf"), bytes);
  ++result.added;
}

// A crossword file, an archive or a PDF of `format`.
Task<void> importAs(LibraryStore store, FileFormat format, std::vector<std::uint8_t> bytes,
                    std::string name, std::shared_ptr<ImportResult> result,
                    std::optional<std::string> passphrase) {
  switch (format_registry::format(format).kind) {
    case Kind::archive:
      co_await _importZip(store, std::move(bytes), name, result, passphrase, 0);
      break;
    case Kind::document:
      storePdf(store, bytes, name, *result);
      break;
    case Kind::page:
      result->skip(name, Why::notOpened);
      break;
    case Kind::puzzle:
    case Kind::text:
      co_await saveCrossword(store, format, std::move(bytes), _stem(name), result, name, "Added",
                             passphrase);
      break;
  }
}

// The skip of a file of `size` bytes whose content tells `format` (none: no format the
// table knows), or none when the file is to be read.
std::optional<SkipReason> refusedByContent(std::optional<FileFormat> format, std::uint64_t size) {
  if (format && format_registry::format(*format).kind != Kind::page) {
    const format_registry::Format& row = format_registry::format(*format);
    if (size <= row.cap) return std::nullopt;
    // What the import of the format says when its reader refuses the file as too large;
    // .puz bytes go to the parser as they are, which makes every refusal of it "not a
    // readable crossword".
    if (row.id == FileFormat::puz) return Why::notReadableCrosswordFile;
    return reasonOf(ReadProblem(row.tooLarge));
  }
  // Nothing the table knows, or a web page: a Guardian crossword that it holds is read
  // by the text readers, within their cap.
  if (size > format_registry::capFor(FileFormat::guardianJson)) return Why::notOpened;
  return std::nullopt;
}

Task<void> importOne(LibraryStore store, ImportSource source, std::shared_ptr<ImportResult> result,
                     std::optional<std::string> passphrase) {
  const std::string& name = source.name;
  const std::uint64_t size = co_await source.size();

  if (const std::optional<FileFormat> named = format_registry::formatForName(name)) {
    const std::uint64_t cap = format_registry::capFor(*named);
    if (size > cap) {
      result->skip(name, tooLargeToImport(*named));
      co_return;
    }
    std::vector<std::uint8_t> bytes = co_await source.read();
    if (bytes.size() > cap) {  // grown since its size was asked
      result->skip(name, tooLargeToImport(*named));
    } else {
      co_await importAs(store, *named, std::move(bytes), name, result, passphrase);
    }
    co_return;
  }

  if (size > otherCap) {
    result->skip(name, Why::notOpened);
    co_return;
  }
  std::vector<std::uint8_t> bytes;
  bool whole = false;
  if (source.head) {
    // A file over its format's cap is refused on what its first bytes tell.
    bytes = co_await source.head(format_registry::headBytes);
    whole = bytes.size() < format_registry::headBytes;
    if (!whole) {
      if (const auto told = format_registry::sniffHead(bytes, size); told.decided) {
        if (auto refused = refusedByContent(told.format, size)) {
          result->skip(name, std::move(*refused));
          co_return;
        }
      }
    }
  }
  if (!whole) bytes = co_await source.read();
  if (bytes.size() > otherCap) {
    result->skip(name, Why::notOpened);
    co_return;
  }
  const std::optional<FileFormat> told = format_registry::sniff(bytes);
  if (auto refused = refusedByContent(told, bytes.size())) {
    result->skip(name, std::move(*refused));
  } else if (told && format_registry::format(*told).kind != Kind::page) {
    co_await importAs(store, *told, std::move(bytes), name, result, passphrase);
  } else if (unofficial_formats::looksLikeGuardian(bytes)) {
    co_await importAs(store, FileFormat::guardianJson, std::move(bytes), name, result, passphrase);
  } else {
    result->skip(name, Why::notOpened);
  }
}

Mark markOf(const ImportResult& result) {
  return {result.added, result.duplicates, result.lines.size(), result.skips.size(),
          result.writtenLog.size()};
}

// The result as it stood at `mark`, with the puzzles written (or met again) since then
// remembered as written before.
ImportResult rolledBack(ImportResult result, const Mark& mark) {
  result.added = mark.added;
  result.duplicates = mark.duplicates;
  result.lines.resize(mark.lines);
  result.skips.erase(result.skips.begin() + static_cast<std::ptrdiff_t>(mark.skips),
                     result.skips.end());
  for (std::size_t i = mark.written; i < result.writtenLog.size(); ++i) {
    result.knownKeys.erase(result.writtenLog[i]);
    result.writtenBefore.insert(result.writtenLog[i]);
  }
  result.writtenLog.resize(mark.written);
  return result;
}

}  // namespace

Task<ImportResult> importSources(std::string libraryPath, std::vector<ImportSource> sources,
                                 std::optional<KeySet> knownKeys,
                                 std::optional<std::string> passphrase,
                                 std::shared_ptr<ImportResume> resume) {
  const bool resuming = resume && resume->done;
  auto result = std::make_shared<ImportResult>(
      resuming ? std::move(*resume->done)
               : ImportResult(knownKeys ? std::move(*knownKeys) : KeySet{}));
  const std::size_t first = resuming ? resume->next : 0;
  if (resume) resume->done.reset();
  const LibraryStore store(libraryPath);

  for (std::size_t i = first; i < sources.size(); ++i) {
    const Mark mark = markOf(*result);
    bool needsPassphrase = false;
    bool failed = false;
    std::exception_ptr passphraseFailure;
    try {
      co_await importOne(store, sources[i], result, passphrase);
    } catch (const ZipPasswordNeeded&) {
      passphraseFailure = std::current_exception();
      needsPassphrase = true;
    } catch (const ZipPasswordWrong&) {
      passphraseFailure = std::current_exception();
      needsPassphrase = true;
    } catch (...) {
      failed = true;
    }
    if (needsPassphrase) {
      if (resume) {
        resume->done = rolledBack(std::move(*result), mark);
        resume->next = i;
      }
      std::rethrow_exception(passphraseFailure);
    }
    if (failed) result->skip(sources[i].name, Why::couldNotBeRead);
  }
  co_return std::move(*result);
}

Task<std::optional<ImportResult>> importDownloaded(std::string libraryPath,
                                                   std::vector<std::uint8_t> bytes, std::string uri,
                                                   std::optional<KeySet> knownKeys,
                                                   std::optional<std::string> passphrase,
                                                   std::shared_ptr<ImportResume> resume) {
  // The name: the last non-empty path segment, else the host.
  std::string name;
  if (GUri* parsed = g_uri_parse(uri.c_str(), G_URI_FLAGS_NONE, nullptr)) {
    const std::string path = g_uri_get_path(parsed) ? g_uri_get_path(parsed) : "";
    std::size_t end = path.size();
    while (end > 0 && path[end - 1] == '/') --end;
    const std::size_t start = path.rfind('/', end == 0 ? 0 : end - 1);
    std::string segment = path.substr(start == std::string::npos ? 0 : start + 1,
                                      end - (start == std::string::npos ? 0 : start + 1));
    if (char* decoded = g_uri_unescape_string(segment.c_str(), nullptr)) {
      segment = decoded;
      g_free(decoded);
    }
    name = !segment.empty() ? segment : (g_uri_get_host(parsed) ? g_uri_get_host(parsed) : "");
    g_uri_unref(parsed);
  }

  // Archives and the crossword formats of their own are told by their first bytes; then
  // a text format's name is trusted; a web page is left to the page readers; last, a
  // text format is told by its text.
  auto kindOf = [](std::optional<FileFormat> format) {
    return format ? std::optional(format_registry::format(*format).kind) : std::nullopt;
  };
  std::optional<FileFormat> as = format_registry::sniff(bytes);
  if (kindOf(as) != Kind::archive && kindOf(as) != Kind::puzzle) {
    as = format_registry::formatForName(name);
    if (kindOf(as) != Kind::text) {
      as.reset();
      if (format_registry::looksLike(FileFormat::webPage, bytes)) co_return std::nullopt;
      for (const format_registry::Format& format : format_registry::formats()) {
        if (format.kind == Kind::text && format_registry::looksLike(format.id, bytes)) {
          as = format.id;
          break;
        }
      }
    }
  }
  if (!as) co_return std::nullopt;
  const LibraryStore store(libraryPath);
  const bool resuming = resume && resume->done;
  auto result = std::make_shared<ImportResult>(
      resuming ? std::move(*resume->done)
               : ImportResult(knownKeys ? std::move(*knownKeys) : KeySet{}));
  if (resume) resume->done.reset();
  const Mark start = markOf(*result);
  std::exception_ptr passphraseFailure;
  try {
    co_await importAs(store, *as, std::move(bytes), name, result, passphrase);
  } catch (const ZipPasswordNeeded&) {
    passphraseFailure = std::current_exception();
  } catch (const ZipPasswordWrong&) {
    passphraseFailure = std::current_exception();
  }
  if (passphraseFailure) {
    if (resume) resume->done = rolledBack(std::move(*result), start);
    std::rethrow_exception(passphraseFailure);
  }
  co_return std::move(*result);
}

namespace {
Task<std::uint64_t> fileSize(std::string path) {
  co_return std::filesystem::file_size(path);
}
// The largest file any format reads.
std::uint64_t largestCap() {
  std::uint64_t cap = 0;
  for (const format_registry::Format& format : format_registry::formats()) {
    cap = std::max(cap, format.cap);
  }
  return cap;
}
// Read on a worker, so that the loop goes on drawing (the progress dialog) meanwhile.
Task<std::vector<std::uint8_t>> fileBytes(std::string path) {
  auto read = [path] { return files::readAll(path, largestCap()); };
  auto bytes = co_await runInWorker(read);
  if (!bytes) throw std::system_error(std::make_error_code(std::errc::io_error), path);
  co_return std::move(*bytes);
}
Task<std::vector<std::uint8_t>> fileHead(std::string path, std::size_t count) {
  auto read = [path, count] { return files::readHead(path, count); };
  auto bytes = co_await runInWorker(read);
  if (!bytes) throw std::system_error(std::make_error_code(std::errc::io_error), path);
  co_return std::move(*bytes);
}
}  // namespace

ImportSource fileSource(const std::string& path) {
  ImportSource source;
  source.name = std::filesystem::path(path).filename().string();
  source.size = [path] { return fileSize(path); };
  source.read = [path] { return fileBytes(path); };
  source.head = [path](std::size_t count) { return fileHead(path, count); };
  return source;
}

}  // namespace quillet
