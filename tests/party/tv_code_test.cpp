/*
 * Runs three text functions for TV codes over tables of input and expected output. tvCodeOf takes
 * a whole typed text and gives ten upper-case characters or nothing, tvClaimCodeIn looks for a
 * code behind a claim link, and formatTvCode shapes unfinished input for display instead of
 * refusing it.
 */
#include "party/tv_code.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace quillet;

namespace {

// An empty want means the text must be refused. The rows have no names, so the text itself is
// printed when one fails.
struct Case {
  const char* text;
  std::optional<std::string> want;
};

}  // namespace

TEST(TvCode, TypedCodesAreReadWithoutTheirSpacing) {
  const std::vector<Case> cases = {
      {"K7PM2XQRHT", "K7PM2XQRHT"},
      {"k7pm2-xqrht", "K7PM2XQRHT"},
      {" K7PM2 XQRHT ", "K7PM2XQRHT"},
      {"k7p.m2/xq rh t", "K7PM2XQRHT"},
      {"K7PM2XQRH", std::nullopt},    // nine characters
      {"K7PM2XQRHTA", std::nullopt},  // eleven
      {"K7PM2XQRH0", std::nullopt},   // a zero is refused, not dropped
      {"K7PM2XQRH1", std::nullopt},
      {"K7PM2XQRHI", std::nullopt},
      {"K7PM2XQRHL", std::nullopt},
      {"K7PM2XQRHO", std::nullopt},
      {"K7PM2 XQRHÄ", std::nullopt},  // a non-ASCII letter is dropped, leaving nine
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(tvCodeOf(c.text), c.want) << c.text;
}

// One or two separators may stand between "claim" and the code: "claim//" passes, while none at
// all and "claim///" are refused.
TEST(TvCode, ClaimLinksGiveTheirCode) {
  const std::vector<Case> cases = {
      {"https://quillet.app/tv/claim/k7pm2xqrht", "K7PM2XQRHT"},
      {"https://quillet.app/tv/claim#K7PM2XQRHT", "K7PM2XQRHT"},
      {"https://quillet.app/tv/claim//K7PM2XQRHT", "K7PM2XQRHT"},
      {"https://quillet.app/tv/claim/#K7PM2XQRHT?x=1", "K7PM2XQRHT"},
      {"https://quillet.app/TV/CLAIM/K7PM2XQRHT", "K7PM2XQRHT"},
      {"open ?claim=k7pm2xqrht now", "K7PM2XQRHT"},
      {"https://quillet.app/tv/claim/K7PM2XQRHTX", std::nullopt},  // followed by a letter
      {"https://quillet.app/tv/claim/K7PM2XQRH", std::nullopt},
      {"https://quillet.app/tv/claimK7PM2XQRHT", std::nullopt},
      {"https://quillet.app/tv/claim///K7PM2XQRHT", std::nullopt},
      {"https://quillet.app/tv/claim/K7PM2XQRH0", std::nullopt},
      {"K7PM2XQRHT", std::nullopt},  // a bare code is no link
      // The first link that holds a code counts.
      {"tv/claim/XXXXX tv/claim/ABCDEFGHJK claim=K7PM2XQRHT", "ABCDEFGHJK"},
  };
  for (const Case& c : cases) EXPECT_EQ(tvClaimCodeIn(c.text), c.want) << c.text;
}

// Where tvCodeOf refuses a text over a single 0 or I, the formatter drops such characters:
// k0o1l-ixq keeps K, X and Q. Text that is already formatted must come back unchanged.
TEST(TvCode, TheFieldShowsTwoGroupsOfAtMostTenCodeCharacters) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"k7pm2-xqrht", "K7PM2 XQRHT"},
      {"k7pm2", "K7PM2"},
      {"k7pm2x", "K7PM2 X"},
      {"K7PM2 XQRHT", "K7PM2 XQRHT"},  // already shown so
      {"K7PM2 XQRHTZZ", "K7PM2 XQRHT"},
      {"k0o1l-ixq", "KXQ"},  // characters outside the alphabet go
      {"https://quillet.app/tv/claim/abcdefghjk", "ABCDE FGHJK"},
      {"", ""},
  };
  for (const auto& [typed, shown] : cases) EXPECT_EQ(formatTvCode(typed), shown) << typed;
}
