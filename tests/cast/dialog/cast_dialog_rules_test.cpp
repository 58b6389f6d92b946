#include "cast/dialog/cast_dialog_rules.hpp"

#include <gtest/gtest.h>

#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"
#include "l10n/message_codes.hpp"

using namespace quillet;

TEST(CastDialogRules, ClaimProblemsInTheDialogsWords) {
  L10n::setCurrent(L10n::resolve("de"));
  const AppLocalizations& de = L10n::current();
  const auto en = lookupAppLocalizations("en_US");
  struct Case {
    std::string relay;
    Message kept;
  } cases[] = {
      // Both wordings of the relay for a code no TV shows become the dialog's own advice.
      {"No TV is showing code K7PM2XQRHT.", msg::castClaimNoTv()},
      {"No TV shows that code.", msg::castClaimNoTv()},
      // The host's own server messages, in the language of the moment, become codes again.
      {de.netServerNoAnswer(), msg::netServerNoAnswer()},
      {en->netServerUnreachable(), msg::netServerUnreachable()},
      {de.tvCouldNotAdd(), msg::tvCouldNotAdd()},
      // Anything else the relay says stays its own words.
      {"Room is full.", Message::text("Room is full.")},
      {"no TV is showing", Message::text("no TV is showing")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.relay);
    EXPECT_EQ(cast_dialog::claimProblem(c.relay), c.kept);
  }
  EXPECT_NE(de.castClaimNoTv().rfind("No TV", 0), 0u);  // German, not the relay's English
  EXPECT_EQ(cast_dialog::fireTvProblem(FireTvProblem::unreachable, "Den").in(*en),
            "Could not reach Den.");
  EXPECT_EQ(cast_dialog::fireTvProblem(FireTvProblem::notStarted, "Den").in(*en),
            "Den did not start QUILLET.");
  EXPECT_EQ(
      cast_dialog::fireTvProblem(FireTvProblem::noCode, "Den").in(*en),
      "QUILLET opened on Den, but no code came back. If the TV shows a code, enter it above.");
  L10n::setCurrent(L10n::resolve("en_US"));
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
