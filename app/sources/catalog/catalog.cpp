/*
 * Turns the site catalogue's JSON into feed descriptions and back. Data runs from fetchCatalog
 * through parseCatalog to SiteCatalog::fromJson, which reads each feed with
 * PuzzleSource::fromJson, either directly, inside a category, or by way of unofficialFromJson. An
 * element that fails is skipped and its neighbours are kept, so one bad feed does not cost the
 * list. PuzzleSource::toJson leaves out many members that hold their default, and fromJson must go
 * on supplying the same defaults for a description to survive the round trip.
 */
#include "sources/catalog/catalog.hpp"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <charconv>
#include <memory>
#include <new>

#include "about/web_site.hpp"
#include "net/download.hpp"
#include "platform/http.hpp"
#include "platform/json.hpp"
#include "platform/json_in.hpp"
#include "platform/text.hpp"
#include "puzzle/answer_check.hpp"
#include "puzzle/clean_text.hpp"

namespace quillet {

namespace {

// Bounds both the download and the raw bytes parseCatalog accepts. The counts below limit how many
// elements are looked at, not how many are kept, so a refused element still uses up a place.
constexpr std::size_t kCatalogCap = 262'144;
constexpr std::size_t kFeatured = 100;
constexpr std::size_t kCategories = 50;
constexpr std::size_t kCategorySources = 200;
constexpr std::size_t kUnofficial = 100;
constexpr std::size_t kFixedItems = 500;

// Indexed by the numeric value of SourceKind, in both directions, so a new kind must take the same
// position here and in the enum. The texts "numbered" and "daily" are absent because
// PuzzleSource::fromJson maps them to "dated".
constexpr std::string_view kKinds[] = {"rss",        "latest", "dated",     "listing",
                                       "monthIndex", "fixed",  "collection"};
// Must keep the order of SourceFormat for the same reason; "auto" stands first, at the place of
// auto_.
constexpr std::string_view kFormats[] = {"auto",
                                         "brainsonly",
                                         "guardian",
                                         "tca",
                                         "rcijeux",
                                         "raetselzentrale",
                                         "fortyTwoPuzzles",
                                         "przekroj",
                                         "crosswordCompiler",
                                         "giocaCruciverba",
                                         "crosswordLabs",
                                         "coquetel",
                                         "montevideo"};

// A missing or wrongly typed text becomes empty rather than an error, so an optional member cannot
// cost the feed.
std::string cleanOf(const JsonValue& value, std::size_t max) {
  return value.isString() ? puz::cleanText(value.str(), max) : std::string();
}

// A JSON integer within [low, high].
std::optional<std::int64_t> intIn(const JsonValue& value, std::int64_t low, std::int64_t high) {
  // A value outside the range gives none and is not clamped; callers then choose a default or
  // refuse the feed.
  if (!value.isInt()) return std::nullopt;
  const std::int64_t n = value.asInt();
  if (n < low || n > high) return std::nullopt;
  return n;
}

// An absolute http or https address with a host.
bool webAddress(const std::string& address) {
  const http::Origin origin = http::originOf(address);
  return (origin.scheme == "https" || origin.scheme == "http") && !origin.host.empty();
}

std::optional<Day> dayOf(const JsonValue& value) {
  if (!value.isString()) return std::nullopt;
  return _day(value.str());
}

// An unknown kind gives none, and the caller refuses the feed. An unknown format, in contrast,
// falls back to auto_ and the feed is kept.
std::optional<SourceKind> kindOf(std::string_view id) {
  for (std::size_t i = 0; i < std::size(kKinds); ++i) {
    if (kKinds[i] == id) return static_cast<SourceKind>(i);
  }
  return std::nullopt;
}

SourceFormat formatOf(const JsonValue& value) {
  if (!value.isString()) return SourceFormat::auto_;
  for (std::size_t i = 0; i < std::size(kFormats); ++i) {
    if (kFormats[i] == value.str()) return static_cast<SourceFormat>(i);
  }
  return SourceFormat::auto_;
}

// The white space of the regular-expression class \s.
bool isSpace(char32_t c) {
  return c == ' ' || (c >= 0x09 && c <= 0x0D) || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000 || c == 0xFEFF;
}

// Plain spaces suffice here because _folderName has already reduced every other white space to
// them.
std::string_view trimSpaces(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// Valid text is copied as it is; anything else is decoded to code points and encoded again, so
// stray bytes alone do not lose the catalogue.
std::string utf8Lenient(std::string_view bytes) {
  if (text::isValidUtf8(bytes)) return std::string(bytes);
  return text::toUtf8(text::codePoints(bytes));
}

Json daysJson(const std::vector<int>& days) {
  Json out = Json::array();
  for (int d : days) out.push_back(d);
  return out;
}

}  // namespace

std::string_view kindId(SourceKind kind) {
  return kKinds[static_cast<std::size_t>(kind)];
}

std::string_view formatId(SourceFormat format) {
  return kFormats[static_cast<std::size_t>(format)];
}

std::optional<Day> _day(std::string_view s) {
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return std::nullopt;
  // With digits checked at all eight places, the conversions below cannot fail or meet a sign,
  // which is why their results are not tested.
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
  }
  int y = 0, m = 0, d = 0;
  std::from_chars(s.data(), s.data() + 4, y);
  std::from_chars(s.data() + 5, s.data() + 7, m);
  std::from_chars(s.data() + 8, s.data() + 10, d);
  if (y < 1900 || m < 1 || m > 12 || d < 1 || d > 31) return std::nullopt;
  using namespace std::chrono;
  // A day past the month's end rolls over into the next month.
  const sys_days first{year{y} / month{static_cast<unsigned>(m)} / day{1}};
  // "2023-02-30" starts from 1 February and adds 29 days, giving 2 March 2023. "2023-02-32" never
  // gets here, as the day may be 31 at most.
  return Day{first + days{d - 1}};
}

std::string _iso(const Day& day) {
  // Room for any 64-bit number, so to_chars cannot run out of space and its error code can be
  // ignored.
  char buffer[32];
  const int y = static_cast<int>(day.year());
  const unsigned m = static_cast<unsigned>(day.month());
  const unsigned d = static_cast<unsigned>(day.day());
  std::string out;
  auto put = [&](long value, int width) {
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value < 0 ? -value : value);
    (void)ec;
    if (value < 0) out += '-';
    // Zeros go between the sign and the digits: month 3 at width 2 gives "03", year 987 at width 4
    // gives "0987".
    for (int pad = width - static_cast<int>(end - buffer); pad > 0; --pad) out += '0';
    out.append(buffer, end);
  };
  put(y, 4);
  out += '-';
  put(m, 2);
  out += '-';
  put(d, 2);
  return out;
}

// Separates a pattern that cannot be used, which is an ordinary false, from an engine that failed,
// which throws. The exception leaves PuzzleSource::fromJson too and ends up in fetchCatalog, where
// the whole catalogue becomes none.
bool _compiles(std::string_view pattern) {
  UErrorCode status = U_ZERO_ERROR;
  UParseError where;
  const icu::UnicodeString source = icu::UnicodeString::fromUTF8(
      icu::StringPiece(pattern.data(), static_cast<std::int32_t>(pattern.size())));
  std::unique_ptr<icu::RegexPattern> compiled(
      icu::RegexPattern::compile(source, UREGEX_CASE_INSENSITIVE, where, status));
  // ICU warnings count as success, so this test has to be U_SUCCESS and not a comparison with
  // U_ZERO_ERROR.
  if (U_SUCCESS(status)) return true;
  if (status >= U_REGEX_ERROR_START && status < U_REGEX_ERROR_LIMIT) return false;
  if (status == U_MEMORY_ALLOCATION_ERROR) throw std::bad_alloc();
  throw std::runtime_error(std::string("Regular expression engine: ") + u_errorName(status));
}

std::string sourceLanguage(const JsonValue& value) {
  // More than 16 UTF-16 units is taken as no language code at all, without asking languageCode.
  if (!value.isString() || text::utf16Length(value.str()) > 16) return "en";
  return answer_check::languageCode(value.str()).value_or("en");
}

// Builds the name in one pass that turns forbidden characters into spaces and collapses each run
// of white space, then shortens it. "A: B / C" becomes "A B C". Different feeds can share a
// result: "A:B" and "A B" both give "A B".
std::string _folderName(std::string_view name) {
  std::string spaced;
  spaced.reserve(name.size());
  bool pendingSpace = false;
  for (std::size_t pos = 0; pos < name.size();) {
    char32_t c = text::nextCodePoint(name, pos);
    if (c < 0x20 || c == '<' || c == '>' || c == ':' || c == '"' || c == '/' || c == '\\' ||
        c == '|' || c == '?' || c == '*') {
      // Replaced by a space, not deleted, so that the words on either side stay apart.
      c = ' ';
    }
    if (isSpace(c)) {
      pendingSpace = true;
      continue;
    }
    // The space is written only once another character follows, so trailing white space is never
    // added; the empty test drops leading white space.
    if (pendingSpace && !spaced.empty()) spaced += ' ';
    pendingSpace = false;
    text::appendUtf8(spaced, c);
  }
  // The cut at 60 UTF-16 units can fall just after a space, hence the trim afterwards.
  std::string cut(trimSpaces(text::utf16Prefix(spaced, 60)));
  std::string_view out = cut;
  while (!out.empty() && out.front() == '.') out.remove_prefix(1);
  while (!out.empty() && out.back() == '.') out.remove_suffix(1);
  return out.empty() ? std::string("Feed") : std::string(out);
}

// ---- PuzzleSource ----

std::optional<PuzzleSource> PuzzleSource::fromJson(const JsonValue& value) {
  // Works in two stages. Up to the handling of fixed links, a failed test refuses the whole feed;
  // after that, a bad member only falls back to its default.
  if (!value.isObject()) return std::nullopt;
  const JsonValue id = value["id"], name = value["name"], url = value["url"], kind = value["kind"];
  if (!id.isString() || !name.isString() || !url.isString() || !kind.isString()) {
    return std::nullopt;
  }
  PuzzleSource source;
  const std::string_view kindText = kind.str();
  bool numberedKind = false, dailyKind = false;
  if (kindText == "numbered" || kindText == "daily") {
    // Both older spellings become dated, with the difference kept in base_number and daily. toJson
    // then writes "dated", and the "{n}" in the address or the daily flag brings the same feed
    // back on the next read.
    source.kind = SourceKind::dated;
    numberedKind = kindText == "numbered";
    dailyKind = kindText == "daily";
  } else if (auto known = kindOf(kindText)) {
    source.kind = *known;
  } else {
    return std::nullopt;
  }
  source.url = std::string(url.str());
  const bool hasToken = source.url.find("{n}") != std::string::npos;

  // A dated feed counts as numbered as soon as its address holds "{n}". It then needs a base
  // number and a base date, and a feed declared "numbered" needs the token; without them the
  // number for a day could not be worked out.
  const bool numbered = numberedKind || (source.kind == SourceKind::dated && hasToken);
  if (numbered) {
    source.base_number = intIn(value["base_number"], 0, 100'000'000);
    source.base_date = dayOf(value["base_date"]);
    if (!source.base_number || !source.base_date || !hasToken) return std::nullopt;
  }
  source.daily = dailyKind || (source.kind == SourceKind::dated && value["daily"].isTrue());

  if (!webAddress(source.url)) return std::nullopt;

  if (source.kind == SourceKind::fixed) {
    const JsonValue items = value["items"];
    // Each link has to be on the host of the feed's own address, though it may differ in scheme
    // between http and https.
    const std::string host = http::originOf(source.url).host;
    const std::size_t count = std::min(items.size(), kFixedItems);
    for (std::size_t i = 0; i < count; ++i) {
      const JsonValue item = items.at(i);
      if (!item.isString() || text::utf16Length(item.str()) > 1000) continue;
      std::string link(item.str());
      const http::Origin origin = http::originOf(link);
      if ((origin.scheme != "https" && origin.scheme != "http") || origin.host.empty() ||
          origin.host != host) {
        continue;
      }
      source.items.push_back(std::move(link));
    }
    // A fixed feed consists of its links, so one with none left is refused.
    if (source.items.empty()) return std::nullopt;
  }

  // The cleaned id is the one that directoryFor3 and featuredFor3 compare later, so cleaning has
  // to come first.
  source.id = puz::cleanText(id.str(), 60);
  source.name = puz::cleanText(name.str(), 60);
  source.by = cleanOf(value["by"], 100);
  source.about = cleanOf(value["about"], 300);
  source.homepage = cleanOf(value["homepage"], 300);
  source.label = cleanOf(value["label"], 24);
  const JsonValue days = value["days"];
  for (std::size_t i = 0; i < days.size() && days.isArray(); ++i) {
    // Bad days are dropped one by one: [0, 3, 8] leaves 3. When none passes, the list stays empty,
    // which means every day.
    if (auto d = intIn(days.at(i), 1, 7)) source.days.push_back(static_cast<int>(*d));
  }
  source.onByDefault = value["onByDefault"].isTrue();
  source.official = value["official"].isTrue();
  source.custom = value["custom"].isTrue();
  source.unofficial = value["unofficial"].isTrue();
  // An address that is too long is left out, not shortened, since a cut one would lead elsewhere.
  if (const JsonValue support = value["support"]; support.isString() &&
                                                  text::utf16Length(support.str()) <= 300 &&
                                                  webAddress(std::string(support.str()))) {
    source.support = std::string(support.str());
  }
  source.format = formatOf(value["format"]);
  // The length is tested before the pattern is compiled. A pattern that fails leaves the member
  // empty and the feed in place; unofficialFromJson is stricter for listings.
  if (const JsonValue pattern = value["pattern"];
      pattern.isString() && text::utf16Length(pattern.str()) <= 200 && _compiles(pattern.str())) {
    source.pattern = std::string(pattern.str());
  }
  if (const JsonValue order = value["order"]; order.isString()) {
    const std::string_view o = order.str();
    // Any other value leaves the default "number".
    if (o == "first" || o == "last") source.order = std::string(o);
  }
  source.since = dayOf(value["since"]);
  // Out of range means no delay, not the longest one: 400 gives 0.
  source.delay_days = static_cast<int>(intIn(value["delay_days"], 0, 366).value_or(0));
  // A daily feed has an archive of 0 whatever the JSON says. toJson writes that 0, which the range
  // below would refuse, but the daily flag restores it on reading. For other feeds a missing or
  // bad value stays none, which is distinct from 0.
  if (source.daily) {
    source.archive_days = 0;
  } else if (auto archive = intIn(value["archive_days"], 1, 40'000)) {
    source.archive_days = static_cast<int>(*archive);
  }
  source.lang = sourceLanguage(value["lang"]);
  if (const JsonValue country = value["country"]; country.isString()) {
    const std::string lower = text::toLower(country.str());
    // Size counts bytes, so exactly two ASCII letters pass: "FR" gives "fr", while "FRA" leaves
    // the country empty.
    if (lower.size() == 2 && lower[0] >= 'a' && lower[0] <= 'z' && lower[1] >= 'a' &&
        lower[1] <= 'z') {
      source.country = lower;
    }
  }
  source.crawl_delay = static_cast<int>(intIn(value["crawl_delay"], 0, 60).value_or(0));
  // An end day on a feed of another kind is ignored.
  if (source.kind == SourceKind::dated) source.until = dayOf(value["until"]);
  const JsonValue assists = value["assists"];
  // The sense is turned round: the JSON text "none" sets the flag, and toJson writes that text
  // back.
  source.assists = assists.isString() && assists.str() == "none";
  return source;
}

std::optional<PuzzleSource> PuzzleSource::unofficialFromJson(const JsonValue& value) {
  auto source = fromJson(value);
  if (!source) return std::nullopt;
  // An empty pattern here means it was missing or that fromJson rejected it.
  if (source->kind == SourceKind::listing && source->pattern.empty()) return std::nullopt;
  // The four flags are set whatever the JSON claims, so an entry in the unofficial list cannot
  // present itself as official or switch itself on.
  source->onByDefault = false;
  source->official = false;
  source->custom = false;
  source->unofficial = true;
  return source;
}

Json PuzzleSource::toJson() const {
  Json out = Json::object();
  // Appending straight to the member list fixes the output order and skips the search for an
  // existing key, so each key must be put only once.
  auto& members = out.get_ref<Json::object_t&>();
  auto put = [&](const char* key, Json value) { members.emplace_back(key, std::move(value)); };
  put("id", id);
  put("name", name);
  put("kind", std::string(kindId(kind)));
  put("url", url);
  put("by", by);
  put("about", about);
  put("homepage", homepage);
  // From here on, a member equal to its default is mostly left out. Changing a default in the
  // struct or in fromJson means changing the matching condition here, or the value is lost on the
  // next read.
  if (!label.empty()) put("label", label);
  put("days", daysJson(days));
  put("onByDefault", onByDefault);
  put("official", official);
  put("custom", custom);
  if (unofficial) put("unofficial", true);
  if (!support.empty()) put("support", support);
  if (format != SourceFormat::auto_) put("format", std::string(formatId(format)));
  if (!pattern.empty()) put("pattern", pattern);
  if (order != "number") put("order", order);
  if (delay_days > 0) put("delay_days", delay_days);
  if (archive_days) put("archive_days", *archive_days);
  if (lang != "en") put("lang", lang);
  if (!country.empty()) put("country", country);
  if (since) put("since", _iso(*since));
  if (base_number) put("base_number", *base_number);
  if (base_date) put("base_date", _iso(*base_date));
  if (daily) put("daily", true);
  if (!items.empty()) put("items", items);
  if (crawl_delay > 0) put("crawl_delay", crawl_delay);
  if (until) put("until", _iso(*until));
  if (assists) put("assists", "none");
  return out;
}

// ---- DirectoryCategory ----

std::optional<DirectoryCategory> DirectoryCategory::fromJson(const JsonValue& value) {
  if (!value.isObject()) return std::nullopt;
  const JsonValue id = value["id"], name = value["name"], sources = value["sources"];
  if (!id.isString() || !name.isString() || !sources.isArray()) return std::nullopt;
  DirectoryCategory category;
  const std::size_t count = std::min(sources.size(), kCategorySources);
  for (std::size_t i = 0; i < count; ++i) {
    if (auto source = PuzzleSource::fromJson(sources.at(i))) {
      category.sources.push_back(std::move(*source));
    }
  }
  // Keeps the rule that a category always has at least one feed; directoryFor3 applies it again
  // after its own removals.
  if (category.sources.empty()) return std::nullopt;
  category.id = puz::cleanText(id.str(), 60);
  category.name = puz::cleanText(name.str(), 60);
  category.about = cleanOf(value["about"], 300);
  return category;
}

Json DirectoryCategory::toJson() const {
  Json list = Json::array();
  for (const auto& source : sources) list.push_back(source.toJson());
  Json out = Json::object();
  auto& members = out.get_ref<Json::object_t&>();
  members.emplace_back("id", id);
  members.emplace_back("name", name);
  members.emplace_back("about", about);
  members.emplace_back("sources", std::move(list));
  return out;
}

// ---- SiteCatalog ----

std::optional<SiteCatalog> SiteCatalog::fromJson(const JsonValue& value) {
  const JsonValue sources = value["sources"];
  // Only this list is required. A missing or wrongly typed directory or unofficial list just stays
  // empty.
  if (!sources.isArray()) return std::nullopt;
  SiteCatalog catalog;
  for (std::size_t i = 0; i < std::min(sources.size(), kFeatured); ++i) {
    if (auto source = PuzzleSource::fromJson(sources.at(i))) {
      catalog.sources.push_back(std::move(*source));
    }
  }
  // Filtering comes after the limit, so a hidden feed among the first 100 elements still takes one
  // of the places.
  catalog.sources = featuredFor3(std::move(catalog.sources));
  const JsonValue directory = value["directory"];
  for (std::size_t i = 0; directory.isArray() && i < std::min(directory.size(), kCategories); ++i) {
    if (auto category = DirectoryCategory::fromJson(directory.at(i))) {
      catalog.directory.push_back(std::move(*category));
    }
  }
  catalog.directory = directoryFor3(std::move(catalog.directory));
  const JsonValue unofficial = value["unofficial"];
  for (std::size_t i = 0; unofficial.isArray() && i < std::min(unofficial.size(), kUnofficial);
       ++i) {
    if (auto source = PuzzleSource::unofficialFromJson(unofficial.at(i))) {
      catalog.unofficial.push_back(std::move(*source));
    }
  }
  // The list is only carried along; feeds it names are not removed from the catalogue here.
  catalog.withdrawn = Withdrawn::fromJson(value["withdrawn"]);
  return catalog;
}

std::vector<DirectoryCategory> directoryFor3(std::vector<DirectoryCategory> categories) {
  std::vector<DirectoryCategory> out;
  out.reserve(categories.size());
  for (auto& category : categories) {
    std::erase_if(category.sources,
                  [](const PuzzleSource& source) { return source.id == starterFeedId; });
    // A category that held nothing but the starter feed disappears with it.
    if (!category.sources.empty()) out.push_back(std::move(category));
  }
  return out;
}

std::vector<PuzzleSource> featuredFor3(std::vector<PuzzleSource> sources) {
  std::erase_if(sources, [](const PuzzleSource& source) {
    return source.id == starterFeedId || source.id == makersFeedId;
  });
  return sources;
}

std::string catalogUrl() {
  return site::url("/sources.json");
}

std::optional<SiteCatalog> parseCatalog(std::string_view bytes) {
  // Measured on the raw bytes, before utf8Lenient, whose result can differ in length.
  if (bytes.size() > kCatalogCap) return std::nullopt;
  const std::string text = utf8Lenient(bytes);
  auto document = JsonDocument::parse(text, text.size() + 1);
  if (!document) return std::nullopt;
  // The catalogue owns all its strings, so it can outlive `text` and `document`.
  return SiteCatalog::fromJson(document->root());
}

Task<std::optional<SiteCatalog>> fetchCatalog() {
  // Declared outside the try block so that the result is returned from one place, after success or
  // failure alike.
  std::optional<SiteCatalog> catalog;
  try {
    download::Result result = co_await download::download(catalogUrl(), kCatalogCap);
    catalog = parseCatalog(
        std::string_view(reinterpret_cast<const char*>(result.bytes.data()), result.bytes.size()));
  } catch (const std::exception&) {
    // A failed download and a refused document look the same to the caller: both give none.
    catalog.reset();
  }
  co_return catalog;
}

}  // namespace quillet
