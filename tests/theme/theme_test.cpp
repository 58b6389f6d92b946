/*
 * Checks the colours and names behind the app's look as plain values, without creating a widget:
 * built-in schemes, custom schemes darkened for white text, the light and dark palettes, and the
 * generated style sheet. Several cases pick a scheme by its position, so the order checked first
 * carries the later ones. Readability is measured as a contrast ratio on the colours themselves.
 * One case changes the shared scheme choice and has to put the standard scheme back.
 */
#include "theme/theme.hpp"

#include "l10n/l10n.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

using namespace quillet;

namespace {

TEST(AppScheme, BuiltInSchemesInShowingOrder) {
  const auto& all = AppScheme::builtIn();
  ASSERT_EQ(all.size(), 8u);
  std::vector<std::string> ids;
  for (const auto& s : all) ids.push_back(s.id());
  EXPECT_EQ(ids, (std::vector<std::string>{"quillet", "midnight", "sunrise", "seaglass",
                                           "grapesoda", "treehouse", "ember", "cloudnine"}));
  EXPECT_EQ(all[0].gradient(), (std::array<Argb, 3>{0xFF5B21B6, 0xFF4F46E5, 0xFF0284C7}));
  EXPECT_EQ(all[6].gradient(), (std::array<Argb, 3>{0xFF7B3FA0, 0xFFA3367F, 0xFFE0631E}));
  EXPECT_EQ(all[7].seed(), 0xFF5865F2u);
}

// A start shows a built-in scheme without working its colours out: each one's seed is
// answered from the schemes worked out ahead, light and dark.
TEST(AppScheme, BuiltInSeedsAreWorkedOutAhead) {
  const auto ahead = MaterialScheme::workedOutAhead();
  for (const auto& scheme : AppScheme::builtIn()) {
    for (bool dark : {false, true}) {
      // The lookup key is the seed together with the dark flag, not the id, so changing a built-in
      // seed fails here until the new pair is worked out ahead too.
      EXPECT_NE(std::find(ahead.begin(), ahead.end(), std::pair{scheme.seed(), dark}), ahead.end())
          << scheme.id() << (dark ? " dark" : " light");
    }
  }
}

TEST(AppScheme, DisplayNames) {
  const auto& all = AppScheme::builtIn();
  auto en = lookupAppLocalizations("en");
  auto de = lookupAppLocalizations("de");
  EXPECT_EQ(all[0].nameIn(*de), "QUILLET");
  EXPECT_EQ(all[3].nameIn(*en), "Sea Glass");
  // The shown name is independent of the id: the scheme at position 6 has the id "ember".
  EXPECT_EQ(all[6].nameIn(*en), "Corvane");
  EXPECT_EQ(all[6].nameIn(*de), "Corvane");
  EXPECT_EQ(AppScheme::custom(0xFF000000, 0xFF000000).nameIn(*en), "Custom");
  EXPECT_EQ(AppScheme("unknown", 0, 0, 0).nameIn(*en), "QUILLET");
  EXPECT_EQ(all[1].name(), all[1].nameIn(L10n::current()));
}

TEST(AppScheme, FromSettingsValues) {
  // Ids that no built-in scheme carries can still be valid settings: "forest" and "slate" lead to
  // present schemes, while an unknown "neon" falls back to the standard one.
  EXPECT_EQ(AppScheme::from("forest", {}, {}).id(), "treehouse");
  EXPECT_EQ(AppScheme::from("slate", {}, {}).id(), "cloudnine");
  EXPECT_EQ(AppScheme::from("neon", {}, {}), AppScheme::standard());
  // A custom scheme needs both colours; with the second absent the standard scheme is used.
  EXPECT_EQ(AppScheme::from("custom", 0xFF000000, {}), AppScheme::standard());
  EXPECT_EQ(AppScheme::from("custom", 0xFF102030, 0xFF203040).id(), "custom");
  EXPECT_EQ(AppScheme::currentId("midnight"), "midnight");
}

TEST(AppScheme, CustomSchemesAreDarkenedUntilWhiteTextReads) {
  // White is darkened in steps of 0.01 lightness: to 4.5:1 for start and seed, 3:1 for the end.
  AppScheme white = AppScheme::custom(0xFFFFFFFF, 0xFFFFFFFF);
  EXPECT_EQ(white.id(), "custom");
  // Lightness 0.47 gives grey 0x78, about 4.42:1 against white, which is too little; one step
  // lower, 0.46 gives 0x75 at about 4.61:1.
  EXPECT_EQ(white.start(), 0xFF757575u);
  EXPECT_EQ(white.end(), 0xFF949494u);
  // One level away from the start colour: the seed is worked out separately, not copied from it.
  EXPECT_EQ(white.seed(), 0xFF767676u);
  EXPECT_GE(color::contrast(0xFFFFFFFF, white.start()), 4.5);
  EXPECT_GE(color::contrast(0xFFFFFFFF, white.end()), 3.0);

  // Dark colours come back unchanged, but opaque.
  AppScheme dark = AppScheme::custom(0x80112233, 0x00102030);
  EXPECT_EQ(dark.start(), 0xFF112233u);
  EXPECT_EQ(dark.end(), 0xFF102030u);

  // 21:1 is the highest ratio there is, black on white, so this checks that darkening ends at zero
  // lightness.
  EXPECT_EQ(AppScheme::readableUnder(0xFFFFFF00, 21.0), 0xFF000000u);  // never reaches it: black
  // Both have the id "custom", so equality has to compare colours as well.
  EXPECT_NE(AppScheme::custom(0xFF000000, 0xFF000000), AppScheme::custom(0xFF000000, 0xFF111111));
}

// Text reads on every ground it is drawn on: body text at 4.5:1, the grid's letters
// (large text) at 3:1 on every state of a square.
TEST(Palette, TextReadsOnItsGrounds) {
  for (const Palette* p : {&Palette::light(), &Palette::dark()}) {
    SCOPED_TRACE(p == &Palette::light() ? "light" : "dark");
    for (Argb ground : {p->background, p->card, p->tint, p->key}) {
      EXPECT_GE(color::contrast(p->ink, ground), 4.5) << color::hex(ground);
      EXPECT_GE(color::contrast(p->softInk, ground), 4.5) << color::hex(ground);
    }
    for (Argb square : {p->square, p->word, p->cursor, p->activeClue, p->linkedWord}) {
      EXPECT_GE(color::contrast(p->letter, square), 3.0) << color::hex(square);
    }
    EXPECT_GE(color::contrast(p->number, p->square), 4.5);
  }
  // If both calls gave the same palette, the loop above would check one of them twice and still
  // pass.
  EXPECT_NE(Palette::light(), Palette::dark());
}

// The style sheet draws the scheme's text roles (headings in primary, secondary text in
// on-surface-variant, errors in error) on the palette's page and card grounds: every built-in
// scheme and a custom one keep 4.5:1 there, light and dark.
TEST(Palette, SchemeTextReadsOnThePalettesGrounds) {
  std::vector<AppScheme> schemes = AppScheme::builtIn();
  // A bright yellow and a bright cyan: the seed comes from colours that are far too light for
  // white text until darkened.
  schemes.push_back(AppScheme::custom(0xFFFFEB3B, 0xFF00E5FF));
  for (const AppScheme& scheme : schemes) {
    for (bool dark : {false, true}) {
      SCOPED_TRACE(scheme.id() + (dark ? " dark" : " light"));
      const Palette& p = dark ? Palette::dark() : Palette::light();
      const MaterialScheme m = MaterialScheme::fromSeed(scheme.seed(), dark);
      const std::pair<const char*, Argb> inks[] = {
          {"primary", m.primary}, {"on_surface_variant", m.onSurfaceVariant}, {"error", m.error}};
      for (const auto& [role, ink] : inks) {
        for (Argb ground : {p.background, p.card}) {
          EXPECT_GE(color::contrast(ink, ground), 4.5) << role << " on " << color::hex(ground);
        }
      }
    }
  }
}

TEST(Palette, LifeRingBodyLightensUnderADarkIcon) {
  const Palette& l = Palette::light();
  EXPECT_EQ(lifeRingBody(l.lifeRing, 0xFF000000), 0xFFDCD6E4u);
  EXPECT_EQ(lifeRingBody(l.lifeRing, 0xFFFFFFFF), l.lifeRing.ring);
}

TEST(ThemeChoices, NamesAndNotifiers) {
  EXPECT_EQ(themeModeNamed("dark"), ThemeMode::dark);
  // Mode names are case-sensitive, and an unrecognised one means following the system.
  EXPECT_EQ(themeModeNamed("Dark"), ThemeMode::system);
  EXPECT_EQ(themeModeNamed("light"), ThemeMode::light);
  int calls = 0;
  sigc::connection c = schemeChoice().signal_changed().connect([&] { ++calls; });
  // This counts on the shared choice still holding the standard scheme; if an earlier test left
  // another one, this call would notify and the count below would be 2.
  schemeChoice().set(AppScheme::standard());  // unchanged: no notice
  schemeChoice().set(AppScheme::builtIn()[1]);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(schemeChoice().value().id(), "midnight");
  schemeChoice().set(AppScheme::standard());
  // The handler refers to the local counter, so it must be gone before the test returns; the
  // shared choice lives on and would call it again.
  c.disconnect();
}

TEST(ThemeCss, NamesEveryColourOfSchemeAndPalette) {
  std::string light = theme::css(AppScheme::standard(), false);
  // Colours are written without their alpha, so 0xFFF3F1FB becomes #F3F1FB. The closing semicolon
  // makes the match cover the whole value.
  EXPECT_NE(light.find("@define-color quillet_background #F3F1FB;"), std::string::npos);
  EXPECT_NE(light.find("@define-color quillet_scheme_seed #4F46E5;"), std::string::npos);
  EXPECT_NE(light.find("@define-color m3_surface #FBFAFF;"), std::string::npos);
  EXPECT_NE(light.find("@define-color m3_outline_variant #"), std::string::npos);
  // A non-standard scheme in dark mode shows that both arguments reach the sheet.
  std::string dark = theme::css(AppScheme::builtIn()[2], true);
  EXPECT_NE(dark.find("@define-color quillet_card #1E1B2E;"), std::string::npos);
  EXPECT_NE(dark.find("@define-color quillet_scheme_start #BE185D;"), std::string::npos);
  EXPECT_NE(dark.find("@define-color m3_surface #1B1929;"), std::string::npos);
}

}  // namespace
