#pragma once

// Adding one's own puzzle files: the dialog that asks between files and a link, the
// "Which files work?" help with its dialog, and picking files for the import.

#include <gtkmm/box.h>
#include <gtkmm/button.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kit/ui_kit.hpp"
#include "platform/async.hpp"
#include "sources/add/add_puzzles_model.hpp"

namespace quillet {

enum class AddOwn { files, link };

// "Add your own": closes with the choice, or none when cancelled.
class AddOwnDialog : public KitDialog {
 public:
  explicit AddOwnDialog(Gtk::Window& parent);
  static std::optional<AddOwn> choiceOf(int response);
};

// The help button beside a chevron, as the trailing part of a "From files" row.
class SupportedFilesHelp : public Gtk::Box {
 public:
  SupportedFilesHelp();
  Gtk::Button& helpButton() { return *help_; }

 private:
  Gtk::Button* help_;
};

// "Which files work?"
class WhichFilesDialog : public KitDialog {
 public:
  explicit WhichFilesDialog(Gtk::Window& parent);
};

namespace add_puzzles {

// The "From files" and "From a link" rows, named `keyPrefix` + "-files" and "-link"; the
// link row is disabled without `onLink`.
std::vector<Gtk::Widget*> ownRows(std::function<void()> onFiles, std::function<void()> onLink,
                                  const std::string& keyPrefix);

// Shows the add-your-own dialog over the window of `context`.
Task<std::optional<AddOwn>> askAddOwn(Watched<Gtk::Widget> context);

// Shows the which-files dialog and completes when it is closed.
Task<void> showWhichFiles(Watched<Gtk::Widget> context);

// Lets the user pick puzzle files and imports them (`importPicked`); nothing when none
// was picked.
Task<void> pickPuzzleFiles(Watched<Gtk::Widget> context, RunImport runImport,
                           ImportPdfs importPdfs);

}  // namespace add_puzzles
}  // namespace quillet
