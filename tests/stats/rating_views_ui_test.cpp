/*
 * Builds the rating widgets without a server and checks what a person would read or see: label
 * texts in English and German, star fills, colours, tooltips, accessible names and the chip's
 * action. Child widgets are found by name, such as "community-star-0", so those names are part of
 * what the tests depend on. The helper functions turn a pixbuf or a widget tree into a plain value
 * that can be compared. The expected tooltips and names in the view tests are English.
 */
#include <gtest/gtest.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "l10n/l10n.hpp"
#include "stats/community_stars.hpp"
#include "stats/your_stars_chip.hpp"
#include "support/ui_test_util.hpp"
#include "theme/ui_theme.hpp"

namespace quillet {
namespace {

TEST(CommunityStarsLabel, SaysWhatIsKnown) {
  struct Case {
    std::optional<double> average;
    std::optional<int> ratings;
    const char* en;
    const char* de;
  };
  // Without an average the count is ignored, so 12 ratings still read "Not rated yet". Without a
  // count the "from" part is dropped. 4.25 is exact in binary, where printf rounding to even would
  // give 4.2; the label has to round the half up to 4.3.
  const Case cases[] = {
      {std::nullopt, std::nullopt, "Not rated yet", "Noch nicht bewertet"},
      {std::nullopt, 12, "Not rated yet", "Noch nicht bewertet"},
      {4.0, std::nullopt, "4.0 stars", "4,0 Sterne"},
      {3.46, 1, "3.5 stars from 1 rating", "3,5 Sterne aus 1 Bewertung"},
      {4.25, 12, "4.3 stars from 12 ratings", "4,3 Sterne aus 12 Bewertungen"},
  };
  const auto en = lookupAppLocalizations("en");
  const auto de = lookupAppLocalizations("de");
  for (const Case& c : cases) {
    EXPECT_EQ(CommunityStars::labelFor(c.average, c.ratings, *en), c.en);
    EXPECT_EQ(CommunityStars::labelFor(c.average, c.ratings, *de), c.de);
  }
}

TEST(CommunityStarsView, FillsEachStarByTheAverage) {
  struct Case {
    double average;
    std::vector<double> fills;
  };
  // Star i is filled by average - i, held between 0 and 1. For 3.4 the fourth star (i = 3) gets
  // 0.4 and the fifth gets 0.
  const Case cases[] = {
      {3.4, {1, 1, 1, 0.4, 0}},
      {5.0, {1, 1, 1, 1, 1}},
      {1.0, {1, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    CommunityStars stars(c.average, 7, 16);
    for (int i = 0; i < 5; ++i) {
      auto* star = test::named<PartialStar>(stars, "community-star-" + std::to_string(i));
      ASSERT_NE(star, nullptr) << c.average << " star " << i;
      // A tolerance is needed because 3.4 - 3 is not exactly 0.4 in floating point.
      EXPECT_NEAR(star->fill(), c.fills[i], 1e-9) << c.average << " star " << i;
      EXPECT_EQ(test::named<Gtk::Widget>(stars, "unrated-star-" + std::to_string(i)), nullptr);
    }
    EXPECT_EQ(stars.get_tooltip_text(), stars.label());
  }
}

// The strongest alpha of the pixels, 0 to 255.
int maxAlpha(const Glib::RefPtr<Gdk::Pixbuf>& pixbuf) {
  int most = 0;
  const guint8* pixels = pixbuf->get_pixels();
  for (int y = 0; y < pixbuf->get_height(); ++y) {
    for (int x = 0; x < pixbuf->get_width(); ++x) {
      // Rows may be padded, so the offset goes by rowstride and not by width. The + 3 picks the
      // fourth channel, so the pixbuf must have an alpha channel.
      most = std::max<int>(most,
                           pixels[y * pixbuf->get_rowstride() + x * pixbuf->get_n_channels() + 3]);
    }
  }
  return most;
}

TEST(CommunityStarsView, WithoutAnAverageShowsFiveOutlinedStars) {
  CommunityStars stars(std::nullopt, std::nullopt, 14);
  // Unrated stars are the outline colour, faded to 60 %.
  const Gdk::RGBA unrated = unratedStar();
  EXPECT_NEAR(unrated.get_alpha(), 0.6 * themeColors().outlineVariant.get_alpha(), 1e-9);
  // The mask drops the alpha byte of the ARGB value, leaving the colour itself to compare.
  EXPECT_EQ(toArgb(unrated) & 0xFFFFFF, toArgb(themeColors().outlineVariant) & 0xFFFFFF);
  // Large enough for the outline to cover whole pixels: none is stronger than 60 %.
  CommunityStars large(std::nullopt, std::nullopt, 96);
  auto* outline = test::named<Gtk::Image>(large, "unrated-star-0");
  ASSERT_TRUE(outline && outline->get_pixbuf());
  // 0.6 * 255 is 153; the margin of 2 allows for rounding to 8-bit pixels. This figure holds for
  // an opaque outline colour.
  EXPECT_NEAR(maxAlpha(outline->get_pixbuf()), 0.6 * 255, 2);
  for (int i = 0; i < 5; ++i) {
    auto* star = test::named<Gtk::Image>(stars, "unrated-star-" + std::to_string(i));
    ASSERT_NE(star, nullptr) << i;
    EXPECT_TRUE(star->get_pixbuf()) << i;
    EXPECT_EQ(test::named<PartialStar>(stars, "community-star-" + std::to_string(i)), nullptr);
  }
  EXPECT_EQ(stars.get_tooltip_text(), "Not rated yet");
  EXPECT_EQ(stars.get_accessible()->get_name(), "Not rated yet");
}

// The texts and the icon of the chip, in order; the icon as "*".
std::vector<std::string> pieces(Gtk::Widget& root) {
  std::vector<std::string> out;
  // A widget is handled before its children and the children in container order, so the result
  // follows the reading order of the chip.
  if (auto* label = dynamic_cast<Gtk::Label*>(&root)) out.push_back(label->get_text());
  if (root.get_name() == "your-stars-icon") out.push_back("*");
  if (auto* c = dynamic_cast<Gtk::Container*>(&root)) {
    for (Gtk::Widget* child : c->get_children()) {
      for (auto& piece : pieces(*child)) out.push_back(piece);
    }
  }
  return out;
}

TEST(YourStarsChipView, ReadsYouAStarAndTheNumberAndRunsItsAction) {
  int taps = 0;
  YourStarsChip chip(3, [&] { ++taps; });
  EXPECT_EQ(pieces(chip), (std::vector<std::string>{"You ", "*", "3"}));
  EXPECT_EQ(chip.get_tooltip_text(), "Your rating: 3 stars. Tap to change it.");
  EXPECT_EQ(chip.get_accessible()->get_name(), "Your rating, 3 stars");
  // The signal runs its handlers before clicked() returns, so the count can be read at once
  // without a main loop.
  chip.clicked();
  EXPECT_EQ(taps, 1);

  YourStarsChip one(1, nullptr, true);
  EXPECT_EQ(one.get_accessible()->get_name(), "Your rating, 1 star");
  one.clicked();  // no action: nothing happens
  EXPECT_EQ(pieces(one), (std::vector<std::string>{"You ", "*", "1"}));
}

}  // namespace
}  // namespace quillet
