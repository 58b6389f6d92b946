/*
 * Builds the account page's dialogs and the coroutines that show them and turn a GTK response into
 * a typed answer. The ask functions find the window around a widget, hand a dialog to runDialog()
 * and translate the final response with `read`. Where a button must not close the dialog at once,
 * `accept` holds its response back and the work runs from an idle call; the dialog then sends
 * RESPONSE_OK itself once the input is right. The browser dialog takes another path:
 * whileInBrowser() owns it, and openBrowser() keeps a plain pointer to the latest one.
 */
#include "account/page/account_dialogs.hpp"

#include <gtkmm/button.h>
#include <gtkmm/clipboard.h>
#include <gtkmm/flowbox.h>
#include <gtkmm/image.h>
#include <gtkmm/stylecontext.h>
#include <sigc++/adaptors/track_obj.h>

#include <algorithm>

#include "about/shell_pages.hpp"
#include "account/page/account_labels.hpp"
#include "import/save_bytes_io.hpp"
#include "kit/run_dialog.hpp"
#include "kit/wrapped_label.hpp"
#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"
#include "theme/ui_theme.hpp"

namespace quillet {

namespace {

// The widgets are managed, so the button owns its row, and the caller has to put the button in a
// container that then owns it.
Gtk::Button* outlined(const std::string& icon, const std::string& text) {
  auto* button = Gtk::make_managed<Gtk::Button>();
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  row->pack_start(*glyph(icon, 18, themeColors().primary), false, false);
  row->pack_start(*Gtk::make_managed<Gtk::Label>(text), false, false);
  button->add(*row);
  button->get_style_context()->add_class("quillet-outlined-button");
  return button;
}

// The key in its card: the two lines of keyShownText, never broken elsewhere, at 20 points
// or smaller where the longer line would not fit `width`.
Gtk::Label* keyLabel(const std::string& text, int width) {
  auto* label = Gtk::make_managed<Gtk::Label>();
  const auto markupAt = [&text](int size) {
    return "<span foreground=\"white\" size=\"" + std::to_string(size) +
           "\" weight=\"ultrabold\" letter_spacing=\"1536\">" + Glib::Markup::escape_text(text) +
           "</span>";
  };
  // Pango markup counts sizes in 1024ths of a point, so the range runs from 20480 down to 8192.
  constexpr int kLargest = 20 * PANGO_SCALE;
  constexpr int kSmallest = 8 * PANGO_SCALE;
  int size = kLargest;
  const Glib::RefPtr<Pango::Layout> layout = label->create_pango_layout("");
  // The letter spacing does not shrink with the size: a few rounds close in on the fit.
  for (int round = 0; round < 4 && size > kSmallest; ++round) {
    layout->set_markup(markupAt(size));
    int w = 0, h = 0;
    layout->get_pixel_size(w, h);
    if (w <= width) break;
    // Scales by how far the text overshoots, less a quarter of a point to land just inside. At
    // size 20480 with w 400 and width 300 this is 15360 - 256 = 15104. The size from the fourth
    // round is used without being measured again, and 8 points is the floor even where the text is
    // still wider.
    size = std::max(kSmallest, static_cast<int>(size * static_cast<double>(width) / w) - 256);
  }
  label->set_markup(markupAt(size));
  label->set_line_wrap(false);
  label->set_justify(Gtk::JUSTIFY_CENTER);
  label->set_selectable(true);
  return label;
}

// Returns a reference so that the dialog's constructor and destructor can assign the one shared
// pointer. It owns nothing.
BrowserDialog*& openBrowser() {
  static BrowserDialog* dialog = nullptr;
  return dialog;
}

}  // namespace

// Null when the widget is not inside a window: get_toplevel() then gives the topmost ancestor, or
// the widget itself, and the cast fails. The ask functions answer at once in that case.
Gtk::Window* windowHolding(Gtk::Widget& widget) {
  return dynamic_cast<Gtk::Window*>(widget.get_toplevel());
}

// ---------------------------------------------------------------------------------------
// The new key

RecoveryKeyDialog::RecoveryKeyDialog(Gtk::Window& parent, RecoveryKey key,
                                     std::shared_ptr<KeyProgress> progress, bool adding)
    : KitDialog(parent, {"key", "", 480}),
      key_(std::move(key)),
      progress_(std::move(progress)),
      adding_(adding) {
  if (progress_) {
    auto alive = lifetime_.token();
    // The progress is shared and may outlive the dialog, so the handler tests the lifetime token
    // before it touches `this`, and the destructor disconnects it. A change that arrives during
    // the check view finds no bar and does nothing; build() reads the value afresh when the key
    // view returns.
    progressChanged_ = progress_->signal_changed().connect([this, alive] {
      if (alive) followProgress();
    });
  }
  const AppLocalizations& m = L10n::current();
  cancel_ = &addAction(m.commonCancel(), Gtk::RESPONSE_CANCEL, false);
  saved_ = &addAction(m.recoveryKeySaved(), Gtk::RESPONSE_APPLY, true);
  saved_->set_name("recovery-key-saved");
  back_ = &addAction(m.recoveryKeyBack(), Gtk::RESPONSE_REJECT, false);
  turnOn_ =
      &addAction(adding_ ? m.recoveryKeyUse() : m.recoveryKeyTurnOn(), Gtk::RESPONSE_YES, true);
  turnOn_->set_name("recovery-key-turn-on");
  // The four buttons are added once, here. Keeping them out of show_all() leaves it to build() to
  // decide which pair is visible.
  for (Gtk::Button* button : {cancel_, saved_, back_, turnOn_}) button->set_no_show_all(true);
  build();
}

RecoveryKeyDialog::~RecoveryKeyDialog() {
  progressChanged_.disconnect();
}

// Rebuilds the content from nothing for the view that confirming_ selects. It runs from the
// constructor, on a switch of views and after a failed check, so whatever has to survive a rebuild
// must live in a member, as typed_ and error_ do.
void RecoveryKeyDialog::build() {
  const AppLocalizations& m = L10n::current();
  Gtk::Box& box = content();
  // The check field's text stays across the views.
  if (field_) typed_ = field_->get_text();
  // These point at managed children that dropChildren() is about to take out of the box. Clearing
  // them first keeps followProgress() and the next build() from reaching a removed widget.
  field_ = nullptr;
  bar_ = nullptr;
  barLine_ = nullptr;
  dropChildren(box);
  const int width = contentWidth();
  const std::string heading = confirming_ ? m.recoveryKeyConfirmTitle() : m.recoveryKeyTitle();
  // The window's own title follows the view, as every other dialog's names it.
  set_title(heading);
  auto* title = wrappedLabel(heading, width, "quillet-dialog-title");
  title->set_xalign(0.5);
  title->set_justify(Gtk::JUSTIFY_CENTER);
  title->set_margin_bottom(12);
  box.pack_start(*title, false, false);
  bar_ = nullptr;
  barLine_ = nullptr;

  if (!confirming_) {
    box.pack_start(*wrappedLabel(m.recoveryKeySaveIntro(), width), false, false);
    // The card's padding on both sides, and a little room to spare.
    auto* shown = keyLabel(keyShownText(key_), width - 2 * 16 - 8);
    shown->set_name("recovery-key-text");
    auto* card = Gtk::make_managed<BrandCard>(*shown, 16);
    card->set_margin_top(16);
    card->set_margin_bottom(12);
    box.pack_start(*card, false, false);

    auto* buttons = Gtk::make_managed<Gtk::FlowBox>();
    buttons->set_selection_mode(Gtk::SELECTION_NONE);
    buttons->set_column_spacing(8);
    buttons->set_row_spacing(8);
    buttons->set_homogeneous(true);
    auto* copyButton = outlined("content_copy", m.recoveryKeyCopy());
    copyButton->set_name("recovery-key-copy");
    copyButton->signal_clicked().connect([this] { copy(); });
    auto* saveButton = outlined("save", m.recoveryKeySaveFile());
    saveButton->set_name("recovery-key-save");
    saveButton->signal_clicked().connect([this] {
      // The file gets the one-line key, not the two-line form on the card. The task is detached
      // and nobody awaits it, so the text is passed by value and the window as a Watched.
      const std::string text = L10n::current().recoveryKeyFileText(key_.text());
      Watched<Gtk::Window> self(*this);
      // Saved or not, the dialog stays as it is.
      saveTextFile("QUILLET recovery key.txt", text, self).detach();
    });
    buttons->add(*copyButton);
    buttons->add(*saveButton);
    box.pack_start(*buttons, false, false);

    auto* warning = wrappedLabel(m.recoveryKeyLossWarning(), width);
    TextStyles::secondary(*warning);
    warning->set_margin_top(12);
    box.pack_start(*warning, false, false);
    if (progress_) {
      bar_ = Gtk::make_managed<Gtk::ProgressBar>();
      bar_->set_margin_top(16);
      bar_->set_name("recovery-key-progress");
      barLine_ = wrappedLabel("", width);
      TextStyles::caption(*barLine_);
      barLine_->set_margin_top(6);
      box.pack_start(*bar_, false, false);
      box.pack_start(*barLine_, false, false);
      // Fills the new bar with the value reached so far; otherwise it would stay empty until the
      // next change.
      followProgress();
    }
  } else {
    box.pack_start(*wrappedLabel(m.recoveryKeyConfirmBody(), width), false, false);
    field_ = Gtk::make_managed<Gtk::Entry>();
    field_->set_name("recovery-key-check");
    // Puts back what stood in the field before the rebuild, so that a wrong answer can be
    // corrected rather than typed again.
    field_->set_text(typed_);
    field_->set_placeholder_text(m.recoveryKeyConfirmHint());
    field_->set_icon_from_pixbuf(glyphPixbuf("keyboard", 20, themeColors().secondary));
    field_->set_input_hints(Gtk::INPUT_HINT_UPPERCASE_CHARS);
    field_->set_margin_top(12);
    // Enter runs the check directly, while the last button reaches it through its response and an
    // idle call.
    field_->signal_activate().connect([this] { check(); });
    box.pack_start(*field_, false, false);
    if (error_) {
      auto* line = wrappedLabel(*error_, width);
      TextStyles::error(*line);
      line->set_margin_top(8);
      box.pack_start(*line, false, false);
      // Under the field, it may fall below what the dialog shows of its content.
      reveal(*line);
    }
  }
  box.show_all();
  // Each view has its own two buttons.
  for (Gtk::Button* button : {cancel_, saved_}) button->set_visible(!confirming_);
  for (Gtk::Button* button : {back_, turnOn_}) button->set_visible(confirming_);
  if (field_ && confirming_) {
    field_->grab_focus();
  } else if (!confirming_) {
    // The focus starts on the dialog's own answer, below the text: on a button inside the
    // text the dialog would open scrolled to that button, its first lines out of view.
    set_focus(*saved_);
  }
}

void RecoveryKeyDialog::followProgress() {
  if (!bar_ || !barLine_) return;
  bar_->set_fraction(progressFraction());
  barLine_->set_text(progressText());
}

// A missing progress and a failed one both give 0; progressText() is what tells them apart. Values
// outside the range are clamped, so 1.2 fills the bar and no more.
double RecoveryKeyDialog::progressFraction() const {
  if (!progress_ || !progress_->value()) return 0;
  return std::clamp(*progress_->value(), 0.0, 1.0);
}

std::string RecoveryKeyDialog::progressText() const {
  if (!progress_) return {};
  const AppLocalizations& m = L10n::current();
  const std::optional<double>& value = progress_->value();
  // The failed state has to be ruled out before the value is read. After that 0.4 gives the
  // preparing line and 1 the ready line.
  if (!value) return m.recoveryKeyPrepFailed();
  if (*value >= 1) return m.recoveryKeyPrepReady();
  return m.recoveryKeyPreparing();
}

void RecoveryKeyDialog::showCheck(bool on) {
  confirming_ = on;
  build();
}

// Compares the typed text with the key's last group only. A match sends RESPONSE_OK, which
// `accept` in askRecoveryKey() lets through as the final answer. A mismatch stores the error and
// rebuilds the view, since the error line exists only if build() finds error_ set.
void RecoveryKeyDialog::check() {
  if (field_ && keyEndMatches(std::string(field_->get_text()), key_)) {
    response(Gtk::RESPONSE_OK);
    return;
  }
  error_ = L10n::current().recoveryKeyMismatch();
  build();
}

void RecoveryKeyDialog::copy() {
  Gtk::Clipboard::get(GDK_SELECTION_CLIPBOARD)->set_text(key_.text());
  showMessageBar(*this, L10n::current().recoveryKeyCopied());
}

// ---------------------------------------------------------------------------------------
// Entering a key

EnterKeyDialog::EnterKeyDialog(Gtk::Window& parent)
    : KitDialog(parent, {"key", L10n::current().recoveryKeyEnterTitle(), 480}) {
  const AppLocalizations& m = L10n::current();
  field_ = Gtk::make_managed<Gtk::Entry>();
  field_->set_name("enter-key-field");
  field_->set_placeholder_text("QL1-XXXX-XXXX-…");
  field_->set_icon_from_pixbuf(glyphPixbuf("key", 20, themeColors().secondary));
  // These only advise the input method: lower case and stray separators can still arrive, and
  // RecoveryKey::parse() deals with them.
  field_->set_input_hints(Gtk::INPUT_HINT_UPPERCASE_CHARS | Gtk::INPUT_HINT_NO_SPELLCHECK |
                          Gtk::INPUT_HINT_NO_EMOJI);
  field_->signal_activate().connect([this] { done(); });
  content().pack_start(*field_, false, false);
  auto* note = wrappedLabel(m.recoveryKeyEnterNote(), contentWidth());
  TextStyles::caption(*note);
  note->set_margin_top(8);
  content().pack_start(*note, false, false);
  errorLine_ = wrappedLabel("", contentWidth());
  TextStyles::error(*errorLine_);
  errorLine_->set_margin_top(8);
  // Keeps the empty line hidden through the show_all() below, until done() has an error to put in
  // it.
  errorLine_->set_no_show_all(true);
  content().pack_start(*errorLine_, false, false);
  addAction(m.commonCancel(), Gtk::RESPONSE_CANCEL, false);
  addAction(m.recoveryKeySignIn(), Gtk::RESPONSE_APPLY, true).set_name("enter-key-sign-in");
  content().show_all();
  field_->grab_focus();
}

// key_ is set before the response is sent, because askEnterKey() reads its answer from key(). A
// text that does not parse leaves key_ empty, sends no response and shows the error line, scrolled
// into view, so the user can correct the field.
void EnterKeyDialog::done() {
  key_ = RecoveryKey::parse(std::string(field_->get_text()));
  if (key_) {
    error_.reset();
    response(Gtk::RESPONSE_OK);
    return;
  }
  error_ = L10n::current().recoveryKeyNotWhole();
  errorLine_->set_text(*error_);
  errorLine_->show();
  reveal(*errorLine_);
}

// ---------------------------------------------------------------------------------------
// Choices

WayChoiceDialog::WayChoiceDialog(Gtk::Window& parent, const std::string& icon,
                                 const std::string& title, const std::optional<std::string>& body,
                                 std::vector<WayChoice> rows)
    : KitDialog(parent, {icon, title, 460}), rows_(std::move(rows)) {
  if (body) {
    auto* text = wrappedLabel(*body, contentWidth());
    text->set_margin_bottom(12);
    content().pack_start(*text, false, false);
  }
  std::vector<Gtk::Widget*> items;
  // Reads the member, since the `rows` parameter has already been moved from.
  for (const WayChoice& way : rows_) {
    ListRow::Options row;
    row.leading = Gtk::make_managed<IconTile>(way.icon, TileTone::normal);
    row.title = way.title;
    row.subtitle = way.line;
    // The answer is captured by value, so a later tap does not depend on this loop's reference.
    row.onTap = [this, answer = way.answer] { choose(answer); };
    auto* widget = Gtk::make_managed<ListRow>(std::move(row));
    widget->set_name("choice-" + way.answer);
    items.push_back(widget);
  }
  content().pack_start(*Gtk::make_managed<RowsCard>(items, 56), false, false);
  Gtk::Button& cancel = addAction(L10n::current().commonCancel(), Gtk::RESPONSE_CANCEL, false);
  // A lone text button, with no outline of its own, would stand over an empty band: the
  // row keeps only the button's own padding below it.
  if (Gtk::Widget* row = cancel.get_parent()) row->set_margin_bottom(4);
  content().show_all();
}

// A tap and a direct call take this same path. chosen_ is set before the response because
// askChoice() reads it from there. An answer that no row has changes nothing, sends no response
// and gives false.
bool WayChoiceDialog::choose(const std::string& answer) {
  for (const WayChoice& way : rows_) {
    if (way.answer == answer) {
      chosen_ = answer;
      response(Gtk::RESPONSE_OK);
      return true;
    }
  }
  return false;
}

// ---------------------------------------------------------------------------------------
// The browser dialog

BrowserDialog::BrowserDialog(Gtk::Window& parent, const std::string& line, CancelSignal cancel)
    : KitDialog(parent, {"open_in_browser", L10n::current().signInBrowserTitle(), 460}),
      cancel_(std::move(cancel)) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  row->pack_start(*Gtk::make_managed<Spinner>(20), false, false);
  // The 32 is the spinner's 20 and the gap of 12 beside it.
  auto* text = wrappedLabel(line, contentWidth() - 32);
  text->set_name("browser-line");
  row->pack_start(*text, true, true);
  content().pack_start(*row, false, false);
  auto& cancelButton = addAction(L10n::current().commonCancel(), Gtk::RESPONSE_CANCEL, false);
  cancelButton.set_name("browser-cancel");
  content().show_all();
  // Cancel only fires the signal, which whileInBrowser() also gave to the action. closed_ stays
  // false, so the dialog remains until the action ends and finish() hides it.
  signal_response().connect([this](int response) {
    if (response == Gtk::RESPONSE_CANCEL) {
      cancel_.fire();
      return;
    }
    // Escape or the window's close: the dialog goes, the sign-in goes on.
    closed_ = true;
    hide();
  });
  // Connected ahead of the default handling, and returning true stops it there. GTK would
  // otherwise go on to destroy the window, while whileInBrowser() still holds the dialog and will
  // call finish() on it.
  signal_delete_event().connect(
      [this](GdkEventAny*) {
        closed_ = true;
        hide();
        return true;
      },
      false);
  openBrowser() = this;
}

// Clears the pointer only while it still names this dialog. If a second one opened meanwhile, it
// has put itself there and must stay findable after the first is gone.
BrowserDialog::~BrowserDialog() {
  if (openBrowser() == this) openBrowser() = nullptr;
}

// Does nothing once the user has closed the dialog, so whileInBrowser() can call it however the
// dialog ended.
void BrowserDialog::finish() {
  if (closed_) return;
  closed_ = true;
  hide();
}

BrowserDialog* openBrowserDialog() {
  return openBrowser();
}

Task<std::optional<std::vector<std::pair<std::string, std::string>>>> passTurnstile(
    Watched<Gtk::Widget> context, std::string id, HumanCheck check) {
  using Members = std::optional<std::vector<std::pair<std::string, std::string>>>;
  // The id and the check are copied into the function, which whileInBrowser() calls later. Without
  // a window the action still runs, only with no dialog; an exception from it is thrown again once
  // the dialog is gone.
  std::function<Task<Members>(CancelSignal)> action = [id, check](CancelSignal cancelled) {
    return turnstileViaBrowser(id, check, std::move(cancelled));
  };
  Task<Members> shown = whileInBrowser<Members>(
      context, L10n::current().accountHumanCheckBrowserLine(), std::move(action));
  Members members = co_await shown;
  co_return members;
}

// ---------------------------------------------------------------------------------------
// Asking

Task<std::optional<bool>> askRecoveryKey(Watched<Gtk::Widget> context, RecoveryKey key,
                                         std::shared_ptr<KeyProgress> progress, bool adding) {
  Gtk::Widget* widget = context.get();
  Gtk::Window* window = widget ? windowHolding(*widget) : nullptr;
  if (!window) co_return std::nullopt;
  auto dialog = std::make_unique<RecoveryKeyDialog>(*window, std::move(key), progress, adding);
  // Taken before the move below, which leaves `dialog` empty. The lambdas need it to reach the
  // dialog while it is shown.
  RecoveryKeyDialog* shown = dialog.get();
  // "I saved it" and "Back" switch the views and keep the dialog open.
  auto accept = [shown](int response) {
    if (response == Gtk::RESPONSE_APPLY || response == Gtk::RESPONSE_REJECT) {
      const bool toCheck = response == Gtk::RESPONSE_APPLY;
      // Waits for the main loop, so that the view is not rebuilt while its own button's response
      // is being handled. track_obj ties the call to the dialog: if that is destroyed first, the
      // call does nothing.
      Glib::signal_idle().connect_once(
          sigc::track_obj([shown, toCheck] { shown->showCheck(toCheck); }, *shown));
      return false;
    }
    // The last button is not an answer yet. If the typed end matches, check() sends RESPONSE_OK,
    // which comes back through `accept` and on to `read`.
    if (response == Gtk::RESPONSE_YES) {
      Glib::signal_idle().connect_once(sigc::track_obj([shown] { shown->check(); }, *shown));
      return false;
    }
    return true;
  };
  // Cancel gives false, while another response, such as the window's close, gives none. A missing
  // window gives none as well, so a caller cannot tell those two apart.
  auto read = [](RecoveryKeyDialog&, int response) -> std::optional<bool> {
    if (response == Gtk::RESPONSE_OK) return true;
    if (response == Gtk::RESPONSE_CANCEL) return false;
    return std::nullopt;
  };
  Task<std::optional<bool>> asked = runDialog(std::move(dialog), read, accept);
  const std::optional<bool> answer = co_await asked;
  co_return answer;
}

Task<std::optional<RecoveryKey>> askEnterKey(Watched<Gtk::Widget> context) {
  Gtk::Widget* widget = context.get();
  Gtk::Window* window = widget ? windowHolding(*widget) : nullptr;
  if (!window) co_return std::nullopt;
  auto dialog = std::make_unique<EnterKeyDialog>(*window);
  EnterKeyDialog* shown = dialog.get();
  // The sign-in button only schedules done(), which Enter in the field calls directly. Either way
  // RESPONSE_OK is sent only after a key has parsed.
  auto accept = [shown](int response) {
    if (response == Gtk::RESPONSE_APPLY) {
      Glib::signal_idle().connect_once(sigc::track_obj([shown] { shown->done(); }, *shown));
      return false;
    }
    return true;
  };
  auto read = [](EnterKeyDialog& d, int response) -> std::optional<RecoveryKey> {
    if (response == Gtk::RESPONSE_OK) return d.key();
    return std::nullopt;
  };
  Task<std::optional<RecoveryKey>> asked = runDialog(std::move(dialog), read, accept);
  std::optional<RecoveryKey> key = co_await asked;
  co_return key;
}

Task<std::optional<std::string>> askChoice(Watched<Gtk::Widget> context, std::string icon,
                                           std::string title, std::optional<std::string> body,
                                           std::vector<WayChoice> rows) {
  Gtk::Widget* widget = context.get();
  Gtk::Window* window = widget ? windowHolding(*widget) : nullptr;
  if (!window) co_return std::nullopt;
  auto dialog = std::make_unique<WayChoiceDialog>(*window, icon, title, body, std::move(rows));
  // No `accept` is needed here: the rows send RESPONSE_OK themselves, after choose() has stored
  // the answer.
  auto read = [](WayChoiceDialog& d, int response) -> std::optional<std::string> {
    if (response == Gtk::RESPONSE_OK) return d.chosen();
    return std::nullopt;
  };
  Task<std::optional<std::string>> asked = runDialog(std::move(dialog), read);
  std::optional<std::string> chosen = co_await asked;
  co_return chosen;
}

Task<bool> askConfirm(Watched<Gtk::Widget> context, ConfirmDialog::Options options) {
  Gtk::Widget* widget = context.get();
  Gtk::Window* window = widget ? windowHolding(*widget) : nullptr;
  // With no window to ask over, the answer is the same as a refusal.
  if (!window) co_return false;
  auto read = [](ConfirmDialog&, int response) { return response == Gtk::RESPONSE_OK; };
  Task<bool> asked = runDialog(std::make_unique<ConfirmDialog>(*window, options), read);
  const bool yes = co_await asked;
  co_return yes;
}

Task<bool> saveTextFile(std::string suggestedName, std::string text, Watched<Gtk::Window> parent) {
  const std::string extension = extensionOf(suggestedName).value_or("txt");
  // The string's bytes are copied as they stand, with no change of encoding or line ends.
  std::vector<std::uint8_t> bytes(text.begin(), text.end());
  Task<bool> saving =
      saveBytesFile(suggestedName, std::move(bytes), parent, std::nullopt, extension, 0600);
  const bool saved = co_await saving;
  co_return saved;
}

}  // namespace quillet
