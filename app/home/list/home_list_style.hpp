#pragma once

// The look of the library list: its style sheet (row texts, headings, feed headers, the
// header line and the selection bar, sized under the program's text scaling) and the
// colours the rows paint by hand (stripes, the suggestion, hover, the progress bar).

#include <gdkmm/rgba.h>

#include <string>

namespace quillet::home_list {

// Installs the list's style sheet once; it follows theme changes by itself.
void installStyle();

// The row background for a position in the list: the suggestion's highlight, or the
// stripe colour of an odd or even position.
Gdk::RGBA rowBackground(int index, bool suggested);
// The hover colour laid over a row.
Gdk::RGBA hoverColor();

// The width of the list's date column: 150, grown with the text scale of the dates so
// that a long date stays whole when the user enlarges text.
int dateColumnWidth();
// The width of the list's rating column: 130, or as wide as its `heading` needs at the
// column titles' size where enlarged text makes that wider.
int ratingColumnWidth(const std::string& heading);

// The progress bar's amber, filled on its pale amber track.
inline constexpr unsigned kProgressFill = 0xFFD97706;
inline constexpr unsigned kProgressTrack = 0xFFFDE7C2;

}  // namespace quillet::home_list
