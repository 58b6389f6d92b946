// Typical 15 × 15 puzzles in each foreign format, written the way their publishers
// write them, for the format benchmarks.

#pragma once

#include <string>
#include <utility>
#include <vector>

#include "formats/page_text.hpp"

namespace quillet::samples {

// A 15 × 15 grid with a common block pattern (38 blocks, rotationally symmetric).
inline const char* const rows[15] = {
    "....#....#.....", "....#....#.....", "...............", "...#...#....#..", "#####...#...###",
    ".....#...#.....", "......#........", "...#.......#...", "........#......", ".....#...#.....",
    "###...#...#####", "..#....#...#...", "...............", ".....#....#....", ".....#....#....",
};

// Fills the pattern with letters and keeps "#" for blocks. The counter k advances on letters only,
// and as 7 and 26 share no factor the steps of 7 run through the whole alphabet before repeating.
// The first row becomes "AHOV#CJQX#ELSZG". The result is the same on each call, so samples built
// from it describe the same puzzle.
inline std::vector<std::string> grid() {
  std::vector<std::string> g;
  int k = 0;
  for (const char* row : rows) {
    std::string r;
    for (const char* c = row; *c; ++c)
      r += *c == '#' ? '#' : static_cast<char>('A' + (k++ * 7) % 26);
    g.push_back(r);
  }
  return g;
}

// Flattens the rows into one block flag per cell, row by row, as numberGrid takes them, and
// returns (number, is across) pairs in clue order. The sizes are fixed, so g must be 15 rows of 15
// characters.
inline std::vector<std::pair<int, bool>> words(const std::vector<std::string>& g) {
  std::vector<bool> blocks;
  for (const auto& r : g)
    for (char c : r) blocks.push_back(c == '#');
  return formats::clueOrder(formats::numberGrid(15, 15, blocks, {}, {}));
}

// Copies the text byte for byte, so a character outside ASCII becomes as many bytes as its UTF-8
// form has.
inline std::vector<std::uint8_t> bytesOf(const std::string& s) {
  return {s.begin(), s.end()};
}

// Writes header, grid and clues as sections set apart by two blank lines: the header's last line
// ends in three newlines, one to end the line and two for the gap. Every clue carries the fixed
// word ANSWER, not the letters of the grid.
inline std::string xdText() {
  const auto g = grid();
  std::string s =
      "Title: Daily crossword\nAuthor: A. Setter\nEditor: B. Editor\nCopyright: 2026\n\n\n";
  for (const auto& r : g) s += r + "\n";
  s += "\n\n";
  for (auto [number, across] : words(g)) {
    s += (across ? "A" : "D") + std::to_string(number) +
         ". A clue of typical length, here (5) ~ ANSWER\n";
  }
  return s;
}

// Writes the grid with "." for a block, then the across and down clues in sections of their own.
inline std::string exolveText() {
  const auto g = grid();
  std::string s =
      "exolve-begin\nexolve-width: 15\nexolve-height: 15\nexolve-title: Daily\nexolve-setter: A. "
      "Setter\nexolve-grid:\n";
  // Each row is taken by value, since the next loop overwrites its blocks and g is still needed
  // with "#" to number the words.
  for (auto r : g) {
    for (char& c : r) c = c == '#' ? '.' : c;
    s += "  " + r + "\n";
  }
  std::string across = "exolve-across:\n";
  std::string down = "exolve-down:\n";
  // One walk over the words fills both lists, so each keeps clue order within its direction.
  for (auto [number, isAcross] : words(g)) {
    (isAcross ? across : down) +=
        "  " + std::to_string(number) + " A clue of typical length, here (5)\n";
  }
  return s + across + down + "exolve-end\n";
}

// Writes cells, words and clues in three passes tied together by word ids. Coordinates in the XML
// count from 1, while cell indices in the code count from 0 row by row, hence the + 1 on each
// column and row.
inline std::string jpzText() {
  const auto g = grid();
  std::string cells;
  for (int y = 0; y < 15; ++y) {
    for (int x = 0; x < 15; ++x) {
      const char c = g[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
      cells +=
          "<cell x=\"" + std::to_string(x + 1) + "\" y=\"" + std::to_string(y + 1) + "\"" +
          (c == '#' ? std::string(" type=\"block\"") : " solution=\"" + std::string(1, c) + "\"") +
          "/>\n";
    }
  }
  std::vector<bool> blocks;
  for (const auto& r : g)
    for (char c : r) blocks.push_back(c == '#');
  const auto numbers = formats::numberGrid(15, 15, blocks, {}, {});
  std::string wordsXml;
  std::string across;
  std::string down;
  int id = 0;
  for (auto [number, isAcross] : formats::clueOrder(numbers)) {
    const int cell = numbers.cellOf[static_cast<std::size_t>(number)];
    const int x = cell % 15 + 1;
    const int y = cell / 15 + 1;
    // end is the 1-based column or row of the word's last letter found so far. The loop looks one
    // cell ahead and stops before a block or at 15, which also keeps it from running into the next
    // row. The word across from cell 0 starts with end = 1, passes cells 1 to 3 and stops at the
    // block in cell 4, giving x="1-4" y="1".
    int end = isAcross ? x : y;
    while (end < 15 && !blocks[static_cast<std::size_t>(isAcross ? cell + (end - x + 1)
                                                                 : cell + 15 * (end - y + 1))])
      ++end;
    // Ids count from 1 over both directions, and the word and its clue carry the same one.
    ++id;
    wordsXml +=
        "<word id=\"" + std::to_string(id) + "\" x=\"" +
        (isAcross ? std::to_string(x) + "-" + std::to_string(end) : std::to_string(x)) + "\" y=\"" +
        (isAcross ? std::to_string(y) : std::to_string(y) + "-" + std::to_string(end)) + "\"/>\n";
    (isAcross ? across : down) += "<clue word=\"" + std::to_string(id) + "\" number=\"" +
                                  std::to_string(number) +
                                  "\" format=\"5\">A clue of typical length, here</clue>\n";
  }
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<crossword-compiler "
         "xmlns=\"http://crossword.info/xml/crossword-compiler\">"
         "<rectangular-puzzle "
         "xmlns=\"http://crossword.info/xml/rectangular-puzzle\"><metadata><title>Daily</title>"
         "<creator>A. Setter</creator><copyright>2026</copyright></metadata><crossword><grid "
         "width=\"15\" height=\"15\">" +
         cells + "</grid>" + wordsXml + "<clues><title><b>Across</b></title>" + across +
         "</clues><clues><title><b>Down</b></title>" + down +
         "</clues></crossword></rectangular-puzzle></crossword-compiler>";
}

// A 15 × 15 arrow-word grid: clue squares along the top row, the left column and on a
// scattered pattern inside; every run of two or more letters is clued from the clue
// square before it.
struct ArrowLayout {
  std::vector<std::string> rows;  // "#" for a clue square
  // One run of letters together with the square that clues it.
  struct Clue {
    // The clue square, as row * 15 + column counted from 0; it is not part of the answer.
    int cell;
    bool across;
    // The letter squares of the answer in reading order, at least two, numbered like cell.
    std::vector<int> cells;
  };
  std::vector<Clue> clues;
};

// Lays out the squares first and then looks for runs, because a run's end depends on clue squares
// to the right and below. The first row and column are all clue squares, so no run can begin at
// the edge without a square before it to hold its clue.
inline ArrowLayout arrowLayout() {
  ArrowLayout l;
  int k = 0;
  for (int r = 0; r < 15; ++r) {
    std::string row;
    for (int c = 0; c < 15; ++c) {
      // In row 1 the pattern gives column 5, as 7 + 15 = 22 is a multiple of 11, so that row has
      // clue squares in columns 0 and 5.
      const bool clue = r == 0 || c == 0 || (r * 7 + c * 3) % 11 == 0;
      row += clue ? '#' : static_cast<char>('A' + (k++ * 7) % 26);
    }
    l.rows.push_back(row);
  }
  // False beyond the right and bottom edges as well, so a run ends there just as it does at a clue
  // square.
  auto letter = [&](int r, int c) { return r < 15 && c < 15 && l.rows[r][c] != '#'; };
  for (int r = 0; r < 15; ++r) {
    for (int c = 0; c < 15; ++c) {
      if (letter(r, c)) continue;
      // A square can clue a run to its right and one below it; across comes first, so its clue
      // precedes the down clue of the same square.
      for (bool across : {true, false}) {
        std::vector<int> cells;
        for (int i = 1; letter(across ? r : r + i, across ? c + i : c); ++i)
          cells.push_back(across ? r * 15 + c + i : (r + i) * 15 + c);
        // A single letter between clue squares is no word. In row 1 the square in column 0 gets
        // cells 16 to 19 across, and the one in column 5 gets cells 21 to 29. The top left corner
        // has clue squares on both sides and gets nothing.
        if (cells.size() >= 2) l.clues.push_back({r * 15 + c, across, cells});
      }
    }
  }
  return l;
}

// Writes the arrow layout as XML in two steps: the words are numbered and their clue elements
// collected by clue square, then the cells are written in reading order with those elements
// inside. The order matters, since a cell can be written only when all its clues are known.
inline std::string compilerArrowsText() {
  const ArrowLayout l = arrowLayout();
  std::string cells;
  std::string words;
  std::vector<std::string> clueXml(225);
  int id = 0;
  for (const auto& clue : l.clues) {
    ++id;
    const int first = clue.cells.front();
    const int last = clue.cells.back();
    // Only the axis along the word gets a range. The first clue runs down from cell 16 to cell
    // 121, which gives x="2" y="2-9".
    words += "<word id=\"" + std::to_string(id) + "\" x=\"" + std::to_string(first % 15 + 1) +
             (clue.across ? "-" + std::to_string(last % 15 + 1) : "") + "\" y=\"" +
             std::to_string(first / 15 + 1) +
             (clue.across ? "" : "-" + std::to_string(last / 15 + 1)) + "\"/>\n";
    // Appended, not assigned, because a square with two arrows holds two clue elements. The clue
    // text contains a backslash and an n as two characters, not a line break.
    clueXml[static_cast<std::size_t>(clue.cell)] +=
        "<clue word=\"" + std::to_string(id) + "\">A clue\\nof typical length</clue>";
  }
  for (int i = 0; i < 225; ++i) {
    const char ch = l.rows[static_cast<std::size_t>(i / 15)][static_cast<std::size_t>(i % 15)];
    const std::string place =
        "<cell x=\"" + std::to_string(i % 15 + 1) + "\" y=\"" + std::to_string(i / 15 + 1) + "\"";
    if (ch != '#') {
      cells += place + " solution=\"" + std::string(1, ch) + "\"/>\n";
    } else if (clueXml[static_cast<std::size_t>(i)].empty()) {
      // A square that clues no run, such as the top left corner, is written as a plain block.
      cells += place + " type=\"block\"/>\n";
    } else {
      cells += place + " type=\"clue\">" + clueXml[static_cast<std::size_t>(i)] + "</cell>\n";
    }
  }
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<crossword-compiler-applet>"
         "<rectangular-puzzle><metadata><title>Arrows</title><creator>A. Setter</creator>"
         "<copyright>2026</copyright></metadata><crossword><grid width=\"15\" height=\"15\">" +
         cells + "</grid>" + words +
         "</crossword></rectangular-puzzle></crossword-compiler-applet>";
}

// The script form of a Crossword Compiler data file around `xml`.
inline std::string compilerScript(const std::string& xml) {
  // The XML becomes a double-quoted JavaScript string, so quotes and backslashes get a backslash
  // before them and a real newline turns into \n. The backslash already in the arrow clues is
  // doubled, so reading the script gives back the XML unchanged.
  std::string s = "var CrosswordPuzzleData = \"";
  for (char c : xml) {
    if (c == '"' || c == '\\') s += '\\';
    if (c == '\n') {
      s += "\\n";
      continue;
    }
    s += c;
  }
  return s + "\";\n";
}

// The words of the grid in clue order: number, direction, first cell, length.
struct Slot {
  int number;
  bool across;
  int cell;
  int length;
};

// Finds each word's length by walking from its first cell until a block or the edge. The word
// across from cell 0 is {number, true, 0, 4}, since its fifth cell is a block.
inline std::vector<Slot> slots(const std::vector<std::string>& g) {
  std::vector<Slot> out;
  std::vector<bool> blocks;
  for (const auto& r : g)
    for (char c : r) blocks.push_back(c == '#');
  const auto numbers = formats::numberGrid(15, 15, blocks, {}, {});
  for (auto [number, across] : formats::clueOrder(numbers)) {
    const int cell = numbers.cellOf[static_cast<std::size_t>(number)];
    int length = 0;
    for (int r = cell / 15, c = cell % 15;
         r < 15 && c < 15 && g[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] != '#';
         across ? ++c : ++r) {
      ++length;
    }
    out.push_back({number, across, cell, length});
  }
  return out;
}

// Maps a row-by-row index to its character, "#" for a block: cell 17 is row 1, column 2. The index
// must lie in 0 to 224; nothing checks it.
inline char letterAt(const std::vector<std::string>& g, int cell) {
  return g[static_cast<std::size_t>(cell / 15)][static_cast<std::size_t>(cell % 15)];
}

// Steps by one cell across and by 15, a whole row, down. The word across from cell 0 reads "AHOV".
inline std::string answerOf(const std::vector<std::string>& g, const Slot& s) {
  std::string a;
  for (int i = 0; i < s.length; ++i) a += letterAt(g, s.cell + (s.across ? i : 15 * i));
  return a;
}

// Pasted unescaped into JSON, XML, HTML attributes and single-quoted JavaScript, so it must stay
// free of quotes, backslashes, ampersands and angle brackets.
inline const char* const clueText = "A clue of typical length, here (5)";

inline std::string tcaText() {
  const auto g = grid();
  std::string cells;
  for (int i = 0; i < 225; ++i) {
    const char c = letterAt(g, i);
    cells += std::string(i ? "," : "") +
             (c == '#' ? "{\"cellType\": \"block\"}"
                       : "{\"cellType\": \"letter\", \"cellChar\": \"" + std::string(1, c) + "\"}");
  }
  std::string clues;
  for (const Slot& s : slots(g)) {
    // The separator is wrapped in std::string because two plain C strings cannot be joined with +.
    clues += std::string(clues.empty() ? "" : ",") + "{\"clueNo\": " + std::to_string(s.number) +
             ", \"clueType\": \"" + (s.across ? "across" : "down") + "\", \"text\": \"" + clueText +
             "\"}";
  }
  return "{\"metaData\": {\"title\": \"Daily\", \"date\": \"2026-12-14\", \"author\": \"A. "
         "Setter\"}, \"data\": {\"gridRow\": 15, \"gridCol\": 15, \"gCells\": [" +
         cells + "], \"clues\": [" + clues + "]}}";
}

// The clues carry no numbers or directions: a reader has only the two counts and the order, across
// before down, to match them to the grid. The counts stand before the grid, so the words are
// walked before the text is put together.
inline std::string brainsOnlyText() {
  const auto g = grid();
  const auto words = slots(g);
  std::string across, down;
  int acrossCount = 0, downCount = 0;
  for (const Slot& s : words) {
    (s.across ? across : down) += std::string(clueText) + "\n";
    ++(s.across ? acrossCount : downCount);
  }
  std::string text = "ARCHIVE\n\nx\n12/14/2026 Daily\nA. Setter\n15\n15\n" +
                     std::to_string(acrossCount) + "\n" + std::to_string(downCount) + "\n\n";
  for (const auto& r : g) text += r + "\n";
  return text + "\n" + across + "\n" + down;
}

// Describes each cell by the words that pass through it, so the words are first spread over two
// per-cell tables, and the rows are then written from those.
inline std::string crosswordLabsText() {
  const auto g = grid();
  const auto words = slots(g);
  // Per cell and direction: the word index within its direction and whether it starts there.
  std::vector<std::pair<int, bool>> acrossOf(225, {-1, false}), downOf(225, {-1, false});
  int acrossIndex = 0, downIndex = 0;
  std::string across, down;
  for (const Slot& s : words) {
    // Each direction counts from 0, and the index matches the clue-N id in that direction's own
    // list.
    const int index = s.across ? acrossIndex++ : downIndex++;
    for (int i = 0; i < s.length; ++i) {
      (s.across ? acrossOf : downOf)[static_cast<std::size_t>(s.cell + (s.across ? i : 15 * i))] = {
          index, i == 0};
    }
    (s.across ? across : down) += "<li id=\"clue-" + std::to_string(index) + "\"><strong>" +
                                  std::to_string(s.number) + ".</strong> " + clueText + "</li>\n";
  }
  auto word = [](const std::pair<int, bool>& w) {
    return "{\"index\": " + std::to_string(w.first) +
           ", \"is_start_of_word\": " + (w.second ? "true" : "false") + "}";
  };
  std::string rows;
  for (int r = 0; r < 15; ++r) {
    rows += r ? ",[" : "[";
    for (int c = 0; c < 15; ++c) {
      const int i = r * 15 + c;
      if (c) rows += ",";
      // Blocks are null; a letter names only the directions in which it belongs to a word. Cell 1
      // is the second letter of an across word and the first of a down word, so is_start_of_word
      // is false for across and true for down.
      if (letterAt(g, i) == '#') {
        rows += "null";
        continue;
      }
      rows += "{\"char\": \"" + std::string(1, letterAt(g, i)) + "\"";
      if (acrossOf[static_cast<std::size_t>(i)].first >= 0)
        rows += ", \"across\": " + word(acrossOf[static_cast<std::size_t>(i)]);
      if (downOf[static_cast<std::size_t>(i)].first >= 0)
        rows += ", \"down\": " + word(downOf[static_cast<std::size_t>(i)]);
      rows += "}";
    }
    rows += "]";
  }
  return "<html><head><title>Daily</title></head><body><script>var grid = [" + rows +
         "];</script><ol id=\"across\">" + across + "</ol><ol id=\"down\">" + down +
         "</ol></body></html>";
}

// The clues are JSON inside an HTML attribute, so their quotes are written as &quot;. Rows and
// columns count from 0 here.
inline std::string giocaText() {
  const auto g = grid();
  std::string clues;
  for (const Slot& s : slots(g)) {
    clues += std::string(clues.empty() ? "" : ",") + "{&quot;t&quot;:&quot;" + clueText +
             "&quot;,&quot;d&quot;:&quot;" + (s.across ? "a" : "d") +
             "&quot;,&quot;r&quot;:" + std::to_string(s.cell / 15) +
             ",&quot;c&quot;:" + std::to_string(s.cell % 15) +
             ",&quot;len&quot;:" + std::to_string(s.length) +
             ",&quot;n&quot;:" + std::to_string(s.number) + "}";
  }
  std::string inputs;
  for (int i = 0; i < 225; ++i) {
    // Blocks get no input element, so they show only as gaps between the data-row and data-col
    // values; the width stands in the --cols style rule.
    if (letterAt(g, i) == '#') continue;
    inputs += "<input class=\"crossword-cell\" data-row=\"" + std::to_string(i / 15) +
              "\" data-col=\"" + std::to_string(i % 15) + "\" data-answer=\"" +
              std::string(1, letterAt(g, i)) + "\" maxlength=\"1\">\n";
  }
  return "<html><head><style>.grid{--cols: 15}</style></head><body><h1>Cruciverba</h1><div "
         "data-clues=\"[" +
         clues + "]\">" + inputs + "</div></body></html>";
}

// Writes JavaScript object literals, not JSON: keys are bare and strings single-quoted. The
// letters appear only in the words' answers, and blocks are listed as [row, column] from 0, the
// first being [0,4].
inline std::string montevideoText() {
  const auto g = grid();
  std::string neg, words;
  for (int i = 0; i < 225; ++i) {
    if (letterAt(g, i) != '#') continue;
    neg += std::string(neg.empty() ? "" : ",") + "[" + std::to_string(i / 15) + "," +
           std::to_string(i % 15) + "]";
  }
  for (const Slot& s : slots(g)) {
    words += std::string(words.empty() ? "" : ",\n") + "{clue: '" + clueText + "', t: '" +
             (s.across ? "H" : "V") + "', r: " + std::to_string(s.cell / 15) +
             ", c: " + std::to_string(s.cell % 15) + ", l: " + std::to_string(s.length) +
             ", ans: '" + answerOf(g, s) + "', n: " + std::to_string(s.number) + "}";
  }
  return "window.CRUCIGRAMAS_PUBLICADOS = {'1': true};\nwindow.CRUCIGRAMAS_DEFAULT = [{id: 1, "
         "fecha: '14 de diciembre de 2026', autor: 'Ana', numero: '1', titulo: 'Diario', filas: "
         "15, cols: 15, neg: [" +
         neg + "], words: [" + words + "]}];";
}

// Links clues to words by id rather than by position. Letter cells are called "s" plus their index
// and blocks "b" plus theirs, and a word is known by the id of its first letter, which both its
// arrow and its letters repeat.
inline std::string coquetelText() {
  const auto g = grid();
  const auto words = slots(g);
  // Every word's start square is its connection id; its clue sits in a block square.
  std::vector<int> acrossStart(225, -1), downStart(225, -1);
  for (const Slot& s : words) {
    for (int i = 0; i < s.length; ++i) {
      (s.across ? acrossStart
                : downStart)[static_cast<std::size_t>(s.cell + (s.across ? i : 15 * i))] = s.cell;
    }
  }
  std::vector<int> blocks;
  for (int i = 0; i < 225; ++i) {
    if (letterAt(g, i) == '#') blocks.push_back(i);
  }
  std::vector<std::string> clueSquares(blocks.size());
  for (std::size_t k = 0; k < words.size(); ++k) {
    // Clues are dealt to the blocks in turn, starting over after the last, so with 38 blocks word
    // 38 shares the first block with word 0. A clue therefore need not lie beside its word; the
    // cnxid finds it. The grid must have at least one block for the remainder to exist.
    clueSquares[k % blocks.size()] += "<definicao texto=\"" + std::string(clueText) +
                                      "\"/><seta direcao=\"" + (words[k].across ? "1" : "0") +
                                      "\" cnxid=\"s" + std::to_string(words[k].cell) + "\"/>";
  }
  // The square's corners from the top left round by the right: cell 16 gives (1,1), (2,1), (2,2),
  // (1,2).
  auto corners = [](int i) {
    const std::string x = std::to_string(i % 15), y = std::to_string(i / 15);
    const std::string x1 = std::to_string(i % 15 + 1), y1 = std::to_string(i / 15 + 1);
    return "<vertices><vert x=\"" + x + "\" y=\"" + y + "\"/><vert x=\"" + x1 + "\" y=\"" + y +
           "\"/><vert x=\"" + x1 + "\" y=\"" + y1 + "\"/><vert x=\"" + x + "\" y=\"" + y1 +
           "\"/></vertices>";
  };
  std::string cells;
  std::size_t block = 0;
  for (int i = 0; i < 225; ++i) {
    if (letterAt(g, i) == '#') {
      // Blocks come in the same reading order in which clueSquares was filled, so a running
      // counter picks the right entry.
      cells += "<cell id=\"b" + std::to_string(i) + "\">" + corners(i) + clueSquares[block++] +
               "</cell>\n";
      continue;
    }
    const auto a = acrossStart[static_cast<std::size_t>(i)],
               d = downStart[static_cast<std::size_t>(i)];
    // A letter with no word in a direction names itself as the start there, so both attributes
    // hold a cell id.
    cells += "<cell id=\"s" + std::to_string(i) + "\">" + corners(i) + "<resposta texto=\"" +
             std::string(1, letterAt(g, i)) + "\" direcaoH=\"1\" definicaoH=\"s" +
             std::to_string(a < 0 ? i : a) + "\" direcaoV=\"0\" definicaoV=\"s" +
             std::to_string(d < 0 ? i : d) + "\"/></cell>\n";
  }
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<palavrascruzadas><formatacao><colunas>15</"
         "colunas><linhas>15</linhas></formatacao>\n" +
         cells + "</palavrascruzadas>\n";
}

// Lists only the size and the words, each with answer and 1-based start; no blocks are written, so
// a reader must take them to be the squares that no answer covers.
inline std::string przekrojText() {
  const auto g = grid();
  std::string questions;
  for (const Slot& s : slots(g)) {
    questions += std::string(questions.empty() ? "" : ",") + "{&quot;q&quot;:&quot;" + clueText +
                 "&quot;,&quot;a&quot;:&quot;" + answerOf(g, s) + "&quot;,&quot;d&quot;:&quot;" +
                 (s.across ? "horizontal" : "vertical") +
                 "&quot;,&quot;x&quot;:" + std::to_string(s.cell % 15 + 1) +
                 ",&quot;y&quot;:" + std::to_string(s.cell / 15 + 1) + "}";
  }
  return "<html><head><meta property=\"og:title\" content=\"Krzy\u017C\u00F3wka - Przekr\u00F3j\">"
         "</head><body><div data-comp=\"Crossword\" data-json=\"{&quot;x&quot;:15,&quot;y&quot;:15,"
         "&quot;questions&quot;:[" +
         questions + "]}\"></div></body></html>";
}

// Adds quotes and escapes nothing, so callers may pass only text without quotes, backslashes or
// control characters.
inline std::string jsonQuoted(const std::string& s) {
  return "\"" + s + "\"";
}

// The standard grid as 42 puzzles JSON: labels on word starts, "@" for blocks.
inline std::string fortyTwoText() {
  const auto g = grid();
  std::vector<bool> blocks;
  for (const auto& r : g)
    for (char c : r) blocks.push_back(c == '#');
  const auto numbers = formats::numberGrid(15, 15, blocks, {}, {});
  std::string values;
  std::string solution;
  for (std::size_t i = 0; i < 225; ++i) {
    const char c = g[i / 15][i % 15];
    const std::string sep = i ? "," : "";
    // Three kinds of value: "@" for a block, a bare number where a word starts, and an empty
    // string elsewhere. A zero in numbers.numbers means that the cell has no label.
    values += sep + (c == '#'             ? jsonQuoted("@")
                     : numbers.numbers[i] ? std::to_string(numbers.numbers[i])
                                          : jsonQuoted(""));
    solution += sep + jsonQuoted(c == '#' ? "" : std::string(1, c));
  }
  std::string across;
  std::string down;
  for (auto [number, isAcross] : formats::clueOrder(numbers)) {
    std::string& list = isAcross ? across : down;
    list += (list.empty() ? "" : ",") + jsonQuoted(std::to_string(number)) +
            ":\"A clue of typical length, here\"";
  }
  return "{\"playerId\":\"p-1\",\"date\":\"2026-12-14\",\"puzzle\":{\"width\":15,"
         "\"height\":15,\"title\":\"Kruiswoord\",\"origin\":\"a. setter\",\"values\":[" +
         values + "],\"solution\":[" + solution + "],\"hclues\":{" + across + "},\"vclues\":{" +
         down + "}}}";
}

// The arrow layout as Raetselzentrale riddle JSON.
inline std::string raetselText() {
  // Uses the arrow layout, in which clue squares hold the word "Frage" instead of a letter.
  const ArrowLayout l = arrowLayout();
  std::string rows;
  for (const auto& row : l.rows) {
    std::string r;
    for (char c : row)
      r += (r.empty() ? "" : ",") + jsonQuoted(c == '#' ? "Frage" : std::string(1, c));
    rows += (rows.empty() ? "[" : ",[") + r + "]";
  }
  std::string words;
  for (const auto& clue : l.clues) {
    std::string answer;
    for (int cell : clue.cells)
      answer += l.rows[static_cast<std::size_t>(cell / 15)][static_cast<std::size_t>(cell % 15)];
    // The position is that of the clue square, counted from 1, not of the first letter; the arrow
    // type tells the direction. The first clue sits in cell 1 and runs down, so it has col 2, row
    // 1 and arrow type 6.
    words += std::string(words.empty() ? "" : ",") +
             "{\"position\":{\"col\":" + std::to_string(clue.cell % 15 + 1) +
             ",\"row\":" + std::to_string(clue.cell / 15 + 1) +
             "},\"arrowtype\":" + (clue.across ? "3" : "6") +
             ",\"question\":\"A clue+of typical length\",\"answer\":" + jsonQuoted(answer) + "}";
  }
  return "{\"type\":\"sweden\",\"encrypted\":false,\"payload\":{\"width\":15,\"height\":15,"
         "\"grid\":[" +
         rows + "],\"words\":[" + words + "]}}";
}

// Positions count from 0, and each entry is the only member of its own group, so no clue spans
// several entries.
inline std::string guardianText() {
  const auto g = grid();
  std::string entries;
  for (const Slot& s : slots(g)) {
    const std::string id = std::to_string(s.number) + (s.across ? "-across" : "-down");
    entries += std::string(entries.empty() ? "" : ",\n") + "{\"id\": \"" + id +
               "\", \"number\": " + std::to_string(s.number) +
               ", \"position\": {\"x\": " + std::to_string(s.cell % 15) +
               ", \"y\": " + std::to_string(s.cell / 15) +
               "}, \"length\": " + std::to_string(s.length) + ", \"direction\": \"" +
               (s.across ? "across" : "down") + "\", \"solution\": \"" + answerOf(g, s) +
               "\", \"clue\": \"" + clueText + "\", \"group\": [\"" + id + "\"]}";
  }
  return "{\"id\": \"crosswords/cryptic/1\", \"name\": \"Cryptic crossword No 1\", "
         "\"creator\": {\"name\": \"Setter\"}, \"dimensions\": {\"cols\": 15, \"rows\": 15}, "
         "\"entries\": [" +
         entries + "]}";
}

// A mots fléchés grid of 15 × 15: a clue square at the top left for the first row and
// column, and clue squares with two arrows scattered inside.
inline std::string rciFlechesText() {
  // Makes its own letters instead of taking grid(), since its clue squares follow another pattern.
  // They are a lower-case "f", which cannot be mistaken for the upper-case letter F.
  std::string rows;
  int k = 0;
  int arrows = 0;
  for (int r = 0; r < 15; ++r) {
    std::string row;
    for (int c = 0; c < 15; ++c) {
      // Besides the corner this picks rows and columns 2, 6 and 10, nine squares inside, so ten in
      // all and 20 arrows.
      if ((r == 0 && c == 0) || (r % 4 == 2 && c % 4 == 2 && c < 12 && r < 12)) {
        row += 'f';
        arrows += 2;
      } else {
        row += static_cast<char>('A' + (k++ * 7) % 26);
      }
    }
    rows += (rows.empty() ? "" : ", ") + jsonQuoted(row);
  }
  std::string definitions;
  // One definition for each arrow, in a flat list without positions, so the count must be twice
  // the number of "f" squares. Each is a list of printed lines, with "typical" broken over two of
  // them.
  for (int i = 0; i < arrows; ++i) {
    definitions += std::string(definitions.empty() ? "" : ", ") +
                   "[\"A clue\", \"of typi\u2013\", \"cal length\"]";
  }
  return "var gamedata = {nbcaseslargeur: 15, nbcaseshauteur: 15, titre: 'Mots fl\u00e9ch\u00e9s',"
         " grille: [" +
         rows + "], definitions: [" + definitions + "]};";
}

// The standard grid as mots croisés: clues by row and by column.
inline std::string rciCroisesText() {
  // Writes no clue numbers: the place of a clue list gives its row or column, and its order within
  // the list gives the word.
  const auto g = grid();
  std::string rows;
  std::string across;
  for (const auto& row : g) {
    std::string r = row;
    std::string clues;
    for (std::size_t c = 0; c < 15; ++c) {
      if (r[c] == '#') {
        // Only the copy r is changed; the tests for word starts below still look for "#" in row.
        // The lower-case x stays distinct from the letter X.
        r[c] = 'x';
        continue;
      }
      // A word starts after a block or the edge and needs a second letter. The bounds are tested
      // first, so row[c - 1] and row[c + 1] are read only inside the row. Row 4,
      // "#####...#...###", gives two clues.
      if ((c == 0 || row[c - 1] == '#') && c + 1 < 15 && row[c + 1] != '#')
        clues += std::string(clues.empty() ? "" : ",") + "'A clue of typical length'";
    }
    rows += (rows.empty() ? "" : ",") + jsonQuoted(r);
    // Added for every row, even one with no clues, so that later lists keep their place.
    across += (across.empty() ? "[" : ",[") + clues + "]";
  }
  std::string down;
  for (std::size_t c = 0; c < 15; ++c) {
    std::string clues;
    for (std::size_t r = 0; r < 15; ++r) {
      // The same test turned by 90 degrees, with the cells above and below in place of left and
      // right.
      if (g[r][c] != '#' && (r == 0 || g[r - 1][c] == '#') && r + 1 < 15 && g[r + 1][c] != '#')
        clues += std::string(clues.empty() ? "" : ",") + "'A clue of typical length'";
    }
    down += (down.empty() ? "[" : ",[") + clues + "]";
  }
  return "var gamedata = {nbcaseslargeur: 15, nbcaseshauteur: 15, titre: 'Mots crois\u00e9s', "
         "grille: [" +
         rows + "], definitionsh: [" + across + "], definitionsv: [" + down + "]};";
}

}  // namespace quillet::samples
