/*
 * Builds a fresh GTK menu for one library row, pops it up at the pointer and turns the chosen item
 * into a call on the page's actions or state. `open` takes its items from `rowMenuItems` and
 * records their actions beside them; each item's handler goes through `run`, so a direct call to
 * `run` has the same effect as a click. The last menu stays in `menu_` after it closes, until the
 * next `open` or the destructor replaces or frees it.
 */
#include "home/list/row_menu.hpp"

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/menuitem.h>

#include "home/page/home_page_actions.hpp"
#include "import/save_bytes_io.hpp"
#include "kit/ui_kit.hpp"
#include "settings/settings.hpp"
#include "theme/ui_theme.hpp"

namespace quillet::home_list {

RowMenu::~RowMenu() {
  if (menu_) menu_->popdown();
}

// A dismissed menu is still held, so the pointer alone does not tell whether one is on screen.
Gtk::Menu* RowMenu::shown() const {
  return menu_ && menu_->get_visible() ? menu_.get() : nullptr;
}

void RowMenu::run(RowAction action, const Entry& entry, Gtk::Widget& from) {
  HomePageActions& actions = context_.actions;
  HomePageState& state = actions.state();
  switch (action) {
    case RowAction::done:
      if (state.isDone(entry)) {
        state.markNotDone(entry);
      } else {
        state.setDone(entry, true);
      }
      break;
    case RowAction::favorite:
      actions.toggleFavorite(entry);
      break;
    case RowAction::restart:
      state.restart(entry).detach();
      break;
    case RowAction::solution:
      state.importSolution(entry).detach();
      break;
    case RowAction::save: {
      // Stays empty when the entry has no key or no language is stored under that key.
      std::optional<std::string> language;
      if (entry.key) {
        const auto& languages = state.settings().puzzleLanguages;
        if (auto it = languages.find(*entry.key); it != languages.end()) language = it->second;
      }
      saveCopy(Watched<Gtk::Widget>(from), entry, language).detach();
      break;
    }
    case RowAction::remove:
      state.remove(entry).detach();
      break;
  }
}

void RowMenu::open(Gtk::Widget& row, const Entry& entry, double x, double y,
                   const GdkEvent* trigger) {
  // Without a model there is nothing to build from, and the previous menu and its actions stay as
  // they were.
  if (!context_.model) return;
  if (menu_) menu_->popdown();
  menu_ = std::make_unique<Gtk::Menu>();
  menu_->get_style_context()->add_class("home-row-menu");
  menu_->set_name("row-menu");
  actions_.clear();
  const Gdk::RGBA color = themeColors().onSurfaceVariant;
  for (const RowMenuItem& item : rowMenuItems(*context_.model, entry, context_.guest)) {
    auto* menuItem = Gtk::make_managed<Gtk::MenuItem>();
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
    line->pack_start(*glyph(item.icon, 20, color), false, false);
    auto* label = Gtk::make_managed<Gtk::Label>(item.label);
    label->set_xalign(0);
    line->pack_start(*label, true, true);
    menuItem->add(*line);
    // The name carries the enum's number, so `remove` gives "row-menu-5"; reordering `RowAction`
    // renames the items.
    menuItem->set_name(std::string("row-menu-") + std::to_string(static_cast<int>(item.action)));
    // The entry is copied: the item may run after a rescan replaced the list's entries.
    menuItem->signal_activate().connect(
        [this, action = item.action, entry, watched = Watched<Gtk::Widget>(row)] {
          if (Gtk::Widget* from = watched.get()) run(action, entry, *from);
        });
    menu_->append(*menuItem);
    actions_.push_back(item.action);
  }
  menu_->show_all();
  menu_->attach_to_widget(row);
  // A row without a window gives no place to pop up: the menu and `actions_` are filled, but
  // nothing is shown.
  if (!row.get_window()) return;
  Gdk::Rectangle at(static_cast<int>(x), static_cast<int>(y), 1, 1);
  int rx = 0, ry = 0;
  // The rectangle is in the coordinates of the row's window.
  row.translate_coordinates(*row.get_toplevel(), 0, 0, rx, ry);
  auto window = row.get_toplevel()->get_window();
  if (!window) return;
  // The row's offset in its toplevel is added: a press at (30, 10) in a row at (0, 120) lands at
  // (30, 130).
  at.set_x(rx + at.get_x());
  at.set_y(ry + at.get_y());
  menu_->popup_at_rect(window, at, Gdk::GRAVITY_NORTH_WEST, Gdk::GRAVITY_NORTH_WEST, trigger);
}

}  // namespace quillet::home_list
