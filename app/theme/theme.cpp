/*
 * Turns a stored scheme id and optional picked colours into an AppScheme, holds the fixed palettes
 * and keeps the two shared choices. AppScheme::from sends picked colours through custom, which
 * darkens them with readableUnder; that loop works in HSL through toHsl and fromHsl. Other ids are
 * renamed by currentId and looked up in builtIn, with standard as the fallback. The schemes,
 * palettes and choices are function-local statics, built on first use, so the references handed
 * out stay valid while the program runs.
 */
#include "theme/theme.hpp"

#include "l10n/l10n.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace quillet {

namespace {

// Alpha, saturation and lightness run from 0 to 1; hue is in degrees, from 0 up to but not
// including 360.
struct Hsl {
  double alpha, hue, saturation, lightness;
};

Hsl toHsl(Argb c) {
  double r = color::red(c) / 255.0, g = color::green(c) / 255.0, b = color::blue(c) / 255.0;
  double mx = std::max({r, g, b}), mn = std::min({r, g, b});
  double delta = mx - mn;
  double hue = 0.0;
  if (mx == 0.0 || delta == 0.0) {
    hue = 0.0;
  } else if (mx == r) {
    // Adding 6 before the remainder keeps the hue positive when blue exceeds green: #FF0080 gives
    // about 330, not -30.
    hue = 60.0 * std::fmod((g - b) / delta + 6.0, 6.0);
  } else if (mx == g) {
    hue = 60.0 * ((b - r) / delta + 2.0);
  } else {
    hue = 60.0 * ((r - g) / delta + 4.0);
  }
  double lightness = (mx + mn) / 2.0;
  // White would divide by zero here, so it gets saturation 0 directly.
  double saturation = lightness == 1.0
                          ? 0.0
                          : std::clamp(delta / (1.0 - std::fabs(2.0 * lightness - 1.0)), 0.0, 1.0);
  // Black has lightness 0 and delta 0, and 0 / 0 is NaN, which the clamp lets through.
  if (std::isnan(saturation)) saturation = 0.0;
  return {color::alpha(c) / 255.0, hue, saturation, lightness};
}

// Each 60-degree sector has one full, one partial and one zero channel; `match` then lifts all
// three to the lightness. Hue 240, saturation 1, lightness 0.5 gives chroma 1, secondary 0 and
// match 0: pure blue.
Argb fromHsl(const Hsl& h) {
  double chroma = (1.0 - std::fabs(2.0 * h.lightness - 1.0)) * h.saturation;
  double secondary = chroma * (1.0 - std::fabs(std::fmod(h.hue / 60.0, 2.0) - 1.0));
  double match = h.lightness - chroma / 2.0;
  double r, g, b;
  if (h.hue < 60.0) {
    r = chroma, g = secondary, b = 0;
  } else if (h.hue < 120.0) {
    r = secondary, g = chroma, b = 0;
  } else if (h.hue < 180.0) {
    r = 0, g = chroma, b = secondary;
  } else if (h.hue < 240.0) {
    r = 0, g = secondary, b = chroma;
  } else if (h.hue < 300.0) {
    r = secondary, g = 0, b = chroma;
  } else {
    r = chroma, g = 0, b = secondary;
  }
  auto channel = [](double v) {
    return std::clamp(static_cast<int>(std::lround(v * 255.0)), 0, 255);
  };
  Argb rgb = color::fromRgb(channel(r + match), channel(g + match), channel(b + match));
  // Replaces the alpha byte that fromRgb set with the one carried in `h`.
  return (rgb & 0x00FFFFFFu) | (static_cast<Argb>(channel(h.alpha)) << 24);
}

// Null when no id matches exactly. The pointer leads into the static list, so the caller must not
// free it.
const AppScheme* builtInById(std::string_view id) {
  for (const auto& s : AppScheme::builtIn()) {
    if (s.id() == id) return &s;
  }
  return nullptr;
}

}  // namespace

// Stores the colours as given; the darkening for white text happens in custom, not here.
AppScheme::AppScheme(std::string id, Argb start, Argb seed, Argb end)
    : id_(std::move(id)), start_(start), seed_(seed), end_(end) {}

// The order matters: standard() returns the first entry, and the themes page adds its cards in
// this sequence.
const std::vector<AppScheme>& AppScheme::builtIn() {
  static const std::vector<AppScheme> schemes{
      {"quillet", 0xFF5B21B6, 0xFF4F46E5, 0xFF0284C7},
      {"midnight", 0xFF1E1B4B, 0xFF3730A3, 0xFF0F172A},
      {"sunrise", 0xFFBE185D, 0xFFC2410C, 0xFFB45309},
      {"seaglass", 0xFF0F766E, 0xFF0E7490, 0xFF1D4ED8},
      {"grapesoda", 0xFF6B21A8, 0xFF9333EA, 0xFFA21CAF},
      {"treehouse", 0xFF15803D, 0xFF4D7C0F, 0xFF3F8F1F},
      {"ember", 0xFF7B3FA0, 0xFFA3367F, 0xFFE0631E},
      {"cloudnine", 0xFF3E63DD, 0xFF5865F2, 0xFF3A86E0},
  };
  return schemes;
}

const AppScheme& AppScheme::standard() {
  return builtIn().front();
}

std::string AppScheme::currentId(std::string_view id) {
  if (id == "forest") return "treehouse";
  if (id == "slate") return "cloudnine";
  return std::string(id);
}

// "custom" with a colour missing matches no built-in id and so ends at standard(). The masks keep
// the low 32 bits of the stored 64-bit values.
AppScheme AppScheme::from(std::string_view id, std::optional<std::int64_t> start,
                          std::optional<std::int64_t> end) {
  if (id == "custom" && start && end) {
    return custom(static_cast<Argb>(*start & 0xFFFFFFFF), static_cast<Argb>(*end & 0xFFFFFFFF));
  }
  const AppScheme* s = builtInById(currentId(id));
  return s ? *s : standard();
}

// Hue and saturation stay fixed while lightness falls. The clamp makes the last step land on
// exactly 0, so the loop ends even for a ratio that no colour can reach.
Argb AppScheme::readableUnder(Argb colour, double ratio) {
  Hsl hsl = toHsl(color::opaque(colour));
  for (;;) {
    Argb c = fromHsl(hsl);
    if (color::contrast(0xFFFFFFFF, c) >= ratio) return c;
    if (hsl.lightness <= 0.0) return c;
    hsl.lightness = std::clamp(hsl.lightness - 0.01, 0.0, 1.0);
  }
}

// The end colour needs only 3.0, so the average of the two darkened ends may fall short of 4.5 and
// is darkened in its turn.
AppScheme AppScheme::custom(Argb start, Argb end) {
  Argb s = readableUnder(start, 4.5);
  Argb e = readableUnder(end, 3.0);
  // Halves round up: 0 and 255 give 127.5, so 128.
  auto mid = [](int a, int b) { return static_cast<Argb>(std::lround((a + b) / 2.0)); };
  Argb middle = (mid(color::alpha(s), color::alpha(e)) << 24) |
                (mid(color::red(s), color::red(e)) << 16) |
                (mid(color::green(s), color::green(e)) << 8) | mid(color::blue(s), color::blue(e));
  return AppScheme("custom", s, readableUnder(middle, 4.5), e);
}

// Retired ids are not translated here; they must have passed through currentId first.
std::string AppScheme::nameIn(const AppLocalizations& m) const {
  if (id_ == "midnight") return m.themesMidnight();
  if (id_ == "sunrise") return m.themesSunrise();
  if (id_ == "seaglass") return m.themesSeaGlass();
  if (id_ == "grapesoda") return m.themesGrapeSoda();
  if (id_ == "treehouse") return m.themesTreehouse();
  if (id_ == "ember") return m.themesEmber();
  if (id_ == "cloudnine") return m.themesCloudNine();
  if (id_ == "custom") return m.themesCustom();
  return "QUILLET";
}

std::string AppScheme::name() const {
  return nameIn(L10n::current());
}

// Designated initialisers must follow the field order of Palette. A role left out would become 0,
// which is fully transparent.
const Palette& Palette::light() {
  static const Palette p{
      .background = 0xFFF3F1FB,
      .card = 0xFFFFFFFF,
      .tint = 0xFFF0EDFB,
      .ink = 0xFF1E1B2E,
      .softInk = 0xFF2A2740,
      .cardGradient = {0xFFFFFFFF, 0xFFF1EEFF, 0xFFE6F4FF},
      .keyboard = 0xFFE8E5F4,
      .key = 0xFFFFFFFF,
      .activeClue = 0xFFD7E6FF,
      .crossingClue = 0xFFF1EEFF,
      .square = 0xFFFFFFFF,
      .block = 0xFF1E1B2E,
      .letter = 0xFF1E1B2E,
      .number = 0xFF3F3B52,
      .gridLine = 0xFF9A97AD,
      .circle = 0xFF6B6880,
      .word = 0xFFD7E6FF,
      .cursor = 0xFFFFD449,
      .wrong = 0xFFDC2626,
      .revealed = 0xFF2563EB,
      .pencil = 0xFF8E8AA3,
      .linkedClue = 0xFFE3F6EE,
      .linkedWord = 0xFFDDF3E9,
      .success = 0xFF15803D,
      .successSoft = 0xFFF0FDF4,
      .accents = {0xFF6D28D9, 0xFF0369A1, 0xFF047857, 0xFFB45309, 0xFFBE185D},
      .lifeRing = {0xFFE4471F, 0xFFFFFBF5},
  };
  return p;
}

// Letters are near white here, so the cursor behind them is a dark 8A6A0A where the light palette
// has FFD449.
const Palette& Palette::dark() {
  static const Palette p{
      .background = 0xFF141221,
      .card = 0xFF1E1B2E,
      .tint = 0xFF2A2740,
      .ink = 0xFFF2F0FA,
      .softInk = 0xFFD9D5EA,
      .cardGradient = {0xFF221F36, 0xFF261F45, 0xFF1B2A44},
      .keyboard = 0xFF1A1829,
      .key = 0xFF2E2A44,
      .activeClue = 0xFF2B3A63,
      .crossingClue = 0xFF2A2547,
      .square = 0xFF26233A,
      .block = 0xFF07060C,
      .letter = 0xFFF2F0FA,
      .number = 0xFFA9A4C2,
      .gridLine = 0xFF4A4663,
      .circle = 0xFF8E8AA8,
      .word = 0xFF2E4373,
      .cursor = 0xFF8A6A0A,
      .wrong = 0xFFF87171,
      .revealed = 0xFF7FA6FF,
      .pencil = 0xFF9E9AB8,
      .linkedClue = 0xFF1D3830,
      .linkedWord = 0xFF214238,
      .success = 0xFF4ADE80,
      .successSoft = 0xFF14261C,
      .accents = {0xFFC4B5FD, 0xFF7DD3FC, 0xFF6EE7B7, 0xFFFCD34D, 0xFFF9A8D4},
      .lifeRing = {0xFFF25A33, 0xFFF7F3EC},
  };
  return p;
}

// The limit is strict: a luminance of exactly 0.4 still gets `ring`.
Argb lifeRingBody(const LifeRingColors& colors, Argb iconColour) {
  return color::relativeLuminance(iconColour) < 0.4 ? 0xFFDCD6E4 : colors.ring;
}

ThemeMode themeModeNamed(std::string_view name) {
  if (name == "light") return ThemeMode::light;
  if (name == "dark") return ThemeMode::dark;
  return ThemeMode::system;
}

// The inverse of themeModeNamed: each of the three names converts to its mode and back unchanged.
std::string_view themeModeName(ThemeMode mode) {
  switch (mode) {
    case ThemeMode::light:
      return "light";
    case ThemeMode::dark:
      return "dark";
    case ThemeMode::system:
      break;
  }
  return "system";
}

// Callers share this one object, so a value set through the reference is seen by the others.
// Building it inside the function also ensures that standard() is ready first.
ValueNotifier<AppScheme>& schemeChoice() {
  static ValueNotifier<AppScheme> choice(AppScheme::standard());
  return choice;
}

ValueNotifier<ThemeMode>& themeChoice() {
  static ValueNotifier<ThemeMode> choice(ThemeMode::system);
  return choice;
}

}  // namespace quillet
