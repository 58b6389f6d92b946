#pragma once

// The home page header's rules over measured widths: when its buttons lose their labels,
// when the progress bar has room beside them, and the line under the title.

#include <span>
#include <string>

namespace quillet::home_model {

// The room the title block takes in the wide header: the title's width, the logo (40)
// with its gap (16) and the gap before the buttons (24).
double titleReserve(double titleWidth);
// The width the header buttons need with their labels: each label's width rounded up,
// plus 68 for its icon and padding, plus 8.
double labeledWidth(std::span<const double> labelWidths);
// Whether the buttons show only their icons: the title and the labelled buttons do not
// fit in `available`, the header's inner width.
bool headerIconOnly(double titleReserve, double labeledWidth, double available);
// Whether the progress bar (180 wide) shows: a library with puzzles, a window at least
// 1000 wide, not a party guest, and either icon-only buttons or room beside the labels.
bool headerProgressShown(int total, double windowWidth, bool guest, bool iconOnly,
                         double titleReserve, double labeledWidth, double available);

// Whether the compact header, in a window `width` wide, has room for the stats button:
// the window is at least 360 wide and, besides the logo and its gap (60), the other
// buttons (48 each: `fixedButtons`, the TV button when `tvShown`) and the stats button
// itself, the title keeps at least 96.
bool compactStatsShown(double width, int fixedButtons, bool tvShown);
// Whether the compact header has room for the TV button: besides the logo and its gap, the
// other buttons and the TV button, the title keeps at least 96.
bool compactTvShown(double width, int fixedButtons);

// The line under the title: "12 puzzles · 3 done", or "No puzzles yet" for none.
std::string countLine(int total, int done);

}  // namespace quillet::home_model
