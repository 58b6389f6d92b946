// The kit's page layouts and the app bar.
#include <glibmm/main.h>
#include <gtkmm/button.h>
#include <gtkmm/combobox.h>
#include <gtkmm/scale.h>
#include <gtkmm/spinbutton.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/viewport.h>

#include "kit/ui_kit.hpp"
#include "l10n/l10n.hpp"
#include "party/screens/button/party_button.hpp"
#include "shell/back_nav.hpp"
#include "theme/ui_theme.hpp"

namespace quillet {

namespace {

// Lays out scrolling pages that adapt to their width, and the bar with the back button. Size
// changes are not acted on during allocation: each replaces a pending idle callback, which then
// adjusts margins or heights and, when a page crosses its wide threshold, has its content built
// again. A rebuild removes the old widgets, leaves their deletion to a later idle handler, and
// prepares the new ones for wheel scrolling. The bar refreshes its back button when its widget
// hierarchy or the navigator's routes change.
bool insideScroller(const Gtk::Widget& widget) {
  for (const Gtk::Widget* up = widget.get_parent(); up; up = up->get_parent()) {
    if (dynamic_cast<const Gtk::ScrolledWindow*>(up)) return true;
  }
  return false;
}

// The control's own wheel handling is skipped and the event goes on to its parents, up to
// the scrolled window, which scrolls as it does anywhere else on the page.
void passWheel(Gtk::Widget& control) {
  static const GQuark hooked = g_quark_from_static_string("quillet-wheel-passes");
  // The mark on the GObject keeps repeated walks over the same widget from connecting a second
  // handler.
  if (g_object_get_qdata(G_OBJECT(control.gobj()), hooked)) return;
  g_object_set_qdata(G_OBJECT(control.gobj()), hooked, GINT_TO_POINTER(1));
  // The final false connects this ahead of the default handler, so stopping the emission leaves
  // the control's value alone. The scroller is looked up per event: a control outside one keeps
  // its own wheel behaviour.
  control.signal_scroll_event().connect(
      [&control](GdkEventScroll*) {
        if (!insideScroller(control)) return false;
        g_signal_stop_emission_by_name(control.gobj(), "scroll-event");
        return false;
      },
      false);
}

}  // namespace

void dropChild(Gtk::Container& parent, Gtk::Widget& child) {
  // gtkmm keeps a managed widget alive through remove() so that it can be reparented, which leaves
  // its deletion to this function. Unmanaged children stay with their owner.
  const bool managed = child.is_managed_();
  parent.remove(child);
  if (!managed) return;
  // The slot goes with the widget should anything else destroy it first.
  Glib::signal_idle().connect_once(sigc::track_obj(
      [&child] {
        // A child packed elsewhere in the meantime is kept. Waiting also lets a signal handler of
        // the child that led here return first.
        if (!child.get_parent()) delete &child;
      },
      child));
}

void dropChildren(Gtk::Container& parent) {
  for (Gtk::Widget* child : parent.get_children()) dropChild(parent, *child);
}

void wheelScrollsPage(Gtk::Widget& root) {
  if (dynamic_cast<Gtk::ComboBox*>(&root) || dynamic_cast<Gtk::Scale*>(&root) ||
      dynamic_cast<Gtk::SpinButton*>(&root)) {
    passWheel(root);
    return;
  }
  if (auto* container = dynamic_cast<Gtk::Container*>(&root)) {
    for (auto* child : container->get_children()) wheelScrollsPage(*child);
  }
}

PageBody::PageBody(Builder builder, int maxWidth)
    : builder_(std::move(builder)), maxWidth_(maxWidth) {
  set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  get_style_context()->add_class("quillet-page-body");
  column_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  column_->set_margin_top(24);
  column_->set_margin_bottom(24);
  column_->set_valign(Gtk::ALIGN_START);
  add(*column_);
  signal_size_allocate().connect([this](Gtk::Allocation& allocation) {
    int width = allocation.get_width();
    pending_.disconnect();
    // This priority falls between GTK's resize (+10) and redraw (+20), so new margins and content
    // are in place before painting. Disconnecting the pending callback first means only the latest
    // width is used.
    pending_ = Glib::signal_idle().connect(sigc::track_obj(
                                               [this, width] {
                                                 layoutFor(width);
                                                 return false;
                                               },
                                               *this),
                                           Glib::PRIORITY_HIGH_IDLE + 15);
  });
  layoutFor(0);
}

void PageBody::layoutFor(int width) {
  int gutter = Widths::gutter(width);
  bool wide = width - 2 * gutter >= 480;
  int available = std::max(0, width - 2 * gutter);
  int column = std::min(available, maxWidth_);
  // Centres the column: with width 1000, a gutter of 16 and maxWidth_ 600, available is 968 and
  // each side gets 16 + 184 = 200.
  int side = gutter + (available - column) / 2;
  if (column_->get_margin_start() != side) {
    column_->set_margin_start(side);
    column_->set_margin_end(side);
  }
  gutter_ = gutter;
  // While the form stays the same only the margins move; the built widgets, and any state in them,
  // survive until the width less both gutters crosses 480.
  if (built_ && wide == wide_) return;
  wide_ = wide;
  built_ = true;
  rebuild();
}

void PageBody::rebuild() {
  dropChildren(*column_);
  // The builder may return a widget dropped just above: once packed again it has a parent and
  // escapes the delayed deletion.
  for (auto* child : builder_(wide_)) {
    child->set_hexpand(true);
    column_->pack_start(*child, false, false);
    child->show();
  }
  wheelScrollsPage(*column_);
}

FillOrScroll::FillOrScroll(Gtk::Widget& top, Gtk::Widget& fill) : top_(top), fill_(fill) {
  set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  box->pack_start(top, false, false);
  box->pack_start(fill, false, false);
  add(*box);
  box->show_all();
  fill.set_size_request(-1, 320);
  signal_size_allocate().connect([this](Gtk::Allocation&) {
    pending_.disconnect();
    pending_ = Glib::signal_idle().connect(sigc::track_obj(
        [this] {
          update();
          return false;
        },
        *this));
  });
}

void FillOrScroll::update() {
  int height = fillHeight(get_allocated_height(), top_.get_allocated_height());
  int w = 0, h = 0;
  fill_.get_size_request(w, h);
  // Requested only on a change, because a new request leads to another allocation and so to
  // another update().
  if (h != height) fill_.set_size_request(w, height);
}

namespace {

// The party button at the end of an app bar's actions, before its closing gap.
void addPartyAction(Gtk::Box& bar) {
  auto* party = Gtk::make_managed<PartyAction>();
  party->set_valign(Gtk::ALIGN_CENTER);
  bar.pack_start(*party, false, false);
  // The button was packed last, so size - 2 is the gap's index. With no actions the children are
  // back, title, gap, party: 4 - 2 = 2 puts the button there and moves the gap to 3.
  bar.reorder_child(*party, static_cast<int>(bar.get_children().size()) - 2);
}

}  // namespace

QuilletAppBar::QuilletAppBar(Gtk::Widget& title, const std::vector<Gtk::Widget*>& actions,
                             bool partyAction)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0) {
  build(title, actions);
  if (partyAction) addPartyAction(*this);
}

QuilletAppBar::QuilletAppBar(const std::string& title, const std::vector<Gtk::Widget*>& actions,
                             bool partyAction)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0) {
  auto* label = Gtk::make_managed<Gtk::Label>(title);
  label->set_xalign(0);
  label->set_ellipsize(Pango::ELLIPSIZE_END);
  label->get_style_context()->add_class("quillet-app-bar-title");
  build(*label, actions);
  if (partyAction) addPartyAction(*this);
}

void QuilletAppBar::build(Gtk::Widget& title, const std::vector<Gtk::Widget*>& actions) {
  get_style_context()->add_class("quillet-app-bar");
  set_size_request(-1, 56);
  back_ = Gtk::make_managed<Gtk::Button>();
  back_->set_relief(Gtk::RELIEF_NONE);
  back_->get_style_context()->add_class("quillet-app-bar-button");
  back_->set_valign(Gtk::ALIGN_CENTER);
  back_->set_margin_start(4);
  // The generic "Back" of the current language.
  back_->set_tooltip_text(L10n::current().recoveryKeyBack());
  back_->get_accessible()->set_name(L10n::current().recoveryKeyBack());
  back_->set_image(*glyph(icons::arrowBack, 24, Gdk::RGBA("#FFFFFF")));
  back_->signal_clicked().connect([this] {
    if (auto* navigator = Navigator::of(*this)) navigator->maybePop();
  });
  // Keeps a show_all() on the page from revealing the button; updateBack() decides its visibility.
  back_->set_no_show_all(true);
  pack_start(*back_, false, false);

  title.set_valign(Gtk::ALIGN_CENTER);
  title.set_margin_start(16);
  title.set_margin_end(16);
  pack_start(title, true, true);
  for (auto* action : actions) {
    action->set_valign(Gtk::ALIGN_CENTER);
    pack_start(*action, false, false);
  }
  auto* gap = Gtk::make_managed<Gtk::Box>();
  gap->set_size_request(8, -1);
  pack_start(*gap, false, false);

  // The bar has no parent during construction, so the navigator is looked up once the bar joins a
  // window, and again if it moves.
  signal_hierarchy_changed().connect([this](Gtk::Widget*) { updateBack(); });
}

void QuilletAppBar::updateBack() {
  // Drops the subscription to the previous navigator, so that moving the bar does not leave two
  // connections.
  routes_.disconnect();
  Navigator* navigator = Navigator::of(*this);
  auto show = [this, navigator] {
    auto route = navigator ? navigator->routeOf(*this) : nullptr;
    // Every page above the first has somewhere to go back to.
    back_->set_visible(route && route->isActive() && !navigator->isFirst(*route));
  };
  if (navigator) routes_ = navigator->signal_routes_changed().connect(show);
  show();
}

}  // namespace quillet
