/*
 * Checks the texts that the account page shows: dates, clock times, the typed check of a key's
 * end, the key on two lines and the sign-in choices. Most cases are tables of an input and its
 * expected text, in English. Keys are random, so the tests either search for one with the wanted
 * end or compare with the key's own text.
 */
#include "account/page/account_labels.hpp"

#include <gtest/gtest.h>

#include "account/keys/recovery_key.hpp"
#include "account/signin/sign_in_option.hpp"
#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"

using namespace quillet;

namespace {

// A key whose text ends in `end` (the last group), found by trying generated keys.
RecoveryKey keyEndingIn(const std::string& end) {
  // The last group has 32 × 8 = 256 possible values, so about 256 tries are enough on average. An
  // end such as "7X" can never occur, since its left-over bits are not zero, and would run into
  // the throw.
  for (int i = 0; i < 200000; ++i) {
    RecoveryKey key = RecoveryKey::generate();
    if (key.lastGroup() == end) return key;
  }
  throw std::runtime_error("no key ends in " + end);
}

}  // namespace

TEST(AccountLabels, DayLabelsAreUtcDatesWithTheYearOnlyWhenItIsAnother) {
  // 20,517 is 2026-03-05 and 20,453 is 2025-12-31 (UTC).
  struct Case {
    std::int64_t day;
    int currentYear;
    std::string expected;
  };
  // The current year is passed in, so the results do not depend on the day of the test run. The
  // same day appears with and without its year.
  const Case cases[] = {
      {20517, 2026, "Mar 5"},   {20517, 2025, "Mar 5, 2026"},  {0, 1970, "Jan 1"},
      {0, 2026, "Jan 1, 1970"}, {20453, 2026, "Dec 31, 2025"},
  };
  for (const Case& c : cases) EXPECT_EQ(dayLabel(c.day, c.currentYear), c.expected) << c.day;
}

TEST(AccountLabels, ClockTimeHasAPlainSpaceBeforeTheMarker) {
  // Only the shape is checked and not the hour, so the machine's time zone does not matter. U+202F
  // is the narrow no-break space that some locale data puts before AM and PM.
  const std::string text = clockTime(1'772'700'000'000);
  EXPECT_EQ(text.find("\u202F"), std::string::npos) << text;
  const bool marked = text.ends_with(" AM") || text.ends_with(" PM");
  EXPECT_TRUE(marked) << text;
  EXPECT_NE(text.find(':'), std::string::npos) << text;
}

TEST(AccountLabels, KeyEndCheckNormalisesWhatWasTyped) {
  const RecoveryKey key7m = keyEndingIn("7M");
  const RecoveryKey key10 = keyEndingIn("10");
  struct Case {
    const RecoveryKey* key;
    std::string typed;
    bool passes;
  };
  const Case cases[] = {
      {&key7m, "7m", true},    {&key7m, "7 m", true}, {&key7m, "  7-M ", true},
      {&key7m, "7M8", false},  {&key7m, "", false},   {&key7m, key7m.text(), false},
      {&key10, "io", true},    {&key10, "lo", true},  {&key10, "1O", true},
      {&key10, "10 0", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(keyEndMatches(c.typed, *c.key), c.passes) << "'" << c.typed << "' " << c.key->text();
  }
  EXPECT_EQ(normalizedKeyEnd(" a-b\tio l"), "AB101");
}

TEST(AccountLabels, KeyIsShownOnTwoLines) {
  const RecoveryKey key = RecoveryKey::generate();
  const std::string text = key.text();  // QL1-XXXX-XXXX-XXXX-XXXX-XXXX-XXXX-XX
  const std::string shown = keyShownText(key);
  const auto breakAt = shown.find('\n');
  ASSERT_NE(breakAt, std::string::npos);
  // The first 18 characters are the prefix and three groups, 3 + 3 × 5. The dash at position 18
  // gives way to the line break, so the second line starts at 19.
  EXPECT_EQ(shown.substr(0, breakAt), text.substr(0, 18));
  EXPECT_EQ(shown.substr(breakAt + 1), text.substr(19));
  EXPECT_EQ(shown.substr(breakAt + 1).size(), 17u);
}

TEST(SignInOptions, TableOrderTextsAndLabels) {
  const AppLocalizations& m = L10n::current();
  const auto& options = signInOptions();
  struct Row {
    std::string kind;
    bool create;
    std::string title;
    std::string browserLine;
  };
  const Row rows[] = {
      {"google", false, "Continue with Google",
       "Sign in with Google in the browser that just opened, then come back here."},
      {"microsoft", false, "Continue with Microsoft",
       "Sign in with Microsoft in the browser that just opened, then come back here."},
      {"apple", false, "Continue with Apple",
       "Sign in with Apple in the browser that just opened, then come back here."},
      {"steam", false, "Continue with Steam",
       "Sign in with Steam in the browser that just opened, then come back here."},
      {"passkey", true, "Make a passkey", m.signInBrowserLineNewPasskey()},
      {"passkey", false, "Sign in with a passkey", m.signInBrowserLinePasskey()},
  };
  // Has to stop the test on a mismatch, because the loop uses the same index for both tables.
  ASSERT_EQ(options.size(), std::size(rows));
  for (std::size_t i = 0; i < options.size(); ++i) {
    EXPECT_EQ(options[i].kind, rows[i].kind);
    EXPECT_EQ(options[i].create, rows[i].create);
    EXPECT_EQ(options[i].title(m), rows[i].title);
    EXPECT_EQ(options[i].browserLine(m), rows[i].browserLine);
    EXPECT_FALSE(options[i].line(m).empty());
  }
  EXPECT_EQ(methodKindLabel("key", m), "Recovery key");
  EXPECT_EQ(methodKindLabel("google", m), "Google");
  EXPECT_EQ(methodKindLabel("passkey", m), "Passkey");
  // A kind that is not known has no label but still gets an icon, while an unknown platform gets
  // the general "A device".
  EXPECT_EQ(methodKindLabel("fax", m), std::nullopt);
  EXPECT_EQ(methodKindIcon("fax"), "login");
  EXPECT_EQ(platformLabel("linux", m), "Linux");
  EXPECT_EQ(platformLabel("web", m), "Web browser");
  EXPECT_EQ(platformLabel("other", m), "Another device");
  EXPECT_EQ(platformLabel("toaster", m), "A device");
}
