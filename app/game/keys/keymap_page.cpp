/*
 * Builds the keyboard settings page and the two pick-one dialogs it uses, for the style and for an
 * option's value. The page keeps no copy of the keymap: build() makes the rows from
 * settings_->keymap, and edits go through changed(), which applies them, rebuilds the rows, saves
 * and notifies. Since a rebuild discards the widgets, the row handlers hold an option's index or
 * an action, not a pointer into an old list. Dialogs answer later through callbacks, which test a
 * token of lifetime_ before touching the page.
 */
#include "game/keys/keymap_page.hpp"

#include <glib.h>
#include <glibmm/main.h>
#include <gtkmm/radiobutton.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/switch.h>

#include "game/keys/keymap_dialogs.hpp"
#include "kit/run_dialog.hpp"
#include "l10n/l10n.hpp"
#include "settings/settings.hpp"
#include "shell/back_nav.hpp"

namespace quillet {

namespace {

Gtk::Label* note(const std::string& text, int inset) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_xalign(0);
  label->set_line_wrap(true);
  label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  // A wrapped label asks for the width of its text; capping that at one character keeps a long
  // note from widening the page, and the label still fills the width it is given.
  label->set_max_width_chars(1);
  label->set_margin_start(inset);
  label->set_margin_end(inset);
  label->set_margin_bottom(12);
  TextStyles::secondary(*label);
  return label;
}

// One entry of a pick-one dialog: a radio button with a title (and a badge and a subtitle).
Gtk::RadioButton* radioEntry(Gtk::RadioButton::Group& group, const std::string& title,
                             Gtk::Widget* badge, const std::optional<std::string>& subtitle) {
  auto* button = Gtk::make_managed<Gtk::RadioButton>(group);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* label = Gtk::make_managed<Gtk::Label>(title);
  label->set_xalign(0);
  label->set_line_wrap(true);
  line->pack_start(*label, false, false);
  if (badge) line->pack_start(*badge, false, false);
  column->pack_start(*line, false, false);
  if (subtitle) {
    auto* sub = Gtk::make_managed<Gtk::Label>(*subtitle);
    sub->set_xalign(0);
    sub->set_line_wrap(true);
    sub->set_max_width_chars(1);
    TextStyles::secondary(*sub);
    column->pack_start(*sub, false, false);
  }
  button->add(*column);
  button->set_margin_top(6);
  button->set_margin_bottom(6);
  return button;
}

// Shows a pick-one dialog and hands its choice to `done` once it has closed.
template <typename D, typename T>
D& askOnce(std::unique_ptr<D> dialog, std::optional<T> D::*chosen,
           std::function<void(std::optional<T>)> done) {
  D& shown = *dialog;
  // The response number is ignored: the member stays empty unless choose() has run, so a cancel
  // and a closed window both give nothing.
  auto read = [chosen](D& d, int) { return d.*chosen; };
  detach(runDialog(std::move(dialog), read), std::move(done));
  return shown;
}

}  // namespace

Badge::Badge(const std::string& text) : Gtk::Label(text) {
  get_style_context()->add_class("quillet-badge");
  set_valign(Gtk::ALIGN_CENTER);
  set_halign(Gtk::ALIGN_START);
}

// ---- Style picker ----

StyleDialog::StyleDialog(Gtk::Window& parent, KeyPreset current)
    : KitDialog(parent, {std::string(icons::keyboard), L10n::current().keymapStyleHeading(), 480}) {
  const auto& m = L10n::current();
  Gtk::RadioButton::Group group;
  std::vector<std::pair<Gtk::RadioButton*, KeyPreset>> entries;
  for (KeyPreset p : key_preset::all()) {
    Gtk::Widget* badge =
        key_preset::approximate(p) ? Gtk::make_managed<Badge>(m.keymapApproximateBadge()) : nullptr;
    auto* entry =
        radioEntry(group, std::string(key_preset::title(p)), badge, key_preset::lineIn(p, m));
    entry->set_active(p == current);
    content().pack_start(*entry, false, false);
    entries.emplace_back(entry, p);
  }
  // Connected after the current entry was set, so that only the player's click counts.
  for (auto [entry, p] : entries) entry->signal_clicked().connect([this, p = p] { choose(p); });
  addAction(m.commonCancel(), Gtk::RESPONSE_CANCEL, false);
  content().show_all();
}

StyleDialog& StyleDialog::ask(Gtk::Window& parent, KeyPreset current,
                              std::function<void(std::optional<KeyPreset>)> done) {
  return askOnce(std::make_unique<StyleDialog>(parent, current), &StyleDialog::chosen_,
                 std::move(done));
}

void StyleDialog::choose(KeyPreset preset) {
  // Stored before the response, which ends the dialog and lets the read in askOnce fetch it.
  chosen_ = preset;
  response(Gtk::RESPONSE_OK);
}

// ---- Choice of an option ----

ChoiceDialog::ChoiceDialog(Gtk::Window& parent, const KeyOption& option)
    : KitDialog(parent, {"", option.label, 480}) {
  Json current = option.get();
  Gtk::RadioButton::Group group;
  std::vector<std::pair<Gtk::RadioButton*, Json>> entries;
  // The option must have choices; those without are on/off options, which optionRow handles with a
  // switch.
  for (const auto& [value, label] : *option.choices) {
    auto* entry = radioEntry(group, label, nullptr, std::nullopt);
    entry->set_active(value == current);
    content().pack_start(*entry, false, false);
    entries.emplace_back(entry, value);
  }
  if (std::none_of(entries.begin(), entries.end(), [&](auto& e) { return e.second == current; })) {
    // No entry is the current value: a hidden one holds the group's selection.
    auto* nothing = Gtk::make_managed<Gtk::RadioButton>(group);
    // GTK makes the first button of a group active, and a group's active button cannot be switched
    // off by itself, so without this one the first choice would look like the current value.
    nothing->set_active(true);
    nothing->set_no_show_all(true);
    content().pack_start(*nothing, false, false);
  }
  for (auto& [entry, value] : entries) {
    entry->signal_clicked().connect([this, value = value] { choose(value); });
  }
  addAction(L10n::current().commonCancel(), Gtk::RESPONSE_CANCEL, false);
  content().show_all();
}

ChoiceDialog& ChoiceDialog::ask(Gtk::Window& parent, const KeyOption& option,
                                std::function<void(std::optional<Json>)> done) {
  return askOnce(std::make_unique<ChoiceDialog>(parent, option), &ChoiceDialog::chosen_,
                 std::move(done));
}

void ChoiceDialog::choose(const Json& value) {
  // A null value (a key bound to nothing) is a choice too, apart from a dismissal.
  chosen_ = value;
  response(Gtk::RESPONSE_OK);
}

// ---- The page ----

KeyboardPage::KeyboardPage(std::shared_ptr<Settings> settings, std::function<void()> onChanged,
                           bool hostProtects)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      settings_(std::move(settings)),
      onChanged_(std::move(onChanged)),
      hostProtects_(hostProtects) {
  get_style_context()->add_class("quillet-page");
  pack_start(*Gtk::make_managed<QuilletAppBar>(L10n::current().keymapPageTitle()), false, false);
  // The builder runs again on refresh(), and it reads settings_ and hostProtects_, so both have to
  // be set before this point.
  body_ = Gtk::make_managed<PageBody>([this](bool wide) { return build(wide); }, 720);
  pack_start(*body_, true, true);
  show_all();
}

KeyboardPage::~KeyboardPage() {
  // A dialog opened from here may answer after the page is gone; from now on its token tests
  // false.
  lifetime_.end();
}

Keymap& KeyboardPage::keymap() {
  return settings_->keymap;
}

Gtk::Window* KeyboardPage::window() {
  // Outside a window, get_toplevel() gives a widget that is no window; the cast then yields null
  // and the callers open no dialog.
  return dynamic_cast<Gtk::Window*>(get_toplevel());
}

// The change may be empty when the edit has already been made, as from editAction(). The rows are
// rebuilt before the save, and a failed save is caught, so onChanged_ runs either way.
void KeyboardPage::changed(const std::function<void()>& change) {
  if (change) change();
  body_->refresh();
  try {
    settings_->save();
  } catch (const std::exception& e) {
    // The page has no place for the error; the change stays in memory.
    g_warning("The keyboard settings could not be saved: %s", e.what());
  }
  if (onChanged_) onChanged_();
}

std::vector<Gtk::Widget*> KeyboardPage::build(bool wide) {
  const auto& m = L10n::current();
  int inset = 4;
  std::vector<Gtk::Widget*> out;
  out.push_back(Gtk::make_managed<SectionHeading>(m.keymapStyleHeading(), true, true, inset));
  out.push_back(note(m.keymapStyleNote(), inset));
  out.push_back(styleCard(wide));

  out.push_back(Gtk::make_managed<SectionHeading>(m.keymapBehaviorHeading(), false, true, inset));
  out.push_back(note(m.keymapBehaviorNote(), inset));
  std::vector<Gtk::Widget*> rows;
  auto options = keyOptions(keymap(), m);
  // The index identifies the option from here on: the handlers call keyOptions() again and pick by
  // it, so the list must keep its length and order from call to call.
  for (std::size_t i = 0; i < options.size(); ++i) rows.push_back(optionRow(options[i], i));
  out.push_back(Gtk::make_managed<RowsCard>(rows, 16));

  for (KeyGroup group : allKeyGroups()) {
    out.push_back(Gtk::make_managed<SectionHeading>(labelIn(group, m), false, true, inset));
    std::vector<Gtk::Widget*> actions;
    for (KeyAction action : allKeyActions()) {
      if (keyActionInfo(action).group == group) actions.push_back(actionRow(action));
    }
    out.push_back(Gtk::make_managed<RowsCard>(actions, 16));
  }
  // The show_all() in the constructor does not reach rows made by a later rebuild.
  for (auto* w : out) w->show_all();
  return out;
}

Gtk::Widget* KeyboardPage::styleCard(bool wide) {
  const auto& m = L10n::current();
  const Keymap& km = keymap();
  std::vector<Gtk::Widget*> rows;
  ListRow::Options style;
  style.leading = Gtk::make_managed<IconTile>(icons::keyboard, TileTone::normal);
  style.title = km.styleName();
  // Goes by the preset under the keymap, so a customised approximate style keeps its badge; a
  // narrow page leaves it out.
  if (key_preset::approximate(km.preset) && wide) {
    style.titleTrailing = Gtk::make_managed<Badge>(m.keymapApproximateBadge());
  }
  style.subtitle = key_preset::lineIn(km.preset, m);
  style.trailing = Gtk::make_managed<RowChevron>();
  style.onTap = [this] { pickStyle(); };
  rows.push_back(Gtk::make_managed<ListRow>(std::move(style)));
  if (km.isCustom()) {
    ListRow::Options reset;
    reset.leading = Gtk::make_managed<IconTile>(icons::restart, TileTone::normal);
    reset.title = m.keymapResetAll(key_preset::title(km.preset));
    reset.subtitle = m.keymapResetAllLine();
    reset.onTap = [this] { resetAll(); };
    rows.push_back(Gtk::make_managed<ListRow>(std::move(reset)));
  }
  return Gtk::make_managed<RowsCard>(rows, 72);
}

Gtk::Widget* KeyboardPage::optionRow(const KeyOption& option, std::size_t index) {
  const auto& m = L10n::current();
  ListRow::Options row;
  row.title = option.label;
  if (!option.choices) {
    // The option is recognised by its label, which works because both strings come from the same
    // localisation. The locked row has no switch and no onTap and reads as on whatever the keymap
    // says; the stored value is left as it is.
    bool locked = hostProtects_ && option.label == m.keymapLockCheckedTitle();
    if (locked) {
      row.subtitle = m.keymapHostProtectsLine();
      auto* on = Gtk::make_managed<Gtk::Label>(m.keymapOn());
      on->get_style_context()->add_class("quillet-locked-on");
      row.trailing = on;
      row.enabled = false;
      return Gtk::make_managed<ListRow>(std::move(row));
    }
    row.subtitle = option.line;
    auto* onOff = Gtk::make_managed<Gtk::Switch>();
    // Set before the handler is connected, so showing the stored value does not count as a change.
    // Comparing with true makes a value that is no boolean read as off.
    onOff->set_active(option.get() == true);
    onOff->property_active().signal_changed().connect([this, index, onOff] {
      bool on = onOff->get_active();
      // Rebuilding removes the switch: the change runs once the switch has settled.
      Glib::signal_idle().connect_once(sigc::track_obj(
          [this, index, on] {
            // Read again, as the keymap may have changed before the idle call; if the value
            // already matches, nothing is rebuilt or saved. track_obj cancels the call when the
            // page is destroyed first.
            auto options = keyOptions(keymap(), L10n::current());
            if ((options[index].get() == true) != on) changed([&] { options[index].set(on); });
          },
          *this));
    });
    row.trailing = onOff;
    row.onTap = [this, index] { toggle(index); };
    return Gtk::make_managed<ListRow>(std::move(row));
  }
  Json current = option.get();
  std::optional<std::string> subtitle;
  for (const auto& [value, label] : *option.choices) {
    if (value == current) {
      subtitle = label;
      break;
    }
  }
  if (!subtitle) {
    // Only a plain key can hold something that is not among its row's choices.
    auto action = current.is_string() ? keyActionById(current.get<std::string>()) : std::nullopt;
    // Example: a key that holds "move.left" shows that action's label; null, or an id that no
    // action has, shows the no-key text.
    subtitle = m.keymapOtherKeyChoice(action ? labelIn(*action, m) : m.keymapNoKey());
  }
  row.subtitle = subtitle;
  row.trailing = Gtk::make_managed<RowChevron>();
  row.onTap = [this, index] { pickChoice(index); };
  return Gtk::make_managed<ListRow>(std::move(row));
}

Gtk::Widget* KeyboardPage::actionRow(KeyAction action) {
  ListRow::Options row;
  row.title = labelIn(action, L10n::current());
  row.below = keyCaps(keymap(), action);
  row.trailing = Gtk::make_managed<RowChevron>();
  row.onTap = [this, action] { editAction(action); };
  return Gtk::make_managed<ListRow>(std::move(row));
}

void KeyboardPage::toggle(std::size_t index) {
  auto options = keyOptions(keymap(), L10n::current());
  bool on = options[index].get() == true;
  changed([&] { options[index].set(!on); });
}

void KeyboardPage::pickChoice(std::size_t index) {
  auto* parent = window();
  if (!parent) return;
  auto options = keyOptions(keymap(), L10n::current());
  ChoiceDialog::ask(*parent, options[index],
                    [this, alive = lifetime_.token(), index](std::optional<Json> v) {
                      // A null Json still counts as a value here, so binding the key to nothing
                      // gets through; only a dismissal leaves v empty. The options are then built
                      // again, because the list above ended when pickChoice returned.
                      if (!v || !alive) return;
                      changed([&] { keyOptions(keymap(), L10n::current())[index].set(*v); });
                    });
}

void KeyboardPage::pickStyle() {
  auto* parent = window();
  if (!parent) return;
  StyleDialog::ask(
      *parent, keymap().preset, [this, alive = lifetime_.token()](std::optional<KeyPreset> p) {
        if (!p || !alive) return;
        // An unchanged keymap has nothing to lose, so the style switches at once, and picking the
        // current one does nothing. A customised one needs a confirmation, even for its own
        // preset, since choosing that again drops the changes.
        if (!keymap().isCustom()) {
          if (*p != keymap().preset) changed([&] { keymap().choose(*p); });
          return;
        }
        auto* parent = window();
        if (!parent) return;
        const auto& m = L10n::current();
        ConfirmDialog::ask(
            *parent,
            {std::string(icons::keyboard), m.keymapSwitchStyleTitle(key_preset::title(*p)),
             m.keymapSwitchStyleBody(), m.keymapSwitchStyleConfirm(), std::nullopt},
            [this, alive, preset = *p](bool yes) {
              // The confirmation is a second wait, so the token is tested once more.
              if (yes && alive) changed([&] { keymap().choose(preset); });
            });
      });
}

void KeyboardPage::resetAll() {
  auto* parent = window();
  if (!parent) return;
  const auto& m = L10n::current();
  ConfirmDialog::ask(*parent,
                     {std::string(icons::restart), m.keymapResetAllTitle(), m.keymapResetAllLine(),
                      m.keymapResetConfirm(), std::nullopt},
                     [this, alive = lifetime_.token()](bool yes) {
                       // Keeps the preset and drops the player's changes to its chords and
                       // options.
                       if (yes && alive) changed([this] { keymap().resetAll(); });
                     });
}

void KeyboardPage::editAction(KeyAction action) {
  auto* parent = window();
  if (!parent) return;
  // The dialog edits the keymap itself, so changed() gets no edit and just rebuilds, saves and
  // notifies after each step.
  ActionDialog::open(*parent, keymap(), action, [this, alive = lifetime_.token()] {
    if (alive) changed({});
  });
}

Gtk::Widget* makeKeyboardPage(std::shared_ptr<Settings> settings, std::function<void()> onChanged,
                              bool hostProtects) {
  auto* page =
      Gtk::make_managed<KeyboardPage>(std::move(settings), std::move(onChanged), hostProtects);
  // The caller gets the wrapper, not the page. The page has shown itself in its constructor, so
  // only the wrapper needs showing.
  auto* keys = Gtk::make_managed<BackKeys>(*page);
  keys->show();
  return keys;
}

}  // namespace quillet
