// The assist menus and actions, the lifesavers and the key dialog of the solver screen.
#include "game/assist/solver_assists.hpp"

#include <glibmm/main.h>
#include <gtkmm/entry.h>
#include <gtkmm/popover.h>
#include <gtkmm/separator.h>
#include <gtkmm/stylecontext.h>

#include <memory>

#include "game/assist/ask_friend.hpp"
#include "game/assist/life_ring_icon.hpp"
#include "game/model/game.hpp"
#include "game/solver/solver_context.hpp"
#include "kit/run_dialog.hpp"
#include "kit/ui_kit.hpp"
#include "l10n/app_localizations.hpp"
#include "platform/text.hpp"
#include "settings/settings.hpp"
#include "theme/ui_theme.hpp"

namespace quillet {

// Null when the top of the widget tree is not a window, as for a widget not yet placed in one;
// both dialogs here give up in that case.
Gtk::Window* SolverContext::window() {
  return dynamic_cast<Gtk::Window*>(widget().get_toplevel());
}

namespace {

Gtk::Label* dialogBody(const std::string& text, int width) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_line_wrap(true);
  label->set_xalign(0);
  label->set_size_request(width, -1);
  // With wrapping on, a natural width of one character keeps long text from widening the dialog;
  // the size request above sets the real width and the text wraps to it.
  label->set_max_width_chars(1);
  label->get_style_context()->add_class("quillet-dialog-body");
  return label;
}

}  // namespace

SolverAssists::~SolverAssists() {
  // This response is not OK, so closing the dialog this way neither confirms a reveal nor tries a
  // key.
  if (dialog_) dialog_->response(Gtk::RESPONSE_NONE);
}

bool SolverAssists::allows(AssistAction action) const {
  return screen_.assistState().allows(action);
}

assist_menu::Buttons SolverAssists::buttons() const {
  return assist_menu::buttons(screen_.assistState(), screen_.settings().assistOneMenu);
}

Gtk::Widget* SolverAssists::assistItem(AssistAction action) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  row->pack_start(*glyph(assist_menu::iconOf(action), 20, themeColors().ink), false, false);
  auto* label = Gtk::make_managed<Gtk::Label>(assist_menu::label(action, screen_.messages()));
  label->set_xalign(0);
  label->set_ellipsize(Pango::ELLIPSIZE_END);
  row->pack_start(*label, true, true);
  row->show_all();
  return row;
}

Gtk::MenuButton* SolverAssists::menuButton(const std::string& tooltip, Gtk::Widget& icon) {
  auto* button = Gtk::make_managed<Gtk::MenuButton>();
  button->set_tooltip_text(tooltip);
  button->get_accessible()->set_name(tooltip);
  button->get_style_context()->add_class("quillet-app-bar-button");
  button->set_relief(Gtk::RELIEF_NONE);
  button->set_image(icon);
  button->set_always_show_image(true);
  // The popover starts empty: each caller fetches it again through `get_popover()` and fills it
  // with `fillMenu`.
  auto* popover = Gtk::make_managed<Gtk::Popover>(*button);
  popover->get_style_context()->add_class("quillet-assist-menu");
  button->set_popover(*popover);
  return button;
}

namespace {

// Fills `popover` with `heading` (when not empty) and the entries of `groups`, with a
// divider between non-empty groups. Choosing an entry closes the popover and runs it;
// closing it without a choice gives the focus back.
void fillMenu(Gtk::Popover& popover, const std::string& heading,
              const std::vector<std::vector<AssistAction>>& groups, SolverAssists& assists,
              SolverContext& screen, const std::shared_ptr<bool>& chosen) {
  // The check and reveal menus refill the same popover at each opening. A popover holds one child,
  // so the old column has to go before `add` puts in the new one.
  if (Gtk::Widget* old = popover.get_child()) dropChild(popover, *old);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  column->set_margin_top(8);
  column->set_margin_bottom(8);
  if (!heading.empty()) {
    auto* title = Gtk::make_managed<Gtk::Label>(text::toUpper(heading));
    SectionHeading::style(*title);
    title->set_xalign(0);
    title->set_size_request(-1, 32);
    title->set_margin_start(16);
    title->set_margin_end(16);
    title->get_accessible()->set_role(Atk::ROLE_HEADING);
    title->set_name("assist-menu-heading");
    column->pack_start(*title, false, false);
  }
  // Cleared at the first group that has entries, not at the first group, so an empty group in
  // front leaves no divider on top: sizes 0 and 3 give three entries and no divider.
  bool first = true;
  for (const auto& group : groups) {
    if (group.empty()) continue;
    if (!first) {
      auto* divider = Gtk::make_managed<Gtk::Separator>(Gtk::ORIENTATION_HORIZONTAL);
      divider->set_margin_top(7);
      divider->set_margin_bottom(8);
      divider->set_name("assist-menu-divider");
      column->pack_start(*divider, false, false);
    }
    first = false;
    for (AssistAction action : group) {
      auto* entry = Gtk::make_managed<Gtk::Button>();
      entry->set_relief(Gtk::RELIEF_NONE);
      entry->get_style_context()->add_class("quillet-assist-entry");
      entry->set_size_request(220, 48);
      entry->add(*assists.assistItem(action));
      entry->set_name(std::string("assist-") + std::string(assistActionName(action)));
      // The flag goes up before `popdown`, because the closed handler reads it; still false, it
      // would make that handler call `refocus` on top of whatever the action does. `popover` and
      // `assists` are held by reference and must outlive the entry, while `chosen` is a shared
      // copy.
      entry->signal_clicked().connect([&popover, &assists, action, chosen] {
        *chosen = true;
        popover.popdown();
        // A signal handler cannot await, so the task is left to run on by itself.
        assists.assistAction(action).detach();
      });
      column->pack_start(*entry, false, false);
    }
  }
  column->show_all();
  popover.add(*column);
  (void)screen;
}

}  // namespace

Gtk::MenuButton* SolverAssists::assistMenu(bool reveal) {
  const AppLocalizations& m = screen_.messages();
  auto* icon = glyph(reveal ? "visibility-fill" : "checklist-fill", 24, Gdk::RGBA("#FFFFFF"));
  auto* button =
      menuButton(reveal ? m.solverRevealMenuTooltip() : m.solverCheckMenuTooltip(), *icon);
  button->set_name(reveal ? "assist-reveal-menu" : "assist-check-menu");
  // Shared ownership, because the handlers use the flag after this method has returned: opening
  // lowers it, choosing an entry raises it, closing reads it.
  auto chosen = std::make_shared<bool>(false);
  Gtk::Popover& popover = *button->get_popover();
  popover.signal_show().connect([this, &popover, reveal, chosen] {
    *chosen = false;
    // The empty heading leaves out the title row, and a single group never gets a divider. The
    // state is read at each opening, so the entries follow the rules as they stand then.
    fillMenu(popover, {}, {assist_menu::allowed(screen_.assistState(), reveal)}, *this, screen_,
             chosen);
  });
  popover.signal_closed().connect([this, chosen] {
    if (!*chosen) screen_.refocus();
  });
  return button;
}

Gtk::MenuButton* SolverAssists::assistOneMenu() {
  const AppLocalizations& m = screen_.messages();
  auto* icon = Gtk::make_managed<LifeRingIcon>(24, rgba(0xFFFFFFFF), true);
  auto* button = menuButton(m.solverAssistMenuTooltip(), *icon);
  button->set_name("assist-menu");
  auto chosen = std::make_shared<bool>(false);
  // Read once, so both groups come from the same state. Unlike in `assistMenu`, opening the
  // popover does not fill it again; new entries need a new button.
  const assist_menu::AssistState state = screen_.assistState();
  // Checks come first and reveals second, with a divider when both groups have entries.
  fillMenu(*button->get_popover(), m.settingsGroupAssist(),
           {assist_menu::allowed(state, false), assist_menu::allowed(state, true)}, *this, screen_,
           chosen);
  // Without this reset, one choice would leave the flag raised, and later closings without a
  // choice would no longer give the focus back.
  button->get_popover()->signal_show().connect([chosen] { *chosen = false; });
  button->get_popover()->signal_closed().connect([this, chosen] {
    if (!*chosen) screen_.refocus();
  });
  return button;
}

// Sound and message are each optional; the focus goes back even when an outcome carries neither.
void SolverAssists::show(const assist_menu::Outcome& outcome) {
  if (outcome.sound) Sounds::instance()->effect(*outcome.sound);
  if (outcome.message) screen_.toast(*outcome.message);
  screen_.refocus();
}

// Runs the action in up to two passes. The first is unconfirmed, and the outcome's `next` says
// whether something must come before it: a key request goes to `enterKey`, which does its own
// toast and focus, while a reveal question is asked and, on a yes, leads to a second, confirmed
// pass. The outcome of the last pass goes to `show`.
Task<void> SolverAssists::assistAction(AssistAction action) {
  const Lifetime::Token alive = lifetime_.token();
  // Capturing by reference holds across the waits, since the captured variables live in the
  // coroutine's frame. The game, state and settings are fetched again at each call, so the second
  // pass sees their current values.
  const auto run = [&](bool confirmed) {
    return assist_menu::runAction(screen_.game(), action, screen_.assistState(), screen_.isGuest(),
                                  confirmed, screen_.settings().soundEffects, screen_.messages());
  };
  assist_menu::Outcome outcome = run(false);
  using Next = assist_menu::Outcome::Next;
  if (outcome.next == Next::enterKey) {
    // Nothing of this object is used after this wait, so the token needs no check here.
    co_await enterKey();
    co_return;
  }
  if (outcome.next == Next::confirmRevealPuzzle) {
    const bool yes = co_await confirmRevealPuzzle();
    // The screen may go away while the question is open. The token, taken before the wait, tells
    // so without touching `screen_`.
    if (!alive) co_return;
    if (!yes) {
      screen_.refocus();
      co_return;
    }
    // The rules may have changed while the question was open (a party host switching
    // reveals off): they are asked again before anything is revealed.
    outcome = run(true);
  }
  show(outcome);
}

Task<bool> SolverAssists::confirmRevealPuzzle() {
  Gtk::Window* parent = screen_.window();
  // With no window to attach the dialog to, the answer is no and nothing is revealed.
  if (!parent) co_return false;
  const AppLocalizations& m = screen_.messages();
  auto dialog = std::make_unique<KitDialog>(
      *parent, KitDialog::Options{"visibility", m.solverRevealPuzzleTitle(), 460});
  dialog->set_name("reveal-puzzle-dialog");
  auto* body = dialogBody(m.solverRevealPuzzleBody(), dialog->contentWidth());
  dialog->content().pack_start(*body, false, false);
  body->show();
  dialog->addAction(m.solverRevealConfirm(), Gtk::RESPONSE_OK, false).set_name("reveal-confirm");
  dialog->addAction(m.solverKeepSolving(), Gtk::RESPONSE_CANCEL, true).set_name("keep-solving");
  // Keeping on solving is the default, and OK alone counts as a yes, so cancelling or closing the
  // dialog reveals nothing.
  dialog->set_default_response(Gtk::RESPONSE_CANCEL);
  const Lifetime::Token alive = lifetime_.token();
  // Taken before the move below hands the dialog over. The pointer serves `openDialog`, the
  // destructor and the comparison after the wait.
  Gtk::Dialog* shown = dialog.get();
  dialog_ = shown;
  Task<int> asked = runDialog(std::move(dialog));
  const int response = co_await asked;
  // `alive` comes first because `dialog_` belongs to this object. The comparison keeps a late
  // finish from clearing the pointer to a dialog opened since; `shown` is compared here, not
  // followed.
  if (alive && dialog_ == shown) dialog_ = nullptr;
  co_return response == Gtk::RESPONSE_OK;
}

std::vector<Lifesaver> SolverAssists::lifesavers() const {
  return assist_menu::lifesavers(screen_.assistState());
}

Task<void> SolverAssists::lifesaver(Lifesaver which) {
  const Lifetime::Token alive = lifetime_.token();
  const assist_menu::Outcome outcome =
      assist_menu::runLifesaver(screen_.game(), which, screen_.assistState(), screen_.messages());
  if (outcome.next == assist_menu::Outcome::Next::askFriend) {
    co_await askFriend();
    // `askFriend` may show a toast but leaves the focus alone, so it is given back here, whether
    // or not anything was copied.
    if (alive) screen_.refocus();
    co_return;
  }
  show(outcome);
}

Task<void> SolverAssists::askFriend() {
  const Lifetime::Token alive = lifetime_.token();
  const Game& game = screen_.game();
  // Null when no word is current: there is nothing to ask about, and the call ends without a
  // message.
  const Word* word = game.currentWord();
  if (!word) co_return;
  // The text is complete before the wait, so neither `game` nor `word` is needed after it, when
  // they might no longer be valid.
  std::string text = ask_friend::askFriendText(game, *word, game.puz().title(), screen_.messages());
  const bool copied = co_await ask_friend::shareAskFriend(std::move(text));
  if (alive && copied) screen_.toast(screen_.messages().solverAskFriendCopied());
}

// Builds the dialog, hands it to `runDialog` together with `accept`, and waits. `accept` judges
// each response while the dialog is up: false keeps it open with an error under the field, true
// lets it close. When OK arrives after the wait, the puzzle has already been unlocked, and what
// remains is the toast and the focus.
Task<void> SolverAssists::enterKey() {
  Gtk::Window* parent = screen_.window();
  if (!parent) co_return;
  const Lifetime::Token alive = lifetime_.token();
  const AppLocalizations& m = screen_.messages();
  auto dialog =
      std::make_unique<KitDialog>(*parent, KitDialog::Options{"key", m.solverKeyTitle(), 460});
  dialog->set_name("key-dialog");
  auto* body = dialogBody(m.solverKeyBody(), dialog->contentWidth());
  body->set_margin_bottom(16);
  dialog->content().pack_start(*body, false, false);
  auto* caption = Gtk::make_managed<Gtk::Label>(m.solverKeyLabel());
  caption->set_xalign(0);
  TextStyles::caption(*caption);
  dialog->content().pack_start(*caption, false, false);
  auto* field = Gtk::make_managed<Gtk::Entry>();
  field->set_name("key-field");
  field->set_max_length(4);
  // The purpose is a hint to input methods such as on-screen keyboards; the changed handler below
  // is what keeps other characters out.
  field->set_input_purpose(Gtk::INPUT_PURPOSE_DIGITS);
  // Enter in the field triggers the dialog's default response, set to OK below, and so acts as
  // Unlock.
  field->set_activates_default(true);
  field->get_accessible()->set_name(m.solverKeyLabel());
  dialog->content().pack_start(*field, false, false);
  auto* under = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* error = Gtk::make_managed<Gtk::Label>();
  error->set_name("key-error");
  error->set_xalign(0);
  error->set_line_wrap(true);
  TextStyles::error(*error);
  auto* counter = Gtk::make_managed<Gtk::Label>("0/4");
  TextStyles::caption(*counter);
  under->pack_start(*error, true, true);
  under->pack_end(*counter, false, false);
  dialog->content().pack_start(*under, false, false);
  dialog->content().show_all();
  // Digits only: anything else typed or pasted is dropped.
  field->signal_changed().connect([field, counter] {
    const std::string typed = field->get_text();
    std::string digits;
    for (char c : typed) {
      if (c >= '0' && c <= '9') digits += c;
    }
    // Setting the text fires this handler again, and that inner call updates the counter, hence
    // the return. `1a2` becomes `12`; the second pass finds nothing to drop, which ends the
    // recursion, and shows 2/4.
    if (digits != typed) {
      field->set_text(digits);
      return;
    }
    counter->set_text(std::to_string(digits.size()) + "/4");
  });
  dialog->addAction(m.commonCancel(), Gtk::RESPONSE_CANCEL, false).set_name("key-cancel");
  dialog->addAction(m.solverUnlock(), Gtk::RESPONSE_OK, true).set_name("key-unlock");
  dialog->set_default_response(Gtk::RESPONSE_OK);
  field->grab_focus();

  // Unlock keeps the dialog open until the key is right.
  auto accept = [this, alive, field, error](int response) {
    // Cancelling passes straight through, and so does any response once the screen is gone; the
    // test comes before the first use of `screen_`.
    if (response != Gtk::RESPONSE_OK || !alive) return true;
    const AppLocalizations& m = screen_.messages();
    const std::string key = field->get_text();
    // Beyond the message, this keeps an empty text from `std::stoi`, which would throw. The field
    // holds ASCII digits alone, so four characters convert without overflow: `0042` gives 42.
    if (key.size() != 4) {
      error->set_text(m.solverKeyLength());
      return false;
    }
    // The game is unlocked here, while the dialog is still open; a refusal leaves the field as it
    // is for another try.
    if (!screen_.game().unlock(std::stoi(key))) {
      error->set_text(m.solverKeyWrong());
      return false;
    }
    return true;
  };
  Gtk::Dialog* shown = dialog.get();
  // Set before the wait, so that the destructor and `openDialog` can reach the dialog while it is
  // up.
  dialog_ = shown;
  Task<int> asked = runDialog(std::move(dialog), accept);
  const int response = co_await asked;
  // Everything below uses this object or its screen, so a dead token ends the task here.
  if (!alive) co_return;
  if (dialog_ == shown) dialog_ = nullptr;
  // Only a right key ends the dialog with OK.
  if (response == Gtk::RESPONSE_OK) {
    // Fetched again rather than reusing `m`, which was taken before the wait.
    const AppLocalizations& messages = screen_.messages();
    screen_.toast(screen_.game().solved() ? messages.solverUnlockedSolved()
                                          : messages.solverUnlocked());
  }
  // Reached after a cancel as well, so the focus returns whichever way the dialog closed.
  screen_.refocus();
}

// Font sizes go through `size`, while paddings and minimum heights are fixed pixels that do not
// grow with the text. The result of `size` is spliced in as it is, so it must be a complete CSS
// length, unit included. Names with an `@` are GTK colour names that the loaded styles must
// define.
std::string solverAssistsCss(const std::function<std::string(double)>& size) {
  std::string css;
  css +=
      "popover.quillet-assist-menu { padding: 0; background-color: @quillet_card; "
      "border-color: alpha(@m3_outline_variant, 0.6); }\n";
  css += "popover.quillet-assist-menu separator { background-color: @m3_outline_variant; }\n";
  // The height repeats the size request `fillMenu` gives an entry, and the side padding matches
  // the 16 px margins of the menu's heading.
  css +=
      "button.quillet-assist-entry { border-radius: 0; padding: 0 16px; min-height: 48px; "
      "color: @quillet_ink; }\n";
  css += "button.quillet-assist-entry label { font-size: " + size(15) + "; font-weight: 400; }\n";
  css +=
      ".quillet-message-bar { background-color: @quillet_ink; border-radius: 8px; padding: 6px 8px "
      "6px "
      "16px; box-shadow: 0 2px 6px alpha(#000000, 0.3); }\n";
  css += ".quillet-message-bar-text { font-size: " + size(14) +
         "; color: @quillet_card; padding: 8px 0; }\n";
  css +=
      "button.quillet-message-bar-action { background: none; border: none; box-shadow: none; "
      "color: @quillet_card; border-radius: 999px; padding: 6px 12px; }\n";
  css +=
      "button.quillet-message-bar-action label { font-weight: 800; text-decoration-line: "
      "underline; }\n";
  css +=
      "button.quillet-message-bar-close { background: none; border: none; box-shadow: none; "
      "border-radius: 999px; padding: 4px; min-width: 32px; min-height: 32px; }\n";
  css += ".quillet-rate-message { font-size: " + size(14) + "; color: @quillet_ink; }\n";
  css += ".quillet-rate-word { font-size: " + size(14) +
         "; font-weight: 600; color: @m3_on_surface_variant; }\n";
  css += ".quillet-finish-streak { font-size: " + size(18) + "; color: @quillet_ink; }\n";
  css +=
      ".quillet-constructor-note { background-color: @m3_secondary_container; border-radius: "
      "12px; padding: 12px 14px; color: @m3_on_secondary_container; }\n";
  css += ".quillet-constructor-heading { font-size: " + size(12) +
         "; font-weight: 800; letter-spacing: 0.6px; }\n";
  // The zeroed minimum size and padding undo what a theme gives buttons, so a star takes up no
  // more room than its content.
  css +=
      "button.quillet-star { background: none; border: none; box-shadow: none; padding: 0; "
      "min-width: 0; min-height: 0; }\n";
  return css;
}

}  // namespace quillet
