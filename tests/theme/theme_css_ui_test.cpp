// The generated style sheet must be accepted by GTK as written: a rule GTK cannot parse
// is dropped silently at run time.

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>

#include "kit/ui_kit.hpp"
#include "platform/color_scheme.hpp"
#include "support/scoped_env.hpp"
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

Argb argbOf(const Gdk::RGBA& c) {
  auto byte = [](double v) { return static_cast<Argb>(std::lround(v * 255)); };
  return 0xFF000000u | byte(c.get_red()) << 16 | byte(c.get_green()) << 8 | byte(c.get_blue());
}

Argb colourOf(Gtk::Widget& widget) {
  return argbOf(widget.get_style_context()->get_color(widget.get_state_flags()));
}

Argb groundOf(Gtk::Widget& widget) {
  GdkRGBA* ground = nullptr;
  gtk_style_context_get(widget.get_style_context()->gobj(), GTK_STATE_FLAG_NORMAL,
                        "background-color", &ground, nullptr);
  Gdk::RGBA copy(ground, true);
  return argbOf(copy);
}

// Text in a dialog and in the toolkit's own widgets reads on the dialog's ground in both
// brightnesses (4.5:1), and the toolkit's widgets take the brightness on screen: a switch's
// ground is dark in the dark theme and light in the light one.
TEST(ThemeCssUi, DialogTextAndToolkitWidgetsFollowTheBrightness) {
  for (bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    applyTheme(dark, AppScheme::standard());
    Gtk::Dialog dialog;
    auto* label = Gtk::make_managed<Gtk::Label>("Heading");
    auto* radio = Gtk::make_managed<Gtk::RadioButton>("Choice");
    auto* combo = Gtk::make_managed<Gtk::ComboBoxText>();
    combo->append("Automatic");
    combo->set_active(0);
    auto* onOff = Gtk::make_managed<Gtk::Switch>();
    for (Gtk::Widget* w : std::initializer_list<Gtk::Widget*>{label, radio, combo, onOff}) {
      dialog.get_content_area()->pack_start(*w, false, false);
    }
    dialog.show_all();
    ASSERT_TRUE(test::waitForFrame(dialog));
    const Argb ground = groundOf(dialog);
    EXPECT_EQ(ground, argbOf(themeColors().card));
    struct Text {
      const char* what;
      Gtk::Widget* widget;
    };
    const Text texts[] = {
        {"label", label}, {"radio button", radio->get_child()}, {"combo box", combo->get_child()}};
    for (const Text& t : texts) {
      ASSERT_NE(t.widget, nullptr) << t.what;
      EXPECT_GE(color::contrast(colourOf(*t.widget), ground), 4.5)
          << t.what << " " << color::hex(colourOf(*t.widget)) << " on " << color::hex(ground);
    }
    const double switchLuminance = color::relativeLuminance(groundOf(*onOff));
    if (dark) {
      EXPECT_LT(switchLuminance, 0.2) << color::hex(groundOf(*onOff));
    } else {
      EXPECT_GT(switchLuminance, 0.5) << color::hex(groundOf(*onOff));
    }
  }
  applyTheme(false, AppScheme::standard());
}

// The stars of a puzzle nobody rated (the library rows) stand out from the page and the
// card in the dark theme: 3:1, as for any drawn part a user must see.
TEST(ThemeCssUi, UnratedStarsReadOnTheDarkGround) {
  {
    applyTheme(true, AppScheme::standard());
    const Gdk::RGBA star = unratedStar();
    for (const Gdk::RGBA& ground : {themeColors().surface, themeColors().card}) {
      // The star as drawn: its colour at its opacity over the ground.
      auto mix = [&](double a, double b) {
        return a * star.get_alpha() + b * (1 - star.get_alpha());
      };
      Gdk::RGBA drawn;
      drawn.set_rgba(mix(star.get_red(), ground.get_red()),
                     mix(star.get_green(), ground.get_green()),
                     mix(star.get_blue(), ground.get_blue()), 1);
      EXPECT_GE(color::contrast(argbOf(drawn), argbOf(ground)), 3.0)
          << color::hex(argbOf(drawn)) << " on " << color::hex(argbOf(ground));
    }
  }
  applyTheme(false, AppScheme::standard());
}

// An off switch in the dark theme, as drawn: its knob and its track stand out from the
// ground around them by 3:1, on the page and on a dialog's card.
TEST(ThemeCssUi, AnOffSwitchReadsOnTheDarkGround) {
  applyTheme(true, AppScheme::standard());
  for (bool inDialog : {false, true}) {
    SCOPED_TRACE(inDialog ? "dialog" : "page");
    std::unique_ptr<Gtk::Window> window;
    if (inDialog) {
      window = std::make_unique<Gtk::Dialog>();
    } else {
      window = std::make_unique<Gtk::Window>();
    }
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
    box->set_border_width(24);
    auto* onOff = Gtk::make_managed<Gtk::Switch>();
    onOff->set_active(false);
    onOff->set_valign(Gtk::ALIGN_CENTER);
    box->pack_start(*onOff, false, false);
    if (auto* dialog = dynamic_cast<Gtk::Dialog*>(window.get())) {
      dialog->get_content_area()->pack_start(*box, false, false);
    } else {
      window->add(*box);
    }
    window->show_all();
    ASSERT_TRUE(test::waitForFrame(*window));
    auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, window->get_allocated_width(),
                                               window->get_allocated_height());
    gtk_widget_draw(GTK_WIDGET(window->gobj()), Cairo::Context::create(surface)->cobj());
    surface->flush();
    auto pixel = [&](int x, int y) -> Argb {
      const unsigned char* row = surface->get_data() + y * surface->get_stride();
      std::uint32_t value = 0;
      std::memcpy(&value, row + 4 * x, 4);
      return 0xFF000000u | (value & 0xFFFFFFu);
    };
    int x = 0, y = 0;
    // The ground: the page's, or the dialog's card.
    const Argb ground = argbOf(inDialog ? themeColors().card : themeColors().surface);
    ASSERT_TRUE(onOff->translate_coordinates(*window, 0, 0, x, y));
    const int width = onOff->get_allocated_width(), height = onOff->get_allocated_height();
    const int middle = y + height / 2;
    // Off, the knob lies at the start and the bare track at the end.
    const Argb knob = pixel(x + width / 4, middle);
    const Argb track = pixel(x + width * 7 / 8, middle);
    EXPECT_GE(color::contrast(knob, ground), 3.0)
        << color::hex(knob) << " on " << color::hex(ground);
    EXPECT_GE(color::contrast(track, ground), 3.0)
        << color::hex(track) << " on " << color::hex(ground);
    EXPECT_NE(knob, track);
  }
  applyTheme(false, AppScheme::standard());
}

// A dark toolkit theme forced on the program (GTK_THEME=Adwaita:dark) while the program
// shows its light scheme: its menus and popovers take the program's colours, not the
// toolkit theme's dark ones.
TEST(ThemeCssUi, MenusAndPopoversFollowTheProgramsSchemeOverAForcedDarkTheme) {
  auto desktop = Gtk::Settings::get_default();
  const Glib::ustring themeName = desktop->property_gtk_theme_name().get_value();
  {
    testing_support::ScopedEnv forced("GTK_THEME", "Adwaita:dark");
    // The toolkit reads GTK_THEME again when the theme is asked for anew.
    desktop->property_gtk_theme_name() = "Adwaita";
    applyTheme(false, AppScheme::standard());
    Gtk::Window window;
    Gtk::MenuButton button;
    window.add(button);
    Gtk::Menu menu;
    menu.append(*Gtk::make_managed<Gtk::MenuItem>("Mark as solved"));
    menu.show_all();
    menu.attach_to_widget(button);
    Gtk::Popover popover(button);
    popover.add(*Gtk::make_managed<Gtk::Label>("Newest first"));
    window.show_all();
    popover.show_all();
    ASSERT_TRUE(test::waitFor([&] { return popover.get_mapped(); }));
    const Argb card = argbOf(themeColors().card);
    EXPECT_EQ(groundOf(menu), card) << color::hex(groundOf(menu));
    EXPECT_EQ(groundOf(popover), card) << color::hex(groundOf(popover));
    popover.hide();
  }
  desktop->property_gtk_theme_name() = themeName;
  applyTheme(false, AppScheme::standard());
}

// The labels under `root`, the toolkit's own inner ones (a model button's) included.
void labelsUnder(Gtk::Widget& root, std::vector<Gtk::Label*>& out) {
  if (auto* label = dynamic_cast<Gtk::Label*>(&root)) out.push_back(label);
  if (auto* container = dynamic_cast<Gtk::Container*>(&root)) {
    container->forall([&out](Gtk::Widget& child) { labelsUnder(child, out); });
  }
}

// A popover over a window that has lost the focus: the toolkit greys the texts of its
// buttons (3:1 against the card); every enabled text in a popover keeps 4.5:1 against the
// popover's ground, in both brightnesses.
TEST(ThemeCssUi, APopoversTextsReadWhileItsWindowIsUnfocused) {
  for (bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    applyTheme(dark, AppScheme::standard());
    Gtk::Window window;
    Gtk::Button opener("Sort");
    window.add(opener);
    Gtk::Popover popover(opener);
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
    column->pack_start(*Gtk::make_managed<Gtk::Label>("Newest first"), false, false);
    auto* flat = Gtk::make_managed<Gtk::Button>("Oldest first");
    flat->set_relief(Gtk::RELIEF_NONE);
    column->pack_start(*flat, false, false);
    column->pack_start(*Gtk::make_managed<Gtk::Button>("By title"), false, false);
    auto* model = Gtk::make_managed<Gtk::ModelButton>();
    model->property_text() = "By author";
    column->pack_start(*model, false, false);
    column->pack_start(*Gtk::make_managed<Gtk::CheckButton>("Hide solved"), false, false);
    column->pack_start(*Gtk::make_managed<Gtk::RadioButton>("Any rating"), false, false);
    popover.add(*column);
    window.show_all();
    column->show_all();
    popover.popup();
    ASSERT_TRUE(test::waitFor([&] { return popover.get_mapped(); }));
    ASSERT_TRUE(test::waitForFrame(window));
    window.set_state_flags(Gtk::STATE_FLAG_BACKDROP, false);
    std::vector<Gtk::Label*> labels;
    labelsUnder(*column, labels);
    ASSERT_EQ(labels.size(), 6u);
    ASSERT_TRUE(test::waitFor(
        [&] { return (labels.front()->get_state_flags() & Gtk::STATE_FLAG_BACKDROP) != 0; }));
    const Argb ground = groundOf(popover);
    for (Gtk::Label* label : labels) {
      ASSERT_TRUE(label->get_state_flags() & Gtk::STATE_FLAG_BACKDROP) << label->get_text();
      EXPECT_GE(color::contrast(colourOf(*label), ground), 4.5)
          << label->get_text() << " " << color::hex(colourOf(*label)) << " on "
          << color::hex(ground);
    }
    popover.popdown();
  }
  applyTheme(false, AppScheme::standard());
}

// The program writes the toolkit's dark preference itself; the "system" mode keeps reading
// the desktop's own wish, which the desktop may still change.
TEST(ThemeCssUi, TheSystemModeReadsTheDesktopNotTheProgramsOwnChoice) {
  auto desktop = Gtk::Settings::get_default();
  const bool desktopDark = systemPrefersDark();
  applyTheme(!desktopDark, AppScheme::standard());
  EXPECT_EQ(desktop->property_gtk_application_prefer_dark_theme().get_value(), !desktopDark);
  EXPECT_EQ(systemPrefersDark(), desktopDark);
  applyTheme(desktopDark, AppScheme::standard());
  EXPECT_EQ(desktop->property_gtk_application_prefer_dark_theme().get_value(), desktopDark);
  EXPECT_EQ(systemPrefersDark(), desktopDark);

  // The desktop itself asks for dark, then for light again.
  desktop->property_gtk_application_prefer_dark_theme() = true;
  EXPECT_TRUE(systemPrefersDark());
  desktop->property_gtk_application_prefer_dark_theme() = false;
  EXPECT_EQ(systemPrefersDark(), desktop->property_gtk_theme_name().get_value().lowercase().find(
                                     "dark") != Glib::ustring::npos);
  applyTheme(false, AppScheme::standard());
}

}  // namespace

namespace {

// The heights of a list row's title (styled in pixels), its subtitle (likewise) and of a
// label in the desktop's own font, with the desktop's font DPI at `dpiFactor` and
// GDK_DPI_SCALE at `envScale` (unset when empty).
struct RowHeights {
  int title = 0;
  int subtitle = 0;
  int plain = 0;
};

// Sets the desktop's font DPI to `factor`; the toolkit reads GDK_DPI_SCALE again whenever
// the font DPI changes.
void setFontDpi(double factor) {
  auto desktop = Gtk::Settings::get_default();
  desktop->property_gtk_xft_dpi() = static_cast<int>(factor * 96 * 1024) + 1;
  desktop->property_gtk_xft_dpi() = static_cast<int>(factor * 96 * 1024);
  applyTheme(false, AppScheme::standard());
}

RowHeights rowHeights(double dpiFactor, std::optional<std::string> envScale) {
  RowHeights out;
  {
    testing_support::ScopedEnv env("GDK_DPI_SCALE", envScale);
    setFontDpi(dpiFactor);
    Gtk::Window window;
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
    ListRow::Options options;
    options.title = "Monday";
    options.subtitle = "Monday";
    auto* row = Gtk::make_managed<ListRow>(std::move(options));
    auto* plain = Gtk::make_managed<Gtk::Label>("Monday");
    box->pack_start(*row, false, false);
    box->pack_start(*plain, false, false);
    window.add(*box);
    window.show_all();
    EXPECT_TRUE(test::waitForFrame(window));
    std::vector<Gtk::Label*> labels;
    std::function<void(Gtk::Widget&)> collect = [&](Gtk::Widget& w) {
      if (auto* label = dynamic_cast<Gtk::Label*>(&w)) labels.push_back(label);
      if (auto* c = dynamic_cast<Gtk::Container*>(&w)) {
        for (Gtk::Widget* child : c->get_children()) collect(*child);
      }
    };
    collect(*row);
    auto height = [](Gtk::Label& label) {
      int w = 0, h = 0;
      label.get_layout()->get_pixel_size(w, h);
      return h;
    };
    for (Gtk::Label* label : labels) {
      if (label->get_style_context()->has_class("quillet-row-title")) out.title = height(*label);
      if (label->get_style_context()->has_class("quillet-secondary")) {
        out.subtitle = height(*label);
      }
    }
    out.plain = height(*plain);
  }
  setFontDpi(1);
  return out;
}

}  // namespace

// Text doubles alike whether the desktop's font DPI or GDK_DPI_SCALE doubles it: the sizes
// in pixels and the desktop's font in points follow the one factor.
TEST(ThemeCssUi, EveryTextFollowsTheOneTextScale) {
  const RowHeights one = rowHeights(1, std::nullopt);
  ASSERT_GT(one.title, 0);
  ASSERT_GT(one.subtitle, 0);
  ASSERT_GT(one.plain, 0);
  for (const auto& [dpiFactor, envScale] :
       std::vector<std::pair<double, std::optional<std::string>>>{{2, std::nullopt}, {1, "2"}}) {
    SCOPED_TRACE(envScale.value_or("font DPI"));
    const RowHeights two = rowHeights(dpiFactor, envScale);
    EXPECT_GE(two.title, one.title * 1.8);
    EXPECT_GE(two.subtitle, one.subtitle * 1.8);
    EXPECT_GE(two.plain, one.plain * 1.8);
    EXPECT_LT(two.subtitle, two.title);
  }
  EXPECT_DOUBLE_EQ(platformTextScale(), 1.0);
}
