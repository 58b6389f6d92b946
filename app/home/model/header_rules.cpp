/*
 * Adds up measured widths and fixed sizes and compares the sum with the room there is; an exact
 * fit counts as fitting.
 */
#include "home/model/header_rules.hpp"

#include <cmath>

#include "l10n/l10n.hpp"

namespace quillet::home_model {

namespace {
constexpr double logoAndGap = 56;
constexpr double gapBeforeButtons = 24;
constexpr double perButton = 68;
constexpr double buttonsEnd = 8;
constexpr double progressWidth = 180;
constexpr double progressFrom = 1000;
constexpr double compactLogo = 60;
constexpr double compactButton = 48;
constexpr double compactTitleRoom = 96;
constexpr double compactStatsFrom = 360;
}  // namespace

double titleReserve(double titleWidth) {
  return std::ceil(titleWidth) + logoAndGap + gapBeforeButtons;
}

double labeledWidth(std::span<const double> labelWidths) {
  double sum = buttonsEnd;
  // Labels 40.2 and 55 wide need 8 + (41 + 68) + (55 + 68) = 240.
  for (double width : labelWidths) sum += std::ceil(width) + perButton;
  return sum;
}

bool headerIconOnly(double reserve, double labeled, double available) {
  return reserve + labeled > available;
}

bool headerProgressShown(int total, double windowWidth, bool guest, bool iconOnly, double reserve,
                         double labeled, double available) {
  if (total <= 0 || windowWidth < progressFrom || guest) return false;
  // With icon-only buttons the room is not measured.
  return iconOnly || reserve + progressWidth + labeled <= available;
}

bool compactStatsShown(double width, int fixedButtons, bool tvShown) {
  // The stats button counts itself here: with 3 fixed buttons and the TV button that makes 5, so
  // the width must reach 60 + 240 + 96 = 396.
  const int buttons = fixedButtons + (tvShown ? 2 : 1);
  return width >= compactStatsFrom &&
         width - compactLogo - buttons * compactButton >= compactTitleRoom;
}

bool compactTvShown(double width, int fixedButtons) {
  // The stats button is left out, so with 3 fixed buttons the TV button fits from 60 + 192 + 96 =
  // 348.
  return width - compactLogo - (fixedButtons + 1) * compactButton >= compactTitleRoom;
}

std::string countLine(int total, int done) {
  const AppLocalizations& l10n = L10n::current();
  return total > 0 ? l10n.homeCountLine(total, done) : l10n.homeNoPuzzlesYet();
}

}  // namespace quillet::home_model
