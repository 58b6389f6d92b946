/*
 * Lays out the assist rules as sections of rows and sends edits back along one path. `build` asks
 * for the rules and makes the rows afresh; a switch, radio button or tap leads to `change`, which
 * edits the rules object in place, has the page built again and then calls the change callback.
 * The widgets show the values they were built with, so rules changed elsewhere need a `refresh`.
 * Without a callback the page is read-only, with labels and icons where the controls would be.
 */
#include "game/dialogs/assist_settings.hpp"

#include <glibmm/main.h>
#include <gtkmm/radiobutton.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/switch.h>

#include "kit/ui_kit.hpp"
#include "l10n/l10n.hpp"
#include "theme/ui_theme.hpp"

namespace quillet {

namespace {

std::string actionLabel(AssistAction action, const AppLocalizations& m) {
  // There is no default case, so a compiler can warn when an action is added without a label; the
  // return below covers a value outside the enum.
  switch (action) {
    case AssistAction::checkSquare:
      return m.assistActionCheckSquare();
    case AssistAction::checkWord:
      return m.assistActionCheckWord();
    case AssistAction::checkPuzzle:
      return m.assistActionCheckPuzzle();
    case AssistAction::revealSquare:
      return m.assistActionRevealSquare();
    case AssistAction::revealWord:
      return m.assistActionRevealWord();
    case AssistAction::revealPuzzle:
      return m.assistActionRevealPuzzle();
    case AssistAction::revealErrors:
      return m.assistActionRevealErrors();
  }
  return {};
}

// Only revealing errors needs a word of explanation.
std::string actionLine(AssistAction action, const AppLocalizations& m) {
  // An empty line makes `switchRow` leave out the subtitle.
  return action == AssistAction::revealErrors ? m.assistRevealErrorsLine() : std::string();
}

struct LifesaverText {
  Lifesaver lifesaver;
  std::string title;
  std::string line;
};

std::vector<LifesaverText> lifesaverTexts(const AppLocalizations& m) {
  return {
      {Lifesaver::firstLetter, m.assistLifesaverFirstLetter(), m.assistLifesaverFirstLetterLine()},
      {Lifesaver::nextLetter, m.assistLifesaverNextLetter(), m.assistLifesaverNextLetterLine()},
      {Lifesaver::randomLetter, m.assistLifesaverRandomLetter(),
       m.assistLifesaverRandomLetterLine()},
      {Lifesaver::askFriend, m.solverAskFriend(), m.assistLifesaverAskFriendLine()}};
}

// The page lists the actions in this order, and an action missing here would have no switch.
constexpr std::array<AssistAction, 7> kActions{
    AssistAction::checkSquare,  AssistAction::checkWord,  AssistAction::checkPuzzle,
    AssistAction::revealSquare, AssistAction::revealWord, AssistAction::revealPuzzle,
    AssistAction::revealErrors};

// Adding a member that is present or removing one that is absent changes nothing, so callers need
// not look first.
void addOrRemove(auto& set, auto member, bool on) {
  if (on) {
    set.insert(member);
  } else {
    set.erase(member);
  }
}

}  // namespace

std::vector<CheckModeChoice> checkModeChoices(const AppLocalizations& m) {
  return {{CheckMode::off, m.assistCheckOff(), m.assistCheckOffLine()},
          {CheckMode::word, m.assistCheckWord(), m.assistCheckWordLine()},
          {CheckMode::square, m.assistCheckSquare(), m.assistCheckSquareLine()},
          {CheckMode::grid, m.assistCheckGrid(), m.assistCheckGridLine()}};
}

AssistSettingsPage::AssistSettingsPage(std::function<AssistRules&()> rules,
                                       std::function<void()> onChanged)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      rules_(std::move(rules)),
      onChanged_(std::move(onChanged)) {
  set_name("assist-settings-page");
  get_style_context()->add_class("quillet-page");
  pack_start(*Gtk::make_managed<QuilletAppBar>(L10n::current().assistSettingsTitle()), false,
             false);
  // `build` relies on both callbacks, so the initialiser list has set them before the body is
  // made.
  body_ = Gtk::make_managed<PageBody>([this](bool) { return build(); }, 720);
  pack_start(*body_, true, true);
  show_all();
}

// The order matters: the edit comes first so that the refresh lays out the new values, and the
// callback runs last, on finished rules. The check in front makes a read-only page ignore the call
// and keeps the empty `onChanged_` from being called, which would throw.
void AssistSettingsPage::change(const std::function<void(AssistRules&)>& edit) {
  if (!editable()) return;
  edit(rules_());
  refresh();
  onChanged_();
}

void AssistSettingsPage::refresh() {
  body_->refresh();
}

Gtk::Widget* AssistSettingsPage::section(const std::string& title, const std::string& line,
                                         bool first, int above) {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  auto* heading = Gtk::make_managed<SectionHeading>(title, first, true, 4);
  // `above` counts for later sections alone; the first one starts without extra space.
  if (!first) heading->set_margin_top(above);
  box->pack_start(*heading, false, false);
  auto* text = Gtk::make_managed<Gtk::Label>(line);
  text->set_xalign(0);
  text->set_line_wrap(true);
  // Lets the wrapped text take the width it is given instead of stretching the page to the length
  // of one line.
  text->set_max_width_chars(1);
  text->set_margin_start(4);
  text->set_margin_end(4);
  text->set_margin_bottom(8);
  TextStyles::secondary(*text);
  box->pack_start(*text, false, false);
  return box;
}

// Makes one on/off row whose handlers capture `value`, the state at layout time. The switch passes
// on what it now shows, a tap on the row the opposite of `value`: a row built as on sends off.
// Read-only, the row shows an on or off label and gets no handlers.
Gtk::Widget* AssistSettingsPage::switchRow(const std::string& title, const std::string& line,
                                           bool value, std::function<void(AssistRules&, bool)> set,
                                           const std::string& key) {
  const AppLocalizations& m = L10n::current();
  ListRow::Options row;
  row.title = title;
  if (!line.empty()) row.subtitle = line;
  row.subtitleLines = 2;
  if (editable()) {
    auto* toggle = Gtk::make_managed<Gtk::Switch>();
    // Set before the handler is connected, so that building the row does not count as a change.
    toggle->set_active(value);
    toggle->set_valign(Gtk::ALIGN_CENTER);
    toggle->property_active().signal_changed().connect([this, toggle, value, set] {
      const bool on = toggle->get_active();
      if (on == value) return;
      // Laying the page out again removes the switch: the change runs once it settled.
      Glib::signal_idle().connect_once(
          sigc::track_obj([this, set, on] { change([&](AssistRules& r) { set(r, on); }); }, *this));
    });
    row.trailing = toggle;
    row.onTap = [this, set, value] { change([&](AssistRules& r) { set(r, !value); }); };
  } else {
    auto* state =
        Gtk::make_managed<Gtk::Label>(value ? m.assistSettingsOn() : m.assistSettingsOff());
    TextStyles::secondary(*state);
    state->get_style_context()->add_class(value ? "quillet-assist-on" : "quillet-assist-off");
    row.trailing = state;
    row.enabled = false;
  }
  auto* widget = Gtk::make_managed<ListRow>(std::move(row));
  widget->set_name(key);
  return widget;
}

std::vector<Gtk::Widget*> AssistSettingsPage::build() {
  const AppLocalizations& m = L10n::current();
  // Refers to the caller's own object, the one `change` edits. The handlers made below capture
  // plain values such as `mode` and `action`, not this reference, and ask for the rules again when
  // they run.
  const AssistRules& rules = rules_();
  std::vector<Gtk::Widget*> out;

  if (!editable()) {
    auto* status = Gtk::make_managed<StatusCard>(StatusCard::Options{
        "lock", false, m.solverSettingsHostSetsThese(), m.assistHostSetsLine(), false});
    status->set_name("assist-host-status");
    status->set_margin_bottom(8);
    out.push_back(status);
  }
  // On a read-only page the status card stands on top, so this heading no longer counts as the
  // first and takes its 32 px above.
  out.push_back(section(m.assistCheckingSection(), m.assistCheckingLine(), editable(), 32));

  std::vector<Gtk::Widget*> modes;
  // Shared by the radio buttons of all modes, so that choosing one clears the others.
  Gtk::RadioButton::Group group;
  for (const auto& choice : checkModeChoices(m)) {
    ListRow::Options row;
    row.title = choice.title;
    row.subtitle = choice.line;
    row.subtitleLines = 2;
    const bool chosen = choice.mode == rules.checking;
    const CheckMode mode = choice.mode;
    if (editable()) {
      auto* radio = Gtk::make_managed<Gtk::RadioButton>(group);
      radio->set_active(chosen);
      radio->set_size_request(40, 40);
      radio->signal_clicked().connect([this, radio, mode] {
        // A radio button that is being cleared emits `clicked` too. Without this test, going from
        // `off` to `word` would queue a change for both modes.
        if (!radio->get_active()) return;
        // Put off until idle as in `switchRow`: the change lays the page out again, which removes
        // the radio button whose signal is still running.
        Glib::signal_idle().connect_once(sigc::track_obj(
            [this, mode] { change([mode](AssistRules& r) { r.checking = mode; }); }, *this));
      });
      row.leading = radio;
      row.onTap = [this, mode] { change([mode](AssistRules& r) { r.checking = mode; }); };
    } else {
      const auto& c = themeColors();
      auto* icon = chosen ? glyph("check_circle-fill", 24, c.primary)
                          : glyph("radio_button_unchecked", 24, c.outlineVariant);
      icon->set_size_request(40, 40);
      // The icon's shape and colour are all that mark the chosen mode here, so it gets an
      // accessible name for screen readers.
      if (chosen) icon->get_accessible()->set_name(m.startPartyChosen());
      row.leading = icon;
      row.enabled = false;
    }
    auto* widget = Gtk::make_managed<ListRow>(std::move(row));
    widget->set_name("assist-mode-" + std::string(check_mode::name(mode)));
    modes.push_back(widget);
  }
  out.push_back(Gtk::make_managed<RowsCard>(modes, 72));

  auto* notes = Gtk::make_managed<RowsCard>(
      std::vector<Gtk::Widget*>{
          switchRow(
              m.assistTellFullWrong(), m.assistTellFullWrongLine(), rules.tellFullWrong,
              [](AssistRules& r, bool on) { r.tellFullWrong = on; }, "assist-tell-full-wrong"),
          switchRow(
              m.assistMarkCorrect(), m.assistMarkCorrectLine(), rules.markCorrect,
              [](AssistRules& r, bool on) { r.markCorrect = on; }, "assist-mark-correct")},
      16);
  notes->set_margin_top(8);
  out.push_back(notes);

  out.push_back(section(m.assistActionsSection(), m.assistActionsLine(), false, 24));
  std::vector<Gtk::Widget*> actions;
  for (AssistAction action : kActions) {
    // The switch mirrors membership in `allowed`: turning it on inserts the action, turning it off
    // erases it.
    actions.push_back(switchRow(
        actionLabel(action, m), actionLine(action, m), rules.allows(action),
        [action](AssistRules& r, bool on) { addOrRemove(r.allowed, action, on); },
        "assist-action-" + std::string(assistActionName(action))));
  }
  out.push_back(Gtk::make_managed<RowsCard>(actions, 16));

  out.push_back(section(m.solverLifesaversTooltip(), m.assistLifesaversLine(), false, 24));
  std::vector<Gtk::Widget*> lifesavers;
  for (const auto& text : lifesaverTexts(m)) {
    // The handler outlives the temporary list this loop runs over, so it captures this copy rather
    // than `text`.
    const Lifesaver lifesaver = text.lifesaver;
    lifesavers.push_back(switchRow(
        text.title, text.line, rules.lifesavers.contains(lifesaver),
        [lifesaver](AssistRules& r, bool on) { addOrRemove(r.lifesavers, lifesaver, on); },
        "assist-lifesaver-" + std::string(lifesaverName(lifesaver))));
  }
  out.push_back(Gtk::make_managed<RowsCard>(lifesavers, 16));

  out.push_back(section(m.assistProtectionSection(), m.assistProtectionLine(), false, 24));
  out.push_back(Gtk::make_managed<RowsCard>(
      std::vector<Gtk::Widget*>{switchRow(
          m.assistProtectCorrect(), m.assistProtectCorrectLine(), rules.protectCorrect,
          [](AssistRules& r, bool on) { r.protectCorrect = on; }, "assist-protect-correct")},
      16));

  out.push_back(section(m.assistHintDisplaySection(), m.assistHintDisplayLine(), false, 24));
  out.push_back(Gtk::make_managed<RowsCard>(
      std::vector<Gtk::Widget*>{switchRow(
          m.assistShowRevealed(), m.assistShowRevealedLine(), rules.showRevealed,
          [](AssistRules& r, bool on) { r.showRevealed = on; }, "assist-show-revealed")},
      16));
  // GTK widgets start out hidden, so the finished ones are shown here, together with everything
  // inside them.
  for (auto* w : out) w->show_all();
  return out;
}

}  // namespace quillet
