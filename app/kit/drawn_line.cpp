/*
 * Draws one line of markup from a cached Pango layout and works out its own size requests from it.
 * The layout, the request and the cut width are made on demand: ensureLayout() builds the layout,
 * request() measures copies of it, and fitTo() sets the width at which the real one is cut. A new
 * text compares the requests before and after to choose between a redraw and a resize. Changes of
 * font, features or screen go through forget(), which drops the cached values so that the next use
 * rebuilds them from the stored markup and features.
 */
#include "kit/drawn_line.hpp"

#include <atkmm/object.h>
#include <glibmm/markup.h>
#include <gtk/gtk.h>
#include <gtkmm/stylecontext.h>
#include <pangomm/attributes.h>
#include <pangomm/context.h>
#include <pangomm/fontmetrics.h>

#include <algorithm>
#include <cmath>

namespace quillet {

namespace {

// Runs while GTK sets up the widget class; the CSS name makes the theme's label rules match this
// widget.
void styleAsLabel(void* klass, void* /*data*/) {
  gtk_widget_class_set_css_name(GTK_WIDGET_CLASS(klass), "label");
}

// Sets `markup` in `layout`, with the OpenType `features` over the whole of its text.
void setMarkupIn(const Glib::RefPtr<Pango::Layout>& layout, const std::string& markup,
                 const std::string& features) {
  PangoAttrList* attrs = nullptr;
  char* text = nullptr;
  // Markup that does not parse gives an empty line. The text is then a heap copy too, so that
  // g_free() below suits both cases.
  if (!pango_parse_markup(markup.c_str(), -1, 0, &attrs, &text, nullptr, nullptr)) {
    attrs = pango_attr_list_new();
    text = g_strdup("");
  }
  // A new attribute spans the whole text by default, and the list takes ownership of it.
  if (!features.empty())
    pango_attr_list_insert(attrs, pango_attr_font_features_new(features.c_str()));
  pango_layout_set_text(layout->gobj(), text, -1);
  pango_layout_set_attributes(layout->gobj(), attrs);
  pango_attr_list_unref(attrs);
  g_free(text);
}

}  // namespace

// This base must be initialised before Gtk::Widget, since the class function has to be registered
// before the widget's type is created; the type name given to ObjectBase makes that a type of its
// own.
DrawnLineClass::DrawnLineClass() : Glib::ExtraClassInit(styleAsLabel) {}

DrawnLine::DrawnLine(Width width, float xalign)
    : Glib::ObjectBase("QuilletDrawnLine"),
      DrawnLineClass(),
      Gtk::Widget(),
      width_(width),
      xalign_(xalign) {
  set_has_window(false);
  if (auto accessible = get_accessible()) accessible->set_role(Atk::ROLE_LABEL);
}

void DrawnLine::setMarkup(const std::string& markup) {
  if (markup == markup_) return;
  // Taken as a copy, because the later request() overwrites the cached one, and before markup_
  // changes, because a layout made here for the first time must hold the old text.
  const Request before = request();
  markup_ = markup;
  if (layout_) {
    // The same layout takes the new text: its font stays.
    setMarkupIn(layout_, markup_, features_);
    cutAt_ = -2;
  }
  // Without this, the comparison below would see the old sizes again and never ask for a resize.
  requestKnown_ = false;
  if (auto accessible = get_accessible()) accessible->set_name(text());
  if (request() == before) {
    queue_draw();
  } else {
    queue_resize();
  }
}

void DrawnLine::setText(const std::string& text) {
  setMarkup(Glib::Markup::escape_text(text));
}

std::string DrawnLine::text() const {
  return ensureLayout()->get_text();
}

void DrawnLine::setFeatures(const std::string& features) {
  if (features == features_) return;
  features_ = features;
  forget();
  queue_resize();
}

const Glib::RefPtr<Pango::Layout>& DrawnLine::ensureLayout() const {
  if (!layout_) {
    auto* self = const_cast<DrawnLine*>(this);
    layout_ = self->create_pango_layout("");
    setMarkupIn(layout_, markup_, features_);
    layout_->set_ellipsize(width_ == Width::whole ? Pango::ELLIPSIZE_NONE : Pango::ELLIPSIZE_END);
    cutAt_ = -2;
  }
  return layout_;
}

const DrawnLine::Request& DrawnLine::request() const {
  if (requestKnown_) return request_;
  // As a label measures itself: its whole line, and, when it may be cut, the line cut to
  // nothing, its width at most one character's.
  auto whole = ensureLayout()->copy();
  // No width limit, so the copy is measured uncut; the layout that is drawn keeps its own width.
  whole->set_width(-1);
  Pango::Rectangle widest = whole->get_logical_extents();
  wholeWidth_ = widest.get_width();
  int widestWidth = widest.get_width();
  const int widestHeight = std::max(widest.get_height(), 1);
  Request r;
  if (width_ != Width::whole) {
    // At width 0 the ellipsized copy shrinks to its smallest form, which is the least the line can
    // ask for.
    auto smallest = layout_->copy();
    smallest->set_width(0);
    const Pango::Rectangle cut = smallest->get_logical_extents();
    const int cutWidth = cut.get_width();
    const int cutHeight = std::max(cut.get_height(), 1);
    // Depends on the font and not on the text, so it is kept across new texts until forget().
    if (width_ == Width::narrow && character_ < 0) {
      const auto context = layout_->get_context();
      const Pango::FontMetrics metrics =
          context->get_metrics(context->get_font_description(), context->get_language());
      character_ =
          std::max(metrics.get_approximate_char_width(), metrics.get_approximate_digit_width());
    }
    // The order matters: the smallest cut comes last, so the natural width never falls below the
    // minimum. With a whole line of 60000 units, a character of 9000 and a cut of 12000, `narrow`
    // goes to 9000 and then 12000, or 12 pixels; `cut` keeps 60000, or 59 pixels.
    if (width_ == Width::narrow) widestWidth = std::min(widestWidth, character_);
    widestWidth = std::max(widestWidth, cutWidth);
    r.minimumWidth = PANGO_PIXELS_CEIL(cutWidth);
    r.height = PANGO_PIXELS_CEIL(std::max(cutHeight, widestHeight));
  } else {
    r.minimumWidth = PANGO_PIXELS_CEIL(widestWidth);
    r.height = PANGO_PIXELS_CEIL(widestHeight);
  }
  // Rounded up so that the line fits the width it asks for: 10241 units ask for 11 pixels, as 10
  // would be 10240 and fitTo() would cut the line.
  r.naturalWidth = PANGO_PIXELS_CEIL(widestWidth);
  request_ = r;
  requestKnown_ = true;
  return request_;
}

void DrawnLine::fitTo(int width) const {
  ensureLayout();
  int cutAt = -1;
  if (width_ != Width::whole) {
    // Cut only when the line is wider than the room it has.
    const int units = width * PANGO_SCALE;
    // Called for wholeWidth_, which is measured along with the request. In 50 pixels (51200 units)
    // a line of 60000 is cut and one of 40000 is left whole.
    request();
    if (wholeWidth_ > units) cutAt = units;
  }
  if (cutAt == cutAt_) return;
  cutAt_ = cutAt;
  layout_->set_width(cutAt);
}

// Fits the layout first, as on_draw() does, so the answer holds for the present width even before
// the line is drawn.
bool DrawnLine::cut() const {
  fitTo(get_allocated_width());
  return layout_->is_ellipsized();
}

void DrawnLine::forget() {
  layout_.reset();
  requestKnown_ = false;
  character_ = -1;
  cutAt_ = -2;
}

// A single line does not wrap, so its height does not depend on its width, and the for-width and
// for-height requests ignore their argument.
Gtk::SizeRequestMode DrawnLine::get_request_mode_vfunc() const {
  return Gtk::SIZE_REQUEST_CONSTANT_SIZE;
}

void DrawnLine::get_preferred_width_vfunc(int& minimum, int& natural) const {
  minimum = request().minimumWidth;
  natural = request().naturalWidth;
}

void DrawnLine::get_preferred_height_vfunc(int& minimum, int& natural) const {
  minimum = natural = request().height;
}

void DrawnLine::get_preferred_height_for_width_vfunc(int, int& minimum, int& natural) const {
  get_preferred_height_vfunc(minimum, natural);
}

void DrawnLine::get_preferred_width_for_height_vfunc(int, int& minimum, int& natural) const {
  get_preferred_width_vfunc(minimum, natural);
}

void DrawnLine::on_size_allocate(Gtk::Allocation& allocation) {
  set_allocation(allocation);
  // Glyphs that reach past the line's box (a J's hook, marks over capitals) are drawn whole,
  // as by a label: half a line around the box.
  const int margin = request().height / 2;
  set_clip(Gdk::Rectangle(allocation.get_x() - margin, allocation.get_y() - margin,
                          allocation.get_width() + 2 * margin,
                          allocation.get_height() + 2 * margin));
}

bool DrawnLine::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  if (markup_.empty()) return false;
  fitTo(get_allocated_width());
  Pango::Rectangle ink, logical;
  layout_->get_pixel_extents(ink, logical);
  // Where a label with this alignment draws its line: centred in height.
  const float xalign = get_direction() == Gtk::TEXT_DIR_RTL ? 1.0F - xalign_ : xalign_;
  const double x =
      std::floor(xalign * static_cast<float>(get_allocated_width() - logical.get_width()) -
                 static_cast<float>(logical.get_x()));
  // A line taller than the box starts at its top rather than above it.
  const double y = std::floor(std::max((get_allocated_height() - logical.get_height()) * 0.5, 0.0));
  get_style_context()->render_layout(cr, x, y, layout_);
  return false;
}

void DrawnLine::on_style_updated() {
  Gtk::Widget::on_style_updated();
  // The font may have changed: the line is measured and laid out again.
  forget();
}

void DrawnLine::on_screen_changed(const Glib::RefPtr<Gdk::Screen>& previous) {
  Gtk::Widget::on_screen_changed(previous);
  // The layout was made for the previous screen, whose font settings and resolution may differ.
  forget();
  queue_resize();
}

}  // namespace quillet
