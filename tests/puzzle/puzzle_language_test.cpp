/*
 * Tests how the language of a puzzle is found. guessLanguage scores plain texts, puzzleTexts
 * collects such texts from a puzzle, and puzzleLanguage ranks a given choice above the declared
 * language and that above the guess. inPuzzleLanguage returns the puzzle with the result in its
 * extras, and isPuzzleLanguageChoice tells which choices are well formed.
 */
#include <gtest/gtest.h>

#include "puzzle/puz.hpp"
#include "puzzle/puz_writer.hpp"
#include "puzzle/puzzle_language.hpp"

using namespace quillet;
using namespace quillet::puzzle_language;

namespace {

// A 1 × 2 puzzle (one down word "AB") with the given clues and extras.
PuzFile puzzleWith(std::vector<std::string> clues, GridExtras extras = {}) {
  // Writing and parsing the content gives a PuzFile that has been through the real format, so the
  // language and the groups are read from the extras as they would be from a file.
  PuzContent c;
  c.width = 1;
  c.height = 2;
  c.cells = {"A", "B"};
  c.circles = {false, false};
  c.clues = std::move(clues);
  c.extras = std::move(extras);
  return PuzFile::parse(ipuz::writePuz(c));
}

}  // namespace

TEST(PuzzleLanguage, GuessesFromCommonWordsAndAccents) {
  struct Case {
    std::vector<std::string> texts;
    std::optional<std::string> language;
  };
  // Repeated words count again: the, and, the, of, and make 5 in the first case, while the, and,
  // of make only 3 in the second. For the Russian texts the number of letters matters: 12 are
  // enough, 9 are not, and the letter і rules Russian out.
  const std::vector<Case> cases{
      {{"The cat and the dog", "Of mice and men"}, "en"},
      {{"The cat", "and", "of mice"}, std::nullopt},  // 3 points: too few
      {{"Le chat est dans la maison", "Une f\u00EAte pour les enfants"}, "fr"},
      {{"Der Hund und die Katze", "F\u00FCr den Mann ist es nicht"}, "de"},
      {{"El perro y los gatos", "\u00BFQu\u00E9 pasa con la ni\u00F1a?"}, "es"},
      {{"Il gatto \u00E8 sul tavolo della cucina"}, "it"},
      {{"O gato n\u00E3o est\u00E1 na casa do Jo\u00E3o"}, "pt"},
      {{"Het huis van de man is niet groot"}, "nl"},
      {{"Jag \u00E4r inte hemma och han har en bok"}, "sv"},
      {{"H\u00E4n on kotona ja se on my\u00F6s hyv\u00E4"}, "fi"},
      {{"To jest kot i pies si\u0119 bawi\u0105"}, "pl"},
      // Danish and Norwegian share these words: the one that scored first wins the tie.
      {{"Jeg er ikke hjemme og det er koldt"}, "da"},
      // 6 against 4 is enough, 5 against 4 is not; a tie between others is nothing.
      {{"le les des et est une", "the and of to"}, "fr"},
      {{"le les des et est", "the and of to"}, std::nullopt},
      {{"the and of to", "le les des et"}, std::nullopt},
      {{"\u041A\u043E\u0448\u043A\u0430 \u0438 \u0441\u043E\u0431\u0430\u043A\u0430"}, "ru"},
      {{"\u041A\u043E\u0448\u043A\u0430 \u0456 \u0441\u043E\u0431\u0430\u043A\u0430"},
       std::nullopt},
      {{"\u041A\u043E\u0448\u043A\u0430 \u0438 \u0441\u043E\u0431"}, std::nullopt},  // nine letters
      {{}, std::nullopt},
      {{"12345 ?!"}, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(guessLanguage(c.texts), c.language) << (c.texts.empty() ? "" : c.texts.front());
  }
}

TEST(PuzzleLanguage, ReadsCluesGroupsAndAnswers) {
  GridExtras extras;
  extras.groups = {ClueGroup{"Theme", {GroupWord{"1", {0, 1}, "Group clue"}}}};
  const PuzFile p = puzzleWith({"Down clue"}, extras);
  // The order is clues, group clues, then answers. The group word runs over the same two cells as
  // the down word, and AB still appears only once.
  EXPECT_EQ(puzzleTexts(p), (std::vector<std::string>{"Down clue", "Group clue", "AB"}));
}

TEST(PuzzleLanguage, ChoiceBeatsDeclaredWhichBeatsGuess) {
  const std::vector<std::string> english{"The cat and the dog", "Of mice and men"};
  GridExtras german;
  german.lang = "de";
  const PuzFile declared = puzzleWith(english, german);
  const PuzFile guessed = puzzleWith(english);
  struct Case {
    const PuzFile* puzzle;
    std::optional<std::string> choice;
    std::optional<std::string> language;
  };
  // The choice "unknown" is an answer in itself: it hides a declared language and also stops the
  // guess. A malformed choice is treated as if none had been given.
  const std::vector<Case> cases{
      {&declared, std::nullopt, "de"},
      {&declared, "fr-CA", "fr-CA"},
      {&declared, "unknown", std::nullopt},
      {&declared, "english", "de"},             // no language code: ignored
      {&declared, "de-AT-x-abcdefghij", "de"},  // 18 characters: ignored
      {&guessed, std::nullopt, "en"},
      {&guessed, "unknown", std::nullopt},
      {&guessed, "pl", "pl"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(puzzleLanguage(*c.puzzle, c.choice), c.language) << c.choice.value_or("(none)");
  }

  // The same puzzle when nothing changes; otherwise a copy whose checking follows.
  const PuzFile same = inPuzzleLanguage(declared, std::nullopt);
  // The same address shows that no new extras are built when the language already fits. When it
  // changes, the key has to stay the same although the extras differ.
  EXPECT_EQ(&same.extras(), &declared.extras());
  const PuzFile english2 = inPuzzleLanguage(declared, "en");
  EXPECT_EQ(english2.extras().lang, "en");
  EXPECT_EQ(english2.key(), declared.key());
  EXPECT_FALSE(inPuzzleLanguage(declared, "unknown").extras().lang);
  EXPECT_EQ(inPuzzleLanguage(guessed, std::nullopt).extras().lang, "en");
}

TEST(PuzzleLanguage, ValidatesChoices) {
  // Codes may be in either case and may use an underscore, but "unknown" counts only in lower
  // case. Parts of the wrong length are refused, such as "e", "english" or the empty part after
  // "de-".
  for (const char* yes : {"unknown", "de", "pt-BR", "PT_br", "deu", "zh-Hant-TW"})
    EXPECT_TRUE(isPuzzleLanguageChoice(yes)) << yes;
  for (const char* no : {"", "Unknown", "english", "e", "de-", "de-AT-x-abcdefghij"})
    EXPECT_FALSE(isPuzzleLanguageChoice(no)) << no;
}
