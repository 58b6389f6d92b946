/*
 * Finds crossword grids from the drawn lines of a page and reads what stands in their cells. Dark
 * straight paths become horizontal and vertical lines, pairs of each form frames, and a frame is
 * kept if its inner lines fit an evenly spaced lattice. Frames are tried from the largest to the
 * smallest, so a grid blocks the smaller frames that overlap it. The cells are filled last, from
 * the page's fills, curves and glyphs, with cells indexed row by row. Lines must stay sorted by
 * position and frames by area, because the searches depend on it.
 */
#include "pdf_import/recognize/grid_reader.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <queue>

#include "pdf_import/model/pdf_problem.hpp"
#include "pdf_import/recognize/pdf_text.hpp"
#include "pdf_import/recognize/recognize_text.hpp"

namespace quillet {

namespace {

constexpr double minLineLength = 20;
constexpr std::size_t maxLinesPerDirection = 400;
constexpr double minFrameSide = 30;
// The frame search keeps at most this many boxes, the largest ones.
constexpr std::size_t maxFrames = 4096;
// More cells than this along one side are never a grid (60 is the most accepted).
constexpr double maxLatticeCount = 10000;

bool finitePoints(std::span<const PdfPoint> points) {
  return std::all_of(points.begin(), points.end(),
                     [](const PdfPoint& p) { return std::isfinite(p.x) && std::isfinite(p.y); });
}

struct Box {
  double minX, maxX, minY, maxY;
};

// Needs at least one point; the callers test for empty subpaths first.
Box boxOf(std::span<const PdfPoint> points) {
  Box b{points[0].x, points[0].x, points[0].y, points[0].y};
  for (const PdfPoint& p : points) {
    b.minX = std::min(b.minX, p.x);
    b.maxX = std::max(b.maxX, p.x);
    b.minY = std::min(b.minY, p.y);
    b.maxY = std::max(b.maxY, p.y);
  }
  return b;
}

bool dark(const std::optional<double>& paint) {
  // A missing paint is not dark.
  return paint && *paint < 0.6;
}

void segmentsOf(const PdfPath& path, std::vector<grid_reader::Seg>& horizontal,
                std::vector<grid_reader::Seg>& vertical) {
  for (const auto& sub : path.subpaths) {
    PdfBudget::check();
    // A NaN position would break the ordering that the sort in cluster relies on.
    if (sub.empty() || !finitePoints(sub)) continue;
    if (grid_reader::isRect(sub)) {
      const Box b = boxOf(sub);
      const double w = b.maxX - b.minX;
      const double h = b.maxY - b.minY;
      if (dark(path.fill) && !path.stroke) {
        const double thin = std::min(w, h);
        // A thin filled bar is a drawn line and gives one segment along its middle: a bar from y
        // 100 to 100.5 becomes a line at 100.25. Taking its edges instead would give two.
        if (thin < 2.6 && std::max(w, h) > 4 * thin) {
          if (w > h) {
            horizontal.push_back({(b.minY + b.maxY) / 2, b.minX, b.maxX});
          } else {
            vertical.push_back({(b.minX + b.maxX) / 2, b.minY, b.maxY});
          }
          continue;
        }
      }
      // Other rectangles give their four sides, so a grid drawn as separate cell boxes yields the
      // same lines as one drawn with rules.
      if (w < 2 || h < 2) continue;
      horizontal.push_back({b.minY, b.minX, b.maxX});
      horizontal.push_back({b.maxY, b.minX, b.maxX});
      vertical.push_back({b.minX, b.minY, b.maxY});
      vertical.push_back({b.maxX, b.minY, b.maxY});
    } else if (path.stroke) {
      for (std::size_t i = 0; i + 1 < sub.size(); ++i) {
        const PdfPoint& p = sub[i];
        const PdfPoint& q = sub[i + 1];
        // Only nearly level or upright pieces longer than 1 point count; slanted ones are dropped.
        if (std::abs(p.y - q.y) < 0.3 && std::abs(p.x - q.x) > 1) {
          horizontal.push_back({(p.y + q.y) / 2, p.x, q.x});
        } else if (std::abs(p.x - q.x) < 0.3 && std::abs(p.y - q.y) > 1) {
          vertical.push_back({(p.x + q.x) / 2, p.y, q.y});
        }
      }
    }
  }
}

// Of more than 400 lines, the 400 longest, in their order.
std::vector<grid_reader::Line> longest(std::vector<grid_reader::Line> lines) {
  // Written as a negated test so that a NaN extent is dropped too.
  std::erase_if(lines, [](const grid_reader::Line& l) { return !(l.extent() > minLineLength); });
  if (lines.size() <= maxLinesPerDirection) return lines;
  std::vector<std::size_t> order(lines.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return lines[a].extent() > lines[b].extent();
  });
  order.resize(maxLinesPerDirection);
  // Back to ascending indices after picking by length: frames() needs the lines in order of
  // position.
  std::sort(order.begin(), order.end());
  std::vector<grid_reader::Line> kept;
  kept.reserve(order.size());
  for (std::size_t i : order) kept.push_back(std::move(lines[i]));
  return kept;
}

struct GridFrame {
  double left, right, top, bottom, area;
};

// An index from a real, clamped to lo..hi before it is truncated.
int clampedIndex(double v, int lo, int hi) {
  // The negated comparison also sends NaN to lo.
  if (!(v > lo)) return lo;
  if (v >= hi) return hi;
  return static_cast<int>(v);
}

// The position of v among the evenly spaced values: the first i in 0..n-2 with v <= values[i+1].
int slot(const std::vector<double>& values, double v) {
  const int n = static_cast<int>(values.size()) - 1;
  // A value on an inner line belongs to the cell before it: with 0, 10, 20 the value 10 gives 0
  // and 10.1 gives 1.
  for (int i = 0; i + 1 < n; ++i) {
    if (v <= values[static_cast<std::size_t>(i) + 1]) return i;
  }
  return n - 1;
}

}  // namespace

bool PdfGrid::covers(double x, double y, double margin) const {
  return left() - margin <= x && x <= right() + margin && top() - margin <= y &&
         y <= bottom() + margin;
}

std::optional<int> PdfGrid::cellAt(double x, double y) const {
  // Points on the outer edges count as inside, and NaN fails the test.
  if (!(x >= left() && x <= right() && y >= top() && y <= bottom())) return std::nullopt;
  return slot(xs, x) + width() * slot(ys, y);
}

double PdfGrid::filledShare() const {
  int open = 0;
  int filled = 0;
  for (std::size_t i = 0; i < black.size(); ++i) {
    // Only open cells count, and a grid without any gives 0, which avoids the division by zero.
    if (black[i]) continue;
    ++open;
    if (i < letters.size() && !letters[i].empty()) ++filled;
  }
  return open == 0 ? 0 : static_cast<double>(filled) / open;
}

namespace grid_reader {

Line::Line(double at, std::vector<std::pair<double, double>> spans) : at_(at) {
  std::sort(spans.begin(), spans.end());
  for (const auto& span : spans) {
    // Gaps up to 0.8 are bridged: 0–10 and 10.5–20 become 0–20. The maximum below keeps a span
    // lying inside the previous one from shortening it.
    if (!merged_.empty() && span.first <= merged_.back().second + 0.8) {
      merged_.back().second = std::max(merged_.back().second, span.second);
    } else {
      merged_.push_back(span);
    }
  }
}

// The share of a..b that is drawn. Merged spans do not overlap, so no length counts twice: 0–20
// and 30–40 cover 20 of the 30 points from 10 to 40. An empty or reversed range gives 0.
double Line::coverage(double a, double b) const {
  if (!(b > a)) return 0;
  double sum = 0;
  for (const auto& [s, e] : merged_) sum += std::max(0.0, std::min(e, b) - std::max(s, a));
  return sum / (b - a);
}

bool isRect(std::span<const PdfPoint> points) {
  std::size_t n = points.size();
  // A fifth point that repeats the first only closes the shape.
  if (n == 5 && std::abs(points[0].x - points[4].x) < 0.01 &&
      std::abs(points[0].y - points[4].y) < 0.01)
    n = 4;
  if (n != 4) return false;
  for (std::size_t i = 0; i < 4; ++i) {
    const PdfPoint& p = points[i];
    const PdfPoint& q = points[(i + 1) % 4];
    // Each side must run along an axis within 0.05, so a rotated rectangle fails.
    if (!(std::abs(p.x - q.x) <= 0.05 || std::abs(p.y - q.y) <= 0.05)) return false;
  }
  return true;
}

bool inPolygon(std::span<const PdfPoint> points, double x, double y) {
  bool inside = false;
  for (std::size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
    const PdfPoint& pi = points[i];
    const PdfPoint& pj = points[j];
    // Even-odd rule: each side crossed to the right of the point flips the result. The first test
    // is true only for sides whose ends differ in y, so the division never meets a zero.
    if ((pi.y > y) != (pj.y > y) && x < (pj.x - pi.x) * (y - pi.y) / (pj.y - pi.y) + pi.x)
      inside = !inside;
  }
  return inside;
}

std::vector<Line> cluster(std::vector<Seg> segments) {
  std::stable_sort(segments.begin(), segments.end(),
                   [](const Seg& a, const Seg& b) { return a.at < b.at; });
  std::vector<std::pair<double, std::vector<std::pair<double, double>>>> groups;
  for (const Seg& seg : segments) {
    PdfBudget::check();
    const std::pair<double, double> span{std::min(seg.from, seg.to), std::max(seg.from, seg.to)};
    // Compared with the group's first position, not its latest, so a group cannot drift: after
    // 100, a segment at 100.8 joins but one at 101.6 starts a new line.
    if (!groups.empty() && std::abs(seg.at - groups.back().first) <= 0.9) {
      groups.back().second.push_back(span);
    } else {
      groups.push_back({seg.at, {span}});
    }
  }
  std::vector<Line> lines;
  lines.reserve(groups.size());
  for (auto& [at, spans] : groups) {
    PdfBudget::check();
    lines.emplace_back(at, std::move(spans));
  }
  return lines;
}

RulingLines rulingLines(const PdfPage& page) {
  std::vector<Seg> horizontal;
  std::vector<Seg> vertical;
  for (const PdfPath& path : page.paths) {
    PdfBudget::check();
    if (path.curved) continue;
    // One dark paint, fill or stroke, is enough.
    if (!dark(path.fill) && !dark(path.stroke)) continue;
    segmentsOf(path, horizontal, vertical);
  }
  return {longest(cluster(std::move(horizontal))), longest(cluster(std::move(vertical)))};
}

// Fits evenly spaced positions between lo and hi to the inner lines found, or gives none if they
// do not fit. The count of cells comes from a typical gap; two tests then check that few lines lie
// off the lattice and that most lattice positions have a line.
std::optional<std::vector<double>> lattice(double lo, double hi, std::vector<double> inner) {
  std::vector<double> all = inner;
  all.push_back(lo);
  all.push_back(hi);
  std::sort(all.begin(), all.end());
  std::vector<double> gaps;
  for (std::size_t i = 1; i < all.size(); ++i) {
    // Gaps of 2 or less come from doubled lines and would make the pitch far too small.
    if (all[i] - all[i - 1] > 2) gaps.push_back(all[i] - all[i - 1]);
  }
  if (gaps.empty()) return std::nullopt;
  std::sort(gaps.begin(), gaps.end());
  // Takes a gap a fifth of the way up the sorted list: low enough that gaps doubled by a missing
  // line do not count, yet past a few stray small ones. With 10 gaps it is the third smallest.
  const double pitch0 =
      gaps[static_cast<std::size_t>(std::floor(0.2 * static_cast<double>(gaps.size())))];
  const double rounded = std::round((hi - lo) / pitch0);
  // The limit is tested on the real number, before the conversion to int could overflow.
  if (!(rounded >= 1) || rounded > maxLatticeCount) return std::nullopt;
  const int count = static_cast<int>(rounded);
  // The pitch is recomputed so that the cells fill the frame exactly: 300 points with a first gap
  // of 19.8 give 15 cells of 20.
  const double pitch = (hi - lo) / count;
  int off = 0;
  for (double v : inner) {
    const double k = (v - lo) / pitch;
    if (std::abs(k - std::round(k)) > 0.2) ++off;
  }
  // A line more than a fifth of the pitch from a lattice position is off; 15 cells tolerate one
  // such line, not two.
  if (off > 0.1 * count) return std::nullopt;
  if (count > 1) {
    std::sort(inner.begin(), inner.end());
    int hits = 0;
    for (int i = 1; i < count; ++i) {
      PdfBudget::check();
      const double at = lo + i * pitch;
      // The nearest inner position, by binary search in the sorted list.
      const auto it = std::lower_bound(inner.begin(), inner.end(), at);
      double nearest = INFINITY;
      if (it != inner.end()) nearest = std::min(nearest, std::abs(*it - at));
      if (it != inner.begin()) nearest = std::min(nearest, std::abs(*(it - 1) - at));
      if (nearest < 0.15 * pitch) ++hits;
    }
    // With 15 cells there are 14 inner positions, and at least 9 of them need a line within 0.15
    // of the pitch. A single cell has none and skips this test.
    if (hits < 0.6 * (count - 1)) return std::nullopt;
  }
  std::vector<double> values;
  values.reserve(static_cast<std::size_t>(count) + 1);
  for (int i = 0; i <= count; ++i) values.push_back(lo + i * pitch);
  return values;
}

// Tells whether the band a..b is crossed by the lines lying between c and d. A line crosses if it
// covers over half of the band's middle 60%, and 30% of the lines are enough. Without any line in
// between the answer is true, so trim leaves the band alone.
bool crossed(std::span<const Line> lines, double a, double b, double c, double d) {
  int inner = 0;
  int crossing = 0;
  const double m = 0.2 * (b - a);
  for (const Line& line : lines) {
    if (!(c + 1 < line.at() && line.at() < d - 1)) continue;
    ++inner;
    if (line.coverage(a + m, b - m) > 0.5) ++crossing;
  }
  return inner == 0 || crossing >= 0.3 * inner;
}

namespace {

std::vector<GridFrame> frames(const RulingLines& lines) {
  const auto& h = lines.horizontal;
  const auto& v = lines.vertical;
  // The reversed comparison puts the smallest frame on top of the queue, where it can be dropped
  // for a larger one.
  auto smaller = [](const GridFrame& a, const GridFrame& b) { return a.area > b.area; };
  std::priority_queue<GridFrame, std::vector<GridFrame>, decltype(smaller)> kept(smaller);
  // Which horizontal lines span the pair of verticals at hand, worked out once per pair.
  std::vector<char> spans(h.size());
  for (std::size_t li = 0; li < v.size(); ++li) {
    const Line& l = v[li];
    for (std::size_t ri = v.size() - 1; ri > li; --ri) {
      const Line& r = v[ri];
      if (r.at() - l.at() < minFrameSide) continue;
      for (std::size_t i = 0; i < h.size(); ++i) spans[i] = h[i].coverage(l.at(), r.at()) >= 0.9;
      for (std::size_t ti = 0; ti < h.size(); ++ti) {
        PdfBudget::check();
        const Line& t = h[ti];
        if (!spans[ti]) continue;
        // Searches from the lowest line upward, so the first fit is the tallest frame for this top
        // line and the search stops there. The early break for short heights relies on the
        // ascending order of the lines.
        for (std::size_t bi = h.size() - 1; bi > ti; --bi) {
          const Line& b = h[bi];
          if (b.at() - t.at() < minFrameSide) break;
          if (spans[bi] && l.coverage(t.at(), b.at()) >= 0.97 &&
              r.coverage(t.at(), b.at()) >= 0.9) {
            const GridFrame frame{l.at(), r.at(), t.at(), b.at(),
                                  (b.at() - t.at()) * (r.at() - l.at())};
            if (kept.size() < maxFrames) {
              kept.push(frame);
            } else if (frame.area > kept.top().area) {
              kept.pop();
              kept.push(frame);
            }
            break;
          }
        }
      }
    }
  }
  std::vector<GridFrame> out;
  out.reserve(kept.size());
  while (!kept.empty()) {
    out.push_back(kept.top());
    kept.pop();
  }
  // The queue gives the smallest first, while findGrids needs the largest first.
  std::reverse(out.begin(), out.end());
  return out;
}

std::vector<double> innerPositions(const std::vector<Line>& lines, double lo, double hi, double a,
                                   double b) {
  std::vector<double> out;
  for (const Line& line : lines) {
    PdfBudget::check();
    // Lines within 1 point of the frame's edge are the edge itself, and a line must cover more
    // than a quarter of the frame to count.
    if (lo + 1 < line.at() && line.at() < hi - 1 && line.coverage(a, b) > 0.25)
      out.push_back(line.at());
  }
  return out;
}

// Removes outer bands of `values` that no line of `lines` crosses, first from the front and
// then from the back, while more than 4 values remain.
void trim(std::vector<double>& values, const std::vector<Line>& lines, double c, double d) {
  while (values.size() > 4 && !crossed(lines, values[0], values[1], c, d))
    values.erase(values.begin());
  while (values.size() > 4 && !crossed(lines, values[values.size() - 2], values.back(), c, d))
    values.pop_back();
}

}  // namespace

// A frame that fails a test is passed over without a trace, so a smaller frame inside it can still
// become a grid.
std::vector<PdfGrid> findGrids(const PdfPage& page) {
  const RulingLines lines = rulingLines(page);
  std::vector<PdfGrid> grids;
  for (const GridFrame& f : frames(lines)) {
    PdfBudget::check();
    const bool overlaps = std::any_of(grids.begin(), grids.end(), [&](const PdfGrid& g) {
      return f.left < g.right() + 1 && f.right > g.left() - 1 && f.top < g.bottom() + 1 &&
             f.bottom > g.top() - 1;
    });
    if (overlaps) continue;
    auto xs =
        lattice(f.left, f.right, innerPositions(lines.vertical, f.left, f.right, f.top, f.bottom));
    if (!xs) continue;
    auto ys = lattice(f.top, f.bottom,
                      innerPositions(lines.horizontal, f.top, f.bottom, f.left, f.right));
    if (!ys) continue;
    // Rows are trimmed first, against the full width; the columns are then judged only over the
    // rows that remain.
    trim(*ys, lines.vertical, xs->front(), xs->back());
    trim(*xs, lines.horizontal, ys->front(), ys->back());
    const int columns = static_cast<int>(xs->size()) - 1;
    const int rows = static_cast<int>(ys->size()) - 1;
    const double aspect = ((f.right - f.left) / columns) / ((f.bottom - f.top) / rows);
    if (aspect < 0.6 || aspect > 1.67 || columns < 3 || columns > 60 || rows < 3 || rows > 60)
      continue;
    PdfGrid grid;
    grid.xs = std::move(*xs);
    grid.ys = std::move(*ys);
    // Comes after xs and ys are set, because the cell counts and sizes are read from the grid.
    fillCells(grid, page);
    grids.push_back(std::move(grid));
  }
  return grids;
}

// Works in passes over the page: fills give black and shaded cells, curves give circles, and
// glyphs give numbers and letters. Each result is a list with one entry per cell, except the
// shades, which hold only shaded cells.
void fillCells(PdfGrid& grid, const PdfPage& page) {
  const int width = grid.width();
  const int height = grid.height();
  const double cw = grid.cellWidth();
  const double ch = grid.cellHeight();
  const auto n = static_cast<std::size_t>(width * height);
  // Five points per cell as shares of its size. The centre must stay first, since the shade is
  // read from sample 0.
  constexpr double sampleAt[5][2] = {{0.5, 0.5}, {0.3, 0.3}, {0.7, 0.3}, {0.3, 0.7}, {0.7, 0.7}};
  std::vector<std::array<std::optional<double>, 5>> samples(n);

  for (const PdfPath& path : page.paths) {
    PdfBudget::check();
    if (!path.fill) continue;
    const PdfBounds b = path.bounds();
    if (!(b.right >= grid.left() && b.left <= grid.right() && b.bottom >= grid.top() &&
          b.top <= grid.bottom()))
      continue;
    // A fill less than half a cell wide or high, such as a ruling line, says nothing about a
    // cell's colour.
    if (!(b.right - b.left >= 0.5 * cw && b.bottom - b.top >= 0.5 * ch)) continue;
    std::vector<Box> boxes;
    bool allRects = true;
    for (const auto& sub : path.subpaths) {
      if (!sub.empty() && isRect(sub)) {
        boxes.push_back(boxOf(sub));
      } else {
        allRects = false;
      }
    }
    // Only the cells under the path's bounds are sampled, clamped because a path may reach beyond
    // the grid.
    const int c0 = clampedIndex(std::floor((b.left - grid.left()) / cw), 0, width - 1);
    const int c1 = clampedIndex(std::floor((b.right - grid.left()) / cw), 0, width - 1);
    const int r0 = clampedIndex(std::floor((b.top - grid.top()) / ch), 0, height - 1);
    const int r1 = clampedIndex(std::floor((b.bottom - grid.top()) / ch), 0, height - 1);
    for (int row = r0; row <= r1; ++row) {
      for (int col = c0; col <= c1; ++col) {
        for (int s = 0; s < 5; ++s) {
          PdfBudget::check();
          const double x = grid.left() + (col + sampleAt[s][0]) * cw;
          const double y = grid.top() + (row + sampleAt[s][1]) * ch;
          bool painted = false;
          // A path made only of rectangles is tested by its boxes; otherwise a point inside one
          // subpath is enough.
          if (allRects) {
            painted = std::any_of(boxes.begin(), boxes.end(), [&](const Box& box) {
              return box.minX <= x && x <= box.maxX && box.minY <= y && y <= box.maxY;
            });
          } else {
            for (const auto& sub : path.subpaths) {
              PdfBudget::check();
              if (!sub.empty() && inPolygon(sub, x, y)) {
                painted = true;
                break;
              }
            }
          }
          // Later paths overwrite earlier ones, as on the page: a white fill over a black one
          // makes the cell white again.
          if (painted)
            samples[static_cast<std::size_t>(row * width + col)][static_cast<std::size_t>(s)] =
                path.fill;
        }
      }
    }
  }

  grid.black.assign(n, false);
  grid.shades.clear();
  for (std::size_t cell = 0; cell < n; ++cell) {
    const auto& s = samples[cell];
    const auto darkSamples =
        std::count_if(s.begin(), s.end(), [](const auto& v) { return v && *v < 0.35; });
    // One of the five samples may miss, for instance where a fill stops short of a corner.
    // Otherwise the centre decides: 0.7 is kept as a shade, while 0.95 counts as plain.
    if (darkSamples >= 4) {
      grid.black[cell] = true;
    } else if (s[0] && *s[0] >= 0.35 && *s[0] < 0.94) {
      grid.shades[static_cast<int>(cell)] = *s[0];
    }
  }

  grid.circles.assign(n, false);
  for (const PdfPath& path : page.paths) {
    PdfBudget::check();
    if (!path.curved) continue;
    const PdfBounds b = path.bounds();
    const double w = b.right - b.left;
    const double h = b.bottom - b.top;
    // A curve about as large as a cell is a circle, credited to the cell at its middle: in cells
    // of 20 points, it may be 10 to 23 wide and high.
    if (0.5 * cw <= w && w <= 1.15 * cw && 0.5 * ch <= h && h <= 1.15 * ch) {
      if (auto cell = grid.cellAt((b.left + b.right) / 2, (b.top + b.bottom) / 2)) {
        grid.circles[static_cast<std::size_t>(*cell)] = true;
      }
    }
  }

  grid.numbers.assign(n, 0);
  std::vector<const PdfGlyph*> inside;
  for (const PdfGlyph& g : page.glyphs) {
    PdfBudget::check();
    // Glyphs with positions that are not finite cannot be placed in a cell.
    if (!pdf_text::isFinite(g) || pdf_text::isBlank(g)) continue;
    if (grid.covers((g.x + g.right) / 2, g.y - 0.3 * g.size)) inside.push_back(&g);
  }
  struct Placed {
    std::string text;
    double x, y;
  };
  std::vector<std::vector<Placed>> placed(n);
  std::vector<std::string> buffers(n);
  for (const TextLine& run : pdf_text::textRuns(std::span<const PdfGlyph* const>(inside), 0.4)) {
    const PdfGlyph& f = run.glyphs().front();
    const auto cell = grid.cellAt(f.x + 0.1, f.y - 0.3 * f.size);
    if (!cell) continue;
    const int row = *cell / width;
    const int col = *cell % width;
    std::string digits = run.text();
    // Digits set with gaps still make one number: "1 2" is read as 12.
    std::erase(digits, ' ');
    const auto number = recognize_text::asciiNumber(digits, 3);
    // A clue number is small and starts near the cell's top left. In a cell of 20 points its size
    // is under 9, its baseline less than 11 below the top and its start less than 12 from the
    // left. A digit that fails this is read as cell content.
    if (run.size() < 0.45 * ch && f.y - grid.ys[static_cast<std::size_t>(row)] < 0.55 * ch &&
        number && f.x - grid.xs[static_cast<std::size_t>(col)] < 0.6 * cw) {
      grid.numbers[static_cast<std::size_t>(*cell)] = *number;
      continue;
    }
    for (const PdfGlyph& g : run.glyphs()) {
      PdfBudget::check();
      // Each glyph finds its own cell, because one run can stretch over the letters of several.
      const auto at = grid.cellAt((g.x + g.right) / 2, g.y - 0.3 * g.size);
      if (!at || !recognize_text::lettersAndDigits(g.text)) continue;
      auto& here = placed[static_cast<std::size_t>(*at)];
      // The same glyph drawn again within a fifth of its size is an overprint and is counted once.
      const bool twice = std::any_of(here.begin(), here.end(), [&](const Placed& p) {
        return p.text == g.text && std::abs(p.x - g.x) < 0.2 * g.size &&
               std::abs(p.y - g.y) < 0.2 * g.size;
      });
      if (twice) continue;
      here.push_back({g.text, g.x, g.y});
      // Appended in the order of the runs, so a cell can hold several letters.
      buffers[static_cast<std::size_t>(*at)] += recognize_text::upper(g.text);
    }
  }
  grid.letters.resize(n);
  for (std::size_t cell = 0; cell < n; ++cell) grid.letters[cell] = once(buffers[cell]);
}

// Halves a text that repeats itself, which catches doubled letters printed too far apart for the
// overprint test: "AA" gives "A", "ABAB" gives "AB", and "ABA" stays.
std::string once(const std::string& s) {
  if (s.size() >= 2 && s.size() % 2 == 0) {
    const std::size_t half = s.size() / 2;
    if (s.compare(0, half, s, half, half) == 0) return s.substr(0, half);
  }
  return s;
}

// Numbers the cells row by row with one counter for both directions. A cell gets a number if it
// starts a run of at least two open cells across or down. An open 3 by 3 grid gives 1 2 3, then 4
// 0 0 and 5 0 0. The black list must hold width times height entries.
std::vector<int> standardNumbers(int width, int height, const std::vector<bool>& black) {
  std::vector<int> out(static_cast<std::size_t>(width * height), 0);
  auto open = [&](int r, int c) { return !black[static_cast<std::size_t>(r * width + c)]; };
  int counter = 0;
  for (int r = 0; r < height; ++r) {
    for (int c = 0; c < width; ++c) {
      if (!open(r, c)) continue;
      const bool across = (c == 0 || !open(r, c - 1)) && c + 1 < width && open(r, c + 1);
      const bool down = (r == 0 || !open(r - 1, c)) && r + 1 < height && open(r + 1, c);
      if (across || down) out[static_cast<std::size_t>(r * width + c)] = ++counter;
    }
  }
  return out;
}

}  // namespace grid_reader

}  // namespace quillet
