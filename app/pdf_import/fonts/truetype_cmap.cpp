/*
 * Turns the cmap table of a TrueType program into text, keyed by glyph number or by character
 * code. The table directory locates cmap, cmaps decodes its subtables into code-to-glyph maps per
 * encoding, glyphText inverts one of those maps, and codeText joins the symbol map with that
 * inversion. Truncated data shortens a result or drops a subtable, while too many mapped codes, or
 * a Mac code above 255, throw PdfProblem. The count of mapped codes is shared by the subtables of
 * one cmaps call and starts afresh with the next.
 */
#include "pdf_import/fonts/truetype_cmap.hpp"

#include <optional>

#include "pdf_import/fonts/pdf_cmap.hpp"
#include "pdf_import/model/pdf_problem.hpp"

namespace quillet::truetype_cmap {

namespace {

// Big-endian reads inside [0, size) of a byte span; nothing past its end.
struct Reader {
  // A view, not a copy: the program's bytes must outlive the reader. Offsets count from the start
  // of this span, which in cmaps is the cmap table and not the whole program.
  std::span<const std::uint8_t> bytes;
  bool has(std::uint64_t at, std::uint64_t count) const {
    // Subtracting after the first test avoids the wrap that at + count could suffer. With 10
    // bytes, at 9 and count 2 fail because 2 > 1.
    return at <= bytes.size() && count <= bytes.size() - at;
  }
  std::optional<std::uint32_t> u16(std::uint64_t at) const {
    if (!has(at, 2)) return std::nullopt;
    return (bytes[at] << 8) | bytes[at + 1];
  }
  std::optional<std::uint32_t> u32(std::uint64_t at) const {
    if (!has(at, 4)) return std::nullopt;
    // The top byte is widened first because a byte of 0x80 or more, promoted to int and shifted by
    // 24, would not fit a signed int.
    return (std::uint32_t{bytes[at]} << 24) | (bytes[at + 1] << 16) | (bytes[at + 2] << 8) |
           bytes[at + 3];
  }
};

// Counts the codes the subtables of one program map, toward `maxEntries`.
class Entries {
 public:
  // Adds before testing, so exactly maxEntries passes and one more throws. A code mapped again
  // counts again.
  void count(std::uint32_t more = 1) {
    entries_ += more;
    if (entries_ > maxEntries) throw PdfProblem("tooLarge", "fonts");
  }

 private:
  std::uint64_t entries_ = 0;
};

// The glyph bytes follow a 6-byte header. A table that ends early gives a shorter map, though the
// full 256 is counted, and glyph 0 is kept as an entry.
std::optional<CodeGlyphs> format0(const Reader& table, std::uint64_t o, Entries& entries) {
  entries.count(256);
  CodeGlyphs out;
  for (std::uint32_t code = 0; code < 256 && table.has(o + 6 + code, 1); ++code) {
    out[code] = table.bytes[o + 6 + code];
  }
  return out;
}

// Each segment maps the codes start to end, by delta alone or through a glyph array. Glyph 0 means
// unmapped and is left out, yet its code still counts toward the limit.
std::optional<CodeGlyphs> format4(const Reader& table, std::uint64_t o, Entries& entries) {
  const std::optional<std::uint32_t> twice = table.u16(o + 6);
  if (!twice) return std::nullopt;
  // The field holds twice the segment count, which is also the byte length of each segment array,
  // so s serves as the stride between arrays.
  const std::uint64_t s = *twice;
  const std::uint64_t segments = s / 2;
  // The four segment arrays must lie inside the table.
  if (segments > 0 && !table.has(o + 16 + 3 * s + 2 * (segments - 1), 2)) return std::nullopt;
  CodeGlyphs out;
  for (std::uint64_t k = 0; k < segments; ++k) {
    const std::uint32_t end = *table.u16(o + 14 + 2 * k);
    const std::uint32_t start = *table.u16(o + 16 + s + 2 * k);
    const std::uint32_t delta = *table.u16(o + 16 + 2 * s + 2 * k);
    const std::uint64_t r = o + 16 + 3 * s + 2 * k;
    const std::uint32_t rangeOffset = *table.u16(r);
    // Stopping before 0xFFFF leaves out the code that closes the segment list. The 32-bit counter
    // cannot wrap at a 16-bit end.
    for (std::uint32_t code = start; code <= end && code < 0xFFFF; ++code) {
      PdfBudget::check();
      entries.count();
      std::uint32_t glyph = 0;
      if (rangeOffset == 0) {
        // Delta works modulo 65536, so it can act as a negative number: code 0x41 with delta
        // 0xFFC3 gives 0x10004, masked to glyph 4.
        glyph = (code + delta) & 0xFFFF;
      } else {
        // The range offset counts from the position of its own word, not from the table start.
        // With r = 100, offset 8 and the fourth code of the segment, the number is read at 100 + 8
        // + 6 = 114.
        const std::optional<std::uint32_t> number = table.u16(r + rangeOffset + 2 * (code - start));
        // A glyph number past the table ends this segment only; the codes found so far and the
        // later segments stay.
        if (!number) break;
        glyph = *number == 0 ? 0 : (*number + delta) & 0xFFFF;
      }
      if (glyph != 0) out[code] = glyph;
    }
  }
  return out;
}

// A dense run of glyph numbers: with first 32 and count 3, the words at o + 10, 12 and 14 belong
// to codes 32, 33 and 34. The declared count is charged before any glyph is read.
std::optional<CodeGlyphs> format6(const Reader& table, std::uint64_t o, Entries& entries) {
  const std::optional<std::uint32_t> first = table.u16(o + 6);
  const std::optional<std::uint32_t> count = table.u16(o + 8);
  if (!first || !count) return std::nullopt;
  entries.count(*count);
  CodeGlyphs out;
  for (std::uint32_t j = 0; j < *count; ++j) {
    const std::optional<std::uint32_t> glyph = table.u16(o + 10 + 2 * j);
    if (!glyph) break;
    out[*first + j] = *glyph;
  }
  return out;
}

// Each 12-byte group maps consecutive codes to consecutive glyphs: start 0x1F600 with glyph 0x20
// sends 0x1F602 to 0x22.
std::optional<CodeGlyphs> format12(const Reader& table, std::uint64_t o, Entries& entries) {
  const std::optional<std::uint32_t> groups = table.u32(o + 12);
  if (!groups) return std::nullopt;
  CodeGlyphs out;
  for (std::uint32_t j = 0; j < *groups && j < maxGroups; ++j) {
    const std::uint64_t at = o + 16 + 12 * std::uint64_t{j};
    if (!table.has(at, 12)) break;
    const std::uint32_t start = *table.u32(at);
    const std::uint32_t end = *table.u32(at + 4);
    const std::uint32_t glyph = *table.u32(at + 8);
    // The 64-bit code lets the loop finish even when end is 0xFFFFFFFF, and n bounds the work of a
    // single group.
    for (std::uint64_t code = start, n = 0; code <= end && n < maxGroupCodes; ++code, ++n) {
      PdfBudget::check();
      // Shown codes are at most two bytes, and Unicode stops at U+10FFFF: codes beyond
      // both are of no use and would only fill memory.
      if (code > 0x10FFFF) break;
      const std::uint64_t number = std::uint64_t{glyph} + (code - start);
      if (number > 0xFFFF) break;  // glyph numbers are 16 bits
      entries.count();
      out[static_cast<std::uint32_t>(code)] = static_cast<std::uint32_t>(number);
    }
  }
  return out;
}

std::string character(char32_t c) {
  std::string out;
  pdf_cmap::appendUtf8(out, c);
  return out;
}

// Rejects surrogates and values past the end of Unicode, neither of which has a valid UTF-8 form.
bool usable(char32_t c) {
  return c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
}

}  // namespace

// Codes below 128 are ASCII and map to themselves; the rest index the table from 128, so 128 gives
// U+00C4.
char32_t macRoman(std::uint8_t code) {
  static constexpr char16_t high[128] = {
      0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4,
      0x00E3, 0x00E5, 0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF,
      0x00F1, 0x00F3, 0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020,
      0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6, 0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4,
      0x00A8, 0x2260, 0x00C6, 0x00D8, 0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202,
      0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF, 0x00A1,
      0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB, 0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3,
      0x00D5, 0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA,
      0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02, 0x2021, 0x00B7, 0x201A,
      0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1, 0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC,
      0x00D3, 0x00D4, 0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC, 0x00AF,
      0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7};
  return code < 128 ? char32_t{code} : char32_t{high[code - 128]};
}

std::map<std::string, TableSpan> tables(std::span<const std::uint8_t> program) {
  std::map<std::string, TableSpan> out;
  const Reader reader{program};
  if (program.size() < 12) return out;
  const std::uint32_t count = *reader.u16(4);
  // Record i ends at byte 28 + 16 * i, so this test makes the unchecked reads below valid and
  // stops at a cut directory.
  for (std::uint64_t i = 0; i < count && program.size() >= 28 + 16 * i; ++i) {
    const std::uint64_t at = 12 + 16 * i;
    const std::string tag(program.begin() + at, program.begin() + at + 4);
    const std::uint32_t offset = *reader.u32(20 + 16 * i);
    const std::uint32_t length = *reader.u32(24 + 16 * i);
    // The sum is taken in 64 bits so that it cannot wrap. A table reaching past the program is
    // skipped, and a repeated tag keeps its last valid record.
    if (std::uint64_t{offset} + length <= program.size()) out[tag] = {offset, length};
  }
  return out;
}

std::map<Encoding, CodeGlyphs> cmaps(std::span<const std::uint8_t> program) {
  std::map<Encoding, CodeGlyphs> out;
  const std::map<std::string, TableSpan> all = tables(program);
  const auto found = all.find("cmap");
  if (found == all.end() || found->second.length < 4) return out;
  const Reader table{program.subspan(found->second.offset, found->second.length)};
  const std::uint32_t count = *table.u16(2);
  Entries entries;
  // Record i ends at 12 + 8 * i, which covers the three reads below.
  for (std::uint64_t i = 0; i < count && 12 + 8 * i <= table.bytes.size(); ++i) {
    const std::uint64_t at = 4 + 8 * i;
    const Encoding encoding{static_cast<std::uint16_t>(*table.u16(at)),
                            static_cast<std::uint16_t>(*table.u16(at + 2))};
    const std::uint64_t o = *table.u32(at + 4);
    if (o + 6 > table.bytes.size()) continue;
    std::optional<CodeGlyphs> map;
    switch (*table.u16(o)) {
      case 0:
        map = format0(table, o, entries);
        break;
      case 4:
        map = format4(table, o, entries);
        break;
      case 6:
        map = format6(table, o, entries);
        break;
      case 12:
        map = format12(table, o, entries);
        break;
      default:
        // A format not decoded here still registers its encoding, with an empty map. A subtable
        // whose decoder returns nothing leaves no entry.
        map = CodeGlyphs{};
    }
    if (map) out[encoding] = std::move(*map);
  }
  return out;
}

std::map<std::uint32_t, std::string> glyphText(std::span<const std::uint8_t> program) {
  std::map<std::uint32_t, std::string> out;
  const std::map<Encoding, CodeGlyphs> all = cmaps(program);
  // The first encoding present decides alone, even if its map is empty; maps are not merged. The
  // Mac map is used only when none of these four exists.
  for (const Encoding& unicode :
       {Encoding{3, 10}, Encoding{3, 1}, Encoding{0, 3}, Encoding{0, 4}}) {
    const auto found = all.find(unicode);
    if (found == all.end()) continue;
    for (const auto& [code, glyph] : found->second) {
      // When several codes share a glyph, the first one visited keeps it.
      if (usable(code)) out.try_emplace(glyph, character(code));
    }
    return out;
  }
  const auto mac = all.find(Encoding{1, 0});
  if (mac == all.end()) return out;
  for (const auto& [code, glyph] : mac->second) {
    // Without this test the cast would silently fold code 256 onto 0.
    if (code > 255) throw PdfProblem("damaged", "cmap");
    out.try_emplace(glyph, character(macRoman(static_cast<std::uint8_t>(code))));
  }
  return out;
}

// Goes from symbol code to glyph to text, so it yields nothing without a (3, 0) subtable or for
// glyphs that glyphText does not know.
std::map<std::uint32_t, std::string> codeText(std::span<const std::uint8_t> program) {
  std::map<std::uint32_t, std::string> out;
  const std::map<Encoding, CodeGlyphs> all = cmaps(program);
  const auto symbol = all.find(Encoding{3, 0});
  if (symbol == all.end()) return out;
  const std::map<std::uint32_t, std::string> glyphs = glyphText(program);
  for (const auto& [code, glyph] : symbol->second) {
    const auto text = glyphs.find(glyph);
    if (text == glyphs.end()) continue;
    bool privateUse = false;
    for (std::size_t i = 0; i < text->second.size();) {
      // Decode the UTF-8 text we wrote ourselves.
      const auto byte = static_cast<std::uint8_t>(text->second[i]);
      char32_t c = byte;
      std::size_t length = 1;
      if (byte >= 0xF0) {
        c = byte & 0x07, length = 4;
      } else if (byte >= 0xE0) {
        c = byte & 0x0F, length = 3;
      } else if (byte >= 0xC0) {
        c = byte & 0x1F, length = 2;
      }
      for (std::size_t k = 1; k < length && i + k < text->second.size(); ++k) {
        // Each continuation byte adds six bits: E2 80 A2 goes 0x2, 0x80, 0x2022.
        c = (c << 6) | (static_cast<std::uint8_t>(text->second[i + k]) & 0x3F);
      }
      if (c >= 0xE000 && c <= 0xF8FF) privateUse = true;
      i += length;
    }
    // Private-use characters carry no readable text, so they are dropped. The low byte becomes the
    // key, so 0xF041 is stored under 0x41; codes sharing a low byte overwrite each other, the last
    // visited winning.
    if (!privateUse) out[code & 0xFF] = text->second;
  }
  return out;
}

}  // namespace quillet::truetype_cmap
