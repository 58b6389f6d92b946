#pragma once

// What the pieces of the library screen (header, suggestion card, filter bar, list rows,
// dialogs) ask of the page that holds them. The page implements it; a display test of one
// piece implements its own with a state of its own.
//
// Every piece reads what it shows from `state()` and `model()` when the page calls its
// `refresh`, and changes the state only through the state's operations or these actions,
// so that one rebuild shows every change everywhere.

#include <optional>
#include <string>

#include "game/dialogs/settings_groups.hpp"
#include "home/model/library_model.hpp"
#include "home/state/home_state.hpp"
#include "library/library.hpp"

namespace quillet {

struct PuzzleSource;

class HomePageActions {
 public:
  virtual ~HomePageActions() = default;

  virtual HomePageState& state() = 0;
  // The list model of the latest rebuild; valid until the next one.
  virtual const home_model::LibraryModel& model() = 0;
  // Shows the state again in every piece (after a change made outside the state's own
  // operations, which rebuild by themselves).
  virtual void rebuild() = 0;
  // Whether the page is in its compact layout (narrower than 900).
  virtual bool compact() const = 0;

  // A tap on a row: the entry becomes the suggestion (saved).
  virtual void setSuggestion(const Entry& entry) = 0;
  // Play, a double tap, Ctrl+Enter: the entry, or none for the suggestion.
  virtual void play(std::optional<Entry> entry) = 0;
  // The puzzle info dialog of an entry.
  virtual void showInfo(const Entry& entry) = 0;
  // The entry's favourite mark on or off (saved).
  virtual void toggleFavorite(const Entry& entry) = 0;
  // A feed section folded or opened; a feed's favourite mark (both saved).
  virtual void toggleFeed(const std::string& feedId) = 0;
  virtual void toggleFavoriteFeed(const std::string& feedId) = 0;
  // The shuffle button: a random unfinished puzzle of the shown list becomes the suggestion.
  virtual void randomFromList() = 0;
  // Clears the date, rating and feed filters, hide-done and the search (saved).
  virtual void clearFilters() = 0;
  // The settings dialog, at a group or at its first view.
  virtual void showSettings(std::optional<SettingsGroup> group) = 0;
  // The folder dialog of the empty library's "Choose folder".
  virtual void changeLibrary() = 0;
  // Screens that come with the puzzle sources and the stats: the buttons that open them
  // are shown only once the page says they exist.
  virtual bool canAddPuzzles() const = 0;
  virtual void openAddPuzzles(bool firstVisit, bool fromLink) = 0;
  virtual void browseFeed(const PuzzleSource& source) = 0;
  virtual void addOwn() = 0;
  virtual void openStats() = 0;
  // A compact row's tap scrolls the column back to the card.
  virtual void scrollToTop() = 0;
};

}  // namespace quillet
