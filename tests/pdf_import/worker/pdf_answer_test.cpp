/*
 * Checks both sides of the reader's answer: a read that is encoded and then decoded must compare
 * equal, and a malformed answer must end in one fixed problem. Either ending is folded into a
 * string, so tables of cases can be compared alike. The sample read serves the round trip, and its
 * encoded text is then the base for edits that must each be refused.
 */
#include <gtest/gtest.h>

#include <string>

#include "pdf_import/reader/pdf_read_budgeted.hpp"
#include "pdf_import/worker/pdf_import_io.hpp"

namespace quillet {
namespace {

// The decoded read itself is dropped. A problem without detail keeps its colon, as in "timeout:",
// and an exception of another type escapes to fail the test.
std::string outcomeOf(const std::string& answer) {
  try {
    pdf_import_io::decodeAnswer(answer);
  } catch (const PdfProblem& problem) {
    return problem.kind() + ":" + problem.detail();
  }
  return "read";
}

// The grid is 3 by 2, so black, circles, numbers and solution need 6 entries each. The last test
// searches the encoded text for some of these values, so changing them means changing its search
// strings too.
PdfRead sampleRead() {
  PdfPuzzle puzzle;
  puzzle.width = 3;
  puzzle.height = 2;
  puzzle.black = {false, true, false, false, false, false};
  puzzle.circles = {true, false, false, false, false, false};
  puzzle.shades = {{2, 0.5}};
  puzzle.numbers = {1, 0, 2, 3, 0, 0};
  // The quotes and the accented letter must survive the JSON escaping.
  puzzle.across = {{1, "Ape"}, {3, "Café \"au lait\""}};
  puzzle.down = {{1, "A"}, {2, ""}};
  puzzle.title = "JOHN SMITH";
  puzzle.dateText = "Sunday, January 7, 2024";
  puzzle.missing = {"2 Down"};
  puzzle.solution = std::vector<std::string>{"A", "", "B", "C", "D", "E"};
  PdfRead read;
  read.puzzle = puzzle;
  read.solutions = {SolutionGrid{2, 1, 1, "#.", {"", "Q"}, "Solution to last week"}};
  read.dateText = "Sunday, January 7, 2024";
  return read;
}

TEST(PdfAnswer, ReadsWhatTheReaderWrote) {
  const PdfRead read = sampleRead();
  EXPECT_EQ(pdf_import_io::decodeAnswer(pdf_read_budgeted::encodeRead(read)), read);
  EXPECT_EQ(pdf_import_io::decodeAnswer(pdf_read_budgeted::encodeRead(PdfRead{})), PdfRead{});
  EXPECT_EQ(outcomeOf(pdf_read_budgeted::encodeProblem(PdfProblem("tooLarge", "objects"))),
            "tooLarge:objects");
  EXPECT_EQ(outcomeOf(pdf_read_budgeted::encodeProblem(PdfProblem("timeout"))), "timeout:");
}

TEST(PdfAnswer, TakesTheAnswerAsOutsideInput) {
  const std::string stopped = "damaged:reader stopped";
  // Longer than the 200 characters that decoding keeps of a detail.
  const std::string longDetail(500, 'e');
  struct Case {
    std::string answer;
    std::string outcome;
  } cases[] = {
      {"", stopped},
      {"garbage", stopped},
      {"[]", stopped},
      {"{}", stopped},
      {R"({"problem":{"kind":"evil","detail":""}})", stopped},
      {R"({"problem":{"kind":"notPdf"}})", stopped},
      {R"({"problem":{"kind":"notPdf","detail":""},"read":{}})", stopped},
      {R"({"problem":{"kind":"damaged","detail":")" + longDetail + "\"}}",
       "damaged:" + std::string(200, 'e')},
      {R"({"read":{"puzzle":null,"solutions":[],"dateText":""}})", "read"},
      {R"({"read":{"puzzle":null,"solutions":[],"dateText":7}})", stopped},
      {R"({"read":{"puzzle":null,"solutions":{},"dateText":""}})", stopped},
      {R"({"read":{"puzzle":{"width":0,"height":1},"solutions":[],"dateText":""}})", stopped},
      {R"({"read":{"puzzle":null,"solutions":[{"width":2,"height":1,"page":0,"shape":"#x","letters":["",""],"caption":""}],"dateText":""}})",
       stopped},
      {R"({"read":{"puzzle":null,"solutions":[{"width":2,"height":1,"page":0,"shape":"#.","letters":[""],"caption":""}],"dateText":""}})",
       stopped},
      {R"({"read":{"puzzle":null,"solutions":[{"width":2,"height":1,"page":9,"shape":"#.","letters":["",""],"caption":""}],"dateText":""}})",
       stopped},
      {R"({"read":{"puzzle":null,"solutions":[{"width":2,"height":1,"page":0,"shape":"#.","letters":["","A"],"caption":""}],"dateText":""}})",
       "read"},
  };
  for (const Case& c : cases) EXPECT_EQ(outcomeOf(c.answer), c.outcome) << c.answer;

  // Wrong list lengths and numbers out of range inside a puzzle.
  std::string good = pdf_read_budgeted::encodeRead(sampleRead());
  // Without this check, the edits below could be refused for a fault already in the unedited text.
  EXPECT_EQ(outcomeOf(good), "read");
  // With 6 cells the last index is 5, so a shade at 6 is just out of range.
  for (auto [from, to] : std::initializer_list<std::pair<std::string, std::string>>{
           {"\"numbers\":[1,0,2,3,0,0]", "\"numbers\":[1,0,2,3,0]"},
           {"\"numbers\":[1,0,2,3,0,0]", "\"numbers\":[1,0,2,3,0,-1]"},
           {"\"black\":[false,true,false,false,false,false]", "\"black\":[0,1,0,0,0,0]"},
           {"[[2,0.5]]", "[[6,0.5]]"},
           {"[[1,\"Ape\"]", "[[0,\"Ape\"]"},
       }) {
    std::string changed = good;
    const std::size_t at = changed.find(from);
    // An edit that matched nothing would test nothing, so a change in the encoder's spacing or
    // order stops the test here.
    ASSERT_NE(at, std::string::npos) << from;
    changed.replace(at, from.size(), to);
    EXPECT_EQ(outcomeOf(changed), stopped) << to;
  }
}

}  // namespace
}  // namespace quillet
