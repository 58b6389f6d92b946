#pragma once

// The small questions every view of the home page asks about one library entry alike:
// how far it is solved and for how long, its short status text, whether it can be
// restarted, the user's stars, and whether the keep rules may count it started or
// finished.

#include <string>
#include <string_view>
#include <unordered_map>

#include "library/library.hpp"

namespace quillet::home_model {

class LibraryModel;

// The solved fraction, 0..1: 0 without a puzzle key or a summary.
double progressOf(const LibraryModel& model, const Entry& entry);
// The seconds played: 0 without a puzzle key or a summary.
int secondsOf(const LibraryModel& model, const Entry& entry);
// "42% · 3:05", "3:05" for a done or complete puzzle, or empty before any play.
std::string status(const LibraryModel& model, const Entry& entry);
bool restartable(const LibraryModel& model, const Entry& entry);
// The user's own stars, 0..5 (0: not rated).
int stars(const LibraryModel& model, const Entry& entry);
// Whether the row shows the user's stars: rated, done, and not a party guest.
bool showsYourStars(const LibraryModel& model, const Entry& entry, bool guest);

using EntriesByName = std::unordered_map<std::string_view, const Entry*>;
// The keep rules' tests of a name: the suggestion counts as started, and as finished only
// when its progress is complete (a done mark does not protect other puzzles).
bool isStarted(const LibraryModel& model, const EntriesByName& entries, const std::string& name);
bool isFinished(const LibraryModel& model, const EntriesByName& entries, const std::string& name);

}  // namespace quillet::home_model
