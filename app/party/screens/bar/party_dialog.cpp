/*
 * Shows one party in a dialog, lets its host change the team name and the TVs, and runs the steps
 * for leaving the party or adding a TV. The dialog's content is thrown away and built again from a
 * new PartyView at each rebuild; the team name field alone is carried over. Controls do not alter
 * the display themselves: they call the controller or the HostParty, and the notification that
 * follows a change brings the rebuild. Leaving goes through leaveParty(), which puts the question
 * to a host with others present before it ends or hands over the party. The dialog then closes
 * because it follows the active party.
 */
#include "party/screens/bar/party_dialog.hpp"

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/radiobutton.h>
#include <gtkmm/scale.h>
#include <gtkmm/separator.h>
#include <gtkmm/switch.h>
#include <gtkmm/window.h>

#include <cmath>
#include <exception>
#include <iostream>
#include <utility>

#include "about/shell_pages.hpp"
#include "kit/run_dialog.hpp"
#include "kit/wrapped_label.hpp"
#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"
#include "net/party/host_party.hpp"
#include "party/controller/party.hpp"
#include "party/controller/party_home.hpp"
#include "party/names.hpp"
#include "party/screens/bar/party_widgets.hpp"
#include "party/screens/people/invite_code_card.hpp"
#include "party/screens/people/people_dialog.hpp"
#include "party/screens/tv/add_tv_dialog.hpp"
#include "puzzle/clean_text.hpp"
#include "settings/settings.hpp"
#include "theme/ui_theme.hpp"

namespace quillet {

namespace {

constexpr int kContentWidth = 480;

// A widget outside a window has some other widget, or itself, as its toplevel, so the cast is what
// tells the two cases apart. Callers get an exception instead of a dialog without a parent.
Gtk::Window& windowOf(Gtk::Widget& context) {
  if (auto* window = dynamic_cast<Gtk::Window*>(context.get_toplevel())) return *window;
  throw std::logic_error("a party dialog needs a widget in a window");
}

// A player's circle of radius 20 with one white bold letter.
class PlayerCircle : public Gtk::DrawingArea {
 public:
  PlayerCircle(std::string letter, Argb color) : letter_(std::move(letter)), color_(color) {
    // 40 is twice the radius drawn below. Centring keeps a tall row from stretching the area.
    set_size_request(40, 40);
    set_valign(Gtk::ALIGN_CENTER);
  }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    drawLetterCircle(*this, cr, get_allocated_width() / 2.0, get_allocated_height() / 2.0, 20,
                     color_, letter_);
    return true;
  }

 private:
  std::string letter_;
  Argb color_;
};

// Prefers the settings of the registered home. Without one, the live settings must exist, as the
// pointer is dereferenced.
Settings& settingsOf() {
  PartyHome* home = party::registeredHome();
  return home ? home->settings() : *Settings::live();
}

// One change of the TV settings, the other values left as they are.
template <typename Set>
HostSession::TvChange tvChange(Set set) {
  HostSession::TvChange change;
  set(change);
  return change;
}

// Keeps a failed save from leaving a signal handler as an exception: the new value stays in memory
// and the handler goes on to its next step, such as telling the TVs.
void saveQuietly(Settings& settings) {
  try {
    settings.save();
  } catch (const std::exception& failure) {
    std::cerr << "The settings could not be saved: " << failure.what() << '\n';
  }
}

}  // namespace

// ---- The host's leave question.

HostLeaveDialog::HostLeaveDialog(Gtk::Window& parent, std::optional<std::string> nextName,
                                 bool hasTvs)
    : KitDialog(parent, {"logout", L10n::current().partyLeaveTitle(), 460}),
      body_(party_bar_text::hostLeaveBody(nextName, hasTvs)) {
  const auto& m = L10n::current();
  set_name("host-leave-dialog");
  content().pack_start(*wrappedLabel(body_, contentWidth(), "quillet-dialog-body"), false, false);
  addAction(m.commonCancel(), Gtk::RESPONSE_CANCEL, false);
  // This is the one button that answers keepTvResponse, so a party without TVs cannot end the
  // question that way.
  if (hasTvs) keepTv_ = &addAction(m.partyLeaveKeepTv(), keepTvResponse, false);
  leave_ = &addAction(m.partyLeave(), Gtk::RESPONSE_OK, true);
  show_all_children();
}

Task<std::optional<HostLeave>> HostLeaveDialog::ask(Gtk::Window& parent,
                                                    std::optional<std::string> nextName,
                                                    bool hasTvs) {
  auto dialog = std::make_unique<HostLeaveDialog>(parent, std::move(nextName), hasTvs);
  // Cancel, Escape and closing the window all land in the last line: no value means the host stays
  // in the party.
  auto read = [](HostLeaveDialog&, int response) -> std::optional<HostLeave> {
    if (response == Gtk::RESPONSE_OK) return HostLeave::leave;
    if (response == keepTvResponse) return HostLeave::keepTv;
    return std::nullopt;
  };
  co_return co_await runDialog(std::move(dialog), read);
}

// ---- The party dialog.

PartyDialog::PartyDialog(Gtk::Window& parent, std::shared_ptr<PartyController> controller,
                         bool started)
    : KitDialog(parent, {"celebration", " ", kContentWidth}),
      FollowsParty(*this, std::move(controller)),
      started_(started) {
  const auto& m = L10n::current();
  set_name("party-dialog");
  // The base dialog owns the heading, so it is found by its style class among the direct children
  // of the content area. If none matches, rebuild() sets the window title alone.
  for (Gtk::Widget* child : get_content_area()->get_children()) {
    auto* label = dynamic_cast<Gtk::Label*>(child);
    if (label && label->get_style_context()->has_class("quillet-dialog-title")) titleLabel_ = label;
  }
  Gtk::Button& leave = addAction(m.partyLeave(), leaveResponse, false);
  leave.set_image(*glyph("logout", 18, themeColors().primary));
  leave.set_always_show_image(true);
  addAction(m.commonClose(), Gtk::RESPONSE_CLOSE, true);
  signal_response().connect(
      [this](int response) {
        // A signal handler cannot await, so the leave question runs as a detached task.
        if (response != leaveResponse) return;
        // The dialog closes by itself once the party is left (it follows the party).
        leaveParty(*this, FollowsParty::controller()).detach();
      },
      false);
  show_all_children();
  // Fills the dialog at once instead of waiting for a first notification. It reads `started_` and
  // `titleLabel_`, which must be set by now.
  rebuild();
}

// Following ends here, while the members are still whole. A notification arriving later in the
// destruction would reach a rebuild of an object that is partly gone.
PartyDialog::~PartyDialog() {
  stopFollowing();
}

void PartyDialog::rebuild() {
  const PartyView view = partyViewOf(*FollowsParty::controller());
  title_ = party_bar_text::dialogTitle(view, started_);
  if (titleLabel_) titleLabel_->set_text(title_);
  set_title(title_);
  auto& box = content();
  // The field is taken out of its old row before that row is dropped. It then outlives the rebuild
  // with the text typed so far, and body() can pack it again, which GTK allows just for a widget
  // without a parent.
  if (team_ && team_->get_parent()) team_->get_parent()->remove(*team_);
  dropChildren(box);
  if (!view.state) {
    auto* spinner = Gtk::make_managed<Spinner>(24);
    spinner->set_halign(Gtk::ALIGN_CENTER);
    spinner->start();
    box.pack_start(*spinner, false, false);
  } else {
    box.pack_start(*body(view), false, false);
  }
  // New GTK 3 widgets start hidden, so what was packed above needs this after each rebuild.
  box.show_all();
}

// Needs a view with a state, since the roster and the TVs are read without a check; rebuild()
// shows the spinner otherwise. A host gets the team name and the invitation above the players and
// TVs, a guest just the last two.
Gtk::Widget* PartyDialog::body(const PartyView& view) {
  const auto& m = L10n::current();
  auto controller = FollowsParty::controller();
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  bool first = true;
  // `first` tells a heading whether anything stands above it. For a guest that is the player
  // count; for a host it is the team name, unless the line shown after starting comes before it.
  auto heading = [&](const std::string& text) {
    box->pack_start(*Gtk::make_managed<SectionHeading>(text, first, false, 0), false, false);
    first = false;
  };
  if (auto line = party_bar_text::startedLine(view, started_)) {
    auto* guidance = wrappedLabel(*line, contentWidth(), "quillet-dialog-body");
    guidance->set_name("party-started-line");
    box->pack_start(*guidance, false, false);
    first = false;
  }
  HostParty* host = controller->host();
  if (host) {
    heading(m.partyTeamName());
    // The field is made once and its handlers are connected once. The controller's name is filled
    // in just here, so later rebuilds keep what the user typed, for example a name standing beside
    // its error.
    if (!team_) {
      team_ = std::make_unique<Gtk::Entry>();
      team_->set_name("party-team-name");
      team_->set_max_length(32);
      team_->set_hexpand(true);
      team_->set_text(controller->team());
      team_->set_icon_from_pixbuf(glyphPixbuf("celebration", 22, themeColors().onSurfaceVariant),
                                  Gtk::ENTRY_ICON_PRIMARY);
      team_->signal_activate().connect([this] { setTeam(team_->get_text()); });
      // Connected ahead of the default handler, and returning false lets GTK finish its own focus
      // handling, which the entry needs.
      team_->signal_focus_out_event().connect(
          [this](GdkEventFocus*) {
            onTeamFocusOut();
            return false;
          },
          false);
    }
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    row->pack_start(*team_, true, true);
    auto* diceButton = Gtk::make_managed<Gtk::Button>();
    diceButton->set_name("party-team-dice");
    diceButton->set_image(*glyph(icons::die, 24, themeColors().onSurfaceVariant));
    diceButton->set_relief(Gtk::RELIEF_NONE);
    diceButton->set_tooltip_text(m.partyAnotherName());
    diceButton->signal_clicked().connect([this] { dice(); });
    row->pack_start(*diceButton, false, false);
    box->pack_start(*row, false, false);
    // Holds the outcome of the latest rename, so the message survives rebuilds caused by other
    // changes until the next attempt.
    if (teamError_) {
      auto* error = wrappedLabel(*teamError_, contentWidth());
      error->set_name("party-team-error");
      TextStyles::error(*error);
      error->set_margin_top(4);
      box->pack_start(*error, false, false);
    }
    heading(m.partyDialogInvite());
    const bool streamerMode = view.settings && view.settings->streamerMode;
    box->pack_start(*Gtk::make_managed<InviteCodeCard>(*host, streamerMode), false, false);
  }

  // Counts the whole roster, players who are away included, to agree with the rows below. The
  // bar's status line counts connected players and can show a smaller number.
  heading(m.partyPlayerCount(static_cast<long long>(view.state->roster.size())));
  std::vector<Gtk::Widget*> rows;
  for (const party_bar_text::PlayerRow& p : party_bar_text::playerRows(view)) {
    ListRow::Options o;
    o.leading = Gtk::make_managed<PlayerCircle>(p.letter, p.color);
    o.title = p.title;
    if (!p.subtitle.empty()) o.subtitle = p.subtitle;
    rows.push_back(Gtk::make_managed<ListRow>(o));
  }
  auto* players = Gtk::make_managed<RowsCard>(rows, 56);
  players->set_name("party-players");
  box->pack_start(*players, false, false);

  heading(m.partyDialogTvCount(static_cast<long long>(view.state->tv.screens.size())));
  box->pack_start(*tvSection(view), false, false);
  return box;
}

Gtk::Widget* PartyDialog::tvSection(const PartyView& view) {
  const auto& m = L10n::current();
  auto controller = FollowsParty::controller();
  HostParty* host = controller->host();
  const TvSettings& tv = view.state->tv;
  auto* section = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  auto* inner = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  // A host reads the TVs from its own session, a guest from the shared state.
  std::vector<std::string> ids =
      host ? std::vector<std::string>(host->tvIds().begin(), host->tvIds().end()) : tv.screens;
  if (!ids.empty()) {
    const std::string viewName = tv.view == "party" ? m.tvViewEveryone() : m.tvViewMirror();
    // The cast gives a null session when this device does not host, and the rows are then built
    // without one.
    for (Gtk::Widget* row :
         partyTvRows(*this, std::dynamic_pointer_cast<HostSession>(controller->session()), ids,
                     tv.view, viewName)) {
      inner->pack_start(*row, false, false);
    }
    inner->pack_start(*partyDivider(), false, false);
  }
  ListRow::Options add;
  add.leading = Gtk::make_managed<IconTile>("tv", host ? TileTone::normal : TileTone::muted);
  add.title = m.partyDialogAddTv();
  add.subtitle = party_bar_text::addTvLine(view);
  // A guest sees the row too, muted and without an action; its second line carries the guest's
  // wording.
  if (host) {
    add.trailing = Gtk::make_managed<RowChevron>();
    add.onTap = [this, controller] { addPartyTv(*this, controller).detach(); };
  }
  auto* addRow = Gtk::make_managed<ListRow>(add);
  addRow->set_name("party-add-tv");
  inner->pack_start(*addRow, false, false);
  section->pack_start(*Gtk::make_managed<OutlinedCard>(*inner), false, false);
  // Below this point `host` is not null, which the handlers rely on.
  if (!host || tv.screens.empty()) return section;

  // What the TVs show and play, for a host with TVs.
  auto* label = Gtk::make_managed<Gtk::Label>();
  label->set_markup("<b>" + Glib::Markup::escape_text(m.tvViewLabel()) + "</b>");
  label->set_xalign(0);
  label->set_margin_top(8);
  section->pack_start(*label, false, false);
  auto* picker = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
  picker->set_name("party-tv-view");
  picker->get_style_context()->add_class("linked");
  Gtk::RadioButton::Group group;
  for (const auto& [value, text] : {std::pair<std::string, std::string>{"mirror", m.tvViewMirror()},
                                    {"party", m.tvViewEveryone()}}) {
    auto* segment = Gtk::make_managed<Gtk::RadioButton>(group, text);
    segment->set_name("party-tv-view-" + value);
    // Draws the radio buttons as plain buttons without the round indicator, so the linked pair
    // looks like one control.
    segment->set_mode(false);
    // Side by side, each label wraps when both do not fit on one line.
    if (auto* label = dynamic_cast<Gtk::Label*>(segment->get_child())) {
      label->set_line_wrap(true);
      label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
      label->set_justify(Gtk::JUSTIFY_CENTER);
    }
    // Set before the handler is connected, so showing the current view does not send it back to
    // the TVs as a change.
    segment->set_active(tv.view == value);
    // `value = value` copies the structured binding, which a C++17 lambda may not capture by its
    // bare name.
    segment->signal_toggled().connect([segment, host, value = value] {
      // Both buttons emit toggled when the choice moves, and the first one does so even during
      // building when "party" is current. The check lets just the newly chosen one send.
      if (segment->get_active()) host->setTv(tvChange([&](auto& c) { c.view = value; }));
    });
    picker->pack_start(*segment, true, true);
  }
  section->pack_start(*picker, false, false);

  auto switchRow = [&](const std::string& title, const std::string& line, bool on, const char* name,
                       std::function<void(bool)> changed) {
    section->pack_start(*partySwitchRow(title, line, on, name, std::move(changed)), false, false);
  };
  // The answers switch belongs to the mirror view; with the "party" view it is left out.
  if (tv.view == "mirror") {
    switchRow(m.castAnswers(), m.castAnswersSubtitle(), tv.answers, "party-tv-answers",
              [host](bool on) {
                // Unlike the music switch and the volume, this choice is also written to the
                // settings, and then sent to the TVs of the running party.
                Settings& settings = settingsOf();
                settings.tvAnswers = on;
                saveQuietly(settings);
                host->setTv(tvChange([&](auto& c) { c.answers = on; }));
              });
  }
  switchRow(m.tvMusic(), m.tvMusicSubtitle(), tv.music, "party-tv-music",
            [host](bool on) { host->setTv(tvChange([&](auto& c) { c.music = on; })); });
  if (tv.music) {
    auto* volumeRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    auto* volume = Gtk::make_managed<Gtk::Scale>(Gtk::ORIENTATION_HORIZONTAL);
    volume->set_name("party-tv-volume");
    volume->set_range(0, 100);
    volume->set_increments(5, 5);
    volume->set_digits(0);
    volume->set_round_digits(0);
    // As with the view picker, the value is set before connecting so that a rebuild sends nothing.
    volume->set_value(tv.volume);
    volume->set_value_pos(Gtk::POS_LEFT);
    volume->signal_value_changed().connect([volume, host] {
      // Dragging can stop between the steps of 5, so the value is brought to the nearest one: 47 /
      // 5 = 9.4 rounds to 9 and sends 45, while 48 gives 9.6, then 10, and sends 50.
      const double stepped = std::round(volume->get_value() / 5) * 5;
      host->setTv(tvChange([&](auto& c) { c.volume = static_cast<int>(std::lround(stepped)); }));
    });
    volumeRow->pack_start(*volume, true, true);
    auto* next = Gtk::make_managed<Gtk::Button>();
    next->set_name("party-tv-next");
    next->set_image(*glyph("skip_next", 22, themeColors().onSurfaceVariant));
    next->set_relief(Gtk::RELIEF_NONE);
    next->set_tooltip_text(m.tvNextTrack());
    next->signal_clicked().connect(
        [host] { host->setTv(tvChange([](auto& c) { c.skip = true; })); });
    volumeRow->pack_start(*next, false, false);
    section->pack_start(*volumeRow, false, false);
    wheelScrollsPage(*volumeRow);
  }
  return section;
}

// Enter, the dice and leaving the field all end up here. rename() gives back a message or nothing,
// and the direct rebuild shows or clears it without waiting for a notification. `renames_` counts
// attempts, refused ones included.
void PartyDialog::setTeam(const std::string& name) {
  ++renames_;
  teamError_ = FollowsParty::controller()->rename(name);
  rebuild();
}

void PartyDialog::dice() {
  const std::string name = names::randomTeamName();
  // A rebuild does not refill an existing field, so the new name has to be written into it here.
  if (team_) team_->set_text(name);
  setTeam(name);
}

void PartyDialog::onTeamFocusOut() {
  if (!team_) return;
  const std::string typed(puz::trimText(std::string(team_->get_text())));
  // Leaving the field untouched, or with just blanks added at the ends, is no rename. After Enter
  // has applied a name, the focus change therefore does not apply it again.
  if (typed == FollowsParty::controller()->team()) return;
  // Not inside the focus change: the rebuild takes the field out of its row.
  auto alive = Lifetime::of(*this);
  // The dialog may be destroyed before the idle callback runs, so `alive` is tested before `this`
  // is used. The text is copied now, as the field can change in the meantime.
  Glib::signal_idle().connect_once([this, alive, name = std::string(team_->get_text())] {
    if (alive) setTeam(name);
  });
}

Task<void> showPartyDialog(Gtk::Widget& context, std::shared_ptr<PartyController> controller) {
  auto dialog = std::make_unique<PartyDialog>(windowOf(context), std::move(controller), false);
  // Leave does not count as an answer that ends the dialog: the host may still cancel the
  // question, and the dialog then has to be there.
  auto accept = [](int response) { return response != PartyDialog::leaveResponse; };
  co_await runDialog(std::unique_ptr<Gtk::Dialog>(std::move(dialog)), accept);
}

// `started` stays with the dialog as `started_`, so the opening title and the guidance line are
// still there after later rebuilds.
Task<void> showPartyStarted(Gtk::Widget& context, std::shared_ptr<PartyController> controller) {
  auto dialog = std::make_unique<PartyDialog>(windowOf(context), std::move(controller), true);
  auto accept = [](int response) { return response != PartyDialog::leaveResponse; };
  co_await runDialog(std::unique_ptr<Gtk::Dialog>(std::move(dialog)), accept);
}

// ---- Leaving.

Task<bool> leaveParty(Gtk::Widget& context, std::shared_ptr<PartyController> controller,
                      std::function<void()> leaving) {
  // A guest, or a host with nobody else there, leaves without being asked. The result is true once
  // the party is left and false when the user stays or the party changed meanwhile.
  if (HostParty* host = controller->host(); host && host->othersHere()) {
    std::optional<std::string> nextName;
    if (auto next = host->nextHost()) {
      // The name is masked here, since the question receives plain text and knows no settings.
      nextName = party_bar_text::shownName(partyViewOf(*controller), next->name);
    }
    Task<std::optional<HostLeave>> asking =
        HostLeaveDialog::ask(windowOf(context), nextName, host->hasClaimedTvs());
    std::optional<HostLeave> choice = co_await asking;
    if (!choice) co_return false;
    // The active party can change while the question is open. An answer given for the old one is
    // then dropped, and nothing is handed over.
    if (party::activeParty().value() != controller) co_return false;
    // Runs after the last point at which leaving can be called off, and before the party is gone.
    if (leaving) leaving();
    controller->handOverAndLeave(*choice == HostLeave::keepTv);
    co_return true;
  }
  if (leaving) leaving();
  controller->leave();
  co_return true;
}

Task<void> addPartyTv(Gtk::Widget& context, std::shared_ptr<PartyController> controller) {
  // Takes a shared pointer, unlike the raw one from host(): the claim callback below keeps a copy,
  // so the session lives as long as a TV may still be claimed through it.
  auto host = std::dynamic_pointer_cast<HostParty>(controller->session());
  if (!host) co_return;
  // Where the message goes is known before anything is awaited.
  Gtk::Window& window = windowOf(context);
  // The window may be closed while the TV is being added; the watcher then gives null and the
  // message is left out.
  Watched<Gtk::Widget> bar(static_cast<Gtk::Widget&>(window));
  Task<bool> adding =
      AddTvDialog::run(window, [host](std::string code) { return host->claimTv(std::move(code)); });
  const bool added = co_await adding;
  if (added) {
    if (Gtk::Widget* shown = bar.get()) showMessageBar(*shown, L10n::current().tvAdded());
  }
}

}  // namespace quillet
