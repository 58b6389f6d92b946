#pragma once

// The desktop's file operations for saving copies: the save dialog, and "Save a copy"
// of a library entry with its outcome shown as a short message.

#include <gtkmm/widget.h>
#include <gtkmm/window.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "library/library.hpp"
#include "platform/async.hpp"

namespace quillet {

// Opens the save dialog over `parent` (the active window when none or gone) in the downloads
// folder with `name` suggested; writes the bytes where the user chose, with the name's
// extension appended when the chosen name lacks it. An existing file is replaced only
// after the dialog has asked about exactly that name. True when saved, false when
// cancelled; a failed write throws. `title` names the dialog and its save button
// ("Save a copy" when none).
// `extension` stands in for the name's own; `mode` is the written file's permission
// (0600 for files holding secrets).
Task<bool> saveBytesFile(std::string name, std::vector<std::uint8_t> bytes,
                         Watched<Gtk::Window> parent = nullptr,
                         std::optional<std::string> title = std::nullopt,
                         std::optional<std::string> extension = std::nullopt, unsigned mode = 0644);

// The chosen path with the extension of `name` appended when it lacks it (compared
// without case).
std::string withExtension(const std::string& path, const std::string& name);
// The extension after the last "." of `name`, or none.
std::optional<std::string> extensionOf(const std::string& name);

// Saves a copy of the entry's file where the user picks and shows the outcome in the
// window of `context`, unless it has gone meanwhile. Never throws.
Task<void> saveCopy(Watched<Gtk::Widget> context, Entry entry, std::optional<std::string> language);

}  // namespace quillet
