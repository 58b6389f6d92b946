/*
 * Asks the user where to put a file and writes it there. saveCopy drives the work: it has
 * puzzleCopy build the bytes and name, hands them to the saveCopyTo hook when one is set or else
 * to saveBytesFile, and turns the result into a short message. saveBytesFile runs a GTK chooser
 * whose accept step completes the typed name with the extension before the dialog may close. Both
 * are coroutines that wait while the user decides, so windows and widgets are held as Watched and
 * asked for again when needed.
 */
#include "import/save_bytes_io.hpp"

#include <glib.h>
#include <gtkmm/filechooserdialog.h>
#include <gtkmm/filefilter.h>

#include <filesystem>

#include "about/shell_pages.hpp"
#include "import/save_copy.hpp"
#include "kit/run_dialog.hpp"
#include "l10n/l10n.hpp"
#include "platform/files.hpp"

namespace quillet {

namespace {

std::string lowerAscii(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// Two passes: the window that has the focus wins, and when none has it, the first visible normal
// window is taken. With null the dialog simply gets no parent.
Gtk::Window* activeWindow() {
  for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
    if (w->get_visible() && w->is_active()) return w;
  }
  for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
    if (w->get_visible() && w->get_type_hint() == Gdk::WINDOW_TYPE_HINT_NORMAL) return w;
  }
  return nullptr;
}

}  // namespace

// A dot in first place starts a hidden name, not an extension: ".puz" gives none, while
// "sun.2.puz" gives "puz".
std::optional<std::string> extensionOf(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

// "Sun.PUZ" with the name "file.puz" stays as it is; "Sun" becomes "Sun.puz", and "Sun.pdf"
// becomes "Sun.pdf.puz", since a different ending is kept as part of the name.
std::string withExtension(const std::string& path, const std::string& name) {
  const auto extension = extensionOf(name);
  if (!extension || lowerAscii(path).ends_with("." + lowerAscii(*extension))) return path;
  return path + "." + *extension;
}

Task<bool> saveBytesFile(std::string name, std::vector<std::uint8_t> bytes,
                         Watched<Gtk::Window> parent, std::optional<std::string> title,
                         std::optional<std::string> extension, unsigned mode) {
  if (!extension) extension = extensionOf(name);
  // What the chosen path is completed with: a name ending in the extension.
  const std::string typed = extension ? "file." + *extension : name;
  // The window is looked up before the first suspension, so the plain pointer is used at once and
  // not kept across a wait.
  Gtk::Window* window = parent.get();
  if (!window) window = activeWindow();
  const std::string label = title ? *title : L10n::current().saveCopyLabel();
  auto dialog = std::make_unique<Gtk::FileChooserDialog>(label, Gtk::FILE_CHOOSER_ACTION_SAVE);
  if (window) dialog->set_transient_for(*window);
  dialog->set_modal(true);
  dialog->add_button(L10n::current().commonCancel(), Gtk::RESPONSE_CANCEL);
  dialog->add_button(label, Gtk::RESPONSE_ACCEPT);
  dialog->set_default_response(Gtk::RESPONSE_ACCEPT);
  dialog->set_do_overwrite_confirmation(true);
  // GLib returns null when no downloads folder is configured, and a configured one may not exist;
  // in both cases the dialog keeps the folder it chooses itself.
  if (const char* downloads = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD)) {
    if (std::filesystem::is_directory(downloads)) dialog->set_current_folder(downloads);
  }
  dialog->set_current_name(name);
  if (extension) {
    auto filter = Gtk::FileFilter::create();
    std::string upper = *extension;
    // The pattern is added in lower and upper case so that "SUN.PUZ" is listed too where patterns
    // are matched with case. The upper-case form also serves as the filter's name.
    for (char& c : upper) c = static_cast<char>(g_ascii_toupper(c));
    filter->set_name(upper);
    filter->add_pattern("*." + lowerAscii(*extension));
    filter->add_pattern("*." + upper);
    dialog->add_filter(filter);
  }

  // The dialog is moved into runDialog below, but the object stays at the same address, so the
  // callback can reach it through this plain pointer.
  Gtk::FileChooserDialog* shown = dialog.get();
  // Decides whether a response may close the dialog: false keeps it open. Cancelling passes at
  // once. For example, "sun" typed while "sun.puz" exists puts "sun.puz" in the name field and
  // waits for a second confirmation.
  auto accept = [shown, typed](int id) {
    if (id != Gtk::RESPONSE_ACCEPT) return true;
    const std::string chosen = shown->get_filename();
    if (chosen.empty()) return false;  // no name yet: the dialog stays
    const std::string path = withExtension(chosen, typed);
    if (path != chosen && std::filesystem::exists(path)) {
      // The dialog asked about the name typed, not this one: show it the whole name and
      // let it ask about that before anything is replaced.
      shown->set_current_name(std::filesystem::path(path).filename().string());
      return false;
    }
    return true;
  };
  // Completes the name in the same way as the accept step, so the path written is the one that was
  // checked for an existing file.
  auto read = [typed](Gtk::FileChooserDialog& d, int id) -> std::optional<std::string> {
    if (id != Gtk::RESPONSE_ACCEPT) return std::nullopt;
    return withExtension(d.get_filename(), typed);
  };
  Task<std::optional<std::string>> chosen = runDialog(std::move(dialog), read, accept);
  const std::optional<std::string> path = co_await chosen;
  if (!path) co_return false;
  files::writeAtomic(*path, bytes, mode);
  co_return true;
}

// The message stays empty when the user cancels, and then nothing is shown. Exceptions derived
// from std::exception, from reading, rewriting or writing the file, end in the one failure
// message.
Task<void> saveCopy(Watched<Gtk::Widget> context, Entry entry,
                    std::optional<std::string> language) {
  const AppLocalizations& l10n = L10n::current();
  std::string message;
  try {
    auto copy = co_await puzzleCopy(entry, language);
    if (!copy) {
      message = l10n.saveCopyNoFile();
    } else {
      bool saved = false;
      if (auto& to = saveCopyTo()) {
        saved = co_await to(copy->name, copy->bytes, copy->mime);
      } else {
        // Once the widget has gone, the dialog opens over the active window.
        Gtk::Widget* widget = context.get();
        Watched<Gtk::Window> window =
            widget ? dynamic_cast<Gtk::Window*>(widget->get_toplevel()) : nullptr;
        saved = co_await saveBytesFile(copy->name, copy->bytes, window);
      }
      if (saved) {
        message =
            entry.title.empty() ? l10n.saveCopySavedUntitled() : l10n.saveCopySaved(entry.title);
      }
    }
  } catch (const std::exception&) {
    message = l10n.saveCopyFailed();
  }
  // Once the widget has gone, the outcome is shown nowhere.
  Gtk::Widget* widget = context.get();
  if (!message.empty() && widget) showMessageBar(*widget, message);
}

}  // namespace quillet
