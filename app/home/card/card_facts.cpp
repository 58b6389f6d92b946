/*
 * Turns a library entry, the model and the party role into plain values that a card or dialog can
 * show as they are. cardFacts and infoFacts each read the done state and the seconds once and
 * derive their pills, labels and lines from them, so the parts of one result agree. An empty
 * string stands for a missing value and is dropped when bylines are joined or info lines are
 * added. The ratings store pointer is the state kept here between calls; changeRating works on the
 * store its caller hands in.
 */
#include "home/card/card_facts.hpp"

#include "game/solver/solver_rules.hpp"
#include "game/solver/time_format.hpp"
#include "home/model/library_model.hpp"
#include "home/model/puzzle_status.hpp"
#include "home/state/home_state.hpp"
#include "import/save_copy.hpp"
#include "l10n/l10n.hpp"
#include "settings/settings.hpp"
#include "shell/dates.hpp"
#include "sources/engine/fetcher.hpp"
#include "stats/ratings/ratings.hpp"

namespace quillet::home_card {

namespace {

// The static lives inside the function and is returned by reference, so the getter and the setter
// below share one pointer that starts as null.
Ratings*& store() {
  static Ratings* ratings = nullptr;
  return ratings;
}

// The present ones of `parts`, joined by `separator`.
std::string joined(std::initializer_list<std::string> parts, std::string_view separator) {
  std::string out;
  for (const std::string& part : parts) {
    if (part.empty()) continue;
    // Tests the output and not the position, so an entry without a date gives just its author,
    // with no separator in front.
    if (!out.empty()) out.append(separator);
    out.append(part);
  }
  return out;
}

std::string dateText(const Entry& entry, bool longForm) {
  if (!entry.date) return {};
  const auto day = localDay(*entry.date);
  return longForm ? main::longDate(day) : main::shortDate(day);
}

// "DONE · 12:34" on the wide card and "Done · 12:34" in the info dialog: the time only
// once there is one.
std::string withTime(std::string text, int seconds) {
  if (seconds > 0) text.append(" · ").append(formatTime(seconds));
  return text;
}

}  // namespace

Ratings* ratingsStore() {
  return store() ? store() : Ratings::global();
}

// Null takes the override away and ratingsStore falls back to the global store. The pointer is not
// owned here, so reset it before the store it points to is destroyed.
void setRatingsStore(Ratings* ratings) {
  store() = ratings;
}

CardFacts cardFacts(const home_model::LibraryModel& model, const Entry& entry, bool hasPuzzle,
                    PartyRole party) {
  const AppLocalizations& m = L10n::current();
  const double progress = home_model::progressOf(model, entry);
  const int seconds = home_model::secondsOf(model, entry);
  const bool done = model.done(entry);
  // Leaves out done entries, so the done and amber pills never stand together, even for an entry
  // marked done at 0.6 progress.
  const bool started = !done && progress > 0;

  CardFacts f;
  f.widePills.push_back({m.homeUpNextPill(), PillTone::primary});
  f.compactPills.push_back({m.homeUpNextPill(), PillTone::primary});
  if (!entry.size.empty()) f.widePills.push_back({entry.size, PillTone::sky});
  if (entry.officialPdfPath) f.widePills.push_back({m.homePrintEditionPill(), PillTone::pink});
  if (done) {
    // The time goes on the wide pill alone; the compact one carries the bare word.
    f.widePills.push_back({withTime(m.homeDonePill(), seconds), PillTone::done});
    f.compactPills.push_back({m.homeDonePill(), PillTone::done});
  }
  if (started) {
    f.widePills.push_back(
        {m.homeInProgressPill(home_model::status(model, entry)), PillTone::amber});
    f.compactPills.push_back(
        {m.solverProgressPercent(solver_header::progressPercent(progress)), PillTone::amber});
  }
  if (home_model::showsYourStars(model, entry, party.guest)) {
    f.yourStars = home_model::stars(model, entry);
  }

  // The sheet depends on the parsed crossword, while canPlay depends on the entry having a path;
  // the two are decided separately.
  f.pdfSheet = !hasPuzzle;
  f.canPlay = entry.puzPath.has_value();
  // An active party wins over a started puzzle, so a half-solved entry still reads as play for the
  // party.
  f.playLabel = party.active ? m.homePlayForParty() : started ? m.homeContinue() : m.homePlay();
  // A missing crossword file comes first here, so the tooltip explains the disabled button even
  // during a party.
  f.playTooltip = !f.canPlay     ? m.homePdfOnlyTooltip()
                  : party.active ? m.homePlayPartyTooltip()
                                 : m.homePlayTooltip();
  f.done = done;
  f.doneLabel = done ? m.libraryMenuMarkNotDone() : m.homeMarkDone();
  f.doneTooltip = done ? m.homeUnmarkTooltip() : m.homeMarkTooltip();
  f.compactDoneLabel = done ? m.homeNotDone() : m.homeMarkDone();
  f.restartable = home_model::restartable(model, entry);
  f.restartTooltip = f.restartable ? m.libraryMenuRestart() : m.homeNothingToRestart();
  f.wideByline = joined({dateText(entry, true), entry.author}, "  ·  ");
  f.compactByline = joined({dateText(entry, false), entry.author}, "  ·  ");
  return f;
}

std::string communityLine(const home_model::LibraryModel& model, const Entry& entry) {
  const AppLocalizations& m = L10n::current();
  const auto stars = model.community(entry);
  if (!stars) return m.libraryNotRatedYet();
  return m.libraryCommunityLine(stars->average, stars->count);
}

InfoFacts infoFacts(const home_model::LibraryModel& model, const Entry& entry,
                    const std::optional<PuzFile>& puzzle, const Ratings* ratings, PartyRole party) {
  const AppLocalizations& m = L10n::current();
  const Settings& settings = model.view().settings;
  const bool done = model.done(entry);
  const int seconds = home_model::secondsOf(model, entry);

  InfoFacts f;
  f.title = entry.title.empty() ? m.solverUntitled() : entry.title;
  f.notes = !entry.notes.empty() ? entry.notes : puzzle ? puzzle->notes() : std::string();
  f.copyright = !entry.copyright.empty() ? entry.copyright
                : puzzle                 ? puzzle->copyright()
                                         : std::string();
  // A parsed puzzle's size is written with a space on each side of the sign; the scan's
  // own text has none.
  const std::string size =
      puzzle ? std::to_string(puzzle->width()) + " × " + std::to_string(puzzle->height())
             : entry.size;

  // Drops lines with an empty value; the order of the calls is the order in the dialog.
  auto line = [&f](std::string id, std::string label, std::string value) {
    if (!value.empty()) f.lines.push_back({std::move(id), std::move(label), std::move(value)});
  };
  line("by", m.homeInfoBy(), entry.author);
  line("published", m.homeInfoPublished(), dateText(entry, true));
  line("size", m.puzzleInfoSize(), size);
  if (done) {
    line("status", m.homeInfoStatus(), withTime(m.homeInfoDone(), seconds));
  } else {
    line("progress", m.puzzleInfoProgress(), home_model::status(model, entry));
  }
  if (ratings) {
    if (auto stars = ratings->starsFor(entry.key))
      line("players", m.homeInfoPlayers(), stars->line());
  }
  if (done) f.yourRating = home_model::stars(model, entry);
  f.canSaveCopy = canSaveCopy(entry) && !party.guest;
  // The language choice is stored by key, so an entry without one has no language.
  if (entry.key) {
    const auto it = settings.puzzleLanguages.find(*entry.key);
    if (it != settings.puzzleLanguages.end()) f.language = it->second;
  }
  return f;
}

bool solvedHere(const HomePageState& state, const Entry& entry) {
  if (state.settings().solvedHere.contains(entry.name)) return true;
  // A grid completed in 29 seconds does not count by this test, one completed in 30 does.
  return state.progressOf(entry) >= 1 && state.secondsOf(entry) >= 30;
}

void changeRating(HomePageState& state, const Entry& entry, int stars, Ratings* ratings) {
  // Stored before the checks, so a return on the next line leaves out the sharing alone.
  state.setStars(entry, stars);
  if (!state.settings().shareRatings || !ratings || !solvedHere(state, entry)) return;
  ratings->rate(entry.key, stars, state.secondsOf(entry), true);
}

}  // namespace quillet::home_card
