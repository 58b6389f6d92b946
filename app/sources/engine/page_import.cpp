/*
 * Turns a web link into a feed to follow, a PDF or puzzles saved in the library. lookAtLink
 * downloads the link and tries its bytes as a feed, a PDF, a puzzle file and last a web page.
 * findInPage searches such a page and gives either an embedded puzzle or the link of a single
 * crossword file, which is then downloaded in turn. The page's address is remembered in the shared
 * SourcesState under the puzzle's key. importFeedPuzzles works through the links of a feed one by
 * one and notes failures in a shared ImportResult instead of stopping.
 */
#include "sources/engine/page_import.hpp"

#include <algorithm>
#include <cstdio>

#include "formats/text_formats.hpp"
#include "formats/unofficial_formats.hpp"
#include "import/add_dialog.hpp"
#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"
#include "l10n/message_codes.hpp"
#include "net/download.hpp"
#include "platform/text.hpp"
#include "platform/user_message.hpp"
#include "puzzle/ipuz.hpp"
#include "puzzle/puz_file.hpp"
#include "shell/dates.hpp"
#include "sources/engine/fetcher.hpp"
#include "sources/engine/web_address.hpp"
#include "sources/state/state.hpp"
#include "store/library_store.hpp"

namespace quillet {

namespace {

using web_address::findNoCase;
using web_address::isSpaceChar;
using web_address::lowerAscii;
using web_address::replaceAmp;
using web_address::startsWithNoCase;

using Bytes = std::vector<std::uint8_t>;

// 26'214'400 is 25 MiB. What a link holds is not known before the download, so this wide cap
// applies first, and the smaller caps for feeds and pages are tested on the bytes received.
constexpr std::size_t kLinkCap = 26'214'400;
// Bounds a feed itself and also each puzzle file that importFeedPuzzles downloads.
constexpr std::size_t kFeedCap = 2'097'152;
constexpr std::size_t kPageCap = 4'194'304;
constexpr std::size_t kMaxScripts = 200;
// Counts the attribute values looked at, not the crossword links found among them.
constexpr std::size_t kMaxAttributes = 5000;
constexpr std::size_t kMaxValue = 2000;
// Counts links over the whole feed, not per item.
constexpr std::size_t kMaxFeedLinks = 200;
constexpr std::string_view kIpuzDomain = "ipuz.org";
// _webLink recognises a refusal by comparing its whole text with this one. If webLink words it
// differently, the message is no longer replaced by the translated one.
constexpr std::string_view kNotAWebLink =
    "That doesn't look like a web link. It should start with https://";

// Bytes from 0x80 up belong to non-ASCII characters in UTF-8 and count as word characters, so
// "href" right after an accented letter does not start an attribute.
bool isWordChar(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u >= 0x80 || c == '_' || (c >= '0' && c <= '9') ||
         (lowerAscii(c) >= 'a' && lowerAscii(c) <= 'z');
}

// The result is a view into the given text, which must outlive it.
std::string_view trimmed(std::string_view s) {
  while (!s.empty() && isSpaceChar(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpaceChar(s.back())) s.remove_suffix(1);
  return s;
}

std::span<const std::uint8_t> bytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The bodies of <script[^>]{0,200}>([\s\S]+?)</script>, at most `most` of them, in
// page order. Once no "</script>" follows, none of the later openings can close either.
std::vector<std::string_view> scriptBodies(std::string_view page, std::size_t most) {
  std::vector<std::string_view> bodies;
  std::size_t at = findNoCase(page, "<script", 0);
  while (at != std::string_view::npos && bodies.size() < most) {
    std::size_t i = at + 7;
    // From i on, up to 200 characters may come before the ">", which then stands at i + 200 at the
    // latest; hence 201.
    const std::size_t limit = std::min(page.size(), i + 201);
    while (i < limit && page[i] != '>') ++i;
    if (i >= limit || page[i] != '>') {
      // The search goes on just one character further, so a "<script" within the rejected stretch
      // is still found.
      at = findNoCase(page, "<script", at + 1);
      continue;
    }
    // In "<script></script>" the body would start at 8 and the search for the end at 9, past the
    // "<" of the closing tag. That tag therefore does not close an empty body.
    const std::size_t bodyStart = i + 1;
    // The body takes at least one character.
    const std::size_t close = bodyStart < page.size() ? findNoCase(page, "</script>", bodyStart + 1)
                                                      : std::string_view::npos;
    if (close == std::string_view::npos) break;
    bodies.push_back(page.substr(bodyStart, close - bodyStart));
    at = findNoCase(page, "<script", close + 9);
  }
  return bodies;
}

// The values of \b(?:href|src|data-[\w-]{1,40})\s*=\s*["']([^"'<>]{1,2000})["'], at
// most `most` of them, found without backtracking.
std::optional<std::pair<std::size_t, std::string_view>> attributeAt(std::string_view page,
                                                                    std::size_t at) {
  // Stands for the \b of the pattern: "src" in "xsrc" is no attribute name.
  if (at > 0 && isWordChar(page[at - 1])) return std::nullopt;
  std::size_t i = at;
  if (startsWithNoCase(page, i, "href")) {
    i += 4;
  } else if (startsWithNoCase(page, i, "src")) {
    i += 3;
  } else if (startsWithNoCase(page, i, "data-")) {
    i += 5;
    const std::size_t from = i;
    while (i < page.size() && i - from < 40 && (isWordChar(page[i]) || page[i] == '-')) ++i;
    if (i == from) return std::nullopt;
    // [\w-]{1,40} may stop short of a longer name only when "=" follows; it cannot here.
    if (i < page.size() && (isWordChar(page[i]) || page[i] == '-')) return std::nullopt;
  } else {
    return std::nullopt;
  }
  while (i < page.size() && isSpaceChar(page[i])) ++i;
  if (i >= page.size() || page[i] != '=') return std::nullopt;
  ++i;
  while (i < page.size() && isSpaceChar(page[i])) ++i;
  if (i >= page.size() || (page[i] != '"' && page[i] != '\'')) return std::nullopt;
  const std::size_t from = ++i;
  // The loop may take one character more than allowed, which is how a value that is too long
  // shows. One of 2000 characters stops at its quote with length 2000; a longer one stops at 2001
  // and is refused below.
  while (i < page.size() && i - from <= kMaxValue) {
    const char c = page[i];
    if (c == '"' || c == '\'' || c == '<' || c == '>') break;
    ++i;
  }
  const std::size_t length = i - from;
  if (length == 0 || length > kMaxValue || i >= page.size()) return std::nullopt;
  // The loop also stops at "<" and ">", which do not end a value. Either kind of quote may close
  // it, whichever opened it.
  if (page[i] != '"' && page[i] != '\'') return std::nullopt;
  // The first part is the position after the closing quote, where attributeValues goes on.
  return std::pair{i + 1, page.substr(from, length)};
}

std::vector<std::string_view> attributeValues(std::string_view page, std::size_t most) {
  std::vector<std::string_view> values;
  for (std::size_t at = 0; at < page.size() && values.size() < most;) {
    const char c = lowerAscii(page[at]);
    // The accepted names start with one of these letters, so attributeAt is not called for other
    // positions. After a match the scan jumps past the value, so text inside it is not read as
    // another attribute.
    if (c == 'h' || c == 's' || c == 'd') {
      if (auto found = attributeAt(page, at)) {
        values.push_back(found->second);
        at = found->first;
        continue;
      }
    }
    ++at;
  }
  return values;
}

// Gives the reader's reason to the user inside a translated message. It never returns, so
// findInPage needs no result after calling it.
[[noreturn]] void unreadableCrossword(const FormatError& failure) {
  const auto& l10n = L10n::current();
  throw UserMessage(msg::fetchPageCrosswordUnreadable(problemText(l10n, failure)));
}

std::string hex32(std::uint32_t value) {
  // Eight hex digits and the closing zero. Short values are not padded: 255 gives "ff".
  char buffer[9];
  std::snprintf(buffer, sizeof buffer, "%x", value);
  return buffer;
}

// FNV-1a over the text: the same in every build and run.
std::uint32_t linkHash(std::string_view text) {
  std::uint32_t hash = 2166136261u;
  for (const char c : text) {
    // The cast keeps bytes from 0x80 up from being sign-extended, which would change the upper
    // bits of the hash where char is signed.
    hash ^= static_cast<std::uint8_t>(c);
    hash *= 16777619u;
  }
  return hash;
}

// Gives an empty text for a link that can't be parsed, so two such links would seem to share a
// host. unofficialFeedFor guards against that.
std::string hostOf(const std::string& link) {
  const auto parts = web_address::parse(link);
  return parts ? parts->host : std::string();
}

// A name for a link's puzzle: the last segment of its path, else its host.
std::string linkName(const std::string& link) {
  std::string segment = web_address::lastSegment(link);
  return segment.empty() ? hostOf(link) : segment;
}

}  // namespace

std::string _webLink(std::string_view text) {
  try {
    return webLink(text);
  } catch (const UserMessage& refused) {
    // Only this one refusal is replaced; the others go on unchanged.
    if (refused.what() == kNotAWebLink) throw UserMessage(msg::fetchNotAWebLink());
    throw;
  }
}

Feed _readFeed(std::span<const std::uint8_t> bytes, const std::string& finalLink) {
  try {
    return parseFeed(bytes, finalLink);
  } catch (const FormatError&) {
    throw UserMessage(msg::fetchFeedUnreadable());
  }
}

// Builds the source under which a custom feed can be followed. The id and url come from the link
// as asked for, so the id stays the same when a redirect leads elsewhere later; the homepage and
// the fallback name come from the final address.
PuzzleSource _followable(const std::string& link, const std::string& finalLink, const Feed& feed) {
  const auto parts = web_address::parse(finalLink);
  PuzzleSource source;
  source.id = "custom-" + hex32(linkHash(link));
  source.name = !feed.title.empty() ? feed.title : (parts ? parts->host : std::string());
  source.kind = SourceKind::rss;
  source.url = link;
  source.homepage = parts ? parts->scheme + "://" + parts->host : std::string();
  source.custom = true;
  return source;
}

// Only the first 1024 bytes are read, so a "<head" or "<body" further on does not count.
bool looksLikePage(std::span<const std::uint8_t> bytes) {
  const std::string head =
      web_address::utf8Replaced(bytes.first(std::min<std::size_t>(bytes.size(), 1024)));
  std::string lower;
  lower.reserve(head.size());
  for (const char c : trimmed(head)) lower.push_back(lowerAscii(c));
  // Trimming the end too is harmless: the tests below read the start and the middle.
  return lower.starts_with("<!doctype html") || lower.starts_with("<html") ||
         lower.find("<head") != std::string::npos || lower.find("<body") != std::string::npos;
}

// Tells whether a text from a page leads to a crossword file, either by its own path or through a
// query parameter that holds another link. For "view?file=a.puz" the path does not match, so
// "a.puz" is resolved against the viewer's address and tried one level deeper. At depth 3 the
// search ends, which bounds links nested in links.
std::optional<std::string> crosswordFileIn(std::string_view text, const std::string& base,
                                           int depth) {
  if (text.empty() || text::utf16Length(text) > kMaxValue || depth >= 3) return std::nullopt;
  const auto resolved = web_address::resolve(base, replaceAmp(trimmed(text)));
  if (!resolved) return std::nullopt;
  const auto parts = web_address::parse(*resolved);
  if (!parts || !web_address::isWeb(*parts)) return std::nullopt;
  std::string path;
  for (const char c : parts->path) path.push_back(lowerAscii(c));
  // Only the path is compared, in lower case, so "/A.PUZ?x=1" matches. The returned link keeps its
  // own case and query and loses just the fragment.
  for (std::string_view ending : {".puz", ".ipuz", ".jpz", ".xd", ".exolve"}) {
    if (path.ends_with(ending)) return web_address::withoutFragment(*resolved);
  }
  // The names are tried in this order, and the first whose value leads to a crossword file
  // decides.
  for (std::string_view name : {"puzzle", "file", "url", "src"}) {
    if (const auto value = web_address::queryParam(*resolved, name)) {
      if (auto found = crosswordFileIn(*value, *resolved, depth + 1)) return found;
    }
  }
  return std::nullopt;
}

// Looks for a crossword in three places: the page's own link, puzzle data inside the page, and
// links in its attributes. Nothing found gives an empty result, while a damaged puzzle or several
// different files throw a message for the user.
std::optional<PageFind> findInPage(const std::string& pageLink,
                                   std::span<const std::uint8_t> bytes) {
  if (bytes.size() > kPageCap) throw UserMessage(msg::fetchPageTooLarge());
  // A viewer's link may name the file in its query, and then the page need not be read.
  if (auto own = crosswordFileIn(pageLink, pageLink)) return PageLink{*own};
  const std::string page = web_address::utf8Replaced(bytes);
  // Once a format is recognised, a failure of its reader ends the search with a message; the links
  // further down are not tried instead.
  try {
    if (text_formats::looksLikeExolve(bytes)) return PagePuzzle{text_formats::exolveToPuz(bytes)};
    if (unofficial_formats::guardianDataInPage(page)) {
      return PagePuzzle{unofficial_formats::guardianToPuz(bytes)};
    }
    for (std::string_view body : scriptBodies(page, kMaxScripts)) {
      body = trimmed(body);
      // These two plain text tests spare the ipuz check for ordinary scripts. The first script
      // that passes all the tests is used.
      if (!body.starts_with('{') || body.find(kIpuzDomain) == std::string_view::npos) continue;
      if (!ipuz::looksLikeIpuz(bytesOf(body))) continue;
      return PagePuzzle{ipuz::ipuzToPuz(bytesOf(body))};
    }
  } catch (const FormatError& failure) {
    unreadableCrossword(failure);
  }
  std::vector<std::string> links;
  for (std::string_view value : attributeValues(page, kMaxAttributes)) {
    auto found = crosswordFileIn(value, pageLink);
    // A file linked twice counts once. Fragments are already gone, so "a.puz" and "a.puz#top" are
    // the same file here.
    if (found && std::find(links.begin(), links.end(), *found) == links.end()) {
      links.push_back(std::move(*found));
    }
  }
  if (links.empty()) return std::nullopt;
  // The code does not choose between several files; the user is told how many there are.
  if (links.size() > 1) {
    throw UserMessage(msg::fetchPageManyPuzzles(static_cast<int>(links.size())));
  }
  return PageLink{links.front()};
}

// Finds an unofficial source to offer for a link. Sources on the same host are gathered first;
// among them one whose pattern or item list fits the link wins, else the first in the order of
// unofficialSources. No source on the host gives an empty result.
std::optional<PuzzleSource> unofficialFeedFor(const SourcesState& sources,
                                              const std::string& link) {
  const auto target = web_address::parse(link);
  if (!target) return std::nullopt;
  std::vector<PuzzleSource> candidates;
  for (auto& source : sources.unofficialSources()) {
    const bool sameSite = (!source.url.empty() && hostOf(source.url) == target->host) ||
                          (!source.homepage.empty() && hostOf(source.homepage) == target->host);
    if (sameSite && !target->host.empty()) candidates.push_back(std::move(source));
  }
  const std::string plain = web_address::withoutFragment(link);
  for (const auto& source : candidates) {
    if (source.kind == SourceKind::listing && !source.pattern.empty() &&
        _patternFinds(source.pattern, target->path).value_or(false)) {
      return source;
    }
    if (source.kind == SourceKind::fixed &&
        std::find(source.items.begin(), source.items.end(), plain) != source.items.end()) {
      return source;
    }
  }
  if (candidates.empty()) return std::nullopt;
  return candidates.front();
}

// The arguments are taken by value because they are used after the coroutine has been suspended;
// sources is shared with the caller and is changed by rememberPage near the end.
Task<LinkContents> lookAtLink(std::string libraryPath, std::string linkText, KeySet knownKeys,
                              std::optional<std::string> passphrase,
                              std::shared_ptr<SourcesState> sources,
                              std::shared_ptr<ImportResume> resume) {
  const std::string link = _webLink(linkText);
  download::Result got = co_await download::download(link, kLinkCap);
  // Names, relative links and the remembered page use this address, not the one asked for.
  const std::string finalLink = got.finalAddress;

  if (looksLikeFeed(got.bytes)) {
    if (got.bytes.size() > kFeedCap) throw UserMessage(msg::fetchFeedTooLarge());
    Feed feed = _readFeed(got.bytes, finalLink);
    if (feed.items.empty()) throw UserMessage(msg::fetchFeedEmpty());
    PuzzleSource source = _followable(link, finalLink, feed);
    co_return LinkFeed{std::move(source), std::move(feed)};
  }

  if (isPdfFile({}, got.bytes)) {
    std::string name = linkName(finalLink);
    std::string lower;
    for (const char c : name) lower.push_back(lowerAscii(c));
    // A name such as "print" becomes "print.pdf", while "A.PDF" keeps its spelling because only
    // the copy is in lower case.
    if (!lower.ends_with(".pdf")) name += ".pdf";
    co_return LinkPdf{std::move(got.bytes), std::move(name)};
  }

  std::optional<ImportResult> direct =
      co_await importDownloaded(libraryPath, got.bytes, finalLink, knownKeys, passphrase, resume);
  // The link was the puzzle file itself, so there is no page to remember and no source to offer.
  // An empty result means that the bytes may still be a page.
  if (direct) co_return LinkPuzzles{std::move(*direct), std::nullopt, std::nullopt};

  std::optional<PageFind> found;
  if (looksLikePage(got.bytes)) found = findInPage(finalLink, got.bytes);
  if (!found) throw UserMessage(msg::fetchLinkHasNoPuzzle());
  std::optional<PuzzleSource> offered = unofficialFeedFor(*sources, finalLink);

  // Both branches fill result. puzzle is kept only to work out the key under which the page is
  // remembered.
  std::optional<ImportResult> result;
  Bytes puzzle;
  if (auto* embedded = std::get_if<PagePuzzle>(&*found)) {
    auto saving = std::make_shared<ImportResult>(knownKeys);
    std::string name = PuzFile::parse(embedded->bytes).title();
    if (name.empty()) name = hostOf(finalLink);
    puzzle = embedded->bytes;
    (void)co_await savePuzzleBytes(LibraryStore(libraryPath), embedded->bytes, name, saving,
                                   "Added", name);
    result = std::move(*saving);
  } else {
    const std::string& fileLink = std::get<PageLink>(*found).link;
    download::Result file = co_await download::download(fileLink, kLinkCap);
    result = co_await importDownloaded(libraryPath, file.bytes, file.finalAddress, knownKeys,
                                       passphrase, resume);
    if (!result) throw UserMessage(msg::fetchPageLinkUnreadable());
    // The import has already succeeded here. The file is converted once more just for its key, so
    // a failure only means that the page is not remembered; the result is still returned.
    bool converted = true;
    try {
      puzzle = co_await asPuzzle(file.bytes);
    } catch (const std::exception&) {
      converted = false;
    }
    if (!converted) co_return LinkPuzzles{std::move(*result), finalLink, std::move(offered)};
  }
  try {
    sources->rememberPage(PuzFile::parse(puzzle).key(), finalLink);
  } catch (const FormatError&) {
    // A page whose puzzle has no readable key is simply not remembered.
  }
  co_return LinkPuzzles{std::move(*result), finalLink, std::move(offered)};
}

// Downloads and saves the puzzles of a feed. A link that fails is noted as skipped and the next
// one is tried, so the result may hold both saved and skipped puzzles.
Task<ImportResult> importFeedPuzzles(std::string libraryPath, Feed feed, KeySet knownKeys) {
  // savePuzzleBytes gets this pointer on each call, so the outcomes of all links gather in one
  // object.
  auto result = std::make_shared<ImportResult>(std::move(knownKeys));
  const LibraryStore store(libraryPath);
  std::size_t count = 0;
  for (const FeedItem& item : feed.items) {
    for (const std::string& link : item.links) {
      // Failed links count too. The 200th link is still tried; at the 201st the count is 200 and
      // the import ends with what it has.
      if (count++ >= kMaxFeedLinks) co_return std::move(*result);
      const std::string name = !item.title.empty() ? item.title : linkName(link);
      Bytes puz;
      std::optional<SkipReason> skipped;
      // Each handler picks the reason shown for the skipped link. The broadest one stands last,
      // since an earlier std::exception handler would take the cases meant for the others.
      try {
        download::Result got = co_await download::download(link, kFeedCap);
        puz = co_await asPuzzle(std::move(got.bytes), item.credit);
      } catch (const UnsupportedPuzzle& unsupported) {
        skipped = unsupported;
      } catch (const FormatError&) {
        skipped = Why::notCrosswordQuilletReads;
      } catch (const std::exception&) {
        skipped = Why::notDownloadableAsCrossword;
      }
      if (skipped) {
        result->skip(name, std::move(*skipped));
        continue;
      }
      std::string title;
      // A title that can't be read does not stop the saving; the item's name takes its place in
      // the stem.
      try {
        title = PuzFile::parse(puz).title();
      } catch (const FormatError&) {
        title.clear();
      }
      // An item without a date is filed under today.
      const Day day = localDay(item.date.value_or(fetchNow()));
      const std::string stem = main::isoDate(day) + " - " + (title.empty() ? name : title);
      (void)co_await savePuzzleBytes(store, std::move(puz), stem, result, "Added", name);
    }
  }
  co_return std::move(*result);
}

}  // namespace quillet
