// The kit's rows, cards, tiles and headings.
#include <gdk/gdkkeysyms.h>
#include <gtkmm/separator.h>
#include <gtkmm/stylecontext.h>

#include "kit/ui_kit.hpp"
#include "theme/ui_theme.hpp"

namespace quillet {

namespace {

void addClass(Gtk::Widget& w, const char* name) {
  w.get_style_context()->add_class(name);
}

// A glyph that follows the theme: redrawn in its colour role whenever the theme changes.
void themedGlyph(Gtk::Image& image, std::string icon, int size,
                 std::function<Gdk::RGBA(const ThemeColors&)> role) {
  auto refresh = [&image, icon = std::move(icon), size, role = std::move(role)] {
    if (auto pixbuf = glyphPixbuf(icon, size, role(themeColors()))) image.set(pixbuf);
  };
  refresh();
  image.set_size_request(size, size);
  signal_theme_changed().connect(sigc::track_obj(refresh, image));
}

}  // namespace

IconTile::IconTile(std::string_view icon, TileTone tone) {
  set_size_request(40, 40);
  // The glyph inside expands; the tile itself keeps its size in a row.
  set_hexpand(false);
  set_halign(Gtk::ALIGN_CENTER);
  set_valign(Gtk::ALIGN_CENTER);
  addClass(*this, "quillet-tile");
  addClass(*this, tone == TileTone::normal  ? "quillet-tile-normal"
                  : tone == TileTone::muted ? "quillet-tile-muted"
                                            : "quillet-tile-error");
  auto* image = Gtk::make_managed<Gtk::Image>();
  themedGlyph(*image, std::string(icon), 22, [tone](const ThemeColors& c) {
    return tone == TileTone::normal  ? c.onPrimaryContainer
           : tone == TileTone::muted ? c.onSurfaceVariant
                                     : c.onErrorContainer;
  });
  image->set_hexpand(true);
  image->set_vexpand(true);
  pack_start(*image, true, true);
}

RowChevron::RowChevron() {
  themedGlyph(*this, std::string(icons::chevronRight), 24,
              [](const ThemeColors& c) { return c.onSurfaceVariant; });
}

Spinner::Spinner(int size) {
  set_size_request(size, size);
  start();
}

ListRow::ListRow(Options options) : onTap_(std::move(options.onTap)), enabled_(options.enabled) {
  addClass(*this, "quillet-list-row");
  set_can_focus(tappable());
  if (tappable()) addClass(*this, "quillet-tappable");
  add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::ENTER_NOTIFY_MASK |
             Gdk::LEAVE_NOTIFY_MASK);

  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  row->set_margin_start(16);
  row->set_margin_top(12);
  row->set_margin_end(12);
  row->set_margin_bottom(12);
  row->set_size_request(-1, 72 - 24);
  if (options.leading) {
    options.leading->set_valign(Gtk::ALIGN_CENTER);
    options.leading->set_margin_end(16);
    row->pack_start(*options.leading, false, false);
  }

  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  column->set_valign(Gtk::ALIGN_CENTER);
  auto* title = Gtk::make_managed<Gtk::Label>(options.title);
  title->set_xalign(0);
  addClass(*title, "quillet-row-title");
  if (options.titleTrailing) {
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    if (options.badge) line->pack_start(*options.badge, false, false);
    title->set_ellipsize(Pango::ELLIPSIZE_END);
    line->pack_start(*title, true, true);
    line->pack_start(*options.titleTrailing, false, false);
    column->pack_start(*line, false, false);
  } else if (options.badge) {
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    options.badge->set_valign(Gtk::ALIGN_START);
    options.badge->set_margin_top(2);
    title->set_line_wrap(true);
    title->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    line->pack_start(*options.badge, false, false);
    line->pack_start(*title, true, true);
    column->pack_start(*line, false, false);
  } else {
    title->set_line_wrap(true);
    title->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    column->pack_start(*title, false, false);
  }
  if (options.subtitle) {
    auto* subtitle = Gtk::make_managed<Gtk::Label>(*options.subtitle);
    subtitle->set_xalign(0);
    subtitle->set_margin_top(2);
    subtitle->set_line_wrap(true);
    subtitle->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    subtitle->set_lines(options.subtitleLines);
    subtitle->set_ellipsize(Pango::ELLIPSIZE_END);
    TextStyles::secondary(*subtitle);
    column->pack_start(*subtitle, false, false);
  }
  if (options.below) {
    options.below->set_margin_top(4);
    column->pack_start(*options.below, false, false);
  }
  if (options.badge) {
    // The badge learns how wide the title area is.
    row->pack_start(*Gtk::make_managed<TitleRoom>(*column), true, true);
  } else {
    row->pack_start(*column, true, true);
  }
  if (options.trailing) {
    options.trailing->set_valign(Gtk::ALIGN_CENTER);
    options.trailing->set_margin_start(8);
    row->pack_start(*options.trailing, false, false);
  }
  add(*row);
  show_all_children();
}

void ListRow::activateRow() {
  if (tappable()) onTap_();
}

bool ListRow::on_button_release_event(GdkEventButton* event) {
  if (event->button != 1 || !tappable()) return false;
  // The row has a window of its own: the coordinates are the row's.
  if (event->x < 0 || event->y < 0 || event->x >= get_allocated_width() ||
      event->y >= get_allocated_height()) {
    return false;
  }
  activateRow();
  return true;
}

bool ListRow::on_key_press_event(GdkEventKey* event) {
  if (tappable() && (event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter ||
                     event->keyval == GDK_KEY_space)) {
    activateRow();
    return true;
  }
  return Gtk::EventBox::on_key_press_event(event);
}

OutlinedCard::OutlinedCard(Gtk::Widget& child) : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0) {
  addClass(*this, "quillet-card");
  addClass(*this, "quillet-outlined-card");
  pack_start(child, true, true);
}

RowsCard::RowsCard(const std::vector<Gtk::Widget*>& rows, int dividerIndent)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0) {
  addClass(*this, "quillet-card");
  addClass(*this, "quillet-rows-card");
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i > 0) {
      auto* divider = Gtk::make_managed<Gtk::Separator>(Gtk::ORIENTATION_HORIZONTAL);
      divider->set_margin_start(dividerIndent);
      addClass(*divider, "quillet-divider");
      pack_start(*divider, false, false);
    }
    pack_start(*rows[i], false, false);
  }
}

StatusCard::StatusCard(Options options) : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0) {
  addClass(*this, "quillet-card");
  addClass(*this, "quillet-status-card");
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  column->set_margin_start(24);
  column->set_margin_end(24);
  column->set_margin_top(24);
  column->set_margin_bottom(24);
  column->set_halign(Gtk::ALIGN_CENTER);
  if (options.busy) {
    auto* spinner = Gtk::make_managed<Spinner>(24);
    spinner->set_halign(Gtk::ALIGN_CENTER);
    column->pack_start(*spinner, false, false);
  } else if (options.icon) {
    auto* image = Gtk::make_managed<Gtk::Image>();
    bool error = options.error;
    themedGlyph(*image, *options.icon, 32,
                [error](const ThemeColors& c) { return error ? c.error : c.onSurfaceVariant; });
    column->pack_start(*image, false, false);
  }
  auto* title = Gtk::make_managed<Gtk::Label>(options.title);
  title->set_margin_top(8);
  title->set_justify(Gtk::JUSTIFY_CENTER);
  title->set_line_wrap(true);
  addClass(*title, "quillet-status-title");
  if (options.error) addClass(*title, "quillet-error");
  column->pack_start(*title, false, false);
  if (options.body) {
    auto* body = Gtk::make_managed<Gtk::Label>(*options.body);
    body->set_margin_top(4);
    body->set_justify(Gtk::JUSTIFY_CENTER);
    body->set_line_wrap(true);
    TextStyles::secondary(*body);
    column->pack_start(*body, false, false);
  }
  pack_start(*column, true, true);
  show_all_children();
}

SectionHeading::SectionHeading(const std::string& text, bool first, bool compact, int inset)
    : Gtk::Label(Glib::ustring(text).uppercase()) {
  style(*this);
  set_xalign(0);
  // A long heading wraps rather than widening the page (enlarged text, long languages).
  set_line_wrap(true);
  set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  set_margin_start(inset);
  set_margin_end(inset);
  set_margin_bottom(8);
  set_margin_top(first ? 0 : compact ? 24 : 32);
}

void SectionHeading::style(Gtk::Widget& w) {
  addClass(w, "quillet-section-heading");
}

DetailRow::DetailRow(const std::string& label, const std::string& value, Gtk::Widget* valueChild)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12) {
  set_margin_top(4);
  set_margin_bottom(4);
  auto* name = Gtk::make_managed<Gtk::Label>(label);
  name->set_size_request(104, -1);
  name->set_xalign(0);
  name->set_yalign(0);
  name->set_valign(Gtk::ALIGN_START);
  name->set_line_wrap(true);
  addClass(*name, "quillet-detail-label");
  pack_start(*name, false, false);
  if (valueChild) {
    pack_start(*valueChild, true, true);
  } else {
    auto* text = Gtk::make_managed<Gtk::Label>(value);
    text->set_xalign(0);
    text->set_selectable(true);
    text->set_line_wrap(true);
    text->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    addClass(*text, "quillet-detail-value");
    pack_start(*text, true, true);
  }
}

BrandCard::BrandCard(Gtk::Widget& child, int padding) : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0) {
  addClass(*this, "quillet-brand-card");
  child.set_margin_start(padding);
  child.set_margin_end(padding);
  child.set_margin_top(padding);
  child.set_margin_bottom(padding);
  pack_start(child, true, true);
}

TitleRoom::TitleRoom(Gtk::Widget& child) : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0) {
  pack_start(child, true, true);
}

void TitleRoom::on_size_allocate(Gtk::Allocation& allocation) {
  Gtk::Box::on_size_allocate(allocation);
  int width = allocation.get_width();
  if (width_ != width) {
    width_ = width;
    // Listeners rebuild after the layout pass, never inside it.
    Glib::signal_idle().connect_once(sigc::track_obj([this] { changed_.emit(); }, *this));
  }
}

std::optional<int> TitleRoom::of(const Gtk::Widget& widget) {
  for (auto* w = widget.get_parent(); w; w = w->get_parent()) {
    if (auto* room = dynamic_cast<const TitleRoom*>(w)) return room->width();
  }
  return std::nullopt;
}

}  // namespace quillet
