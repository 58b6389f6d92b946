/*
 * Checks how names map to Store values, what the default build reports, and the texts of the store
 * listings and the version label.
 */
#include "stores.hpp"

#include <gtest/gtest.h>

#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"
#include "version.hpp"

namespace quillet {
namespace {

TEST(StoresTest, StoreNamesAndListings) {
  EXPECT_EQ(storeNamed("play"), Store::play);
  EXPECT_EQ(storeNamed("microsoft"), Store::microsoft);
  EXPECT_EQ(storeNamed("steam"), Store::steam);
  EXPECT_EQ(storeNamed("direct"), Store::direct);
  EXPECT_EQ(storeNamed(""), Store::direct);
  // Matching is case-sensitive, and a name that matches nothing falls back to direct, as the empty
  // one does.
  EXPECT_EQ(storeNamed("Play"), Store::direct);
  // The default build is the direct one: no review row.
  EXPECT_EQ(currentStore(), Store::direct);
  EXPECT_FALSE(reviewListing());

  const AppLocalizations& en = L10n::current();
  auto play = listingOf(Store::play);
  ASSERT_TRUE(play);
  // rfind with position 0 can match only at the very start, so this is a prefix test.
  EXPECT_EQ(play->appLink.rfind("market://details?id=", 0), 0u);
  EXPECT_EQ(play->label(en), "Rate and review on Google Play");
  EXPECT_EQ(listingOf(Store::microsoft)->label(en), "Rate and review in the Microsoft Store");
  EXPECT_EQ(listingOf(Store::steam)->label(en), "Review on Steam");
}

TEST(VersionTest, TheLabelNamesVersionAndBuild) {
  EXPECT_EQ(appVersionLabel(), "Version 3.4.3 (27)");
}

}  // namespace
}  // namespace quillet
