#pragma once

// The reduced font of the PDF reader: for every character code a shown string holds, its
// text and its advance width, and the few flags the recognisers use (bold, italic). Built
// once per font object from the font dictionary, its encoding and differences, its
// ToUnicode map and, when those say nothing, an embedded TrueType program's cmap tables.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "pdf_import/reader/pdf_value.hpp"

namespace quillet {

class PdfFile;

struct PdfFont {
  std::string name;  // BaseFont without a subset prefix
  bool bold = false;
  bool italic = false;
  bool twoByte = false;
  std::unordered_map<std::uint32_t, std::string> codeText;
  std::unordered_map<std::uint32_t, double> widths;  // glyph units
  double defaultWidth = 0;
  double scale = 0.001;  // glyph units to text space
  std::optional<double> fixedWidth;

  // The code's text: its entry, else "" for a two-byte font, else ASCII for 32 to 126.
  std::string text(std::uint32_t code) const;
  // The fixed width, else the code's width, else the default width.
  double width(std::uint32_t code) const;
  // The codes of a shown string: byte pairs (big-endian, an odd last byte dropped) for a
  // two-byte font, else single bytes.
  std::vector<std::uint32_t> codes(std::span<const std::uint8_t> bytes) const;

  // The font of a font resource entry (a reference or an inline dictionary), built once per
  // resolved font object of the file. Throws PdfProblem damaged for a Subtype, BaseFont or
  // BaseEncoding that is not a name and for an entry that is a number or a boolean, and the
  // problems of decoding its streams.
  static std::shared_ptr<const PdfFont> of(PdfFile& file, const PdfValue& font);
  // Builds the font of a font dictionary (no cache).
  static PdfFont build(PdfFile& file, const PdfDict& dict);
};

namespace pdf_fonts {

// A code's text is cut to this many bytes.
inline constexpr std::size_t maxCodeText = 512;
inline constexpr std::size_t maxWidthPositions = 200000;
inline constexpr std::size_t maxRangeCodes = 65536;
// Widths a W array may set, a code set again counting again: four times the 65,536 codes a
// font can show. Past it the font throws PdfProblem tooLarge "fonts".
inline constexpr std::size_t maxWidthEntries = 4 * 65536;

// The text a glyph name stands for, or nothing.
std::optional<std::string> glyphNameText(std::string_view name);
// The Windows-1252 character of a code (undefined codes give the control character).
char32_t winAnsiChar(std::uint32_t code);
// The WinAnsiEncoding glyph name of a code, empty when it has none.
std::string_view winAnsiName(std::uint32_t code);
// The Helvetica width of a code 32 to 126 (glyph units).
double helveticaWidth(std::uint32_t code);

}  // namespace pdf_fonts

}  // namespace quillet
