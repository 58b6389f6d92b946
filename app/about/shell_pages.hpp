#pragma once

// Pieces shared by the about, playtesters, themes and what's-new pages: their style
// sheet, a theme-following glyph, a short message bar, the link opener with its
// failure message, and the licence notes registered at start-up.

#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/widget.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillet {

struct ThemeColors;

// Installs the pages' style sheet once (again whenever the theme changes).
void useShellPagesStyle();

// A glyph redrawn in its colour whenever the theme changes.
Gtk::Image* themedIcon(std::string_view icon, int size,
                       std::function<Gdk::RGBA(const ThemeColors&)> color);

// A label with the style classes given (space-separated) and wrapping.
Gtk::Label* textLabel(const std::string& text, const std::string& classes, bool wrap = true);

// Shows `text` for a few seconds at the bottom of the window that holds `anywhere`, in a
// bar as wide as the text needs, with a button that runs `action` when one is given. The
// seconds count only while the bar can be seen: while a dialog or a file chooser lies over
// that window, the bar waits (or hides) until it has gone.
void showMessageBar(Gtk::Widget& anywhere, const std::string& text,
                    const std::optional<std::string>& actionLabel = std::nullopt,
                    std::function<void()> action = {});

// Opens a web or mail address with the desktop's link opener; on failure shows the
// message bar "Couldn't open …" in the window of `from`.
void openLink(Gtk::Widget& from, const std::string& address);

// A licence note shown on the licences page.
struct LicenceNote {
  std::string package;
  std::string text;
};
std::vector<LicenceNote>& licenceRegistry();
void addLicenceNote(LicenceNote note);

}  // namespace quillet
