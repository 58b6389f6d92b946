/*
 * Shows one puzzle read from a PDF and lets the user correct it before it is accepted. Edits stay
 * in the entries and in `day_` until add() writes them to the shared puzzle, while imported
 * answers go into the puzzle as soon as they fit. A change of title, author or date rebuilds the
 * header; an answers import rebuilds the status card, which may then animate. The coroutines take
 * a lifetime token before they wait and test it afterwards, because the page can be gone by then.
 * confirm() pushes the page and hands its result to the waiting caller when the route closes.
 */
#include "pdf_import/screens/pdf_confirm_page.hpp"

#include <glibmm/datetime.h>
#include <gtkmm/filechooserdialog.h>
#include <gtkmm/filefilter.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <cstdio>
#include <exception>

#include "game/dialogs/dialog_parts.hpp"
#include "game/grid/grid_preview.hpp"
#include "game/solver/animation.hpp"
#include "kit/run_dialog.hpp"
#include "kit/ui_kit.hpp"
#include "l10n/l10n.hpp"
#include "pdf_import/puz/pdf_to_puz.hpp"
#include "puzzle/clean_text.hpp"
#include "puzzle/puz_file.hpp"
#include "shell/back_nav.hpp"
#include "shell/dates.hpp"
#include "stats/page/streak_controls.hpp"
#include "theme/ui_theme.hpp"

namespace quillet {

namespace {

using Day = std::chrono::year_month_day;

constexpr Argb kAmber = 0xFFD97706;

std::string trimmed(const std::string& text) {
  return std::string(puz::trimText(text));
}

// A label that wraps within its column.
Gtk::Label* wrapped(const std::string& text, int lines = 0) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_xalign(0);
  label->set_line_wrap(true);
  label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  // One character as the maximum keeps the natural width small, so a long text wraps at the width
  // its parent gives it instead of widening the page.
  label->set_max_width_chars(1);
  // GTK applies a line limit only to a label that both wraps and ellipsizes, so the two are set
  // together. Zero leaves the text unlimited.
  if (lines > 0) {
    label->set_lines(lines);
    label->set_ellipsize(Pango::ELLIPSIZE_END);
  }
  return label;
}

Gtk::Label* heading(const std::string& text) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_xalign(0);
  SectionHeading::style(*label);
  label->set_margin_top(20);
  label->set_margin_bottom(8);
  return label;
}

// The current date by the local clock, so near midnight it matches the user's calendar and not
// UTC.
Day today() {
  const Glib::DateTime now = Glib::DateTime::create_now_local();
  return Day{std::chrono::year(now.get_year()), std::chrono::month(unsigned(now.get_month())),
             std::chrono::day(unsigned(now.get_day_of_month()))};
}

}  // namespace

// `puzzle` must not be null. `day_` is taken from it before build(), because build() ends by
// drawing the date field and the header from `day_`.
PdfConfirmPage::PdfConfirmPage(std::shared_ptr<PdfPuzzle> puzzle, std::string fileName,
                               PickAnswers pickAnswers)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      puzzle_(std::move(puzzle)),
      fileName_(std::move(fileName)),
      pickAnswers_(std::move(pickAnswers)) {
  set_name("pdf-confirm-page");
  day_ = puzzle_->day();
  build();
}

// The tick callback captures `this`, so it is removed while `card_` still exists. Ending the
// lifetime then tells a waiting date or answers coroutine not to touch the page.
PdfConfirmPage::~PdfConfirmPage() {
  stopCard();
  lifetime_.end();
}

// Reads the entry and not the puzzle, so the header follows the typing. A title of nothing but
// blanks falls back to the file name.
std::string PdfConfirmPage::headerTitle() const {
  const std::string title = trimmed(title_.get_text());
  return title.empty() ? fileName_ : title;
}

// Author, day and title come from the page's current state; only `dateText` is still what the
// puzzle holds from its reading.
std::string PdfConfirmPage::headerLine() const {
  return pdf_import_flow::confirmByline(author_.get_text().raw(), day_, title_.get_text().raw(),
                                        puzzle_->dateText);
}

// Puts a caption above `input` and returns a managed box that the caller has to pack. `input` may
// be a member of the page, as the entries are, so it is packed here without being handed over.
Gtk::Widget* PdfConfirmPage::field(const std::string& label, Gtk::Widget& input) {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  auto* caption = Gtk::make_managed<Gtk::Label>(label);
  caption->set_xalign(0);
  TextStyles::caption(*caption);
  box->pack_start(*caption, false, false);
  box->pack_start(input, false, false);
  box->set_margin_bottom(10);
  return box;
}

// Runs once, from the constructor. The fields are filled before their change handlers are
// connected, and the closing showDay() and refresh() draw the parts that depend on the page's
// state.
void PdfConfirmPage::build() {
  const AppLocalizations& m = L10n::current();
  pack_start(*Gtk::make_managed<QuilletAppBar>(m.pdfImportConfirmTitle()), false, false);

  column_.set_margin_top(16);
  column_.set_margin_bottom(24);
  column_.pack_start(header_, false, false);
  card_.set_margin_top(16);
  column_.pack_start(card_, false, false);

  // The grid as it will be saved.
  if (std::optional<std::vector<std::uint8_t>> bytes = pdf_import_flow::puzBytes(*puzzle_)) {
    // Parsing the bytes just made can throw. The page then goes without a preview and everything
    // else on it still works.
    try {
      auto* preview = Gtk::make_managed<GridPreview>(PuzFile::parse(*bytes));
      preview->set_name("pdf-grid");
      auto* frame = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
      // The longer side sets the scale: a square or wide grid gets the full 360, a tall one less.
      // A grid 15 wide and 20 high has aspect 0.75 and so a width of 270. The max() keeps a height
      // of zero from dividing by zero.
      const double aspect = double(puzzle_->width) / std::max(1, puzzle_->height);
      const int side = 360;
      const int width = aspect >= 1 ? side : int(side * aspect);
      preview->set_size_request(width, -1);
      preview->set_halign(Gtk::ALIGN_CENTER);
      frame->set_halign(Gtk::ALIGN_CENTER);
      frame->pack_start(*preview, false, false);
      frame->set_margin_top(16);
      column_.pack_start(*frame, false, false);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "The PDF puzzle's preview: %s\n", e.what());
    }
  }

  column_.pack_start(*heading(m.pdfImportAboutHeading()), false, false);
  // The file name stands in for a missing title in the field itself, so add() stores it as the
  // title unless the user changes it.
  title_.set_text(puzzle_->title.empty() ? pdf_import_flow::withoutExtension(fileName_)
                                         : puzzle_->title);
  title_.set_name("pdf-field-title");
  author_.set_text(puzzle_->author);
  author_.set_name("pdf-field-author");
  copyright_.set_text(puzzle_->copyright);
  copyright_.set_name("pdf-field-copyright");
  notes_.get_buffer()->set_text(puzzle_->notes);
  notes_.set_name("pdf-field-notes");
  notes_.set_wrap_mode(Gtk::WRAP_WORD_CHAR);
  // Tab moves the focus on to the next widget instead of typing a tab into the notes.
  notes_.set_accepts_tab(false);
  notes_.set_left_margin(12);
  notes_.set_right_margin(12);
  notes_.set_top_margin(8);
  notes_.set_bottom_margin(8);
  auto* notesFrame = Gtk::make_managed<Gtk::ScrolledWindow>();
  notesFrame->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  notesFrame->set_shadow_type(Gtk::SHADOW_IN);
  notesFrame->get_style_context()->add_class("quillet-outlined-field");
  // The frame shows the focus of the text view inside it.
  notes_.signal_focus_in_event().connect([notesFrame](GdkEventFocus*) {
    notesFrame->get_style_context()->add_class("quillet-focused");
    // False leaves the event unhandled, so the class change does not swallow it.
    return false;
  });
  notes_.signal_focus_out_event().connect([notesFrame](GdkEventFocus*) {
    notesFrame->get_style_context()->remove_class("quillet-focused");
    return false;
  });
  // The frame grows with its text from 36 to 96 pixels and scrolls beyond that. Without the
  // propagated natural height it would stay at its minimum.
  notesFrame->set_min_content_height(36);
  notesFrame->set_max_content_height(96);
  notesFrame->set_propagate_natural_height(true);
  notesFrame->add(notes_);
  date_.set_name("pdf-field-date");
  // Typing is off, so the text always comes from showDay() and cannot drift from `day_`.
  date_.set_editable(false);
  for (Gtk::Entry* entry : {&title_, &author_, &date_, &copyright_}) {
    entry->get_style_context()->add_class("quillet-outlined-field");
  }
  // Enter in the title moves on to the constructor.
  title_.signal_activate().connect([this] { author_.grab_focus(); });
  date_.signal_activate().connect([this] { pickDay(); });
  // Connected ahead of the entry's own handler, and returning true ends the event there: a click
  // opens the picker instead of placing a cursor.
  date_.signal_button_release_event().connect(
      [this](GdkEventButton*) {
        pickDay();
        return true;
      },
      false);
  date_.signal_icon_release().connect([this](Gtk::EntryIconPosition, const GdkEventButton*) {
    // Matches the icon that showDay() picked: a close sign while a date is set, a calendar while
    // there is none.
    if (day_) {
      clearDay();
    } else {
      pickDay();
    }
  });
  for (Gtk::Entry* entry : {&title_, &author_}) {
    entry->signal_changed().connect([this] { refreshHeader(); });
  }
  column_.pack_start(*field(m.pdfImportFieldTitle(), title_), false, false);
  column_.pack_start(*field(m.pdfImportFieldConstructor(), author_), false, false);
  column_.pack_start(*field(m.pdfImportFieldDate(), date_), false, false);
  column_.pack_start(*field(m.pdfImportFieldCopyright(), copyright_), false, false);
  column_.pack_start(*field(m.pdfImportFieldNotes(), *notesFrame), false, false);

  // The first clues of each direction.
  column_.pack_start(*heading(m.pdfImportFirstClues()), false, false);
  // Adds a bold direction label and at most three clues below it; a shorter list just ends sooner.
  // The label is escaped because it goes into markup, where a plain ampersand would be a syntax
  // error. A clue {1, "Opera song"} reads "1  Opera song".
  auto clues = [this](const std::string& label,
                      const std::vector<std::pair<int, std::string>>& list) {
    auto* direction = Gtk::make_managed<Gtk::Label>();
    direction->set_markup("<b>" + Glib::Markup::escape_text(label) + "</b>");
    direction->set_xalign(0);
    direction->set_margin_top(4);
    column_.pack_start(*direction, false, false);
    for (std::size_t i = 0; i < list.size() && i < 3; ++i) {
      column_.pack_start(*wrapped(std::to_string(list[i].first) + "  " + list[i].second, 2), false,
                         false);
    }
  };
  clues(m.solverAcross(), puzzle_->across);
  clues(m.solverDown(), puzzle_->down);
  // This only informs the user: the Add button stays enabled when clues are missing.
  if (!puzzle_->missing.empty()) {
    auto* missing = wrapped(m.pdfImportMissing(static_cast<long long>(puzzle_->missing.size())));
    TextStyles::error(*missing);
    missing->set_margin_top(6);
    column_.pack_start(*missing, false, false);
  }

  auto* actions = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  actions->set_halign(Gtk::ALIGN_END);
  actions->set_margin_top(20);
  auto* cancelButton = Gtk::make_managed<Gtk::Button>(m.commonCancel());
  cancelButton->set_name("pdf-cancel");
  cancelButton->get_style_context()->add_class("quillet-text-button");
  cancelButton->signal_clicked().connect([this] { cancel(); });
  auto* addButton = Gtk::make_managed<Gtk::Button>(m.pdfImportAdd());
  addButton->set_name("pdf-add");
  addButton->get_style_context()->add_class("quillet-filled-button");
  addButton->get_style_context()->add_class("suggested-action");
  addButton->signal_clicked().connect([this] { add(); });
  actions->pack_start(*cancelButton, false, false);
  actions->pack_start(*addButton, false, false);
  column_.pack_start(*actions, false, false);

  auto* privacy = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  privacy->set_name("pdf-privacy");
  privacy->set_margin_top(20);
  auto* lock = glyph("lock", 16, themeColors().onSurfaceVariant);
  lock->set_valign(Gtk::ALIGN_START);
  privacy->pack_start(*lock, false, false);
  auto* own = wrapped(m.pdfImportOwnPuzzle());
  TextStyles::caption(*own);
  privacy->pack_start(*own, true, true);
  column_.pack_start(*privacy, false, false);

  // The callback ignores its flag and returns the one member column, so the fields and their
  // contents are the same widgets for either value.
  body_ = Gtk::make_managed<PageBody>([this](bool) { return std::vector<Gtk::Widget*>{&column_}; },
                                      720);
  pack_start(*body_, true, true);
  showDay();
  refresh();
  show_all();
}

void PdfConfirmPage::refresh() {
  refreshHeader();
  refreshCard();
}

// Rebuilds the labels from scratch on each call, which includes each change of the title or author
// text. The byline is left out when there is nothing to say, so no empty row remains.
void PdfConfirmPage::refreshHeader() {
  dropChildren(header_);
  auto* title = lookLabel(headerTitle(), {22, 700});
  title->set_xalign(0);
  title->set_line_wrap(true);
  title->set_max_width_chars(1);
  title->set_name("pdf-header-title");
  header_.pack_start(*title, false, false);
  const std::string line = headerLine();
  if (!line.empty()) {
    auto* byline = wrapped(line);
    byline->set_name("pdf-header-line");
    TextStyles::secondary(*byline);
    header_.pack_start(*byline, false, false);
  }
  // Widgets start hidden in GTK 3, so labels added after the page is on screen would not appear
  // without this.
  header_.show_all();
}

// Draws the card from the puzzle's solution, `reading_`, `answersAdded_` and `answersProblem_`.
// Set these first and then call it, since nothing else brings the card up to date.
void PdfConfirmPage::refreshCard() {
  dropChildren(card_);
  // Both refer to children just dropped, so they are cleared at once; a step of the animation
  // would otherwise paint through dead pointers.
  cardBox_ = nullptr;
  cardContent_.clear();
  const AppLocalizations& m = L10n::current();
  const ThemeColors& colors = themeColors();
  const bool checked = puzzle_->solution.has_value();
  const Argb surface = argbOf(colors.surface);
  const Argb tone = checked ? argbOf(colors.primary) : kAmber;
  // Twelve percent of the tone over the surface colour, which keeps the tint faint and lets it
  // follow the theme.
  const Argb fill = blend(tone, 0.12, surface);
  // A card that turns from checking off to on (or back) changes over a moment; a card
  // built anew in the same state takes over a change that runs.
  const bool turned = cardChecked_ && *cardChecked_ != checked;
  // Stored only after the comparison above. On the first build there is no earlier state, so a new
  // page shows its card without a change.
  cardChecked_ = checked;
  auto* card = Gtk::make_managed<FilledBox>(Gtk::ORIENTATION_HORIZONTAL, 12, fill, 16);
  card->set_name("pdf-status");
  cardBox_ = card;
  auto* icon = glyph(checked ? "check_circle-fill" : "checklist", 24, toRgba(tone));
  icon->set_valign(Gtk::ALIGN_START);
  icon->set_margin_start(14);
  icon->set_margin_top(14);
  card->pack_start(*icon, false, false);
  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  texts->set_margin_top(14);
  texts->set_margin_bottom(14);
  texts->set_margin_end(14);
  auto* first = wrapped(checked ? m.pdfImportStatusChecked() : m.pdfImportStatusUnchecked());
  applyLook(*first, first->get_text(), {15, 700, tone});
  auto* second = wrapped(
      checked ? (answersAdded_ ? m.pdfImportStatusCheckedAdded() : m.pdfImportStatusCheckedLine())
              : m.pdfImportStatusUncheckedLine());
  TextStyles::secondary(*second);
  texts->pack_start(*first, false, false);
  texts->pack_start(*second, false, false);
  // The button exists only while there is no solution, so answers that are already there cannot be
  // replaced from this card.
  if (!checked) {
    auto* button = Gtk::make_managed<Gtk::Button>();
    button->set_name("pdf-import-solution");
    button->get_style_context()->add_class("quillet-outlined-button");
    auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    if (reading_) {
      content->pack_start(*Gtk::make_managed<Spinner>(18), false, false);
    } else {
      content->pack_start(*glyph("upload_file", 18, colors.primary), false, false);
    }
    content->pack_start(*Gtk::make_managed<Gtk::Label>(m.pdfImportSolutionButton()), false, false);
    button->add(*content);
    button->set_halign(Gtk::ALIGN_START);
    button->set_margin_top(10);
    // Blocks a second click while a PDF is read. _importSolution() tests `reading_` as well, for
    // calls that do not come from the button.
    button->set_sensitive(!reading_);
    button->signal_clicked().connect([this] { importSolution(); });
    texts->pack_start(*button, false, false);
  }
  card->pack_start(*texts, true, true);
  cardContent_ = {icon, texts};
  card_.pack_start(*card, false, false);
  // The message stays under the card until the next import starts and resets it.
  if (answersProblem_) {
    auto* problem = wrapped(*answersProblem_);
    problem->set_name("pdf-solution-problem");
    TextStyles::error(*problem);
    card_.pack_start(*problem, false, false);
  }
  card_.show_all();
  // Three cases: a new state starts a change or jumps to its end; the same state during a running
  // change gets the new target and is repainted at the progress reached; at rest the card was
  // already built with its fill, so only the target is recorded for the next change.
  if (turned) {
    changeCard(get_mapped() && animationsOn(), fill);
  } else if (cardTick_) {
    cardTo_ = fill;
    stepCard(-1);
  } else {
    cardTo_ = fill;
  }
}

// Call this after each change of `day_`: it brings the field's text, its icon and the header's
// byline into line with it.
void PdfConfirmPage::showDay() {
  date_.set_text(day_ ? main::shortDate(*day_) : "");
  const AppLocalizations& m = L10n::current();
  const Gdk::RGBA ink = themeColors().onSurfaceVariant;
  date_.set_icon_from_pixbuf(glyphPixbuf(day_ ? "close" : "calendar_today", 18, ink),
                             Gtk::ENTRY_ICON_SECONDARY);
  date_.set_icon_tooltip_text(day_ ? m.pdfImportClearDate() : "", Gtk::ENTRY_ICON_SECONDARY);
  refreshHeader();
}

void PdfConfirmPage::clearDay() {
  day_.reset();
  showDay();
}

// Starts the coroutine and returns at once; the date changes later, if a day is picked.
void PdfConfirmPage::pickDay() {
  _pickDay().detach();
}

Task<void> PdfConfirmPage::_pickDay() {
  auto alive = lifetime_.token();
  auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
  if (!window) co_return;
  const Day now = today();
  // The picker runs from the start of 1900 to the last day of the year after next: with 2030 as
  // the current year, the end is 31 December 2032. It opens on the set date, or on today without
  // one.
  const Day last{now.year() + std::chrono::years(2), std::chrono::December, std::chrono::day(31)};
  const Day first{std::chrono::year(1900), std::chrono::January, std::chrono::day(1)};
  Task<std::optional<Day>> picking =
      DayPickerDialog::pick(Watched<Gtk::Window>(*window), first, last, day_.value_or(now));
  const std::optional<Day> picked = co_await picking;
  // The page may have closed while the dialog was open, so `alive` is tested before any member is
  // touched. Cancelling keeps the earlier date.
  if (!alive || !picked) co_return;
  day_ = picked;
  showDay();
}

// Reads an answers PDF and takes its letters if they fit the puzzle. The outcome is collected in
// locals, because the page may not survive the wait, and reaches the members only after the
// `alive` test.
Task<void> PdfConfirmPage::_importSolution() {
  if (reading_ || !pickAnswers_) co_return;
  auto alive = lifetime_.token();
  reading_ = true;
  answersProblem_.reset();
  // Drawn before the wait, so the spinner shows and the old problem disappears while the user
  // picks a file.
  refreshCard();
  const AppLocalizations& m = L10n::current();
  std::optional<std::string> problem;
  std::optional<std::vector<std::string>> letters;
  try {
    Task<std::optional<PdfRead>> picking = pickAnswers_();
    std::optional<PdfRead> read = co_await picking;
    // `puzzle_` belongs to the page, so it is used only while the page lives. A cancelled pick
    // gives no read and leaves both letters and problem empty, which returns the card to its
    // earlier look without a message.
    if (read && alive) {
      letters = pdf_import_flow::fittingAnswers(*puzzle_, *read);
      if (!letters) problem = m.pdfImportSolutionDoesntFit();
    }
  } catch (const PdfProblem& p) {
    problem = pdf_import_flow::pdfProblemText(m, p);
  } catch (const std::exception&) {
    problem = m.pdfImportErrorUnreadable();
  }
  if (!alive) co_return;
  if (letters) {
    // This goes into the shared puzzle now and not at Add, so a later Cancel does not take it out
    // again.
    puzzle_->solution = std::move(letters);
    answersAdded_ = true;
  }
  // Reset before the card is rebuilt, or the card would keep its spinner and disabled button. With
  // a solution now present, that rebuild also starts the colour change.
  reading_ = false;
  answersProblem_ = problem;
  refreshCard();
}

// During a change this is the eased mix of the two fills; at rest it is simply the target.
Argb PdfConfirmPage::cardFill() const {
  return cardTick_ ? blend(cardTo_, easeOutCubic(cardChange_), cardFrom_) : cardTo_;
}

void PdfConfirmPage::changeCard(bool animate, Argb target) {
  // Read before stopCard(), which sets the progress to its end: cardFill() would then return the
  // old target, and a change turned round halfway would jump in colour.
  const Argb from = cardFill();
  stopCard();
  cardFrom_ = from;
  cardTo_ = target;
  // Without animation, or with nothing to blend, no tick is installed and the step paints the
  // final fill and full opacity.
  if (!animate || from == target) {
    stepCard(-1);
    return;
  }
  cardChange_ = 0;
  cardStart_ = -1;
  cardTick_ = card_.add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>& clock) {
    stepCard(clock->get_frame_time());
    return cardTick_ != 0;
  });
  // Paints the starting state at once, with the old fill and the contents transparent, so the new
  // card does not flash up finished before its first frame.
  stepCard(-1);
}

// `now` is the frame clock's time in microseconds. A negative value repaints at the present
// progress without moving it on.
void PdfConfirmPage::stepCard(std::int64_t now) {
  if (cardTick_ && now >= 0) {
    if (cardStart_ < 0) cardStart_ = now;
    // The first frame sets the start and so gives 0. With 350 ms as 350000 microseconds, a frame
    // 87500 after the start gives 0.25, and a late one is held at 1.
    cardChange_ = std::clamp((now - cardStart_) / (cardChangeMs * 1000.0), 0.0, 1.0);
    if (cardChange_ >= 1) {
      // The tick callback ends by its return value.
      cardTick_ = 0;
    }
  }
  // No tick means at rest, so the fill and opacity below come out as the end state whatever
  // progress was left over.
  if (!cardTick_) cardChange_ = 1;
  if (cardBox_) cardBox_->setFill(cardFill());
  const double shown = cardTick_ ? easeOutCubic(cardChange_) : 1.0;
  for (Gtk::Widget* part : cardContent_) part->set_opacity(shown);
}

// Ends a change without repainting. The id is cleared too, since it also serves as the sign that a
// change is running.
void PdfConfirmPage::stopCard() {
  if (cardTick_) card_.remove_tick_callback(cardTick_);
  cardTick_ = 0;
  cardChange_ = 1;
}

// Copies the trimmed fields into the shared puzzle, where the caller finds them. A cleared date is
// passed on as none and so replaces the one that was read.
void PdfConfirmPage::add() {
  puzzle_->title = trimmed(title_.get_text());
  puzzle_->author = trimmed(author_.get_text());
  puzzle_->copyright = trimmed(copyright_.get_text());
  puzzle_->notes = trimmed(notes_.get_buffer()->get_text());
  puzzle_->setDay(day_);
  // Set before the route closes, because the closing callback in confirm() reads it.
  result_ = true;
  closeOwnRoute(*this);
}

// Leaves the puzzle's texts and date as they were. The explicit false tells this apart from going
// back, which leaves the result empty.
void PdfConfirmPage::cancel() {
  result_ = false;
  closeOwnRoute(*this);
}

namespace pdf_confirm_page {

// Waits until the page has left the navigator. The puzzle is shared, so a caller that keeps its
// pointer sees what add() wrote.
Task<std::optional<bool>> confirm(Watched<Gtk::Widget> context, std::shared_ptr<PdfPuzzle> puzzle,
                                  std::string fileName, PickAnswers pickAnswers) {
  Gtk::Widget* widget = context.get();
  Navigator* navigator = widget ? Navigator::of(*widget) : nullptr;
  if (!navigator) co_return std::nullopt;
  auto* page = Gtk::make_managed<PdfConfirmPage>(std::move(puzzle), std::move(fileName),
                                                 std::move(pickAnswers));
  Later<std::optional<bool>> closed;
  Watched<PdfConfirmPage> watched(*page);
  // The page's answer is read as it leaves the stack, before it is dropped.
  navigator->push(*Gtk::make_managed<BackKeys>(*page), [closed, watched]() mutable {
    // The watched pointer is null if the page was destroyed first; the waiting caller then gets
    // none instead of waiting on.
    PdfConfirmPage* shown = watched.get();
    closed.give(shown ? shown->result() : std::nullopt);
  });
  std::optional<bool> answer = co_await closed;
  co_return answer;
}

// A file needs to match only one of these rules. The patterns are given in both cases because
// matching can be case-sensitive; a name such as "a.Pdf" then relies on its MIME type.
void addPdfFilter(Gtk::FileChooser& chooser) {
  auto filter = Gtk::FileFilter::create();
  filter->set_name("PDF");
  filter->add_mime_type("application/pdf");
  filter->add_pattern("*.pdf");
  filter->add_pattern("*.PDF");
  chooser.add_filter(filter);
}

// Gives none when there is no window or no file was chosen. Failures are not caught here, so they
// reach the caller, where _importSolution() turns them into a message.
Task<std::optional<PdfRead>> pickAndReadPdf(Watched<Gtk::Widget> from,
                                            pdf_import_flow::PdfReader reader) {
  Gtk::Widget* widget = from.get();
  auto* window = widget ? dynamic_cast<Gtk::Window*>(widget->get_toplevel()) : nullptr;
  if (!window) co_return std::nullopt;
  const AppLocalizations& m = L10n::current();
  auto dialog = std::make_unique<Gtk::FileChooserDialog>(*window, m.pdfImportSolutionButton(),
                                                         Gtk::FILE_CHOOSER_ACTION_OPEN);
  dialog->set_modal(true);
  dialog->add_button(m.commonCancel(), Gtk::RESPONSE_CANCEL);
  dialog->add_button(m.commonOk(), Gtk::RESPONSE_ACCEPT);
  dialog->set_default_response(Gtk::RESPONSE_ACCEPT);
  addPdfFilter(*dialog);
  // Takes the path from the dialog before it goes away. An empty path stands for any response
  // other than OK and ends the pick below.
  auto read = [](Gtk::FileChooserDialog& d, int response) {
    return response == Gtk::RESPONSE_ACCEPT ? d.get_filename() : std::string();
  };
  Task<std::string> choosing = runDialog(std::move(dialog), read);
  const std::string path = co_await choosing;
  if (path.empty()) co_return std::nullopt;
  Task<PdfRead> reading = pdf_import_flow::readPickedPdf(path, std::move(reader));
  PdfRead result = co_await reading;
  co_return result;
}

}  // namespace pdf_confirm_page

}  // namespace quillet
