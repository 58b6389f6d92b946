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

// A message bar that a page draws inside its window (the solving screen has one). It shares
// the window's one place for messages with the bars of showMessageBar: while it shows, those
// wait their turn (one already up steps aside and comes back after it), and one whose text
// it already says, the same news told twice, is dropped. `shownText` gives the text it shows
// now, none while it is hidden. Made and destroyed with the bar.
class PageMessageBar {
 public:
  PageMessageBar(Gtk::Widget& bar, std::function<std::optional<std::string>()> shownText);
  ~PageMessageBar();
  PageMessageBar(const PageMessageBar&) = delete;
  PageMessageBar& operator=(const PageMessageBar&) = delete;

  // The page's bar has just shown a new text: the window's other bars make way at once.
  void shown();
  // The text the bar shows now, when it is on screen in `window`.
  std::optional<std::string> showingIn(const Gtk::Window& window) const;

 private:
  Gtk::Widget* bar_;
  std::function<std::optional<std::string>()> shownText_;
};

// Whether a window of ours lies over `parent`: a dialog or a file chooser on it, or any
// modal window (menus, tooltips and message bars are not in the way).
bool coveredByAnother(Gtk::Window& parent);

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
