/*
 * Turns the glyphs of a page into TextLine objects, either in drawing order or from positions
 * alone. Both ways skip unreadable glyphs, gather pointers to neighbours in a run, drop a glyph
 * repeated in the same place, and let closeRun copy what is left into a line. Since y grows down
 * the page, sorting by rising y gives lines from top to bottom. A line fixes its size and right
 * edge when built, but its text only on first request.
 */
#include "pdf_import/recognize/pdf_text.hpp"

#include <algorithm>
#include <cmath>

#include "pdf_import/model/pdf_problem.hpp"
#include "pdf_import/recognize/recognize_text.hpp"

namespace quillet {

namespace {

// Readers skip glyphs without text and those of size 0.5 or less (hidden or degenerate).
bool readable(const PdfGlyph& g) {
  // An infinite size would pass the 0.5 test, and a NaN coordinate makes the gap and baseline
  // comparisons false, so such glyphs are dropped before any geometry.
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
    // C2 A0 is the no-break space in UTF-8, so both bytes are stepped over together: "a", no-break
    // space, space, "b" becomes "a b".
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

// Ends a run of glyphs (pointers into the caller's list): its glyphs without leading and
// trailing blank ones become a line, unless none remain.
void closeRun(std::vector<const PdfGlyph*>& run, std::vector<TextLine>& out) {
  std::size_t start = 0;
  while (start < run.size() && pdf_text::isBlank(*run[start])) ++start;
  std::size_t end = run.size();
  while (end > start && pdf_text::isBlank(*run[end - 1])) --end;
  if (start < end) {
    std::vector<PdfGlyph> glyphs;
    glyphs.reserve(end - start);
    for (std::size_t i = start; i < end; ++i) glyphs.push_back(*run[i]);
    out.emplace_back(std::move(glyphs));
  }
  run.clear();
}

}  // namespace

TextLine::TextLine(std::vector<PdfGlyph> glyphs) : glyphs_(std::move(glyphs)) {
  // Read again and again by the readers: worked out once.
  if (!glyphs_.empty()) right_ = glyphs_.front().right;
  for (const PdfGlyph& g : glyphs_) {
    size_ = std::max(size_, g.size);
    right_ = std::max(right_, g.right);
  }
}

const std::string& TextLine::text() const {
  if (text_) return *text_;
  std::string s;
  for (std::size_t i = 0; i < glyphs_.size(); ++i) {
    const PdfGlyph& g = glyphs_[i];
    if (i > 0) {
      const PdfGlyph& p = glyphs_[i - 1];
      // At size 10 a gap above 1.6 becomes a space, unless one of the neighbours already brings
      // white space.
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
  std::vector<const PdfGlyph*> all;
  all.reserve(glyphs.size());
  for (const PdfGlyph& g : glyphs) all.push_back(&g);
  return textRuns(std::span<const PdfGlyph* const>(all), maxGap);
}

std::vector<TextLine> textRuns(std::span<const PdfGlyph* const> glyphs, double maxGap) {
  std::vector<TextLine> out;
  std::vector<const PdfGlyph*> run;
  for (const PdfGlyph* glyph : glyphs) {
    const PdfGlyph& g = *glyph;
    PdfBudget::check();
    if (!readable(g)) continue;
    if (!run.empty()) {
      const PdfGlyph& p = *run.back();
      const double big = std::max(g.size, p.size);
      const double small = std::min(g.size, p.size);
      // For sizes 10 and 8 with `maxGap` 1, the baseline may shift by 2, the glyph may start up to
      // 1 left of the previous start, and the gap may reach 10. A jump back to the left margin
      // therefore ends the run.
      const bool continues = std::abs(g.y - p.y) <= 0.25 * small && g.x >= p.x - 0.1 * big &&
                             g.x - p.right <= maxGap * big;
      if (!continues) closeRun(run, out);
    }
    if (!run.empty()) {
      const PdfGlyph& p = *run.back();
      // The same text less than 0.5 aside at size 10 is one character drawn twice; keeping both
      // would double it in the line's text.
      if (p.text == g.text && std::abs(p.x - g.x) < 0.05 * g.size && std::abs(p.y - g.y) < 0.1)
        continue;
    }
    run.push_back(&g);
  }
  closeRun(run, out);
  return out;
}

std::vector<TextLine> textLines(std::span<const PdfGlyph> glyphs, double joinGap) {
  // The glyphs are sorted and grouped by pointer; only the lines made copy them.
  std::vector<const PdfGlyph*> kept;
  kept.reserve(glyphs.size());
  for (const PdfGlyph& g : glyphs) {
    PdfBudget::check();
    if (readable(g)) kept.push_back(&g);
  }
  boundedSort(kept, [](const PdfGlyph* a, const PdfGlyph* b) {
    // The tolerance makes this no strict weak order: at size 10, baselines 100 and 101.5 tie, as
    // do 101.5 and 103, yet 100 comes before 103. std::sort is undefined for such an answer, hence
    // boundedSort.
    if (std::abs(a->y - b->y) > 0.2 * std::min(a->size, b->size)) return a->y - b->y < 0;
    return a->x < b->x;
  });
  std::vector<TextLine> lines;
  std::vector<const PdfGlyph*> group;
  std::vector<const PdfGlyph*> run;
  // A group is a stretch of the sorted glyphs on the baseline of its first glyph.
  for (std::size_t start = 0; start < kept.size();) {
    const PdfGlyph& f = *kept[start];
    std::size_t end = start + 1;
    // Measured from the first glyph, not the previous one, so that small steps cannot chain
    // several baselines into one group.
    while (end < kept.size() &&
           std::abs(f.y - kept[end]->y) <= 0.2 * std::min(f.size, kept[end]->size)) {
      ++end;
    }
    group.assign(kept.begin() + static_cast<std::ptrdiff_t>(start),
                 kept.begin() + static_cast<std::ptrdiff_t>(end));
    start = end;
    // Two members can each be near the first glyph yet too far from each other to tie, so the
    // first sort may have left them out of x order.
    boundedSort(group, [](const PdfGlyph* a, const PdfGlyph* b) { return a->x < b->x; });
    for (const PdfGlyph* g : group) {
      if (!run.empty() &&
          g->x - run.back()->right > joinGap * std::max(g->size, run.back()->size)) {
        closeRun(run, lines);
      }
      if (!run.empty() && run.back()->text == g->text &&
          std::abs(run.back()->x - g->x) < 0.05 * g->size)
        continue;
      run.push_back(g);
    }
    closeRun(run, lines);
  }
  return lines;
}

}  // namespace pdf_text

}  // namespace quillet
