// The home page in a party: following the active party (its bar above the library, the
// host's catalogue in place of the library for a guest), the header's party and TV
// buttons, invite codes and TV claims taken up from links, resuming a saved party at start
// and stamping it when the window is put away.

#include <gtkmm/window.h>

#include <algorithm>

#include "cast/dialog/cast_dialog.hpp"
#include "home/card/card_parts.hpp"
#include "home/model/home_layout.hpp"
#include "home/page/home_page.hpp"
#include "kit/ui_kit.hpp"
#include "l10n/l10n.hpp"
#include "l10n/message_codes.hpp"
#include "net/client/client_session.hpp"
#include "net/party/host_party.hpp"
#include "party/controller/party.hpp"
#include "party/invite/invite.hpp"
#include "party/screens/bar/party_bar.hpp"
#include "party/screens/button/party_button.hpp"
#include "party/screens/guest/guest_library.hpp"
#include "party/screens/join/join_dialog.hpp"
#include "party/screens/people/people_dialog.hpp"
#include "party/screens/start/start_dialog.hpp"
#include "party/screens/tv/add_tv_dialog.hpp"
#include "platform/user_message.hpp"
#include "settings/settings.hpp"
#include "shell/back_nav.hpp"

namespace quillet {

namespace {

// The party bar's room in the wide layout: at most this wide, centred.
constexpr int barMax = 1200;

// The party's TV settings, or the settings' own outside a party (or before its state).
std::string tvView(const PartyController* controller, const Settings& settings) {
  const PartyState* state = controller ? controller->state() : nullptr;
  return state ? state->tv.view : settings.castView;
}

bool tvAnswers(const PartyController* controller, const Settings& settings) {
  const PartyState* state = controller ? controller->state() : nullptr;
  return state ? state->tv.answers : settings.tvAnswers;
}

std::shared_ptr<HostSession> hostSessionOf(const std::shared_ptr<PartyController>& controller) {
  return controller ? std::dynamic_pointer_cast<HostSession>(controller->session()) : nullptr;
}

Task<void> runCastDialog(Gtk::Window& window, CastDialog::Inputs inputs,
                         std::shared_ptr<ActivePartyChanges> changes) {
  Task<void> shown = CastDialog::run(window, std::move(inputs));
  co_await shown;
  changes->dispose();
}

}  // namespace

bool HomePage::guest() const {
  return home_party::isGuest(partyController_.get());
}

bool HomePage::tvShowing() const {
  return home_party::tvShowing(partyController_.get());
}

void HomePage::activePartyChanged() {
  const std::shared_ptr<PartyController>& active = party::activeParty().value();
  if (active == partyController_) return;
  partyListener_.disconnect();
  partyController_ = active;
  if (partyController_) {
    partyListener_ = partyController_->signal_changed().connect([this] { partyChanged(); });
  }
  rebuildSafely(*this);
}

void HomePage::partyChanged() {
  rebuildSafely(*this);
}

void HomePage::placeParty() {
  // The bar, made afresh for another controller or layout; it follows its controller.
  if (barFor_.lock() != partyController_ || barCompact_ != compact_ ||
      (bar_ == nullptr) != (partyController_ == nullptr)) {
    dropChildren(partySlot_);
    bar_ = nullptr;
    if (partyController_) {
      bar_ = Gtk::make_managed<PartyBar>(partyController_, compact_);
      bar_->set_margin_top(16);
      if (compact_) {
        bar_->set_margin_start(16);
        bar_->set_margin_end(16);
      }
      partySlot_.pack_start(*bar_, false, false);
      bar_->show_all();
    }
    barFor_ = partyController_;
    barCompact_ = compact_;
  }
  if (bar_ && !compact_) {
    // Centred and at most 1200 wide, 24 in from the sides (16 in a narrow window).
    const int pad = width_ >= 600 ? 24 : 16;
    const int side = pad + std::max(0, width_ - 2 * pad - barMax) / 2;
    if (bar_->get_margin_start() != side) {
      bar_->set_margin_start(side);
      bar_->set_margin_end(side);
    }
  }
  partySlot_.set_visible(bar_ != nullptr);

  // A guest's catalogue, made afresh for every controller and layout.
  const std::shared_ptr<PartyController> guestParty = guest() ? partyController_ : nullptr;
  if (guestFor_.lock() != guestParty || (guestLibrary_ == nullptr) != (guestParty == nullptr) ||
      (guestParty && guestCompact_ != compact_)) {
    dropChildren(guestSlot_);
    guestLibrary_ = nullptr;
    if (guestParty) {
      const double scale = home_card::cardTextScale();
      const double height =
          compact_ ? home_model::compactCardHeight(scale) : home_model::wideCardHeight(scale);
      guestLibrary_ = Gtk::make_managed<GuestLibrary>(guestParty, compact_, height);
      guestSlot_.pack_start(*guestLibrary_, true, true);
      guestLibrary_->show_all();
    }
    guestFor_ = guestParty;
    guestCompact_ = compact_;
  }
}

void HomePage::partyButton() {
  PartyAction::openParty(*this).detach();
}

// ---------------------------------------------------------------------------------------
// TVs

void HomePage::showTv() {
  auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
  if (!window) return;
  const std::shared_ptr<PartyController> controller = partyController_;
  const bool hostedHere = !controller || controller->isHost();
  CastDialog::Inputs in;
  in.caster = &castOpeners().caster();
  in.fireTvSearch = castOpeners().fireTvSearch;
  in.forParty = true;
  in.streamerMode = settings_->streamerMode;
  in.view = tvView(controller.get(), *settings_);
  in.answers = tvAnswers(controller.get(), *settings_);
  const PartyState* state = controller ? controller->state() : nullptr;
  in.showing = state ? static_cast<int>(state->tv.screens.size()) : 0;
  auto alive = life_.token();
  // A change is kept in the settings and, while the party is hosted here, sent to its TVs.
  auto tellParty = [this](const HostSession::TvChange& change) {
    saveSettings();
    if (HostParty* host = partyController_ ? partyController_->host() : nullptr) {
      host->setTv(change);
    }
  };
  in.onView = [this, alive, tellParty](const std::string& view) {
    if (!alive) return;
    settings_->castView = view;
    settings_->castViewChosen = true;
    HostSession::TvChange change;
    change.view = view;
    tellParty(change);
  };
  in.onAnswers = [this, alive, tellParty](bool on) {
    if (!alive) return;
    settings_->tvAnswers = on;
    HostSession::TvChange change;
    change.answers = on;
    tellParty(change);
  };
  if (hostedHere) {
    in.claim = [this, alive](std::string code) -> Task<std::optional<std::string>> {
      if (!alive) co_return std::string();
      Task<std::optional<std::string>> claiming = claimTvForParty(std::move(code), nullptr);
      std::optional<std::string> result = co_await claiming;
      co_return result;
    };
    in.tvTicket = [this, alive]() -> Task<std::optional<TvTicket>> {
      if (!alive) co_return std::nullopt;
      Task<std::optional<TvTicket>> asking = tvTicketForParty();
      std::optional<TvTicket> ticket = co_await asking;
      co_return ticket;
    };
    // The TVs of the party hosted here when the dialog asks.
    in.tvs = [] {
      const std::shared_ptr<PartyController>& active = party::activeParty().value();
      const PartyState* now = active && active->isHost() ? active->state() : nullptr;
      return now ? now->tv.screens : std::vector<std::string>{};
    };
  }
  in.removeTv = [](Gtk::Window& parent, const std::string& id) {
    if (auto host = hostSessionOf(party::activeParty().value())) {
      PeopleDialog::removeTv(parent, std::move(host), id).detach();
    }
  };
  auto changes = std::make_shared<ActivePartyChanges>();
  in.changes = &changes->signal_changed();
  runCastDialog(*window, std::move(in), std::move(changes)).detach();
}

Task<bool> HomePage::hostForTv() {
  auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
  if (!window) co_return false;
  const Lifetime::Token alive = life_.token();
  Task<std::optional<PartyOptions>> asking = askCreateParty(*window, *settings_, true);
  std::optional<PartyOptions> options = co_await asking;
  if (!options || !alive) co_return false;
  Task<std::shared_ptr<PartyController>> starting =
      PartyController::start(*party_, options->online, options->askToJoin);
  co_await starting;
  co_return static_cast<bool>(alive);
}

void HomePage::sendTvSettings() {
  const std::shared_ptr<PartyController>& active = party::activeParty().value();
  HostParty* host = active ? active->host() : nullptr;
  if (!host) return;
  HostSession::TvChange change;
  change.answers = settings_->tvAnswers;
  change.view = tvView(active.get(), *settings_);
  host->setTv(change);
}

Task<std::optional<TvTicket>> HomePage::tvTicketForParty() {
  const Lifetime::Token alive = life_.token();
  if (!party::activeParty().value()) {
    Task<bool> hosting = hostForTv();
    if (!co_await hosting || !alive) co_return std::nullopt;
  }
  const std::shared_ptr<PartyController> active = party::activeParty().value();
  HostParty* host = active ? active->host() : nullptr;
  if (!host) throw UserMessage(msg::homeTvHostOnly());
  Task<TvTicket> asking = host->tvTicket();
  TvTicket ticket = co_await asking;
  if (alive) sendTvSettings();
  co_return ticket;
}

Task<std::optional<std::string>> HomePage::claimTvForParty(std::string code,
                                                           std::function<void()> beforeClaim) {
  const Lifetime::Token alive = life_.token();
  if (!party::activeParty().value()) {
    Task<bool> hosting = hostForTv();
    if (!co_await hosting || !alive) co_return std::string();
  }
  if (beforeClaim) beforeClaim();
  const std::shared_ptr<PartyController> active = party::activeParty().value();
  // The host session is kept for as long as the claim runs.
  std::shared_ptr<HostSession> host = active && active->isHost() ? hostSessionOf(active) : nullptr;
  if (!host) co_return L10n::current().homeTvHostOnly();
  Task<std::optional<std::string>> claiming = host->claimTv(std::move(code));
  std::optional<std::string> result = co_await claiming;
  if (!result && alive) sendTvSettings();
  co_return result;
}

Task<void> HomePage::claimInvited() {
  const std::optional<std::string> code = invite::pendingClaim().value();
  if (!code) co_return;
  invite::pendingClaim().set(std::nullopt);
  const AppLocalizations& m = L10n::current();
  const std::shared_ptr<PartyController> active = party::activeParty().value();
  if (active && !active->isHost()) {
    state_->say(m.homeTvHostOnly());
    co_return;
  }
  const Lifetime::Token alive = life_.token();
  auto back = [this, alive] {
    if (alive) showLibrary();
  };
  if (!active) {
    // The question whether to host a party for the TV is asked first.
    Task<std::optional<std::string>> claiming = claimTvForParty(*code, back);
    const std::optional<std::string> result = co_await claiming;
    if (!alive) co_return;
    if (!result) {
      state_->say(m.tvAdded());
    } else if (!result->empty()) {
      state_->say(*result);
    }
    co_return;
  }
  // A link alone never brings a TV into a running party: the host sees the code and adds
  // it, or cancels.
  auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
  if (!window) co_return;
  auto claim = [this, alive, back](std::string typed) -> Task<std::optional<std::string>> {
    if (!alive) co_return L10n::current().tvCouldNotAdd();
    Task<std::optional<std::string>> claiming = claimTvForParty(std::move(typed), back);
    std::optional<std::string> result = co_await claiming;
    co_return result;
  };
  Task<bool> adding = AddTvDialog::run(*window, claim, *code);
  const bool added = co_await adding;
  if (added && alive) state_->say(m.tvAdded());
}

// ---------------------------------------------------------------------------------------
// Invites, resuming and stamping

void HomePage::joinInvited() {
  const std::optional<std::string> code = invite::pendingJoin().value();
  if (!code || !routeCurrent()) return;
  invite::pendingJoin().set(std::nullopt);
  join(*code).detach();
}

Task<void> HomePage::join(std::string code) {
  auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
  if (!window) co_return;
  const Lifetime::Token alive = life_.token();
  Task<std::unique_ptr<ClientSession>> joining = JoinDialog::run(*window, *settings_, code);
  std::unique_ptr<ClientSession> client = co_await joining;
  if (!client) co_return;
  // A session that arrives after the page went is closed: the host sees the player go.
  if (!alive) {
    client->close();
    co_return;
  }
  PartyController::joined(std::move(client), *party_);
}

Task<void> HomePage::resumeParty() {
  if (party::activeParty().value() || !settings_->party) co_return;
  const bool couldResume = PartyController::canResume(*settings_);
  const Lifetime::Token alive = life_.token();
  Task<std::shared_ptr<PartyController>> resuming = PartyController::resume(*party_);
  std::shared_ptr<PartyController> controller = co_await resuming;
  if (!alive) co_return;
  // A former host that could not take its party back hosts a new one: its party has
  // ended all the same.
  if (controller && !controller->startedAfresh()) {
    state_->say(L10n::current().homeBackInParty());
  } else if (couldResume) {
    state_->say(L10n::current().homePartyEnded());
  }
}

void HomePage::stampParty() {
  if (const auto& controller = party::activeParty().value()) controller->stampSeen();
}

}  // namespace quillet
