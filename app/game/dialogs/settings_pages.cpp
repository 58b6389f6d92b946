/*
 * Builds the settings dialog, its groups of rows and the pages that show one group alone. The
 * dialog shows a group list with the selected group beside it, or just the list when the window is
 * small, and then a group opens as a page on the navigator. Both forms use the same group view and
 * share one model, so an edit changes the same settings object. Most edits run through update,
 * which applies the change, rebuilds the rows, saves and then tells the listeners. Because
 * rebuilding deletes the control that was used, handlers put that work off to an idle callback
 * guarded by a lifetime token.
 */
#include "game/dialogs/settings_pages.hpp"

#include <gdkmm/display.h>
#include <gdkmm/monitor.h>
#include <glibmm/main.h>
#include <gtkmm/cellrenderertext.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/entry.h>
#include <gtkmm/flowbox.h>
#include <gtkmm/radiobutton.h>
#include <gtkmm/scale.h>
#include <gtkmm/separator.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/switch.h>
#include <gtkmm/togglebutton.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "about/about_page.hpp"
#include "account/page/account_page.hpp"
#include "audio/app_music.hpp"
#include "audio/sounds.hpp"
#include "game/assist/life_ring_icon.hpp"
#include "game/dialogs/assist_settings.hpp"
#include "game/dialogs/dialog_parts.hpp"
#include "game/grid/answer_pattern_view.hpp"
#include "game/keys/keymap_page.hpp"
#include "kit/run_dialog.hpp"
#include "kit/ui_kit.hpp"
#include "l10n/l10n.hpp"
#include "net/session/session.hpp"
#include "party/names.hpp"
#include "platform/assets.hpp"
#include "platform/build_switches.hpp"
#include "platform/text.hpp"
#include "puzzle/clean_text.hpp"
#include "settings/language_settings.hpp"
#include "settings/settings.hpp"
#include "shell/back_nav.hpp"
#include "shell/full_screen_io.hpp"
#include "shell/version.hpp"
#include "sources/catalog/unofficial.hpp"
#include "sources/views/unofficial_dialog.hpp"
#include "theme/player_colors.hpp"
#include "theme/themes_page.hpp"
#include "theme/ui_theme.hpp"

namespace quillet {

namespace {

// Returning a reference lets the dialog's constructor and destructor write the pointer that
// openSettingsDialog reads. It is null while no dialog exists.
SettingsDialog*& currentDialog() {
  static SettingsDialog* dialog = nullptr;
  return dialog;
}

Gtk::Label* wrappedLabel(const std::string& text) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_xalign(0);
  label->set_line_wrap(true);
  label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  // A natural width of one character keeps a long text from widening its row. The label takes the
  // width the row gives it and wraps there, and the word-or-character mode breaks even a single
  // word that is too long.
  label->set_max_width_chars(1);
  return label;
}

// Scrolls `scroller`, once it is laid out, so that `row` of its `content` is in sight; after
// that the list stays where the user scrolls it.
void bringIntoSight(Gtk::ScrolledWindow& scroller, Gtk::Widget& content, Gtk::Widget& row) {
  // The handler has to disconnect itself, but its connection exists only after connect returns.
  // The shared object is captured empty and filled by the assignment below. The widgets are held
  // through watchers because a rebuild may delete the list before it is laid out.
  auto connection = std::make_shared<sigc::connection>();
  Watched<Gtk::Widget> watchedContent(content), watchedRow(row);
  *connection = scroller.signal_size_allocate().connect(
      [&scroller, watchedContent, watchedRow, connection](Gtk::Allocation&) {
        Gtk::Widget* inside = watchedContent.get();
        Gtk::Widget* shown = watchedRow.get();
        if (!inside || !shown) {
          connection->disconnect();
          return;
        }
        int x = 0, y = 0;
        // A height of 1 or less means the row has no real allocation yet. Returning without
        // disconnecting leaves the handler waiting for the next allocation.
        if (shown->get_allocated_height() <= 1 ||
            !shown->translate_coordinates(*inside, 0, 0, x, y))
          return;
        const auto adjustment = scroller.get_vadjustment();
        const double page = adjustment->get_page_size();
        if (page <= 0) return;
        const double bottom = y + shown->get_allocated_height();
        // The list moves no further than needed. With a page of 300 at scroll position 0, a row at
        // y 320 that is 56 high has its bottom at 376, so the list scrolls to 76. A row above the
        // visible part is put at the top, and one already in sight moves nothing.
        if (bottom > adjustment->get_value() + page) {
          adjustment->set_value(std::min(bottom, adjustment->get_upper()) - page);
        } else if (y < adjustment->get_value()) {
          adjustment->set_value(y);
        }
        // Staying connected would pull the list back to the row at every later allocation.
        connection->disconnect();
      },
      true);
}

// The square icon of a group: its glyph in white on the group's colour.
Gtk::Widget* groupTile(SettingsGroup group) {
  auto* tile = Gtk::make_managed<FilledBox>(Gtk::ORIENTATION_VERTICAL, 0,
                                            settingsGroupTile(group, themeColors().dark), 8);
  tile->set_name("settings-tile-" + std::string(settingsGroupId(group)));
  tile->set_size_request(32, 32);
  tile->set_halign(Gtk::ALIGN_CENTER);
  tile->set_valign(Gtk::ALIGN_CENTER);
  auto* icon = glyph(settingsGroupIcon(group), 20, Gdk::RGBA("#FFFFFF"));
  icon->set_halign(Gtk::ALIGN_CENTER);
  icon->set_valign(Gtk::ALIGN_CENTER);
  tile->pack_start(*icon, true, true);
  return tile;
}

// Looks from the nearest holder outwards: the navigator around the widget, then that of the
// settings dialog it sits in, then the app's. The middle step is for rows in the dialog's pane,
// whose toplevel is the dialog and not the window that holds the pages. The result may be null.
Navigator* navigatorNear(Gtk::Widget& widget) {
  if (Navigator* own = Navigator::of(widget)) return own;
  if (auto* dialog = dynamic_cast<SettingsDialog*>(widget.get_toplevel())) {
    if (dialog->navigator()) return dialog->navigator();
  }
  return appNavigator();
}

// Pushes a page (wrapped in the back keys) over whatever holds `from`.
void pushPage(Gtk::Widget& from, std::function<Gtk::Widget*()> build,
              std::function<void()> onPopped) {
  Navigator* navigator = navigatorNear(from);
  if (!navigator) return;
  // The builder is called here for the page being pushed and is also handed to the navigator, so
  // it must be able to run again. It should therefore capture settings or sessions, not widgets
  // that a first call would use up.
  auto wrapped = [build] {
    return static_cast<Gtk::Widget*>(Gtk::make_managed<BackKeys>(*build()));
  };
  navigator->push(*wrapped(), std::move(onPopped), wrapped);
}

// These strings are the keys looked up in the settings' set of hidden families and also end up in
// widget names. The order is the order of the switches. A new key needs its own case in
// statFamilyName, whose last return would otherwise label it as the heatmap.
constexpr std::array<std::string_view, 8> kStatFamilies{
    "streaks", "atRisk", "times", "clean", "counts", "weekdayTimes", "trend", "heatmap"};

std::string statFamilyName(std::string_view id, const AppLocalizations& m) {
  if (id == "streaks") return m.statsFamilyStreaks();
  if (id == "atRisk") return m.statsFamilyAtRisk();
  if (id == "times") return m.statsFamilyTimes();
  if (id == "clean") return m.statsFamilyClean();
  if (id == "counts") return m.statsFamilyCounts();
  if (id == "weekdayTimes") return m.statsFamilyWeekdayTimes();
  if (id == "trend") return m.statsFamilyTrend();
  return m.statsFamilyHeatmap();
}

// The on-screen keyboard layouts the settings offer; all but the first are named the
// same in every language.
std::vector<std::pair<std::string, std::string>> keyboardLayoutItems(const AppLocalizations& m) {
  return {{"auto", m.solverSettingsKeyboardLayoutAuto()},
          {"qwerty", "QWERTY"},
          {"azerty", "AZERTY"},
          {"qwertz", "QWERTZ"},
          {"dvorak", "Dvorak"},
          {"colemak", "Colemak"},
          {"spanish", "QWERTY Español"},
          {"portuguese", "QWERTY Português"},
          {"russian", "ЙЦУКЕН"},
          {"swedish", "QWERTY Svenska/Suomi"},
          {"norwegian", "QWERTY Norsk"},
          {"danish", "QWERTY Dansk"}};
}

// Runs `run` once the control that called has settled: rebuilding the rows removes it.
void later(Lifetime::Token alive, std::function<void()> run) {
  // The token is tested when the idle callback runs, not when it is queued, because the view can
  // be destroyed in between. The callback then does nothing, so `run` may capture the view's plain
  // pointer.
  Glib::signal_idle().connect_once([alive = std::move(alive), run = std::move(run)] {
    if (alive) run();
  });
}

}  // namespace

// ---- The rows of a group ----

SettingsGroupView::SettingsGroupView(SettingsGroup group, std::shared_ptr<SettingsModel> model,
                                     bool asPage, std::function<void()> onChanged)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      group_(group),
      model_(std::move(model)),
      asPage_(asPage),
      onChanged_(std::move(onChanged)) {
  // The rows live in an inner box, so build can delete all of that box's children without touching
  // the view itself. The group, the model and the page flag must be set before build is called,
  // since it reads them.
  column_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  column_->set_name("settings-page-" + std::string(settingsGroupId(group)));
  pack_start(*column_, false, false);
  build();
  show_all();
}

SettingsGroupView::~SettingsGroupView() {
  // Ending the lifetime makes the tokens held by queued callbacks and open pages test false, so
  // they no longer reach into this view.
  lifetime_.end();
  pending_.disconnect();
}

// Applies a change and carries it through the view, the stored settings and the listeners, in that
// order. An empty function is allowed and means that something else already changed the settings,
// as when a page is popped. The rows are deleted on the way, so a control's own signal handler
// should come here through later.
void SettingsGroupView::update(const std::function<void()>& change) {
  if (change) change();
  // Rebuilding before the save lets the rows show the new values even when writing fails; a
  // failure then builds them once more with the error line.
  build();
  saveError_.reset();
  try {
    model_->settings->save();
  } catch (const std::exception& failure) {
    // The change stays in effect for this run; the rows say it was not kept.
    saveError_ = L10n::current().printCouldNotSave(failure.what());
    build();
  }
  // The listeners run after a failed save too, since the change is in effect either way. The
  // model's callback serves the code that opened the dialog, the view's own one the dialog around
  // it.
  if (model_->onChanged) model_->onChanged();
  if (onChanged_) onChanged_();
}

void SettingsGroupView::build() {
  // get_children returns a separate list, so deleting the widgets does not disturb the loop, and a
  // deleted child leaves its container by itself.
  for (auto* child : column_->get_children()) delete child;
  auto all = sections();
  // Sections without rows go first, so no heading stands alone; sync, for example, gives no rows
  // in a build without accounts. It also makes index 0 the first section that is really shown,
  // which decides the spacing of the headings.
  std::erase_if(all, [](const Section& s) { return s.rows.empty(); });
  for (std::size_t i = 0; i < all.size(); ++i) {
    const Section& section = all[i];
    const bool first = i == 0;
    // As a page, the rows of a section sit together in an outlined card. In the dialog's pane they
    // are packed straight into the column under a heading with other spacing.
    if (asPage_) {
      if (section.heading) {
        column_->pack_start(*Gtk::make_managed<SectionHeading>(*section.heading, first, false, 16),
                            false, false);
      } else if (!first) {
        column_->pack_start(*gap(16), false, false);
      }
      auto* rows = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
      rows->set_margin_top(8);
      rows->set_margin_bottom(8);
      for (auto* row : section.rows) rows->pack_start(*row, false, false);
      auto* card = Gtk::make_managed<OutlinedCard>(*rows);
      column_->pack_start(*card, false, false);
    } else {
      if (section.heading) {
        column_->pack_start(*Gtk::make_managed<SectionHeading>(*section.heading, first, true, 10),
                            false, false);
      }
      for (auto* row : section.rows) column_->pack_start(*row, false, false);
    }
  }
  if (saveError_) {
    auto* error = wrappedLabel(*saveError_);
    error->set_name("settings-save-error");
    TextStyles::error(*error);
    error->set_margin_start(pad());
    error->set_margin_end(pad());
    error->set_margin_top(8);
    column_->pack_start(*error, false, false);
  }
  wheelScrollsPage(*column_);
  column_->show_all();
}

// Makes fresh widgets at every call, with the values the settings hold at that moment. The caller
// must pack them, as build does, since the widgets returned here have no parent yet.
std::vector<SettingsGroupView::Section> SettingsGroupView::sections() {
  const AppLocalizations& m = L10n::current();
  switch (group_) {
    case SettingsGroup::about:
      return {{std::nullopt, about()}, {m.aboutLinksHeading(), aboutLinkRows()}};
    case SettingsGroup::you:
      return {{std::nullopt, you()}, {m.solverSettingsSyncSection(), sync()}};
    case SettingsGroup::stats:
      return stats();
    case SettingsGroup::assist:
      return {{std::nullopt, assist()}};
    case SettingsGroup::look: {
      // The language rows report their changes through this wrapper. Its token turns a call that
      // comes after the view is gone into nothing.
      auto update = [this, alive = lifetime_.token()](std::function<void()> change) {
        if (alive) this->update(change);
      };
      return {{std::nullopt, look()},
              {m.settingsLanguageSection(), languageSettingsRows(model_->settings, update)}};
    }
    case SettingsGroup::sound:
      return {{std::nullopt, sound()}};
    case SettingsGroup::keyboard:
      return {{m.settingsKeyboardTypingSection(), typing()},
              {m.settingsKeyboardOnScreenSection(), onScreenKeyboard()},
              {m.settingsKeyboardShortcutsSection(), shortcuts()}};
    case SettingsGroup::grid:
      return {{std::nullopt, grid()}};
    case SettingsGroup::party:
      return {{std::nullopt, party()}};
    case SettingsGroup::puzzles:
      return puzzles();
  }
  return {};
}

// ---- Row helpers ----

Gtk::Widget* SettingsGroupView::switchRow(const std::string& title, bool value,
                                          std::function<void(bool)> onChanged,
                                          std::optional<std::string> subtitle,
                                          const std::string& key, bool asksToTurnOn) {
  auto* toggle = Gtk::make_managed<Gtk::Switch>();
  toggle->set_active(value);
  toggle->set_valign(Gtk::ALIGN_CENTER);
  toggle->set_sensitive(static_cast<bool>(onChanged));
  ListRow::Options row;
  row.title = title;
  row.subtitle = std::move(subtitle);
  row.subtitleLines = 8;
  row.trailing = toggle;
  row.enabled = static_cast<bool>(onChanged);
  if (onChanged) {
    toggle->property_active().signal_changed().connect(
        [toggle, value, onChanged, asksToTurnOn, alive = lifetime_.token()] {
          // `on` is read before the switch may be put back. With a stored value of off and
          // asksToTurnOn set, turning it on reads true, then set_active(false) emits the signal
          // again; that inner call finds on equal to value and returns. The outer call still
          // passes true to `onChanged`.
          const bool on = toggle->get_active();
          if (on == value) return;
          // Nothing is on before the answer comes.
          if (on && asksToTurnOn) toggle->set_active(value);
          // The callback usually ends in build, which deletes this switch, so it must not run
          // inside the switch's own signal.
          later(alive, [onChanged, on] { onChanged(on); });
        });
    row.onTap = [toggle] { toggle->set_active(!toggle->get_active()); };
  }
  auto* widget = Gtk::make_managed<ListRow>(std::move(row));
  if (!key.empty()) widget->set_name(key);
  return widget;
}

Gtk::Widget* SettingsGroupView::dropdownRow(
    const std::string& title, const std::string& value,
    const std::vector<std::pair<std::string, std::string>>& items,
    std::function<void(std::string)> onChanged, std::optional<std::string> subtitle,
    const std::string& key) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  row->set_margin_start(pad());
  row->set_margin_end(pad());
  row->set_margin_top(10);
  row->set_margin_bottom(10);
  auto* label = wrappedLabel(title);
  label->get_style_context()->add_class("quillet-row-title");
  row->pack_start(*label, false, false);
  if (subtitle) {
    auto* line = wrappedLabel(*subtitle);
    TextStyles::secondary(*line);
    row->pack_start(*line, false, false);
  }
  auto* menu = Gtk::make_managed<Gtk::ComboBoxText>();
  if (!key.empty()) menu->set_name(key);
  // A stored id that is not among the items is added as an extra choice. Without it set_active_id
  // would find no match and the box would look empty.
  bool known = false;
  for (const auto& [id, text] : items) {
    menu->append(id, text);
    known = known || id == value;
  }
  // A value without a label shows as itself.
  if (!known) menu->append(value, value);
  // The choice is made before the signal is connected, so building the row does not count as a
  // change by the user.
  menu->set_active_id(value);
  menu->set_halign(Gtk::ALIGN_START);
  // A long choice is cut with an ellipsis where the row is narrower than the text; the
  // list that opens still shows it whole.
  for (Gtk::CellRenderer* cell : menu->get_cells()) {
    if (auto* text = dynamic_cast<Gtk::CellRendererText*>(cell)) {
      text->property_ellipsize() = Pango::ELLIPSIZE_END;
    }
  }
  menu->signal_changed().connect([menu, value, onChanged, alive = lifetime_.token()] {
    std::string id = menu->get_active_id();
    if (id == value) return;
    later(alive, [onChanged, id] { onChanged(id); });
  });
  row->pack_start(*menu, false, false);
  return row;
}

// Insets a widget that is no list row, such as the name field, from the card's edge. In the pane
// the widget keeps the full width.
Gtk::Widget* SettingsGroupView::free(Gtk::Widget* widget) {
  if (asPage_) {
    widget->set_margin_start(16);
    widget->set_margin_end(16);
  }
  return widget;
}

Gtk::Widget* SettingsGroupView::gap(int height) {
  auto* space = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  space->set_size_request(-1, height);
  return space;
}

Gtk::Widget* SettingsGroupView::linkRow(Gtk::Widget* leading, const std::string& title,
                                        std::optional<std::string> subtitle,
                                        std::function<Gtk::Widget*()> page,
                                        const std::string& key) {
  ListRow::Options row;
  row.leading = leading;
  row.title = title;
  row.subtitle = std::move(subtitle);
  row.subtitleLines = 8;
  row.trailing = Gtk::make_managed<RowChevron>();
  row.onTap = [this, page, alive = lifetime_.token()] {
    if (!alive) return;
    // Coming back from the page runs an empty update: it saves what the page may have changed and
    // rebuilds the rows, so the subtitle of this one is current. The token is tested again because
    // the view can go away while its page is open.
    pushPage(*this, page, [this, alive] {
      if (alive) update({});
    });
  };
  auto* widget = Gtk::make_managed<ListRow>(std::move(row));
  if (!key.empty()) widget->set_name(key);
  return widget;
}

// A row of linked toggle buttons that acts as a single choice. The buttons know nothing of each
// other: a press on an unchosen one reports its id, and the rebuild that follows draws the new
// state. `icons` runs parallel to `items` and may be shorter or empty.
Gtk::Widget* SettingsGroupView::segments(
    const std::vector<std::pair<std::string, std::string>>& items,
    const std::vector<std::string>& icons, const std::string& value, bool withIcons,
    std::function<void(std::string)> onChosen, const std::string& key) {
  auto* bar = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  bar->get_style_context()->add_class("linked");
  bar->get_style_context()->add_class("quillet-segments");
  bar->set_homogeneous(true);
  if (!key.empty()) bar->set_name(key);
  for (std::size_t i = 0; i < items.size(); ++i) {
    const auto& [id, text] = items[i];
    auto* button = Gtk::make_managed<Gtk::ToggleButton>();
    button->set_name(key + "-" + id);
    auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
    content->set_halign(Gtk::ALIGN_CENTER);
    const bool chosen = id == value;
    if (withIcons && i < icons.size()) {
      // In the colour of the segment's text (see .quillet-segments).
      const auto& c = themeColors();
      content->pack_start(
          *glyph(chosen ? "check" : icons[i], 18, chosen ? c.onSecondaryContainer : c.ink), false,
          false);
    }
    content->pack_start(*Gtk::make_managed<ButtonLabel>(text), true, true);
    button->add(*content);
    // Set before the handler below is connected, so that marking the chosen segment reports
    // nothing.
    button->set_active(chosen);
    button->signal_toggled().connect(
        [button, id = id, chosen, onChosen, alive = lifetime_.token()] {
          if (chosen) {
            // The chosen segment stays chosen.
            if (!button->get_active()) button->set_active(true);
            return;
          }
          later(alive, [onChosen, id] { onChosen(id); });
        });
    bar->pack_start(*button, true, true);
  }
  return bar;
}

// ---- The groups ----

std::vector<Gtk::Widget*> SettingsGroupView::about() {
  const AppLocalizations& m = L10n::current();
  std::vector<Gtk::Widget*> rows;

  auto* header = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 16);
  header->set_name("settings-about-header");
  header->set_margin_start(pad());
  header->set_margin_end(pad());
  header->set_margin_top(12);
  header->set_margin_bottom(12);
  auto* icon = Gtk::make_managed<Gtk::Image>();
  try {
    auto pixbuf = Gdk::Pixbuf::create_from_file(assets::path("icon.png").string(), 40, 40, true);
    icon->set(pixbuf);
  } catch (const Glib::Error&) {
    // An icon that cannot be read leaves the place empty.
  }
  icon->set_size_request(40, 40);
  icon->set_valign(Gtk::ALIGN_CENTER);
  header->pack_start(*icon, false, false);
  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  texts->set_valign(Gtk::ALIGN_CENTER);
  auto* name = lookLabel("QUILLET", {16, 800});
  // The ink of the theme, light or dark (the look sets only the size and weight).
  name->get_style_context()->add_class("quillet-row-title");
  name->set_name("settings-about-name");
  texts->pack_start(*name, false, false);
  auto* version = wrappedLabel(m.aboutVersion(kAppVersion, kAppBuild));
  TextStyles::secondary(*version);
  texts->pack_start(*version, false, false);
  auto* made = wrappedLabel(about::kCopyright);
  TextStyles::secondary(*made);
  texts->pack_start(*made, false, false);
  header->pack_start(*texts, true, true);
  rows.push_back(header);

  ListRow::Options support;
  support.leading = glyph(icons::favorite, 24, themeColors().primary);
  support.title = m.homeAboutSupport();
  support.trailing = Gtk::make_managed<RowChevron>();
  support.onTap = [this, alive = lifetime_.token()] {
    if (!alive) return;
    // The page gets its own share of the settings, so its builder does not depend on this view.
    // The view is reached only through `changed`, which tests the token first.
    auto settings = model_->settings;
    auto changed = [this, alive] {
      if (alive) update({});
    };
    pushPage(*this,
             [settings, changed] {
               return static_cast<Gtk::Widget*>(Gtk::make_managed<AboutPage>(settings, changed));
             },
             {});
  };
  auto* supportRow = Gtk::make_managed<ListRow>(std::move(support));
  supportRow->set_name("settings-about-support");
  rows.push_back(supportRow);
  return rows;
}

// The name field saves by itself instead of going through update, because a rebuild would delete
// the entry under the cursor. The colour buttons have no such state and take the usual way through
// later and update.
std::vector<Gtk::Widget*> SettingsGroupView::you() {
  const AppLocalizations& m = L10n::current();
  std::vector<Gtk::Widget*> rows;
  if (asPage_) rows.push_back(gap(16));

  auto* entry = Gtk::make_managed<Gtk::Entry>();
  entry->set_name("settings-name");
  entry->set_placeholder_text(m.solverSettingsNameHint());
  entry->set_text(model_->settings->playerName);
  if (auto pixbuf = glyphPixbuf(icons::person, 20, themeColors().onSurfaceVariant)) {
    entry->set_icon_from_pixbuf(pixbuf, Gtk::ENTRY_ICON_PRIMARY);
  }
  entry->signal_changed().connect([this, entry] {
    // The name in the settings never stays empty. Text of blanks alone is replaced by a random
    // name at once, and the second check does the same when cleaning leaves nothing. Otherwise the
    // name is cut to 24 code points, which does not split a UTF-8 character as cutting bytes
    // could.
    const std::string typed(puz::trimText(entry->get_text().raw()));
    std::string name = typed.empty()
                           ? names::randomPlayerName()
                           : std::string(text::codePointPrefix(puz::cleanText(typed, 24), 24));
    if (name.empty()) name = names::randomPlayerName();
    // The field keeps what was typed, so the rows stay as they are while typing.
    model_->settings->playerName = name;
    saveError_.reset();
    try {
      model_->settings->save();
    } catch (const std::exception& failure) {
      saveError_ = L10n::current().printCouldNotSave(failure.what());
    }
    if (model_->onChanged) model_->onChanged();
    if (onChanged_) onChanged_();
  });
  rows.push_back(free(entry));
  rows.push_back(gap(8));

  auto* colours = Gtk::make_managed<Gtk::FlowBox>();
  colours->set_name("settings-colors");
  colours->set_selection_mode(Gtk::SELECTION_NONE);
  colours->set_max_children_per_line(8);
  colours->set_homogeneous(false);
  // The remainder in C++ keeps the sign of the number, so 8 is added before the second one. A
  // stored -1 gives -1, then 7, and selects the last colour; 9 gives 1. The index stays within the
  // eight discs.
  const std::int64_t current = ((model_->settings->playerColor % 8) + 8) % 8;
  for (int i = 0; i < 8; ++i) {
    auto* button = Gtk::make_managed<Gtk::Button>();
    button->set_name("settings-color-" + std::to_string(i));
    button->set_relief(Gtk::RELIEF_NONE);
    button->set_size_request(48, 48);
    auto* disc = Gtk::make_managed<Disc>(36, kPlayerColors[static_cast<std::size_t>(i)],
                                         i == current ? "check" : "", 20, 0xFFFFFFFF);
    button->add(*disc);
    button->signal_clicked().connect([this, i, alive = lifetime_.token()] {
      // The inner lambda may capture the view itself, since later runs it only while the token is
      // alive.
      later(alive, [this, i] { update([this, i] { model_->settings->playerColor = i; }); });
    });
    colours->add(*button);
  }
  rows.push_back(free(colours));
  if (asPage_) rows.push_back(gap(8));
  return rows;
}

std::vector<SettingsGroupView::Section> SettingsGroupView::stats() {
  const AppLocalizations& m = L10n::current();
  auto s = model_->settings;
  std::vector<Gtk::Widget*> top{switchRow(
      m.statsShowStats(), s->statsOn, [this, s](bool on) { update([s, on] { s->statsOn = on; }); },
      m.statsShowStatsLine(), "stats-on")};
  std::vector<Gtk::Widget*> families;
  for (std::string_view id : kStatFamilies) {
    // With statistics off the function stays empty, and switchRow then shows the family greyed
    // with its stored state. That state is kept and counts again once statistics are on.
    std::function<void(bool)> change;
    if (s->statsOn) {
      change = [this, s, id](bool on) {
        update([s, id, on] {
          // The set holds the families that are hidden, so a switch turned on erases its key and
          // one turned off inserts it. A family the settings have never named is therefore shown.
          // Capturing `id` as a view is fine because it points into the constant table of keys.
          if (on) {
            s->statsOff.erase(std::string(id));
          } else {
            s->statsOff.insert(std::string(id));
          }
        });
      };
    }
    families.push_back(switchRow(statFamilyName(id, m), !s->statsOff.contains(std::string(id)),
                                 change, std::nullopt, "stats-family-" + std::string(id)));
  }
  return {{std::nullopt, top}, {m.statsFamiliesSection(), families}};
}

// Three cases in a fixed order: a guest whose host has assists on can open the host's rules,
// another guest sees a line of text, and whoever may change the assists gets the switch. The first
// test must come before the second, which is true for both kinds of guest.
std::vector<Gtk::Widget*> SettingsGroupView::assist() {
  const AppLocalizations& m = L10n::current();
  auto s = model_->settings;
  std::vector<Gtk::Widget*> rows;
  if (model_->hostSetsAssists()) {
    // A guest reads the host's rules; nothing is saved.
    std::shared_ptr<Session> session = model_->hostSession;
    rows.push_back(linkRow(
        nullptr, m.solverSettingsAssistSettings(), m.solverSettingsHostSetsThese(),
        [session] {
          return static_cast<Gtk::Widget*>(Gtk::make_managed<AssistSettingsPage>(
              [session]() -> AssistRules& { return session->assistRules; }, nullptr));
        },
        "assist-settings"));
    return rows;
  }
  if (!model_->canChangeAssists) {
    // A guest whose host has the assists off, or without a connection to a host.
    auto* text = wrappedLabel(m.solverSettingsHostSetsAssist());
    text->set_name("assist-host-sets");
    TextStyles::secondary(*text);
    text->set_margin_start(pad());
    text->set_margin_end(pad());
    if (asPage_) {
      text->set_margin_top(16);
      text->set_margin_bottom(16);
    }
    rows.push_back(text);
    return rows;
  }
  rows.push_back(switchRow(
      m.settingsGroupAssist(), s->assistsEnabled,
      [this, s](bool on) {
        // Turning on goes through a question, and nothing is stored until it is answered. The last
        // argument of this row makes the switch show off again in the meantime. Turning off needs
        // no answer.
        if (on) {
          confirmAssists();
        } else {
          update([s] { s->assistsEnabled = false; });
        }
      },
      m.solverSettingsAssistSwitchSubtitle(), "assist-switch", true));
  // The link to the rules appears only while assists are on. The switch's update rebuilds the
  // rows, and that adds or removes it.
  if (s->assistsEnabled) {
    rows.push_back(linkRow(
        nullptr, m.solverSettingsAssistSettings(),
        m.solverSettingsAssistSummary(checkingName(s->assistRules.checking, m)),
        [s, this, alive = lifetime_.token()] {
          auto changed = [this, alive] {
            if (alive) update({});
          };
          return static_cast<Gtk::Widget*>(Gtk::make_managed<AssistSettingsPage>(
              [s]() -> AssistRules& { return s->assistRules; }, changed));
        },
        "assist-settings"));
  }
  return rows;
}

void SettingsGroupView::confirmAssists() {
  auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
  // A view that is not inside a window has nothing to put the question over, so nothing is asked
  // or changed.
  if (!window) return;
  const AppLocalizations& m = L10n::current();
  KitDialog::Options options{.icon = {}, .title = m.settingsGroupAssist(), .width = 460};
  options.picture = Gtk::make_managed<LifeRingIcon>(34, std::nullopt, true);
  auto owned = std::make_unique<KitDialog>(*window, options);
  // The plain pointer serves to fill the dialog; ownership passes to runDialog below and the
  // pointer is not used after that.
  KitDialog* dialog = owned.get();
  dialog->set_name("assist-confirm");
  auto* body = lookLabel(m.solverSettingsAssistIntroBody(), {14, 400, std::nullopt, {}, 1.4});
  body->set_line_wrap(true);
  body->set_max_width_chars(1);
  body->set_size_request(dialog->contentWidth(), -1);
  dialog->content().pack_start(*body, false, false);
  body->show();
  dialog->addAction(m.commonNotNow(), Gtk::RESPONSE_CANCEL, false);
  dialog->addAction(m.commonTurnOn(), Gtk::RESPONSE_OK, true);
  auto s = model_->settings;
  detach(runDialog(std::move(owned)), [this, s, alive = lifetime_.token()](int response) {
    // The answer comes later, and the settings may have been closed by then. Any response other
    // than OK, closing the dialog included, leaves the setting as it was.
    if (!alive) return;
    if (response == Gtk::RESPONSE_OK) {
      update([s] { s->assistsEnabled = true; });
    } else {
      build();  // the switch shows the stored value again
    }
  });
}

std::vector<Gtk::Widget*> SettingsGroupView::look() {
  const AppLocalizations& m = L10n::current();
  auto s = model_->settings;
  std::vector<Gtk::Widget*> rows;
  if (asPage_) rows.push_back(gap(16));

  // Icons only where the control has room for them at the text size (capped at 1.3).
  const int available = asPage_ ? 528 - 32 : 765 - 260 - 25 - 14 - 2 * pad();
  // The labels need more room as the text grows: 300 at scale 1, 390 at 1.3 and above. A page,
  // with its 496, thus always has room for the icons.
  const bool withIcons = available >= 300 * std::min(platformTextScale(), 1.3);
  rows.push_back(free(segments(
      {{"system", m.solverSettingsThemeDevice()},
       {"light", m.solverSettingsThemeLight()},
       {"dark", m.solverSettingsThemeDark()}},
      {"brightness_auto", "light_mode", "dark_mode"}, s->themeMode, withIcons,
      [this, s](std::string mode) {
        update([s, mode] {
          s->themeMode = mode;
          // The theme is switched inside the change, before update rebuilds the rows, because the
          // rows pick their icon colours from the theme while they are built.
          themeChoice().set(themeModeNamed(mode));
        });
      },
      "theme-mode")));
  if (asPage_) rows.push_back(gap(8));

  const AppScheme scheme = s->colorScheme();
  auto* swatch = Gtk::make_managed<Disc>(28, scheme.seed(), "palette", 16, 0xFFFFFFFF);
  rows.push_back(linkRow(
      swatch, m.solverSettingsColors(), scheme.nameIn(m),
      [s] { return static_cast<Gtk::Widget*>(Gtk::make_managed<ThemesPage>(s)); }, "colors"));

  rows.push_back(switchRow(
      m.solverSettingsFullScreen(), s->fullScreen,
      [this, s](bool on) {
        // chooseFullScreen records the choice and update saves it before the window itself is
        // switched on the next line.
        update([s, on] { s->chooseFullScreen(on); });
        setFullScreen(on);
      },
      m.solverSettingsFullScreenDesktop(), "full-screen"));
  return rows;
}

std::vector<Gtk::Widget*> SettingsGroupView::sound() {
  const AppLocalizations& m = L10n::current();
  auto s = model_->settings;
  return {switchRow(
              m.solverSettingsSoundEffects(), s->soundEffects,
              [this, s](bool on) {
                update([s, on] {
                  s->soundEffects = on;
                  // The sound player may not exist, and then just the setting changes. The same
                  // holds for the music below.
                  if (auto& sounds = Sounds::instance()) sounds->setEffectsOn(on);
                });
              },
              m.solverSettingsSoundEffectsSubtitle(), "sound-effects"),
          switchRow(
              m.solverSettingsMusic(), s->music,
              [this, s](bool on) {
                update([s, on] {
                  s->music = on;
                  if (AppMusic* music = appMusic()) music->setOn(on);
                });
              },
              m.solverSettingsMusicSubtitle(), "music")};
}

std::vector<Gtk::Widget*> SettingsGroupView::typing() {
  const AppLocalizations& m = L10n::current();
  auto s = model_->settings;
  // Describes a switch whose setting is reached through a getter and a setter. The value is read
  // when the list is made, and the setter is kept as a member pointer so that one loop can build
  // all the rows.
  struct Option {
    std::string title;
    std::optional<std::string> subtitle;
    bool value;
    void (Settings::*set)(bool);
    std::string key;
  };
  const std::vector<Option> options{
      {m.solverSettingsSkipFilled(), std::nullopt, s->skipFilled(), &Settings::setSkipFilled,
       "skip-filled"},
      {m.solverSettingsJumpNextClue(), m.solverSettingsJumpNextClueSubtitle(), s->jumpAtWordEnd(),
       &Settings::setJumpAtWordEnd, "jump-next-clue"},
      {m.solverSettingsSkipFinished(), m.solverSettingsSkipFinishedSubtitle(),
       s->skipFinishedClues(), &Settings::setSkipFinishedClues, "skip-finished"},
      {m.solverSettingsFirstBlank(), m.solverSettingsFirstBlankSubtitle(), s->clueToFirstBlank(),
       &Settings::setClueToFirstBlank, "first-blank"},
      {m.solverSettingsBackspacePrevious(), m.solverSettingsBackspacePreviousSubtitle(),
       s->backspaceAcrossWords(), &Settings::setBackspaceAcrossWords, "backspace-previous"},
      {m.solverSettingsBackspaceSpares(), m.solverSettingsBackspaceSparesSubtitle(),
       s->backspaceSparesCrossing(), &Settings::setBackspaceSparesCrossing, "backspace-spares"},
      {m.solverSettingsSpaceClears(), m.solverSettingsSpaceClearsSubtitle(), s->spaceClears(),
       &Settings::setSpaceClears, "space-clears"},
      {m.solverSettingsArrowsMove(), m.solverSettingsArrowsMoveSubtitle(), s->arrowsMoveAtOnce(),
       &Settings::setArrowsMoveAtOnce, "arrows-move"},
  };
  std::vector<Gtk::Widget*> rows;
  for (const Option& option : options) {
    rows.push_back(switchRow(
        option.title, option.value,
        [this, s, set = option.set](bool on) { update([s, set, on] { ((*s).*set)(on); }); },
        option.subtitle, option.key));
  }
  return rows;
}

std::vector<Gtk::Widget*> SettingsGroupView::onScreenKeyboard() {
  const AppLocalizations& m = L10n::current();
  auto s = model_->settings;
  std::vector<Gtk::Widget*> rows;
  rows.push_back(switchRow(
      m.solverSettingsOnScreenKeyboard(), s->onScreenKeyboard(),
      [this, s](bool on) { update([s, on] { s->onScreenKeyboardChoice = on; }); }, std::nullopt,
      "on-screen-keyboard"));
  rows.push_back(dropdownRow(
      m.solverSettingsKeyboardLayout(), s->keyboardLayout, keyboardLayoutItems(m),
      [this, s](std::string id) {
        // get_active_id gives an empty string when nothing is active, and that is stored as "auto"
        // so the layout always has a name.
        update([s, id] { s->keyboardLayout = id.empty() ? "auto" : id; });
      },
      std::nullopt, "keyboard-layout"));
  rows.push_back(switchRow(
      m.solverSettingsCompactKeys(), s->compactKeys,
      [this, s](bool on) { update([s, on] { s->compactKeys = on; }); },
      m.solverSettingsCompactKeysSubtitle(), "compact-keys"));
  // The shorter side of the screen decides when no choice was made.
  double side = 1080;
  if (auto display = Gdk::Display::get_default()) {
    if (auto monitor = display->get_monitor(0)) {
      Gdk::Rectangle area;
      monitor->get_geometry(area);
      side = std::min(area.get_width(), area.get_height());
    }
  }
  rows.push_back(switchRow(
      m.solverSettingsKeyboardHidesOnMove(), s->keyboardHidesOnMoveOn(side),
      [this, s](bool on) { update([s, on] { s->keyboardHidesOnMoveChoice = on; }); },
      m.solverSettingsKeyboardHidesOnMoveSubtitle(), "keyboard-hides-on-move"));
  return rows;
}

std::vector<Gtk::Widget*> SettingsGroupView::shortcuts() {
  const AppLocalizations& m = L10n::current();
  auto s = model_->settings;
  // Read while the row is built and passed on by value, so an open page keeps the state it was
  // opened with.
  const bool protects = model_->hostProtects;
  return {linkRow(
      nullptr, m.keymapPageTitle(), s->keymap.styleName(),
      [s, this, protects, alive = lifetime_.token()] {
        auto changed = [this, alive] {
          if (alive) update({});
        };
        return static_cast<Gtk::Widget*>(Gtk::make_managed<KeyboardPage>(s, changed, protects));
      },
      "keyboard-shortcuts")};
}

// While the thumb moves, only the value in memory changes. The release runs an empty update, which
// saves, rebuilds and calls the listeners once for the whole drag.
void SettingsGroupView::setGridSize(double value, bool released) {
  model_->settings->gridSize = value;
  if (released) update({});
}

std::vector<Gtk::Widget*> SettingsGroupView::grid() {
  const AppLocalizations& m = L10n::current();
  auto s = model_->settings;
  std::vector<Gtk::Widget*> rows;
  // This helper captures by reference because it is used only while grid runs. The callback inside
  // outlives the call, so it copies the settings pointer and the member pointer.
  auto plainSwitch = [&](const std::string& title, bool Settings::*field,
                         std::optional<std::string> subtitle, const std::string& key) {
    rows.push_back(switchRow(
        title, (*s).*field,
        [this, s, field](bool on) { update([s, field, on] { (*s).*field = on; }); },
        std::move(subtitle), key));
  };
  plainSwitch(m.solverSettingsWordBreaks(), &Settings::wordBreaks,
              m.solverSettingsWordBreaksSubtitle(), "word-breaks");

  // Grid size: the thumb moves the setting; only the release saves and reports it.
  auto* size = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  size->set_margin_start(pad());
  size->set_margin_end(pad());
  size->set_margin_top(10);
  size->set_margin_bottom(10);
  auto* sizeTitle = wrappedLabel(m.solverSettingsGridSize());
  sizeTitle->get_style_context()->add_class("quillet-row-title");
  size->pack_start(*sizeTitle, false, false);
  auto* sizeLine = wrappedLabel(m.solverSettingsGridSizeSubtitle());
  TextStyles::secondary(*sizeLine);
  size->pack_start(*sizeLine, false, false);
  auto* slider = Gtk::make_managed<Gtk::Scale>(Gtk::ORIENTATION_HORIZONTAL);
  slider->set_name("grid-size");
  slider->set_range(0, 1);
  slider->set_increments(0.25, 0.25);
  // Two decimals are enough to hold the quarter steps 0.25 and 0.75 exactly as the handler below
  // expects them.
  slider->set_round_digits(2);
  for (double mark : {0.0, 0.25, 0.5, 0.75, 1.0}) slider->add_mark(mark, Gtk::POS_BOTTOM, "");
  // Set before the value handler is connected, so that building the row writes nothing back to the
  // setting.
  slider->set_value(s->gridSize);
  slider->signal_format_value().connect(
      [](double v) -> Glib::ustring { return gridSizeLabel(v, L10n::current()); });
  slider->signal_value_changed().connect([this, slider] {
    // Snap to the four steps; the setting follows the thumb without being saved.
    const double snapped = std::round(slider->get_value() * 4) / 4;
    if (std::abs(snapped - slider->get_value()) > 1e-9) {
      slider->set_value(snapped);
      return;
    }
    setGridSize(snapped, false);
    // Gives assistive technology the position in percent, 75 for a value of 0.75.
    slider->get_accessible()->set_description(L10n::current().solverSettingsGridSizeSemantics(
        static_cast<int>(std::lround(snapped * 100))));
  });
  // Connected ahead of the slider's own handler, and false lets the event go on to it, so the drag
  // ends normally. The update waits in later because it deletes the slider that is still handling
  // this event.
  slider->signal_button_release_event().connect(
      [this, slider, alive = lifetime_.token()](GdkEventButton*) {
        const double value = slider->get_value();
        later(alive, [this, value] { setGridSize(value, true); });
        return false;
      },
      false);
  // The arrow keys change the value on press, and holding one repeats it. Saving on release stores
  // the result once instead of at every step.
  slider->signal_key_release_event().connect(
      [this, slider, alive = lifetime_.token()](GdkEventKey*) {
        const double value = slider->get_value();
        later(alive, [this, value] { setGridSize(value, true); });
        return false;
      },
      false);
  size->pack_start(*slider, false, false);
  rows.push_back(size);

  auto* square = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  square->set_margin_start(pad());
  square->set_margin_end(pad());
  square->set_margin_top(10);
  square->set_margin_bottom(asPage_ ? 18 : 10);
  auto* squareTitle = wrappedLabel(m.solverSettingsSquareSize());
  squareTitle->get_style_context()->add_class("quillet-row-title");
  square->pack_start(*squareTitle, false, false);
  auto* squareLine = wrappedLabel(m.solverSettingsSquareSizeSubtitle());
  TextStyles::secondary(*squareLine);
  squareLine->set_margin_bottom(8);
  square->pack_start(*squareLine, false, false);
  square->pack_start(
      *segments(
          {{"smaller", m.solverSettingsSquareSmaller()},
           {"default", m.solverSettingsSquareDefault()},
           {"larger", m.solverSettingsSquareLarger()}},
          {}, s->squareSize, false,
          [this, s](std::string v) { update([s, v] { s->squareSize = v; }); }, "square-size"),
      false, false);
  rows.push_back(square);

  rows.push_back(dropdownRow(
      m.solverSettingsSideways(), s->sidewaysLayout,
      {{"auto", m.solverSettingsSidewaysAuto()},
       {"beside", m.solverSettingsSidewaysBeside()},
       {"stacked", m.solverSettingsSidewaysStacked()}},
      [this, s](std::string v) { update([s, v] { s->sidewaysLayout = v.empty() ? "auto" : v; }); },
      std::nullopt, "sideways"));
  rows.push_back(dropdownRow(
      m.solverSettingsClueLists(), s->clueLayout,
      {{"tabs", m.solverSettingsClueListsTabs()}, {"both", m.solverSettingsClueListsBoth()}},
      [this, s](std::string v) { update([s, v] { s->clueLayout = v.empty() ? "tabs" : v; }); },
      std::nullopt, "clue-lists"));
  plainSwitch(m.solverSettingsCompactClueBar(), &Settings::compactClueBar,
              m.solverSettingsCompactClueBarSubtitle(), "compact-clue-bar");
  plainSwitch(m.solverSettingsClueBarArrows(), &Settings::clueBarArrows,
              m.solverSettingsClueBarArrowsSubtitle(), "clue-bar-arrows");
  // The group is rebuilt by the change: not inside the switch's own signal.
  rows.push_back(answersUnderCluesRow(
      *s,
      [this, alive = lifetime_.token()](std::function<void()> change) {
        // The change is moved into the queued callback, so it outlives the signal that delivered
        // it.
        later(alive, [this, change = std::move(change)] { update(change); });
      },
      Widths::Insets{0, 0, 0, 0}));
  plainSwitch(m.solverSettingsShowTimer(), &Settings::showTimer, std::nullopt, "show-timer");
  plainSwitch(m.solverSettingsShowHintCount(), &Settings::showHintCount,
              m.solverSettingsShowHintCountSubtitle(), "show-hint-count");
  plainSwitch(m.solverSettingsAssistOneMenu(), &Settings::assistOneMenu,
              m.solverSettingsAssistOneMenuSubtitle(), "assist-one-menu");
  plainSwitch(m.solverSettingsHowToPlayInTopBar(), &Settings::howToPlayInTopBar,
              m.solverSettingsHowToPlayInTopBarSubtitle(), "how-to-play-in-top-bar");
  return rows;
}

// Both switches write plain fields of the settings; what they look like elsewhere is up to the
// listeners that update calls.
std::vector<Gtk::Widget*> SettingsGroupView::party() {
  const AppLocalizations& m = L10n::current();
  auto s = model_->settings;
  return {switchRow(
              m.solverSettingsShowNames(), s->showOtherNames,
              [this, s](bool on) { update([s, on] { s->showOtherNames = on; }); },
              m.solverSettingsShowNamesSubtitle(), "show-names"),
          switchRow(
              m.solverSettingsStreamer(), s->streamerMode,
              [this, s](bool on) { update([s, on] { s->streamerMode = on; }); },
              m.solverSettingsStreamerSubtitle(), "streamer-mode")};
}

std::vector<Gtk::Widget*> SettingsGroupView::sync() {
  // Only in builds with accounts, once start-up has made the sync engine.
  AccountSync* engine = AccountSync::global();
  // Without rows the whole section disappears, heading included, since build drops empty sections.
  if (!build::accountsOn() || !engine) return {};
  const AppLocalizations& m = L10n::current();
  return {linkRow(
      nullptr, m.solverSettingsSync(),
      engine->signIn() ? m.solverSettingsSyncOn() : m.solverSettingsSyncOff(),
      [engine] { return static_cast<Gtk::Widget*>(Gtk::make_managed<AccountPage>(*engine)); },
      "sync")};
}

std::vector<SettingsGroupView::Section> SettingsGroupView::puzzles() {
  const AppLocalizations& m = L10n::current();
  auto s = model_->settings;
  std::vector<Gtk::Widget*> feeds{switchRow(
      unofficial::unofficialSwitchTitle(), s->unofficialFeeds,
      [this](bool on) { setUnofficial(on).detach(); }, unofficial::unofficialSwitchLine(),
      "unofficial-feeds")};
  std::vector<Gtk::Widget*> ratings{switchRow(
      m.solverSettingsShareRatings(), s->shareRatings,
      [this, s](bool on) { update([s, on] { s->shareRatings = on; }); },
      m.solverSettingsShareRatingsSubtitle(), "share-ratings")};
  return {{m.solverSettingsFeedsSection(), feeds}, {m.solverSettingsRatingsSection(), ratings}};
}

Task<void> SettingsGroupView::setUnofficial(bool on) {
  // The token is taken before the first wait, while the view certainly exists. After the wait it
  // has to be tested before a member is touched, because the dialog may have been closed
  // meanwhile.
  auto alive = lifetime_.token();
  std::optional<std::string> failed;
  try {
    Task<bool> setting = unofficial_dialog::setUnofficialFeeds(*this, model_->settings, on);
    co_await setting;
  } catch (const std::exception& failure) {
    // The message is kept in a local variable, since the view may be gone at this point and its
    // own field must not be written yet.
    failed = L10n::current().printCouldNotSave(failure.what());
  }
  if (!alive) co_return;
  // The stored value shows again; whatever changed is saved and reported.
  update({});
  // update clears the stored error before it saves, so the failure from the task is set afterwards
  // and needs a build of its own to appear.
  if (failed) {
    saveError_ = failed;
    build();
  }
}

// ---- A group as a page ----

SettingsGroupPage::SettingsGroupPage(SettingsGroup group, std::shared_ptr<SettingsModel> model)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0) {
  set_name("settings/" + std::string(settingsGroupId(group)));
  get_style_context()->add_class("quillet-page");
  auto* title =
      Gtk::make_managed<OneLine>(settingsGroupName(group, L10n::current()), Gtk::ALIGN_START);
  title->get_style_context()->add_class("quillet-app-bar-title");
  pack_start(*Gtk::make_managed<QuilletAppBar>(*title), false, false);
  auto* body = Gtk::make_managed<PageBody>(
      [this, group, model](bool) -> std::vector<Gtk::Widget*> {
        view_ = Gtk::make_managed<SettingsGroupView>(group, model, true);
        return {view_};
      },
      528);
  pack_start(*body, true, true);
  show_all();
}

// ---- The dialog ----

SettingsDialog::SettingsDialog(Gtk::Window& parent, std::shared_ptr<SettingsModel> model,
                               std::optional<SettingsGroup> initialGroup, Navigator* navigator)
    : model_(std::move(model)),
      initialGroup_(initialGroup),
      selected_(initialGroup.value_or(SettingsGroup::about)),
      parent_(parent),
      navigator_(navigator ? navigator : appNavigator()) {
  currentDialog() = this;
  const AppLocalizations& m = L10n::current();
  set_name("settings-dialog");
  makeModalOver(*this, parent);
  set_title(m.commonSettings());
  auto* area = get_content_area();
  area->set_spacing(0);
  area->set_margin_start(24);
  area->set_margin_end(24);
  area->set_margin_top(24);
  area->set_margin_bottom(8);
  auto* icon = glyph("settings", 34, themeColors().secondary);
  icon->set_halign(Gtk::ALIGN_CENTER);
  icon->set_margin_bottom(16);
  area->pack_start(*icon, false, false);
  heading_ = Gtk::make_managed<Gtk::Label>(m.commonSettings());
  heading_->set_name("settings-heading");
  heading_->get_style_context()->add_class("quillet-dialog-title");
  heading_->set_margin_bottom(16);
  area->pack_start(*heading_, false, false);
  body_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  area->pack_start(*body_, true, true);
  done_ = add_button(m.commonDone(), Gtk::RESPONSE_OK);
  done_->set_name("settings-done");
  done_->get_style_context()->add_class("quillet-filled-button");
  done_->get_style_context()->add_class("suggested-action");
  if (auto* actions = done_->get_parent()) {
    actions->set_margin_end(16);
    actions->set_margin_bottom(16);
    actions->set_margin_top(8);
  }
  if (navigator_) {
    // The depth at opening is the reference for onRoutes, so pages that were already there do not
    // count as covering the dialog.
    baseDepth_ = navigator_->depth();
    connections_.push_back(navigator_->signal_routes_changed().connect([this] { onRoutes(); }));
  }
  connections_.push_back(parent_.signal_size_allocate().connect([this](Gtk::Allocation&) {
    const bool two = settingsTwoPane(parent_.get_allocated_width(), parent_.get_allocated_height(),
                                     platformTextScale());
    // Only a switch between one and two panes needs new rows. The rebuild waits for an idle moment
    // because widgets should not be replaced while sizes are being allocated, and a pending
    // callback keeps further allocations from queuing more.
    if (two != twoPane_ && !pending_.connected()) {
      pending_ = Glib::signal_idle().connect([this] {
        rebuild();
        return false;
      });
    }
  }));
  rebuild();
  area->show_all();
  if (initialGroup_) {
    // Started at a group without room beside the list: its page opens over the list.
    signal_map().connect(
        [this] {
          if (!initialGroup_) return;
          // The group is taken out on the first map. The dialog is mapped again when it returns
          // from a page, and a group still stored would open its page anew each time.
          const auto group = *std::exchange(initialGroup_, std::nullopt);
          // track_obj drops the callback if the dialog is destroyed before it runs. The layout is
          // tested inside it because a rebuild may have switched to two panes by then.
          Glib::signal_idle().connect_once(sigc::track_obj(
              [this, group] {
                if (!twoPane_) open(group);
              },
              *this));
        },
        true);
  }
}

SettingsDialog::~SettingsDialog() {
  // The parent window and the navigator can outlive the dialog, and their signals would otherwise
  // call into a destroyed object.
  for (auto& c : connections_) c.disconnect();
  pending_.disconnect();
  // Cleared only if it still points here, so that a dialog created later keeps its place.
  if (currentDialog() == this) currentDialog() = nullptr;
}

// Brings the frame around the rows up to the current language. The rows get their words when they
// are built, but the title, the heading and the button are made once and need this. Each text is
// set only if it differs.
void SettingsDialog::relabel() {
  const AppLocalizations& m = L10n::current();
  if (get_title() != m.commonSettings()) set_title(m.commonSettings());
  if (heading_ && heading_->get_text() != m.commonSettings()) {
    heading_->set_text(m.commonSettings());
  }
  if (done_ && done_->get_label() != m.commonDone()) done_->set_label(m.commonDone());
}

// Measures the parent, picks the layout and makes the list and, with two panes, the selected
// group's view from nothing. Any queued refresh is cancelled first, since this covers it. The
// selection survives in selected_, but the scroll positions do not, which is why the selected row
// is brought into sight.
void SettingsDialog::rebuild() {
  pending_.disconnect();
  relabel();
  int width = parent_.get_allocated_width();
  int height = parent_.get_allocated_height();
  // Before its first layout a window reports an allocation of 1, which would always choose one
  // pane; the window's own size is used then.
  if (width <= 1) parent_.get_size(width, height);
  twoPane_ = settingsTwoPane(width, height, platformTextScale());
  for (auto* child : body_->get_children()) delete child;
  // Deleting the body's children destroyed the pane and its view, so these pointers must not keep
  // their old values. With one pane they stay null, and showSelected and tapGroup rely on that.
  paneView_ = nullptr;
  pane_ = nullptr;

  auto* list = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  list->set_name("settings-groups");
  Gtk::Widget* selectedRow = nullptr;
  for (SettingsGroup group : kSettingsGroups) {
    Gtk::Widget* row = groupRow(group);
    if (group == selected_) selectedRow = row;
    list->pack_start(*row, false, false);
  }

  if (twoPane_) {
    auto* area = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
    area->set_name("settings-two-pane");
    area->set_size_request(765, settingsPaneHeight(height));
    auto* left = Gtk::make_managed<Gtk::ScrolledWindow>();
    left->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    left->set_size_request(260, -1);
    left->add(*list);
    // The selected group (the one the dialog started at) in sight beside its pane.
    if (selectedRow) bringIntoSight(*left, *list, *selectedRow);
    area->pack_start(*left, false, false);
    auto* divider = Gtk::make_managed<Gtk::Separator>(Gtk::ORIENTATION_VERTICAL);
    divider->set_margin_start(12);
    divider->set_margin_end(12);
    divider->get_style_context()->add_class("quillet-divider");
    area->pack_start(*divider, false, false);
    pane_ = Gtk::make_managed<Gtk::ScrolledWindow>();
    pane_->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    area->pack_start(*pane_, true, true);
    body_->pack_start(*area, true, true);
    showSelected();
  } else {
    // A window 700 high leaves the list 440. Below 460 the floor of 200 takes over.
    auto* scroller = Gtk::make_managed<FitScroller>(std::max(200, height - 260));
    scroller->set_name("settings-one-pane");
    // The window's width less 48 twice, held between 240 and 480: 400 gives 304, and from 576
    // upwards it stays at 480.
    int listWidth = std::min(480, std::max(240, width - 48 - 48));
    scroller->set_size_request(listWidth, -1);
    list->set_margin_end(14);
    scroller->add(*list);
    // Back from a group's page, the list shows that group's row.
    if (selectedRow) bringIntoSight(*scroller, *list, *selectedRow);
    body_->pack_start(*scroller, true, true);
  }
  list_ = list;
  body_->show_all();
}

void SettingsDialog::showSelected() {
  if (!pane_) return;
  // A scrolled window holds one child, so the old view is deleted before the new one is added. Its
  // destructor ends its lifetime, and callbacks it still has queued come to nothing.
  if (auto* old = pane_->get_child()) delete old;
  pane_->set_name("settings-pane-" + std::string(settingsGroupId(selected_)));
  // The view reports here at the end of its update. Only the list needs work then, and the pending
  // connection joins several reports, such as quick typing in the name field, into a single
  // refresh.
  paneView_ = Gtk::make_managed<SettingsGroupView>(selected_, model_, false, [this] {
    // The summaries in the list follow the change; the pane keeps its rows.
    if (!pending_.connected()) {
      pending_ = Glib::signal_idle().connect([this] {
        refreshList();
        return false;
      });
    }
  });
  paneView_->set_margin_end(14);
  pane_->add(*paneView_);
  // Another group starts at its top.
  pane_->get_vadjustment()->set_value(0);
  pane_->show_all();
}

// Replaces the rows inside the existing list box, so the scrolled window around it keeps its
// position. The pane is left alone, and an entry being typed in there keeps its focus.
void SettingsDialog::refreshList() {
  pending_.disconnect();
  relabel();
  if (!list_) return;
  for (auto* child : list_->get_children()) delete child;
  for (SettingsGroup group : kSettingsGroups) list_->pack_start(*groupRow(group), false, false);
  list_->show_all();
}

Gtk::Widget* SettingsDialog::groupRow(SettingsGroup group) {
  const AppLocalizations& m = L10n::current();
  ListRow::Options row;
  row.leading = groupTile(group);
  row.title = settingsGroupName(group, m);
  row.subtitle = settingsGroupSummary(group, *model_, m, L10n::currentLocale());
  // The player's name is one word more often than not: it is cut short, never split.
  row.subtitleLines = group == SettingsGroup::you ? 1 : 2;
  // The chevron marks a row that leads to another page; beside a pane the row only changes the
  // selection.
  if (!twoPane_) row.trailing = Gtk::make_managed<RowChevron>();
  row.onTap = [this, group] { tapGroup(group); };
  auto* widget = Gtk::make_managed<ListRow>(std::move(row));
  widget->set_name("settings-group-" + std::string(settingsGroupId(group)));
  // The selected row is wrapped in a coloured box. The row itself carries the widget name, so the
  // name is the same whether or not the row is selected.
  if (twoPane_ && group == selected_) {
    const auto& c = themeColors();
    auto* holder = Gtk::make_managed<FilledBox>(Gtk::ORIENTATION_VERTICAL, 0, 0xFF000000, 10);
    // The theme gives channels from 0 to 1 and the fill needs eight bits each. Adding 0.5 before
    // the cast rounds to the nearest value: 0.2 becomes 51, and 1.0 becomes 255.5, cut to 255. The
    // last term makes the colour opaque and replaces the black used to create the box.
    holder->setFill((static_cast<Argb>(c.secondaryContainer.get_red() * 255 + 0.5) << 16) |
                        (static_cast<Argb>(c.secondaryContainer.get_green() * 255 + 0.5) << 8) |
                        static_cast<Argb>(c.secondaryContainer.get_blue() * 255 + 0.5) |
                        0xFF000000u,
                    1.0);
    holder->get_style_context()->add_class("quillet-selected-group");
    holder->pack_start(*widget, true, true);
    return holder;
  }
  return widget;
}

void SettingsDialog::tapGroup(SettingsGroup group) {
  if (twoPane_) {
    selected_ = group;
    // Not inside the tap: the tapped row is among the rows made anew. The list stays
    // where it was scrolled to.
    Glib::signal_idle().connect_once(sigc::track_obj(
        [this] {
          // The window may have shrunk between the tap and this callback, leaving no pane. A full
          // rebuild then shows the list with the tapped group in sight.
          if (!pane_) {
            rebuild();
            return;
          }
          refreshList();
          showSelected();
        },
        *this));
  } else {
    open(group);
  }
}

// Without a navigator a tap has no effect. Otherwise the group is remembered first, so that the
// rebuild on return can scroll to its row, and the push then hides the dialog through onRoutes.
void SettingsDialog::open(SettingsGroup group) {
  if (!navigator_) return;
  selected_ = group;
  auto model = model_;
  // The builder captures the group and a share of the model but not the dialog, so it does not
  // depend on the dialog's life.
  auto build = [group, model] {
    auto* page = Gtk::make_managed<SettingsGroupPage>(group, model);
    return static_cast<Gtk::Widget*>(Gtk::make_managed<BackKeys>(*page));
  };
  navigator_->push(*build(), {}, build);
}

void SettingsDialog::onRoutes() {
  // Pages opened from the dialog cover it; the dialog returns when they are gone.
  const bool covered = navigator_->depth() > baseDepth_;
  if (covered && !coveredByPage_) {
    coveredByPage_ = true;
    hide();
  } else if (!covered && coveredByPage_) {
    coveredByPage_ = false;
    // Rebuilt before it is shown, because the settings, the language or the window's size may have
    // changed while a page was open.
    rebuild();
    show();
    present();
  }
}

SettingsDialog* openSettingsDialog() {
  return currentDialog();
}

// Runs the dialog as a task that finishes when the dialog is closed. It ends at once, showing
// nothing, if the context widget is gone or not inside a window.
Task<void> showSolverSettings(Watched<Gtk::Widget> context, std::shared_ptr<Settings> settings,
                              bool canChangeAssists, std::function<void()> onChanged,
                              std::optional<SettingsGroup> group, bool hostProtects,
                              std::shared_ptr<Session> hostSession) {
  Gtk::Widget* widget = context.get();
  auto* window = widget ? dynamic_cast<Gtk::Window*>(widget->get_toplevel()) : nullptr;
  if (!window) co_return;
  auto model = std::make_shared<SettingsModel>(SettingsModel{std::move(settings), canChangeAssists,
                                                             std::move(onChanged), hostProtects,
                                                             std::move(hostSession)});
  // May be null when no navigator surrounds the widget; the dialog then falls back to the app's.
  Navigator* navigator = Navigator::of(*widget);
  Task<int> shown = runDialog(std::make_unique<SettingsDialog>(*window, model, group, navigator));
  co_await shown;
}

}  // namespace quillet
