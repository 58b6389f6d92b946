#include "formats/format_registry.hpp"

#include <array>

#include "formats/jpz.hpp"
#include "formats/text_formats.hpp"
#include "import/import.hpp"
#include "import/import_zip.hpp"
#include "puzzle/ipuz.hpp"
#include "puzzle/puz_layout.hpp"

namespace quillet::format_registry {

namespace {

constexpr std::uint64_t fileCap = 2'097'152;  // ipuz, JPZ and the text formats
constexpr std::uint64_t pageCap = 4'194'304;
constexpr std::uint64_t pdfCap = 52'428'800;

std::vector<std::uint8_t> puzAsItIs(std::span<const std::uint8_t> bytes, std::string_view,
                                    const std::optional<std::string>&) {
  return {bytes.begin(), bytes.end()};
}

std::vector<std::uint8_t> ipuzToPuz(std::span<const std::uint8_t> bytes, std::string_view,
                                    const std::optional<std::string>&) {
  return ipuz::ipuzToPuz(bytes);
}

std::vector<std::uint8_t> jpzToPuz(std::span<const std::uint8_t> bytes, std::string_view,
                                   const std::optional<std::string>& passphrase) {
  return jpz::jpzToPuzSync(bytes, {}, passphrase);
}

// The text readers' router, which the name steers: it never comes back empty-handed for
// a file that a text format's ending names or a text format's content test accepts.
std::vector<std::uint8_t> textToPuz(std::span<const std::uint8_t> bytes, std::string_view name,
                                    const std::optional<std::string>&) {
  auto puz = text_formats::textFormatToPuz(bytes, name);
  if (!puz) throw ReadProblem(Why::notCrosswordQuilletReads);
  return std::move(*puz);
}

constexpr std::string_view zipNames[] = {".zip"};
constexpr std::string_view puzNames[] = {".puz"};
constexpr std::string_view ipuzNames[] = {".ipuz"};
constexpr std::string_view jpzNames[] = {".jpz"};
constexpr std::string_view pdfNames[] = {".pdf"};
constexpr std::string_view xdNames[] = {".xd"};
constexpr std::string_view exolveNames[] = {".exolve"};
constexpr std::string_view jsonNames[] = {".json"};
constexpr std::span<const std::string_view> toldByContentOnly;

// The content tests of the formats told by their first bytes never accept each other's
// files, except that a .puz header may stand where an ipuz or JPZ test would look: the
// .puz test goes first. The text formats' tests come after them all, because the text of
// a stored zip entry or a PDF may look like one; a web page holding a text format is that
// format.
constexpr std::array table{
    Format{FileFormat::zip, Kind::archive, zipNames, isZip, 5, zipArchiveCap, Why::archiveTooLarge,
           nullptr},
    Format{FileFormat::puz, Kind::puzzle, puzNames, _isPuz, 14, puz::maxFileBytes,
           Why::fileTooLarge, puzAsItIs},
    // Its test reads 4,096 bytes after any leading white space (see sniffHead).
    Format{FileFormat::ipuz, Kind::puzzle, ipuzNames, ipuz::looksLikeIpuz, 3 + 4096, fileCap,
           Why::fileTooLarge, ipuzToPuz},
    Format{FileFormat::jpz, Kind::puzzle, jpzNames, jpz::looksLikeJpzXml, 4096, fileCap,
           Why::fileTooLarge, jpzToPuz},
    Format{FileFormat::pdf, Kind::document, pdfNames, _isPdf, 6, pdfCap, Why::tooLarge, nullptr},
    Format{FileFormat::xd, Kind::text, xdNames, text_formats::looksLikeXd, 0, fileCap,
           Why::textFileTooLarge, textToPuz},
    Format{FileFormat::exolve, Kind::text, exolveNames, text_formats::looksLikeExolve, 0, fileCap,
           Why::textFileTooLarge, textToPuz},
    Format{FileFormat::guardianJson, Kind::text, jsonNames, text_formats::looksLikeGuardianFile, 0,
           fileCap, Why::unofficialFileTooLarge, textToPuz},
    Format{FileFormat::webPage, Kind::page, toldByContentOnly, _isWebPage, 512, pageCap,
           Why::unofficialFileTooLarge, nullptr},
};

static_assert(
    [] {
      for (std::size_t i = 0; i < table.size(); ++i) {
        if (static_cast<std::size_t>(table[i].id) != i) return false;
        if (table[i].testReads > headBytes) return false;
        if (isCrossword(table[i].kind) != (table[i].toPuz != nullptr)) return false;
      }
      return true;
    }(),
    "rows in the order of FileFormat, tests within the head, converters for crosswords");

char lowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool endsWithIgnoringCase(std::string_view name, std::string_view lowerEnding) {
  if (name.size() < lowerEnding.size()) return false;
  const std::string_view tail = name.substr(name.size() - lowerEnding.size());
  for (std::size_t i = 0; i < tail.size(); ++i) {
    if (lowerAscii(tail[i]) != lowerEnding[i]) return false;
  }
  return true;
}

// Where the first byte after a byte-order mark and blank space lies (the white space
// that the ipuz test passes over).
std::size_t afterLeadingSpace(std::span<const std::uint8_t> bytes) {
  std::size_t p = 0;
  if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) p = 3;
  while (p < bytes.size() &&
         (bytes[p] == ' ' || bytes[p] == '\t' || bytes[p] == '\r' || bytes[p] == '\n')) {
    ++p;
  }
  return p;
}

}  // namespace

std::span<const Format> formats() {
  return table;
}

const Format& format(FileFormat format) {
  return table[static_cast<std::size_t>(format)];
}

std::optional<FileFormat> formatForName(std::string_view name) {
  for (const Format& f : table) {
    for (std::string_view ending : f.extensions) {
      if (endsWithIgnoringCase(name, ending)) return f.id;
    }
  }
  return std::nullopt;
}

bool looksLike(FileFormat f, std::span<const std::uint8_t> bytes) {
  const Format& row = format(f);
  if (row.testReads == 0 && bytes.size() > row.cap) return false;
  return row.looksLike(bytes);
}

std::optional<FileFormat> sniff(std::span<const std::uint8_t> bytes) {
  for (const Format& f : table) {
    if (looksLike(f.id, bytes)) return f.id;
  }
  return std::nullopt;
}

HeadVerdict sniffHead(std::span<const std::uint8_t> head, std::uint64_t size) {
  if (head.size() >= size) return {true, sniff(head)};
  // The ipuz test reads its 4,096 bytes after the leading white space: a head that does
  // not hold them all cannot answer for it.
  if (afterLeadingSpace(head) + 4096 > head.size()) return {};
  for (const Format& f : table) {
    if (f.testReads == 0) {
      if (size > f.cap) continue;  // never read whole, so never this format
      return {};
    }
    if (f.testReads > head.size()) return {};
    if (f.looksLike(head)) return {true, f.id};
  }
  return {true, std::nullopt};
}

std::uint64_t capFor(FileFormat f) {
  return format(f).cap;
}

std::vector<std::uint8_t> toPuz(FileFormat f, std::span<const std::uint8_t> bytes,
                                std::string_view name,
                                const std::optional<std::string>& passphrase) {
  const Format& row = format(f);
  if (!row.toPuz) throw ReadProblem(Why::notCrosswordQuilletReads);
  return row.toPuz(bytes, name, passphrase);
}

std::vector<std::string> chooserPatterns() {
  std::vector<std::string> patterns;
  for (const Format& f : table) {
    if (!isCrossword(f.kind)) continue;
    for (std::string_view ending : f.extensions) {
      std::string pattern = "*.";
      for (char c : ending.substr(1)) {
        if (c >= 'a' && c <= 'z') {
          pattern += {'[', c, static_cast<char>(c - 'a' + 'A'), ']'};
        } else {
          pattern += c;
        }
      }
      patterns.push_back(std::move(pattern));
    }
  }
  return patterns;
}

}  // namespace quillet::format_registry
