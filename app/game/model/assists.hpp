#pragma once

// How much help a solve may use: automatic checking, the on-demand check and reveal
// actions, the lifesavers and three display and protection switches.

#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "platform/json_fwd.hpp"

namespace quillet {

class JsonTapeValue;

class AppLocalizations;

enum class CheckMode { off, word, square, grid };
enum class AssistAction {
  checkSquare,
  checkWord,
  checkPuzzle,
  revealSquare,
  revealWord,
  revealPuzzle,
  revealErrors
};
enum class Lifesaver { firstLetter, nextLetter, randomLetter, askFriend };

namespace check_mode {
std::string_view name(CheckMode mode);
}  // namespace check_mode

std::string_view assistActionName(AssistAction action);
std::string_view lifesaverName(Lifesaver lifesaver);

class AssistRules {
 public:
  CheckMode checking = CheckMode::off;
  bool tellFullWrong = true;
  bool markCorrect = false;
  std::set<AssistAction> allowed = allActions();
  bool protectCorrect = false;
  bool showRevealed = true;
  std::set<Lifesaver> lifesavers = allLifesavers();

  static std::set<AssistAction> allActions();
  static std::set<Lifesaver> allLifesavers();

  // Never fails: a value that is not an object is read as an empty one; a missing or
  // unknown "checking" gives grid when `autocheck`, else off; wrongly typed switches
  // keep their defaults; "allowed" and "lifesavers" select the members named in an
  // array (anything else: all members).
  // A repeated member counts with its last value.
  static AssistRules read(const JsonTapeValue& value, bool autocheck = false);
  // The same for a value held as nlohmann's.
  static AssistRules fromJson(const Json& json, bool autocheck = false);
  // {"checking", "tellFullWrong", "markCorrect", "allowed", "protectCorrect",
  //  "showRevealed", "lifesavers"}, the sets in enumeration order.
  Json toJson() const;

  bool allows(AssistAction action) const { return allowed.contains(action); }
  bool operator==(const AssistRules&) const = default;
};

namespace assists {
// The share of revealed squares as a whole percentage ("37", "<1" when it rounds to 0);
// nothing when either count is below 1.
std::optional<std::string> hintPercent(int revealed, int squares);
// "3 hints (12%)" in the messages' language; nothing when hintPercent gives nothing.
std::optional<std::string> hintLine(int revealed, int squares, const AppLocalizations& messages);
}  // namespace assists

}  // namespace quillet
