/*
 * Reads and writes the rules for how much help a solve may use, and words the share of hints
 * taken. A value held as nlohmann's is turned into text and parsed again, so that both ways of
 * reading end in `read` and share its fallbacks. Three tables tie the stored names to the
 * enumerations by position, and reading and writing both go through them. The hint line depends on
 * the percentage and is left out when there is none.
 */
#include "game/model/assists.hpp"

#include <array>
#include <cmath>

#include "l10n/app_localizations.hpp"
#include "platform/json.hpp"
#include "platform/json_in.hpp"

namespace quillet {

namespace {

// The stored names, in the order of their enumerations.
constexpr auto kModes = std::to_array<std::string_view>({"off", "word", "square", "grid"});
constexpr auto kActions =
    std::to_array<std::string_view>({"checkSquare", "checkWord", "checkPuzzle", "revealSquare",
                                     "revealWord", "revealPuzzle", "revealErrors"});
constexpr auto kLifesavers =
    std::to_array<std::string_view>({"firstLetter", "nextLetter", "randomLetter", "askFriend"});
// The names are found by casting an enumerator to an index, so each table must match its
// enumeration in length and order. These checks cover the length only, and each names the last
// enumerator: one added after it must be put here too.
static_assert(kModes.size() == static_cast<std::size_t>(CheckMode::grid) + 1);
static_assert(kActions.size() == static_cast<std::size_t>(AssistAction::revealErrors) + 1);
static_assert(kLifesavers.size() == static_cast<std::size_t>(Lifesaver::askFriend) + 1);

// The members of `names` that an array names; all of them for a value that is no array.
template <typename E, std::size_t N>
std::set<E> selected(const JsonTapeValue& value, const std::array<std::string_view, N>& names) {
  std::set<E> out;
  // A null or an object selects everything, but an empty array selects nothing.
  if (!value.isArray()) {
    for (std::size_t i = 0; i < N; ++i) out.insert(static_cast<E>(i));
    return out;
  }
  // Unknown names and elements that are not strings are skipped, and the set absorbs repeats:
  // ["checkWord", 5, "x", "checkWord"] gives checkWord alone.
  value.forEachElement(value.size(), [&](const JsonTapeValue& v) {
    if (!v.isString()) return;
    for (std::size_t i = 0; i < N; ++i) {
      if (names[i] == v.str()) out.insert(static_cast<E>(i));
    }
  });
  return out;
}

}  // namespace

std::string_view check_mode::name(CheckMode mode) {
  return kModes[static_cast<std::size_t>(mode)];
}

std::string_view assistActionName(AssistAction a) {
  return kActions[static_cast<std::size_t>(a)];
}
std::string_view lifesaverName(Lifesaver l) {
  return kLifesavers[static_cast<std::size_t>(l)];
}

std::set<AssistAction> AssistRules::allActions() {
  std::set<AssistAction> s;
  // The table stands in for the enumeration's size. It is constexpr, so this also works for rules
  // built during static initialisation.
  for (std::size_t i = 0; i < kActions.size(); ++i) s.insert(static_cast<AssistAction>(i));
  return s;
}

std::set<Lifesaver> AssistRules::allLifesavers() {
  std::set<Lifesaver> s;
  for (std::size_t i = 0; i < kLifesavers.size(); ++i) s.insert(static_cast<Lifesaver>(i));
  return s;
}

AssistRules AssistRules::read(const JsonTapeValue& value, bool autocheck) {
  static const AssistRules defaults;
  const CheckMode fallback = autocheck ? CheckMode::grid : CheckMode::off;
  AssistRules r;
  // Set before the object test, so that a value of another type still follows `autocheck`.
  r.checking = fallback;
  if (!value.isObject()) return r;
  // The members as they come: a repeated name ends with its last value.
  value.forEachMember([&](std::string_view name, const JsonTapeValue& v) {
    // Falls back to the default and not to the current value, so a wrongly typed repeat undoes an
    // earlier good one.
    const auto flag = [&](bool byDefault) { return v.isBool() ? v.isTrue() : byDefault; };
    if (name == "checking") {
      // Starts again from the fallback for the same reason: with `autocheck`, "word" followed by a
      // repeat with an unknown name ends as grid, not word.
      r.checking = fallback;
      for (std::size_t i = 0; i < kModes.size(); ++i) {
        if (v.isString() && kModes[i] == v.str()) r.checking = static_cast<CheckMode>(i);
      }
    } else if (name == "tellFullWrong") {
      r.tellFullWrong = flag(defaults.tellFullWrong);
    } else if (name == "markCorrect") {
      r.markCorrect = flag(defaults.markCorrect);
    } else if (name == "allowed") {
      r.allowed = selected<AssistAction>(v, kActions);
    } else if (name == "protectCorrect") {
      r.protectCorrect = flag(defaults.protectCorrect);
    } else if (name == "showRevealed") {
      r.showRevealed = flag(defaults.showRevealed);
    } else if (name == "lifesavers") {
      r.lifesavers = selected<Lifesaver>(v, kLifesavers);
    }
  });
  return r;
}

AssistRules AssistRules::fromJson(const Json& json, bool autocheck) {
  // Read from its text by the one reader of the rules (stored rules are small; a value
  // that does not read is no object).
  const std::string text = json.dump(-1, ' ', false, Json::error_handler_t::replace);
  const std::optional<JsonDocument> doc =
      JsonDocument::parseTapeOnly(text, text.size() + 1, std::size_t{1} << 16);
  return read(doc ? doc->tapeRoot() : JsonTapeValue(), autocheck);
}

// Writes each member even at its default. A stored "off" therefore stays off when read with
// `autocheck` set, where a missing "checking" would become grid.
Json AssistRules::toJson() const {
  Json out = Json::object();
  out["checking"] = std::string(check_mode::name(checking));
  out["tellFullWrong"] = tellFullWrong;
  out["markCorrect"] = markCorrect;
  Json a = Json::array();
  for (AssistAction x : allowed)
    a.push_back(std::string(assistActionName(x)));  // std::set is in enum order
  out["allowed"] = std::move(a);
  out["protectCorrect"] = protectCorrect;
  out["showRevealed"] = showRevealed;
  Json l = Json::array();
  for (Lifesaver x : lifesavers) l.push_back(std::string(lifesaverName(x)));
  out["lifesavers"] = std::move(l);
  return out;
}

namespace assists {

// 3 of 25 gives "12", 1 of 200 is 0.5 and rounds up to "1", and 1 of 300 rounds to 0 and gives
// "<1". Multiplying by 100.0 works in double, which avoids integer overflow and truncation. More
// revealed than squares gives over 100, as nothing caps it.
std::optional<std::string> hintPercent(int revealed, int squares) {
  if (revealed < 1 || squares < 1) return std::nullopt;
  // std::round rounds halves away from zero.
  const double percent = std::round(revealed * 100.0 / squares);
  if (percent == 0) return "<1";
  return std::to_string(static_cast<long long>(percent));
}

std::optional<std::string> hintLine(int revealed, int squares, const AppLocalizations& messages) {
  auto percent = hintPercent(revealed, squares);
  if (!percent) return std::nullopt;
  return messages.assistHintCount(revealed, *percent);
}

}  // namespace assists

}  // namespace quillet
