/*
 * Shows who shares the puzzle and turns the user's choices into calls on the session or party. The
 * content is not patched but rebuilt whole: change signals from the session and the controller
 * reach rebuildSoon(), which queues a single rebuild() for the next idle moment. Work that must
 * wait until the dialog has gone is stored in `after_`, which run() takes out and calls at the
 * end. `closed_` and `lifetime_` mark a dialog that is closing, so late callbacks leave it alone.
 * Confirmation callbacks carry their own shared pointer to the session or controller they act on.
 */
#include "party/screens/people/people_dialog.hpp"

#include <gtkmm/stylecontext.h>
#include <gtkmm/window.h>

#include "about/about_page.hpp"
#include "about/shell_pages.hpp"
#include "game/solver/streamer.hpp"
#include "kit/run_dialog.hpp"
#include "kit/ui_kit.hpp"
#include "kit/wrapped_label.hpp"
#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"
#include "net/client/client_session.hpp"
#include "net/host/host_session.hpp"
#include "net/party/host_party.hpp"
#include "net/session/session_messages.hpp"
#include "party/controller/party.hpp"
#include "party/screens/common/player_avatar.hpp"
#include "party/screens/people/invite_code_card.hpp"
#include "party/screens/people/people_view.hpp"
#include "party/screens/people/rename_party_dialog.hpp"
#include "party/screens/start/start_dialog.hpp"
#include "settings/settings.hpp"
#include "theme/ui_theme.hpp"

namespace quillet {

namespace {

Gtk::Label* heading(const std::string& text, bool first) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  SectionHeading::style(*label);
  label->set_xalign(0);
  label->set_margin_top(first ? 0 : 18);
  label->set_margin_bottom(8);
  return label;
}

Gtk::Image* icon(std::string_view name, int size, const Gdk::RGBA& color) {
  auto* image = Gtk::make_managed<Gtk::Image>();
  if (auto pixbuf = glyphPixbuf(name, size, color)) image->set(pixbuf);
  return image;
}

Gtk::Button* iconButton(std::string_view name, const std::string& tooltip,
                        const std::string& widgetName) {
  auto* b = Gtk::make_managed<Gtk::Button>();
  b->set_relief(Gtk::RELIEF_NONE);
  b->set_name(widgetName);
  b->set_tooltip_text(tooltip);
  b->set_valign(Gtk::ALIGN_CENTER);
  b->add(*icon(name, 22, themeColors().onSurfaceVariant));
  return b;
}

}  // namespace

std::vector<Gtk::Widget*> partyTvRows(Gtk::Window& parent, std::shared_ptr<HostSession> host,
                                      const std::vector<std::string>& ids, const std::string& view,
                                      const std::optional<std::string>& viewName) {
  const auto& m = L10n::current();
  std::vector<Gtk::Widget*> rows;
  // The click handler outlives this call, so it keeps a watched pointer and does nothing once the
  // window is gone.
  Watched<Gtk::Window> window(parent);
  for (std::size_t i = 0; i < ids.size(); ++i) {
    // Copied, because `ids` belongs to the caller and may be gone by the time the button is
    // clicked.
    const std::string id = ids[i];
    ListRow::Options o;
    o.leading = Gtk::make_managed<IconTile>("tv", TileTone::normal);
    // A lone TV has no number; with two, the rows are numbered 1 and 2.
    o.title = ids.size() == 1 ? m.peopleTv() : m.peopleTvNumbered(static_cast<long long>(i + 1));
    // A given `viewName` wins. Otherwise "party" selects the party text and any other value the
    // mirror text.
    o.subtitle = viewName ? *viewName : (view == "party" ? m.castParty() : m.castMirror());
    // Guests pass a null host and get the same rows without a remove button.
    if (host) {
      auto* remove = iconButton("tv_off", m.peopleRemoveTvTooltip(), "people-remove-tv-" + id);
      remove->signal_clicked().connect([window, host, id] {
        if (Gtk::Window* w = window.get()) PeopleDialog::removeTv(*w, host, id).detach();
      });
      o.trailing = remove;
    }
    auto* row = Gtk::make_managed<ListRow>(o);
    row->set_name("people-tv-" + id);
    rows.push_back(row);
  }
  return rows;
}

// `host` and `id` are taken by value because the coroutine suspends until the question is
// answered, and references could dangle by then. `parent` and the texts are used only before that
// point.
Task<void> PeopleDialog::removeTv(Gtk::Window& parent, std::shared_ptr<HostSession> host,
                                  std::string id) {
  const auto& m = L10n::current();
  // Joins the callback to the coroutine: the dialog's answer is given to `answer`, which resumes
  // the wait below.
  Later<bool> answer;
  ConfirmDialog& asked = ConfirmDialog::ask(
      parent,
      {"tv_off", m.peopleRemoveTvTitle(), m.peopleRemoveTvBody(), m.commonRemove(), std::nullopt},
      [answer](bool yes) mutable { answer.give(yes); });
  asked.set_name("people-remove-tv-confirm");
  const bool yes = co_await answer;
  if (!yes) co_return;
  // The cast yields null for an empty pointer or a session that isn't a HostParty, and then
  // nothing is removed.
  if (auto* party = dynamic_cast<HostParty*>(host.get())) party->removeTv(id);
}

PeopleDialog::PeopleDialog(Gtk::Window& parent, Inputs inputs)
    : KitDialog(parent,
                [&] {
                  // The base class is constructed before `inputs_`, so this still reads the
                  // parameter before it is moved from. Reading `inputs_` here would touch a member
                  // that doesn't exist yet.
                  KitDialog::Options o;
                  o.icon = inputs.controller ? "celebration" : "groups";
                  o.width = 480;
                  return o;
                }()),
      inputs_(std::move(inputs)) {
  set_name("people-dialog");
  const auto& m = L10n::current();
  if (inputs_.controller) {
    addAction(m.peopleLeaveParty(), leaveResponse, false).set_name("people-leave-party");
    // Kept in a member because rebuild() shows or hides it as the party's phase changes. It stays
    // null without a controller.
    back_ = &addAction(m.peopleBackToMenu(), backResponse, false);
    back_->set_name("people-back-to-menu");
  } else {
    addAction(m.peopleReportProblem(), reportResponse, false).set_name("people-report");
    // Only a guest can leave here; a host without a controller, or someone alone, gets no such
    // button.
    if (inputs_.session && inputs_.session->guest())
      addAction(m.peopleLeaveParty(), leaveResponse, false).set_name("people-leave");
  }
  addAction(m.commonClose(), Gtk::RESPONSE_CLOSE, true).set_name("people-close");
  if (inputs_.session)
    listeners_.push_back(inputs_.session->signal_changed().connect([this] { rebuildSoon(); }));
  if (inputs_.controller)
    listeners_.push_back(inputs_.controller->signal_changed().connect([this] { rebuildSoon(); }));
  // The first fill is direct, not queued, so the dialog has its content before it is shown.
  rebuild();
}

PeopleDialog::~PeopleDialog() {
  closed_ = true;
  lifetime_.end();
  // The session and the controller are shared and can outlive the dialog, so their signals must be
  // cut, as must a queued rebuild, since both capture `this`.
  for (auto& c : listeners_) c.disconnect();
  pending_.disconnect();
}

Task<void> PeopleDialog::run(Gtk::Window& parent, Inputs inputs) {
  auto dialog = std::make_unique<PeopleDialog>(parent, std::move(inputs));
  // Asking to go back or reporting a problem must not end the dialog, so those two responses are
  // refused. on_response() repeats this same pair and has to change with it.
  auto accept = [](int response) { return response != backResponse && response != reportResponse; };
  // Moves the stored action out while the dialog still exists; it is empty after a plain close.
  auto read = [](PeopleDialog& d, int) { return std::move(d.after_); };
  Task<std::function<void()>> running = runDialog(std::move(dialog), read, accept);
  std::function<void()> after = co_await running;
  // Leaving, creating and joining run with the dialog gone.
  if (after) after();
}

void PeopleDialog::on_response(int response) {
  if (response == leaveResponse) {
    // Only stored here. run() calls it later, and a dialog with a controller leaves the party
    // while one without ends the session.
    after_ = inputs_.controller ? inputs_.onLeaveParty : inputs_.onLeave;
  } else if (response == backResponse) {
    askBackToMenu();
  } else if (response == reportResponse) {
    openLink(*this, std::string("mailto:") + about::kSupportMail +
                        "?subject=Quillet%3A%20a%20problem%20to%20report");
  }
  // Set before the base class handles the response, so a change signal or a second choice arriving
  // during the close is ignored by rebuildSoon() and closeThen().
  if (response != backResponse && response != reportResponse) {
    closed_ = true;
    lifetime_.end();
  }
  KitDialog::on_response(response);
}

void PeopleDialog::closeThen(std::function<void()> next) {
  // The first choice wins: a second click during the close can't replace the stored action.
  if (closed_) return;
  // Must come before response(), which ends the dialog and lets run() read `after_`.
  after_ = std::move(next);
  response(Gtk::RESPONSE_CLOSE);
}

void PeopleDialog::askBackToMenu() {
  const auto& m = L10n::current();
  // The question may be answered after this dialog has closed. The token is checked before `this`
  // is touched, and the controller is held by its own pointer.
  auto alive = lifetime_.token();
  std::shared_ptr<PartyController> controller = inputs_.controller;
  ConfirmDialog::ask(*this,
                     {"celebration", m.solverStopPuzzleTitle(), m.solverStopPuzzleBody(),
                      m.peopleBackToMenu(), std::nullopt},
                     [this, alive, controller](bool yes) {
                       if (!yes || !alive) return;
                       // Closes first, then moves the party. The last call uses only the captured
                       // controller, so it needs nothing from a dialog that is already closing.
                       response(Gtk::RESPONSE_CLOSE);
                       controller->backToLobby();
                     });
}

void PeopleDialog::askRemove(const std::string& id, const std::string& name) {
  const auto& m = L10n::current();
  // The callback captures the session and the id but not `this`, so a confirmed removal still
  // works if the people dialog has closed in the meantime.
  std::shared_ptr<Session> session = inputs_.session;
  ConfirmDialog::ask(
      *this,
      {"person_remove", m.peopleRemoveTitle(streamer::shownName(*inputs_.settings, name)),
       m.peopleRemoveBody(), m.commonRemove(), std::nullopt},
      [session, id](bool yes) {
        if (!yes) return;
        if (auto* host = dynamic_cast<HostSession*>(session.get())) host->removePlayer(id);
      });
}

void PeopleDialog::rebuildSoon() {
  // Several changes in a row cost one rebuild: the first queues it and the others find it pending.
  // Waiting for idle also keeps rebuild() from dropping a button whose click handler caused the
  // change and is still running.
  if (closed_ || pending_.connected()) return;
  pending_ = Glib::signal_idle().connect([this] {
    rebuild();
    return false;
  });
}

Gtk::Widget* PeopleDialog::titleRow() {
  const auto& m = L10n::current();
  const Settings& settings = *inputs_.settings;
  std::string title;
  bool renamable = false;
  if (inputs_.controller) {
    const std::string team = inputs_.controller->team();
    // An unnamed party gets a general title. Names go through `shownName`, and since the window
    // title below uses the same string, both follow the streamer setting.
    title = team.empty() ? m.peopleTheParty() : streamer::shownName(settings, team);
    // Only the party's host gets the rename button.
    renamable = inputs_.controller->isHost();
  } else if (inputs_.session && inputs_.session->guest()) {
    title = m.peoplePlayingIn(streamer::shownName(settings, inputs_.session->hostName()));
  } else {
    title = m.solverPlayersTooltip();
  }
  // The window's own title says the same (the task bar, the window list, a screen reader).
  if (get_title() != title) set_title(title);
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  row->set_halign(Gtk::ALIGN_CENTER);
  row->set_margin_bottom(12);
  auto* label = Gtk::make_managed<Gtk::Label>(title);
  label->set_name("people-title");
  label->get_style_context()->add_class("quillet-dialog-title");
  label->set_line_wrap(true);
  label->set_justify(Gtk::JUSTIFY_CENTER);
  row->pack_start(*label, false, false);
  if (renamable) {
    auto* rename = iconButton("edit", m.peopleRenameParty(), "people-rename-party");
    std::shared_ptr<PartyController> controller = inputs_.controller;
    rename->signal_clicked().connect(
        [this, controller] { RenamePartyDialog::run(*this, controller).detach(); });
    row->pack_start(*rename, false, false);
  }
  return row;
}

void PeopleDialog::rebuild() {
  // A direct call makes a queued rebuild pointless, so that one is cancelled.
  pending_.disconnect();
  const auto& m = L10n::current();
  const Settings& settings = *inputs_.settings;
  const int width = contentWidth();
  Gtk::Box& column = content();
  dropChildren(column);
  column.pack_start(*titleRow(), false, false);

  Session* session = inputs_.session.get();
  // Null for a guest or without a session. The rest of the method uses it as the test for what
  // only a host may see or do.
  auto host = std::dynamic_pointer_cast<HostSession>(inputs_.session);
  const people::Sharing sharing =
      people::sharingOf(session != nullptr, host != nullptr, host && host->global(),
                        host && host->lan(), inputs_.controller != nullptr);
  // `back_` is set only when there is a controller, so the controller needs no check here. The
  // button shows for the host, and only once the party has left the lobby.
  if (back_) {
    back_->set_visible(inputs_.controller->isHost() &&
                       inputs_.controller->phase() != PartyPhase::lobby);
  }

  // True until a section has been added. A guest has none before the player list, so that heading
  // then goes without a top margin.
  bool first = true;
  switch (sharing) {
    case people::Sharing::party:
      // This case and the next use `host` unchecked, so sharingOf() must return them only when a
      // host session was reported to it.
      column.pack_start(
          *heading(host->global() ? m.peopleOnlineParty() : m.peopleWifiParty(), true), false,
          false);
      // Each rebuild makes a new card, so peeking starts off again and a "copied" label returns to
      // its normal text.
      column.pack_start(*Gtk::make_managed<InviteCodeCard>(*host, settings.streamerMode), false,
                        false);
      first = false;
      break;
    case people::Sharing::hostedGame: {
      column.pack_start(*heading(host->global() ? m.peopleOnlineGame() : m.peopleWifiGame(), true),
                        false, false);
      // An error is tested first, so a failed start shows its message and not an endless spinner.
      if (host->startError) {
        auto* error = wrappedLabel(*host->startError, width);
        TextStyles::error(*error);
        column.pack_start(*error, false, false);
      } else if (host->global() && host->code.size() < 6) {
        auto* spinner = Gtk::make_managed<Spinner>(28);
        spinner->set_halign(Gtk::ALIGN_CENTER);
        column.pack_start(*spinner, false, false);
      } else {
        column.pack_start(*Gtk::make_managed<InviteCodeCard>(*host, settings.streamerMode), false,
                          false);
        // The address line is for local games only, and streamer mode leaves it out to keep the
        // addresses off the screen.
        if (!host->global() && !settings.streamerMode && !host->localAddresses.empty()) {
          auto* caption = wrappedLabel(
              m.peopleJoinByAddress(people::addressList(host->localAddresses, host->port(), m)),
              width);
          caption->set_name("people-join-by-address");
          TextStyles::caption(*caption);
          caption->set_margin_top(8);
          column.pack_start(*caption, false, false);
        }
      }
      first = false;
      break;
    }
    case people::Sharing::solo: {
      column.pack_start(*heading(m.peopleSolveTogether(), true), false, false);
      auto* status = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
      status->set_name("people-solo");
      // A host can land in the solo case too; it then gets the TV icon and text in place of the
      // offline ones.
      status->pack_start(*icon(host ? "tv" : "cloud_off", 22, themeColors().onSurfaceVariant),
                         false, false);
      // The 32 is the 22 px icon plus the box's 10 px spacing, which leaves the text the rest of
      // the row.
      auto* line = wrappedLabel(host ? m.peopleSoloTv() : m.peopleOffline(), width - 32);
      // The text becomes markup here, so it is escaped first; a bare "&" or "<" in a translation
      // would make the markup invalid.
      line->set_markup("<span weight=\"600\" size=\"large\">" +
                       Glib::Markup::escape_text(line->get_text()) + "</span>");
      status->pack_start(*line, true, true);
      column.pack_start(*status, false, false);
      if (inputs_.onCreateParty && inputs_.onJoinParty) {
        // Each choice closes this dialog before the screen goes on with it.
        PartyChoices::Options choices;
        choices.onCreate = [this] { closeThen(inputs_.onCreateParty); };
        choices.onJoin = [this] { closeThen(inputs_.onJoinParty); };
        choices.createLine = m.peopleCreateLine();
        auto* card = Gtk::make_managed<PartyChoices>(choices);
        card->set_name("people-party-choices");
        card->set_margin_top(14);
        column.pack_start(*card, false, false);
      }
      first = false;
      break;
    }
    case people::Sharing::guest:
      break;
  }
  // Stands outside the switch, so an ended session says so whichever section was built above.
  if (session && session->endText()) {
    auto* ended = wrappedLabel(streamer::shownText(settings, *session->endText(), session), width);
    ended->set_name("people-end-text");
    ended->set_margin_top(10);
    TextStyles::error(*ended);
    column.pack_start(*ended, false, false);
  }
  // The solo case skips both lists, even with a session that has TVs.
  if (sharing != people::Sharing::solo && session) {
    const std::vector<Player>& players = session->players();
    column.pack_start(*heading(m.sharePlayers(static_cast<long long>(players.size())), first),
                      false, false);
    std::vector<Gtk::Widget*> rows;
    for (const Player& p : players) {
      const bool self = p.id == session->myId();
      const people::PlayerLine line = people::playerLine(p, self, settings, m);
      ListRow::Options o;
      o.leading = Gtk::make_managed<PlayerAvatar>(line.letter, p.color, 20);
      o.title = line.title;
      if (p.host) o.subtitle = m.peopleHost();
      // A host can remove any player but itself; guests get no button.
      if (host && !self) {
        auto* remove =
            iconButton("person_remove", m.peopleRemoveTooltip(), "people-remove-" + p.id);
        // Copied because `p` refers into the session's list, which may change before the click.
        const std::string id = p.id, name = p.name;
        remove->signal_clicked().connect([this, id, name] { askRemove(id, name); });
        o.trailing = remove;
      }
      auto* row = Gtk::make_managed<ListRow>(o);
      row->set_name("people-player-" + p.id);
      rows.push_back(row);
    }
    column.pack_start(*Gtk::make_managed<RowsCard>(rows, 68), false, false);

    std::vector<std::string> tvs;
    // The party state comes from the host session, else the controller, else a guest's own copy.
    // It may stay null, and the code below allows for that.
    const PartyState* state = host ? &host->party : nullptr;
    if (!state && inputs_.controller) state = inputs_.controller->state();
    if (!state) {
      if (auto* guest = dynamic_cast<ClientSession*>(session); guest && guest->party)
        state = &*guest->party;
    }
    // A host takes the TVs from its own session, even though it has a party state too; others rely
    // on the screens listed in that state.
    if (host) {
      tvs.assign(host->tvIds().begin(), host->tvIds().end());
    } else if (state) {
      tvs = state->tv.screens;
    }
    if (!tvs.empty()) {
      column.pack_start(*heading(m.peopleTvCount(static_cast<long long>(tvs.size())), false), false,
                        false);
      // Without a party state the TVs are described as mirroring.
      const std::string view = state ? state->tv.view : "mirror";
      column.pack_start(*Gtk::make_managed<RowsCard>(partyTvRows(*this, host, tvs, view), 68),
                        false, false);
    }
  }
  // Every widget above is new and starts hidden, so each rebuild has to end by showing the column.
  column.show_all();
}

}  // namespace quillet
