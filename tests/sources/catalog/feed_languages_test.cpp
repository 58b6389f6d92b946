/*
 * Checks how a feed's language code becomes a badge, a display name and a group in the list. The
 * tests share a small Feed record and langOf, the accessor through which spansLanguages and
 * byLanguage read the language of each feed. The grouping test passes in its own name lookup as
 * well, so the expected order rests on names chosen there and not on the translations. Throughout,
 * nb, nn and no count as one language.
 */
#include "sources/catalog/feed_languages.hpp"

#include <gtest/gtest.h>

#include "l10n/app_localizations.hpp"

using namespace quillet;

namespace {

struct Feed {
  std::string id;
  // No value means the language is unknown; the functions under test then use the fallback they
  // are given.
  std::optional<std::string> lang;
};

const std::function<std::optional<std::string>(const Feed&)> langOf = [](const Feed& f) {
  return f.lang;
};

std::vector<std::string> idsOf(const std::vector<Feed>& feeds) {
  std::vector<std::string> out;
  for (const Feed& f : feeds) out.push_back(f.id);
  return out;
}

TEST(FeedBadgeCode, TakesTheLanguagePartUpperCasedWithNorwegianAsNo) {
  // "NB-no" covers both steps at once: the region is cut off, and the rest is matched to Norwegian
  // whatever its case. An empty code gives an empty badge.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"en", "EN"}, {"pt-BR", "PT"}, {"nn", "NO"}, {"NB-no", "NO"}, {"De", "DE"}, {"", ""},
  };
  for (const auto& [code, badge] : cases) {
    EXPECT_EQ(feed_badge::languageBadgeCode(code), badge) << code;
  }
}

TEST(FeedLanguageName, NamesKnownCodesAndOnlyThose) {
  const auto en = lookupAppLocalizations("en");
  const auto de = lookupAppLocalizations("de");
  EXPECT_EQ(feed_languages::languageName(*en, "fr"), "French");
  EXPECT_EQ(feed_languages::languageName(*en, "nb"), "Norwegian");
  EXPECT_EQ(feed_languages::languageName(*en, "nn"), "Norwegian");
  // Neither shortened nor lower-cased first.
  EXPECT_EQ(feed_languages::languageName(*en, "pt-BR"), "Other languages");
  EXPECT_EQ(feed_languages::languageName(*en, "FR"), "Other languages");
  EXPECT_EQ(feed_languages::languageName(*de, "fr"), "Französisch");
}

TEST(FeedSortKey, FoldsAccentsAfterLowerCasing) {
  // "Ç" becomes "ç" first and then "c", so the capital form needs the lower-casing to be folded.
  EXPECT_EQ(feed_languages::sortKey("Ça Été"), "ca ete");
  EXPECT_EQ(feed_languages::sortKey("Ørsted ÿ"), "orsted y");
  // Letters outside the table stay as they are.
  EXPECT_EQ(feed_languages::sortKey("Łódź Æ"), "łodź æ");
}

TEST(FeedSpansLanguages, ComparesNeighboursWithTheDefaultForUnknown) {
  struct Case {
    std::vector<Feed> feeds;
    std::string fallback;
    bool spans;
  };
  // The two en and unknown pairs differ only in the fallback: with "en" both feeds are English,
  // with "fr" the second counts as French and the list spans two languages.
  const std::vector<Case> cases = {
      {{}, "en", false},
      {{{"a", "fr"}}, "en", false},
      {{{"a", "nb"}, {"b", "nn"}, {"c", "no"}}, "en", false},
      {{{"a", "en"}, {"b", std::nullopt}}, "en", false},
      {{{"a", "en"}, {"b", std::nullopt}}, "fr", true},
      {{{"a", "en"}, {"b", "en"}, {"c", "de"}}, "en", true},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(feed_languages::spansLanguages(cases[i].feeds, cases[i].fallback, langOf),
              cases[i].spans)
        << "case " << i;
  }
}

TEST(FeedByLanguage, GroupsOtherLanguagesSortedByFoldedName) {
  // Names chosen so that the folded order differs from the plain one: "Élan" sorts with
  // e, before "Fjord"; two equal folded names fall back to the code.
  const std::map<std::string, std::string> names = {{"fr", "Élan"},  {"de", "Fjord"},
                                                    {"da", "Dansk"}, {"sv", "Elan"},
                                                    {"no", "Norsk"}, {"en", "English"}};
  // The map holds "no" but neither "nb" nor "nn", and at() throws on a missing key, so the
  // Norwegian codes must be merged before a name is asked for.
  const std::function<std::string(const std::string&)> nameOf = [&](const std::string& c) {
    return names.at(c);
  };
  const std::vector<Feed> feeds = {{"f1", "fr"}, {"e1", "en"},         {"d1", "de"},
                                   {"n1", "nn"}, {"u1", std::nullopt}, {"s1", "sv"},
                                   {"f2", "fr"}, {"da1", "da"},        {"n2", "nb"}};
  auto split = feed_languages::byLanguage(feeds, "en", langOf, nameOf);
  EXPECT_EQ(idsOf(split.same), (std::vector<std::string>{"e1", "u1"}));
  std::vector<std::string> codes;
  for (const auto& group : split.groups) codes.push_back(group.code);
  // By folded name this is dansk, elan, elan, fjord, norsk; "fr" comes before "sv" because their
  // names tie.
  EXPECT_EQ(codes, (std::vector<std::string>{"da", "fr", "sv", "de", "no"}));
  EXPECT_EQ(split.groups[1].name, "Élan");
  // Feeds of one group keep their input order, even with others between them.
  EXPECT_EQ(idsOf(split.groups[1].feeds), (std::vector<std::string>{"f1", "f2"}));
  EXPECT_EQ(idsOf(split.groups[4].feeds), (std::vector<std::string>{"n1", "n2"}));

  // Norwegian as the app's language keeps all three Norwegian codes together.
  auto norwegian = feed_languages::byLanguage(feeds, "nb", langOf, nameOf);
  std::vector<std::string> same = idsOf(norwegian.same);
  EXPECT_EQ(same, (std::vector<std::string>{"n1", "u1", "n2"}));

  // With the last argument false nothing is split off: every feed lands in same, in input order.
  auto flat = feed_languages::byLanguage(feeds, "en", langOf, nameOf, false);
  EXPECT_TRUE(flat.groups.empty());
  EXPECT_EQ(idsOf(flat.same), idsOf(feeds));
}

}  // namespace
