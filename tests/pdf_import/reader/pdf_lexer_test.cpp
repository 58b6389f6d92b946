/*
 * Feeds short byte strings to PdfLexer and compares the values it returns, written out by
 * describe, with expected text. lexAll reads until next() gives no value, and problemOf runs
 * lexAll and turns a thrown PdfProblem into text, so a table can hold input and outcome side by
 * side. PdfBudget is driven through static functions and outlives the lexer, so a test that starts
 * it stops it again before other tests lex.
 */
#include "pdf_import/reader/pdf_lexer.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/pdf_builder.hpp"

namespace quillet {
namespace {

using testing_support::bytesOf;
using testing_support::describe;

// Every value the lexer reads from `text`, described, separated by " | ".
std::string lexAll(const std::string& text) {
  const std::vector<std::uint8_t> bytes = bytesOf(text);
  PdfLexer lexer(bytes);
  std::string out;
  while (std::optional<PdfValue> value = lexer.next()) {
    if (!out.empty()) out += " | ";
    out += describe(*value);
  }
  return out;
}

// Gives "kind:detail", or "none" when the whole text lexes; a problem without a detail still keeps
// the colon.
std::string problemOf(const std::string& text) {
  try {
    lexAll(text);
  } catch (const PdfProblem& problem) {
    return problem.kind() + ":" + problem.detail();
  }
  return "none";
}

std::string nested(int depth, const std::string& inner) {
  return std::string(depth, '[') + inner + std::string(depth, ']');
}

// In the expected text "op:" marks an operator and a trailing "r" a real number. An octal escape
// takes at most three digits, so \0053 is byte 5 and then the character 3; \777 is 511 and keeps
// its low eight bits, 0xFF. A last odd hex digit is padded with 0: <414> gives 0x41 0x40, "A@".
TEST(PdfLexer, ReadsValuesAsTheGrammarSays) {
  struct Case {
    std::string input;
    std::string values;
  } cases[] = {
      {"<< /A 1 0 R /B [1 0 R 2] /C null >>", "<</A 1 0 R /B [1 0 R 2] /C null>>"},
      {"[1 2 R]", "[1 2 R]"},
      {"[R 1 2]", "[op:R 1 2]"},
      {"[1 0 R 5 R 7 8 R]", "[1 0 R 5 op:R 7 8 R]"},
      {"[null true false]", "[null true false]"},
      {"null", "op:null"},
      {"(a\\053b)", "(a+b)"},
      {"(x(y)z)", "(x(y)z)"},
      {"(a\\", "(a)"},
      {"(\\777)", "(\\xFF)"},
      {"(\\0053)", "(\\x053)"},
      {"(a\\\nb\\\r\nc\\\rd)", "(abcd)"},
      {"(\\n\\r\\t\\b\\f\\\\\\(\\)\\q)", "(\\x0A\\x0D\\x09\\x08\\x0C\\()q)"},
      {"(unterminated", "(unterminated)"},
      {"<48 65 6C6C 6F>", "(Hello)"},
      {"<414>", "(A@)"},
      {"<4x1>", "(A)"},
      {"/A#20B", "/A B"},
      {"/A#2", "/A#2"},
      {"/A#G1", "/A#G1"},
      {"/", "/"},
      {"/Name/Other", "/Name | /Other"},
      {"3.5 3 --2 . true Tj", "3.5r | 3 | -2 | 0 | true | op:Tj"},
      {"+-3 1.2.3 5- - -.5 .5 +7", "-3 | 1.2r | 5 | 0 | -0.5r | 0.5r | 7"},
      {"1e3 99999999999999999999", "1000r | 1e+20r"},
      {") > ] { }", "op:) | op:> | op:] | op:{ | op:}"},
      {"<< /A %comment >> here\n 1 >>", "<</A 1>>"},
      {"<< 3 /A 4 (s) /B /C >>", "<</A 4 /B /C>>"},
      {"<< /A 1 /A 2 >>", "<</A 2>>"},
      {"<< /A 5 0 >>", "<</A 5>>"},
      {"<</A 5 0 R>>", "<</A 5 0 R>>"},
      {"% only a comment\n", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(lexAll(c.input), c.values) << c.input;
}

TEST(PdfLexer, AReferenceLookAheadThatFailsLeavesThePositionAlone) {
  // The top level does not fold references: three values.
  EXPECT_EQ(lexAll("6 0 R"), "6 | 0 | op:R");
  // After the 1 a reference is still possible, but 2 is followed by >> and not R. The lexer must
  // return to just after the 1, or the >> would be lost and the dictionary could not close before
  // "tail".
  const std::vector<std::uint8_t> bytes = bytesOf("<< /A 1 2 >> tail");
  PdfLexer lexer(bytes);
  EXPECT_EQ(describe(*lexer.next()), "<</A 1>>");
  EXPECT_EQ(describe(*lexer.next()), "op:tail");
  EXPECT_FALSE(lexer.next());
}

// 65 empty arrays pass while 65 arrays around a 1 fail: what breaks the limit is a value inside
// the 65th array, not the array itself.
TEST(PdfLexer, FailsOnDeepNestingAndUnclosedContainers) {
  struct Case {
    std::string input;
    std::string problem;
  } cases[] = {
      {nested(64, "1"), "none"},
      {nested(65, ""), "none"},
      {nested(65, "1"), "damaged:nesting"},
      {"<< /A 1", "damaged:dictionary"},
      {"<< /A", "damaged:dictionary"},
      {"[1 2", "damaged:array"},
      {"[<< /A [1] >>", "damaged:array"},
  };
  for (const Case& c : cases) EXPECT_EQ(problemOf(c.input), c.problem) << c.input;
}

TEST(PdfBudget, TimesOutOnlyWhileARunningBudgetIsOverItsLimit) {
  const std::vector<std::uint8_t> bytes = bytesOf(std::string(5000, '1') + " ");
  std::string many;
  for (int i = 0; i < 3000; ++i) many += "1 ";
  // 3000 numbers take the count past step 1024, so even a limit of zero is noticed before the
  // input ends.
  const std::vector<std::uint8_t> tokens = bytesOf(many);
  auto readAll = [&] {
    PdfLexer lexer(tokens);
    while (lexer.next()) {
    }
  };
  PdfBudget::stop();
  EXPECT_NO_THROW(readAll());  // no budget: never times out

  PdfBudget::start(std::chrono::microseconds(0));
  EXPECT_EQ(PdfBudget::steps(), 0u);
  try {
    readAll();
    ADD_FAILURE() << "no time-out";
  } catch (const PdfProblem& problem) {
    EXPECT_EQ(problem.kind(), "timeout");
    EXPECT_EQ(problem.detail(), "");
    EXPECT_EQ(PdfBudget::steps(), 1024u);  // noticed at the first multiple of 1024
  }
  PdfBudget::start(std::chrono::seconds(60));
  EXPECT_NO_THROW(readAll());
  PdfBudget::stop();
}

TEST(PdfBudget, OneLongTokenCountsAStepPerKibibyte) {
  // A single token of 10 KiB: if steps were counted per token alone, a long string would hardly
  // move the count.
  const std::vector<std::uint8_t> bytes = bytesOf("(" + std::string(10 * 1024, 'x') + ")");
  PdfBudget::start(std::chrono::seconds(60));
  PdfLexer lexer(bytes);
  lexer.next();
  EXPECT_GE(PdfBudget::steps(), 10u);
  PdfBudget::stop();
}

TEST(PdfValues, HaveTextFormsAndHashesByContent) {
  EXPECT_EQ((PdfName{"Type"}.toString()), "/Type");
  EXPECT_EQ((PdfString{{'a', 0xE9}}.toString()), "(a\xC3\xA9)");
  EXPECT_EQ((PdfRef{12, 0}.toString()), "12 0 R");
  EXPECT_EQ(std::hash<PdfName>{}(PdfName{"A"}), std::hash<PdfName>{}(PdfName{"A"}));
  EXPECT_EQ(std::hash<PdfRef>{}(PdfRef{1, 0}), std::hash<PdfRef>{}(PdfRef{1, 0}));
  // Swapping the two numbers must change the hash, so a plain sum or exclusive or of them would
  // fail here.
  EXPECT_NE(std::hash<PdfRef>{}(PdfRef{1, 0}), std::hash<PdfRef>{}(PdfRef{0, 1}));
  EXPECT_NE((PdfRef{1, 0}), (PdfRef{1, 1}));
}

TEST(PdfProblem, TextFormNamesKindAndDetail) {
  EXPECT_EQ(PdfProblem("timeout").toString(), "PdfProblem(timeout)");
  EXPECT_EQ(PdfProblem("tooLarge", "objects").toString(), "PdfProblem(tooLarge: objects)");
}

}  // namespace
}  // namespace quillet
