/*
 * Turns the bytes of a downloaded feed into a Feed whose items each carry at least one crossword
 * address. parseFeed limits the size, makes the text UTF-8, parses the XML, gathers the item
 * elements and walks the children of each; the addresses found there go through crosswordLink,
 * which resolves them and keeps or refuses them. Items left without an address are dropped, and
 * the rest are sorted by the dates from feed::parseDate. looksLikeFeed only sniffs the first bytes
 * and parses nothing. The functions share no changing state, so they can be called in any order.
 */
#include "sources/engine/feed.hpp"

#include <glib.h>

#include <algorithm>
#include <memory>
#include <pugixml.hpp>

#include "formats/xml_nodes.hpp"
#include "game/model/local_time.hpp"
#include "platform/text.hpp"
#include "puzzle/clean_text.hpp"
#include "puzzle/read_problem.hpp"
#include "sources/engine/web_address.hpp"

namespace quillet {

namespace {

using TimePoint = std::chrono::system_clock::time_point;

// 2 MiB (2 * 1024 * 1024 bytes). A document of exactly this size is still read.
constexpr std::size_t kFeedCap = 2'097'152;
// Counts item elements before their links are looked at, so items without a crossword use it up
// too.
constexpr std::size_t kItems = 1000;
constexpr std::size_t kAddress = 2000;
constexpr std::size_t kTag = 200;
constexpr std::size_t kSniff = 2048;
// How many `file` parameters are followed, one inside the other.
constexpr int kFileHops = 4;
// How much of a date text is looked at: far more than any date a feed writes.
constexpr std::size_t kDateText = 256;

struct UriFree {
  void operator()(GUri* uri) const { g_uri_unref(uri); }
};
using Uri = std::unique_ptr<GUri, UriFree>;

struct GFree {
  void operator()(char* p) const { g_free(p); }
};

// Valid UTF-8 is copied unchanged; other bytes are decoded to code points and encoded anew, so
// that callers go on with UTF-8 in both cases.
std::string utf8Lenient(std::string_view bytes) {
  if (text::isValidUtf8(bytes)) return std::string(bytes);
  return text::toUtf8(text::codePoints(bytes));
}

// The range covers the codes 9 to 13. Unlike std::isspace this does not depend on the locale and
// accepts negative char values.
bool isAsciiSpace(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string_view trimAscii(std::string_view s) {
  while (!s.empty() && isAsciiSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isAsciiSpace(s.back())) s.remove_suffix(1);
  return s;
}

// Looks at the very end of the text, in any letter case: "/a/Mon.PUZ" counts, "mon.puz?x=1" does
// not, so a query has to be cut off before.
bool isCrossword(std::string_view name) {
  std::string low(name);
  std::transform(low.begin(), low.end(), low.begin(), lower);
  for (std::string_view ending : {".puz", ".ipuz", ".jpz", ".xd", ".exolve"}) {
    if (low.ends_with(ending)) return true;
  }
  return false;
}

Uri parseUri(const std::string& address) {
  return Uri(g_uri_parse(address.c_str(), G_URI_FLAGS_ENCODED, nullptr));
}

std::optional<std::string> resolveUri(const std::string& base, const std::string& reference) {
  return web_address::resolve(base, reference);
}

std::string textOf(const char* s) {
  return s ? std::string(s) : std::string();
}

// The address with its query parameter `dl` set to "1", the others kept.
std::string withDownloadFlag(GUri* uri) {
  std::string query;
  bool set = false;
  std::string_view rest = g_uri_get_query(uri) ? g_uri_get_query(uri) : "";
  // Traced: "a=1&dl=0&b=2&dl=3" becomes "a=1&dl=1&b=2". The first dl is replaced in its place,
  // later ones are dropped, and only a query without any gets it appended.
  while (!rest.empty()) {
    const std::size_t amp = rest.find('&');
    const std::string_view part = rest.substr(0, amp);
    rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    const std::string_view name = part.substr(0, part.find('='));
    if (name == "dl") {
      if (set) continue;
      set = true;
      if (!query.empty()) query += '&';
      query += "dl=1";
      continue;
    }
    if (!query.empty()) query += '&';
    query += part;
  }
  if (!set) query += query.empty() ? "dl=1" : "&dl=1";
  std::unique_ptr<char, GFree> joined(g_uri_join(
      G_URI_FLAGS_ENCODED, g_uri_get_scheme(uri), g_uri_get_userinfo(uri), g_uri_get_host(uri),
      g_uri_get_port(uri), g_uri_get_path(uri), query.c_str(), g_uri_get_fragment(uri)));
  return std::string(joined.get());
}

// The decoded value of the query parameter `file`, when there is one.
std::optional<std::string> fileParameter(GUri* uri) {
  const char* query = g_uri_get_query(uri);
  if (!query) return std::nullopt;
  GHashTable* params = g_uri_parse_params(query, -1, "&", G_URI_PARAMS_WWW_FORM, nullptr);
  if (!params) return std::nullopt;
  std::optional<std::string> value;
  // Copied out before the table is released, since the table owns the string.
  if (auto* found = static_cast<const char*>(g_hash_table_lookup(params, "file"))) value = found;
  g_hash_table_unref(params);
  return value;
}

// Every address of an `href="…"` in `html`, in order: "href", optional white space, "=",
// optional white space, a quote, 1 to 2000 characters that are no quote, "<" or ">",
// and a quote. One pass: a run after an opening quote ends at the next quote, which no
// other match can start before, so no character is scanned twice by the same rule.
template <class F>
void forEachHref(std::string_view html, F found) {
  std::size_t at = 0;
  while (at + 4 <= html.size()) {
    if (lower(html[at]) != 'h' || lower(html[at + 1]) != 'r' || lower(html[at + 2]) != 'e' ||
        lower(html[at + 3]) != 'f') {
      ++at;
      continue;
    }
    std::size_t p = at + 4;
    while (p < html.size() && isAsciiSpace(html[p])) ++p;
    if (p >= html.size() || html[p] != '=') {
      ++at;
      continue;
    }
    ++p;
    while (p < html.size() && isAsciiSpace(html[p])) ++p;
    if (p >= html.size() || (html[p] != '"' && html[p] != '\'')) {
      ++at;
      continue;
    }
    const std::size_t start = ++p;
    // Goes one character past the limit, so that a run of 2001 ends with a length the test below
    // refuses instead of looking like a match.
    while (p < html.size() && p - start <= kAddress && html[p] != '"' && html[p] != '\'' &&
           html[p] != '<' && html[p] != '>') {
      ++p;
    }
    const std::size_t length = p - start;
    if (length >= 1 && length <= kAddress && p < html.size() &&
        (html[p] == '"' || html[p] == '\'')) {
      found(html.substr(start, length));
      at = p + 1;
    } else {
      ++at;
    }
  }
}

// HTML inside a feed still has its own escapes once the XML is read: "?a=1&amp;b=2" becomes
// "?a=1&b=2". The output is not read again, so "&amp;amp;" gives "&amp;".
std::string unescapeAmpersands(std::string_view address) {
  std::string out;
  out.reserve(address.size());
  for (std::size_t i = 0; i < address.size();) {
    bool replaced = false;
    for (std::string_view entity : {"&amp;", "&#038;", "&#38;"}) {
      if (address.substr(i, entity.size()) == entity) {
        out += '&';
        i += entity.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) out += address[i++];
  }
  return out;
}

// Every tag of at most 200 characters ("<", no ">", ">") replaced by one space.
std::string stripTags(std::string_view html) {
  std::string out;
  out.reserve(html.size());
  std::size_t nextClose = html.find('>');
  for (std::size_t i = 0; i < html.size();) {
    if (html[i] == '<') {
      // The last ">" found is kept while it is still ahead, and npos stays npos, so the text is
      // searched for ">" only once overall.
      if (nextClose != std::string_view::npos && nextClose < i) nextClose = html.find('>', i);
      if (nextClose != std::string_view::npos && nextClose - i - 1 <= kTag) {
        out += ' ';
        i = nextClose + 1;
        continue;
      }
    }
    out += html[i++];
  }
  return out;
}

// Tries each position as the start of a day, month name and four-digit year, so a weekday in front
// needs no handling. "Tue, 05 Mar 2024 08:30:00 GMT" matches at "05" and gives 5 March 2024, 08:30
// UTC; seconds and zone are not read.
std::optional<TimePoint> rfc822Date(std::string_view s) {
  static constexpr std::string_view months[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                                "jul", "aug", "sep", "oct", "nov", "dec"};
  auto number = [&](std::size_t from, std::size_t count) {
    int n = 0;
    for (std::size_t i = 0; i < count; ++i) n = n * 10 + (s[from + i] - '0');
    return n;
  };
  auto digitsAt = [&](std::size_t from, std::size_t count) {
    if (from + count > s.size()) return false;
    for (std::size_t i = 0; i < count; ++i) {
      if (!isDigit(s[from + i])) return false;
    }
    return true;
  };
  auto spacesFrom = [&](std::size_t p) {
    while (p < s.size() && isAsciiSpace(s[p])) ++p;
    return p;
  };
  auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  for (std::size_t start = 0; start < s.size(); ++start) {
    // Both lengths are tried before start moves on, or "15 Mar" would match at its "5".
    for (std::size_t dayDigits : {std::size_t{2}, std::size_t{1}}) {
      if (!digitsAt(start, dayDigits)) continue;
      std::size_t p = start + dayDigits;
      const std::size_t afterDay = spacesFrom(p);
      if (afterDay == p) continue;
      p = afterDay;
      if (p + 3 > s.size() || !isLetter(s[p]) || !isLetter(s[p + 1]) || !isLetter(s[p + 2])) {
        continue;
      }
      const std::string name{lower(s[p]), lower(s[p + 1]), lower(s[p + 2])};
      // The rest of a longer name such as "March" is passed over by its lowercase letters; "MARCH"
      // stops at "C" and fails the space test.
      p += 3;
      while (p < s.size() && s[p] >= 'a' && s[p] <= 'z') ++p;
      const std::size_t afterMonth = spacesFrom(p);
      if (afterMonth == p || !digitsAt(afterMonth, 4)) continue;
      const int day = number(start, dayDigits);
      const int year = number(afterMonth, 4);
      p = afterMonth + 4;
      int hour = 0, minute = 0;
      const std::size_t timeAt = spacesFrom(p);
      if (timeAt > p) {
        for (std::size_t hourDigits : {std::size_t{2}, std::size_t{1}}) {
          if (digitsAt(timeAt, hourDigits) && timeAt + hourDigits < s.size() &&
              s[timeAt + hourDigits] == ':' && digitsAt(timeAt + hourDigits + 1, 2)) {
            hour = number(timeAt, hourDigits);
            minute = number(timeAt + hourDigits + 1, 2);
            break;
          }
        }
      }
      const auto month = std::find(std::begin(months), std::end(months), name);
      // The shape fitted but the name is no month, which ends the search: a real date further on
      // is not looked for.
      if (month == std::end(months)) return std::nullopt;
      using namespace std::chrono;
      const sys_days first{std::chrono::year{year} /
                           std::chrono::month{static_cast<unsigned>(month - months + 1)} /
                           std::chrono::day{1}};
      // The day is added to the first of the month as a count, so a day past the month's end runs
      // on: 31 Feb 2023 gives 3 March.
      const long long dayNumber = first.time_since_epoch().count() + day - 1;
      return local_time::fromSeconds(dayNumber * 86400 + hour * 3600 + minute * 60);
    }
  }
  return std::nullopt;
}

std::string childText(pugi::xml_node parent, std::string_view name) {
  const pugi::xml_node child = xml::firstChild(parent, name);
  return child ? xml::rawText(child) : std::string();
}

}  // namespace

std::optional<TimePoint> feed::parseDate(std::string_view raw) {
  std::string_view s = trimAscii(raw);
  if (s.empty()) return std::nullopt;
  if (auto iso = local_time::parseIso(s)) return iso;
  // ISO text is tried whole, but this search restarts at every position, so it gets only the first
  // 256 bytes.
  return rfc822Date(s.substr(0, kDateText));
}

// Follows viewer links to the file they open. For "play?file=/p/mon.puz" the path is no crossword
// but the parameter is, so "/p/mon.puz" becomes the next text, resolved against the viewer's
// address, and the next round returns it.
std::optional<std::string> crosswordLink(std::string_view text, const std::string& base) {
  std::string current(trimAscii(text));
  std::string against = base;
  // With kFileHops at 4 there are five rounds: the text itself and four addresses nested in it.
  for (int hop = 0; hop <= kFileHops; ++hop) {
    if (current.empty()) return std::nullopt;
    auto address = resolveUri(against, current);
    if (!address) return std::nullopt;
    Uri uri = parseUri(*address);
    if (!uri) return std::nullopt;
    const std::string scheme = text::toLower(textOf(g_uri_get_scheme(uri.get())));
    const std::string host = text::toLower(textOf(g_uri_get_host(uri.get())));
    if ((scheme != "https" && scheme != "http") || host.empty()) return std::nullopt;
    if (isCrossword(textOf(g_uri_get_path(uri.get())))) {
      // A Dropbox share link shows a preview page unless dl=1 asks for the file. The dot in
      // ".dropbox.com" keeps out hosts that merely end in the same letters.
      if (host == "dropbox.com" || host.ends_with(".dropbox.com")) {
        return withDownloadFlag(uri.get());
      }
      return address;
    }
    auto file = fileParameter(uri.get());
    if (!file || !isCrossword(*file)) return std::nullopt;
    current = std::string(trimAscii(*file));
    against = *address;
  }
  return std::nullopt;
}

bool looksLikeFeed(std::span<const std::uint8_t> bytes) {
  const std::string_view raw(reinterpret_cast<const char*>(bytes.data()),
                             std::min(bytes.size(), kSniff));
  const std::string decoded = utf8Lenient(raw);
  std::string_view head = decoded;
  while (!head.empty()) {
    std::size_t pos = 0;
    const char32_t c = text::nextCodePoint(head, pos);
    if (!puz::isTrimmed(c)) break;
    head.remove_prefix(pos);
  }
  if (!head.starts_with('<')) return false;
  // Searched for anywhere in the sample, since an XML declaration or comments may stand before the
  // root element.
  return head.find("<rss") != std::string_view::npos ||
         head.find("<feed") != std::string_view::npos ||
         head.find("<rdf:RDF") != std::string_view::npos;
}

Feed parseFeed(std::span<const std::uint8_t> bytes, const std::string& base) {
  if (bytes.size() > kFeedCap) throw FormatError("The feed is too large");
  std::string text =
      utf8Lenient(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  if (xml::declaresEntity(text)) throw FormatError("Not a readable feed");
  pugi::xml_document doc;
  // pugixml parses inside text and its nodes point into it, so text must stay unchanged and
  // outlive doc; being declared first, it is destroyed last.
  if (!doc.load_buffer_inplace(text.data(), text.size(), pugi::parse_default,
                               pugi::encoding_utf8)) {
    throw FormatError("Not a readable feed");
  }
  const pugi::xml_node root = doc.document_element();
  const std::string_view kind = root ? xml::localName(root.name()) : std::string_view();
  const bool atom = kind == "feed";
  if (!atom && kind != "rss" && kind != "RDF") throw FormatError("Not an RSS or Atom feed");

  pugi::xml_node channel = root;
  if (!atom) {
    if (pugi::xml_node found = xml::firstChild(root, "channel")) channel = found;
  }
  Feed feed;
  feed.title = puz::cleanText(childText(channel, "title"), 80);

  std::vector<pugi::xml_node> itemNodes;
  const std::string_view itemName = atom ? "entry" : "item";
  // Starts at the root and not at the channel, because RSS 1.0 puts its items beside the channel
  // element.
  xml::forEachDescendant(root, [&](pugi::xml_node n) {
    if (xml::isElement(n, itemName)) itemNodes.push_back(n);
    return itemNodes.size() < kItems;
  });

  for (const pugi::xml_node item : itemNodes) {
    FeedItem out;
    bool enclosure = false;
    auto add = [&](std::string_view candidate) {
      if (auto link = crosswordLink(candidate, base)) {
        // Compared after resolving, so a relative and an absolute spelling of one address count
        // once.
        if (std::find(out.links.begin(), out.links.end(), *link) == out.links.end()) {
          out.links.push_back(std::move(*link));
        }
      }
    };
    for (pugi::xml_node child = item.first_child(); child; child = child.next_sibling()) {
      if (child.type() != pugi::node_element) continue;
      const std::string_view name = xml::localName(child.name());
      if (name == "enclosure") {
        enclosure = true;
        add(xml::attr(child, "url"));
      } else if (name == "link") {
        if (xml::attr(child, "rel") == "enclosure") enclosure = true;
        if (atom) {
          add(xml::attr(child, "href"));
        } else {
          add(trimAscii(xml::rawText(child)));
        }
      } else if (name == "description" || name == "encoded" || name == "content" ||
                 name == "summary") {
        const std::string html = xml::rawText(child);
        forEachHref(html, [&](std::string_view address) { add(unescapeAmpersands(address)); });
      }
    }
    if (out.links.empty()) continue;
    out.title = puz::cleanText(childText(item, "title"), 120);
    std::string dateText = childText(item, atom ? "updated" : "pubDate");
    // The second name is tried only when the first is missing or blank; a first date that cannot
    // be read leaves the item undated.
    if (trimAscii(dateText).empty()) dateText = childText(item, atom ? "published" : "date");
    out.date = feed::parseDate(dateText);
    if (enclosure) {
      out.credit =
          puz::cleanText(stripTags(childText(item, atom ? "summary" : "description")), 600);
    }
    feed.items.push_back(std::move(out));
  }

  // Used for ordering only: the item's own date stays empty, which checkFeed takes as not old.
  const TimePoint undated = [] {
    using namespace std::chrono;
    // 1 January 1970, local time.
    return local_time::parseIso("1970-01-01").value_or(TimePoint{});
  }();
  // Stable, so items with equal dates, and the undated ones among themselves, keep the order of
  // the document.
  std::stable_sort(feed.items.begin(), feed.items.end(), [&](const FeedItem& a, const FeedItem& b) {
    return a.date.value_or(undated) > b.date.value_or(undated);
  });
  return feed;
}

}  // namespace quillet
