#pragma once

// The dialogs of an import: the passphrase of a protected archive, the list of skipped
// files, and the flow that runs an import of picked or dropped files under a progress
// dialog, asks for a passphrase when an archive needs one and shows the summary.

#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "import/import.hpp"
#include "kit/ui_kit.hpp"
#include "platform/async.hpp"

namespace quillet {

// Asks for the passphrase of a protected archive. `error` is a line shown under the
// field (after a wrong passphrase).
class PasswordDialog : public KitDialog {
 public:
  PasswordDialog(Gtk::Window& parent, const std::optional<std::string>& error);

  Gtk::Entry& field() { return *field_; }
  Gtk::Button& unlockButton() { return *unlock_; }
  Gtk::Button& cancelButton() { return *cancel_; }
  bool hidden() const { return hidden_; }
  // The line under the field after a wrong passphrase, or null.
  Gtk::Label* errorLine() { return error_; }
  // Switches between the typed passphrase shown and masked.
  void toggleHidden();

 private:
  void showHidden();
  Gtk::Entry* field_;
  Gtk::Button* unlock_;
  Gtk::Button* cancel_;
  Gtk::Label* error_ = nullptr;
  bool hidden_ = true;
};

// Shows the passphrase dialog over `parent`; the passphrase exactly as typed, or none when
// the dialog is cancelled (or `parent` has gone).
Task<std::optional<std::string>> askPassphrase(Watched<Gtk::Window> parent,
                                               std::optional<std::string> error);

// The "Skipped files" dialog: each file that was not imported with its reason.
class SkippedFilesDialog : public KitDialog {
 public:
  SkippedFilesDialog(Gtk::Window& parent, const ImportResult& result);
};

// Shows the skipped-files dialog and completes when it is closed.
Task<void> showSkipped(Watched<Gtk::Window> parent, ImportResult result);

// Shows `text` for a few seconds at the bottom of `parent`, with a button that runs
// `action` when one is given.
void showSummaryBar(Gtk::Window& parent, const std::string& text,
                    const std::optional<std::string>& actionLabel = std::nullopt,
                    std::function<void()> action = {});

// An import of picked or dropped files as the home page runs it: a progress dialog that
// cannot be dismissed while `importSources` runs; on a passphrase failure the
// passphrase dialog (with the wrong-passphrase line the second time), then the import
// goes on with it; at the end the summary with "Details" when files were skipped. The
// result when the import ended, none when it was cancelled or failed. When `parent` goes
// meanwhile, the import ends without asking or showing anything more.
Task<std::optional<ImportResult>> runImport(Watched<Gtk::Window> parent, std::string libraryPath,
                                            std::vector<ImportSource> sources, KeySet knownKeys,
                                            std::string progressText);

// The same flow for any import job: the job runs under the progress dialog, again with
// the passphrase after a passphrase failure; a job that gives no result ends the flow
// without a summary.
Task<std::optional<ImportResult>> runImportJob(Watched<Gtk::Window> parent, std::string libraryPath,
                                               KeySet knownKeys, ImportRun job,
                                               std::string progressText);

// Picks crossword files with the file dialog and imports them into the library folder,
// asking for the folder first while none is set. A chosen folder that cannot be saved in
// the settings is shown in a message bar and still serves for this run.
Task<void> pickAndImport(Watched<Gtk::Window> parent);

}  // namespace quillet
