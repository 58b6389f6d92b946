/*
 * Builds the solving screen's style sheet as one string for a given text scale and registers the
 * builder. The rules run from header and menu through clue bar, clue panel and clue card to the
 * player colours. Their order matters: where two selectors weigh the same, the later one wins.
 * Font sizes mostly go through the capped size helpers, while paddings and least sizes are fixed
 * pixels. Named colours such as @quillet_ink are used but not defined here, so the theme has to
 * supply them.
 */
#include <gtkmm/stylecontext.h>

#include <algorithm>

#include "game/solver/solver_page.hpp"
#include "game/solver/solver_widgets.hpp"
#include "platform/decimal.hpp"
#include "theme/text_scaling.hpp"
#include "theme/ui_theme.hpp"

namespace quillet {

namespace {

// Walks the low 24 bits four at a time from the top, so the alpha byte is dropped: 0xFF34D399
// gives "#34d399".
std::string hex(std::uint32_t argb) {
  static const char* digits = "0123456789abcdef";
  std::string s = "#";
  for (int shift = 20; shift >= 0; shift -= 4) s += digits[(argb >> shift) & 0xF];
  return s;
}

// The sheet under a text scale factor: the screen's text grows at most 1.3 times, its
// header 1.15 times, the clue panel's twice.
std::string sheet(double factor) {
  // Takes the smaller of the scaled size and `cap` times the unscaled one, so body(14) stops at
  // 18.2 pixels however large the factor. CSS needs a point as decimal mark, so a locale's comma
  // must not get into this text.
  auto size = [factor](double s, double cap) {
    return decimal::fixed(std::min(TextScaling::app(factor, s), cap * s), 2) + "px";
  };
  auto body = [&](double s) { return size(s, 1.3); };
  // The same 1.15 limits the text scale in compactTitleMin, which reserves the title's width;
  // change the two together.
  auto head = [&](double s) { return size(s, 1.15); };
  auto panel = [&](double s) { return size(s, 2); };
  std::string css;
  css +=
      ".solver-header { background-image: linear-gradient(to right, @quillet_scheme_start, "
      "@quillet_scheme_seed, @quillet_scheme_end); color: #FFFFFF; }\n";
  // Labels are named themselves because a colour inherited from the header would lose to any theme
  // rule that matches the label directly.
  css += ".solver-header label { color: #FFFFFF; }\n";
  // 40 pixels plus 4 of padding on each side make 48, the width fitCompact counts for a button.
  css +=
      "button.solver-header-button { background: none; border: none; box-shadow: none; "
      "color: #FFFFFF; min-width: 40px; min-height: 40px; padding: 4px; }\n";
  css +=
      "button.solver-header-button:hover { background-color: alpha(#FFFFFF, 0.12); "
      "border-radius: 999px; }\n";
  // Without padding the slim button is 44 pixels in all, against 48 for the normal one, although
  // its least size is larger.
  css +=
      ".solver-header.slim button.solver-header-button { min-width: 44px; min-height: 44px; "
      "padding: 0; }\n";
  // The selector names both the header and the label class to outweigh the white label rule above;
  // the badge alone would lose its dark text.
  css +=
      ".solver-header label.solver-header-badge { background-color: #34D399; color: #1E1B2E; "
      "border-radius: 999px; font-size: 10px; font-weight: 700; padding: 0 4px; "
      "min-width: 8px; }\n";
  css += ".solver-title { font-size: " + head(19) + "; font-weight: 700; }\n";
  css += ".solver-header.compact .solver-title { font-size: " + head(16) + "; }\n";
  css += ".solver-header.slim .solver-title { font-size: " + head(16) + "; }\n";
  // Naming both classes outweighs the slim rule and the compact rule, so a header that is both
  // gets 14, not 16.
  css += ".solver-header.slim.compact .solver-title { font-size: " + head(14) + "; }\n";
  css += ".solver-title-area { border-radius: 10px; padding: 0 4px; }\n";
  css += ".solver-title-area:hover { background-color: alpha(#FFFFFF, 0.10); }\n";
  // Tabular figures share one width, so the status text doesn't shift as its digits change.
  css += ".solver-status { font-size: " + head(12.5) +
         "; color: alpha(#FFFFFF, 0.85); "
         "font-feature-settings: \"tnum\"; }\n";
  css += ".solver-header.slim .solver-status { font-size: " + head(11.5) + "; }\n";
  css +=
      ".solver-chip { background-color: alpha(#FFFFFF, 0.16); border-radius: 20px; "
      "padding: 8px 12px; }\n";
  css +=
      "menu.solver-overflow-menu { background-color: @quillet_card; color: @quillet_ink; "
      "padding: 4px 0; }\n";
  // The label is named along with its item, again so that a theme's own label colour doesn't win.
  css +=
      "menu.solver-overflow-menu menuitem, menu.solver-overflow-menu menuitem label { color: "
      "@quillet_ink; }\n";
  css +=
      "menu.solver-overflow-menu menuitem:hover { background-color: alpha(@quillet_ink, 0.10); "
      "}\n";
  css += "menu.solver-overflow-menu menuitem label { font-size: " + body(15) + "; }\n";
  css +=
      "menu.solver-overflow-menu separator { background-color: alpha(@m3_outline_variant, "
      "0.8); }\n";
  css += ".solver-chip label { font-weight: 700; font-size: " + head(14) +
         "; font-feature-settings: \"tnum\"; }\n";

  css +=
      ".solver-clue-bar { background-color: @quillet_card; border-bottom: 1px solid "
      "alpha(@m3_outline_variant, 0.6); padding: 4px 8px; }\n";
  css += ".solver-clue-bar.compact { padding: 2px 4px; }\n";
  css +=
      ".solver-clue-chip { border-radius: 10px; color: #FFFFFF; font-weight: 800; "
      "padding: 2px 8px; font-size: " +
      body(16) + "; }\n";
  // The compact sizes need the extra class in their selectors to beat the plain rules, wherever
  // those stand.
  css += ".solver-clue-bar.compact .solver-clue-chip { font-size: " + body(14) + "; }\n";
  css +=
      ".solver-clue-text { font-size: " + body(18) + "; font-weight: 500; color: @quillet_ink; }\n";
  css += ".solver-clue-bar.compact .solver-clue-text { font-size: " + body(15) + "; }\n";
  css += ".solver-crossing { font-size: " + body(14) + "; color: @quillet_soft_ink; }\n";
  css += ".solver-clue-bar.compact .solver-crossing { font-size: " + body(12.5) + "; }\n";
  css += ".solver-markers { font-size: " + body(12) + "; color: @quillet_soft_ink; }\n";
  css +=
      "button.solver-bar-button { background: none; border: none; box-shadow: none; "
      "color: @quillet_ink; min-width: 40px; min-height: 40px; padding: 4px; }\n";
  // Only the least size changes; with the 4 pixels of padding kept on each side, a dense button
  // comes to 40 pixels.
  css += "button.solver-bar-button.dense { min-width: 32px; min-height: 32px; }\n";
  css +=
      "button.solver-bar-button:hover { background-color: alpha(@quillet_ink, 0.08); "
      "border-radius: 999px; }\n";
  // Weighs the same as the hover rule and must stay after it, so that a switched-on button keeps
  // its container colour under the pointer.
  css +=
      "button.solver-bar-button.on { background-color: @m3_primary_container; "
      "color: @m3_on_primary_container; border-radius: 999px; }\n";
  css += "button.solver-bar-button label { font-weight: 600; font-size: " + body(14) + "; }\n";

  css +=
      ".solver-panel { background-color: @quillet_card; border-right: 1px solid "
      "alpha(@m3_outline_variant, 0.6); }\n";
  css += ".solver-tabs { background-color: @quillet_tint; border-radius: 13px; padding: 4px; }\n";
  css +=
      "button.solver-tab { background: none; border: none; box-shadow: none; "
      "border-radius: 10px; padding: 8px 4px; color: @m3_secondary; }\n";
  css += "button.solver-tab .solver-tab-text { font-size: " + panel(14) + "; font-weight: 800; }\n";
  css += "button.solver-tab.selected { background-color: @m3_primary; color: @m3_on_primary; }\n";
  // Sets the label too, since the text colour of the selected button reaches it only by
  // inheritance.
  css += "button.solver-tab.selected label { color: @m3_on_primary; }\n";
  // The transparent edge holds its 4 pixels in every state, so colouring it wouldn't move the
  // tile's text.
  css += ".solver-tile { border-left: 4px solid transparent; }\n";
  css += ".solver-tile.current { background-color: @quillet_active_clue; }\n";
  css += ".solver-tile.referenced { background-color: @quillet_linked_clue; }\n";
  // These three state rules weigh the same, so on a tile with several of the classes crossing
  // beats referenced, and referenced beats current.
  css += ".solver-tile.crossing { background-color: @quillet_crossing_clue; }\n";
  css += ".solver-tile-number { font-weight: 800; color: @quillet_ink; font-size: " + panel(14) +
         "; }\n";
  // A tile's text is measured in the weight of the current tile's (600) or, for a line
  // told in parts, of its picked part (700), whatever its state: it draws itself in the
  // weight of its state, and keeps its size when the current word moves.
  css += ".solver-tile-text { font-size: " + panel(14) +
         "; color: @quillet_soft_ink; font-weight: 600; }\n";
  css += ".solver-tile-text.parts { font-weight: 700; }\n";
  // Changes the colour alone, so finishing a clue doesn't alter its tile's size; the longer
  // selector beats the base text colours.
  css +=
      ".solver-tile.done .solver-tile-number, .solver-tile.done .solver-tile-text { color: "
      "@m3_outline; }\n";
  css += ".solver-avatar { border-radius: 999px; color: #FFFFFF; font-weight: 800; font-size: " +
         panel(10.5) + "; min-width: 20px; min-height: 20px; }\n";

  css +=
      ".solver-card { background-color: @quillet_card; border-radius: 16px; border: 1px solid "
      "alpha(@m3_outline_variant, 0.8); box-shadow: 0 4px 12px alpha(#000000, 0.18); "
      "padding: 8px 8px; margin: 4px; }\n";
  css += ".solver-card-body { padding: 4px 8px 8px 8px; }\n";
  css += ".solver-card-list { font-size: " + body(13) +
         "; font-weight: 700; letter-spacing: 0.3px; color: @quillet_soft_ink; }\n";
  css += ".solver-card-text { font-size: " + body(17) + "; color: @quillet_ink; }\n";
  css += ".solver-scrim { background-color: alpha(#000000, 0.4); }\n";
  css += ".solver-sheet { box-shadow: 0 8px 16px alpha(#000000, 0.3); }\n";
  css +=
      "button.solver-card-action, button.solver-card-lifesaver { background: none; border: "
      "none; box-shadow: none; border-radius: 12px; padding: 4px 8px; }\n";
  css +=
      "button.solver-card-action:hover, button.solver-card-lifesaver:hover { "
      "background-color: alpha(@m3_primary, 0.08); }\n";
  css += ".solver-card-action-on { color: @m3_primary; font-weight: 600; font-size: " + body(12.5) +
         "; }\n";
  // Same size as the switched-on caption, but in the inherited weight and a softer colour.
  css += ".solver-card-action-off { color: @quillet_soft_ink; font-size: " + body(12.5) + "; }\n";
  css +=
      "button.solver-card-lifesaver label { color: @quillet_ink; font-size: " + body(14) + "; }\n";
  css += "entry.solver-rebus-field { font-size: " + body(18) +
         "; font-weight: 600; letter-spacing: 1px; min-height: 44px; }\n";
  css += ".solver-grid-slot { background-color: @quillet_background; }\n";
  // Rules exist for player numbers 0 to 7 only; a class with a higher number would get no
  // background. Each rule sets nothing but the background, leaving shape and text to other
  // classes.
  for (int i = 0; i < 8; ++i) {
    std::string c = hex(playerColor(i));
    std::string n = std::to_string(i);
    css += ".solver-player-" + n + " { background-color: " + c + "; }\n";
  }
  return css;
}

}  // namespace

void installSolverStyle() {
  // Passes the function itself, not a finished string, so the sheet can be built for whatever
  // scale factor it is called with.
  installScaledSheet(sheet);
}

}  // namespace quillet
