/*
 * Builds the font description that turns the bytes of shown text into character codes, and codes
 * into Unicode text, widths and style. A font dictionary is looked up in the file's cache first,
 * then built along one of two paths: composite fonts, with codes of two bytes unless their
 * encoding says otherwise, and simple fonts with one-byte codes. Text comes from several sources
 * laid over one another, so the order of the steps decides which source wins. Budget checks and
 * size limits run through the loops because the counts in a font come from the document itself.
 */
#include "pdf_import/fonts/pdf_fonts.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <unordered_map>

#include "pdf_import/fonts/pdf_cmap.hpp"
#include "pdf_import/fonts/truetype_cmap.hpp"
#include "pdf_import/reader/pdf_file.hpp"

namespace quillet {

namespace pdf_fonts {

namespace {

// WinAnsiEncoding glyph names of codes 128 to 255 ("" where the encoding has none).
constexpr std::array<std::string_view, 128> winAnsiHigh = {"Euro",
                                                           "",
                                                           "quotesinglbase",
                                                           "florin",
                                                           "quotedblbase",
                                                           "ellipsis",
                                                           "dagger",
                                                           "daggerdbl",
                                                           "circumflex",
                                                           "perthousand",
                                                           "Scaron",
                                                           "guilsinglleft",
                                                           "OE",
                                                           "",
                                                           "Zcaron",
                                                           "",
                                                           "",
                                                           "quoteleft",
                                                           "quoteright",
                                                           "quotedblleft",
                                                           "quotedblright",
                                                           "bullet",
                                                           "endash",
                                                           "emdash",
                                                           "tilde",
                                                           "trademark",
                                                           "scaron",
                                                           "guilsinglright",
                                                           "oe",
                                                           "",
                                                           "zcaron",
                                                           "Ydieresis",
                                                           "space",
                                                           "exclamdown",
                                                           "cent",
                                                           "sterling",
                                                           "currency",
                                                           "yen",
                                                           "brokenbar",
                                                           "section",
                                                           "dieresis",
                                                           "copyright",
                                                           "ordfeminine",
                                                           "guillemotleft",
                                                           "logicalnot",
                                                           "hyphen",
                                                           "registered",
                                                           "macron",
                                                           "degree",
                                                           "plusminus",
                                                           "twosuperior",
                                                           "threesuperior",
                                                           "acute",
                                                           "mu",
                                                           "paragraph",
                                                           "periodcentered",
                                                           "cedilla",
                                                           "onesuperior",
                                                           "ordmasculine",
                                                           "guillemotright",
                                                           "onequarter",
                                                           "onehalf",
                                                           "threequarters",
                                                           "questiondown",
                                                           "Agrave",
                                                           "Aacute",
                                                           "Acircumflex",
                                                           "Atilde",
                                                           "Adieresis",
                                                           "Aring",
                                                           "AE",
                                                           "Ccedilla",
                                                           "Egrave",
                                                           "Eacute",
                                                           "Ecircumflex",
                                                           "Edieresis",
                                                           "Igrave",
                                                           "Iacute",
                                                           "Icircumflex",
                                                           "Idieresis",
                                                           "Eth",
                                                           "Ntilde",
                                                           "Ograve",
                                                           "Oacute",
                                                           "Ocircumflex",
                                                           "Otilde",
                                                           "Odieresis",
                                                           "multiply",
                                                           "Oslash",
                                                           "Ugrave",
                                                           "Uacute",
                                                           "Ucircumflex",
                                                           "Udieresis",
                                                           "Yacute",
                                                           "Thorn",
                                                           "germandbls",
                                                           "agrave",
                                                           "aacute",
                                                           "acircumflex",
                                                           "atilde",
                                                           "adieresis",
                                                           "aring",
                                                           "ae",
                                                           "ccedilla",
                                                           "egrave",
                                                           "eacute",
                                                           "ecircumflex",
                                                           "edieresis",
                                                           "igrave",
                                                           "iacute",
                                                           "icircumflex",
                                                           "idieresis",
                                                           "eth",
                                                           "ntilde",
                                                           "ograve",
                                                           "oacute",
                                                           "ocircumflex",
                                                           "otilde",
                                                           "odieresis",
                                                           "divide",
                                                           "oslash",
                                                           "ugrave",
                                                           "uacute",
                                                           "ucircumflex",
                                                           "udieresis",
                                                           "yacute",
                                                           "thorn",
                                                           "ydieresis"};

// WinAnsiEncoding glyph names of codes 32 to 126.
constexpr std::array<std::string_view, 95> winAnsiAscii = {"space",       "exclam",
                                                           "quotedbl",    "numbersign",
                                                           "dollar",      "percent",
                                                           "ampersand",   "quotesingle",
                                                           "parenleft",   "parenright",
                                                           "asterisk",    "plus",
                                                           "comma",       "hyphen",
                                                           "period",      "slash",
                                                           "zero",        "one",
                                                           "two",         "three",
                                                           "four",        "five",
                                                           "six",         "seven",
                                                           "eight",       "nine",
                                                           "colon",       "semicolon",
                                                           "less",        "equal",
                                                           "greater",     "question",
                                                           "at",          "A",
                                                           "B",           "C",
                                                           "D",           "E",
                                                           "F",           "G",
                                                           "H",           "I",
                                                           "J",           "K",
                                                           "L",           "M",
                                                           "N",           "O",
                                                           "P",           "Q",
                                                           "R",           "S",
                                                           "T",           "U",
                                                           "V",           "W",
                                                           "X",           "Y",
                                                           "Z",           "bracketleft",
                                                           "backslash",   "bracketright",
                                                           "asciicircum", "underscore",
                                                           "grave",       "a",
                                                           "b",           "c",
                                                           "d",           "e",
                                                           "f",           "g",
                                                           "h",           "i",
                                                           "j",           "k",
                                                           "l",           "m",
                                                           "n",           "o",
                                                           "p",           "q",
                                                           "r",           "s",
                                                           "t",           "u",
                                                           "v",           "w",
                                                           "x",           "y",
                                                           "z",           "braceleft",
                                                           "bar",         "braceright",
                                                           "asciitilde"};

// Code points of codes 128 to 159, the stretch where WinAnsi departs from Latin-1. The five codes
// without a character there, such as 0x81, keep their own value.
constexpr std::array<char16_t, 32> cp1252 = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Glyph widths of codes 32 to 126 in thousandths of the font size, indexed by code minus 32: "A"
// is 65, so entry 33, which is 667. They stand in for fonts that bring no widths.
constexpr std::array<short, 95> helvetica = {
    278, 278, 355, 556, 556, 889, 667, 191, 333, 333, 389, 584, 278, 333,  278, 278, 556, 556, 556,
    556, 556, 556, 556, 556, 556, 556, 278, 278, 584, 584, 584, 556, 1015, 667, 667, 722, 722, 667,
    611, 778, 722, 278, 500, 667, 556, 833, 722, 778, 667, 778, 722, 667,  611, 722, 667, 944, 667,
    667, 611, 278, 278, 278, 469, 556, 333, 556, 556, 500, 556, 556, 278,  556, 556, 222, 222, 500,
    222, 833, 556, 556, 556, 556, 333, 500, 278, 556, 500, 722, 500, 500,  500, 334, 260, 334, 584};

// A glyph name and its UTF-8 text, which may be several characters, as for the ligature "ffi".
struct Named {
  std::string_view name;
  std::string_view text;
};

// Names whose text the WinAnsi table does not give, or gives otherwise.
constexpr Named extraNames[] = {{"space", " "},
                                {"hyphen", "-"},
                                {"nbspace", " "},
                                {"sfthyphen", "-"},
                                {"minus", "\u2212"},
                                {"fraction", "\u2044"},
                                {"fi", "fi"},
                                {"fl", "fl"},
                                {"ff", "ff"},
                                {"ffi", "ffi"},
                                {"ffl", "ffl"},
                                {"dotlessi", "\u0131"},
                                {"Lslash", "\u0141"},
                                {"lslash", "\u0142"},
                                {"quotereversed", "\u201B"},
                                {"ring", "\u02DA"},
                                {"ogonek", "\u02DB"},
                                {"caron", "\u02C7"},
                                {"breve", "\u02D8"},
                                {"dotaccent", "\u02D9"},
                                {"hungarumlaut", "\u02DD"},
                                {"periodcentered", "\u00B7"},
                                {"middot", "\u00B7"},
                                {"bullet", "\u2022"},
                                {"Omega", "\u03A9"},
                                {"mu", "\u00B5"},
                                {"pi", "\u03C0"},
                                {"Delta", "\u2206"},
                                {"arrowright", "\u2192"},
                                {"arrowleft", "\u2190"},
                                {"arrowup", "\u2191"},
                                {"arrowdown", "\u2193"},
                                {"checkmark", "\u2713"},
                                {"star", "\u2605"},
                                {"Scedilla", "\u015E"},
                                {"scedilla", "\u015F"},
                                {"Gbreve", "\u011E"},
                                {"gbreve", "\u011F"},
                                {"Idotaccent", "\u0130"},
                                {"Cacute", "\u0106"},
                                {"cacute", "\u0107"},
                                {"Ccaron", "\u010C"},
                                {"ccaron", "\u010D"},
                                {"Ecaron", "\u011A"},
                                {"ecaron", "\u011B"},
                                {"Rcaron", "\u0158"},
                                {"rcaron", "\u0159"},
                                {"Nacute", "\u0143"},
                                {"nacute", "\u0144"},
                                {"Sacute", "\u015A"},
                                {"sacute", "\u015B"},
                                {"Zacute", "\u0179"},
                                {"zacute", "\u017A"},
                                {"Zdotaccent", "\u017B"},
                                {"zdotaccent", "\u017C"},
                                {"Aogonek", "\u0104"},
                                {"aogonek", "\u0105"},
                                {"Eogonek", "\u0118"},
                                {"eogonek", "\u0119"},
                                {"Ohungarumlaut", "\u0150"},
                                {"ohungarumlaut", "\u0151"},
                                {"Uhungarumlaut", "\u0170"},
                                {"uhungarumlaut", "\u0171"},
                                {"Uring", "\u016E"},
                                {"uring", "\u016F"},
                                {"Amacron", "\u0100"},
                                {"amacron", "\u0101"},
                                {"Emacron", "\u0112"},
                                {"emacron", "\u0113"},
                                {"Imacron", "\u012A"},
                                {"imacron", "\u012B"},
                                {"Omacron", "\u014C"},
                                {"omacron", "\u014D"},
                                {"Umacron", "\u016A"},
                                {"umacron", "\u016B"}};

std::string utf8(char32_t c) {
  std::string out;
  pdf_cmap::appendUtf8(out, c);
  return out;
}

// Built on the first call and shared by later ones; C++ makes the initialisation of a local static
// run once even when threads meet here.
const std::unordered_map<std::string, std::string>& glyphTable() {
  static const std::unordered_map<std::string, std::string> table = [] {
    std::unordered_map<std::string, std::string> out;
    for (std::uint32_t code = 0; code < 256; ++code) {
      // Two names occur twice in WinAnsi: "space" at 32 and 160, "hyphen" at 45 and 173. The later
      // code overwrites the earlier one, so at this point they hold the no-break space and the
      // soft hyphen.
      const std::string_view name = winAnsiName(code);
      if (!name.empty()) out[std::string(name)] = utf8(winAnsiChar(code));
    }
    // Must come after the loop above: it puts the plain space and the plain "-" back in place of
    // those later codes.
    for (const Named& entry : extraNames) out[std::string(entry.name)] = entry.text;
    return out;
  }();
  return table;
}

// Lower-case digits are refused on purpose of the callers' strictness: a name such as "uni00e9" is
// not read as a code point. The result -1 marks any other character.
int upperHex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The longest prefix of UTF-8 text holding at most `limit` bytes, never splitting a
// character.
void cut(std::string& text, std::size_t limit) {
  if (text.size() <= limit) return;
  // The byte at `end` is the first one dropped. While it is a continuation byte the cut would fall
  // inside a character, so `end` steps back to that character's lead byte. With "aé" (61 C3 A9)
  // and a limit of 2, it moves from A9 to C3 and leaves "a".
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
}

}  // namespace

// Empty both for codes outside the two tables, such as 127, and for the gaps within them, such as
// 129. Callers test for empty to learn whether the encoding has a glyph there.
std::string_view winAnsiName(std::uint32_t code) {
  if (code >= 32 && code <= 126) return winAnsiAscii[code - 32];
  if (code >= 128 && code <= 255) return winAnsiHigh[code - 128];
  return {};
}

// Outside 128 to 159 the code is its own code point, as in Latin-1. It does not check that the
// code has a glyph; winAnsiName() tells that.
char32_t winAnsiChar(std::uint32_t code) {
  if (code >= 128 && code <= 159) return cp1252[code - 128];
  return code;
}

// Gives 0 rather than a typical width for codes outside the table, so a caller has to supply its
// own default for them.
double helveticaWidth(std::uint32_t code) {
  return code >= 32 && code <= 126 ? helvetica[code - 32] : 0;
}

// Tries the readings of a name from the most to the least specific: the table, the name without
// its suffix, a ligature of parts, "uni" with groups of four digits, and "u" with one number. None
// means the name has no known text, which differs from an empty text.
std::optional<std::string> glyphNameText(std::string_view name) {
  PdfBudget::check();
  const auto& table = glyphTable();
  if (const auto found = table.find(std::string(name)); found != table.end()) {
    return found->second;
  }
  // A suffix after the first dot only names a variant of the glyph, so "a.alt" reads as "a". A dot
  // at the very start is left alone: ".notdef" would be cut to nothing, and goes on to end without
  // text.
  if (const std::size_t dot = name.find('.'); dot != std::string_view::npos && dot > 0) {
    return glyphNameText(name.substr(0, dot));
  }
  // Parts joined by "_" are read one by one and put together, so "f_i" gives "fi".
  if (name.find('_') != std::string_view::npos) {
    std::string out;
    std::size_t from = 0;
    while (true) {
      const std::size_t end = name.find('_', from);
      const std::string_view part =
          name.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from);
      // A part holds no "_"; with a "." it was cut above, so this never recurses twice.
      const std::optional<std::string> text = glyphNameText(part);
      // One unknown part fails the whole name, so that half a ligature is not passed off as its
      // text.
      if (!text) return std::nullopt;
      out += *text;
      // Tested as the text grows, so a name with very many parts stops early. A text over the
      // limit is refused here, not shortened.
      if (out.size() > maxCodeText) return std::nullopt;
      if (end == std::string_view::npos) break;
      from = end + 1;
    }
    return out;
  }
  // Only whole groups of four digits qualify: "uni00410042" has eight and gives "AB". Names of
  // other lengths go on to the next form.
  if (name.size() > 3 && name.starts_with("uni") && (name.size() - 3) % 4 == 0) {
    std::vector<std::uint8_t> units;
    for (std::size_t i = 3; i < name.size(); ++i) {
      // The digits are checked before any is used, so the arithmetic below cannot meet a -1.
      if (upperHex(name[i]) < 0) return std::nullopt;
    }
    // Stops collecting once the units reach the text limit in bytes; what was read up to there is
    // still used.
    for (std::size_t i = 3; i < name.size() && units.size() < maxCodeText; i += 4) {
      units.push_back(static_cast<std::uint8_t>(upperHex(name[i]) * 16 + upperHex(name[i + 1])));
      units.push_back(
          static_cast<std::uint8_t>(upperHex(name[i + 2]) * 16 + upperHex(name[i + 3])));
    }
    if (units.size() == 1) units.insert(units.begin(), 0);
    return pdf_cmap::utf16(units);
  }
  // Four to six digits after the "u", as in "u1F600". Six digits reach 0xFFFFFF at most, so the
  // value cannot overflow before its range is checked.
  if (name.size() >= 5 && name.size() <= 7 && name[0] == 'u') {
    char32_t value = 0;
    for (std::size_t i = 1; i < name.size(); ++i) {
      const int digit = upperHex(name[i]);
      if (digit < 0) return std::nullopt;
      value = value * 16 + digit;
    }
    if (value <= 0x10FFFF) return utf8(value);
  }
  return std::nullopt;
}

}  // namespace pdf_fonts

// Codes without an entry fall back to plain ASCII in one-byte fonts only. In a two-byte font the
// code is often a glyph number, so reading it as a character would invent text; there the answer
// is empty.
std::string PdfFont::text(std::uint32_t code) const {
  if (const auto found = codeText.find(code); found != codeText.end()) return found->second;
  if (twoByte || code < 32 || code > 126) return {};
  return std::string(1, static_cast<char>(code));
}

// A fixed width beats the table, and the table beats the default. The number is in the font's own
// units and means a share of the font size only after multiplying by `scale`.
double PdfFont::width(std::uint32_t code) const {
  if (fixedWidth) return *fixedWidth;
  if (const auto found = widths.find(code); found != widths.end()) return found->second;
  return defaultWidth;
}

// Two-byte codes are big-endian, and an odd last byte is dropped: 01 41 20 gives the single code
// 0x0141. One-byte fonts give a code per byte.
std::vector<std::uint32_t> PdfFont::codes(std::span<const std::uint8_t> bytes) const {
  std::vector<std::uint32_t> out;
  if (twoByte) {
    out.reserve(bytes.size() / 2);
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
      out.push_back((std::uint32_t{bytes[i]} << 8) | bytes[i + 1]);
    }
  } else {
    out.assign(bytes.begin(), bytes.end());
  }
  return out;
}

namespace {

using pdf_fonts::maxCodeText;

// A dictionary entry that must be a name when present: its text, "" when absent.
std::string nameEntry(PdfFile& file, const PdfDict& dict, const char* key) {
  const PdfValue* value = dict.find(key);
  if (!value) return {};
  const PdfValue resolved = file.resolve(*value);
  // An entry that resolves to null counts as absent, as the PDF format has it; a value of another
  // type counts as damage and stops the font.
  if (resolved.isNull()) return {};
  const PdfName* name = resolved.name();
  if (!name) throw PdfProblem("damaged", "font");
  return name->name;
}

// Accepts a null dictionary, so that callers can pass on a missing descriptor or descendant and
// simply get nothing back.
std::shared_ptr<const PdfDict> dictEntry(PdfFile& file, const PdfDict* dict, const char* key) {
  if (!dict) return nullptr;
  const PdfValue* value = dict->find(key);
  return value ? file.dict(*value) : nullptr;
}

// Gives none for a missing dictionary or entry, which lets callers put their default beside the
// call.
std::optional<double> numberEntry(PdfFile& file, const PdfDict* dict, const char* key) {
  if (!dict) return std::nullopt;
  const PdfValue* value = dict->find(key);
  return value ? file.number(*value) : std::nullopt;
}

// The fraction is cut off. The fallback serves both for an absent number and for one that
// pdf_file::truncated() gives no integer for.
long long integerEntry(PdfFile& file, const PdfDict* dict, const char* key, long long fallback) {
  const std::optional<double> number = numberEntry(file, dict, key);
  return number ? pdf_file::truncated(*number).value_or(fallback) : fallback;
}

// The entry resolved when it is a stream.
const PdfStream* streamEntry(PdfFile& file, const PdfDict* dict, const char* key,
                             PdfValue& holder) {
  if (!dict) return nullptr;
  const PdfValue* value = dict->find(key);
  if (!value) return nullptr;
  // The pointer returned refers to what `holder` keeps alive. Using the same holder for another
  // entry ends the life of the earlier pointer, so a caller that needs two streams at once must
  // have two holders.
  holder = file.resolve(*value);
  return holder.stream();
}

// The way text gets into a font while it is built. A later call for the same code replaces the
// earlier text, so callers go from the weakest source to the strongest.
void setText(PdfFile& file, PdfFont& font, std::uint32_t code, std::string text) {
  if (code > pdf_cmap::maxCode) return;
  // Cut before counting, so only the bytes that are really kept weigh on the file's total.
  pdf_fonts::cut(text, maxCodeText);
  // Short texts live inside the string itself; only longer ones take memory of their own.
  if (text.size() > 15) file.countFontText(text.size());
  font.codeText[code] = std::move(text);
}

// Codes the map names are overwritten; the others keep the text they had.
void mergeCMap(PdfFile& file, PdfFont& font, const PdfCMap& map) {
  for (const auto& [code, text] : map.codes) setText(file, font, code, text);
}

// Takes a signed 64-bit code because callers add offsets to numbers from the document, which may
// be negative or far too large. Such codes are dropped here, before the narrowing cast could turn
// them into valid ones.
void setWidth(PdfFont& font, long long code, double width) {
  if (code < 0 || code > static_cast<long long>(pdf_cmap::maxCode)) return;
  font.widths[static_cast<std::uint32_t>(code)] = width;
}

// Reads the "W" array, which mixes two forms: a first code with a list of widths, and a first and
// last code with one width. [3 [500 600] 10 12 250] gives 500 to code 3, 600 to code 4 and 250 to
// codes 10, 11 and 12. The position moves by two for the list form and by three for the range
// form.
void compositeWidths(PdfFile& file, PdfFont& font, const PdfDict* descendant) {
  const PdfValue* wValue = descendant ? descendant->find("W") : nullptr;
  const std::shared_ptr<const PdfArray> w = wValue ? file.array(*wValue) : nullptr;
  if (!w) return;
  // Gives none past the end, so an array broken off in the middle of a group ends the reading
  // without a bounds error.
  auto numberAt = [&](std::size_t i) -> std::optional<double> {
    return i < w->size() ? file.number((*w)[i]) : std::nullopt;
  };
  // Counts settings, not distinct codes: ranges may cover the same codes again and again, which
  // costs time while the table stays small.
  std::size_t entries = 0;
  auto set = [&](long long code, double width) {
    if (++entries > pdf_fonts::maxWidthEntries) throw PdfProblem("tooLarge", "fonts");
    setWidth(font, code, width);
  };
  std::size_t pos = 0;
  while (pos < w->size() && pos < pdf_fonts::maxWidthPositions) {
    PdfBudget::check();
    const std::optional<double> firstNumber = numberAt(pos);
    const std::optional<long long> first =
        firstNumber ? pdf_file::truncated(*firstNumber) : std::nullopt;
    // After something that is not a number the groups can no longer be told apart, so reading
    // stops; widths set before it stay.
    if (!first) return;
    // Past the end this is a null value, which is no list; the range form below then finds no last
    // code and returns.
    const PdfValue next = pos + 1 < w->size() ? file.resolve((*w)[pos + 1]) : PdfValue();
    if (const PdfArray* list = next.array()) {
      for (std::size_t i = 0; i < list->size() && i < pdf_fonts::maxRangeCodes; ++i) {
        PdfBudget::check();
        // Codes only rise along the list, so the rest of it would be out of range as well.
        if (*first + static_cast<long long>(i) > static_cast<long long>(pdf_cmap::maxCode)) break;
        set(*first + static_cast<long long>(i),
            file.number((*list)[i]).value_or(font.defaultWidth));
      }
      pos += 2;
      continue;
    }
    const std::optional<double> lastNumber = numberAt(pos + 1);
    const std::optional<double> width = numberAt(pos + 2);
    const std::optional<long long> last =
        lastNumber ? pdf_file::truncated(*lastNumber) : std::nullopt;
    if (!last || !width) return;
    long long count = 0;
    // Starts at 0 when the first code is negative, so the part below zero costs neither time nor
    // entries: -2 to 1 sets codes 0 and 1. A last code below the first sets nothing.
    for (long long code = std::max(*first, 0LL);
         code <= *last && code <= static_cast<long long>(pdf_cmap::maxCode) &&
         count < static_cast<long long>(pdf_fonts::maxRangeCodes);
         ++code, ++count) {
      PdfBudget::check();
      set(code, *width);
    }
    pos += 3;
  }
}

// The decoded bytes are held until parse() has returned, and the map owns its strings, so nothing
// in it points back into the stream.
PdfCMap cmapOf(PdfFile& file, const PdfStream& stream) {
  return pdf_cmap::parse(*file.streamData(stream));
}

// Fills the font from a Type0 dictionary and its first descendant. `descriptor` goes both ways: it
// arrives as the outer font's and leaves as the descendant's when there is one, and build() then
// takes the style from it.
void compositeFont(PdfFile& file, PdfFont& font, const PdfDict& dict,
                   std::shared_ptr<const PdfDict>& descriptor) {
  std::shared_ptr<const PdfDict> descendant;
  if (const PdfValue* list = dict.find("DescendantFonts")) {
    if (const std::shared_ptr<const PdfArray> fonts = file.array(*list); fonts && !fonts->empty()) {
      descendant = file.dict(fonts->front());
    }
  }
  if (std::shared_ptr<const PdfDict> own = dictEntry(file, descendant.get(), "FontDescriptor")) {
    descriptor = std::move(own);
  }
  // Set before the widths are read, since compositeWidths() gives this default to list elements
  // that are not numbers.
  font.defaultWidth = numberEntry(file, descendant.get(), "DW").value_or(1000);
  compositeWidths(file, font, descendant.get());

  PdfValue holder;
  // Two bytes unless an embedded encoding shows a one-byte code space. An encoding given by name
  // is not a stream, so it leaves this as it is. Only the width is taken from the embedded
  // encoding; its mappings are not used.
  font.twoByte = true;
  if (const PdfStream* encoding = streamEntry(file, &dict, "Encoding", holder)) {
    if (cmapOf(file, *encoding).oneByte) font.twoByte = false;
  }
  if (const PdfStream* toUnicode = streamEntry(file, &dict, "ToUnicode", holder)) {
    mergeCMap(file, font, cmapOf(file, *toUnicode));
  }
  // The font program is consulted only when the ToUnicode map gave no text at all; a partial map
  // is not filled up from it.
  if (font.codeText.empty()) {
    if (const PdfStream* program = streamEntry(file, descriptor.get(), "FontFile2", holder)) {
      const std::shared_ptr<const std::vector<std::uint8_t>> data = file.streamData(*program);
      std::map<std::uint32_t, std::string> glyphs = truetype_cmap::glyphText(*data);
      // Without a "cmap" table the program says nothing about characters, so the usual TrueType
      // glyph order is assumed: glyph number plus 29 is the ASCII code. Glyph 3 is the space (32),
      // 36 is "A" (65) and 97 is "~" (126). A table that is present but gives no text does not
      // lead to this guess.
      if (glyphs.empty() && !truetype_cmap::tables(*data).contains("cmap")) {
        for (std::uint32_t g = 3; g <= 97; ++g)
          glyphs[g] = std::string(1, static_cast<char>(g + 29));
      }
      // A second holder, so that loading the map leaves the font program's holder alone.
      PdfValue mapHolder;
      if (const PdfStream* map = streamEntry(file, descendant.get(), "CIDToGIDMap", mapHolder)) {
        const std::shared_ptr<const std::vector<std::uint8_t>> gids = file.streamData(*map);
        // The stream holds one big-endian glyph number of two bytes for each code, at twice the
        // code's value. In 00 00 00 24, code 1 has glyph 0x24, which is 36. An odd last byte is
        // not read.
        for (std::size_t h = 0; 2 * h + 1 < gids->size() && h <= pdf_cmap::maxCode; ++h) {
          PdfBudget::check();
          const std::uint32_t glyph = ((*gids)[2 * h] << 8) | (*gids)[2 * h + 1];
          if (const auto text = glyphs.find(glyph); text != glyphs.end()) {
            setText(file, font, static_cast<std::uint32_t>(h), text->second);
          }
        }
      } else {
        // Without a map stream the code is itself the glyph number.
        for (const auto& [glyph, text] : glyphs) setText(file, font, glyph, text);
      }
    }
  }
  // Widths of composite fonts are in thousandths of the font size.
  font.scale = 0.001;
}

void simpleFont(PdfFile& file, PdfFont& font, const PdfDict& dict, const PdfDict* descriptor,
                const std::string& subtype, const std::string& lowerName) {
  std::string base;
  bool encodingDict = false;
  std::shared_ptr<const PdfDict> encoding;
  if (const PdfValue* value = dict.find("Encoding")) {
    const PdfValue resolved = file.resolve(*value);
    if (const PdfName* name = resolved.name()) {
      base = name->name;
    } else if ((encoding = file.dict(resolved)) && resolved.dict()) {
      // Set only when `encoding` holds a dictionary, so the "Differences" step can use that
      // pointer without a test of its own.
      encodingDict = true;
      base = nameEntry(file, *encoding, "BaseEncoding");
    }
  }
  // Bit value 4 of the descriptor's flags marks a symbolic font, whose codes need not follow a
  // Latin encoding.
  const bool symbolic = (integerEntry(file, descriptor, "Flags", 0) & 4) != 0;
  // Codes below 32 get no text here. A symbolic font without a named base takes only the ASCII
  // part from WinAnsi, as its upper codes are likely to be glyphs of its own; with a base name the
  // upper half is filled too.
  for (std::uint32_t code = 32; code < 256; ++code) {
    if (base == "MacRomanEncoding" && code >= 128) {
      setText(file, font, code,
              pdf_fonts::utf8(truetype_cmap::macRoman(static_cast<std::uint8_t>(code))));
    } else if (base == "StandardEncoding" && (code == 39 || code == 96)) {
      // StandardEncoding has the curly quotes at the places where ASCII has the straight quote and
      // the grave accent.
      setText(file, font, code, code == 39 ? "\u2019" : "\u2018");
    } else if (!pdf_fonts::winAnsiName(code).empty() &&
               (!base.empty() || !symbolic || code < 127)) {
      setText(file, font, code, pdf_fonts::utf8(pdf_fonts::winAnsiChar(code)));
    }
  }
  if (encodingDict) {
    if (const PdfValue* differences = encoding->find("Differences")) {
      if (const std::shared_ptr<const PdfArray> list = file.array(*differences)) {
        // A number sets the current code, and each name after it takes that code and moves on by
        // one: [65 /B /C] makes code 65 read "B" and code 66 read "C".
        long long code = 0;
        for (const PdfValue& item : *list) {
          PdfBudget::check();
          const PdfValue entry = file.resolve(item);
          if (entry.integer() || entry.real()) {
            // A number that cannot be used becomes -1, which makes the names after it count for
            // nothing until the next number sets a valid code.
            code = pdf_file::truncated(file.number(entry).value_or(-1)).value_or(-1);
          } else if (const PdfName* name = entry.name(); name && code >= 0 && code <= 255) {
            if (std::optional<std::string> text = pdf_fonts::glyphNameText(name->name)) {
              setText(file, font, static_cast<std::uint32_t>(code), std::move(*text));
            } else {
              // Takes away the base encoding's text for this code. PdfFont::text() then answers by
              // its ASCII rule, which gives nothing outside 32 to 126.
              font.codeText.erase(static_cast<std::uint32_t>(code));
            }
            // Moves on whether or not the name had a text; otherwise one unknown glyph would shift
            // the names after it.
            ++code;
          }
        }
      }
    }
  }
  PdfValue holder;
  const PdfStream* toUnicode = streamEntry(file, &dict, "ToUnicode", holder);
  // The program's table is used only where nothing better speaks for the codes: a symbolic font
  // with neither a base encoding nor a ToUnicode map. It needs a holder of its own because
  // `toUnicode` still depends on the first one.
  if (symbolic && base.empty() && !toUnicode) {
    PdfValue programHolder;
    if (const PdfStream* program = streamEntry(file, descriptor, "FontFile2", programHolder)) {
      for (const auto& [code, text] : truetype_cmap::codeText(*file.streamData(*program))) {
        setText(file, font, code, text);
      }
    }
  }
  // Last of the text steps, so the map wins for the codes it names while the others keep what the
  // encoding gave.
  if (toUnicode) mergeCMap(file, font, cmapOf(file, *toUnicode));

  // The code that the first element of "Widths" belongs to: with 32 and [250 333], the space gets
  // 250 and "!" gets 333.
  const long long first = integerEntry(file, &dict, "FirstChar", 0);
  const double missing = numberEntry(file, descriptor, "MissingWidth").value_or(0);
  const PdfValue* widthsValue = dict.find("Widths");
  const std::shared_ptr<const PdfArray> widths = widthsValue ? file.array(*widthsValue) : nullptr;
  if (widths) {
    // A one-byte font has 256 codes at most, so longer arrays are not read further.
    for (std::size_t j = 0; j < widths->size() && j < 256; ++j) {
      setWidth(font, first + static_cast<long long>(j),
               file.number((*widths)[j]).value_or(missing));
    }
    // Codes outside the array get the descriptor's missing width, or 0 when it has none.
    font.defaultWidth = missing;
  } else if (lowerName.find("courier") != std::string::npos) {
    // The name alone decides here, as the font brought no widths. Courier's glyphs are all 600
    // wide, and the fixed width takes precedence in PdfFont::width(), so no table is needed.
    font.fixedWidth = 600;
    font.defaultWidth = missing;
  } else {
    // Any other font without widths is measured as if it were Helvetica, which keeps the text
    // positions roughly right. Codes outside ASCII get 556, the width of its digits.
    for (std::uint32_t code = 32; code <= 126; ++code) {
      font.widths[code] = pdf_fonts::helveticaWidth(code);
    }
    font.defaultWidth = 556;
  }
  font.twoByte = false;
  font.scale = 0.001;
  // Type3 glyphs are drawn in units the font chooses, so the first number of its matrix replaces
  // the usual thousandth: with 0.01, a width of 60 is 0.6 of the font size. Without a usable
  // matrix the thousandth stays.
  if (subtype == "Type3") {
    if (const PdfValue* matrixValue = dict.find("FontMatrix")) {
      if (const std::shared_ptr<const PdfArray> matrix = file.array(*matrixValue);
          matrix && !matrix->empty()) {
        if (const std::optional<double> a = file.number(matrix->front())) font.scale = *a;
      }
    }
  }
}

// The cast to unsigned char is needed because std::tolower is undefined for negative values, which
// bytes above 127 are where char is signed.
std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

// Puts the font together in a fixed order: the name first, because the choice of widths depends on
// it, then text and widths, and the style last. Throws PdfProblem when the subtype or the base
// name is present but not a name.
PdfFont PdfFont::build(PdfFile& file, const PdfDict& dict) {
  PdfFont font;
  const std::string subtype = nameEntry(file, dict, "Subtype");
  font.name = nameEntry(file, dict, "BaseFont");
  // Embedded subsets carry a tag of six capitals and a plus sign: "ABCDEF+Arial" becomes "Arial".
  // The length test comes first, as it makes the seventh character and the range of six valid to
  // read.
  if (font.name.size() >= 7 && font.name[6] == '+' &&
      std::all_of(font.name.begin(), font.name.begin() + 6,
                  [](char c) { return c >= 'A' && c <= 'Z'; })) {
    font.name.erase(0, 7);
  }
  const std::string lowerName = lower(font.name);
  // May be null; the entry helpers accept that, and simpleFont() only hands it on to them.
  std::shared_ptr<const PdfDict> descriptor = dictEntry(file, &dict, "FontDescriptor");
  if (subtype == "Type0") {
    compositeFont(file, font, dict, descriptor);
  } else {
    simpleFont(file, font, dict, descriptor.get(), subtype, lowerName);
  }
  // Read only now because compositeFont() may have put the descendant's descriptor in place of the
  // outer one.
  const long long flags = integerEntry(file, descriptor.get(), "Flags", 0);
  const double weight = numberEntry(file, descriptor.get(), "FontWeight").value_or(400);
  // One sign is enough: a word in the name, a weight of 600 or more, or the descriptor's
  // force-bold bit. A missing weight counts as 400, so it does not make a font bold.
  font.bold =
      lowerName.find("bold") != std::string::npos || lowerName.find("black") != std::string::npos ||
      lowerName.find("heavy") != std::string::npos || weight >= 600 || (flags & 0x40000) != 0;
  // Slanted faces are recognised by name or by the descriptor's italic bit.
  font.italic = lowerName.find("italic") != std::string::npos ||
                lowerName.find("oblique") != std::string::npos || (flags & 0x40) != 0;
  return font;
}

// Returns the shared font for a font entry, building it on first use. Text-showing code can ask
// again and again for the same font, and the parsing of its maps and widths is done once per
// cached object.
std::shared_ptr<const PdfFont> PdfFont::of(PdfFile& file, const PdfValue& value) {
  const PdfValue resolved = file.resolve(value);
  // A number or a boolean cannot stand for a font and is reported as damage. Other values without
  // a dictionary are let through and get a plain default font below.
  if (resolved.integer() || resolved.real() || std::holds_alternative<bool>(resolved.v)) {
    throw PdfProblem("damaged", "font");
  }
  // The address of the resolved dictionary or stream serves as the cache key, so two references to
  // one object can share a font. Other values have no such identity and are built anew.
  const void* identity = nullptr;
  if (const PdfStream* stream = resolved.stream()) {
    identity = stream;
  } else if (const PdfDict* dict = resolved.dict()) {
    identity = dict;
  }
  if (identity) {
    if (std::shared_ptr<const PdfFont> cached = file.cachedFont(identity)) return cached;
  }
  std::shared_ptr<const PdfDict> dict = file.dict(resolved);
  // Without a dictionary the font is built from an empty one, which gives one-byte codes, WinAnsi
  // text and the Helvetica widths.
  auto font = std::make_shared<const PdfFont>(build(file, dict ? *dict : PdfDict()));
  // An address names an object only while that object lives, so the resolved value is handed over
  // along with it. A build that throws does not get here and leaves nothing in the cache.
  if (identity) file.cacheFont(identity, resolved, font);
  return font;
}

}  // namespace quillet
