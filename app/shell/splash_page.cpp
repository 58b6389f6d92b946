#include "shell/splash_page.hpp"

#include <gdk/gdkkeysyms.h>
#include <gdkmm/general.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/settings.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/window.h>

#include <cmath>
#include <numbers>

#include "about/about_page.hpp"
#include "account/store/steam.hpp"
#include "game/grid/paint_shapes.hpp"
#include "import/open_files.hpp"
#include "kit/ui_kit.hpp"
#include "l10n/l10n.hpp"
#include "party/invite/invite.hpp"
#include "party/names.hpp"
#include "platform/assets.hpp"
#include "platform/text.hpp"
#include "puzzle/clean_text.hpp"
#include "settings/settings.hpp"
#include "shell/back_nav.hpp"
#include "shell/hardware_keyboard.hpp"
#include "shell/version.hpp"
#include "theme/ui_theme.hpp"

namespace quillet {

namespace {

constexpr double kPi = std::numbers::pi;

void addClass(Gtk::Widget& w, const char* name) {
  w.get_style_context()->add_class(name);
}

// A soft shadow of a rounded rectangle: layers that widen and fade out over `blur`.
void softShadow(const Cairo::RefPtr<Cairo::Context>& cr, double x, double y, double w, double h,
                double r, double blur, double spread, const Gdk::RGBA& color) {
  constexpr int kLayers = 10;
  for (int i = kLayers; i >= 1; --i) {
    double grow = spread + blur * i / kLayers / 2;
    double alpha = color.get_alpha() / kLayers * 1.6 * (1.0 - static_cast<double>(i - 1) / kLayers);
    const double x0 = x - grow, y0 = y - grow;
    roundedRectPath(cr->cobj(), x0, y0, x0 + (w + 2 * grow), y0 + (h + 2 * grow), r + grow);
    cr->set_source_rgba(color.get_red(), color.get_green(), color.get_blue(), alpha);
    cr->fill();
  }
}

// The program's icon: the window's own when it has one (the runner gives the window the
// same file's picture, so the file is not read twice at start-up), else read once from the
// assets.
Glib::RefPtr<Gdk::Pixbuf> programIcon(Gtk::Widget& widget) {
  if (auto* window = dynamic_cast<Gtk::Window*>(widget.get_toplevel())) {
    if (auto own = window->get_icon()) return own;
  }
  static Glib::RefPtr<Gdk::Pixbuf> icon;
  static bool tried = false;
  if (!tried) {
    tried = true;
    try {
      icon = Gdk::Pixbuf::create_from_file(assets::path("icon.png").string());
    } catch (const Glib::Error&) {
      icon.reset();
    }
  }
  return icon;
}

// A player name fit to show: cleaned, at most 24 characters, "Player" when nothing is left.
std::string cleanPlayerName(std::string_view text) {
  std::string cleaned(text::codePointPrefix(puz::cleanText(text, 24), 24));
  return cleaned.empty() ? "Player" : cleaned;
}

}  // namespace

void GridLines::paint(const Cairo::RefPtr<Cairo::Context>& cr, double width, double height) {
  auto fade = Cairo::LinearGradient::create(0, 0, 0, height);
  fade->add_color_stop_rgba(0, 1, 1, 1, 0.11);
  fade->add_color_stop_rgba(0.85, 1, 1, 1, 0);
  fade->add_color_stop_rgba(1, 1, 1, 1, 0);
  cr->save();
  cr->set_line_width(1);
  for (double x = 0; x <= width; x += kStep) {
    cr->move_to(x + 0.5, 0);
    cr->line_to(x + 0.5, height);
  }
  for (double y = 0; y <= height; y += kStep) {
    cr->move_to(0, y + 0.5);
    cr->line_to(width, y + 0.5);
  }
  cr->set_source(fade);
  cr->stroke();
  cr->restore();
}

void DiagonalGradient::paint(const Cairo::RefPtr<Cairo::Context>& cr, int width, int height,
                             const std::array<Gdk::RGBA, 3>& colours) {
  if (width <= 0 || height <= 0) return;
  if (!picture_ || width != width_ || height != height_ || colours != colours_) {
    width_ = width;
    height_ = height;
    colours_ = colours;
    // The picture's pixel (i, j) holds the gradient at the box's point (i, j) × kStep; one
    // more column and row reach past the box's far sides.
    picture_ =
        Cairo::ImageSurface::create(Cairo::FORMAT_RGB24, width / kStep + 2, height / kStep + 2);
    auto gradient = Cairo::LinearGradient::create(0, 0, width, height);
    const double stops[] = {0, 0.52, 1};
    for (std::size_t i = 0; i < colours.size(); ++i) {
      gradient->add_color_stop_rgb(stops[i], colours[i].get_red(), colours[i].get_green(),
                                   colours[i].get_blue());
    }
    auto painter = Cairo::Context::create(picture_);
    // A pixel takes the colour at its centre, (i + 0.5, j + 0.5): the box's (i, j) × kStep.
    painter->translate(0.5, 0.5);
    painter->scale(1.0 / kStep, 1.0 / kStep);
    painter->set_source(gradient);
    painter->paint();
    picture_->flush();
  }
  auto stretched = Cairo::SurfacePattern::create(picture_);
  // The box's point (x, y) reads the picture at (x / kStep + 0.5, y / kStep + 0.5).
  stretched->set_matrix(Cairo::Matrix(1.0 / kStep, 0, 0, 1.0 / kStep, 0.5, 0.5));
  stretched->set_filter(Cairo::FILTER_BILINEAR);
  stretched->set_extend(Cairo::EXTEND_PAD);
  cr->set_source(stretched);
  cr->paint();
}

SplashArt::SplashArt(Gtk::Widget& child) {
  background_.signal_draw().connect([this](const Cairo::RefPtr<Cairo::Context>& cr) {
    const int w = background_.get_allocated_width(), h = background_.get_allocated_height();
    const ThemeColors& c = themeColors();
    gradient_.paint(cr, w, h, {c.schemeStart, c.schemeSeed, c.schemeEnd});
    GridLines::paint(cr, w, h);
    return true;
  });
  signal_theme_changed().connect(sigc::track_obj([this] { background_.queue_draw(); }, *this));
  add(background_);
  add_overlay(child);
  background_.show();
  child.show();
}

int SplashArt::iconSize(int shorter) {
  return std::clamp(static_cast<int>(std::lround(shorter * 0.28)), 96, 180);
}

SplashIcon::SplashIcon() {
  set_has_window(false);
  set_halign(Gtk::ALIGN_CENTER);
}

bool SplashIcon::setSize(int size) {
  if (size == size_) return false;
  size_ = size;
  queue_resize();
  return true;
}

int SplashIcon::gapBelow(int size) {
  return static_cast<int>(std::lround(0.22 * size));
}

void SplashIcon::get_preferred_width_vfunc(int& minimum, int& natural) const {
  minimum = natural = size_;
}

void SplashIcon::get_preferred_height_vfunc(int& minimum, int& natural) const {
  minimum = natural = size_ + gapBelow(size_);
}

void SplashIcon::on_size_allocate(Gtk::Allocation& allocation) {
  set_allocation(allocation);
  // The shadow reaches 15 beyond the sides and 27 below the icon (which the gap mostly
  // holds): it is drawn outside the allocation and takes no room in the layout.
  Gtk::Allocation clip(allocation.get_x() - 16, allocation.get_y() - 4, allocation.get_width() + 32,
                       allocation.get_height() + 32);
  set_clip(clip);
}

bool SplashIcon::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  double size = size_;
  double x = std::floor((get_allocated_width() - size) / 2), y = 0;
  double radius = 0.22 * size;
  softShadow(cr, x, y + 12, size, size, radius, 30, 0, Gdk::RGBA("rgba(0,0,0,0.25)"));
  if (!scaled_ || scaled_->get_width() != size_) {
    if (auto icon = programIcon(*this))
      scaled_ = icon->scale_simple(size_, size_, Gdk::INTERP_BILINEAR);
  }
  if (scaled_) {
    roundedRectPath(cr->cobj(), x, y, x + size, y + size, radius);
    cr->clip();
    Gdk::Cairo::set_source_pixbuf(cr, scaled_, x, y);
    cr->paint();
  }
  return true;
}

PlayNowButton::PlayNowButton(std::function<void()> onPressed) : onPressed_(std::move(onPressed)) {
  addClass(*this, "quillet-play");
  set_relief(Gtk::RELIEF_NONE);
  set_halign(Gtk::ALIGN_CENTER);
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  row->pack_start(*glyph(icons::playArrow, 34, Gdk::RGBA("#FFFFFF")), false, false);
  label_ = Gtk::make_managed<OneLine>(L10n::current().splashPlayNow());
  addClass(*label_, "quillet-play-label");
  row->pack_start(*label_, true, true);
  row->set_halign(Gtk::ALIGN_CENTER);
  add(*row);
  row->show_all();
  set_tooltip_text({});
  get_accessible()->set_name(L10n::current().splashPlayNowSemantics());
  signal_clicked().connect([this] {
    if (onPressed_) onPressed_();
  });
  animationsSetting_ =
      Gtk::Settings::get_default()->property_gtk_enable_animations().signal_changed().connect(
          [this] { updateLoop(); });
  updateLoop();
}

PlayNowButton::~PlayNowButton() {
  animationsSetting_.disconnect();
  // A button destroyed with its page has lost its GTK object, and its tick with it.
  if (tick_ && gobj()) remove_tick_callback(tick_);
}

PlayNowButton::Motion PlayNowButton::motionAt(double v) {
  Motion m;
  if (v < 0.33) m.hop = std::sin(kPi * v / 0.33);
  if (v >= 0.33 && v < 0.6) {
    double a = (v - 0.33) / 0.27;
    m.wiggle = std::sin(4 * kPi * a) * (1 - a);
  }
  if (v >= 0.6) m.shine = (v - 0.6) / 0.4;
  return m;
}

void PlayNowButton::updateLoop() {
  bool on = Gtk::Settings::get_default()->property_gtk_enable_animations().get_value();
  if (!on && tick_) {
    remove_tick_callback(tick_);
    tick_ = 0;
    value_ = 0;
    queue_draw();
  } else if (on && !tick_) {
    loopStart_ = 0;
    tick_ = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>& clock) {
      gint64 now = clock->get_frame_time();
      if (!loopStart_) loopStart_ = now;
      value_ = std::fmod((now - loopStart_) / 1000.0, 2600.0) / 2600.0;
      queue_draw();
      return true;
    });
  }
}

void PlayNowButton::on_realize() {
  Gtk::Button::on_realize();
  if (GdkWindow* input = gtk_button_get_event_window(gobj())) {
    auto cursor = Gdk::Cursor::create(get_display(), "pointer");
    gdk_window_set_cursor(input, cursor->gobj());
  }
  shapeInput();
}

void PlayNowButton::on_size_allocate(Gtk::Allocation& allocation) {
  Gtk::Button::on_size_allocate(allocation);
  // The glow, the hop, the hover zoom and the wiggle reach beyond the face: room to
  // draw them, not room in the layout.
  const double w = allocation.get_width(), h = allocation.get_height();
  const double grow = 0.06 * std::max(w, h);  // zoom (up to 1.11) and wiggle
  const int side = static_cast<int>(std::ceil(grow + 28));
  const int above =
      static_cast<int>(std::ceil(grow + 10 + 28));  // the hop is 10; the low shadow is 10 down
  Gtk::Allocation clip(allocation.get_x() - side, allocation.get_y() - above,
                       allocation.get_width() + 2 * side, allocation.get_height() + 2 * above);
  set_clip(clip);
  shapeInput();
}

// Clicks count on the pill only, not on the corners of its box.
void PlayNowButton::shapeInput() {
  GdkWindow* input = gtk_button_get_event_window(gobj());
  if (!input) return;
  const int w = get_allocated_width(), h = get_allocated_height();
  const double r = h / 2.0;
  cairo_region_t* region = cairo_region_create();
  for (int y = 0; y < h; ++y) {
    // The pill's half-width at the middle of this row, measured from the end circles.
    double dy = std::abs(y + 0.5 - r);
    int inset = static_cast<int>(std::floor(r - std::sqrt(std::max(0.0, r * r - dy * dy))));
    cairo_rectangle_int_t row{inset, y, std::max(0, w - 2 * inset), 1};
    cairo_region_union_rectangle(region, &row);
  }
  gdk_window_input_shape_combine_region(input, region, 0, 0);
  cairo_region_destroy(region);
}

bool PlayNowButton::on_enter_notify_event(GdkEventCrossing* event) {
  hover_ = true;
  queue_draw();
  return Gtk::Button::on_enter_notify_event(event);
}

bool PlayNowButton::on_leave_notify_event(GdkEventCrossing* event) {
  hover_ = false;
  queue_draw();
  return Gtk::Button::on_leave_notify_event(event);
}

bool PlayNowButton::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  // The face is the button's own box; everything around it is drawn in its clip.
  double w = get_allocated_width(), h = get_allocated_height();
  if (w <= 0 || h <= 0) return false;
  double x = 0, y = 0, r = h / 2;
  Motion m = motionAt(value_);
  double s = (hover_ ? 1.07 : 1.0) + 0.04 * m.hop;

  cr->save();
  double cx = x + w / 2, cy = y + h / 2;
  cr->translate(cx, cy - 10 * m.hop);
  cr->rotate(0.06 * m.wiggle);
  cr->scale(s, s);
  cr->translate(-cx, -cy);

  softShadow(cr, x, y + 10, w, h, r, 26, 0, Gdk::RGBA("rgba(219,39,119,0.5)"));
  softShadow(cr, x, y, w, h, r, 40, 2, Gdk::RGBA("rgba(251,191,36,0.33)"));

  auto face = Cairo::LinearGradient::create(x, y, x + w, y + h);
  face->add_color_stop_rgb(0, 0xDB / 255.0, 0x27 / 255.0, 0x77 / 255.0);
  face->add_color_stop_rgb(0.5, 0xF9 / 255.0, 0x73 / 255.0, 0x16 / 255.0);
  face->add_color_stop_rgb(1, 0xFB / 255.0, 0xBF / 255.0, 0x24 / 255.0);
  roundedRectPath(cr->cobj(), x, y, x + w, y + h, r);
  cr->set_source(face);
  cr->fill_preserve();
  auto gloss = Cairo::LinearGradient::create(0, y, 0, y + h);
  gloss->add_color_stop_rgba(0, 1, 1, 1, 0.38);
  gloss->add_color_stop_rgba(0.55, 1, 1, 1, 0);
  cr->set_source(gloss);
  cr->fill();
  if (has_visible_focus()) {
    const double x0 = x - 3, y0 = y - 3;
    roundedRectPath(cr->cobj(), x0, y0, x0 + (w + 6), y0 + (h + 6), r + 3);
    cr->set_source_rgba(1, 1, 1, 0.9);
    cr->set_line_width(2);
    cr->stroke();
  }

  if (auto* child = get_child()) propagate_draw(*child, cr);

  if (m.shine >= 0) {
    auto at = [&](double fx, double fy) {
      return std::pair{x + (fx + 1) / 2 * w, y + (fy + 1) / 2 * h};
    };
    auto [x0, y0] = at(6 * m.shine - 3, -1);
    auto [x1, y1] = at(6 * m.shine - 2, 1);
    auto sheen = Cairo::LinearGradient::create(x0, y0, x1, y1);
    sheen->add_color_stop_rgba(0, 1, 1, 1, 0);
    sheen->add_color_stop_rgba(0.5, 1, 1, 1, 0.6);
    sheen->add_color_stop_rgba(1, 1, 1, 1, 0);
    roundedRectPath(cr->cobj(), x, y, x + w, y + h, r);
    cr->set_source(sheen);
    cr->fill();
  }
  cr->restore();
  return true;
}

SplashPage::SplashPage(std::shared_ptr<Settings> settings, OnPlay onPlay)
    : settings_(std::move(settings)), onPlay_(std::move(onPlay)) {
  set_visible_window(false);
  addClass(*this, "quillet-splash");
  art_ = Gtk::make_managed<SplashArt>(content());
  add(*art_);
  art_->show();
  keys_ = std::make_unique<WindowKeyHandler>(
      *this, [this](const HardwareKeyboard::KeyEvent& event) { return onKey(event); });
  // Play has the focus, so that Enter and Space play at once.
  signal_map().connect([this] { play_->grab_focus(); });
}

SplashPage::~SplashPage() {
  for (auto& connection : pending_) connection.disconnect();
  lifetime_.end();
  keys_.reset();
}

void SplashPage::on_size_allocate(Gtk::Allocation& allocation) {
  // The icon follows the page's shorter side. Its new size is set before the children
  // are laid out, so this same layout pass measures it.
  icon_->setSize(SplashArt::iconSize(std::min(allocation.get_width(), allocation.get_height())));
  Gtk::EventBox::on_size_allocate(allocation);
}

void SplashPage::showPending() {
  const AppLocalizations& t = L10n::current();
  const std::optional<std::string>& code = invite::pendingJoin().value();
  invite_->set_text(code ? t.splashInvited(*code) : "");
  invite_->set_visible(code.has_value());
  const std::size_t files = pendingOpen().value().size();
  opened_->set_text(files ? t.splashOpenedFiles(static_cast<int>(files)) : "");
  opened_->set_visible(files > 0);
}

Gtk::Widget& SplashPage::content() {
  const AppLocalizations& t = L10n::current();
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller->set_propagate_natural_height(true);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  column->set_halign(Gtk::ALIGN_CENTER);
  column->set_valign(Gtk::ALIGN_CENTER);
  column->set_margin_start(24);
  column->set_margin_end(24);
  column->set_margin_top(24);
  column->set_margin_bottom(24);

  icon_ = Gtk::make_managed<SplashIcon>();
  column->pack_start(*icon_, false, false);

  auto* title = Gtk::make_managed<Gtk::Label>("QUILLET");
  addClass(*title, "quillet-splash-title");
  column->pack_start(*title, false, false);
  auto* tagline = Gtk::make_managed<Gtk::Label>(t.splashTagline());
  tagline->set_margin_top(8);
  tagline->set_justify(Gtk::JUSTIFY_CENTER);
  tagline->set_line_wrap(true);
  addClass(*tagline, "quillet-splash-tagline");
  column->pack_start(*tagline, false, false);

  column->pack_start(nameRow(), false, false);

  auto* note = Gtk::make_managed<Gtk::Label>(t.splashNameNote());
  note->set_margin_top(8);
  note->set_justify(Gtk::JUSTIFY_CENTER);
  note->set_line_wrap(true);
  note->set_max_width_chars(48);
  addClass(*note, "quillet-splash-note");
  column->pack_start(*note, false, false);

  // The line that names a waiting invite (an empty gap while there is none), then the
  // one that counts the files handed to the program.
  auto* inviteGap = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  inviteGap->set_size_request(-1, 24);
  invite_ = Gtk::make_managed<Gtk::Label>();
  opened_ = Gtk::make_managed<Gtk::Label>();
  for (Gtk::Label* line : {invite_, opened_}) {
    line->set_justify(Gtk::JUSTIFY_CENTER);
    line->set_line_wrap(true);
    line->set_max_width_chars(40);
    line->set_no_show_all(true);
    addClass(*line, "quillet-splash-line");
  }
  invite_->set_margin_top(16);
  invite_->set_margin_bottom(16);
  opened_->set_margin_bottom(16);
  inviteGap->pack_start(*invite_, false, false);
  column->pack_start(*inviteGap, false, false);
  column->pack_start(*opened_, false, false);
  pending_.emplace_back(invite::pendingJoin().signal_changed().connect([this] { showPending(); }));
  pending_.emplace_back(pendingOpen().signal_changed().connect([this] { showPending(); }));
  showPending();

  play_ = Gtk::make_managed<PlayNowButton>([this] { play(); });
  column->pack_start(*play_, false, false);

  auto* about = Gtk::make_managed<Gtk::Button>();
  auto* aboutRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  aboutRow->pack_start(*glyph(icons::favorite, 18, Gdk::RGBA("rgba(255,255,255,0.9)")), false,
                       false);
  aboutRow->pack_start(*Gtk::make_managed<Gtk::Label>(t.aboutTitle()), false, false);
  about->add(*aboutRow);
  addClass(*about, "quillet-splash-about");
  about->set_halign(Gtk::ALIGN_CENTER);
  about->set_margin_top(16);
  about->signal_clicked().connect([this] { openAboutPage(*this, settings_); });
  column->pack_start(*about, false, false);

  column->show_all();
  scroller->add(*column);

  version_ = Gtk::make_managed<Gtk::Label>("v" + std::string(kAppVersion));
  addClass(*version_, "quillet-splash-version");
  version_->set_tooltip_text(appVersionLabel());
  version_->get_accessible()->set_name(t.aboutVersion(kAppVersion, kAppBuild));
  // The version takes the pointer (its motion too) over its own small box, in a window
  // of its own: GTK looks for a tooltip from the widget that owns the window under the
  // pointer, and an overlay would hand the search to the page below it. Everywhere else
  // the page gets the pointer.
  auto* versionBox = Gtk::make_managed<Gtk::EventBox>();
  versionBox->set_visible_window(false);
  versionBox->add_events(Gdk::POINTER_MOTION_MASK);
  versionBox->add(*version_);
  versionBox->set_halign(Gtk::ALIGN_END);
  versionBox->set_valign(Gtk::ALIGN_END);
  versionBox->set_margin_end(16);
  versionBox->set_margin_bottom(8);

  auto* stack = Gtk::make_managed<Gtk::Overlay>();
  stack->add(*scroller);
  stack->add_overlay(*versionBox);
  stack->show_all();
  return *stack;
}

// The name field: a pill holding the person icon, the text with its hint, and the
// random-name button.
Gtk::Widget& SplashPage::nameRow() {
  const AppLocalizations& t = L10n::current();
  nameBox_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  addClass(*nameBox_, "quillet-splash-name");
  nameBox_->set_size_request(300, -1);
  nameBox_->set_halign(Gtk::ALIGN_CENTER);
  nameBox_->set_margin_top(32);

  auto* person = glyph(icons::person, 24, Gdk::RGBA("rgba(255,255,255,0.8)"));
  person->set_margin_start(12);
  person->set_margin_end(4);
  nameBox_->pack_start(*person, false, false);

  name_ = Gtk::make_managed<Gtk::Entry>();
  addClass(*name_, "quillet-splash-name-text");
  name_->set_has_frame(false);
  name_->set_max_length(24);
  name_->set_width_chars(1);
  name_->set_alignment(0.5);
  name_->get_accessible()->set_name(t.solverSettingsNameHint());
  name_->signal_activate().connect([this] { play(); });
  // The outline shows while the text has the focus.
  name_->signal_focus_in_event().connect([this](GdkEventFocus*) {
    nameBox_->get_style_context()->add_class("quillet-focused");
    return false;
  });
  name_->signal_focus_out_event().connect([this](GdkEventFocus*) {
    nameBox_->get_style_context()->remove_class("quillet-focused");
    return false;
  });

  // GTK draws an entry's own hint in a fixed grey; this one is drawn in the field's
  // colours, over the empty text.
  hint_ = Gtk::make_managed<Gtk::Label>(t.solverSettingsNameHint());
  addClass(*hint_, "quillet-splash-name-hint");
  hint_->set_ellipsize(Pango::ELLIPSIZE_END);
  hint_->set_halign(Gtk::ALIGN_CENTER);
  hint_->set_no_show_all(true);
  name_->signal_changed().connect([this] { hint_->set_visible(name_->get_text().empty()); });
  auto* text = Gtk::make_managed<Gtk::Overlay>();
  text->add(*name_);
  text->add_overlay(*hint_);
  text->set_overlay_pass_through(*hint_, true);
  nameBox_->pack_start(*text, true, true);

  die_ = Gtk::make_managed<Gtk::Button>();
  addClass(*die_, "quillet-splash-die");
  die_->set_relief(Gtk::RELIEF_NONE);
  die_->set_image(*glyph(icons::die, 24, Gdk::RGBA("rgba(255,255,255,0.85)")));
  die_->set_valign(Gtk::ALIGN_CENTER);
  die_->set_margin_start(4);
  die_->set_margin_end(4);
  die_->set_tooltip_text(t.splashRandomNameTooltip());
  die_->get_accessible()->set_name(t.splashRandomNameTooltip());
  // A click leaves the focus where it was (in the text, if it was there).
  die_->set_focus_on_click(false);
  // A random name goes into the field at once; nothing is saved until Play.
  die_->signal_clicked().connect([this] { name_->set_text(names::randomPlayerName()); });
  nameBox_->pack_start(*die_, false, false);

  name_->set_text(settings_->playerName);
  // With no saved name, the store client's persona name is proposed.
  if (settings_->playerName.empty() && Steam::personaName()) {
    name_->set_text(cleanPlayerName(*Steam::personaName()));
  }
  hint_->set_visible(name_->get_text().empty());
  return *nameBox_;
}

bool SplashPage::focusInNameField() const {
  auto* window = keys_ ? keys_->window() : nullptr;
  Gtk::Widget* focus = window ? window->get_focus() : nullptr;
  return focus && (focus == nameBox_ || focus->is_ancestor(*nameBox_));
}

bool SplashPage::onKey(const HardwareKeyboard::KeyEvent& event) {
  if (event.phase != HardwareKeyboard::Phase::down || !keys_->window()) return false;
  Navigator* navigator = Navigator::of(*this);
  auto route = navigator ? navigator->routeOf(*this) : nullptr;
  if (!route || !route->isCurrent()) return false;
  // Keys in the name field (its text and its die) are the field's own.
  if (focusInTextField(*keys_->window()) || focusInNameField()) return false;
  if (event.keyval != GDK_KEY_Return && event.keyval != GDK_KEY_KP_Enter &&
      event.keyval != GDK_KEY_space) {
    return false;
  }
  play();
  return true;
}

void SplashPage::play() {
  const std::string field = name_->get_text().raw();
  std::string_view typed = puz::trimText(field);
  std::string name = typed.empty() ? names::randomPlayerName() : cleanPlayerName(typed);
  settings_->playerName = name;
  try {
    settings_->save();
  } catch (const std::exception& failure) {
    // The name stays set for this run; the user learns that it was not kept and
    // chooses whether to go on.
    auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
    if (!window) return;
    const AppLocalizations& t = L10n::current();
    ConfirmDialog::ask(*window,
                       {std::string(icons::close), t.printCouldNotSave(failure.what()),
                        Settings::file().string(), t.splashPlayNow(), std::nullopt},
                       [this, alive = lifetime_.token()](bool goOn) {
                         if (alive && goOn) open();
                       });
    return;
  }
  open();
}

void SplashPage::open() {
  name_->set_text(settings_->playerName);
  if (auto* window = dynamic_cast<Gtk::Window*>(get_toplevel())) window->unset_focus();
  if (!onPlay_) return;
  onPlay_(*this, [this, alive = lifetime_.token()] {
    // The name may have changed in the settings meanwhile.
    if (alive) name_->set_text(settings_->playerName);
  });
}

}  // namespace quillet
