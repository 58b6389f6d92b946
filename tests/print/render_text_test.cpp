#include <gtest/gtest.h>

#include <tuple>

#include "l10n/l10n.hpp"
#include "platform/text.hpp"
#include "print/render.hpp"
#include "support/print_support.hpp"

namespace quillet {
namespace {

// One unit per character.
double chars(std::string_view s) {
  return static_cast<double>(text::codePointCount(s));
}

struct WrapCase {
  std::string text;
  double width;
  std::vector<std::string> lines;
};

TEST(PrintWrap, BreaksAtSpacesHyphensSlashesAndCutsLongWords) {
  const std::vector<WrapCase> cases = {
      {"", 10, {""}},
      {" \t\n ", 10, {""}},
      {"word", 10, {"word"}},
      {"  aa \t bb\n\ncc  ", 5, {"aa bb", "cc"}},
      {"aa bb cc", 8, {"aa bb cc"}},
      // The line is finished with the part of the word up to its hyphen or slash.
      {"ab well-known", 8, {"ab well-", "known"}},
      {"ab either/or", 10, {"ab either/", "or"}},
      // A hyphen at the word's start or end is no break point.
      {"ab -known", 6, {"ab", "-known"}},
      // A long word alone: break points first, else pieces ending in "-".
      {"mother-in-law", 7, {"mother-", "in-law"}},
      {"abcdefghij", 4, {"abc-", "def-", "ghij"}},
      {"abc", 1, {"a-", "b-", "c"}},
      // Characters are cut whole, never inside their UTF-8 bytes.
      {"\u00e9\u00e9\u00e9\u00e9\u00e9", 3, {"\u00e9\u00e9-", "\u00e9\u00e9\u00e9"}},
      {"x abcdefghij", 5, {"x", "abcd-", "efgh-", "ij"}},
  };
  for (const WrapCase& c : cases) {
    SCOPED_TRACE(c.text + " @" + std::to_string(c.width));
    EXPECT_EQ(render::wrapText(chars, c.text, c.width), c.lines);
  }
}

TEST(PrintWrap, WordsFitUnlessAWordMustBeCutWithAHyphenOfItsOwn) {
  const std::vector<std::tuple<std::string, double, bool>> cases = {
      {"", 1, true},
      {"aa bb", 2, true},
      {"aa bbb", 2, false},
      // Pieces up to a word's own hyphens and slashes may end a line.
      {"ab well-known", 6, true},
      {"mother-in-law", 7, true},
      {"mother-in-law", 6, false},
      {"either/or", 7, true},
      // A hyphen at the word's start or end is no break point.
      {"-known", 5, false},
      {"abcdefghij", 4, false},
  };
  for (const auto& [text, width, fit] : cases) {
    SCOPED_TRACE(text + " @" + std::to_string(width));
    EXPECT_EQ(render::wordsFit(chars, text, width), fit);
    // Exactly when every word fits, the wrapped lines hold the text's own characters and
    // no hyphen of the wrapping's.
    std::string joined;
    for (const std::string& line : render::wrapText(chars, text, width)) joined += line;
    std::string characters = text;
    std::erase(joined, ' ');
    std::erase(characters, ' ');
    EXPECT_EQ(joined == characters, fit) << joined;
  }
}

TEST(PrintWrap, EveryLineFitsAndKeepsEveryCharacter) {
  const std::string text =
      "The quick brown fox-terrier jumps over the lazy dog/cat and "
      "supercalifragilisticexpialidocious words";
  for (double width : {6.0, 9.0, 14.0, 30.0}) {
    SCOPED_TRACE(width);
    std::string joined;
    for (const std::string& line : render::wrapText(chars, text, width)) {
      EXPECT_LE(chars(line), width) << line;
      joined += line;
    }
    std::string letters;
    for (char ch : text) {
      if (ch != ' ') letters += ch;
    }
    std::string kept;
    for (char ch : joined) {
      if (ch != ' ') kept += ch;
    }
    // Only hyphens may have been added at cuts.
    std::string withoutAdded;
    std::size_t at = 0;
    for (char ch : kept) {
      if (at < letters.size() && ch == letters[at]) {
        withoutAdded += ch;
        ++at;
      } else {
        EXPECT_EQ(ch, '-');
      }
    }
    EXPECT_EQ(withoutAdded, letters);
  }
}

TEST(PrintNotes, LabelOnlyFirstLineAndGapsBeforeLaterParagraphs) {
  const Measure measure = testing::fakeMeasure();
  const AppLocalizations& m = L10n::current();
  const std::string label = m.printNoteLabel();
  const double size = 10;
  const double labelWidth = measure(PrintFont::bold, label + " ", size);
  const double width = 100;  // 20 regular characters

  EXPECT_TRUE(render::_noteLines("", size, width, true, measure, m).empty());
  EXPECT_TRUE(render::_noteLines("\n\r\n  \n\t", size, width, true, measure, m).empty());

  const std::string note =
      "First  paragraph runs on\tfor a good many words here\n\n\n\r\nSecond one\n  \nThird";
  const std::vector<NoteLine> lines = render::_noteLines(note, size, width, true, measure, m);
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0].label, label);
  EXPECT_DOUBLE_EQ(lines[0].indent, labelWidth);
  EXPECT_DOUBLE_EQ(lines[0].gap, 0);
  EXPECT_LE(measure(PrintFont::regular, lines[0].text, size), width - labelWidth);
  std::string firstParagraph;
  std::size_t i = 0;
  for (; i < lines.size() && lines[i].text.rfind("Second", 0) != 0; ++i) {
    if (i > 0) {
      EXPECT_FALSE(lines[i].label);
      EXPECT_DOUBLE_EQ(lines[i].indent, 0);
      EXPECT_DOUBLE_EQ(lines[i].gap, 0);
      firstParagraph += ' ';
    }
    EXPECT_LE(measure(PrintFont::regular, lines[i].text, size), width);
    firstParagraph += lines[i].text;
  }
  EXPECT_EQ(firstParagraph, "First paragraph runs on for a good many words here");
  ASSERT_EQ(i + 2, lines.size());
  EXPECT_EQ(lines[i].text, "Second one");
  EXPECT_DOUBLE_EQ(lines[i].gap, 0.45 * size);
  EXPECT_FALSE(lines[i].label);
  EXPECT_EQ(lines[i + 1].text, "Third");
  EXPECT_DOUBLE_EQ(lines[i + 1].gap, 0.45 * size);

  const std::vector<NoteLine> plain = render::_noteLines(note, size, width, false, measure, m);
  EXPECT_FALSE(plain[0].label);
  EXPECT_DOUBLE_EQ(plain[0].indent, 0);
}

TEST(PrintNotes, CutWordKeepsItsRestOnTheNextLine) {
  const Measure measure = testing::fakeMeasure();
  const AppLocalizations& m = L10n::current();
  // A first word too long for the room beside the label is cut with a hyphen; the rest
  // of the word starts the next line.
  const std::vector<NoteLine> lines =
      render::_noteLines("abcdefghijklmnopqrstuvwxyz end", 10, 100, true, measure, m);
  ASSERT_GE(lines.size(), 2u);
  ASSERT_EQ(lines[0].text.back(), '-');
  std::string joined = lines[0].text.substr(0, lines[0].text.size() - 1);
  for (std::size_t i = 1; i < lines.size(); ++i) joined += (i > 1 ? " " : "") + lines[i].text;
  EXPECT_EQ(joined, "abcdefghijklmnopqrstuvwxyz end");
}

TEST(PrintNotePage, ShrinksTheNoteToFitDownToSeven) {
  const Measure measure = testing::fakeMeasure();
  const AppLocalizations& m = L10n::current();
  // n one-line paragraphs take n × 1.35 s plus (n − 1) × 0.45 s below y = 84 (one title
  // line), on a page whose text must end by 756.
  struct Case {
    int paragraphs;
    double size;
    bool fits;
  };
  for (const Case c :
       {Case{3, 12, true}, Case{40, 9, true}, Case{45, 8, true}, Case{60, 7, false}}) {
    SCOPED_TRACE(c.paragraphs);
    std::string note;
    for (int i = 0; i < c.paragraphs; ++i) note += "Para " + std::to_string(i) + " of it.\n\n";
    testing::PrintPuzzle p{.rows = {"AB", "CD"}, .title = "", .notes = note};
    const PuzFile puz = testing::printPuzzle(p, {"a", "b", "c", "d"});
    const std::vector<DrawText> texts =
        testing::textsOf(render::_notePage(puz, 612, 792, measure, m));
    ASSERT_EQ(texts.size(), static_cast<std::size_t>(c.paragraphs) + 2);
    EXPECT_EQ(texts[0].text, m.solverUntitled());
    EXPECT_EQ(texts[0].size, 16);
    EXPECT_EQ(texts[1].text, m.printConstructorsNote());
    EXPECT_EQ(texts[1].color, print_color::secondary);
    EXPECT_EQ(texts[2].text, "Para 0 of it.");
    EXPECT_FALSE(texts[2].text.starts_with(m.printNoteLabel()));
    for (std::size_t i = 2; i < texts.size(); ++i) EXPECT_DOUBLE_EQ(texts[i].size, c.size);
    EXPECT_EQ(texts.back().baseline <= 792 - 36, c.fits);
  }
}

}  // namespace
}  // namespace quillet
