/*
 * Runs the whole recognition on pages built in memory, from glyphs and drawn grids to a puzzle
 * with its clues, header fields and solution. A read either returns a PdfRead, holding a puzzle,
 * solution grids or both, or throws a PdfProblem whose kind and detail are checked. How full a
 * grid is decides whether it is taken as a puzzle or as a solution. A solution is then paired with
 * the puzzle by its blocks, its letters and its caption.
 */
#include "pdf_import/recognize/puzzle_assembly.hpp"

#include <gtest/gtest.h>

#include "pdf_import/model/pdf_problem.hpp"
#include "support/pdf_page_builder.hpp"

namespace quillet {
namespace {

using namespace testing_pdf;

// The pairing tests lean on this title and date: a caption for March 3 is another puzzle's because
// January 7 is printed here.
const std::vector<std::string> headerText{
    "THE DAILY PUZZLE", "By Ann Lee", "Sunday, January 7, 2024", "\u00A9 2024 Quillet Syndicate"};

PdfProblem problemOf(const std::vector<PdfPage>& pages) {
  try {
    pdf_puzzle::recognize(pages);
  } catch (const PdfProblem& p) {
    return p;
  }
  // A read that succeeds yields the kind "none", so a test expecting a problem fails on the
  // comparison.
  return PdfProblem("none");
}

// A page holding only a solution grid (every open cell filled) under a caption.
PdfPage solutionPage(const std::vector<std::string>& rows, const std::string& captionText,
                     double top = 200) {
  PdfPage page;
  page.height = 792;
  // The caption's baseline lies 10 above the grid, close enough to be read as its caption.
  addText(page, captionText, 72, top - 10);
  // Fifteen cells of 14 from x 72 end at 282, so this text at 300 stays clear of the grid.
  for (int i = 0; i < 4; ++i) addText(page, "Answers page text", 300, 500 + 14.0 * i);
  addGrid(page, {.rows = rows,
                 .left = 72,
                 .top = top,
                 .cell = 14,
                 .printNumbers = false,
                 .printLetters = true});
  return page;
}

TEST(PuzzleAssemblyTest, ReadsAPuzzlePage) {
  const auto pattern = pattern15();
  const PuzzlePage built = puzzlePage(pattern, headerText);
  const PdfRead read = pdf_puzzle::recognize(std::vector<PdfPage>{built.page});
  ASSERT_TRUE(read.puzzle);
  const PdfPuzzle& p = *read.puzzle;
  EXPECT_EQ(p.width, 15);
  EXPECT_EQ(p.height, 15);
  // The expected shape is one string, row after row, with each cell that is no block turned into a
  // dot.
  std::string shape;
  for (const auto& row : pattern) {
    for (char c : row) shape += c == '#' ? '#' : '.';
  }
  EXPECT_EQ(p.shape(), shape);
  ASSERT_EQ(p.across.size(), built.words.across.size());
  ASSERT_EQ(p.down.size(), built.words.down.size());
  // The sizes above are compared with the builder's own lists; the fixed total keeps two empty
  // lists from passing.
  EXPECT_EQ(p.across.size() + p.down.size(), 78u);
  for (std::size_t i = 0; i < p.across.size(); ++i) {
    // Number and text are compared as a pair, so a clue attached to the wrong number fails even
    // when both were read.
    EXPECT_EQ(p.across[i], std::make_pair(built.words.across[i],
                                          "Across clue " + std::to_string(built.words.across[i])));
  }
  for (std::size_t i = 0; i < p.down.size(); ++i) {
    EXPECT_EQ(p.down[i], std::make_pair(built.words.down[i],
                                        "Down clue " + std::to_string(built.words.down[i])));
  }
  EXPECT_EQ(p.title, "The Daily Puzzle");
  EXPECT_EQ(p.author, "Ann Lee");
  EXPECT_EQ(p.dateText, "Sunday, January 7, 2024");
  EXPECT_EQ(read.dateText, "Sunday, January 7, 2024");
  EXPECT_EQ(p.copyright, "2024 Quillet Syndicate");
  EXPECT_TRUE(p.missing.empty());
  EXPECT_FALSE(p.solution);
  EXPECT_TRUE(read.solutions.empty());
  // The day is worked out from the printed date text, weekday and all.
  EXPECT_EQ(p.day(), std::chrono::year_month_day(std::chrono::year(2024), std::chrono::January,
                                                 std::chrono::day(7)));
}

TEST(PuzzleAssemblyTest, TheSameOnGridsDrawnOtherWays) {
  // A cell misread in either drawing style would shift the numbering, which the clue total and the
  // empty missing list would show.
  for (GridStyle style : {GridStyle::thinBars, GridStyle::strokedLines}) {
    const PuzzlePage built = puzzlePage(pattern15(), headerText, style);
    const PdfRead read = pdf_puzzle::recognize(std::vector<PdfPage>{built.page});
    ASSERT_TRUE(read.puzzle) << static_cast<int>(style);
    EXPECT_EQ(read.puzzle->across.size() + read.puzzle->down.size(), 78u);
    EXPECT_TRUE(read.puzzle->missing.empty());
  }
}

TEST(PuzzleAssemblyTest, ProblemsOfTheRead) {
  struct Case {
    const char* name;
    std::vector<PdfPage> pages;
    const char* kind;
    const char* detail;
  };
  auto glyphs = [](int count, bool image, bool spaces) {
    PdfPage page;
    for (int i = 0; i < count; ++i) addText(page, "x", 10 + 6.0 * i, 100);
    // Ten spaces would lift 19 glyphs to 29, past the limit of 20, if they counted. The expected
    // problem shows they do not.
    if (spaces) addText(page, "          ", 10, 120);
    if (image) page.images.push_back({});
    return page;
  };
  auto withGlyphs = glyphs(20, false, false);
  // An empty detail means the read stopped for too few glyphs; "no grid" means it had enough and
  // went on to look for one. An image on the page turns either problem into a scan.
  const Case cases[] = {
      {"19 glyphs", {glyphs(19, false, true)}, "unknownLayout", ""},
      {"19 glyphs and a scan", {glyphs(19, true, false)}, "scan", ""},
      {"no pages", {}, "unknownLayout", ""},
      {"20 glyphs, no grid", {withGlyphs}, "unknownLayout", "no grid"},
      {"20 glyphs and an image, no grid", {glyphs(20, true, false)}, "scan", "no grid"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PdfProblem p = problemOf(c.pages);
    EXPECT_EQ(p.kind(), c.kind);
    EXPECT_EQ(p.detail(), c.detail);
  }
}

// A fifth of the 78 clues is 15.6, so 15 missing clues still give a puzzle and 16 fail the read.
TEST(PuzzleAssemblyTest, MissingCluesUpToAFifth) {
  const PuzzlePage full = puzzlePage(pattern15(), headerText);
  auto without = [&](int count) {
    // Drops the last `count` down clue lines (one glyph run each, set at x 450).
    PdfPage page = full.page;
    std::vector<double> baselines;
    for (const PdfGlyph& g : page.glyphs) {
      // A clue line starts with its number, so a "D" at x 450 belongs to another line, which must
      // stay. Each baseline is noted once.
      if (g.x == 450 && g.text != "D" &&
          std::find(baselines.begin(), baselines.end(), g.y) == baselines.end()) {
        baselines.push_back(g.y);
      }
    }
    std::sort(baselines.begin(), baselines.end());
    // Baselines grow down the page, so after sorting the last ones are the lowest lines. The count
    // must not exceed the number of lines found.
    const std::vector<double> gone(baselines.end() - count, baselines.end());
    // Whole lines go from x 450 rightwards; across clues on the same baseline further left are
    // kept.
    std::erase_if(page.glyphs, [&](const PdfGlyph& g) {
      return g.x >= 450 && std::find(gone.begin(), gone.end(), g.y) != gone.end();
    });
    return page;
  };
  const PdfRead ok = pdf_puzzle::recognize(std::vector<PdfPage>{without(15)});
  ASSERT_TRUE(ok.puzzle);
  EXPECT_EQ(ok.puzzle->missing.size(), 15u);
  EXPECT_TRUE(ok.puzzle->missing.back().ends_with(" Down"));
  const PdfProblem p = problemOf({without(16)});
  EXPECT_EQ(p.kind(), "unknownLayout");
  EXPECT_TRUE(p.detail().starts_with("clues: 16 missing: ")) << p.detail();
  // At most 12 are listed.
  EXPECT_EQ(std::count(p.detail().begin(), p.detail().end(), ','), 11) << p.detail();
}

TEST(PuzzleAssemblyTest, PrintedNumberThatDiffersFailsTheRead) {
  PuzzlePage built = puzzlePage(pattern15(), headerText);
  // The grid's first number "1" (set at 41.5, 165.4) printed as "2".
  bool changed = false;
  for (PdfGlyph& g : built.page.glyphs) {
    // Other numbers in the first column may also begin with a "1" at this x, so only the first
    // match is changed.
    if (!changed && g.text == "1" && std::abs(g.x - 41.5) < 0.01) {
      g.text = "2";
      changed = true;
    }
  }
  // Without this check a moved number would leave the page unaltered and the test would blame the
  // read.
  ASSERT_TRUE(changed);
  const PdfProblem p = problemOf({built.page});
  EXPECT_EQ(p.kind(), "unknownLayout");
  // A single differing number is enough to refuse the page.
  EXPECT_TRUE(p.detail().starts_with("numbering: 1 of ")) << p.detail();
  EXPECT_TRUE(p.detail().ends_with(" differ")) << p.detail();
}

TEST(PuzzleAssemblyTest, OnlySolutionGridsGiveNoPuzzle) {
  const auto pattern = filled(pattern15());
  const PdfRead read =
      pdf_puzzle::recognize(std::vector<PdfPage>{solutionPage(pattern, "Solution")});
  EXPECT_FALSE(read.puzzle);
  ASSERT_EQ(read.solutions.size(), 1u);
  EXPECT_EQ(read.solutions[0].caption, "Solution");
  EXPECT_EQ(read.solutions[0].letters[0], "A");
  EXPECT_EQ(read.solutions[0].width, 15);
}

TEST(PuzzleAssemblyTest, ExactlyFourFifthsFilledIsAPuzzleCandidate) {
  // 5 × 5 without blocks: 20 of 25 cells filled is a puzzle (whose clues are then missing),
  // 21 a solution.
  const std::vector<std::string> fourFifths{"ABCDE", "FGHIJ", "KLMNO", "PQRST", "....."};
  // Five rows and five columns without blocks make 10 words, and the page prints no clues, so all
  // 10 are missing. That this is the complaint shows the grid was taken as a puzzle.
  const PdfProblem p = problemOf({solutionPage(fourFifths, "Grid")});
  EXPECT_EQ(p.kind(), "unknownLayout");
  EXPECT_TRUE(p.detail().starts_with("clues: 10 missing: ")) << p.detail();

  const std::vector<std::string> more{"ABCDE", "FGHIJ", "KLMNO", "PQRST", "U...."};
  const PdfRead read = pdf_puzzle::recognize(std::vector<PdfPage>{solutionPage(more, "Grid")});
  EXPECT_FALSE(read.puzzle);
  EXPECT_EQ(read.solutions.size(), 1u);
}

// Puzzle page 1; solution grids on later pages.
PdfRead withSolutions(const std::vector<PdfPage>& solutionPages) {
  // The puzzle comes first, so the solutions keep their given order after it.
  std::vector<PdfPage> pages{puzzlePage(pattern15(), headerText).page};
  pages.insert(pages.end(), solutionPages.begin(), solutionPages.end());
  return pdf_puzzle::recognize(pages);
}

TEST(PuzzleAssemblyTest, PairsTheSolutionThatFits) {
  const auto good = filled(pattern15());
  // The same blocks with every letter Z: the first letter then tells which of two fitting grids
  // was paired.
  auto other = good;
  for (auto& row : other) {
    for (char& c : row) {
      if (c != '#') c = 'Z';
    }
  }
  // One empty cell leaves the grid far above four fifths filled, so it still counts as a solution
  // but is not complete enough to pair.
  auto partly = good;
  partly[0][0] = '.';
  // Another block pattern.
  auto shifted = good;
  // One block more changes the pattern, and the grid no longer matches the puzzle's cells.
  shifted[0][0] = '#';
  struct Case {
    const char* name;
    std::vector<PdfPage> pages;
    std::optional<char> first;  // the paired solution's first letter
  };
  const Case cases[] = {
      {"later page", {solutionPage(good, "Solution")}, 'A'},
      {"the later of two wins",
       {solutionPage(good, "Solution"), solutionPage(other, "Solution")},
       'Z'},
      {"caption of another date", {solutionPage(good, "Solution for March 3, 2024")}, std::nullopt},
      {"yesterday's", {solutionPage(good, "Yesterday's solution")}, std::nullopt},
      {"partly read grid", {solutionPage(partly, "Solution")}, std::nullopt},
      {"other blocks", {solutionPage(shifted, "Solution")}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PdfRead read = withSolutions(c.pages);
    ASSERT_TRUE(read.puzzle);
    // Solutions stay in the list whether or not they were paired.
    EXPECT_EQ(read.solutions.size(), c.pages.size());
    if (c.first) {
      ASSERT_TRUE(read.puzzle->solution);
      EXPECT_EQ((*read.puzzle->solution)[0], std::string(1, *c.first));
    } else {
      EXPECT_FALSE(read.puzzle->solution);
    }
  }
}

// On the puzzle's own page a fitting grid is not enough, since it may answer another puzzle: the
// caption must name this one's title.
TEST(PuzzleAssemblyTest, SolutionOnThePuzzlePageNeedsItsTitleInTheCaption) {
  for (const auto& [captionText, paired] : std::vector<std::pair<std::string, bool>>{
           {"Today's answers", false}, {"The Daily Puzzle answers", true}}) {
    PuzzlePage built = puzzlePage(pattern15(), headerText);
    // Started at 560, the 15 rows of 14 end at 770, inside the page height of 792.
    const PdfPage solution = solutionPage(filled(pattern15()), captionText, 560);
    // Letters and caption are glyphs while the grid's lines are paths, so both have to be moved
    // over.
    built.page.glyphs.insert(built.page.glyphs.end(), solution.glyphs.begin(),
                             solution.glyphs.end());
    built.page.paths.insert(built.page.paths.end(), solution.paths.begin(), solution.paths.end());
    const PdfRead read = pdf_puzzle::recognize(std::vector<PdfPage>{built.page});
    ASSERT_TRUE(read.puzzle) << captionText;
    ASSERT_EQ(read.solutions.size(), 1u) << captionText;
    EXPECT_EQ(read.puzzle->solution.has_value(), paired) << captionText;
  }
}

}  // namespace
}  // namespace quillet
