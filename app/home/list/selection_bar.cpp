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
  // The whole count always shows: on two lines where one is too narrow.
  count_.set_line_wrap(true);
  count_.set_line_wrap_mode(Pango::WRAP_WORD);
  count_.get_style_context()->add_class("home-selection-count");
  pack_start(count_, true, true);

  cancel_.set_label(m.commonCancel());
  cancel_.set_relief(Gtk::RELIEF_NONE);
  cancel_.set_valign(Gtk::ALIGN_CENTER);
  cancel_.set_name("selection-cancel");
  cancel_.signal_clicked().connect([this] { actions_.state().clearSelection(); });
  // The labelled parts sit in slots of their own, which hide them while they stay
  // measurable.
  cancelSlot_.pack_start(cancel_, false, false);
  pack_start(cancelSlot_, false, false);

  auto* inside = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  inside->pack_start(*glyph("delete", 18, themeColors().onErrorContainer), false, false);
  deleteLabel_ = Gtk::make_managed<Gtk::Label>(m.commonDelete());
  deleteLabel_->set_margin_start(6);
  labelSlot_.pack_start(*deleteLabel_, false, false);
  inside->pack_start(labelSlot_, false, false);
  delete_.add(*inside);
  delete_.get_style_context()->add_class("home-delete-button");
  if (!compact) delete_.get_style_context()->add_class("dense");
  delete_.set_valign(Gtk::ALIGN_CENTER);
  delete_.set_name("selection-delete");
  delete_.signal_clicked().connect([this] { actions_.state().deleteSelected().detach(); });
  pack_start(delete_, false, false);
  show_all();
  // The bar starts with icons, its narrowest form, and takes its labels once its width is
  // known to hold them: never asking more than the window has.
  cancelSlot_.set_no_show_all(true);
  labelSlot_.set_no_show_all(true);
  iconOnly_ = false;
  setIconOnly(true);
  refresh();
}

SelectionBar::~SelectionBar() {
  relayout_.disconnect();
}

int SelectionBar::labelledWidth() {
  int minimum = 0, natural = 0;
  int width = 0;
  close_.get_preferred_width(minimum, natural);
  width += natural;
  // A wrapping label's minimum is its longest word.
  count_.get_preferred_width(minimum, natural);
  width += minimum;
  cancel_.get_preferred_width(minimum, natural);
  width += natural;
  delete_.get_preferred_width(minimum, natural);
  width += natural;
  if (iconOnly_) {
    // The label and the space before it that the icon-only button leaves out.
    deleteLabel_->get_preferred_width(minimum, natural);
    width += natural;
  }
  return width + 3 * get_spacing();
}

void SelectionBar::on_size_allocate(Gtk::Allocation& allocation) {
  Gtk::Box::on_size_allocate(allocation);
  const bool icons = allocation.get_width() < labelledWidth();
  if (icons == iconOnly_) {
    relayout_.disconnect();
    return;
  }
  // Widgets change after this allocation has ended, never inside it.
  if (relayout_.connected()) return;
  relayout_ = Glib::signal_idle().connect(
      [this, icons] {
        setIconOnly(icons);
        return false;
      },
      Glib::PRIORITY_HIGH_IDLE);
}

void SelectionBar::setIconOnly(bool iconOnly) {
  if (iconOnly == iconOnly_) return;
  iconOnly_ = iconOnly;
  cancelSlot_.set_visible(!iconOnly);
  labelSlot_.set_visible(!iconOnly);
  if (iconOnly) {
    delete_.set_tooltip_text(deleteLabel_->get_text());
  } else {
    delete_.set_has_tooltip(false);
  }
}

void SelectionBar::refresh() {
  const int n = static_cast<int>(actions_.state().selected.size());
  const std::string text = L10n::current().librarySelectedCount(n);
  if (count_.get_text() != text) count_.set_text(text);
  auto pixbuf = glyphPixbuf("close", 22, themeColors().onSurfaceVariant);
  if (pixbuf && closeGlyph_.get_pixbuf() != pixbuf) closeGlyph_.set(pixbuf);
}

}  // namespace quillet
