/*
 * Builds the dialog that asks whether to host or join and the form for a new party, and runs each
 * as a coroutine that yields an optional answer. In the form, taps and switches write to choice_,
 * and refresh copies choice_ back to the marks and switches, so the widgets follow that one
 * object. Start passes through start(), which either shows a name error and keeps the form open or
 * fills result_ for ask to return. askCreateParty also carries the accepted name and code choice
 * into the settings.
 */
#include "party/screens/start/start_dialog.hpp"

#include <atkmm/object.h>
#include <gtkmm/separator.h>

#include <exception>
#include <iostream>
#include <memory>
#include <utility>

#include "kit/run_dialog.hpp"
#include "kit/wrapped_label.hpp"
#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"
#include "party/names.hpp"
#include "party/screens/bar/party_widgets.hpp"
#include "settings/settings.hpp"
#include "theme/ui_theme.hpp"

namespace quillet {

namespace {

constexpr int kContentWidth = 480;

}  // namespace

// Delegates so that one new box can be handed to the OutlinedCard base and still be filled by the
// other constructor.
PartyChoices::PartyChoices(Options options)
    : PartyChoices(std::move(options), *Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL)) {}

PartyChoices::PartyChoices(Options options, Gtk::Box& rows) : OutlinedCard(rows) {
  const auto& m = L10n::current();
  set_name("party-choices");
  ListRow::Options create;
  create.leading = Gtk::make_managed<IconTile>("celebration", TileTone::normal);
  create.title = m.startPartyCreate();
  // The caller's line replaces the standard subtitle; the join row below works the same way.
  create.subtitle = options.createLine.value_or(m.startPartyCreateLine());
  create.trailing = Gtk::make_managed<RowChevron>();
  create.onTap = std::move(options.onCreate);
  create_ = Gtk::make_managed<ListRow>(create);
  create_->set_name("party-create");

  ListRow::Options join;
  join.leading = Gtk::make_managed<IconTile>("group_add", TileTone::normal);
  join.title = m.joinTitle();
  join.subtitle = options.joinLine.value_or(m.startPartyJoinLineWifi());
  join.trailing = Gtk::make_managed<RowChevron>();
  join.onTap = std::move(options.onJoin);
  join_ = Gtk::make_managed<ListRow>(join);
  join_->set_name("party-join");

  rows.pack_start(*create_, false, false);
  rows.pack_start(*partyDivider(), false, false);
  rows.pack_start(*join_, false, false);
}

StartPartyDialog::StartPartyDialog(Gtk::Window& parent)
    : KitDialog(parent, {"celebration", L10n::current().castParty(), kContentWidth}) {
  const auto& m = L10n::current();
  set_name("start-party-dialog");
  auto* intro = wrappedLabel(m.startPartyIntro(), contentWidth(), "quillet-dialog-body");
  intro->set_margin_bottom(16);
  content().pack_start(*intro, false, false);
  PartyChoices::Options o;
  o.onCreate = [this] {
    // The answer is stored before the response is sent, because ask reads it once the response has
    // come.
    answer_ = PartyStart::create;
    response(Gtk::RESPONSE_OK);
  };
  o.onJoin = [this] {
    answer_ = PartyStart::join;
    response(Gtk::RESPONSE_OK);
  };
  o.joinLine = m.startPartyJoinLineWifi();
  choices_ = Gtk::make_managed<PartyChoices>(std::move(o));
  content().pack_start(*choices_, false, false);
  addAction(m.commonCancel(), Gtk::RESPONSE_CANCEL, false);
  show_all_children();
}

Task<std::optional<PartyStart>> StartPartyDialog::ask(Gtk::Window& parent) {
  auto dialog = std::make_unique<StartPartyDialog>(parent);
  auto read = [](StartPartyDialog& d, int response) -> std::optional<PartyStart> {
    // Cancelling or closing the dialog gives no answer, whatever answer_ holds.
    return response == Gtk::RESPONSE_OK ? d.answer() : std::nullopt;
  };
  co_return co_await runDialog(std::move(dialog), read);
}

CreatePartyDialog::CreatePartyDialog(Gtk::Window& parent, bool requireCode, bool forTv,
                                     bool inPuzzle)
    : KitDialog(parent,
                {forTv ? "tv" : "celebration", L10n::current().startPartyCreate(), kContentWidth}),
      choice_(requireCode) {
  const auto& m = L10n::current();
  set_name("create-party-dialog");
  // forTv is tested first, so it decides the text even when inPuzzle is set as well.
  intro_ = forTv      ? m.startPartyIntroTv()
           : inPuzzle ? m.peopleCreateLine()
                      : m.startPartyIntroHost();
  auto& box = content();
  auto* intro = wrappedLabel(intro_, contentWidth(), "quillet-dialog-body");
  intro->set_name("create-party-intro");
  box.pack_start(*intro, false, false);

  box.pack_start(*Gtk::make_managed<SectionHeading>(m.partyTeamName(), false, false, 0), false,
                 false);
  auto* nameRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  name_ = Gtk::make_managed<Gtk::Entry>();
  name_->set_name("create-party-name");
  name_->set_max_length(32);
  name_->set_hexpand(true);
  name_->set_activates_default(false);
  name_->set_icon_from_pixbuf(glyphPixbuf("celebration", 22, themeColors().onSurfaceVariant),
                              Gtk::ENTRY_ICON_PRIMARY);
  name_->set_text(names::randomTeamName());
  // An edit makes the old error out of date; without one there is nothing to update.
  name_->signal_changed().connect([this] {
    if (nameError_) setNameError(std::nullopt);
  });
  // Enter sends the same response as the Start button, so both go through the name check in ask.
  name_->signal_activate().connect([this] { response(Gtk::RESPONSE_OK); });
  auto* diceButton = Gtk::make_managed<Gtk::Button>();
  diceButton->set_name("create-party-dice");
  diceButton->set_image(*glyph(icons::die, 24, themeColors().onSurfaceVariant));
  diceButton->set_relief(Gtk::RELIEF_NONE);
  diceButton->set_tooltip_text(m.partyAnotherName());
  diceButton->signal_clicked().connect([this] { dice(); });
  nameRow->pack_start(*name_, true, true);
  nameRow->pack_start(*diceButton, false, false);
  box.pack_start(*nameRow, false, false);
  error_ = Gtk::make_managed<Gtk::Label>();
  error_->set_name("create-party-name-error");
  error_->set_xalign(0);
  error_->set_line_wrap(true);
  // Keeps a long message from asking for more width; the size request below sets the width at
  // which it wraps.
  error_->set_max_width_chars(1);
  error_->set_size_request(contentWidth(), -1);
  error_->set_margin_top(4);
  TextStyles::error(*error_);
  // Keeps show_all_children from showing an empty error line; setNameError decides when it is
  // visible.
  error_->set_no_show_all(true);
  box.pack_start(*error_, false, false);

  box.pack_start(*Gtk::make_managed<SectionHeading>(m.startPartyWhereHeading(), false, false, 0),
                 false, false);
  auto* kinds = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  // kind also stores the row's mark in wifiMark_ or onlineMark_, so both rows must exist before
  // refresh runs.
  wifiRow_ = kind(false);
  onlineRow_ = kind(true);
  kinds->pack_start(*wifiRow_, false, false);
  kinds->pack_start(*partyDivider(), false, false);
  kinds->pack_start(*onlineRow_, false, false);
  box.pack_start(*Gtk::make_managed<OutlinedCard>(*kinds), false, false);

  auto* askRow = partySwitchRow(
      m.startPartyAskToJoin(), m.startPartyAskToJoinSubtitle(), false, "create-party-ask",
      [this](bool on) {
        // refresh sets the switch from code, which must not count as the user's choice. Without
        // the flag the value would be fixed by the first switch change refresh makes, and would no
        // longer follow where friends join.
        if (!settingSwitches_) choice_.setAskToJoin(on);
      },
      &ask_);
  askRow->set_margin_top(8);
  box.pack_start(*askRow, false, false);
  codeRow_ = partySwitchRow(
      m.startPartyRequireCode(), m.startPartyRequireCodeSubtitle(), false, "create-party-code",
      [this](bool on) {
        if (!settingSwitches_) choice_.setRequireCode(on);
      },
      &code_);
  // Whether this row shows depends on the place chosen, so refresh decides it and
  // show_all_children passes it over.
  codeRow_->set_no_show_all(true);
  box.pack_start(*codeRow_, false, false);

  addAction(m.commonCancel(), Gtk::RESPONSE_CANCEL, false);
  addAction(m.startPartyStart(), Gtk::RESPONSE_OK, true).set_name("create-party-start");
  show_all_children();
  // Comes last, since it uses the marks, both switches and the code row, and gives them their
  // first state.
  refresh();
}

// Builds one row of the where-friends-join choice. Its mark starts without a picture; refresh
// draws it as chosen or not.
ListRow* CreatePartyDialog::kind(bool online) {
  const auto& m = L10n::current();
  auto* mark = Gtk::make_managed<Gtk::Image>();
  (online ? onlineMark_ : wifiMark_) = mark;
  ListRow::Options o;
  o.leading = Gtk::make_managed<IconTile>(online ? "globe" : "wifi", TileTone::normal);
  o.title = online ? m.startPartyOnline() : m.startPartyWifi();
  o.subtitle = online ? m.startPartyOnlineLine() : m.startPartyWifiLine();
  o.trailing = mark;
  o.onTap = [this, online] { chooseOnline(online); };
  auto* row = Gtk::make_managed<ListRow>(o);
  row->set_name(online ? "create-party-online" : "create-party-wifi");
  return row;
}

void CreatePartyDialog::chooseOnline(bool online) {
  choice_.chooseOnline(online);
  // The place affects more than the marks: with ask-to-join untouched, going from Wi-Fi to online
  // turns that switch on and hides the code row, so everything is brought up to date.
  refresh();
}

// Reads the accessible name that refresh gave the mark, so it reports what the dialog shows and
// not what choice_ holds.
bool CreatePartyDialog::shownChosen(bool online) const {
  const Gtk::Image* mark = online ? onlineMark_ : wifiMark_;
  return mark->get_accessible() &&
         mark->get_accessible()->get_name() == L10n::current().startPartyChosen();
}

void CreatePartyDialog::refresh() {
  const auto& colors = themeColors();
  for (bool online : {false, true}) {
    Gtk::Image* mark = online ? onlineMark_ : wifiMark_;
    const bool chosen = choice_.online() == online;
    if (auto pixbuf = glyphPixbuf(chosen ? "radio_button_checked" : "radio_button_unchecked", 24,
                                  chosen ? colors.primary : colors.onSurfaceVariant)) {
      mark->set(pixbuf);
    }
    // The picture alone says nothing to a screen reader, so the chosen mark also gets a name. The
    // other one is emptied, or it would keep its name from when it was chosen.
    if (auto accessible = mark->get_accessible()) {
      accessible->set_name(chosen ? L10n::current().startPartyChosen() : "");
    }
  }
  // set_active runs the switch handlers when a value changes; the flag makes them ignore changes
  // that come from here.
  settingSwitches_ = true;
  ask_->set_active(choice_.askToJoin());
  code_->set_active(choice_.requireCode());
  settingSwitches_ = false;
  codeRow_->set_visible(choice_.showsRequireCode());
  if (choice_.showsRequireCode()) codeRow_->show_all();
}

// Keeps nameError_ and the label in step; passing no error empties and hides the line.
void CreatePartyDialog::setNameError(std::optional<std::string> error) {
  nameError_ = std::move(error);
  error_->set_text(nameError_.value_or(""));
  error_->set_visible(nameError_.has_value());
  if (nameError_) reveal(*error_);
}

void CreatePartyDialog::dice() {
  name_->set_text(names::randomTeamName());
  // The changed handler does not run if the same name is drawn again, so the error is cleared
  // directly.
  setNameError(std::nullopt);
}

// Returns true only with result_ filled. The name is checked first because optionsFor gives no
// reason when it refuses, and the user needs the message.
bool CreatePartyDialog::start() {
  const std::string typed = name_->get_text();
  if (auto problem = create_choice::nameProblem(typed)) {
    setNameError(std::move(problem));
    return false;
  }
  result_ = choice_.optionsFor(typed);
  return result_.has_value();
}

Task<std::optional<PartyOptions>> CreatePartyDialog::ask(Gtk::Window& parent, bool requireCode,
                                                         bool forTv, bool inPuzzle) {
  auto dialog = std::make_unique<CreatePartyDialog>(parent, requireCode, forTv, inPuzzle);
  // Taken before the unique_ptr is moved away, as accept has to reach the dialog while it is open.
  CreatePartyDialog* d = dialog.get();
  // Start with a refused name is turned down, which keeps the dialog open; other responses pass
  // without a check.
  auto accept = [d](int response) { return response != Gtk::RESPONSE_OK || d->start(); };
  auto read = [](CreatePartyDialog& dialog, int response) -> std::optional<PartyOptions> {
    // RESPONSE_OK gets this far only after start() has returned true, so result() holds the
    // options.
    return response == Gtk::RESPONSE_OK ? dialog.result() : std::nullopt;
  };
  co_return co_await runDialog(std::move(dialog), read, accept);
}

Task<std::optional<PartyOptions>> askCreateParty(Gtk::Window& parent, Settings& settings,
                                                 bool forTv, bool inPuzzle) {
  Task<std::optional<PartyOptions>> asked =
      CreatePartyDialog::ask(parent, settings.requireCode, forTv, inPuzzle);
  std::optional<PartyOptions> options = co_await asked;
  // A cancelled form leaves the settings as they were.
  if (!options) co_return std::nullopt;
  // Only the name and the code choice go into the settings; the place and ask-to-join go back to
  // the caller alone.
  settings.teamName = options->team;
  settings.requireCode = options->requireCode;
  try {
    settings.save();
  } catch (const std::exception& failure) {
    // The party starts all the same; the name and the choice stay in this run's settings.
    std::cerr << "The settings could not be saved: " << failure.what() << '\n';
  }
  co_return options;
}

}  // namespace quillet
