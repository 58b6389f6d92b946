#pragma once

// The shell: start-up, the application frame around every page, the splash page, navigation
// and the window's services (keys, full screen, keeping the screen awake, links).

#include <gtkmm/eventbox.h>

#include <filesystem>
#include <memory>

namespace quillet {

class Navigator;
class Settings;

// The application frame, the root of everything in the window: it turns the user's
// theme mode, colour scheme and language into the theme and catalogue on screen
// (again whenever one of them changes), holds the navigator with the back mouse button
// around it, and always starts on the splash page.
class QuilletApp : public Gtk::EventBox {
 public:
  QuilletApp();
  ~QuilletApp() override;

  Navigator& navigator() { return *navigator_; }

 private:
  void initState();
  void rebuild(bool pages);
  Gtk::Widget* makeSplash();

  std::shared_ptr<Settings> settings_;
  Navigator* navigator_ = nullptr;
  std::vector<sigc::connection> listeners_;
};

// Reads the crossword file at `path` and pushes the solving screen for it onto
// `navigator`. Throws the readers' problems when the file cannot be played.
void openPuzzleFile(Navigator& navigator, const std::filesystem::path& path);

}  // namespace quillet
