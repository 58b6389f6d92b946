// The print fonts and the PDF writer: the layout's drawing operations painted on cairo,
// the text with the two TrueType fonts read through FreeType and embedded by cairo.

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <array>
#include <stdexcept>
#include <unordered_map>

#include "game/model/game.hpp"
#include "l10n/l10n.hpp"
#include "platform/assets.hpp"
#include "platform/text.hpp"
#include "print/render.hpp"

namespace quillet {

namespace {

// Where the system's font package keeps the print fonts.
constexpr std::string_view kSystemFonts = "/usr/share/fonts/truetype/roboto/unhinted/";

// The advance is stored as a fraction of the em, so one entry serves each print size: 0.5 here is
// 6 points at size 12.
struct Glyph {
  unsigned index = 0;
  double advance = 0;  // at unit size
};

// Frees the FreeType face and library once cairo lets go of its face.
struct FtOwner {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  // The face goes before the library because FT_Done_FreeType destroys the faces still open in it.
  // The null checks let this also run after a constructor that failed halfway.
  ~FtOwner() {
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
};

// Only the address matters: cairo identifies user data by the key's pointer, not its contents.
const cairo_user_data_key_t kOwnerKey{};

// Splits 0xRRGGBB into the 0 to 1 channels cairo takes: 0x616161 gives 97 / 255, about 0.38, for
// each of the three.
void setColor(cairo_t* cr, std::uint32_t color) {
  cairo_set_source_rgb(cr, ((color >> 16) & 0xFF) / 255.0, ((color >> 8) & 0xFF) / 255.0,
                       (color & 0xFF) / 255.0);
}

}  // namespace

struct PrintFonts::Face {
  FT_Face ft = nullptr;
  cairo_font_face_t* cairo = nullptr;
  double unitsPerEm = 1000;
  std::array<Glyph, 256> latin{};
  // A cache filled from const methods, which is why it is mutable and why a Face must not be
  // shared between threads.
  mutable std::unordered_map<char32_t, Glyph> others;

  explicit Face(const std::filesystem::path& path) {
    // Until the release at the end of the constructor this pointer owns the FreeType objects, so
    // each throw below frees whatever was opened so far.
    auto owner = std::make_unique<FtOwner>();
    if (FT_Init_FreeType(&owner->library) != 0) {
      throw std::runtime_error("FreeType could not start");
    }
    if (FT_New_Face(owner->library, path.c_str(), 0, &owner->face) != 0) {
      throw std::runtime_error("Could not read the font " + path.string());
    }
    ft = owner->face;
    if (!FT_IS_SFNT(ft) || !FT_IS_SCALABLE(ft) || ft->units_per_EM == 0) {
      throw std::runtime_error("Not a TrueType font: " + path.string());
    }
    // Must be set before the table is filled, since lookUp divides by it; the check above has
    // ruled out zero.
    unitsPerEm = ft->units_per_EM;
    for (char32_t c = 0; c < latin.size(); ++c) latin[c] = lookUp(c);
    cairo = cairo_ft_font_face_create_for_ft_face(ft, FT_LOAD_NO_HINTING);
    // Cairo does not take ownership of an FT_Face and may hold its own references to the font
    // face. Tying the owner to the cairo face keeps the FreeType face alive until the last
    // reference is dropped, even if that is after ~Face.
    if (cairo_font_face_set_user_data(cairo, &kOwnerKey, owner.get(), [](void* p) {
          delete static_cast<FtOwner*>(p);
        }) != CAIRO_STATUS_SUCCESS) {
      // On failure cairo has not taken the owner, so the cairo face is dropped first and the
      // unwinding then frees the FreeType face under it.
      cairo_font_face_destroy(cairo);
      throw std::runtime_error("Could not use the font " + path.string());
    }
    owner.release();
  }
  ~Face() { cairo_font_face_destroy(cairo); }

  // A character the font lacks gets index 0, the font's missing-glyph shape, and that glyph's
  // advance. If the advance cannot be read it stays 0. FT_LOAD_NO_SCALE returns font units, so
  // 1024 in a 2048-unit em becomes 0.5.
  Glyph lookUp(char32_t c) const {
    Glyph g{FT_Get_Char_Index(ft, c), 0};
    FT_Fixed advance = 0;
    if (FT_Get_Advance(ft, g.index, FT_LOAD_NO_SCALE, &advance) == 0) {
      g.advance = static_cast<double>(advance) / unitsPerEm;
    }
    return g;
  }

  // The reference stays valid while later lookups add entries, because an unordered_map does not
  // move its elements when it rehashes.
  const Glyph& glyph(char32_t c) const {
    if (c < latin.size()) return latin[c];
    auto it = others.find(c);
    if (it == others.end()) it = others.emplace(c, lookUp(c)).first;
    return it->second;
  }
};

PrintFonts::PrintFonts(const std::filesystem::path& regular, const std::filesystem::path& bold)
    : regular_(std::make_unique<Face>(regular)), bold_(std::make_unique<Face>(bold)) {}

// Defined here because unique_ptr needs the complete Face to delete it, and the header only
// declares that type.
PrintFonts::~PrintFonts() = default;

std::filesystem::path PrintFonts::fileOf(std::string_view fileName) {
  std::filesystem::path own = assets::path("fonts/" + std::string(fileName));
  std::error_code error;
  // With the error code, a failed check counts as "not there" instead of throwing. The system path
  // below is returned unchecked; if that file is missing, the Face constructor throws.
  if (std::filesystem::is_regular_file(own, error)) return own;
  return std::filesystem::path(std::string(kSystemFonts) + std::string(fileName));
}

const PrintFonts& PrintFonts::shared() {
  static std::unique_ptr<PrintFonts> fonts;
  if (!fonts) {
    // The pointer is assigned only once both faces are built, so a throw leaves it null and the
    // next call starts afresh.
    fonts = std::make_unique<PrintFonts>(fileOf("RobotoCondensed-Regular.ttf"),
                                         fileOf("RobotoCondensed-Bold.ttf"));
  }
  return *fonts;
}

const PrintFonts::Face& PrintFonts::face(PrintFont font) const {
  return font == PrintFont::bold ? *bold_ : *regular_;
}

// Sums the same unkerned advances that show() moves its pen by, so measured and painted widths
// agree. ASCII bytes index the table directly; other characters are decoded first.
double PrintFonts::width(PrintFont font, std::string_view text, double size) const {
  const Face& f = face(font);
  double units = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (byte < 0x80) {
      units += f.latin[byte].advance;
      ++pos;
    } else {
      units += f.glyph(text::nextCodePoint(text, pos)).advance;
    }
  }
  return units * size;
}

Measure PrintFonts::measure() const {
  // The returned function holds a bare pointer to this object and must not outlive it.
  return [this](PrintFont font, std::string_view text, double size) {
    return width(font, text, size);
  };
}

void PrintFonts::show(cairo_t* cr, PrintFont font, double size, std::string_view text, double x,
                      double baseline) const {
  const Face& f = face(font);
  std::vector<cairo_glyph_t> glyphs;
  std::vector<cairo_text_cluster_t> clusters;
  double pen = x;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    const Glyph& g = f.glyph(text::nextCodePoint(text, pos));
    glyphs.push_back(cairo_glyph_t{g.index, pen, baseline});
    // One cluster per code point ties its bytes to its single glyph: "é" in UTF-8 gives 2 bytes
    // and 1 glyph. Cairo requires the clusters to cover the whole text and all the glyphs.
    clusters.push_back(cairo_text_cluster_t{static_cast<int>(pos - start), 1});
    pen += g.advance * size;
  }
  if (glyphs.empty()) return;
  cairo_set_font_face(cr, f.cairo);
  cairo_set_font_size(cr, size);
  cairo_font_options_t* options = cairo_font_options_create();
  // Hinting stays off so that cairo does not round metrics or reshape glyphs, in keeping with the
  // unhinted advances used for the layout.
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
  if (text::isValidUtf8(text)) {
    // With the text beside the glyphs, the PDF's text can be copied and searched.
    cairo_show_text_glyphs(cr, text.data(), static_cast<int>(text.size()), glyphs.data(),
                           static_cast<int>(glyphs.size()), clusters.data(),
                           static_cast<int>(clusters.size()), cairo_text_cluster_flags_t(0));
  } else {
    // Cairo rejects invalid UTF-8 with an error that sticks to the context and would fail the
    // whole PDF, so such text is drawn as glyphs alone.
    cairo_show_glyphs(cr, glyphs.data(), static_cast<int>(glyphs.size()));
  }
}

void paintPrintPage(cairo_t* cr, const PrintPage& page, const PrintFonts& fonts) {
  struct Painter {
    cairo_t* cr;
    const PrintFonts& fonts;
    void operator()(const DrawText& t) const {
      setColor(cr, t.color);
      fonts.show(cr, t.font, t.size, t.text, t.x, t.baseline);
    }
    void operator()(const DrawRect& r) const {
      setColor(cr, print_color::black);
      cairo_rectangle(cr, r.x, r.y, r.width, r.height);
      if (r.filled) {
        cairo_fill(cr);
      } else {
        cairo_set_line_width(cr, r.lineWidth);
        cairo_stroke(cr);
      }
    }
    void operator()(const DrawFill& f) const {
      setColor(cr, f.color);
      cairo_rectangle(cr, f.x, f.y, f.width, f.height);
      cairo_fill(cr);
    }
    void operator()(const DrawLine& l) const {
      setColor(cr, print_color::black);
      cairo_set_line_width(cr, l.lineWidth);
      cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
      cairo_move_to(cr, l.x1, l.y1);
      cairo_line_to(cr, l.x2, l.y2);
      cairo_stroke(cr);
      // The cap is context state that outlasts the stroke, so it is put back for the operations
      // that follow.
      cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    }
    void operator()(const DrawCircle& c) const {
      // Four quarter arcs as Bézier curves.
      const double k = 0.551784 * c.radius;
      const double x = c.cx, y = c.cy, r = c.radius;
      setColor(cr, print_color::black);
      cairo_set_line_width(cr, 0.4);
      cairo_move_to(cr, x + r, y);
      // The path starts at the rightmost point and goes by way of the bottom, as y grows
      // downwards. For radius 10 around (0, 0) this curve runs from (10, 0) to (0, 10) with
      // handles at (10, 5.52) and (5.52, 10).
      cairo_curve_to(cr, x + r, y + k, x + k, y + r, x, y + r);
      cairo_curve_to(cr, x - k, y + r, x - r, y + k, x - r, y);
      cairo_curve_to(cr, x - r, y - k, x - k, y - r, x, y - r);
      cairo_curve_to(cr, x + k, y - r, x + r, y - k, x + r, y);
      cairo_close_path(cr);
      cairo_stroke(cr);
    }
  };
  const Painter painter{cr, fonts};
  for (const Draw& d : page) std::visit(painter, d);
}

std::vector<std::uint8_t> writePrintPdf(const PrintLayout& layout, const PrintFonts& fonts,
                                        const std::string& title, const std::string& author) {
  std::vector<std::uint8_t> bytes;
  const cairo_write_func_t write = [](void* closure, const unsigned char* data,
                                      unsigned int length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(closure);
    out->insert(out->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
  };
  cairo_surface_t* surface =
      cairo_pdf_surface_create_for_stream(write, &bytes, layout.width, layout.height);
  if (!title.empty())
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, title.c_str());
  if (!author.empty()) {
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_AUTHOR, author.c_str());
  }
  cairo_t* cr = cairo_create(surface);
  for (const PrintPage& page : layout.pages) {
    cairo_pdf_surface_set_size(surface, layout.width, layout.height);
    paintPrintPage(cr, page, fonts);
    cairo_show_page(cr);
  }
  // Read before the context is destroyed, as drawing errors are kept there.
  const cairo_status_t drawn = cairo_status(cr);
  cairo_destroy(cr);
  // Finishing writes the rest of the document through the callback, so `bytes` is complete, and
  // the surface status final, only after this.
  cairo_surface_finish(surface);
  const cairo_status_t finished = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  // Checked after both objects are released, so a throw leaks neither; a drawing error is reported
  // ahead of a finishing one.
  for (const cairo_status_t status : {drawn, finished}) {
    if (status != CAIRO_STATUS_SUCCESS) {
      throw std::runtime_error(std::string("Could not write the PDF: ") +
                               cairo_status_to_string(status));
    }
  }
  return bytes;
}

Task<std::vector<std::uint8_t>> PuzRenderer::render(PuzFile puz, std::optional<std::string> header,
                                                    PageFormat format, bool wordBreaks) {
  const PrintFonts& fonts = PrintFonts::shared();
  // A game is made only to read the word breaks of the clues' enumerations.
  std::unique_ptr<Game> game;
  if (wordBreaks) game = std::make_unique<Game>(puz);
  // The layout gets a pointer into `game`, which therefore has to live until this call returns.
  const PrintLayout layout = layoutPuzzle(puz, header, format, game ? &game->wordBreaks() : nullptr,
                                          fonts.measure(), L10n::current());
  co_return writePrintPdf(layout, fonts, puz.title(), puz.author());
}

}  // namespace quillet
