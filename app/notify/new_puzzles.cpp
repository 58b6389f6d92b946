/*
 * Looks through the feeds whose bell is on for puzzle links not yet seen or announced, and posts
 * one notification for all of them. newPuzzlesCheck(now) refreshes the catalogue and wraps each
 * feed in a look function; the other newPuzzlesCheck() loads the NoticeLog, lets findNewPuzzles()
 * run those functions and count, and posts the summary. The log ties the runs together: its day
 * prevents a second notification on the same local day, and its links keep a puzzle from being
 * announced again. It is saved after the post, and "done" is sent even when the check failed.
 */
#include "notify/new_puzzles.hpp"

#include <algorithm>
#include <ctime>
#include <unordered_set>

#include "l10n/l10n.hpp"
#include "net/download.hpp"
#include "platform/files.hpp"
#include "platform/json.hpp"
#include "platform/json_in.hpp"
#include "platform/method_channel.hpp"
#include "puzzle/puz_file.hpp"
#include "settings/settings.hpp"
#include "shell/dates.hpp"
#include "sources/catalog/unofficial.hpp"
#include "sources/engine/fetcher.hpp"
#include "sources/engine/web_address.hpp"
#include "sources/state/state.hpp"

namespace quillet {

namespace {

// The log is small: 500 links of at most a few hundred bytes.
constexpr std::size_t kMaxLogBytes = 4u << 20;

// Uses local time, so the once-a-day rule turns over at local midnight. std::tm counts years from
// 1900 and months from 0: tm_year 125 with tm_mon 0 is January 2025.
std::string localDayOf(std::chrono::system_clock::time_point now) {
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&t, &tm);
  return main::isoDate(
      std::chrono::year_month_day{std::chrono::year(tm.tm_year + 1900),
                                  std::chrono::month(static_cast<unsigned>(tm.tm_mon + 1)),
                                  std::chrono::day(static_cast<unsigned>(tm.tm_mday))});
}

}  // namespace

std::filesystem::path NoticeLog::file() {
  return Settings::stateFile("new-puzzles.json");
}

NoticeLog NoticeLog::load() {
  return loadFrom(file());
}

// Gives an empty log when the text cannot be read or is not a JSON object, and the check then runs
// as if nothing had been announced. Values of a wrong type are skipped one by one, so a bad `day`
// does not lose the links.
NoticeLog NoticeLog::loadFrom(const std::filesystem::path& path) {
  NoticeLog log;
  const auto text = files::readText(path, kMaxLogBytes);
  if (!text) return log;
  const auto doc = JsonDocument::parse(*text, kMaxLogBytes);
  if (!doc || !doc->root().isObject()) return log;
  const JsonValue root = doc->root();
  if (root["day"].isString()) log.day = std::string(root["day"].str());
  const JsonValue told = root["told"];
  for (std::size_t i = 0; i < told.size() && told.isArray(); ++i) {
    if (told.at(i).isString()) log.told.emplace_back(told.at(i).str());
  }
  return log;
}

void NoticeLog::save() const {
  saveTo(file());
}

void NoticeLog::saveTo(const std::filesystem::path& path) const {
  Json out = Json::object();
  out["day"] = day;
  Json links = Json::array();
  // findNewPuzzles() appends, so the oldest links stand first and are the ones cut: with a maxTold
  // of 500, a log of 512 links is written from index 12.
  const std::size_t from = told.size() > maxTold ? told.size() - maxTold : 0;
  for (std::size_t i = from; i < told.size(); ++i) links.push_back(told[i]);
  out["told"] = std::move(links);
  Settings::guardTestWrite(path);
  std::filesystem::create_directories(path.parent_path());
  files::writeAtomic(path, out.dump());
}

// Feeds with a count of 0 or less drop out, the rest are ranked by count, and at most three are
// named. Counts of 1, 0, 4, 4 and 2 leave four feeds ranked 4, 4, 2, 1 with a total of 11; the
// text names three and gives 1 as the number of others. With no feed left there is no summary, and
// so nothing to post.
std::optional<NewPuzzlesSummary> newPuzzlesSummary(
    const std::vector<std::pair<std::string, int>>& counts) {
  std::vector<std::pair<std::string, int>> feeds;
  long long total = 0;
  for (const auto& [name, count] : counts) {
    if (count <= 0) continue;
    feeds.emplace_back(name, count);
    total += count;
  }
  if (feeds.empty()) return std::nullopt;
  const AppLocalizations& l10n = L10n::current();
  // A stable sort keeps feeds with equal counts in the caller's order.
  std::stable_sort(feeds.begin(), feeds.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  std::vector<std::string> shown;
  for (std::size_t i = 0; i < feeds.size() && i < 3; ++i) {
    const auto& [name, count] = feeds[i];
    shown.push_back(count == 1 ? name : l10n.notifyNewPuzzlesFeedCount(name, count));
  }
  NewPuzzlesSummary summary;
  summary.title = l10n.notifyNewPuzzlesTitle(total);
  // With more than three feeds `shown` holds exactly three names; otherwise it holds one for each
  // feed and at least one, so every index used below exists.
  if (feeds.size() > 3) {
    summary.text = l10n.notifyNewPuzzlesFromMore(shown[0], shown[1], shown[2],
                                                 static_cast<long long>(feeds.size() - 3));
  } else if (shown.size() == 3) {
    summary.text = l10n.notifyNewPuzzlesFromThree(shown[0], shown[1], shown[2]);
  } else if (shown.size() == 2) {
    summary.text = l10n.notifyNewPuzzlesFromTwo(shown[0], shown[1]);
  } else {
    summary.text = l10n.notifyNewPuzzlesFromOne(shown[0]);
  }
  return summary;
}

// Asks the feeds one after another and hands the log back with the summary. The log changes only
// when there is a summary, so a run that finds nothing leaves the day open, and a later run on the
// same day looks again.
Task<FoundPuzzles> findNewPuzzles(bool notificationsOn, std::vector<BelledFeed> feeds,
                                  NoticeLog log, std::chrono::system_clock::time_point now) {
  const std::string today = localDayOf(now);
  if (!notificationsOn || log.day == today) co_return FoundPuzzles{std::nullopt, std::move(log)};
  const std::unordered_set<std::string> told(log.told.begin(), log.told.end());
  std::vector<std::pair<std::string, int>> counts;
  std::vector<std::string> found;
  for (BelledFeed& feed : feeds) {
    std::vector<std::string> links;
    try {
      links = co_await feed.look();
    } catch (const std::exception&) {
      continue;  // this feed is skipped; the others are still looked at
    }
    int fresh = 0;
    for (std::string& link : links) {
      // A feed's own record may lack a link that an earlier notification already named; the log
      // filters it out here.
      if (told.count(link)) continue;
      found.push_back(std::move(link));
      ++fresh;
    }
    if (fresh > 0) counts.emplace_back(feed.name, fresh);
  }
  auto summary = newPuzzlesSummary(counts);
  if (summary) {
    log.day = today;
    log.told.insert(log.told.end(), std::make_move_iterator(found.begin()),
                    std::make_move_iterator(found.end()));
  }
  co_return FoundPuzzles{std::move(summary), std::move(log)};
}

Task<void> newPuzzlesCheck(std::function<Task<std::vector<BelledFeed>>()> feeds,
                           std::chrono::system_clock::time_point now) {
  const MethodChannel channel{std::string(newPuzzlesChannel)};
  try {
    const bool on = Settings::live()->newPuzzleNotifications;
    NoticeLog log = NoticeLog::load();
    std::vector<BelledFeed> belled = co_await feeds();
    FoundPuzzles found = co_await findNewPuzzles(on, std::move(belled), std::move(log), now);
    if (found.summary) {
      Json args = Json::object();
      args["title"] = found.summary->title;
      args["text"] = found.summary->text;
      // Posting comes before saving: if the post throws, the log on disk keeps its old day and
      // links, and the next run can announce the same puzzles.
      channel.invokeMethod("post", args.dump());
      found.log.save();
    }
  } catch (...) {
    // Nothing of the check is reported: the next run tries again.
  }
  // A separate try, so that this message also goes out after a failed check and its own failure
  // stays in here.
  try {
    channel.invokeMethod("done");
  } catch (...) {
    // No platform of this program answers the channel.
  }
}

Task<bool> NewPuzzleNotifications::takeLaunch() {
  co_return false;
}

std::vector<PuzzleSource> NewPuzzleNotifications::belledFeeds(SourcesState& state) {
  std::vector<PuzzleSource> out;
  for (PuzzleSource& source : state.all()) {
    const SourceState& st = state.of(source.id);
    // Without an explicit choice in `on`, the source's default decides. A bell on a feed that is
    // switched off does not count.
    if (st.on.value_or(source.onByDefault) && st.bell) out.push_back(std::move(source));
  }
  return out;
}

namespace {

// The links of a listed feed's newest items that the feed has not handled.
std::vector<std::string> unseenLinks(const Feed& feed, const SourceState& st) {
  // A feed that was never checked offers only its first 4 items, so its back list is not announced
  // as new; a checked one offers up to 30, narrowed by date below.
  const std::size_t take = st.lastChecked ? 30 : 4;
  // The cut-off lies 48 hours before the last check, so items dated somewhat before they appeared
  // are still considered: after a check on the 10th at noon, items dated from noon on the 8th
  // pass.
  const std::optional<StateTime> since =
      st.lastChecked ? std::optional(*st.lastChecked - std::chrono::hours(48)) : std::nullopt;
  const std::unordered_set<std::string> seen(st.seen.begin(), st.seen.end());
  std::vector<std::string> out;
  for (std::size_t i = 0; i < feed.items.size() && i < take; ++i) {
    const FeedItem& item = feed.items[i];
    // An item without a date passes, leaving `seen` to decide on its links.
    if (since && item.date && *item.date < *since) continue;
    for (const std::string& link : item.links) {
      if (!seen.count(link)) out.push_back(link);
    }
  }
  return out;
}

// The links of a dated feed's last seven days that it has not seen and that download.
Task<std::vector<std::string>> newDatedLinks(PuzzleSource source, SourceState st, StateTime now) {
  using Days = std::chrono::sys_days;
  const Day today = localDay(now);
  const std::optional<Day> checkedDay =
      st.lastChecked ? std::optional(localDay(*st.lastChecked)) : std::nullopt;
  const std::unordered_set<std::string> seen(st.seen.begin(), st.seen.end());
  std::vector<std::string> out;
  // Runs from the oldest day to today: if today is the 10th, it starts at the 4th.
  for (int back = 6; back >= 0; --back) {
    const Day day = Day(Days(today) - std::chrono::days(back));
    // The day of the last check is tried again, as a puzzle may have come out later that day:
    // checked on the 8th and run on the 10th, it tries the 8th, 9th and 10th.
    if (checkedDay && day < *checkedDay) continue;
    if (!publishesOn(source, day)) continue;
    if (source.daily && day != today) continue;
    std::string link = datedLink(source, day);
    if (seen.count(link)) continue;
    try {
      // The download only proves that the puzzle is there; its result is dropped, and a failure
      // arrives as an exception. The request goes without the fragment, while the link compared
      // and returned keeps it.
      co_await download::download(web_address::withoutFragment(link),
                                  source.daily ? 4u << 20 : 2u << 20, fetchClock().limits);
    } catch (const std::exception&) {
      continue;  // no puzzle that day, or none reachable: the day is skipped
    }
    out.push_back(std::move(link));
  }
  co_return out;
}

}  // namespace

// Picks the way to look by the source's kind. Failures in fetching or parsing are not caught here:
// they reach findNewPuzzles(), which skips that feed.
Task<std::vector<std::string>> lookForNewPuzzles(PuzzleSource source, SourceState st,
                                                 std::chrono::system_clock::time_point now) {
  if ((source.unofficial && !unofficial::unofficialAllowed()()) ||
      withdrawnNow().blocksFeed(source.id, source.url)) {
    co_return std::vector<std::string>{};
  }
  switch (source.kind) {
    case SourceKind::latest: {
      const auto bytes = co_await fetchSourcePuzzle(source, source.url);
      const std::string key = PuzFile::parse(bytes).key();
      if (st.lastKey == key) co_return std::vector<std::string>{};
      // This kind is fetched from the source's own address, so the puzzle's key is added to tell
      // one puzzle from the next; with the bare address the log would take every later puzzle as
      // already told.
      co_return std::vector<std::string>{source.url + "#" + key};
    }
    case SourceKind::dated:
      co_return co_await newDatedLinks(source, std::move(st), now);
    case SourceKind::rss:
    case SourceKind::listing:
    case SourceKind::monthIndex:
    case SourceKind::fixed:
    case SourceKind::collection:
      break;
  }
  const Feed feed = co_await browseFeed(source, now);
  co_return unseenLinks(feed, st);
}

Task<void> newPuzzlesCheck(std::chrono::system_clock::time_point now) {
  auto feeds = [now]() -> Task<std::vector<BelledFeed>> {
    std::shared_ptr<SourcesState> state = SourcesState::live();
    co_await refreshCatalog(state, std::chrono::hours(6), false);
    std::vector<BelledFeed> out;
    for (PuzzleSource& source : NewPuzzleNotifications::belledFeeds(*state)) {
      // The state is copied, so the look that runs later works on the record as it was here. The
      // name is copied too, before `source` is moved into the closure.
      SourceState st = state->of(source.id);
      std::string name = source.name;
      out.push_back(
          BelledFeed{std::move(name), [source = std::move(source), st = std::move(st), now] {
                       return lookForNewPuzzles(source, st, now);
                     }});
    }
    co_return out;
  };
  // The feeds function is awaited inside the other function's try, so a refresh that throws ends
  // the check quietly and "done" is still sent.
  co_await newPuzzlesCheck(feeds, now);
}

}  // namespace quillet
