#include "pdf_import/recognize/pdf_text.hpp"

#include <algorithm>
#include <cmath>

#include "pdf_import/model/pdf_problem.hpp"
#include "pdf_import/recognize/recognize_text.hpp"

namespace quillet {

namespace {

// Readers skip glyphs without text and those of size 0.5 or less (hidden or degenerate).
bool readable(const PdfGlyph& g) {
  return !g.text.empty() && g.size > 0.5 && pdf_text::isFinite(g);
}

// Collapses runs of spaces, no-break spaces and tabs into one space.
std::string collapseSpaces(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  bool inSpace = false;
  for (std::size_t i = 0; i < s.size();) {
    std::size_t width = 1;
    bool space = s[i] == ' ' || s[i] == '\t';
    if (!space && i + 1 < s.size() && static_cast<unsigned char>(s[i]) == 0xC2 &&
        static_cast<unsigned char>(s[i + 1]) == 0xA0) {
      space = true;
      width = 2;
    }
    if (space) {
      if (!inSpace) out += ' ';
      inSpace = true;
    } else {
      out += s.substr(i, width);
      inSpace = false;
    }
    i += width;
  }
  return out;
}

void closeRun(std::vector<PdfGlyph>& run, std::vector<TextLine>& out, bool keepEmpty) {
  const auto kept = pdf_text::trimSpaces(run);
  if (!kept.empty() || keepEmpty) out.emplace_back(std::vector<PdfGlyph>(kept.begin(), kept.end()));
  run.clear();
}

}  // namespace

const std::string& TextLine::text() const {
  if (text_) return *text_;
  std::string s;
  for (std::size_t i = 0; i < glyphs_.size(); ++i) {
    const PdfGlyph& g = glyphs_[i];
    if (i > 0) {
      const PdfGlyph& p = glyphs_[i - 1];
      if (g.x - p.right > 0.16 * std::max(g.size, p.size) &&
          !recognize_text::endsWithSpace(p.text) && !recognize_text::startsWithSpace(g.text)) {
        s += ' ';
      }
    }
    s += g.text;
  }
  text_ = std::string(recognize_text::trim(collapseSpaces(s)));
  return *text_;
}

double TextLine::size() const {
  double best = 0;
  for (const PdfGlyph& g : glyphs_) best = std::max(best, g.size);
  return best;
}

double TextLine::right() const {
  double best = glyphs_.empty() ? 0 : glyphs_.front().right;
  for (const PdfGlyph& g : glyphs_) best = std::max(best, g.right);
  return best;
}

double TextLine::top() const {
  return glyphs_.empty() ? 0 : glyphs_.front().y - 0.75 * size();
}

namespace pdf_text {

bool isBlank(const PdfGlyph& glyph) {
  return recognize_text::isBlank(glyph.text);
}

bool isFinite(const PdfGlyph& g) {
  return std::isfinite(g.x) && std::isfinite(g.y) && std::isfinite(g.right) &&
         std::isfinite(g.size);
}

std::span<const PdfGlyph> trimSpaces(std::span<const PdfGlyph> glyphs) {
  std::size_t start = 0;
  while (start < glyphs.size() && isBlank(glyphs[start])) ++start;
  std::size_t end = glyphs.size();
  while (end > start && isBlank(glyphs[end - 1])) --end;
  return glyphs.subspan(start, end - start);
}

std::vector<TextLine> textRuns(std::span<const PdfGlyph> glyphs, double maxGap) {
  std::vector<TextLine> out;
  std::vector<PdfGlyph> run;
  for (const PdfGlyph& g : glyphs) {
    PdfBudget::check();
    if (!readable(g)) continue;
    if (!run.empty()) {
      const PdfGlyph& p = run.back();
      const double big = std::max(g.size, p.size);
      const double small = std::min(g.size, p.size);
      const bool continues = std::abs(g.y - p.y) <= 0.25 * small && g.x >= p.x - 0.1 * big &&
                             g.x - p.right <= maxGap * big;
      if (!continues) closeRun(run, out, false);
    }
    if (!run.empty()) {
      const PdfGlyph& p = run.back();
      if (p.text == g.text && std::abs(p.x - g.x) < 0.05 * g.size && std::abs(p.y - g.y) < 0.1)
        continue;
    }
    run.push_back(g);
  }
  closeRun(run, out, false);
  return out;
}

std::vector<TextLine> textLines(std::span<const PdfGlyph> glyphs, double joinGap) {
  std::vector<PdfGlyph> kept;
  for (const PdfGlyph& g : glyphs) {
    PdfBudget::check();
    if (readable(g)) kept.push_back(g);
  }
  boundedSort<PdfGlyph>(kept, [](const PdfGlyph& a, const PdfGlyph& b) {
    if (std::abs(a.y - b.y) > 0.2 * std::min(a.size, b.size)) return a.y - b.y < 0;
    return a.x < b.x;
  });
  std::vector<std::vector<PdfGlyph>> groups;
  for (PdfGlyph& g : kept) {
    if (!groups.empty()) {
      const PdfGlyph& f = groups.back().front();
      if (std::abs(f.y - g.y) <= 0.2 * std::min(f.size, g.size)) {
        groups.back().push_back(std::move(g));
        continue;
      }
    }
    groups.push_back({std::move(g)});
  }
  std::vector<TextLine> lines;
  for (auto& group : groups) {
    boundedSort<PdfGlyph>(group, [](const PdfGlyph& a, const PdfGlyph& b) { return a.x < b.x; });
    std::vector<PdfGlyph> run;
    for (PdfGlyph& g : group) {
      if (!run.empty() && g.x - run.back().right > joinGap * std::max(g.size, run.back().size)) {
        closeRun(run, lines, true);
      }
      if (!run.empty() && run.back().text == g.text && std::abs(run.back().x - g.x) < 0.05 * g.size)
        continue;
      run.push_back(std::move(g));
    }
    if (!run.empty()) closeRun(run, lines, true);
  }
  std::erase_if(lines, [](const TextLine& line) { return line.glyphs().empty(); });
  return lines;
}

}  // namespace pdf_text

}  // namespace quillet
