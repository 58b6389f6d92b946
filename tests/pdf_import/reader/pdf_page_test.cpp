/*
 * Builds small PDF files in memory and checks how their pages are found and set up for
 * interpretation. The bytes go through PdfFile::parse, pageNodes walks the page tree and gives
 * each page with its attributes, and PdfInterpreter::start turns these into a PdfPageStart with
 * base matrix, height, clip, content and resources. onePage and startOf cover that path for a
 * single page. The later tests build their own trees to reach the limits on page count, depth and
 * cycles.
 */
#include "pdf_import/reader/pdf_page.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "pdf_import/reader/pdf_file.hpp"
#include "support/pdf_builder.hpp"

namespace quillet {
namespace {

using testing_support::bytesOf;
using testing_support::describe;
using testing_support::PdfBuilder;
using testing_support::textOf;

// A one-page file whose page has `entries`.
std::unique_ptr<PdfFile> onePage(const std::string& entries, const std::string& rootEntries = "") {
  // Streams 4 and 5 hold 5 and 9 bytes, which the decoded totals below rely on. Stream 6 claims a
  // filter its data does not fit, and objects 7 and 9 do not exist, so entries can point at broken
  // or absent streams. rootEntries go into the parent node, where the page can inherit them.
  return PdfFile::parse(PdfBuilder()
                            .object(1, "<< /Type /Catalog /Pages 2 0 R >>")
                            .object(2, "<< /Type /Pages /Kids [3 0 R] " + rootEntries + " >>")
                            .object(3, "<< /Type /Page /Parent 2 0 R " + entries + " >>")
                            .stream(4, "", "0 0 m")
                            .stream(5, "", "10 10 l S")
                            .stream(6, "/Filter /FlateDecode", "not deflate")
                            .trailer("<< /Root 1 0 R >>")
                            .bytes());
}

// The size check does not end the function when it fails, so at(0) is used: with no page it throws
// instead of reading past the end.
PdfPageStart startOf(PdfFile& file) {
  const std::vector<pdf_page::PageNode> nodes = pdf_page::pageNodes(file);
  EXPECT_EQ(nodes.size(), 1u);
  PdfInterpreter interpreter(file, nodes.at(0).attributes);
  return interpreter.start(*nodes.at(0).page);
}

// Device space has its origin at the top left with y downwards, so PDF y 720 on a page 792 high
// lies at 72. A quarter turn swaps width and height; -90 acts as 270, 450 as 90, and 45 as no
// turn. A missing or non-numeric box entry counts as 0, while a box that is no array gives 612 x
// 792.
TEST(PdfPages, SetUpDeviceSpaceFromBoxAndRotation) {
  struct Case {
    std::string entries;
    PdfPoint at;  // where PDF (72, 720) lies
    double height;
    // The page area in device space, widened by 2 on each side: 612 x 792 gives -2 to 614 and -2
    // to 794.
    PdfBox clip;
  } cases[] = {
      {"/MediaBox [0 0 612 792]", {72, 72}, 792, {-2, -2, 614, 794}},
      {"", {72, 72}, 792, {-2, -2, 614, 794}},
      {"/MediaBox [612 792 0 0]", {72, 72}, 792, {-2, -2, 614, 794}},
      {"/MediaBox [0 0 612 792] /Rotate 90", {720, 72}, 612, {-2, -2, 794, 614}},
      {"/MediaBox [0 0 612 792] /Rotate 180", {540, 720}, 792, {-2, -2, 614, 794}},
      {"/MediaBox [0 0 612 792] /Rotate 270", {72, 540}, 612, {-2, -2, 794, 614}},
      {"/MediaBox [0 0 612 792] /Rotate -90", {72, 540}, 612, {-2, -2, 794, 614}},
      {"/MediaBox [0 0 612 792] /Rotate 450", {720, 72}, 612, {-2, -2, 794, 614}},
      {"/MediaBox [0 0 612 792] /Rotate 45", {72, 72}, 792, {-2, -2, 614, 794}},
      {"/MediaBox [0 0 612 792] /CropBox [36 36 576 756]", {36, 36}, 720, {-2, -2, 542, 722}},
      {"/MediaBox [0 0 612]", {72, -720}, 0, {-2, -2, 614, 2}},
      {"/MediaBox [0 0 (x) 792]", {72, 72}, 792, {-2, -2, 2, 794}},
      {"/MediaBox 7", {72, 72}, 792, {-2, -2, 614, 794}},
  };
  for (const Case& c : cases) {
    const auto file = onePage(c.entries);
    const PdfPageStart start = startOf(*file);
    const PdfPoint at = apply(start.base, {72, 720});
    EXPECT_NEAR(at.x, c.at.x, 1e-9) << c.entries;
    EXPECT_NEAR(at.y, c.at.y, 1e-9) << c.entries;
    EXPECT_EQ(start.height, c.height) << c.entries;
    EXPECT_EQ(start.clip, c.clip) << c.entries;
  }
}

// Each joined stream is followed by a newline, which keeps the tokens of neighbours apart and is
// not counted as decoded data. Listing 4, 4, 5, 4 counts 5 + 5 + 9 + 5 = 24. Broken, absent and
// non-stream entries are skipped without failing the page.
TEST(PdfPages, JoinsTheContentStreamsAndInheritsAttributes) {
  // Decoded data counts once per stream, and again for every further copy of it joined in.
  struct Case {
    std::string entries;
    std::string content;
    std::size_t decoded;
  } cases[] = {
      {"/Contents 4 0 R", "0 0 m\n", 5},
      {"/Contents [4 0 R 5 0 R]", "0 0 m\n10 10 l S\n", 14},
      {"/Contents [4 0 R 6 0 R 7 0 R (x) 5 0 R]", "0 0 m\n10 10 l S\n", 14},
      {"/Contents [4 0 R 4 0 R 5 0 R 4 0 R]", "0 0 m\n0 0 m\n10 10 l S\n0 0 m\n", 24},
      {"/Contents 9 0 R", "", 0},
      {"", "", 0},
  };
  for (const Case& c : cases) {
    // A new file for each case, because the decoded total adds up over the life of the file.
    const auto file = onePage(c.entries);
    EXPECT_EQ(textOf(startOf(*file).content), c.content) << c.entries;
    EXPECT_EQ(file->decodedTotal(), c.decoded) << c.entries;
  }
  // Resources and boxes come from the nearest node that has them.
  const auto inherited = onePage("/Resources << /Own 1 >>", "/Resources << /Root 1 >> /Rotate 90");
  const PdfPageStart start = startOf(*inherited);
  // The page's own Resources replace the parent's as a whole, with no merging, so /Root is gone;
  // the height of 612 shows that /Rotate 90 is still inherited.
  EXPECT_EQ(describe(PdfValue(start.resources)), "<</Own 1>>");
  EXPECT_EQ(start.height, 612);
  const auto fromRoot = onePage("", "/Resources << /Root 1 >>");
  EXPECT_EQ(describe(PdfValue(startOf(*fromRoot).resources)), "<</Root 1>>");
}

TEST(PdfPages, ReadsTheFirstFourPagesOfATreeOnce) {
  // Ten pages: exactly the first four, in document order.
  const auto ten = PdfFile::parse(PdfBuilder::document(10));
  const std::vector<pdf_page::PageNode> nodes = pdf_page::pageNodes(*ten);
  ASSERT_EQ(nodes.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(describe(*nodes[i].page->find("Contents")), std::to_string(100 + i) + " 0 R");
  }
  EXPECT_EQ(pdf_page::readPages(*ten).size(), 4u);

  // A kid pointing back at its parent, and a kid listed twice.
  const auto cyclic = PdfFile::parse(PdfBuilder()
                                         .object(1, "<< /Type /Catalog /Pages 2 0 R >>")
                                         .object(2, "<< /Kids [3 0 R 2 0 R 3 0 R 4 0 R] >>")
                                         .object(3, "<< /Type /Page >>")
                                         .object(4, "<< /Kids [2 0 R] >>")
                                         .trailer("<< /Root 1 0 R >>")
                                         .bytes());
  // Only object 3 counts, and once: its second mention and both links back to object 2 are passed
  // over, which also keeps the walk from running forever.
  EXPECT_EQ(pdf_page::pageNodes(*cyclic).size(), 1u);
}

TEST(PdfPages, ReadsPagesUpTo32LevelsBelowTheRoot) {
  // Makes `levels` nested nodes from object 100 on, with the page as object 100 + levels. With 33
  // the page lies one level too deep and is left out, without a problem being thrown.
  auto chain = [](int levels) {
    PdfBuilder pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 100 0 R >>");
    for (int i = 0; i < levels; ++i) {
      pdf.object(100 + i, "<< /Kids [" + std::to_string(101 + i) + " 0 R] >>");
    }
    pdf.object(100 + levels, "<< /Type /Page >>");
    pdf.trailer("<< /Root 1 0 R >>");
    return PdfFile::parse(pdf.bytes());
  };
  EXPECT_EQ(pdf_page::pageNodes(*chain(32)).size(), 1u);
  EXPECT_TRUE(pdf_page::pageNodes(*chain(33)).empty());
}

TEST(PdfPages, NoPageIsAProblem) {
  const std::vector<std::vector<std::uint8_t>> files = {
      PdfBuilder().object(1, "<< /Pages 2 0 R >>").trailer("<< /Root 1 0 R >>").bytes(),
      PdfBuilder().object(1, "<< /Type /Catalog >>").trailer("<< /Root 1 0 R >>").bytes(),
      PdfBuilder()
          .object(1, "<< /Type /Catalog /Pages 2 0 R >>")
          .object(2, "<< /Kids [5 0 R 6 0 R] >>")
          .trailer("<< /Root 1 0 R >>")
          .bytes(),
      bytesOf("%PDF-1.4\n"),
  };
  for (const auto& bytes : files) {
    // Parsing stands outside the try: even a file with a header alone must parse, and the problem
    // has to come from readPages.
    const auto file = PdfFile::parse(bytes);
    try {
      pdf_page::readPages(*file);
      ADD_FAILURE() << "pages read from " << textOf(bytes);
    } catch (const PdfProblem& problem) {
      EXPECT_EQ(problem.toString(), "PdfProblem(noPages)");
    }
  }
}

}  // namespace
}  // namespace quillet
