/*
 * Writes small PDF files by appending text and binary data to one growing buffer, and offers
 * helpers for checking what a reader makes of them. Since no byte offsets are recorded, objects
 * may come in any order and refer to numbers written later. The font methods write groups of
 * objects with consecutive numbers, which a caller must keep free. The document and page methods
 * add the catalogue, page tree and trailer that make a whole file. The remaining helpers pack LZW
 * codes, build character maps, and turn parsed values or reader errors into comparable text.
 */
#include "support/pdf_builder.hpp"

#include <zlib.h>

#include <cstdio>
#include <stdexcept>

#include "pdf_import/reader/pdf_value.hpp"
#include "support/zip_builder.hpp"

namespace quillet::testing_support {

std::vector<std::uint8_t> bytesOf(std::string_view text) {
  return {text.begin(), text.end()};
}

std::string textOf(std::span<const std::uint8_t> bytes) {
  return {bytes.begin(), bytes.end()};
}

std::vector<std::uint8_t> deflated(std::span<const std::uint8_t> data, bool zlibHeader) {
  if (!zlibHeader) return testing::rawDeflate({data.begin(), data.end()});
  // compressBound gives the largest size the output can need. compress2 then overwrites size with
  // the length really used, and the vector is cut down to it.
  uLongf size = compressBound(data.size());
  std::vector<std::uint8_t> out(size);
  if (compress2(out.data(), &size, data.data(), data.size(), 9) != Z_OK) {
    throw std::runtime_error("compress2");
  }
  out.resize(size);
  return out;
}

PdfBuilder::PdfBuilder() {
  // The second line is a comment of bytes above 127, the PDF convention for telling other programs
  // that the file holds binary data.
  raw("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n");
}

PdfBuilder& PdfBuilder::raw(std::string_view text) {
  bytes_.insert(bytes_.end(), text.begin(), text.end());
  return *this;
}

PdfBuilder& PdfBuilder::object(int num, std::string_view body) {
  raw(std::to_string(num) + " 0 obj\n");
  raw(body);
  return raw("\nendobj\n");
}

// Length counts the data alone; the line break before endstream is not part of it. A caller that
// passes a Filter entry must hand over data already encoded, as nothing is compressed here.
PdfBuilder& PdfBuilder::stream(int num, std::string_view entries,
                               std::span<const std::uint8_t> data) {
  raw(std::to_string(num) + " 0 obj\n<< ");
  raw(entries);
  raw(" /Length " + std::to_string(data.size()) + " >>\nstream\n");
  bytes_.insert(bytes_.end(), data.begin(), data.end());
  return raw("\nendstream\nendobj\n");
}

PdfBuilder& PdfBuilder::stream(int num, std::string_view entries, std::string_view data) {
  // The named vector keeps the bytes alive until the other overload has copied them.
  const std::vector<std::uint8_t> bytes = bytesOf(data);
  return stream(num, entries, std::span<const std::uint8_t>(bytes));
}

PdfBuilder& PdfBuilder::trailer(std::string_view dict) {
  raw("trailer\n");
  raw(dict);
  return raw("\n%%EOF\n");
}

// Pages are numbered from 10 and their contents from 100, so more than 90 pages would make the two
// ranges collide. Two pages give objects 10, 11, 100 and 101, and a Size of 102, one above the
// highest number. The trailing page comment makes each content stream different.
std::vector<std::uint8_t> PdfBuilder::document(int pages, std::string_view pageEntries,
                                               std::string_view content) {
  PdfBuilder pdf;
  pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (int i = 0; i < pages; ++i) kids += std::to_string(10 + i) + " 0 R ";
  pdf.object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) +
                    " /MediaBox [0 0 612 792] >>");
  for (int i = 0; i < pages; ++i) {
    pdf.object(10 + i, "<< /Type /Page /Parent 2 0 R /Contents " + std::to_string(100 + i) +
                           " 0 R " + std::string(pageEntries) + " >>");
    pdf.stream(100 + i, "", std::string(content) + " % page " + std::to_string(i + 1));
  }
  pdf.trailer("<< /Root 1 0 R /Size " + std::to_string(100 + pages) + " >>");
  return pdf.bytes();
}

// The offsets are fixed, so a font at 5 uses 6 and 7, keeps 8 for the map and 9 for the program,
// and leaves a gap where one is not given. References to those two are written under the same
// conditions as the objects themselves, so none points at a missing object. The program is
// deflated, while the map stays plain text.
PdfBuilder& PdfBuilder::type0Font(int num, std::string_view toUnicode,
                                  std::span<const std::uint8_t> program,
                                  std::string_view descendantEntries) {
  const std::string n = std::to_string(num);
  std::string entries =
      "/Type /Font /Subtype /Type0 /BaseFont /ABCDEF+Puzzle /Encoding /Identity-H "
      "/DescendantFonts [" +
      std::to_string(num + 1) + " 0 R]";
  if (!toUnicode.empty()) entries += " /ToUnicode " + std::to_string(num + 3) + " 0 R";
  object(num, "<< " + entries + " >>");
  object(num + 1,
         "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /ABCDEF+Puzzle "
         "/FontDescriptor " +
             std::to_string(num + 2) + " 0 R " + std::string(descendantEntries) + " >>");
  std::string descriptor = "<< /Type /FontDescriptor /FontName /ABCDEF+Puzzle /Flags 4";
  if (!program.empty()) descriptor += " /FontFile2 " + std::to_string(num + 4) + " 0 R";
  object(num + 2, descriptor + " >>");
  if (!toUnicode.empty()) stream(num + 3, "", toUnicode);
  if (!program.empty()) stream(num + 4, "/Filter /FlateDecode", deflated(program));
  return *this;
}

// Unlike in type0Font, the program is stored as given, without a filter, and is referred to even
// when empty.
PdfBuilder& PdfBuilder::trueTypeFont(int num, int flags, std::span<const std::uint8_t> program,
                                     std::string_view entries) {
  object(num, "<< /Type /Font /Subtype /TrueType /BaseFont /Symbolic /FontDescriptor " +
                  std::to_string(num + 1) + " 0 R " + std::string(entries) + " >>");
  object(num + 1, "<< /Type /FontDescriptor /Flags " + std::to_string(flags) + " /FontFile2 " +
                      std::to_string(num + 2) + " 0 R >>");
  return stream(num + 2, "", program);
}

PdfBuilder& PdfBuilder::type3Font(int num, std::string_view matrix, std::string_view entries) {
  return object(num, "<< /Type /Font /Subtype /Type3 /FontMatrix " + std::string(matrix) +
                         " /CharProcs << >> /FontBBox [0 0 1 1] " + std::string(entries) + " >>");
}

// Call this last and once per builder: it adds objects 1 to 4 and the trailer to the builder's own
// buffer, then returns a copy. Fonts named in the resources must have been added before, under
// other numbers.
std::vector<std::uint8_t> PdfBuilder::page(std::string_view resources, std::string_view content) {
  object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 612 792] >>");
  object(3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources " + std::string(resources) +
                " >>");
  stream(4, "", content);
  trailer("<< /Root 1 0 R >>");
  return bytes_;
}

// Code 0x41 is written as <41> with one byte and as <0041> otherwise; any codeBytes other than 1
// means two. The destination texts go in unchanged, so they must already be hex digits.
std::string toUnicodeMap(const std::vector<std::pair<unsigned, std::string>>& entries,
                         int codeBytes) {
  auto hex = [&](unsigned code) {
    char text[16];
    std::snprintf(text, sizeof text, codeBytes == 1 ? "<%02X>" : "<%04X>", code);
    return std::string(text);
  };
  std::string out =
      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /Test def\n"
      "1 begincodespacerange " +
      hex(0) + " " + hex(codeBytes == 1 ? 0xFF : 0xFFFF) + " endcodespacerange\n";
  out += std::to_string(entries.size()) + " beginbfchar\n";
  for (const auto& [code, text] : entries) out += hex(code) + " <" + text + ">\n";
  return out + "endbfchar\nendcmap CMapName currentdict /CMap defineresource pop end end\n";
}

// Only PdfProblem is caught; another exception passes through to the test.
std::string pdfProblemOf(const std::function<void()>& run) {
  try {
    run();
  } catch (const PdfProblem& problem) {
    return problem.kind() + ":" + problem.detail();
  }
  return "none";
}

// Follows the decoder's table size without building a table. The first code after a clear adds no
// entry and each later one adds one, from 258 up. With early 1 the width grows once size reaches
// 511, after 254 codes, so the 255th takes 10 bits; with early 0 that happens one code later. Each
// code must fit the width in force.
std::vector<std::uint8_t> lzwCodes(const std::vector<int>& codes, int early) {
  std::vector<std::uint8_t> out;
  std::uint32_t buffer = 0;
  int bits = 0, size = 258, width = 9;
  bool previous = false;
  for (int code : codes) {
    // At most 7 bits are left over from before, so with a 12-bit code no more than 19 of the 32
    // are pending. Older bits, already written, simply shift out of the top.
    buffer = (buffer << width) | static_cast<std::uint32_t>(code);
    bits += width;
    while (bits >= 8) {
      out.push_back(static_cast<std::uint8_t>(buffer >> (bits - 8)));
      bits -= 8;
    }
    // The clear code itself has been written at the old width; 9 bits apply from the next code on.
    if (code == 256) {
      size = 258;
      width = 9;
      previous = false;
      continue;
    }
    if (previous && size < 4096) ++size;
    if (width < 12 && early + size >= (1 << width)) ++width;
    previous = true;
  }
  // Leftover bits move to the top of a last byte padded with zeros: 3 bits are shifted left by 5.
  if (bits > 0) out.push_back(static_cast<std::uint8_t>(buffer << (8 - bits)));
  return out;
}

// No closing bracket is written, and within a PDF string each further opening one nests deeper, so
// no string can end early.
std::vector<std::uint8_t> overlappingStrings(int objects) {
  std::string text = "%PDF-1.4\n";
  for (int i = 1; i <= objects; ++i) {
    text += std::to_string(i) + " 0 obj (" + std::string(100, 's') + "\n";
  }
  return bytesOf(text);
}

namespace {

// %g keeps six significant digits, so reals that differ only beyond those give the same text.
std::string number(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

std::string dictText(const PdfDict& dict) {
  std::string out = "<<";
  bool first = true;
  for (const auto& [key, value] : dict) {
    if (!first) out += ' ';
    first = false;
    out += "/" + key + " " + describe(value);
  }
  return out + ">>";
}

}  // namespace

// Tries each kind in turn and calls itself for nested arrays and dictionaries. References are
// printed, not followed, so objects that refer to each other cannot cause endless recursion. A
// stream shows its dictionary but not its data.
std::string describe(const PdfValue& value) {
  if (value.isNull()) return "null";
  if (const bool* flag = std::get_if<bool>(&value.v)) return *flag ? "true" : "false";
  if (const std::int64_t* integer = value.integer()) return std::to_string(*integer);
  // The suffix keeps a real apart from an integer: 3.0 gives 3r, while 3 gives 3.
  if (const double* real = value.real()) return number(*real) + "r";
  if (const PdfName* name = value.name()) return "/" + name->name;
  if (const PdfRef* ref = value.ref()) {
    return std::to_string(ref->num) + " " + std::to_string(ref->gen) + " R";
  }
  if (const PdfOp* op = value.op()) return "op:" + op->name;
  if (const PdfString* string = value.string()) {
    std::string out = "(";
    for (std::uint8_t byte : string->bytes) {
      // Brackets and backslashes are printable and stay unescaped, so the text is for comparison,
      // not for parsing back.
      if (byte >= 32 && byte < 127) {
        out.push_back(static_cast<char>(byte));
      } else {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02X", byte);
        out += hex;
      }
    }
    return out + ")";
  }
  if (const PdfArray* array = value.array()) {
    std::string out = "[";
    for (std::size_t i = 0; i < array->size(); ++i) {
      if (i) out += ' ';
      out += describe((*array)[i]);
    }
    return out + "]";
  }
  if (const PdfDict* dict = value.dict()) return dictText(*dict);
  if (const PdfStream* stream = value.stream()) return "stream" + dictText(*stream->dict);
  return "?";
}

}  // namespace quillet::testing_support
