// Listing a feed of any kind: RSS, Atom and RDF documents, listing pages scanned for
// puzzle links, monthly archive pages, fixed lists and collection files.

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <charconv>
#include <ctime>
#include <map>
#include <memory>
#include <unordered_set>

#include "formats/intl_formats.hpp"
#include "formats/unofficial_formats.hpp"
#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"
#include "l10n/message_codes.hpp"
#include "net/download.hpp"
#include "platform/text.hpp"
#include "platform/user_message.hpp"
#include "puzzle/clean_text.hpp"
#include "puzzle/ipuz.hpp"
#include "sources/catalog/unofficial.hpp"
#include "sources/catalog/withdrawn.hpp"
#include "sources/engine/fetcher.hpp"
#include "sources/engine/web_address.hpp"

namespace quillet {

using namespace std::chrono;

namespace {

using web_address::findNoCase;
using web_address::isSpaceChar;
using web_address::lowerAscii;
using web_address::replaceAmp;
using web_address::startsWithNoCase;

using Bytes = std::vector<std::uint8_t>;

// Cap in bytes for feed documents and for each monthly archive page.
constexpr std::size_t kFeedCap = 2'097'152;
// Cap in bytes for listing pages and collection files.
constexpr std::size_t kPageCap = 4'194'304;
// How many well-formed href attributes of one page are looked at, whether or not they lead to an
// item.
constexpr std::size_t kMaxAttributes = 5000;
constexpr std::size_t kMaxListed = 1000;
// Longest href value in bytes, and also how far past its opening tag a link's text is read.
constexpr std::size_t kMaxValue = 2000;
// Steps of ICU's match engine for one path (about a millisecond each).
constexpr std::int32_t kMatchTimeLimit = 100;

// A catalogue pattern compiled once, matched with a time limit.
class Pattern {
 public:
  // A pattern that does not compile leaves `pattern_` null. Callers must ask valid() before
  // find(), which uses the pointer unchecked.
  explicit Pattern(std::string_view source) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError where;
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(
        icu::StringPiece(source.data(), static_cast<std::int32_t>(source.size())));
    pattern_.reset(icu::RegexPattern::compile(text, 0, where, status));
    if (U_FAILURE(status)) pattern_.reset();
  }
  bool valid() const { return pattern_ != nullptr; }

  // Whether the pattern finds a match in `text`, with its first group when it has one;
  // none when the engine ran out of its time or failed.
  struct Found {
    bool found = false;
    std::optional<std::string> group;
  };
  std::optional<Found> find(std::string_view text) const {
    UErrorCode status = U_ZERO_ERROR;
    // The matcher keeps a reference to this string instead of a copy, so it has to be a named
    // variable that outlives the matcher.
    const icu::UnicodeString input = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    std::unique_ptr<icu::RegexMatcher> matcher(pattern_->matcher(input, status));
    if (U_FAILURE(status)) return std::nullopt;
    // Bounds a pattern that backtracks heavily. Without the limit a single path could hold up the
    // main loop.
    matcher->setTimeLimit(kMatchTimeLimit, status);
    Found out;
    out.found = matcher->find(status);
    if (U_FAILURE(status)) return std::nullopt;
    if (out.found && matcher->groupCount() >= 1) {
      const icu::UnicodeString group = matcher->group(1, status);
      // The start is -1 when the group took no part in the match. This keeps `group` unset then,
      // as distinct from a group that matched empty text.
      if (U_SUCCESS(status) && matcher->start(1, status) >= 0 && U_SUCCESS(status)) {
        std::string utf8;
        group.toUTF8String(utf8);
        out.group = std::move(utf8);
      }
    }
    return out;
  }

 private:
  std::unique_ptr<icu::RegexPattern> pattern_;
};

// One match of href\s*=\s*["']([^"'<>\s]{1,2000})["'], found without backtracking.
struct Attribute {
  std::size_t start = 0;
  // Just past the closing quote, where the search for the next attribute goes on.
  std::size_t end = 0;
  // A view into the page, valid only as long as the page's text is.
  std::string_view value;
};

std::optional<Attribute> hrefAt(std::string_view page, std::size_t at) {
  if (!startsWithNoCase(page, at, "href")) return std::nullopt;
  std::size_t i = at + 4;
  while (i < page.size() && isSpaceChar(page[i])) ++i;
  if (i >= page.size() || page[i] != '=') return std::nullopt;
  ++i;
  while (i < page.size() && isSpaceChar(page[i])) ++i;
  if (i >= page.size() || (page[i] != '"' && page[i] != '\'')) return std::nullopt;
  const std::size_t from = ++i;
  // Reads up to one byte more than kMaxValue, so that a value that is too long shows as such below
  // and is refused, not cut short.
  while (i < page.size() && i - from <= kMaxValue) {
    const char c = page[i];
    if (c == '"' || c == '\'' || c == '<' || c == '>' || isSpaceChar(c)) break;
    ++i;
  }
  const std::size_t length = i - from;
  if (length == 0 || length > kMaxValue || i >= page.size()) return std::nullopt;
  // The value must end at a quote; one broken off by a space, "<" or ">" is refused. Either kind
  // of quote closes it, whichever opened it.
  if (page[i] != '"' && page[i] != '\'') return std::nullopt;
  return Attribute{at, i + 1, page.substr(from, length)};
}

// Cursors that find the last "<" before a position and the first ">" after one, for
// positions met in increasing order, in time linear in the page.
class TagCursor {
 public:
  explicit TagCursor(std::string_view page) : page_(page) {}
  // Scanning resumes where the last call stopped. Asked for an earlier position than before, it
  // would still answer with the later "<" already passed, hence the rule of increasing positions.
  std::optional<std::size_t> lastOpenAtOrBefore(std::size_t position) {
    for (; scanned_ <= position && scanned_ < page_.size(); ++scanned_) {
      if (page_[scanned_] == '<') lastOpen_ = scanned_;
    }
    return lastOpen_;
  }
  std::optional<std::size_t> firstCloseFrom(std::size_t position) {
    // The ">" found last is reused while it still lies at or after the position. npos is
    // remembered too, so the rest of a page without any ">" is searched only once.
    if (!close_ || (*close_ != std::string_view::npos && *close_ < position)) {
      close_ = page_.find('>', position);
    }
    if (*close_ == std::string_view::npos) return std::nullopt;
    return *close_;
  }

 private:
  std::string_view page_;
  std::size_t scanned_ = 0;
  std::optional<std::size_t> lastOpen_;
  // Empty before the first search; npos once no ">" is left.
  std::optional<std::size_t> close_;
};

// Turns each run of white space, no-break spaces included, into one space and drops it at both
// ends: "  a \n b " becomes "a b". It goes by code points because the no-break space takes two
// bytes in UTF-8.
std::string collapseSpace(std::string_view text) {
  std::string out;
  bool pending = false;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t before = pos;
    const char32_t c = text::nextCodePoint(text, pos);
    if (c == ' ' || (c >= '\t' && c <= '\r') || c == 0xA0) {
      pending = true;
      continue;
    }
    // A space is written only when a visible character follows it, which is what removes the
    // trailing ones.
    if (pending && !out.empty()) out.push_back(' ');
    pending = false;
    out.append(text.substr(before, pos - before));
  }
  return out;
}

// Gives an empty string whenever no usable text is found; listingItems then falls back to a title
// made from the link.
std::string linkTextAt(std::string_view page, std::optional<std::size_t> open,
                       std::optional<std::size_t> close) {
  if (!open || !close) return {};
  // The white space after "<a" is required so that other elements starting with the same letter,
  // such as <area>, do not count.
  if (!startsWithNoCase(page, *open, "<a") || *open + 2 >= page.size() ||
      !isSpaceChar(page[*open + 2])) {
    return {};
  }
  // The "</a" has to lie within this stretch, otherwise the link has no text. This bounds the work
  // for each link on a page with unclosed elements.
  const std::string_view after = page.substr(*close + 1, kMaxValue);
  const std::size_t endTag = findNoCase(after, "</a", 0);
  if (endTag == std::string_view::npos) return {};
  const std::string_view inner = after.substr(0, endTag);
  std::string untagged;
  for (std::size_t i = 0; i < inner.size(); ++i) {
    // A tag becomes a space so that the words around it stay apart: "One<br>Two" gives "One Two".
    // A "<" with no ">" after it is kept as text.
    if (inner[i] == '<') {
      const std::size_t gt = inner.find('>', i);
      if (gt != std::string_view::npos) {
        untagged.push_back(' ');
        i = gt;
        continue;
      }
    }
    untagged.push_back(inner[i]);
  }
  // Entities come after the tags are removed, so that a "<" written as an entity is not taken for
  // the start of a tag.
  const std::string text = collapseSpace(ipuz::htmlEntities(untagged));
  const std::size_t length = text::utf16Length(text);
  // Only text of 6 to 120 UTF-16 units with a space in it passes as a title, so a bare "Download"
  // or "12" is turned down.
  if (length < 6 || length > 120 || text.find(' ') == std::string::npos) return {};
  return puz::cleanText(text, 120);
}

// The whole text must be a number that fits 64 bits: "007" gives 7, while "12a", an empty group or
// an overflow gives none.
std::optional<std::int64_t> decimal(const std::optional<std::string>& text) {
  if (!text || text->empty()) return std::nullopt;
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
  if (ec != std::errc() || end != text->data() + text->size()) return std::nullopt;
  return value;
}

Task<Feed> readFeedDocument(PuzzleSource feed, StateTime now) {
  download::Result got = co_await download::download(feed.url, kFeedCap, fetchClock().limits);
  Feed parsed = parseFeed(got.bytes, got.finalAddress);
  if (feed.unofficial) {
    // Only unofficial feeds lose their items dated after today; items without a date stay.
    std::erase_if(parsed.items,
                  [&](const FeedItem& item) { return item.date && isFuture(*item.date, now); });
  }
  co_return parsed;
}

Task<Feed> readListing(PuzzleSource feed) {
  download::Result got = co_await download::download(feed.url, kPageCap, fetchClock().limits);
  // Relative links are resolved against the address the download ended at, not the feed's own, so
  // they still hold after a redirect.
  Feed out{feed.name, listingItems(feed, web_address::utf8Replaced(got.bytes), got.finalAddress)};
  co_return out;
}

// Reads this month's and last month's page, so that the first days of a month do not leave the
// list nearly empty. The two are joined, newest day first.
Task<Feed> readMonths(PuzzleSource feed, StateTime now) {
  const Day today = localDay(now);
  const Day thisMonth{today.year(), today.month(), day(1)};
  // The day before the first of this month always lies in the month before, across a new year too:
  // 2025-01-01 gives 2024-12-31, from which the next line takes 2024-12-01.
  const Day lastMonth{sys_days(thisMonth) - days(1)};
  const Day months[] = {thisMonth, Day{lastMonth.year(), lastMonth.month(), day(1)}};
  const auto parts = web_address::parse(feed.url);
  const std::string host = parts ? parts->host : std::string();
  // Anything but plain http, an address that cannot be parsed included, counts as https.
  const std::string scheme = parts && parts->scheme == "http" ? "http" : "https";
  std::exception_ptr firstFailure;
  Feed out{feed.name, {}};
  for (const Day& month : months) {
    try {
      download::Result got =
          co_await download::download(datedLink(feed, month), kFeedCap, fetchClock().limits);
      for (auto& entry : unofficial_formats::parseMonthIndex(got.bytes, host, scheme, today)) {
        out.items.push_back(FeedItem{"", dayStart(entry.date), "", {entry.link}});
      }
    } catch (...) {
      // A month that fails does not cost the other one its items. The failure is kept and raised
      // only when nothing at all was listed.
      if (!firstFailure) firstFailure = std::current_exception();
    }
  }
  if (out.items.empty() && firstFailure) std::rethrow_exception(firstFailure);
  std::stable_sort(out.items.begin(), out.items.end(),
                   [](const FeedItem& a, const FeedItem& b) { return *a.date > *b.date; });
  co_return out;
}

// Downloaded collection files with the time of their fetch, keyed by the feed's address. They live
// in memory until replaced or forgotten.
std::map<std::string, std::pair<StateTime, Bytes>>& collectionFiles() {
  static std::map<std::string, std::pair<StateTime, Bytes>> files;
  return files;
}

}  // namespace

// Compiles the pattern on each call, unlike listingItems, which compiles once for a whole page.
std::optional<bool> _patternFinds(std::string_view pattern, std::string_view text) {
  const Pattern compiled(pattern);
  if (!compiled.valid()) return std::nullopt;
  const auto found = compiled.find(text);
  if (!found) return std::nullopt;
  return found->found;
}

void _allow(const PuzzleSource& feed) {
  // Asked first, so a feed that is both withdrawn and unofficial gives the notice of withdrawal.
  if (withdrawnNow().blocksFeed(feed.id, feed.url)) {
    throw UserMessage(msg::feedsWithdrawnNotice(1));
  }
  if (feed.unofficial && !unofficial::unofficialAllowed()()) {
    throw UserMessage(msg::unofficialFeedsOff());
  }
}

// Searches the page afresh on each call, so positions may come in any order. listingItems uses
// TagCursor instead, to stay linear over a page with many links.
std::string linkText(std::string_view page, std::size_t start, std::size_t end) {
  if (start >= page.size()) return {};
  const std::size_t open = page.rfind('<', start);
  const std::size_t close = page.find('>', end);
  return linkTextAt(page, open == std::string_view::npos ? std::nullopt : std::optional(open),
                    close == std::string_view::npos ? std::nullopt : std::optional(close));
}

std::string slugTitle(std::string_view segment) {
  std::string_view s = segment;
  const std::size_t dot = s.rfind('.');
  // Only a dot followed by 2 to 4 ASCII letters counts as a file extension: "daily.html" loses its
  // ending, "vol.2" keeps it.
  if (dot != std::string_view::npos && s.size() - dot - 1 >= 2 && s.size() - dot - 1 <= 4 &&
      std::all_of(s.begin() + static_cast<std::ptrdiff_t>(dot) + 1, s.end(),
                  [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); })) {
    s = s.substr(0, dot);
  }
  std::string spaced(s);
  for (char& c : spaced) {
    if (c == '-' || c == '_' || c == '+') c = ' ';
  }
  std::string text = collapseSpace(spaced);
  if (text.empty()) return {};
  // Takes the first code point, not the first byte, so that a letter such as "é" is raised whole.
  std::size_t pos = 0;
  text::nextCodePoint(text, pos);
  text = text::toUpper(text.substr(0, pos)) + text.substr(pos);
  return puz::cleanText(text, 120);
}

// Walks the page's href attributes in order, keeps those on the feed's own hosts whose path
// matches the pattern, then orders, cuts and titles them. The pattern's first group, when it is a
// number, becomes the puzzle's number.
std::vector<FeedItem> listingItems(const PuzzleSource& feed, std::string_view page,
                                   const std::string& pageLink) {
  // An empty pattern is a valid one that every path matches: with the order "first" or
  // "last" such a feed lists every link of its site; by number it lists nothing.
  const Pattern pattern(feed.pattern);
  if (!pattern.valid()) return {};
  // The feed's host and the one the page came from both count, since a redirect may lead from one
  // to the other. Links to other hosts are dropped.
  std::unordered_set<std::string> hosts;
  if (auto parts = web_address::parse(feed.url)) hosts.insert(parts->host);
  if (auto parts = web_address::parse(pageLink)) hosts.insert(parts->host);

  struct Listed {
    std::string link;
    std::optional<std::int64_t> number;
    std::string text;
  };
  std::vector<Listed> listed;
  std::unordered_set<std::string> met;
  TagCursor tags(page);
  std::size_t matches = 0;
  for (std::size_t at = findNoCase(page, "href", 0);
       at != std::string_view::npos && matches < kMaxAttributes;) {
    const auto attribute = hrefAt(page, at);
    if (!attribute) {
      at = findNoCase(page, "href", at + 1);
      continue;
    }
    ++matches;
    // Goes on after the closing quote, so "href" inside a value is not met as an attribute.
    // Positions only grow this way, as TagCursor needs.
    at = findNoCase(page, "href", attribute->end);
    // An "&amp;" in the attribute stands for "&" and must be turned back before the address is
    // resolved.
    const auto resolved = web_address::resolve(pageLink, replaceAmp(attribute->value));
    if (!resolved) continue;
    std::string link = web_address::withoutFragment(*resolved);
    const auto parts = web_address::parse(link);
    if (!parts || !web_address::isWeb(*parts) || !hosts.contains(parts->host)) continue;
    const auto found = pattern.find(parts->path);
    if (!found || !found->found) continue;
    // Links that differ only in their fragment are one item. The first one met supplies the text.
    if (!met.insert(link).second) continue;
    listed.push_back(Listed{std::move(link), decimal(found->group),
                            linkTextAt(page, tags.lastOpenAtOrBefore(attribute->start),
                                       tags.firstCloseFrom(attribute->end))});
  }

  // For pages that list their oldest puzzle first: reversed, the newest leads.
  if (feed.order == "last") {
    std::reverse(listed.begin(), listed.end());
  } else if (feed.order != "first") {
    // With any other order the items go by number, highest first. Links without one are dropped,
    // which the comparison below relies on when it reads `number`.
    std::erase_if(listed, [](const Listed& l) { return !l.number; });
    std::stable_sort(listed.begin(), listed.end(),
                     [](const Listed& a, const Listed& b) { return *a.number > *b.number; });
  }
  // Cut only after ordering, so the items at the head of the chosen order are the ones that stay.
  if (listed.size() > kMaxListed) listed.resize(kMaxListed);

  std::vector<FeedItem> items;
  items.reserve(listed.size());
  for (auto& l : listed) {
    std::string title;
    // The number makes the most regular title, then the link's visible text; the last path segment
    // is the last resort.
    if (l.number) {
      title = feed.name + " No. " + std::to_string(*l.number);
    } else if (!l.text.empty()) {
      title = l.text;
    } else {
      title = slugTitle(web_address::lastSegment(l.link));
    }
    items.push_back(FeedItem{std::move(title), std::nullopt, "", {std::move(l.link)}});
  }
  return items;
}

std::optional<std::int64_t> collectionItemId(std::string_view link) {
  const std::size_t hash = link.find('#');
  if (hash == std::string_view::npos) return std::nullopt;
  const std::string_view fragment = link.substr(hash + 1);
  // "id=" and 1 to 9 digits make 4 to 12 characters. That length also keeps the number far below
  // the 64-bit limit, so the conversion needs no check for overflow.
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

// Numbers count down from the size of the list: three links become No. 3, 2 and 1. A link added at
// the front therefore leaves the numbers of the others unchanged.
std::vector<FeedItem> fixedItems(const PuzzleSource& feed) {
  std::vector<FeedItem> items;
  const std::size_t count = feed.items.size();
  for (std::size_t i = 0; i < count; ++i) {
    items.push_back(FeedItem{
        feed.name + " No. " + std::to_string(count - i), std::nullopt, "", {feed.items[i]}});
  }
  return items;
}

std::vector<FeedItem> collectionItems(const PuzzleSource& feed, std::span<const std::uint8_t> file,
                                      StateTime now) {
  std::vector<FeedItem> items;
  // Only this format has a reader for collections here; a feed of another format lists nothing.
  if (feed.format != SourceFormat::montevideo) return items;
  // A fragment in the feed's address is taken off first, because collectionItemId reads from the
  // first "#" of the link.
  const std::string base = web_address::withoutFragment(feed.url);
  for (auto& entry : intl_formats::montevideoPuzzles(file)) {
    // Puzzles without a date are kept, since nothing tells whether they lie ahead.
    if (entry.date && isFuture(*entry.date, now)) continue;
    items.push_back(FeedItem{entry.title,
                             entry.date ? dayStart(*entry.date) : std::nullopt,
                             entry.author,
                             {base + "#id=" + std::to_string(entry.id)}});
  }
  return items;
}

Task<std::vector<std::uint8_t>> _collectionFile(PuzzleSource feed) {
  const StateTime now = fetchNow();
  auto& files = collectionFiles();
  if (auto known = files.find(feed.url); known != files.end()) {
    // A negative age means the clock was set back since the fetch; the file then counts as stale
    // and is fetched again.
    const auto age = now - known->second.first;
    if (age >= StateTime::duration::zero() && age < hours(24)) co_return known->second.second;
  }
  download::Result got = co_await download::download(web_address::withoutFragment(feed.url),
                                                     kPageCap, fetchClock().limits);
  // Stored only once the download has succeeded, so a failure leaves the earlier entry as it was.
  // Its time is that of the start of the call, not the end of the download.
  collectionFiles()[feed.url] = {now, got.bytes};
  co_return std::move(got.bytes);
}

void _forgetCollections() {
  collectionFiles().clear();
}

// Takes the feed by value because the task is suspended during downloads, when the caller's own
// copy may change or go away.
Task<Feed> browseFeed(PuzzleSource feed, std::optional<StateTime> now) {
  _allow(feed);
  // Fixed before any download, so a listing that runs past midnight is still judged by the day it
  // began.
  const StateTime at = now.value_or(fetchNow());
  switch (feed.kind) {
    case SourceKind::listing: {
      Feed listed = co_await readListing(feed);
      co_return listed;
    }
    case SourceKind::monthIndex: {
      Feed months = co_await readMonths(feed, at);
      co_return months;
    }
    case SourceKind::fixed:
      co_return Feed{feed.name, fixedItems(feed)};
    case SourceKind::collection: {
      const Bytes file = co_await _collectionFile(feed);
      co_return Feed{feed.name, collectionItems(feed, file, at)};
    }
    // These three kinds share one path: the document at `feed.url` is read as it stands, without
    // filling in a day.
    case SourceKind::rss:
    case SourceKind::latest:
    case SourceKind::dated:
      break;
  }
  Feed document = co_await readFeedDocument(feed, at);
  co_return document;
}

}  // namespace quillet
