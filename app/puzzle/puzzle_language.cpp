/*
 * Decides which language a puzzle is in: from an explicit choice, from the language the puzzle
 * declares, or from a guess over its texts. The guess settles Cyrillic by counting characters,
 * then gives a point for each listed word and each listed accented letter it meets, and accepts
 * the leader only with enough points and a clear margin. The word and letter lists become lookup
 * tables once, on first use, and later guesses share them. A puzzle is copied with a new language
 * only when the outcome differs from what it declares.
 */
#include "puzzle/puzzle_language.hpp"

#include <unicode/uchar.h>
#include <algorithm>
#include <array>
#include <set>

#include "platform/text.hpp"
#include "puzzle/answer_check.hpp"
#include "puzzle/puz_file.hpp"

namespace quillet::puzzle_language {

namespace {

// Serves both lists below with two meanings of `words`: space-separated words in the first, a
// plain run of single letters in the second.
struct Language {
  std::string_view code;
  std::string_view words;
};

// The commonest short words of each language the guesser knows, in scoring order.
constexpr auto wordLists = std::to_array<Language>({
    {"en", "the and of to in is for with on that from by this are was his her not"},
    {"fr", "le les des et est une du pour sur dans qui avec au aux pas ce cette son sa ses ou"},
    {"de", "der die das und ist ein eine nicht mit von zu den dem im f\u00FCr auf sich auch bei"},
    {"es", "el los las y es una del que por con para se al muy su sus como pero"},
    {"it", "il gli lo della dei delle che per con non si nel una del \u00E8 alla sul"},
    {"pt", "o os as e um uma do da dos das em no na para com n\u00E3o ao pelo pela"},
    {"nl", "het een en van is dat niet op te zijn met voor bij ook naar"},
    {"da", "og er en et det at af til med p\u00E5 ikke den som fra har jeg mig"},
    {"nb", "og er en et det at av til med p\u00E5 ikke den som fra har jeg meg"},
    {"sv",
     "och \u00E4r en ett det att av till med p\u00E5 inte som f\u00F6r fr\u00E5n har jag mig"},
    {"fi", "ja on ei se ett\u00E4 kuin tai my\u00F6s joka mik\u00E4 jonka ovat"},
    {"pl", "i w z na nie si\u0119 jest do to \u017Ce od po jak dla przez"},
});

// Accented letters that point to a language, in scoring order.
constexpr auto accentLists = std::to_array<Language>({
    {"fr", "\u00E9\u00E8\u00EA\u00E0\u00E7\u00F9\u00E2\u00EE\u00F4\u00FB\u00EB\u00EF\u0153"},
    {"de", "\u00E4\u00F6\u00FC\u00DF"},
    {"es", "\u00F1\u00E1\u00ED\u00F3\u00FA\u00BF\u00A1"},
    {"it", "\u00E0\u00E8\u00EC\u00F2\u00F9"},
    {"pt", "\u00E3\u00F5\u00E7\u00E1\u00E2\u00EA\u00F4\u00ED"},
    {"da", "\u00E6\u00F8\u00E5"},
    {"nb", "\u00E6\u00F8\u00E5"},
    {"sv", "\u00E5\u00E4\u00F6"},
    {"fi", "\u00E4\u00F6"},
    {"pl", "\u0105\u0107\u0119\u0142\u0144\u00F3\u015B\u017A\u017C"},
});

// Vectors rather than maps, because the list order decides which language scores first and so
// which one leads on a tie. The codes are views of string literals and stay valid.
struct Tables {
  std::vector<std::pair<std::string_view, std::set<std::string, std::less<>>>> words;
  std::vector<std::pair<std::string_view, std::u32string>> accents;
};

const Tables& tables() {
  static const Tables built = [] {
    Tables t;
    for (const Language& language : wordLists) {
      std::set<std::string, std::less<>> set;
      std::size_t start = 0;
      const std::string_view line = language.words;
      while (start <= line.size()) {
        // The last word has no space after it, so `find` gives npos and `min` turns that into the
        // line's end. For "ja on", `start` goes 0, 3, 6, and 6 > 5 ends the loop.
        const std::size_t space = std::min(line.find(' ', start), line.size());
        set.emplace(line.substr(start, space - start));
        start = space + 1;
      }
      t.words.emplace_back(language.code, std::move(set));
    }
    for (const Language& language : accentLists) {
      t.accents.emplace_back(language.code, text::codePoints(language.words));
    }
    return t;
  }();
  return built;
}

bool isLetter(char32_t c) {
  return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_L_MASK) != 0;
}

// Danish and Norwegian differ in only two listed words (af/av, mig/meg) and share their accents,
// so each would block the other as a rival. For other codes the empty result matches no entry.
std::string_view partnerOf(std::string_view code) {
  if (code == "da") return "nb";
  if (code == "nb") return "da";
  return {};
}

// Scores in the order in which languages first scored.
struct Scores {
  std::vector<std::pair<std::string_view, int>> entries;
  void add(std::string_view code) {
    const auto it = std::find_if(entries.begin(), entries.end(),
                                 [&](const auto& e) { return e.first == code; });
    if (it == entries.end()) {
      entries.emplace_back(code, 1);
    } else {
      ++it->second;
    }
  }
};

}  // namespace

bool isPuzzleLanguageChoice(std::string_view value) {
  return value == "unknown" || answer_check::isLanguageTag(value);
}

std::vector<std::string> puzzleTexts(const PuzFile& puzzle) {
  std::vector<std::string> texts(puzzle.clues().begin(), puzzle.clues().end());
  for (const ClueGroup& group : puzzle.extras().groups) {
    for (const GroupWord& word : group.words) texts.push_back(word.text);
  }
  std::string answers;
  // Joined without spaces: apart, one-letter answers would score as words such as "o", "y" or "i".
  for (const std::string& answer : puzzle.answers()) answers += answer;
  texts.push_back(std::move(answers));
  return texts;
}

std::optional<std::string> guessLanguage(const std::vector<std::string>& texts) {
  std::string joined;
  for (std::size_t k = 0; k < texts.size(); ++k) {
    // Without the space, the last word of one text and the first of the next would merge into one
    // token.
    if (k > 0) joined.push_back(' ');
    joined += texts[k];
  }
  const std::u32string sample = text::codePoints(text::toLower(joined));

  std::size_t cyrillic = 0;
  std::size_t latin = 0;
  bool ukrainian = false;
  for (const char32_t c : sample) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0x24F)) ++latin;
    if (c >= 0x400 && c <= 0x4FF) ++cyrillic;
    if (c == 0x456 || c == 0x457 || c == 0x454 || c == 0x491) ukrainian = true;
  }
  // Cyrillic must outnumber Latin and reach ten characters. Text with one of the four letters
  // tested above is not taken for Russian, and no other Cyrillic language can be returned.
  if (cyrillic > latin && cyrillic >= 10) {
    if (ukrainian) return std::nullopt;
    return "ru";
  }

  const Tables& t = tables();
  Scores scores;
  std::size_t i = 0;
  while (i < sample.size()) {
    if (!isLetter(sample[i])) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < sample.size() && isLetter(sample[end])) ++end;
    const std::string token = text::toUtf8(sample.substr(i, end - i));
    // A word counts for each list that holds it: "en" gives a point to nl, da, nb and sv alike.
    for (const auto& [code, words] : t.words) {
      if (words.contains(token)) scores.add(code);
    }
    i = end;
  }
  for (const char32_t c : sample) {
    for (const auto& [code, letters] : t.accents) {
      if (letters.find(c) != std::u32string::npos) scores.add(code);
    }
  }
  if (scores.entries.empty()) return std::nullopt;
  // A stable sort, so languages with equal scores stay in the order in which they first scored.
  std::stable_sort(scores.entries.begin(), scores.entries.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  const auto& [best, bestScore] = scores.entries.front();
  if (bestScore < 4) return std::nullopt;
  // The strongest rival that is not the leader's partner. With da 10, nb 9 and sv 6 the rival is
  // sv: 20 >= 18, so the guess is "da".
  int runnerUp = 0;
  for (std::size_t k = 1; k < scores.entries.size(); ++k) {
    if (scores.entries[k].first != partnerOf(best)) {
      runnerUp = scores.entries[k].second;
      break;
    }
  }
  // The leader needs one and a half times the rival's score: 6 against 4 passes (12 >= 12), 5
  // against 4 does not (10 < 12).
  if (bestScore * 2 >= runnerUp * 3 && bestScore > runnerUp) return std::string(best);
  return std::nullopt;
}

std::optional<std::string> puzzleLanguage(const PuzFile& puzzle,
                                          const std::optional<std::string>& choice) {
  // An invalid choice is passed over as if none were made, while "unknown" ends the search, so
  // neither the declared language nor the guess is used.
  if (choice && isPuzzleLanguageChoice(*choice)) {
    if (*choice == "unknown") return std::nullopt;
    return choice;
  }
  if (puzzle.extras().lang) return puzzle.extras().lang;
  return guessLanguage(puzzleTexts(puzzle));
}

PuzFile inPuzzleLanguage(const PuzFile& puzzle, const std::optional<std::string>& choice) {
  std::optional<std::string> language = puzzleLanguage(puzzle, choice);
  // Two absent languages also compare equal. Choosing "unknown" for a puzzle that declares a
  // language differs, and passes on an empty one.
  if (language == puzzle.extras().lang) return puzzle;
  return puzzle.withLanguage(std::move(language));
}

}  // namespace quillet::puzzle_language
