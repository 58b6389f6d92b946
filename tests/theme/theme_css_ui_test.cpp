// The generated style sheet must be accepted by GTK as written: a rule GTK cannot parse
// is dropped silently at run time.

#include <gtest/gtest.h>
#include <gtkmm.h>

#include "support/ui_test_util.hpp"
#include "theme/text_scaling.hpp"
#include "theme/theme.hpp"
#include "theme/ui_theme.hpp"

using namespace quillet;

namespace {

// What GTK finds wrong in `css`, each problem with its line.
std::vector<std::string> problems(const std::string& css) {
  auto provider = Gtk::CssProvider::create();
  std::vector<std::string> out;
  provider->signal_parsing_error().connect([&](const Glib::RefPtr<const Gtk::CssSection>& section,
                                               const Glib::Error& error) {
    out.push_back("line " + std::to_string(section->get_start_line() + 1) + ": " + error.what());
  });
  try {
    provider->load_from_data(css);
  } catch (const Glib::Error& e) {
    out.push_back(e.what());
  }
  return out;
}

Gdk::RGBA probeColour(const Glib::RefPtr<Gtk::CssProvider>& provider) {
  Gtk::Label label("x");
  auto style = label.get_style_context();
  style->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  style->add_class("probe");
  return style->get_color(Gtk::STATE_FLAG_NORMAL);
}

TEST(ThemeCssUi, GtkParsesEveryGeneratedSheet) {
  std::vector<AppScheme> schemes = AppScheme::builtIn();
  schemes.push_back(AppScheme::custom(0xFFFFFFFF, 0xFF00FF00));
  for (const auto& scheme : schemes) {
    for (bool dark : {false, true}) {
      auto found = problems(theme::css(scheme, dark));
      EXPECT_TRUE(found.empty()) << scheme.id() << (dark ? " dark: " : " light: ") << found.front();
    }
  }
}

// Sizes with fractions are written with a point whatever the C locale (the display tests
// also run under a comma-decimal one).
TEST(ThemeCssUi, GtkParsesTheKitSheetAtEveryTextScale) {
  for (double factor : {1.0, 1.37, 2.0}) {
    auto found = problems(theme::css(AppScheme::standard(), false) +
                          kitCss([factor](double s) { return TextScaling::app(factor, s); }));
    EXPECT_TRUE(found.empty()) << factor << ": " << found.front();
  }
}

TEST(ThemeCssUi, ARefusedSheetGivesWayToTheNextAndIsReportedOnce) {
  auto refused = [] { return std::string(".probe { color: #FF0000; font-size: 16,00px; }"); };
  auto good = [] { return std::string(".probe { color: #102030; }"); };
  // GTK warns about the comma in each refused sheet.
  test::ExpectLog parsing{"Gtk", "Theme parsing error"};
  testing::internal::CaptureStderr();
  auto first = loadSheet({refused, good});
  auto second = loadSheet({refused, refused, good});
  auto none = loadSheet({refused});
  std::string reported = testing::internal::GetCapturedStderr();

  for (const auto& provider : {first, second}) {
    Gdk::RGBA colour = probeColour(provider);
    EXPECT_EQ(colour.get_red_u() >> 8, 0x10);
    EXPECT_EQ(colour.get_green_u() >> 8, 0x20);
    EXPECT_EQ(colour.get_blue_u() >> 8, 0x30);
  }
  EXPECT_TRUE(none);
  const std::string line = "quillet: the style sheet was refused";
  auto at = reported.find(line);
  ASSERT_NE(at, std::string::npos) << reported;
  EXPECT_EQ(reported.find(line, at + 1), std::string::npos) << reported;
}

TEST(ThemeCssUi, NamedColoursReachWidgets) {
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data(theme::css(AppScheme::standard(), false) +
                           ".probe { color: @quillet_wrong; background-color: @m3_primary; }");
  Gdk::RGBA colour = probeColour(provider);
  EXPECT_EQ(colour.get_red_u() >> 8, 0xDC);
  EXPECT_EQ(colour.get_green_u() >> 8, 0x26);
  EXPECT_EQ(colour.get_blue_u() >> 8, 0x26);
}

// Markup colours: each channel rounded to the nearest of 256 steps, alpha left out.
TEST(ThemeCssUi, HexOfRoundsEachChannelAndLeavesAlphaOut) {
  struct Case {
    double red, green, blue, alpha;
    const char* hex;
  };
  const Case cases[] = {
      {0, 0, 0, 1, "#000000"},
      {1, 1, 1, 0.2, "#ffffff"},
      {0xDC / 255.0, 0x26 / 255.0, 0x0A / 255.0, 1, "#dc260a"},
      // Rounded, not cut: 0.4 and 0.6 of a step, and 127.6 steps.
      {0.4 / 255, 0.6 / 255, 127.6 / 255, 1, "#000180"},
  };
  for (const Case& c : cases) {
    Gdk::RGBA colour;
    colour.set_rgba(c.red, c.green, c.blue, c.alpha);
    EXPECT_EQ(hexOf(colour), c.hex) << c.red << " " << c.green << " " << c.blue;
  }
}

}  // namespace
