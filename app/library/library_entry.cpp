#include "library/library_entry.hpp"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <system_error>

#include "formats/format_registry.hpp"
#include "platform/files.hpp"
#include "puzzle/puz_file.hpp"
#include "puzzle/read_problem.hpp"

namespace quillet {

namespace {

std::string lowerPath(const std::filesystem::path& path) {
  std::string s = path.string();
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

bool endsWith(const std::string& s, std::string_view tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

std::vector<std::uint8_t> readCrosswordFile(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  // A file whose name says no crossword format is read as .puz bytes, and the parser
  // says what it is.
  FileFormat format = FileFormat::puz;
  if (const auto named = format_registry::formatForName(name);
      named && format_registry::isCrossword(format_registry::format(*named).kind)) {
    format = *named;
  }
  const format_registry::Format& row = format_registry::format(format);
  std::error_code ec;
  auto size = std::filesystem::file_size(path, ec);
  if (!ec && size > row.cap) throw ReadProblem(row.tooLarge);
  auto bytes = files::readAll(path, row.cap);
  if (!bytes) throw ReadProblem(Why::couldNotBeRead);
  if (format == FileFormat::puz) return std::move(*bytes);
  return format_registry::toPuz(format, *bytes, name);
}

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

Task<void> library::replacePuzBytes(Entry entry, std::vector<std::uint8_t> bytes) {
  if (!entry.puzPath || !endsWith(lowerPath(*entry.puzPath), ".puz")) co_return;
  files::writeAtomic(*entry.puzPath, bytes);
  co_return;
}

}  // namespace quillet
