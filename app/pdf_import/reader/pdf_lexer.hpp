#pragma once

// The one tokenizer of the PDF reader: objects of the file, objects packed in object
// streams, content streams and character maps all pass through it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "pdf_import/reader/pdf_value.hpp"

namespace quillet {

class PdfLexer {
 public:
  static constexpr int maxDepth = 64;

  PdfLexer(std::span<const std::uint8_t> bytes, std::size_t pos = 0) : bytes(bytes), pos(pos) {}

  // The next object or operator at `pos`, or nothing at the end of the bytes. `depth` is
  // the nesting depth of the value read (items of arrays and dictionaries: depth + 1).
  // Throws PdfProblem damaged "nesting", "dictionary" or "array", and the budget's timeout.
  std::optional<PdfValue> next(int depth = 0);
  // Skips white space and % comments.
  void skipWhite();

  static bool isWhite(std::uint8_t byte) {
    return byte == 0 || byte == 9 || byte == 10 || byte == 12 || byte == 13 || byte == 32;
  }
  static bool isDelimiter(std::uint8_t byte);

  std::span<const std::uint8_t> bytes;
  std::size_t pos = 0;

 private:
  PdfValue name();
  PdfValue literal();
  PdfValue hex();
  PdfValue regular();
  PdfValue dictionary(int depth);
  PdfValue array(int depth);
  PdfValue maybeRef(PdfValue value);
  bool atEnd() const { return pos >= bytes.size(); }
};

namespace pdf_lexer {

// The list with every run integer, integer, operator R replaced by a reference.
PdfArray refsIn(PdfArray items);
// A regular token's text as a number, or nothing when it is none (see the lexer).
std::optional<PdfValue> number(std::string_view text);

}  // namespace pdf_lexer

}  // namespace quillet
