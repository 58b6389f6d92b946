#include "game/keys/keymap_dialogs.hpp"

#include <gtkmm/button.h>
#include <gtkmm/flowbox.h>
#include <gtkmm/stylecontext.h>

#include "game/keys/key_event.hpp"
#include "kit/run_dialog.hpp"
#include "l10n/l10n.hpp"
#include "shell/hardware_keyboard.hpp"
#include "theme/ui_theme.hpp"

namespace quillet {

namespace {

void addClass(Gtk::Widget& w, const char* name) {
  w.get_style_context()->add_class(name);
}

// A row that wraps its children, `spacing` apart both ways.
Gtk::FlowBox* wrapRow(int spacing) {
  auto* row = Gtk::make_managed<Gtk::FlowBox>();
  row->set_selection_mode(Gtk::SELECTION_NONE);
  row->set_homogeneous(false);
  row->set_row_spacing(spacing);
  row->set_column_spacing(spacing);
  row->set_min_children_per_line(1);
  row->set_max_children_per_line(32);
  row->set_valign(Gtk::ALIGN_START);
  return row;
}

void addToRow(Gtk::FlowBox& row, Gtk::Widget& child) {
  row.add(child);
  if (auto* slot = child.get_parent()) slot->set_can_focus(false);
}

Gtk::Label* wrappedLabel(const std::string& text, int width) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_line_wrap(true);
  label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  label->set_xalign(0);
  label->set_max_width_chars(1);
  label->set_size_request(width, -1);
  return label;
}

}  // namespace

KeyCap::KeyCap(const std::string& label) : Gtk::Label(label) {
  addClass(*this, "quillet-key-cap");
  set_halign(Gtk::ALIGN_START);
}

Gtk::Widget* keyCaps(const Keymap& keymap, KeyAction action) {
  auto shown = keymap.shownKeys(action);
  if (shown.empty()) {
    auto* none = Gtk::make_managed<Gtk::Label>(L10n::current().keymapNoKey());
    none->set_xalign(0);
    TextStyles::caption(*none);
    return none;
  }
  auto* row = wrapRow(4);
  for (const auto& chord : shown)
    addToRow(*row, *Gtk::make_managed<KeyCap>(chordLabel(action, chord)));
  row->show_all();
  return row;
}

// ---- Capture ----

KeyCaptureDialog::KeyCaptureDialog(Gtk::Window& parent, const Keymap& keymap, KeyAction action)
    : KitDialog(parent,
                {std::string(icons::keyboard),
                 L10n::current().keymapPressKeyTitle(labelIn(action, L10n::current())), 460}),
      keymap_(keymap),
      action_(action) {
  const auto& m = L10n::current();
  auto* note = wrappedLabel(m.keymapPressKeyNote(), contentWidth());
  addClass(*note, "quillet-note");
  content().pack_start(*note, false, false);

  card_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  card_->set_valign(Gtk::ALIGN_CENTER);
  card_->set_halign(Gtk::ALIGN_CENTER);
  auto* outlined = Gtk::make_managed<OutlinedCard>(*card_);
  addClass(*outlined, "quillet-capture-card");
  outlined->set_margin_top(16);
  content().pack_start(*outlined, false, false);

  verdictLabel_ = wrappedLabel("", contentWidth());
  verdictLabel_->set_margin_top(8);
  verdictLabel_->set_no_show_all(true);
  content().pack_start(*verdictLabel_, false, false);

  addAction(m.commonCancel(), Gtk::RESPONSE_CANCEL, false);
  confirm_ = &addAction(m.keymapAdd(), Gtk::RESPONSE_OK, true);
  // The dialog has every key: Esc, Tab and Enter neither close it nor move the focus.
  keys_.emplace(*this, [this](const HardwareKeyboard::KeyEvent& event) { return onKey(event); });
  content().show_all();
  refresh();
}

KeyCaptureDialog::~KeyCaptureDialog() = default;

KeyCaptureDialog& KeyCaptureDialog::ask(Gtk::Window& parent, const Keymap& keymap, KeyAction action,
                                        std::function<void(std::optional<KeyChord>)> done) {
  auto dialog = std::make_unique<KeyCaptureDialog>(parent, keymap, action);
  KeyCaptureDialog& shown = *dialog;
  auto read = [](KeyCaptureDialog& d, int response) {
    std::optional<KeyChord> chord;
    if (response == Gtk::RESPONSE_OK && !d.refused_) chord = d.captured_;
    return chord;
  };
  dialog->show();
  dialog->present();
  detach(runDialog(std::move(dialog), read), std::move(done));
  return shown;
}

bool KeyCaptureDialog::onKey(const HardwareKeyboard::KeyEvent& event) {
  using Phase = HardwareKeyboard::Phase;
  KeyPress press = keyPressOf(event);
  LogicalKey key = normalizeKey(press.key);
  if (keys::isModifier(key)) {
    if (event.phase == Phase::down) pendingModifier_ = key;
    if (event.phase == Phase::up && pendingModifier_ == key) {
      captured_ = KeyChord{.key = key};
      pendingModifier_.reset();
      refresh();
    }
  } else if (event.phase == Phase::down) {
    pendingModifier_.reset();
    captured_ = chordOf(press);
    refresh();
  }
  return true;
}

void KeyCaptureDialog::refresh() {
  const auto& m = L10n::current();
  for (auto* child : card_->get_children()) card_->remove(*child);
  Gtk::Widget* face;
  if (captured_) {
    face = Gtk::make_managed<KeyCap>(chordLabel(action_, *captured_));
  } else {
    auto* waiting = Gtk::make_managed<Gtk::Label>(m.keymapWaitingForKey());
    TextStyles::secondary(*waiting);
    face = waiting;
  }
  face->set_halign(Gtk::ALIGN_CENTER);
  card_->pack_start(*face, false, false);
  face->show();

  refused_ = false;
  std::optional<KeyAction> other;
  verdictText_.clear();
  if (captured_) {
    const KeyChord& c = *captured_;
    const auto& mine = keymap_.keysFor(action_);
    if (auto reason = reservedReason(c)) {
      verdictText_ = *reason;
      refused_ = true;
    } else if (action_ == KeyAction::pencilHold && (!c.bareModifier() || c.key == keys::meta)) {
      verdictText_ = m.keymapHoldNeedsModifier();
      refused_ = true;
    } else if (std::find(mine.begin(), mine.end(), c) != mine.end()) {
      verdictText_ = m.keymapAlreadyThisAction();
      refused_ = true;
    } else if (keymap_.isFull(action_)) {
      verdictText_ = m.keymapKeysFull();
      refused_ = true;
    } else if ((other = keymap_.conflict(action_, c))) {
      verdictText_ = m.keymapConflictQuestion(c.label(), labelIn(*other, m));
    }
  }
  auto style = verdictLabel_->get_style_context();
  style->remove_class("quillet-error-text");
  style->remove_class("quillet-note");
  style->add_class(refused_ ? "quillet-error-text" : "quillet-note");
  verdictLabel_->set_text(verdictText_);
  verdictLabel_->set_visible(!verdictText_.empty());
  confirm_->set_label(other && !refused_ ? m.keymapReplace() : m.keymapAdd());
  confirm_->set_sensitive(captured_.has_value() && !refused_);
}

// ---- The action's chords ----

ActionDialog::ActionDialog(Gtk::Window& parent, Keymap& keymap, KeyAction action,
                           std::function<void()> onChanged)
    : KitDialog(parent, {"", labelIn(action, L10n::current()), 460}),
      keymap_(keymap),
      action_(action),
      onChanged_(std::move(onChanged)) {
  addAction(L10n::current().commonDone(), Gtk::RESPONSE_CLOSE, true);
  signal_hide().connect([this] { open_.end(); });
  rebuild();
}

ActionDialog& ActionDialog::open(Gtk::Window& parent, Keymap& keymap, KeyAction action,
                                 std::function<void()> onChanged, std::function<void()> closed) {
  auto dialog = std::make_unique<ActionDialog>(parent, keymap, action, std::move(onChanged));
  ActionDialog& shown = *dialog;
  detach(runDialog(std::move(dialog)), [closed = std::move(closed)](int) {
    if (closed) closed();
  });
  return shown;
}

void ActionDialog::change(const std::function<void()>& edit) {
  edit();
  rebuild();
  if (onChanged_) onChanged_();
}

void ActionDialog::add() {
  // The capture dialog reports back only while this dialog is still open.
  KeyCaptureDialog::ask(*this, keymap_, action_,
                        [this, alive = open_.token()](std::optional<KeyChord> chord) {
                          if (!chord || !alive) return;
                          change([this, chord] { keymap_.bind(action_, *chord); });
                        });
}

void ActionDialog::rebuild() {
  const auto& m = L10n::current();
  auto& box = content();
  for (auto* child : box.get_children()) box.remove(*child);

  const auto& chords = keymap_.keysFor(action_);
  if (chords.empty()) {
    auto* none = Gtk::make_managed<Gtk::Label>(m.keymapNoKey());
    none->set_xalign(0);
    TextStyles::secondary(*none);
    box.pack_start(*none, false, false);
  }
  for (const auto& chord : chords) {
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    auto* cap = Gtk::make_managed<KeyCap>(chordLabel(action_, chord));
    cap->set_valign(Gtk::ALIGN_CENTER);
    line->pack_start(*cap, false, false);
    auto* remove = Gtk::make_managed<Gtk::Button>();
    remove->set_relief(Gtk::RELIEF_NONE);
    remove->set_image(*glyph(icons::close, 20, themeColors().onSurfaceVariant));
    remove->set_tooltip_text(m.keymapRemoveKeyTooltip());
    remove->signal_clicked().connect(
        [this, chord] { change([this, chord] { keymap_.unbind(action_, chord); }); });
    line->pack_end(*remove, false, false);
    box.pack_start(*line, false, false);
  }

  auto* actions = wrapRow(8);
  actions->set_margin_top(8);
  auto* addButton = Gtk::make_managed<Gtk::Button>();
  auto* addLine = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  addLine->pack_start(*glyph(icons::add, 18, themeColors().primary), false, false);
  addLine->pack_start(*Gtk::make_managed<Gtk::Label>(m.keymapAddKey()), false, false);
  addButton->add(*addLine);
  addClass(*addButton, "quillet-outlined-button");
  addButton->signal_clicked().connect([this] { add(); });
  // A chord past the most an action keeps would be lost at the next start.
  bool full = keymap_.isFull(action_);
  addButton->set_sensitive(!full);
  addToRow(*actions, *addButton);

  if (keymap_.keysDiffer(action_)) {
    auto* reset =
        Gtk::make_managed<Gtk::Button>(m.keymapResetAction(key_preset::title(keymap_.preset)));
    addClass(*reset, "quillet-text-button");
    reset->signal_clicked().connect([this] { change([this] { keymap_.resetAction(action_); }); });
    addToRow(*actions, *reset);
  }
  box.pack_start(*actions, false, false);
  if (full) {
    auto* note = wrappedLabel(m.keymapKeysFull(), contentWidth());
    note->set_margin_top(8);
    TextStyles::secondary(*note);
    box.pack_start(*note, false, false);
  }
  box.show_all();
}

}  // namespace quillet
