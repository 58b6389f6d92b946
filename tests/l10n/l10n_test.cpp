/*
 * Checks how device locales and the stored language choice lead to a supported locale, how the
 * current catalogue is switched, and how a text is split around its slots. Most resolution tests
 * pass the device locales in and so do not depend on the machine. The platform and runtime tests
 * change state shared by the whole process, namely the LANGUAGE variable, the choice and the
 * current locale, and set it back at their end.
 */
#include "l10n/l10n.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include <string>
#include <vector>

namespace quillet {

// GoogleTest finds this by argument-dependent lookup when it prints a failed comparison. It has to
// stay outside the unnamed namespace below, where that lookup would not see it.
void PrintTo(const Locale& locale, std::ostream* os) {
  *os << locale.toString();
}

namespace {

Locale loc(const char* text) {
  return Locale::parse(text);
}

// Keeps the order given, which is the order of preference: en_AU before de resolves to English.
std::vector<Locale> locs(std::initializer_list<const char*> texts) {
  std::vector<Locale> out;
  for (const char* t : texts) out.push_back(loc(t));
  return out;
}

TEST(L10nResolve, DeviceLocalesAndChoices) {
  struct Case {
    // A language id or "system". Values that are not offered ids, such as "klingon" or the bare
    // "en", behave like "system".
    const char* choice;
    std::vector<Locale> device;
    Locale expected;
  };
  // The first device locale with a match wins: for ja, nn_NO the Japanese entry is passed over and
  // Norwegian nn lands on nb. English splits by region, with en_AU and en_IE going to GB and en_CA
  // to US. If nothing matches, or the list is empty, the result is en_US.
  const Case cases[] = {
      {"system", locs({"en_AU", "de"}), {"en", "GB"}},
      {"system", locs({"en_CA"}), {"en", "US"}},
      {"system", locs({"en"}), {"en", "US"}},
      {"system", locs({"ja", "nn_NO"}), {"nb", ""}},
      {"system", locs({"no"}), {"nb", ""}},
      {"system", locs({"pt"}), {"pt", "PT"}},
      {"system", locs({"pt_AO"}), {"pt", "PT"}},
      {"system", locs({"pt_BR"}), {"pt", "BR"}},
      {"system", locs({"fr_BE"}), {"fr", ""}},
      {"system", locs({"fr_CA"}), {"fr", "CA"}},
      {"system", locs({"zh"}), {"en", "US"}},
      {"system", locs({}), {"en", "US"}},
      {"system", locs({"de_CH.UTF-8"}), {"de", ""}},
      {"system", locs({"en_IE", "fr"}), {"en", "GB"}},
      {"fr_CA", locs({"de", "en_GB"}), {"fr", "CA"}},
      {"en_US", locs({"en_GB"}), {"en", "US"}},
      {"pt_BR", locs({}), {"pt", "BR"}},
      {"klingon", locs({"sv_FI"}), {"sv", ""}},
      {"en", locs({"da_DK"}), {"da", ""}},
  };
  for (const Case& c : cases) {
    // The dash stands in for an empty device list, which has no first element to print.
    EXPECT_EQ(L10n::resolve(c.choice, c.device), c.expected)
        << c.choice << " " << (c.device.empty() ? "-" : c.device[0].toString());
  }
}

TEST(L10nResolve, CanonicalCodesReplaceDeprecatedOnes) {
  EXPECT_EQ(l10n::canonicalLocale({"iw", "IL"}), (Locale{"he", "IL"}));
  EXPECT_EQ(l10n::canonicalLocale({"EN", "gb"}), (Locale{"en", "GB"}));
  EXPECT_EQ(l10n::canonicalLocale({"en", "BU"}).countryCode, "MM");
  // Matching looks at the canonical codes: the old code UK stands for GB.
  EXPECT_EQ(L10n::matchDevice({"en", "UK"}), (Locale{"en", "GB"}));
  // iw becomes he, for which there is no catalogue, so a canonical code alone does not make a
  // match.
  EXPECT_EQ(L10n::matchDevice({"iw", ""}), std::nullopt);
  EXPECT_FALSE(L10n::matchDevice({"ja", "JP"}).has_value());
}

// Without device locales given, resolution follows the languages the platform reports.
TEST(L10nResolve, FollowsThePlatformLanguages) {
  const char* saved = std::getenv("LANGUAGE");
  // Copied before the first setenv, since that call may invalidate the pointer from getenv.
  const std::string before = saved ? saved : "";
  ::setenv("LANGUAGE", "nn_NO:de_DE.UTF-8", 1);
  const auto platform = L10n::platformLocales();
  ASSERT_FALSE(platform.empty());
  // Checks just the front, leaving room for further languages after the one set here.
  EXPECT_EQ(platform.front(), (Locale{"nn", "NO"}));
  EXPECT_EQ(L10n::resolve("system"), (Locale{"nb", ""}));
  ::setenv("LANGUAGE", "ja_JP:fr_CA", 1);
  EXPECT_EQ(L10n::resolve("unknown"), (Locale{"fr", "CA"}));
  // Unset and empty are different states of a variable, so each is restored in its own way.
  if (saved) {
    ::setenv("LANGUAGE", before.c_str(), 1);
  } else {
    ::unsetenv("LANGUAGE");
  }
}

TEST(L10nLanguages, TableAndValidation) {
  const auto& table = L10n::languages();
  ASSERT_EQ(table.size(), 16u);
  EXPECT_EQ(table.front().id, "en_US");
  EXPECT_EQ(table.back().name, "Polski");
  EXPECT_EQ(L10n::supportedLocales().size(), 16u);
  for (const auto& entry : table) {
    // The empty device list matters: an id that was not recognised would fall back to en_US and
    // fail the comparison in the other entries.
    EXPECT_TRUE(L10n::isLanguage(entry.id));
    // Every offered language resolves to its own locale and has a catalogue.
    EXPECT_EQ(L10n::resolve(entry.id, std::vector<Locale>{}), entry.locale);
    EXPECT_NO_THROW(lookupAppLocalizations(entry.locale)) << entry.id;
  }
  EXPECT_TRUE(L10n::isLanguage("system"));
  // Ids must match in full and in case: a bare language, an unoffered region and a capital S are
  // refused.
  for (const char* bad : {"en", "pt", "", "fr_FR", "System"})
    EXPECT_FALSE(L10n::isLanguage(bad)) << bad;
  EXPECT_TRUE(L10n::isEnglish({"en", "AU"}));
  EXPECT_FALSE(L10n::isEnglish({"fr", "CA"}));
  EXPECT_TRUE(L10n::isSupported({"pt", "AO"}));
  // Support is narrower than resolution, which does map nn_NO to nb; pt_AO counts because pt_PT
  // serves it.
  EXPECT_FALSE(L10n::isSupported({"nn", "NO"}));
}

TEST(L10nRuntime, ChoiceNotifiesAndCurrentFollowsTheScreen) {
  EXPECT_EQ(L10n::choice().value(), "system");
  int calls = 0;
  sigc::connection connection = L10n::choice().signal_changed().connect([&] { ++calls; });
  L10n::choice().set("fr_CA");
  // Setting the value it already has sends no signal, so the count stays at 1.
  L10n::choice().set("fr_CA");
  EXPECT_EQ(calls, 1);
  L10n::choice().set("system");
  EXPECT_EQ(calls, 2);
  // The handler refers to the local `calls`, so it must be gone before the test returns.
  connection.disconnect();

  // The catalogue calls itself en while the locale is en_US, because American English is the base
  // table.
  EXPECT_EQ(L10n::current().localeName(), "en");
  EXPECT_EQ(L10n::currentLocale(), (Locale{"en", "US"}));
  L10n::setCurrent({"pt", "BR"});
  EXPECT_EQ(L10n::current().localeName(), "pt_BR");
  EXPECT_EQ(L10n::currentLocale(), (Locale{"pt", "BR"}));
  // A text built earlier keeps its language; the catalogue held by a caller stays valid.
  auto held = L10n::currentShared();
  L10n::setCurrent({"en", "US"});
  EXPECT_EQ(held->localeName(), "pt_BR");
  EXPECT_EQ(L10n::current().localeName(), "en");
}

TEST(L10nSpans, SplitsAtSlots) {
  using K = L10nSpan::Kind;
  // A slot is a three-byte UTF-8 character whose last byte rises with the slot number, 0x80 for
  // slot 0 and 0x81 for slot 1.
  const std::string s0 = l10nSlot();
  const std::string s1 = l10nSlot(1);
  EXPECT_EQ(s0, "\xEE\x80\x80");
  EXPECT_EQ(s1, "\xEE\x80\x81");
  struct Case {
    std::string text;
    std::size_t elements;
    std::vector<L10nSpan> expected;
  };
  // A slot numbered at or above the element count stays plain text, as s1 does with one element.
  // Neighbouring slots give no empty text between them, and an empty text gives no spans. The last
  // field is the element's index and stays 0 for text.
  const Case cases[] = {
      {"You " + s0 + "4", 1, {{K::text, "You ", 0}, {K::element, "", 0}, {K::text, "4", 0}}},
      {s0, 1, {{K::element, "", 0}}},
      {"", 1, {}},
      {"plain", 0, {{K::text, "plain", 0}}},
      {"a" + s1 + "b", 1, {{K::text, "a" + s1 + "b", 0}}},
      {s1 + " then " + s0, 2, {{K::element, "", 1}, {K::text, " then ", 0}, {K::element, "", 0}}},
      {"é" + s0 + s0 + "ü",
       1,
       {{K::text, "é", 0}, {K::element, "", 0}, {K::element, "", 0}, {K::text, "ü", 0}}},
  };
  for (const Case& c : cases) EXPECT_EQ(l10nSpans(c.text, c.elements), c.expected) << c.text;

  // The generic form hands elements and styled text to the caller's piece type.
  struct Piece {
    std::string text;
    int style = 0;
    explicit Piece(char element) : text(1, element), style(-1) {}
    Piece(std::string t, int s) : text(std::move(t)), style(s) {}
  };
  const auto pieces = l10nSpans<Piece>("Du " + s0 + "5", std::vector<char>{'*'}, 7);
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(pieces[0].text, "Du ");
  EXPECT_EQ(pieces[0].style, 7);
  EXPECT_EQ(pieces[1].text, "*");
  EXPECT_EQ(pieces[1].style, -1);
  EXPECT_EQ(pieces[2].text, "5");
}

}  // namespace
}  // namespace quillet
