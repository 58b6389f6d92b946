/*
 * Answers the home page's questions about one entry from records with different keys: solve
 * summaries are found by puzzle key, stars and completion marks by entry name. progressOf() and
 * secondsOf() read the summary, and the status, restart and keep tests build on them. Nothing is
 * cached or changed here, so an answer is as fresh as the model's view.
 */
#include "home/model/puzzle_status.hpp"

#include "game/model/progress.hpp"
#include "game/solver/solver_rules.hpp"
#include "game/solver/time_format.hpp"
#include "home/model/library_model.hpp"
#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"
#include "settings/settings.hpp"

namespace quillet::home_model {

namespace {

// The result points into the summaries map, so use it before that map changes.
const SolveSummary* summaryOf(const LibraryModel& model, const Entry& entry) {
  if (!entry.key) return nullptr;
  const auto& summaries = model.view().summaries;
  const auto it = summaries.find(*entry.key);
  return it == summaries.end() ? nullptr : &it->second;
}

const Entry* named(const EntriesByName& entries, const std::string& name) {
  const auto it = entries.find(name);
  return it == entries.end() ? nullptr : it->second;
}

bool isSuggestion(const LibraryModel& model, const std::string& name) {
  const auto& suggestion = model.view().settings.suggestion;
  return suggestion && *suggestion == name;
}

}  // namespace

double progressOf(const LibraryModel& model, const Entry& entry) {
  const SolveSummary* summary = summaryOf(model, entry);
  return summary ? summary->progress : 0.0;
}

int secondsOf(const LibraryModel& model, const Entry& entry) {
  const SolveSummary* summary = summaryOf(model, entry);
  return summary ? summary->elapsed : 0;
}

std::string status(const LibraryModel& model, const Entry& entry) {
  const int s = secondsOf(model, entry);
  const double p = progressOf(model, entry);
  if (!(p > 0) && s == 0) return {};
  // Under one second there is no time text: progress 0.5 with 0 seconds gives the percentage
  // alone.
  const std::string time = s >= 1 ? formatTime(s) : std::string();
  // Done, complete, or played without a letter yet: the time alone.
  if (model.done(entry) || p >= 1 || !(p > 0)) return time;
  std::string text = L10n::current().solverProgressPercent(solver_header::progressPercent(p));
  if (!time.empty()) text.append(" · ").append(time);
  return text;
}

bool restartable(const LibraryModel& model, const Entry& entry) {
  // Wider than status(): a done mark alone, with no progress or time, is enough.
  return progressOf(model, entry) > 0 || secondsOf(model, entry) > 0 || model.done(entry);
}

int stars(const LibraryModel& model, const Entry& entry) {
  const auto& ratings = model.view().settings.ratings;
  const auto it = ratings.find(entry.name);
  return it == ratings.end() ? 0 : static_cast<int>(it->second);
}

bool showsYourStars(const LibraryModel& model, const Entry& entry, bool guest) {
  return stars(model, entry) != 0 && model.done(entry) && !guest;
}

bool isStarted(const LibraryModel& model, const EntriesByName& entries, const std::string& name) {
  if (isSuggestion(model, name)) return true;
  const Entry* entry = named(entries, name);
  // Progress counts here but time does not: 40 seconds at progress 0 is not started.
  return entry && progressOf(model, *entry) > 0;
}

bool isFinished(const LibraryModel& model, const EntriesByName& entries, const std::string& name) {
  // A mark is enough for other names, even one without an entry; the suggestion, marked but at
  // progress 0.6, falls through and is not finished.
  if (!isSuggestion(model, name) && model.view().settings.completed.contains(name)) return true;
  const Entry* entry = named(entries, name);
  return entry && progressOf(model, *entry) >= 1;
}

}  // namespace quillet::home_model
