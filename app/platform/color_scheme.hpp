#pragma once

// Material 3 colour scheme generation from one seed colour: the CAM16 / HCT colour
// space, tonal palettes and the tonal-spot scheme roles. Colours are opaque 32-bit
// ARGB values (0xAARRGGBB).

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace quillet {

using Argb = std::uint32_t;

namespace color {

// 0xFF000000 | r << 16 | g << 8 | b.
Argb fromRgb(int red, int green, int blue);
int red(Argb c);
int green(Argb c);
int blue(Argb c);
int alpha(Argb c);
// The colour with alpha set to 0xFF.
Argb opaque(Argb c);
// "#RRGGBB" in upper case.
std::string hex(Argb c);

// WCAG 2 relative luminance of the sRGB colour, 0 … 1 (alpha ignored).
double relativeLuminance(Argb c);
// WCAG 2 contrast ratio between two colours, 1 … 21.
double contrast(Argb a, Argb b);
// CIE L* of the colour (0 … 100), the "tone" of HCT.
double lstar(Argb c);

}  // namespace color

// A colour in hue (CAM16 hue angle, 0 … 360), chroma (CAM16 chroma) and tone (L*).
class Hct {
 public:
  static Hct fromArgb(Argb argb);
  // The sRGB colour of the given hue and tone whose chroma is as close as possible to
  // the one asked for (lower when sRGB has no such colour).
  static Hct from(double hue, double chroma, double tone);

  double hue() const { return hue_; }
  double chroma() const { return chroma_; }
  double tone() const { return tone_; }
  Argb argb() const { return argb_; }

 private:
  double hue_ = 0, chroma_ = 0, tone_ = 0;
  Argb argb_ = 0xFF000000;
};

// The tones of one hue and chroma.
class TonalPalette {
 public:
  TonalPalette(double hue, double chroma) : hue_(hue), chroma_(chroma) {}
  static TonalPalette fromArgb(Argb argb);
  Argb tone(double t) const;
  double hue() const { return hue_; }
  double chroma() const { return chroma_; }

 private:
  double hue_, chroma_;
};

// The roles of a Material 3 colour scheme.
struct MaterialScheme {
  bool dark = false;
  Argb primary, onPrimary, primaryContainer, onPrimaryContainer, inversePrimary;
  Argb secondary, onSecondary, secondaryContainer, onSecondaryContainer;
  Argb tertiary, onTertiary, tertiaryContainer, onTertiaryContainer;
  Argb error, onError, errorContainer, onErrorContainer;
  Argb surface, onSurface, surfaceVariant, onSurfaceVariant;
  Argb surfaceDim, surfaceBright, surfaceContainerLowest, surfaceContainerLow, surfaceContainer,
      surfaceContainerHigh, surfaceContainerHighest;
  Argb inverseSurface, onInverseSurface;
  Argb outline, outlineVariant, shadow, scrim, surfaceTint;

  // The tonal-spot scheme of `seed`: primary from the seed's hue at chroma 36,
  // secondary at 16, tertiary 60 degrees on at 24, neutrals at 6 and 8, the standard
  // error palette; light or dark tones.
  // The seeds of the built-in colour schemes are answered from schemes worked out ahead.
  static MaterialScheme fromSeed(Argb seed, bool dark);
  // The same scheme, always worked out afresh.
  static MaterialScheme computed(Argb seed, bool dark);
  // The seeds and modes whose schemes are worked out ahead.
  static std::vector<std::pair<Argb, bool>> workedOutAhead();

  bool operator==(const MaterialScheme&) const = default;
};

}  // namespace quillet
