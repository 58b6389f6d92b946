/*
 * Holds the program's own PDF reader against poppler. The same bytes go through pdftotext by way
 * of a temporary file and through PdfFile and readPages; both sides end up as words with boxes,
 * and each poppler word on a page both have must find its partner among ours. The tools run
 * through the shell, so without pdftotext the poppler side comes out as no pages at all.
 * qpdfRewrite passes a document through qpdf with options of the caller's choosing.
 */
#include "support/pdf_words.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>

#include "pdf_import/reader/pdf_file.hpp"

namespace quillet::testing_support {

std::vector<std::vector<Word>> popplerWords(const std::vector<std::uint8_t>& pdf) {
  // The process id keeps test programs that run at once out of each other's file.
  const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                     ("quillet-round-trip-" + std::to_string(::getpid()) + ".pdf");
  {
    // The block around the stream closes it, which flushes the bytes to disk before pdftotext
    // opens the file.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(pdf.data()), static_cast<std::streamsize>(pdf.size()));
  }
  std::string html;
  if (FILE* pipe =
          ::popen(("pdftotext -bbox '" + path.string() + "' - 2>/dev/null").c_str(), "r")) {
    std::array<char, 4096> buffer{};
    while (const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) {
      html.append(buffer.data(), n);
    }
    ::pclose(pipe);
  }
  std::filesystem::remove(path);
  std::vector<std::vector<Word>> pages;
  // Page openings and words are matched by one expression, so they come in document order and a
  // word belongs to the last page begun.
  const std::regex item(
      "<page |<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">"
      "([^<]*)</word>");
  for (auto it = std::sregex_iterator(html.begin(), html.end(), item); it != std::sregex_iterator();
       ++it) {
    const std::smatch& m = *it;
    // A page match leaves the five groups empty, and std::stod would throw on them.
    if (m[0].str() == "<page ") {
      pages.emplace_back();
    } else if (!pages.empty()) {
      pages.back().push_back({m[5].str(), std::stod(m[1].str()), std::stod(m[2].str()),
                              std::stod(m[3].str()), std::stod(m[4].str())});
    }
  }
  return pages;
}

std::vector<Word> ourWords(const PdfPage& page) {
  std::vector<Word> words;
  bool open = false;
  double baseline = 0;
  for (const PdfGlyph& g : page.glyphs) {
    const bool blank = g.text.empty() || g.text == " ";
    // A glyph continues the word when it starts within 5% of its size from the last right edge, to
    // either side: at size 10, less than 0.5 away. `open` is tested first because words.back()
    // needs a word to exist.
    const bool joins = open && std::abs(g.y - baseline) < 0.01 &&
                       std::abs(g.x - words.back().xMax) < 0.05 * g.size;
    if (blank) {
      open = false;
      continue;
    }
    if (!joins) {
      // Device y grows downwards, so the top is the baseline less the size, and yMax is the
      // baseline itself, not the bottom of the descenders.
      words.push_back({"", g.x, g.y - g.size, g.right, g.y});
      baseline = g.y;
      open = true;
    }
    words.back().text += g.text;
    words.back().xMax = g.right;
  }
  return words;
}

std::size_t expectWordsAgree(const std::vector<std::uint8_t>& pdf) {
  const std::vector<std::vector<Word>> theirs = popplerWords(pdf);
  const auto file = PdfFile::parse(pdf);
  const std::vector<PdfPage> pages = pdf_page::readPages(*file);
  // The reader is expected to stop after four pages: a file of six must give four, one of two must
  // give two.
  EXPECT_EQ(pages.size(), std::min<std::size_t>(theirs.size(), 4));
  std::size_t compared = 0;
  for (std::size_t p = 0; p < std::min(pages.size(), theirs.size()); ++p) {
    const std::vector<Word> ours = ourWords(pages[p]);
    for (const Word& word : theirs[p]) {
      // Our yMax is a baseline, so it only has to fall within poppler's box or up to 1 below it: a
      // box from 100 to 112 takes baselines above 100 and up to 113. The search runs one way;
      // words that only we find add no failure.
      const bool found = std::any_of(ours.begin(), ours.end(), [&](const Word& mine) {
        return mine.text == word.text && mine.yMax > word.yMin && mine.yMax <= word.yMax + 1 &&
               std::abs(mine.xMin - word.xMin) <= 0.5 && std::abs(mine.xMax - word.xMax) <= 0.5;
      });
      EXPECT_TRUE(found) << "page " << p + 1 << " \"" << word.text << "\" " << word.xMin << " to "
                         << word.xMax;
      ++compared;
    }
  }
  return compared;
}

bool onPath(const std::string& tool) {
  return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

std::optional<std::vector<std::uint8_t>> qpdfRewrite(const std::vector<std::uint8_t>& pdf,
                                                     const std::string& options) {
  const auto folder = std::filesystem::temp_directory_path();
  const std::string stem = "quillet-qpdf-" + std::to_string(::getpid());
  const auto in = folder / (stem + "-in.pdf");
  const auto out = folder / (stem + "-out.pdf");
  // The unnamed stream is destroyed at the end of this statement, so the input is complete before
  // qpdf starts.
  std::ofstream(in, std::ios::binary)
      .write(reinterpret_cast<const char*>(pdf.data()), static_cast<std::streamsize>(pdf.size()));
  // The options go in unquoted, so one string can carry several, separated by spaces.
  const int status = std::system(
      ("qpdf " + options + " '" + in.string() + "' '" + out.string() + "' 2>/dev/null").c_str());
  std::optional<std::vector<std::uint8_t>> bytes;
  // Exit status 3: the file was written, with warnings.
  if (WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 3)) {
    std::ifstream file(out, std::ios::binary);
    bytes.emplace(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  // Both files go whether or not qpdf succeeded; removing an output that was never written is no
  // error.
  std::filesystem::remove(in);
  std::filesystem::remove(out);
  return bytes;
}

}  // namespace quillet::testing_support
