/*
 * Builds the release notes dialog and opens it in two ways. showLatestWhatsNew opens the latest
 * notes on request and leaves the record of seen releases alone; maybeShowWhatsNew opens only due
 * notes and records them first. Both go through showWhatsNew, which needs a real top-level window
 * as parent. The dialog takes its size limits from that parent's allocation at construction, so
 * the parent should already be laid out.
 */
#include "about/whats_new_dialog.hpp"

#include <gtkmm/scrolledwindow.h>
#include <gtkmm/stylecontext.h>

#include "about/shell_pages.hpp"
#include "kit/dialog_fit.hpp"
#include "kit/run_dialog.hpp"
#include "kit/ui_kit.hpp"
#include "kit/wrapped_label.hpp"
#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"
#include "shell/back_nav.hpp"
#include "theme/ui_theme.hpp"

namespace quillet {

WhatsNewDialog::WhatsNewDialog(Gtk::Window& parent, const WhatsNew& entry) {
  useShellPagesStyle();
  set_transient_for(parent);
  set_modal(true);
  set_decorated(false);
  get_style_context()->add_class("quillet-dialog");
  auto inset = Widths::dialogInset(parent.get_allocated_width());

  auto* body = get_content_area();
  body->set_spacing(0);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  column->set_margin_start(24);
  column->set_margin_end(24);
  column->set_margin_top(24);
  column->set_margin_bottom(8);
  // The empty name is in no table row, so this is the fallback icon.
  auto* sparkle = themedIcon(whatsNewIcon(""), 34, [](const ThemeColors& c) { return c.primary; });
  column->pack_start(*sparkle, false, false);
  auto* title = textLabel(entry.title, "quillet-whats-new-title");
  title->set_xalign(0.5);
  title->set_justify(Gtk::JUSTIFY_CENTER);
  title->set_margin_top(12);
  title->set_margin_bottom(8);
  // Wrapped texts ask for no width of their own: the list's width below sets the dialog's.
  title->set_max_width_chars(1);
  column->pack_start(*title, false, false);

  // The 48 is the column's two side margins of 24. A parent 500 wide with insets of 40 on each
  // side leaves 500 - 80 - 48 = 372.
  const int room = parent.get_allocated_width() - inset.left - inset.right - 48;
  // The minimum is applied last, so a very narrow parent still gets 200, even if that is more than
  // the room.
  const int width = std::max(200, std::min(480, room));
  // As high as the notes are at the list's width: no empty band under them.
  auto* list = Gtk::make_managed<WidthColumn>(width);
  for (const auto& item : entry.items) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 14);
    row->set_margin_top(8);
    row->set_margin_bottom(8);
    auto* tile = Gtk::make_managed<IconTile>(whatsNewIcon(item.icon), TileTone::normal);
    tile->set_valign(Gtk::ALIGN_START);
    row->pack_start(*tile, false, false);
    auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
    for (auto* text :
         {textLabel(item.title, "quillet-item-title"), textLabel(item.line, "quillet-item-line")}) {
      text->set_max_width_chars(1);
      texts->pack_start(*text, false, false);
    }
    row->pack_start(*texts, true, true);
    list->pack_start(*row, false, false);
  }
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  // No horizontal scrolling: the texts have to wrap within the width, and only the height can
  // overflow.
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller->set_propagate_natural_height(true);
  scroller->set_size_request(width, -1);
  // The notes may grow to the parent's height less the insets and 200, but the cap never falls
  // below 160: a parent 700 high with insets of 24 gives 452, one 300 high gives 160.
  scroller->set_max_content_height(
      std::max(160, parent.get_allocated_height() - inset.top - inset.bottom - 200));
  scroller->add(*list);
  // The notes scroll in the room the title and the button leave in the window.
  signal_show().connect(
      [this, scroller] {
        fitDialogHeight(*this, *scroller, 160, std::max(160, scroller->get_max_content_height()));
      },
      false);
  column->pack_start(*scroller, true, true);
  body->pack_start(*column, true, true);

  play_ = Gtk::make_managed<Gtk::Button>();
  play_->add(*Gtk::make_managed<ButtonLabel>(L10n::current().whatsNewLetsPlay()));
  play_->get_style_context()->add_class("quillet-filled-button");
  play_->signal_clicked().connect([this] { response(Gtk::RESPONSE_OK); });
  auto* actions = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  actions->set_margin_start(24);
  actions->set_margin_end(24);
  actions->set_margin_bottom(20);
  actions->set_margin_top(8);
  actions->pack_end(*play_, false, false);
  body->pack_start(*actions, false, false);
  body->show_all();
}

void showWhatsNew(Gtk::Widget& from, const WhatsNew& entry, std::function<void()> closed) {
  auto* window = dynamic_cast<Gtk::Window*>(from.get_toplevel());
  // get_toplevel returns the topmost ancestor even when that is no window, as for a widget already
  // taken out of its page. closed still runs, so a caller waiting for it is not left hanging.
  if (!window || !window->get_is_toplevel()) {
    if (closed) closed();
    return;
  }
  // The dialog is built before this call returns and has no member for the entry, so the caller's
  // entry may be a local. The response code is ignored: every way of closing runs closed.
  detach(runDialog(std::make_unique<WhatsNewDialog>(*window, entry)), [closed](int) {
    if (closed) closed();
  });
}

bool showLatestWhatsNew(Gtk::Widget& from, std::function<void()> closed) {
  auto entry = WhatsNew::latest(WhatsNew::load());
  // On false, closed is not run; the caller has to carry on by itself.
  if (!entry || !from.get_mapped()) return false;
  showWhatsNew(from, *entry, std::move(closed));
  return true;
}

void maybeShowWhatsNew(Gtk::Widget& page, Settings& settings) {
  auto entry = WhatsNew::due(settings, WhatsNew::load());
  if (!entry || !page.get_mapped()) return;
  Navigator* navigator = Navigator::of(page);
  auto route = navigator ? navigator->routeOf(page) : nullptr;
  // A page covered by another route shows nothing. Returning before seen keeps the entry due for a
  // later call.
  if (!route || !route->isCurrent()) return;
  // Saved before the dialog opens, so a second call while it is up, or a program that ends
  // meanwhile, does not bring the notes back.
  WhatsNew::seen(settings, *entry);
  showWhatsNew(page, *entry);
}

}  // namespace quillet
