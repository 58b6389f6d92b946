#include "game/model/assists.hpp"

#include <array>
#include <cmath>

#include "l10n/app_localizations.hpp"
#include "platform/json.hpp"

namespace quillet {

namespace {

// The stored names, in the order of their enumerations.
constexpr auto kModes = std::to_array<std::string_view>({"off", "word", "square", "grid"});
constexpr auto kActions =
    std::to_array<std::string_view>({"checkSquare", "checkWord", "checkPuzzle", "revealSquare",
                                     "revealWord", "revealPuzzle", "revealErrors"});
constexpr auto kLifesavers =
    std::to_array<std::string_view>({"firstLetter", "nextLetter", "randomLetter", "askFriend"});
static_assert(kModes.size() == static_cast<std::size_t>(CheckMode::grid) + 1);
static_assert(kActions.size() == static_cast<std::size_t>(AssistAction::revealErrors) + 1);
static_assert(kLifesavers.size() == static_cast<std::size_t>(Lifesaver::askFriend) + 1);

bool flag(const Json& json, const char* key, bool fallback) {
  auto it = json.find(key);
  return it != json.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

template <typename E, std::size_t N>
std::set<E> selected(const Json& json, const char* key,
                     const std::array<std::string_view, N>& names) {
  std::set<E> out;
  auto it = json.find(key);
  if (it == json.end() || !it->is_array()) {
    for (std::size_t i = 0; i < N; ++i) out.insert(static_cast<E>(i));
    return out;
  }
  for (std::size_t i = 0; i < N; ++i) {
    for (const auto& v : *it) {
      if (v.is_string() && v.get_ref<const std::string&>() == names[i]) {
        out.insert(static_cast<E>(i));
        break;
      }
    }
  }
  return out;
}

}  // namespace

std::string_view check_mode::name(CheckMode mode) {
  return kModes[static_cast<std::size_t>(mode)];
}

CheckMode check_mode::parse(const Json& value, CheckMode fallback) {
  if (!value.is_string()) return fallback;
  const auto& s = value.get_ref<const std::string&>();
  for (std::size_t i = 0; i < kModes.size(); ++i) {
    if (kModes[i] == s) return static_cast<CheckMode>(i);
  }
  return fallback;
}

std::string_view assistActionName(AssistAction a) {
  return kActions[static_cast<std::size_t>(a)];
}
std::string_view lifesaverName(Lifesaver l) {
  return kLifesavers[static_cast<std::size_t>(l)];
}

std::set<AssistAction> AssistRules::allActions() {
  std::set<AssistAction> s;
  for (std::size_t i = 0; i < kActions.size(); ++i) s.insert(static_cast<AssistAction>(i));
  return s;
}

std::set<Lifesaver> AssistRules::allLifesavers() {
  std::set<Lifesaver> s;
  for (std::size_t i = 0; i < kLifesavers.size(); ++i) s.insert(static_cast<Lifesaver>(i));
  return s;
}

AssistRules AssistRules::fromJson(const Json& json, bool autocheck) {
  static const Json empty = Json::object();
  const Json& map = json.is_object() ? json : empty;
  AssistRules r;
  auto checking = map.find("checking");
  CheckMode fallback = autocheck ? CheckMode::grid : CheckMode::off;
  r.checking = checking == map.end() ? fallback : check_mode::parse(*checking, fallback);
  r.tellFullWrong = flag(map, "tellFullWrong", true);
  r.markCorrect = flag(map, "markCorrect", false);
  r.allowed = selected<AssistAction>(map, "allowed", kActions);
  r.protectCorrect = flag(map, "protectCorrect", false);
  r.showRevealed = flag(map, "showRevealed", true);
  r.lifesavers = selected<Lifesaver>(map, "lifesavers", kLifesavers);
  return r;
}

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
