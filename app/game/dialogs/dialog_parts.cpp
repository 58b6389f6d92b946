/*
 * Turns a TextLook into sized, weighted and coloured Pango text, and paints rounded boxes and
 * discs with cairo. Labels, disc texts and the tile-value style sheet all take their size from
 * scaledPx, so one rule decides how text scaling and a look's cap act on them. The widgets store
 * what they are given and read it back when GTK measures or draws them, so a setter here has to
 * queue a redraw or a resize for its change to show.
 */
#include "game/dialogs/dialog_parts.hpp"

#include <pango/pango.h>

#include <algorithm>
#include <cmath>

#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>

#include "game/grid/paint_shapes.hpp"
#include "kit/ui_kit.hpp"
#include "theme/text_scaling.hpp"
#include "theme/theme.hpp"
#include "theme/ui_theme.hpp"

namespace quillet {

// Each channel is top * opacity + under * (1 - opacity), rounded: white at 0.12 over black gives
// 30.6, so 31. `opacity` must lie in 0..1, because a channel above 255 would spill into the bits
// beside it. The alpha bytes of both inputs are ignored.
Argb blend(Argb top, double opacity, Argb under) {
  auto mix = [&](int shift) {
    double a = (top >> shift) & 0xFF;
    double b = (under >> shift) & 0xFF;
    return static_cast<Argb>(std::lround(a * opacity + b * (1 - opacity))) << shift;
  };
  return 0xFF000000u | mix(16) | mix(8) | mix(0);
}

Gdk::RGBA toRgba(Argb color, double opacity) {
  return rgba(color, opacity);
}

// Gdk::RGBA holds channels as 0..1, so 0.5 becomes 127.5 and rounds to 128. The alpha of `c` is
// dropped.
Argb argbOf(const Gdk::RGBA& c) {
  auto byte = [](double v) { return static_cast<Argb>(std::lround(v * 255)); };
  return 0xFF000000u | byte(c.get_red()) << 16 | byte(c.get_green()) << 8 | byte(c.get_blue());
}

// The cap counts from the unscaled size: 20 px with a maxScale of 1.3 never exceeds 26 px, however
// large the platform's scaling is.
double scaledPx(const TextLook& look) {
  double size = TextScaling::app(platformTextScale(), look.px);
  if (look.maxScale) size = std::min(size, look.px * *look.maxScale);
  return size;
}

void applyLook(Gtk::Label& label, const std::string& text, const TextLook& look) {
  label.set_text(text);
  PangoAttrList* attrs = pango_attr_list_new();
  // An absolute size is in device units times PANGO_SCALE, so the screen's font resolution does
  // not scale it a second time. The list takes ownership of every attribute inserted into it.
  pango_attr_list_insert(attrs, pango_attr_size_new_absolute(
                                    static_cast<int>(std::lround(scaledPx(look) * PANGO_SCALE))));
  pango_attr_list_insert(attrs, pango_attr_weight_new(static_cast<PangoWeight>(look.weight)));
  if (look.color) {
    Argb c = *look.color;
    // Pango's colour channels have 16 bits. Multiplying by 257 spreads a byte over that range
    // exactly: 255 * 257 = 65535.
    pango_attr_list_insert(
        attrs, pango_attr_foreground_new(((c >> 16) & 0xFF) * 257, ((c >> 8) & 0xFF) * 257,
                                         (c & 0xFF) * 257));
  }
  if (look.lineHeight > 0)
    pango_attr_list_insert(attrs, pango_attr_line_height_new(look.lineHeight));
  if (look.letterSpacing != 0) {
    pango_attr_list_insert(attrs, pango_attr_letter_spacing_new(static_cast<int>(
                                      std::lround(look.letterSpacing * PANGO_SCALE))));
  }
  // The label holds its own reference to the list, so the one made here is released next. The new
  // list replaces the label's earlier one, which lets a label be given another look later.
  gtk_label_set_attributes(label.gobj(), attrs);
  pango_attr_list_unref(attrs);
}

Gtk::Label* lookLabel(const std::string& text, const TextLook& look) {
  auto* label = Gtk::make_managed<Gtk::Label>();
  applyLook(*label, text, look);
  label->set_xalign(0);
  return label;
}

namespace {

void installDialogStyle(Glib::RefPtr<Gtk::CssProvider>& provider) {
  auto screen = Gdk::Screen::get_default();
  if (!screen) return;
  // The sheet has its size and colour written in as plain values, so a theme change needs a new
  // one. The old one is removed first, or the sheets would pile up on the screen.
  if (provider) Gtk::StyleContext::remove_provider_for_screen(screen, provider);
  const Palette& palette = themeColors().dark ? Palette::dark() : Palette::light();
  const std::string css = ".quillet-tile-value { font-size: " +
                          std::to_string(static_cast<int>(std::lround(scaledPx({20, 800})))) +
                          "px; font-weight: 800; color: " + color::hex(palette.ink) + "; }\n";
  provider = loadSheet({[css] { return css; }});
  // One step above the application priority, so this rule wins over sheets installed at that
  // priority.
  Gtk::StyleContext::add_provider_for_screen(screen, provider,
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
}

}  // namespace

// Cheap to call before every dialog: the flag lets only the first call install the sheet and
// connect to the theme signal. The handler shares the static provider, which lives as long as the
// program, so it can stay connected.
void ensureDialogStyle() {
  static Glib::RefPtr<Gtk::CssProvider> provider;
  static bool listening = false;
  if (!listening) {
    listening = true;
    installDialogStyle(provider);
    signal_theme_changed().connect([] { installDialogStyle(provider); });
  }
}

FitScroller::FitScroller(int maxHeight) : maxHeight_(maxHeight) {
  set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
}

void FitScroller::setMaxHeight(int maxHeight) {
  maxHeight_ = maxHeight;
  queue_resize();
}

Gtk::SizeRequestMode FitScroller::get_request_mode_vfunc() const {
  return Gtk::SIZE_REQUEST_HEIGHT_FOR_WIDTH;
}

// Answers a height request that comes without a width by measuring at the scroller's own minimum
// width, so both height requests go through the same cap.
void FitScroller::get_preferred_height_vfunc(int& minimum, int& natural) const {
  int width = 0, ignored = 0;
  get_preferred_width_vfunc(width, ignored);
  get_preferred_height_for_width_vfunc(width, minimum, natural);
}

// With a maximum of 300, content 180 high asks for 180 and content 420 high asks for 300 and
// scrolls. The minimum equals the natural height, so a parent cannot squeeze the scroller to a
// sliver. A missing or hidden child gives 0.
void FitScroller::get_preferred_height_for_width_vfunc(int width, int& minimum,
                                                       int& natural) const {
  const Gtk::Widget* child = get_child();
  int childMin = 0, childNat = 0;
  if (child && child->get_visible())
    child->get_preferred_height_for_width(width, childMin, childNat);
  natural = std::min(childNat, maxHeight_);
  minimum = natural;
}

FilledBox::FilledBox(Gtk::Orientation orientation, int spacing, Argb fill, double radius)
    : Gtk::Box(orientation, spacing), fill_(rgba(fill)), radius_(radius) {
  set_app_paintable(true);
}

void FilledBox::setFill(Argb fill, double opacity) {
  fill_ = rgba(fill, opacity);
  queue_draw();
}

void FilledBox::setOutline(Argb color, double opacity, double width) {
  outline_ = rgba(color, opacity);
  outlineWidth_ = width;
  queue_draw();
}

// Changes the picture only: the allocation stays as it was, so a redraw is enough and the
// neighbours do not move.
void FilledBox::setScale(double scale) {
  if (scale == scale_) return;
  scale_ = scale;
  queue_draw();
}

bool FilledBox::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double w = get_allocated_width(), h = get_allocated_height();
  if (scale_ != 1) {
    // Moves the centre to the origin, scales, and moves it back. At width 100 and scale 0.9 the
    // left edge lands at (0 - 50) * 0.9 + 50 = 5. The transform stays on for the children drawn at
    // the end.
    cr->translate(w / 2, h / 2);
    cr->scale(scale_, scale_);
    cr->translate(-w / 2, -h / 2);
  }
  roundedRectPath(cr->cobj(), 0, 0, w, h, radius_);
  Gdk::Cairo::set_source_rgba(cr, fill_);
  cr->fill();
  if (outline_) {
    // A stroke is centred on its path, so the path is drawn in by half the line width to keep the
    // outline inside the box. A 2 px outline runs along a path 1 px in, with the radius reduced by
    // 1 to follow the fill's corner.
    const double half = outlineWidth_ / 2;
    roundedRectPath(cr->cobj(), half, half, half + (w - outlineWidth_), half + (h - outlineWidth_),
                    radius_ - half);
    Gdk::Cairo::set_source_rgba(cr, *outline_);
    cr->set_line_width(outlineWidth_);
    cr->stroke();
  }
  // Set after the fill and the outline, so it cuts only what the children draw.
  if (clipped_) {
    roundedRectPath(cr->cobj(), 0, 0, w, h, radius_);
    cr->clip();
  }
  return Gtk::Box::on_draw(cr);
}

Disc::Disc(int size, Argb fill, std::string_view icon, int iconSize, Argb ink)
    : fill_(fill), icon_(icon), iconSize_(iconSize), ink_(ink) {
  set_size_request(size, size);
  set_halign(Gtk::ALIGN_CENTER);
  set_valign(Gtk::ALIGN_CENTER);
}

// The empty icon is what sends on_draw to its text branch. The look's colour becomes the ink, or
// opaque white when the look has none.
Disc* Disc::withText(int size, Argb fill, const std::string& text, const TextLook& look) {
  auto* disc = Gtk::make_managed<Disc>(size, fill, "", 0, look.color.value_or(0xFFFFFFFF));
  disc->text_ = text;
  disc->look_ = look;
  return disc;
}

bool Disc::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double w = get_allocated_width(), h = get_allocated_height();
  const double r = std::min(w, h) / 2;
  cr->arc(w / 2, h / 2, r, 0, 2 * M_PI);
  Gdk::Cairo::set_source_rgba(cr, rgba(fill_));
  cr->fill();
  if (!icon_.empty()) {
    if (auto pixbuf = glyphPixbuf(icon_, iconSize_, rgba(ink_))) {
      Gdk::Cairo::set_source_pixbuf(cr, pixbuf, (w - pixbuf->get_width()) / 2,
                                    (h - pixbuf->get_height()) / 2);
      cr->paint();
    }
  } else if (!text_.empty()) {
    auto layout = create_pango_layout(text_);
    // Starts from the widget's own font so the family is kept, then sets size and weight from the
    // look. The text grows with the platform's scaling while the disc keeps its requested size.
    Pango::FontDescription font = get_pango_context()->get_font_description();
    font.set_absolute_size(scaledPx(look_) * PANGO_SCALE);
    font.set_weight(static_cast<Pango::Weight>(look_.weight));
    layout->set_font_description(font);
    int tw = 0, th = 0;
    layout->get_pixel_size(tw, th);
    Gdk::Cairo::set_source_rgba(cr, rgba(ink_));
    cr->move_to((w - tw) / 2, (h - th) / 2);
    layout->show_in_cairo_context(cr);
  }
  return true;
}

}  // namespace quillet
