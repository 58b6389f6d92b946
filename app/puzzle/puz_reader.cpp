// Reading Across Lite .puz bytes into a PuzFile.

#include <algorithm>
#include <cstring>

#include "platform/text.hpp"
#include "puzzle/clean_text.hpp"
#include "puzzle/puz_file.hpp"
#include "puzzle/puz_layout.hpp"
#include "puzzle/read_problem.hpp"

namespace quillet {

namespace {

using puz::headerBytes;
using puz::maxFileBytes;
using puz::readU16;

// Caps the sections read from one file; whatever follows the 32nd is ignored.
constexpr int maxSections = 32;

// Strict UTF-8, or Latin-1 when the bytes are not valid UTF-8. `scratch` holds the
// converted text when one is needed.
std::string_view decodeText(std::string_view bytes, std::string& scratch) {
  // The result views either the input or `scratch`, so it is valid only while both stay unchanged.
  if (text::isValidUtf8(bytes)) return bytes;
  scratch = text::latin1ToUtf8(bytes);
  return scratch;
}

class StringReader {
 public:
  StringReader(std::span<const std::uint8_t> bytes, std::size_t pos) : bytes_(bytes), pos_(pos) {}

  // The next string, decoded; valid until the next call.
  std::string_view next() {
    // Reading past the end gives empty strings, so a file that stops after its grids still parses,
    // with empty clues and notes.
    if (pos_ >= bytes_.size()) return {};
    const auto* start = reinterpret_cast<const char*>(bytes_.data()) + pos_;
    const auto* zero = static_cast<const char*>(std::memchr(start, 0, bytes_.size() - pos_));
    const std::size_t length = zero ? static_cast<std::size_t>(zero - start) : bytes_.size() - pos_;
    // Without a closing 0 byte the position ends one past the data, which callers must allow for
    // before subtracting it from the length.
    pos_ += length + 1;
    return decodeText(std::string_view(start, length), scratch_);
  }

  std::size_t position() const { return pos_; }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t pos_;
  std::string scratch_;
};

// An integer as a rebus key: decimal with an optional sign, or hexadecimal after "0x".
std::optional<long> rebusKey(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  int base = 10;
  // The prefix counts only when something follows it: "0x1F" gives 31, while a bare "0x" is read
  // as decimal and fails at the "x".
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  }
  // The length limit bounds the number of digits that are multiplied into `value` below.
  if (s.empty() || s.size() > 12) return std::nullopt;
  long value = 0;
  for (char c : s) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return std::nullopt;
    }
    value = value * base + digit;
  }
  return negative ? -value : value;
}

// "RTBL" entries "key:word;" into `table`; later entries overwrite earlier ones.
void readRebusTable(std::span<const std::uint8_t> data, std::map<int, std::string>& table) {
  const std::string textIn = text::latin1ToUtf8(data);
  std::size_t from = 0;
  while (from <= textIn.size()) {
    std::size_t end = textIn.find(';', from);
    if (end == std::string::npos) end = textIn.size();
    std::string_view entry(textIn.data() + from, end - from);
    // This moves past the text's size after the last entry, which ends the loop.
    from = end + 1;
    const std::size_t colon = entry.find(':');
    if (colon == std::string_view::npos || colon == 0) continue;
    auto key = rebusKey(puz::trimText(entry.substr(0, colon)));
    // Grid bytes hold key + 1, so a negative key could not be matched by a cell.
    if (!key || *key < 0 || *key > 255) continue;
    std::string word;
    // Only A to Z and 0 to 9 survive, at most ten of them: " 3:top-hat;" stores TOPHAT under 3. An
    // entry with nothing left is not stored and leaves an earlier word for its key in place.
    for (char c : text::toUpper(entry.substr(colon + 1))) {
      if (word.size() == 10) break;
      if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) word.push_back(c);
    }
    if (!word.empty()) table.insert_or_assign(static_cast<int>(*key), std::move(word));
  }
}

}  // namespace

PuzFile PuzFile::parse(std::span<const std::uint8_t> bytes) {
  const std::size_t length = bytes.size();
  // The size tests come before the header is touched, as the fixed offsets read below rely on at
  // least 52 bytes.
  if (length > maxFileBytes) throw ReadProblem(Why::fileTooLarge);
  if (length < headerBytes || std::memcmp(bytes.data() + 2, "ACROSS&DOWN", 11) != 0) {
    throw ReadProblem(Why::notAcrossLite);
  }
  if (readU16(bytes, 0x30) == 0x0401) throw UnsupportedPuzzle("diagramless");
  const int width = bytes[0x2C];
  const int height = bytes[0x2D];
  if (width < 1 || width > 60 || height < 1 || height > 60) {
    throw ReadProblem(Why::gridSizeOutOfRange);
  }
  const auto n = static_cast<std::size_t>(width * height);
  const std::size_t clueCount = readU16(bytes, 0x2E);
  // A cell starts at most one word across and one down, so twice the cell count is the most clues
  // a grid can use.
  if (clueCount > 2 * n) throw ReadProblem(Why::tooManyClues);
  if (length < headerBytes + 2 * n) throw ReadProblem(Why::fileCutShort);

  // The body is built on the heap and stays there, so the clue views into its text remain valid
  // when the PuzFile is copied or moved.
  auto body = std::make_shared<Body>();
  body->width = width;
  body->height = height;
  body->scrambledChecksum = readU16(bytes, 0x1E);
  body->scrambled = (readU16(bytes, 0x32) & 0x0004) != 0;
  const auto grid = bytes.subspan(headerBytes, n);
  // Only printable ASCII is let through, so a grid byte can be used as a character without
  // decoding.
  if (std::any_of(grid.begin(), grid.end(), [](std::uint8_t b) { return b < 32 || b > 126; })) {
    throw ReadProblem(Why::unreadableAnswerGrid);
  }
  body->solution.assign(reinterpret_cast<const char*>(grid.data()), n);

  // Two grids of n bytes follow the header. The first is the solution; the second is stepped over.
  StringReader strings(bytes, headerBytes + 2 * n);
  // Title and author are copied because a view from next() lasts only until the next call, and
  // both are needed uncleaned for the content text at the end.
  const std::string title(strings.next());
  const std::string author(strings.next());
  body->title = puz::cleanText(title, 120);
  body->author = puz::cleanText(author, 120);
  body->copyright = puz::cleanText(strings.next(), 200);
  // The clues go into one buffer and are viewed once it no longer grows. Cleaning never
  // lengthens a text, so the raw bytes are a good first size (Latin-1 text may grow).
  body->clueText.reserve(length - std::min(length, strings.position()));
  // End offsets are recorded first and become views later: clues of 3 and 5 bytes give ends 3 and
  // 8, hence the ranges 0 to 3 and 3 to 8.
  std::vector<std::size_t> clueEnds;
  clueEnds.reserve(clueCount);
  for (std::size_t i = 0; i < clueCount; ++i) {
    puz::appendCleanText(body->clueText, strings.next(), 500);
    clueEnds.push_back(body->clueText.size());
  }
  body->clues.reserve(clueCount);
  std::size_t clueStart = 0;
  for (const std::size_t end : clueEnds) {
    body->clues.push_back(std::string_view(body->clueText).substr(clueStart, end - clueStart));
    clueStart = end;
  }
  body->notes = puz::cleanText(strings.next(), 4000, true);

  std::span<const std::uint8_t> circles, rebusGrid;
  std::map<int, std::string> rebusTable;
  std::vector<std::uint8_t> ownSection;
  bool hasOwnSection = false;
  puz::SectionWalk sections(bytes, strings.position());
  for (int k = 0; k < maxSections; ++k) {
    const std::optional<puz::Section> section = sections.next();
    if (!section) break;
    const auto data = section->data;
    if (section->tag == "GEXT") {
      // A circle or rebus grid of the wrong size is ignored, so later code can index it by cell.
      // If a section is repeated, the last one of the right size counts.
      if (data.size() == n) circles = data;
    } else if (section->tag == "GRBS") {
      if (data.size() == n) rebusGrid = data;
    } else if (section->tag == "RTBL") {
      readRebusTable(data, rebusTable);
    } else if (section->tag == "QLXT") {
      // The data of repeated sections are joined in file order before decoding, as the writer may
      // split the extras into several pieces.
      ownSection.insert(ownSection.end(), data.begin(), data.end());
      hasOwnSection = true;
    }
  }

  std::shared_ptr<const GridExtras> extras;
  if (hasOwnSection) {
    if (auto decoded = GridExtras::decode(ownSection, width, height, body->solution)) {
      extras = std::make_shared<const GridExtras>(std::move(*decoded));
    }
  }
  // Puzzles without extras share one object they do not own; the empty deleter keeps the shared
  // pointer from destroying it.
  if (!extras)
    extras = std::shared_ptr<const GridExtras>(&GridExtras::none(), [](const GridExtras*) {});

  body->circles.resize(n, false);
  for (std::size_t i = 0; i < circles.size(); ++i) {
    if (circles[i] & 0x80) body->circles[i] = true;
  }
  const bool anyLetters = !extras->letters.empty();
  const bool anyRebus = !rebusGrid.empty() && !rebusTable.empty();
  std::vector<std::string>& answers = body->answers;
  answers.reserve(n);
  // The answer comes from the first source that has one: the letters of the extras, then the rebus
  // word, then the solution letter. Blocks get an empty string so that the vector stays aligned
  // with the cells.
  for (std::size_t i = 0; i < n; ++i) {
    const char letter = body->solution[i];
    if (letter == '.') {
      answers.emplace_back();
      continue;
    }
    if (anyLetters) {
      if (auto it = extras->letters.find(static_cast<int>(i)); it != extras->letters.end()) {
        answers.push_back(it->second);
        continue;
      }
    }
    if (anyRebus && rebusGrid[i] > 0) {
      // The grid byte is one more than the table key, as 0 means no rebus: byte 4 looks up key 3.
      // A key missing from the table falls back to the solution letter.
      if (auto it = rebusTable.find(rebusGrid[i] - 1); it != rebusTable.end()) {
        answers.push_back(it->second);
        continue;
      }
    }
    answers.emplace_back(1,
                         letter >= 'a' && letter <= 'z' ? static_cast<char>(letter - 32) : letter);
  }

  // The key text uses the trimmed raw title and author, not the cleaned ones, so the cleaning and
  // its 120 limit do not influence the puzzle's key. Changing what goes in here changes the keys
  // of existing puzzles.
  const std::string_view keyTitle = puz::trimText(title);
  const std::string_view keyAuthor = puz::trimText(author);
  std::string& content = body->contentText;
  content.reserve(16 + n + keyTitle.size() + keyAuthor.size());
  content += std::to_string(width);
  content += "\u00D7";
  content += std::to_string(height);
  content += '|';
  content += body->solution;
  content += '|';
  content += keyTitle;
  content += '|';
  content += keyAuthor;
  return PuzFile(std::move(body), std::move(extras));
}

}  // namespace quillet
