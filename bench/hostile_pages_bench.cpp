// Every foreign-format reader and page scan on pages of the largest size it takes (4 MiB
// of a page, 2 MiB of a file), stuffed with text that is hard on hand-written scanners:
// runs of brackets, quotes, backslashes, tag and assignment openers, one endless line or
// endless lines.
// The filler goes in front of a typical puzzle and into the middle of one of its clues.
// Each must finish in well under a second; one timed run each, in milliseconds.
//
// Under the sanitizers (the test build runs every benchmark once) the pages are smaller,
// so that the run stays short; the figures mean nothing there.

#include <benchmark/benchmark.h>

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "format_samples.hpp"
#include "formats/arrow_words.hpp"
#include "formats/grid_pages.hpp"
#include "formats/intl_formats.hpp"
#include "formats/jpz.hpp"
#include "formats/page_text.hpp"
#include "formats/script_literal.hpp"
#include "formats/text_formats.hpp"
#include "formats/unofficial_formats.hpp"
#include "puzzle/read_problem.hpp"

namespace {

using namespace quillet;
using namespace samples;

// The most each reader takes: 4 MiB of a page, 2 MiB of a text or XML file.
constexpr std::size_t pageLimit = 4 * 1024 * 1024;
constexpr std::size_t fileLimit = 2 * 1024 * 1024;
#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t scale = 64;
#else
constexpr std::size_t scale = 1;
#endif

using Bytes = std::span<const std::uint8_t>;

std::string_view textOf(Bytes b) {
  return {reinterpret_cast<const char*>(b.data()), b.size()};
}

const std::string page =
    "<html><head><title>Puzzle 123</title><script id=\"ccpuz-puzzle-data-123\" "
    "src=\"/data/puzzle-123.js\"></script><script>var XMLFILE = \"/data/p.xml\";</script>"
    "</head><body><p>A clue of typical length</p><a href=\"/a/puzzle-123-answers\">answers</a>"
    "<iframe src=\"https://crosswordlabs.com/embed/daily-1\"></iframe>"
    "<script>window.__riddleId = 12345; window.__datetime = \"2026-12-14T06:00\";</script>"
    "</body></html>";

struct Reader {
  const char* name;
  std::string sample;
  std::function<void(Bytes)> read;
  std::size_t size = pageLimit;
};

std::vector<Reader> readers() {
  const auto at = std::chrono::year_month_day{std::chrono::year{2026} / 12 / 14};
  return {
      {"router", xdText(), [](Bytes b) { text_formats::textFormatToPuz(b); }, fileLimit},
      {"xd", xdText(), [](Bytes b) { text_formats::xdToPuz(b); }, fileLimit},
      {"exolve", exolveText(), [](Bytes b) { text_formats::exolveToPuz(b); }, fileLimit},
      {"jpz", jpzText(), [](Bytes b) { jpz::jpzXmlToPuz(b); }, fileLimit},
      {"guardian", guardianText(), [](Bytes b) { unofficial_formats::guardianToPuz(b); }},
      {"guardian_sniff", guardianText(),
       [](Bytes b) { benchmark::DoNotOptimize(unofficial_formats::looksLikeGuardian(b)); }},
      {"tca", tcaText(), [](Bytes b) { unofficial_formats::tcaToPuz(b); }},
      {"brainsonly", brainsOnlyText(), [](Bytes b) { unofficial_formats::brainsOnlyToPuz(b); }},
      {"month_index", "[{\"date\": \"2026-12-14\", \"feedUrl\": \"https://ex.test/p/1\"}]",
       [at](Bytes b) { unofficial_formats::parseMonthIndex(b, "ex.test", "https", at); }},
      {"crosswordlabs", crosswordLabsText(),
       [](Bytes b) { grid_pages::crosswordLabsToPuz(b, "en"); }},
      {"crosswordlabs_embed", page,
       [](Bytes b) { benchmark::DoNotOptimize(grid_pages::crosswordLabsEmbedLink(textOf(b))); }},
      {"gioca", giocaText(), [](Bytes b) { intl_formats::giocaCruciverbaToPuz(b, "it"); }},
      {"montevideo", montevideoText(), [](Bytes b) { intl_formats::montevideoToPuz(b, 1, "es"); }},
      {"montevideo_list", montevideoText(), [](Bytes b) { intl_formats::montevideoPuzzles(b); }},
      {"coquetel", coquetelText(), [](Bytes b) { intl_formats::coquetelToPuz(b, "pt"); }},
      {"przekroj", przekrojText(), [](Bytes b) { intl_formats::przekrojToPuz(b, "pl"); }},
      {"fortytwo", fortyTwoText(), [](Bytes b) { intl_formats::fortyTwoPuzzlesToPuz(b, "nl"); }},
      {"fortytwo_day", fortyTwoText(),
       [](Bytes b) { benchmark::DoNotOptimize(intl_formats::fortyTwoPuzzlesDay(b)); }},
      {"raetsel", raetselText(), [](Bytes b) { intl_formats::raetselZentraleToPuz(b, "de"); }},
      {"raetsel_page", page,
       [](Bytes b) {
         benchmark::DoNotOptimize(intl_formats::raetselRiddleId(textOf(b)));
         benchmark::DoNotOptimize(intl_formats::raetselPageDay(textOf(b)));
       }},
      {"rci_fleches", rciFlechesText(), [](Bytes b) { intl_formats::rciJeuxToPuz(b, "fr"); }},
      {"rci_croises", rciCroisesText(), [](Bytes b) { intl_formats::rciJeuxToPuz(b, "fr"); }},
      {"compiler_script", compilerScript(jpzText()),
       [](Bytes b) { grid_pages::crosswordCompilerToPuz(b, "en"); }, fileLimit},
      {"compiler_arrows", compilerArrowsText(),
       [](Bytes b) { arrow_words::crosswordCompilerArrowsToPuz(b, "de"); }},
      {"compiler_link", page,
       [](Bytes b) {
         benchmark::DoNotOptimize(
             grid_pages::crosswordCompilerDataLink(textOf(b), "https://ex.test/a/puzzle-123"));
       }},
      {"page_twin", page,
       [](Bytes b) {
         benchmark::DoNotOptimize(
             grid_pages::puzzlePageTwin(textOf(b), "https://ex.test/a/puzzle-123"));
       }},
      {"script_literal", montevideoText(),
       [](Bytes b) {
         const std::string_view s = textOf(b);
         benchmark::DoNotOptimize(formats::jsLiteralAt(s, s.find('=') + 1));
       }},
      {"strip_tags", page,
       [](Bytes b) { benchmark::DoNotOptimize(formats::stripTags(formats::_text(b))); }},
  };
}

struct Filler {
  const char* name;
  std::string_view text;
};

constexpr Filler fillers[] = {
    {"lt", "<"},
    {"script_tag", "<script id=\"ccpuz-puzzle-data-1\" "},
    {"tags", "<td>"},
    {"bracket", "["},
    {"brace", "{"},
    {"map", "{a:["},
    {"dquote", "\""},
    {"squote", "'"},
    {"backslash", "\\"},
    {"var", "var "},
    {"data", "data-"},
    {"href", "href=\""},
    {"assignment", "__riddleId = __datetime = "},
    {"entity", "&amp;&#"},
    {"long_line", "abcdefgh"},
    {"newlines", "\n"},
    {"crlf", "\r\n"},
    {"spaces", " "},
    {"utf8", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
};

// The sample with `filler` repeated at `cut` until the page is `size` bytes.
std::vector<std::uint8_t> hostile(const std::string& sample, std::size_t cut,
                                  std::string_view filler, std::size_t size) {
  std::string s = sample.substr(0, cut);
  while (s.size() + filler.size() + sample.size() - cut <= size) s += filler;
  s += sample.substr(cut);
  return {s.begin(), s.end()};
}

// Inside the first clue text past the middle of the sample, else at its middle.
std::size_t inClue(const std::string& sample) {
  const std::size_t clue = sample.find("A clue", sample.size() / 2);
  return clue == std::string::npos ? sample.size() / 2 : clue + 2;
}

[[maybe_unused]] const bool registered = [] {
  for (const Reader& reader : readers()) {
    for (const Filler& filler : fillers) {
      for (const bool front : {true, false}) {
        const std::string name = std::string("Hostile/") + reader.name + "/" + filler.name +
                                 (front ? "/front" : "/in_clue");
        benchmark::RegisterBenchmark(
            name.c_str(),
            [reader, filler, front](benchmark::State& state) {
              const auto bytes = hostile(reader.sample, front ? 0 : inClue(reader.sample),
                                         filler.text, reader.size / scale);
              // Once untimed, so that the one timed run does not pay for the first touch
              // of fresh memory.
              try {
                reader.read(bytes);
              } catch (const FormatError&) {
              }
              for (auto _ : state) {
                try {
                  reader.read(bytes);
                } catch (const FormatError&) {
                }
              }
              state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                                      static_cast<std::int64_t>(bytes.size()));
            })
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
      }
    }
  }
  return true;
}();

}  // namespace
