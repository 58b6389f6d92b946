#include "home/list/selection_bar.hpp"

#include "home/list/home_list_style.hpp"
#include "home/page/home_page_actions.hpp"
#include "kit/ui_kit.hpp"
#include "l10n/l10n.hpp"
#include "theme/ui_theme.hpp"

namespace quillet {

SelectionBar::SelectionBar(HomePageActions& actions, bool compact)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8), actions_(actions) {
  home_list::installStyle();
  set_name("selection-bar");
  const AppLocalizations& m = L10n::current();
  close_.set_relief(Gtk::RELIEF_NONE);
  close_.get_style_context()->add_class("home-icon-button");
  close_.set_size_request(40, 40);
  close_.set_valign(Gtk::ALIGN_CENTER);
  close_.set_tooltip_text(m.libraryClearSelectionTooltip());
  close_.add(closeGlyph_);
  close_.set_name("selection-clear");
  close_.signal_clicked().connect([this] { actions_.state().clearSelection(); });
  pack_start(close_, false, false);

  count_.set_xalign(0);
  count_.set_ellipsize(Pango::ELLIPSIZE_END);
  count_.get_style_context()->add_class("home-selection-count");
  pack_start(count_, true, true);

  cancel_.set_label(m.commonCancel());
  cancel_.set_relief(Gtk::RELIEF_NONE);
  cancel_.set_valign(Gtk::ALIGN_CENTER);
  cancel_.set_name("selection-cancel");
  cancel_.signal_clicked().connect([this] { actions_.state().clearSelection(); });
  pack_start(cancel_, false, false);

  auto* inside = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  inside->pack_start(*glyph("delete", 18, themeColors().onErrorContainer), false, false);
  auto* label = Gtk::make_managed<Gtk::Label>(m.commonDelete());
  inside->pack_start(*label, false, false);
  delete_.add(*inside);
  delete_.get_style_context()->add_class("home-delete-button");
  if (!compact) delete_.get_style_context()->add_class("dense");
  delete_.set_valign(Gtk::ALIGN_CENTER);
  delete_.set_name("selection-delete");
  delete_.signal_clicked().connect([this] { actions_.state().deleteSelected().detach(); });
  pack_start(delete_, false, false);
  show_all();
  refresh();
}

void SelectionBar::refresh() {
  const int n = static_cast<int>(actions_.state().selected.size());
  const std::string text = L10n::current().librarySelectedCount(n);
  if (count_.get_text() != text) count_.set_text(text);
  auto pixbuf = glyphPixbuf("close", 22, themeColors().onSurfaceVariant);
  if (pixbuf && closeGlyph_.get_pixbuf() != pixbuf) closeGlyph_.set(pixbuf);
}

}  // namespace quillet
