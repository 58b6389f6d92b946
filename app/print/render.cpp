// The print layout: header, grid and the clue flow, as drawing operations per page.

#include "print/render.hpp"

#include <algorithm>
#include <cmath>
#include <map>

#include "game/model/xref.hpp"
#include "l10n/l10n.hpp"
#include "platform/text.hpp"
#include "puzzle/puz_file.hpp"

namespace quillet {

// Turns a puzzle into pages of drawing operations, measuring text through a function the caller
// supplies. layoutPuzzle builds a Layout, whose run places the header, then the grid below it,
// then the clues in columns left of and below the grid, so that order of calls fixes the
// positions. The clue flow is tried at shrinking type sizes and spills onto further pages once the
// smallest size fails too. Coordinates are in points with y growing downward, and operations are
// appended in painting order. Of a PageFormat the layout reads just the width and height.
PageFormat PageFormat::letter() {
  return {612, 792, 72, 72, 72, 72};
}

// A4 is 210 by 297 mm, given here in points at 72 to the inch; cm2 is 2 cm, as 2 / 2.54 * 72 =
// 56.6929.
PageFormat PageFormat::a4() {
  const double cm2 = 56.6929;
  return {595.2756, 841.8898, cm2, cm2, cm2, cm2};
}

namespace {

// The margin on all four sides of the layout, used in place of the margins in PageFormat. A Letter
// page is left with 612 - 72 = 540 points of usable width.
constexpr double kMargin = 36;

// One column of a page in which clues flow.
struct Region {
  double left = 0;
  double top = 0;
  double width = 0;
  // A y position on the page, not a height: text fits while its lower end stays at or above this
  // value.
  double bottom = 0;
};

// An entry with an empty text still takes a line: flow prints "-" in its place.
struct ClueEntry {
  std::string label;
  std::string text;
};

struct Section {
  std::string heading;
  std::vector<ClueEntry> entries;
};

// Works out one puzzle on one paper size. It keeps references to the constructor's arguments, so
// they must outlive it. The word breaks may be null, and then no separators are drawn in the grid.
class Layout {
 public:
  Layout(const PuzFile& puz, const std::optional<std::string>& header, const PageFormat& format,
         const WordBreaks* breaks, const Measure& measure, const AppLocalizations& messages)
      : puz_(puz),
        numbering_(puz.number()),
        header_(header),
        breaks_(breaks),
        measure_(measure),
        messages_(messages) {
    // Taking the smaller side as the width makes the page portrait even when the format is given
    // in landscape.
    W_ = std::min(format.width, format.height);
    H_ = std::max(format.width, format.height);
    // Needs numbering_ and messages_, which the initializer list has set by now.
    sections_ = sections();
  }

  PrintLayout run();

 private:
  double width(PrintFont font, std::string_view text, double size) const {
    return measure_(font, text, size);
  }
  std::vector<std::string> wrap(PrintFont font, std::string_view text, double size,
                                double maxWidth) const {
    return render::wrapText([&](std::string_view s) { return measure_(font, s, size); }, text,
                            maxWidth);
  }
  void text(PrintPage& page, PrintFont font, double size, std::string s, double x, double baseline,
            std::uint32_t color = print_color::black) const {
    page.push_back(DrawText{font, size, std::move(s), x, baseline, color});
  }

  // Header, note lines and pointer; gives the y below them.
  double header(PrintPage& page, bool& noteCut) const;
  // The grid at top `G`; gives its left edge, cell size and bottom.
  struct GridBox {
    double left, top, cell, bottom;
  };
  GridBox grid(PrintPage& page, double G) const;
  void cell(PrintPage& page, int k, double x, double top, double B, double P) const;

  std::vector<Section> sections() const;
  std::optional<std::vector<PrintPage>> flow(double s, const std::vector<Region>& first,
                                             const std::vector<Region>* more) const;

  const PuzFile& puz_;
  // Numbered once and shared, so that the names drawn in the cells and the labels of the clues
  // come from the same source.
  Numbering numbering_;
  const std::optional<std::string>& header_;
  const WordBreaks* breaks_;
  const Measure& measure_;
  const AppLocalizations& messages_;
  double W_ = 0;
  double H_ = 0;
  // Built once in the constructor, because run may flow the same clues up to 18 times.
  std::vector<Section> sections_;
};

// Draws the fixed parts of the first page, finds the largest clue size that fits, then joins the
// pages in print order.
PrintLayout Layout::run() {
  PrintLayout out;
  out.width = W_;
  out.height = H_;
  PrintPage first;
  const double y = header(first, out.noteCut);
  const GridBox g = grid(first, y + 12);
  const double M = W_ - 2 * kMargin;
  const double gridWidth = puz_.width() * g.cell;

  double clueTop = g.bottom + 10;
  if (!puz_.copyright().empty()) {
    const double w = width(PrintFont::bold, puz_.copyright(), 7.5);
    text(first, PrintFont::bold, 7.5, puz_.copyright(), W_ - kMargin - w, g.bottom + 9,
         print_color::copyright);
    clueTop = g.bottom + 17;
  }

  std::vector<Region> firstColumns;
  // Two columns beside the grid, with 9 points between them and 9 before the grid. With the grid's
  // left edge at 222.3, each is (222.3 - 36 - 18) / 2 = 84.15 wide. They start level with the
  // grid's top and run to the bottom margin.
  const double J = (g.left - kMargin - 18) / 2;
  firstColumns.push_back({kMargin, g.top, J, H_ - kMargin});
  firstColumns.push_back({kMargin + J + 9, g.top, J, H_ - kMargin});
  // Four columns under the grid share its width less three gaps of 9. They come after the two side
  // columns because flow fills regions in list order.
  const double K = (gridWidth - 27) / 4;
  for (int i = 0; i < 4; ++i) {
    firstColumns.push_back({g.left + i * (K + 9), clueTop, K, H_ - kMargin});
  }
  std::vector<Region> moreColumns;
  // Continuation pages have four equal columns over the full usable width, on Letter (540 - 27) /
  // 4 = 128.25 each. Flow relies on their equal size when it splits a long entry.
  const double C = (M - 27) / 4;
  for (int i = 0; i < 4; ++i) {
    moreColumns.push_back({kMargin + i * (9 + C), kMargin, C, H_ - kMargin});
  }

  std::optional<std::vector<PrintPage>> flowed;
  // Tries 17 sizes from 10 down to 6 in steps of 0.25, and stops at the first where all clues fit
  // on the first page.
  for (int i = 0; i <= 16 && !flowed; ++i) {
    out.clueSize = 10 - 0.25 * i;
    flowed = flow(out.clueSize, firstColumns, nullptr);
  }
  // Given continuation columns, flow cannot run out of space, so the result below holds a value.
  if (!flowed) {
    out.clueSize = 6;
    out.continued = true;
    flowed = flow(out.clueSize, firstColumns, &moreColumns);
  }
  // The flow always ends with continuation pages; without any it could only fail above.
  std::vector<PrintPage>& pages = *flowed;
  // The front page of the flow holds just the clues for page one, so its operations are added to
  // those of the header and grid.
  first.insert(first.end(), std::make_move_iterator(pages.front().begin()),
               std::make_move_iterator(pages.front().end()));
  out.pages.push_back(std::move(first));
  for (std::size_t i = 1; i < pages.size(); ++i) out.pages.push_back(std::move(pages[i]));
  // Added after the continuation pages, since the pointer in the header sends the reader to the
  // last page.
  if (out.noteCut) out.pages.push_back(render::_notePage(puz_, W_, H_, measure_, messages_));
  return out;
}

double Layout::header(PrintPage& page, bool& noteCut) const {
  const double M = W_ - 2 * kMargin;
  const std::string title = puz_.title().empty() ? messages_.solverUntitled() : puz_.title();
  const double hw = header_ ? width(PrintFont::bold, *header_, 15) : 0;
  // The title wraps short of the header text on the right, with 18 points kept between them.
  const std::vector<std::string> lines = wrap(PrintFont::bold, title, 22, M - hw - 18);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    text(page, PrintFont::bold, 22, lines[i], kMargin, 56.24 + i * 23.76);
  }
  if (header_) text(page, PrintFont::bold, 15, *header_, W_ - kMargin - hw, 56.24);
  // The first title baseline is at 36 + 22 * 0.92 = 56.24 and further lines follow 23.76 apart, so
  // y ends 4 points below the last one. The cast comes before the subtraction to keep it out of
  // unsigned arithmetic.
  double y = kMargin + 22 * 0.92 + (static_cast<double>(lines.size()) - 1) * 23.76 + 4;

  if (!puz_.author().empty()) {
    text(page, PrintFont::regular, 10, messages_.puzzleInfoByline(puz_.author()), kMargin, y + 12);
    y += 12;
  }

  std::vector<NoteLine> notes = render::_noteLines(puz_.notes(), 10, M, true, measure_, messages_);
  // Up to six note lines are printed whole. With seven or more, three stay and a pointer line
  // follows; the full note goes on a page of its own.
  noteCut = notes.size() > 6;
  if (noteCut) {
    notes.resize(3);
    std::string& last = notes[2].text;
    // Dropping the last word makes room for the ellipsis on a line already wrapped to the full
    // width. A line without a space keeps its text.
    if (const std::size_t space = last.rfind(' '); space != std::string::npos) last.erase(space);
    last += " \u2026";
  }
  if (!notes.empty()) y += 4;
  for (const NoteLine& line : notes) {
    y += line.gap + 12.5;
    if (line.label) text(page, PrintFont::bold, 10, *line.label, kMargin, y);
    text(page, PrintFont::regular, 10, line.text, kMargin + line.indent, y);
  }
  if (noteCut) {
    y += 12.5;
    text(page, PrintFont::bold, 10, messages_.printFullNoteOnLastPage(), kMargin, y,
         print_color::secondary);
  }
  return y;
}

Layout::GridBox Layout::grid(PrintPage& page, double G) const {
  const int c = puz_.width();
  const int r = puz_.height();
  const double M = W_ - 2 * kMargin;
  // The cell size is bounded three ways: by 65.5% of the usable width, by 24 points, and by 64% of
  // the height left below G, which keeps room for clues. On Letter, 15 columns give 0.655 * 540 /
  // 15 = 23.58.
  double B = std::min(0.655 * M / c, 24.0);
  const double room = 0.64 * (H_ - kMargin - G);
  if (B * r > room) B = room / r;
  // A page too small for the grid still gets one of some size.
  B = std::max(B, 1.0);
  // The grid sits against the right margin, which leaves the space on its left for the two side
  // columns.
  const double X = W_ - kMargin - c * B;
  // Type size of the numbers and marks in the cells, kept between 4 and 7: a cell of 15 gives 4.8,
  // one of 23.58 is held at 7.
  const double P = std::clamp(B * 0.32, 4.0, 7.0);

  for (int i = 0; i < r; ++i) {
    for (int j = 0; j < c; ++j) cell(page, i * c + j, X + j * B, G + i * B, B, P);
  }
  const GridExtras& x = puz_.extras();
  // Cell indices run row by row: with 15 columns, index 32 is row 2, column 2, counted from zero.
  // The loops below skip indices outside the grid. They run after the cells are drawn, so that
  // black squares and shades do not cover the lines.
  const auto cellBox = [&](int k) { return std::pair{X + (k % c) * B, G + (k / c) * B}; };
  for (int k : x.barsRight) {
    if (k < 0 || k >= c * r) continue;
    const auto [left, top] = cellBox(k);
    page.push_back(DrawLine{left + B, top, left + B, top + B, 1.8});
  }
  for (int k : x.barsBelow) {
    if (k < 0 || k >= c * r) continue;
    const auto [left, top] = cellBox(k);
    page.push_back(DrawLine{left, top + B, left + B, top + B, 1.8});
  }
  if (breaks_) {
    // A "-" becomes a short tick across the shared edge, reaching 0.16 of a cell to either side;
    // other separators thicken the whole edge.
    const double d = 0.16 * B;
    for (const auto& [k, sep] : breaks_->right) {
      if (k < 0 || k >= c * r) continue;
      const auto [left, top] = cellBox(k);
      const double side = left + B;
      if (sep == "-") {
        page.push_back(DrawLine{side - d, top + B / 2, side + d, top + B / 2, 1.2});
      } else {
        page.push_back(DrawLine{side, top, side, top + B, 1.2});
      }
    }
    for (const auto& [k, sep] : breaks_->below) {
      if (k < 0 || k >= c * r) continue;
      const auto [left, top] = cellBox(k);
      const double side = top + B;
      if (sep == "-") {
        page.push_back(DrawLine{left + B / 2, side - d, left + B / 2, side + d, 1.2});
      } else {
        page.push_back(DrawLine{left, side, left + B, side, 1.2});
      }
    }
  }
  // With void cells the outline of the puzzle need not be a rectangle, so no frame is drawn around
  // it.
  if (x.voids.empty()) page.push_back(DrawRect{X, G, c * B, r * B, 1.2, false});
  return {X, G, B, G + r * B};
}

// Draws one cell from back to front: shade, outline, dividing lines, circle, then text. Voids draw
// nothing, and black squares return before shade, number or marks are looked at.
void Layout::cell(PrintPage& page, int k, double x, double top, double B, double P) const {
  const GridExtras& extras = puz_.extras();
  if (extras.voids.contains(k)) return;
  if (puz_.solution()[static_cast<std::size_t>(k)] == '.') {
    page.push_back(DrawRect{x, top, B, B, 0, true});
    return;
  }
  if (const auto shade = extras.shades.find(k); shade != extras.shades.end()) {
    const double R = (shade->second >> 16) & 0xFF;
    const double Gr = (shade->second >> 8) & 0xFF;
    const double Bl = shade->second & 0xFF;
    // Reduces the colour to a light grey by its weighted brightness, in a range of 0.72 to 0.92,
    // so that text stays readable on it. Black gives 184 of 255, pure red 199 and white 235.
    const double g = (0.299 * R + 0.587 * Gr + 0.114 * Bl) / 255 * 0.2 + 0.72;
    const auto v = static_cast<std::uint32_t>(std::lround(g * 255));
    page.push_back(DrawFill{x, top, B, B, (v << 16) | (v << 8) | v});
  }
  page.push_back(DrawRect{x, top, B, B, 0.45, false});
  if (const auto d = extras.divided.find(k); d != extras.divided.end()) {
    // "+" draws both straight lines and "x" both diagonals, which is why these are separate tests
    // and not a chain.
    const std::string& m = d->second;
    if (m == "-" || m == "+") page.push_back(DrawLine{x, top + B / 2, x + B, top + B / 2, 0.45});
    if (m == "|" || m == "+") page.push_back(DrawLine{x + B / 2, top, x + B / 2, top + B, 0.45});
    if (m == "/" || m == "x") page.push_back(DrawLine{x, top + B, x + B, top, 0.45});
    if (m == "\\" || m == "x") page.push_back(DrawLine{x, top, x + B, top + B, 0.45});
  }
  const std::vector<bool>& circles = puz_.circles();
  if (static_cast<std::size_t>(k) < circles.size() && circles[static_cast<std::size_t>(k)]) {
    page.push_back(DrawCircle{x + B / 2, top + B / 2, 0.47 * B});
  }
  if (static_cast<std::size_t>(k) < numbering_.names.size()) {
    const std::string& name = numbering_.names[static_cast<std::size_t>(k)];
    if (!name.empty()) text(page, PrintFont::regular, P, name, x + 1.3, top + 0.95 * P);
  }
  if (const auto marks = extras.marks.find(k); marks != extras.marks.end()) {
    // The key's letters pick the place: R or L for the side, B or T for the height, and the middle
    // where neither is present. "TR" is top right, and "B" is bottom centre.
    for (const auto& [key, mark] : marks->second) {
      const double w = width(PrintFont::regular, mark, P);
      const double mx = key.find('R') != std::string::npos   ? x + B - w - 1.3
                        : key.find('L') != std::string::npos ? x + 1.3
                                                             : x + (B - w) / 2;
      const double my = key.find('B') != std::string::npos   ? top + B - 1.5
                        : key.find('T') != std::string::npos ? top + 0.95 * P
                                                             : top + (B + 0.7 * P) / 2;
      text(page, PrintFont::regular, P, mark, mx, my);
    }
  }
  if (extras.given.contains(k) && static_cast<std::size_t>(k) < puz_.answers().size()) {
    const std::string& answer = puz_.answers()[static_cast<std::size_t>(k)];
    // Counted in code points, not bytes, so that one accented letter gets the full size. Longer
    // answers shrink: in a cell of 20, one letter is set at 11, two at 9.17 and three at 6.11.
    const std::size_t length = text::codePointCount(answer);
    if (length > 0) {
      const double size = 0.55 * B / (length == 1 ? 1.0 : 0.6 * static_cast<double>(length));
      const double w = width(PrintFont::bold, answer, size);
      text(page, PrintFont::bold, size, answer, x + (B - w) / 2, top + 0.82 * B);
    }
  }
}

// Gathers the clue lists in print order: across and down when the puzzle uses standard words, then
// its groups with upper-case headings.
std::vector<Section> Layout::sections() const {
  std::vector<Section> out;
  const GridExtras& x = puz_.extras();
  if (x.standardWords) {
    // The label of a number: the name of its first cell, else the number itself.
    std::map<int, std::string> names;
    for (std::size_t i = 0; i < numbering_.numbers.size(); ++i) {
      const int n = numbering_.numbers[i];
      // Zero marks a cell without a number. For a number that occurs more than once, the first
      // cell in index order decides the label.
      if (n == 0 || names.contains(n)) continue;
      names[n] = i < numbering_.names.size() && !numbering_.names[i].empty() ? numbering_.names[i]
                                                                             : std::to_string(n);
    }
    const auto label = [&](int n) {
      const auto it = names.find(n);
      return it != names.end() ? it->second : std::to_string(n);
    };
    Section across{messages_.printAcross(), {}};
    for (const auto& [n, clue] : numbering_.across)
      across.entries.push_back({label(n), std::string(clue)});
    Section down{messages_.printDown(), {}};
    for (const auto& [n, clue] : numbering_.down)
      down.entries.push_back({label(n), std::string(clue)});
    out.push_back(std::move(across));
    out.push_back(std::move(down));
  }
  for (const ClueGroup& group : x.groups) {
    Section s{text::toUpper(group.name), {}};
    for (const GroupWord& w : group.words) s.entries.push_back({w.label, w.text});
    out.push_back(std::move(s));
  }
  return out;
}

// Sets the clues at size s, column by column, into `first` and then into `more`, which is repeated
// on new pages as often as needed. With `more` null it gives nullopt as soon as the columns run
// out, and run then tries a smaller size. The first page returned holds the clues alone.
std::optional<std::vector<PrintPage>> Layout::flow(double s, const std::vector<Region>& first,
                                                   const std::vector<Region>* more) const {
  std::vector<PrintPage> pages(1);
  const std::vector<Region>* columns = &first;
  std::size_t column = 0;
  double cursor = first.front().top;
  const double L = 1.13 * s;

  // One label width serves the whole flow, so clue texts line up across sections. It is at least
  // that of three digits and grows for longer labels.
  double labelWidth = width(PrintFont::bold, "000", s);
  for (const Section& section : sections_) {
    for (const ClueEntry& e : section.entries) {
      labelWidth = std::max(labelWidth, width(PrintFont::bold, e.label, s));
    }
  }

  const auto region = [&]() -> const Region& { return (*columns)[column]; };
  // Moves to the top of the next column, opening a page when a set of columns is used up. Gives
  // false when there is no further column.
  const auto advance = [&]() {
    if (column + 1 < columns->size()) {
      ++column;
    } else if (more) {
      columns = more;
      column = 0;
      pages.emplace_back();
    } else {
      return false;
    }
    cursor = region().top;
    return true;
  };
  // Whether nothing larger will ever come: an empty continuation column.
  const auto freshContinuation = [&]() { return columns == more && cursor <= region().top; };

  for (const Section& section : sections_) {
    // Space before a heading, left out at the top of a column.
    if (cursor > region().top + 1) cursor += 0.9 * s;
    const double headingSize = s + 1.5;
    const double headingHeight = 1.5 * headingSize;
    // The heading stays with its first entry: a heading alone at the foot of a column, or
    // over a column its first entry passes over, would head the wrong clues.
    const auto firstFits = [&](const Region& r, double top) {
      // A section without entries still prints its heading.
      if (section.entries.empty()) return true;
      const std::string& first = section.entries.front().text;
      const std::string& body = first.empty() ? std::string("-") : first;
      const double textWidth = r.width - labelWidth - 3;
      if (!render::wordsFit([&](std::string_view t) { return width(PrintFont::regular, t, s); },
                            body, textWidth)) {
        return false;
      }
      const auto lines = wrap(PrintFont::regular, body, s, textWidth);
      return top + static_cast<double>(lines.size()) * L + 0.28 * s <= r.bottom;
    };
    // Passes over columns until the heading and its whole first entry fit. An empty continuation
    // column is taken as it is, because those to come are no larger and the search would add pages
    // without end.
    for (;;) {
      if (freshContinuation()) break;
      if (cursor + headingHeight <= region().bottom &&
          firstFits(region(), cursor + headingHeight)) {
        break;
      }
      if (!advance()) return std::nullopt;
    }
    const Region& at = region();
    const double hw = width(PrintFont::bold, section.heading, headingSize);
    pages.back().push_back(DrawText{PrintFont::bold, headingSize, section.heading,
                                    at.left + (at.width - hw) / 2, cursor + headingSize});
    cursor += headingHeight;

    for (const ClueEntry& entry : section.entries) {
      const std::string& body = entry.text.empty() ? std::string("-") : entry.text;
      std::vector<std::string> lines;
      // NaN equals nothing, itself included, so the first pass wraps the text whatever the
      // column's width.
      double wrappedFor = NAN;
      bool whole = true;     // no word of the entry is cut at the width it was wrapped for
      std::size_t from = 0;  // lines already placed in earlier columns
      for (;;) {
        const Region& r = region();
        const double textWidth = r.width - labelWidth - 3;
        // Side, lower and continuation columns differ in width, so an entry is wrapped again when
        // it moves on unplaced. Once some lines are placed the wrapping must stay, because `from`
        // counts lines of it; a new one could repeat or lose words.
        if (from == 0 && !(wrappedFor == textWidth)) {
          lines = wrap(PrintFont::regular, body, s, textWidth);
          whole = render::wordsFit(
              [&](std::string_view t) { return width(PrintFont::regular, t, s); }, body, textWidth);
          wrappedFor = textWidth;
        }
        const std::size_t remaining = lines.size() - from;
        const double height = static_cast<double>(remaining) * L + 0.28 * s;
        std::size_t take = 0;
        // A column too narrow for one of the entry's words is passed over, as long as
        // another column may still come: a word cut with a hyphen of the layout's own
        // reads back as a different word.
        if (cursor + height <= r.bottom && (from > 0 || whole)) {
          take = remaining;
        } else if (freshContinuation()) {
          // Taller than a whole column: as many lines as fit here (at least one), the
          // rest in the next column, so that the flow always moves on.
          const double room = std::floor((r.bottom - cursor) / L);
          // On Letter at size 6, an empty column takes floor(720 / 6.78) = 106 lines. The upper
          // bound matters for a short entry that is here just because a word is too wide: it is
          // then placed whole.
          take =
              std::clamp<std::size_t>(room > 1 ? static_cast<std::size_t>(room) : 1, 1, remaining);
        } else {
          if (!advance()) return std::nullopt;
          continue;
        }
        // Fetched after any advance, which may add a page and so move the vector's elements.
        PrintPage& page = pages.back();
        // The label is printed with the first lines only, right-aligned so that it ends 3 points
        // before the text.
        if (from == 0) {
          const double lw = width(PrintFont::bold, entry.label, s);
          page.push_back(
              DrawText{PrintFont::bold, s, entry.label, r.left + labelWidth - lw, cursor + s});
        }
        for (std::size_t i = 0; i < take; ++i) {
          page.push_back(DrawText{PrintFont::regular, s, lines[from + i], r.left + labelWidth + 3,
                                  cursor + s + static_cast<double>(i) * L});
        }
        from += take;
        // The gap after an entry is added when its last line is placed, not where it breaks off at
        // the foot of a column.
        if (from == lines.size()) {
          cursor += static_cast<double>(take) * L + 0.28 * s;
          break;
        }
        cursor += static_cast<double>(take) * L;
        advance();  // continuation columns always follow
      }
    }
  }
  return pages;
}

}  // namespace

// The Layout lives for this one expression, so the references it keeps to the arguments stay valid
// while it runs.
PrintLayout layoutPuzzle(const PuzFile& puz, const std::optional<std::string>& header,
                         const PageFormat& format, const WordBreaks* breaks, const Measure& measure,
                         const AppLocalizations& messages) {
  return Layout(puz, header, format, breaks, measure, messages).run();
}

}  // namespace quillet
