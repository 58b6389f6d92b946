// The exact output of the Coquetel, JPZ and RCI Jeux readers, pinned by a hash of the
// .puz bytes (or the refusal) for the fixtures, the benchmarks' samples and generated
// puzzles of many shapes: grids with rebus squares, circles, bars, labels, entities and
// character references, CDATA, namespace prefixes, comments, white space inside
// attribute values, CR LF line ends, and cut-off documents. A change meant to keep the
// readers' output (a speed-up) keeps every pin; a change meant to alter it updates the
// pins it moves, together with a test that shows the new behaviour.

// First: its helpers call `quoted` unqualified, which std::quoted (from the test
// framework's headers) would otherwise shadow for std::string arguments.
#include "../../bench/format_samples.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "formats/intl_formats.hpp"
#include "formats/jpz.hpp"
#include "puzzle/read_problem.hpp"
#include "support/formats_support.hpp"
#include "support/ipuz_support.hpp"

namespace quillet {
namespace {

using testing::bytesOf;

// "puz <FNV-1a 64 of the bytes> <size>", or the refusal.
std::string outcome(const std::function<std::vector<std::uint8_t>()>& read) {
  // The read runs inside the try, so a refusal becomes text that can be compared like a hash. An
  // exception of another type leaves the function and fails the test.
  try {
    const std::vector<std::uint8_t> puz = read();
    std::uint64_t h = 14695981039346656037ull;
    // The xor comes before the multiplication, as FNV-1a demands, and the product wraps modulo
    // 2^64. No bytes at all would leave the starting value and a size of 0.
    for (const std::uint8_t b : puz) h = (h ^ b) * 1099511628211ull;
    char hex[17];
    // Digits are filled from the last to the first, lowest four bits first. All sixteen are
    // written, so leading zeros stay, as in the pin 097d285df6454ded.
    for (int i = 15; i >= 0; --i, h >>= 4) hex[i] = "0123456789abcdef"[h & 15];
    // The string built from hex below reads up to this terminator.
    hex[16] = 0;
    return "puz " + std::string(hex) + " " + std::to_string(puz.size());
  } catch (const ReadProblem& e) {
    return std::string("refused: ") + e.what();
  } catch (const UnsupportedPuzzle& e) {
    return "unsupported: " + e.kind();
  }
}

// A small deterministic generator, so that every run builds the same puzzles.
struct Random {
  // Starts as the seed and changes with each draw, so a puzzle depends on its seed and on how many
  // draws came before each choice.
  std::uint64_t state;
  // Returns a value from 0 to n - 1. n must be positive, since zero would divide by zero.
  int below(int n) {
    // Unsigned arithmetic wraps modulo 2^64, which keeps the sequence the same on each platform.
    // Seed 1 first gives 7806831264735756412; shifted right by 33 that is 908834774, so below(13)
    // returns 3.
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    // The low bits of such a generator repeat after short periods, so only the top 31 bits are
    // used.
    return static_cast<int>((state >> 33) % static_cast<std::uint64_t>(n));
  }
  // Takes one draw whatever the answer, so even a failed chance moves the sequence on.
  bool oneIn(int n) { return below(n) == 0; }
};

// A grid of random shape: "" for a block, else the square's answer.
struct Grid {
  int width;
  int height;
  // Row by row: square (x, y) is at y * width + x.
  std::vector<std::string> cells;

  // Squares outside the grid count as closed, so callers can probe x - 1 or the square after a run
  // without their own bounds checks.
  bool open(int x, int y) const {
    // The bounds are tested before the index is formed; && stops at the first that fails.
    return x >= 0 && y >= 0 && x < width && y < height &&
           !cells[static_cast<std::size_t>(y * width + x)].empty();
  }
};

// A run of open squares: zero-based start square, and a length that slotsOf keeps at two or more.
struct Slot {
  bool across;
  int x, y, length;
};

Grid randomGrid(Random& r, bool rebus) {
  // Sides run from 3 to 15. Braces evaluate their items from left to right, so the width is drawn
  // before the height; a call with parentheses would not fix that order, and the pins depend on
  // it.
  Grid g{3 + r.below(13), 3 + r.below(13), {}};
  for (int i = 0; i < g.width * g.height; ++i) {
    if (r.oneIn(6)) {
      g.cells.emplace_back();
    } else if (rebus && r.oneIn(30)) {
      // A square with two letters. With rebus false the chance is not drawn at all, so the same
      // seed then gives a different grid.
      g.cells.emplace_back("QU");
    } else {
      // The count and character form of the string constructor makes a one-letter answer.
      g.cells.emplace_back(1, static_cast<char>('A' + r.below(26)));
    }
  }
  return g;
}

// The runs of two or more open squares, in order of their start squares.
std::vector<Slot> slotsOf(const Grid& g) {
  std::vector<Slot> out;
  for (int y = 0; y < g.height; ++y) {
    for (int x = 0; x < g.width; ++x) {
      if (!g.open(x, y)) continue;
      // Across comes first, so a square that starts two runs yields its across slot directly
      // before its down slot.
      for (const bool across : {true, false}) {
        const int dx = across ? 1 : 0, dy = across ? 0 : 1;
        // A run starts where the square before is closed and the one after is open. This skips the
        // middle of runs and single squares, so each run is found once.
        if (g.open(x - dx, y - dy) || !g.open(x + dx, y + dy)) continue;
        int length = 0;
        while (g.open(x + dx * length, y + dy * length)) ++length;
        // Here length is at least two: the row A, B, block gives x = 0 and length = 2.
        out.push_back({across, x, y, length});
      }
    }
  }
  return out;
}

// Clue texts with the markup the readers decode.
std::string clueText(Random& r, bool mayBeEmpty = true) {
  // The empty text must stay last, because clueText leaves it out by shortening the range of the
  // draw.
  static const char* const texts[] = {
      "A plain clue",
      "Tom &amp; Jerry",
      "Caf&#233; au lait",
      "Caf&#xE9; noir, &quot;strong&quot;",
      "&lt;i&gt;Italic&lt;/i&gt; bit",
      "Double &amp;eacute; escaped",
      "Brackets [note] and (parts)",
      "Apostrophe&apos;s   spaced\tout",
      "Accented \xC3\xA0 la carte",
      "",
  };
  // Ten entries: below(10) can reach the empty one at index 9, below(9) stops at index 8.
  return texts[r.below(mayBeEmpty ? 10 : 9)];
}

// Builds one .jpz document: cells first, then words and clues from the slots, then the whole text.
// All choices draw from one generator, so adding or removing a draw changes what follows it and
// moves the pins of these seeds.
std::string jpzPuzzle(std::uint64_t seed) {
  Random r{seed};
  const Grid g = randomGrid(r, true);
  // The prefix goes on the elements from rectangular-puzzle inwards. The root, the completion and
  // the cells elements inside a word stay without it, so a prefixed document mixes both forms.
  const bool prefixed = r.oneIn(3);
  const std::string p = prefixed ? "rp:" : "";
  const std::string eol = r.oneIn(2) ? "\r\n" : "\n";
  std::string cells;
  int label = 0;
  for (int y = 0; y < g.height; ++y) {
    for (int x = 0; x < g.width; ++x) {
      const std::string& cell = g.cells[static_cast<std::size_t>(y * g.width + x)];
      // Coordinates in the document count from 1, those of the grid from 0.
      cells +=
          "<" + p + "cell x=\"" + std::to_string(x + 1) + "\" y=\"" + std::to_string(y + 1) + "\"";
      if (cell.empty()) {
        cells += r.oneIn(8) ? " type=\"void\"/>" + eol : " type=\"block\"/>" + eol;
        continue;
      }
      cells += " solution=\"" + cell + "\"";
      // The same start rule as in slotsOf, for either direction, so a square that starts both an
      // across and a down run takes one label.
      const bool starts =
          (!g.open(x - 1, y) && g.open(x + 1, y)) || (!g.open(x, y - 1) && g.open(x, y + 1));
      // About one label in twenty gets a letter, such as 12a, so it is not a plain number.
      if (starts) cells += " number=\"" + std::to_string(++label) + (r.oneIn(20) ? "a" : "") + "\"";
      if (r.oneIn(9)) cells += " background-shape=\"circle\"";
      if (r.oneIn(11))
        cells += r.oneIn(2) ? " background-color=\"#FFCC00\"" : " background-color=\"#ffffff\"";
      if (r.oneIn(10)) cells += " right-bar=\"true\"";
      if (r.oneIn(10)) cells += " bottom-bar=\"true\"";
      if (r.oneIn(15)) cells += " left-bar=\"true\" top-bar=\"true\"";
      if (r.oneIn(12)) cells += " hint=\"true\"";
      if (r.oneIn(14)) cells += " solve-status=\"pre-filled\"";
      // The tab inside the value is deliberate input: the reader must cope with white space around
      // the 7.
      if (r.oneIn(13)) cells += " top-right-number=\"\t7\"";
      cells += "/>" + eol;
    }
  }
  const std::vector<Slot> slots = slotsOf(g);
  std::string words, across, down;
  // In about a quarter of the puzzles the clue titles are "Side one" and "Side two", which name no
  // direction.
  const bool headed = !r.oneIn(4);
  for (std::size_t i = 0; i < slots.size(); ++i) {
    const Slot& s = slots[i];
    const std::string id = "w" + std::to_string(i);
    const std::string x = std::to_string(s.x + 1), y = std::to_string(s.y + 1);
    // The last square counted from 1 equals the zero-based start plus the length: start 2 and
    // length 4 cover squares 3 to 6, so end is 6.
    const std::string end = std::to_string((s.across ? s.x : s.y) + s.length);
    // Some words are split into their first square and a range for the rest. A word of two squares
    // from x = 0 then gets the range 2-2, a range of a single square.
    if (r.oneIn(6)) {
      words += "<" + p + "word id=\"" + id + "\"><cells x=\"" + x + "\" y=\"" + y + "\"/><cells " +
               (s.across ? "x=\"" + std::to_string(s.x + 2) + "-" + end + "\" y=\"" + y
                         : "x=\"" + x + "\" y=\"" + std::to_string(s.y + 2) + "-" + end) +
               "\"/></" + p + "word>" + eol;
    } else {
      // The usual form puts the range in the word's own attributes, such as x 1-3 and y 1 for an
      // across word.
      words += "<" + p + "word id=\"" + id + "\" x=\"" + (s.across ? x + "-" + end : x) +
               "\" y=\"" + (s.across ? y : y + "-" + end) + "\"/>" + eol;
    }
    // This number counts slots, not labelled squares. If the first square starts both ways its
    // label is 1, but its clues are numbered 1 and 2, so numbers and labels can disagree; the word
    // id is what joins clue and squares.
    std::string clue =
        "<" + p + "clue word=\"" + id + "\" number=\"" + std::to_string(i + 1) + "\"";
    if (r.oneIn(3)) clue += " format=\"" + std::to_string(s.length) + "\"";
    if (r.oneIn(7)) clue += " citation=\"From &amp; to\"";
    clue += ">";
    // Three of the six values pick a special form of markup; the other three fall to clueText,
    // which may return an empty text here.
    switch (r.below(6)) {
      case 0:
        clue += "<![CDATA[Raw & <kept> text]]>";
        break;
      case 1:
        clue += "Mixed <i>inner</i> text" + eol + "on two lines";
        break;
      case 2:
        clue += "Comment<!-- dropped --> around";
        break;
      default:
        clue += clueText(r);
    }
    clue += "</" + p + "clue>" + eol;
    (s.across ? across : down) += clue;
  }
  // The across title also carries inner markup when it names its direction.
  const std::string acrossTitle = headed ? "<b>Across</b>" : "Side one";
  const std::string downTitle = headed ? "Down" : "Side two";
  std::string doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + eol;
  if (r.oneIn(4)) doc += "<!DOCTYPE crossword-compiler>" + eol;
  // The title's &amp;amp; decodes once to &amp; and a second time to a bare ampersand, so the pins
  // show how far the reader decodes it.
  doc += "<crossword-compiler xmlns=\"http://crossword.info/xml/crossword-compiler\"" +
         std::string(prefixed ? " xmlns:rp=\"urn:x-rp\"" : "") + ">" + eol + "<" + p +
         "rectangular-puzzle><" + p + "metadata><" + p + "title>Title &amp;amp; " +
         std::to_string(seed) + "</" + p + "title><" + p + "creator>A <b>Setter</b></" + p +
         "creator><" + p + "copyright>&#169; 2026</" + p + "copyright><" + p +
         "description>About it</" + p + "description></" + p + "metadata>";
  if (r.oneIn(2)) doc += "<" + p + "instructions>Solve &lt;carefully&gt;</" + p + "instructions>";
  doc += "<" + p + "crossword><" + p + "grid width=\"" + std::to_string(g.width) + "\" height=\"" +
         std::to_string(g.height) + "\">" + eol + cells + "</" + p + "grid>" + eol + words + "<" +
         p + "clues><" + p + "title>" + acrossTitle + "</" + p + "title>" + across + "</" + p +
         "clues><" + p + "clues ordering=\"normal\"><" + p + "title>" + downTitle + "</" + p +
         "title>" + down + "</" + p + "clues></" + p + "crossword></" + p + "rectangular-puzzle>";
  // The completion stands outside rectangular-puzzle, directly under the root.
  if (r.oneIn(2)) doc += "<completion>Well <i>done</i> &#x2713;</completion>";
  return doc + "</crossword-compiler>" + eol;
}

// Builds one Coquetel document. Answers sit in the open squares and clues in the blocks; the two
// are joined by word ids, so the clues have to be made before the cells are written.
std::string coquetelPuzzle(std::uint64_t seed) {
  Random r{seed};
  Grid g = randomGrid(r, true);
  const std::string p = r.oneIn(3) ? "cq:" : "";
  const std::string eol = r.oneIn(2) ? "\r\n" : "\n";
  const std::vector<Slot> slots = slotsOf(g);
  // Names both a cell and the word that is read from it. An across and a down word from the same
  // square share the id and differ only in direction.
  auto id = [&](int x, int y) { return "s" + std::to_string(y * g.width + x); };
  // Each square's word ids and directions, across then down; some across words read
  // backwards (direction 3) from their last square.
  std::vector<std::string> acrossId(g.cells.size()), downId(g.cells.size());
  // A square in no across word keeps direction 1.
  std::vector<int> acrossDirection(g.cells.size(), 1);
  std::vector<std::string> clues;
  for (const Slot& s : slots) {
    const bool backwards = s.across && r.oneIn(4);
    // A backwards word is named by its rightmost square, where reading begins: x = 2 and length 4
    // give sx = 5.
    const int sx = backwards ? s.x + s.length - 1 : s.x;
    for (int i = 0; i < s.length; ++i) {
      // Across words step along the row, down words step by a whole row.
      const auto at =
          static_cast<std::size_t>(s.across ? s.y * g.width + s.x + i : (s.y + i) * g.width + s.x);
      (s.across ? acrossId : downId)[at] = id(sx, s.y);
      if (s.across) acrossDirection[at] = backwards ? 3 : 1;
    }
    // The empty text is excluded, so each definition has a text.
    std::string definition = "<definicao texto=\"" + clueText(r, false) + "\"";
    definition += r.oneIn(5) ? "><line>a line</line></definicao>" : "/>";
    // The arrow ties the clue to its word by id and direction: 0 down, 1 across, 3 across read
    // backwards.
    clues.push_back(definition + "<seta direcao=\"" +
                    std::to_string(s.across ? (backwards ? 3 : 1) : 0) + "\" cnxid=\"" +
                    id(sx, s.y) + "\"/>");
  }
  // Writes 3 as 3.0, as 3 between a space and a tab, or plainly. The second chance is drawn only
  // when the first fails.
  auto coordinate = [&](int v) {
    return r.oneIn(5)   ? std::to_string(v) + ".0"
           : r.oneIn(9) ? " " + std::to_string(v) + "\t"
                        : std::to_string(v);
  };
  auto vertices = [&](int x, int y) {
    std::string v = "<vertices>";
    // The corners in order around the square. Starting from a random one means the reader can't
    // take the first vertex for the top left corner.
    const int corners[4][2] = {{x, y}, {x + 1, y}, {x + 1, y + 1}, {x, y + 1}};
    const int first = r.below(4);
    for (int k = 0; k < 4; ++k) {
      const auto& c = corners[(first + k) % 4];
      v += "<vert x=\"" + coordinate(c[0]) + "\" y=\"" + coordinate(c[1]) + "\"/>";
    }
    return v + "</vertices>";
  };
  std::string cells;
  // Index of the next clue to place, carried across all blocks.
  std::size_t next = 0;
  for (int y = 0; y < g.height; ++y) {
    for (int x = 0; x < g.width; ++x) {
      const auto at = static_cast<std::size_t>(y * g.width + x);
      const std::string& cell = g.cells[at];
      if (cell.empty()) {
        cells += "<" + p + "cell id=\"b" + std::to_string(at) + "\">" + vertices(x, y);
        // Blocks take up to four clues each in slot order, wherever the word lies. When the blocks
        // run out, the rest are not written: ten clues and two blocks leave two out.
        for (int k = 0; k < 4 && next < clues.size(); ++k) cells += clues[next++];
        cells += "</" + p + "cell>" + eol;
        continue;
      }
      // A two-letter square becomes a lower-case pair, and about one in seven of the others an
      // accented letter given as a character reference.
      const std::string letters = cell.size() == 2 ? "ab" : r.oneIn(7) ? "&#xC9;" : cell;
      // A square outside any word in a direction names itself as that word, so both ids are filled
      // in.
      cells += "<" + p + "cell id=\"" + id(x, y) + "\">" + vertices(x, y) + "<resposta texto=\"" +
               letters + "\" direcaoH=\"" + std::to_string(acrossDirection[at]) +
               "\" definicaoH=\"" + (acrossId[at].empty() ? id(x, y) : acrossId[at]) +
               "\" direcaoV=\"0\" definicaoV=\"" + (downId[at].empty() ? id(x, y) : downId[at]) +
               "\"/></" + p + "cell>" + eol;
      if (r.oneIn(20)) cells += "<!-- a comment -->" + eol;
    }
  }
  // Only cell elements carry the prefix, and its namespace is declared only when used. The column
  // count has a space before it.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + eol + "<palavrascruzadas" +
         (p.empty() ? "" : " xmlns:cq=\"urn:x-cq\"") + "><formatacao><colunas> " +
         std::to_string(g.width) + "</colunas><linhas>" + std::to_string(g.height) +
         "</linhas></formatacao>" + eol + cells + "</palavrascruzadas>" + eol;
}

// Builds one script with a gamedata object: grid rows as strings, and clue lists by row and by
// column.
std::string rciCroisesPuzzle(std::uint64_t seed) {
  Random r{seed};
  // No rebus squares, because a row has one character per square and a second letter would shift
  // those after it.
  Grid g = randomGrid(r, false);
  static const char* const letters[] = {"\xC3\x89", "\xC3\x87", "\xC5\x92", "\xC3\x80"};
  for (auto& cell : g.cells) {
    // Accented capitals take two bytes in UTF-8, so a row's byte length can exceed its width.
    // Blocks stay empty, so the slots are unaffected.
    if (!cell.empty() && r.oneIn(12)) cell = letters[r.below(4)];
  }
  const std::vector<Slot> slots = slotsOf(g);
  // Either quote may surround a text, so an apostrophe inside one has to be escaped in the tables.
  auto quoted = [&](const std::string& s) { return r.oneIn(2) ? "'" + s + "'" : "\"" + s + "\""; };
  // The doubled backslashes leave the escapes in the document for the reader to decode.
  static const char* const texts[] = {
      "Un indice",  "L\\'appel", "Deux\\nlignes", "Caf\\u00e9", "  Espac\xC3\xA9s  ",
      "Tab\\there", ""};
  std::string rows;
  for (int y = 0; y < g.height; ++y) {
    std::string row;
    for (int x = 0; x < g.width; ++x) {
      const std::string& cell = g.cells[static_cast<std::size_t>(y * g.width + x)];
      // A block is a lower-case x, distinct from the answers, which are capitals.
      row += cell.empty() ? "x" : cell;
    }
    // Some rows are wrapped in a list of their own.
    rows += (y ? ", " : "") + (r.oneIn(6) ? "[" + quoted(row) + "]" : quoted(row));
  }
  // Writes one inner list per row for across or per column for down. A line without words still
  // gets an empty list, which keeps the position of each list equal to its row or column.
  auto lists = [&](bool across, int count) {
    std::string out;
    for (int line = 0; line < count; ++line) {
      std::string items;
      for (const Slot& s : slots) {
        // The slots run from top to bottom and left to right, so a column with runs at y = 0 and y
        // = 4 gets its two texts in that order.
        if (s.across == across && (across ? s.y : s.x) == line) {
          items += (items.empty() ? "" : ", ") + quoted(texts[r.below(7)]);
        }
      }
      out += (line ? ",\n  [" : "[") + items + "]";
    }
    return out;
  };
  static const char* const titles[] = {"Mots crois\xC3\xA9s n\xC2\xB0 7", "grille_042", "12345",
                                       "Grille du jour"};
  // Varies what may surround the data: a byte order mark and spaces, a quoted or bare key, a
  // comment and a trailing comma.
  return std::string(r.oneIn(3) ? "\xEF\xBB\xBF  " : "") + "var gamedata = {\n  " +
         (r.oneIn(2) ? "\"nbcaseslargeur\"" : "nbcaseslargeur") + ": " + std::to_string(g.width) +
         ", nbcaseshauteur: " + std::to_string(g.height) +
         ",\n  titre: " + quoted(titles[r.below(4)]) + ",\n  // the grid\n  grille: [" + rows +
         "],\n  definitionsh: [" + lists(true, g.height) + "],\n  definitionsv: [" +
         lists(false, g.width) + "],\n  legende: \"Solution\\nau prochain num\xC3\xA9ro\"" +
         (r.oneIn(2) ? ",\n" : "\n") + "};";
}

struct Pin {
  std::string name;
  // Called only inside outcome, so a refusal is caught there and does not stop the table from
  // being built.
  std::function<std::vector<std::uint8_t>()> read;
  std::string expected;
};

// The closure owns its text, since it runs after this function has returned.
std::function<std::vector<std::uint8_t>()> coquetel(std::string text) {
  return [text = std::move(text)] { return intl_formats::coquetelToPuz(bytesOf(text), "pt"); };
}
std::function<std::vector<std::uint8_t>()> jpzXml(std::string text) {
  return [text = std::move(text)] { return jpz::jpzXmlToPuz(bytesOf(text)); };
}
std::function<std::vector<std::uint8_t>()> rciJeux(std::string text) {
  return [text = std::move(text)] { return intl_formats::rciJeuxToPuz(bytesOf(text), "fr"); };
}

std::string fixture(const char* name) {
  const auto bytes = testing::fixtureBytes(name);
  return {bytes.begin(), bytes.end()};
}

// The first `part` of `text`: a document cut off.
std::string cut(const std::string& text, double part) {
  // Rounds down to whole bytes, 5 bytes at 0.5 giving 2, and may end inside a tag or a character.
  // part must not be negative.
  return text.substr(0, static_cast<std::size_t>(static_cast<double>(text.size()) * part));
}

TEST(ReaderOutputPins, OutputsStayByteForByte) {
  // Each reader gets its fixtures, samples and generated puzzles, then a document cut off before
  // its end, which must be refused with the exact message.
  const std::vector<Pin> pins = {
      {"coquetel fixture", coquetel(fixture("coquetel/small.xml")), "puz ec7ac09bab95e200 365"},
      {"coquetel sample", coquetel(samples::coquetelText()), "puz 940420b7585556e9 7455"},
      {"coquetel 1", coquetel(coquetelPuzzle(1)), "puz 93a6ec70f35c0b7f 1201"},
      {"coquetel 2", coquetel(coquetelPuzzle(2)), "puz d9217de954ad890a 2794"},
      {"coquetel 3", coquetel(coquetelPuzzle(3)), "puz 85c018ac347032bb 766"},
      {"coquetel 4", coquetel(coquetelPuzzle(4)), "puz 71e0ac12d4fca5b6 2455"},
      {"coquetel 5", coquetel(coquetelPuzzle(5)), "puz d3bba083eebe5e65 1578"},
      {"coquetel 6", coquetel(coquetelPuzzle(6)), "puz 4fca64b8a0abd831 1577"},
      {"coquetel cut", coquetel(cut(coquetelPuzzle(7), 0.6)),
       "refused: This puzzle file isn't readable"},
      {"jpz fixture", jpzXml(fixture("jpz/small.jpz")), "puz 98d471d525c90ac2 370"},
      {"jpz sample", jpzXml(samples::jpzText()), "puz 097d285df6454ded 3394"},
      {"jpz 1", jpzXml(jpzPuzzle(1)), "puz 32417c5ffd44d30b 1462"},
      {"jpz 2", jpzXml(jpzPuzzle(2)), "puz 410d34c21fe0353e 3118"},
      {"jpz 3", jpzXml(jpzPuzzle(3)), "puz 4c985ff48791b4a3 1071"},
      {"jpz 4", jpzXml(jpzPuzzle(4)), "puz 38588440d6c24bbd 2869"},
      {"jpz 5", jpzXml(jpzPuzzle(5)), "puz 4cf8fa9c31f9f94e 1885"},
      {"jpz 6", jpzXml(jpzPuzzle(6)), "puz 93693b1744815f7f 1903"},
      {"jpz 7", jpzXml(jpzPuzzle(7)), "puz 92f95effd2fde96c 1688"},
      {"jpz 8", jpzXml(jpzPuzzle(8)), "puz 6ebc67e7885e8df1 4798"},
      {"jpz cut", jpzXml(cut(jpzPuzzle(9), 0.7)), "refused: Not a readable .jpz file"},
      {"rci fixture croises", rciJeux(fixture("rcijeux/croises.js")), "puz cedcb28aeeb7b157 348"},
      {"rci fixture fleches", rciJeux(fixture("rcijeux/fleches.js")), "puz d1d138eb1b50ca16 203"},
      {"rci sample croises", rciJeux(samples::rciCroisesText()), "puz 36dc106bd67c4d2c 7290"},
      {"rci sample fleches", rciJeux(samples::rciFlechesText()), "puz d1b900aa66fee6c4 1145"},
      {"rci 1", rciJeux(rciCroisesPuzzle(1)), "puz 667c04d69c1243ac 689"},
      {"rci 2", rciJeux(rciCroisesPuzzle(2)), "puz 1c43dd4f7294cf78 1660"},
      {"rci 3", rciJeux(rciCroisesPuzzle(3)), "puz e5852016ae254416 502"},
      {"rci 4", rciJeux(rciCroisesPuzzle(4)), "puz 79e094440623c21d 1252"},
      {"rci 5", rciJeux(rciCroisesPuzzle(5)), "puz 9704c2c6a80d5adc 869"},
      {"rci 6", rciJeux(rciCroisesPuzzle(6)), "puz 655b10dc4fb06fe5 904"},
      {"rci cut", rciJeux(cut(rciCroisesPuzzle(7), 0.8)),
       "refused: This puzzle file isn't readable"},
  };
  // EXPECT_EQ goes on after a mismatch, so one run lists each moved pin by name with its new
  // outcome.
  for (const Pin& pin : pins) EXPECT_EQ(outcome(pin.read), pin.expected) << pin.name;
}

}  // namespace
}  // namespace quillet
