/*
 * Shows the way into parties in the app bar and runs the flow behind it. The icon and the button
 * both rebuild when the active party changes, and inside a party the icon also hands its drawing
 * to a PartyListener. A click runs openParty as a detached coroutine: with a party it shows the
 * party dialog, without one it asks whether to join or create and carries that out. Widgets and
 * the home page can disappear during each wait, so the flow takes its watches before the first one
 * and checks them before going on.
 */
#include "party/screens/button/party_button.hpp"

#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/window.h>

#include <memory>
#include <utility>

#include "kit/ui_kit.hpp"
#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"
#include "net/client/client_session.hpp"
#include "party/controller/party.hpp"
#include "party/controller/party_home.hpp"
#include "party/screens/bar/party_bar.hpp"
#include "party/screens/bar/party_dialog.hpp"
#include "party/screens/join/join_dialog.hpp"
#include "party/screens/start/start_dialog.hpp"
#include "theme/ui_theme.hpp"

namespace quillet {

namespace {

// The colour of the badge's number where the badge is too light for white.
constexpr Argb kInk = 0xFF1E1B2E;

// Whether a colour is dark enough for white text on it.
std::string badgeSheet(double) {
  return ".party-icon-badge { border-radius: 999px; background-color: @m3_primary; "
         "padding: 0 4px; }\n";
}

// Weighs the channels, each from 0 to 1, by how bright they look. Pure blue gives 0.0722 and
// counts as dark, so it gets white text; pure green gives 0.7152 and gets the dark ink.
bool isDark(const Gdk::RGBA& c) {
  const double luminance = 0.2126 * c.get_red() + 0.7152 * c.get_green() + 0.0722 * c.get_blue();
  return luminance < 0.5;
}

}  // namespace

// ---- The icon.

PartyIcon::PartyIcon(std::optional<int> size, bool onBrand)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL), size_(size.value_or(24)), onBrand_(onBrand) {
  // The style sheet serves every icon, so only the first one constructed installs it.
  static bool styled = false;
  if (!styled) {
    styled = true;
    installScaledSheet(badgeSheet);
  }
  set_name("party-icon");
  active_ = party::activeParty().signal_changed().connect([this] { rebuild(); });
  rebuild();
}

PartyIcon::~PartyIcon() {
  // The handler holds a plain `this` that sigc++ does not track, so the connection must be cut
  // before the icon is gone.
  active_.disconnect();
}

// Counted afresh from the active controller at each call; built() uses the same number for the
// label.
std::optional<int> PartyIcon::badge() const {
  const auto& controller = party::activeParty().value();
  if (!controller) return std::nullopt;
  return party_bar_text::connectedCount(partyViewOf(*controller));
}

void PartyIcon::rebuild() {
  dropChildren(*this);
  // The old listener was one of the children just dropped, so the pointer must not outlive them.
  listener_ = nullptr;
  const auto& controller = party::activeParty().value();
  if (!controller) {
    pack_start(*built(), false, false);
  } else {
    // With a party the content is made by a callback, so the listener can ask for a new badge;
    // without one a single plain glyph is enough.
    listener_ = Gtk::make_managed<PartyListener>(controller, [this] { return built(); });
    pack_start(*listener_, false, false);
  }
  show_all();
}

Gtk::Widget* PartyIcon::built() {
  const ThemeColors& colors = themeColors();
  auto* glyphImage =
      glyph("group-fill", size_, onBrand_ ? Gdk::RGBA("#FFFFFF") : colors.onSurfaceVariant);
  std::optional<int> count = badge();
  // Only the lack of a party leaves out the badge; a count of 0 would still be drawn.
  if (!count) return glyphImage;
  auto* overlay = Gtk::make_managed<Gtk::Overlay>();
  // The margins make the overlay 6 pixels wider and 4 taller than the glyph, so the badge in the
  // top end corner reaches past the glyph instead of covering more of it.
  glyphImage->set_margin_end(6);
  glyphImage->set_margin_top(4);
  overlay->add(*glyphImage);
  auto* marker = Gtk::make_managed<Gtk::Label>(std::to_string(*count));
  marker->set_name("party-icon-badge");
  const Gdk::RGBA fill = colors.primary;
  const Gdk::RGBA ink = isDark(fill) ? Gdk::RGBA("#FFFFFF") : rgba(kInk);
  marker->set_markup("<span size=\"x-small\" weight=\"bold\" foreground=\"" + hexOf(ink) + "\">" +
                     std::to_string(*count) + "</span>");
  marker->get_style_context()->add_class("party-icon-badge");
  marker->set_halign(Gtk::ALIGN_END);
  marker->set_valign(Gtk::ALIGN_START);
  overlay->add_overlay(*marker);
  return overlay;
}

// ---- The button.

PartyAction::PartyAction() : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL) {
  set_name("party-action");
  active_ = party::activeParty().signal_changed().connect([this] { rebuild(); });
  rebuild();
}

PartyAction::~PartyAction() {
  active_.disconnect();
}

void PartyAction::on_map() {
  // The home page registers itself without telling anyone: look again when shown.
  if ((button_ != nullptr) != (party::registeredHome() != nullptr)) rebuild();
  // Called after the rebuild, so a button added just now is mapped together with the box.
  Gtk::Box::on_map();
}

void PartyAction::rebuild() {
  dropChildren(*this);
  // Stays null when no home page is registered, which is the state on_map() compares against.
  button_ = nullptr;
  if (!party::registeredHome()) return;
  const auto& m = L10n::current();
  button_ = Gtk::make_managed<Gtk::Button>();
  button_->set_name("party-action-button");
  button_->set_relief(Gtk::RELIEF_NONE);
  button_->get_style_context()->add_class("quillet-app-bar-button");
  button_->add(*Gtk::make_managed<PartyIcon>(std::nullopt, true));
  button_->set_tooltip_text(party::activeParty().value() ? m.partyYourParty() : m.castParty());
  // A click handler cannot await, so the flow is detached and has to check for itself what is
  // still alive.
  button_->signal_clicked().connect([this] { openParty(*this).detach(); });
  pack_start(*button_, false, false);
  show_all();
}

Task<void> PartyAction::openParty(Gtk::Widget& context) {
  PartyHome* home = party::registeredHome();
  if (!home) co_return;
  auto* window = dynamic_cast<Gtk::Window*>(context.get_toplevel());
  if (!window) co_return;
  // Taken before the first wait, while all three surely exist. `home` is a plain pointer, so
  // homeAlive must be checked before each later use of it.
  Watched<Gtk::Widget> contextAlive(context);
  Watched<Gtk::Widget> windowAlive(static_cast<Gtk::Widget&>(*window));
  const Lifetime::Token homeAlive = home->homeAlive();
  if (auto controller = party::activeParty().value()) {
    Task<void> showing = showPartyDialog(context, controller);
    co_await showing;
    co_return;
  }
  Task<std::optional<PartyStart>> asking = StartPartyDialog::ask(*window);
  std::optional<PartyStart> start = co_await asking;
  // An empty answer means that nothing was chosen; the home page is checked because both branches
  // below read its settings.
  if (!start || !contextAlive || !homeAlive) co_return;

  if (*start == PartyStart::join) {
    Task<std::unique_ptr<ClientSession>> joining = JoinDialog::run(*window, home->settings());
    std::unique_ptr<ClientSession> client = co_await joining;
    // The session joins the party even when the page with the button has gone meanwhile.
    if (client && homeAlive) PartyController::joined(std::move(client), *home);
    co_return;
  }

  Task<std::optional<PartyOptions>> creating = askCreateParty(*window, home->settings());
  std::optional<PartyOptions> options = co_await creating;
  if (!options || !contextAlive || !homeAlive) co_return;
  // The window that shows the party-started dialog is taken before any page is closed.
  Task<std::shared_ptr<PartyController>> starting =
      PartyController::start(*home, options->online, options->askToJoin);
  // Closing pages can take `context` with it, so from here on only the window is checked.
  home->showLibrary();
  std::shared_ptr<PartyController> controller = co_await starting;
  Gtk::Widget* shownWindow = windowAlive.get();
  if (!shownWindow || !shownWindow->get_visible()) co_return;
  // The party may have ended or been replaced during the wait, so the greeting appears only if
  // this controller is still the active one and is the host.
  if (!controller || party::activeParty().value() != controller || !controller->host()) co_return;
  Task<void> greeting = showPartyStarted(*shownWindow, controller);
  co_await greeting;
}

}  // namespace quillet
