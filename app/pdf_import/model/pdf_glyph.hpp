#pragma once

// One character code shown on a page, as the content interpreter reports it. Positions are
// in device space: origin at the top left of the page, y downward, one unit per point.

#include <string>

namespace quillet {

struct PdfGlyph {
  std::string text;   // the code's Unicode text, "" when the font gives none
  double x = 0;       // device x of the glyph origin
  double y = 0;       // device y of the baseline, raised by the text rise
  double right = 0;   // device x at the end of the glyph's own width, never below x
  double size = 0;    // the font size in device units
  bool bold = false;  // the font counts as bold
};

}  // namespace quillet
