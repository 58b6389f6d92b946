/*
 * Turns an embedded character map into a code-to-text table by treating it as a small postfix
 * language. Operands pile up until an operator arrives; three closing operators hand them to the
 * block readers, and any operator then empties the pile. Both mapping readers write through one
 * counted store, so repeated ranges cannot run on without end. The UTF-16 and UTF-8 helpers that
 * turn destination bytes into text are also open to the font code.
 */
#include "pdf_import/fonts/pdf_cmap.hpp"

#include <optional>
#include <vector>

#include "pdf_import/reader/pdf_lexer.hpp"

namespace quillet::pdf_cmap {

namespace {

// The string's bytes as an unsigned big-endian number; nothing when it passes 64 bits.
std::optional<std::uint64_t> bigEndian(const PdfString& string) {
  // An empty string gives 0, and leading zero bytes are harmless at any length.
  std::uint64_t value = 0;
  for (std::uint8_t byte : string.bytes) {
    // Tested before the shift, which would otherwise push the top eight bits out unnoticed.
    if (value > (UINT64_MAX >> 8)) return std::nullopt;
    value = (value << 8) | byte;
  }
  return value;
}

// The result is a view into the string's own bytes, so the string must outlive it.
std::span<const std::uint8_t> destination(const PdfString& string) {
  std::span<const std::uint8_t> bytes = string.bytes;
  return bytes.first(std::min(bytes.size(), maxDestinationBytes));
}

// The map being read and how many codes it has set so far.
struct Reading {
  PdfCMap map;
  std::size_t entries = 0;
};

void store(Reading& reading, std::uint64_t code, std::string text) {
  PdfBudget::check();
  // Codes out of range are dropped before they are counted, so they do not use up the entry limit.
  if (code > maxCode) return;
  if (++reading.entries > maxEntries) throw PdfProblem("tooLarge", "fonts");
  reading.map.codes[static_cast<std::uint32_t>(code)] = std::move(text);
}

void codeSpace(PdfCMap& map, const std::vector<PdfValue>& operands) {
  // An empty block proves nothing about width, so at least one string is needed. A block with <00>
  // <FF> sets the flag; one that also lists <0000> <FFFF> does not.
  bool any = false;
  bool allOne = true;
  for (const PdfValue& operand : operands) {
    if (const PdfString* string = operand.string()) {
      any = true;
      if (string->bytes.size() != 1) allOne = false;
    }
  }
  if (any && allOne) map.oneByte = true;
}

void bfChars(Reading& map, const std::vector<PdfValue>& operands) {
  // Operands come in pairs of source and destination; a last one without its partner is ignored.
  for (std::size_t i = 0; i + 1 < operands.size(); i += 2) {
    const PdfString* source = operands[i].string();
    const PdfString* target = operands[i + 1].string();
    if (!source || !target) continue;
    if (const std::optional<std::uint64_t> code = bigEndian(*source)) {
      store(map, *code, utf16(destination(*target)));
    }
  }
}

void bfRanges(Reading& map, const std::vector<PdfValue>& operands) {
  for (std::size_t i = 0; i + 2 < operands.size(); i += 3) {
    const PdfString* lowText = operands[i].string();
    const PdfString* highText = operands[i + 1].string();
    if (!lowText || !highText) continue;
    const std::optional<std::uint64_t> low = bigEndian(*lowText);
    const std::optional<std::uint64_t> high = bigEndian(*highText);
    // The order is checked before the subtraction, which would wrap round on a reversed range. A
    // range that fails here is skipped whole and the next one is still read.
    if (!low || !high || *high < *low || *high - *low > maxRange) continue;
    const PdfValue& target = operands[i + 2];
    if (const PdfString* string = target.string(); string && !string->bytes.empty()) {
      const std::span<const std::uint8_t> start = destination(*string);
      std::vector<std::uint8_t> copy(start.begin(), start.end());
      for (std::uint64_t k = *low; k <= *high && k <= maxCode; ++k) {
        // The first code takes the destination as written and later ones count up from it: after
        // <00FF> comes <0100>, because the last byte wraps to 0 and the loop goes on to the byte
        // before.
        if (k > *low) {
          // Add one to the last byte, the carry running into the bytes before it.
          for (std::size_t b = copy.size(); b-- > 0;) {
            if (++copy[b] != 0) break;
          }
        }
        store(map, k, utf16(copy));
      }
    } else if (const PdfArray* array = target.array()) {
      // One element per code: a short array ends the range early, and an element that is not a
      // string leaves its code unset.
      for (std::uint64_t k = *low; k <= *high && k <= maxCode && k - *low < array->size(); ++k) {
        if (const PdfString* element = (*array)[k - *low].string()) {
          store(map, k, utf16(destination(*element)));
        }
      }
    }
  }
}

}  // namespace

void appendUtf8(std::string& out, char32_t c) {
  if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = 0xFFFD;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    // For U+00E9 this gives C3 and then A9: the top bits go in the lead byte, six bits in the one
    // after it.
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string utf16(std::span<const std::uint8_t> bytes) {
  std::string out;
  if (bytes.size() == 1) {
    appendUtf8(out, bytes[0]);
    return out;
  }
  const std::size_t units = bytes.size() / 2;
  auto unit = [&](std::size_t i) -> char32_t { return (bytes[2 * i] << 8) | bytes[2 * i + 1]; };
  for (std::size_t i = 0; i < units; ++i) {
    const char32_t u = unit(i);
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
      const char32_t next = unit(i + 1);
      if (next >= 0xDC00 && next <= 0xDFFF) {
        // D83D DE00 gives 0x10000 + 0xF400 + 0x200, which is U+1F600.
        appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (next - 0xDC00));
        ++i;
        continue;
      }
    }
    appendUtf8(out, u);
  }
  return out;
}

PdfCMap parse(std::span<const std::uint8_t> bytes) {
  Reading reading;
  std::vector<PdfValue> operands;
  PdfLexer lexer(bytes);
  // Reaching the token limit ends the reading quietly, and what was mapped so far is kept.
  for (std::size_t tokens = 0; tokens < maxTokens; ++tokens) {
    std::optional<PdfValue> token = lexer.next();
    if (!token) break;
    const PdfOp* op = token->op();
    if (!op) {
      operands.push_back(std::move(*token));
      continue;
    }
    if (op->name == "endcodespacerange") {
      codeSpace(reading.map, operands);
    } else if (op->name == "endbfchar") {
      bfChars(reading, operands);
    } else if (op->name == "endbfrange") {
      bfRanges(reading, operands);
    }
    // Unknown operators clear the pile too, so the count written before a begin operator cannot
    // shift the pairs that follow.
    operands.clear();
  }
  return std::move(reading.map);
}

}  // namespace quillet::pdf_cmap
