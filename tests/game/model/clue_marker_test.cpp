/*
 * Covers clue markers from their names to their pixels. The first tests parse and label the
 * markers and check the identity and JSON form of a placed mark. The painting tests draw into an
 * in-memory cairo image and compare single pixels with expected colours. The last ones check the
 * arithmetic that lays out the marker picker, first its columns and then the panel's place beside
 * its anchor.
 */
#include "game/model/clue_marker.hpp"

#include <gtest/gtest.h>

#include <cairo.h>

#include <unordered_set>

#include "game/grid/markers.hpp"
#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"
#include "platform/json.hpp"
#include "platform/json_in.hpp"

using namespace quillet;

TEST(ClueMarker, ParsesExactNamesOnly) {
  // The match is exact: a change of case, an underscore or a space at either end makes the name
  // unknown, as nothing is trimmed or folded.
  const struct {
    std::string_view text;
    std::optional<ClueMarker> want;
  } cases[] = {
      {"stuck", ClueMarker::stuck},
      {"bookmark", ClueMarker::bookmark},
      {"question", ClueMarker::question},
      {"notSure", ClueMarker::notSure},
      {"niceOne", ClueMarker::niceOne},
      {"idea", ClueMarker::idea},
      {"onIt", ClueMarker::onIt},
      {"gotIt", ClueMarker::gotIt},
      {"GotIt", std::nullopt},
      {"got_it", std::nullopt},
      {"gotit", std::nullopt},
      {"", std::nullopt},
      {" gotIt", std::nullopt},
      {"gotIt ", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(clue_marker::parse(c.text), c.want) << c.text;
  // Every marker's name reads back as itself, in enumeration order.
  int k = 0;
  for (ClueMarker m : clue_marker::all()) {
    // Values must run from 0 without gaps, because the label test uses them as array indexes.
    EXPECT_EQ(static_cast<int>(m), k++);
    EXPECT_EQ(clue_marker::parse(clue_marker::name(m)), m);
  }
}

TEST(ClueMarker, ParsesReceivedJsonTextsOnly) {
  const std::optional<JsonDocument> doc =
      JsonDocument::parse(R"({"a": "gotIt", "b": 7, "c": null, "d": ["gotIt"]})", 1000);
  ASSERT_TRUE(doc);
  const JsonValue root = doc->root();
  EXPECT_EQ(clue_marker::parse(root["a"]), ClueMarker::gotIt);
  EXPECT_EQ(clue_marker::parse(root["b"]), std::nullopt);
  EXPECT_EQ(clue_marker::parse(root["c"]), std::nullopt);
  // An array is not searched, even though it holds a valid name.
  EXPECT_EQ(clue_marker::parse(root["d"]), std::nullopt);
  EXPECT_EQ(clue_marker::parse(root["missing"]), std::nullopt);
}

TEST(ClueMarker, LabelsComeFromTheMessages) {
  const AppLocalizations& en = L10n::current();
  // Listed in enumeration order, since the marker's value picks the expected text.
  const std::string want[] = {"Stuck",    "Bookmark", "Question", "Not sure",
                              "Nice one", "Idea",     "On it",    "Got it"};
  for (ClueMarker m : clue_marker::all()) {
    EXPECT_EQ(clue_marker::label(m, en), want[static_cast<int>(m)]);
  }
  const auto de = lookupAppLocalizations("de");
  EXPECT_EQ(clue_marker::label(ClueMarker::stuck, *de), de->solverMarkerStuck());
  // Makes sure that the German text is a translation and not the English word again.
  EXPECT_NE(clue_marker::label(ClueMarker::stuck, *de), "Stuck");
}

TEST(ClueMarker, InitialIsTheFirstLetterOrNumberUpperCased) {
  // Leading spaces, underscores, punctuation and symbols are skipped until a letter or digit turns
  // up, so "  _xavier" gives X. With none to find, the result is a question mark.
  const struct {
    std::string_view name;
    std::string want;
  } cases[] = {
      {"émile", "É"},
      {"42nd street", "4"},
      {"  _xavier", "X"},
      {"", "?"},
      {"    ", "?"},
      {"!?-_.", "?"},
      {"ann", "A"},
      {"Ωmega", "Ω"},
      {"\xF0\x90\x90\xA8x", "\xF0\x90\x90\x80"},  // Deseret small long i → capital, one code point
      {"😀 bob", "B"},                             // a symbol is neither letter nor number
  };
  for (const auto& c : cases) EXPECT_EQ(markerInitial(c.name), c.want) << c.name;
}

TEST(MarkerMark, EqualityAndHashIgnoreTheInitial) {
  const MarkerMark a(ClueMarker::stuck, "p1", "A");
  const MarkerMark b(ClueMarker::stuck, "p1", "B");
  const MarkerMark other(ClueMarker::stuck, "p2", "A");
  const MarkerMark kind(ClueMarker::idea, "p1", "A");
  EXPECT_EQ(a, b);
  // Equal marks must hash alike, or an unordered set could hold both.
  EXPECT_EQ(std::hash<MarkerMark>{}(a), std::hash<MarkerMark>{}(b));
  EXPECT_NE(a, other);
  EXPECT_NE(b, other);
  EXPECT_NE(a, kind);
  const std::unordered_set<MarkerMark> set = {a, b, other, kind};
  // Four marks go in, but the two that differ only by initial count as one.
  EXPECT_EQ(set.size(), 3u);
}

TEST(MarkerMark, JsonKeepsItsKeyOrder) {
  const Json j = MarkerMark(ClueMarker::notSure, "p1", "A").toJson("12A");
  // The dumped text is compared because comparing parsed objects might not notice a changed key
  // order.
  EXPECT_EQ(j.dump(), R"({"w":"12A","k":"notSure","by":"p1","i":"A"})");
}

namespace {

// Owns its cairo surface and destroys it at the end of its scope, so it is used as a local and
// must not be copied. A new image surface starts fully transparent, which is why unpainted pixels
// are expected to be 0.
struct Picture {
  int width, height;
  cairo_surface_t* surface;
  explicit Picture(int w, int h)
      : width(w), height(h), surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h)) {}
  ~Picture() { cairo_surface_destroy(surface); }
  void paint(const MarkerRect& rect, ClueMarker marker) {
    cairo_t* cr = cairo_create(surface);
    paintMarker(cr, rect, marker);
    cairo_destroy(cr);
    // Cairo must finish pending drawing before the pixel memory is read directly.
    cairo_surface_flush(surface);
  }
  // The pixel as 0xAARRGGBB (premultiplied, as cairo keeps it).
  std::uint32_t at(int x, int y) const {
    const unsigned char* data = cairo_image_surface_get_data(surface);
    // Rows are stride bytes apart, which may be more than four times the width, so the offset must
    // not be worked out from the width.
    const int stride = cairo_image_surface_get_stride(surface);
    return *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4);
  }
};

}  // namespace

TEST(PaintMarker, GlyphsShowTheirFixedColoursAtKnownPlaces) {
  // Sampled on a 100-pixel glyph, well inside each part.
  const struct {
    ClueMarker marker;
    int x, y;
    // Expected pixels are either opaque or wholly transparent, so premultiplying does not alter
    // their colours.
    std::uint32_t want;
  } cases[] = {
      {ClueMarker::stuck, 20, 50, 0xFFD32F2F},     // the octagon left of the marks
      {ClueMarker::stuck, 38, 40, 0xFFFFFFFF},     // the first exclamation mark's bar
      {ClueMarker::stuck, 62, 74, 0xFFFFFFFF},     // the second one's dot
      {ClueMarker::bookmark, 50, 30, 0xFF1E63D6},  // the ribbon
      {ClueMarker::bookmark, 50, 90, 0x00000000},  // the notch at the bottom
      {ClueMarker::question, 15, 80, 0xFF7B3FBF},  // the disc
      {ClueMarker::question, 50, 78, 0xFFFFFFFF},  // the dot
      {ClueMarker::notSure, 36, 44, 0xFF2B2838},   // an eye
      {ClueMarker::notSure, 50, 85, 0xFFF2B705},   // the face under the mouth
      {ClueMarker::niceOne, 50, 60, 0xFFF5B700},   // the star's middle
      {ClueMarker::niceOne, 10, 90, 0x00000000},   // outside the star
      {ClueMarker::idea, 50, 40, 0xFFFFE27A},      // the bulb
      {ClueMarker::idea, 40, 88, 0xFF8C8A99},      // the base
      {ClueMarker::onIt, 20, 40, 0xFFFFFFFF},      // the white of the left eye
      {ClueMarker::onIt, 77, 56, 0xFF2B2838},      // the right pupil
      {ClueMarker::gotIt, 15, 50, 0xFF2E9D50},     // the disc
      {ClueMarker::gotIt, 44, 68, 0xFFFFFFFF},     // the tick's corner
  };
  for (const auto& c : cases) {
    // A fresh image for each case keeps an earlier glyph from showing through transparent parts.
    Picture p(100, 100);
    p.paint({0, 0, 100, 100}, c.marker);
    EXPECT_EQ(p.at(c.x, c.y), c.want) << clue_marker::name(c.marker) << " at " << c.x << "," << c.y
                                      << std::hex << " got " << p.at(c.x, c.y);
  }
}

TEST(PaintMarker, UsesTheSquareOfTheShorterSideAtTheTopLeft) {
  Picture wide(20, 10);
  wide.paint({0, 0, 20, 10}, ClueMarker::bookmark);
  // In a 10-pixel glyph this is the same spot as 50, 30 in the 100-pixel one, on the ribbon. The
  // right half of the rectangle must stay empty.
  EXPECT_EQ(wide.at(5, 3), 0xFF1E63D6u);
  for (int x = 10; x < 20; ++x) {
    for (int y = 0; y < 10; ++y) ASSERT_EQ(wide.at(x, y), 0u) << x << "," << y;
  }
  // An offset rectangle moves the glyph with it.
  Picture moved(60, 60);
  moved.paint({30, 30, 30, 30}, ClueMarker::gotIt);
  EXPECT_EQ(moved.at(20, 20), 0u);
  // Less the offset of 30, this is 15, 3 in a 30-pixel glyph, or 50, 10 at the 100-pixel scale,
  // near the top of the disc.
  EXPECT_EQ(moved.at(45, 33), 0xFF2E9D50u);
}

TEST(PaintMarker, SmallAndLargeGlyphsAreOnePictureAtTwoScales) {
  for (ClueMarker marker : clue_marker::all()) {
    Picture small(16, 16), large(160, 160);
    small.paint({0, 0, 16, 16}, marker);
    large.paint({0, 0, 160, 160}, marker);
    // Each small pixel's colour against the middle of its 10 × 10 block in the large one,
    // counted where the large block is of one colour throughout (away from edges).
    int compared = 0, differ = 0;
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 16; ++x) {
        // Small pixel 3, 2 is compared with large pixel 35, 25, the middle of its block.
        const std::uint32_t c = large.at(x * 10 + 5, y * 10 + 5);
        bool flat = true;
        for (int dy = 0; dy < 10 && flat; ++dy) {
          for (int dx = 0; dx < 10 && flat; ++dx) flat = large.at(x * 10 + dx, y * 10 + dy) == c;
        }
        if (!flat) continue;
        ++compared;
        if (small.at(x, y) != c) ++differ;
      }
    }
    // Keeps the test from passing with hardly anything compared: at least 41 of the 256 pixels
    // must count.
    EXPECT_GT(compared, 40) << clue_marker::name(marker);
    // One compared pixel in ten may differ, rounded down, so 45 compared pixels allow 4.
    EXPECT_LE(differ, compared / 10) << clue_marker::name(marker);
  }
}

TEST(MarkerPicker, ColumnsFollowTheWidth) {
  const struct {
    double width;
    // The limits are inclusive: 400 still fits eight columns and 208 four, while anything narrower
    // falls to two.
    int want;
  } cases[] = {{1328, 8}, {400, 8}, {399.9, 4}, {208, 4}, {207, 2}, {0, 2}};
  for (const auto& c : cases) EXPECT_EQ(markerColumns(c.width), c.want) << c.width;
}

TEST(MarkerPicker, PanelSitsBelowOrAboveTheAnchorInsideTheMargins) {
  // The panel is centred on the anchor, 4 below it: the first anchor's middle is 700, so a width
  // of 400 starts at 500, and 100 + 40 + 4 gives 144. Near the bottom it goes above, at 880 - 64 -
  // 4 = 812. The sides keep a margin of 16, so the furthest left edge is 1360 - 400 - 16 = 944,
  // and a screen 400 wide has room for only four columns. The top stays at least 8 down.
  const struct {
    const char* name;
    double w, h;
    MarkerRect anchor;
    MarkerPanel want;
  } cases[] = {
      {"wide screen, one row", 1360, 920, {600, 100, 200, 40}, {8, 1, {500, 144, 400, 64}}},
      {"narrow screen, two rows", 400, 800, {100, 100, 200, 40}, {4, 2, {96, 144, 208, 112}}},
      {"near the bottom: above", 1360, 920, {600, 880, 200, 30}, {8, 1, {500, 812, 400, 64}}},
      {"near the left side", 1360, 920, {0, 100, 40, 20}, {8, 1, {16, 124, 400, 64}}},
      {"near the right side", 1360, 920, {1340, 100, 20, 20}, {8, 1, {944, 124, 400, 64}}},
      {"empty anchor at the origin", 1360, 920, {0, 0, 0, 0}, {8, 1, {16, 8, 400, 64}}},
  };
  for (const auto& c : cases) EXPECT_EQ(markerPanelFor(c.w, c.h, c.anchor), c.want) << c.name;
}
