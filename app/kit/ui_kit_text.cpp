// The kit's glyphs, text styles and one-line labels.
#include <gdkmm/general.h>
#include <gdkmm/pixbuf.h>
#include <gtkmm/settings.h>
#include <gtkmm/stylecontext.h>

#include <map>
#include <tuple>

#include "kit/ui_kit.hpp"
#include "platform/assets.hpp"
#include "platform/files.hpp"
#include "platform/icon_path.hpp"
#include "theme/ui_theme.hpp"

namespace quillet {

namespace {

// Traces the segments of an icon's path on `cr`.
void tracePath(const Cairo::RefPtr<Cairo::Context>& cr, const PathData& path) {
  // Points are passed on in the icon's own units; the scale and offset that glyphPixbuf sets
  // beforehand turn them into pixels. A curve reads six values, a move or a line two, a close
  // none.
  for (const PathSegment& s : path.segments) {
    const auto& p = s.points;
    switch (s.kind) {
      case PathSegment::Kind::move:
        cr->move_to(p[0], p[1]);
        break;
      case PathSegment::Kind::line:
        cr->line_to(p[0], p[1]);
        break;
      case PathSegment::Kind::curve:
        cr->curve_to(p[0], p[1], p[2], p[3], p[4], p[5]);
        break;
      case PathSegment::Kind::close:
        cr->close_path();
        break;
    }
  }
}

}  // namespace

bool animationsOn() {
  // Without a settings object, as when there is no display, the answer is true.
  auto settings = Gtk::Settings::get_default();
  return !settings || settings->property_gtk_enable_animations().get_value();
}

// Gives the icon as a square of `size` pixels filled with one colour, or an empty pointer when the
// file can't be read, holds no icon, or `size` is not positive. The cache has no lock, so calls
// must stay on one thread.
Glib::RefPtr<Gdk::Pixbuf> glyphPixbuf(std::string_view icon, int size, const Gdk::RGBA& color) {
  using Key = std::tuple<std::string, int, std::string>;
  static std::map<Key, Glib::RefPtr<Gdk::Pixbuf>> cache;
  // The colour enters the key as text, so colours that to_string() writes alike share one pixbuf.
  Key key{std::string(icon), size, color.to_string()};
  if (auto it = cache.find(key); it != cache.end()) return it->second;

  Glib::RefPtr<Gdk::Pixbuf> pixbuf;
  auto svg = files::readText(assets::path("icons/" + std::string(icon) + ".svg"), 1 << 20);
  auto path = svg ? readIcon(*svg) : std::nullopt;
  if (path && size > 0) {
    auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, size, size);
    auto cr = Cairo::Context::create(surface);
    // Each axis has its own factor, so an icon box that is not square is stretched to fill the
    // square: a box 24 wide at size 48 is scaled by 2. The scale is set before the offset, so the
    // offset counts in icon units.
    cr->scale(size / path->width, size / path->height);
    cr->translate(-path->x, -path->y);
    // A path that stops at a malformed command is drawn up to it, as SVG renderers do.
    tracePath(cr, path->path);
    cr->set_source_rgba(color.get_red(), color.get_green(), color.get_blue(), color.get_alpha());
    cr->fill();
    // Pending drawing must reach the surface before its pixels are copied out.
    surface->flush();
    pixbuf = Gdk::Pixbuf::create(surface, 0, 0, size, size);
  }
  // Failures are stored as well: an empty entry is found by the lookup above, so the file is not
  // read again.
  cache[key] = pixbuf;
  return pixbuf;
}

Gtk::Image* glyph(std::string_view icon, int size, const Gdk::RGBA& color, bool /*colored*/) {
  auto* image = Gtk::make_managed<Gtk::Image>();
  // Without a pixbuf the image stays blank, but the size request below still holds its place in
  // the layout.
  if (auto pixbuf = glyphPixbuf(icon, size, color)) image->set(pixbuf);
  image->set_size_request(size, size);
  return image;
}

void TextStyles::secondary(Gtk::Widget& w) {
  w.get_style_context()->add_class("quillet-secondary");
}
void TextStyles::caption(Gtk::Widget& w) {
  w.get_style_context()->add_class("quillet-caption");
}
void TextStyles::error(Gtk::Widget& w) {
  w.get_style_context()->add_class("quillet-error-text");
}

Widths::Insets Widths::dialogInset(int windowWidth) {
  // A window 599 pixels wide gets 16 on each side, one of 600 gets 40; the other two insets stay
  // 24.
  int side = windowWidth < 600 ? 16 : 40;
  return {side, 24, side, 24};
}

OneLine::OneLine(std::string text, Gtk::Align alignment)
    : Glib::ObjectBase("QuilletOneLine"), text_(std::move(text)), alignment_(alignment) {
  // With no window of its own the label draws on its parent's; GTK moves the context to the
  // allocation's corner, so on_draw counts from 0, 0.
  set_has_window(false);
  get_style_context()->add_class("quillet-one-line");
}

void OneLine::set_text(const std::string& text) {
  text_ = text;
  // layout() prefers markup when there is some, so the old markup has to go or the new text would
  // not show.
  markup_.clear();
  queue_resize();
}

void OneLine::set_markup(const std::string& markup) {
  markup_ = markup;
  // A throwaway layout parses the markup to get the plain text, which on_draw checks for
  // emptiness. Markup that Pango rejects leaves that text empty, and nothing is drawn.
  auto probe = const_cast<OneLine*>(this)->create_pango_layout("");
  probe->set_markup(markup);
  text_ = probe->get_text();
  queue_resize();
}

// Built anew on each call, so measuring and drawing both use the style of the moment. The cast is
// there because create_pango_layout is not const.
Glib::RefPtr<Pango::Layout> OneLine::layout() const {
  auto layout = const_cast<OneLine*>(this)->create_pango_layout(markup_.empty() ? text_ : "");
  if (!markup_.empty()) layout->set_markup(markup_);
  layout->set_width(-1);
  return layout;
}

Gtk::SizeRequestMode OneLine::get_request_mode_vfunc() const {
  return Gtk::SIZE_REQUEST_CONSTANT_SIZE;
}

void OneLine::get_preferred_width_vfunc(int& minimum, int& natural) const {
  int w = 0, h = 0;
  layout()->get_pixel_size(w, h);
  // The small minimum lets a parent squeeze the label, which then shrinks its text: 120 pixels of
  // text ask for 8 to 120. Text of 5 pixels asks for 5, so the minimum stays within the natural
  // width.
  minimum = std::min(w, 8);
  natural = w;
}

void OneLine::get_preferred_height_vfunc(int& minimum, int& natural) const {
  int w = 0, h = 0;
  layout()->get_pixel_size(w, h);
  // This is the height at full size; a label that is later shrunk keeps it, and on_draw centres
  // the smaller text in it.
  minimum = natural = h;
}

void OneLine::get_preferred_height_for_width_vfunc(int, int& minimum, int& natural) const {
  get_preferred_height_vfunc(minimum, natural);
}

void OneLine::get_preferred_width_for_height_vfunc(int, int& minimum, int& natural) const {
  get_preferred_width_vfunc(minimum, natural);
}

void OneLine::on_size_allocate(Gtk::Allocation& allocation) {
  set_allocation(allocation);
  int w = 0, h = 0;
  layout()->get_pixel_size(w, h);
  // Text 200 wide in 150 pixels is drawn at 0.75; in 300 it stays at 1, as text is not enlarged.
  scale_ =
      (w > allocation.get_width() && w > 0) ? static_cast<double>(allocation.get_width()) / w : 1.0;
  hidden_ = false;
}

bool OneLine::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  if (hidden_ || text_.empty()) return false;
  auto lay = layout();
  int w = 0, h = 0;
  lay->get_pixel_size(w, h);
  double width = get_allocated_width(), height = get_allocated_height();
  double drawnW = w * scale_, drawnH = h * scale_;
  // With 100 pixels for text drawn 60 wide, x is 0 at the start, 40 at the end and 20 otherwise.
  // The start is the left edge, whatever the text direction.
  double x = alignment_ == Gtk::ALIGN_START ? 0
             : alignment_ == Gtk::ALIGN_END ? width - drawnW
                                            : (width - drawnW) / 2;
  double y = (height - drawnH) / 2;
  cr->save();
  // Moving before scaling keeps x and y in real pixels; the other way round the scale would shrink
  // them too.
  cr->translate(x, y);
  cr->scale(scale_, scale_);
  get_style_context()->render_layout(cr, 0, 0, lay);
  cr->restore();
  return false;
}

void OneLine::on_style_updated() {
  Gtk::Widget::on_style_updated();
  // A new style can bring another font, and with it another text size.
  queue_resize();
}

ButtonLabel::ButtonLabel(std::string text, bool hideWhenTooWide)
    : OneLine(std::move(text)), hideWhenTooWide_(hideWhenTooWide) {
  get_style_context()->add_class("quillet-button-label");
}

void ButtonLabel::get_preferred_width_vfunc(int& minimum, int& natural) const {
  OneLine::get_preferred_width_vfunc(minimum, natural);
  // A minimum of 0 lets the button shrink past the text, which on_size_allocate then hides.
  if (hideWhenTooWide_) minimum = 0;
}

void ButtonLabel::on_size_allocate(Gtk::Allocation& allocation) {
  // The base call comes first: it sets scale_, read on the next line, and clears hidden_ from the
  // last allocation.
  OneLine::on_size_allocate(allocation);
  if (!hideWhenTooWide_ || scale_ >= 1) return;
  // Measure the text without the user's text scaling: the style sheet scales button
  // labels by at most 1.3, recorded in the font's size against the base size.
  int w = 0, h = 0;
  layout()->get_pixel_size(w, h);
  // With a factor of 1.3, text 130 wide counts as 100: in 110 pixels it is shown shrunk, in 90 it
  // is hidden.
  double unscaled = w / buttonTextScale();
  hidden_ = unscaled > allocation.get_width();
}

}  // namespace quillet
