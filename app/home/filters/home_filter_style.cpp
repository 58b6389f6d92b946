/*
 * Builds the filters' style sheet as one string for a given text factor and hands the builder over
 * for installing. Font sizes pass through px and so follow the factor, while paddings, borders and
 * minimum heights are fixed; being minimums, the heights still let larger text push a widget
 * taller. Colours are theme names, which must be defined outside this sheet. Where two rules weigh
 * the same, the later one wins, so their order matters.
 */
#include "home/filters/home_filter_style.hpp"

#include <gtkmm/stylecontext.h>

#include <string>

#include "platform/decimal.hpp"
#include "theme/text_scaling.hpp"
#include "theme/ui_theme.hpp"

namespace quillet::home_filters {

namespace {

std::string sheet(double factor) {
  // CSS takes only a point as the decimal mark, so the number must not be written in the user's
  // locale.
  auto px = [factor](double size) {
    return decimal::fixed(TextScaling::app(factor, size), 2) + "px";
  };
  std::string css;
  css +=
      ".home-filter-bar { background-color: @quillet_card; border-radius: 18px; "
      "border: 1px solid alpha(@m3_outline_variant, 0.5); padding: 8px 16px; }\n";
  css += "entry.home-search { font-size: " + px(15) +
         "; min-height: 44px; border-radius: 12px; border: 1px solid @m3_outline_variant; "
         "background-color: @quillet_background; color: @quillet_ink; }\n";
  css += "entry.home-search:focus { border-color: @m3_primary; }\n";
  css +=
      "entry.home-search.compact { background-color: @quillet_tint; border-color: transparent; }\n";
  // The compact rule above weighs the same as the plain focus rule and comes later, so without
  // this one a focused compact field would keep its transparent border. That border still takes
  // its 1px, so focus changes the colour and not the size.
  css += "entry.home-search.compact:focus { border-color: @m3_primary; }\n";
  css += "entry.home-search image { min-width: 20px; margin: 0 4px; }\n";
  // A chip: an outlined rounded box around its main button and, for the date chip, the
  // delete button. Labels take the full text scale (buttons elsewhere stop at 1.3).
  css +=
      ".home-chip { border: 1px solid @m3_outline_variant; border-radius: 8px; "
      "background-color: @quillet_card; min-height: 32px; }\n";
  css += ".home-chip.filtered { border-color: @m3_primary; }\n";
  // Placed after the filtered rule so that a chip with both classes takes this border.
  css +=
      ".home-chip.selected { background-color: @m3_secondary_container; border-color: "
      "@m3_secondary_container; }\n";
  // The radius of 7 is the chip's 8 less its 1px border, so the hover fill follows the inside of
  // the outline.
  css +=
      "button.home-chip-button, button.home-chip-delete { background: none; border: none; "
      "box-shadow: none; min-height: 30px; min-width: 0; border-radius: 7px; "
      "color: @m3_on_surface_variant; }\n";
  css += "button.home-chip-button { padding: 0 12px 0 8px; }\n";
  css += ".home-chip.bare button.home-chip-button { padding: 0 12px; }\n";
  css += "button.home-chip-delete { padding: 0 6px 0 0; }\n";
  css +=
      "button.home-chip-button:hover, button.home-chip-delete:hover { background-color: "
      "alpha(@m3_on_surface, 0.08); }\n";
  css += ".home-chip button label.home-chip-label { font-size: " + px(14) +
         "; font-weight: 500; color: @m3_on_surface_variant; }\n";
  css +=
      ".home-chip.selected button label.home-chip-label { color: @m3_on_secondary_container; "
      "}\n";
  // A radius far beyond half of the 40px side is cut down to fit, which makes the button round.
  css +=
      "button.home-shuffle { background: none; border: none; box-shadow: none; padding: 0; "
      "min-width: 40px; min-height: 40px; border-radius: 999px; }\n";
  css += "button.home-shuffle:hover { background-color: alpha(@m3_primary, 0.08); }\n";
  css += ".home-filter-count { font-size: " + px(14) +
         "; font-weight: 600; color: @m3_on_surface_variant; }\n";
  css += "popover.home-filter-menu { background-color: @quillet_card; padding: 0; }\n";
  css +=
      "button.home-menu-item { min-height: 48px; padding: 0 20px 0 12px; background: none; "
      "border: none; box-shadow: none; border-radius: 0; }\n";
  css += "button.home-menu-item label { font-size: " + px(14) +
         "; font-weight: 400; color: @quillet_ink; }\n";
  css += "button.home-menu-item:hover { background-color: alpha(@quillet_ink, 0.08); }\n";
  css += "button.home-menu-item.home-menu-note { min-height: 36px; }\n";
  css += "button.home-menu-item.home-menu-note label { font-size: " + px(12.5) +
         "; color: @m3_on_surface_variant; }\n";
  css += "button.home-menu-item.current label { font-weight: 700; color: @m3_primary; }\n";
  css += ".home-no-matches { font-size: " + px(14) + "; color: @m3_on_surface_variant; }\n";
  return css;
}

}  // namespace

// The function itself is passed, not its text, so sheet must depend on nothing but the factor.
void installStyle() {
  installScaledSheet(sheet);
}

}  // namespace quillet::home_filters
