// The files of the PDF import walk (tools/pdf_import_walk.sh), drawn with cairo the way
// other programs lay crosswords out:
//
//   <folder>/mixed/    garden.pdf (11 × 11, Sunday, March 3, 2024) and garden-answers.pdf
//                      (its answers, dated alike); herbs-10.pdf and herbs-17.pdf (one 13 × 13
//                      grid, one title, two dates) and herbs-answers.pdf (undated: it fits
//                      both); lone.pdf (9 × 9, dated) without its answers; damaged.pdf
//   <folder>/later/    lone-answers.pdf, to be picked on lone.pdf's confirm page
//   <folder>/pdfonly/  pine.pdf (9 × 9), orphan-answers.pdf (answers of a puzzle that is not
//                      in the batch) and broken.pdf
//
// The walk adds the 60 MiB PDFs and the .puz file itself.
//
//   pdf_walk_files <folder>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/cairo_puzzle_pdf.hpp"

namespace {

using quillet::testing_support::CairoLayout;
using quillet::testing_support::CairoPuzzle;
using quillet::testing_support::cairoPuzzlePdf;
using quillet::testing_support::cairoSamplePuzzle;

bool write(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// A puzzle of its own: its clues start with the first word of its title and the digits of
// its date.
CairoPuzzle titled(int size, const std::string& title, const std::string& byline,
                   const std::string& dateLine) {
  CairoPuzzle p = cairoSamplePuzzle(size);
  std::string word = title.substr(0, title.find(' '));
  for (char c : dateLine) {
    if (c >= '0' && c <= '9') word += c;
  }
  for (auto* clues : {&p.across, &p.down}) {
    for (auto& [number, text] : *clues) text = word + " " + text;
  }
  p.title = title;
  p.byline = byline;
  p.dateLine = dateLine;
  return p;
}

std::vector<std::uint8_t> damaged() {
  const std::string text = "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >>\nstream\x01\x02";
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: pdf_walk_files <folder>\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  for (const char* sub : {"mixed", "later", "pdfonly"}) {
    std::filesystem::create_directories(folder / sub);
  }
  const CairoPuzzle garden = cairoSamplePuzzle(11);
  const CairoPuzzle herbs10 = titled(13, "Herb Garden", "By Rue Basil", "Sunday, March 10, 2024");
  const CairoPuzzle herbs17 = titled(13, "Herb Garden", "By Rue Basil", "Sunday, March 17, 2024");
  const CairoPuzzle herbsUndated = titled(13, "Herb Garden", "By Rue Basil", "");
  const CairoPuzzle lone = titled(9, "Lone Pine", "By Ivy Moss", "Monday, March 18, 2024");
  const CairoPuzzle pine = titled(9, "Pine Cone", "By Ivy Moss", "Tuesday, March 19, 2024");
  const CairoPuzzle orphan = titled(13, "Oak Leaf", "By Ivy Moss", "");
  const struct {
    const char* path;
    std::vector<std::uint8_t> bytes;
  } files[] = {
      {"mixed/garden.pdf", cairoPuzzlePdf(garden, CairoLayout::twoColumns)},
      {"mixed/garden-answers.pdf", cairoPuzzlePdf(garden, CairoLayout::answersOnly)},
      {"mixed/herbs-10.pdf", cairoPuzzlePdf(herbs10, CairoLayout::twoColumns)},
      {"mixed/herbs-17.pdf", cairoPuzzlePdf(herbs17, CairoLayout::cluesOnPage2)},
      {"mixed/herbs-answers.pdf", cairoPuzzlePdf(herbsUndated, CairoLayout::answersOnly)},
      {"mixed/lone.pdf", cairoPuzzlePdf(lone, CairoLayout::twoColumns)},
      {"mixed/damaged.pdf", damaged()},
      {"later/lone-answers.pdf", cairoPuzzlePdf(lone, CairoLayout::answersOnly)},
      {"pdfonly/pine.pdf", cairoPuzzlePdf(pine, CairoLayout::twoColumns)},
      {"pdfonly/orphan-answers.pdf", cairoPuzzlePdf(orphan, CairoLayout::answersOnly)},
      {"pdfonly/broken.pdf", damaged()},
  };
  for (const auto& file : files) {
    if (!write(folder / file.path, file.bytes)) {
      std::fprintf(stderr, "pdf_walk_files: cannot write %s\n", file.path);
      return 1;
    }
  }
  return 0;
}
