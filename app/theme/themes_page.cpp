#include "theme/themes_page.hpp"

#include <gdk/gdkkeysyms.h>
#include <gdkmm/general.h>
#include <glibmm/main.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/flowboxchild.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

#include "about/shell_pages.hpp"
#include "game/grid/paint_shapes.hpp"
#include "kit/ui_kit.hpp"
#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"
#include "settings/settings.hpp"
#include "theme/text_scaling.hpp"
#include "theme/ui_theme.hpp"

namespace quillet {

namespace {

constexpr Argb kDefaultFirst = 0xFFE11D48;
constexpr Argb kDefaultSecond = 0xFF7C3AED;

Argb fromHslRounded(double hue, double saturation, double lightness) {
  double c = (1 - std::abs(2 * lightness - 1)) * saturation;
  double h = hue / 60.0;
  double x = c * (1 - std::abs(std::fmod(h, 2.0) - 1));
  double r = 0, g = 0, b = 0;
  if (h < 1)
    r = c, g = x;
  else if (h < 2)
    r = x, g = c;
  else if (h < 3)
    g = c, b = x;
  else if (h < 4)
    g = x, b = c;
  else if (h < 5)
    r = x, b = c;
  else
    r = c, b = x;
  double m = lightness - c / 2;
  auto channel = [m](double v) { return static_cast<Argb>(std::lround((v + m) * 255)); };
  return 0xFF000000u | channel(r) << 16 | channel(g) << 8 | channel(b);
}

void setSource(const Cairo::RefPtr<Cairo::Context>& cr, Argb c, double alpha = 1) {
  cr->set_source_rgba(color::red(c) / 255.0, color::green(c) / 255.0, color::blue(c) / 255.0,
                      alpha);
}
void setSource(const Cairo::RefPtr<Cairo::Context>& cr, const Gdk::RGBA& c) {
  cr->set_source_rgba(c.get_red(), c.get_green(), c.get_blue(), c.get_alpha());
}

// A drawn shape that is tapped: a click, Enter or Space runs `onTap`. The shape is drawn by
// `paint` in a width × height box, `room` pixels in from the edges; the keyboard focus shows in
// that room as a ring that follows the shape's rounded outline.
class TapShape : public Gtk::DrawingArea {
 public:
  using Paint = std::function<void(const Cairo::RefPtr<Cairo::Context>&, Gtk::Widget& self)>;
  TapShape(int width, int height, double radius, int room, Paint paint, std::function<void()> onTap,
           const std::string& name)
      : width_(width),
        height_(height),
        radius_(radius),
        room_(room),
        paint_(std::move(paint)),
        onTap_(std::move(onTap)) {
    set_size_request(width + 2 * room, height + 2 * room);
    set_can_focus(true);
    set_focus_on_click(true);
    add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::KEY_PRESS_MASK);
    get_accessible()->set_name(name);
    get_accessible()->set_role(Atk::ROLE_PUSH_BUTTON);
  }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    cr->save();
    cr->translate(room_, room_);
    paint_(cr, *this);
    cr->restore();
    if (has_visible_focus()) {
      // Two pixels wide, its outer edge on the edge of the room.
      const double out = room_ - 1.0;
      roundedRectPath(cr->cobj(), room_ - out, room_ - out, room_ + width_ + out,
                      room_ + height_ + out, radius_ + out);
      setSource(cr, themeColors().ink);
      cr->set_line_width(2);
      cr->stroke();
    }
    return true;
  }
  bool on_button_press_event(GdkEventButton* event) override {
    if (event->button != 1 || event->type != GDK_BUTTON_PRESS) return event->button == 1;
    pressed_ = true;
    if (get_focus_on_click()) grab_focus();
    return true;
  }
  bool on_button_release_event(GdkEventButton* event) override {
    if (event->button != 1) return false;
    const bool inside = event->x >= 0 && event->y >= 0 && event->x < get_allocated_width() &&
                        event->y < get_allocated_height();
    if (std::exchange(pressed_, false) && inside) onTap_();
    return true;
  }
  bool on_key_press_event(GdkEventKey* event) override {
    if (event->keyval != GDK_KEY_Return && event->keyval != GDK_KEY_KP_Enter &&
        event->keyval != GDK_KEY_space && event->keyval != GDK_KEY_KP_Space) {
      return Gtk::DrawingArea::on_key_press_event(event);
    }
    onTap_();
    return true;
  }

 private:
  int width_, height_;
  double radius_;
  int room_;
  Paint paint_;
  std::function<void()> onTap_;
  bool pressed_ = false;
};

// The room around cards and swatches for their focus rings, taken from the spacing between
// them, which stays as it was.
constexpr int kCardRingRoom = 4;
constexpr int kSwatchRingRoom = 3;
constexpr int kCardGap = 12;
constexpr int kSwatchGap = 6;

// A scheme card: the scheme's gradient with its name, and its three colours as dots.
Gtk::Widget* schemeCard(const AppScheme& scheme, bool selected, std::function<void()> onTap) {
  // The name is 15 px under the program's text scaling; the card widens and its strip
  // grows with it, so that a name cut at standard size is not cut when enlarged either.
  const double namePx = TextScaling::app(platformTextScale(), 15);
  const double grow = std::max(1.0, namePx / 15);
  const int cardWidth = static_cast<int>(std::lround(168 * grow));
  const int strip = static_cast<int>(std::lround(64 + std::max(0.0, namePx - 15)));
  const int cardHeight = strip + 38;
  std::string name = scheme.nameIn(L10n::current());
  auto paint = [scheme, selected, name, namePx, cardWidth, strip, cardHeight](
                   const Cairo::RefPtr<Cairo::Context>& cr, Gtk::Widget& card) {
    const ThemeColors& c = themeColors();
    const double w = cardWidth, h = cardHeight, border = selected ? 3 : 1;
    roundedRectPath(cr->cobj(), border / 2, border / 2, border / 2 + (w - border),
                    border / 2 + (h - border), 16);
    setSource(cr, c.card);
    cr->fill_preserve();
    cr->save();
    cr->clip();
    auto gradient = Cairo::LinearGradient::create(0, 0, w, 0);
    auto stops = scheme.gradient();
    for (int i = 0; i < 3; ++i) {
      gradient->add_color_stop_rgb(i / 2.0, color::red(stops[i]) / 255.0,
                                   color::green(stops[i]) / 255.0, color::blue(stops[i]) / 255.0);
    }
    cr->rectangle(0, 0, w, strip);
    cr->set_source(gradient);
    cr->fill();
    cr->restore();
    // The name, white, bold, cut with an ellipsis; the check when selected.
    auto layout = card.create_pango_layout(name);
    Pango::FontDescription font = card.get_style_context()->get_font();
    font.set_weight(Pango::WEIGHT_HEAVY);
    font.set_absolute_size(namePx * PANGO_SCALE);
    layout->set_font_description(font);
    layout->set_ellipsize(Pango::ELLIPSIZE_END);
    layout->set_width(static_cast<int>((w - 20 - (selected ? 24 : 0)) * PANGO_SCALE));
    int tw = 0, th = 0;
    layout->get_pixel_size(tw, th);
    cr->set_source_rgb(1, 1, 1);
    cr->move_to(10, strip - 10 - th);
    layout->show_in_cairo_context(cr);
    if (selected) {
      if (auto check = glyphPixbuf("check_circle-fill", 20, Gdk::RGBA("#FFFFFF"))) {
        Gdk::Cairo::set_source_pixbuf(cr, check, 10 + tw + 4,
                                      strip - 10 - 20 + (th - 20) / 2.0 + 2);
        cr->paint();
      }
    }
    for (int i = 0; i < 3; ++i) {
      cr->arc(10 + 9 + i * 24, strip + 10 + 9, 9, 0, 2 * M_PI);
      setSource(cr, stops[i == 0 ? 0 : i == 1 ? 1 : 2]);
      cr->fill();
    }
    roundedRectPath(cr->cobj(), border / 2, border / 2, border / 2 + (w - border),
                    border / 2 + (h - border), 16);
    setSource(cr, selected ? c.primary : c.outlineVariant);
    cr->set_line_width(border);
    cr->stroke();
  };
  auto* card = Gtk::make_managed<TapShape>(cardWidth, cardHeight, 16, kCardRingRoom, paint,
                                           std::move(onTap), name);
  card->get_style_context()->add_class("quillet-theme-card");
  if (selected) card->get_accessible()->set_description("selected");
  return card;
}

// One swatch: a circle of its colour, ringed in the on-surface colour when current.
Gtk::Widget* swatch(Argb colour, bool current, const std::string& label,
                    std::function<void()> onTap) {
  auto paint = [colour, current](const Cairo::RefPtr<Cairo::Context>& cr, Gtk::Widget&) {
    cr->arc(15, 15, 15, 0, 2 * M_PI);
    setSource(cr, colour);
    cr->fill();
    if (current) {
      cr->arc(15, 15, 13.5, 0, 2 * M_PI);
      setSource(cr, themeColors().ink);
      cr->set_line_width(3);
      cr->stroke();
    }
  };
  auto* box =
      Gtk::make_managed<TapShape>(30, 30, 15, kSwatchRingRoom, paint, std::move(onTap), label);
  box->get_style_context()->add_class("quillet-swatch");
  if (current) box->get_accessible()->set_description("selected");
  return box;
}

// The place of a shape in a flow box. It never takes the focus itself: the focus goes
// straight to the shape inside, which shows it and answers Enter and Space, and the flow
// box's keys (Tab, the arrows) move it from shape to shape.
class ShapeHolder : public Gtk::FlowBoxChild {
 public:
  explicit ShapeHolder(Gtk::Widget& shape) {
    set_can_focus(false);
    add(shape);
  }

 protected:
  bool on_focus(Gtk::DirectionType) override {
    Gtk::Widget* shape = get_child();
    // Leaving: the flow box picks the next place.
    if (!shape || shape->has_focus()) return false;
    shape->grab_focus();
    return true;
  }
};

void addShape(Gtk::FlowBox& box, Gtk::Widget& shape) {
  box.add(*Gtk::make_managed<ShapeHolder>(shape));
}

Gtk::FlowBox* flow(int spacing) {
  auto* box = Gtk::make_managed<Gtk::FlowBox>();
  box->set_selection_mode(Gtk::SELECTION_NONE);
  box->set_homogeneous(false);
  box->set_row_spacing(spacing);
  box->set_column_spacing(spacing);
  box->set_max_children_per_line(64);
  return box;
}

}  // namespace

const std::vector<Argb>& ThemesPage::customSwatches() {
  static const std::vector<Argb> swatches = [] {
    std::vector<Argb> out;
    for (double lightness : {0.62, 0.48, 0.34}) {
      for (int hue = 0; hue < 360; hue += 30) out.push_back(fromHslRounded(hue, 0.75, lightness));
    }
    for (double lightness : {0.75, 0.5, 0.25}) out.push_back(fromHslRounded(230, 0.12, lightness));
    return out;
  }();
  return swatches;
}

ThemesPage::ThemesPage(std::shared_ptr<Settings> settings)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      settings_(std::move(settings)),
      first_(settings_->customColorStart ? static_cast<Argb>(*settings_->customColorStart)
                                         : kDefaultFirst),
      second_(settings_->customColorEnd ? static_cast<Argb>(*settings_->customColorEnd)
                                        : kDefaultSecond) {
  useShellPagesStyle();
  get_style_context()->add_class("quillet-page");
  pack_start(*Gtk::make_managed<QuilletAppBar>(L10n::current().solverSettingsColors()), false,
             false);
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  content_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  content_->set_margin_start(16);
  content_->set_margin_end(16);
  content_->set_margin_top(16);
  content_->set_margin_bottom(16);
  scroller->add(*content_);
  pack_start(*scroller, true, true);
  build();
  // The whole application, this page included, takes a new scheme at once.
  schemeListener_ = schemeChoice().signal_changed().connect([this] { scheduleBuild(); });
  show_all();
}

ThemesPage::~ThemesPage() {
  schemeListener_.disconnect();
  pending_.disconnect();
}

bool ThemesPage::adjusted() const {
  AppScheme custom = AppScheme::custom(first_, second_);
  return custom.start() != first_ || custom.end() != second_;
}

void ThemesPage::use(const AppScheme& scheme) {
  settings_->colorTheme = scheme.id();
  if (scheme.id() == "custom") {
    settings_->customColorStart = static_cast<std::int64_t>(first_);
    settings_->customColorEnd = static_cast<std::int64_t>(second_);
  }
  try {
    settings_->save();
  } catch (const std::exception& failure) {
    // The scheme is used for this run all the same; the user learns that it was not kept.
    showMessageBar(*this, L10n::current().printCouldNotSave(failure.what()));
  }
  schemeChoice().set(AppScheme::from(settings_->colorTheme, settings_->customColorStart,
                                     settings_->customColorEnd));
  scheduleBuild();
}

void ThemesPage::scheduleBuild() {
  // Not inside the tap that asked: the tapped card is among the widgets made anew.
  if (pending_.connected()) return;
  pending_ = Glib::signal_idle().connect(sigc::track_obj(
      [this] {
        build();
        return false;
      },
      *this));
}

void ThemesPage::pick(bool firstColour, Argb colour) {
  (firstColour ? first_ : second_) = colour;
  use(AppScheme::custom(first_, second_));
}

namespace {

// The widget named `name` under `root`.
Gtk::Widget* namedIn(Gtk::Widget& root, const std::string& name) {
  if (root.get_name() == name) return &root;
  if (auto* container = dynamic_cast<Gtk::Container*>(&root)) {
    for (auto* child : container->get_children()) {
      if (auto* found = namedIn(*child, name)) return found;
    }
  }
  return nullptr;
}

}  // namespace

void ThemesPage::build() {
  const AppLocalizations& t = L10n::current();
  // The card or swatch that had the focus has it again in the new layout.
  std::string focused;
  if (auto* window = dynamic_cast<Gtk::Window*>(get_toplevel())) {
    Gtk::Widget* focus = window->get_focus();
    if (focus && focus->is_ancestor(*content_)) focused = focus->get_name();
  }
  dropChildren(*content_);

  auto* intro = textLabel(t.themesIntro(), "quillet-page-intro");
  content_->pack_start(*intro, false, false);

  auto* cards = flow(kCardGap - 2 * kCardRingRoom);
  cards->set_margin_top(14);
  auto addCard = [&](const AppScheme& scheme) {
    bool selected = settings_->colorTheme == scheme.id();
    auto* card = schemeCard(scheme, selected, [this, scheme] { use(scheme); });
    card->set_name("theme-" + scheme.id());
    addShape(*cards, *card);
  };
  for (const auto& scheme : AppScheme::builtIn()) addCard(scheme);
  addCard(AppScheme::custom(first_, second_));
  content_->pack_start(*cards, false, false);

  auto* heading = textLabel(Glib::ustring(t.themesCustomHeading()).uppercase(), "", false);
  SectionHeading::style(*heading);
  heading->set_margin_top(24);
  content_->pack_start(*heading, false, false);

  auto swatches = [&](const std::string& label, Argb current, bool firstColour, int top) {
    auto* title = textLabel(label, "quillet-swatch-label", false);
    title->set_margin_top(top);
    content_->pack_start(*title, false, false);
    auto* box = flow(kSwatchGap - 2 * kSwatchRingRoom);
    box->set_margin_top(8);
    for (Argb colour : customSwatches()) {
      auto* shape = swatch(colour, colour == current, label,
                           [this, firstColour, colour] { pick(firstColour, colour); });
      shape->set_name(std::string(firstColour ? "first-" : "second-") + color::hex(colour));
      addShape(*box, *shape);
    }
    content_->pack_start(*box, false, false);
  };
  swatches(t.themesFirstColor(), first_, true, 10);
  swatches(t.themesSecondColor(), second_, false, 14);

  if (adjusted()) {
    auto* note = textLabel(t.themesAdjusted(), "quillet-adjusted");
    note->set_name("custom-adjusted");
    note->set_margin_top(12);
    content_->pack_start(*note, false, false);
  }
  content_->show_all();
  if (!focused.empty()) {
    if (auto* again = namedIn(*content_, focused)) again->grab_focus();
  }
}

}  // namespace quillet
