/*
 * Draws and runs the start page: a gradient picture with a grid, and over it the icon, the name
 * field, an animated button and the version. SplashPage builds its widgets in content() and hands
 * them to SplashArt, which lays them over the picture. The button, the field's activate signal and
 * the window's key handler all lead to play(), which settles and saves the name and then goes on
 * to open(). The closures that wait for a dialog's answer or for the next page to close hold a
 * copy of alive_ and test it, because the page may be destroyed before they run.
 */
#include "splash_page.hpp"

#include <gdk/gdkkeysyms.h>
#include <gdkmm/general.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/settings.h>
#include <gtkmm/stylecontext.h>

#include <cmath>
#include <numbers>

#include "about_page.hpp"
#include "back_nav.hpp"
#include "clean_text.hpp"
#include "hardware_keyboard.hpp"
#include "l10n/l10n.hpp"
#include "names.hpp"
#include "platform/assets.hpp"
#include "platform/text.hpp"
#include "settings.hpp"
#include "ui_kit.hpp"
#include "ui_theme.hpp"
#include "version.hpp"

namespace quillet {

namespace {

constexpr double kPi = std::numbers::pi;

void addClass(Gtk::Widget& w, const char* name) {
  w.get_style_context()->add_class(name);
}

void roundedRect(const Cairo::RefPtr<Cairo::Context>& cr, double x, double y, double w, double h,
                 double r) {
  // The radius may not exceed half the shorter side, or the corner arcs would overlap: 100 by 40
  // with radius 30 gives 20, a pill with round ends.
  r = std::min({r, w / 2, h / 2});
  // A new sub-path keeps cairo from drawing a line from an earlier current point to the first arc.
  cr->begin_new_sub_path();
  cr->arc(x + w - r, y + r, r, -kPi / 2, 0);
  cr->arc(x + w - r, y + h - r, r, 0, kPi / 2);
  cr->arc(x + r, y + h - r, r, kPi / 2, kPi);
  cr->arc(x + r, y + r, r, kPi, 3 * kPi / 2);
  cr->close_path();
}

// A soft shadow of a rounded rectangle: layers that widen and fade out over `blur`.
void softShadow(const Cairo::RefPtr<Cairo::Context>& cr, double x, double y, double w, double h,
                double r, double blur, double spread, const Gdk::RGBA& color) {
  constexpr int kLayers = 10;
  // Goes from the widest, faintest layer to the narrowest, strongest one; they overlap, so the
  // shadow gets denser inwards. With blur 26, spread 0 and alpha 0.5 the first layer grows by 13
  // at alpha 0.008, the last by 1.3 at alpha 0.08.
  for (int i = kLayers; i >= 1; --i) {
    double grow = spread + blur * i / kLayers / 2;
    double alpha = color.get_alpha() / kLayers * 1.6 * (1.0 - static_cast<double>(i - 1) / kLayers);
    roundedRect(cr, x - grow, y - grow, w + 2 * grow, h + 2 * grow, r + grow);
    cr->set_source_rgba(color.get_red(), color.get_green(), color.get_blue(), alpha);
    cr->fill();
  }
}

// Loads the icon on the first call and keeps it for the whole run. A failed load is remembered
// too, so drawing does not go back to the disk each time; callers must then expect an empty
// pointer.
Glib::RefPtr<Gdk::Pixbuf> programIcon() {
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
  // The gradient spans the full height and serves as the source of one stroke for all lines, so
  // upright and level lines fade alike. At 42.5 % of the height the white is down to 0.055.
  auto fade = Cairo::LinearGradient::create(0, 0, 0, height);
  fade->add_color_stop_rgba(0, 1, 1, 1, 0.11);
  fade->add_color_stop_rgba(0.85, 1, 1, 1, 0);
  fade->add_color_stop_rgba(1, 1, 1, 1, 0);
  cr->save();
  cr->set_line_width(1);
  for (double x = 0; x <= width; x += kStep) {
    // The half pixel puts a line of width 1 on one row or column of pixels; on whole coordinates
    // it would blur over two.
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

SplashArt::SplashArt(Gtk::Widget& child) {
  background_.signal_draw().connect([this](const Cairo::RefPtr<Cairo::Context>& cr) {
    double w = background_.get_allocated_width(), h = background_.get_allocated_height();
    // Size and colours are read anew on each draw, so a resize or a theme change needs no more
    // than a redraw.
    const ThemeColors& c = themeColors();
    auto gradient = Cairo::LinearGradient::create(0, 0, w, h);
    auto stop = [&](double at, const Gdk::RGBA& color) {
      gradient->add_color_stop_rgb(at, color.get_red(), color.get_green(), color.get_blue());
    };
    stop(0, c.schemeStart);
    stop(0.52, c.schemeSeed);
    stop(1, c.schemeEnd);
    cr->set_source(gradient);
    cr->paint();
    GridLines::paint(cr, w, h);
    return true;
  });
  // The theme signal can outlive this widget. track_obj ties the connection to the object's life,
  // which a bare lambda holding `this` would not do.
  signal_theme_changed().connect(sigc::track_obj([this] { background_.queue_draw(); }, *this));
  add(background_);
  add_overlay(child);
  background_.show();
  child.show();
}

int SplashArt::iconSize(int shorter) {
  // A shorter side of 560 gives 156.8, rounded to 157; 300 gives 84, raised to 96; 700 gives 196,
  // cut to 180.
  return std::clamp(static_cast<int>(std::lround(shorter * 0.28)), 96, 180);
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
  // The desktop settings object outlives the button, so the connection is kept for the destructor
  // to cut.
  animationsSetting_ =
      Gtk::Settings::get_default()->property_gtk_enable_animations().signal_changed().connect(
          [this] { updateLoop(); });
  // No change signal comes for the state that holds already, so the loop is started here by hand.
  updateLoop();
}

PlayNowButton::~PlayNowButton() {
  animationsSetting_.disconnect();
  if (tick_) remove_tick_callback(tick_);
}

// Splits the loop into three parts that follow one another. Up to 0.33 the hop rises and falls as
// half a sine wave, with its peak at 0.165. Up to 0.6 the wiggle swings twice and dies away. After
// that the sheen runs from 0 to 1, so v = 0.8 gives a shine of 0.5. Parts that are not running
// keep their resting values.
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

// Brings the tick callback in line with the desktop's animation setting. A nonzero tick_ means
// that the loop runs, so a repeated call neither adds a second callback nor removes one twice.
void PlayNowButton::updateLoop() {
  bool on = Gtk::Settings::get_default()->property_gtk_enable_animations().get_value();
  if (!on && tick_) {
    remove_tick_callback(tick_);
    tick_ = 0;
    // Value 0 is the resting pose: no hop, no wiggle and no sheen. Without the reset the button
    // would freeze in the middle of a movement.
    value_ = 0;
    queue_draw();
  } else if (on && !tick_) {
    loopStart_ = 0;
    tick_ = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>& clock) {
      gint64 now = clock->get_frame_time();
      // The first frame sets the start, so the loop begins at 0 whatever the frame clock shows.
      if (!loopStart_) loopStart_ = now;
      // Frame times are in microseconds. A frame 3,900,000 after the start is at 3900 ms, 1300 ms
      // into the second round, which gives 0.5.
      value_ = std::fmod((now - loopStart_) / 1000.0, 2600.0) / 2600.0;
      queue_draw();
      return true;
    });
  }
}

void PlayNowButton::on_realize() {
  Gtk::Button::on_realize();
  // The button's event window exists only once the base class has realized it, so the cursor
  // cannot be set any earlier.
  if (GdkWindow* input = gtk_button_get_event_window(gobj())) {
    auto cursor = Gdk::Cursor::create(get_display(), "pointer");
    gdk_window_set_cursor(input, cursor->gobj());
  }
}

bool PlayNowButton::on_enter_notify_event(GdkEventCrossing* event) {
  hover_ = true;
  queue_draw();
  // The base handler still has to run, because GTK keeps its own hover state for the button there.
  return Gtk::Button::on_enter_notify_event(event);
}

bool PlayNowButton::on_leave_notify_event(GdkEventCrossing* event) {
  hover_ = false;
  queue_draw();
  return Gtk::Button::on_leave_notify_event(event);
}

// Paints the whole button in place of the base class, so the focus ring and the child must be
// drawn here as well. Everything between save and restore shares one transformation and moves as a
// single piece.
bool PlayNowButton::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  // The face lies inside the room the style sheet leaves for the hop and the shadows.
  constexpr double kSide = 24, kTop = 16, kBottom = 40;
  double w = get_allocated_width() - 2 * kSide, h = get_allocated_height() - kTop - kBottom;
  // With less room than the margins need there is no face to draw, and the sizes below would be
  // negative.
  if (w <= 0 || h <= 0) return false;
  double x = kSide, y = kTop, r = h / 2;
  Motion m = motionAt(value_);
  // Hovering and hopping add up: at the top of a hop a hovered button is drawn at 1.11 times its
  // size.
  double s = (hover_ ? 1.07 : 1.0) + 0.04 * m.hop;

  cr->save();
  double cx = x + w / 2, cy = y + h / 2;
  // Turning and scaling work around the origin, so the origin first goes to the face's centre,
  // lifted by up to 10 pixels, and back afterwards. In another order the button would swing around
  // a corner of its allocation.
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
  roundedRect(cr, x, y, w, h, r);
  cr->set_source(face);
  // Keeps the pill's path, which the gloss fills a second time.
  cr->fill_preserve();
  auto gloss = Cairo::LinearGradient::create(0, y, 0, y + h);
  gloss->add_color_stop_rgba(0, 1, 1, 1, 0.38);
  gloss->add_color_stop_rgba(0.55, 1, 1, 1, 0);
  cr->set_source(gloss);
  cr->fill();
  if (has_visible_focus()) {
    roundedRect(cr, x - 3, y - 3, w + 6, h + 6, r + 3);
    cr->set_source_rgba(1, 1, 1, 0.9);
    cr->set_line_width(2);
    cr->stroke();
  }

  // Comes after the face, which would hide the label, and before the sheen, which is to pass over
  // it.
  if (auto* child = get_child()) propagate_draw(*child, cr);

  if (m.shine >= 0) {
    // Maps -1 … 1 to the face from left to right and from top to bottom; values outside that range
    // lie beyond its edges.
    auto at = [&](double fx, double fy) {
      return std::pair{x + (fx + 1) / 2 * w, y + (fy + 1) / 2 * h};
    };
    // The slanted band starts left of the face and ends right of it. At shine 0 it spans -3 to -2,
    // at 0.5 it spans 0 to 1, and at 1 it spans 3 to 4. Both outer stops are transparent, so
    // nothing shows beyond the band.
    auto [x0, y0] = at(6 * m.shine - 3, -1);
    auto [x1, y1] = at(6 * m.shine - 2, 1);
    auto sheen = Cairo::LinearGradient::create(x0, y0, x1, y1);
    sheen->add_color_stop_rgba(0, 1, 1, 1, 0);
    sheen->add_color_stop_rgba(0.5, 1, 1, 1, 0.6);
    sheen->add_color_stop_rgba(1, 1, 1, 1, 0);
    roundedRect(cr, x, y, w, h, r);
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
  // content() sets icon_, name_ and play_, which the handlers connected below use, so it has to
  // run first.
  art_ = Gtk::make_managed<SplashArt>(content());
  add(*art_);
  art_->show();
  art_->signal_size_allocate().connect(
      [this](Gtk::Allocation& a) { resizeIcon(std::min(a.get_width(), a.get_height())); });
  // The page has no window yet while it is being built. This signal tells when it enters, leaves
  // or changes one, and the key handler moves along.
  signal_hierarchy_changed().connect([this](Gtk::Widget*) { attachKeys(); });
  // The name field shows its hint until the user goes there; Play has the focus.
  signal_map().connect([this] { play_->grab_focus(); });
}

SplashPage::~SplashPage() {
  *alive_ = false;
  // The key handler holds a bare `this`, so it must be removed before the page is gone.
  detachKeys();
}

// Builds the column from top to bottom and gives back the overlay that holds it. The widgets are
// managed: their containers own them, and the page's pointers only refer to them.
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

  icon_ = Gtk::make_managed<Gtk::DrawingArea>();
  icon_->set_halign(Gtk::ALIGN_CENTER);
  icon_->signal_draw().connect([this](const Cairo::RefPtr<Cairo::Context>& cr) {
    double size = iconSize_;
    // The 18 pixels above the icon are part of the height that resizeIcon() requests, so both
    // places must use the same number.
    double x = (icon_->get_allocated_width() - size) / 2, y = 18;
    double radius = 0.22 * size;
    softShadow(cr, x, y + 12, size, size, radius, 30, 0, Gdk::RGBA("rgba(0,0,0,0.25)"));
    // The scaled copy is kept until the icon size changes, so an ordinary redraw does not scale
    // again. When the icon could not be loaded, only the shadow appears.
    if (!scaledIcon_ || scaledIcon_->get_width() != iconSize_) {
      if (auto icon = programIcon()) {
        scaledIcon_ = icon->scale_simple(iconSize_, iconSize_, Gdk::INTERP_BILINEAR);
      }
    }
    if (scaledIcon_) {
      roundedRect(cr, x, y, size, size, radius);
      // Rounds the picture's corners. The shadow has to be painted before this, or the clip would
      // cut it off.
      cr->clip();
      Gdk::Cairo::set_source_pixbuf(cr, scaledIcon_, x, y);
      cr->paint();
    }
    return true;
  });
  column->pack_start(*icon_, false, false);
  // Gives the icon a size of 157 before the first layout; the picture's allocation corrects it
  // later.
  resizeIcon(560);

  auto* title = Gtk::make_managed<Gtk::Label>("QUILLET");
  addClass(*title, "quillet-splash-title");
  column->pack_start(*title, false, false);
  auto* tagline = Gtk::make_managed<Gtk::Label>(t.splashTagline());
  tagline->set_margin_top(8);
  tagline->set_justify(Gtk::JUSTIFY_CENTER);
  tagline->set_line_wrap(true);
  addClass(*tagline, "quillet-splash-tagline");
  column->pack_start(*tagline, false, false);

  name_ = Gtk::make_managed<Gtk::Entry>();
  addClass(*name_, "quillet-splash-name");
  name_->set_max_length(24);
  name_->set_alignment(0.5);
  name_->set_size_request(300, -1);
  name_->set_halign(Gtk::ALIGN_CENTER);
  name_->set_margin_top(32);
  name_->set_placeholder_text(t.solverSettingsNameHint());
  name_->set_icon_from_pixbuf(glyphPixbuf(icons::person, 22, Gdk::RGBA("rgba(255,255,255,0.8)")),
                              Gtk::ENTRY_ICON_PRIMARY);
  // Leaves the die as the only icon that answers a click.
  name_->set_icon_activatable(false, Gtk::ENTRY_ICON_PRIMARY);
  name_->set_icon_from_pixbuf(glyphPixbuf(icons::die, 22, Gdk::RGBA("rgba(255,255,255,0.85)")),
                              Gtk::ENTRY_ICON_SECONDARY);
  name_->set_icon_tooltip_text(t.splashRandomNameTooltip(), Gtk::ENTRY_ICON_SECONDARY);
  name_->signal_icon_press().connect(
      [this](Gtk::EntryIconPosition position, const GdkEventButton*) {
        // A random name goes into the field at once; nothing is saved until Play.
        if (position == Gtk::ENTRY_ICON_SECONDARY) name_->set_text(names::randomPlayerName());
      });
  // Enter in the field has to come through this signal, because onKey() leaves keys alone while a
  // text field has the focus.
  name_->signal_activate().connect([this] { play(); });
  name_->set_text(settings_->playerName);
  column->pack_start(*name_, false, false);

  auto* note = Gtk::make_managed<Gtk::Label>(t.splashNameNote());
  note->set_margin_top(8);
  note->set_justify(Gtk::JUSTIFY_CENTER);
  note->set_line_wrap(true);
  note->set_max_width_chars(48);
  addClass(*note, "quillet-splash-note");
  column->pack_start(*note, false, false);

  // The line that names a waiting invite (an empty gap while there is none).
  auto* inviteGap = Gtk::make_managed<Gtk::Box>();
  inviteGap->set_size_request(-1, 24);
  column->pack_start(*inviteGap, false, false);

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

  auto* version = Gtk::make_managed<Gtk::Label>("v" + std::string(kAppVersion));
  addClass(*version, "quillet-splash-version");
  version->set_tooltip_text(appVersionLabel());
  version->get_accessible()->set_name(t.aboutVersion(kAppVersion, kAppBuild));
  version->set_halign(Gtk::ALIGN_END);
  version->set_valign(Gtk::ALIGN_END);
  version->set_margin_end(16);
  version->set_margin_bottom(8);

  auto* stack = Gtk::make_managed<Gtk::Overlay>();
  stack->add(*scroller);
  stack->add_overlay(*version);
  // The overlay child lies above the scrolling column; pass-through lets clicks reach what is
  // under it.
  stack->set_overlay_pass_through(*version, true);
  stack->show_all();
  return *stack;
}

void SplashPage::resizeIcon(int shorter) {
  int size = SplashArt::iconSize(shorter);
  // Runs during layout, where a needless size request would ask for yet another layout. A widget
  // without an allocation has height 1, so the first call gets through even if the size equals the
  // starting value of 96.
  if (size == iconSize_ && icon_->get_height() > 1) return;
  iconSize_ = size;
  // Room for the shadow above and below; the gap to the name is 0.22 × the icon size.
  int below = static_cast<int>(std::lround(0.22 * size));
  // For size 157 this asks for 217 by 210, with 35 below the icon. The 30 pixels at each side hold
  // the shadow, whose widest layer grows by 15.
  icon_->set_size_request(size + 60, 18 + size + below);
}

void SplashPage::attachKeys() {
  auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
  // The hierarchy can change without a change of window; registering again would make one key
  // press count twice.
  if (window == window_) return;
  detachKeys();
  if (!window || !window->get_is_toplevel()) return;
  window_ = window;
  keyHandler_ =
      HardwareKeyboard::of(*window).addHandler([this](const HardwareKeyboard::KeyEvent& event) {
        return onKey(static_cast<int>(event.phase), event.keyval);
      });
}

// Works without a registered handler too, and clears both fields, so a second call does nothing.
void SplashPage::detachKeys() {
  if (window_ && keyHandler_) HardwareKeyboard::of(*window_).removeHandler(keyHandler_);
  window_ = nullptr;
  keyHandler_ = 0;
}

bool SplashPage::onKey(int phase, guint keyval) {
  if (phase != static_cast<int>(HardwareKeyboard::Phase::down) || !window_) return false;
  Navigator* navigator = Navigator::of(*this);
  auto route = navigator ? navigator->routeOf(*this) : nullptr;
  // The handler listens to the whole window, so a key meant for a page above this one must not
  // start the game.
  if (!route || !route->isCurrent()) return false;
  // Space has to stay a typed character while a text field has the focus.
  if (focusInTextField(*window_)) return false;
  if (keyval != GDK_KEY_Return && keyval != GDK_KEY_KP_Enter && keyval != GDK_KEY_space) {
    return false;
  }
  play();
  return true;
}

void SplashPage::play() {
  const std::string field = name_->get_text().raw();
  // The view points into `field`, which therefore has to stay alive until the name is built.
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
                       [this, alive = alive_](bool goOn) {
                         // The answer arrives after play() has returned, perhaps when the page is
                         // gone; alive must be tested before open() touches a member.
                         if (*alive && goOn) open();
                       });
    return;
  }
  open();
}

void SplashPage::open() {
  // Shows the name that was really set, which differs from the typed text when it was cleaned or
  // drawn at random.
  name_->set_text(settings_->playerName);
  if (auto* window = dynamic_cast<Gtk::Window*>(get_toplevel())) window->unset_focus();
  if (!onPlay_) return;
  onPlay_(*this, [this, alive = alive_] {
    // The name may have changed in the settings meanwhile.
    if (*alive) name_->set_text(settings_->playerName);
  });
}

}  // namespace quillet
