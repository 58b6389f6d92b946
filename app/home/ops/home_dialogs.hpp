#pragma once

// The home page's questions on screen: the library folder dialog with GTK's folder chooser
// behind its Browse button, and the hooks that give the library state the kit's dialogs,
// message bars and the print preview of the page that holds it.

#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include <functional>
#include <optional>
#include <string>

#include "home/state/home_state.hpp"
#include "kit/ui_kit.hpp"
#include "platform/async.hpp"

namespace quillet {

// Asks for the library folder. The first-run form has no Cancel and cannot be closed
// without a folder; otherwise Cancel and closing give none.
class LibraryFolderDialog : public KitDialog {
 public:
  // The folder picker behind Browse: given the starting folder (none: its default), the
  // chosen folder or none.
  using Picker =
      std::function<Task<std::optional<std::string>>(Gtk::Window&, std::optional<std::string>)>;

  LibraryFolderDialog(Gtk::Window& parent, const std::string& initialPath, bool firstRun,
                      Picker picker = nullptr);
  ~LibraryFolderDialog() override;

  Gtk::Entry& field() { return *field_; }
  Gtk::Button& useButton() { return *use_; }
  Gtk::Button& browseButton() { return *browse_; }
  Gtk::Button* cancelButton() { return cancel_; }
  // The line under the field, shown when the folder could not be made.
  Gtk::Label& errorLine() { return *error_; }
  // The folder accepted, once the dialog has ended with it.
  const std::optional<std::string>& chosen() const { return chosen_; }

  // The dialog's two actions.
  void accept();
  Task<void> browse();

  // GTK's folder chooser.
  static Task<std::optional<std::string>> chooseFolder(Gtk::Window& parent,
                                                       std::optional<std::string> start);

  static constexpr int acceptedResponse = 1;

 private:
  Gtk::Entry* field_;
  Gtk::Button* browse_;
  Gtk::Button* use_;
  Gtk::Button* cancel_ = nullptr;
  Gtk::Label* error_;
  Picker picker_;
  bool firstRun_;
  std::optional<std::string> chosen_;
  Lifetime life_;
  // The welcome form: closing it closes `parent`, and closing `parent` ends it.
  void holdParent(Gtk::Window& parent);
  sigc::connection parentClosed_;
  Watched<Gtk::Widget> heldContent_;
};

// Shows the dialog over `parent`; the absolute path of the folder, or none.
Task<std::optional<std::string>> askLibraryFolder(Watched<Gtk::Window> parent,
                                                  std::string initialPath, bool firstRun,
                                                  LibraryFolderDialog::Picker picker = nullptr);

// The hooks of a home page shown as `page`: its dialogs over the page's window (the
// withdrawn-feeds notice among them), its message bars, the import flow, the solution PDF
// picker and the print preview pushed on its navigator.
HomePageHooks pageHooks(Gtk::Widget& page);

}  // namespace quillet
