#include "import/add_dialog.hpp"

#include <gtest/gtest.h>

#include "l10n/app_localizations.hpp"
#include "platform/text.hpp"
#include "puzzle/clean_text.hpp"

using namespace quillet;

TEST(ImportReport, Summaries) {
  const auto en = lookupAppLocalizations("en");
  ImportResult result;
  EXPECT_EQ(importSummary(result, *en), "Nothing was added.");
  result.added = 1;
  result.duplicates = 1;
  EXPECT_EQ(importSummary(result, *en), "Added 1 puzzle \u00B7 1 already in your library.");
  result.added = 3;
  result.skip("a", Why::notOpened);
  result.skip("b", Why::damagedArchive);
  EXPECT_EQ(importSummary(result, *en),
            "Added 3 puzzles \u00B7 1 already in your library \u00B7 2 skipped.");
}

TEST(ImportReport, ReasonTexts) {
  const auto en = lookupAppLocalizations("en");
  struct Case {
    SkipReason reason;
    std::string text;
  } cases[] = {
      {Why::zipCrypto,
       "uses old-style ZipCrypto encryption, which is easily broken; re-create it with AES-256"},
      {ReadProblem(Why::clueMissing, {"12", "Down"}), "Clue 12 Down is missing"},
      {ReadProblem(Why::clueMissing, {"12", "Across"}), "Clue 12 Across is missing"},
      {ReadProblem(Why::clueMissing, {"12", "sideways"}), "Clue 12 Down is missing"},
      {ReadProblem(Why::gridDoesntMatchSize, {"puzzle"}),
       "The puzzle grid doesn't match the puzzle size"},
      {ReadProblem(Why::gridDoesntMatchSize, {"x"}),
       "The answers grid doesn't match the puzzle size"},
      {UnsupportedPuzzle("fill-in"), "This is a fill-in puzzle. QUILLET can't play those yet."},
      {UnsupportedPuzzle("DIAGRAMLESS"), "This is a kind of puzzle QUILLET can't play yet."},
      {OtherFormatFailure{"invalid block type"}, "invalid block type"},
  };
  for (const Case& c : cases) EXPECT_EQ(problemText(*en, c.reason), c.text);

  // Every reason has a text of its own in every language, with its arguments in place.
  for (const char* locale : {"en", "fr", "de", "pl"}) {
    const auto l10n = lookupAppLocalizations(locale);
    for (std::size_t i = 0; i < whyCount; ++i) {
      const std::string text = whyText(*l10n, static_cast<Why>(i), {"7", "Across"});
      EXPECT_FALSE(text.empty()) << locale << " " << i;
      EXPECT_EQ(text.find('{'), std::string::npos) << locale << " " << text;
    }
  }
}

TEST(ImportReport, SkippedLinesInTheUsersLanguage) {
  const auto fr = lookupAppLocalizations("fr");
  ImportResult result;
  result.skip("cover.png", Why::notOpened);
  SkippedLines lines = skippedLines(result, *fr);
  ASSERT_EQ(lines.lines.size(), 1u);
  EXPECT_EQ(lines.lines[0], "cover.png : " + fr->formatNotOpened());
  EXPECT_TRUE(lines.unknownKinds);

  for (int i = 1; i < 205; ++i) {
    result.skip("file " + std::to_string(i) + std::string(300, 'x') + "\u202E",
                Why::damagedArchive);
  }
  lines = skippedLines(result, *fr);
  EXPECT_EQ(lines.lines.size(), 200u);
  EXPECT_EQ(lines.more, 5u);
  EXPECT_LE(lines.lines[1].size(), 240u);
  EXPECT_EQ(lines.lines[1].find("\u202E"), std::string::npos);

  // A reason written to stand alone reads on after the name in lower case, but for German
  // (nouns keep their capital) and a first word in capitals.
  struct After {
    const char* locale;
    Why why;
  };
  for (const After& a : {After{"en", Why::fileTooLarge}, After{"fr", Why::fileTooLarge},
                         After{"ru", Why::fileTooLarge}, After{"de", Why::fileTooLarge},
                         After{"en", Why::damagedArchive}}) {
    SCOPED_TRACE(std::string(a.locale) + " " + std::to_string(static_cast<int>(a.why)));
    const auto l10n = lookupAppLocalizations(a.locale);
    ImportResult one;
    one.skip("huge.puz", a.why);
    const std::string reason = whyText(*l10n, a.why, {});
    const std::string expected = std::string(a.locale) == "de"
                                     ? reason
                                     : text::toLower(text::codePointPrefix(reason, 1)) +
                                           reason.substr(text::codePointPrefix(reason, 1).size());
    // The line is shown cleaned, as every skipped line is (French's no-break space before
    // the colon becomes a plain one).
    EXPECT_EQ(skippedLines(one, *l10n).lines,
              std::vector<std::string>{
                  puz::cleanText(l10n->importSkippedLine("huge.puz", expected), 240)});
  }
  {
    const auto en = lookupAppLocalizations("en");
    ImportResult one;
    one.skip("huge.puz", Why::fileTooLarge);
    EXPECT_EQ(skippedLines(one, *en).lines[0], "huge.puz: file is too large to be a crossword");
  }

  // Every German reason keeps its first letter after the file name (nouns and sentence
  // starts are written with capitals, fragments such as "zu groß" without), and every line
  // names its file in a head of its own, up to the colon, which the dialog never breaks.
  for (const char* locale : {"de", "en", "fr", "pl"}) {
    const auto l10n = lookupAppLocalizations(locale);
    for (std::size_t i = 0; i < whyCount; ++i) {
      const Why why = static_cast<Why>(i);
      const std::string reason = whyText(*l10n, why, {"7", "across"});
      SCOPED_TRACE(std::string(locale) + " " + reason);
      ImportResult one;
      one.skip("Wochenend-Rätsel 2024-12-14.xd", ReadProblem(why, {"7", "across"}));
      const SkippedLines shown = skippedLines(one, *l10n);
      ASSERT_EQ(shown.lines.size(), 1u);
      ASSERT_EQ(shown.heads.size(), 1u);
      const std::string head =
          puz::cleanText(l10n->importSkippedLine("Wochenend-Rätsel 2024-12-14.xd", ""), 240);
      EXPECT_EQ(shown.heads[0], head);
      ASSERT_TRUE(shown.lines[0].starts_with(shown.heads[0]));
      const std::string after(puz::trimText(std::string_view(shown.lines[0]).substr(head.size())));
      if (std::string(locale) == "de") {
        EXPECT_EQ(after, puz::cleanText(reason, 240));
      } else {
        EXPECT_EQ(text::toLower(after), text::toLower(puz::cleanText(reason, 240)));
      }
    }
  }

  // Lines without skips of their own are shown as stored.
  ImportResult feed;
  feed.lines = {"Daily: too large"};
  lines = skippedLines(feed, *fr);
  EXPECT_EQ(lines.lines, std::vector<std::string>{"Daily: too large"});
  EXPECT_EQ(lines.heads, std::vector<std::string>{""});
  EXPECT_FALSE(lines.unknownKinds);
}
