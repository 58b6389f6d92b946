/*
 * Turns the glyphs of the pages into numbered clue lists. Glyphs outside the grids become lines,
 * lines chain downward into blocks, and blocks are sorted into columns, page by page. One walk
 * over all the blocks then keeps an active list and a current clue, which carry over from block to
 * block so that a clue can run on in the next column. The line tests for headings and numbers
 * serve both the grouping and the walk. Distances are mostly measured in multiples of the text
 * size, so the same rules fit small and large print.
 */
#include "pdf_import/recognize/clue_reader.hpp"

#include <algorithm>
#include <cmath>

#include "pdf_import/model/pdf_problem.hpp"
#include "pdf_import/recognize/recognize_text.hpp"

namespace quillet {

namespace clue_reader {

namespace {

std::size_t digitsAt(std::string_view s, std::size_t from) {
  std::size_t i = from;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  // The result is a count, not an end position; only ASCII digits are counted.
  return i - from;
}

// The length of the white space at the front of `s`, counted in bytes.
std::size_t spaceAt(std::string_view s) {
  return s.size() - recognize_text::trimStart(s).size();
}

bool hasLineBreak(std::string_view s) {
  return s.find('\n') != std::string_view::npos || s.find('\r') != std::string_view::npos ||
         s.find("\u2028") != std::string_view::npos || s.find("\u2029") != std::string_view::npos;
}

bool upperCaseText(const std::string& text) {
  return text == recognize_text::upper(text);
}

}  // namespace

std::optional<std::string> heading(std::string_view text) {
  // Asked of every line, often more than once: compared in place, ASCII letters in any case.
  const auto startsWithWord = [text](std::string_view word) {
    if (text.size() < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
      char c = text[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != word[i]) return false;
    }
    return true;
  };
  std::string_view word;
  if (startsWithWord("across")) {
    word = "across";
  } else if (startsWithWord("down")) {
    word = "down";
  } else {
    return std::nullopt;
  }
  std::string_view rest = text.substr(word.size());
  // After the word only white space and then one colon may follow, so "Down :" is a heading and
  // "Down under" is not.
  rest.remove_prefix(std::min(rest.size(), spaceAt(rest)));
  if (!rest.empty() && rest.front() == ':') rest.remove_prefix(1);
  if (!rest.empty()) return std::nullopt;
  return std::string(word);
}

std::optional<Numbered> numbered(std::string_view text) {
  const std::size_t digits = digitsAt(text, 0);
  // One to three digits must be followed by something, which also makes the front() below valid;
  // "1984 novel" fails on its four digits.
  if (digits < 1 || digits > 3 || digits == text.size()) return std::nullopt;
  std::string_view rest = text.substr(digits);
  const std::size_t space = spaceAt(rest);
  // A separator is required after the number: "12 Cat", "12.Cat" and "12) Cat" all give "Cat",
  // while "7th" is no clue start.
  if (space > 0) {
    rest.remove_prefix(space);
  } else if (rest.front() == '.' || rest.front() == ':' || rest.front() == ')') {
    rest.remove_prefix(1);
    rest.remove_prefix(std::min(rest.size(), spaceAt(rest)));
  } else {
    return std::nullopt;
  }
  if (rest.empty() || hasLineBreak(rest)) return std::nullopt;
  return Numbered{*recognize_text::asciiNumber(text.substr(0, digits), 3), std::string(rest)};
}

std::optional<int> bareNumber(std::string_view text) {
  // One full stop at most is dropped. Such lines arise where the number is set apart from its clue
  // text.
  if (text.ends_with('.')) text.remove_suffix(1);
  return recognize_text::asciiNumber(text, 3);
}

bool ClueLine::bold() const {
  const auto& glyphs = line.glyphs();
  const auto count =
      std::count_if(glyphs.begin(), glyphs.end(), [](const PdfGlyph& g) { return g.bold; });
  // Exactly half is not enough: 3 bold glyphs of 6 give false, and so does a line without glyphs.
  return 2 * static_cast<std::size_t>(count) > glyphs.size();
}

double Block::left() const {
  // A block must hold at least one line; those built in blocks() start with one.
  double v = lines.front().x();
  for (const ClueLine& l : lines) v = std::min(v, l.x());
  return v;
}

double Block::right() const {
  double v = lines.front().right();
  for (const ClueLine& l : lines) v = std::max(v, l.right());
  return v;
}

// Skips the leading digits and punctuation glyph by glyph, then the blanks: for "12. Cat" the
// result is the x of "C". If nothing follows, the line's own start is returned. readClues compares
// later lines with this x to recognise a hanging indent.
double textStart(const TextLine& line) {
  const auto& glyphs = line.glyphs();
  std::size_t i = 0;
  auto label = [](const std::string& t) {
    return t.size() == 1 && ((t[0] >= '0' && t[0] <= '9') || t == "." || t == ":" || t == ")");
  };
  while (i < glyphs.size() && label(glyphs[i].text)) ++i;
  while (i < glyphs.size() && recognize_text::isBlank(glyphs[i].text)) ++i;
  return i < glyphs.size() ? glyphs[i].x : glyphs.front().x;
}

std::string join(const std::string& text, const std::string& addition) {
  if (text.empty()) return addition;
  // A hyphen or dash at the end stays and takes no space after it: "well-" and "known" give
  // "well-known".
  if (text.ends_with("-") || text.ends_with("\u2014") || text.ends_with("\u2013"))
    return text + addition;
  // "and/" and "or" give "and/or", but a slash that stands free keeps its spacing: "cats /" and
  // "dogs" give "cats / dogs".
  if (text.ends_with("/") && !text.ends_with(" /")) return text + addition;
  return text + " " + addition;
}

namespace {

// A heading centred over a column of short clues starts right of where the clues end, so
// none of its lines counts as under it and it is left a block of its own. Such a heading
// (one that ends its block) heads the block that begins just below it and furthest right
// while still starting at or left of the heading: the clues of the column it is centred over.
std::vector<Block> headingsOverShortLines(std::vector<Block> blocks,
                                          const std::vector<char>& lastIsHeading) {
  std::vector<char> taken(blocks.size(), 0);
  for (std::size_t h = 0; h < blocks.size(); ++h) {
    if (!lastIsHeading[h] || taken[h]) continue;
    const ClueLine& head = blocks[h].last();
    std::optional<std::size_t> best;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      PdfBudget::check();
      if (i == h || taken[i]) continue;
      const Block& b = blocks[i];
      const ClueLine& first = b.lines.front();
      // A block that opens with a heading of its own is not taken as another heading's clues.
      if (heading(first.line.text())) continue;
      const double e = std::max(first.size(), head.size());
      const double dy = first.y() - head.y();
      // With both sizes at 10 the first clue's baseline must lie more than 3 and at most 24 below
      // the heading's.
      if (!(dy > 0.3 * head.size() && dy <= 2.4 * e)) continue;
      if (!(std::abs(first.size() - head.size()) <= 0.4 * e)) continue;
      const double width = std::max(b.right() - b.left(), head.right() - head.x());
      if (!(b.left() <= head.x() && head.x() - b.left() <= 4 * width)) continue;
      // The furthest right left edge wins, and among equal edges the higher block.
      if (!best || b.left() > blocks[*best].left() ||
          (b.left() == blocks[*best].left() && b.top() < blocks[*best].top())) {
        best = i;
      }
    }
    if (!best) continue;
    Block& into = blocks[h];
    // The lines are moved out, so the taken mark is what keeps the emptied block from being read
    // again, here and when the result is collected.
    for (ClueLine& l : blocks[*best].lines) into.lines.push_back(std::move(l));
    taken[*best] = 1;
  }
  std::vector<Block> out;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    if (!taken[i]) out.push_back(std::move(blocks[i]));
  }
  return out;
}

}  // namespace

std::vector<Block> blocks(std::vector<ClueLine> lines) {
  // From top to bottom, so the line that another one continues has already been placed when its
  // turn comes.
  std::stable_sort(lines.begin(), lines.end(), [](const ClueLine& a, const ClueLine& b) {
    if (a.y() != b.y()) return a.y() < b.y();
    return a.x() < b.x();
  });
  std::vector<Block> out;
  // Whether each block's last line is a heading, kept beside the blocks.
  std::vector<char> lastIsHeading;
  for (ClueLine& line : lines) {
    std::optional<std::size_t> best;
    double bestScore = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
      PdfBudget::check();
      const ClueLine& last = out[i].last();
      const double e = std::max(line.size(), last.size());
      const double dy = line.y() - last.y();
      // The lower bound keeps lines on one baseline, such as neighbouring columns, from chaining;
      // the upper bound ends a block at a wide gap.
      if (!(dy > 0.3 * last.size() && dy <= 2.4 * e)) continue;
      const bool lastHeading = lastIsHeading[i];
      // Below a heading the size may differ more: at size 10 by up to 4, against 1.5 between
      // ordinary lines.
      if (!(std::abs(line.size() - last.size()) <= (lastHeading ? 0.4 : 0.15) * e)) continue;
      const double dx = std::abs(line.x() - last.x());
      // A centred heading starts well right of its clues, so a line also counts as under it when
      // it begins no further right than the heading's middle and reaches at least its left edge.
      const bool underHeading =
          lastHeading && line.x() <= (last.x() + last.right()) / 2 && line.right() >= last.x();
      if (!(dx <= 2.5 * e || underHeading)) continue;
      // The nearest block by vertical plus horizontal distance wins; on a tie the one created
      // first.
      const double score = dy + dx;
      if (!best || score < bestScore) {
        best = i;
        bestScore = score;
      }
    }
    // Must be worked out before the line is moved into a block.
    const bool isHeading = heading(line.line.text()).has_value();
    if (best) {
      out[*best].lines.push_back(std::move(line));
      lastIsHeading[*best] = isHeading;
    } else {
      out.push_back(Block{{std::move(line)}});
      lastIsHeading.push_back(isHeading);
    }
  }
  return headingsOverShortLines(std::move(out), lastIsHeading);
}

std::vector<Block> readingOrder(std::vector<Block> all) {
  // Columns are created in the order of their blocks' left edges, which is what puts them from
  // left to right in the result.
  std::stable_sort(all.begin(), all.end(),
                   [](const Block& a, const Block& b) { return a.left() < b.left(); });
  struct Column {
    double left, right;
    std::vector<Block> blocks;
    double width() const { return right - left; }
  };
  std::vector<Column> columns;
  for (Block& block : all) {
    const double bl = block.left();
    const double br = block.right();
    const double bw = br - bl;
    const bool isHeading = heading(block.lines.front().line.text()).has_value();
    Column* home = nullptr;
    for (Column& column : columns) {
      PdfBudget::check();
      // The shared width must exceed half of the wider side. A block 40 wide inside a column 100
      // wide shares only 40 and needs one of the tests below.
      const double overlap = std::min(column.right, br) - std::max(column.left, bl);
      if (overlap > 0.5 * std::max(bw, column.width())) {
        home = &column;
        break;
      }
      // A short line flush with the column's left edge and inside it (a byline under a
      // title, a last short clue) belongs to the column however narrow it is: read on its
      // own after the column, it would run on from the column's last clue.
      if (std::abs(bl - column.left) <= 2 && br <= column.right + 2) {
        home = &column;
        break;
      }
      // A narrow heading joins a column that has a block of three or more lines enclosing it, give
      // or take 2 points, provided that block is less than three times as wide as the heading.
      if (isHeading) {
        const bool over =
            std::any_of(column.blocks.begin(), column.blocks.end(), [&](const Block& b) {
              return b.lines.size() >= 3 && b.right() - b.left() < 3 * bw && bl >= b.left() - 2 &&
                     br <= b.right() + 2;
            });
        if (over) {
          home = &column;
          break;
        }
      }
    }
    if (!home) {
      // The pointer is taken after the push, since growing the vector may move the columns.
      columns.push_back(Column{bl, br, {}});
      home = &columns.back();
    }
    // The column widens with each block it takes, and later blocks are measured against the
    // widened range.
    home->left = std::min(home->left, bl);
    home->right = std::max(home->right, br);
    home->blocks.push_back(std::move(block));
  }
  std::vector<Block> out;
  for (Column& column : columns) {
    std::stable_sort(column.blocks.begin(), column.blocks.end(),
                     [](const Block& a, const Block& b) { return a.top() < b.top(); });
    for (Block& b : column.blocks) out.push_back(std::move(b));
  }
  return out;
}

namespace {

std::vector<ClueLine> pageLines(const PdfPage& page, std::span<const PdfGrid> grids) {
  std::vector<const PdfGlyph*> kept;
  kept.reserve(page.glyphs.size());
  for (const PdfGlyph& g : page.glyphs) {
    PdfBudget::check();
    // The glyph is judged by a point at half its width and 0.3 of its size above the baseline; y
    // grows downward, hence the minus.
    const double x = (g.x + g.right) / 2;
    const double y = g.y - 0.3 * g.size;
    if (std::none_of(grids.begin(), grids.end(),
                     [&](const PdfGrid& grid) { return grid.covers(x, y, 1.0); })) {
      kept.push_back(&g);
    }
  }
  std::vector<ClueLine> lines;
  for (TextLine& run : pdf_text::textRuns(std::span<const PdfGlyph* const>(kept))) {
    if (!lines.empty()) {
      const TextLine& prev = lines.back().line;
      const PdfGlyph& pf = prev.glyphs().front();
      const PdfGlyph& rf = run.glyphs().front();
      // Puts a number back together with its text when a gap split them into two runs. Both must
      // share a baseline, and the gap must be under 2.5 text sizes: at size 10, a number ending at
      // x 50 takes text starting at 60 but not at 75.
      if (std::abs(pf.y - rf.y) < 0.25 * std::min(prev.size(), run.size()) &&
          rf.x >= prev.right() - 0.5 &&
          rf.x - prev.right() < 2.5 * std::max(prev.size(), run.size()) &&
          bareNumber(prev.text())) {
        std::vector<PdfGlyph> glyphs = prev.glyphs();
        glyphs.insert(glyphs.end(), run.glyphs().begin(), run.glyphs().end());
        lines.back() = ClueLine{TextLine(std::move(glyphs))};
        continue;
      }
    }
    lines.push_back(ClueLine{std::move(run)});
  }
  return lines;
}

std::string joinNotes(const std::string& notes, const std::string& text) {
  return notes.empty() ? text : join(notes, text);
}

}  // namespace

// Walks the ordered blocks line by line. The number sets decide which numbers may start a clue in
// each list; a line with another number can still be the continuation of the clue before it.
ReadClues readClues(std::span<const PdfPage> pages,
                    std::span<const std::vector<PdfGrid>> gridsPerPage,
                    const std::set<int>& acrossNumbers, const std::set<int>& downNumbers) {
  std::vector<Block> all;
  for (std::size_t p = 0; p < pages.size(); ++p) {
    const std::span<const PdfGrid> grids = p < gridsPerPage.size()
                                               ? std::span<const PdfGrid>(gridsPerPage[p])
                                               : std::span<const PdfGrid>();
    // Pages are read one after the other: clues continued on a later page follow every
    // column of the earlier one, wherever they stand on their own page.
    for (Block& b : readingOrder(blocks(pageLines(pages[p], grids)))) all.push_back(std::move(b));
  }
  // Left unchanged from here on, because clueLine and pending point at lines inside it.
  const std::vector<Block> ordered = std::move(all);

  ReadClues result;
  std::vector<ReadClue>* active = nullptr;
  const std::set<int>* activeNumbers = nullptr;
  // Set together with clueLine and start, so clueLine may be dereferenced wherever current has
  // been tested first.
  std::optional<std::size_t> current;  // index into *active
  const ClueLine* clueLine = nullptr;  // the line of the current clue's number, in `ordered`
  double start = 0;

  for (std::size_t bi = 0; bi < ordered.size(); ++bi) {
    const Block& block = ordered[bi];
    // Before the first list opens, a block close above one that begins with a heading becomes the
    // notes. It must overlap that block horizontally, lie less than four text sizes above it and
    // hold no numbered line.
    if (!active && result.notes.empty() && bi + 1 < ordered.size()) {
      const Block& next = ordered[bi + 1];
      const ClueLine& nextFirst = next.lines.front();
      if (heading(nextFirst.line.text())) {
        const double gap = next.top() - block.last().y();
        const double overlap =
            std::min(block.right(), next.right()) - std::max(block.left(), next.left());
        const bool anyNumbered =
            std::any_of(block.lines.begin(), block.lines.end(),
                        [](const ClueLine& l) { return numbered(l.line.text()).has_value(); });
        if (gap > 0 && gap < 4 * nextFirst.size() && overlap > 0 && !anyNumbered) {
          for (const ClueLine& l : block.lines)
            result.notes = joinNotes(result.notes, l.line.text());
          continue;
        }
      }
    }
    // Lines of this block met before any list is open. They become notes if a heading follows in
    // the same block and are otherwise dropped with it.
    std::vector<const ClueLine*> pending;
    for (std::size_t li = 0; li < block.lines.size(); ++li) {
      PdfBudget::check();
      const ClueLine& line = block.lines[li];
      const std::string& text = line.line.text();
      auto head = heading(text);
      // A clue's text can wrap so that a line reads just "down". With a clue open, such a line is
      // a heading only if it is upper case or differs from the clue's first line in weight or by
      // over 5% in size.
      if (head && current && !upperCaseText(text)) {
        const bool differs = line.bold() != clueLine->bold() ||
                             std::abs(line.size() - clueLine->size()) > 0.05 * clueLine->size();
        if (!differs) head.reset();
      }
      if (head) {
        if (!active) {
          for (const ClueLine* p : pending) result.notes = joinNotes(result.notes, p->line.text());
          pending.clear();
        }
        const bool across = *head == "across";
        active = across ? &result.across : &result.down;
        activeNumbers = across ? &acrossNumbers : &downNumbers;
        // The list stays active for later blocks, but lines right after the heading must not be
        // added to the previous clue.
        current.reset();
        continue;
      }
      std::optional<int> number;
      std::string clueText;
      if (auto n = numbered(text)) {
        number = n->number;
        clueText = std::move(n->text);
      } else if (auto bare = bareNumber(text)) {
        // The clue starts with empty text, and the following lines fill it through join.
        number = *bare;
      }
      if (!active) {
        pending.push_back(&line);
        continue;
      }
      const bool sameSize =
          !clueLine || std::abs(line.size() - clueLine->size()) <= 0.15 * clueLine->size();
      // Tells a wrapped line that begins with a number from a new clue. With the clue number at x
      // 50, its text at 65 and size 10, a line at 66 stands under the text and so continues the
      // clue.
      const bool indented = current && start > 0 &&
                            std::abs(line.x() - start) < 0.25 * line.size() &&
                            clueLine->x() < start - 0.3 * line.size();
      const int lastNumber = active->empty() ? 0 : active->back().number;
      // Numbers must rise within a list, so a repeated or smaller one starts no clue and falls
      // through to the continuation test.
      if (number && activeNumbers->contains(*number) && *number > lastNumber && !indented &&
          (!current || sameSize)) {
        active->push_back(ReadClue{*number, std::move(clueText)});
        // An index stays valid when later clues make the vector grow; a pointer would not.
        current = active->size() - 1;
        clueLine = &line;
        start = textStart(line.line);
        continue;
      }
      // Inside a block the line must follow within 2.6 text sizes. A block's first line is exempt,
      // since a clue may continue at the top of another column.
      if (current && sameSize &&
          (li == 0 || line.y() - block.lines[li - 1].y() < 2.6 * line.size())) {
        auto& clue = (*active)[*current];
        clue.text = join(clue.text, text);
      } else {
        // Closes the clue, so unrelated text is skipped until the next line that starts one.
        current.reset();
      }
    }
  }
  return result;
}

}  // namespace clue_reader

}  // namespace quillet
