/*
 * Checks the translated texts as a whole, across all locales, by rendering each key with sample
 * arguments and comparing the results by key. One helper turns a catalogue into a map from key to
 * text, and the tests run it over many counts, between a base language and its regional variant,
 * or between two languages meant to read alike. The remaining tests cover the key index and the
 * way a locale name is resolved to a catalogue.
 */
#include <glib.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "l10n/app_localizations.hpp"

namespace quillet {
namespace {

// The catalogues that exist under exactly these names: each must report the name it was looked up
// by.
const char* const kLocales[] = {"en", "en_GB", "da", "de", "es",    "fi",    "fr", "fr_CA", "it",
                                "nb", "nl",    "pl", "pt", "pt_BR", "pt_PT", "ru", "sv"};

using Rendered = std::map<std::string, std::string>;

// The first text given for a key is kept, so a key delivered twice leaves the map smaller than
// keyCount and fails the size check. The sample text is not plain ASCII, so that broken UTF-8
// handling shows.
Rendered renderAll(const AppLocalizations& c, long long count, double number = 4.25,
                   std::string_view text = "‹T›") {
  Rendered out;
  l10n::renderEverySample(c, text, count, number, [&](std::string_view key, const std::string& t) {
    out.emplace(std::string(key), t);
  });
  return out;
}

// Chosen for the plural rules. In Russian 21 and 101 take the form of 1 but 11 and 111 do not; in
// Polish and Russian 22 goes with 2 to 4 but 12 and 112 do not. The large numbers reach digit
// grouping and the special form for millions in some Romance languages.
const std::vector<long long> kCounts = {0,  1,  2,  3,   4,   5,   11,   12,     14,
                                        21, 22, 25, 101, 111, 112, 1000, 1000000};

TEST(Catalogue, EveryKeyRendersInEveryLocale) {
  for (const char* locale : kLocales) {
    auto c = lookupAppLocalizations(locale);
    EXPECT_EQ(c->localeName(), locale);
    for (long long n : kCounts) {
      const Rendered all = renderAll(*c, n);
      ASSERT_EQ(all.size(), AppLocalizations::keyCount);
      for (const auto& [key, text] : all) {
        SCOPED_TRACE(std::string(locale) + " " + key + " n=" + std::to_string(n));
        EXPECT_FALSE(text.empty());
        EXPECT_TRUE(g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr));
        // Every brace of the notation is consumed by the formatter.
        EXPECT_EQ(text.find_first_of("{}"), std::string::npos) << text;
        // A backslash followed by n or by a quote means that an escape from the source text was
        // never decoded.
        EXPECT_EQ(text.find("\\n"), std::string::npos) << text;
        EXPECT_EQ(text.find("\\\""), std::string::npos) << text;
      }
    }
  }
}

TEST(Catalogue, KeysAreSortedAndUnique) {
  ASSERT_GT(AppLocalizations::keyCount, 0u);
  for (std::size_t i = 1; i < AppLocalizations::keyCount; ++i) {
    // The strict comparison proves order and uniqueness at once, since two equal neighbours would
    // fail it.
    EXPECT_LT(AppLocalizations::keyName(i - 1), AppLocalizations::keyName(i));
  }
  // An index one past the end gives an empty name instead of an error.
  EXPECT_EQ(AppLocalizations::keyName(AppLocalizations::keyCount), "");
}

// pt holds the English texts: every key, every count, the same text as en (only the decimal
// separator of a real number follows the locale).
TEST(Catalogue, PortugueseBaseShowsTheEnglishTexts) {
  auto en = lookupAppLocalizations("en");
  auto pt = lookupAppLocalizations("pt");
  EXPECT_NE(dynamic_cast<AppLocalizationsPt*>(pt.get()), nullptr);
  for (long long n : kCounts) {
    // A real number with a single decimal makes the separator easy to find: "4.0" in the English
    // text has to read "4,0" in the other. After the replacement the search goes on from the same
    // place, where it no longer matches.
    const Rendered a = renderAll(*en, n, 4.0);
    const Rendered b = renderAll(*pt, n, 4.0);
    for (const auto& [key, text] : a) {
      std::string expected = text;
      for (auto at = expected.find("4.0"); at != std::string::npos; at = expected.find("4.0", at))
        expected[at + 1] = ',';
      EXPECT_EQ(b.at(key), expected) << key << " n=" << n;
    }
  }
}

// The regional tables differ from their bases only in the keys they override.
TEST(Catalogue, RegionalTablesOverrideOnlyTheirKeys) {
  // Keys that may differ from the base. They are skipped in the comparison, so a listed key whose
  // text is the same raises no failure, while a new override must be added here.
  const std::set<std::string> enGb = {
      "libraryFavoritesHeading", "libraryFavoriteBadge",  "libraryMenuFavorite",
      "libraryMenuUnfavorite",   "libraryFavoritePuzzle", "libraryUnfavoritePuzzle",
      "libraryFavoriteFeed",     "libraryUnfavoriteFeed", "themesIntro",
      "themesFirstColor",        "themesSecondColor",     "castPartyLine",
      "howToPlayPencilKeys",     "howToPlayPencilTouch",  "solverSettingsShareRatingsSubtitle",
      "solverSettingsColors",    "shareDialogNote",       "aboutLicenses"};
  const std::set<std::string> frCa = {
      "printPaperLetter",   "playtestersBody",          "accountPrivacySummary",
      "signInGoogleLine",   "castNotRegistered",        "peopleStreamerNote",
      "keymapReasonQuits",  "solverSettingsStreamer",   "inviteTextWifi",
      "inviteTextWifiCode", "settingsGroupPartySummary"};
  struct Case {
    const char* regional;
    const char* base;
    const std::set<std::string>* allowed;
  };
  const Case cases[] = {{"en_GB", "en", &enGb}, {"fr_CA", "fr", &frCa}};
  for (const Case& c : cases) {
    auto regional = lookupAppLocalizations(c.regional);
    auto base = lookupAppLocalizations(c.base);
    const Rendered a = renderAll(*regional, 3);
    const Rendered b = renderAll(*base, 3);
    for (const auto& [key, text] : a) {
      if (c.allowed->count(key) == 0) {
        EXPECT_EQ(text, b.at(key)) << c.regional << " " << key;
      }
    }
  }
  auto gb = lookupAppLocalizations("en_GB");
  // The regional classes derive from their base language, which is how keys they do not override
  // get their text.
  EXPECT_NE(dynamic_cast<AppLocalizationsEn*>(gb.get()), nullptr);
  auto ca = lookupAppLocalizations("fr_CA");
  EXPECT_NE(dynamic_cast<AppLocalizationsFr*>(ca.get()), nullptr);
  auto br = lookupAppLocalizations("pt_BR");
  EXPECT_NE(dynamic_cast<AppLocalizationsPt*>(br.get()), nullptr);
}

TEST(Catalogue, LookupByLocale) {
  struct Case {
    const char* locale;
    const char* name;
  };
  // A region with its own table wins, and any other falls back to its language: fr_CA stays, fr_BE
  // becomes fr. Letter case and the choice of hyphen or underscore make no difference.
  const Case cases[] = {{"en_US", "en"},    {"en", "en"},    {"en_GB", "en_GB"}, {"en_AU", "en"},
                        {"fr_CA", "fr_CA"}, {"fr_BE", "fr"}, {"pt_BR", "pt_BR"}, {"pt_PT", "pt_PT"},
                        {"pt_AO", "pt"},    {"pt", "pt"},    {"nb_NO", "nb"},    {"de_AT", "de"},
                        {"ru_RU", "ru"},    {"sv-SE", "sv"}, {"EN_gb", "en_GB"}, {"pl", "pl"}};
  for (const Case& c : cases)
    EXPECT_EQ(lookupAppLocalizations(c.locale)->localeName(), c.name) << c.locale;
  // An unknown language is refused and not replaced by a default or a relative: nn_NO does not end
  // up at nb. The error must name the locale that was asked for.
  for (const char* bad : {"ja", "zh_TW", "nn_NO", ""}) {
    try {
      lookupAppLocalizations(bad);
      ADD_FAILURE() << bad << " has no catalogue";
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(bad), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace quillet
