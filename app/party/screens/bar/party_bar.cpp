/*
 * Builds the bar shown for a party, and the helpers that keep it and the party's dialogs up to
 * date. A change signal from the controller or the settings asks `rebuildSafely` for a rebuild,
 * and one idle callback serves the requests gathered until it runs. The bar's build reads a fresh
 * `PartyView`, lets `party_bar_text` turn it into words and counts, and lays those out. Its old
 * widgets are dropped each time, so the pointers to title, status and avatars hold just until the
 * next build. Callbacks refer to their owners, which is why destructors disconnect them.
 */
#include "party/screens/bar/party_bar.hpp"

#include <glibmm/main.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "kit/ui_kit.hpp"
#include "kit/wrap_box.hpp"
#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"
#include "net/client/client_session.hpp"
#include "net/party/host_party.hpp"
#include "party/controller/party.hpp"
#include "party/controller/party_home.hpp"
#include "party/screens/bar/party_dialog.hpp"
#include "party/screens/bar/party_widgets.hpp"
#include "party/screens/bar/suggestions_dialog.hpp"
#include "party/screens/common/player_avatar.hpp"
#include "platform/decimal.hpp"
#include "settings/settings.hpp"
#include "theme/text_scaling.hpp"
#include "theme/ui_theme.hpp"

namespace quillet {

namespace {

// The marker's font size is the one value here that depends on `factor`; the paddings and corner
// radii stay fixed in pixels. Colours are named theme colours, so the sheet holds no colour values
// of its own.
std::string barSheet(double factor) {
  const std::string marker = decimal::fixed(TextScaling::app(factor, 10), 2) + "px";
  std::string css;
  css +=
      ".party-bar { border-radius: 18px; border: 1.5px solid @m3_primary; "
      "background-color: @m3_surface; padding: 12px 16px; }\n";
  css += ".party-bar-title { font-weight: 700; }\n";
  // The actions are flat like the page header's buttons, as high as their text.
  css +=
      "button.party-bar-button { background: none; border: none; box-shadow: none; "
      "color: @m3_primary; min-height: 0; padding: 6px 12px; border-radius: 999px; }\n";
  css += "button.party-bar-button:hover { background-color: alpha(@m3_primary, 0.1); }\n";
  css += "button.party-bar-button:active { background-color: alpha(@m3_primary, 0.16); }\n";
  css +=
      ".party-count-marker { border-radius: 999px; background-color: @m3_primary; "
      "color: @m3_on_primary; font-size: " +
      marker +
      "; font-weight: 700; padding: 0 4px; "
      "min-width: 8px; }\n";
  return css;
}

// Each bar calls this from its constructor; the flag keeps a second bar from installing the same
// sheet again.
void installBarStyle() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  installScaledSheet(barSheet);
}

void addClass(Gtk::Widget& w, const char* name) {
  w.get_style_context()->add_class(name);
}

// A button with an icon before its label (or the icon alone when `label` is empty).
Gtk::Button* iconButton(std::string_view icon, const std::string& label, const char* name,
                        std::function<void()> pressed, Gtk::Widget* iconWidget = nullptr) {
  auto* button = Gtk::make_managed<Gtk::Button>();
  button->set_name(name);
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  // A given `iconWidget` takes the glyph's place and `icon` is then not read, which is why the
  // suggestions action can pass an empty name.
  box->pack_start(iconWidget ? *iconWidget : *glyph(icon, 18, themeColors().primary), false, false);
  if (!label.empty()) box->pack_start(*Gtk::make_managed<Gtk::Label>(label), false, false);
  button->add(*box);
  button->set_relief(Gtk::RELIEF_NONE);
  button->set_valign(Gtk::ALIGN_CENTER);
  addClass(*button, "party-bar-button");
  button->signal_clicked().connect(std::move(pressed));
  return button;
}

// The light bulb with a small count marker; the marker hides at 0.
Gtk::Widget* bulbWithCount(int count) {
  auto* overlay = Gtk::make_managed<Gtk::Overlay>();
  auto* bulb = glyph("lightbulb", 18, themeColors().primary);
  // The margins widen the overlay at the top and the end, so the marker in that corner covers less
  // of the bulb.
  bulb->set_margin_end(6);
  bulb->set_margin_top(4);
  overlay->add(*bulb);
  if (count > 0) {
    auto* marker = Gtk::make_managed<Gtk::Label>(std::to_string(count));
    marker->set_name("party-suggestion-count");
    addClass(*marker, "party-count-marker");
    marker->set_halign(Gtk::ALIGN_END);
    marker->set_valign(Gtk::ALIGN_START);
    overlay->add_overlay(*marker);
  }
  return overlay;
}

}  // namespace

// Draws the circles of the avatar strip: each circle in a ring of the card's colour, over
// the one before it, but never over that one's letter. The circles follow the text size.
class AvatarCircles : public Gtk::DrawingArea {
 public:
  // Measures at once, so `centres()` and the size request are ready before the widget is first
  // shown.
  explicit AvatarCircles(std::vector<party_bar_text::Avatar> circles)
      : circles_(std::move(circles)) {
    set_valign(Gtk::ALIGN_CENTER);
    measure();
  }
  double radius() const { return radius_; }
  double ring() const { return radius_ + 2; }
  const std::vector<double>& centres() const { return centres_; }

 protected:
  // A new font or text size changes the width of the letters, and with it both the radius and the
  // overlaps.
  void on_style_updated() override {
    Gtk::DrawingArea::on_style_updated();
    measure();
  }
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    // The ring has the colour of the card behind it, so it looks like a gap cut into the circle
    // before. Drawing from first to last puts each circle over its left neighbour.
    const Gdk::RGBA ground = themeColors().surface;
    const double cy = get_allocated_height() / 2.0;
    for (std::size_t i = 0; i < circles_.size(); ++i) {
      cr->arc(centres_[i], cy, ring(), 0, 2 * M_PI);
      cr->set_source_rgba(ground.get_red(), ground.get_green(), ground.get_blue(), 1);
      cr->fill();
      drawLetterCircle(*this, cr, centres_[i], cy, radius_, circles_[i].color, circles_[i].letter);
    }
    return true;
  }

 private:
  // 14 at standard text, growing with it up to half as large again.
  void measure() {
    radius_ = std::min(TextScaling::app(platformTextScale(), 14), 21.0);
    centres_.clear();
    // The first centre lies one ring radius in, so that ring's left edge falls on 0.
    double x = ring();
    for (std::size_t i = 0; i < circles_.size(); ++i) {
      if (i > 0) {
        // The next ring begins 2 past the right edge of this letter's ink; the circles
        // overlap as far as that leaves them.
        Pango::Rectangle ink, logical;
        avatarLetter(*this, circles_[i - 1].letter, radius_)->get_pixel_extents(ink, logical);
        // How far the ink reaches right of the letter's middle, taken as half the logical width.
        const double inkRight = ink.get_x() + ink.get_width() - logical.get_width() / 2.0;
        // At radius 14 the ring is 16, so a step lies between 19.6 and 32. Ink reaching 5 gives 16
        // + 5 + 2 = 23, which puts the next ring's edge at 7, 2 past the ink. Ink reaching 1 would
        // give 19 and is raised to 19.6; at 32 the rings just touch.
        x += std::min(std::max(ring() + inkRight + 2, 1.4 * radius_), 2 * ring());
      }
      centres_.push_back(x);
    }
    // Without circles there is no last centre to read, so the width is 0. Centres at 16 and 39
    // with a ring of 16 give 55.
    const int width = circles_.empty() ? 0 : static_cast<int>(std::ceil(centres_.back() + ring()));
    set_size_request(width, static_cast<int>(std::ceil(2 * ring())));
  }

  std::vector<party_bar_text::Avatar> circles_;
  double radius_ = 14;
  // One x for each entry of `circles_`, in the same order; refilled by `measure()`.
  std::vector<double> centres_;
};

// ---- Following the party.

Rebuilds::~Rebuilds() {
  // The idle callback holds a reference to this object and must not run once it is gone.
  pending_.disconnect();
}

// A widget that is in no window has a toplevel that is not a `Gtk::Window`, so it counts as not
// shown. A widget on a covered page can still pass, as this reads the visible flag and not whether
// the widget is mapped.
bool stillShown(const Gtk::Widget& widget) {
  const Gtk::Widget* top = widget.get_toplevel();
  const auto* window = dynamic_cast<const Gtk::Window*>(top);
  return window && window->get_visible() && widget.get_visible();
}

// An empty `change` asks for a plain rebuild. While a callback is waiting, further calls just add
// their change to the list, so ten signals before the next idle moment cost one rebuild.
void rebuildSafely(Rebuilds& element, std::function<void()> change) {
  if (change) element.changes_.push_back(std::move(change));
  if (element.pending_.connected()) return;
  // After the frame that is being built now (redrawing has a higher priority than idle
  // callbacks), and only for an element still on screen by then.
  element.pending_ = Glib::signal_idle().connect(
      [&element] {
        // The list is emptied before the check below, so changes queued for an element that is no
        // longer shown are dropped, not kept for later. Returning false ends the idle source, and
        // the next request can then connect a new one.
        std::vector<std::function<void()>> changes = std::exchange(element.changes_, {});
        if (!stillShown(element.element())) return false;
        for (auto& c : changes) c();
        // A change may have closed the element (a dialog whose party ended).
        if (stillShown(element.element())) element.rebuild();
        return false;
      },
      Glib::PRIORITY_DEFAULT_IDLE);
}

// Gathers what the bar's texts need into one value. State, host and session may each be missing,
// and their fields then keep their defaults; the settings come from the registered home page, or
// are the live ones without it.
PartyView partyViewOf(const PartyController& controller) {
  PartyView view;
  if (const PartyState* s = controller.state()) view.state = *s;
  if (const HostParty* host = controller.host()) {
    view.host = true;
    view.global = host->global();
    view.requireCode = host->requireCode;
    view.code = host->code;
  }
  if (const auto& session = controller.session()) {
    view.myId = session->myId();
    view.hostName = session->hostName();
  }
  view.inPuzzle = controller.inPuzzle();
  PartyHome* home = party::registeredHome();
  view.settings = home ? &home->settings() : Settings::live().get();
  return view;
}

// Builds right here, before the widget can be mapped: `rebuild()` lets the first build through, so
// the listener has its content from the start. `builder_` must therefore be ready to run during
// construction.
PartyListener::PartyListener(std::shared_ptr<PartyController> controller, Builder builder)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), builder_(std::move(builder)) {
  setController(std::move(controller));
  rebuild();
}

PartyListener::~PartyListener() {
  listening_.disconnect();
}

// The old connection goes first, so a former party can no longer trigger builds. Null is allowed
// and leaves the listener following nothing. This doesn't rebuild by itself.
void PartyListener::setController(std::shared_ptr<PartyController> controller) {
  listening_.disconnect();
  controller_ = std::move(controller);
  if (controller_) {
    listening_ = controller_->signal_changed().connect([this] { rebuildSafely(*this); });
  }
}

void PartyListener::rebuild() {
  // Covered by another page (the solving screen over the home page), it builds again only
  // once it shows: a party changes several times a second, and each build lays the window
  // out again.
  if (builds_ > 0 && !get_mapped()) {
    stale_ = true;
    return;
  }
  build();
}

// The old children go before the builder runs, so old and new content never stand side by side. A
// missing builder, or one that returns null, leaves the box empty, yet still counts as a build.
void PartyListener::build() {
  stale_ = false;
  dropChildren(*this);
  ++builds_;
  if (Gtk::Widget* built = builder_ ? builder_() : nullptr) {
    pack_start(*built, true, true);
    built->show_all();
  }
}

void PartyListener::on_map() {
  Gtk::Box::on_map();
  // What changed while it was covered is built after the frame that shows it, as any
  // change is: a build while the window maps or lays out is never laid out itself.
  if (stale_ && !rebuildPending()) rebuildSafely(*this);
}

// Listens both to the party itself and to which party is active, since a dialog must follow the
// one and close on the other. `dialog` is kept by reference and has to outlive this object.
FollowsParty::FollowsParty(Gtk::Widget& dialog, std::shared_ptr<PartyController> controller)
    : dialog_(dialog), controller_(std::move(controller)) {
  if (controller_) {
    listening_ = controller_->signal_changed().connect([this] { partyChanged(); });
  }
  active_ = party::activeParty().signal_changed().connect([this] { partyChanged(); });
}

FollowsParty::~FollowsParty() {
  stopFollowing();
}

void FollowsParty::stopFollowing() {
  listening_.disconnect();
  active_.disconnect();
}

void FollowsParty::partyChanged() {
  // Whether to rebuild or to close is decided after the frame, against the party active then.
  rebuildSafely(*this, [this] {
    // Compares the pointers, so another party closes the dialog just as having none does.
    // Following stops before the closing, so signals sent while the dialog closes queue nothing
    // more.
    if (party::activeParty().value() == controller_) return;
    stopFollowing();
    closeOwnRoute(dialog_);
  });
}

// ---- The bar.

PartyAvatars::PartyAvatars(const PartyView& view)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 4), strip_(party_bar_text::avatars(view)) {
  set_name("party-avatars");
  set_valign(Gtk::ALIGN_CENTER);
  circles_ = Gtk::make_managed<AvatarCircles>(strip_.circles);
  pack_start(*circles_, false, false);
  if (!strip_.more.empty()) {
    auto* more = Gtk::make_managed<Gtk::Label>(strip_.more);
    more->set_name("party-avatars-more");
    TextStyles::caption(*more);
    pack_start(*more, false, false);
  }
  if (!strip_.tooltip.empty()) set_tooltip_text(strip_.tooltip);
}

// The reference leads to the live list, which a style change clears and fills again, so don't hold
// on to it.
const std::vector<double>& PartyAvatars::centres() const {
  return circles_->centres();
}
double PartyAvatars::radius() const {
  return circles_->radius();
}
double PartyAvatars::ring() const {
  return circles_->ring();
}
Gtk::Widget& PartyAvatars::circles() {
  return *circles_;
}

PartyBar::PartyBar(std::shared_ptr<PartyController> controller, bool compact)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), controller_(std::move(controller)), compact_(compact) {
  installBarStyle();
  set_name("party-bar");
  PartyHome* home = party::registeredHome();
  // The same choice as in `partyViewOf`, so the bar listens to the very settings its texts are
  // made from.
  settings_ = home ? &home->settings() : Settings::live().get();
  // Has to come after `settings_` is set: the listener's constructor calls `bar()` at once, and
  // that reads the settings.
  listener_ = Gtk::make_managed<PartyListener>(controller_, [this] { return bar(); });
  pack_start(*listener_, true, true);
  settingsChanged_ = settings_->signal_changed().connect([this] { settingsChanged(); });
}

PartyBar::~PartyBar() {
  settingsChanged_.disconnect();
}

void PartyBar::settingsChanged() {
  // Compares with the values the last build used, so changes to other settings cost no rebuild.
  if (settings_->streamerMode == builtStreamer_ && settings_->showOtherNames == builtNames_) return;
  // The name and the code go in this very frame, not after it: they are private on a
  // screen being shared. The rest of the bar follows with its rebuild.
  const PartyView view = partyViewOf(*controller_);
  // Each pointer may be null: `avatars_`, for one, is left unset in a compact bar or without a
  // party state.
  if (title_) title_->set_text(party_bar_text::title(view));
  if (status_) status_->set_text(party_bar_text::status(view));
  if (avatars_) avatars_->set_tooltip_text(party_bar_text::avatars(view).tooltip);
  rebuildSafely(*listener_);
}

Gtk::Widget* PartyBar::bar() {
  namespace text = party_bar_text;
  const auto& m = L10n::current();
  const PartyView view = partyViewOf(*controller_);
  // The listener has already dropped the widgets of the last build, so these pointers must not
  // survive into this one.
  title_ = nullptr;
  status_ = nullptr;
  avatars_ = nullptr;
  builtStreamer_ = settings_->streamerMode;
  builtNames_ = settings_->showOtherNames;
  auto* card = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  addClass(*card, "party-bar");

  auto* top = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  top->pack_start(*Gtk::make_managed<IconTile>("celebration", TileTone::normal), false, false);
  auto* words = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  words->set_valign(Gtk::ALIGN_CENTER);
  auto* title = Gtk::make_managed<Gtk::Label>(text::title(view));
  title->set_name("party-bar-title");
  title->set_xalign(0);
  title->set_ellipsize(Pango::ELLIPSIZE_END);
  addClass(*title, "party-bar-title");
  auto* status = Gtk::make_managed<Gtk::Label>(text::status(view));
  status->set_name("party-bar-status");
  status->set_xalign(0);
  status->set_line_wrap(true);
  status->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  status->set_lines(compact_ ? 4 : 2);
  status->set_ellipsize(Pango::ELLIPSIZE_END);
  // A tiny natural width keeps a long text from widening the window; the label fills the space its
  // row gives it, and wraps there. The line limit above needs both wrapping and ellipsizing to
  // take effect.
  status->set_max_width_chars(1);
  TextStyles::secondary(*status);
  words->pack_start(*title, false, false);
  words->pack_start(*status, false, false);
  top->pack_start(*words, true, true);
  if (!compact_ && view.state) {
    avatars_ = Gtk::make_managed<PartyAvatars>(view);
    top->pack_start(*avatars_, false, false);
  }
  title_ = title;
  status_ = status;

  // The actions: in the title's row when wide, wrapped on lines of their own when compact.
  std::vector<Gtk::Widget*> actions;
  // The handlers refer to the bar, not to the pressed button, because a rebuild destroys the
  // buttons while the bar stays. The controller is captured as a shared pointer, so it lives as
  // long as a handler does.
  Gtk::Widget& context = *this;
  auto controller = controller_;
  auto dialog = [&context, controller] { showPartyDialog(context, controller).detach(); };
  // A guest gets the list of players; a host gets invite and TV buttons. The first button opens
  // the same dialog for both.
  if (!view.host) {
    actions.push_back(iconButton("group-fill", m.partyBarPlayers(), "party-bar-players", dialog));
  } else {
    actions.push_back(iconButton("person_add", m.partyBarInvite(), "party-bar-invite", dialog));
    const text::TvButton tv = text::tvButton(view, compact_);
    // `tv` is captured by value, so a press does what the label promised when the bar was built.
    actions.push_back(iconButton("tv", tv.label, "party-bar-tv", [&context, controller, tv] {
      if (tv.addsTv) {
        addPartyTv(context, controller).detach();
      } else {
        showPartyDialog(context, controller).detach();
      }
    }));
  }
  actions.push_back(iconButton(
      "", m.partyBarSuggestions(), "party-bar-suggestions",
      [&context, controller] { showSuggestions(context, controller).detach(); },
      bulbWithCount(text::suggestionCount(view))));
  auto leave = [&context, controller] { leaveParty(context, controller).detach(); };
  Gtk::Button* leaveButton = compact_
                                 ? iconButton("logout", "", "party-bar-leave", leave)
                                 : iconButton("logout", m.partyLeave(), "party-bar-leave", leave);
  // The compact button shows no text, so its meaning moves to the tooltip.
  if (compact_) leaveButton->set_tooltip_text(m.partyLeave());
  leaveButton->set_relief(Gtk::RELIEF_NONE);

  if (!compact_) {
    for (Gtk::Widget* action : actions) top->pack_start(*action, false, false);
    top->pack_start(*leaveButton, false, false);
    card->pack_start(*top, false, false);
  } else {
    // Leave stays in the title's row, while the other actions go into the wrapping box under it,
    // with 8 between them.
    top->pack_start(*leaveButton, false, false);
    card->pack_start(*top, false, false);
    auto* wrap = Gtk::make_managed<WrapBox>(8, 8);
    for (Gtk::Widget* action : actions) wrap->append(*action);
    card->pack_start(*wrap, false, false);
  }
  if (Gtk::Widget* row = nowRow(view)) card->pack_start(*row, false, false);
  return card;
}

// Makes the line about what is going on now, or returns null when there is nothing to say, and
// `bar()` then adds no row. The result is the row itself, or a column around it when a compact bar
// has a button to place.
Gtk::Widget* PartyBar::nowRow(const PartyView& view) {
  namespace text = party_bar_text;
  std::optional<text::NowRow> now = text::now(view);
  if (!now) return nullptr;
  const auto& m = L10n::current();
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
  row->set_name("party-bar-now");
  const char* icon = now->icon == text::NowRow::Icon::grid     ? "grid_on"
                     : now->icon == text::NowRow::Icon::trophy ? "trophy"
                                                               : "lightbulb";
  row->pack_start(*glyph(icon, 22, themeColors().primary), false, false);
  auto* label = Gtk::make_managed<Gtk::Label>(now->text);
  label->set_name("party-bar-now-text");
  label->set_xalign(0);
  label->set_line_wrap(true);
  label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  label->set_lines(2);
  label->set_ellipsize(Pango::ELLIPSIZE_END);
  label->set_max_width_chars(1);
  row->pack_start(*label, true, true);
  auto controller = controller_;
  Gtk::Widget& context = *this;
  Gtk::Button* button = nullptr;
  // Each case creates its button with its own handler; `none` leaves `button` null, and the row is
  // returned with its icon and text alone. Name, style and placement are set once below for
  // whichever button was made.
  switch (now->action) {
    case text::NowRow::Action::none:
      break;
    case text::NowRow::Action::rejoin:
      button = Gtk::make_managed<Gtk::Button>(m.partyBarRejoin());
      button->signal_clicked().connect([controller] { controller->rejoinPuzzle(); });
      break;
    case text::NowRow::Action::pickNext:
      button = Gtk::make_managed<Gtk::Button>(m.partyBarPickNext());
      button->signal_clicked().connect([controller] { controller->backToLobby(); });
      break;
    case text::NowRow::Action::playThis:
      button = Gtk::make_managed<Gtk::Button>(m.partyPlayThis());
      // The key is copied into the handler, since `now` is gone by the time the button is pressed.
      button->signal_clicked().connect([&context, controller, key = now->key] {
        playSuggestion(context, controller, key).detach();
      });
      break;
  }
  if (!button) return row;
  button->set_name("party-bar-now-action");
  addClass(*button, "quillet-tonal-button");
  button->set_valign(Gtk::ALIGN_CENTER);
  if (!compact_) {
    row->pack_start(*button, false, false);
    return row;
  }
  // A narrow bar gives the line its whole width and puts the button under it, at the end.
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  column->pack_start(*row, false, false);
  button->set_halign(Gtk::ALIGN_END);
  column->pack_start(*button, false, false);
  return column;
}

}  // namespace quillet
