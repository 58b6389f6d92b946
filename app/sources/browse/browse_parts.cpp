/*
 * Supplies the widgets the browse screens share. The button makers go through one helper and
 * differ only in style class and colour; glyph colours are taken from the theme when a widget is
 * made, while the sheet's rules use named colours. CappedColumn works out its padding and inner
 * width in column(), which both the height measurement and the allocation use, so the two agree.
 * segmentSwitch() reports a choice through afterClick(), which lets the action replace the switch
 * that was clicked.
 */
#include "sources/browse/browse_parts.hpp"

#include <glibmm/main.h>
#include <gtkmm/label.h>
#include <gtkmm/stylecontext.h>

#include "kit/ui_kit.hpp"
#include "l10n/l10n.hpp"
#include "platform/decimal.hpp"
#include "theme/text_scaling.hpp"
#include "theme/theme.hpp"
#include "theme/ui_theme.hpp"

namespace quillet::browse_parts {

namespace {

// Only the font sizes follow the scale factor; paddings, borders and the legend's 14px squares
// keep their size.
std::string sheet(double factor) {
  auto size = [factor](double s) { return decimal::fixed(TextScaling::app(factor, s), 2) + "px"; };
  std::string css;
  css += ".quillet-browse-end { font-size: " + size(14) + "; color: @m3_on_surface_variant; }\n";
  css +=
      ".quillet-browse-summary { font-size: " + size(13) + "; color: @m3_on_surface_variant; }\n";
  css +=
      ".quillet-calendar-intro { font-size: " + size(14) + "; color: @m3_on_surface_variant; }\n";
  css += ".quillet-calendar-month { font-size: " + size(18) +
         "; font-weight: 800; color: @quillet_ink; }\n";
  css +=
      ".quillet-calendar-count { font-size: " + size(12.5) + "; color: @m3_on_surface_variant; }\n";
  css += ".quillet-calendar-weekday { font-size: " + size(12) +
         "; font-weight: 700; color: @m3_on_surface_variant; }\n";
  css += ".quillet-calendar-legend { font-size: " + size(12.5) +
         "; color: @m3_on_surface_variant; }\n";
  // Strips the button's usual frame, padding and minimum size, so that a day asks for no more room
  // than its content.
  css +=
      "button.quillet-calendar-day { background: none; border: none; box-shadow: none; "
      "padding: 0; min-width: 0; min-height: 0; }\n";
  css +=
      ".quillet-calendar-key { min-width: 14px; min-height: 14px; border-radius: 4px; "
      "border: 1px solid @m3_outline_variant; background-color: @m3_surface; }\n";
  css += "entry.quillet-browse-search { border-radius: 999px; padding: 4px 12px; }\n";
  return css;
}

Gtk::Box* glyphLabel(std::string_view icon, const std::string& label, const Gdk::RGBA& color) {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  // With an empty icon nothing is packed before the text, so no gap is left where the glyph would
  // stand.
  if (!icon.empty()) box->pack_start(*glyph(icon, 18, color), false, false);
  auto* text = Gtk::make_managed<Gtk::Label>(label);
  box->pack_start(*text, false, false);
  box->set_halign(Gtk::ALIGN_CENTER);
  return box;
}

Gtk::Button* button(std::string_view icon, const std::string& label, const char* style,
                    const Gdk::RGBA& color) {
  auto* b = Gtk::make_managed<Gtk::Button>();
  b->get_style_context()->add_class(style);
  b->add(*glyphLabel(icon, label, color));
  b->set_valign(Gtk::ALIGN_CENTER);
  b->show_all();
  return b;
}

}  // namespace

void installBrowseStyle() {
  installScaledSheet(sheet);
}

Gtk::Widget* busyEnd() {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  // Asks for a width of at least 48, which leaves 12 on each side of the 24 wide spinner.
  box->set_size_request(48, -1);
  auto* spinner = Gtk::make_managed<Spinner>(24);
  spinner->set_halign(Gtk::ALIGN_CENTER);
  spinner->set_valign(Gtk::ALIGN_CENTER);
  box->pack_start(*spinner, true, false);
  box->show_all();
  return box;
}

Gtk::Label* endNote(const std::string& text) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->get_style_context()->add_class("quillet-browse-end");
  return label;
}

Gtk::Widget* inLibraryEnd() {
  const ThemeColors& theme = themeColors();
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  box->pack_start(*glyph("check_circle-fill", 20,
                         rgba(theme.dark ? Palette::dark().success : Palette::light().success)),
                  false, false);
  box->pack_start(*endNote(L10n::current().feedsInLibrary()), false, false);
  box->show_all();
  return box;
}

Gtk::Button* tonalButton(std::string_view icon, const std::string& label) {
  const ThemeColors& theme = themeColors();
  return button(icon, label, "quillet-tonal-button", theme.onSecondaryContainer);
}

Gtk::Button* outlinedButton(std::string_view icon, const std::string& label) {
  return button(icon, label, "quillet-outlined-button", themeColors().primary);
}

Gtk::Button* textButton(std::string_view icon, const std::string& label) {
  return button(icon, label, "quillet-text-button", themeColors().primary);
}

// `padding` gives the space kept on each side at a given width. It must hold a function, since
// measuring and allocating both call it.
CappedColumn::CappedColumn(int maxWidth, std::function<int(int)> padding)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), maxWidth_(maxWidth), padding_(std::move(padding)) {}

// Returns the left offset and the inner width. With a cap of 720 and a padding of 16, a width of
// 1000 leaves 968, of which 720 is used, and the offset is 16 + 248 / 2 = 140. A width of 400
// gives offset 16 and inner width 368. When the padding takes everything, the inner width is 0,
// not negative.
std::pair<int, int> CappedColumn::column(int width) const {
  const int pad = padding_(width);
  const int available = std::max(0, width - 2 * pad);
  const int inner = std::min(available, maxWidth_);
  return {pad + (available - inner) / 2, inner};
}

void CappedColumn::get_preferred_width_vfunc(int& minimum, int& natural) const {
  Gtk::Box::get_preferred_width_vfunc(minimum, natural);
  // The padding the column keeps at the width it asks for.
  minimum += 2 * padding_(minimum);
  // The cap applies to the content, with the padding added on top: a content width of 900 under a
  // cap of 720 with a padding of 16 asks for 752. The outer max keeps natural from falling below
  // minimum, which GTK requires.
  natural = std::max(minimum, std::min(natural, maxWidth_) + 2 * padding_(natural));
}

// Measures the children at the inner width they will be given, because wrapped text needs more
// height there than at the full width. The lower bound of 1 covers a width that is all padding.
void CappedColumn::get_preferred_height_for_width_vfunc(int width, int& minimum,
                                                        int& natural) const {
  Gtk::Box::get_preferred_height_for_width_vfunc(std::max(1, column(width).second), minimum,
                                                 natural);
}

// With no width given, answers for the minimum width, where wrapping text stands tallest.
void CappedColumn::get_preferred_height_vfunc(int& minimum, int& natural) const {
  int width = 0, unused = 0;
  get_preferred_width_vfunc(width, unused);
  get_preferred_height_for_width_vfunc(width, minimum, natural);
}

void CappedColumn::on_size_allocate(Gtk::Allocation& allocation) {
  // Keeps the full width, since the base class is handed only the narrowed rectangle below.
  width_ = allocation.get_width();
  const auto [side, inner] = column(width_);
  Gtk::Allocation narrowed(allocation.get_x() + side, allocation.get_y(), std::max(1, inner),
                           allocation.get_height());
  Gtk::Box::on_size_allocate(narrowed);
}

// Runs the action from the main loop once the current handler has returned. The slot is tied to
// `owner`: if the owner is destroyed first, the action is dropped.
void afterClick(Gtk::Widget& owner, std::function<void()> action) {
  // Above the redraw's priority: an animation whose frames take longer than a frame to
  // paint would otherwise keep a default idle from ever running.
  Glib::signal_idle().connect_once(sigc::track_obj(
                                       [action = std::move(action)] {
                                         // The rebuild it may start takes this slot with it:
                                         // run a copy.
                                         const std::function<void()> run = action;
                                         run();
                                       },
                                       owner),
                                   Glib::PRIORITY_HIGH_IDLE);
}

// The selection is fixed when the switch is built. A tap on another segment only reports its
// index, and the caller is expected to build a new switch with that segment selected. A `selected`
// outside the range leaves every segment off.
Gtk::Box* segmentSwitch(const std::string& name, const std::vector<Segment>& segments, int selected,
                        std::function<void(int)> chosen) {
  auto* bar = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  bar->set_name(name);
  bar->get_style_context()->add_class("linked");
  bar->get_style_context()->add_class("quillet-segments");
  bar->set_homogeneous(true);
  const ThemeColors& theme = themeColors();
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const int index = static_cast<int>(i);
    auto* toggle = Gtk::make_managed<Gtk::ToggleButton>();
    toggle->set_name(segments[i].name);
    const bool on = index == selected;
    toggle->add(*glyphLabel(segments[i].icon, segments[i].label,
                            on ? theme.onSecondaryContainer : theme.ink));
    toggle->set_active(on);
    toggle->signal_toggled().connect([toggle, on, index, chosen] {
      // Turning the segment on again emits the signal a second time; by then it is active, so the
      // nested call changes nothing and the recursion ends.
      if (on) {
        // The chosen segment stays chosen.
        if (!toggle->get_active()) toggle->set_active(true);
        return;
      }
      // `chosen` may destroy this toggle, which must not happen while its own signal is still
      // being emitted.
      afterClick(*toggle, [chosen, index] { chosen(index); });
    });
    bar->pack_start(*toggle, true, true);
  }
  bar->show_all();
  return bar;
}

}  // namespace quillet::browse_parts
