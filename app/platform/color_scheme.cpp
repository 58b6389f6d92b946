/*
 * Derives complete light and dark colour schemes from one seed colour, using a perceptual model of
 * hue, chroma and tone. The seed goes from packed ARGB through linear RGB and XYZ into the model,
 * which gives its hue; tonalSpot builds palettes on that hue and picks a tone for each role. Each
 * pick runs solve, which searches backwards through the model for a colour that sRGB can show. As
 * that is slow, MaterialScheme::fromSeed looks first in a table of finished schemes, then in a
 * small cache behind a mutex, and computes only when both miss.
 */
#include "platform/color_scheme.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <numbers>
#include <vector>

namespace quillet {

namespace color {

// Channels are masked, not clamped: 256 turns into 0 and -1 into 255, so callers must pass 0 to
// 255. The result is fully opaque.
Argb fromRgb(int r, int g, int b) {
  return 0xFF000000u | (static_cast<Argb>(r & 0xFF) << 16) | (static_cast<Argb>(g & 0xFF) << 8) |
         static_cast<Argb>(b & 0xFF);
}
int red(Argb c) {
  return static_cast<int>((c >> 16) & 0xFF);
}
int green(Argb c) {
  return static_cast<int>((c >> 8) & 0xFF);
}
int blue(Argb c) {
  return static_cast<int>(c & 0xFF);
}
int alpha(Argb c) {
  return static_cast<int>((c >> 24) & 0xFF);
}
Argb opaque(Argb c) {
  return c | 0xFF000000u;
}

std::string hex(Argb c) {
  // Exactly enough for '#', six digits and the terminating zero. Alpha is left out of the text.
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X", red(c), green(c), blue(c));
  return buf;
}

// The WCAG formula, from 0 for black to 1 for white; alpha is ignored. The straight part of the
// curve covers channel values up to 10 (10 / 255 = 0.0392), and from 11 on the power applies.
double relativeLuminance(Argb c) {
  auto channel = [](int v) {
    double s = v / 255.0;
    return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(red(c)) + 0.7152 * channel(green(c)) + 0.0722 * channel(blue(c));
}

double contrast(Argb a, Argb b) {
  double la = relativeLuminance(a), lb = relativeLuminance(b);
  // Sorting the two makes the argument order irrelevant. White against black gives 1.05 / 0.05 =
  // 21, and equal colours give 1.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace color

namespace {

constexpr double kPi = std::numbers::pi;

// sRGB channel (0 … 255) to linear light in 0 … 100, and back.
double linearized(int channel) {
  // Works on a scale where white is 100, as the matrices and limits below do; relativeLuminance
  // uses 0 to 1 instead.
  double n = channel / 255.0;
  return (n <= 0.040449936 ? n / 12.92 : std::pow((n + 0.055) / 1.055, 2.4)) * 100.0;
}
int delinearized(double linear) {
  double n = linear / 100.0;
  // Negative input takes the straight branch, so pow never sees a negative base; the clamp below
  // then turns the result into 0.
  double s = n <= 0.0031308 ? n * 12.92 : 1.055 * std::pow(n, 1.0 / 2.4) - 0.055;
  return std::clamp(static_cast<int>(std::lround(s * 255.0)), 0, 255);
}

using Vec3 = std::array<double, 3>;

// The middle row is luminance, and its weights add up to 1: a grey with all channels at y has
// luminance y, which solve relies on for its fallback. White, 100 in each channel, gives the white
// point used in Viewing.
Vec3 linearRgbToXyz(const Vec3& l) {
  return {0.41233895 * l[0] + 0.35762064 * l[1] + 0.18051042 * l[2],
          0.2126 * l[0] + 0.7152 * l[1] + 0.0722 * l[2],
          0.01932141 * l[0] + 0.11916382 * l[1] + 0.95034478 * l[2]};
}
// The inverse of linearRgbToXyz. Colours outside sRGB come out below 0 or above 100, which is what
// inGamut tests for.
Vec3 xyzToLinearRgb(const Vec3& x) {
  return {3.2413774792388685 * x[0] - 1.5376652402851851 * x[1] - 0.49885366846268053 * x[2],
          -0.9691452513005321 * x[0] + 1.8758853451067872 * x[1] + 0.04156585616912061 * x[2],
          0.05562093689691305 * x[0] - 0.20395524564742123 * x[1] + 1.0571799111220335 * x[2]};
}

// Turns CIE lightness into luminance from 0 to 100. For L* 50, ft is 66 / 116 = 0.569 and its cube
// gives about 18.42. Below L* 8 the curve is a straight line, and lstarFromY switches at the same
// point, so the two undo each other.
double yFromLstar(double lstar) {
  double ft = (lstar + 16.0) / 116.0;
  double ft3 = ft * ft * ft;
  return 100.0 * (ft3 > 216.0 / 24389.0 ? ft3 : lstar / (24389.0 / 27.0));
}
double lstarFromY(double y) {
  double yn = y / 100.0;
  return yn <= 216.0 / 24389.0 ? (24389.0 / 27.0) * yn : 116.0 * std::cbrt(yn) - 16.0;
}

double signum(double v) {
  return v < 0 ? -1.0 : (v > 0 ? 1.0 : 0.0);
}
double sanitizeDegrees(double d) {
  // fmod keeps the sign of its input, hence the correction: -30 becomes 330, and 400 becomes 40.
  d = std::fmod(d, 360.0);
  return d < 0 ? d + 360.0 : d;
}

// The standard viewing conditions of the scheme generator: sRGB under D65, a grey
// world background (L* 50), average surround, illuminant not discounted.
struct Viewing {
  // A gain for each cone channel that adapts it to the white point; camFromXyz multiplies by it
  // and xyzFromCam divides.
  Vec3 rgbD;
  double n, aw, nbb, ncb, c, nc, fl, flRoot, z;
  // Terms of the inverse model that depend on the viewing conditions alone.
  double tDivisor, jExponent;

  static const Viewing& standard() {
    // Made once at the first call, which C++ guards against races between threads, and only read
    // afterwards.
    static const Viewing v = [] {
      Viewing out{};
      const Vec3 white{95.047, 100.0, 108.883};
      // Comes to about 11.73, from 200 / pi times the 18.42 luminance of L* 50, divided by 100.
      double adaptingLuminance = (200.0 / kPi) * yFromLstar(50.0) / 100.0;
      double backgroundLstar = 50.0;
      double surround = 2.0;
      double rW = white[0] * 0.401288 + white[1] * 0.650173 + white[2] * -0.051461;
      double gW = white[0] * -0.250268 + white[1] * 1.204414 + white[2] * 0.045854;
      double bW = white[0] * -0.002079 + white[1] * 0.048952 + white[2] * 0.953127;
      // With a surround of 2, f is 1.0 and c is 0.69, the upper end of its range.
      double f = 0.8 + surround / 10.0;
      double c = f >= 0.9 ? 0.59 + (0.69 - 0.59) * ((f - 0.9) * 10.0)
                          : 0.525 + (0.59 - 0.525) * ((f - 0.8) * 10.0);
      // The degree of adaptation, about 0.845 here. At 1 the gains below would bring each channel
      // of white to exactly 100; at 0 they would leave it unchanged.
      double d = f * (1.0 - (1.0 / 3.6) * std::exp((-adaptingLuminance - 42.0) / 92.0));
      d = std::clamp(d, 0.0, 1.0);
      out.nc = f;
      out.c = c;
      out.rgbD = {d * (100.0 / rW) + 1.0 - d, d * (100.0 / gW) + 1.0 - d,
                  d * (100.0 / bW) + 1.0 - d};
      // k is about 0.017, so its fourth power nearly vanishes and the cube root term decides: fl
      // comes to about 0.39.
      double k = 1.0 / (5.0 * adaptingLuminance + 1.0);
      double k4 = k * k * k * k;
      double k4F = 1.0 - k4;
      out.fl = k4 * adaptingLuminance + 0.1 * k4F * k4F * std::cbrt(5.0 * adaptingLuminance);
      out.flRoot = std::pow(out.fl, 0.25);
      out.n = yFromLstar(backgroundLstar) / white[1];
      out.z = 1.48 + std::sqrt(out.n);
      out.nbb = 0.725 / std::pow(out.n, 0.2);
      out.ncb = out.nbb;
      Vec3 rgbW{rW, gW, bW};
      Vec3 rgbA;
      for (int i = 0; i < 3; ++i) {
        double af = std::pow(out.fl * out.rgbD[i] * rgbW[i] / 100.0, 0.42);
        rgbA[i] = 400.0 * af / (af + 27.13);
      }
      // White's own response, with the same weights as p2 in camFromXyz. J is measured against it,
      // so white gets J 100.
      out.aw = (2.0 * rgbA[0] + rgbA[1] + 0.05 * rgbA[2]) * out.nbb;
      // The same factor that camFromXyz applies to t, and below it the reciprocal of the exponent
      // it uses for J. A change to either formula there must be made here too, or the inverse no
      // longer matches.
      out.tDivisor = std::pow(1.64 - std::pow(0.29, out.n), 0.73);
      out.jExponent = 1.0 / out.c / out.z;
      return out;
    }();
    return v;
  }
};

// Hue in degrees, and the model's own lightness J. J is not the tone used in Hct, which is L*.
struct Cam {
  double hue, chroma, j;
};

// The forward model: XYZ to cone responses, adaptation to white, compression, then two opponent
// axes whose angle is the hue and whose length leads to the chroma. xyzFromCam undoes these steps
// in reverse order.
Cam camFromXyz(const Vec3& xyz) {
  const Viewing& vc = Viewing::standard();
  double rC = 0.401288 * xyz[0] + 0.650173 * xyz[1] - 0.051461 * xyz[2];
  double gC = -0.250268 * xyz[0] + 1.204414 * xyz[1] + 0.045854 * xyz[2];
  double bC = -0.002079 * xyz[0] + 0.048952 * xyz[1] + 0.953127 * xyz[2];
  Vec3 d{vc.rgbD[0] * rC, vc.rgbD[1] * gC, vc.rgbD[2] * bC};
  Vec3 a3;
  for (int i = 0; i < 3; ++i) {
    // The absolute value is needed because pow gives NaN for a negative base with a fractional
    // exponent. The sign comes back on the next line.
    double af = std::pow(vc.fl * std::fabs(d[i]) / 100.0, 0.42);
    a3[i] = signum(d[i]) * 400.0 * af / (af + 27.13);
  }
  double a = (11.0 * a3[0] - 12.0 * a3[1] + a3[2]) / 11.0;
  double b = (a3[0] + a3[1] - 2.0 * a3[2]) / 9.0;
  double u = (20.0 * a3[0] + 20.0 * a3[1] + 21.0 * a3[2]) / 20.0;
  double p2 = (40.0 * a3[0] + 20.0 * a3[1] + a3[2]) / 20.0;
  double hue = sanitizeDegrees(std::atan2(b, a) * 180.0 / kPi);
  double ac = p2 * vc.nbb;
  double j = 100.0 * std::pow(ac / vc.aw, vc.c * vc.z);
  // Lifts a hue of 10 to 370, for example. The cosine below has a period of 360 degrees and gives
  // the same value either way, so HueTerms can do without this step.
  double huePrime = hue < 20.14 ? hue + 360.0 : hue;
  double eHue = 0.25 * (std::cos(huePrime * kPi / 180.0 + 2.0) + 3.8);
  double p1 = 50000.0 / 13.0 * eHue * vc.nc * vc.ncb;
  double t = p1 * std::hypot(a, b) / (u + 0.305);
  double alpha = std::pow(t, 0.9) * std::pow(1.64 - std::pow(0.29, vc.n), 0.73);
  return {hue, alpha * std::sqrt(j / 100.0), j};
}

// The terms of the inverse model that depend on the hue alone: a search at one hue
// works them out once.
struct HueTerms {
  double p1, hSin, hCos;

  explicit HueTerms(double hue) {
    const Viewing& vc = Viewing::standard();
    double hRad = hue * kPi / 180.0;
    double eHue = 0.25 * (std::cos(hRad + 2.0) + 3.8);
    p1 = eHue * (50000.0 / 13.0) * vc.nc * vc.ncb;
    hSin = std::sin(hRad);
    hCos = std::cos(hRad);
  }
};

Vec3 xyzFromCam(double j, double chroma, const HueTerms& h) {
  const Viewing& vc = Viewing::standard();
  // Without this test J 0 would divide by zero. Zero chroma gives alpha 0, then t and gamma 0, and
  // so a colour on the neutral axis.
  double alpha = (chroma == 0.0 || j == 0.0) ? 0.0 : chroma / std::sqrt(j / 100.0);
  double t = std::pow(alpha / vc.tDivisor, 1.0 / 0.9);
  double ac = vc.aw * std::pow(j / 100.0, vc.jExponent);
  double p2 = ac / vc.nbb;
  // Solves the forward formula for t for the distance from the neutral axis; the hue's cosine and
  // sine then split it into a and b.
  double gamma = 23.0 * (p2 + 0.305) * t / (23.0 * h.p1 + 11.0 * t * h.hCos + 108.0 * t * h.hSin);
  double a = gamma * h.hCos, b = gamma * h.hSin;
  Vec3 a3{(460.0 * p2 + 451.0 * a + 288.0 * b) / 1403.0,
          (460.0 * p2 - 891.0 * a - 261.0 * b) / 1403.0,
          (460.0 * p2 - 220.0 * a - 6300.0 * b) / 1403.0};
  Vec3 f;
  for (int i = 0; i < 3; ++i) {
    // Undoes 400 * af / (af + 27.13): a response of 200 gives 27.13 back. Beyond 400, which the
    // compression never reaches, the quotient turns negative, and max holds it at 0 so that pow
    // gets a valid base.
    double base = std::max(0.0, 27.13 * std::fabs(a3[i]) / (400.0 - std::fabs(a3[i])));
    double c = signum(a3[i]) * (100.0 / vc.fl) * std::pow(base, 1.0 / 0.42);
    f[i] = c / vc.rgbD[i];
  }
  return {1.86206786 * f[0] - 1.01125463 * f[1] + 0.14918677 * f[2],
          0.38752654 * f[0] + 0.62144744 * f[1] - 0.00897398 * f[2],
          -0.01584150 * f[0] - 0.03412294 * f[1] + 1.04996444 * f[2]};
}

Vec3 linearFromArgb(Argb c) {
  return {linearized(color::red(c)), linearized(color::green(c)), linearized(color::blue(c))};
}

Argb argbFromLinear(const Vec3& l) {
  return color::fromRgb(delinearized(l[0]), delinearized(l[1]), delinearized(l[2]));
}

// The linear sRGB colour of the given hue and chroma whose luminance is `y`, found by
// bisection on J (luminance grows with J at a fixed hue and chroma).
Vec3 linearAtLuminance(const HueTerms& terms, double chroma, double y) {
  // The range reaches past white's J of 100. Sixty halvings narrow 130 to about 1e-16, and with
  // the final call one search costs 61 evaluations of the inverse model.
  double lo = 0.0, hi = 130.0;
  Vec3 xyz{};
  for (int i = 0; i < 60; ++i) {
    double mid = (lo + hi) / 2.0;
    xyz = xyzFromCam(mid, chroma, terms);
    if (xyz[1] < y) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  return xyzToLinearRgb(xyzFromCam((lo + hi) / 2.0, chroma, terms));
}

bool inGamut(const Vec3& l) {
  // On the scale of 0 to 100, this lets through colours on the edge of sRGB that rounding has
  // pushed slightly past it.
  constexpr double eps = 0.01;
  return std::all_of(l.begin(), l.end(), [](double v) { return v >= -eps && v <= 100.0 + eps; });
}

// Finds the sRGB colour with the given hue and tone and as much of the chroma as can be shown.
// Tone has priority: where the chroma does not fit, it is lowered while hue and luminance stay.
Argb solve(double hue, double chroma, double tone) {
  // Almost no chroma makes the hue meaningless, and black and white have no room for any, so these
  // are answered with a grey and no search. Tone 50 without chroma has luminance 18.42 and gives
  // 119 in each channel. The clamp takes care of tones outside 0 to 100.
  if (chroma < 0.0001 || tone < 0.0001 || tone > 99.9999) {
    int v = delinearized(yFromLstar(std::clamp(tone, 0.0, 100.0)));
    return color::fromRgb(v, v, v);
  }
  hue = sanitizeDegrees(hue);
  double y = yFromLstar(tone);
  const HueTerms terms(hue);
  Vec3 best = linearAtLuminance(terms, chroma, y);
  if (!inGamut(best)) {
    // The in-gamut chromas at one hue and tone form one interval from grey outwards.
    double lo = 0.0, hi = chroma;
    double grey = y;
    best = {grey, grey, grey};
    for (int i = 0; i < 40; ++i) {
      double mid = (lo + hi) / 2.0;
      Vec3 l = linearAtLuminance(terms, mid, y);
      if (inGamut(l)) {
        lo = mid;
        best = l;
      } else {
        hi = mid;
      }
    }
  }
  // Removes what the tolerance of inGamut let through.
  for (double& v : best) v = std::clamp(v, 0.0, 100.0);
  return argbFromLinear(best);
}

}  // namespace

// Needs luminance alone, so the appearance model is not run; alpha has no influence.
double color::lstar(Argb c) {
  return lstarFromY(linearRgbToXyz(linearFromArgb(c))[1]);
}

Hct Hct::fromArgb(Argb argb) {
  Hct h;
  Cam cam = camFromXyz(linearRgbToXyz(linearFromArgb(argb)));
  h.hue_ = cam.hue;
  h.chroma_ = cam.chroma;
  // The tone is L*, not cam.j, to agree with solve, which takes its tone as L*.
  h.tone_ = color::lstar(argb);
  h.argb_ = color::opaque(argb);
  return h;
}

Hct Hct::from(double hue, double chroma, double tone) {
  // The solved colour is measured again, so the result holds the chroma that was reached, which
  // can be lower than the one asked for, and hue and tone after rounding to 8 bits.
  return fromArgb(solve(hue, chroma, tone));
}

// Keeps the colour's hue and chroma and drops its tone, which each call of tone() supplies anew.
TonalPalette TonalPalette::fromArgb(Argb argb) {
  Hct h = Hct::fromArgb(argb);
  return TonalPalette(h.hue(), h.chroma());
}

Argb TonalPalette::tone(double t) const {
  // Runs the full search on each call; nothing is remembered here.
  return solve(hue_, chroma_, t);
}

namespace {

// The tonal-spot scheme itself.
MaterialScheme tonalSpot(Argb seed, bool dark) {
  // Only the hue of the seed matters; its chroma and tone are dropped. That is why the seeds
  // 0xFF4F46E5 and 0xFF3730A3 in the table below have nearly the same schemes.
  Hct source = Hct::fromArgb(seed);
  TonalPalette p(source.hue(), 36.0);
  TonalPalette s(source.hue(), 16.0);
  // The sum can pass 360, so it is wrapped: a source hue of 330 gives 30.
  TonalPalette t(sanitizeDegrees(source.hue() + 60.0), 24.0);
  TonalPalette n(source.hue(), 6.0);
  TonalPalette nv(source.hue(), 8.0);
  // Fixed hue and chroma, so the error roles are the same for any seed: light `error` is
  // 0xFFBA1A1A in each light row of the table.
  TonalPalette e(25.0, 84.0);
  MaterialScheme m;
  m.dark = dark;
  // Takes the tone for light mode first, then the one for dark. Tone fixes luminance, so the pairs
  // set the contrast whatever the hue: tones 40 and 100 give about 6.5 to 1, and tones 80 and 20
  // about 7.7 to 1.
  auto pick = [dark](const TonalPalette& pal, double light, double darkTone) {
    return pal.tone(dark ? darkTone : light);
  };
  m.primary = pick(p, 40, 80);
  m.onPrimary = pick(p, 100, 20);
  m.primaryContainer = pick(p, 90, 30);
  m.onPrimaryContainer = pick(p, 10, 90);
  m.inversePrimary = pick(p, 80, 40);
  m.secondary = pick(s, 40, 80);
  m.onSecondary = pick(s, 100, 20);
  m.secondaryContainer = pick(s, 90, 30);
  m.onSecondaryContainer = pick(s, 10, 90);
  m.tertiary = pick(t, 40, 80);
  m.onTertiary = pick(t, 100, 20);
  m.tertiaryContainer = pick(t, 90, 30);
  m.onTertiaryContainer = pick(t, 10, 90);
  m.error = pick(e, 40, 80);
  m.onError = pick(e, 100, 20);
  m.errorContainer = pick(e, 90, 30);
  m.onErrorContainer = pick(e, 10, 90);
  m.surface = pick(n, 98, 6);
  m.onSurface = pick(n, 10, 90);
  m.surfaceVariant = pick(nv, 90, 30);
  m.onSurfaceVariant = pick(nv, 30, 80);
  m.surfaceDim = pick(n, 87, 6);
  m.surfaceBright = pick(n, 98, 24);
  m.surfaceContainerLowest = pick(n, 100, 4);
  m.surfaceContainerLow = pick(n, 96, 10);
  m.surfaceContainer = pick(n, 94, 12);
  m.surfaceContainerHigh = pick(n, 92, 17);
  m.surfaceContainerHighest = pick(n, 90, 22);
  m.inverseSurface = pick(n, 20, 90);
  m.onInverseSurface = pick(n, 95, 20);
  m.outline = pick(nv, 50, 60);
  m.outlineVariant = pick(nv, 80, 30);
  m.shadow = n.tone(0);
  m.scrim = n.tone(0);
  // Copies primary, so it has to come after primary has been picked.
  m.surfaceTint = m.primary;
  return m;
}

// The schemes of the built-in colour schemes' seeds, light and dark, as tonalSpot makes
// them: the first frame of a start shows one of them, and working one out takes thousands
// of model evaluations. The tests compare each with tonalSpot's answer.
struct WorkedOut {
  Argb seed;
  MaterialScheme scheme;
};
// Each seed has a light row and a dark one. The inner braces fill MaterialScheme in its member
// order, beginning with the dark flag, so reordering members of the same type would silently swap
// colours. A change to a tone or chroma in tonalSpot needs these rows worked out again.
const WorkedOut kWorkedOut[] = {
    {0xFF4F46E5, {false,      0xFF5A5892, 0xFFFFFFFF, 0xFFE2DFFF, 0xFF16134A, 0xFFC3C0FF,
                  0xFF5E5C71, 0xFFFFFFFF, 0xFFE3E0F9, 0xFF1A1A2C, 0xFF7A5368, 0xFFFFFFFF,
                  0xFFFFD8EA, 0xFF2F1123, 0xFFBA1A1A, 0xFFFFFFFF, 0xFFFFDAD6, 0xFF410002,
                  0xFFFCF8FF, 0xFF1B1B20, 0xFFE4E1EC, 0xFF47464F, 0xFFDCD9E0, 0xFFFCF8FF,
                  0xFFFFFFFF, 0xFFF6F2FA, 0xFFF0ECF4, 0xFFEAE7EF, 0xFFE5E1E9, 0xFF313036,
                  0xFFF3EFF7, 0xFF787680, 0xFFC8C5D0, 0xFF000000, 0xFF000000, 0xFF5A5892}},
    {0xFF4F46E5, {true,       0xFFC3C0FF, 0xFF2B2A60, 0xFF424178, 0xFFE2DFFF, 0xFF5A5892,
                  0xFFC7C4DD, 0xFF2F2E42, 0xFF464559, 0xFFE3E0F9, 0xFFEAB9D1, 0xFF472639,
                  0xFF603C50, 0xFFFFD8EA, 0xFFFFB4AB, 0xFF690004, 0xFF93000A, 0xFFFFDAD6,
                  0xFF131318, 0xFFE5E1E9, 0xFF47464F, 0xFFC8C5D0, 0xFF131318, 0xFF39383F,
                  0xFF0E0E13, 0xFF1B1B20, 0xFF201F25, 0xFF2A292F, 0xFF35343A, 0xFFE5E1E9,
                  0xFF313036, 0xFF928F9A, 0xFF47464F, 0xFF000000, 0xFF000000, 0xFFC3C0FF}},
    {0xFF3730A3, {false,      0xFF5A5891, 0xFFFFFFFF, 0xFFE2DFFF, 0xFF16134A, 0xFFC3C0FF,
                  0xFF5E5C71, 0xFFFFFFFF, 0xFFE3E0F9, 0xFF1A1A2C, 0xFF7A5368, 0xFFFFFFFF,
                  0xFFFFD8EA, 0xFF2F1123, 0xFFBA1A1A, 0xFFFFFFFF, 0xFFFFDAD6, 0xFF410002,
                  0xFFFCF8FF, 0xFF1B1B20, 0xFFE4E1EC, 0xFF47464F, 0xFFDCD9E0, 0xFFFCF8FF,
                  0xFFFFFFFF, 0xFFF6F2FA, 0xFFF0ECF4, 0xFFEAE7EF, 0xFFE5E1E9, 0xFF313036,
                  0xFFF3EFF7, 0xFF787680, 0xFFC8C5D0, 0xFF000000, 0xFF000000, 0xFF5A5891}},
    {0xFF3730A3, {true,       0xFFC3C0FF, 0xFF2B2A60, 0xFF424078, 0xFFE2DFFF, 0xFF5A5891,
                  0xFFC7C4DD, 0xFF2F2E42, 0xFF464559, 0xFFE3E0F9, 0xFFEAB9D1, 0xFF472639,
                  0xFF603C50, 0xFFFFD8EA, 0xFFFFB4AB, 0xFF690004, 0xFF93000A, 0xFFFFDAD6,
                  0xFF131318, 0xFFE5E1E9, 0xFF47464F, 0xFFC8C5D0, 0xFF131318, 0xFF39383F,
                  0xFF0E0E13, 0xFF1B1B20, 0xFF201F25, 0xFF2A292F, 0xFF35343A, 0xFFE5E1E9,
                  0xFF313036, 0xFF928F9A, 0xFF47464F, 0xFF000000, 0xFF000000, 0xFFC3C0FF}},
    {0xFFC2410C, {false,      0xFF8F4C35, 0xFFFFFFFF, 0xFFFFDBD0, 0xFF390B00, 0xFFFFB59D,
                  0xFF77574D, 0xFFFFFFFF, 0xFFFFDBD0, 0xFF2C160E, 0xFF6A5E2F, 0xFFFFFFFF,
                  0xFFF4E2A7, 0xFF221B00, 0xFFBA1A1A, 0xFFFFFFFF, 0xFFFFDAD6, 0xFF410002,
                  0xFFFFF8F6, 0xFF231917, 0xFFF5DED7, 0xFF53433F, 0xFFE8D6D1, 0xFFFFF8F6,
                  0xFFFFFFFF, 0xFFFFF1ED, 0xFFFCEAE5, 0xFFF7E4DF, 0xFFF1DFDA, 0xFF392E2B,
                  0xFFFFEDE8, 0xFF85736E, 0xFFD8C2BB, 0xFF000000, 0xFF000000, 0xFF8F4C35}},
    {0xFFC2410C, {true,       0xFFFFB59D, 0xFF55200C, 0xFF723520, 0xFFFFDBD0, 0xFF8F4C35,
                  0xFFE7BDB1, 0xFF442A21, 0xFF5D4036, 0xFFFFDBD0, 0xFFD7C68D, 0xFF3A3005,
                  0xFF51461A, 0xFFF4E2A7, 0xFFFFB4AB, 0xFF690004, 0xFF93000A, 0xFFFFDAD6,
                  0xFF1A110F, 0xFFF1DFDA, 0xFF53433F, 0xFFD8C2BB, 0xFF1A110F, 0xFF423733,
                  0xFF140C0A, 0xFF231917, 0xFF271D1B, 0xFF322825, 0xFF3D322F, 0xFFF1DFDA,
                  0xFF392E2B, 0xFFA08D87, 0xFF53433F, 0xFF000000, 0xFF000000, 0xFFFFB59D}},
    {0xFF0E7490, {false,      0xFF0B6780, 0xFFFFFFFF, 0xFFB9EAFF, 0xFF001F29, 0xFF89D0ED,
                  0xFF4C626B, 0xFFFFFFFF, 0xFFCFE6F1, 0xFF071E26, 0xFF5B5B7E, 0xFFFFFFFF,
                  0xFFE1DFFF, 0xFF181837, 0xFFBA1A1A, 0xFFFFFFFF, 0xFFFFDAD6, 0xFF410002,
                  0xFFF5FAFD, 0xFF171C1F, 0xFFDCE4E8, 0xFF40484C, 0xFFD6DBDE, 0xFFF5FAFD,
                  0xFFFFFFFF, 0xFFF0F4F7, 0xFFEAEEF2, 0xFFE4E9EC, 0xFFDEE3E6, 0xFF2C3134,
                  0xFFEDF1F4, 0xFF70787C, 0xFFC0C8CC, 0xFF000000, 0xFF000000, 0xFF0B6780}},
    {0xFF0E7490, {true,       0xFF89D0ED, 0xFF003544, 0xFF004D62, 0xFFB9EAFF, 0xFF0B6780,
                  0xFFB3CAD5, 0xFF1E333C, 0xFF354A53, 0xFFCFE6F1, 0xFFC4C3EB, 0xFF2D2D4D,
                  0xFF434465, 0xFFE1DFFF, 0xFFFFB4AB, 0xFF690004, 0xFF93000A, 0xFFFFDAD6,
                  0xFF0F1416, 0xFFDEE3E6, 0xFF40484C, 0xFFC0C8CC, 0xFF0F1416, 0xFF353A3D,
                  0xFF0A0F11, 0xFF171C1F, 0xFF1B2023, 0xFF252B2D, 0xFF303638, 0xFFDEE3E6,
                  0xFF2C3134, 0xFF8A9296, 0xFF40484C, 0xFF000000, 0xFF000000, 0xFF89D0ED}},
    {0xFF9333EA, {false,      0xFF6F528A, 0xFFFFFFFF, 0xFFF0DBFF, 0xFF280D42, 0xFFDBB9F9,
                  0xFF665A6F, 0xFFFFFFFF, 0xFFEDDDF6, 0xFF211829, 0xFF805157, 0xFFFFFFFF,
                  0xFFFFD9DD, 0xFF321016, 0xFFBA1A1A, 0xFFFFFFFF, 0xFFFFDAD6, 0xFF410002,
                  0xFFFFF7FE, 0xFF1E1A20, 0xFFE9DFEB, 0xFF4A454E, 0xFFDFD8DF, 0xFFFFF7FE,
                  0xFFFFFFFF, 0xFFF9F1F9, 0xFFF4EBF3, 0xFFEEE6EE, 0xFFE8E0E8, 0xFF332F35,
                  0xFFF6EEF6, 0xFF7C757E, 0xFFCCC4CE, 0xFF000000, 0xFF000000, 0xFF6F528A}},
    {0xFF9333EA, {true,       0xFFDBB9F9, 0xFF3E2458, 0xFF563B71, 0xFFF0DBFF, 0xFF6F528A,
                  0xFFD0C1DA, 0xFF362C3F, 0xFF4D4356, 0xFFEDDDF6, 0xFFF3B7BE, 0xFF4B252B,
                  0xFF653A40, 0xFFFFD9DD, 0xFFFFB4AB, 0xFF690004, 0xFF93000A, 0xFFFFDAD6,
                  0xFF151217, 0xFFE8E0E8, 0xFF4A454E, 0xFFCCC4CE, 0xFF151217, 0xFF3C383E,
                  0xFF100D12, 0xFF1E1A20, 0xFF221E24, 0xFF2C292E, 0xFF373339, 0xFFE8E0E8,
                  0xFF332F35, 0xFF968E98, 0xFF4A454E, 0xFF000000, 0xFF000000, 0xFFDBB9F9}},
    {0xFF4D7C0F, {false,      0xFF4B662C, 0xFFFFFFFF, 0xFFCCEDA4, 0xFF0F2000, 0xFFB1D18A,
                  0xFF57624A, 0xFFFFFFFF, 0xFFDBE7C8, 0xFF151E0B, 0xFF386663, 0xFFFFFFFF,
                  0xFFBBECE8, 0xFF00201E, 0xFFBA1A1A, 0xFFFFFFFF, 0xFFFFDAD6, 0xFF410002,
                  0xFFF9FAEF, 0xFF1A1C16, 0xFFE1E4D5, 0xFF44483D, 0xFFDADBD0, 0xFFF9FAEF,
                  0xFFFFFFFF, 0xFFF3F4E9, 0xFFEEEFE4, 0xFFE8E9DE, 0xFFE2E3D8, 0xFF2F312A,
                  0xFFF0F2E6, 0xFF75796C, 0xFFC5C8BA, 0xFF000000, 0xFF000000, 0xFF4B662C}},
    {0xFF4D7C0F, {true,       0xFFB1D18A, 0xFF1F3701, 0xFF344E16, 0xFFCCEDA4, 0xFF4B662C,
                  0xFFBFCBAD, 0xFF2A331E, 0xFF404A33, 0xFFDBE7C8, 0xFFA0CFCC, 0xFF003735,
                  0xFF1F4E4B, 0xFFBBECE8, 0xFFFFB4AB, 0xFF690004, 0xFF93000A, 0xFFFFDAD6,
                  0xFF12140E, 0xFFE2E3D8, 0xFF44483D, 0xFFC5C8BA, 0xFF12140E, 0xFF383A32,
                  0xFF0C0F09, 0xFF1A1C16, 0xFF1E201A, 0xFF282B24, 0xFF33362E, 0xFFE2E3D8,
                  0xFF2F312A, 0xFF8E9285, 0xFF44483D, 0xFF000000, 0xFF000000, 0xFFB1D18A}},
    {0xFFA3367F, {false,      0xFF864B6E, 0xFFFFFFFF, 0xFFFFD8EB, 0xFF370728, 0xFFFAB1D9,
                  0xFF715764, 0xFFFFFFFF, 0xFFFCD9E9, 0xFF291521, 0xFF80543C, 0xFFFFFFFF,
                  0xFFFFDBCA, 0xFF311303, 0xFFBA1A1A, 0xFFFFFFFF, 0xFFFFDAD6, 0xFF410002,
                  0xFFFFF8F8, 0xFF211A1D, 0xFFF0DEE5, 0xFF504349, 0xFFE5D6DB, 0xFFFFF8F8,
                  0xFFFFFFFF, 0xFFFFF0F5, 0xFFF9EAEF, 0xFFF3E4E9, 0xFFEDDFE4, 0xFF362E32,
                  0xFFFCEDF2, 0xFF827379, 0xFFD3C2C9, 0xFF000000, 0xFF000000, 0xFF864B6E}},
    {0xFFA3367F, {true,       0xFFFAB1D9, 0xFF511D3E, 0xFF6B3456, 0xFFFFD8EB, 0xFF864B6E,
                  0xFFDEBECD, 0xFF402A36, 0xFF58404C, 0xFFFCD9E9, 0xFFF4BA9D, 0xFF4A2713,
                  0xFF653D27, 0xFFFFDBCA, 0xFFFFB4AB, 0xFF690004, 0xFF93000A, 0xFFFFDAD6,
                  0xFF181115, 0xFFEDDFE4, 0xFF504349, 0xFFD3C2C9, 0xFF181115, 0xFF3F373B,
                  0xFF130C10, 0xFF211A1D, 0xFF251E21, 0xFF30282B, 0xFF3B3236, 0xFFEDDFE4,
                  0xFF362E32, 0xFF9C8D93, 0xFF504349, 0xFF000000, 0xFF000000, 0xFFFAB1D9}},
    {0xFF5865F2, {false,      0xFF555A92, 0xFFFFFFFF, 0xFFE0E0FF, 0xFF0F144B, 0xFFBEC2FF,
                  0xFF5C5D72, 0xFFFFFFFF, 0xFFE1E0F9, 0xFF191A2C, 0xFF78536B, 0xFFFFFFFF,
                  0xFFFFD7EE, 0xFF2E1126, 0xFFBA1A1A, 0xFFFFFFFF, 0xFFFFDAD6, 0xFF410002,
                  0xFFFBF8FF, 0xFF1B1B21, 0xFFE3E1EC, 0xFF46464F, 0xFFDBD9E0, 0xFFFBF8FF,
                  0xFFFFFFFF, 0xFFF5F2FA, 0xFFEFEDF4, 0xFFEAE7EF, 0xFFE4E1E9, 0xFF303036,
                  0xFFF2EFF7, 0xFF777680, 0xFFC7C5D0, 0xFF000000, 0xFF000000, 0xFF555A92}},
    {0xFF5865F2, {true,       0xFFBEC2FF, 0xFF262B60, 0xFF3D4279, 0xFFE0E0FF, 0xFF555A92,
                  0xFFC5C4DD, 0xFF2E2F42, 0xFF444559, 0xFFE1E0F9, 0xFFE7B9D5, 0xFF45263C,
                  0xFF5E3C53, 0xFFFFD7EE, 0xFFFFB4AB, 0xFF690004, 0xFF93000A, 0xFFFFDAD6,
                  0xFF131318, 0xFFE4E1E9, 0xFF46464F, 0xFFC7C5D0, 0xFF131318, 0xFF39393F,
                  0xFF0D0E13, 0xFF1B1B21, 0xFF1F1F25, 0xFF2A292F, 0xFF34343A, 0xFFE4E1E9,
                  0xFF303036, 0xFF91909A, 0xFF46464F, 0xFF000000, 0xFF000000, 0xFFBEC2FF}},
};

}  // namespace

// Goes past both the table and the cache, so its answer can be compared with the stored rows.
MaterialScheme MaterialScheme::computed(Argb seed, bool dark) {
  return tonalSpot(seed, dark);
}

// The keys of the table, one pair of seed and dark flag per row, in table order.
std::vector<std::pair<Argb, bool>> MaterialScheme::workedOutAhead() {
  std::vector<std::pair<Argb, bool>> list;
  for (const WorkedOut& w : kWorkedOut) list.emplace_back(w.seed, w.scheme.dark);
  return list;
}

MaterialScheme MaterialScheme::fromSeed(Argb seed, bool dark) {
  // Read without the lock, as the table is constant. The whole seed is compared, alpha included:
  // 0x004F46E5 misses this row and is computed, although tonalSpot ignores alpha.
  for (const WorkedOut& w : kWorkedOut) {
    if (w.seed == seed && w.scheme.dark == dark) return w.scheme;
  }
  // Every theme change asks for the same scheme more than once (the style sheet and the
  // painted colours), and each costs thousands of model evaluations: the schemes already
  // made are kept, a few at a time.
  struct Made {
    Argb seed;
    bool dark;
    MaterialScheme scheme;
  };
  // Guards `made`, which is shared by callers on any thread. Schemes are returned by value, so no
  // caller keeps a reference into a vector that may change.
  static std::mutex lock;
  static std::vector<Made> made;
  {
    std::lock_guard hold(lock);
    for (const Made& m : made) {
      if (m.seed == seed && m.dark == dark) return m.scheme;
    }
  }
  // Computed with the lock released, so other threads can use the cache meanwhile. Two threads
  // that miss the same key together both compute it and store equal entries; a lookup takes the
  // first.
  MaterialScheme scheme = tonalSpot(seed, dark);
  std::lock_guard hold(lock);
  // At 16 entries the one added first goes, however recently it was used.
  if (made.size() >= 16) made.erase(made.begin());
  made.push_back({seed, dark, scheme});
  return scheme;
}

}  // namespace quillet
