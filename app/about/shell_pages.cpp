#include "about/shell_pages.hpp"

#include <gdkmm/screen.h>
#include <glibmm/main.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/window.h>

#include "kit/ui_kit.hpp"
#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"
#include "platform/decimal.hpp"
#include "shell/open_link.hpp"
#include "theme/ui_theme.hpp"

namespace quillet {

namespace {

std::string px(double size) {
  return decimal::fixed(size * platformTextScale(), 2) + "px";
}

std::string pagesCss() {
  std::string css;
  auto font = [&](const char* selector, double size, int weight, const char* extra = "") {
    css += std::string(selector) + " { font-size: " + px(size) +
           "; font-weight: " + std::to_string(weight) + "; " + extra + " }\n";
  };
  font(".quillet-about-name", 26, 800);
  font(".quillet-about-tagline", 15, 400, "color: @m3_on_surface_variant;");
  font(".quillet-about-author", 18, 700);
  font(".quillet-support-heading", 20, 800, "color: #FFFFFF;");
  font(".quillet-support-body", 14, 400, "color: #FFFFFF;");
  font(".quillet-support-message", 14, 600, "color: #FFFFFF;");
  font(".quillet-tier-first", 17, 700);
  font(".quillet-tier", 15, 700);
  font(".quillet-chip-large", 15, 500);
  font(".quillet-chip-small", 13.5, 500);
  font(".quillet-page-heading", 24, 800);
  font(".quillet-page-intro", 15, 400, "color: @m3_on_surface_variant;");
  font(".quillet-page-line", 14, 400, "color: @m3_on_surface_variant;");
  font(".quillet-unnamed", 14, 400, "color: @m3_on_surface_variant; font-style: italic;");
  font(".quillet-swatch-label", 14, 700, "color: @quillet_ink;");
  font(".quillet-adjusted", 13, 400, "color: @m3_on_surface_variant;");
  font(".quillet-item-title", 16, 700);
  font(".quillet-item-line", 13, 400, "color: @m3_on_surface_variant;");
  font(".quillet-whats-new-title", 20, 800);
  font(".quillet-licence-package", 15, 700);
  font(".quillet-message-bar", 14, 500, "color: @m3_on_inverse_surface;");
  css +=
      ".quillet-chip { background-color: @m3_surface_container_highest; border-radius: 999px; "
      "padding: 5px 12px; }\n";
  css +=
      ".quillet-support-button { background-image: none; background-color: #FFFFFF; color: "
      "#3730A3; "
      "border: none; box-shadow: none; border-radius: 999px; padding: 8px 18px; font-weight: 700; "
      "}\n";
  css += ".quillet-support-button label { color: #3730A3; }\n";
  css +=
      ".quillet-message-bar { background-color: @m3_inverse_surface; border-radius: 8px; "
      "padding: 14px 18px; }\n";
  css += ".quillet-message-bar label { color: @m3_on_inverse_surface; }\n";
  css +=
      ".quillet-swatch, .quillet-theme-card { background: none; border: none; box-shadow: none; "
      "padding: 0; "
      "border-radius: 999px; }\n";
  css += ".quillet-theme-card { border-radius: 16px; }\n";
  css +=
      ".quillet-outlined-action { background-image: none; background-color: transparent; "
      "border: 1px solid @m3_outline; border-radius: 999px; color: @m3_primary; padding: 6px 16px; "
      "}\n";
  return css;
}

Glib::RefPtr<Gtk::CssProvider>& provider() {
  static Glib::RefPtr<Gtk::CssProvider> p;
  return p;
}

void install() {
  auto screen = Gdk::Screen::get_default();
  if (!screen) return;
  if (provider()) Gtk::StyleContext::remove_provider_for_screen(screen, provider());
  provider() = Gtk::CssProvider::create();
  provider()->load_from_data(pagesCss());
  Gtk::StyleContext::add_provider_for_screen(screen, provider(),
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
}

}  // namespace

void useShellPagesStyle() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  install();
  signal_theme_changed().connect([] { install(); });
}

Gtk::Image* themedIcon(std::string_view icon, int size,
                       std::function<Gdk::RGBA(const ThemeColors&)> color) {
  auto* image = Gtk::make_managed<Gtk::Image>();
  auto refresh = [image, name = std::string(icon), size, color = std::move(color)] {
    if (auto pixbuf = glyphPixbuf(name, size, color(themeColors()))) image->set(pixbuf);
  };
  refresh();
  image->set_size_request(size, size);
  signal_theme_changed().connect(sigc::track_obj(refresh, *image));
  return image;
}

Gtk::Label* textLabel(const std::string& text, const std::string& classes, bool wrap) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_xalign(0);
  if (wrap) {
    label->set_line_wrap(true);
    label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  }
  std::size_t start = 0;
  while (start < classes.size()) {
    std::size_t end = classes.find(' ', start);
    if (end == std::string::npos) end = classes.size();
    if (end > start) label->get_style_context()->add_class(classes.substr(start, end - start));
    start = end + 1;
  }
  return label;
}

void showMessageBar(Gtk::Widget& anywhere, const std::string& text) {
  auto* parent = dynamic_cast<Gtk::Window*>(anywhere.get_toplevel());
  if (!parent || !parent->get_realized()) return;
  useShellPagesStyle();
  auto* bar = new Gtk::Window(Gtk::WINDOW_POPUP);
  bar->set_transient_for(*parent);
  bar->get_style_context()->add_class("quillet-message-bar");
  auto* label = textLabel(text, "quillet-message-bar");
  label->set_max_width_chars(50);
  bar->add(*label);
  bar->show_all();
  int x = 0, y = 0;
  parent->get_window()->get_origin(x, y);
  int width = 0, height = 0;
  bar->get_size(width, height);
  bar->move(x + (parent->get_allocated_width() - width) / 2,
            y + parent->get_allocated_height() - height - 24);
  Glib::signal_timeout().connect_once([bar] { delete bar; }, 4000);
}

void openLink(Gtk::Widget& from, const std::string& address) {
  if (launchLink(address)) return;
  showMessageBar(from, L10n::current().aboutOpenLinkFailed(address));
}

std::vector<LicenceNote>& licenceRegistry() {
  static std::vector<LicenceNote> notes;
  return notes;
}

void addLicenceNote(LicenceNote note) {
  licenceRegistry().push_back(std::move(note));
}

}  // namespace quillet
