#pragma once

// Text from the glyphs of a page: runs cut in drawing order, and lines rebuilt from
// geometry alone whatever order the glyphs were drawn in.

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pdf_import/model/pdf_glyph.hpp"

namespace quillet {

// One line or run of text; its glyphs are in reading order, never empty in a returned
// line, and its first and last glyph are never blank.
class TextLine {
 public:
  explicit TextLine(std::vector<PdfGlyph> glyphs);

  const std::vector<PdfGlyph>& glyphs() const { return glyphs_; }
  // The line's text: glyph texts with a space where the gap is wide, runs of spaces, no-break
  // spaces and tabs collapsed to one, trimmed. Computed on first use.
  const std::string& text() const;
  // The largest glyph size and right edge; the first glyph's baseline minus 0.75 × size.
  double size() const { return size_; }
  double right() const { return right_; }
  double top() const;

 private:
  std::vector<PdfGlyph> glyphs_;
  double size_ = 0;
  double right_ = 0;
  mutable std::optional<std::string> text_;
};

namespace pdf_text {

// Runs in drawing order; `maxGap` is the largest horizontal gap, in multiples of the larger
// font size, that still continues a run.
std::vector<TextLine> textRuns(std::span<const PdfGlyph> glyphs, double maxGap = 1.0);
// The same over glyphs that the caller picked out of a longer list, without copying them.
std::vector<TextLine> textRuns(std::span<const PdfGlyph* const> glyphs, double maxGap = 1.0);
// Lines top to bottom, each left to right, split where the gap exceeds `joinGap` × the
// larger font size.
std::vector<TextLine> textLines(std::span<const PdfGlyph> glyphs, double joinGap = 1.2);
// The glyphs without leading and trailing blank ones.
std::span<const PdfGlyph> trimSpaces(std::span<const PdfGlyph> glyphs);

// A glyph whose text is empty after trimming white space.
bool isBlank(const PdfGlyph& glyph);
// All four coordinates are finite numbers.
bool isFinite(const PdfGlyph& glyph);

// Sorts `items` by `before` (a < b) with a merge sort that stays in bounds and ends whatever
// the comparison answers, even when it is no strict weak order. Counts read budget steps.
template <typename T, typename Before>
void boundedSort(std::vector<T>& items, Before before);

}  // namespace pdf_text

}  // namespace quillet

#include "pdf_import/recognize/pdf_text_sort.hpp"
