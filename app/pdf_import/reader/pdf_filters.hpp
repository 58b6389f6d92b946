#pragma once

// The stream filters of the PDF reader: inflate, LZW, ASCIIHex, ASCII85 and run-length,
// and the TIFF and PNG predictors. Every filter that can expand its input stops at 16 MiB
// of output with PdfProblem tooLarge.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace quillet::pdf_filters {

inline constexpr std::size_t outputCap = 16 * 1024 * 1024;

using Bytes = std::vector<std::uint8_t>;

// zlib or raw deflate data; the output before a bad block or the end of the input is the
// result. Throws PdfProblem damaged "deflate" when nothing at all could be inflated.
Bytes inflate(std::span<const std::uint8_t> bytes);
Bytes lzw(std::span<const std::uint8_t> bytes, int earlyChange);
Bytes asciiHex(std::span<const std::uint8_t> bytes);
Bytes ascii85(std::span<const std::uint8_t> bytes);
Bytes runLength(std::span<const std::uint8_t> bytes);

// A predictor's parameters, read from a decode-parameter dictionary (already truncated
// to integers; the defaults when absent).
struct Predictor {
  long long predictor = 1;
  long long colors = 1;
  long long bitsPerComponent = 8;
  long long columns = 1;
};
Bytes predict(Bytes bytes, const Predictor& parameters);

}  // namespace quillet::pdf_filters
