/*
 * Draws the chords of a keymap action as key caps and lets the player change them. CapRow does its
 * own measuring and line breaking, and uses the same helpers to request its height and to place
 * its children. ActionDialog lists an action's chords and edits the keymap directly through
 * change(), which rebuilds the list and reports. Its add() opens KeyCaptureDialog, which only
 * reads the keymap: key events become a candidate chord, refresh() judges it, and a confirmed
 * chord travels back through a callback to be bound.
 */
#include "game/keys/keymap_dialogs.hpp"

#include <gtkmm/button.h>
#include <gtkmm/container.h>
#include <gtkmm/flowbox.h>
#include <gtkmm/stylecontext.h>

#include "game/keys/key_event.hpp"
#include "kit/run_dialog.hpp"
#include "kit/ui_kit.hpp"
#include "kit/wrapped_label.hpp"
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
  // A flow box puts the child in a focusable slot of its own; without this, Tab would stop at the
  // slot and then again at the button inside.
  if (auto* slot = child.get_parent()) slot->set_can_focus(false);
}

// Key caps side by side, `spacing` apart both ways, each at its natural width, wrapping
// onto more lines where the width runs out; never narrower than its widest cap. With a
// leading widget (a row's label), the caps take the end side of the row, up to 60 % of
// it, the leading widget the rest, and both are centred on the row's height; a cap wider
// than that share puts the caps under the leading widget instead. (A flow box sizes its
// children by columns and cuts them.)
class CapRow : public Gtk::Container {
 public:
  // The leading widget is parented here and not through add(), which would count it as a cap.
  // Without a window of its own, the row has to give its children coordinates in the surrounding
  // window, which is why on_size_allocate adds the row's origin.
  CapRow(Gtk::Widget* leading, int spacing) : leading_(leading), spacing_(spacing) {
    set_has_window(false);
    if (leading_) leading_->set_parent(*this);
  }

  void addCap(Gtk::Widget& cap) {
    caps_.push_back(&cap);
    cap.set_parent(*this);
    if (cap.get_visible()) queue_resize();
  }

 protected:
  GType child_type_vfunc() const override { return Gtk::Widget::get_type(); }
  void on_add(Gtk::Widget* child) override { addCap(*child); }
  // Serves both kinds of child. The visibility is read first because unparent() drops the row's
  // reference, which may be the last one. Losing the leading widget turns the row into a plain cap
  // row, since the layout helpers test leading_ for null.
  void on_remove(Gtk::Widget* child) override {
    const bool visible = child->get_visible();
    if (child == leading_) {
      leading_ = nullptr;
    } else {
      std::erase(caps_, child);
    }
    child->unparent();
    if (visible) queue_resize();
  }
  // The callback may remove the child it is given, and on_remove then edits caps_, so the walk
  // goes over a copy.
  void forall_vfunc(gboolean, GtkCallback callback, gpointer data) override {
    std::vector<Gtk::Widget*> all;
    if (leading_) all.push_back(leading_);
    all.insert(all.end(), caps_.begin(), caps_.end());
    for (Gtk::Widget* child : all) callback(child->gobj(), data);
  }

  Gtk::SizeRequestMode get_request_mode_vfunc() const override {
    return Gtk::SIZE_REQUEST_HEIGHT_FOR_WIDTH;
  }
  void get_preferred_width_vfunc(int& minimum, int& natural) const override {
    const Caps caps = measure();
    minimum = caps.widest;
    natural = caps.total;
    if (leading_) {
      // At the least, the caps go under the leading widget; beyond that, the row takes
      // the width its column gives it and asks for no more.
      int leadMin = 0, leadNat = 0;
      leading_->get_preferred_width(leadMin, leadNat);
      minimum = std::max(minimum, leadMin);
      natural = minimum;
    }
  }
  void get_preferred_width_for_height_vfunc(int, int& minimum, int& natural) const override {
    get_preferred_width_vfunc(minimum, natural);
  }
  // Stacked, the two heights and one spacing add up; side by side, the taller one counts. Minimum
  // and natural are equal because the width alone fixes the line breaks. on_size_allocate repeats
  // these steps, so a change to the layout must be made in both, or the request no longer fits
  // what is placed.
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override {
    const Caps caps = measure();
    const int area = capsWidth(caps, width);
    int height = linesHeight(caps, area);
    if (leading_) {
      const int leadHeight = leadingHeight(leadingWidth(caps, width, area));
      height = under(caps, width) ? leadHeight + spacing_ + height : std::max(height, leadHeight);
    }
    minimum = natural = height;
  }
  void get_preferred_height_vfunc(int& minimum, int& natural) const override {
    int minWidth = 0, natWidth = 0;
    get_preferred_width_vfunc(minWidth, natWidth);
    get_preferred_height_for_width_vfunc(natWidth, minimum, natural);
  }

  void on_size_allocate(Gtk::Allocation& allocation) override {
    set_allocation(allocation);
    const Caps caps = measure();
    const int width = allocation.get_width();
    const int area = capsWidth(caps, width);
    const bool rtl = get_direction() == Gtk::TEXT_DIR_RTL;
    // x in left-to-right terms from the row's start, mirrored for right-to-left text.
    auto place = [&](Gtk::Widget& child, int x, int y, int w, int h) {
      const int left = rtl ? width - x - w : x;
      Gtk::Allocation a(allocation.get_x() + left, allocation.get_y() + y, w, h);
      child.size_allocate(a);
    };
    const int height = allocation.get_height();
    const int capsHeight = linesHeight(caps, area);
    int y = (height - capsHeight) / 2;
    if (leading_) {
      const int leadWidth = leadingWidth(caps, width, area);
      const int leadHeight = std::min(height, leadingHeight(leadWidth));
      if (under(caps, width)) {
        place(*leading_, 0, 0, leadWidth, leadHeight);
        y = leadHeight + spacing_;
      } else {
        place(*leading_, 0, (height - leadHeight) / 2, leadWidth, leadHeight);
      }
    }
    const auto lines = breakLines(caps, area);
    // Lines hold counts, not caps, so next runs on across the lines; this relies on breakLines
    // keeping the order of caps.sizes.
    std::size_t next = 0;
    for (const Line& line : lines) {
      // With a leading widget the caps end at the row's end; alone they start at its start.
      int x = leading_ ? width - line.width : 0;
      for (int k = 0; k < line.count; ++k, ++next) {
        const Size& size = caps.sizes[next];
        const int w = std::min(size.width, area);
        place(*caps.shown[next], x, y + (line.height - size.height) / 2, w, size.height);
        x += w + spacing_;
      }
      y += line.height + spacing_;
    }
  }

 private:
  static constexpr int gap = 12;  // between the leading widget and the caps
  struct Size {
    int width = 0, height = 0;
  };
  struct Caps {
    std::vector<Gtk::Widget*> shown;
    std::vector<Size> sizes;
    int widest = 0;
    int total = 0;  // all on one line
  };
  struct Line {
    int count = 0, width = 0, height = 0;
  };

  // Hidden caps are in neither shown nor sizes, so an index means the same cap in both. The
  // minimum sizes are dropped: the layout works with natural sizes alone.
  Caps measure() const {
    Caps caps;
    for (Gtk::Widget* cap : caps_) {
      if (!cap->get_visible()) continue;
      Size size;
      int minimum = 0;
      cap->get_preferred_width(minimum, size.width);
      cap->get_preferred_height_for_width(size.width, minimum, size.height);
      caps.shown.push_back(cap);
      caps.sizes.push_back(size);
      caps.widest = std::max(caps.widest, size.width);
      caps.total += size.width + (caps.total > 0 ? spacing_ : 0);
    }
    return caps;
  }
  // Whether the caps go under the leading widget in a row `width` wide.
  bool under(const Caps& caps, int width) const {
    return leading_ && caps.widest > static_cast<int>(width * 0.6);
  }
  // The caps' width in a row `width` wide.
  int capsWidth(const Caps& caps, int width) const {
    // The result is never less than the widest cap, so the later min() with the area does not cut
    // one. Example: caps of 60, 80 and 50 with a spacing of 4 total 198. In a row of 400 the share
    // is 240, so they get 198 and stay on one line; in a row of 250 the share is 150 and they
    // wrap.
    if (!leading_ || under(caps, width)) return std::max(width, caps.widest);
    return std::min(caps.total, static_cast<int>(width * 0.6));
  }
  int leadingWidth(const Caps& caps, int width, int area) const {
    return under(caps, width) ? width : std::max(0, width - area - gap);
  }
  int leadingHeight(int width) const {
    int minimum = 0, natural = 0;
    leading_->get_preferred_height_for_width(width, minimum, natural);
    return natural;
  }
  // Fills the lines greedily and in order. Example with an area of 150, a spacing of 4 and caps of
  // 60, 80 and 50: 60 + 4 + 80 = 144 fits, 144 + 4 + 50 = 198 does not, so the lines are 144 and
  // 50 wide. No caps give no lines and a height of 0.
  std::vector<Line> breakLines(const Caps& caps, int area) const {
    std::vector<Line> lines;
    for (const Size& size : caps.sizes) {
      const int w = std::min(size.width, area);
      if (lines.empty() || lines.back().width + spacing_ + w > area) {
        lines.push_back({});
      } else {
        lines.back().width += spacing_;
      }
      Line& line = lines.back();
      ++line.count;
      line.width += w;
      line.height = std::max(line.height, size.height);
    }
    return lines;
  }
  int linesHeight(const Caps& caps, int area) const {
    int height = 0;
    for (const Line& line : breakLines(caps, area)) {
      height += line.height + (height > 0 ? spacing_ : 0);
    }
    return height;
  }

  Gtk::Widget* leading_;
  std::vector<Gtk::Widget*> caps_;
  int spacing_;
};

}  // namespace

KeyCap::KeyCap(const std::string& label) : Gtk::Label(label) {
  addClass(*this, "quillet-key-cap");
  set_halign(Gtk::ALIGN_START);
}

Gtk::Widget* keyCaps(const Keymap& keymap, KeyAction action) {
  auto shown = keymap.shownKeys(action);
  // shownKeys leaves out the reserved chords, so an action that holds nothing else also reads as
  // having no key here.
  if (shown.empty()) {
    auto* none = Gtk::make_managed<Gtk::Label>(L10n::current().keymapNoKey());
    none->set_xalign(0);
    TextStyles::caption(*none);
    return none;
  }
  auto* row = Gtk::make_managed<CapRow>(nullptr, 4);
  for (const auto& chord : shown)
    row->addCap(*Gtk::make_managed<KeyCap>(chordLabel(action, chord)));
  row->show_all();
  return row;
}

Gtk::Widget* keyCapsLine(Gtk::Widget& label, const Keymap& keymap, KeyAction action) {
  auto* row = Gtk::make_managed<CapRow>(&label, 4);
  for (const auto& chord : keymap.shownKeys(action)) {
    row->addCap(*Gtk::make_managed<KeyCap>(chordLabel(action, chord)));
  }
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
  // Keeps show_all() from revealing an empty line; refresh() shows the label once there is a
  // verdict.
  verdictLabel_->set_no_show_all(true);
  content().pack_start(*verdictLabel_, false, false);

  addAction(m.commonCancel(), Gtk::RESPONSE_CANCEL, false);
  // confirm_, like card_ and verdictLabel_, must exist before the refresh() that ends the
  // constructor, which uses all three.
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
  // Taken before the move below empties the pointer. The dialog then belongs to runDialog, so
  // callers must not keep the reference past its closing.
  KeyCaptureDialog& shown = *dialog;
  auto read = [](KeyCaptureDialog& d, int response) {
    std::optional<KeyChord> chord;
    // A cancel gives nothing even if a chord was captured. The refusal is tested again so that an
    // OK response cannot carry a refused chord, however it was sent.
    if (response == Gtk::RESPONSE_OK && !d.refused_) chord = d.captured_;
    return chord;
  };
  dialog->show();
  dialog->present();
  detach(runDialog(std::move(dialog), read), std::move(done));
  return shown;
}

// A modifier may be a chord by itself or the start of one, so it is decided on release: its press
// makes it pending, another key's press clears that, and its release captures it only if it is
// still pending. Example: Shift down, Shift up gives bare Shift; Shift down, A down gives the
// chord of that press, and the later Shift up changes nothing. With two modifiers down, only the
// last one pressed can be captured by its release. A new capture replaces the one before.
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

// Redraws the face and judges the captured chord afresh against the keymap. The first test that
// applies gives the text. The refusals come first; a conflict is only a question and leaves
// refused_ false, because bind() takes the chord from the other action.
void KeyCaptureDialog::refresh() {
  const auto& m = L10n::current();
  dropChildren(*card_);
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
      // pencilHoldKey() looks for a bare modifier among this action's chords, so another kind of
      // chord would hold nothing. Meta is turned down as well.
      verdictText_ = m.keymapHoldNeedsModifier();
      refused_ = true;
    } else if (std::find(mine.begin(), mine.end(), c) != mine.end()) {
      // Tested before the full check, so pressing a chord the action already holds gets this
      // answer even when it has its 8 chords.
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
  // Ends the tokens given out by add(), so a capture dialog that outlasts this one no longer
  // changes the keymap.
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

// The edit comes first and the list is then rebuilt from the keymap, so onChanged_ runs with the
// dialog already up to date.
void ActionDialog::change(const std::function<void()>& edit) {
  edit();
  rebuild();
  if (onChanged_) onChanged_();
}

void ActionDialog::add() {
  // The capture dialog reports back only while this dialog is still open.
  KeyCaptureDialog::ask(*this, keymap_, action_,
                        [this, alive = open_.token()](std::optional<KeyChord> chord) {
                          // The token is tested before this is touched, because the dialog may be
                          // gone by now. An empty chord means the capture was cancelled.
                          if (!chord || !alive) return;
                          change([this, chord] { keymap_.bind(action_, *chord); });
                        });
}

void ActionDialog::rebuild() {
  const auto& m = L10n::current();
  auto& box = content();
  dropChildren(box);

  // Lists keysFor, not shownKeys: the reserved chords that the key caps leave out appear here too
  // and can be removed.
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
    // The chord is captured by value, since chords refers to the keymap's own list, which the
    // unbind changes.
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

  // Offered only where a reset would change something. keysDiffer ignores the order, so the same
  // chords in another order do not bring the button up.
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
