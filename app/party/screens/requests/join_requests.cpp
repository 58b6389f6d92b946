/*
 * Keeps a card for the longest-waiting joiner above whatever window the host is using. A change
 * signal, a move to another window or an answer schedules rebuild on an idle, which drops the old
 * card, reads the host's requests and makes a new card if somebody waits. place then puts it in
 * holder_ inside the overlay, or in popup_ when a modal dialog is open, and watch polls to repeat
 * that choice as dialogs come and go. These steps share card_, which is null without a card, and
 * shownOver_, the window last chosen.
 */
#include "party/screens/requests/join_requests.hpp"

#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/window.h>
#include <gtkmm/windowgroup.h>

#include <algorithm>
#include <vector>

#include "kit/ui_kit.hpp"
#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"
#include "net/host/host_session.hpp"
#include "net/party/host_party.hpp"
#include "party/controller/party.hpp"
#include "party/screens/requests/join_request_view.hpp"
#include "settings/settings.hpp"
#include "theme/ui_theme.hpp"

namespace quillet {

namespace {

std::string requestSheet(double) {
  std::string css;
  css +=
      ".join-request-card { background-color: @m3_surface_container_high; border-radius: 18px; "
      "border: 1.5px solid @m3_primary; padding: 10px 12px; }\n";
  css +=
      ".join-request-card.in-window { margin: 12px; box-shadow: 0 4px 14px alpha(black, 0.28); "
      "}\n";
  css += ".join-request-name { font-weight: 700; }\n";
  css += "window.join-request-window { background-color: @m3_primary; }\n";
  return css;
}

void installRequestStyle() {
  // One sheet serves all cards, so it is installed once per run of the program.
  static bool installed = false;
  if (installed) return;
  installed = true;
  installScaledSheet(requestSheet);
}

// Moves the card to another parent without letting it go on the way.
void moveInto(Gtk::Widget& card, Gtk::Container& to) {
  if (card.get_parent() == &to) return;
  // remove() gives up the parent's reference, which may be the last one to a managed card, so
  // another is held until the new parent has taken it.
  card.reference();
  if (Gtk::Container* parent = card.get_parent()) parent->remove(card);
  if (auto* box = dynamic_cast<Gtk::Box*>(&to)) {
    box->pack_start(card, false, false);
  } else {
    to.add(card);
  }
  card.unreference();
}

// How often the card looks for a dialog opened or closed over its window while joiners wait.
constexpr unsigned watchMs = 200;

}  // namespace

// The texts are fixed at construction; when the queue changes, the overlay replaces the whole card
// instead of updating it.
JoinRequestCard::JoinRequestCard(const std::string& name, int more, std::function<void()> onAllow,
                                 std::function<void()> onNotNow)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12), name_(name) {
  installRequestStyle();
  const auto& m = L10n::current();
  set_name("join-request-card");
  get_style_context()->add_class("join-request-card");
  line_ = more == 0 ? m.partyJoinRequestWants() : m.partyJoinRequestWantsMore(more);
  top_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  top_->pack_start(*Gtk::make_managed<IconTile>("person_add", TileTone::normal), false, false);

  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  texts->set_valign(Gtk::ALIGN_CENTER);
  auto* title = Gtk::make_managed<Gtk::Label>(name);
  title->set_name("join-request-name");
  title->get_style_context()->add_class("join-request-name");
  title->set_xalign(0);
  title->set_ellipsize(Pango::ELLIPSIZE_END);
  // With ellipsizing on, this keeps the natural width tiny, so a long name cannot widen the card.
  // The label gets its real width from the expanding column.
  title->set_max_width_chars(1);
  auto* line = Gtk::make_managed<Gtk::Label>(line_);
  line->set_name("join-request-line");
  line->set_xalign(0);
  line->set_ellipsize(Pango::ELLIPSIZE_END);
  line->set_max_width_chars(1);
  TextStyles::secondary(*line);
  texts->pack_start(*title, false, false);
  texts->pack_start(*line, false, false);
  top_->pack_start(*texts, true, true);
  pack_start(*top_, true, true);

  notNow_ = Gtk::make_managed<Gtk::Button>(m.commonNotNow());
  notNow_->set_name("join-request-not-now");
  notNow_->get_style_context()->add_class("quillet-text-button");
  notNow_->set_relief(Gtk::RELIEF_NONE);
  notNow_->set_valign(Gtk::ALIGN_CENTER);
  notNow_->signal_clicked().connect(std::move(onNotNow));
  allow_ = Gtk::make_managed<Gtk::Button>(m.partyJoinRequestAllow());
  allow_->set_name("join-request-allow");
  allow_->get_style_context()->add_class("quillet-filled-button");
  allow_->get_style_context()->add_class("suggested-action");
  allow_->set_valign(Gtk::ALIGN_CENTER);
  allow_->signal_clicked().connect(std::move(onAllow));
  buttons_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  buttons_->set_halign(Gtk::ALIGN_END);
  buttons_->pack_start(*notNow_, false, false);
  buttons_->pack_start(*allow_, false, false);
  pack_start(*buttons_, false, false);
}

// Compares the width the icon and texts need with what the buttons leave. With an icon of 40 and a
// text of 260 pixels, need is 40 + 12 + 200 = 252. If the buttons take 180 and the edges 20, a
// card of 520 leaves 520 - 20 - 12 - 180 = 308 and stays in one row, while a card of 400 leaves
// 188 and is stacked.
void JoinRequestCard::setWidth(int width) {
  set_size_request(width, -1);
  // The texts keep at least the room of their longer line, up to 200 pixels.
  int minimum = 0, natural = 0;
  std::vector<Gtk::Widget*> parts = top_->get_children();
  // Relies on the packing order in the constructor: the icon tile is the first child of top_ and
  // the text column the last.
  parts.front()->get_preferred_width(minimum, natural);
  int texts = 0;
  if (auto* column = dynamic_cast<Gtk::Container*>(parts.back())) {
    for (Gtk::Widget* child : column->get_children()) {
      auto* label = dynamic_cast<Gtk::Label*>(child);
      if (!label) continue;
      int w = 0, h = 0;
      // Measures the full text in a layout of its own, because the label's preferred width is held
      // down by set_max_width_chars(1).
      label->create_pango_layout(label->get_text())->get_pixel_size(w, h);
      texts = std::max(texts, w);
    }
  }
  const int need = natural + top_->get_spacing() + std::min(texts, 200);
  // Reuses the variables: from here on natural is the width of the buttons, not of the icon.
  buttons_->get_preferred_width(minimum, natural);
  const auto padding = get_style_context()->get_padding(get_state_flags());
  const auto border = get_style_context()->get_border(get_state_flags());
  const auto margin = get_style_context()->get_margin(get_state_flags());
  const int room = width - padding.get_left() - padding.get_right() - border.get_left() -
                   border.get_right() - margin.get_left() - margin.get_right() - get_spacing() -
                   natural;
  const bool stack = room < need;
  set_orientation(stack ? Gtk::ORIENTATION_VERTICAL : Gtk::ORIENTATION_HORIZONTAL);
}

JoinRequestsOverlay::Source JoinRequestsOverlay::activeParty() {
  Source source;
  auto changes = std::make_shared<ActivePartyChanges>();
  source.changed = &changes->signal_changed();
  // changed is a raw pointer into this object, so the Source has to share its ownership.
  source.keep = changes;
  // Looks the party up on each call, so a change of the active party is seen and no session
  // pointer is stored.
  source.host = []() -> HostSession* {
    const std::shared_ptr<PartyController>& active = party::activeParty().value();
    return active ? active->host() : nullptr;
  };
  auto settings = Settings::live();
  source.settings = [settings]() -> const Settings& { return *settings; };
  return source;
}

JoinRequestsOverlay::JoinRequestsOverlay(Gtk::Widget& child, Source source)
    : source_(std::move(source)) {
  // The cards' style sheet comes with the first card: most windows never show one.
  set_name("join-requests-overlay");
  add(child);
  child.show();
  holder_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  holder_->set_halign(Gtk::ALIGN_CENTER);
  holder_->set_valign(Gtk::ALIGN_START);
  // Keeps a show_all on the window from showing the empty holder; place shows it once it has a
  // card.
  holder_->set_no_show_all(true);
  add_overlay(*holder_);
  set_overlay_pass_through(*holder_, false);
  if (source_.changed) changed_ = source_.changed->connect([this] { rebuildSoon(); });
  rebuild();
}

JoinRequestsOverlay::~JoinRequestsOverlay() {
  // The signal, idle and timer callbacks capture this, so they are cut off before the members go.
  lifetime_.end();
  changed_.disconnect();
  pending_.disconnect();
  watcher_.disconnect();
  popup_.reset();
}

// The window that holds the overlay decides where the card belongs, so entering or leaving one
// calls for a new placement.
void JoinRequestsOverlay::on_hierarchy_changed(Gtk::Widget* previous) {
  Gtk::Overlay::on_hierarchy_changed(previous);
  rebuildSoon();
}

Gtk::Window* JoinRequestsOverlay::topmost() const {
  // get_toplevel returns the highest ancestor even if that is no window, so top is null until the
  // overlay is inside one.
  auto* top = dynamic_cast<Gtk::Window*>(const_cast<JoinRequestsOverlay*>(this)->get_toplevel());
  if (!top || !top->get_realized()) return top;
  // Follow the chain of shown modal dialogs, each over the one before.
  for (bool moved = true; moved;) {
    moved = false;
    for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
      // Leaves out the card's own popup, which is also transient for a dialog, and windows that
      // are hidden or do not block the others.
      if (w == popup_.get() || w == top || !w->get_mapped() || !w->get_modal()) continue;
      // Each match restarts the scan from the new top, as the list need not be in stacking order.
      // With B over A and C over B, top goes from A to B to C, and the next scan finds nothing and
      // ends the loop.
      if (w->get_transient_for() == top) {
        top = w;
        moved = true;
        break;
      }
    }
  }
  return top;
}

Gtk::Window* JoinRequestsOverlay::cardWindow() const {
  if (!card_) return nullptr;
  return dynamic_cast<Gtk::Window*>(card_->get_toplevel());
}

void JoinRequestsOverlay::rebuildSoon() {
  // Changes that arrive close together share the rebuild already queued.
  if (pending_.connected()) return;
  // After the current event: never inside a handler of the card that is replaced.
  pending_ = Glib::signal_idle().connect([this] {
    rebuild();
    return false;
  });
}

void JoinRequestsOverlay::rebuild() {
  // This run does the work of an idle still queued, and clearing pending_ lets rebuildSoon queue a
  // new one.
  pending_.disconnect();
  if (card_) {
    // The card may sit in holder_ or in popup_, so its parent is asked for. The pointer is cleared
    // right after, as the dropped card must not be used again.
    if (Gtk::Container* parent = card_->get_parent()) dropChild(*parent, *card_);
    card_ = nullptr;
  }
  holder_->hide();
  if (popup_) popup_->hide();
  shownOver_ = nullptr;

  HostSession* host = source_.host ? source_.host() : nullptr;
  std::vector<HostSession::JoinRequest> requests;
  if (host) requests = host->joinRequests();
  std::vector<std::string> names;
  for (const auto& r : requests) names.push_back(r.name);
  const Settings* settings = source_.settings ? &source_.settings() : nullptr;
  std::optional<JoinRequestView> view;
  // Without settings there is no telling whether the name may be shown, so no card is made.
  if (settings) view = joinRequestView(names, *settings, L10n::current());
  if (!view) {
    // Nothing is left to follow, so the timer stops; watch starts it again with the next card.
    watcher_.disconnect();
    return;
  }
  // A copy, which the buttons' callbacks capture by value: the vector is gone by the time of a
  // click, and the answer must go to the joiner named on the card, not to whoever is first by
  // then.
  const HostSession::JoinRequest first = requests.front();
  auto answer = [this, first](bool allow) {
    // Whatever hosts now answers; a request no longer pending is left alone.
    if (HostSession* h = source_.host ? source_.host() : nullptr) h->answer(first, allow);
    rebuildSoon();
  };
  card_ = Gtk::make_managed<JoinRequestCard>(
      view->name, view->more, [answer] { answer(true); }, [answer] { answer(false); });
  place();
  watch();
}

void JoinRequestsOverlay::place() {
  if (!card_) return;
  Gtk::Window* over = topmost();
  Gtk::Window* own = dynamic_cast<Gtk::Window*>(get_toplevel());
  // No dialog is above the overlay's window, or there is no window yet, so the card goes inside
  // the overlay.
  if (!over || over == own) {
    moveInto(*card_, *holder_);
    // Set before setWidth, which subtracts the margin this class adds.
    card_->get_style_context()->add_class("in-window");
    if (popup_) popup_->hide();
    const int room = own ? own->get_allocated_width() - 24 : 520;
    // Shown before it is measured, because a Gtk::Box leaves hidden children out of its preferred
    // width.
    card_->show_all();
    // A window of 400 gives room 376 and a card of 376; a window of 250 gives room 226, and the
    // floor of 280 wins.
    card_->setWidth(std::max(std::min(520, room), 280));
    holder_->show();
    shownOver_ = own;
    return;
  }
  // Made for the first dialog and then kept; between uses it is only hidden.
  if (!popup_) {
    popup_ = std::make_unique<Gtk::Window>(Gtk::WINDOW_POPUP);
    popup_->set_name("join-request-window");
    popup_->get_style_context()->add_class("join-request-window");
    // A window group of its own: the dialog's modal grab does not hold the card's clicks.
    group_ = Gtk::WindowGroup::create();
    group_->add_window(*popup_);
  }
  moveInto(*card_, *popup_);
  card_->get_style_context()->remove_class("in-window");
  holder_->hide();
  card_->show_all();
  popup_->set_transient_for(*over);
  int x = 0, y = 0;
  if (auto window = over->get_window()) window->get_origin(x, y);
  const int width = std::min(520, std::max(over->get_allocated_width() - 16, 280));
  card_->setWidth(width);
  // Centres the card over the dialog: one 700 wide gets a card of 520 at x + 90, one 460 wide a
  // card of 444 at x + 8.
  popup_->move(x + (over->get_allocated_width() - width) / 2, y + 8);
  popup_->show();
  shownOver_ = over;
}

void JoinRequestsOverlay::watch() {
  // The timer reads card_ and shownOver_ afresh on each tick, so one timer serves every card that
  // follows.
  if (watcher_.connected()) return;
  watcher_ = Glib::signal_timeout().connect(
      [this] {
        if (!card_) return false;
        Gtk::Window* over = topmost();
        // A dialog has opened or closed since the card was placed, so it needs a new home.
        if (over != shownOver_) {
          place();
        } else if (popup_ && popup_->get_visible() && over) {
          int x = 0, y = 0;
          if (auto window = over->get_window()) window->get_origin(x, y);
          int px = 0, py = 0;
          popup_->get_position(px, py);
          const int wantX = x + (over->get_allocated_width() - popup_->get_allocated_width()) / 2;
          // The dialog is the same but may have been moved or resized. The popup is moved only if
          // its spot has changed, not on every tick.
          if (px != wantX || py != y + 8) popup_->move(wantX, y + 8);
        }
        return true;
      },
      watchMs);
}

}  // namespace quillet
