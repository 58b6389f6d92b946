// The exact .puz bytes of the page and script readers for a spread of pages: their
// fixtures, the benchmark's typical 15 × 15 puzzles and variants of those with other
// clue texts and long tags. The figures were taken from the readers as they stood
// before their speed work, so any change to what they write shows here.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "../../bench/format_samples.hpp"
#include "formats/grid_pages.hpp"
#include "formats/intl_formats.hpp"
#include "formats/unofficial_formats.hpp"
#include "support/formats_support.hpp"
#include "support/ipuz_support.hpp"

namespace quillet {
namespace {

using Read = std::function<std::vector<std::uint8_t>(std::span<const std::uint8_t>)>;

// FNV-1a of the bytes, or the reason of the refusal.
std::string outcome(const Read& read, const std::string& text) {
  try {
    std::uint64_t h = 14695981039346656037ull;
    for (std::uint8_t b : read(testing::bytesOf(text))) h = (h ^ b) * 1099511628211ull;
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
    return hex;
  } catch (const ReadProblem& e) {
    return "refused " + std::to_string(static_cast<int>(e.why()));
  }
}

// `s` with `from` replaced by `to`, everywhere or only the first time.
std::string replaced(std::string s, std::string_view from, std::string_view to, bool once = false) {
  for (std::size_t i = s.find(from); i != std::string::npos; i = s.find(from, i + to.size())) {
    s.replace(i, from.size(), to);
    if (once) break;
  }
  return s;
}

// `count` copies of `piece`.
std::string repeated(std::string_view piece, std::size_t count) {
  std::string s;
  for (std::size_t k = 0; k < count; ++k) s += piece;
  return s;
}

std::string fixture(const std::string& path) {
  const auto bytes = testing::fixtureBytes(path);
  return {bytes.begin(), bytes.end()};
}

// Clue texts with accents, a four-byte character, an entity and a tag.
constexpr std::string_view accented =
    "Caff\u00e8 <i>forte</i> \u2014 \u00df \U0001F600 &amp; co (5)";
constexpr std::string_view spaced =
    "  Ma\u00f1ana\u00a0\u00a0 <b>sol</b>  &lt;x&gt; &#233;t&#xE9; (5) ";

const Read gioca = [](auto b) { return intl_formats::giocaCruciverbaToPuz(b, "it"); };
const Read labs = [](auto b) { return grid_pages::crosswordLabsToPuz(b, ""); };
const Read montevideo = [](auto b) { return intl_formats::montevideoToPuz(b, 1, "es"); };
const Read montevideo7 = [](auto b) { return intl_formats::montevideoToPuz(b, 7, "es"); };
const Read compiler = [](auto b) { return grid_pages::crosswordCompilerToPuz(b, ""); };
const Read guardian = [](auto b) { return unofficial_formats::guardianToPuz(b); };

TEST(PageReadersOutput, KeepTheirBytes) {
  using namespace samples;
  const std::string clue = clueText;
  // Attributes that bring an input tag (bound: 600 characters) close to its bound in
  // two-byte and four-byte characters, and one over it.
  const std::string wide = " data-x=\"" + repeated("\u00e9", 500) + "\"";
  const std::string widest = " data-x=\"" + repeated("\U0001F600", 250) + "\"";
  const std::string over = " data-x=\"" + repeated("\u00e9", 530) + "\"";
  // A list item's id within 300 characters of its tag name, and one past them.
  const std::string nearId = "<li data-y=\"" + repeated("\u00e9", 280) + "\" id=";
  const std::string farId = "<li data-y=\"" + repeated("\u00e9", 295) + "\" id=";
  struct Case {
    const char* name;
    const Read& read;
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"gioca fixture", gioca, fixture("gioca/small.html"), "07c30345b37bcc8a"},
      {"gioca sample", gioca, giocaText(), "91f2df8fea84995e"},
      {"gioca accented", gioca, replaced(giocaText(), clue, accented), "099f67408b4eed05"},
      {"gioca spaced", gioca, replaced(giocaText(), clue, spaced), "22373991b8953fc1"},
      {"gioca wide tags", gioca, replaced(giocaText(), " maxlength", wide + " maxlength"),
       "91f2df8fea84995e"},
      {"gioca widest tags", gioca, replaced(giocaText(), " maxlength", widest + " maxlength"),
       "91f2df8fea84995e"},
      {"gioca tags over", gioca, replaced(giocaText(), " maxlength", over + " maxlength", true),
       "refused 75"},
      {"labs fixture", labs, fixture("crosswordlabs/small.html"), "4f198714100328ec"},
      {"labs sample", labs, crosswordLabsText(), "4bbe63d69cb42019"},
      {"labs accented", labs, replaced(crosswordLabsText(), clue, accented), "1f47b07afb279d81"},
      {"labs spaced", labs, replaced(crosswordLabsText(), clue, spaced), "d34ed3e4e3d9bb5d"},
      {"labs far id", labs, replaced(crosswordLabsText(), "<li id=", farId, true), "refused 71"},
      {"labs near id", labs, replaced(crosswordLabsText(), "<li id=", nearId), "4bbe63d69cb42019"},
      {"montevideo fixture", montevideo7, fixture("montevideo/collection.js"), "aa44314da1abe5b3"},
      {"montevideo sample", montevideo, montevideoText(), "9a438c7d1d461833"},
      {"montevideo accented", montevideo, replaced(montevideoText(), clue, accented),
       "969481a3d150ffdd"},
      {"montevideo spaced", montevideo, replaced(montevideoText(), clue, spaced),
       "f509340e3b459bb0"},
      {"compiler fixture", compiler, fixture("crossword_compiler/arrows.js"), "bdb6aa42c3249c0c"},
      {"compiler sample", compiler, compilerScript(jpzText()), "097d285df6454ded"},
      {"compiler accented", compiler,
       compilerScript(replaced(jpzText(), "A clue of typical length, here",
                               "Caff\u00e8 &amp; \u00df \U0001F600 &#233;t\u00e9")),
       "8039afb47efd5f3d"},
      {"guardian fixture", guardian, fixture("guardian/linked.json"), "2a4abedb620bc7f9"},
      {"guardian sample", guardian, guardianText(), "2fda7374f3269a22"},
      {"guardian accented", guardian, replaced(guardianText(), clue, accented), "c10df2f601a3e3b8"},
      {"guardian spaced", guardian, replaced(guardianText(), clue, spaced), "59a57dce1fdc2c1f"},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(c.read, c.text), c.expected) << c.name;
}

}  // namespace
}  // namespace quillet
