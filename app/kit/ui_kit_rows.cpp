// The kit's rows, cards, tiles and headings.
#include <gdk/gdkkeysyms.h>
#include <gtkmm/label.h>
#include <gtkmm/separator.h>
#include <gtkmm/stylecontext.h>
#include <pangomm/attrlist.h>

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

// The width of the widest word of a label's text as the label draws it. A long compound
// with soft hyphens (U+00AD) breaks there, the hyphen drawn at the break: each part counts
// as a word.
int widestWord(Gtk::Label& label) {
  const Glib::ustring text = label.get_text();
  auto layout = label.create_pango_layout("");
  Pango::AttrList attributes = label.get_attributes();
  layout->set_attributes(attributes);
  int widest = 0;
  Glib::ustring::size_type start = 0;
  while (start < text.size()) {
    Glib::ustring::size_type end = text.find_first_of(" \n", start);
    if (end == Glib::ustring::npos) end = text.size();
    Glib::ustring word = text.substr(start, end - start);
    if (const auto hyphen = text.find(gunichar(0xAD), start); hyphen < end) {
      word = text.substr(start, hyphen - start) + "-";
      end = hyphen;
    }
    if (!word.empty()) {
      layout->set_text(word);
      int width = 0, height = 0;
      layout->get_pixel_size(width, height);
      widest = std::max(widest, width);
    }
    start = end + 1;
  }
  return widest;
}

// The width the wrapping labels under `root` need to keep their words whole.
int wordsWidth(Gtk::Widget& root) {
  if (!root.get_visible()) return 0;
  if (auto* label = dynamic_cast<Gtk::Label*>(&root)) {
    const bool wraps = label->get_line_wrap() && label->get_ellipsize() == Pango::ELLIPSIZE_NONE;
    return wraps ? widestWord(*label) : 0;
  }
  int widest = 0;
  if (auto* container = dynamic_cast<Gtk::Container*>(&root)) {
    for (Gtk::Widget* child : container->get_children()) {
      widest = std::max(widest, wordsWidth(*child));
    }
  }
  return widest;
}

// A row's text and its leading or trailing element: side by side when the text's narrowest
// layout fits beside the element, else the leading element above the text at the start, or
// the trailing one under it at the end, so that a narrow row neither breaks its words nor
// widens the window.
class TextAndEnd : public Gtk::Container {
 public:
  TextAndEnd(Gtk::Widget& text, Gtk::Widget& end, bool leading)
      : text_(&text), end_(&end), leading_(leading) {
    set_has_window(false);
    text.set_parent(*this);
    end.set_parent(*this);
  }
  ~TextAndEnd() override {
    if (text_) text_->unparent();
    if (end_) end_->unparent();
  }

 protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override {
    return Gtk::SIZE_REQUEST_HEIGHT_FOR_WIDTH;
  }
  void get_preferred_width_vfunc(int& minimum, int& natural) const override {
    // The text's own minimum: a word wider than any room the row could give it breaks
    // rather than widening the window.
    int textMin = 0, textNat = 0, endMin = 0, endNat = 0;
    if (text_ && text_->get_visible()) text_->get_preferred_width(textMin, textNat);
    if (end_ && end_->get_visible()) end_->get_preferred_width(endMin, endNat);
    minimum = std::max(textMin, endMin);
    natural = textNat + endNat;
  }
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override {
    int textMin = 0, textNat = 0, endMin = 0, endNat = 0;
    widths(textMin, textNat, endMin, endNat);
    int textH = 0, textHNat = 0, endH = 0, endHNat = 0;
    if (sideBySide(width, textMin, textNat, endNat)) {
      if (text_) text_->get_preferred_height_for_width(width - endNat, textH, textHNat);
      if (end_) end_->get_preferred_height_for_width(endNat, endH, endHNat);
      minimum = std::max(textH, endH);
      natural = std::max(textHNat, endHNat);
    } else {
      if (text_) text_->get_preferred_height_for_width(width, textH, textHNat);
      if (end_) end_->get_preferred_height_for_width(std::min(width, endNat), endH, endHNat);
      minimum = textH + kStack + endH;
      natural = textHNat + kStack + endHNat;
    }
  }
  void get_preferred_height_vfunc(int& minimum, int& natural) const override {
    int width = 0, unused = 0;
    get_preferred_width_vfunc(unused, width);
    get_preferred_height_for_width_vfunc(width, minimum, natural);
  }
  void get_preferred_width_for_height_vfunc(int, int& minimum, int& natural) const override {
    get_preferred_width_vfunc(minimum, natural);
  }
  void on_size_allocate(Gtk::Allocation& allocation) override {
    set_allocation(allocation);
    int textMin = 0, textNat = 0, endMin = 0, endNat = 0;
    widths(textMin, textNat, endMin, endNat);
    const int x = allocation.get_x(), y = allocation.get_y();
    const int width = allocation.get_width(), height = allocation.get_height();
    if (sideBySide(width, textMin, textNat, endNat)) {
      const int textX = leading_ ? x + endNat : x;
      const int endX = leading_ ? x : x + width - endNat;
      if (text_) {
        Gtk::Allocation place(textX, y, width - endNat, height);
        text_->size_allocate(place);
      }
      if (end_) {
        Gtk::Allocation place(endX, y, endNat, height);
        end_->size_allocate(place);
      }
      return;
    }
    int textH = 0, textHNat = 0, endH = 0, endHNat = 0;
    const int endWidth = std::min(width, endNat);
    if (text_) text_->get_preferred_height_for_width(width, textH, textHNat);
    if (end_) end_->get_preferred_height_for_width(endWidth, endH, endHNat);
    const int top = y + std::max(0, height - (textH + kStack + endH)) / 2;
    const int textY = leading_ ? top + endH + kStack : top;
    const int endY = leading_ ? top : top + textH + kStack;
    if (text_) {
      Gtk::Allocation place(x, textY, width, textH);
      text_->size_allocate(place);
    }
    if (end_) {
      Gtk::Allocation place(leading_ ? x : x + width - endWidth, endY, endWidth, endH);
      end_->size_allocate(place);
    }
  }
  void forall_vfunc(gboolean, GtkCallback callback, gpointer data) override {
    // The callback may remove the child it is given.
    Gtk::Widget* text = text_;
    Gtk::Widget* end = end_;
    if (text) callback(text->gobj(), data);
    if (end) callback(end->gobj(), data);
  }
  void on_add(Gtk::Widget*) override { g_warning("TextAndEnd holds its two widgets only"); }
  void on_remove(Gtk::Widget* child) override {
    if (child == text_) text_ = nullptr;
    if (child == end_) end_ = nullptr;
    child->unparent();
    queue_resize();
  }
  GType child_type_vfunc() const override { return G_TYPE_NONE; }

 private:
  static constexpr int kStack = 4;

  // The text's narrowest width that keeps its words whole, its natural width, and the
  // element's widths.
  void widths(int& textMin, int& textNat, int& endMin, int& endNat) const {
    if (text_ && text_->get_visible()) {
      text_->get_preferred_width(textMin, textNat);
      textMin = std::max(textMin, std::min(textNat, wordsWidth(*text_)));
    }
    if (end_ && end_->get_visible()) end_->get_preferred_width(endMin, endNat);
  }
  // Side by side when the text keeps its words there, and either stands on its natural
  // width or wraps beside an element that takes at most half the row.
  static bool sideBySide(int width, int textMin, int textNat, int endNat) {
    if (textMin + endNat > width) return false;
    return textNat + endNat <= width || 2 * endNat <= width;
  }

  Gtk::Widget* text_;
  Gtk::Widget* end_;
  bool leading_;
};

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
    // One line is never broken: a name is cut short with an ellipsis rather than split
    // inside a word.
    subtitle->set_line_wrap(options.subtitleLines > 1);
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
  Gtk::Widget* text = column;
  // The badge learns how wide the title area is.
  if (options.badge) text = Gtk::make_managed<TitleRoom>(*column);
  if (options.leading) {
    options.leading->set_valign(Gtk::ALIGN_CENTER);
    options.leading->set_margin_end(16);
    text = Gtk::make_managed<TextAndEnd>(*text, *options.leading, true);
  }
  if (options.trailing) {
    options.trailing->set_valign(Gtk::ALIGN_CENTER);
    options.trailing->set_margin_start(8);
    text = Gtk::make_managed<TextAndEnd>(*text, *options.trailing, false);
  }
  row->pack_start(*text, true, true);
  add(*row);
  show_all_children();
}

void ListRow::activateRow() {
  if (tappable()) onTap_();
}

bool ListRow::on_button_release_event(GdkEventButton* event) {
  if (event->button != 1 || !tappable()) return false;
  // A release that a control of the row (a check box, a help or favourite button) let
  // through is that control's click, not a tap on the row.
  GdkWindow* own = get_window() ? get_window()->gobj() : nullptr;
  if (event->window != own) {
    gpointer data = nullptr;
    gdk_window_get_user_data(event->window, &data);
    for (auto* w = static_cast<GtkWidget*>(data); w && w != GTK_WIDGET(gobj());
         w = gtk_widget_get_parent(w)) {
      if (GTK_IS_BUTTON(w) || GTK_IS_SWITCH(w) || GTK_IS_ENTRY(w) || GTK_IS_RANGE(w)) {
        return false;
      }
    }
  }
  // In the row's own coordinates, whichever window of the row the release came through.
  int rootX = 0, rootY = 0;
  if (!own) return false;
  gdk_window_get_origin(own, &rootX, &rootY);
  const double x = event->x_root - rootX;
  const double y = event->y_root - rootY;
  if (x < 0 || y < 0 || x >= get_allocated_width() || y >= get_allocated_height()) return false;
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
  // A word longer than the card is wide (a long compound word under enlarged text) breaks
  // rather than holding the window wider than the user made it.
  title->set_line_wrap(true);
  title->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  addClass(*title, "quillet-status-title");
  if (options.error) addClass(*title, "quillet-error");
  column->pack_start(*title, false, false);
  if (options.body) {
    auto* body = Gtk::make_managed<Gtk::Label>(*options.body);
    body->set_margin_top(4);
    body->set_justify(Gtk::JUSTIFY_CENTER);
    body->set_line_wrap(true);
    body->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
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
