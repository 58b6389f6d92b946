/*
 * Decides from widths and the text scale whether the page is compact, whether its filter bar fits
 * on one line, and how tall the cards are.
 */
#include "home/model/home_layout.hpp"

#include <algorithm>

namespace quillet::home_model {

namespace {

// The widest the feed chip's label counts for.
constexpr double feedLabelCap = 160;

}  // namespace

bool isCompact(double windowWidth) {
  return windowWidth < compactBelow;
}

bool chipsFitBeside(const FilterBarText& text, bool byFeed, double width) {
  double total = 212;
  for (std::size_t i = 0; i < text.labels.size(); ++i) {
    // Only the first label is capped: 200 counts as 160, and its chip as 160 + 48 + 8 = 216.
    const double label = i == 0 ? std::min(text.labels[i], feedLabelCap) : text.labels[i];
    total += label + 48 + 8;
  }
  total += text.count + 16;
  if (!byFeed) total += 48;
  return total <= width;
}

bool filterBarOneLine(const FilterBarText& text, bool byFeed, double width) {
  return width >= compactBelow && chipsFitBeside(text, byFeed, width);
}

double textScaleOf(double textScale) {
  return std::max(1.0, textScale);
}

double compactCardHeight(double textScale) {
  const double s = textScale;
  // Some texts stop growing at 1.2 or 1.3 while the others follow the full scale.
  const double s12 = std::min(textScale, 1.2);
  const double s13 = std::min(textScale, 1.3);
  const double top =
      std::max(100.0, 11 * s12 * 1.35 + 8 + 8 + 20 * s * 2 * 1.15 + 4 + 13 * s * 1.35);
  const double community = std::max(22.0, 12.5 * s * 1.35);
  const double play = std::max(48.0, 15 * s13 * 1.34 + 28);
  const double actions = std::max(58.0, 12 * s13 * 1.35 + 42);
  // At scale 1 this is 100 + 56 + 36 + 48.1 + 58.2 = 298.3.
  return top + 56 + (community + 14) + play + actions;
}

double wideCardHeight(double textScale, double density) {
  // The scale is held between 1 and 1.3: at density 8, scale 2 gives 204 * 1.3 + 40 = 305.2.
  const double t = std::min(textScaleOf(textScale), 1.3);
  return std::max(204.0, ((density + 52) * 3 + 24) * t) + 40;
}

}  // namespace quillet::home_model
