/*
 * Checks the picture made of a solved puzzle, first through the numbers behind it and then through
 * the finished PNG. Most tests build the same small game, wrap it with a player list and ask for
 * one result: grid box, square colours, chip places, time line or file name. The last two render
 * the whole card, decode it and sample pixels at points worked out with the same layout functions,
 * so picture and layout have to agree.
 */
#include "game/finish/share_card.hpp"

#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>

#include "game/model/game.hpp"
#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"
#include "support/game_support.hpp"

using namespace quillet;
using quillet::testing::gridPuzzle;

namespace {

// Colours are compared exactly, so these must differ from each other and from the card's greys.
// Bob's two differ so that a test can tell which of his entries was used.
constexpr Argb kAnn = 0xFF1443FF;
constexpr Argb kBobFirst = 0xFFDC3892;
constexpr Argb kBob = 0xFF15755D;

// A 3 × 3 grid: cell 2 a block, cell 6 a void block, cell 4 given.
std::unique_ptr<Game> smallGame() {
  GridExtras extras{.voids = {6}, .given = {4}};
  // The six clues match the six words: AB, CDE and FG across, AC, BDF and EG down. Cells count row
  // by row, and cell 5 (E) is left unfilled as the empty case.
  auto game = std::make_unique<Game>(
      gridPuzzle({"AB.", "CDE", ".FG"}, {"a", "b", "c", "d", "e", "f"}, extras));
  // Typing fills the selected cell and is credited to the local id, so the id and the selection
  // are both set first.
  game->myId = "ann";
  game->selectCell(0);
  game->type("A");                                             // 0: ann
  game->applyRemote(CellEdit{.i = 1, .v = "B", .by = "zed"});  // 1: a guest not on the card
  game->applyRemote(CellEdit{.i = 3, .v = "C", .mark = Mark::revealed, .by = "ann"});
  game->applyRemote(CellEdit{.i = 4, .v = "D", .by = "ann"});  // 4: given
  game->applyRemote(CellEdit{.i = 7, .v = "F", .by = "bob"});  // 7: bob, listed twice
  game->applyRemote(CellEdit{.i = 8, .v = "G", .by = ""});     // 8: nobody recorded
  return game;
}

// The data keeps only a pointer to the game, so the game has to outlive it.
ShareCardData cardOf(const Game& game, std::vector<CardPlayer> players) {
  return ShareCardData{
      .game = &game, .title = "Monday", .seconds = 754, .players = std::move(players)};
}

// A decoded PNG for sampling.
struct Decoded {
  // Owned by this object and released with it, so a Decoded stays where it was built and is not
  // copied.
  cairo_surface_t* surface = nullptr;
  explicit Decoded(const std::vector<std::uint8_t>& png) : surface(decodePng(png)) {}
  ~Decoded() { cairo_surface_destroy(surface); }
  int width() const { return cairo_image_surface_get_width(surface); }
  int height() const { return cairo_image_surface_get_height(surface); }
  // Fractions are cut off, so x = 230.9 reads column 230. Rows are stride bytes apart and pixels
  // four bytes; nothing checks the range, so the point must lie inside the picture.
  Argb at(double x, double y) const {
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    return *reinterpret_cast<const Argb*>(data + static_cast<int>(y) * stride +
                                          static_cast<int>(x) * 4);
  }
  // Scans whole rows from y0 up to but not including y1 for an exact match. Smoothed letter edges
  // blend with the background, so one fully covered pixel is enough to find text.
  bool anyInBand(double y0, double y1, Argb c) const {
    for (int y = static_cast<int>(y0); y < static_cast<int>(y1); ++y) {
      for (int x = 0; x < width(); ++x) {
        if (at(x, y) == c) return true;
      }
    }
    return false;
  }
};

// Compares alpha, red, green and blue separately; a difference equal to the tolerance still
// passes.
bool near(Argb a, Argb b, int tolerance = 3) {
  for (int shift : {0, 8, 16, 24}) {
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) >
        tolerance) {
      return false;
    }
  }
  return true;
}

}  // namespace

TEST(ShareCard, GridIsCentredInItsBox) {
  // The longer side fills a box of 620 that starts at (230, 350), and the shorter side is centred.
  // For 5 × 10 a square is 620 / 10 = 62, the width 5 × 62 = 310, and the left edge 230 + (620 -
  // 310) / 2 = 385.
  const struct {
    int w, h;
    double square, left, top, width, height;
  } cases[] = {
      {15, 15, 620.0 / 15, 230, 350, 620, 620},
      {21, 11, 620.0 / 21, 230, 350 + (620 - 11 * 620.0 / 21) / 2, 620, 11 * 620.0 / 21},
      {5, 10, 62, 385, 350, 310, 620},
  };
  for (const auto& c : cases) {
    const share_card::GridBox box = share_card::gridBox(c.w, c.h);
    EXPECT_DOUBLE_EQ(box.square, c.square) << c.w << "x" << c.h;
    EXPECT_DOUBLE_EQ(box.left, c.left) << c.w << "x" << c.h;
    EXPECT_DOUBLE_EQ(box.top, c.top) << c.w << "x" << c.h;
    EXPECT_DOUBLE_EQ(box.width, c.width) << c.w << "x" << c.h;
    EXPECT_DOUBLE_EQ(box.height, c.height) << c.w << "x" << c.h;
  }
  EXPECT_NEAR(share_card::gridBox(21, 11).height, 324.76, 0.005);
}

TEST(ShareCard, SquaresAreColouredByWhoFilledThem) {
  auto game = smallGame();
  const ShareCardData data =
      cardOf(*game, {{"ann", "Ann", kAnn}, {"bob", "Bob", kBobFirst}, {"bob", "Bob", kBob}});
  using Kind = share_card::Cell::Kind;
  // Given and revealed squares keep the pale grey even with a filler recorded. A filler who is not
  // on the card gets a darker grey than no filler at all, which cells 1 and 8 tell apart.
  const struct {
    int cell;
    Kind kind;
    Argb color;
    const char* why;
  } cases[] = {
      {0, Kind::square, kAnn, "filled by a card player"},
      {1, Kind::square, 0xFFB9B6C9, "filled by someone not on the card"},
      {2, Kind::block, 0xFF1E1B2E, "a block"},
      {3, Kind::square, 0xFFD4D2E0, "revealed, whoever filled it"},
      {4, Kind::square, 0xFFD4D2E0, "given, whoever filled it"},
      {5, Kind::square, 0xFFD4D2E0, "empty"},
      {6, Kind::none, 0, "a void"},
      {7, Kind::square, kBob, "two card players share the id: the later counts"},
      {8, Kind::square, 0xFFD4D2E0, "no filler recorded"},
  };
  for (const auto& c : cases) {
    const share_card::Cell cell = share_card::cell(data, c.cell);
    EXPECT_EQ(cell.kind, c.kind) << c.why;
    // A void has no colour to compare; the 0 in its row is not checked.
    if (c.kind != Kind::none) {
      EXPECT_EQ(cell.color, c.color) << c.why;
    }
  }
}

TEST(ShareCard, ChipsFillAtMostTwoCentredLines) {
  using share_card::Chip;
  // A chip is its name plus 44, chips stand 36 apart, and a line may take 920 of the 1080. Names
  // of 100 and 120 make 144 + 36 + 164 = 344, so the line starts at (1080 - 344) / 2 = 368. Three
  // names of 238 take 918; a fourth moves to the next line, 52 lower.
  const struct {
    const char* name;
    std::vector<double> widths;
    std::vector<Chip> want;
  } cases[] = {
      {"two short names, one line", {100, 120}, {{0, 368, 1092, 144}, {1, 548, 1092, 164}}},
      {"a line that just fits 920, the fourth chip on the next",
       {238, 238, 238, 238},
       {{0, 81, 1092, 282}, {1, 399, 1092, 282}, {2, 717, 1092, 282}, {3, 399, 1144, 282}}},
      {"twelve long names: two per line, the rest left out",
       std::vector<double>(12, 300),
       {{0, 178, 1092, 344}, {1, 558, 1092, 344}, {2, 178, 1144, 344}, {3, 558, 1144, 344}}},
      {"a name wider than 300 is counted as drawn, cut to 300", {900}, {{0, 368, 1092, 344}}},
      {"nobody", {}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(share_card::chipLayout(c.widths), c.want) << c.name;
}

TEST(ShareCard, ChipsAreMeasuredFromTheCutName) {
  auto game = smallGame();
  const std::string longName(80, 'W');
  const ShareCardData data = cardOf(*game, {{"ann", "Ann", kAnn}, {"bob", longName, kBob}});
  const std::vector<double> widths = share_card::nameWidths(data);
  ASSERT_EQ(widths.size(), 2u);
  // Text widths depend on the font in use, so the bounds are loose.
  EXPECT_GT(widths[0], 20);
  EXPECT_LT(widths[0], 120);
  EXPECT_LE(widths[1], 300);  // cut with "…" at 300, and the chip follows the cut
  EXPECT_GT(widths[1], 250);
  // A cut at a wide letter leaves the kept text and "…" narrower than 300: the chip is as
  // wide as that, not as the room it was cut to.
  const ShareCardData cut =
      cardOf(*game, {{"f", "Frank Lloyd Wright", kAnn}, {"w", "WWWWWWWWWWWW", kAnn}});
  for (double w : share_card::nameWidths(cut)) {
    EXPECT_LT(w, 300);
    EXPECT_GT(w, 200);
  }
  const std::vector<share_card::Chip> chips = share_card::chipLayout(widths);
  ASSERT_EQ(chips.size(), 2u);
  EXPECT_EQ(chips[1].width, widths[1] + 44);
  EXPECT_LE(chips[1].x + chips[1].width, 1080 - 80);  // on the card, inside the text box
}

TEST(ShareCard, TimeLineCountsEveryPlayer) {
  auto game = smallGame();
  const AppLocalizations& en = L10n::current();
  std::vector<CardPlayer> twelve;
  // Names this long leave room for only a few chips, yet the line must still count all twelve
  // players.
  for (int k = 0; k < 12; ++k)
    twelve.push_back({"p" + std::to_string(k), std::string(40, 'M'), kAnn});
  const struct {
    std::vector<CardPlayer> players;
    long long seconds;
    std::string want;
  } cases[] = {
      {{{"ann", "Ann", kAnn}}, 754, "12:34  \u00B7  Solo"},
      {{{"ann", "Ann", kAnn}, {"bob", "Bob", kBob}}, 3661, "1:01:01  \u00B7  2 players"},
      {twelve, 59, "0:59  \u00B7  12 players"},
  };
  for (const auto& c : cases) {
    // Replaces the 754 seconds set by cardOf. 3661 is one hour, one minute and one second, so
    // minutes gain a leading zero only once there are hours.
    ShareCardData data = cardOf(*game, c.players);
    data.seconds = c.seconds;
    EXPECT_EQ(share_card::timeAndPlayers(data, en), c.want);
  }
}

TEST(ShareCard, FileNameKeepsSafeAsciiOnly) {
  const AppLocalizations& en = L10n::current();
  // Characters outside the kept set are dropped, not replaced: losing the slash leaves two spaces
  // in "Caf  Bar 12", and the path loses its separators but keeps its dots. Spaces at the ends are
  // trimmed, and a title with nothing left becomes QUILLET.
  const struct {
    std::string title, want;
  } cases[] = {
      {"Monday Puzzle", "Monday Puzzle - solved.png"},
      {"\u65E5\u672C\u8A9E", "QUILLET - solved.png"},
      {"Caf\u00E9 / Bar: 12", "Caf  Bar 12 - solved.png"},
      {"../../etc/passwd", "....etcpasswd - solved.png"},
      {"  spaced out  ", "spaced out - solved.png"},
      {"v1.2_final-x", "v1.2_final-x - solved.png"},
      {"", "QUILLET - solved.png"},
      {"   ", "QUILLET - solved.png"},
  };
  for (const auto& c : cases) EXPECT_EQ(shareCardFileName(c.title, en), c.want) << c.title;
  const auto de = lookupAppLocalizations("de");
  EXPECT_EQ(shareCardFileName("X", *de), de->shareFileName("X") + ".png");
}

TEST(ShareCard, ChosenSavePathGetsThePngExtension) {
  // An ending of .png counts in any letter case and stays as typed. Another extension is kept and
  // .png added after it, and a name that is merely "png" lacks the dot.
  const struct {
    std::string chosen, want;
  } cases[] = {
      {"/tmp/card", "/tmp/card.png"},         {"/tmp/card.png", "/tmp/card.png"},
      {"/tmp/card.PNG", "/tmp/card.PNG"},     {"/tmp/card.Png", "/tmp/card.Png"},
      {"/tmp/card.jpg", "/tmp/card.jpg.png"}, {"/tmp/png", "/tmp/png.png"},
  };
  for (const auto& c : cases) EXPECT_EQ(share_card::pngPath(c.chosen).string(), c.want);
}

TEST(ShareCard, PictureShowsGridChipsAndTeam) {
  auto game = smallGame();
  const AppLocalizations& en = L10n::current();
  ShareCardData party =
      cardOf(*game, {{"ann", "Ann", kAnn}, {"bob", "Bob", kBobFirst}, {"bob", "Bob", kBob}});
  party.team = "The Owls";
  const Decoded card(renderShareCard(party, en));
  ASSERT_EQ(card.width(), 1080);
  ASSERT_EQ(card.height(), 1350);

  // The gradient's ends.
  EXPECT_TRUE(near(card.at(1, 1), 0xFF5B21B6, 4));
  // Both samples lie just inside the corners, where the gradient may already have moved a little
  // from its end colour, hence the tolerance.
  EXPECT_TRUE(near(card.at(1078, 1348), 0xFF0284C7, 4));

  // The grid: 3 × 3 squares of 206.67 from (230, 350), on a white frame.
  const share_card::GridBox box = share_card::gridBox(3, 3);
  // Remainder gives the column and whole division the row: cell 7 is column 1, row 2, so its
  // middle is about (540, 866.7).
  auto middle = [&](int cell) {
    return card.at(box.left + (cell % 3 + 0.5) * box.square,
                   box.top + (cell / 3 + 0.5) * box.square);
  };
  // The frame reaches beyond the grid box, so 12 to the left of it is still white.
  EXPECT_EQ(card.at(box.left - 12, box.top + 100), 0xFFFFFFFFu);
  EXPECT_EQ(middle(0), kAnn);
  EXPECT_EQ(middle(1), 0xFFB9B6C9u);
  EXPECT_EQ(middle(2), 0xFF1E1B2Eu);
  EXPECT_EQ(middle(3), 0xFFD4D2E0u);
  EXPECT_EQ(middle(6), 0xFFFFFFFFu);  // a void shows the frame
  EXPECT_EQ(middle(7), kBob);
  // A block fills its whole box; a square leaves a white gap at its edges.
  EXPECT_EQ(card.at(box.left + 2 * box.square + 2, box.top + 2), 0xFF1E1B2Eu);
  EXPECT_EQ(card.at(box.left + 3, box.top + 3), 0xFFFFFFFFu);

  // Three chips on one line: each a white ring around the player's colour.
  const std::vector<share_card::Chip> chips = share_card::chipLayout(share_card::nameWidths(party));
  ASSERT_EQ(chips.size(), 3u);
  // Indexed by the chip's player, its place in the card's list. Both Bob entries keep a chip in
  // their own colour, though the squares use only the later one.
  const Argb colours[] = {kAnn, kBobFirst, kBob};
  for (const share_card::Chip& chip : chips) {
    EXPECT_EQ(card.at(chip.x + 15, chip.y + 22), colours[chip.player]);
    EXPECT_EQ(card.at(chip.x + 15, chip.y + 22 - 13.5), 0xFFFFFFFFu);
  }
  // The team name's colour shows in its band only.
  EXPECT_TRUE(card.anyInBand(266, 320, 0xFFFDE68A));
  // From the top of the grid down to the last row of the card.
  EXPECT_FALSE(card.anyInBand(350, 1350, 0xFFFDE68A));
}

TEST(ShareCard, SoloPictureHasNoChipsAndNoTeam) {
  auto game = smallGame();
  const ShareCardData solo = cardOf(*game, {{"ann", "Ann", kAnn}});
  const Decoded card(renderShareCard(solo, L10n::current()));
  ASSERT_EQ(card.width(), 1080);
  // Where a lone chip's dot would be, the gradient shows.
  const std::vector<share_card::Chip> wouldBe = share_card::chipLayout({60});
  EXPECT_NE(card.at(wouldBe[0].x + 15, wouldBe[0].y + 22), kAnn);
  EXPECT_NE(card.at(wouldBe[0].x + 15, wouldBe[0].y + 22 - 13.5), 0xFFFFFFFFu);
  EXPECT_FALSE(card.anyInBand(266, 320, 0xFFFDE68A));
}
