#pragma once

// The puzzle intro: the card that greets the player before the clock starts, with the
// puzzle's band, its grid pattern drawn square by square, its size and clue count, a
// line when checking is off, the constructor's note and one button that starts solving.

#include <memory>
#include <optional>
#include <string>

#include "library/library_feed.hpp"
#include "platform/async.hpp"

namespace Gtk {
class Widget;
}

namespace quillet {

class Game;
class PuzFile;
class Session;
class Settings;

// Whether the intro of that game is open now, or said to be coming (the clock then
// stays stopped).
bool puzzleIntroOpen(const Game& game);
// The intro of that game is coming (true) once its screen is laid out, or no longer
// (false). runPuzzleIntro ends its coming.
void puzzleIntroComing(const Game& game, bool coming);
// Whether the solver screen shows the intro when it opens: always in a party; when
// solving alone only before any square is filled and any time is counted.
bool puzzleIntroAtOpen(const Game& game, bool inParty);

// Shows the intro for `game` unless it is open already or `context` is no longer on
// screen: stops the clock, waits for the intro to close, then records the note as seen
// (saving the settings) and starts the clock again, in every case. A failure to show
// the intro or to save the settings is then passed on to the caller, with the clock
// running. The intro keeps `game` until it is done, whatever happens to `context`.
// `party`: the party's session; a host's TVs show the intro while it is open, and a
// guest joins in.
Task<void> runPuzzleIntro(Watched<Gtk::Widget> context, std::optional<std::string> dateLabel,
                          std::optional<LibraryFeed> feed, std::shared_ptr<Game> game,
                          std::shared_ptr<Settings> settings,
                          std::shared_ptr<Session> party = nullptr);

// Shows the intro's card over the window of `context`; completes when it closes.
// `joining`: a guest of a party joins in.
Task<void> showPuzzleIntro(Watched<Gtk::Widget> context, PuzFile puzzle,
                           std::optional<std::string> dateLabel, std::optional<LibraryFeed> feed,
                           bool joining);

}  // namespace quillet
