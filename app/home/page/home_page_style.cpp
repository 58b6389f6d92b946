/*
 * Builds the home page's CSS as one string for a given text scale factor and gives the builder to
 * installScaledSheet. Font sizes are worked out in C++ through two small helpers, one that follows
 * the scale freely and one that stops at a cap. Theme colours stay in the text as @ names, which
 * GTK looks up when it applies the sheet, so no colour value is read here.
 */
#include <gtkmm/stylecontext.h>

#include <algorithm>

#include "home/page/home_page_views.hpp"
#include "platform/decimal.hpp"
#include "theme/text_scaling.hpp"
#include "theme/ui_theme.hpp"

namespace quillet {

namespace {

// The sheet under a text scale factor: the wide header's title follows the text scale, its
// button labels grow at most 1.3 times, the compact header's texts 1.15 times.
std::string sheet(double factor) {
  auto px = [](double size) { return decimal::fixed(size, 2) + "px"; };
  auto free = [&](double s) { return px(TextScaling::app(factor, s)); };
  // The cap multiplies the base size, not the user's factor: capped(14, 1.3) stops at 18.2px and
  // capped(19, 1.15) at 21.85px. Only growth is limited; a result below the cap passes through.
  auto capped = [&](double s, double cap) {
    return px(std::min(TextScaling::app(factor, s), cap * s));
  };
  std::string css;
  css +=
      ".home-header { color: #FFFFFF; padding: 16px 24px; min-height: 48px; "
      "background-color: @quillet_scheme_seed; background-image: linear-gradient(100deg, "
      "@quillet_scheme_start, @quillet_scheme_seed 55%, @quillet_scheme_end); }\n";
  css += ".home-header.compact { padding: 8px 4px 8px 12px; min-height: 40px; }\n";
  css += ".home-header label { color: #FFFFFF; }\n";
  css += ".home-title { font-size: " + free(22) + "; font-weight: 700; letter-spacing: 0.2px; }\n";
  // With three classes this selector outranks the plain .home-title rule, so the compact size wins
  // wherever the two rules stand.
  css += ".home-header.compact .home-title { font-size: " + capped(19, 1.15) + "; }\n";
  css += ".home-count { font-size: " + free(13) + "; color: alpha(#FFFFFF, 0.85); }\n";
  css += ".home-header.compact .home-count { font-size: " + capped(12.5, 1.15) + "; }\n";
  css +=
      "button.home-header-button { background: none; border: none; box-shadow: none; "
      "color: #FFFFFF; min-height: 40px; padding: 4px 12px; border-radius: 999px; }\n";
  // With the 40px minimum height above and 4px padding on each side this comes to at least 48 by
  // 48, which the 999px radius rounds to a circle.
  css += "button.home-header-button.icon-only { min-width: 40px; padding: 4px; }\n";
  css += "button.home-header-button:hover { background-color: alpha(#FFFFFF, 0.14); }\n";
  css += "button.home-header-button:disabled { opacity: 0.38; }\n";
  css += ".home-header-label { font-size: " + capped(14, 1.3) + "; font-weight: 600; }\n";
  // A background on these inner containers would cover the header's gradient.
  css += ".home-header scrolledwindow, .home-header viewport { background: none; border: none; }\n";
  css +=
      "progressbar.home-progress trough { min-height: 8px; border-radius: 8px; border: none; "
      "background-image: none; background-color: alpha(#FFFFFF, 0.22); }\n";
  // A background image is painted over the background colour, so one left from the theme would
  // hide the white bar.
  css +=
      "progressbar.home-progress progress { min-height: 8px; border-radius: 8px; border: none; "
      "background-image: none; background-color: #FFFFFF; }\n";
  css += ".home-drop-tint { background-color: alpha(@m3_primary, 0.18); }\n";
  css +=
      ".home-drop-panel { background-color: @quillet_card; border-radius: 24px; "
      "padding: 28px 36px; box-shadow: 0 8px 24px alpha(#000000, 0.25); }\n";
  css += ".home-drop-text { font-size: " + free(18) + "; font-weight: 700; }\n";
  css += ".home-empty-card { padding: 28px 28px 32px 28px; }\n";
  css += ".home-empty-title { font-size: " + free(20) + "; font-weight: 800; }\n";
  css += "button.home-empty-button { border-radius: 26px; font-size: " + capped(15, 1.3) +
         "; font-weight: 700; }\n";
  css +=
      ".home-bottom-bar { background-color: @quillet_card; padding: 8px 12px; "
      "box-shadow: 0 -2px 8px alpha(#000000, 0.18); }\n";
  return css;
}

}  // namespace

void installHomeStyle() {
  installScaledSheet(sheet);
}

}  // namespace quillet
