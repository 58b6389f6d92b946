#pragma once

// Small PDF files made in tests: numbered objects and streams in the order given, then
// the trailers. No cross-reference table is written (the reader does not use one).

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pdf_import/reader/pdf_value.hpp"

namespace quillet::testing_support {

std::vector<std::uint8_t> bytesOf(std::string_view text);
std::string textOf(std::span<const std::uint8_t> bytes);
// zlib-wrapped (or raw) deflate data of `data`.
std::vector<std::uint8_t> deflated(std::span<const std::uint8_t> data, bool zlibHeader = true);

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

  // A whole document: catalogue 1, page tree 2 with `pages` pages (objects 10, 11, ...),
  // each with a content stream (objects 100, 101, ...) of `content`.
  static std::vector<std::uint8_t> document(int pages, std::string_view pageEntries = "",
                                            std::string_view content = "BT ET");

 private:
  std::vector<std::uint8_t> bytes_;
};

// A file of `objects` headers, each opening a literal string that runs to the end of the
// file: reading every object would cost the rest of the file each time.
std::vector<std::uint8_t> overlappingStrings(int objects);

// "kind:detail" of the PdfProblem that `run` throws, or "none".
std::string pdfProblemOf(const std::function<void()>& run);

// A value in a short text form for comparisons: null, true, 3, 3.5r, /A, (abc) with bytes
// outside printable ASCII as \xNN, 1 0 R, op:Tj, [1 2], <</A 1>>, stream<</Length 3>>.
std::string describe(const PdfValue& value);

}  // namespace quillet::testing_support
