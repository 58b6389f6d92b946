// The passphrase dialog, the skipped-files dialog and the import flow with its
// progress dialog.
#include "import/add_dialog_views.hpp"

#include <glibmm/main.h>
#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/stylecontext.h>

#include <gtkmm/filechooserdialog.h>

#include <algorithm>

#include "about/shell_pages.hpp"
#include "import/add_dialog.hpp"
#include "import/zip_aes.hpp"
#include "kit/run_dialog.hpp"
#include "l10n/l10n.hpp"
#include "platform/user_message.hpp"
#include "puzzle/clean_text.hpp"
#include "settings/settings.hpp"
#include "theme/ui_theme.hpp"

namespace quillet {

namespace {

constexpr std::string_view lockIcon = "lock";
constexpr std::string_view keyIcon = "key";
constexpr std::string_view showIcon = "visibility";
constexpr std::string_view hideIcon = "visibility_off";
constexpr std::string_view infoIcon = "info";

// The dialogs' body text: a line height of 1.4 at 14 points.
void bodyText(Gtk::Label& label) {
  label.get_style_context()->add_class("quillet-dialog-body");
  auto attributes = Pango::AttrList();
  Pango::Attribute spacing(pango_attr_line_height_new(1.4), false);
  attributes.insert(spacing);
  label.set_attributes(attributes);
}

Gtk::Label* textLine(const std::string& text, int width, bool secondary) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_line_wrap(true);
  label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  label->set_xalign(0);
  label->set_size_request(width, -1);
  label->set_max_width_chars(1);
  if (secondary) {
    TextStyles::secondary(*label);
  } else {
    bodyText(*label);
  }
  return label;
}

// A skipped file's lines: the file name with the mark after it (`head`) on a line of its
// own, never broken or hyphenated, shortened in its middle when it is wider than the
// dialog; the reason under it, wrapping.
Gtk::Widget* skippedLine(const std::string& head, const std::string& reason, int width) {
  auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  line->set_name("skipped-line");
  line->set_size_request(width, -1);
  auto* name = Gtk::make_managed<Gtk::Label>(head);
  name->set_name("skipped-name");
  name->set_ellipsize(Pango::ELLIPSIZE_MIDDLE);
  name->set_single_line_mode(true);
  name->set_max_width_chars(1);
  name->set_xalign(0);
  bodyText(*name);
  line->pack_start(*name, false, false);
  if (!reason.empty()) {
    auto* why = Gtk::make_managed<Gtk::Label>(reason);
    why->set_name("skipped-reason");
    why->set_line_wrap(true);
    why->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    why->set_max_width_chars(1);
    why->set_xalign(0);
    TextStyles::secondary(*why);
    line->pack_start(*why, false, false);
  }
  return line;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// The passphrase dialog

PasswordDialog::PasswordDialog(Gtk::Window& parent, const std::optional<std::string>& error)
    : KitDialog(parent, {std::string(lockIcon), L10n::current().importPassphraseTitle(), 460}) {
  const AppLocalizations& l10n = L10n::current();
  auto& column = content();
  column.set_spacing(16);
  column.pack_start(*textLine(l10n.importPassphraseBody(), contentWidth(), false), false, false);

  field_ = Gtk::make_managed<Gtk::Entry>();
  field_->set_placeholder_text(l10n.importPassphraseHint());
  field_->set_icon_from_pixbuf(glyphPixbuf(keyIcon, 20, themeColors().onSurfaceVariant),
                               Gtk::ENTRY_ICON_PRIMARY);
  field_->set_invisible_char(U'\u2022');
  field_->set_activates_default(false);
  field_->signal_activate().connect([this] { response(Gtk::RESPONSE_OK); });
  field_->signal_icon_press().connect(
      [this](Gtk::EntryIconPosition position, const GdkEventButton*) {
        if (position == Gtk::ENTRY_ICON_SECONDARY) toggleHidden();
      });
  column.pack_start(*field_, false, false);
  if (error) {
    error_ = textLine(*error, contentWidth(), false);
    error_->get_style_context()->remove_class("quillet-dialog-body");
    TextStyles::error(*error_);
    column.pack_start(*error_, false, false);
    reveal(*error_);
  }
  showHidden();
  column.show_all();

  cancel_ = &addAction(l10n.commonCancel(), Gtk::RESPONSE_CANCEL, false);
  unlock_ = &addAction(l10n.solverUnlock(), Gtk::RESPONSE_OK, true);
  field_->grab_focus();
}

void PasswordDialog::toggleHidden() {
  hidden_ = !hidden_;
  showHidden();
}

void PasswordDialog::showHidden() {
  const AppLocalizations& l10n = L10n::current();
  field_->set_visibility(!hidden_);
  // Masked, it is a password field (no smart punctuation); never any spelling help.
  field_->set_input_purpose(hidden_ ? Gtk::INPUT_PURPOSE_PASSWORD : Gtk::INPUT_PURPOSE_FREE_FORM);
  field_->set_input_hints(Gtk::INPUT_HINT_NO_SPELLCHECK | Gtk::INPUT_HINT_NO_EMOJI);
  field_->set_icon_from_pixbuf(
      glyphPixbuf(hidden_ ? showIcon : hideIcon, 20, themeColors().onSurfaceVariant),
      Gtk::ENTRY_ICON_SECONDARY);
  field_->set_icon_tooltip_text(hidden_ ? l10n.importPassphraseShow() : l10n.importPassphraseHide(),
                                Gtk::ENTRY_ICON_SECONDARY);
}

Task<std::optional<std::string>> askPassphrase(Watched<Gtk::Window> parent,
                                               std::optional<std::string> error) {
  Gtk::Window* window = parent.get();
  if (!window) co_return std::nullopt;
  auto dialog = std::make_unique<PasswordDialog>(*window, error);
  PasswordDialog* shown = dialog.get();
  // Unlock with nothing typed: the dialog stays.
  auto accept = [shown](int response) {
    return response != Gtk::RESPONSE_OK || !shown->field().get_text().empty();
  };
  auto read = [](PasswordDialog& d, int response) -> std::optional<std::string> {
    if (response != Gtk::RESPONSE_OK) return std::nullopt;
    return d.field().get_text();
  };
  Task<std::optional<std::string>> asked = runDialog(std::move(dialog), read, accept);
  auto passphrase = co_await asked;
  co_return passphrase;
}

// ---------------------------------------------------------------------------------------
// The skipped-files dialog

SkippedFilesDialog::SkippedFilesDialog(Gtk::Window& parent, const ImportResult& result)
    : KitDialog(parent, {std::string(infoIcon), L10n::current().importSkippedTitle(), 480}) {
  const AppLocalizations& l10n = L10n::current();
  const SkippedLines lines = skippedLines(result, l10n);
  auto& column = content();
  column.set_spacing(6);
  for (std::size_t i = 0; i < lines.lines.size(); ++i) {
    const std::string& line = lines.lines[i];
    const std::string& head = lines.heads[i];
    if (head.empty()) {
      column.pack_start(*textLine(line, contentWidth(), false), false, false);
    } else {
      const std::string reason(puz::trimText(std::string_view(line).substr(head.size())));
      column.pack_start(*skippedLine(head, reason, contentWidth()), false, false);
    }
  }
  if (lines.more > 0) {
    column.pack_start(
        *textLine(l10n.importSkippedMore(static_cast<long long>(lines.more)), contentWidth(), true),
        false, false);
  }
  if (lines.unknownKinds) {
    auto* supported = textLine(supportedFilesLine(l10n), contentWidth(), true);
    supported->set_margin_top(10);
    column.pack_start(*supported, false, false);
  }
  column.show_all();
  addAction(l10n.commonClose(), Gtk::RESPONSE_CLOSE, true);
}

Task<void> showSkipped(Watched<Gtk::Window> parent, ImportResult result) {
  Gtk::Window* window = parent.get();
  if (!window) co_return;
  Task<int> closed = runDialog(std::make_unique<SkippedFilesDialog>(*window, result));
  co_await closed;
}

// ---------------------------------------------------------------------------------------
// The summary bar

void showSummaryBar(Gtk::Window& parent, const std::string& text,
                    const std::optional<std::string>& actionLabel, std::function<void()> action) {
  showMessageBar(parent, text, actionLabel, std::move(action));
}

// ---------------------------------------------------------------------------------------
// The import flow

namespace {

Task<std::optional<ImportResult>> importWithResume(
    std::string libraryPath, std::shared_ptr<std::vector<ImportSource>> sources, KeySet knownKeys,
    std::optional<std::string> passphrase, std::shared_ptr<ImportResume> resume) {
  ImportResult result =
      co_await importSources(std::move(libraryPath), *sources, std::move(knownKeys),
                             std::move(passphrase), std::move(resume));
  co_return result;
}

}  // namespace

Task<std::optional<ImportResult>> runImport(Watched<Gtk::Window> parent, std::string libraryPath,
                                            std::vector<ImportSource> sources, KeySet knownKeys,
                                            std::string progressText) {
  const auto resume = std::make_shared<ImportResume>();
  auto offered = std::make_shared<std::vector<ImportSource>>(std::move(sources));
  ImportRun job = [offered, resume](std::string path, KeySet known,
                                    std::optional<std::string> passphrase) {
    return importWithResume(std::move(path), offered, std::move(known), std::move(passphrase),
                            resume);
  };
  Task<std::optional<ImportResult>> running =
      runImportJob(std::move(parent), std::move(libraryPath), std::move(knownKeys), std::move(job),
                   std::move(progressText));
  auto result = co_await running;
  co_return result;
}

Task<std::optional<ImportResult>> runImportJob(Watched<Gtk::Window> parent, std::string libraryPath,
                                               KeySet knownKeys, ImportRun job,
                                               std::string progressText) {
  enum class Outcome { done, needsPassphrase, wrongPassphrase, message, failed };
  std::optional<std::string> passphrase;
  for (;;) {
    Gtk::Window* window = parent.get();
    if (!window) co_return std::nullopt;
    auto dialog = std::make_unique<ProgressDialog>(*window, progressText);
    ProgressDialog* progress = dialog.get();
    // It cannot be dismissed: closing requests and Escape are ignored; only the flow
    // closes it.
    progress->signal_delete_event().connect([](GdkEventAny*) { return true; }, false);
    auto never = [](int) { return false; };
    runDialog(std::move(dialog), never).detach();
    co_await delay(std::chrono::milliseconds(0));

    Outcome outcome = Outcome::done;
    std::optional<ImportResult> result;
    std::string message;
    try {
      result = co_await job(libraryPath, knownKeys, passphrase);
    } catch (const ZipPasswordNeeded&) {
      outcome = Outcome::needsPassphrase;
    } catch (const ZipPasswordWrong&) {
      outcome = Outcome::wrongPassphrase;
    } catch (const UserMessage& text) {
      outcome = Outcome::message;
      message = text.what();
    } catch (const std::exception&) {
      outcome = Outcome::failed;
    }
    progress->response(Gtk::RESPONSE_NONE);
    // The window went meanwhile: nothing is asked or shown.
    window = parent.get();
    if (!window) co_return std::nullopt;

    const AppLocalizations& l10n = L10n::current();
    switch (outcome) {
      case Outcome::needsPassphrase:
      case Outcome::wrongPassphrase: {
        std::optional<std::string> error;
        if (outcome == Outcome::wrongPassphrase) error = l10n.homeWrongPassphrase();
        passphrase = co_await askPassphrase(parent, error);
        if (!passphrase) co_return std::nullopt;
        continue;
      }
      case Outcome::message:
        showMessageBar(*window, message);
        co_return std::nullopt;
      case Outcome::failed:
        showMessageBar(*window, l10n.homeImportFailed());
        co_return std::nullopt;
      case Outcome::done:
        break;
    }
    if (!result) co_return std::nullopt;
    const std::string summary = importSummary(*result, l10n);
    if (result->lines.empty()) {
      showSummaryBar(*window, summary);
    } else {
      auto details = [parent, skipped = *result] { showSkipped(parent, skipped).detach(); };
      showSummaryBar(*window, summary, l10n.homeImportDetails(), details);
    }
    co_return result;
  }
}

namespace {

// Runs a file dialog and gives the chosen paths (none when cancelled or when the window
// has gone).
Task<std::vector<std::string>> choose(Watched<Gtk::Window> parent, std::string title,
                                      std::string accept, Gtk::FileChooserAction action,
                                      bool multiple) {
  Gtk::Window* window = parent.get();
  if (!window) co_return std::vector<std::string>{};
  auto dialog = std::make_unique<Gtk::FileChooserDialog>(*window, title, action);
  dialog->set_modal(true);
  dialog->add_button(L10n::current().commonCancel(), Gtk::RESPONSE_CANCEL);
  dialog->add_button(accept, Gtk::RESPONSE_ACCEPT);
  dialog->set_default_response(Gtk::RESPONSE_ACCEPT);
  dialog->set_select_multiple(multiple);
  auto read = [](Gtk::FileChooserDialog& d, int id) {
    std::vector<std::string> paths;
    if (id == Gtk::RESPONSE_ACCEPT) paths = d.get_filenames();
    return paths;
  };
  Task<std::vector<std::string>> chosen = runDialog(std::move(dialog), read);
  auto paths = co_await chosen;
  co_return paths;
}

}  // namespace

Task<void> pickAndImport(Watched<Gtk::Window> parent) {
  const AppLocalizations& l10n = L10n::current();
  auto settings = Settings::live();
  if (!settings->libraryPath) {
    const auto folder = co_await choose(parent, l10n.libraryFolderTitle(), l10n.libraryFolderUse(),
                                        Gtk::FILE_CHOOSER_ACTION_SELECT_FOLDER, false);
    if (folder.empty()) co_return;
    settings->libraryPath = folder.front();
    try {
      settings->save();
    } catch (const std::exception& failure) {
      // The folder serves for this run all the same; the user learns that it was not kept
      // (unless the window has gone meanwhile).
      if (Gtk::Window* window = parent.get()) {
        showMessageBar(*window, l10n.printCouldNotSave(failure.what()));
      }
    }
  }
  const auto paths = co_await choose(parent, l10n.addPuzzlesFromFiles(), l10n.homeAddPuzzles(),
                                     Gtk::FILE_CHOOSER_ACTION_OPEN, true);
  if (paths.empty()) co_return;
  std::vector<ImportSource> sources;
  for (const std::string& path : paths) sources.push_back(fileSource(path));
  const std::string text = l10n.homeAddingPuzzles(static_cast<long long>(paths.size()));
  co_await runImport(parent, *settings->libraryPath, std::move(sources), {}, text);
}

}  // namespace quillet
