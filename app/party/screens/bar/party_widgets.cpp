#include "party/screens/bar/party_widgets.hpp"

#include <cmath>
#include <utility>

#include "kit/ui_kit.hpp"
#include "theme/ui_theme.hpp"

namespace quillet {

Gtk::Separator* partyDivider() {
  auto* line = Gtk::make_managed<Gtk::Separator>(Gtk::ORIENTATION_HORIZONTAL);
  line->get_style_context()->add_class("quillet-divider");
  return line;
}

Gtk::Widget* partySwitchRow(const std::string& title, const std::string& line, bool on,
                            const char* name, std::function<void(bool)> changed,
                            Gtk::Switch** out) {
  auto* toggle = Gtk::make_managed<Gtk::Switch>();
  toggle->set_name(name);
  toggle->set_active(on);
  toggle->set_valign(Gtk::ALIGN_CENTER);
  toggle->property_active().signal_changed().connect(
      [toggle, changed = std::move(changed)] { changed(toggle->get_active()); });
  if (out) *out = toggle;
  ListRow::Options o;
  o.title = title;
  o.subtitle = line;
  o.trailing = toggle;
  o.onTap = [toggle] { toggle->set_active(!toggle->get_active()); };
  return Gtk::make_managed<ListRow>(o);
}

void drawLetterCircle(Gtk::Widget& widget, const Cairo::RefPtr<Cairo::Context>& cr, double cx,
                      double cy, double radius, Argb color, const std::string& letter) {
  const Gdk::RGBA fill = rgba(color);
  cr->arc(cx, cy, radius, 0, 2 * M_PI);
  cr->set_source_rgba(fill.get_red(), fill.get_green(), fill.get_blue(), 1);
  cr->fill();
  auto layout = widget.create_pango_layout(letter);
  Pango::FontDescription font = layout->get_context()->get_font_description();
  font.set_weight(Pango::WEIGHT_BOLD);
  font.set_absolute_size(radius * 0.9 * PANGO_SCALE);
  layout->set_font_description(font);
  int w = 0, h = 0;
  layout->get_pixel_size(w, h);
  cr->set_source_rgb(1, 1, 1);
  cr->move_to(cx - w / 2.0, cy - h / 2.0);
  layout->show_in_cairo_context(cr);
}

}  // namespace quillet
