/*
 * Builds two managed GTK pieces for the rows of a card: a styled separator, and a list row in
 * which a tap and the switch itself report through the same signal.
 */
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
  // Connected after the starting value is set, so `changed` does not hear that first set_active.
  toggle->property_active().signal_changed().connect(
      [toggle, changed = std::move(changed)] { changed(toggle->get_active()); });
  if (out) *out = toggle;
  ListRow::Options o;
  o.title = title;
  o.subtitle = line;
  o.trailing = toggle;
  // The tap only flips the switch; `changed` then runs through the signal above.
  o.onTap = [toggle] { toggle->set_active(!toggle->get_active()); };
  return Gtk::make_managed<ListRow>(o);
}

}  // namespace quillet
