#include "pdf_import/reader/pdf_filters.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdf_import/reader/pdf_value.hpp"
#include "support/pdf_builder.hpp"

namespace quillet {
namespace {

using pdf_filters::Bytes;
using testing_support::bytesOf;
using testing_support::deflated;
using testing_support::lzwCodes;
using testing_support::pdfProblemOf;
using testing_support::textOf;

// LZW codes of `width` bits each, packed most significant bit first.
Bytes packCodes(const std::vector<std::pair<int, int>>& codes) {
  Bytes out;
  std::uint32_t buffer = 0;
  int bits = 0;
  for (const auto& [code, width] : codes) {
    buffer = (buffer << width) | static_cast<std::uint32_t>(code);
    bits += width;
    while (bits >= 8) {
      out.push_back(static_cast<std::uint8_t>(buffer >> (bits - 8)));
      bits -= 8;
    }
  }
  if (bits > 0) out.push_back(static_cast<std::uint8_t>(buffer << (8 - bits)));
  return out;
}

TEST(PdfFilters, DecodeTheSmallFilters) {
  struct Case {
    std::string name;
    Bytes (*filter)(std::span<const std::uint8_t>);
    std::string input;
    std::string output;
  } cases[] = {
      {"hex", pdf_filters::asciiHex, "48 65 6c6C 6f>ignored", "Hello"},
      {"hex odd", pdf_filters::asciiHex, "414", "A@"},
      {"85 z", pdf_filters::ascii85, "z", std::string(4, '\0')},
      {"85 group", pdf_filters::ascii85, "87cURD]j7BEbo80~>", "Hello world!"},
      {"85 two left", pdf_filters::ascii85, "87~>", "H"},
      {"85 one left dropped", pdf_filters::ascii85, "8", ""},
      {"85 stops at tilde", pdf_filters::ascii85, "87~>87cUR", "H"},
      {"85 z inside a group", pdf_filters::ascii85, "87czURD]j7BEbo80", "Hello world!"},
      {"85 white space", pdf_filters::ascii85, "87cU\nRD ]j7B\tEbo80", "Hello world!"},
      {"run length", pdf_filters::runLength,
       "\x02"
       "abc\xFEx\x80"
       "more",
       "abcxxx"},
      {"run length cut", pdf_filters::runLength,
       "\x05"
       "ab",
       "ab"},
      {"run length repeat without byte", pdf_filters::runLength,
       "\x01"
       "ab\xFE",
       "ab"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(textOf(c.filter(bytesOf(c.input))), c.output) << c.name;
  }
}

TEST(PdfFilters, InflateWithOrWithoutAHeaderAndKeepsWhatCameBeforeDamage) {
  const Bytes plain = bytesOf(std::string(5000, 'q') + "the end");
  EXPECT_EQ(pdf_filters::inflate(deflated(plain, true)), plain);
  EXPECT_EQ(pdf_filters::inflate(deflated(plain, false)), plain);
  EXPECT_TRUE(pdf_filters::inflate({}).empty());

  // A stored block with the text, then a block of the reserved type 3.
  Bytes broken = {0x00, 0x05, 0x00, 0xFA, 0xFF, 'h', 'e', 'l', 'l', 'o', 0x07, 0x00};
  EXPECT_EQ(textOf(pdf_filters::inflate(broken)), "hello");
  // Cut short: what came out is the result.
  Bytes whole = deflated(plain, false);
  whole.resize(whole.size() / 2);
  const Bytes part = pdf_filters::inflate(whole);
  EXPECT_LT(part.size(), plain.size());
  EXPECT_TRUE(std::equal(part.begin(), part.end(), plain.begin()));

  EXPECT_EQ(pdfProblemOf([] { pdf_filters::inflate(Bytes{0xFF, 0xFF, 0xFF}); }), "damaged:deflate");
}

TEST(PdfFilters, ExpandingFiltersStopAtTheCap) {
  const std::size_t cap = pdf_filters::outputCap;
  const Bytes zeros(cap + 1, 0);
  const Bytes bomb = deflated(zeros, true);
  EXPECT_LT(bomb.size(), 64u * 1024);
  EXPECT_EQ(pdfProblemOf([&] { pdf_filters::inflate(bomb); }), "tooLarge:");
  const Bytes exact(cap, 0);
  EXPECT_EQ(pdf_filters::inflate(deflated(exact, true)).size(), cap);

  Bytes runs;
  for (std::size_t made = 0; made <= cap; made += 128) runs.insert(runs.end(), {0x81, 'x'});
  EXPECT_EQ(pdfProblemOf([&] { pdf_filters::runLength(runs); }), "tooLarge:");

  // LZW: each code one longer than the last until the table is full, then the longest
  // entry over and over.
  std::vector<int> codes = {'a'};
  for (int code = 258; code < 4096; ++code) codes.push_back(code);
  codes.insert(codes.end(), 5000, 4095);
  const Bytes lzwBomb = lzwCodes(codes, 1);
  EXPECT_LT(lzwBomb.size(), 16u * 1024);
  EXPECT_EQ(pdfProblemOf([&] { pdf_filters::lzw(lzwBomb, 1); }), "tooLarge:");

  // Predictor: one input byte makes a whole row, here of 64 MiB.
  EXPECT_EQ(pdfProblemOf([&] {
              pdf_filters::predict(Bytes{0}, {12, 32, 16, 1048576});
            }),
            "tooLarge:");
  EXPECT_EQ(pdf_filters::predict(Bytes{0}, {12, 16, 8, 1048576}).size(), cap);
}

TEST(PdfFilters, LzwDecodesAcrossClearCodesAndWidths) {
  // "ABABABA": A B 258(AB) 260(ABA).
  EXPECT_EQ(
      textOf(pdf_filters::lzw(packCodes({{'A', 9}, {'B', 9}, {258, 9}, {260, 9}, {257, 9}}), 1)),
      "ABABABA");
  // A clear code in the middle: both halves decode.
  EXPECT_EQ(textOf(pdf_filters::lzw(
                packCodes({{'x', 9}, {'y', 9}, {256, 9}, {'z', 9}, {'z', 9}, {259, 9}}), 1)),
            "xyzzzz");
  // A first code past the table: nothing.
  EXPECT_TRUE(pdf_filters::lzw(packCodes({{300, 9}, {'a', 9}}), 1).empty());
  // Widths: with early change 1 the width grows once the table holds 511 entries, with 0
  // at 512. 253 distinct codes fill the table to 511 (258 + 253).
  for (int early : {1, 0}) {
    std::vector<std::pair<int, int>> codes;
    std::string expected;
    for (int i = 0; i < 254; ++i) {
      codes.push_back({i, 9});
      expected.push_back(static_cast<char>(i));
    }
    // After 254 codes the table has 258 + 253 = 511 entries.
    const int width = early == 1 ? 10 : 9;
    codes.push_back({'!', width});
    expected.push_back('!');
    codes.push_back({'?', early == 1 ? 10 : 10});
    expected.push_back('?');
    EXPECT_EQ(textOf(pdf_filters::lzw(packCodes(codes), early)), expected) << early;
  }
}

TEST(PdfFilters, PredictorsUndoTheirRows) {
  // TIFF, 8 bits, rows of 3 one-byte pixels; a trailing short row is left alone.
  EXPECT_EQ(pdf_filters::predict(Bytes{1, 1, 1, 5, 250, 10, 9, 9}, {2, 1, 8, 3}),
            (Bytes{1, 2, 3, 5, 255, 9, 9, 9}));
  // TIFF with 16 bits per component: unchanged.
  EXPECT_EQ(pdf_filters::predict(Bytes{1, 1, 1, 1}, {2, 1, 16, 2}), (Bytes{1, 1, 1, 1}));
  // PNG rows of 3 bytes, each filter once: None, Sub, Up, Average, Paeth, unknown tag.
  const Bytes png = {0, 10, 20, 30,  //
                     1, 1,  1,  1,   //
                     2, 1,  1,  1,   //
                     3, 2,  2,  2,   //
                     4, 1,  1,  1,   //
                     9, 7,  7,  7};
  EXPECT_EQ(pdf_filters::predict(png, {12, 1, 8, 3}),
            (Bytes{10, 20, 30, 1, 2, 3, 2, 3, 4, 3, 5, 6, 4, 6, 7, 7, 7, 7}));
  // A row cut short is filled with zeros.
  EXPECT_EQ(pdf_filters::predict(Bytes{2, 5}, {10, 1, 8, 3}), (Bytes{5, 0, 0}));
  // Predictor 1 or absent: unchanged.
  EXPECT_EQ(pdf_filters::predict(Bytes{9, 8}, {1, 1, 8, 1}), (Bytes{9, 8}));
}

}  // namespace
}  // namespace quillet
