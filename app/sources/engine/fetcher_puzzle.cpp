// Fetching one feed puzzle and telling the format of downloaded bytes.

#include <cstring>

#include "formats/grid_pages.hpp"
#include "formats/intl_formats.hpp"
#include "formats/jpz.hpp"
#include "formats/text_formats.hpp"
#include "formats/unofficial_formats.hpp"
#include "net/download.hpp"
#include "puzzle/ipuz.hpp"
#include "puzzle/puz_file.hpp"
#include "puzzle/puz_writer.hpp"
#include "shell/dates.hpp"
#include "sources/engine/fetcher.hpp"
#include "sources/engine/web_address.hpp"

namespace quillet {

namespace {

using Bytes = std::vector<std::uint8_t>;
using unofficial_formats::AnswersNotOut;

// 4'194'304 is 4 MiB. It bounds the formats whose links may lead to a web page, and also each
// follow-up download made from such a page.
constexpr std::size_t kPageCap = 4'194'304;
constexpr std::size_t kFileCap = 2'097'152;

// The name is compared at offset 2, so bytes 2 to 12 are read; the length test comes first and
// keeps memcmp inside the buffer.
bool isPuzFile(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 14 && std::memcmp(bytes.data() + 2, "ACROSS&DOWN", 11) == 0;
}

// Only the leading "PK" is tested, not what the archive holds. asPuzzle gives such bytes to the
// jpz reader.
bool isZip(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 5 && bytes[0] == 0x50 && bytes[1] == 0x4B;
}

// The language a reader is given: the caller's, or the reader's own default for "en"
// and none.
std::string langOr(const std::string& lang, std::string_view fallback) {
  // With the fallback "fr", both "" and "en" give "fr", while "es" stays "es".
  return lang.empty() || lang == "en" ? std::string(fallback) : lang;
}

// Crossword Compiler and CrosswordLabs record no language for "en".
std::string langOrNone(const std::string& lang) {
  return lang == "en" ? std::string() : lang;
}

std::string textOf(std::span<const std::uint8_t> bytes) {
  return web_address::utf8Replaced(bytes);
}

// The link is taken by value so that it lives in the coroutine's frame. finalLink is a plain
// pointer: the caller's string must outlive the await, and it is written only once the download
// has succeeded. Callers need it as the base for links found in the page.
Task<Bytes> fetchBytes(std::string link, std::size_t cap, std::string* finalLink = nullptr) {
  download::Result got = co_await download::download(std::move(link), cap, fetchClock().limits);
  if (finalLink) *finalLink = got.finalAddress;
  co_return std::move(got.bytes);
}

}  // namespace

// This cap holds for the first download of a puzzle only; the later ones in this file use kPageCap
// directly.
std::size_t _maxFile(const PuzzleSource& feed) {
  switch (feed.format) {
    case SourceFormat::guardian:
    case SourceFormat::raetselzentrale:
    case SourceFormat::przekroj:
    case SourceFormat::crosswordCompiler:
    case SourceFormat::giocaCruciverba:
    case SourceFormat::crosswordLabs:
      return kPageCap;
    default:
      return kFileCap;
  }
}

// Adds a language only where one is missing. The bytes come back as an unchanged copy for no
// language or "en", and for a puzzle that already has a language or is scrambled. The first test
// comes before the parse, so with "en" even unreadable bytes pass through without an error.
std::vector<std::uint8_t> withLanguage(std::span<const std::uint8_t> bytes, std::string_view lang) {
  if (lang.empty() || lang == "en") return Bytes(bytes.begin(), bytes.end());
  const PuzFile puzzle = PuzFile::parse(bytes);
  if (puzzle.extras().lang || puzzle.scrambled()) return Bytes(bytes.begin(), bytes.end());
  return ipuz::puzWithLanguage(bytes, std::string(lang));
}

// Turns downloaded bytes into .puz bytes. A named format goes straight to its reader, without a
// look at the bytes, so a caller that names one must already hold the puzzle data and not the page
// around it. Only auto_ leaves the switch and reaches the format tests below.
Task<std::vector<std::uint8_t>> asPuzzle(std::vector<std::uint8_t> bytes, std::string credit,
                                         SourceFormat format, std::string lang) {
  using namespace intl_formats;
  using namespace unofficial_formats;
  using namespace grid_pages;
  switch (format) {
    case SourceFormat::auto_:
      break;
    case SourceFormat::brainsonly:
      co_return brainsOnlyToPuz(bytes);
    case SourceFormat::guardian:
      co_return guardianToPuz(bytes);
    case SourceFormat::tca:
      co_return tcaToPuz(bytes);
    case SourceFormat::rcijeux:
      co_return rciJeuxToPuz(bytes, langOr(lang, "fr"));
    case SourceFormat::raetselzentrale:
      co_return raetselZentraleToPuz(bytes, langOr(lang, "de"));
    case SourceFormat::fortyTwoPuzzles:
      co_return fortyTwoPuzzlesToPuz(bytes, langOr(lang, "nl"));
    case SourceFormat::przekroj:
      co_return przekrojToPuz(bytes, langOr(lang, "pl"));
    case SourceFormat::crosswordCompiler:
      co_return crosswordCompilerToPuz(bytes, langOrNone(lang));
    case SourceFormat::giocaCruciverba:
      co_return giocaCruciverbaToPuz(bytes, langOr(lang, "it"));
    case SourceFormat::crosswordLabs:
      co_return crosswordLabsToPuz(bytes, langOrNone(lang));
    case SourceFormat::coquetel:
      co_return coquetelToPuz(bytes, langOr(lang, "pt"));
    // The Montevideo reader needs an item id to pick a puzzle from the file, and none is passed
    // here. fetchSourcePuzzle calls that reader itself.
    case SourceFormat::montevideo:
      throw ReadProblem(Why::notCrosswordFile);
  }

  if (isPuzFile(bytes)) {
    (void)PuzFile::parse(bytes);  // a damaged file fails here, not in another reader
    // The original bytes are returned, not a rewritten copy of the parsed puzzle.
    co_return std::move(bytes);
  }
  // The credit reaches only the ipuz and jpz readers; the other formats ignore it.
  if (ipuz::looksLikeIpuz(bytes)) co_return ipuz::ipuzToPuz(bytes, credit);
  if (jpz::looksLikeJpzXml(bytes) || isZip(bytes)) {
    Bytes puz = co_await jpz::jpzToPuz(bytes, credit);
    co_return puz;
  }
  // From here on the readers and fallback languages repeat those of the switch, so a change to one
  // list belongs in the other too. The first test that accepts the bytes decides.
  if (looksLikeBrainsOnly(bytes)) co_return brainsOnlyToPuz(bytes);
  if (looksLikeTca(bytes)) co_return tcaToPuz(bytes);
  if (looksLikeRciJeux(bytes)) co_return rciJeuxToPuz(bytes, langOr(lang, "fr"));
  if (looksLikeRaetselZentrale(bytes)) co_return raetselZentraleToPuz(bytes, langOr(lang, "de"));
  if (looksLikeFortyTwoPuzzles(bytes)) co_return fortyTwoPuzzlesToPuz(bytes, langOr(lang, "nl"));
  if (looksLikePrzekroj(bytes)) co_return przekrojToPuz(bytes, langOr(lang, "pl"));
  if (looksLikeCrosswordCompiler(bytes)) co_return crosswordCompilerToPuz(bytes, langOrNone(lang));
  if (looksLikeGiocaCruciverba(bytes)) co_return giocaCruciverbaToPuz(bytes, langOr(lang, "it"));
  if (looksLikeCrosswordLabs(bytes)) co_return crosswordLabsToPuz(bytes, langOrNone(lang));
  if (looksLikeCoquetel(bytes)) co_return coquetelToPuz(bytes, langOr(lang, "pt"));
  // The text reader comes last and answers with an empty optional when it does not take the bytes,
  // which leads to the general error below.
  if (auto text = text_formats::textFormatToPuz(bytes)) co_return std::move(*text);
  throw ReadProblem(Why::notCrosswordFile);
}

// Gets the puzzle data behind a web page: from a data link in the page itself, else from one in
// its twin page. The twin is tried once and its own twin is not looked for, so at most two
// downloads follow the page.
Task<std::vector<std::uint8_t>> _crosswordCompilerData(std::vector<std::uint8_t> page,
                                                       std::string pageLink) {
  std::optional<std::string> data = grid_pages::crosswordCompilerDataLink(textOf(page), pageLink);
  if (!data) {
    const auto twin = grid_pages::puzzlePageTwin(textOf(page), pageLink);
    if (!twin) throw ReadProblem(Why::noCrosswordOnPage);
    std::string twinFinal;
    const Bytes twinPage = co_await fetchBytes(*twin, kPageCap, &twinFinal);
    // Links in the twin are read against the twin's own final address, not that of the first page.
    data = grid_pages::crosswordCompilerDataLink(textOf(twinPage), twinFinal);
    if (!data) throw ReadProblem(Why::noCrosswordOnPage);
  }
  Bytes file = co_await fetchBytes(*data, kPageCap);
  // asPuzzle will not test the bytes of a named format, so they are tested here.
  if (!grid_pages::looksLikeCrosswordCompiler(file)) throw ReadProblem(Why::notCrosswordFile);
  co_return file;
}

Task<std::vector<std::uint8_t>> _raetselRiddle(std::vector<std::uint8_t> page, std::string pageLink,
                                               std::optional<Day> date) {
  const std::string text = textOf(page);
  const auto id = intl_formats::raetselRiddleId(text);
  if (!id) throw ReadProblem(Why::noCrosswordOnPage);
  // The page is refused only when both days are known and differ. Without a requested date, or
  // without a day on the page, the riddle is fetched all the same.
  if (date) {
    const auto pageDay = intl_formats::raetselPageDay(text);
    if (pageDay && main::isoDate(*pageDay) != main::isoDate(*date)) throw AnswersNotOut();
  }
  const auto riddle = intl_formats::raetselRiddleLink(pageLink, *id);
  if (!riddle) throw ReadProblem(Why::noCrosswordOnPage);
  Bytes bytes = co_await fetchBytes(*riddle, kPageCap);
  co_return bytes;
}

// Fetches one puzzle of a feed: download, replace a web page by the data behind it, convert, then
// add the language. The arguments are taken by value because the coroutine uses them after it has
// been suspended.
Task<std::vector<std::uint8_t>> fetchSourcePuzzle(PuzzleSource feed, std::string link,
                                                  std::optional<StateTime> date,
                                                  std::string credit) {
  // An empty day switches off each date check below.
  const std::optional<Day> day = date ? std::optional<Day>(localDay(*date)) : std::nullopt;
  if (feed.kind == SourceKind::collection) {
    const auto id = collectionItemId(link);
    // Fragments are left out of the comparison, so a link that differs from the feed's address
    // only after "#" is accepted, provided it yields an item id.
    if (!id || web_address::withoutFragment(link) != web_address::withoutFragment(feed.url)) {
      throw ReadProblem(Why::noCrosswordOnPage);
    }
    const Bytes file = co_await _collectionFile(feed);
    if (feed.format != SourceFormat::montevideo) throw ReadProblem(Why::notCrosswordFile);
    const Bytes puz =
        intl_formats::montevideoToPuz(file, *id, feed.lang == "en" ? "es" : feed.lang);
    co_return withLanguage(puz, feed.lang);
  }

  // A daily feed of this format is answered only for today. Any other day, past or future, ends
  // here before anything is downloaded.
  if (feed.format == SourceFormat::crosswordCompiler && feed.daily && day &&
      main::isoDate(*day) != main::isoDate(localDay(fetchNow()))) {
    throw AnswersNotOut();
  }
  std::string finalLink;
  Bytes bytes = co_await fetchBytes(web_address::withoutFragment(link), _maxFile(feed), &finalLink);
  // A link may give the puzzle data at once or a page that leads to it. Each step replaces bytes
  // only in the second case, so that asPuzzle gets what the named reader expects.
  switch (feed.format) {
    case SourceFormat::raetselzentrale:
      if (!intl_formats::looksLikeRaetselZentrale(bytes)) {
        bytes = co_await _raetselRiddle(std::move(bytes), finalLink, day);
      }
      break;
    case SourceFormat::crosswordCompiler:
      if (!grid_pages::looksLikeCrosswordCompiler(bytes)) {
        bytes = co_await _crosswordCompilerData(std::move(bytes), finalLink);
      }
      break;
    case SourceFormat::crosswordLabs:
      if (!grid_pages::looksLikeCrosswordLabs(bytes)) {
        const auto embed = grid_pages::crosswordLabsEmbedLink(textOf(bytes));
        if (!embed) throw ReadProblem(Why::noCrosswordOnPage);
        bytes = co_await fetchBytes(*embed, kPageCap);
      }
      break;
    case SourceFormat::fortyTwoPuzzles:
      if (day) {
        const auto pageDay = intl_formats::fortyTwoPuzzlesDay(bytes);
        // A page that shows another day's puzzle is refused; one without a readable day is
        // accepted.
        if (pageDay && main::isoDate(*pageDay) != main::isoDate(*day)) {
          throw ReadProblem(Why::noCrosswordOnPage);
        }
      }
      break;
    default:
      break;
  }
  const Bytes puz = co_await asPuzzle(std::move(bytes), credit, feed.format, feed.lang);
  // The readers may have set a language already, and withLanguage then leaves the puzzle as it is.
  co_return withLanguage(puz, feed.lang);
}

}  // namespace quillet
