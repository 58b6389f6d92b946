#pragma once

// What the library screen's suggestion cards and its puzzle info dialog say about one
// entry, worked out without widgets: the pills, the labels and tooltips of the buttons,
// the info dialog's lines, and the two things the dialog does to the state (a new rating,
// shared with the community when the puzzle was solved here).

#include <optional>
#include <string>
#include <vector>

#include "library/library.hpp"
#include "puzzle/puz_file.hpp"

namespace quillet {

class HomePageState;
class Ratings;

namespace home_model {
class LibraryModel;
}

namespace home_card {

// The ratings store that the home page rates through and reads community stars from: the
// one set here (tests), else the program's global store; null while there is none.
Ratings* ratingsStore();
void setRatingsStore(Ratings* ratings);

// The colour a pill says its fact in.
enum class PillTone { primary, sky, pink, done, amber };

struct PillFact {
  std::string text;
  PillTone tone;
  bool operator==(const PillFact&) const = default;
};

// Where the page stands in the active party; the cards' texts follow both.
struct PartyRole {
  bool active = false;  // a party runs
  bool guest = false;   // the player is a guest in it
};

// What both suggestion cards show of an entry. `hasPuzzle`: the entry's crossword file
// parsed (else the card shows the PDF sheet).
struct CardFacts {
  // The wide card's pills, in order (the user's stars chip goes after the done pill).
  std::vector<PillFact> widePills;
  // The compact card's pills: up next, then done or the percent.
  std::vector<PillFact> compactPills;
  int yourStars = 0;  // 0: no chip
  bool pdfSheet = false;
  bool canPlay = false;
  std::string playLabel;
  std::string playTooltip;
  bool done = false;
  std::string doneLabel;  // the wide card's
  std::string doneTooltip;
  std::string compactDoneLabel;
  bool restartable = false;
  std::string restartTooltip;
  std::string wideByline;     // long date and author, "  ·  " between
  std::string compactByline;  // short date and author
};

// `entry` is one of the model's entries.
CardFacts cardFacts(const home_model::LibraryModel& model, const Entry& entry, bool hasPuzzle,
                    PartyRole party = {});

// The text beside the community stars: "Not rated yet", or the average with one decimal
// in the language's own form, " · " and the number of ratings.
std::string communityLine(const home_model::LibraryModel& model, const Entry& entry);

// One line of the info dialog: what it says (the label) and the value.
struct InfoLine {
  std::string id;  // "by", "published", "size", "status", "progress", "players"
  std::string label;
  std::string value;
  bool operator==(const InfoLine&) const = default;
};

// The info dialog's content for an entry.
struct InfoFacts {
  std::string title;  // "Untitled" for an empty one
  // The lines above the user's rating, in order.
  std::vector<InfoLine> lines;
  // The user's stars when the rating row shows (the entry is done), else none.
  std::optional<int> yourRating;
  std::string copyright;  // empty: no line
  std::string notes;      // empty: no section
  bool canSaveCopy = false;
  std::optional<std::string> language;  // the user's language choice for the puzzle
};

// `entry` is one of the model's entries; `puzzle` the state's parsed puzzle of it.
InfoFacts infoFacts(const home_model::LibraryModel& model, const Entry& entry,
                    const std::optional<PuzFile>& puzzle, const Ratings* ratings,
                    PartyRole party = {});

// Whether the entry counts as solved on this device: named in the settings' solvedHere,
// or complete after at least 30 seconds of play.
bool solvedHere(const HomePageState& state, const Entry& entry);

// Stores the user's new stars for the entry (0 takes them off), rebuilds and saves; sends
// them to the community only when the user shares ratings, solved the puzzle here and a
// ratings store runs.
void changeRating(HomePageState& state, const Entry& entry, int stars, Ratings* ratings);

}  // namespace home_card
}  // namespace quillet
