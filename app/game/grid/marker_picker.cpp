/*
 * Draws clue markers as glyphs, badges and chips, and runs the popup in which a player picks one.
 * The popup's life follows one path: showMarkerPicker allocates and shows it, on_map takes the
 * input grab and starts the fade-in, and a chip, a closing key, a press outside or the parent's
 * hiding leads to finish. There done_ is emptied, the grab released, the result reported and the
 * fade-out started, which ends with the window deleting itself. An empty done_ therefore marks a
 * picker that is already closing.
 */
#include "game/grid/marker_picker.hpp"

#include <gdk/gdk.h>
#include <gdkmm/frameclock.h>
#include <gdkmm/screen.h>
#include <glibmm/main.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/flowboxchild.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/settings.h>
#include <gtkmm/stylecontext.h>

#include <cmath>

#include "game/grid/paint_shapes.hpp"
#include "kit/ui_kit.hpp"
#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"
#include "theme/ui_theme.hpp"

namespace quillet {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Side of a chip in pixels. The circles in MarkerChip::on_draw have fixed radii that must stay
// within half of it, 24.
constexpr int kChip = 48;
constexpr int kFadeMs = 120;

std::string markerCss() {
  return ".quillet-marker-tag { font-size: 10px; font-weight: 800; color: @m3_on_surface; "
         "background-color: @m3_surface; border: 1px solid @m3_outline_variant; "
         "border-radius: 4px; padding: 0 2px; }\n"
         "flowboxchild.quillet-marker-slot { padding: 0; margin: 0; min-width: 0; "
         "min-height: 0; }\n";
}

// Installs the style sheet once for the whole process. With no default screen the provider stays
// empty, so a later call tries again. The priority is one above the application level, so these
// rules win over sheets added at that level.
void useMarkerStyle() {
  static Glib::RefPtr<Gtk::CssProvider> provider;
  if (provider) return;
  auto screen = Gdk::Screen::get_default();
  if (!screen) return;
  provider = Gtk::CssProvider::create();
  provider->load_from_data(markerCss());
  Gtk::StyleContext::add_provider_for_screen(screen, provider,
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
}

void setSource(const Cairo::RefPtr<Cairo::Context>& cr, const Gdk::RGBA& c) {
  cr->set_source_rgba(c.get_red(), c.get_green(), c.get_blue(), c.get_alpha());
}

// One mark: the glyph at the top-left of a (size + 6) × (size + 4) box, the initial in a
// tag at its bottom-right corner.
Gtk::Widget* badgeFor(const MarkerMark& mark, int size, const MarkerRow::OnTap& onTap) {
  const AppLocalizations& t = L10n::current();
  auto* box = Gtk::make_managed<Gtk::EventBox>();
  box->set_visible_window(false);
  // Clicks on the glyph (a window of its own) come to the badge.
  box->set_above_child(true);
  auto* overlay = Gtk::make_managed<Gtk::Overlay>();
  // The extra 6 × 4 pixels let the tag overhang the glyph: a size of 20 gives a 26 × 24 box.
  overlay->set_size_request(size + 6, size + 4);
  auto* icon = Gtk::make_managed<MarkerIcon>(mark.marker(), size);
  icon->set_halign(Gtk::ALIGN_START);
  icon->set_valign(Gtk::ALIGN_START);
  overlay->add(*icon);
  auto* tag = Gtk::make_managed<Gtk::Label>(mark.initial());
  tag->get_style_context()->add_class("quillet-marker-tag");
  tag->set_halign(Gtk::ALIGN_END);
  tag->set_valign(Gtk::ALIGN_END);
  overlay->add_overlay(*tag);
  overlay->set_overlay_pass_through(*tag, true);
  box->add(*overlay);
  const std::string tip = t.solverMarkerBy(clue_marker::label(mark.marker(), t), mark.initial());
  box->set_tooltip_text(tip);
  box->get_accessible()->set_name(tip);
  if (onTap) {
    box->get_accessible()->set_role(Atk::ROLE_PUSH_BUTTON);
    // The handler holds its own copies of the callback and the mark, so it depends neither on the
    // constructor's arguments nor on the row's vector. Without a callback the badge stays a plain
    // picture with no button role.
    box->signal_button_release_event().connect([onTap, mark](GdkEventButton* event) {
      if (event->button != GDK_BUTTON_PRIMARY) return false;
      onTap(mark);
      return true;
    });
  }
  return box;
}

}  // namespace

// ---- MarkerIcon

MarkerIcon::MarkerIcon(ClueMarker marker, int size) : marker_(marker), size_(size) {
  set_size_request(size, size);
  get_accessible()->set_name(clue_marker::label(marker, L10n::current()));
}

void MarkerIcon::setMarker(ClueMarker marker) {
  if (marker == marker_) return;
  marker_ = marker;
  get_accessible()->set_name(clue_marker::label(marker, L10n::current()));
  queue_draw();
}

bool MarkerIcon::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  // The glyph fills the allocation, not size_, so containers align the icon to start or centre to
  // keep it from being stretched.
  paintMarker(cr->cobj(),
              {0, 0, static_cast<double>(get_allocated_width()),
               static_cast<double>(get_allocated_height())},
              marker_);
  return true;
}

// ---- MarkerRow

MarkerRow::MarkerRow(std::vector<MarkerMark> marks, int size, OnTap onTap)
    : marks_(std::move(marks)) {
  useMarkerStyle();
  set_selection_mode(Gtk::SELECTION_NONE);
  set_homogeneous(false);
  set_row_spacing(2);
  set_column_spacing(2);
  set_min_children_per_line(1);
  // GTK's default of 7 children per line would wrap a longer row even where there is room.
  set_max_children_per_line(64);
  set_valign(Gtk::ALIGN_START);
  set_halign(Gtk::ALIGN_START);
  for (const MarkerMark& mark : marks_) {
    auto* slot = Gtk::make_managed<Gtk::FlowBoxChild>();
    slot->get_style_context()->add_class("quillet-marker-slot");
    slot->set_can_focus(false);
    Gtk::Widget* badge = badgeFor(mark, size, onTap);
    slot->add(*badge);
    // Pushed in the order of marks_, so badge(i) belongs to marks()[i]. The pointers are not owned
    // here; the slots hold the widgets.
    badges_.push_back(badge);
    add(*slot);
  }
  show_all_children();
}

// Raises the natural width to the sum of the children's natural widths plus the gaps: three of 26
// with spacing 2 ask for 26 + 2 + 26 + 2 + 26 = 82. The minimum is left as the flow box computed
// it, so a narrow parent can still force wrapping.
void MarkerRow::get_preferred_width_vfunc(int& minimum, int& natural) const {
  Gtk::FlowBox::get_preferred_width_vfunc(minimum, natural);
  int line = 0;
  for (const Gtk::Widget* child : get_children()) {
    int childMinimum = 0, childNatural = 0;
    child->get_preferred_width(childMinimum, childNatural);
    line += (line > 0 ? get_column_spacing() : 0) + childNatural;
  }
  natural = std::max(natural, line);
}

// ---- MarkerChip

MarkerChip::MarkerChip(ClueMarker marker, bool selected, std::function<void()> onTap)
    : marker_(marker), selected_(selected), onTap_(std::move(onTap)) {
  set_visible_window(false);
  set_above_child(true);  // the glyph has a window of its own: clicks come here
  set_size_request(kChip, kChip);
  set_can_focus(true);
  set_name("marker-" + std::string(clue_marker::name(marker)));
  const std::string label = clue_marker::label(marker, L10n::current());
  set_tooltip_text(label);
  get_accessible()->set_name(label);
  get_accessible()->set_role(Atk::ROLE_PUSH_BUTTON);
  // The ring is only visible on screen; this tells assistive technology the same.
  if (selected) get_accessible()->set_description("selected");
  auto* icon = Gtk::make_managed<MarkerIcon>(marker, 26);
  icon->set_halign(Gtk::ALIGN_CENTER);
  icon->set_valign(Gtk::ALIGN_CENTER);
  // The chip carries the label; the glyph is not read out again.
  icon->get_accessible()->set_role(Atk::ROLE_REDUNDANT_OBJECT);
  add(*icon);
}

bool MarkerChip::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double cx = get_allocated_width() / 2.0;
  const double cy = get_allocated_height() / 2.0;
  const ThemeColors& colors = themeColors();
  if (selected_) {
    cr->arc(cx, cy, 20, 0, 2 * kPi);
    setSource(cr, colors.primaryContainer);
    cr->fill();
    // A 2-pixel line at radius 19 covers 18 to 20, so its outer edge meets the edge of the filled
    // disc.
    cr->arc(cx, cy, 19, 0, 2 * kPi);
    setSource(cr, colors.primary);
    cr->set_line_width(2);
    cr->stroke();
  }
  if (has_visible_focus()) {
    // Reaches 23.75 with its line width, clear of the selection ring and still inside the 48-pixel
    // chip.
    cr->arc(cx, cy, 23, 0, 2 * kPi);
    setSource(cr, colors.outline);
    cr->set_line_width(1.5);
    cr->stroke();
  }
  // The base class draws the child glyph, so it comes last, on top of the circles.
  return Gtk::EventBox::on_draw(cr);
}

bool MarkerChip::on_button_release_event(GdkEventButton* event) {
  if (event->button != GDK_BUTTON_PRIMARY) return false;
  onTap_();
  return true;
}

bool MarkerChip::on_key_press_event(GdkEventKey* event) {
  switch (event->keyval) {
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_space:
      onTap_();
      return true;
    default:
      return Gtk::EventBox::on_key_press_event(event);
  }
}

// ---- MarkerPicker

MarkerPicker::MarkerPicker(Gtk::Window& parent, const MarkerRect& anchor,
                           std::set<ClueMarker> current, Done done)
    : Gtk::Window(Gtk::WINDOW_POPUP), done_(std::move(done)) {
  set_transient_for(parent);
  set_type_hint(Gdk::WINDOW_TYPE_HINT_POPUP_MENU);
  set_app_paintable(true);
  set_name("marker-picker");
  add_events(Gdk::BUTTON_PRESS_MASK | Gdk::KEY_PRESS_MASK);
  get_accessible()->set_name(L10n::current().solverMarkerPickerClose());

  // Size and column count are worked out once from the parent's current allocation; a later resize
  // of the parent does not move or reshape the panel.
  panel_ = markerPanelFor(parent.get_allocated_width(), parent.get_allocated_height(), anchor);
  const int w = static_cast<int>(panel_.rect.width);
  const int h = static_cast<int>(panel_.rect.height);
  set_size_request(w, h);
  set_default_size(w, h);
  set_resizable(false);

  auto* grid = Gtk::make_managed<Gtk::Grid>();
  grid->set_margin_start(8);
  grid->set_margin_end(8);
  grid->set_margin_top(8);
  grid->set_margin_bottom(8);
  grid->set_halign(Gtk::ALIGN_START);
  grid->set_valign(Gtk::ALIGN_START);
  int k = 0;
  for (ClueMarker marker : clue_marker::all()) {
    auto* chip = Gtk::make_managed<MarkerChip>(marker, current.contains(marker),
                                               [this, marker] { finish(marker); });
    // Fills row by row: with 4 columns the sixth chip, k = 5, lands in column 1 of row 1.
    grid->attach(*chip, k % panel_.columns, k / panel_.columns);
    // chip() indexes this vector by the marker's enum value, so clue_marker::all() has to list the
    // markers in enum order.
    chips_.push_back(chip);
    ++k;
  }
  add(*grid);
  show_all_children();

  // Rounded corners without a compositor: the window takes the panel's shape.
  auto mask = Cairo::ImageSurface::create(Cairo::FORMAT_A1, w, h);
  auto cr = Cairo::Context::create(mask);
  cr->set_antialias(Cairo::ANTIALIAS_NONE);
  roundedRectPath(cr->cobj(), 0, 0, w, h, 16);
  cr->fill();
  mask->flush();
  // The region is built from the mask's set pixels. GTK keeps its own copy, so this one is freed
  // here.
  cairo_region_t* region = gdk_cairo_region_create_from_surface(mask->cobj());
  gtk_widget_shape_combine_region(GTK_WIDGET(gobj()), region);
  cairo_region_destroy(region);

  int originX = 0, originY = 0;
  if (auto window = parent.get_window()) window->get_origin(originX, originY);
  // The panel's rectangle is relative to the parent, while a popup is placed in root coordinates,
  // hence the added origin.
  move(originX + static_cast<int>(panel_.rect.left), originY + static_cast<int>(panel_.rect.top));

  // The picker leaves with its window.
  parent.signal_hide().connect(sigc::track_obj([this] { finish(std::nullopt); }, *this));
  if (!chips_.empty()) chips_.front()->grab_focus();
}

MarkerPicker::~MarkerPicker() {
  // The tick callback captures this and must not outlive the object.
  if (tick_) remove_tick_callback(tick_);
  ungrab();
}

void MarkerPicker::finish(std::optional<ClueMarker> result) {
  if (!done_) return;
  // The callback is taken out before it runs, so a nested finish, for instance when it hides the
  // parent, returns at the check above. The explicit null is needed because a moved-from
  // std::function has an unspecified state.
  Done done = std::move(done_);
  done_ = nullptr;
  // Released before the callback, which may open a window that needs the input itself.
  ungrab();
  done(result);
  fade(false);
}

void MarkerPicker::fade(bool in) {
  if (tick_) {
    remove_tick_callback(tick_);
    tick_ = 0;
  }
  auto end = [this, in] {
    if (in) {
      set_opacity(1);
      return;
    }
    hide();
    // Deletion waits for the main loop to be idle because this code can run inside a chip's
    // handler or the tick callback, both still using the object.
    Glib::signal_idle().connect_once([this] { delete this; });
  };
  // Without animations, or without a realized window to supply frames, the end state is applied at
  // once.
  if (!animationsOn() || !get_realized()) {
    end();
    return;
  }
  const gint64 start = g_get_monotonic_time();
  tick_ = add_tick_callback([this, in, start, end](const Glib::RefPtr<Gdk::FrameClock>& clock) {
    // Frame time is in microseconds on the same monotonic clock as start. At 60 ms, t is 60000 /
    // 120000 = 0.5 and eased is 1 − 0.5³ = 0.875, so the opacity is 0.875 going in and 0.125 going
    // out.
    const double t = std::min(1.0, (clock->get_frame_time() - start) / (kFadeMs * 1000.0));
    const double eased = 1 - std::pow(1 - t, 3);
    set_opacity(in ? eased : 1 - eased);
    if (t < 1) return true;
    // Returning false removes the callback, so the id is cleared first to keep the destructor from
    // removing it again.
    tick_ = 0;
    end();
    return false;
  });
}

void MarkerPicker::grab() {
  if (grabbed_) return;
  GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(gobj()));
  if (!window) return;
  GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(window));
  // Owner events are on (TRUE), so chips receive their own clicks, while presses outside the
  // program are reported to this window. The prepare function shows the window because a grab
  // needs it to be viewable.
  const GdkGrabStatus status = gdk_seat_grab(
      seat, window, GDK_SEAT_CAPABILITY_ALL, TRUE, nullptr, nullptr,
      [](GdkSeat*, GdkWindow* w, gpointer) { gdk_window_show(w); }, nullptr);
  grabbed_ = status == GDK_GRAB_SUCCESS;
  // Input for the program's other windows comes here too, as it does for a modal window.
  gtk_grab_add(GTK_WIDGET(gobj()));
}

void MarkerPicker::ungrab() {
  // The GTK grab is checked on its own because grab() adds it even when the seat grab was refused.
  // Repeated calls do nothing.
  if (gtk_widget_has_grab(GTK_WIDGET(gobj()))) gtk_grab_remove(GTK_WIDGET(gobj()));
  if (!grabbed_) return;
  grabbed_ = false;
  if (GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(gobj()))) {
    gdk_seat_ungrab(gdk_display_get_default_seat(gdk_window_get_display(window)));
  }
}

void MarkerPicker::on_map() {
  // The base call comes first, so that the window is mapped before grab() uses it.
  Gtk::Window::on_map();
  if (!done_) return;
  grab();
  set_opacity(animationsOn() ? 0 : 1);
  fade(true);
}

void MarkerPicker::on_unmap() {
  ungrab();
  Gtk::Window::on_unmap();
}

bool MarkerPicker::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const ThemeColors& colors = themeColors();
  const double w = get_allocated_width();
  const double h = get_allocated_height();
  // The half-pixel inset puts the 1-pixel outline on whole pixels: at width 100 the path runs from
  // 0.5 to 99.5 and the line covers 0 to 100.
  roundedRectPath(cr->cobj(), 0.5, 0.5, w - 0.5, h - 0.5, 15.5);
  setSource(cr, colors.card);
  cr->fill_preserve();
  setSource(cr, colors.outlineVariant);
  cr->set_line_width(1);
  cr->stroke();
  return Gtk::Window::on_draw(cr);
}

bool MarkerPicker::on_key_press_event(GdkEventKey* event) {
  // Tested before the base class, which passes keys on to the focused chip.
  if (event->keyval == GDK_KEY_Escape || event->keyval == GDK_KEY_Back) {
    finish(std::nullopt);
    return true;
  }
  return Gtk::Window::on_key_press_event(event);
}

bool MarkerPicker::on_button_press_event(GdkEventButton* event) {
  // Anything outside the panel is the barrier: it closes the picker and goes no further.
  int x = 0, y = 0;
  if (auto window = get_window()) window->get_origin(x, y);
  // Root coordinates are compared because a grabbed event's own x and y may be relative to another
  // window. The far edges are exclusive: a panel at 100 with width 200 takes in 299 but not 300.
  const bool inside = event->x_root >= x && event->x_root < x + get_allocated_width() &&
                      event->y_root >= y && event->y_root < y + get_allocated_height();
  if (inside) return Gtk::Window::on_button_press_event(event);
  finish(std::nullopt);
  return true;
}

MarkerPicker& showMarkerPicker(Gtk::Window& parent, const MarkerRect& anchor,
                               std::set<ClueMarker> current, MarkerPicker::Done done) {
  // No owner is kept: the picker deletes itself after the fade-out that finish starts.
  auto* picker = new MarkerPicker(parent, anchor, std::move(current), std::move(done));
  picker->show();
  return *picker;
}

}  // namespace quillet
