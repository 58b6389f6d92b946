// Feed checks started from the home page: one at a time, the three-hour rule of the
// automatic check at start, the page's tests of started and finished puzzles, and the
// notice about withdrawn feeds.

#include <chrono>

#include "home/state/home_state.hpp"
#include "l10n/l10n.hpp"
#include "settings/settings.hpp"
#include "sources/engine/fetcher.hpp"
#include "sources/state/state.hpp"
#include "store/library_store.hpp"

namespace quillet {

namespace {
constexpr auto autoCheckEvery = std::chrono::hours(3);
}  // namespace

Task<FeedCheckReport> checkWithFeedEngine(FeedCheckRequest request) {
  auto keys = std::make_shared<KeySet>(std::move(request.knownKeys));
  SourcesReport done =
      co_await checkSources(std::move(request.libraryPath), std::move(request.sources),
                            std::move(request.isFinished), std::move(request.isStarted),
                            std::move(keys), std::move(request.status), std::move(request.only));
  co_return FeedCheckReport{done.added, done.deleted, std::move(done.errors)};
}

KeySet HomePageState::knownKeys() const {
  KeySet keys;
  for (const Entry& entry : entries) {
    if (entry.key) keys.insert(*entry.key);
  }
  return keys;
}

bool HomePageState::isStarted(const std::string& name) const {
  if (settings_->suggestion == name) return true;
  const Entry* entry = entryNamed(name);
  return entry && progressOf(*entry) > 0;
}

bool HomePageState::isFinished(const std::string& name) const {
  // The suggested puzzle counts as finished by its progress only, never by a done mark.
  if (settings_->suggestion != name && settings_->completed.contains(name)) return true;
  const Entry* entry = entryNamed(name);
  return entry && progressOf(*entry) >= 1;
}

void HomePageState::releaseCheck() {
  checking_ = false;
  if (!checkQueue_.empty()) {
    Later<bool> next = checkQueue_.front();
    checkQueue_.pop_front();
    next.give(true);
  }
}

Task<FeedCheckReport> HomePageState::checkSources(bool automatic,
                                                  std::optional<std::set<std::string>> only,
                                                  std::function<void(const std::string&)> status) {
  auto alive = token();
  const auto started = now();
  const std::optional<std::string> path = libraryPath();
  if (!path || !hooks_.checkSources) co_return FeedCheckReport{};
  if (automatic) {
    if (checking_) co_return FeedCheckReport{};
    // A last check later than now (the clock was set back) counts as due.
    const std::optional<StateTime> last = sources_->lastAutoCheck;
    if (last && *last <= started && started - *last < autoCheckEvery) {
      co_return FeedCheckReport{};
    }
  }
  while (checking_) {
    Later<bool> turn;
    checkQueue_.push_back(turn);
    co_await turn;
    if (!alive) co_return FeedCheckReport{};
  }
  checking_ = true;
  FeedCheckReport report;
  try {
    FeedCheckRequest request;
    request.libraryPath = *path;
    request.sources = sources_;
    request.isFinished = [this, alive](const std::string& name) {
      return alive && isFinished(name);
    };
    request.isStarted = [this, alive](const std::string& name) { return alive && isStarted(name); };
    request.knownKeys = knownKeys();
    request.status = std::move(status);
    request.only = std::move(only);
    report = co_await hooks_.checkSources(std::move(request));
    if (!alive) co_return report;
    sources_->lastAutoCheck = started;
    sources_->save();
    if (report.added > 0 || report.deleted > 0) co_await rescan();
    if (!alive) co_return report;
    if (automatic && report.added > 0) {
      toast(L10n::current().homeNewFromFeeds(report.added));
    }
  } catch (...) {
    if (alive) releaseCheck();
    throw;
  }
  releaseCheck();
  co_return report;
}

Task<std::optional<int>> HomePageState::countRetention(std::string feedId, Retention rule) {
  auto alive = token();
  const std::optional<std::string> path = libraryPath();
  if (!path) co_return std::nullopt;
  // A dry run on a copy: nothing of the shared state changes.
  auto feed = std::make_shared<SourceState>(sources_->of(feedId));
  EntryTest finished = [this, alive](const std::string& name) { return alive && isFinished(name); };
  EntryTest started = [this, alive](const std::string& name) { return alive && isStarted(name); };
  const int count = co_await applyRetention(std::move(feed), LibraryStore(*path),
                                            std::move(finished), std::move(started), true, rule);
  co_return count;
}

Task<void> HomePageState::tellWithdrawn() {
  if (!routeCurrent() || loading) co_return;
  std::vector<PuzzleSource> untold = sources_->withdrawnUntold();
  if (untold.empty()) co_return;
  // Told once: marked before the notice shows, so that a second start meanwhile does not
  // show it again.
  for (const PuzzleSource& source : untold) sources_->withdrawnTold.insert(source.id);
  try {
    sources_->save();
  } catch (const std::exception&) {
    // Marked in memory for this run.
  }
  if (hooks_.showWithdrawn) co_await hooks_.showWithdrawn(std::move(untold));
}

}  // namespace quillet
