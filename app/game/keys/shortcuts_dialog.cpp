/*
 * Builds the solver's list of current keys, the key filter around a child widget and the prompt
 * for a clue number. Each dialog has a free function that starts it through runDialog, detaches
 * the run and returns a reference to the dialog, so the outcome reaches the caller through
 * callbacks. The filter asks the keymap for a verdict on a key-down and then lets the key pass,
 * swallows it or runs one of its two callbacks. It holds the keymap by reference, so the keymap
 * must outlive it.
 */
#include "game/keys/shortcuts_dialog.hpp"

#include <gtkmm/stylecontext.h>
#include <gtkmm/window.h>

#include "game/keys/key_event.hpp"
#include "game/keys/key_hints.hpp"
#include "game/keys/keymap_dialogs.hpp"
#include "kit/run_dialog.hpp"
#include "l10n/l10n.hpp"
#include "shell/hardware_keyboard.hpp"

namespace quillet {

namespace {

// The natural width is cut to one character so that long text wraps to the width the dialog gives
// instead of widening it. The label is managed, so the container it is packed into owns it.
Gtk::Label* textLabel(const std::string& text, const char* style) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_xalign(0);
  label->set_line_wrap(true);
  label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  label->set_max_width_chars(1);
  label->get_style_context()->add_class(style);
  return label;
}

}  // namespace

// ---- Shortcuts overview ----

ShortcutsDialog::ShortcutsDialog(Gtk::Window& parent, const Keymap& keymap)
    : KitDialog(parent,
                {std::string(icons::keyboard), L10n::current().keymapShortcutsTitle(), 480}) {
  const auto& m = L10n::current();
  auto& box = content();
  box.pack_start(*textLabel(m.keymapStyleLine(keymap.styleName()), "quillet-note"), false, false);
  auto* letters = textLabel(m.keymapShortcutsLettersNote(), "quillet-secondary");
  letters->set_margin_top(4);
  box.pack_start(*letters, false, false);
  for (KeyGroup group : allKeyGroups()) {
    // Collected before anything is packed, so that a group in which no action has a key gets no
    // heading either.
    std::vector<KeyAction> shown;
    for (KeyAction action : allKeyActions()) {
      if (keyActionInfo(action).group == group && !keymap.shownKeys(action).empty()) {
        shown.push_back(action);
      }
    }
    if (shown.empty()) continue;
    box.pack_start(*Gtk::make_managed<SectionHeading>(labelIn(group, m), false, true, 0), false,
                   false);
    for (KeyAction action : shown) {
      auto* line = keyCapsLine(*textLabel(labelIn(action, m), "quillet-note"), keymap, action);
      line->set_margin_bottom(6);
      box.pack_start(*line, false, false);
    }
  }
  change_ = &addAction(m.keymapChangeShortcuts(), Gtk::RESPONSE_APPLY, false);
  addAction(m.commonClose(), Gtk::RESPONSE_CLOSE, true);
  box.show_all();
}

ShortcutsDialog& showShortcuts(Gtk::Window& parent, const Keymap& keymap,
                               std::function<void()> onEdit, std::function<void()> closed) {
  auto dialog = std::make_unique<ShortcutsDialog>(parent, keymap);
  // Taken before the move, which leaves `dialog` empty; the reference holds only while the run
  // keeps the dialog alive.
  ShortcutsDialog& shown = *dialog;
  detach(runDialog(std::move(dialog)),
         [onEdit = std::move(onEdit), closed = std::move(closed)](int response) {
           // `closed` runs first and for every response, `onEdit` after it and only for the change
           // button. Either may be empty, and calling an empty std::function would throw.
           if (closed) closed();
           if (response == Gtk::RESPONSE_APPLY && onEdit) onEdit();
         });
  return shown;
}

// ---- Rebus keys ----

RebusKeys::RebusKeys(const Keymap& keymap, std::function<void(std::optional<KeyAction>)> onCommit,
                     std::function<void()> onCancel, Gtk::Widget& child)
    : keymap_(keymap),
      onCommit_(std::move(onCommit)),
      onCancel_(std::move(onCancel)),
      keys_(*this, [this](const HardwareKeyboard::KeyEvent& event) { return onKey(event); }) {
  // The box draws no window of its own and takes no focus, so focus stays with the controls inside
  // it.
  set_visible_window(false);
  set_can_focus(false);
  add(child);
}

// `keys_` is declared last and so destroyed first: the handler is gone before the callbacks that
// onKey uses.
RebusKeys::~RebusKeys() = default;

bool RebusKeys::onKey(const HardwareKeyboard::KeyEvent& event) {
  Gtk::Window* window = keys_.window();
  if (event.phase != HardwareKeyboard::Phase::down || !window) return false;
  // Only keys on their way to a control inside the box.
  Gtk::Widget* focus = window->get_focus();
  // is_ancestor does not count a widget as inside itself, hence the separate test for the box.
  // With no focus at all the key passes on.
  if (focus != this && (!focus || !focus->is_ancestor(*this))) return false;
  auto verdict = rebusKeyVerdict(keymap_, chordOf(keyPressOf(event)));
  using Kind = RebusKeyVerdict::Kind;
  switch (verdict.kind) {
    case Kind::leave:
      return false;
    case Kind::swallow:
      return true;
    case Kind::commit:
      // `then` may be empty, which finishes the rebus with no action to follow.
      onCommit_(verdict.then);
      return true;
    case Kind::cancel:
      onCancel_();
      return true;
  }
  return false;
}

// ---- Go to a clue ----

ClueNumberDialog::ClueNumberDialog(Gtk::Window& parent, Find find)
    : KitDialog(parent, {std::string(icons::tag), L10n::current().keymapGotoClueTitle(), 460}),
      find_(std::move(find)) {
  const auto& m = L10n::current();
  auto* label = textLabel(m.keymapGotoClueLabel(), "quillet-secondary");
  label->set_margin_bottom(4);
  content().pack_start(*label, false, false);
  field_ = Gtk::make_managed<Gtk::Entry>();
  field_->set_placeholder_text(m.keymapGotoClueHint());
  field_->set_max_length(12);
  field_->set_input_hints(Gtk::INPUT_HINT_UPPERCASE_CHARS);
  // Enter reaches submit through the activate signal; pressing the default button as well could
  // submit twice.
  field_->set_activates_default(false);
  field_->signal_activate().connect([this] { submit(); });
  content().pack_start(*field_, false, false);
  errorLabel_ = textLabel("", "quillet-error-text");
  errorLabel_->set_margin_top(4);
  // Keeps the empty error line hidden through the show_all below, until submit shows it.
  errorLabel_->set_no_show_all(true);
  content().pack_start(*errorLabel_, false, false);
  addAction(m.commonCancel(), Gtk::RESPONSE_CANCEL, false);
  // Go's own response leaves the prompt open; Go answers OK once a clue is found.
  auto& go = addAction(m.keymapGotoClueConfirm(), goResponse, true);
  go.signal_clicked().connect([this] { submit(); });
  content().show_all();
  field_->grab_focus();
}

void ClueNumberDialog::submit() {
  const auto& m = L10n::current();
  // Labels made with an empty number leave just the direction letters. The text is a view into a
  // temporary, so `find` must copy what it wants to keep after the call.
  if (find_(field_->get_text().raw(), m.solverClueLabelAcross(""), m.solverClueLabelDown(""))) {
    response(Gtk::RESPONSE_OK);
    return;
  }
  error_ = m.keymapGotoClueMissing();
  errorLabel_->set_text(error_);
  errorLabel_->show();
}

ClueNumberDialog& askClueNumber(Gtk::Window& parent, ClueNumberDialog::Find find,
                                std::function<void(bool)> done) {
  auto dialog = std::make_unique<ClueNumberDialog>(parent, std::move(find));
  ClueNumberDialog& shown = *dialog;
  // Refusing goResponse keeps the prompt open after a failed search, so the player can correct the
  // text. When a clue is found, submit sends OK, which is accepted and read as true; another
  // accepted response, such as Cancel, reads as false.
  auto accept = [](int response) { return response != ClueNumberDialog::goResponse; };
  auto read = [](ClueNumberDialog&, int response) { return response == Gtk::RESPONSE_OK; };
  detach(runDialog(std::move(dialog), read, accept), std::move(done));
  return shown;
}

}  // namespace quillet
