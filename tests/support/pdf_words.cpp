#include "support/pdf_words.hpp"

#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>

namespace quillet::testing_support {

std::vector<std::vector<Word>> popplerWords(const std::vector<std::uint8_t>& pdf) {
  const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                     ("quillet-round-trip-" + std::to_string(::getpid()) + ".pdf");
  {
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
  const std::regex item(
      "<page |<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">"
      "([^<]*)</word>");
  for (auto it = std::sregex_iterator(html.begin(), html.end(), item); it != std::sregex_iterator();
       ++it) {
    const std::smatch& m = *it;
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
    const bool joins = open && std::abs(g.y - baseline) < 0.01 &&
                       std::abs(g.x - words.back().xMax) < 0.05 * g.size;
    if (blank) {
      open = false;
      continue;
    }
    if (!joins) {
      words.push_back({"", g.x, g.y - g.size, g.right, g.y});
      baseline = g.y;
      open = true;
    }
    words.back().text += g.text;
    words.back().xMax = g.right;
  }
  return words;
}

}  // namespace quillet::testing_support
