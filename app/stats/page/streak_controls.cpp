/*
 * Lays out the streak controls of one feed and runs the two dialogs for setting a streak by hand:
 * one takes a count and the day it holds from, the other picks that day. The controls are built
 * once from the preferences and streak handed in and report choices through callbacks, so a change
 * shows when they are built again. Both dialogs are awaited as coroutines: an accept function
 * decides whether a response may end the dialog, a read function turns it into a value, and an
 * empty optional means there was no answer. The set-streak dialog opens the day picker over itself
 * and registers itself in a shared pointer while open.
 */
#include "stats/page/streak_controls.hpp"

#include <atkmm/object.h>
#include <glibmm/main.h>
#include <gtkmm/checkmenuitem.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/stylecontext.h>

#include <algorithm>
#include <array>
#include <climits>

#include "kit/run_dialog.hpp"
#include "l10n/l10n.hpp"
#include "stats/charts/chart_views.hpp"
#include "stats/flame/streak_badge.hpp"
#include "stats/page/stats_figures.hpp"
#include "theme/ui_theme.hpp"

namespace quillet {

namespace {

// The kind menu lists its entries in this order.
constexpr std::array<StreakKind, 4> kKinds{StreakKind::daily, StreakKind::weekday,
                                           StreakKind::weekly, StreakKind::off};

// Runs an action from the loop, after the signal that asked for it has returned: the
// action builds the page again, which replaces the control that asked.
void later(std::function<void()> action) {
  // An empty callback is dropped here, since invoking an empty std::function from the loop would
  // throw.
  if (!action) return;
  Glib::signal_idle().connect_once(std::move(action));
}

// One weekday's streak: its short name, a small flame and the count.
Gtk::Widget* weekdayChip(int weekday, const StreakResult& result) {
  const AppLocalizations& m = L10n::current();
  auto* chip = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  chip->get_style_context()->add_class("quillet-stats-chip");
  chip->set_name("stats-weekday-" + std::to_string(weekday));
  const std::string name = stats_page::weekdayName(weekday);
  auto* day = Gtk::make_managed<Gtk::Label>(name);
  day->get_style_context()->add_class("quillet-stats-bold");
  chip->pack_start(*day, false, false);
  chip->pack_start(*Gtk::make_managed<StreakFlame>(flameStateOf(result), 16), false, false);
  chip->pack_start(*Gtk::make_managed<Gtk::Label>(stats_page::statNumber(result.current)), false,
                   false);
  // The visible label takes the full 64-bit count, but the spoken text takes an int, so the count
  // is capped first: 3,000,000,000 is spoken as 2,147,483,647 instead of wrapping to a negative
  // number.
  const int count = static_cast<int>(std::min<std::int64_t>(result.current, INT32_MAX));
  chip->get_accessible()->set_name(name + ": " + m.statsStreakInARow(count));
  return chip;
}

Gtk::Widget* buttonContent(std::string_view icon, const std::string& text, const Gdk::RGBA& color) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  row->pack_start(*glyph(icon, 18, color), false, false);
  row->pack_start(*Gtk::make_managed<Gtk::Label>(text), false, false);
  return row;
}

}  // namespace

// The kind is settled first, from the preferences and the streak together, and the body then lays
// out only what that kind needs: weekday chips for weekday, the hand-set line and buttons for
// daily and weekly, and just the kind menu for off.
StreakControls::StreakControls(const StreakPrefs& prefs, const std::optional<StreamStreak>& streak,
                               Actions actions)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12),
      kind_(stats_page::shownKind(prefs, streak)),
      actions_(std::move(actions)) {
  const AppLocalizations& m = L10n::current();
  set_name("stats-streak-controls");

  // The kind menu: a row that opens the four kinds, the current one marked.
  auto* kindButton = Gtk::make_managed<Gtk::MenuButton>();
  kindButton->set_name("stats-kind");
  kindButton->set_relief(Gtk::RELIEF_NONE);
  kindButton->set_tooltip_text(m.statsStreakKind());
  kindButton->get_style_context()->add_class("quillet-stats-row-button");
  auto* kindRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  auto* title = Gtk::make_managed<Gtk::Label>(m.statsStreakKind());
  title->set_xalign(0);
  title->get_style_context()->add_class("quillet-row-title");
  auto* current = Gtk::make_managed<Gtk::Label>(stats_page::kindName(m, kind_));
  current->set_name("stats-kind-current");
  current->set_xalign(0);
  current->set_line_wrap(true);
  // With wrapping on, a maximum of one character keeps the label's natural width tiny, so a long
  // translation wraps within the width the row gives it instead of widening the page.
  current->set_max_width_chars(1);
  TextStyles::secondary(*current);
  texts->pack_start(*title, false, false);
  texts->pack_start(*current, false, false);
  kindRow->pack_start(*texts, true, true);
  kindRow->pack_end(*glyph("keyboard_arrow_down", 24, themeColors().onSurfaceVariant), false,
                    false);
  kindButton->add(*kindRow);
  // The menu is held by this object, while its items are managed by the menu they are appended to.
  menu_ = std::make_unique<Gtk::Menu>();
  menu_->set_name("stats-kind-menu");
  for (StreakKind kind : kKinds) {
    auto* item = Gtk::make_managed<Gtk::CheckMenuItem>(stats_page::kindName(m, kind));
    item->set_name("stats-kind-" + std::string(streakKindName(kind)));
    item->set_draw_as_radio(true);
    // Must come before the activate handler is connected: making a check item active emits
    // activate, which would otherwise report a kind change while the controls are still being
    // built.
    item->set_active(kind == kind_);
    item->set_size_request(-1, 48);
    item->signal_activate().connect([this, kind] {
      // The callback is copied out of the member, so the idle call holds its own copy and does not
      // touch this object, which may have been replaced by then.
      const auto set = actions_.setKind;
      if (set) later([set, kind] { set(kind); });
    });
    menu_->append(*item);
  }
  menu_->show_all();
  kindButton->set_popup(*menu_);
  kindRow_ = kindButton;
  pack_start(*kindButton, false, false);

  // One chip per weekday for the weekday kind.
  if (kind_ == StreakKind::weekday && streak && !streak->byWeekday.empty()) {
    auto* chips = statsWrapRow(8);
    chips->set_name("stats-weekday-chips");
    for (const auto& [weekday, result] : streak->byWeekday) {
      addToStatsWrap(*chips, *weekdayChip(weekday, result));
    }
    pack_start(*chips, false, false);
  }

  // The hand-set count, for the kinds that count one run.
  if (kind_ == StreakKind::daily || kind_ == StreakKind::weekly) {
    // A hand-set streak adds both the line that states it and the button that clears it; without
    // one, only the set button appears.
    const std::optional<StreakOverride> override = prefs.override();
    if (override) {
      auto* line = Gtk::make_managed<Gtk::Label>(m.statsSetByHand(
          stats_page::streakLength(m, kind_, override->n), stats_page::mediumDate(override->from)));
      line->set_name("stats-set-by-hand");
      line->set_xalign(0);
      line->set_line_wrap(true);
      line->set_max_width_chars(1);
      TextStyles::secondary(*line);
      pack_start(*line, false, false);
    }
    auto* buttons = statsWrapRow(8);
    auto* set = Gtk::make_managed<Gtk::Button>();
    set->set_name("stats-set-streak");
    set->add(*buttonContent("edit", m.statsSetStreak(), themeColors().primary));
    set->get_style_context()->add_class("quillet-outlined-button");
    set->signal_clicked().connect([this] {
      if (actions_.setStreak) actions_.setStreak(kind_);
    });
    addToStatsWrap(*buttons, *set);
    if (override) {
      auto* clear = Gtk::make_managed<Gtk::Button>(m.statsClearStreak());
      clear->set_name("stats-clear-streak");
      clear->get_style_context()->add_class("quillet-text-button");
      // The clear callback is passed by value, so it too outlives these controls if the page is
      // rebuilt.
      clear->signal_clicked().connect([this] { later(actions_.clear); });
      addToStatsWrap(*buttons, *clear);
    }
    pack_start(*buttons, false, false);
  }
  show_all();
}

// Activating the menu button pops up its menu, just as a click would.
void StreakControls::openKindMenu() {
  if (auto* button = dynamic_cast<Gtk::MenuButton*>(kindRow_)) button->set_active(true);
}

// A reversed range shrinks to one day: with first 10 May and last 3 May, the last day becomes 10
// May, so the calendar never gets an end before its start.
DayPickerDialog::DayPickerDialog(Gtk::Window& parent, Day first, Day last, Day initial)
    : KitDialog(parent, {"", "", 360}), first_(first), last_(std::max(first, last)) {
  set_name("stats-day-picker");
  const AppLocalizations& m = L10n::current();
  // The calendar's month stands at its top; the window's own title names what is picked.
  set_title(m.libraryDateChip());
  calendar_ = Gtk::make_managed<DayCalendar>(first_, last_, initial);
  calendar_->set_name("stats-day-calendar");
  calendar_->signal_changed().connect([this] { update(); });
  content().pack_start(*calendar_, false, false);
  content().show_all();
  addAction(m.commonCancel(), Gtk::RESPONSE_CANCEL, false);
  ok_ = &addAction(m.commonOk(), Gtk::RESPONSE_OK, true);
  ok_->set_name("stats-day-ok");
  set_default_response(Gtk::RESPONSE_OK);
  // Sets the OK button's first state, because the calendar was filled before that button existed.
  update();
}

std::optional<Day> DayPickerDialog::chosen() const {
  return calendar_->chosen();
}

void DayPickerDialog::update() {
  // The button is still null if the calendar reports a change during construction.
  if (ok_) ok_->set_sensitive(chosen().has_value());
}

// The parent is watched because it may be gone by the time this runs; the answer is then empty and
// no dialog is made.
Task<std::optional<Day>> DayPickerDialog::pick(Watched<Gtk::Window> parent, Day first, Day last,
                                               Day initial) {
  Gtk::Window* window = parent.get();
  if (!window) co_return std::nullopt;
  Task<std::optional<Day>> asked =
      run(std::make_unique<DayPickerDialog>(*window, first, last, initial));
  co_return co_await asked;
}

// Takes a dialog that is already built, so a caller can keep a pointer to it while it is open, as
// the set-streak dialog does.
Task<std::optional<Day>> DayPickerDialog::run(std::unique_ptr<DayPickerDialog> dialog) {
  DayPickerDialog* shown = dialog.get();
  auto accept = [shown](int response) {
    // Cancelling or closing is accepted as it is, but OK needs a chosen day, even if the response
    // arrives by another way than the button.
    return response != Gtk::RESPONSE_OK || shown->chosen().has_value();
  };
  auto read = [](DayPickerDialog& d, int response) -> std::optional<Day> {
    if (response != Gtk::RESPONSE_OK) return std::nullopt;
    return d.chosen();
  };
  Task<std::optional<Day>> asked = runDialog(std::move(dialog), read, accept);
  co_return co_await asked;
}

namespace {
// One slot for the whole program, returned by reference so callers can both read and assign it;
// the dialog constructed last holds it.
SetStreakDialog*& openDialog() {
  static SetStreakDialog* open = nullptr;
  return open;
}
}  // namespace

// The kind only selects whether the count is labelled in weeks or days; it is not kept, and the
// answer does not carry it. The starting day is today until another is picked.
SetStreakDialog::SetStreakDialog(Gtk::Window& parent, Day today, StreakKind kind)
    : KitDialog(parent, {"local_fire_department", L10n::current().statsSetStreakTitle(), 480}),
      today_(today),
      from_(today) {
  const AppLocalizations& m = L10n::current();
  set_name("stats-set-streak-dialog");
  Gtk::Box& box = content();
  box.set_spacing(12);
  auto* body = Gtk::make_managed<Gtk::Label>(m.statsSetStreakBody());
  body->set_xalign(0);
  body->set_line_wrap(true);
  body->set_max_width_chars(1);
  body->get_style_context()->add_class("quillet-dialog-body");
  box.pack_start(*body, false, false);

  label_ = Gtk::make_managed<Gtk::Label>(kind == StreakKind::weekly ? m.statsSetStreakWeeks()
                                                                    : m.statsSetStreakDays());
  label_->set_name("stats-streak-count-label");
  label_->set_xalign(0);
  TextStyles::secondary(*label_);
  count_ = Gtk::make_managed<Gtk::Entry>();
  count_->set_name("stats-streak-count");
  count_->set_input_purpose(Gtk::INPUT_PURPOSE_DIGITS);
  count_->set_activates_default(false);
  count_->get_accessible()->set_name(label_->get_text());
  // Enter in the field answers as Save does. Default activation is turned off above so that one
  // key press does not answer twice.
  count_->signal_activate().connect([this] { response(Gtk::RESPONSE_OK); });
  error_ = Gtk::make_managed<Gtk::Label>();
  error_->set_name("stats-streak-error");
  error_->set_xalign(0);
  error_->set_line_wrap(true);
  error_->set_max_width_chars(1);
  error_->set_size_request(contentWidth(), -1);
  // Keeps the empty error label hidden through the show_all below; a failed read shows it
  // explicitly.
  error_->set_no_show_all(true);
  TextStyles::error(*error_);
  auto* field = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  field->pack_start(*label_, false, false);
  field->pack_start(*count_, false, false);
  field->pack_start(*error_, false, false);
  box.pack_start(*field, false, false);

  asOf_ = Gtk::make_managed<Gtk::Button>();
  asOf_->set_name("stats-streak-as-of");
  asOf_->set_halign(Gtk::ALIGN_START);
  asOf_->get_style_context()->add_class("quillet-text-button");
  auto* asOfRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  asOfRow->pack_start(*glyph("calendar_today", 18, themeColors().primary), false, false);
  asOfText_ = Gtk::make_managed<Gtk::Label>(m.statsSetStreakAsOf(stats_page::mediumDate(from_)));
  asOfRow->pack_start(*asOfText_, false, false);
  asOf_->add(*asOfRow);
  // Nothing awaits the picking, so the coroutine is detached and must itself check that the dialog
  // still exists.
  asOf_->signal_clicked().connect([this] { pickDay().detach(); });
  box.pack_start(*asOf_, false, false);
  box.show_all();

  addAction(m.commonCancel(), Gtk::RESPONSE_CANCEL, false);
  save_ = &addAction(m.commonSave(), Gtk::RESPONSE_OK, true);
  save_->set_name("stats-streak-save");
  count_->grab_focus();
  openDialog() = this;
}

// Changes the stored day and the button's text together, so the day shown is the one that would be
// saved.
void SetStreakDialog::setFrom(Day day) {
  from_ = day;
  asOfText_->set_text(L10n::current().statsSetStreakAsOf(stats_page::mediumDate(from_)));
}

// Parses the count and pairs it with the chosen day. A failed parse also changes the dialog,
// showing the error and bringing it into view, so call this only for an actual attempt to save.
std::optional<SetStreakDialog::Result> SetStreakDialog::read() {
  if (std::optional<std::int64_t> n = stats_page::parseStreakCount(count_->get_text().raw())) {
    return Result{*n, from_};
  }
  // The error stays until a later save succeeds.
  error_->set_text(L10n::current().statsSetStreakInvalid());
  error_->show();
  reveal(*error_);
  return std::nullopt;
}

Task<void> SetStreakDialog::pickDay() {
  // Taken before the wait, because this dialog can be destroyed while the picker is open; no
  // member may be touched afterwards until the token has been checked.
  const Lifetime::Token alive = lifetime_.token();
  const Day first{std::chrono::year(2000), std::chrono::January, std::chrono::day(1)};
  auto dialog = std::make_unique<DayPickerDialog>(*this, first, today_, from_);
  // A borrowed pointer: ownership moves into the run call below, and the pointer is cleared once
  // the picker has answered.
  picker_ = dialog.get();
  Task<std::optional<Day>> picking = DayPickerDialog::run(std::move(dialog));
  const std::optional<Day> picked = co_await picking;
  if (!alive) co_return;
  picker_ = nullptr;
  if (picked) setFrom(*picked);
}

SetStreakDialog::~SetStreakDialog() {
  // The comparison keeps an older dialog from clearing the slot when a newer one has taken it.
  if (openDialog() == this) openDialog() = nullptr;
}

SetStreakDialog* SetStreakDialog::open() {
  return openDialog();
}

Task<std::optional<SetStreakDialog::Result>> SetStreakDialog::ask(Watched<Gtk::Window> parent,
                                                                  Day today, StreakKind kind) {
  Gtk::Window* window = parent.get();
  if (!window) co_return std::nullopt;
  auto dialog = std::make_unique<SetStreakDialog>(*window, today, kind);
  SetStreakDialog* shown = dialog.get();
  std::optional<Result> result;
  // The count is parsed here, once per attempt, and kept for the read step. An unreadable count
  // leaves the result empty and refuses the response, so the dialog stays open with its error.
  // Capturing the local by reference works because this coroutine's frame lives until the awaited
  // dialog finishes.
  auto accept = [shown, &result](int response) {
    if (response != Gtk::RESPONSE_OK) return true;
    result = shown->read();
    return result.has_value();
  };
  auto read = [&result](SetStreakDialog& d, int response) -> std::optional<Result> {
    // Frees the slot as soon as the dialog is answered, without waiting for its destructor.
    if (openDialog() == &d) openDialog() = nullptr;
    if (response != Gtk::RESPONSE_OK) return std::nullopt;
    return result;
  };
  Task<std::optional<Result>> asked = runDialog(std::move(dialog), read, accept);
  co_return co_await asked;
}

}  // namespace quillet
