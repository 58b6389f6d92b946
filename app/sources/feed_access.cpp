/*
 * Lists feeds, works out the links of their puzzles and turns a downloaded puzzle into .puz bytes.
 * `browse` first asks `allow`, then picks a way to list by the feed's kind; a link it lists can go
 * to `fetchPuzzle`, which downloads it and passes the bytes to `readPuzzle`, except that a
 * collection's puzzle is picked out of the shared file by its id. Fragments carry a day or an id
 * within the program and are cut off before a download. Only the catalogue refresh changes the
 * state it is given.
 */
#include "sources/feed_access.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <ctime>

#include <glib.h>
#include <unicode/regex.h>

#include <memory>

#include "formats/format_registry.hpp"
#include "formats/grid_pages.hpp"
#include "formats/intl_formats.hpp"
#include "formats/text_formats.hpp"
#include "formats/unofficial_formats.hpp"
#include "l10n/l10n.hpp"
#include "net/download.hpp"
#include "platform/user_message.hpp"
#include "puzzle/puz_file.hpp"
#include "puzzle/read_problem.hpp"
#include "shell/dates.hpp"
#include "sources/unofficial.hpp"

namespace quillet::feed_access {

namespace {

// 2u << 20 is 2,097,152 bytes; the cap of feed documents, month pages and ordinary puzzle files.
constexpr std::size_t kFeedCap = 2u << 20;
// Also the cap of a collection's file, both when it is listed and when one puzzle is read from it.
constexpr std::size_t kPageCap = 4u << 20;

using Days = std::chrono::sys_days;

// The download cap of a feed's puzzle files: the formats scraped from web pages get more.
std::size_t maxFile(const PuzzleSource& feed) {
  switch (feed.format) {
    case SourceFormat::guardian:
    case SourceFormat::raetselzentrale:
    case SourceFormat::przekroj:
    case SourceFormat::crosswordCompiler:
    case SourceFormat::giocaCruciverba:
    case SourceFormat::crosswordLabs:
      return kPageCap;
    default:
      return kFeedCap;
  }
}

// A reader's language: the feed's, unless it is the default "en", which gives the
// reader's own default.
std::string_view langOr(const PuzzleSource& feed, std::string_view fallback) {
  return feed.lang.empty() || feed.lang == "en" ? fallback : std::string_view(feed.lang);
}

// Weekdays are ISO numbers, Monday 1 to Sunday 7. An empty list means that the feed publishes
// daily.
bool publishes(const PuzzleSource& feed, const Day& day) {
  if (feed.days.empty()) return true;
  const unsigned weekday = std::chrono::weekday(Days(day)).iso_encoding();
  return std::find(feed.days.begin(), feed.days.end(), static_cast<int>(weekday)) !=
         feed.days.end();
}

// The search goes on behind the inserted text, so a replacement that holds the token itself cannot
// loop. `token` must not be empty.
void replaceAll(std::string& text, std::string_view token, const std::string& by) {
  for (std::size_t at = text.find(token); at != std::string::npos;
       at = text.find(token, at + by.size())) {
    text.replace(at, token.size(), by);
  }
}

std::string twoDigits(unsigned value) {
  std::string out = std::to_string(value % 100);
  return out.size() == 1 ? "0" + out : out;
}

// Items that are the month pages of a month-index feed: `now`'s month, then the month
// before; one failing month is borne, both failing without an item raise the first.
Task<Feed> readMonths(PuzzleSource feed, StateTime now) {
  const Day today = localDay(now);
  const Day first{today.year(), today.month(), std::chrono::day(1)};
  // The day before the first is the last of the previous month, which also carries over the year:
  // from 2024-01-15 the months are 2024-01-01 and 2023-12-01.
  const Day before = Day(Days(first) - std::chrono::days(1));
  const Day months[] = {first, Day{before.year(), before.month(), std::chrono::day(1)}};
  const std::string host = hostOf(feed.url);
  const std::string scheme = schemeOf(feed.url) == "http" ? "http" : "https";
  Feed out{feed.name, {}};
  std::exception_ptr failure;
  for (const Day& month : months) {
    try {
      auto got = co_await download::download(datedLink(feed, month), kFeedCap);
      for (auto& entry : unofficial_formats::parseMonthIndex(got.bytes, host, scheme, today)) {
        out.items.push_back(FeedItem{"", Days(entry.date), "", {std::move(entry.link)}});
      }
    } catch (...) {
      // The loop goes on to the other month; only the first failure is kept.
      if (!failure) failure = std::current_exception();
    }
  }
  // One failure is enough to raise here if the other month was read but held no item, so an empty
  // list is not shown in place of an error.
  if (out.items.empty() && failure) std::rethrow_exception(failure);
  // The sort is stable, so items of one day keep the order in which they were read.
  std::stable_sort(out.items.begin(), out.items.end(),
                   [](const FeedItem& a, const FeedItem& b) { return a.date > b.date; });
  co_return out;
}

// The first link gets the highest number: three links become No. 3, No. 2 and No. 1. The items
// carry no date.
Feed fixedFeed(const PuzzleSource& feed) {
  Feed out{feed.name, {}};
  const std::size_t count = feed.items.size();
  for (std::size_t i = 0; i < count; ++i) {
    out.items.push_back(FeedItem{
        feed.name + " No. " + std::to_string(count - i), std::nullopt, "", {feed.items[i]}});
  }
  return out;
}

Task<Feed> collectionFeed(PuzzleSource feed, StateTime now) {
  Feed out{feed.name, {}};
  // Other formats have no collection reader here and give an empty feed without a download.
  if (feed.format != SourceFormat::montevideo) co_return out;
  const auto got = co_await download::download(withoutFragment(feed.url), kPageCap);
  // The links are built on the address without its fragment, the form that `fetchPuzzle` compares
  // with when it gets one of them back.
  const std::string base = withoutFragment(feed.url);
  for (auto& entry : intl_formats::montevideoPuzzles(got.bytes)) {
    // Entries without a date cannot be judged and stay in the list.
    if (entry.date && isFuture(*entry.date, now)) continue;
    std::optional<StateTime> date;
    if (entry.date) date = Days(*entry.date);
    out.items.push_back(
        FeedItem{entry.title, date, entry.author, {base + "#id=" + std::to_string(entry.id)}});
  }
  co_return out;
}

}  // namespace

// `state` is held by reference while the download is awaited, so it must outlive the task.
Task<void> refreshCatalog(SourcesState& state, StateTime now, std::chrono::seconds maxAge,
                          bool save) {
  // With a limit of six hours a copy five hours old is kept, and one exactly six hours old is
  // fetched again. A state that has no catalogue time fetches whatever the limit.
  if (maxAge > std::chrono::seconds(0) && state.catalogAt && now - *state.catalogAt < maxAge) {
    co_return;
  }
  const std::optional<SiteCatalog> catalog = co_await fetchCatalog();
  if (!catalog) co_return;
  state.applyCatalog(*catalog, now);
  if (save) state.save();
}

void allow(const PuzzleSource& feed) {
  const AppLocalizations& l10n = L10n::current();
  // Withdrawal is tested first, so a feed that is both withdrawn and unofficial gets the
  // withdrawal notice.
  if (withdrawnNow().blocksFeed(feed.id, feed.url)) throw UserMessage(l10n.feedsWithdrawnNotice(1));
  if (feed.unofficial && !unofficial::unofficialAllowed()()) {
    throw UserMessage(l10n.unofficialFeedsOff());
  }
}

// The feed is taken by value because the coroutine still needs it after it has been suspended.
Task<Feed> browse(PuzzleSource feed, StateTime now) {
  allow(feed);
  switch (feed.kind) {
    case SourceKind::fixed:
      co_return fixedFeed(feed);
    case SourceKind::monthIndex:
      co_return co_await readMonths(feed, now);
    case SourceKind::collection:
      co_return co_await collectionFeed(feed, now);
    case SourceKind::listing:
      throw FormatError("Listing pages are not read here");
    case SourceKind::rss:
    case SourceKind::latest:
    case SourceKind::dated:
      break;
  }
  // The three kinds that leave the switch share this path: their address is a feed document.
  const auto got = co_await download::download(feed.url, kFeedCap);
  Feed parsed = parseFeed(got.bytes, got.finalAddress);
  if (feed.unofficial) {
    std::erase_if(parsed.items, [&](const FeedItem& item) {
      // The item's time is cut to its UTC day and compared with the local day. floor also rounds
      // times before 1970 down to their own day. Undated items stay.
      return item.date && isFuture(Day(std::chrono::floor<std::chrono::days>(*item.date)), now);
    });
  }
  co_return parsed;
}

// Needs base_date and base_number, which are read unchecked. Counts the publishing days after the
// earlier date up to and including the later one. With Monday to Saturday and number 100 on Monday
// 2024-01-01, 2024-01-10 is 9 days on: one full week gives 6, the Tuesday and Wednesday left over
// give 2, so the number is 108. Friday 2023-12-29 counts the Saturday and the Monday and gets 98.
std::int64_t puzzleNumber(const PuzzleSource& feed, const Day& day) {
  const Days base = Days(*feed.base_date);
  const Days d = Days(day);
  const int sign = d < base ? -1 : 1;
  const Days from = std::min(base, d), to = std::max(base, d);
  const std::int64_t span = (to - from).count();
  // A weekday listed twice must count once per week, as it does in `publishes`.
  std::vector<int> distinct = feed.days;
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  const std::int64_t perWeek = feed.days.empty() ? 7 : static_cast<std::int64_t>(distinct.size());
  std::int64_t count = span / 7 * perWeek;
  // Walks only the days left after the full weeks, at most six, so a distant day costs no more
  // than a near one.
  for (std::int64_t k = span - span % 7 + 1; k <= span; ++k) {
    if (publishes(feed, Day(from + std::chrono::days(k)))) ++count;
  }
  return *feed.base_number + sign * count;
}

std::string datedLink(const PuzzleSource& feed, const Day& day) {
  // The day travels in the fragment, which replaces one the address may have; the address that is
  // downloaded is the same for each day.
  if (feed.daily) return withoutFragment(feed.url) + "#" + main::isoDate(day);
  std::string link = feed.url;
  // If either base value is missing, "{n}" stays in the link as written.
  if (feed.base_number && feed.base_date) {
    replaceAll(link, "{n}", std::to_string(puzzleNumber(feed, day)));
  }
  const int year = static_cast<int>(day.year());
  const unsigned month = static_cast<unsigned>(day.month());
  const unsigned dom = static_cast<unsigned>(day.day());
  // The braces belong to the tokens, so "{yy}" is not found inside "{yyyy}" and the order of these
  // steps is free. For 2024-03-07, "{yy}{mm}{dd}" gives "240307" and "{m}/{d}" gives "3/7".
  replaceAll(link, "{yyyy}", std::to_string(year));
  // The remainder of a negative year is negative in C++; adding 100 brings it back to 0 to 99.
  replaceAll(link, "{yy}", twoDigits(static_cast<unsigned>(((year % 100) + 100) % 100)));
  replaceAll(link, "{mm}", twoDigits(month));
  replaceAll(link, "{m}", std::to_string(month));
  replaceAll(link, "{dd}", twoDigits(dom));
  replaceAll(link, "{d}", std::to_string(dom));
  return link;
}

Day localDay(StateTime now) {
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&t, &tm);
  // tm counts years from 1900 and months from 0.
  return Day{std::chrono::year(tm.tm_year + 1900),
             std::chrono::month(static_cast<unsigned>(tm.tm_mon + 1)),
             std::chrono::day(static_cast<unsigned>(tm.tm_mday))};
}

bool isFuture(const Day& day, StateTime now) {
  return day > localDay(now);
}

std::optional<Day> exactDay(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  // Only digits get past this loop, so the stoi calls below cannot throw.
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
  }
  const int year = std::stoi(std::string(text.substr(0, 4)));
  const unsigned month = static_cast<unsigned>(std::stoi(std::string(text.substr(5, 2))));
  const unsigned dom = static_cast<unsigned>(std::stoi(std::string(text.substr(8, 2))));
  const Day day{std::chrono::year(year), std::chrono::month(month), std::chrono::day(dom)};
  // Refuses days the calendar lacks, such as 2023-02-29.
  if (!day.ok()) return std::nullopt;
  return day;
}

std::optional<std::int64_t> collectionItemId(std::string_view link) {
  const std::size_t hash = link.find('#');
  if (hash == std::string_view::npos) return std::nullopt;
  const std::string_view fragment = link.substr(hash + 1);
  // 4 to 12 characters are "id=" and 1 to 9 digits, so the number always fits and the result of
  // from_chars needs no check. "#id=42" gives 42.
  if (fragment.size() < 4 || fragment.size() > 12 || fragment.substr(0, 3) != "id=") {
    return std::nullopt;
  }
  const std::string_view digits = fragment.substr(3);
  if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  std::int64_t id = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), id);
  return id;
}

std::string withoutFragment(std::string_view link) {
  // Without a "#", find gives npos and substr keeps the whole link.
  return std::string(link.substr(0, link.find('#')));
}

namespace {

// The parts of a link, through GLib's URI parser; none when it does not parse.
struct LinkParts {
  std::string scheme, host, path;
};

std::optional<LinkParts> partsOf(const std::string& link) {
  // With no flags set GLib decodes percent escapes, so the path differs here from one that is kept
  // as written.
  GUri* uri = g_uri_parse(link.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!uri) return std::nullopt;
  auto text = [](const char* s) { return std::string(s ? s : ""); };
  LinkParts parts{text(g_uri_get_scheme(uri)), text(g_uri_get_host(uri)),
                  text(g_uri_get_path(uri))};
  // The parts are already copied, so the parsed address can go.
  g_uri_unref(uri);
  return parts;
}

}  // namespace

std::string hostOf(const std::string& link) {
  const auto parts = partsOf(link);
  return parts ? parts->host : "";
}

std::string schemeOf(const std::string& link) {
  const auto parts = partsOf(link);
  return parts ? parts->scheme : "";
}

std::string pathOf(const std::string& link) {
  const auto parts = partsOf(link);
  return parts ? parts->path : "";
}

bool patternFinds(std::string_view pattern, std::string_view text) {
  // ICU reports failures through this one status, which is tested after each step; it throws
  // nothing.
  UErrorCode status = U_ZERO_ERROR;
  UParseError where;
  const auto unicode = [](std::string_view s) {
    return icu::UnicodeString::fromUTF8(
        icu::StringPiece(s.data(), static_cast<std::int32_t>(s.size())));
  };
  std::unique_ptr<icu::RegexPattern> compiled(
      icu::RegexPattern::compile(unicode(pattern), 0, where, status));
  if (U_FAILURE(status)) return false;
  // The matcher refers to this string and does not copy it, so it needs a name and must live as
  // long as the matcher.
  const icu::UnicodeString subject = unicode(text);
  std::unique_ptr<icu::RegexMatcher> matcher(compiled->matcher(subject, status));
  if (U_FAILURE(status)) return false;
  // A pattern from the catalogue must not hold the loop: a few hundred milliseconds' worth
  // of matching steps at most.
  matcher->setTimeLimit(200, status);
  const bool found = matcher->find(status);
  // A search that runs out of time ends with a failure status, which counts as no match.
  return U_SUCCESS(status) && found;
}

// A declared format goes straight to its own reader and is not checked against what the bytes look
// like. Only `auto_` leaves the switch, to try .puz, then the known crossword formats, then plain
// text formats, and to throw if none fits.
std::vector<std::uint8_t> readPuzzle(std::span<const std::uint8_t> bytes,
                                     const PuzzleSource& feed) {
  switch (feed.format) {
    case SourceFormat::auto_:
      break;
    case SourceFormat::brainsonly:
      return unofficial_formats::brainsOnlyToPuz(bytes);
    case SourceFormat::guardian:
      return unofficial_formats::guardianToPuz(bytes);
    case SourceFormat::tca:
      return unofficial_formats::tcaToPuz(bytes);
    case SourceFormat::rcijeux:
      return intl_formats::rciJeuxToPuz(bytes, langOr(feed, "fr"));
    case SourceFormat::raetselzentrale:
      return intl_formats::raetselZentraleToPuz(bytes, langOr(feed, "de"));
    case SourceFormat::fortyTwoPuzzles:
      return intl_formats::fortyTwoPuzzlesToPuz(bytes, langOr(feed, "nl"));
    case SourceFormat::przekroj:
      return intl_formats::przekrojToPuz(bytes, langOr(feed, "pl"));
    case SourceFormat::crosswordCompiler:
      return grid_pages::crosswordCompilerToPuz(bytes, langOr(feed, ""));
    case SourceFormat::giocaCruciverba:
      return intl_formats::giocaCruciverbaToPuz(bytes, langOr(feed, "it"));
    case SourceFormat::crosswordLabs:
      return grid_pages::crosswordLabsToPuz(bytes, langOr(feed, ""));
    case SourceFormat::coquetel:
      return intl_formats::coquetelToPuz(bytes, langOr(feed, "pt"));
    case SourceFormat::montevideo:
      // A collection file holds many puzzles and this function gets no id to choose by;
      // `fetchPuzzle` reads such files itself.
      throw ReadProblem(Why::notCrosswordFile);
  }
  // A .puz file is parsed once, so that a damaged one fails here, and kept as it is.
  if (bytes.size() >= 14 && std::memcmp(bytes.data() + 2, "ACROSS&DOWN", 11) == 0) {
    PuzFile::parse(bytes);
    return {bytes.begin(), bytes.end()};
  }
  // A recognised format that is not a crossword is passed over, and the text formats get their
  // try.
  if (const auto format = format_registry::sniff(bytes);
      format && format_registry::isCrossword(format_registry::format(*format).kind)) {
    return format_registry::toPuz(*format, bytes);
  }
  if (auto text = text_formats::textFormatToPuz(bytes)) return std::move(*text);
  throw ReadProblem(Why::notCrosswordFile);
}

Task<std::vector<std::uint8_t>> fetchPuzzle(PuzzleSource feed, std::string link) {
  if (feed.kind == SourceKind::collection) {
    const auto id = collectionItemId(link);
    // The link must name the feed's own file, or an id meant for another file would pick an
    // unrelated puzzle from this one.
    if (!id || withoutFragment(link) != withoutFragment(feed.url)) {
      throw ReadProblem(Why::noCrosswordOnPage);
    }
    if (feed.format != SourceFormat::montevideo) throw ReadProblem(Why::notCrosswordFile);
    // The whole file is downloaded for each puzzle; nothing is kept between calls.
    const auto got = co_await download::download(withoutFragment(feed.url), kPageCap);
    co_return intl_formats::montevideoToPuz(got.bytes, *id, langOr(feed, "es"));
  }
  const auto got = co_await download::download(withoutFragment(link), maxFile(feed));
  co_return readPuzzle(got.bytes, feed);
}

}  // namespace quillet::feed_access
