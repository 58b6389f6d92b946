#include "library/library_entry.hpp"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <system_error>

#include "formats/jpz.hpp"
#include "formats/text_formats.hpp"
#include "platform/files.hpp"
#include "puzzle/ipuz.hpp"
#include "puzzle/puz_file.hpp"
#include "puzzle/read_problem.hpp"

namespace quillet {

namespace {

// The largest crossword file read whole.
constexpr std::size_t kMaxCrosswordFile = 32u << 20;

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
  std::error_code ec;
  auto size = std::filesystem::file_size(path, ec);
  if (!ec && size > kMaxCrosswordFile) throw ReadProblem(Why::fileTooLarge);
  auto bytes = files::readAll(path, kMaxCrosswordFile);
  if (!bytes) throw ReadProblem(Why::couldNotBeRead);
  std::string lower = lowerPath(path);
  if (endsWith(lower, ".ipuz")) return ipuz::ipuzToPuz(*bytes);
  if (endsWith(lower, ".jpz")) return jpz::jpzXmlToPuz(*bytes);
  if (endsWith(lower, ".xd") || endsWith(lower, ".exolve") || endsWith(lower, ".json")) {
    auto puz = text_formats::textFormatToPuz(*bytes, lower);
    if (!puz) throw ReadProblem(Why::notCrosswordQuilletReads);
    return std::move(*puz);
  }
  return std::move(*bytes);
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
