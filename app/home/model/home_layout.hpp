#pragma once

// The home page's sizes that follow from the window width and the text scale: where the
// compact layout begins, whether the filter bar fits on one line, and the heights of the
// suggestion cards.

#include <array>

namespace quillet::home_model {

// Windows narrower than this use the compact layout; exactly this wide is wide.
inline constexpr double compactBelow = 900;

bool isCompact(double windowWidth);

// The widths the filter bar measures: its five chip labels (feed, date, rating, sort,
// hide done) and the count text, already at the text scale.
struct FilterBarText {
  std::array<double, 5> labels{};
  double count = 0;
};
// Whether the search field and every control fit on one line `width` wide.
bool chipsFitBeside(const FilterBarText& text, bool byFeed, double width);
// Whether the wide filter bar is one line: at least 900 wide and the controls fit.
bool filterBarOneLine(const FilterBarText& text, bool byFeed, double width);

// `textScale` is the factor the context's text scaler applies to every size.
double textScaleOf(double textScale);  // at least 1
double compactCardHeight(double textScale);
// `density` is the vertical size adjustment of the visual density (0 standard).
double wideCardHeight(double textScale, double density = 0);

}  // namespace quillet::home_model
