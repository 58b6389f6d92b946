/*
 * Shows an average rating as five stars, each filled by the part of the average that falls within
 * its own step of one. The row builds its stars once, in its constructor, and keeps only the
 * label, which serves as both tooltip and accessible name. Without an average it uses plain glyphs
 * instead of partly filled stars.
 */
#include "stats/community_stars.hpp"

#include <atkmm/object.h>
#include <gtkmm/image.h>

#include <algorithm>
#include <cmath>

#include "kit/ui_kit.hpp"
#include "l10n/l10n.hpp"
#include "stats/star_painter.hpp"
#include "theme/ui_theme.hpp"

namespace quillet {

namespace {

constexpr Argb kGold = 0xFFF5A524;

}  // namespace

PartialStar::PartialStar(double fill, int size, Argb color, Argb emptyColor)
    : fill_(std::clamp(fill, 0.0, 1.0)), size_(size), color_(color), emptyColor_(emptyColor) {
  set_size_request(size, size);
  set_halign(Gtk::ALIGN_CENTER);
  set_valign(Gtk::ALIGN_CENTER);
}

bool PartialStar::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  // In right-to-left layouts the painter is told so, because the fill grows from the start edge.
  PartialStarPainter(fill_, color_, emptyColor_)
      .paint(cr->cobj(), size_, get_direction() == Gtk::TEXT_DIR_RTL);
  return true;
}

std::string CommunityStars::labelFor(std::optional<double> average, std::optional<int> ratings,
                                     const AppLocalizations& m) {
  // A missing average decides first, even when a count of ratings is given.
  if (!average) return m.libraryNotRatedYet();
  if (!ratings) return m.libraryStarsLabel(*average);
  return m.libraryStarsFromSolvers(*ratings, *average);
}

CommunityStars::CommunityStars(std::optional<double> average, std::optional<int> ratings, int size)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0),
      label_(labelFor(average, ratings, L10n::current())) {
  set_name("community-stars");
  // Rounded to whole pixels: size 20 gives 0.8 and so 1, size 12 gives 0.48 and so no margin.
  const int margin = static_cast<int>(std::lround(0.04 * size));
  const ThemeColors& theme = themeColors();
  for (int i = 0; i < 5; ++i) {
    Gtk::Widget* star = nullptr;
    if (average) {
      // An average of 3.7 fills stars 0 to 2, gives star 3 a share of 0.7 and star 4 a share of
      // −0.3, which is held at 0.
      star =
          Gtk::make_managed<PartialStar>(std::clamp(*average - i, 0.0, 1.0), size, kGold,
                                         toArgb(theme.dark ? unratedStar() : theme.outlineVariant));
      star->set_name("community-star-" + std::to_string(i));
    } else {
      star = glyph("star", size, unratedStar());
      star->set_name("unrated-star-" + std::to_string(i));
    }
    star->set_margin_start(margin);
    star->set_margin_end(margin);
    pack_start(*star, false, false);
  }
  set_tooltip_text(label_);
  if (auto accessible = get_accessible()) accessible->set_name(label_);
  show_all();
}

}  // namespace quillet
