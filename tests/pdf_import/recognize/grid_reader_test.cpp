/*
 * Draws pages out of paths and text and checks the lines, lattices and puzzle grids recognized in
 * them. The early tests call rulingLines, Line and lattice directly; the later ones go through
 * findGrids and look at the PdfGrid it returns, down to blocks, shades, circles, numbers and
 * letters per cell. Cell contents are tested through readCells, which draws a fixed 5 × 5 grid,
 * lets the test add to it and returns the grid found. Cells are indexed row by row from the top
 * left, so in that grid cell 5 is the first cell of the second row. The last test also depends on
 * PdfBudget, which has to be started before the search and stopped after it.
 */
#include "pdf_import/recognize/grid_reader.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "pdf_import/model/pdf_problem.hpp"
#include "support/pdf_page_builder.hpp"

namespace quillet {
namespace {

using namespace testing_pdf;

// Reduces lines to what the drawing styles must agree on: where each line lies and into how many
// separate pieces it merges. The defaulted comparison is exact and ordered, so positions must
// match to the last bit and come in the expected order.
struct LineSummary {
  std::vector<double> at;
  std::vector<std::size_t> spans;
  bool operator==(const LineSummary&) const = default;
};

LineSummary summary(const std::vector<grid_reader::Line>& lines) {
  LineSummary s;
  for (const auto& l : lines) {
    s.at.push_back(l.at());
    s.spans.push_back(l.merged().size());
  }
  return s;
}

// A square grid without blocks, given as rows of '.' characters.
std::vector<std::string> blank(int size) {
  return std::vector<std::string>(static_cast<std::size_t>(size),
                                  std::string(static_cast<std::size_t>(size), '.'));
}

TEST(GridReaderTest, RulingLinesFromTheWaysGridsAreDrawn) {
  // A 15 × 15 grid of 20-unit cells from 100, 100: 16 lines each way.
  std::vector<double> at;
  for (int i = 0; i <= 15; ++i) at.push_back(100 + 20 * i);
  // One span per line means that pieces drawn cell by cell have to merge into a single unbroken
  // line. The positions run from 100 to 400.
  const LineSummary full{at, std::vector<std::size_t>(16, 1)};
  for (GridStyle style : {GridStyle::cellBoxes, GridStyle::thinBars, GridStyle::strokedLines}) {
    PdfPage page;
    addGrid(page, {.rows = blank(15),
                   .left = 100,
                   .top = 100,
                   .cell = 20,
                   .style = style,
                   .printNumbers = false});
    const auto lines = grid_reader::rulingLines(page);
    EXPECT_EQ(summary(lines.horizontal), full) << static_cast<int>(style);
    EXPECT_EQ(summary(lines.vertical), full) << static_cast<int>(style);
  }
}

// Each case gives the paths of a whole page and the line positions expected from them. A thin bar
// stands for one line, while a thicker box gives its opposite edges, so 1 unit thick yields 100
// alone but 3 units yield 100 and 103.
TEST(GridReaderTest, WhichPathsGiveSegments) {
  struct Case {
    const char* name;
    std::vector<PdfPath> paths;
    std::vector<double> horizontal;  // the lines' positions
    std::vector<double> vertical;
  };
  const Case cases[] = {
      {"bar 1 thick gives its centre line",
       {rectPath(0, 99.5, 100, 100.5, 0, std::nullopt)},
       {100},
       {}},
      {"bar 3 thick gives two edges",
       {rectPath(0, 100, 100, 103, 0, std::nullopt)},
       {100, 103},
       {}},
      {"filled and stroked thin bar is a box, too thin",
       {rectPath(0, 100, 100, 101, 0, 0)},
       {},
       {}},
      {"black square gives four edges",
       {rectPath(0, 0, 30, 30, 0, std::nullopt)},
       {0, 30},
       {0, 30}},
      {"grey rule gives nothing", {rectPath(0, 0, 30, 30, std::nullopt, 0.6)}, {}, {}},
      {"grey stroke, dark fill counts", {rectPath(0, 0, 30, 30, 0.2, 0.6)}, {0, 30}, {0, 30}},
      {"stroked polyline with only a dark fill",
       {PdfPath{{{{0, 0}, {50, 0}, {50, 50}}}, false, 0.1, 0.9}},
       {0},
       {50}},
      {"curved path gives nothing", {circlePath(50, 50, 30, std::nullopt, 0)}, {}, {}},
      {"diagonal gives nothing", {linePath(0, 0, 50, 50)}, {}, {}},
      {"three sides of a box still count as a rectangle",
       {PdfPath{{{{0, 0}, {40, 0}, {40, 40}, {0, 40}}}, false, std::nullopt, 0}},
       {0, 40},
       {0, 40}},
      {"six-point box gives its consecutive segments",
       {PdfPath{{{{0, 0}, {20, 0}, {40, 0}, {40, 40}, {0, 40}, {0, 0}}}, false, std::nullopt, 0}},
       {0, 40},
       {0, 40}},
      {"extent of exactly 20 is dropped", {linePath(0, 10, 20, 10)}, {}, {}},
      {"segments at 100, 100.5 and 101 make two lines",
       {linePath(0, 100, 50, 100), linePath(0, 100.5, 50, 100.5), linePath(0, 101, 50, 101)},
       {100, 101},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PdfPage page;
    page.paths = c.paths;
    const auto lines = grid_reader::rulingLines(page);
    // Only positions are compared here; how many spans a line has is left out of the cases.
    EXPECT_EQ(summary(lines.horizontal).at, c.horizontal);
    EXPECT_EQ(summary(lines.vertical).at, c.vertical);
  }
}

TEST(GridReaderTest, DashesMergeWithinTheGapAndCoverageCountsTheRest) {
  const grid_reader::Line close(0, {{0, 50}, {50.8, 100}});
  const grid_reader::Line apart(0, {{0, 50}, {50.9, 100}});
  EXPECT_EQ(close.merged().size(), 1u);
  EXPECT_EQ(apart.merged().size(), 2u);
  EXPECT_DOUBLE_EQ(close.coverage(0, 100), 1.0);
  EXPECT_LT(apart.coverage(0, 100), 1.0);
  EXPECT_DOUBLE_EQ(apart.coverage(0, 50), 1.0);
  // An empty range has no length to divide by and counts as uncovered.
  EXPECT_EQ(apart.coverage(10, 10), 0);
}

// The odd rule out is at 200 × 2 = 400 and is 25 long against 100 for the others. That is still
// above the extent of 20 at which lines are dropped anyway, so only the limit of 400 lines can
// remove it.
TEST(GridReaderTest, KeepsTheFourHundredLongestLines) {
  PdfPage page;
  // 401 rules; the shortest sits in the middle.
  for (int i = 0; i < 401; ++i)
    page.paths.push_back(linePath(0, i * 2.0, i == 200 ? 25 : 100, i * 2.0));
  const auto lines = grid_reader::rulingLines(page);
  ASSERT_EQ(lines.horizontal.size(), 400u);
  for (const auto& l : lines.horizontal) EXPECT_NE(l.at(), 400.0);
  // The neighbours of the removed rule, at 398 and 402, must still be in order of position,
  // although the choice was made by length.
  EXPECT_LT(lines.horizontal[199].at(), lines.horizontal[200].at());
}

TEST(GridReaderTest, LatticeFollowsTheSpacingDrawn) {
  auto every = [](double from, double to, double step) {
    std::vector<double> v;
    // The small tolerance keeps the last value in when repeated addition overshoots the end
    // slightly.
    for (double x = from; x <= to + 1e-9; x += step) v.push_back(x);
    return v;
  };
  struct Case {
    const char* name;
    double lo, hi;
    // The lines strictly between lo and hi. The result adds both ends, so 14 inner lines at 120 to
    // 380 give 16 values. A count of nullopt means that no lattice may be found.
    std::vector<double> inner;
    std::optional<std::size_t> count;  // values in the result
    double pitch;
  };
  std::vector<double> gappy = every(120, 380, 20);
  // Takes out 180, 200, 220 and 240. The result must still have 16 values, so the missing
  // positions are filled in.
  gappy.erase(gappy.begin() + 3, gappy.begin() + 7);  // 4 of 14 lattice lines missing: 10/14 hit
  std::vector<double> tooGappy = every(120, 380, 20);
  // Takes out 180 to 280, six lines, which leaves 8 of 14, or about 57 %.
  tooGappy.erase(tooGappy.begin() + 3, tooGappy.begin() + 9);  // 8/14 hit, below 60 %
  std::vector<double> stray = every(120, 380, 20);
  // Appended after 380, so the inner lines also arrive out of order in this case.
  stray.push_back(131);  // one line off the lattice: 1 ≤ 1.5
  std::vector<double> strays = stray;
  strays.push_back(151);  // two off: 2 > 1.5
  const Case cases[] = {
      {"every 20", 100, 400, every(120, 380, 20), 16, 20},
      {"every 60", 100, 400, {160, 220, 280, 340}, 6, 60},
      {"missing lines tolerated", 100, 400, gappy, 16, 20},
      {"too many missing", 100, 400, tooGappy, std::nullopt, 0},
      {"one stray line", 100, 400, stray, 16, 20},
      {"two stray lines", 100, 400, strays, std::nullopt, 0},
      {"no gaps above 2", 100, 101, {}, std::nullopt, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = grid_reader::lattice(c.lo, c.hi, c.inner);
    ASSERT_EQ(result.has_value(), c.count.has_value());
    // The assertion above has already matched absence with absence, so nothing is left to measure.
    if (!result) continue;
    EXPECT_EQ(result->size(), *c.count);
    EXPECT_DOUBLE_EQ(result->front(), c.lo);
    EXPECT_DOUBLE_EQ(result->back(), c.hi);
    EXPECT_NEAR((*result)[1] - (*result)[0], c.pitch, 1e-9);
  }
}

// Three cells each way is the least accepted, and a cell may be 1.6 times as wide as high (32 by
// 20) but not 1.7 times (34 by 20). The box that is too small measures 27 units a side, so its
// lines are longer than 20 and it is refused as a box.
TEST(GridReaderTest, GridsFoundOnAPage) {
  struct Case {
    const char* name;
    int columns, rows;
    double cellWidth, cellHeight;
    std::size_t found;
  };
  const Case cases[] = {
      {"15 x 15", 15, 15, 20, 20, 1},      {"3 x 3", 3, 3, 20, 20, 1},
      {"60 x 60", 60, 60, 10, 10, 1},      {"2 columns", 2, 5, 20, 20, 0},
      {"2 rows", 5, 2, 20, 20, 0},         {"cells 1.6 wide", 5, 5, 32, 20, 1},
      {"cells 1.7 wide", 5, 5, 34, 20, 0}, {"too small a box", 3, 3, 9, 9, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PdfPage page;
    // Every rule runs the full width or height of the grid, so the outer rules meet at the corners
    // and close the frame.
    const double right = 20 + c.columns * c.cellWidth;
    const double bottom = 20 + c.rows * c.cellHeight;
    for (int i = 0; i <= c.columns; ++i)
      page.paths.push_back(linePath(20 + i * c.cellWidth, 20, 20 + i * c.cellWidth, bottom));
    for (int i = 0; i <= c.rows; ++i)
      page.paths.push_back(linePath(20, 20 + i * c.cellHeight, right, 20 + i * c.cellHeight));
    const auto grids = grid_reader::findGrids(page);
    ASSERT_EQ(grids.size(), c.found);
    if (c.found == 0) continue;
    EXPECT_EQ(grids[0].width(), c.columns);
    EXPECT_EQ(grids[0].height(), c.rows);
    EXPECT_NEAR(grids[0].cellWidth(), c.cellWidth, 1e-9);
  }
}

TEST(GridReaderTest, TitleBandInsideTheFrameIsTrimmed) {
  PdfPage page;
  addGrid(
      page,
      {.rows = blank(15), .left = 100, .top = 120, .cell = 20, .style = GridStyle::strokedLines});
  // The outer frame also encloses a band one cell tall above the grid.
  page.paths.push_back(linePath(100, 100, 400, 100));
  // The side pieces continue the grid's own sides, which start at 120, up to the new top line. The
  // frame is then 320 tall, room for 16 rows of 20, so only the lack of inner column lines in the
  // band tells it from a real row.
  page.paths.push_back(linePath(100, 100, 100, 120));
  page.paths.push_back(linePath(400, 100, 400, 120));
  const auto grids = grid_reader::findGrids(page);
  ASSERT_EQ(grids.size(), 1u);
  EXPECT_EQ(grids[0].height(), 15);
  EXPECT_DOUBLE_EQ(grids[0].top(), 120);
}

TEST(GridReaderTest, PuzzleAndSolutionSideBySideLargerFirst) {
  PdfPage page;
  // The small grid is drawn first and the large one second, so the expected order cannot come from
  // the drawing order. The large one ends at 20 + 15 × 16 = 260, 40 units before the small one
  // starts.
  addGrid(page, {.rows = blank(5), .left = 300, .top = 100, .cell = 12});
  addGrid(page, {.rows = blank(15), .left = 20, .top = 100, .cell = 16});
  const auto grids = grid_reader::findGrids(page);
  ASSERT_EQ(grids.size(), 2u);
  EXPECT_EQ(grids[0].width(), 15);
  EXPECT_EQ(grids[1].width(), 5);
}

TEST(GridReaderTest, CoversAndCellAtIncludeTheEdges) {
  // Only the edge positions are set, which is all these two methods need: three columns and two
  // rows, so the bottom right cell is 1 × 3 + 2 = 5.
  PdfGrid g;
  g.xs = {0, 10, 20, 30};
  g.ys = {0, 10, 20};
  EXPECT_TRUE(g.covers(30, 20));
  EXPECT_FALSE(g.covers(30.5, 20));
  EXPECT_TRUE(g.covers(30.5, 20, 1.0));
  EXPECT_EQ(g.cellAt(0, 0), 0);
  EXPECT_EQ(g.cellAt(10, 10), 0);  // on inner lines: left of and above
  EXPECT_EQ(g.cellAt(10.01, 10.01), 4);
  EXPECT_EQ(g.cellAt(30, 20), 5);
  EXPECT_EQ(g.cellAt(-0.01, 5), std::nullopt);
}

// Reads one 5 × 5 grid of 20-unit cells at (100, 100) after `draw` adds to the page.
PdfGrid readCells(const std::function<void(PdfPage&)>& draw,
                  const std::vector<std::string>& rows = blank(5)) {
  PdfPage page;
  // Without printed numbers, any number or letter found in a cell comes from `draw`.
  addGrid(page, {.rows = rows, .left = 100, .top = 100, .cell = 20, .printNumbers = false});
  // Runs after the grid is drawn, so its fills are painted later than the grid's own paths.
  draw(page);
  auto grids = grid_reader::findGrids(page);
  // GoogleTest's ASSERT macros need a function returning void, so the failure is only recorded and
  // the next line avoids reading the first element of an empty list.
  EXPECT_EQ(grids.size(), 1u);
  return grids.empty() ? PdfGrid{} : grids[0];
}

TEST(GridReaderTest, BlocksAndShadesFromFills) {
  struct Case {
    const char* name;
    std::function<void(PdfPage&)> draw;
    bool black;
    // Empty both for a block and for a cell that counts as plain white.
    std::optional<double> shade;
  };
  // Cell 0 spans 100..120 both ways.
  const Case cases[] = {
      {"black square",
       [](PdfPage& p) { p.paths.push_back(rectPath(100, 100, 120, 120, 0, std::nullopt)); },
       true,
       {}},
      {"dark grey 0.3",
       [](PdfPage& p) { p.paths.push_back(rectPath(100, 100, 120, 120, 0.3, std::nullopt)); },
       true,
       {}},
      {"0.35 is a shade",
       [](PdfPage& p) { p.paths.push_back(rectPath(100, 100, 120, 120, 0.35, std::nullopt)); },
       false, 0.35},
      {"tint 0.8",
       [](PdfPage& p) { p.paths.push_back(rectPath(100, 100, 120, 120, 0.8, std::nullopt)); },
       false, 0.8},
      {"tint 0.94 ignored",
       [](PdfPage& p) { p.paths.push_back(rectPath(100, 100, 120, 120, 0.94, std::nullopt)); },
       false,
       {}},
      {"bar over the left 40 %",
       [](PdfPage& p) { p.paths.push_back(rectPath(100, 100, 108, 120, 0, std::nullopt)); },
       false,
       {}},
      {"left 60 % darkens three samples",
       [](PdfPage& p) { p.paths.push_back(rectPath(100, 100, 112, 120, 0, std::nullopt)); },
       false,
       {}},
      {"white over black",
       [](PdfPage& p) {
         p.paths.push_back(rectPath(100, 100, 120, 120, 0, std::nullopt));
         // Paths paint in list order, so the later white fill hides the black one. Swapping the
         // two lines would make the cell a block.
         p.paths.push_back(rectPath(100, 100, 120, 120, 1, std::nullopt));
       },
       false,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PdfGrid g = readCells(c.draw);
    // Stops before cell 0 is read if no grid came back.
    ASSERT_EQ(g.black.size(), 25u);
    EXPECT_EQ(g.black[0], c.black);
    EXPECT_EQ(g.shades.contains(0) ? std::optional<double>(g.shades.at(0)) : std::nullopt, c.shade);
  }
}

TEST(GridReaderTest, PolygonFillMarksEveryCellInside) {
  // An L over cells 0, 1 and 5 (row 0 columns 0-1, row 1 column 0).
  const PdfGrid g = readCells([](PdfPage& p) {
    // The bounding box of the L also contains cell 6, whose centre (130, 130) lies outside the
    // outline. Filling by bounding box would therefore mark one block too many.
    p.paths.push_back(PdfPath{
        {{{100, 100}, {140, 100}, {140, 120}, {120, 120}, {120, 140}, {100, 140}, {100, 100}}},
        false,
        0,
        std::nullopt});
  });
  std::vector<int> blocks;
  for (int i = 0; i < 25; ++i) {
    if (g.black[static_cast<std::size_t>(i)]) blocks.push_back(i);
  }
  EXPECT_EQ(blocks, (std::vector<int>{0, 1, 5}));
}

TEST(GridReaderTest, CirclesAboutTheSizeOfACell) {
  const PdfGrid g = readCells([](PdfPage& p) {
    p.paths.push_back(circlePath(110, 110, 8, std::nullopt, 0));  // 0.8 of a cell: cell 0
    p.paths.push_back(circlePath(150, 110, 3, std::nullopt, 0));  // a dot: cell 2, no circle
    // The centre is on the line x = 140 shared by columns 1 and 2 and on y = 120 shared by rows 0
    // and 1. The cell to the left and above wins, as in cellAt.
    p.paths.push_back(circlePath(140, 120, 8, std::nullopt, 0));  // centred on lines: cell 1
  });
  std::vector<int> circled;
  for (int i = 0; i < 25; ++i) {
    if (g.circles[static_cast<std::size_t>(i)]) circled.push_back(i);
  }
  EXPECT_EQ(circled, (std::vector<int>{0, 1}));
}

TEST(GridReaderTest, NumbersAndLettersInCells) {
  const PdfGrid g = readCells([](PdfPage& p) {
    addText(p, "12", 101, 106, {.size = 6});   // cell 0: small at the top left
    addText(p, "12", 123, 115, {.size = 12});  // cell 1: large in the middle → letters
    addText(p, "1234", 141, 106, {.size = 4, .advance = 0.4});  // cell 2: four digits → letters
    addText(p, "?", 166, 115, {.size = 10});                    // cell 3: punctuation ignored
    addText(p, "é", 186, 115, {.size = 10});  // cell 4: accented letters upper-cased
    addText(p, "AB", 102, 135, {.size = 8});  // cell 5: rebus
    addText(p, "ABAB", 121, 135, {.size = 4, .advance = 0.5});  // cell 6: laid down twice
    addText(p, "Q", 142, 135, {.size = 10});  // cell 7: one letter drawn twice apart
    addText(p, "Q", 146, 135, {.size = 10});
    addText(p, "Z", 99, 80, {.size = 10});  // outside the grid
  });
  EXPECT_EQ(g.numbers[0], 12);
  EXPECT_EQ(g.letters[0], "");
  EXPECT_EQ(g.numbers[1], 0);
  EXPECT_EQ(g.letters[1], "12");
  EXPECT_EQ(g.numbers[2], 0);
  EXPECT_EQ(g.letters[2], "1234");
  EXPECT_EQ(g.letters[3], "");
  EXPECT_EQ(g.letters[4], "É");
  EXPECT_EQ(g.letters[5], "AB");
  EXPECT_EQ(g.letters[6], "AB");
  EXPECT_EQ(g.letters[7], "Q");
  // The remaining cells must stay empty, which also shows that the Z above the grid was not pulled
  // into a cell.
  for (int i = 8; i < 25; ++i) EXPECT_EQ(g.letters[static_cast<std::size_t>(i)], "") << i;
}

TEST(GridReaderTest, FilledShare) {
  PdfGrid g;
  g.xs = {0, 10, 20};
  g.ys = {0, 10};
  g.black = {false, false};
  g.letters = {"A", "B"};
  EXPECT_DOUBLE_EQ(g.filledShare(), 1.0);
  g.letters = {"", ""};
  EXPECT_DOUBLE_EQ(g.filledShare(), 0.0);
  // With no open cell there is nothing to fill, so the share is 0 even though letters are present.
  g.black = {true, true};
  g.letters = {"A", "B"};
  EXPECT_DOUBLE_EQ(g.filledShare(), 0.0);
}

TEST(GridReaderTest, StandardNumbers) {
  // Cell 0 starts a word both ways, the rest of the top row starts down words only, and the first
  // cells of the lower rows start across words, which gives 4 and 5.
  EXPECT_EQ(grid_reader::standardNumbers(3, 3, std::vector<bool>(9, false)),
            (std::vector<int>{1, 2, 3, 4, 0, 0, 5, 0, 0}));
  // A single open cell boxed in by blocks gets no number.
  const std::vector<bool> lonely{true, true, true, true, false, true, true, true, true};
  EXPECT_EQ(grid_reader::standardNumbers(3, 3, lonely), std::vector<int>(9, 0));
}

TEST(GridReaderTest, HostileLatticeRunsIntoTheTimeLimit) {
  // 400 × 400 full lines: the frame search cannot finish within a short limit.
  PdfPage page;
  // 400 lines each way is exactly the number rulingLines keeps, so none is discarded to make the
  // search easier.
  for (int i = 0; i < 400; ++i) {
    page.paths.push_back(linePath(0, i * 2.0, 800, i * 2.0));
    page.paths.push_back(linePath(i * 2.0, 0, i * 2.0, 800));
  }
  // The limit is set through a static call, so it holds for the search below without being passed
  // to it.
  PdfBudget::start(std::chrono::milliseconds(200));
  EXPECT_THROW(
      {
        try {
          grid_reader::findGrids(page);
        } catch (const PdfProblem& p) {
          EXPECT_EQ(p.kind(), "timeout");
          // Thrown on so that EXPECT_THROW still sees the exception after its kind has been
          // checked.
          throw;
        }
      },
      PdfProblem);
  // EXPECT_THROW does not leave the test on failure, so this line is reached either way and the
  // short limit does not carry over into later tests.
  PdfBudget::stop();
}

}  // namespace
}  // namespace quillet
