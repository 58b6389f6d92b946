/*
 * Turns a brightness and a colour scheme into what the screen shows: a GTK style sheet, plus
 * resolved colours for code that paints by hand. applyTheme() is the centre. It tells the toolkit
 * the brightness, swaps the installed sheet, replaces the stored colours and then emits the change
 * signal, on which the separately installed scaled sheets are rebuilt. Sizes pass through a text
 * scale read from the screen's resolution. The shared state sits in function-local statics without
 * locks, so calls belong on the GTK thread. The desktop's own dark wish is recorded before the
 * program first overwrites that setting.
 */
#include "theme/ui_theme.hpp"

#include <gdkmm/screen.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/settings.h>
#include <gtkmm/stylecontext.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>

#include "game/assist/solver_assists.hpp"
#include "platform/decimal.hpp"
#include "theme/text_scaling.hpp"

namespace quillet {

namespace {

// The colours on screen; the default scheme in light mode until a theme is applied.
std::optional<ThemeColors>& current() {
  // Empty until themeColors() or applyTheme() fills it. Later themes are assigned into the same
  // object, so a reference obtained from themeColors() stays valid but its colours change with the
  // theme.
  static std::optional<ThemeColors> colors;
  return colors;
}

// The theme's sheet now installed on the screen, null before the first applyTheme(). The handle
// has to be kept because GTK can only remove a provider that is passed back to it.
Glib::RefPtr<Gtk::CssProvider>& provider() {
  static Glib::RefPtr<Gtk::CssProvider> p;
  return p;
}

std::string px(double size) {
  return decimal::fixed(size, 2) + "px";
}

// Three sources meet here. The palette depends on the brightness alone, the Material roles on the
// scheme's seed and the brightness, and the three scheme colours at the end are taken from the
// scheme directly, whatever the brightness.
ThemeColors resolve(bool dark, const AppScheme& scheme) {
  const Palette& palette = dark ? Palette::dark() : Palette::light();
  MaterialScheme m = MaterialScheme::fromSeed(scheme.seed(), dark);
  ThemeColors c;
  c.dark = dark;
  c.background = rgba(palette.background);
  c.card = rgba(palette.card);
  c.tint = rgba(palette.tint);
  c.ink = rgba(palette.ink);
  c.softInk = rgba(palette.softInk);
  c.primary = rgba(m.primary);
  c.onPrimary = rgba(m.onPrimary);
  c.primaryContainer = rgba(m.primaryContainer);
  c.onPrimaryContainer = rgba(m.onPrimaryContainer);
  c.secondary = rgba(m.secondary);
  c.surface = rgba(m.surface);
  c.onSurface = rgba(m.onSurface);
  c.secondaryContainer = rgba(m.secondaryContainer);
  c.onSecondaryContainer = rgba(m.onSecondaryContainer);
  c.onSurfaceVariant = rgba(m.onSurfaceVariant);
  c.outline = rgba(m.outline);
  c.outlineVariant = rgba(m.outlineVariant);
  c.surfaceContainerHighest = rgba(m.surfaceContainerHighest);
  c.error = rgba(m.error);
  c.errorContainer = rgba(m.errorContainer);
  c.onErrorContainer = rgba(m.onErrorContainer);
  c.schemeStart = rgba(scheme.start());
  c.schemeSeed = rgba(scheme.seed());
  c.schemeEnd = rgba(scheme.end());
  return c;
}

}  // namespace

Gdk::RGBA rgba(Argb color, double opacity) {
  Gdk::RGBA c;
  c.set_rgba(color::red(color) / 255.0, color::green(color) / 255.0, color::blue(color) / 255.0,
             color::alpha(color) / 255.0 * opacity);
  return c;
}

Argb toArgb(const Gdk::RGBA& c) {
  // Clamping comes first because a component above 1 would need more than eight bits and spill
  // into the neighbouring channel once shifted. Rounding is to the nearest step: 0.5 becomes 127.5
  // and then 128, or 0x80.
  const auto byte = [](double v) {
    return static_cast<Argb>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
  };
  return byte(c.get_alpha()) << 24 | byte(c.get_red()) << 16 | byte(c.get_green()) << 8 |
         byte(c.get_blue());
}

std::string hexOf(const Gdk::RGBA& c) {
  // Room for exactly '#', six hex digits and the closing zero. This relies on components between 0
  // and 1, as they are not clamped here. Adding 0.5 before the cut to int rounds to the nearest
  // step, so 0.5 gives 128, written 80.
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", static_cast<int>(c.get_red() * 255 + 0.5),
                static_cast<int>(c.get_green() * 255 + 0.5),
                static_cast<int>(c.get_blue() * 255 + 0.5));
  return buf;
}

const ThemeColors& themeColors() {
  // Painting code may ask before a theme has been applied. The light standard scheme is then
  // resolved and kept, but no sheet is installed and no signal is emitted.
  if (!current()) current() = resolve(false, AppScheme::standard());
  return *current();
}

Gdk::RGBA unratedStar() {
  const ThemeColors& c = themeColors();
  // On a dark ground the outline variant is too close to the ground to be seen: the
  // outline colour itself there.
  if (c.dark) return c.outline;
  // A copy, so that thinning the alpha leaves the shared theme colours as they are. An opaque
  // outline variant comes out at alpha 0.6.
  Gdk::RGBA colour = c.outlineVariant;
  colour.set_alpha(colour.get_alpha() * 0.6);
  return colour;
}

sigc::signal<void()>& signal_theme_changed() {
  // One signal for the whole program, created at the first call. applyTheme() emits it after both
  // the sheet and the stored colours are new, so a listener can read themeColors() straight away.
  static sigc::signal<void()> changed;
  return changed;
}

// Builds text only and installs nothing. The @ colours are used here but not defined, so the
// result has to be joined to a sheet that defines them, as applyTheme() does with theme::css().
// `scale` runs while the text is built, so a new text scale needs a new sheet.
std::string kitCss(const std::function<double(double)>& scale) {
  auto size = [&](double s) { return px(scale(s)); };
  // The splash page and button labels grow at most 1.3 times.
  auto capped = [&](double s) { return px(std::min(scale(s), 1.3 * s)); };
  std::string css;
  css += ".quillet-row-title { font-size: " + size(16) +
         "; font-weight: 700; color: @quillet_ink; }\n";
  css += ".quillet-secondary { font-size: " + size(13) + "; color: @m3_on_surface_variant; }\n";
  css += ".quillet-caption { font-size: " + size(12.5) + "; color: @m3_on_surface_variant; }\n";
  css +=
      ".quillet-error-text { font-size: " + size(13) + "; font-weight: 600; color: @m3_error; }\n";
  css += ".quillet-section-heading { font-size: " + size(12) +
         "; font-weight: 800; letter-spacing: 0.8px; color: @m3_primary; }\n";
  css += ".quillet-status-title { font-size: " + size(16) + "; font-weight: 700; }\n";
  css += ".quillet-status-title.quillet-error { color: @m3_error; }\n";
  css += ".quillet-detail-label { font-size: " + size(14) +
         "; font-weight: 600; color: @m3_on_surface_variant; }\n";
  css += ".quillet-detail-value { font-size: " + size(14) + "; }\n";
  css += ".quillet-dialog-title { font-size: " + size(24) + "; color: @quillet_ink; }\n";
  css += ".quillet-dialog-body { font-size: " + size(14) + "; color: @m3_on_surface_variant; }\n";
  css += ".quillet-dialog, .quillet-dialog > box { background-color: @quillet_card; }\n";
  css += ".quillet-app-bar-title { font-size: " + size(22) + "; color: #FFFFFF; }\n";
  css +=
      ".quillet-app-bar button, .quillet-app-bar-button { color: #FFFFFF; border-radius: 999px; "
      "background: none; border: none; box-shadow: none; min-width: 40px; min-height: 40px; }\n";
  css += ".quillet-app-bar-button:hover { background-color: alpha(#FFFFFF, 0.12); }\n";
  // Keyboard focus on the bar's white buttons: a solid white ring.
  css +=
      ".quillet-app-bar button, .quillet-app-bar-button { outline: 2px solid alpha(#FFFFFF, 0.9); "
      "outline-offset: -2px; -gtk-outline-radius: 999px; }\n";
  css +=
      ".quillet-list-row.quillet-tappable:hover { background-color: alpha(@m3_on_surface_variant, "
      "0.06); }\n";
  css +=
      ".quillet-list-row.quillet-tappable:active { background-color: alpha(@m3_on_surface_variant, "
      "0.12); }\n";
  css += ".quillet-list-row { background-color: transparent; }\n";
  css +=
      ".quillet-divider { min-height: 1px; background-color: alpha(@m3_outline_variant, 0.6); }\n";
  css += ".quillet-tile { border-radius: 12px; }\n";
  // Segmented choices (a row of linked toggle buttons) in the theme's colours, light or dark.
  css +=
      ".quillet-segments button { background-image: none; background-color: @quillet_card; "
      "color: @quillet_ink; border-color: @m3_outline; box-shadow: none; text-shadow: none; "
      "-gtk-icon-shadow: none; }\n";
  // The hover tint is a gradient with the same colour at both ends, which makes it an image layer
  // above the background colour. A checked segment therefore keeps its own fill while hovered.
  css +=
      ".quillet-segments button:hover { background-image: linear-gradient(alpha(@m3_on_surface, "
      "0.08), alpha(@m3_on_surface, 0.08)); }\n";
  css +=
      ".quillet-segments button:checked { background-color: @m3_secondary_container; "
      "color: @m3_on_secondary_container; }\n";
  // The day calendar: its days in the theme's ink, the picked one filled with the primary.
  css +=
      ".quillet-day-calendar-day { border-radius: 999px; min-width: 32px; min-height: 32px; "
      "padding: 0; color: @quillet_ink; }\n";
  css +=
      ".quillet-day-calendar-day.quillet-day-calendar-chosen { background-image: none; "
      "background-color: @m3_primary; color: @m3_on_primary; }\n";
  css += ".quillet-day-calendar-day:disabled { color: alpha(@quillet_ink, 0.38); }\n";
  css += ".quillet-day-calendar-month { font-weight: 700; font-size: " + capped(16) +
         "; color: @quillet_ink; }\n";
  // The weekday names grow no more than the days under them: seven columns of them fit a
  // dialog over the narrowest window.
  css += ".quillet-day-calendar-weekday { font-weight: 700; font-size: " + capped(13) +
         "; color: @quillet_soft_ink; }\n";
  // Reaches the labels inside all buttons, the toolkit's own included. A class selector outranks
  // the two element names, which is how .quillet-play-label keeps its larger size inside a button.
  // The 14 is also the base size in buttonTextScale(), so the two must change together.
  css +=
      "button label, .quillet-button-label { font-size: " + capped(14) + "; font-weight: 500; }\n";
  css +=
      ".quillet-text-button { background: none; border: none; box-shadow: none; color: "
      "@m3_primary; "
      "border-radius: 999px; padding: 8px 16px; }\n";
  css +=
      ".quillet-filled-button { border-radius: 999px; padding: 8px 20px; border: none; box-shadow: "
      "none; "
      "background-image: none; background-color: @m3_primary; color: @m3_on_primary; }\n";
  // A filled button that cannot be used looks so, as a whole (not only its glyph).
  css +=
      "button.quillet-filled-button:disabled, button.suggested-action:disabled { "
      "background-color: alpha(@m3_on_surface, 0.12); color: alpha(@m3_on_surface, 0.38); }\n";
  css += ".quillet-placeholder-title { font-size: " + size(22) +
         "; font-weight: 700; color: @quillet_ink; }\n";

  // The splash page.
  css += ".quillet-splash-title { font-size: " + capped(40) +
         "; font-weight: 800; letter-spacing: -0.5px; color: #FFFFFF; }\n";
  css += ".quillet-splash-tagline { font-size: " + capped(17) +
         "; font-weight: 500; color: alpha(#FFFFFF, 0.88); }\n";
  css += ".quillet-splash-note { font-size: " + capped(13) + "; color: alpha(#FFFFFF, 0.75); }\n";
  css +=
      ".quillet-splash-line { font-size: " + capped(15) + "; font-weight: 700; color: #FFFFFF; }\n";
  css += ".quillet-splash-error { font-size: " + capped(14) +
         "; font-weight: 600; color: #FFFFFF; background-color: alpha(#7F1D1D, 0.85); "
         "border-radius: 12px; padding: 8px 14px; }\n";
  // The transparent border takes up its 1.5px at all times. Focus only colours it, so the field
  // does not change size or shift its neighbours.
  css +=
      ".quillet-splash-name { background-color: alpha(#FFFFFF, 0.16); border-radius: 999px; "
      "border: 1.5px solid transparent; }\n";
  css += ".quillet-splash-name.quillet-focused { border-color: alpha(#FFFFFF, 0.7); }\n";
  css += "entry.quillet-splash-name-text { font-size: " + capped(18) +
         "; font-weight: 700; color: #FFFFFF; caret-color: #FFFFFF; background: none; "
         "border: none; box-shadow: none; outline: none; padding: 0; min-height: 44px; }\n";
  css += "entry.quillet-splash-name-text selection { background-color: alpha(#FFFFFF, 0.35); }\n";
  css += ".quillet-splash-name-hint { font-size: " + capped(18) +
         "; font-weight: 500; color: alpha(#FFFFFF, 0.6); }\n";
  css +=
      ".quillet-splash-die { background: none; border: none; box-shadow: none; padding: 0; "
      "min-width: 40px; min-height: 40px; border-radius: 999px; "
      "outline: 2px solid alpha(#FFFFFF, 0.9); outline-offset: -2px; -gtk-outline-radius: 999px; "
      "}\n";
  css += ".quillet-splash-die:hover { background-color: alpha(#FFFFFF, 0.14); }\n";
  css += ".quillet-splash-die:active { background-color: alpha(#FFFFFF, 0.26); }\n";
  css +=
      ".quillet-splash-about { color: alpha(#FFFFFF, 0.9); background: none; border: none; "
      "box-shadow: none; border-radius: 999px; padding: 6px 14px; }\n";
  css += ".quillet-splash-about:hover { background-color: alpha(#FFFFFF, 0.10); }\n";
  css += ".quillet-splash-about label { font-size: " + capped(15) + "; font-weight: 600; }\n";
  css += ".quillet-splash-version { font-size: " + capped(12) +
         "; font-weight: 500; letter-spacing: 0.3px; color: alpha(#FFFFFF, 0.55); }\n";
  css += ".quillet-play-label { font-size: " + capped(24) +
         "; font-weight: 900; letter-spacing: 0.2px; color: #FFFFFF; }\n";
  css +=
      "button.quillet-play { padding: 16px 40px; background: none; border: none; "
      "box-shadow: none; outline: none; }\n";
  // Key caps, the keyboard page and the on-screen keyboard.
  css += ".quillet-key-cap { font-size: " + size(13) +
         "; font-weight: 600; color: @quillet_ink; "
         "border: 1px solid @m3_outline_variant; border-radius: 8px; padding: 2px 8px; }\n";
  css += ".quillet-badge { font-size: " + size(12) +
         "; font-weight: 700; border-radius: 999px; "
         "padding: 2px 8px; background-color: @m3_secondary_container; "
         "color: @m3_on_secondary_container; }\n";
  css +=
      ".quillet-locked-on { font-size: " + size(13) + "; font-weight: 700; color: @m3_primary; }\n";
  css += ".quillet-note { font-size: " + size(14) + "; color: @quillet_ink; }\n";
  css += ".quillet-capture-card { min-height: 72px; }\n";
  css +=
      ".quillet-outlined-button { border-radius: 999px; padding: 6px 16px; background: none; "
      "box-shadow: none; border: 1px solid @m3_outline; color: @m3_primary; }\n";
  // Outlined, dense text fields: a one-line entry, or a scrolled frame around a text view
  // (which takes the focused look through `quillet-focused`); the outline thickens in the
  // primary colour while the field has the focus.
  css +=
      "entry.quillet-outlined-field, scrolledwindow.quillet-outlined-field { "
      "background-image: none; background-color: transparent; box-shadow: none; "
      "border: 1px solid @m3_outline; border-radius: 4px; }\n";
  css += "entry.quillet-outlined-field { min-height: 36px; padding: 0 12px; }\n";
  // The second pixel of the thicker outline is an inset shadow, which takes no room in the layout.
  // A 2px border would move the text whenever the focus came or went.
  css +=
      "entry.quillet-outlined-field:focus, scrolledwindow.quillet-outlined-field.quillet-focused "
      "{ border-color: @m3_primary; box-shadow: inset 0 0 0 1px @m3_primary; }\n";
  css +=
      "scrolledwindow.quillet-outlined-field textview, scrolledwindow.quillet-outlined-field "
      "textview text { background-color: transparent; }\n";
  // Tonal buttons: the secondary container's colours, for actions inside cards and rows.
  css +=
      "button.quillet-tonal-button { background-image: none; border: none; box-shadow: none; "
      "border-radius: 999px; padding: 6px 14px; background-color: @m3_secondary_container; "
      "color: @m3_on_secondary_container; }\n";
  // As with the segments, the tint is an image layer, so the button's own background colour stays
  // visible beneath it.
  css +=
      "button.quillet-tonal-button:hover { background-image: "
      "linear-gradient(alpha(@m3_on_secondary_container, 0.08), "
      "alpha(@m3_on_secondary_container, 0.08)); }\n";
  css += "button.quillet-tonal-button:disabled { opacity: 0.45; }\n";
  css += ".quillet-keyboard { background-color: @quillet_keyboard; }\n";
  // The zero padding and minimum sizes undo the desktop theme's button sizes, leaving the key's
  // size to its content and its container.
  css +=
      "button.quillet-key { background-image: none; background-color: @quillet_key; border: none; "
      "border-radius: 10px; box-shadow: 0 1px 2px alpha(#000000, 0.3); padding: 0; min-height: 0; "
      "min-width: 0; color: @m3_on_surface; transition: background-color 200ms; }\n";
  css +=
      "button.quillet-key:hover { background-image: linear-gradient(alpha(@m3_on_surface, 0.06), "
      "alpha(@m3_on_surface, 0.06)); }\n";
  css +=
      "button.quillet-key:active { background-image: linear-gradient(alpha(@m3_on_surface, 0.14), "
      "alpha(@m3_on_surface, 0.14)); }\n";
  // This and the next rule change only colours, so the hover and pressed layers above still lie
  // over them. Both have the same specificity, so on a key with both classes the later one, the
  // "on" look, wins.
  css += "button.quillet-key.quillet-key-accent { background-color: @m3_primary_container; }\n";
  css +=
      "button.quillet-key.quillet-key-on { background-color: @m3_primary; color: @m3_on_primary; "
      "}\n";
  css += ".quillet-key-letter { font-size: " + size(19) +
         "; font-weight: 700; color: @m3_on_surface; }\n";
  css += ".quillet-key-word { font-size: " + size(13) +
         "; font-weight: 700; color: @m3_on_surface; }\n";
  css += ".quillet-accent-entry label { font-size: " + size(19) + "; font-weight: 700; }\n";
  css += "tooltip label { font-size: " + size(13) + "; }\n";
  // Gets the uncapped sizes. `size` refers to this call's `scale`, so it must not be kept for use
  // after kitCss() has returned.
  css += solverAssistsCss(size);
  return css;
}

Glib::RefPtr<Gtk::CssProvider> loadSheet(
    std::initializer_list<std::function<std::string()>> sheets) {
  // Shared by all calls, so later refusals stay silent, whether they come from the theme's sheet
  // or from a screen's own.
  static bool reported = false;
  // This local hides the provider() function above. Nothing here touches the installed sheet; the
  // caller does the removing and adding.
  auto provider = Gtk::CssProvider::create();
  for (const auto& sheet : sheets) {
    try {
      // Loading clears what the provider held, so the same one can serve for the next attempt. The
      // sheet is also built inside the try, but only a Glib::Error leads on to the next; other
      // exceptions reach the caller.
      provider->load_from_data(sheet());
      return provider;
    } catch (const Glib::Error& e) {
      if (!reported) {
        reported = true;
        std::fprintf(stderr, "quillet: the style sheet was refused: %s\n", e.what().c_str());
      }
    }
  }
  return provider;
}

void installScaledSheet(std::string (*sheet)(double textScale)) {
  static std::map<std::string (*)(double), Glib::RefPtr<Gtk::CssProvider>> providers;
  // The function pointer is the key. The first call puts in an empty entry and goes on; a repeated
  // call finds it and returns, so a screen can call this each time it is built without adding a
  // second listener.
  if (!providers.try_emplace(sheet).second) return;
  auto load = [sheet] {
    auto screen = Gdk::Screen::get_default();
    // Without a screen the entry stays null, but the listener is still connected below, so the
    // next theme change tries again.
    if (!screen) return;
    Glib::RefPtr<Gtk::CssProvider>& provider = providers[sheet];
    // The old provider has to go before its handle is overwritten; otherwise it would stay
    // installed with nothing left to remove it by.
    if (provider) Gtk::StyleContext::remove_provider_for_screen(screen, provider);
    // Read anew at each load, so a changed font DPI takes effect with the next theme change.
    const double factor = platformTextScale();
    provider = loadSheet({[sheet, factor] { return sheet(factor); }, [sheet] { return sheet(1); }});
    // One step above the theme's priority, so these rules win over the theme's whichever of the
    // two was added last.
    Gtk::StyleContext::add_provider_for_screen(screen, provider,
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  };
  load();
  signal_theme_changed().connect(load);
}

double platformTextScale() {
  // The resolution the toolkit gives text: the desktop's font DPI times GDK_DPI_SCALE. Text
  // sized in points (the desktop's own font among them) grows with it, so the sizes in
  // pixels follow the same factor.
  auto screen = Gdk::Screen::get_default();
  const double resolution = screen ? screen->get_resolution() : -1;
  // GDK reports -1 when no resolution is set, and a missing screen is given the same value, so
  // both mean unscaled text. Otherwise 96 DPI counts as 1: a resolution of 144 gives 1.5.
  if (resolution <= 0) return 1.0;
  return resolution / 96.0;
}

int widthForText(int px, double fontPx) {
  // Growth of this one font size, not the bare platform factor. If 12px text is scaled to 18,
  // growth is 1.5 and a width of 120 becomes 180; a growth below 1 leaves 120. `fontPx` must not
  // be zero, as it is the divisor.
  const double growth = TextScaling::app(platformTextScale(), fontPx) / fontPx;
  return static_cast<int>(std::lround(px * std::max(1.0, growth)));
}

double buttonTextScale() {
  return TextScaling::buttonLabel(platformTextScale(), 14) / 14;
}

namespace {

// The desktop's own wish for a dark theme. The program writes the toolkit's "prefer dark"
// setting itself so that the toolkit's widgets (combo boxes, switches, scroll bars, menus)
// follow the brightness on screen; the desktop's value is kept apart from what the program
// wrote, so that the "system" mode still reads the desktop's.
struct DesktopDark {
  // Set once the desktop's value has been read and the listener connected, so that both happen a
  // single time.
  bool known = false;
  bool value = false;
  // True only while tellToolkitDark() is setting the property, which tells the listener to ignore
  // that change.
  bool writing = false;
};

DesktopDark& desktopDark() {
  static DesktopDark state;
  return state;
}

// Has to run before the program's first write to the setting, since the value read here is taken
// as the desktop's. Both users of this state therefore call it before anything else they do with
// the setting.
void watchDesktopDark(const Glib::RefPtr<Gtk::Settings>& settings) {
  DesktopDark& state = desktopDark();
  if (state.known) return;
  state.known = true;
  state.value = settings->property_gtk_application_prefer_dark_theme().get_value();
  settings->property_gtk_application_prefer_dark_theme().signal_changed().connect([settings] {
    DesktopDark& s = desktopDark();
    if (!s.writing) s.value = settings->property_gtk_application_prefer_dark_theme().get_value();
  });
}

void tellToolkitDark(bool dark) {
  auto settings = Gtk::Settings::get_default();
  if (!settings) return;
  watchDesktopDark(settings);
  // Comes after the watch call, so the desktop's value is recorded even when nothing needs
  // writing.
  if (settings->property_gtk_application_prefer_dark_theme().get_value() == dark) return;
  DesktopDark& state = desktopDark();
  // The change signal is emitted during set_value(), so the flag has to surround that call.
  // Without it, applying a dark theme on a light desktop would be recorded as the desktop's own
  // wish, and the "system" mode would stay dark.
  state.writing = true;
  settings->property_gtk_application_prefer_dark_theme().set_value(dark);
  state.writing = false;
}

}  // namespace

bool systemPrefersDark() {
  auto settings = Gtk::Settings::get_default();
  if (!settings) return false;
  watchDesktopDark(settings);
  // Uses the recorded value, as the property itself may hold what the program wrote. The theme's
  // name is the second hint, compared without regard to case: "Adwaita-dark" counts as dark.
  if (desktopDark().value) return true;
  Glib::ustring name = settings->property_gtk_theme_name().get_value();
  return name.lowercase().find("dark") != Glib::ustring::npos;
}

void applyTheme(bool dark, const AppScheme& scheme) {
  // Font sizes are given in pixels, which the toolkit does not scale by the desktop's
  // font DPI: the program's own text scaler decides how much each size grows.
  double factor = platformTextScale();
  auto screen = Gdk::Screen::get_default();
  tellToolkitDark(dark);
  if (provider()) Gtk::StyleContext::remove_provider_for_screen(screen, provider());
  // Should the scaled sheet be refused, the unscaled one and then the colours alone follow.
  provider() = loadSheet({
      [&] {
        return theme::css(scheme, dark) +
               kitCss([factor](double s) { return TextScaling::app(factor, s); });
      },
      [&] { return theme::css(scheme, dark) + kitCss([](double s) { return s; }); },
      [&] { return theme::css(scheme, dark); },
  });
  Gtk::StyleContext::add_provider_for_screen(screen, provider(),
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  // Stored before the signal goes out, since listeners may repaint from themeColors() at once.
  // Until this line the old colours are still returned, which is why the sheet is built from
  // `scheme` and `dark` themselves.
  current() = resolve(dark, scheme);
  signal_theme_changed().emit();
}

}  // namespace quillet
