#pragma once

// The theme on screen: the one generated style sheet (the scheme's and palette's
// colours, the kit's sizes under the program's text scaling) and the resolved colours
// for what is painted by hand.

#include <gdkmm/rgba.h>
#include <glibmm/refptr.h>
#include <sigc++/signal.h>

#include <functional>
#include <initializer_list>
#include <string>

#include "theme/theme.hpp"

namespace Gtk {
class CssProvider;
}

namespace quillet {

// The colours of the current theme, for glyphs and painting.
struct ThemeColors {
  bool dark = false;
  Gdk::RGBA background, card, tint, ink, softInk;
  Gdk::RGBA primary, onPrimary, primaryContainer, onPrimaryContainer, secondary;
  Gdk::RGBA secondaryContainer, onSecondaryContainer;
  Gdk::RGBA surface, onSurface, onSurfaceVariant, outline, outlineVariant, surfaceContainerHighest;
  Gdk::RGBA error, errorContainer, onErrorContainer;
  Gdk::RGBA schemeStart, schemeSeed, schemeEnd;
};

Gdk::RGBA rgba(Argb color, double opacity = 1.0);
// The colour as 0xAARRGGBB, for the painters.
Argb toArgb(const Gdk::RGBA& color);
// The colour as "#rrggbb" (lower-case, the alpha left out), for Pango markup.
std::string hexOf(const Gdk::RGBA& color);

const ThemeColors& themeColors();
// The colour of a star that nobody rated and of the empty part of a rated one: the
// outline-variant colour at 60 % opacity, the outline colour in the dark theme.
Gdk::RGBA unratedStar();
// Emitted after the theme on screen changed.
sigc::signal<void()>& signal_theme_changed();

// The kit's part of the style sheet, with every font size passed through `scale`
// (the program's text scaler) and button labels clamped to 1.3 times their size.
std::string kitCss(const std::function<double(double)>& scale);

// A provider holding the first of `sheets` (each built when its turn comes) that GTK
// accepts. A refused sheet never ends the program: the first refusal of the run is
// reported on stderr and the next sheet is tried. When none is accepted, the provider
// keeps the rules GTK could read of the last one.
Glib::RefPtr<Gtk::CssProvider> loadSheet(
    std::initializer_list<std::function<std::string()>> sheets);

// Installs a screen's own style sheet over the theme's: made by `sheet` at the platform's
// text scale (at scale 1 when GTK refuses that), once per sheet, and again after every
// theme change.
void installScaledSheet(std::string (*sheet)(double textScale));

// The platform's text scale factor (1 for standard, from the desktop's font DPI).
double platformTextScale();
// A width of `px` pixels made to hold text of `fontPx`, grown as the app scales that text at
// the platform's text scale (never narrower than `px`).
int widthForText(int px, double fontPx);
// The factor button labels are drawn at relative to their unscaled size.
double buttonTextScale();

// Whether the desktop asks for a dark theme (the "system" theme mode).
bool systemPrefersDark();

// Builds the style sheet for the brightness and scheme and installs it as the one
// provider of the application's screen, replacing the one before.
void applyTheme(bool dark, const AppScheme& scheme);

}  // namespace quillet
