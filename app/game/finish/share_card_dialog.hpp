#pragma once

// The share dialog: the rendered card, a note, Close and Save. Saving asks for a place,
// adds ".png" when the name has no such extension, and never replaces a file without the
// file chooser having asked about that very name.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "game/finish/share_card.hpp"
#include "kit/ui_kit.hpp"
#include "platform/async.hpp"

namespace quillet {

// Asks where to save: the chooser opens in `folder` (when given) proposing `name`, and
// returns the path chosen or nothing when cancelled. The chooser itself asks before a
// chosen existing file is replaced.
using SaveChooser = std::function<void(Gtk::Window& parent, const std::string& name,
                                       const std::optional<std::filesystem::path>& folder,
                                       std::function<void(std::optional<std::filesystem::path>)>)>;

// GTK's save dialog with the "PNG image" filter and the overwrite confirmation on.
void choosePngPath(Gtk::Window& parent, const std::string& name,
                   const std::optional<std::filesystem::path>& folder,
                   std::function<void(std::optional<std::filesystem::path>)> done);

class ShareCardDialog : public KitDialog {
 public:
  ShareCardDialog(Gtk::Window& parent, std::vector<std::uint8_t> png, std::string fileName,
                  SaveChooser chooser = choosePngPath);

  // Runs the save step; `saved` is told where the picture went (nothing when the user
  // cancelled or the file could not be written).
  void save(std::function<void(std::optional<std::filesystem::path>)> saved = {});
  Gtk::Button& saveButton() { return *save_; }
  Gtk::Button& closeButton() { return *close_; }
  const std::vector<std::uint8_t>& png() const { return png_; }

 private:
  void chosen(std::optional<std::filesystem::path> path,
              std::function<void(std::optional<std::filesystem::path>)> saved);

  std::vector<std::uint8_t> png_;
  std::string fileName_;
  SaveChooser chooser_;
  Gtk::Button* save_;
  Gtk::Button* close_;
  Lifetime lifetime_;
};

// Renders the card (a failure is thrown to the caller and no dialog opens) and, when
// `asker` is still on screen, shows the share dialog over its window. `done` runs once the
// dialog has closed. Returns the dialog (until it has closed), or none when nothing was
// shown.
ShareCardDialog* showShareCard(Gtk::Widget& asker, const ShareCardData& data,
                               std::function<void()> done = {});

}  // namespace quillet
