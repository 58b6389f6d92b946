/*
 * Drives the create dialog's choices without a window: a CreateChoice starts from the stored code
 * setting, takes a series of user steps, and then gives the party options for a typed name. The
 * table tests replay steps through apply() and compare both the options and whether the code row
 * shows. The name tests check trimming and the length limit, and that options are withheld exactly
 * when a name has a problem.
 */
#include "party/screens/start/create_choice.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace quillet;

namespace {

// One step of the user in the create dialog.
enum class Step { wifi, online, askOn, askOff, codeOn, codeOff };

// In want, the values stand in this order: ask to join, online, require code, team.
struct Case {
  const char* what;
  bool storedCode;  // the settings' require-code choice the dialog opens with
  std::vector<Step> steps;
  PartyOptions want;  // team left empty: filled in below
  bool showsCode;
};

void apply(CreateChoice& choice, Step step) {
  switch (step) {
    case Step::wifi:
      choice.chooseOnline(false);
      break;
    case Step::online:
      choice.chooseOnline(true);
      break;
    case Step::askOn:
      choice.setAskToJoin(true);
      break;
    case Step::askOff:
      choice.setAskToJoin(false);
      break;
    case Step::codeOn:
      choice.setRequireCode(true);
      break;
    case Step::codeOff:
      choice.setRequireCode(false);
      break;
  }
}

}  // namespace

// Asking follows the place, on for online and off for Wi-Fi, until the user sets it. Choosing the
// other place returns to that place's default, while choosing the same place again changes
// nothing. Online, then askOff, then online stays off.
TEST(CreateChoice, AskToJoinFollowsWhereFriendsJoinUntilTheUserSetsIt) {
  using S = Step;
  const std::vector<Case> cases = {
      {"opens on this Wi-Fi, not asking, with the stored code choice",
       true,
       {},
       {false, false, true, ""},
       true},
      {"stored code off", false, {}, {false, false, false, ""}, true},
      {"online asks by default and hides the code",
       true,
       {S::online},
       {true, true, true, ""},
       false},
      {"back to Wi-Fi stops asking", true, {S::online, S::wifi}, {false, false, true, ""}, true},
      {"a tap on the chosen row keeps the user's value",
       false,
       {S::online, S::askOff, S::online},
       {false, true, false, ""},
       false},
      {"a tap on the other row discards it",
       true,
       {S::online, S::askOff, S::wifi},
       {false, false, true, ""},
       true},
      {"the user's value on Wi-Fi", true, {S::askOn}, {true, false, true, ""}, true},
      {"code off on Wi-Fi, then online: still returned off",
       true,
       {S::codeOff, S::online},
       {true, true, false, ""},
       false},
      {"a tap on chosen Wi-Fi changes nothing",
       true,
       {S::askOn, S::wifi},
       {true, false, true, ""},
       true},
  };
  for (const Case& c : cases) {
    CreateChoice choice(c.storedCode);
    // Steps build on each other within a case, while each case starts with a fresh choice.
    for (Step step : c.steps) apply(choice, step);
    PartyOptions want = c.want;
    want.team = "The Owls";
    EXPECT_EQ(choice.optionsFor("The Owls"), std::optional<PartyOptions>(want)) << c.what;
    EXPECT_EQ(choice.showsRequireCode(), c.showsCode) << c.what;
  }
}

TEST(CreateChoice, NamesAreTrimmedAndChecked) {
  struct Name {
    std::string typed;
    std::optional<std::string> problem;
    std::string kept;
  };
  // Four bytes in UTF-8, so neither bytes nor visible characters give the count that the limit
  // uses.
  const std::string owl = "\xF0\x9F\xA6\x89";  // one character, two UTF-16 code units
  std::string sixteenOwls, thirtyTwoAs;
  // Sixteen owls make 16 * 2 = 32 code units, exactly the limit; one more letter makes 33 and is
  // refused.
  for (int i = 0; i < 16; ++i) sixteenOwls += owl;
  thirtyTwoAs.assign(32, 'a');
  const std::vector<Name> names = {
      {"  Night Owls \t", std::nullopt, "Night Owls"},
      {"", "Give your party a name.", ""},
      {"   ", "Give your party a name.", ""},
      {thirtyTwoAs, std::nullopt, thirtyTwoAs},
      {thirtyTwoAs + "a", "Keep it to 32 characters.", ""},
      // 17 visible characters fit the field's limit but not the check's 32 code units.
      {sixteenOwls + "x", "Keep it to 32 characters.", ""},
      {sixteenOwls, std::nullopt, sixteenOwls},
  };
  for (const Name& n : names) {
    EXPECT_EQ(create_choice::nameProblem(n.typed), n.problem) << n.typed;
    // Both calls must judge a name alike: no options when there is a problem, otherwise options
    // holding the trimmed name.
    std::optional<PartyOptions> options = CreateChoice(true).optionsFor(n.typed);
    EXPECT_EQ(options.has_value(), !n.problem) << n.typed;
    if (options) {
      EXPECT_EQ(options->team, n.kept);
    }
  }
}

TEST(CreateChoice, StartAnswersHaveTheirTextForms) {
  EXPECT_EQ(partyStartText(PartyStart::create), "PartyStart.create");
  EXPECT_EQ(partyStartText(PartyStart::join), "PartyStart.join");
}
