/*
 * Builds a dialog that lists feeds in bold above one explanatory text, and runs it as a coroutine.
 * showNotice first makes sure that there is a feed to name and a window to sit on, then waits for
 * the dialog and drops its result, since each way of closing means the same here.
 */
#include "sources/views/withdrawn_notice.hpp"

#include <gtkmm/label.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/window.h>
#include <pangomm/attrlist.h>

#include "kit/run_dialog.hpp"
#include "l10n/l10n.hpp"

namespace quillet {

namespace {

Gtk::Label& paragraph(const std::string& text, int width) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_xalign(0);
  label->set_line_wrap(true);
  // A tiny natural width keeps long text from widening the dialog; the size request below then
  // sets the width at which the text wraps.
  label->set_max_width_chars(1);
  label->set_size_request(width, -1);
  label->get_style_context()->add_class("quillet-dialog-body");
  return *label;
}

}  // namespace

WithdrawnNoticeDialog::WithdrawnNoticeDialog(Gtk::Window& parent,
                                             const std::vector<PuzzleSource>& feeds)
    : KitDialog(parent, {"info", "", 480}) {
  set_name("withdrawn-notice");
  Pango::AttrList bold;
  auto weight = Pango::Attribute::create_attr_weight(Pango::WEIGHT_BOLD);
  bold.insert(weight);
  bool first = true;
  for (const PuzzleSource& feed : feeds) {
    Gtk::Label& name = paragraph(feed.name, contentWidth());
    name.set_name("withdrawn-feed");
    name.set_attributes(bold);
    if (!first) name.set_margin_top(4);
    first = false;
    content().pack_start(name, false, false);
  }
  Gtk::Label& notice = paragraph(
      L10n::current().feedsWithdrawnNotice(static_cast<int>(feeds.size())), contentWidth());
  notice.set_name("withdrawn-text");
  notice.set_margin_top(8);
  content().pack_start(notice, false, false);
  content().show_all();
  addAction(L10n::current().commonOk(), Gtk::RESPONSE_OK, true);
}

namespace withdrawn_notice {

Task<void> showNotice(Watched<Gtk::Widget> context, std::vector<PuzzleSource> feeds) {
  if (feeds.empty()) co_return;
  // The watched widget can be gone by now, so null is checked before its window is looked up.
  Gtk::Widget* widget = context.get();
  auto* window = widget ? dynamic_cast<Gtk::Window*>(widget->get_toplevel()) : nullptr;
  if (!window) co_return;
  Task<int> shown = runDialog(std::make_unique<WithdrawnNoticeDialog>(*window, feeds));
  // The feeds came by value, so the list stays in the coroutine's frame during this wait.
  co_await shown;
}

}  // namespace withdrawn_notice
}  // namespace quillet
