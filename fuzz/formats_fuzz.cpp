// libFuzzer target for the foreign-format readers. The first input byte picks the
// reader; the rest is its input. A reader must refuse with a format error or give .puz
// bytes that parse and number; anything else aborts.

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "formats/arrow_words.hpp"
#include "formats/grid_pages.hpp"
#include "formats/intl_formats.hpp"
#include "formats/jpz.hpp"
#include "formats/page_text.hpp"
#include "formats/script_literal.hpp"
#include "formats/text_formats.hpp"
#include "formats/unofficial_formats.hpp"
#include "puzzle/puz.hpp"

using namespace quillet;

namespace {

// Aborts instead of throwing, so the FormatError handler around each reader cannot mistake a
// broken rule for a refusal.
void check(bool ok) {
  if (!ok) std::abort();
}

void checkPuz(const std::vector<std::uint8_t>& bytes) {
  const PuzFile p = PuzFile::parse(bytes);
  const Numbering n = p.number();
  // Numbering holds one entry for each cell of the solution, so a 3 × 3 grid needs 9 of them.
  check(n.numbers.size() == p.solution().size());
  // Only with standard words must each numbered entry have its own clue: 3 across and 3 down then
  // need exactly 6 clues. Other puzzles skip the count.
  if (p.extras().standardWords) check(n.across.size() + n.down.size() == p.clues().size());
}

void router(std::span<const std::uint8_t> data) {
  // An empty result is a valid outcome here and leaves nothing to check, while the converters
  // below hand over bytes or throw.
  if (auto puz = text_formats::textFormatToPuz(data)) checkPuz(*puz);
}
void xd(std::span<const std::uint8_t> data) {
  checkPuz(text_formats::xdToPuz(data));
}
void exolve(std::span<const std::uint8_t> data) {
  checkPuz(text_formats::exolveToPuz(data));
}
void jpzXml(std::span<const std::uint8_t> data) {
  // The sniffing result is dropped on purpose: the converter must cope with input that sniffing
  // would turn away, and the call itself is under test.
  jpz::looksLikeJpzXml(data);
  checkPuz(jpz::jpzXmlToPuz(data));
}
void pageText(std::span<const std::uint8_t> data) {
  const std::string text = formats::_text(data);
  // Taking tags out may leave the text as long as it was but never longer.
  check(formats::stripTags(text).size() <= text.size());
  text_formats::looksLikeXd(data);
}

void guardian(std::span<const std::uint8_t> data) {
  unofficial_formats::looksLikeGuardian(data);
  checkPuz(unofficial_formats::guardianToPuz(data));
}
// A literal at the start and one after the first "=", as page readers take them.
void literal(std::span<const std::uint8_t> data) {
  const std::string text(data.begin(), data.end());
  const std::size_t equals = text.find('=');
  // For "a=1" the starts are 0 and 2. Without an "=" the second start is the text's size, which
  // tries a literal at the very end. Each start has its own try, so a refusal at 0 does not skip
  // the other.
  for (std::size_t at : {std::size_t(0), equals == std::string::npos ? text.size() : equals + 1}) {
    try {
      formats::jsLiteralAt(text, at);
    } catch (const FormatError&) {
    }
  }
}

// Crossword Compiler data, plain or as a script, and the page scans.
void compiler(std::span<const std::uint8_t> data) {
  grid_pages::looksLikeCrosswordCompiler(data);
  const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  grid_pages::crosswordCompilerDataLink(text, "https://example.com/a/puzzle-123");
  grid_pages::puzzlePageTwin(text, "https://example.com/a/puzzle-123");
  checkPuz(grid_pages::crosswordCompilerToPuz(data, "de"));
}
void compilerArrows(std::span<const std::uint8_t> data) {
  checkPuz(arrow_words::crosswordCompilerArrowsToPuz(data));
}

void tca(std::span<const std::uint8_t> data) {
  unofficial_formats::looksLikeTca(data);
  checkPuz(unofficial_formats::tcaToPuz(data));
}
void brainsOnly(std::span<const std::uint8_t> data) {
  unofficial_formats::looksLikeBrainsOnly(data);
  // The month index has its own try, because its refusal would otherwise reach the entry point's
  // handler and the puzzle reader below would never run on this input.
  try {
    // The date is fixed at 1970-01-01 instead of being taken from the clock, so a saved input
    // behaves the same on any day.
    unofficial_formats::parseMonthIndex(data, "ex.test", "https",
                                        std::chrono::year_month_day{std::chrono::sys_days{}});
  } catch (const FormatError&) {
  }
  checkPuz(unofficial_formats::brainsOnlyToPuz(data));
}
void crosswordLabs(std::span<const std::uint8_t> data) {
  grid_pages::looksLikeCrosswordLabs(data);
  grid_pages::crosswordLabsEmbedLink(
      std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
  checkPuz(grid_pages::crosswordLabsToPuz(data, "fr"));
}
void gioca(std::span<const std::uint8_t> data) {
  intl_formats::looksLikeGiocaCruciverba(data);
  checkPuz(intl_formats::giocaCruciverbaToPuz(data, "it"));
}
// The first byte names the puzzle id to read.
void montevideo(std::span<const std::uint8_t> data) {
  // The entry point has already taken the selector byte, so a one-byte input arrives here empty,
  // and both subspan(1) and data[0] need at least one byte.
  if (data.empty()) return;
  try {
    intl_formats::montevideoPuzzles(data.subspan(1));
  } catch (const FormatError&) {
  }
  // The id is a single byte, so only 0 to 255 can be asked for; the puzzle data starts after it.
  checkPuz(intl_formats::montevideoToPuz(data.subspan(1), data[0], "es"));
}
void coquetel(std::span<const std::uint8_t> data) {
  intl_formats::looksLikeCoquetel(data);
  checkPuz(intl_formats::coquetelToPuz(data, "pt"));
}
void przekroj(std::span<const std::uint8_t> data) {
  intl_formats::looksLikePrzekroj(data);
  checkPuz(intl_formats::przekrojToPuz(data, "pl"));
}

void fortyTwo(std::span<const std::uint8_t> data) {
  intl_formats::looksLikeFortyTwoPuzzles(data);
  intl_formats::fortyTwoPuzzlesDay(data);
  checkPuz(intl_formats::fortyTwoPuzzlesToPuz(data, "nl"));
}
void raetsel(std::span<const std::uint8_t> data) {
  intl_formats::looksLikeRaetselZentrale(data);
  const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  intl_formats::raetselRiddleId(text);
  intl_formats::raetselPageDay(text);
  checkPuz(intl_formats::raetselZentraleToPuz(data, "de"));
}
void rciJeux(std::span<const std::uint8_t> data) {
  intl_formats::looksLikeRciJeux(data);
  checkPuz(intl_formats::rciJeuxToPuz(data, "fr"));
}

using Reader = void (*)(std::span<const std::uint8_t>);
struct Named {
  std::string_view name;
  Reader read;
};
// Position matters as well as name: the selector byte modulo the table's length picks the entry.
// With these 19 entries, byte 13 gives montevideo and byte 20 gives xd. Adding, removing or moving
// an entry changes which reader an existing input reaches, unless the reader is fixed by name.
constexpr Named readers[] = {
    {"router", router},
    {"xd", xd},
    {"exolve", exolve},
    {"jpz", jpzXml},
    {"page_text", pageText},
    {"guardian", guardian},
    {"literal", literal},
    {"compiler", compiler},
    {"compiler_arrows", compilerArrows},
    {"tca", tca},
    {"brainsonly", brainsOnly},
    {"crosswordlabs", crosswordLabs},
    {"gioca", gioca},
    {"montevideo", montevideo},
    {"coquetel", coquetel},
    {"przekroj", przekroj},
    {"fortytwo", fortyTwo},
    {"raetsel", raetsel},
    {"rcijeux", rciJeux},
};

// FORMATS_FUZZ_READER=<name> keeps a fuzzing run on one reader: the first byte is then
// ignored, so the seeds serve every reader.
const Named* fixedReader = nullptr;

}  // namespace

// libFuzzer calls this once before the first input, so the choice of reader holds for the whole
// run.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* name = std::getenv("FORMATS_FUZZ_READER")) {
    for (const Named& r : readers) {
      // Keeps a pointer into the static table, which is why the loop takes entries by reference:
      // the address of a loop copy would dangle.
      if (r.name == name) fixedReader = &r;
    }
    // A name that matches no entry, the empty one included, stops the run at once instead of
    // quietly fuzzing every reader.
    if (!fixedReader) std::abort();
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Without a first byte there is nothing to select with, and size - 1 below would wrap around.
  if (size == 0) return 0;
  const Named& reader = fixedReader ? *fixedReader : readers[data[0] % std::size(readers)];
  try {
    // The first byte is cut off even when the reader is fixed, so an input has the same body
    // either way. A one-byte input gives the reader an empty span. Only FormatError counts as a
    // refusal; another exception type leaves this function and ends the run as a crash.
    reader.read(std::span(data + 1, size - 1));
  } catch (const FormatError&) {
  }
  return 0;
}
