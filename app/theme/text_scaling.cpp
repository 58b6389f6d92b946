/*
 * Computes font sizes for a platform text scale, letting large text grow less than small text.
 * TextScaling::app multiplies plainly up to factor 1 and otherwise goes through AppTextScaler,
 * which takes its heading sizes from the tables of AndroidFontScaling.
 */
#include "theme/text_scaling.hpp"

#include <algorithm>
#include <array>

namespace quillet {

namespace {

constexpr std::array<double, 9> kSourceSizes{8, 10, 12, 14, 18, 20, 24, 30, 100};
constexpr std::array<double, 5> kScales{1.15, 1.3, 1.5, 1.8, 2.0};
constexpr std::array<std::array<double, 9>, 5> kRows{{
    {9.2, 11.5, 13.8, 16.4, 19.8, 21.8, 25.2, 30, 100},
    {10.4, 13, 15.6, 18.8, 21.6, 23.6, 26.4, 30, 100},
    {12, 15, 18, 22, 24, 26, 28, 30, 100},
    {14.4, 18, 21.6, 24.4, 27.6, 30.8, 32.8, 34.8, 100},
    {16, 20, 24, 26, 30, 34, 36, 38, 100},
}};

// Interpolates between neighbouring columns: size 16 in the 1.3 row lies halfway from 14 to 18, so
// 18.8 and 21.6 give 20.2. Below 8 the first ratio holds; from 100 up the size is unchanged. That
// early return also ends the search loop.
double onTable(const std::array<double, 9>& row, double size) {
  if (size <= kSourceSizes.front()) return size * row.front() / kSourceSizes.front();
  if (size >= kSourceSizes.back()) return size;
  std::size_t j = 1;
  while (kSourceSizes[j] < size) ++j;
  return row[j - 1] + (size - kSourceSizes[j - 1]) / (kSourceSizes[j] - kSourceSizes[j - 1]) *
                          (row[j] - row[j - 1]);
}

}  // namespace

double AndroidFontScaling::scale(double factor, double size) {
  if (factor <= 1.0) return size * factor;
  if (factor >= 2.0) return onTable(kRows.back(), size) * factor / 2.0;
  std::size_t i = 0;
  while (kScales[i] < factor) ++i;
  // Blends the two rows around the factor: 1.4 at size 14 lies midway between 18.8 and 22, giving
  // 20.4. Below 1.15 the lower row is the unscaled size.
  double lowerScale = i == 0 ? 1.0 : kScales[i - 1];
  double lowerValue = i == 0 ? size : onTable(kRows[i - 1], size);
  double upperValue = onTable(kRows[i], size);
  return lowerValue + (upperValue - lowerValue) * (factor - lowerScale) / (kScales[i] - lowerScale);
}

double AppTextScaler::scale(double fontSize) const {
  auto base = [this](double x) { return base_ * x; };
  auto read = [&](double x) { return std::min(base(x), 2.0 * x); };
  double f = std::clamp(textScaleFactor(), 1.0, 2.0);
  auto head = [&](double x) { return std::min(base(x), AndroidFontScaling::scale(f, x)); };
  if (fontSize <= 16) return read(fontSize);
  if (fontSize >= 24) return head(fontSize);
  // Joins the two rules without a jump at 16 or 24. With base_ and textScaleFactor() both 1.5,
  // read(16) is 24 and head(24) is 28, so size 20 gives 26.
  double line = read(16) + (fontSize - 16) / 8.0 * (head(24) - read(16));
  return std::min(base(fontSize), line);
}

std::optional<AppTextScaler> AppTextScaler::of(double platformFactor) {
  if (platformFactor * 10.0 <= 10.0) return std::nullopt;
  return AppTextScaler(platformFactor);
}

double TextScaling::app(double platformFactor, double fontSize) {
  auto scaler = AppTextScaler::of(platformFactor);
  return scaler ? scaler->scale(fontSize) : platformFactor * fontSize;
}

double TextScaling::buttonLabel(double platformFactor, double fontSize) {
  // The cap keeps a label of 14 at 18.2 or less.
  return std::min(app(platformFactor, fontSize), 1.3 * fontSize);
}

double Density::iconButton(std::optional<int> densityStep) {
  return 48.0 + 4.0 * densityStep.value_or(0);
}

}  // namespace quillet
