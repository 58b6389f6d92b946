#pragma once

// The content interpreter of one page: the operator loop over the page's content and its
// forms, the graphics state, colours reduced to a lightness, text shown through the fonts
// and painted paths clipped to an axis-aligned rectangle. Everything it records is in the
// page's device space (origin at the top left, y downward).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "pdf_import/model/pdf_page_content.hpp"
#include "pdf_import/reader/pdf_page.hpp"
#include "pdf_import/reader/pdf_value.hpp"

namespace quillet {

class PdfFile;
struct PdfFont;

// The graphics state of one q level.
struct PdfGraphicsState {
  PdfMatrix ctm;
  double fillLightness = 0;
  double strokeLightness = 0;
  double lineWidth = 1;
  int fillComponents = 1;
  int strokeComponents = 1;
  std::string fillSpace = "DeviceGray";
  std::string strokeSpace = "DeviceGray";
  std::shared_ptr<const PdfFont> font;
  double fontSize = 0;
  double charSpacing = 0;
  double wordSpacing = 0;
  double hScale = 1;
  double leading = 0;
  double rise = 0;
  long long renderMode = 0;
  std::optional<PdfBox> clip;  // left = min x, top = min y, right = max x, bottom = max y
};

// A colour space family and its component count.
struct PdfColorSpace {
  std::string family;
  int components = 1;
  bool operator==(const PdfColorSpace&) const = default;
};

class PdfContent {
 public:
  static constexpr std::size_t maxTokens = 2'000'000;
  static constexpr std::size_t maxOperands = 64;
  static constexpr std::size_t maxSavedStates = 64;
  static constexpr int maxFormDepth = 8;
  static constexpr std::size_t maxGlyphs = 200000;
  static constexpr std::size_t maxPaths = 200000;
  static constexpr std::size_t maxImages = 10000;

  explicit PdfContent(PdfFile& file) : file_(file) {}

  // Interprets one content stream with its resources on `state`. Throws PdfProblem tooLarge
  // "content" past 2,000,000 values and operators on the page, the budget's timeout, and the
  // problems of fonts and colour spaces that fail the read.
  void run(std::span<const std::uint8_t> bytes, const std::shared_ptr<const PdfDict>& resources,
           PdfGraphicsState& state, int depth = 0);

  // The family and component count of a colour space operand, named spaces looked up in the
  // resources. Throws PdfProblem damaged for a cycle of names and for an array whose first
  // element is neither a name nor null.
  PdfColorSpace colorSpace(const PdfValue& value, const PdfDict& resources);

  std::vector<PdfGlyph> glyphs;
  std::vector<PdfPath> paths;
  std::vector<PdfImageUse> images;
  std::size_t tokens = 0;

 private:
  PdfFile& file_;
};

namespace pdf_content {

// The lightness of colour operands in a family with a component count.
double lightness(std::span<const double> numbers, int components, std::string_view family);
// Where inline image data that starts at `from` ends: just after the first "EI" with white
// space (or the start) before and after it; the end of the bytes when there is none.
std::size_t inlineImageEnd(std::span<const std::uint8_t> bytes, std::size_t from);
// A subpath clipped to the clip rectangle: dropped when wholly outside (by more than 0.5),
// an axis-parallel rectangle cut to the clip, anything else unchanged.
std::optional<std::vector<PdfPoint>> clipped(const std::vector<PdfPoint>& points,
                                             const PdfBox& clip);

}  // namespace pdf_content

}  // namespace quillet
