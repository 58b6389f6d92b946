/*
 * Checks the colour model and the schemes built on it: colours turn into hue, chroma and tone and
 * back, palettes fix hue and chroma and vary the tone, and a scheme picks tones from such palettes
 * for a seed colour and a light or dark mode. Comparisons allow for rounding to eight bits a
 * channel, except where a kept or prepared scheme must equal a fresh calculation exactly.
 */
#include "platform/color_scheme.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace quillet;

namespace {

struct CamSample {
  Argb argb;
  double hue, chroma;
};

TEST(Hct, MatchesKnownCam16Values) {
  // White has a small chroma, 2.869, and therefore a hue of its own: CAM16 does not place it at
  // exactly zero under these viewing conditions.
  for (const auto& s :
       {CamSample{0xFFFF0000, 27.408, 113.357}, CamSample{0xFF00FF00, 142.139, 108.410},
        CamSample{0xFF0000FF, 282.788, 87.230}, CamSample{0xFFFFFFFF, 209.492, 2.869}}) {
    Hct h = Hct::fromArgb(s.argb);
    EXPECT_NEAR(h.hue(), s.hue, 0.01) << color::hex(s.argb);
    EXPECT_NEAR(h.chroma(), s.chroma, 0.01) << color::hex(s.argb);
  }
  EXPECT_NEAR(Hct::fromArgb(0xFFFFFFFF).tone(), 100.0, 0.01);
  EXPECT_NEAR(Hct::fromArgb(0xFF000000).tone(), 0.0, 0.01);
}

TEST(Hct, SolvesBackToTheSameColour) {
  for (Argb c : {0xFF4F46E5u, 0xFF0284C7u, 0xFFA3367Fu, 0xFF15803Du, 0xFFFFD449u, 0xFF777777u}) {
    Hct h = Hct::fromArgb(c);
    Argb back = Hct::from(h.hue(), h.chroma(), h.tone()).argb();
    // One step per channel is allowed, since the way back ends in rounding to whole channel
    // values.
    EXPECT_LE(std::abs(color::red(back) - color::red(c)), 1)
        << color::hex(c) << " " << color::hex(back);
    EXPECT_LE(std::abs(color::green(back) - color::green(c)), 1)
        << color::hex(c) << " " << color::hex(back);
    EXPECT_LE(std::abs(color::blue(back) - color::blue(c)), 1)
        << color::hex(c) << " " << color::hex(back);
  }
}

TEST(Hct, OutOfGamutChromaIsLoweredAtTheExactTone) {
  // No sRGB colour has chroma 200 at tone 30. The solver must give up chroma while holding tone
  // and hue; the lower bound of 40 rules out an answer that simply falls back to grey.
  Hct h = Hct::from(280.0, 200.0, 30.0);
  EXPECT_NEAR(h.tone(), 30.0, 0.5);
  EXPECT_NEAR(h.hue(), 280.0, 2.0);
  EXPECT_LT(h.chroma(), 200.0);
  EXPECT_GT(h.chroma(), 40.0);
}

// Alpha is left out of the comparison; each colour channel may differ by one.
bool close(Argb a, Argb b) {
  return std::abs(color::red(a) - color::red(b)) <= 1 &&
         std::abs(color::green(a) - color::green(b)) <= 1 &&
         std::abs(color::blue(a) - color::blue(b)) <= 1;
}

// The tones of pure blue's palette as the reference implementation of HCT gives them.
TEST(TonalPalette, MatchesReferenceTones) {
  TonalPalette blue = TonalPalette::fromArgb(0xFF0000FF);
  struct Tone {
    double tone;
    Argb argb;
  };
  // Tones 100 and 0 are white and black whatever the hue; the steps between them show the
  // palette's own colour.
  for (const auto& t :
       {Tone{100, 0xFFFFFFFF}, Tone{95, 0xFFF1EFFF}, Tone{90, 0xFFE0E0FF}, Tone{80, 0xFFBEC2FF},
        Tone{70, 0xFF9DA3FF}, Tone{60, 0xFF7C84FF}, Tone{50, 0xFF5A64FF}, Tone{40, 0xFF343DFF},
        Tone{30, 0xFF0000EF}, Tone{20, 0xFF0001AC}, Tone{10, 0xFF00006E}, Tone{0, 0xFF000000}}) {
    EXPECT_TRUE(close(blue.tone(t.tone), t.argb))
        << t.tone << ": " << color::hex(blue.tone(t.tone));
  }
}

TEST(MaterialScheme, TonalSpotTones) {
  Argb seed = 0xFF4F46E5;
  double hue = Hct::fromArgb(seed).hue();
  MaterialScheme light = MaterialScheme::fromSeed(seed, false);
  MaterialScheme dark = MaterialScheme::fromSeed(seed, true);
  struct Role {
    Argb colour;
    double tone;
  };
  // A role's tone depends on the mode, not on the seed: primary is 40 in light and 80 in dark,
  // surface 98 and 6.
  for (const auto& r :
       {Role{light.primary, 40}, Role{light.onPrimary, 100}, Role{light.primaryContainer, 90},
        Role{light.surface, 98}, Role{light.outlineVariant, 80}, Role{dark.primary, 80},
        Role{dark.surface, 6}, Role{dark.outlineVariant, 30}, Role{dark.onSurface, 90}}) {
    EXPECT_NEAR(color::lstar(r.colour), r.tone, 0.6) << color::hex(r.colour);
  }
  Hct primary = Hct::fromArgb(light.primary);
  EXPECT_NEAR(primary.hue(), hue, 2.0);
  // The primary palette has a fixed chroma of 36, whatever the seed's own chroma is.
  EXPECT_NEAR(primary.chroma(), 36.0, 1.5);
  // The tertiary hue lies 60 degrees further round the circle; fmod wraps it, so 320 would become
  // 20.
  EXPECT_NEAR(Hct::fromArgb(light.tertiary).hue(), std::fmod(hue + 60.0, 360.0), 2.0);
  EXPECT_LT(Hct::fromArgb(light.surface).chroma(), 7.0);
  // 4.5 is the contrast WCAG asks for normal text at level AA.
  EXPECT_GE(color::contrast(light.primary, light.onPrimary), 4.5);
  EXPECT_GE(color::contrast(dark.primary, dark.onPrimary), 4.5);
}

// Schemes are kept once made: whatever order the seeds and modes come in, and however many
// there are, each answer is still the scheme of its own seed and mode, as its palettes give it.
TEST(MaterialScheme, KeptSchemesAnswerForTheirOwnSeedAndMode) {
  std::vector<Argb> seeds;
  // The 24 seeds are all distinct. For the last two the sum runs past 24 bits, but the carry falls
  // into the alpha bits, which the OR sets anyway, so each seed stays opaque.
  for (Argb i = 0; i < 24; ++i) seeds.push_back(0xFF000000u | (i * 0x0A3B5Du + 0x203040u));
  // The second round asks again after 48 different schemes have been made, so an answer kept under
  // the wrong seed or mode would show.
  for (int round = 0; round < 2; ++round) {
    for (Argb seed : seeds) {
      for (bool dark : {false, true}) {
        const double hue = Hct::fromArgb(seed).hue();
        const MaterialScheme m = MaterialScheme::fromSeed(seed, dark);
        EXPECT_EQ(m.dark, dark);
        EXPECT_EQ(m.primary, TonalPalette(hue, 36.0).tone(dark ? 80 : 40))
            << color::hex(seed) << " dark " << dark << " round " << round;
        EXPECT_EQ(m.surface, TonalPalette(hue, 6.0).tone(dark ? 6 : 98))
            << color::hex(seed) << " dark " << dark << " round " << round;
      }
    }
  }
}

// The schemes worked out ahead are the ones the model makes, role for role.
TEST(MaterialScheme, SchemesWorkedOutAheadAreTheModelsOwn) {
  const auto ahead = MaterialScheme::workedOutAhead();
  // An empty list would let the loop below pass without checking anything.
  ASSERT_FALSE(ahead.empty());
  for (const auto& [seed, dark] : ahead) {
    const MaterialScheme given = MaterialScheme::fromSeed(seed, dark);
    EXPECT_EQ(given.dark, dark);
    EXPECT_TRUE(given == MaterialScheme::computed(seed, dark))
        << color::hex(seed) << (dark ? " dark" : " light");
  }
}

TEST(Colour, ContrastAndHex) {
  // Contrast is (lighter + 0.05) / (darker + 0.05): 1.05 / 0.05 is 21 for white on black, and
  // equal colours give 1.
  EXPECT_NEAR(color::contrast(0xFFFFFFFF, 0xFF000000), 21.0, 1e-9);
  EXPECT_NEAR(color::contrast(0xFF777777, 0xFF777777), 1.0, 1e-9);
  // The alpha byte, 0x80 here, is left out of the text.
  EXPECT_EQ(color::hex(0x804F46E5), "#4F46E5");
}

}  // namespace
