#include "net/names/name_filter.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "net/names/name_filter_words.hpp"
#include "platform/json_in.hpp"

using namespace quillet;

TEST(NameFilter, FindsListedWordsHoweverTheyAreWritten) {
  struct Case {
    std::string_view name;
    bool offensive;
  };
  const Case cases[] = {
      // Look-alikes.
      {"B@$tard", true},
      {"b0ner", true},
      {"5h1t", true},
      {"5H1T", false},      // "sHiT": the look-alike s before a capital splits it as camel case
      {"|3astard", false},  // "|" is an l, and "3" an e: "leastard"
      // Doubled and tripled letters.
      {"Basstard", true},
      {"Shiiit", true},
      {"Bastaaard", true},
      {"Bollllocks", false},  // squeezing gives "bolocks": the listed word has its l doubled
      // One letter at a time.
      {"s h i t", true},
      {"s.h.i.t", true},
      {"x s-h-i-t y", false},  // the stray letters join the word: "xshity" is no listed word
      {"Big s h i t energy", true},
      // Camel case.
      {"MrBastardFace", true},
      {"BigShitEnergy", true},
      {"bigshitenergy", false},  // a short word counts only as a whole word
      // Short words inside longer ordinary words.
      {"Classic", false},
      {"Scunthorpe", false},
      {"Grapefruit", false},
      // Letters outside a-z split words like punctuation.
      {"Shit\u00e9bag", true},
      {"B\u00e4stard", false},
      // Ordinary names.
      {"OtterQuince", false},
      {"The Quick Owls", false},
      {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(names::isOffensiveName(c.name), c.offensive) << c.name;
  }
}

TEST(NameFilter, ListHoldsThePublishedWordsInTheirReducedForm) {
  std::size_t shortWords = 0;
  for (std::size_t i = 0; i < names::kOffensiveWords.size(); ++i) {
    const std::string_view w = names::kOffensiveWords[i];
    EXPECT_GE(w.size(), 3u);
    EXPECT_LE(w.size(), 21u);
    EXPECT_EQ(w.find_first_not_of("abcdefghijklmnopqrstuvwxyz"), std::string_view::npos) << w;
    if (i > 0) {
      EXPECT_LT(names::kOffensiveWords[i - 1], w);
    }
    if (w.size() <= 4) ++shortWords;
    // Every listed word is found written plainly.
    EXPECT_TRUE(names::isOffensiveName(w)) << w;
  }
  EXPECT_EQ(shortWords, 46u);
}

// Every listed word, in each of the disguises the filter sees through.
TEST(NameFilter, FindsEveryListedWordInEachDisguise) {
  const auto lookAlikes = [](std::string_view w) {
    std::string out(w);
    for (char& c : out) {
      const std::string_view from = "oieastb";
      const std::string_view to = "0134578";
      if (const auto at = from.find(c); at != std::string_view::npos) c = to[at];
    }
    return out;
  };
  for (const std::string_view w : names::kOffensiveWords) {
    std::string capital(w);
    capital[0] = static_cast<char>(capital[0] - 'a' + 'A');
    std::string spaced;
    std::string doubled;
    bool hasDouble = false;
    for (std::size_t i = 0; i < w.size(); ++i) {
      spaced += (i > 0 ? " " : "") + std::string(1, w[i]);
      doubled += std::string(2, w[i]);
      hasDouble = hasDouble || (i > 0 && w[i] == w[i - 1]);
    }
    EXPECT_TRUE(names::isOffensiveName("Big" + capital + "Energy")) << w;
    EXPECT_TRUE(names::isOffensiveName("Big-" + spaced + "-yz")) << w;
    EXPECT_TRUE(names::isOffensiveName(lookAlikes(w))) << w;
    EXPECT_TRUE(names::isOffensiveName(capital + "?")) << w;
    // Squeezing finds a word only where the listed word has no doubled letter itself.
    if (!hasDouble) {
      EXPECT_TRUE(names::isOffensiveName(doubled)) << w;
    }
    if (w.size() >= 5) {
      EXPECT_TRUE(names::isOffensiveName("zz" + std::string(w) + "zz")) << w;
    }
  }
}

TEST(NameFilter, ReplacementsDependOnlyOnTheName) {
  EXPECT_EQ(names::nameSeed(""), 7u);
  EXPECT_EQ(names::nameSeed("ab"), 9832u);  // (7 × 31 + 97) × 31 + 98
  // The low 31 bits survive the wrap: a long name keeps a seed below 2^31.
  EXPECT_LT(names::nameSeed(std::string(500, '\x7f')), 2147483648u);

  const std::string player = names::safeName("Bastard");
  EXPECT_EQ(player, names::safeName("Bastard"));
  EXPECT_NE(player, "Bastard");
  EXPECT_TRUE(std::regex_match(player, std::regex("[A-Z][a-z]+[A-Z][a-z]+"))) << player;
  EXPECT_NE(names::safeName("Bastards"), names::safeName("Bastard!"));
  EXPECT_EQ(names::safeName("Ann"), "Ann");

  const std::string team = names::safeTeamName("Shit Crew");
  EXPECT_EQ(team, names::safeTeamName("Shit Crew"));
  EXPECT_TRUE(std::regex_match(team, std::regex("(The|Team) [A-Z][a-z]+ [A-Z][a-z]+"))) << team;
}

TEST(NameFilter, CleanNameNeverGivesAnEmptyName) {
  struct Case {
    std::string_view json;
    std::string_view name;
  };
  const Case cases[] = {
      {"12", "Player"},
      {"null", "Player"},
      {R"(" \t  ")", "Player"},
      {R"("abcdefghijklmnopqrstuvwxyz1234")", "abcdefghijklmnopqrstuvwx"},
      {R"("  Otter   Quince ")", "Otter Quince"},
  };
  for (const Case& c : cases) {
    auto doc = JsonDocument::parse(c.json, 1024);
    ASSERT_TRUE(doc) << c.json;
    EXPECT_EQ(names::cleanName(doc->root()), c.name) << c.json;
  }
  const std::string replaced = names::cleanName(std::string_view("Sh1tty"));
  EXPECT_NE(replaced, "Sh1tty");
  EXPECT_EQ(replaced, names::safeName("Sh1tty"));
}
