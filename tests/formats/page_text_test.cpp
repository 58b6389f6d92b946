#include <gtest/gtest.h>

#include <random>

#include "formats/page_scan.hpp"
#include "formats/page_text.hpp"
#include "puzzle/puz_writer.hpp"
#include "puzzle/read_problem.hpp"
#include "support/formats_support.hpp"

namespace quillet {
namespace {

using namespace formats;

TEST(PageText, CheckSizeAndText) {
  EXPECT_NO_THROW(_checkSize(2, 60));
  for (auto [w, h] : {std::pair{1, 15}, {15, 61}, {0, 0}}) {
    try {
      _checkSize(w, h);
      ADD_FAILURE();
    } catch (const ReadProblem& e) {
      EXPECT_EQ(e.why(), Why::gridSizeUnplayable);
    }
  }
  std::string page =
      "\xEF\xBB\xBF"
      "a\xFF"
      "b\xEF\xBB\xBF";
  EXPECT_EQ(_text(testing::bytesOf(page)), "a\uFFFDb\uFEFF");
  page.resize(4'194'304, ' ');
  EXPECT_NO_THROW(_text(testing::bytesOf(page)));
  page.push_back(' ');
  try {
    _text(testing::bytesOf(page));
    ADD_FAILURE();
  } catch (const ReadProblem& e) {
    EXPECT_EQ(e.why(), Why::unofficialFileTooLarge);
  }
}

TEST(PageText, StripTags) {
  EXPECT_EQ(stripTags("a <b>bold</b> c"), "a bold c");
  EXPECT_EQ(stripTags("1 < 2 and 3 > 2"), "1  2");
  EXPECT_EQ(stripTags("<" + std::string(200, 'x') + ">y"), "y");
  EXPECT_EQ(stripTags("<" + std::string(201, 'x') + ">y"), "<" + std::string(201, 'x') + ">y");
  EXPECT_EQ(stripTags("<<<a>"), "");
  EXPECT_EQ(stripTags("a<b"), "a<b");
}

// ECMAScript white space goes from either end, ASCII or not; the rest stays.
TEST(PageText, Trims) {
  const struct {
    std::string_view text, trimmed, end;
  } cases[] = {
      {"", "", ""},
      {"x", "x", "x"},
      {"~a b!", "~a b!", "~a b!"},
      {" \t\r\n\v\fx y\n ", "x y", " \t\r\n\v\fx y"},
      {"\u00A0\u3000x\u2028\uFEFF", "x", "\u00A0\u3000x"},
      {"\u00E9 ", "\u00E9", "\u00E9"},
      {" \u00E9", "\u00E9", " \u00E9"},
      {"x\x7F", "x\x7F", "x\x7F"},
      {"x\xA0", "x\xA0", "x\xA0"},
      {"   ", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(jsTrim(c.text), c.trimmed) << c.text;
    EXPECT_EQ(jsTrimEnd(c.text), c.end) << c.text;
  }
}

// Lines end at CR, LF or CR LF; the text after the last break is a line too. A cursor
// made at a position reads on from there.
TEST(PageText, Lines) {
  const struct {
    std::string text;
    std::vector<std::string_view> lines;
  } cases[] = {
      {"", {""}},
      {"a", {"a"}},
      {"a\n", {"a", ""}},
      {"a\r\nb\rc\n\nd", {"a", "b", "c", "", "d"}},
      {"\r\r\n\n", {"", "", "", ""}},
      {"\n\r", {"", "", ""}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(splitLines(c.text), c.lines) << c.text;
    LineCursor cursor(c.text);
    std::vector<std::size_t> starts;
    std::vector<std::string_view> read;
    for (std::size_t at = cursor.position(); const auto line = cursor.next();
         at = cursor.position()) {
      starts.push_back(at);
      read.push_back(*line);
    }
    EXPECT_EQ(read, c.lines) << c.text;
    EXPECT_FALSE(cursor.next());
    for (std::size_t k = 0; k < starts.size(); ++k) {
      EXPECT_EQ(LineCursor(c.text, starts[k]).next(), c.lines[k]) << c.text << " line " << k;
    }
  }
}

// The direct numbering agrees with the puzzle model's on random grids with bars.
TEST(PageText, NumberingAgreesWithTheModel) {
  std::mt19937 random(7);
  for (int round = 0; round < 200; ++round) {
    const int width = 2 + static_cast<int>(random() % 9);
    const int height = 2 + static_cast<int>(random() % 9);
    const auto n = static_cast<std::size_t>(width * height);
    std::vector<bool> blocks(n), right(n), below(n);
    std::set<int> barsRight, barsBelow;
    for (std::size_t i = 0; i < n; ++i) {
      blocks[i] = random() % 4 == 0;
      if (blocks[i]) continue;
      const int column = static_cast<int>(i) % width;
      if (random() % 6 == 0 && column + 1 < width) right[i] = true;
      if (random() % 6 == 0 && i + static_cast<std::size_t>(width) < n) below[i] = true;
    }
    for (std::size_t i = 0; i < n; ++i) {
      const int column = static_cast<int>(i) % width;
      if (right[i] && !blocks[i + 1])
        barsRight.insert(static_cast<int>(i));
      else
        right[i] = false;
      if (below[i] && !blocks[i + static_cast<std::size_t>(width)])
        barsBelow.insert(static_cast<int>(i));
      else
        below[i] = false;
      (void)column;
    }
    const Numbering model = ipuz::gridShape(width, height, blocks, barsRight, barsBelow);
    const GridNumbers direct = numberGrid(width, height, blocks, right, below);
    EXPECT_EQ(direct.numbers, model.numbers);
    std::vector<std::pair<int, bool>> expected;
    for (int number = 1; number < static_cast<int>(direct.cellOf.size()); ++number) {
      if (model.across.contains(number)) expected.emplace_back(number, true);
      if (model.down.contains(number)) expected.emplace_back(number, false);
    }
    EXPECT_EQ(clueOrder(direct), expected);
  }
}

// The scanner's measure of a stretch agrees with counting it byte by byte (a lead byte is
// one unit, a four-byte lead one more) for every stretch of pages of every kind of byte,
// short stretches and ones across many blocks, read in any order.
TEST(PageText, ScannerMeasuresStretchesInUtf16Units) {
  auto naive = [](std::string_view s, std::size_t a, std::size_t b) {
    std::size_t units = 0;
    for (std::size_t k = a; k < b; ++k) {
      const auto byte = static_cast<unsigned char>(s[k]);
      units += ((byte & 0xC0) != 0x80 ? 1 : 0) + (byte >= 0xF0 ? 1 : 0);
    }
    return units;
  };
  std::mt19937 random(7);
  const std::string_view pieces[] = {"a",          "<",    "\u00e9", "\u20ac",
                                     "\U0001F600", "\x80", "\xFF",   "\xF0"};
  for (std::size_t length : {0, 1, 63, 64, 65, 200, 700}) {
    std::string text;
    while (text.size() < length) text += pieces[random() % std::size(pieces)];
    // Measured from the far end first, so that the lazy count starts from a late position.
    scan::Page page(text);
    for (std::size_t a = text.size() + 1; a-- > 0;) {
      for (std::size_t b = a; b <= text.size(); b += 1 + random() % 5) {
        ASSERT_EQ(page.units(a, b), naive(text, a, b)) << length << " " << a << " " << b;
      }
    }
  }
}

}  // namespace
}  // namespace quillet
