// The style sheet that applies a colour scheme and a palette to GTK.

#include <sstream>

#include "theme/theme.hpp"

namespace quillet::theme {

namespace {

// Collects the style sheet as text in the order of the calls. Nothing is parsed or checked here,
// so a mistake in a name or rule shows only when GTK loads the result.
class Sheet {
 public:
  // Writes one GTK colour definition. The name goes in without the @ that rules put before it when
  // they use the colour.
  void define(const std::string& name, Argb c) {
    out_ << "@define-color " << name << ' ' << color::hex(c) << ";\n";
  }
  // Appends the text unchanged, with no separator, so each block has to bring its own line ends.
  void raw(std::string_view text) { out_ << text; }
  std::string str() const { return out_.str(); }

 private:
  std::ostringstream out_;
};

}  // namespace

// Depends on its two arguments and not on schemeChoice() or themeChoice(). The caller must first
// settle ThemeMode::system into light or dark, and call again after either choice changes.
std::string css(const AppScheme& scheme, bool dark) {
  // The palette follows the brightness alone; the scheme has no influence on the @quillet_ roles
  // defined from it.
  const Palette& p = dark ? Palette::dark() : Palette::light();
  MaterialScheme m = MaterialScheme::fromSeed(scheme.seed(), dark);
  // Replaces the surface derived from the seed with a fixed one for each brightness. This must
  // come before the `roles` table, which copies the values. The other surface roles keep their
  // seeded colours.
  m.surface = dark ? 0xFF1B1929 : 0xFFFBFAFF;

  Sheet s;
  s.raw("/* Generated from the colour scheme and the palette. */\n");
  s.define("quillet_background", p.background);
  s.define("quillet_card", p.card);
  s.define("quillet_tint", p.tint);
  s.define("quillet_ink", p.ink);
  s.define("quillet_soft_ink", p.softInk);
  // The names count from 1 while the array counts from 0: cardGradient[0] becomes
  // quillet_card_gradient_1.
  for (std::size_t i = 0; i < p.cardGradient.size(); ++i) {
    s.define("quillet_card_gradient_" + std::to_string(i + 1), p.cardGradient[i]);
  }
  // Single roles are listed by hand, so a new Palette field reaches the style sheets only once it
  // has a line here. camelCase fields become snake_case names.
  s.define("quillet_keyboard", p.keyboard);
  s.define("quillet_key", p.key);
  s.define("quillet_active_clue", p.activeClue);
  s.define("quillet_crossing_clue", p.crossingClue);
  s.define("quillet_square", p.square);
  s.define("quillet_block", p.block);
  s.define("quillet_letter", p.letter);
  s.define("quillet_number", p.number);
  s.define("quillet_grid_line", p.gridLine);
  s.define("quillet_circle", p.circle);
  s.define("quillet_word", p.word);
  s.define("quillet_cursor", p.cursor);
  s.define("quillet_wrong", p.wrong);
  s.define("quillet_revealed", p.revealed);
  s.define("quillet_pencil", p.pencil);
  s.define("quillet_linked_clue", p.linkedClue);
  s.define("quillet_linked_word", p.linkedWord);
  s.define("quillet_success", p.success);
  s.define("quillet_success_soft", p.successSoft);
  // Five accents, quillet_accent_1 to quillet_accent_5; the count follows the array's size in
  // Palette.
  for (std::size_t i = 0; i < p.accents.size(); ++i) {
    s.define("quillet_accent_" + std::to_string(i + 1), p.accents[i]);
  }
  // The `ring` field is published as plain quillet_life_ring, without a suffix of its own.
  s.define("quillet_life_ring_band", p.lifeRing.band);
  s.define("quillet_life_ring", p.lifeRing.ring);

  // These three are the gradient stops of the app bar and the brand card below, both of which set
  // white text on them. The seed is also the app bar's plain background colour.
  s.define("quillet_scheme_start", scheme.start());
  s.define("quillet_scheme_seed", scheme.seed());
  s.define("quillet_scheme_end", scheme.end());

  // Names stand here without their m3_ prefix, which the loop below adds. A further Material role
  // needs one more row and nothing else.
  const std::pair<const char*, Argb> roles[] = {
      {"primary", m.primary},
      {"on_primary", m.onPrimary},
      {"primary_container", m.primaryContainer},
      {"on_primary_container", m.onPrimaryContainer},
      {"inverse_primary", m.inversePrimary},
      {"secondary", m.secondary},
      {"on_secondary", m.onSecondary},
      {"secondary_container", m.secondaryContainer},
      {"on_secondary_container", m.onSecondaryContainer},
      {"tertiary", m.tertiary},
      {"on_tertiary", m.onTertiary},
      {"tertiary_container", m.tertiaryContainer},
      {"on_tertiary_container", m.onTertiaryContainer},
      {"error", m.error},
      {"on_error", m.onError},
      {"error_container", m.errorContainer},
      {"on_error_container", m.onErrorContainer},
      {"surface", m.surface},
      {"on_surface", m.onSurface},
      {"surface_variant", m.surfaceVariant},
      {"on_surface_variant", m.onSurfaceVariant},
      {"surface_container_lowest", m.surfaceContainerLowest},
      {"surface_container_low", m.surfaceContainerLow},
      {"surface_container", m.surfaceContainer},
      {"surface_container_high", m.surfaceContainerHigh},
      {"surface_container_highest", m.surfaceContainerHighest},
      {"inverse_surface", m.inverseSurface},
      {"on_inverse_surface", m.onInverseSurface},
      {"outline", m.outline},
      {"outline_variant", m.outlineVariant},
  };
  // The std::string is needed because two C strings cannot be joined with +.
  for (const auto& [name, c] : roles) s.define(std::string("m3_") + name, c);

  // The rules take their theme colours by name, so this text is the same for each scheme and
  // brightness. In GTK, mix(a, b, f) moves from a towards b by f: a hovered check box is 92 % card
  // and 8 % primary. Several rules set background-image to none because an image from the
  // toolkit's theme would cover the background colour. The :not() parts of the popover rule spare
  // disabled buttons and those with filled styles, whose text must not take the popover's ink.
  s.raw(R"css(
window, .quillet-page { background-color: @quillet_background; color: @quillet_ink; }
.quillet-card {
  background-color: @quillet_card; border-radius: 18px;
  border: 1px solid alpha(@m3_outline_variant, 0.5);
}
.quillet-outlined-card {
  background-color: @quillet_card; border-radius: 18px; border: 1px solid @m3_outline_variant;
}
.quillet-app-bar {
  color: #FFFFFF; min-height: 56px; background-color: @quillet_scheme_seed;
  background-image: linear-gradient(to right, @quillet_scheme_start, @quillet_scheme_seed, @quillet_scheme_end);
}
.quillet-app-bar label, .quillet-app-bar image, .quillet-app-bar button { color: #FFFFFF; }
.quillet-brand-card {
  color: #FFFFFF; border-radius: 16px;
  background-image: linear-gradient(to right, @quillet_scheme_start, @quillet_scheme_seed, @quillet_scheme_end);
}
.quillet-tile-normal { background-color: @m3_primary_container; color: @m3_on_primary_container; border-radius: 12px; }
.quillet-tile-muted { background-color: @m3_surface_container_highest; color: @m3_on_surface_variant; border-radius: 12px; }
.quillet-tile-error { background-color: @m3_error_container; color: @m3_on_error_container; border-radius: 12px; }
.quillet-secondary { font-size: 13px; color: @m3_on_surface_variant; }
.quillet-caption { font-size: 12.5px; color: @m3_on_surface_variant; }
.quillet-error-text { font-size: 13px; font-weight: 600; color: @m3_error; }
.quillet-section-heading { font-size: 12px; font-weight: 800; letter-spacing: 0.8px; color: @m3_primary; }
button.suggested-action, .quillet-filled-button {
  background-image: none; background-color: @m3_primary; color: @m3_on_primary; border-color: @m3_primary;
}
entry {
  background-image: none; background-color: @quillet_background; border-radius: 12px;
  border-color: transparent; box-shadow: none;
}
dialog, dialog .dialog-vbox, messagedialog { background-color: @quillet_card; color: @quillet_ink; }
menu, .menu, .context-menu, popover {
  background-image: none; background-color: @quillet_card; color: @quillet_ink;
  border-color: @m3_outline_variant;
}
menu menuitem, .menu menuitem, .context-menu menuitem, popover modelbutton {
  color: @quillet_ink; text-shadow: none;
}
menu menuitem:hover, .menu menuitem:hover, .context-menu menuitem:hover,
popover modelbutton:hover {
  background-image: none; background-color: @m3_secondary_container; color: @m3_on_secondary_container;
}
menu menuitem:disabled, .menu menuitem:disabled, popover modelbutton:disabled {
  color: alpha(@quillet_ink, 0.45);
}
menu separator, popover separator { background-color: @m3_outline_variant; }
/* The toolkit greys the buttons of an unfocused window's popover to 3:1; their texts keep
   the popover's ink. */
popover button:backdrop:not(:disabled):not(.suggested-action):not(.destructive-action):not(.quillet-filled-button),
popover modelbutton:backdrop:not(:disabled) {
  color: @quillet_ink;
}
/* Check boxes and radio buttons in the program's scheme, whatever the toolkit's theme. */
checkbutton > check, radiobutton > radio {
  background-image: none; background-color: @quillet_card; border-color: @m3_outline;
  box-shadow: none; color: @m3_on_primary; -gtk-icon-shadow: none;
}
checkbutton > check:hover, radiobutton > radio:hover {
  background-color: mix(@quillet_card, @m3_primary, 0.08);
}
checkbutton > check:checked, checkbutton > check:indeterminate,
radiobutton > radio:checked, radiobutton > radio:indeterminate {
  background-color: @m3_primary; border-color: @m3_primary;
}
checkbutton > check:checked:hover, checkbutton > check:indeterminate:hover,
radiobutton > radio:checked:hover, radiobutton > radio:indeterminate:hover {
  background-color: mix(@m3_primary, @m3_on_primary, 0.1);
}
checkbutton > check:disabled, radiobutton > radio:disabled {
  background-color: transparent; border-color: alpha(@m3_outline, 0.4);
}
checkbutton > check:checked:disabled, checkbutton > check:indeterminate:disabled,
radiobutton > radio:checked:disabled, radiobutton > radio:indeterminate:disabled {
  background-color: alpha(@m3_primary, 0.4); border-color: transparent;
}
)css");
  // Left out in light mode, where the toolkit's switch stays as it is. The off track is 80 %
  // outline and 20 % card, its border the same. The knob rule has no :checked condition, so it
  // also applies to a switch that is on; disabled switches keep the toolkit's look.
  if (dark) {
    // The toolkit's own off switch is a dark track on a dark ground: the track and its
    // knob are lifted to 3:1 against the page, the card and the tint.
    s.raw(R"css(
switch:not(:checked):not(:disabled) {
  background-image: none; background-color: mix(@m3_outline, @quillet_card, 0.2);
  border-color: mix(@m3_outline, @quillet_card, 0.2);
}
switch:not(:disabled) slider {
  background-image: none; background-color: @m3_on_surface; border-color: @m3_outline;
}
)css");
  }
  // Returns the complete text by value, so it outlives the local sheet.
  return s.str();
}

}  // namespace quillet::theme
