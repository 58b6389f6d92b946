// The library operations that the solver screen and the party reach through the home
// page's handle, and playing a library puzzle.

#include <algorithm>
#include <filesystem>

#include "game/model/local_time.hpp"
#include "home/state/home_state.hpp"
#include "l10n/l10n.hpp"
#include "library/library_entry.hpp"
#include "party/controller/party.hpp"
#include "platform/files.hpp"
#include "platform/text.hpp"
#include "puzzle/clean_text.hpp"
#include "settings/settings.hpp"
#include "sources/state/feed_index.hpp"
#include "sources/state/state.hpp"
#include "stats/ratings/ratings.hpp"

namespace quillet {

namespace fs = std::filesystem;

namespace {

// "21×21" as guests read it, "21x21"; "" for anything that is not 1-3 digits, x, 1-3 digits.
std::string guestSize(const std::string& size) {
  // The sign is two bytes in UTF-8, so the replacement below goes by the length of this string
  // rather than by one character.
  static const std::string times = "\xC3\x97";  // ×
  std::string text = size;
  // Only the first sign is replaced: "21×21×3" becomes "21x21×3", whose second part then fails the
  // digits test.
  if (auto at = text.find(times); at != std::string::npos) text.replace(at, times.size(), "x");
  auto digits = [](std::string_view part) {
    return !part.empty() && part.size() <= 3 &&
           std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  const auto x = text.find('x');
  if (x == std::string::npos) return "";
  // Both parts are views into text, which outlives them. "15x" leaves an empty second part and
  // gives "", and so does a second x, since it is not a digit.
  std::string_view view(text);
  return digits(view.substr(0, x)) && digits(view.substr(x + 1)) ? text : "";
}

// The first ten characters of ISO text are the date, year-month-day, without the time.
std::string today(std::chrono::system_clock::time_point now) {
  return local_time::isoText(now).substr(0, 10);
}

}  // namespace

std::vector<CatalogRow> HomePageState::rows(const std::string& query) const {
  const std::string wanted = text::toLower(puz::trimText(query));
  // Built once for the whole call, and used below to name the feeds of each entry that is kept.
  FeedIndex index = feedIndex();
  std::vector<CatalogRow> result;
  for (const Entry& entry : entries) {
    // A row needs a puzzle file to send and a key to ask for it by; an entry with only a PDF has
    // no puzPath and is left out.
    if (!entry.puzPath || !entry.key || entry.unsupportedKind || entry.unreadable) continue;
    // Both sides are lower-cased and any part of the title or author may match: " SMI " finds
    // "Smith". A query of blanks trims to nothing and filters nothing.
    if (!wanted.empty() && text::toLower(entry.title).find(wanted) == std::string::npos &&
        text::toLower(entry.author).find(wanted) == std::string::npos) {
      continue;
    }
    CatalogRow row;
    row.key = *entry.key;
    row.title = entry.title;
    row.author = entry.author;
    row.size = guestSize(entry.size);
    if (entry.date) row.date = local_time::isoText(*entry.date).substr(0, 10);
    row.done = isDone(entry);
    for (const std::string& id : index.feedsOf(entry)) {
      row.feeds.push_back(id == ownFeedId ? std::string("Added by you") : index.nameOf(id));
    }
    result.push_back(std::move(row));
  }
  return result;
}

// The first entry with this key and a puzzle file decides: when reading it fails the answer is
// none, even if a later entry has the same key.
std::optional<std::vector<std::uint8_t>> HomePageState::bytesFor(const std::string& key) const {
  for (const Entry& entry : entries) {
    if (entry.key != key || !entry.puzPath) continue;
    try {
      return library::readPuz(entry);
    } catch (const std::exception&) {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

std::optional<PuzzleRef> HomePageState::refFor(const std::string& key) const {
  // The quillet:: prefix is needed here and in the two methods below: a plain refFor would name
  // the member itself, which hides the free function.
  return quillet::refFor(*sources_, key);
}

bool HomePageState::refWithdrawn(const PuzzleRef& ref) const {
  return quillet::refWithdrawn(*sources_, ref);
}

bool HomePageState::puzzleWithdrawn(const std::string& key) const {
  return quillet::puzzleWithdrawn(*sources_, key);
}

Task<std::string> HomePageState::saveShared(std::vector<std::uint8_t> bytes, std::string title) {
  std::string stem = safeFileStem(title);
  // Any title whose stem comes out as "Puzzle" gets the more telling name.
  if (stem == "Puzzle") stem = "Shared puzzle";
  // Without a library folder the file goes beside the settings, so a shared puzzle can still be
  // kept.
  const fs::path base = libraryPath() ? fs::path(*libraryPath()) : Settings::folder();
  const fs::path folder = base / "Shared";
  fs::create_directories(folder);
  fs::path path = folder / (stem + ".puz");
  // symlink_status does not follow links, so a link whose target is gone still counts as a taken
  // name. With "Name.puz" present the next tries are "Name (2).puz", then "Name (3).puz".
  for (int n = 2; fs::exists(fs::symlink_status(path)); ++n) {
    path = folder / (stem + " (" + std::to_string(n) + ").puz");
  }
  files::writeAtomicNew(path, bytes);
  co_return path.string();
}

// Changes the settings in memory first and saves last: if the save throws, the marks stay for this
// run and the caller has to tell the user.
void recordFinished(Settings& settings, const Entry& entry, int stars,
                    std::chrono::system_clock::time_point now) {
  if (stars != 0) {
    settings.ratings[entry.name] = stars;
  } else {
    settings.ratings.erase(entry.name);
  }
  settings.solvedHere.insert(entry.name);
  // Replaces an earlier date, so a puzzle solved again carries the day of the latest solve.
  settings.completed[entry.name] = today(now);
  if (Ratings* ratings = Ratings::global()) {
    // Stays 0 when the entry has no key or no progress summary; the rating is passed on all the
    // same.
    int seconds = 0;
    if (entry.key) {
      const auto summaries = Progress::summaries();
      if (auto found = summaries.find(*entry.key); found != summaries.end()) {
        seconds = found->second.elapsed;
      }
    }
    ratings->rate(entry.key, stars, seconds, settings.shareRatings);
  }
  settings.save();
}

void HomePageState::finished(const Entry& entry, int stars) {
  try {
    recordFinished(*settings_, entry, stars, now());
  } catch (const std::exception& failure) {
    toast(L10n::current().printCouldNotSave(failure.what()));
  }
  // Runs after a failed save too, because the marks in memory have changed either way.
  changed();
}

// Touches the completed mark alone; unlike recordFinished it leaves solvedHere and the stars as
// they are.
void HomePageState::setDone(const Entry& entry, bool done) {
  if (done) {
    settings_->completed[entry.name] = today(now());
  } else {
    settings_->completed.erase(entry.name);
  }
  changed();
  saveQuietly();
}

// Zero stars removes the rating instead of storing a 0. Unlike recordFinished, nothing is passed
// to Ratings here.
void HomePageState::setStars(const Entry& entry, int stars) {
  if (stars != 0) {
    settings_->ratings[entry.name] = stars;
  } else {
    settings_->ratings.erase(entry.name);
  }
  changed();
  saveQuietly();
}

Task<void> HomePageState::play(std::optional<Entry> given, std::optional<Entry> suggestion) {
  auto alive = token();
  // An entry given outright wins over the suggestion; with neither there is nothing to play.
  std::optional<Entry> entry = given ? given : suggestion;
  if (!entry) co_return;
  const AppLocalizations& l10n = L10n::current();
  if (std::optional<std::string> refused = library::unsupported(*entry)) {
    toast(*refused);
    co_return;
  }
  std::optional<PuzFile> puzzle = puzFor(*entry);
  if (!puzzle) {
    toast(l10n.homePdfOnlyToast(entry->title));
    co_return;
  }
  // Set only after both refusals above, so a puzzle that cannot be played never becomes the
  // suggestion. isStarted counts the suggested puzzle as started, whatever its progress.
  if (settings_->suggestion != entry->name) {
    settings_->suggestion = entry->name;
    changed();
    saveQuietly();
  }
  // In a party the host offers the puzzle to everybody; a guest's play does nothing.
  if (std::shared_ptr<PartyController> party = party::activeParty().value()) {
    if (party->isHost() && entry->key && hooks_.playForParty) {
      co_await hooks_.playForParty(std::move(party), *entry->key);
    }
    co_return;
  }
  if (!hooks_.openSolver) co_return;
  // The solver may call this after the page is gone, so the token is tested before this is
  // touched. The entry comes by value and does not depend on the page's list.
  auto onFinished = [this, alive](Entry done, int stars) {
    if (alive) finished(done, stars);
  };
  co_await hooks_.openSolver(*entry, *puzzle, onFinished);
  // The page may have gone while the solver was open; its members are off limits from here unless
  // the token still holds.
  if (!alive) co_return;
  // The solver may have rewritten the file: the next play reads it again.
  puzzleCache_.erase(entry->name);
  reloadSummaries();
}

void HomePageState::reloadSummaries() {
  // A page that is not shown keeps its old summaries and skips the reading.
  if (!shown()) return;
  summaries = Progress::summaries();
  changed();
}

}  // namespace quillet
