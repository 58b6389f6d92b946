#pragma once

// The colour schemes the user chooses from, the fixed light and dark palettes, the two
// global choices (scheme and theme mode) and the CSS that applies them to GTK.
// Colours are 32-bit ARGB values; every colour here is opaque.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/color_scheme.hpp"
#include "platform/value_notifier.hpp"

namespace quillet {

class AppLocalizations;

// A colour scheme: its id and the three colours of its gradient. `seed` is the app
// bar's background and seeds the Material colour scheme.
class AppScheme {
 public:
  AppScheme(std::string id, Argb start, Argb seed, Argb end);

  const std::string& id() const { return id_; }
  Argb start() const { return start_; }
  Argb seed() const { return seed_; }
  Argb end() const { return end_; }
  // [start, seed, end].
  std::array<Argb, 3> gradient() const { return {start_, seed_, end_}; }

  // Same id and same three colours.
  bool operator==(const AppScheme&) const = default;

  // The eight built-in schemes in the order the themes page shows them: "quillet",
  // "midnight", "sunrise", "seaglass", "grapesoda", "treehouse", "ember", "cloudnine".
  static const std::vector<AppScheme>& builtIn();
  // The default scheme, "quillet".
  static const AppScheme& standard();
  // The id with retired ids replaced: "forest" → "treehouse", "slate" → "cloudnine".
  static std::string currentId(std::string_view id);
  // The scheme for the settings' colorTheme, customColorStart and customColorEnd:
  // custom when the id is "custom" and both colours are given, else the built-in
  // scheme of currentId(id), else "quillet".
  static AppScheme from(std::string_view id, std::optional<std::int64_t> start,
                        std::optional<std::int64_t> end);
  // A "custom" scheme from two picked colours, darkened until white text is readable.
  static AppScheme custom(Argb start, Argb end);
  // The colour, made opaque and darkened in steps of 0.01 HSL lightness until white
  // text on it reaches `ratio` (black when it never does).
  static Argb readableUnder(Argb colour, double ratio);
  // The scheme's display name from a catalogue: its message ("Midnight" …; "Custom"
  // for "custom"); the fixed product name "QUILLET" for "quillet" and unknown ids.
  std::string nameIn(const AppLocalizations& messages) const;
  // nameIn with the catalogue in use.
  std::string name() const;

 private:
  std::string id_;
  Argb start_, seed_, end_;
};

// The colours of the life-ring (lifesaver) icon.
struct LifeRingColors {
  Argb band;
  Argb ring;
  bool operator==(const LifeRingColors&) const = default;
};

// The fixed colours of everything that does not follow the scheme.
struct Palette {
  Argb background, card, tint, ink, softInk;
  std::array<Argb, 3> cardGradient;
  Argb keyboard, key, activeClue, crossingClue, square, block, letter, number, gridLine, circle,
      word, cursor, wrong, revealed, pencil, linkedClue, linkedWord, success, successSoft;
  std::array<Argb, 5> accents;
  LifeRingColors lifeRing;

  bool operator==(const Palette&) const = default;

  static const Palette& light();
  static const Palette& dark();
};

// What the life-ring icon paints its body with under an icon colour: `ring`, or
// #DCD6E4 when the icon colour is dark (relative luminance below 0.4).
Argb lifeRingBody(const LifeRingColors& colors, Argb iconColour);

enum class ThemeMode { system, light, dark };

// "system", "light" or "dark" (compared exactly); anything else gives system.
ThemeMode themeModeNamed(std::string_view name);
std::string_view themeModeName(ThemeMode mode);

// The current colour scheme (initially "quillet") and theme mode (initially system).
// The application frame sets both from the settings at start; the themes page and the
// settings dialog change them; whoever paints listens to `signal_changed()`.
ValueNotifier<AppScheme>& schemeChoice();
ValueNotifier<ThemeMode>& themeChoice();

namespace theme {

// The text of the one generated GTK CSS provider for a scheme and a brightness. It
// defines named colours that any other style sheet may use:
//   @quillet_<role> for every Palette role (background, card, tint, ink, soft_ink,
//     card_gradient_1..3, keyboard, key, active_clue, crossing_clue, square, block,
//     letter, number, grid_line, circle, word, cursor, wrong, revealed, pencil,
//     linked_clue, linked_word, success, success_soft, accent_1..5, life_ring_band,
//     life_ring)
//   @quillet_scheme_start, @quillet_scheme_seed, @quillet_scheme_end
//   @m3_<role> for the Material scheme seeded by the scheme's seed (primary,
//     on_primary, primary_container, on_primary_container, secondary …, error …,
//     surface (0xFFFBFAFF light, 0xFF1B1929 dark), on_surface, surface_variant,
//     on_surface_variant, outline, outline_variant, surface_container_highest …)
// and rules for these style classes:
//   window, .quillet-page: the palette's background
//   .quillet-card: card colour, radius 18, 1 px outline in outline-variant at half opacity
//   .quillet-outlined-card: card colour, radius 18, 1 px outline in outline-variant
//   .quillet-app-bar: white foreground on the scheme's left-to-right gradient
//   .quillet-brand-card: the gradient, radius 16, white text
//   .quillet-tile-normal / -muted / -error: the icon tile tones (radius 12)
//   .quillet-secondary, .quillet-caption, .quillet-error-text, .quillet-section-heading:
//     the kit's text styles (colours, sizes in px)
//   button.suggested-action, .quillet-filled-button: primary / on-primary
//   entry: filled with the page background, radius 12, no visible border.
std::string css(const AppScheme& scheme, bool dark);

}  // namespace theme
}  // namespace quillet
