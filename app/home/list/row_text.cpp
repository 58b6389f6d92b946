#include "home/list/row_text.hpp"

#include <gtk/gtk.h>
#include <gtkmm/stylecontext.h>
#include <pango/pangocairo.h>
#include <pangomm/attributes.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

namespace quillet::home_list {

namespace {

void styleAsLabel(void* klass, void* /*data*/) {
  gtk_widget_class_set_css_name(GTK_WIDGET_CLASS(klass), "label");
}

int ceilPixels(int units) {
  return PANGO_PIXELS_CEIL(units);
}

// The shaped layouts that texts of one style and text share, with their whole logical
// extents, by the style's key and the text: only texts that came before, so that a text
// seen once (a long list's dates) costs no more than in a layout of its own. When full, one
// goes for each that comes; the texts that hold it keep it.
struct SharedLayout {
  Glib::RefPtr<Pango::Layout> layout;
  Pango::Rectangle logical;
};
constexpr std::size_t kSharedLayouts = 1024;
constexpr std::size_t kSeenTexts = 8192;

std::unordered_map<std::string, SharedLayout>& sharedLayouts() {
  static std::unordered_map<std::string, SharedLayout> layouts;
  return layouts;
}

// The keys of the texts seen once; forgotten all at once when full.
std::unordered_set<std::string>& seenTexts() {
  static std::unordered_set<std::string> seen;
  return seen;
}

}  // namespace

bool latinOnly(const Glib::ustring& text) {
  for (const gunichar c : text) {
    if (c >= 0x250 && (c < 0x2000 || c > 0x206F)) return false;
  }
  return true;
}

RowTextClass::RowTextClass() : Glib::ExtraClassInit(styleAsLabel) {}

RowText::RowText(Width width, Sharing sharing)
    : Glib::ObjectBase("QuilletRowText"),
      RowTextClass(),
      Gtk::Widget(),
      width_(width),
      sharing_(sharing) {
  set_has_window(false);
}

void RowText::setText(const std::string& text) {
  if (text == text_) return;
  const bool wasLatin = latin_;
  const int wasWide = layout_ ? ceilPixels(logical_.get_width()) : -1;
  text_ = text;
  latin_ = latinOnly(text_);
  if (sharing()) {
    // The new text's layout is found or made when it is needed.
    layout_.reset();
  } else if (layout_) {
    // The same layout holds the new text: its attributes and font stay.
    layout_->set_width(-1);
    layout_->set_text(text_);
    logical_ = layout_->get_logical_extents();
  }
  // A column's width is its column's, and Latin text is one height: only a text that asks
  // for its width, or one that may take another font, changes what the row lays out.
  const bool resize = !latin_ || !wasLatin ||
                      (width_ != Width::column &&
                       ceilPixels(ensureLayout()->get_logical_extents().get_width()) != wasWide);
  if (resize) {
    queue_resize();
  } else {
    queue_draw();
  }
}

void RowText::setStrike(const std::optional<Gdk::RGBA>& color) {
  if (color == strike_) return;
  const bool wasShared = sharing();
  strike_ = color;
  if (layout_ && (wasShared || sharing())) {
    // A shared layout is never changed: the text takes a layout of its own, or a shared
    // one again.
    layout_.reset();
  } else if (layout_) {
    Pango::AttrList attrs = attributes();
    layout_->set_attributes(attrs);
  }
  queue_draw();
}

void RowText::setFeatures(const std::string& features) {
  if (features == features_) return;
  features_ = features;
  forget();
  queue_resize();
}

Pango::AttrList RowText::attributes() const {
  Pango::AttrList attrs;
  if (strike_) {
    auto strike = Pango::Attribute::create_attr_strikethrough(true);
    attrs.insert(strike);
    auto color = Pango::Attribute::create_attr_strikethrough_color(
        static_cast<guint16>(strike_->get_red_u()), static_cast<guint16>(strike_->get_green_u()),
        static_cast<guint16>(strike_->get_blue_u()));
    attrs.insert(color);
  }
  if (!features_.empty()) {
    Pango::Attribute features(pango_attr_font_features_new(features_.c_str()), false);
    attrs.insert(features);
  }
  return attrs;
}

const std::string& RowText::styleKey() const {
  if (styleKey_.empty()) {
    auto* self = const_cast<RowText*>(this);
    const auto context = self->get_pango_context();
    styleKey_ = context->get_font_description().to_string();
    styleKey_ += '|';
    styleKey_ += std::to_string(pango_cairo_context_get_resolution(context->gobj()));
    styleKey_ += '|';
    styleKey_ += std::to_string(static_cast<int>(get_direction()));
    styleKey_ += '|';
    styleKey_ += features_;
  }
  return styleKey_;
}

const Glib::RefPtr<Pango::Layout>& RowText::ensureLayout() const {
  if (layout_) return layout_;
  auto make = [this] {
    auto* self = const_cast<RowText*>(this);
    auto layout = self->create_pango_layout(text_);
    layout->set_single_paragraph_mode(true);
    layout->set_ellipsize(Pango::ELLIPSIZE_END);
    Pango::AttrList attrs = attributes();
    layout->set_attributes(attrs);
    return layout;
  };
  if (!sharing()) {
    layout_ = make();
    logical_ = layout_->get_logical_extents();
    return layout_;
  }
  auto& shared = sharedLayouts();
  std::string key = styleKey();
  key += '\n';
  key += text_;
  auto it = shared.find(key);
  if (it == shared.end()) {
    auto& seen = seenTexts();
    if (seen.size() >= kSeenTexts) seen.clear();
    if (seen.insert(key).second) {
      // Seen for the first time: shaped in the text's own layout, as a text not shared is.
      if (own_) {
        own_->set_width(-1);
        own_->set_text(text_);
      } else {
        own_ = make();
      }
      layout_ = own_;
      logical_ = own_->get_logical_extents();
      return layout_;
    }
    if (shared.size() >= kSharedLayouts) shared.erase(shared.begin());
    auto layout = make();
    const Pango::Rectangle logical = layout->get_logical_extents();
    it = shared.emplace(std::move(key), SharedLayout{layout, logical}).first;
  }
  layout_ = it->second.layout;
  logical_ = it->second.logical;
  return layout_;
}

void RowText::ensureMetrics() const {
  if (lineHeight_ >= 0) return;
  auto* self = const_cast<RowText*>(this);
  auto probe = self->create_pango_layout("Ag");
  probe->set_single_paragraph_mode(true);
  Pango::AttrList attrs = attributes();
  probe->set_attributes(attrs);
  lineHeight_ = ceilPixels(probe->get_logical_extents().get_height());
  // What a label cut to nothing shows.
  probe->set_text("\u2026");
  ellipsisWidth_ = ceilPixels(probe->get_logical_extents().get_width());
}

void RowText::fitTo(int width) const {
  ensureLayout();
  const int units = width * PANGO_SCALE;
  const int cutAt = logical_.get_width() <= units ? -1 : units;
  // A shared layout may have been cut for another text's width.
  if (layout_->get_width() != cutAt) layout_->set_width(cutAt);
}

bool RowText::cut() const {
  fitTo(get_allocated_width());
  return layout_->is_ellipsized();
}

Glib::RefPtr<Pango::Layout> RowText::layout() const {
  fitTo(get_allocated_width());
  return layout_;
}

void RowText::forget() {
  layout_.reset();
  own_.reset();
  styleKey_.clear();
  lineHeight_ = ellipsisWidth_ = -1;
}

Gtk::SizeRequestMode RowText::get_request_mode_vfunc() const {
  return Gtk::SIZE_REQUEST_CONSTANT_SIZE;
}

void RowText::get_preferred_width_vfunc(int& minimum, int& natural) const {
  if (width_ == Width::column) {
    minimum = natural = 0;
    return;
  }
  ensureMetrics();
  natural = ceilPixels(ensureLayout()->get_logical_extents().get_width());
  if (width_ == Width::whole) {
    minimum = natural;
  } else if (latin_) {
    minimum = std::min(natural, ellipsisWidth_);
  } else {
    // As a label: the line cut to nothing, in the fonts of its script.
    auto cut = layout_->copy();
    cut->set_width(0);
    minimum = std::min(natural, ceilPixels(cut->get_logical_extents().get_width()));
  }
}

void RowText::get_preferred_height_vfunc(int& minimum, int& natural) const {
  ensureMetrics();
  if (latin_) {
    minimum = natural = lineHeight_;
    return;
  }
  // Other scripts may take fonts of other heights: the line is measured.
  minimum = natural = ceilPixels(ensureLayout()->get_logical_extents().get_height());
}

void RowText::get_preferred_height_for_width_vfunc(int, int& minimum, int& natural) const {
  get_preferred_height_vfunc(minimum, natural);
}

void RowText::get_preferred_width_for_height_vfunc(int, int& minimum, int& natural) const {
  get_preferred_width_vfunc(minimum, natural);
}

Gdk::Point RowText::origin(const Pango::Rectangle& logical) const {
  // Where a label with its text at the start and centred in height draws it.
  return {static_cast<int>(std::floor(-logical.get_x())),
          static_cast<int>(
              std::floor(std::max((get_allocated_height() - logical.get_height()) * 0.5, 0.0)))};
}

void RowText::on_size_allocate(Gtk::Allocation& allocation) {
  set_allocation(allocation);
  // Glyphs that reach past the text's box (a J's hook, marks above a line) are drawn whole,
  // as by a label, for this text and for the texts bound later without a new allocation:
  // half a line around the box, and the ink of the text now.
  ensureMetrics();
  const int margin = lineHeight_ / 2;
  Gdk::Rectangle clip(allocation.get_x() - margin, allocation.get_y() - margin,
                      allocation.get_width() + 2 * margin, allocation.get_height() + 2 * margin);
  if (!text_.empty()) {
    fitTo(allocation.get_width());
    Pango::Rectangle ink, logical;
    layout_->get_pixel_extents(ink, logical);
    const Gdk::Point at = origin(logical);
    Gdk::Rectangle inked(allocation.get_x() + at.get_x() + ink.get_x(),
                         allocation.get_y() + at.get_y() + ink.get_y(), ink.get_width(),
                         ink.get_height());
    clip.join(inked);
  }
  set_clip(clip);
}

bool RowText::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  if (text_.empty()) return false;
  fitTo(get_allocated_width());
  Pango::Rectangle ink, logical;
  layout_->get_pixel_extents(ink, logical);
  const Gdk::Point at = origin(logical);
  get_style_context()->render_layout(cr, at.get_x(), at.get_y(), layout_);
  return false;
}

void RowText::on_style_updated() {
  Gtk::Widget::on_style_updated();
  // The direction too is a part of the style's key.
  styleKey_.clear();
  // A colour only redraws; another font, size or weight lays the text out anew.
  // The resolution follows the desktop's text scale: the same points, larger text.
  const auto context = get_pango_context();
  const Pango::FontDescription font = context->get_font_description();
  const double resolution = pango_cairo_context_get_resolution(context->gobj());
  if (font_ && font == *font_ && resolution == resolution_) return;
  font_ = font;
  resolution_ = resolution;
  forget();
  queue_resize();
}

void RowText::on_screen_changed(const Glib::RefPtr<Gdk::Screen>& previous) {
  Gtk::Widget::on_screen_changed(previous);
  font_.reset();
  forget();
  queue_resize();
}

}  // namespace quillet::home_list
