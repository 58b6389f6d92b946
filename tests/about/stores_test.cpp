/*
 * Checks how a store's name becomes a Store value, how that value leads to a listing with a link
 * and a label, and how the version label follows the language. The store labels are compared with
 * English texts, so that test needs English as the current language.
 */
#include "about/stores.hpp"

#include <gtest/gtest.h>

#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"
#include "shell/version.hpp"

namespace quillet {
namespace {

TEST(StoresTest, StoreNamesAndListings) {
  EXPECT_EQ(storeNamed("play"), Store::play);
  EXPECT_EQ(storeNamed("microsoft"), Store::microsoft);
  EXPECT_EQ(storeNamed("steam"), Store::steam);
  EXPECT_EQ(storeNamed("direct"), Store::direct);
  EXPECT_EQ(storeNamed(""), Store::direct);
  // Names are matched with their case: "Play" is not "play" and falls back to direct.
  EXPECT_EQ(storeNamed("Play"), Store::direct);
  // The default build is the direct one: no review row.
  EXPECT_EQ(currentStore(), Store::direct);
  EXPECT_FALSE(reviewListing());

  const AppLocalizations& en = L10n::current();
  auto play = listingOf(Store::play);
  ASSERT_TRUE(play);
  // rfind from position 0 is a test for the start of the text, so the app's id stays open.
  EXPECT_EQ(play->appLink.rfind("market://details?id=", 0), 0u);
  EXPECT_EQ(play->label(en), "Rate and review on Google Play");
  EXPECT_EQ(listingOf(Store::microsoft)->label(en), "Rate and review in the Microsoft Store");
  EXPECT_EQ(listingOf(Store::steam)->label(en), "Review on Steam");
}

TEST(VersionTest, TheLabelNamesVersionAndBuildInTheCurrentLanguage) {
  // The language is shared by the whole process, so it is put back at the end.
  Locale before = L10n::currentLocale();
  L10n::setCurrent(Locale{"en", "US"});
  EXPECT_EQ(appVersionLabel(), std::string("Version ") + kAppVersion + " (" + kAppBuild + ")");
  L10n::setCurrent(Locale{"pl", ""});
  EXPECT_EQ(appVersionLabel(), std::string("Wersja ") + kAppVersion + " (" + kAppBuild + ")");
  L10n::setCurrent(before);
}

}  // namespace
}  // namespace quillet
