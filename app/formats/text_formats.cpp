/*
 * Decides which reader a text file goes to and holds the decoding for text formats. The router
 * tries xd, then Exolve, then Guardian JSON, and the first match is final: when the chosen reader
 * fails, no other is tried. The sniff tests answer false for empty input, while the decoder throws
 * on a file over the size limit.
 */
#include "formats/text_formats.hpp"

#include "formats/page_text.hpp"
#include "formats/unofficial_formats.hpp"
#include "platform/text.hpp"
#include "puzzle/clean_text.hpp"
#include "puzzle/ipuz.hpp"
#include "puzzle/read_problem.hpp"

namespace quillet::text_formats {

namespace {

constexpr std::size_t textLimit = 2 * 1024 * 1024;

bool endsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// A line of the head that starts, after white space, with an xd header key and ":".
bool xdHeaderLine(std::string_view line) {
  static constexpr std::string_view keys[] = {"Title", "Author", "Editor",  "Copyright", "Date",
                                              "Rebus", "Notes",  "Special", "Number"};
  line = formats::jsTrim(line);
  for (std::string_view key : keys) {
    // The colon must touch the key, and case counts: "Title:" matches, "title:" and "Title :" do
    // not. The strict size test keeps line[key.size()] in range.
    if (line.size() > key.size() && line.substr(0, key.size()) == key && line[key.size()] == ':') {
      return true;
    }
  }
  return false;
}

// "A", one to three digits, ".", and a white-space character (a line break counts).
bool xdAcrossLine(std::string_view head, std::size_t start) {
  // Takes the whole head, not one line, so that the character after the point can be the line
  // break itself. In "A12. " the digits end at start + 3, which makes 2; in "A1234." the loop
  // stops before the 4, which is no point, so the line fails.
  if (start >= head.size() || head[start] != 'A') return false;
  std::size_t i = start + 1;
  while (i < head.size() && isDigit(head[i]) && i - start <= 3) ++i;
  const std::size_t digits = i - start - 1;
  if (digits < 1 || digits > 3 || i >= head.size() || head[i] != '.') return false;
  ++i;
  if (i >= head.size()) return false;
  return formats::isJsSpace(text::nextCodePoint(head, i));
}

}  // namespace

std::string _decode(std::span<const std::uint8_t> bytes) {
  if (bytes.size() > textLimit) throw ReadProblem(Why::textFileTooLarge);
  if (bytes.size() > 2 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
    bytes = bytes.subspan(3);
  }
  if (text::isValidUtf8(bytes)) {
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  return text::latin1ToUtf8(bytes);
}

std::string _clueText(std::string_view s) {
  return formats::cleanClue(s, 200, {});
}

bool looksLikeXd(std::span<const std::uint8_t> bytes) {
  if (bytes.empty() || bytes.size() > textLimit) return false;
  const std::string head = formats::headText(bytes, 65536);
  const std::string_view trimmed = formats::jsTrim(head);
  // Text that opens like markup or JSON is no xd, whatever its lines say.
  if (!trimmed.empty() && (trimmed[0] == '<' || trimmed[0] == '{')) return false;
  bool header = false;
  bool across = false;
  // Lines start at the text's start and after each line terminator.
  std::size_t start = 0;
  while (start <= head.size() && !(header && across)) {
    std::size_t end = start;
    // end stops on the terminator, so the line excludes it, and the call at the bottom of the loop
    // steps over it. CR LF yields an empty line in between, which matches neither test.
    while (end < head.size()) {
      std::size_t next = end;
      if (formats::isLineTerminator(text::nextCodePoint(head, next))) break;
      end = next;
    }
    const std::string_view line(head.data() + start, end - start);
    header = header || xdHeaderLine(line);
    across = across || xdAcrossLine(head, start);
    if (end >= head.size()) break;
    text::nextCodePoint(head, end);
    start = end;
  }
  return header && across;
}

bool looksLikeExolve(std::span<const std::uint8_t> bytes) {
  if (bytes.empty() || bytes.size() > textLimit) return false;
  // Replacing malformed sequences never makes or breaks an ASCII word: search the bytes.
  const std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return raw.find("exolve-begin") != std::string_view::npos &&
         raw.find("exolve-end") != std::string_view::npos &&
         raw.find("exolve-grid") != std::string_view::npos;
}

bool looksLikeGuardianFile(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return false;
  const std::string head = formats::headText(bytes, 64);
  const std::string_view trimmed = formats::jsTrim(head);
  // A brace must open the file, which shuts out a web page before the full test runs.
  if (trimmed.empty() || trimmed[0] != '{') return false;
  return unofficial_formats::looksLikeGuardian(bytes);
}

std::optional<std::vector<std::uint8_t>> textFormatToPuz(std::span<const std::uint8_t> bytes,
                                                         std::string_view name) {
  std::string lower(name);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  // The name's ending is enough, so a .xd file goes to the xd reader even if its content looks
  // different. The order matters too: a .exolve file whose content looks like xd takes this
  // branch.
  if (endsWith(lower, ".xd") || looksLikeXd(bytes)) return xdToPuz(bytes);
  if (endsWith(lower, ".exolve") || looksLikeExolve(bytes)) return exolveToPuz(bytes);
  if (unofficial_formats::looksLikeGuardian(bytes)) return unofficial_formats::guardianToPuz(bytes);
  // Comes last, so a Guardian file named .json has already been handled.
  if (endsWith(lower, ".json")) throw ReadProblem(Why::notCrosswordQuilletReads);
  return std::nullopt;
}

}  // namespace quillet::text_formats
