/*
 * Writes crosswords as .puz bytes, changes the language stored in an existing file and reduces
 * answers to the letters a square can hold. Writing goes in a fixed order: the input is checked,
 * cells become the solution, player and rebus grids, the strings get one common encoding, and the
 * header and its checksums are filled in before grids, strings and extra sections are appended.
 * Answers that plain ASCII cannot carry also go into the extras, which the reader prefers over the
 * grids. Input that does not fit the format ends in an exception, not in a partial file.
 */
#include "puzzle/puz_writer.hpp"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "platform/text.hpp"
#include "puzzle/answer_check.hpp"
#include "puzzle/clean_text.hpp"
#include "puzzle/puz_file.hpp"
#include "puzzle/puz_layout.hpp"
#include "puzzle/read_problem.hpp"

namespace quillet::ipuz {

namespace {

using puz::checksum;
using puz::headerBytes;
using puz::maxFileBytes;  // the reader refuses anything larger

constexpr std::size_t maxRebusTexts = 255;  // "GRBS" holds index + 1 in one byte
// Matches the reader, which keeps at most ten characters of a rebus word.
constexpr std::size_t maxCellLetters = 10;

using Bytes = std::vector<std::uint8_t>;

// Low byte first, so 0x0401 is stored as 01 04. The buffer must already reach past `at + 1`.
void put16(Bytes& b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<std::uint8_t>(v & 0xFF);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void append(Bytes& out, std::string_view s) {
  out.insert(out.end(), s.begin(), s.end());
}

// The tag must have four characters, and the data must stay below 65536 bytes because the length
// field has 16 bits. Grids have at most 3600 bytes and the rebus table at most 255 entries of 15,
// or 3825.
void appendSection(Bytes& out, const char* tag, std::span<const std::uint8_t> data) {
  append(out, std::string_view(tag, 4));
  out.push_back(static_cast<std::uint8_t>(data.size() & 0xFF));
  out.push_back(static_cast<std::uint8_t>(data.size() >> 8));
  const std::uint16_t sum = checksum(data);
  out.push_back(static_cast<std::uint8_t>(sum & 0xFF));
  out.push_back(static_cast<std::uint8_t>(sum >> 8));
  out.insert(out.end(), data.begin(), data.end());
  out.push_back(0);
}

[[noreturn]] void refuse(const std::string& why) {
  throw PuzWriteError("cannot write .puz: " + why);
}

std::span<const std::uint8_t> asBytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

bool allAscii(std::string_view s) {
  for (char c : s) {
    // The limit is 126, so the control character 127 counts as not ASCII and takes the slower
    // paths.
    if (static_cast<unsigned char>(c) > 126) return false;
  }
  return true;
}

// The strings of the file, in the order they are written.
std::vector<std::string_view> fileStrings(const PuzContent& c,
                                          std::span<const std::string_view> clues) {
  // The views point into the content and the clues, which must outlive them. There are at least
  // four entries, which the text checksum relies on.
  std::vector<std::string_view> out;
  out.reserve(clues.size() + 4);
  out.push_back(c.title);
  out.push_back(c.author);
  out.push_back(c.copyright);
  out.insert(out.end(), clues.begin(), clues.end());
  out.push_back(c.notes);
  return out;
}

// The strings of the file as written: one after the other, each with its 0 byte.
struct EncodedStrings {
  std::string joined;
  std::vector<std::string_view> texts;  // each string inside `joined`, without its 0 byte
};

// Latin-1 when every character fits, else UTF-8. A Latin-1 string whose bytes also
// read as UTF-8 would come back altered ("Ã©" as "é"), so such a file is written in UTF-8.
EncodedStrings encodeStrings(const std::vector<std::string_view>& strings) {
  std::size_t total = 0;
  for (const std::string_view s : strings) total += s.size() + 1;
  EncodedStrings out;
  out.joined.reserve(total);
  // One encoding serves the whole file: the first string that cannot be Latin-1 stops the loop,
  // and the strings already joined are thrown away and written again as UTF-8.
  bool latin1 = true;
  for (const std::string_view s : strings) {
    if (allAscii(s)) {
      out.joined += s;  // the same bytes in both encodings
    } else {
      const auto encoded = text::utf8ToLatin1(s);
      if (!encoded || (!allAscii(*encoded) && text::isValidUtf8(*encoded))) {
        latin1 = false;
        break;
      }
      out.joined += *encoded;
    }
    out.joined.push_back('\0');
  }
  if (!latin1) {
    out.joined.clear();
    for (const std::string_view s : strings) {
      out.joined += s;
      out.joined.push_back('\0');
    }
  }
  // Splitting at the 0 bytes gives back the same strings, empty ones included, because writePuz
  // has already refused texts that hold a 0 byte.
  out.texts.reserve(strings.size());
  const char* const joined = out.joined.data();
  for (std::size_t begin = 0; begin < out.joined.size();) {
    const std::size_t length = std::strlen(joined + begin);
    out.texts.emplace_back(joined + begin, length);
    begin += length + 1;
  }
  return out;
}

// The text checksum of the strings (title, author, copyright, clues, notes) from two
// seeds. Each string is followed by its 0 byte in `joined`.
std::array<std::uint16_t, 2> textChecksums(const EncodedStrings& strings, std::uint16_t seedA,
                                           std::uint16_t seedB) {
  std::array<std::uint16_t, 2> sums{seedA, seedB};
  const std::vector<std::string_view>& s = strings.texts;
  const auto add = [&](std::string_view text, bool withZero) {
    if (withZero && text.empty()) return;
    // The text's 0 byte follows it in `joined`.
    sums =
        puz::checksums(asBytes({text.data(), text.size() + (withZero ? 1 : 0)}), sums[0], sums[1]);
  };
  add(s[0], true);
  add(s[1], true);
  add(s[2], true);
  // Clues are summed without their 0 byte, unlike the four other strings. They run from the fourth
  // entry to the one before the last, which is the notes.
  for (std::size_t i = 3; i + 1 < s.size(); ++i) add(s[i], false);
  add(s.back(), true);
  return sums;
}

// The text written for one cell, checked so that the reader gets the same cell back.
std::string writtenText(std::size_t index, const std::string& cell,
                        std::map<int, std::string>& letters, bool& unprintable) {
  if (cell.empty()) refuse("open cell " + std::to_string(index) + " has no answer");
  // One printable ASCII character other than the block's ".", as most cells hold.
  if (cell.size() == 1 && cell[0] >= 32 && cell[0] <= 126 && cell[0] != '.') return cell;
  // The first character above 126 sends the whole cell down the extras path; the checks after the
  // loop see only cells without one.
  for (std::size_t i = 0; i < cell.size();) {
    if (text::nextCodePoint(cell, i) > 126) {
      // The extras keep only square texts in their normal form; anything else would be
      // dropped when read back, so the answer is normalised as readers do it.
      std::string normal = answerLetters(cell);
      if (normal.empty()) {
        refuse("cell " + std::to_string(index) + " answer \"" + cell + "\" has no letters");
      }
      letters.emplace(static_cast<int>(index), normal);
      std::string plain = answer_check::plainLetters(normal);
      if (plain.empty()) {
        unprintable = true;
        return "X";
      }
      // Only the plain form is cut to ten here; the extras keep the normalised answer.
      return plain.substr(0, maxCellLetters);
    }
  }
  auto where = [&] { return "cell " + std::to_string(index) + " answer \"" + cell + "\""; };
  for (char ch : cell) {
    if (static_cast<unsigned char>(ch) < 32) refuse(where() + " holds a control character");
  }
  // The first character goes into the solution grid, where a "." would turn the open cell into a
  // block.
  if (cell.front() == '.') refuse(where() + " starts with \".\", which marks a block");
  if (cell.size() > maxCellLetters) refuse(where() + " is longer than 10 characters");
  if (cell.size() > 1 && cell.find_first_of(";:") != std::string::npos) {
    refuse(where() + " holds \";\" or \":\", which the rebus table cannot hold");
  }
  return cell;
}

}  // namespace

std::vector<std::uint8_t> writePuz(const PuzContent& content) {
  const std::vector<std::string_view> clues(content.clues.begin(), content.clues.end());
  return writePuz(content, clues);
}

std::vector<std::uint8_t> writePuz(const PuzContent& content,
                                   std::span<const std::string_view> clues) {
  const int width = content.width;
  const int height = content.height;
  if (width < 1 || width > 60 || height < 1 || height > 60) {
    refuse("grid size " + std::to_string(width) + "x" + std::to_string(height) +
           " is outside 1 to 60");
  }
  const auto n = static_cast<std::size_t>(width * height);
  if (content.cells.size() != n) refuse("cells do not match the grid size");
  if (content.circles.size() != n) refuse("circles do not match the grid size");
  if (clues.size() > 2 * n) refuse("more clues than twice the number of cells");
  const std::vector<std::string_view> fileTexts = fileStrings(content, clues);
  // A 0 byte inside a text would end it early and shift every string after it when the file is
  // read.
  for (const std::string_view s : fileTexts) {
    if (s.find('\0') != std::string_view::npos) refuse("a text holds a 0 byte");
  }

  // Both grids start as all blocks. An open cell puts the first character of its text in the
  // solution and "-" in the player grid.
  Bytes solution(n, '.');
  Bytes player(n, '.');
  Bytes rebusGrid(n, 0);
  std::vector<std::string> rebusTexts;
  std::unordered_map<std::string, std::size_t> rebusIndex;
  std::map<int, std::string> letters;
  bool unprintable = false;
  bool anyCircle = false;
  for (std::size_t i = 0; i < n; ++i) {
    anyCircle = anyCircle || content.circles[i];
    if (!content.cells[i]) continue;
    const std::string written = writtenText(i, *content.cells[i], letters, unprintable);
    solution[i] = static_cast<std::uint8_t>(written.front());
    player[i] = '-';
    // A single character needs no rebus entry; the solution grid already holds it.
    if (written.size() < 2) continue;
    // Equal texts share one entry. If HEART comes first it gets index 0 and its cells hold 1; the
    // next new text gets index 1 and its cells hold 2. Cells without a rebus stay 0.
    auto [it, added] = rebusIndex.try_emplace(written, rebusTexts.size());
    if (added) {
      if (rebusTexts.size() == maxRebusTexts) refuse("more than 255 different rebus answers");
      rebusTexts.push_back(written);
    }
    rebusGrid[i] = static_cast<std::uint8_t>(it->second + 1);
  }

  const GridExtras* extras = content.extras ? &*content.extras : nullptr;
  // Declared outside the block below because `extras` may point into it until the sections are
  // written.
  std::optional<GridExtras> withLetters;
  if (!letters.empty()) {
    const GridExtras& base = extras ? *extras : GridExtras::none();
    GridExtrasChanges changes{.letters = letters};
    // Cells written as X make different puzzles of one size look alike in the solution grid, so
    // their content keys could be equal. A key over the real answers is stored in the extras
    // instead, unless they already carry one.
    if (unprintable && !base.key) {
      std::string keyText =
          "letters|" + std::to_string(width) + "\u00D7" + std::to_string(height) + "|";
      for (std::size_t i = 0; i < n; ++i) {
        if (i > 0) keyText += "|";
        keyText += content.cells[i] ? *content.cells[i] : std::string(".");
      }
      keyText += "|" + std::string(puz::trimText(content.title)) + "|" +
                 std::string(puz::trimText(content.author));
      changes.key = puz::contentKey(keyText);
    }
    withLetters = base.copyWith(changes);
    extras = &*withLetters;
  }

  const EncodedStrings encoded = encodeStrings(fileTexts);

  // Only an estimate for reserving memory; the buffer grows if the sections need more.
  const std::size_t size = headerBytes + 3 * n + 64 + encoded.joined.size();
  Bytes out;
  out.reserve(size);
  out.resize(headerBytes, 0);
  // The copied lengths include the closing 0 byte: 11 characters and one more here, 3 and one more
  // for the version.
  std::memcpy(out.data() + 0x02, "ACROSS&DOWN", 12);
  std::memcpy(out.data() + 0x18, "1.3", 4);
  out[0x2C] = static_cast<std::uint8_t>(width);
  out[0x2D] = static_cast<std::uint8_t>(height);
  put16(out, 0x2E, static_cast<std::uint16_t>(clues.size()));
  put16(out, 0x30, 1);
  put16(out, 0x32, 0);
  // Covers the eight bytes from 0x2C to 0x33, so width, height, clue count and both fields after
  // it must be set first.
  const std::uint16_t headerSum = checksum(std::span(out).subspan(0x2C, 8));
  put16(out, 0x0E, headerSum);

  // Each part's own sum, and the sum over all of them.
  const auto [solutionSum, afterSolution] = puz::checksums(solution, 0, headerSum);
  const auto [playerSum, afterPlayer] = puz::checksums(player, 0, afterSolution);
  const auto [stringSum, overall] = textChecksums(encoded, 0, afterPlayer);
  put16(out, 0x00, overall);
  static constexpr char masks[] = "ICHEATED";
  const std::uint16_t sums[4] = {headerSum, solutionSum, playerSum, stringSum};
  // The first four mask letters cover the low bytes and the last four the high bytes. A header sum
  // of 0x1234 stores 0x49 ^ 0x34 = 0x7D at 0x10 and 0x41 ^ 0x12 = 0x53 at 0x14.
  for (int i = 0; i < 4; ++i) {
    out[0x10 + i] = static_cast<std::uint8_t>(masks[i] ^ (sums[i] & 0xFF));
    out[0x14 + i] = static_cast<std::uint8_t>(masks[4 + i] ^ (sums[i] >> 8));
  }

  out.insert(out.end(), solution.begin(), solution.end());
  out.insert(out.end(), player.begin(), player.end());
  append(out, encoded.joined);

  if (!rebusTexts.empty()) {
    appendSection(out, "GRBS", rebusGrid);
    std::string table;
    for (std::size_t i = 0; i < rebusTexts.size(); ++i) {
      // Pads keys below 10 to two characters, as in " 0:HEART;"; the reader trims the key before
      // parsing it.
      if (i < 10) table += ' ';
      table += std::to_string(i);
      table += ':';
      table += rebusTexts[i];
      table += ';';
    }
    appendSection(out, "RTBL", asBytes(table));
  }
  if (anyCircle) {
    Bytes flags(n, 0);
    // The reader tests only the 0x80 bit to find a circle.
    for (std::size_t i = 0; i < n; ++i) flags[i] = content.circles[i] ? 0x80 : 0;
    appendSection(out, "GEXT", flags);
  }
  if (extras && !extras->isEmpty()) {
    for (const auto& piece : extras->encode()) appendSection(out, "QLXT", piece);
  }
  // The reader refuses such a file; the reader's own problem tells every caller why.
  if (out.size() > maxFileBytes) throw ReadProblem(Why::fileTooLarge);
  return out;
}

Numbering gridShape(int width, int height, const std::vector<bool>& blocks,
                    const std::set<int>& barsRight, const std::set<int>& barsBelow) {
  if (width < 1 || width > 60 || height < 1 || height > 60) {
    throw ReadProblem(Why::gridSizeOutOfRange);
  }
  const auto n = static_cast<std::size_t>(width * height);
  // The numbering only distinguishes "." from other characters, so one letter stands for every
  // open cell. Cells beyond the end of `blocks` count as open, and entries beyond the grid are
  // ignored.
  std::string solution(n, 'A');
  for (std::size_t i = 0; i < n && i < blocks.size(); ++i) {
    if (blocks[i]) solution[i] = '.';
  }
  return standardNumbering(width, height, solution,
                           GridExtras{.barsRight = barsRight, .barsBelow = barsBelow});
}

std::vector<std::uint8_t> puzWithLanguage(std::span<const std::uint8_t> bytes,
                                          const std::optional<std::string>& language) {
  const Bytes input(bytes.begin(), bytes.end());
  std::optional<PuzFile> puzzle;
  try {
    puzzle = PuzFile::parse(bytes);
  } catch (const std::exception&) {
    // Bytes that cannot be parsed come back unchanged, so the caller gets no error from here.
    return input;
  }
  if (puzzle->extras().lang == language) return input;

  const std::size_t length = bytes.size();
  std::size_t pos = headerBytes + 2 * static_cast<std::size_t>(puzzle->width() * puzzle->height());
  const std::size_t strings = std::size_t{puz::readU16(bytes, 0x2E)} + 4;
  for (std::size_t s = 0; s < strings && pos < length; ++s) {
    const void* zero = std::memchr(bytes.data() + pos, 0, length - pos);
    pos = zero ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - bytes.data()) + 1
               : length;
  }
  // Header, grids and strings are copied untouched. The header's checksums cover just these parts,
  // so they need no update when the sections change.
  Bytes out(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(pos));
  // The sections the reader reads are kept, in their order; a last one without its
  // terminating byte gets one, so that the own section can follow it.
  puz::SectionWalk sections(bytes, pos);
  while (const std::optional<puz::Section> section = sections.next()) {
    // The old extras are left out here because their decoded content, with the new language, is
    // appended at the end. Copying them as well would make the reader join both.
    if (section->tag == "QLXT") continue;
    const auto whole = bytes.subspan(section->begin, section->end - section->begin);
    out.insert(out.end(), whole.begin(), whole.end());
    if (!section->terminated) out.push_back(0);
  }
  GridExtras extras = puzzle->extras().copyWith(
      {.lang = std::optional<std::optional<std::string>>(std::in_place, language)});
  // If clearing the language leaves the extras empty, no section is written for them.
  if (!extras.isEmpty()) {
    for (const auto& piece : extras.encode()) appendSection(out, "QLXT", piece);
  }
  return out;
}

std::string asciiAnswer(std::string_view textIn) {
  // Working on upper-case UTF-16 units lets one switch cover both cases. Characters outside the
  // table, including both halves of a surrogate pair, are dropped, so "Café 5" becomes CAFE5.
  const std::u16string upper = text::toUtf16(text::toUpper(textIn));
  std::string out;
  for (char16_t u : upper) {
    if ((u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')) {
      out.push_back(static_cast<char>(u));
      continue;
    }
    switch (u) {
      case u'À':
      case u'Á':
      case u'Â':
      case u'Ã':
      case u'Ä':
      case u'Å':
        out += "A";
        break;
      case u'Ç':
        out += "C";
        break;
      case u'È':
      case u'É':
      case u'Ê':
      case u'Ë':
        out += "E";
        break;
      case u'Ì':
      case u'Í':
      case u'Î':
      case u'Ï':
        out += "I";
        break;
      case u'Ñ':
        out += "N";
        break;
      case u'Ò':
      case u'Ó':
      case u'Ô':
      case u'Õ':
      case u'Ö':
      case u'Ø':
        out += "O";
        break;
      case u'Ù':
      case u'Ú':
      case u'Û':
      case u'Ü':
        out += "U";
        break;
      case u'Ý':
        out += "Y";
        break;
      case u'ß':
        out += "SS";
        break;
      case u'Æ':
        out += "AE";
        break;
      case u'Œ':
        out += "OE";
        break;
      default:
        break;
    }
  }
  // The cut comes after the replacements, so a ligature counts as two letters and may lose its
  // second one.
  return out.substr(0, maxCellLetters);
}

std::string answerLetters(std::string_view value) {
  if (value.size() == 1 && static_cast<unsigned char>(value[0]) < 0x80) {
    // One ASCII character, as most squares hold.
    const char c = value[0];
    if (c >= 'a' && c <= 'z') return std::string(1, static_cast<char>(c - 'a' + 'A'));
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return std::string(1, c);
    return {};
  }
  // An empty value also takes this branch and gives an empty string. "don't" becomes DONT.
  if (std::all_of(value.begin(), value.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    // In ASCII only letters and digits are square characters, and nothing composes.
    std::string out;
    for (const char c : value) {
      if (out.size() == maxCellLetters) break;
      if (c >= 'a' && c <= 'z') {
        out.push_back(static_cast<char>(c - 'a' + 'A'));
      } else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
        out.push_back(c);
      }
    }
    return out;
  }
  // Letters are composed before they are counted, so a base letter and its accent, once joined,
  // use one of the ten places.
  const std::string composed = answer_check::composeLetters(text::toUpper(value));
  std::string out;
  std::size_t kept = 0;
  // The limit counts characters, not bytes, so the result may be longer than ten bytes. Copying
  // from `start` to `i` keeps a multi-byte character whole.
  for (std::size_t i = 0; i < composed.size() && kept < maxCellLetters;) {
    const std::size_t start = i;
    if (answer_check::squareCharacter(text::nextCodePoint(composed, i))) {
      out.append(composed, start, i - start);
      ++kept;
    }
  }
  return out;
}

}  // namespace quillet::ipuz
