#pragma once

// Display tests under enlarged text: the desktop's font DPI set to a factor of the standard
// one and the style sheet built for it, both put back when the scope ends.

#include <gtkmm/settings.h>

#include "theme/theme.hpp"
#include "theme/ui_theme.hpp"

namespace quillet::test {

class TextScale {
 public:
  explicit TextScale(double factor, bool dark = false)
      : desktop_(Gtk::Settings::get_default()), dpi_(desktop_->property_gtk_xft_dpi().get_value()) {
    desktop_->property_gtk_xft_dpi() = static_cast<int>(factor * 96 * 1024);
    applyTheme(dark, AppScheme::standard());
  }
  ~TextScale() {
    desktop_->property_gtk_xft_dpi() = dpi_;
    applyTheme(false, AppScheme::standard());
  }
  TextScale(const TextScale&) = delete;
  TextScale& operator=(const TextScale&) = delete;

 private:
  Glib::RefPtr<Gtk::Settings> desktop_;
  int dpi_;
};

}  // namespace quillet::test
