#pragma once

// A pasted web link: what lies behind it (a puzzle feed to follow or take once, a
// printable PDF, puzzle files or a zip of them, or a web page that carries a puzzle or
// links to one), and the puzzles of a feed taken once into "Added/". Pages are outside
// input: every scan of one is linear in its length and bounded in its matches.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "import/import.hpp"
#include "platform/async.hpp"
#include "sources/catalog/catalog.hpp"
#include "sources/engine/feed.hpp"

namespace quillet {

class SourcesState;

// The link is a puzzle feed; `source` describes it as a feed the user may follow.
struct LinkFeed {
  PuzzleSource source;
  Feed feed;
};
// The link is a printable PDF; `name` ends in ".pdf".
struct LinkPdf {
  std::vector<std::uint8_t> bytes;
  std::string name;
};
// Puzzles were saved; `page` is the page they came from (none for a file or archive),
// `offered` the unofficial feed of that page's site.
struct LinkPuzzles {
  ImportResult result;
  std::optional<std::string> page;
  std::optional<PuzzleSource> offered;
};
using LinkContents = std::variant<LinkFeed, LinkPdf, LinkPuzzles>;

// What a page holds: one link to a puzzle file, or an embedded puzzle as .puz bytes.
struct PageLink {
  std::string link;
};
struct PagePuzzle {
  std::vector<std::uint8_t> bytes;
};
using PageFind = std::variant<PageLink, PagePuzzle>;

// Downloads the link the user typed and tells what it is; puzzles are saved under
// "Added/" at once. Throws the fetch… messages and the download's messages, translated,
// and ZipPasswordNeeded or ZipPasswordWrong for an encrypted archive. With `resume`, kept
// between the runs of one link, a run with the passphrase does not write again what the
// run that asked for it wrote.
Task<LinkContents> lookAtLink(std::string libraryPath, std::string linkText, KeySet knownKeys,
                              std::optional<std::string> passphrase,
                              std::shared_ptr<SourcesState> sources,
                              std::shared_ptr<ImportResume> resume = nullptr);

// Saves the puzzles of at most the first 200 links of `feed` under "Added/"; every link
// that fails is a skip.
Task<ImportResult> importFeedPuzzles(std::string libraryPath, Feed feed, KeySet knownKeys);

// The puzzle a page carries or the one puzzle file it links to, or none. Throws the
// fetch… messages for a page too large, one linking several puzzles, or an embedded
// puzzle that cannot be read.
std::optional<PageFind> findInPage(const std::string& pageLink,
                                   std::span<const std::uint8_t> bytes);

// The puzzle-file link that `text` (resolved against `base`) is or names in its query
// ("puzzle", "file", "url", "src", two levels deep), or none.
std::optional<std::string> crosswordFileIn(std::string_view text, const std::string& base,
                                           int depth = 0);

// Whether the bytes start like an HTML page.
bool looksLikePage(std::span<const std::uint8_t> bytes);

// The unofficial feed of the link's site, the one whose pattern or links match the link
// first; none when the catalogue lists none for that site.
std::optional<PuzzleSource> unofficialFeedFor(const SourcesState& sources, const std::string& link);

// The link of a typed text; throws the translated fetchNotAWebLink for anything else.
std::string _webLink(std::string_view text);
// The feed document at `finalLink`; throws the translated fetchFeedUnreadable.
Feed _readFeed(std::span<const std::uint8_t> bytes, const std::string& finalLink);
// The feed a user may follow for `link`, read from `finalLink` as `feed`. Its id
// depends on the link's text alone.
PuzzleSource _followable(const std::string& link, const std::string& finalLink, const Feed& feed);

}  // namespace quillet
