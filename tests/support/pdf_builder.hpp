#pragma once

// Small PDF files made in tests: numbered objects and streams in the order given, then
// the trailers. No cross-reference table is written (the reader does not use one).

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pdf_import/reader/pdf_value.hpp"

namespace quillet::testing_support {

std::vector<std::uint8_t> bytesOf(std::string_view text);
std::string textOf(std::span<const std::uint8_t> bytes);
// zlib-wrapped (or raw) deflate data of `data`.
std::vector<std::uint8_t> deflated(std::span<const std::uint8_t> data, bool zlibHeader = true);

// LZW codes packed most significant bit first at the widths a decoder with early change
// `early` (0 or 1) reads them; code 256 clears the table.
std::vector<std::uint8_t> lzwCodes(const std::vector<int>& codes, int early);

class PdfBuilder {
 public:
  PdfBuilder();
  // "num 0 obj\n" body "\nendobj\n".
  PdfBuilder& object(int num, std::string_view body);
  // A stream object: << entries /Length n >> stream ... endstream.
  PdfBuilder& stream(int num, std::string_view entries, std::span<const std::uint8_t> data);
  PdfBuilder& stream(int num, std::string_view entries, std::string_view data);
  PdfBuilder& trailer(std::string_view dict);
  PdfBuilder& raw(std::string_view text);
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }

  // A Type0 font at `num` with Identity-H codes: its descendant CIDFontType2 font at num + 1
  // (with `descendantEntries`), the descriptor at num + 2, a ToUnicode map at num + 3 when
  // `toUnicode` is not empty and an embedded TrueType program at num + 4 when `program` is
  // not empty.
  PdfBuilder& type0Font(int num, std::string_view toUnicode, std::span<const std::uint8_t> program,
                        std::string_view descendantEntries = "");
  // A TrueType font at `num` with its descriptor (Flags `flags`) at num + 1 and the program
  // at num + 2; `entries` go into the font dictionary.
  PdfBuilder& trueTypeFont(int num, int flags, std::span<const std::uint8_t> program,
                           std::string_view entries = "");
  // A Type3 font at `num` with the font matrix and entries given.
  PdfBuilder& type3Font(int num, std::string_view matrix, std::string_view entries = "");

  // A one-page document: catalogue 1, page tree 2, page 3 (Letter) with `resources` and the
  // content stream 4; the objects added before it (numbers 5 and above) come first.
  std::vector<std::uint8_t> page(std::string_view resources, std::string_view content);

  // A whole document: catalogue 1, page tree 2 with `pages` pages (objects 10, 11, ...),
  // each with a content stream (objects 100, 101, ...) of `content`.
  static std::vector<std::uint8_t> document(int pages, std::string_view pageEntries = "",
                                            std::string_view content = "BT ET");

 private:
  std::vector<std::uint8_t> bytes_;
};

// A character map with one bfchar entry per (code, UTF-16BE hex destination), codes of
// `codeBytes` bytes, and the code space of that width.
std::string toUnicodeMap(const std::vector<std::pair<unsigned, std::string>>& entries,
                         int codeBytes = 2);

// A file of `objects` headers, each opening a literal string that runs to the end of the
// file: reading every object would cost the rest of the file each time.
std::vector<std::uint8_t> overlappingStrings(int objects);

// "kind:detail" of the PdfProblem that `run` throws, or "none".
std::string pdfProblemOf(const std::function<void()>& run);

// A value in a short text form for comparisons: null, true, 3, 3.5r, /A, (abc) with bytes
// outside printable ASCII as \xNN, 1 0 R, op:Tj, [1 2], <</A 1>>, stream<</Length 3>>.
std::string describe(const PdfValue& value);

}  // namespace quillet::testing_support
