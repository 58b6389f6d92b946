/*
 * Turns what the host types into a claim on a TV and keeps the dialog open until that claim
 * succeeds or is cancelled. Each edit is reshaped by formatField; Enter and the Add button both
 * reach add, which starts the coroutine runAdd. That checks the code, awaits claim_ and either
 * closes the dialog or leaves an error in it. busy_ and error_ hold the state, and refresh copies
 * them to the widgets, so it has to follow a change to either. closed_ and lifetime_ keep a late
 * claim result away from a dialog that is finished.
 */
#include "party/screens/tv/add_tv_dialog.hpp"

#include <gtkmm/progressbar.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/window.h>

#include "kit/code_field.hpp"
#include "kit/run_dialog.hpp"
#include "kit/wrapped_label.hpp"
#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"
#include "party/tv_code.hpp"
#include "platform/user_message.hpp"
#include "theme/ui_theme.hpp"

namespace quillet {

namespace {

std::string addTvSheet(double) {
  return "entry.add-tv-code { min-height: 48px; }\n";
}

// The flag lasts as long as the process, so opening the dialog again does not install the sheet
// twice.
void installAddTvStyle() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  installScaledSheet(addTvSheet);
}

}  // namespace

AddTvDialog::AddTvDialog(Gtk::Window& parent, Claim claim, std::optional<std::string> code)
    : KitDialog(parent,
                [] {
                  KitDialog::Options o;
                  o.icon = "tv";
                  o.title = L10n::current().tvAddTitle();
                  o.width = 480;
                  return o;
                }()),
      claim_(std::move(claim)) {
  installAddTvStyle();
  set_name("add-tv-dialog");
  const auto& m = L10n::current();
  const int width = contentWidth();
  Gtk::Box& column = content();

  auto* body = wrappedLabel(m.tvAddBody(), width);
  body->set_name("add-tv-body");
  body->set_margin_bottom(14);
  column.pack_start(*body, false, false);

  field_.set_name("add-tv-code");
  field_.get_style_context()->add_class("add-tv-code");
  field_.set_placeholder_text("K7PM2 XQRHT");
  field_.set_input_hints(Gtk::INPUT_HINT_UPPERCASE_CHARS | Gtk::INPUT_HINT_NO_SPELLCHECK |
                         Gtk::INPUT_HINT_NO_EMOJI);
  field_.set_icon_from_pixbuf(glyphPixbuf("tv", 22, themeColors().onSurfaceVariant),
                              Gtk::ENTRY_ICON_PRIMARY);
  field_.signal_changed().connect([this] { formatField(); });
  fitCodeField(field_, 22, 3);
  // Set after the changed handler is connected, so a code from a link is formatted like typed
  // text: K7PM2XQRHT shows as K7PM2 XQRHT.
  if (code) field_.set_text(*code);
  field_.signal_activate().connect([this] { add(); });
  column.pack_start(field_, false, false);

  auto* scan = wrappedLabel(m.tvAddScan(), width);
  TextStyles::caption(*scan);
  scan->set_margin_top(8);
  column.pack_start(*scan, false, false);

  progress_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  progress_->set_margin_top(10);
  auto* bar = Gtk::make_managed<Gtk::ProgressBar>();
  bar->set_name("add-tv-progress");
  progress_->pack_start(*bar, false, false);
  // The timer is not tied to the bar's life. The token tells it that the bar is gone, and
  // returning false then removes the timer before the dead pointer is used.
  auto token = Lifetime::of(*bar);
  Glib::signal_timeout().connect(
      [bar, token] {
        if (!token) return false;
        if (bar->get_mapped()) bar->pulse();
        return true;
      },
      120);
  column.pack_start(*progress_, false, false);

  error_line_ = wrappedLabel("", width);
  error_line_->set_name("add-tv-error");
  error_line_->set_margin_top(10);
  TextStyles::error(*error_line_);
  column.pack_start(*error_line_, false, false);

  cancel_ = &addAction(m.commonCancel(), Gtk::RESPONSE_CANCEL, false);
  cancel_->set_name("add-tv-cancel");
  add_ = &addAction(m.tvAddButton(), addResponse, true);
  add_->set_name("add-tv-add");

  // show_all also shows the progress box and the error line; refresh must come after it to hide
  // them again, and after the buttons exist because it uses both.
  column.show_all();
  refresh();
  field_.grab_focus();
}

AddTvDialog::~AddTvDialog() {
  closed_ = true;
  lifetime_.end();
}

Task<bool> AddTvDialog::run(Gtk::Window& parent, Claim claim, std::optional<std::string> code) {
  auto dialog = std::make_unique<AddTvDialog>(parent, std::move(claim), std::move(code));
  auto read = [](AddTvDialog& d, int) { return d.added(); };
  // addResponse is turned down here because pressing Add only starts the claim; success arrives
  // later as RESPONSE_OK from runAdd.
  auto accept = [](int response) { return response != addResponse; };
  Task<bool> shown = runDialog(std::move(dialog), read, accept);
  const bool added = co_await shown;
  co_return added;
}

// Any response but Add ends the lifetime, including the RESPONSE_OK that runAdd sends itself. A
// claim still being awaited then finds its token dead and its result is ignored.
void AddTvDialog::on_response(int response) {
  if (response == addResponse) {
    add();
  } else {
    closed_ = true;
    lifetime_.end();
  }
  KitDialog::on_response(response);
}

void AddTvDialog::add() {
  // A field that is not editable can still send activate, so Enter during a claim is stopped here
  // and not by refresh.
  if (busy_ || closed_) return;
  runAdd().detach();
}

Task<void> AddTvDialog::runAdd() {
  std::optional<std::string> code = tvCodeOf(std::string(field_.get_text()));
  if (!code) {
    error_ = L10n::current().tvCodeInvalid();
    refresh();
    co_return;
  }
  busy_ = true;
  error_.reset();
  refresh();
  // Taken before the wait, because afterwards the dialog may no longer exist. Up to the check of
  // this token only locals are touched.
  auto alive = lifetime_.token();
  std::optional<std::string> result;
  try {
    Task<std::optional<std::string>> claiming = claim_(*code);
    result = co_await claiming;
  } catch (const UserMessage& e) {
    result = std::string(e.what());
  } catch (...) {
    result = L10n::current().tvCouldNotAdd();
  }
  if (!alive) co_return;
  busy_ = false;
  // No text means the TV was added. added_ is set before the response, since run reads it once the
  // dialog closes.
  if (!result) {
    added_ = true;
    response(Gtk::RESPONSE_OK);
    co_return;
  }
  error_ = *result;
  refresh();
  field_.grab_focus();
}

void AddTvDialog::formatField() {
  // set_text below emits changed again; the flag makes that nested call return at once.
  if (formatting_) return;
  const std::string text = field_.get_text();
  const std::string shown = formatTvCode(text);
  if (shown != text) {
    formatting_ = true;
    field_.set_text(shown);
    formatting_ = false;
  }
  field_.set_position(-1);
}

void AddTvDialog::refresh() {
  field_.set_editable(!busy_);
  add_->set_sensitive(!busy_);
  cancel_->set_sensitive(!busy_);
  progress_->set_visible(busy_);
  error_line_->set_text(error_.value_or(""));
  error_line_->set_visible(error_.has_value());
  if (error_) reveal(*error_line_);
}

}  // namespace quillet
