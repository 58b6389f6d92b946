#pragma once

// What the solver screen's assist, finish and unlock pieces read of the screen and ask
// of it. The screen implements it; the pieces hold a reference for the screen's life.

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "game/assist/assist_menu.hpp"
#include "game/solver/message_bar.hpp"

namespace Gtk {
class Widget;
class Window;
}  // namespace Gtk

namespace quillet {

class AppLocalizations;
class Game;
class Settings;
struct Entry;

class SolverContext {
 public:
  virtual ~SolverContext() = default;

  virtual Game& game() = 0;
  virtual Settings& settings() = 0;
  // The screen's messages, or the current ones once it is gone.
  virtual const AppLocalizations& messages() const = 0;
  // The assists in force: off for a feed without assists; a guest's follow the host.
  virtual assist_menu::AssistState assistState() const = 0;
  // A guest of a party (the host holds the puzzle's key and checks).
  virtual bool isGuest() const = 0;
  // Any party session is attached.
  virtual bool hasSession() const = 0;
  // The library id of the puzzle (its progress file names it).
  virtual std::string libraryId() const = 0;
  // The library entry of the puzzle.
  virtual const Entry& entry() const = 0;
  // The screen's party connection is the active party's.
  virtual bool inParty() const = 0;
  // The screen is still on show; nothing is shown once it is gone.
  virtual bool shown() const = 0;
  // The screen's widget, inside the window that dialogs are shown over.
  virtual Gtk::Widget& widget() = 0;
  // Gives the keyboard focus back to the grid.
  virtual void refocus() = 0;
  // The screen's message bar; does nothing once the screen is gone.
  virtual void toast(const std::string& text, std::optional<ToastAction> action = std::nullopt,
                     std::optional<std::chrono::milliseconds> duration = std::nullopt,
                     bool persistent = false) = 0;
  // What runs with the stars chosen in the finish dialog (0 for none), also when the
  // screen has gone by then.
  virtual std::function<void(int)> onFinished() const = 0;
  // The clock's text for a number of seconds, as the screen's header shows it.
  virtual std::string timeText(long long seconds) const = 0;
  // The puzzle was solved: a guest or a party member lets its kept solo board go and,
  // while the screen is on show (`onScreen`), the party hears of the finish (a host finishes the
  // party puzzle).
  virtual void partySolved(bool onScreen) = 0;
  // After the finish dialog of a party puzzle: the bar that leads the party back to its
  // menu; nothing outside the active party.
  virtual void solvedTogether() = 0;

  // The window the screen is in, or none when it is in none.
  Gtk::Window* window();
};

}  // namespace quillet
