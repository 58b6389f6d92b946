#pragma once

// The program's text-scaling policy and density numbers, as pure computations that the
// UI kit's widgets call. GTK's own text scale is linear: a factor (1.0 = 100 %).

#include <optional>

namespace quillet {

// Font sizes under Android's non-linear font-scaling tables (scales 1.15 … 2.0).
struct AndroidFontScaling {
  static double scale(double factor, double size);
};

// Lets body text grow with the platform's setting (up to double) and headings less.
class AppTextScaler {
 public:
  // `base` is the platform's linear text scale factor.
  explicit AppTextScaler(double base) : base_(base) {}

  double base() const { return base_; }
  // The linear factor the toolkit still asks for: base applied to 10, divided by 10.
  double textScaleFactor() const { return base_; }
  // The scaled size of a font size in pixels: up to 16 the body rule, from 24 the
  // heading rule, a straight line in between.
  double scale(double fontSize) const;

  bool operator==(const AppTextScaler&) const = default;

  // The scaler to use under a platform factor: nothing when the platform does not
  // enlarge text (its own linear scaling is then used unchanged).
  static std::optional<AppTextScaler> of(double platformFactor);

 private:
  double base_;
};

struct TextScaling {
  // The size a font of `fontSize` pixels gets on a page under the platform factor.
  static double app(double platformFactor, double fontSize);
  // The size of a button label: as `app`, but at most 1.3 × fontSize.
  static double buttonLabel(double platformFactor, double fontSize);
};

// Visual density in steps from standard (0); each step adds 4 px to an icon button.
struct Density {
  // The compact density: two steps denser than standard in both directions.
  static constexpr int tight = -2;
  // The extent of an icon button: 48 + 4 × step (48 without a density, 40 when tight).
  static double iconButton(std::optional<int> densityStep);
};

}  // namespace quillet
