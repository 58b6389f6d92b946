#pragma once

// The printed puzzle. The layout is computed here, element by element, into a list of
// simple drawing operations per page (title, date, byline, the constructor's note, the
// grid and the clues in columns); the PDF writer then only paints those operations on a
// cairo PDF surface with the two embedded print fonts.
//
// Coordinates are PDF points (1/72 inch) with the origin at the page's top left corner
// and y growing downwards, as on a cairo surface, so the operations paint unflipped.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/async.hpp"

typedef struct _cairo cairo_t;

namespace quillet {

class AppLocalizations;
class PuzFile;
struct WordBreaks;

// A paper size and the printable margins the print service needs. The layout uses only
// the size (turned to portrait); it keeps its own fixed margins.
struct PageFormat {
  double width = 612;
  double height = 792;
  double marginLeft = 72;
  double marginTop = 72;
  double marginRight = 72;
  double marginBottom = 72;

  static PageFormat letter();
  static PageFormat a4();

  bool operator==(const PageFormat&) const = default;
};

enum class PrintFont : std::uint8_t { regular, bold };

// The width in points of a text in one of the print fonts at a size.
using Measure = std::function<double(PrintFont font, std::string_view text, double size)>;

namespace print_color {
inline constexpr std::uint32_t black = 0x000000;
inline constexpr std::uint32_t secondary = 0x616161;  // secondary header texts
inline constexpr std::uint32_t copyright = 0x757575;
}  // namespace print_color

// The drawing operations.
struct DrawText {
  PrintFont font = PrintFont::regular;
  double size = 0;
  std::string text{};
  double x = 0;
  double baseline = 0;
  std::uint32_t color = print_color::black;
  bool operator==(const DrawText&) const = default;
};
struct DrawRect {  // black: filled, or outlined with `lineWidth`
  double x = 0, y = 0, width = 0, height = 0, lineWidth = 0;
  bool filled = false;
  bool operator==(const DrawRect&) const = default;
};
struct DrawFill {  // a filled rectangle of a colour
  double x = 0, y = 0, width = 0, height = 0;
  std::uint32_t color = 0;
  bool operator==(const DrawFill&) const = default;
};
struct DrawLine {  // black, with projecting square caps
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0, lineWidth = 0;
  bool operator==(const DrawLine&) const = default;
};
struct DrawCircle {  // a black outline of width 0.4
  double cx = 0, cy = 0, radius = 0;
  bool operator==(const DrawCircle&) const = default;
};

using Draw = std::variant<DrawText, DrawRect, DrawFill, DrawLine, DrawCircle>;
using PrintPage = std::vector<Draw>;

// A laid-out document.
struct PrintLayout {
  double width = 0;  // the page size, portrait
  double height = 0;
  std::vector<PrintPage> pages{};
  double clueSize = 0;     // the size the clues are set in
  bool continued = false;  // the clues run onto pages of their own
  bool noteCut = false;    // the note was cut and has a page of its own at the end
};

// Lays out `puz` on pages of `format` (turned to portrait). `header` is printed at the
// right of the title; `breaks` are the word breaks to draw (none: no marks); texts come
// from `messages`. Never fails on puzzle content, and always ends.
PrintLayout layoutPuzzle(const PuzFile& puz, const std::optional<std::string>& header,
                         const PageFormat& format, const WordBreaks* breaks, const Measure& measure,
                         const AppLocalizations& messages);

// One line of the constructor's note.
struct NoteLine {
  std::string text{};
  double gap = 0;                      // extra space above the line
  std::optional<std::string> label{};  // "Note:" on the very first line
  double indent = 0;                   // the label's width, on the first line
  bool operator==(const NoteLine&) const = default;
};

namespace render {

// The lines of `text` that fit `maxWidth` as `measure` (a text's width) sees them; never
// empty: a text without words gives one empty line.
std::vector<std::string> wrapText(const std::function<double(std::string_view)>& measure,
                                  std::string_view text, double maxWidth);

// Whether `text` wraps to `maxWidth` without cutting a word anywhere but after one of its
// own hyphens or slashes: a cut that adds a hyphen could not be told from a real one.
bool wordsFit(const std::function<double(std::string_view)>& measure, std::string_view text,
              double maxWidth);

// The note lines of `notes` at `size` for `width`; `label` ("Note:" and a space, or empty)
// goes before the first line when `labeled`. An empty note gives no lines.
std::vector<NoteLine> _noteLines(std::string_view notes, double size, double width, bool labeled,
                                 const Measure& measure, const AppLocalizations& messages);

// The page that holds the whole note of a puzzle whose note was cut, for pages of
// `width` × `height`.
PrintPage _notePage(const PuzFile& puz, double width, double height, const Measure& measure,
                    const AppLocalizations& messages);

}  // namespace render

// The two print fonts, Roboto Condensed Regular and Bold: their metrics and their faces
// for cairo. Not thread-safe: used on the main loop only.
class PrintFonts {
 public:
  // Reads the two TrueType files; throws std::runtime_error when one cannot be used.
  PrintFonts(const std::filesystem::path& regular, const std::filesystem::path& bold);
  ~PrintFonts();
  PrintFonts(const PrintFonts&) = delete;
  PrintFonts& operator=(const PrintFonts&) = delete;

  // The fonts of the program's assets (or of the system's font package when the assets
  // hold none), read on first use and kept for the life of the process. Throws when they
  // cannot be read; the next call tries again.
  static const PrintFonts& shared();
  // Where the font of that file name is read from.
  static std::filesystem::path fileOf(std::string_view fileName);

  // The advance width of `text` at unit size times `size`.
  double width(PrintFont font, std::string_view text, double size) const;
  Measure measure() const;

  // Draws `text` with its left end at (x, baseline).
  void show(cairo_t* cr, PrintFont font, double size, std::string_view text, double x,
            double baseline) const;

 private:
  struct Face;
  const Face& face(PrintFont font) const;
  std::unique_ptr<Face> regular_;
  std::unique_ptr<Face> bold_;
};

// Paints one page's operations in order.
void paintPrintPage(cairo_t* cr, const PrintPage& page, const PrintFonts& fonts);

// The PDF bytes of a laid-out document, with the title and author as metadata and the
// fonts embedded. Throws std::runtime_error when cairo cannot write it.
std::vector<std::uint8_t> writePrintPdf(const PrintLayout& layout, const PrintFonts& fonts,
                                        const std::string& title, const std::string& author);

class PuzRenderer {
 public:
  // The PDF of `puz` on `format`, with `header` at the right of the title and the word
  // breaks of the clues' enumerations when `wordBreaks` is on. Font and writing failures
  // reach the caller.
  static Task<std::vector<std::uint8_t>> render(PuzFile puz, std::optional<std::string> header,
                                                PageFormat format, bool wordBreaks);
};

}  // namespace quillet
