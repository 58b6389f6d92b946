#include "cast/dialog/cast_dialog_rules.hpp"

#include <gtest/gtest.h>

#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"

using namespace quillet;

TEST(CastDialogRules, ClaimProblemsInTheDialogsWords) {
  L10n::setCurrent(L10n::resolve("de"));
  const AppLocalizations& de = L10n::current();
  EXPECT_EQ(cast_dialog::claimProblem("No TV is showing code K7PM2XQRHT.", de), de.castClaimNoTv());
  EXPECT_NE(de.castClaimNoTv().rfind("No TV", 0), 0u);  // German, not the relay's English
  EXPECT_EQ(cast_dialog::claimProblem("Room is full.", de), "Room is full.");
  EXPECT_EQ(cast_dialog::claimProblem("no TV is showing", de), "no TV is showing");
  L10n::setCurrent(L10n::resolve("en_US"));
  const AppLocalizations& en = L10n::current();
  EXPECT_EQ(cast_dialog::fireTvProblem(FireTvProblem::unreachable, "Den", en),
            "Could not reach Den.");
  EXPECT_EQ(cast_dialog::fireTvProblem(FireTvProblem::notStarted, "Den", en),
            "Den did not start QUILLET.");
  EXPECT_EQ(
      cast_dialog::fireTvProblem(FireTvProblem::noCode, "Den", en),
      "QUILLET opened on Den, but no code came back. If the TV shows a code, enter it above.");
}

TEST(CastDialogRules, OnlyTvsLeavingLowerTheCount) {
  struct Case {
    int claimed, before, now, want;
  };
  const Case cases[] = {
      {2, 2, 1, 1},  // one removed
      {1, 1, 0, 0},  // the last one: the code field returns
      {1, 3, 0, 0},  // never below 0
      {1, 1, 3, 1},  // claims made in the dialog count themselves
      {3, 2, 2, 3}, {cast_dialog::maxClaimed, 0, 0, cast_dialog::maxClaimed},
  };
  for (const Case& c : cases)
    EXPECT_EQ(cast_dialog::claimedAfter(c.claimed, c.before, c.now), c.want)
        << c.claimed << " " << c.before << "->" << c.now;
}

TEST(CastDialogRules, TheTvAppStartsInTheCurrentLocale) {
  EXPECT_EQ(cast_dialog::launchLocale(Locale{"de", "DE"}), "de_DE");
  EXPECT_EQ(cast_dialog::launchLocale(Locale{"fr", ""}), "fr");
  EXPECT_EQ(cast_dialog::launchLocale(Locale{"", ""}), std::nullopt);
}
