/*
 * Gives the library list its style sheet, its hand-painted row colours and two column widths that
 * follow the text size. The sheet is handed over as the function that builds it from a scale
 * factor, not as finished text. The colours are read from the current theme at each call and not
 * stored. The rating width is measured with the sheet's own title class, so the sheet has to be
 * installed before the width is asked for; the last measurement is kept in static variables that
 * the header and the rows share.
 */
#include "home/list/home_list_style.hpp"

#include <gtkmm/label.h>
#include <gtkmm/stylecontext.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/decimal.hpp"
#include "theme/text_scaling.hpp"
#include "theme/ui_theme.hpp"

namespace quillet::home_list {

namespace {

// Sizes that go through `px` are text sizes and follow `factor`, written with two decimals.
// Paddings, minimum heights and letter spacing are plain numbers and stay as they are.
std::string sheet(double factor) {
  auto px = [factor](double size) {
    return decimal::fixed(TextScaling::app(factor, size), 2) + "px";
  };
  std::string css;
  css += ".home-list-card { padding: 0; }\n";
  css += ".home-list-header { background-color: @quillet_tint; }\n";
  css += ".home-list-header.selecting { background-color: alpha(@m3_primary_container, 0.6); }\n";
  css += ".home-list-divider { background-color: @m3_outline_variant; min-height: 1px; }\n";
  css += ".home-col-title { color: @m3_on_surface_variant; font-size: " + px(12) +
         "; font-weight: 700; letter-spacing: 0.6px; }\n";
  css += ".home-row-title { color: @quillet_ink; font-weight: 600; font-size: " + px(14) + "; }\n";
  css += ".home-row-title.suggested { font-weight: 700; }\n";
  css += ".home-row-title.done { color: @m3_on_surface_variant; }\n";
  css += ".home-row-dim { color: @m3_on_surface_variant; font-size: " + px(13.5) + "; }\n";
  css += ".home-row-date { font-feature-settings: \"tnum\"; }\n";
  css += ".home-row-status { color: @m3_on_surface_variant; font-size: " + px(12.5) +
         "; font-feature-settings: \"tnum\"; }\n";
  css += ".home-row-details { color: @m3_on_surface_variant; font-size: " + px(12.5) + "; }\n";
  css += ".home-row-details-status { color: @m3_on_surface_variant; font-size: " + px(12) +
         "; font-feature-settings: \"tnum\"; }\n";
  // The zeroed padding and minimum sizes leave the button's size to its size request; the theme's
  // own insets could make it larger than its row allows.
  css +=
      "button.home-icon-button { padding: 0; min-width: 0; min-height: 0; border: none; "
      "background: none; box-shadow: none; border-radius: 999px; }\n";
  css += "button.home-icon-button:hover { background-color: alpha(@m3_on_surface, 0.08); }\n";
  css += ".home-heading { color: @m3_primary; font-size: " + px(12) +
         "; font-weight: 800; letter-spacing: 0.8px; }\n";
  css += ".home-heading.sub { color: @m3_on_surface_variant; font-weight: 700; font-size: " +
         px(11.5) + "; }\n";
  // Three classes outrank the two of the rule above, so a language heading gets 13 where other
  // subheadings get 11.5.
  css += ".home-heading.sub.language { font-size: " + px(13) + "; letter-spacing: 0; }\n";
  css +=
      ".home-feed-name { color: @quillet_ink; font-weight: 800; font-size: " + px(14.5) + "; }\n";
  css +=
      ".home-feed-pill { color: @m3_tertiary; border: 1px solid alpha(@m3_tertiary, 0.6); "
      "border-radius: 999px; padding: 1px 8px; font-size: " +
      px(11) + "; font-weight: 800; letter-spacing: 0.6px; }\n";
  css += ".home-feed-header:hover { background-color: alpha(@m3_primary, 0.06); }\n";
  css += ".home-selection-count { font-weight: 700; color: @quillet_ink; font-size: " + px(14) +
         "; }\n";
  css +=
      "button.home-delete-button { background-image: none; background-color: @m3_error_container; "
      "color: @m3_on_error_container; border: none; box-shadow: none; border-radius: 999px; }\n";
  css += "button.home-delete-button label { color: @m3_on_error_container; font-weight: 700; }\n";
  css += "button.home-delete-button.dense { padding: 2px 14px; min-height: 32px; }\n";
  css += "menu.home-row-menu menuitem { min-height: 48px; padding: 0 12px; }\n";
  return css;
}

}  // namespace

void installStyle() {
  installScaledSheet(sheet);
}

// The suggestion wins over the stripe and is translucent, so what lies under the row shows
// through. An odd row between a card red of 1.0 and a tint red of 0.9 gets 0.95.
Gdk::RGBA rowBackground(int index, bool suggested) {
  const ThemeColors& theme = themeColors();
  if (suggested) {
    Gdk::RGBA c = theme.primaryContainer;
    c.set_alpha(0.55);
    return c;
  }
  // The palette has no stripe roles of its own: even rows are the card, odd rows lie
  // halfway between the card and its tint.
  if (index % 2 == 0) return theme.card;
  Gdk::RGBA c;
  c.set_rgba((theme.card.get_red() + theme.tint.get_red()) / 2,
             (theme.card.get_green() + theme.tint.get_green()) / 2,
             (theme.card.get_blue() + theme.tint.get_blue()) / 2, 1);
  return c;
}

int dateColumnWidth() {
  // The same size as .home-row-dim in the sheet, which the dates are drawn with; the two belong
  // together.
  constexpr double kDatePx = 13.5;
  return widthForText(150, kDatePx);
}

int ratingColumnWidth(const std::string& heading) {
  constexpr int kStars = 130;
  // Measured once per heading and text scale: the rows ask for it whenever one is made.
  static std::string measuredHeading;
  static double measuredScale = 0;
  static int width = kStars;
  const double scale = platformTextScale();
  if (heading != measuredHeading || scale != measuredScale) {
    Gtk::Label probe(heading);
    probe.get_style_context()->add_class("home-col-title");
    int w = 0, h = 0;
    probe.create_pango_layout(heading)->get_pixel_size(w, h);
    // The titles' letter spacing, and a little air before the next column.
    const auto spacing = static_cast<int>(std::lround(0.6 * g_utf8_strlen(heading.c_str(), -1)));
    width = std::max(kStars, w + spacing + 8);
    measuredHeading = heading;
    measuredScale = scale;
  }
  return width;
}

Gdk::RGBA hoverColor() {
  Gdk::RGBA c = themeColors().primary;
  c.set_alpha(0.06);
  return c;
}

}  // namespace quillet::home_list
