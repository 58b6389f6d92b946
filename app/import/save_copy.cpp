/*
 * Turns a library entry into bytes, a media type and a file name ready to be saved. puzzleCopy
 * picks the first stored path, reads it in a worker, rewrites the language of .puz data when a
 * choice was given, and derives the other two values from the path's extension and the entry's
 * title. The one shared state is the hook returned by saveCopyTo, which lets a caller replace the
 * save dialog.
 */
#include "import/save_copy.hpp"

#include <system_error>

#include "l10n/l10n.hpp"
#include "platform/files.hpp"
#include "platform/text.hpp"
#include "puzzle/clean_text.hpp"
#include "puzzle/puz_writer.hpp"

namespace quillet {

namespace {

// The largest file a copy is made of (the largest PDF the import stores).
constexpr std::size_t copyCap = 52'428'800;

// Bytes outside A to Z pass unchanged, so UTF-8 text stays intact and the locale has no effect.
std::string lowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The extension of a path's last part: lower-cased, "puz" when it has none.
std::string extensionOf(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = last.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return "puz";
  return lowerAscii(last.substr(dot + 1));
}

}  // namespace

// Tests the same three paths that puzzleCopy chooses from; a new kind of file has to be added in
// both places.
bool canSaveCopy(const Entry& entry) {
  return entry.puzPath || entry.pdfPath || entry.officialPdfPath;
}

std::string mimeOf(std::string_view extension) {
  if (extension == "pdf") return "application/pdf";
  if (extension == "json" || extension == "ipuz") return "application/json";
  if (extension == "jpz") return "application/xml";
  return "application/octet-stream";
}

// Runs of blanks and refused characters shrink to one space: " Sun: Day/Night... " becomes "Sun
// Day Night", then the extension is added.
std::string copyFileName(std::string_view title, std::string_view extension) {
  std::string spaced;
  bool pendingSpace = false;
  for (std::size_t at = 0; at < title.size();) {
    const std::size_t start = at;
    char32_t c = text::nextCodePoint(title, at);
    if (c < 0x20 || (c < 0x80 && std::string_view("<>:\"/\\|?*").find(static_cast<char>(c)) !=
                                     std::string_view::npos)) {
      // The replacement exists just in c. It works because isTrimmed takes a space as a blank;
      // otherwise the title's original bytes would be appended below.
      c = ' ';
    }
    if (puz::isTrimmed(c)) {
      // A space is noted here and written when the next kept character arrives, so leading and
      // trailing blanks leave no trace.
      pendingSpace = !spaced.empty();
      continue;
    }
    if (pendingSpace) spaced.push_back(' ');
    pendingSpace = false;
    spaced.append(title, start, at - start);
  }
  while (!spaced.empty() && (spaced.back() == '.' || spaced.back() == ' ')) spaced.pop_back();
  // Cutting at 80 units can leave a space at the end, hence the second trim.
  std::string name(puz::trimText(text::utf16Prefix(spaced, 80)));
  if (name.empty()) name = "Puzzle";
  return name + "." + std::string(extension);
}

std::string saveCopyLabel() {
  return L10n::current().saveCopyLabel();
}

// A function-local static, so every caller gets the same hook; it starts out empty.
SaveCopyTo& saveCopyTo() {
  static SaveCopyTo to;
  return to;
}

Task<std::vector<std::uint8_t>> readFileBytes(std::string path) {
  auto read = [path] { return files::readAll(path, copyCap); };
  auto bytes = co_await runInWorker(read);
  if (!bytes) throw std::system_error(std::make_error_code(std::errc::io_error), path);
  co_return std::move(*bytes);
}

Task<std::optional<PuzzleCopy>> puzzleCopy(Entry entry, std::optional<std::string> language) {
  const std::optional<std::string> path = entry.puzPath   ? entry.puzPath
                                          : entry.pdfPath ? entry.pdfPath
                                                          : entry.officialPdfPath;
  if (!path) co_return std::nullopt;
  const std::string extension = extensionOf(*path);
  std::vector<std::uint8_t> bytes = co_await readFileBytes(*path);
  // A file without an extension counts as "puz" and is rewritten too. No language leaves the bytes
  // untouched, while "unknown" calls the writer with no language.
  if (extension == "puz" && language) {
    const std::optional<std::string> chosen =
        *language == "unknown" ? std::nullopt : std::optional<std::string>(*language);
    bytes = ipuz::puzWithLanguage(bytes, chosen);
  }
  const std::string& title = entry.title.empty() ? entry.name : entry.title;
  PuzzleCopy copy{std::move(bytes), mimeOf(extension), copyFileName(title, extension)};
  co_return copy;
}

}  // namespace quillet
