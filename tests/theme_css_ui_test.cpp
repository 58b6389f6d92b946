// The generated style sheet must be accepted by GTK as written: a rule GTK cannot parse
// is dropped silently at run time.

#include <gtest/gtest.h>
#include <gtkmm.h>

#include "theme.hpp"

using namespace quillet;

namespace {

TEST(ThemeCssUi, GtkParsesEveryGeneratedSheet) {
  std::vector<AppScheme> schemes = AppScheme::builtIn();
  schemes.push_back(AppScheme::custom(0xFFFFFFFF, 0xFF00FF00));
  for (const auto& scheme : schemes) {
    for (bool dark : {false, true}) {
      // A new provider for each sheet keeps the definitions and errors of one scheme out of the
      // next.
      auto provider = Gtk::CssProvider::create();
      std::vector<std::string> problems;
      // Connected before loading, because the errors are emitted while the sheet is parsed.
      provider->signal_parsing_error().connect(
          [&](const Glib::RefPtr<const Gtk::CssSection>& section, const Glib::Error& error) {
            // GTK counts lines from zero.
            problems.push_back("line " + std::to_string(section->get_start_line() + 1) + ": " +
                               error.what());
          });
      try {
        provider->load_from_data(theme::css(scheme, dark));
      } catch (const Glib::Error& e) {
        // A thrown error joins the same list, so the loop goes on to the remaining sheets.
        problems.push_back(e.what());
      }
      // The message is evaluated only when the check fails, so front() is not called on an empty
      // list.
      EXPECT_TRUE(problems.empty())
          << scheme.id() << (dark ? " dark: " : " light: ") << problems.front();
    }
  }
}

// GTK looks up a named colour when a style is computed, so a sheet that parses does not yet prove
// that its names resolve.
TEST(ThemeCssUi, NamedColoursReachWidgets) {
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data(theme::css(AppScheme::standard(), false) +
                           ".probe { color: @quillet_wrong; background-color: @m3_primary; }");
  Gtk::Label label("x");
  auto style = label.get_style_context();
  style->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  style->add_class("probe");
  Gdk::RGBA colour = style->get_color(Gtk::STATE_FLAG_NORMAL);
  // The channels are 16 bits wide: 0xDC is held as 0xDCDC, and the shift brings back 0xDC.
  EXPECT_EQ(colour.get_red_u() >> 8, 0xDC);
  EXPECT_EQ(colour.get_green_u() >> 8, 0x26);
  EXPECT_EQ(colour.get_blue_u() >> 8, 0x26);
}

}  // namespace
