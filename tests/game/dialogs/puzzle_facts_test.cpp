/*
 * Checks the helpers that turn a puzzle's data into facts for display: text cut into link spans,
 * language labels, word and clue counts, tile layouts, and two cairo painters. The text, language
 * and layout checks compare plain return values, with the limits tested on both sides where a
 * width decides. The counts run on small grids written as strings or on fixture files. The
 * painters draw into an image surface in memory, and single pixels are read back, so no window is
 * needed.
 */
#include "game/dialogs/puzzle_facts.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "support/game_support.hpp"
#include "support/ipuz_support.hpp"

namespace quillet {
namespace {

using testing::gridPuzzle;

// The name becomes the end of the generated test's name, so it must be unique in the table and
// hold just letters, digits or underscores. The spans carry the expected pieces in text order;
// joined together they give the text back unchanged.
struct LinkCase {
  const char* name;
  std::string text;
  std::vector<NoteSpan> spans;
};

class NoteSpansTest : public ::testing::TestWithParam<LinkCase> {};

TEST_P(NoteSpansTest, CutsAtAddresses) {
  EXPECT_EQ(noteSpans(GetParam().text), GetParam().spans);
}

INSTANTIATE_TEST_SUITE_P(
    Links, NoteSpansTest,
    ::testing::Values(
        LinkCase{"plain", "No links here.", {{"No links here.", false}}},
        LinkCase{"fullStop",
                 "See https://example.com/a.",
                 {{"See ", false}, {"https://example.com/a", true}, {".", false}}},
        LinkCase{"question",
                 "Seen http://x.org/p?",
                 {{"Seen ", false}, {"http://x.org/p", true}, {"?", false}}},
        LinkCase{"brackets",
                 "(https://a.io/b) and more",
                 {{"(", false}, {"https://a.io/b", true}, {") and more", false}}},
        LinkCase{"noScheme", "www.example.com is not one", {{"www.example.com is not one", false}}},
        LinkCase{"whole", "https://only.link/x", {{"https://only.link/x", true}}},
        LinkCase{
            "two",
            "a http://one.com b https://two.com",
            {{"a ", false}, {"http://one.com", true}, {" b ", false}, {"https://two.com", true}}},
        LinkCase{"bare", "https:// nothing", {{"https:// nothing", false}}},
        LinkCase{"quote",
                 "\"https://q.com/x\"",
                 {{"\"", false}, {"https://q.com/x", true}, {"\"", false}}}),
    [](const auto& info) { return std::string(info.param.name); });

struct PillCase {
  const char* name;
  std::optional<std::string> lang;
  std::optional<std::string> feedLanguage;
  // Keeps two cases apart that feedLanguage alone can't: no feed at all, and a feed that states no
  // language.
  bool withFeed;
  std::optional<std::string> pill;
};

class LanguagePillTest : public ::testing::TestWithParam<PillCase> {};

TEST_P(LanguagePillTest, ShowsWhenTheFeedDiffers) {
  const auto& c = GetParam();
  std::optional<LibraryFeed> feed;
  // The fields are filled by position, and the language is the sixth. A new field placed before it
  // in LibraryFeed would shift the values here.
  if (c.withFeed) feed = LibraryFeed{"f", "Feed", "", false, "", c.feedLanguage, std::nullopt};
  EXPECT_EQ(languagePill(c.lang, feed), c.pill);
}

// The pill shows the bare language, so "fr-CA" gives "fr", and it is left out when the feed has
// the same language. "nb" and "nn" count as the same. "ja" gets no pill even without a feed, while
// a feed with no language of its own hides nothing.
INSTANTIATE_TEST_SUITE_P(
    Pills, LanguagePillTest,
    ::testing::Values(PillCase{"regionNoFeed", "fr-CA", std::nullopt, false, "fr"},
                      PillCase{"sameFeed", "fr-CA", "fr", true, std::nullopt},
                      PillCase{"norwegianVariants", "nb", "nn", true, std::nullopt},
                      PillCase{"outsideTable", "ja", std::nullopt, false, std::nullopt},
                      PillCase{"none", std::nullopt, std::nullopt, false, std::nullopt},
                      PillCase{"ownFeed", "de", std::nullopt, true, "de"},
                      PillCase{"otherFeed", "de", "en-GB", true, "de"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PuzzleFacts, LanguageRow) {
  EXPECT_EQ(languageRowValue(std::nullopt), "unknown");
  EXPECT_EQ(languageRowValue("de-AT"), "de");
  EXPECT_EQ(languageRowValue("ja"), "ja");
  auto items = languageRowItems("ja");
  // The list starts with "unknown" and normally has 14 entries. "ja" is not among them, so it is
  // added at the end and makes 15; "de" is already there and adds nothing.
  ASSERT_EQ(items.size(), 15u);
  EXPECT_EQ(items.front(), "unknown");
  EXPECT_EQ(items[1], "en");
  EXPECT_EQ(items.back(), "ja");
  EXPECT_EQ(languageRowItems("de").size(), 14u);
  EXPECT_EQ(puzzleLanguageName("ru"), "Русский");
}

TEST(PuzzleFacts, WordCountsByPattern) {
  // Four corner blocks: every row and column still holds one run of three or more.
  auto corners = gridPuzzle({".ABC.", "DEFGH", "IJKLM", "NOPQR", ".STU."});
  // Across comes first, then down.
  EXPECT_EQ(patternWordCounts(corners), (WordCounts{5, 5}));
  // A single open square between two blocks starts no word.
  auto single = gridPuzzle({"A.B.C", "DEFGH", "I.J.K"});
  // Across, just "DEFGH" is a run of three or more, so 1. Down, the first, third and fifth columns
  // are open for three squares, while the second and fourth have one open square between blocks,
  // so 3.
  EXPECT_EQ(patternWordCounts(single), (WordCounts{1, 3}));
}

// Every clue list counts: the standard lists, clue groups beside them, and groups alone.
TEST(PuzzleFacts, ClueCountTakesEveryList) {
  struct Case {
    const char* fixture;
    int clues;
  };
  for (const Case& c :
       {Case{"groups.ipuz", 7}, Case{"marching-bands.ipuz", 7}, Case{"lines.ipuz", 4}}) {
    EXPECT_EQ(clueCount(testing::readIpuzFixture(c.fixture)), c.clues) << c.fixture;
  }
}

TEST(PuzzleFacts, TileRows) {
  // The width limit is inclusive: 232 is the least for two columns at normal text size. It fits
  // two tiles of 112 with 8 between them, as 296 fits two of 144 with the same 8.
  EXPECT_EQ(infoTileColumns(400, 1.0), 2);
  EXPECT_EQ(infoTileColumns(231, 1.0), 1);
  EXPECT_EQ(infoTileColumns(232, 1.0), 2);
  // At double text a tile needs 144, so 296 is the least for two.
  EXPECT_EQ(infoTileColumns(295, 2.0), 1);
  EXPECT_EQ(infoTileColumns(296, 2.0), 2);
  // A row holds the index of its first tile, its number of tiles, and whether it is a last row
  // left short. Five tiles in two columns end with one tile at index 4, which is flagged. In a
  // single column a row of one is full, so it is not.
  EXPECT_EQ(infoTileRows(4, 2), (std::vector<TileRow>{{0, 2, false}, {2, 2, false}}));
  EXPECT_EQ(infoTileRows(5, 2), (std::vector<TileRow>{{0, 2, false}, {2, 2, false}, {4, 1, true}}));
  EXPECT_EQ(infoTileRows(3, 1),
            (std::vector<TileRow>{{0, 1, false}, {1, 1, false}, {2, 1, false}}));
}

TEST(PuzzleFacts, IntroPattern) {
  // With the second argument true the side is 72 even at a width of 500. Otherwise it grows in
  // steps, and 360 already belongs to the larger one.
  EXPECT_EQ(introPatternSide(500, true), 72);
  EXPECT_EQ(introPatternSide(359, false), 96);
  EXPECT_EQ(introPatternSide(360, false), 120);
  EXPECT_EQ(introPatternSide(480, false), 152);
  // Larger text needs more width: 300 is enough at normal size, yet 320 is too little at 1.5. With
  // the second argument true, 220 will do.
  EXPECT_TRUE(introPatternBeside(300, false, 1.0));
  EXPECT_FALSE(introPatternBeside(299, false, 1.0));
  EXPECT_FALSE(introPatternBeside(320, false, 1.5));
  EXPECT_TRUE(introPatternBeside(220, true, 1.0));
}

// The colour at a pixel of an image surface, as 0xRRGGBB.
unsigned int pixel(cairo_surface_t* surface, int x, int y) {
  // Cairo may still hold drawing back, so the surface is flushed before its bytes are read.
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  // The stride counts bytes, so it is added to the byte pointer before the cast to whole pixels.
  // The mask in the return then drops the alpha byte.
  const auto* row = reinterpret_cast<const unsigned int*>(data + y * stride);
  return row[x] & 0xFFFFFF;
}

TEST(PuzzleFacts, PatternDrawsSquaresInReadingOrder) {
  auto puzzle = gridPuzzle({"A.", "BC"});
  // The caller owns the returned surface and must destroy it. Destroying the context gives up just
  // the context's own hold on it.
  auto paint = [&](double drawn) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 40, 40);
    cairo_t* cr = cairo_create(surface);
    paintGridPattern(cr, 40, 40, puzzle, drawn);
    cairo_destroy(cr);
    return surface;
  };
  // Nothing drawn: the line colour fills the grid.
  cairo_surface_t* none = paint(0);
  // Two squares a side on 40 pixels make each square 20 wide, so 10 and 30 are the middles of the
  // first and second square in either direction.
  EXPECT_EQ(pixel(none, 10, 10), 0x9A97ADu);
  cairo_surface_destroy(none);
  // Half of four squares: the white first and the block second; the last two not yet.
  cairo_surface_t* half = paint(0.5);
  EXPECT_EQ(pixel(half, 10, 10), 0xFFFFFFu);
  EXPECT_EQ(pixel(half, 30, 10), 0x1E1B2Eu);
  EXPECT_EQ(pixel(half, 10, 30), 0x9A97ADu);
  cairo_surface_destroy(half);
  cairo_surface_t* all = paint(1);
  EXPECT_EQ(pixel(all, 30, 30), 0xFFFFFFu);
  cairo_surface_destroy(all);
}

TEST(PuzzleFacts, RingShowsTheFilledShare) {
  auto paint = [](double value) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 36, 36);
    cairo_t* cr = cairo_create(surface);
    paintProgressRing(cr, 36, 36, value, 0xFF047857);
    cairo_destroy(cr);
    return surface;
  };
  // The arc starts at the top and runs clockwise: a quarter reaches the right, not the left.
  cairo_surface_t* quarter = paint(0.3);
  // Flushed once here because alphaAt reads the bytes directly.
  cairo_surface_flush(quarter);
  // The top byte of an ARGB32 pixel is its alpha. The surface starts fully transparent, so alpha
  // alone tells the solid arc from the faint track.
  const auto alphaAt = [](cairo_surface_t* s, int x, int y) {
    const unsigned char* data = cairo_image_surface_get_data(s);
    const auto* row =
        reinterpret_cast<const unsigned int*>(data + y * cairo_image_surface_get_stride(s));
    return row[x] >> 24;
  };
  // A share of 0.3 is 108 degrees from the top, just past the right side at 90 and well short of
  // the left at 270. The sample lies 15 pixels right of the centre at 18.
  EXPECT_EQ(alphaAt(quarter, 33, 18), 255u);  // right: full colour
  EXPECT_LT(alphaAt(quarter, 3, 18), 128u);   // left: the faint track only
  cairo_surface_destroy(quarter);
}

}  // namespace
}  // namespace quillet
