#include "about/shell_pages.hpp"

#include <gdkmm/display.h>
#include <gdkmm/monitor.h>
#include <gdkmm/screen.h>
#include <glibmm/main.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/dialog.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <vector>

#include "kit/ui_kit.hpp"
#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"
#include "platform/async.hpp"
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

bool coveredByAnother(Gtk::Window& parent) {
  for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
    if (w == &parent || !w->get_visible() || w->get_window_type() == Gtk::WINDOW_POPUP) continue;
    if (w->get_transient_for() == &parent || w->get_modal()) return true;
  }
  return false;
}

namespace {

// The page bars on screen now (PageMessageBar registers and unregisters itself).
std::vector<const PageMessageBar*>& pageBars() {
  static std::vector<const PageMessageBar*> bars;
  return bars;
}

// What a page bar of `window` shows now, if one shows anything.
std::optional<std::string> pageBarText(const Gtk::Window& window) {
  for (const PageMessageBar* bar : pageBars()) {
    if (std::optional<std::string> text = bar->showingIn(window)) return text;
  }
  return std::nullopt;
}

// One message bar: a small window at the bottom of its parent (just below a dialog), as
// wide as its text needs (at most about 50 characters). It shows only while no other
// window of ours lies over the parent, and goes once it has been seen for its time or the
// parent has gone. Bars of one parent take turns in the order they were asked for: they
// share one place, so a later one would hide an earlier one that has not been read yet.
// A bar drawn by the parent's page (PageMessageBar) shares that place too; a bar whose text
// is already said, by that page bar or by a bar of the parent still to be read, is not
// shown at all.
class MessageBarWindow : public Gtk::Window {
 public:
  MessageBarWindow(Gtk::Window& parent, const std::string& text,
                   const std::optional<std::string>& actionLabel, std::function<void()> action)
      : Gtk::Window(Gtk::WINDOW_POPUP),
        parent_(&parent),
        parentAlive_(Lifetime::of(parent)),
        text_(text),
        time_(actionLabel && action ? std::chrono::milliseconds(6000)
                                    : std::chrono::milliseconds(4000)) {
    // The same text asked for again while it is still to be read says nothing new.
    for (const MessageBarWindow* bar : waiting()) {
      if (bar->parent_ == parent_ && !bar->done_ && bar->text_ == text_) done_ = true;
    }
    waiting().push_back(this);
    set_transient_for(parent);
    get_style_context()->add_class("quillet-message-bar");
    auto* label = textLabel(text, "quillet-message-bar");
    // A wrapping label asks for the room of one word: the bar would be a narrow, high
    // column. It asks for the width its text needs instead, up to 50 characters.
    label->set_max_width_chars(50);
    if (actionLabel && action) {
      auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
      row->pack_start(*label, true, true);
      auto* button = Gtk::make_managed<Gtk::Button>(*actionLabel);
      button->get_style_context()->add_class("quillet-text-button");
      button->set_valign(Gtk::ALIGN_CENTER);
      button->signal_clicked().connect([this, action = std::move(action)] {
        action();
        hide();
        done_ = true;
      });
      row->pack_start(*button, false, false);
      add(*row);
    } else {
      add(*label);
    }
    get_child()->show_all();
    // Measured in the bar, with its style.
    int minimum = 0, natural = 0;
    label->get_preferred_width(minimum, natural);
    int room = parent.get_allocated_width() - 2 * 24 - 36;
    if (auto* row = dynamic_cast<Gtk::Box*>(get_child())) {
      // The button beside the text takes its share.
      for (Gtk::Widget* child : row->get_children()) {
        if (child == label) continue;
        int buttonMinimum = 0, buttonNatural = 0;
        child->get_preferred_width(buttonMinimum, buttonNatural);
        room -= buttonNatural + row->get_spacing();
      }
    }
    label->set_size_request(std::min(natural, std::max(120, room)), -1);
    // Measured: from now on the label asks for no more than that width, so that a long text
    // wraps inside the window rather than widening the bar past it.
    label->set_max_width_chars(1);
    // First after what runs now: a dialog that the caller opens next keeps it waiting.
    Glib::signal_idle().connect_once(sigc::track_obj([this] { update(); }, *this));
    watch_ = Glib::signal_timeout().connect(
        [this] {
          update();
          if (!done_) return true;
          // Not inside its own timer's callback.
          Glib::signal_idle().connect_once([this] { delete this; });
          return false;
        },
        100);
  }
  ~MessageBarWindow() override {
    watch_.disconnect();
    std::erase(waiting(), this);
  }

  // A page bar of `window` has shown a new text: its bars look again at once.
  static void pageBarShown(const Gtk::Window& window) {
    for (MessageBarWindow* bar : std::vector<MessageBarWindow*>(waiting())) {
      if (bar->parent_ == &window) bar->update();
    }
  }

 private:
  // Every bar not yet deleted, oldest first.
  static std::vector<MessageBarWindow*>& waiting() {
    static std::vector<MessageBarWindow*> bars;
    return bars;
  }

  // Whether an earlier bar of the same parent has not had its turn yet.
  bool behindAnother() const {
    for (const MessageBarWindow* bar : waiting()) {
      if (bar == this) return false;
      if (bar->parent_ == parent_ && !bar->done_) return true;
    }
    return false;
  }

  void update() {
    using Clock = std::chrono::steady_clock;
    if (done_) return;
    if (!parentAlive_ || !parent_->get_realized() || !parent_->get_visible()) {
      hide();
      done_ = true;
      return;
    }
    const std::optional<std::string> onPage = pageBarText(*parent_);
    if (onPage && onPage->find(text_) != std::string::npos) {
      // The page already says it (the page's own words may add to it).
      hide();
      done_ = true;
      return;
    }
    const bool free = !onPage && !coveredByAnother(*parent_) && !behindAnother();
    if (shownSince_) {
      seen_ += std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - *shownSince_);
      shownSince_.reset();
    }
    // Hidden by someone else (the window went away under it): it is done.
    if (shown_ && !get_visible() && !hiddenHere_) done_ = true;
    if (done_ || seen_ >= time_) {
      hide();
      done_ = true;
      return;
    }
    if (!free) {
      hiddenHere_ = true;
      hide();
      return;
    }
    shownSince_ = Clock::now();
    if (!get_visible()) {
      shown_ = true;
      hiddenHere_ = false;
      show();
      int x = 0, y = 0;
      parent_->get_window()->get_origin(x, y);
      int width = 0, height = 0;
      get_size(width, height);
      int top = y + parent_->get_allocated_height() - height - 24;
      if (dynamic_cast<Gtk::Dialog*>(parent_)) {
        // A dialog's buttons and fields are all in use: the bar stands just below the
        // dialog, or just above it when the screen ends first.
        Gdk::Rectangle screen;
        parent_->get_display()->get_monitor_at_window(parent_->get_window())->get_geometry(screen);
        top = y + parent_->get_allocated_height() + 8;
        if (top + height > screen.get_y() + screen.get_height()) top = std::max(0, y - height - 8);
      }
      move(x + (parent_->get_allocated_width() - width) / 2, top);
    }
  }

  Gtk::Window* parent_;
  Lifetime::Token parentAlive_;
  std::string text_;
  std::chrono::milliseconds time_;
  std::chrono::milliseconds seen_{0};
  std::optional<std::chrono::steady_clock::time_point> shownSince_;
  bool done_ = false;
  bool shown_ = false;
  bool hiddenHere_ = false;
  sigc::connection watch_;
};

}  // namespace

void showMessageBar(Gtk::Widget& anywhere, const std::string& text,
                    const std::optional<std::string>& actionLabel, std::function<void()> action) {
  auto* parent = dynamic_cast<Gtk::Window*>(anywhere.get_toplevel());
  if (!parent || !parent->get_realized()) return;
  useShellPagesStyle();
  // It deletes itself once it is done.
  new MessageBarWindow(*parent, text, actionLabel, std::move(action));
}

PageMessageBar::PageMessageBar(Gtk::Widget& bar,
                               std::function<std::optional<std::string>()> shownText)
    : bar_(&bar), shownText_(std::move(shownText)) {
  pageBars().push_back(this);
}

PageMessageBar::~PageMessageBar() {
  std::erase(pageBars(), this);
}

std::optional<std::string> PageMessageBar::showingIn(const Gtk::Window& window) const {
  if (bar_->get_toplevel() != &window || !bar_->get_mapped()) return std::nullopt;
  return shownText_ ? shownText_() : std::nullopt;
}

void PageMessageBar::shown() {
  if (auto* window = dynamic_cast<Gtk::Window*>(bar_->get_toplevel())) {
    MessageBarWindow::pageBarShown(*window);
  }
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
