/*
 * Turns a PartyView, one reading of the active party, into the strings, counts and row structs
 * that the bar and the dialogs put on screen. Nothing is kept between calls and the view is not
 * changed, so the functions may be called in whatever order a screen needs, and a changed party is
 * shown by calling them again with a new view. Texts come from the localization current at the
 * call. While the view has no state yet, functions that read it fall back to an empty list, no row
 * or a default text. Masking of names follows the settings the view points to, and a null pointer
 * there means no masking.
 */
#include "party/screens/bar/party_bar_text.hpp"

#include <algorithm>

#include "game/solver/streamer.hpp"
#include "game/solver/time_format.hpp"
#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"
#include "net/party/party_rules.hpp"
#include "platform/text.hpp"
#include "settings/settings.hpp"
#include "theme/player_colors.hpp"

namespace quillet::party_bar_text {

namespace {

// Connected players beyond this many get no circle; they are counted in `more` and still named in
// the tooltip.
constexpr std::size_t kDrawnAvatars = 5;

std::string titleOr(const std::string& title) {
  return title.empty() ? L10n::current().partyUntitledPuzzle() : title;
}

}  // namespace

// The separator goes in once `out` holds text, so one part stands alone and no parts give "". An
// empty first part leaves no separator behind: {"", "a"} gives "a".
std::string joined(const std::vector<std::string>& parts, const std::string& separator) {
  std::string out;
  for (const std::string& part : parts) {
    if (!out.empty()) out += separator;
    out += part;
  }
  return out;
}

bool namesHidden(const PartyView& view) {
  return view.settings && (view.settings->streamerMode || !view.settings->showOtherNames);
}

std::string shownName(const PartyView& view, const std::string& name) {
  if (!view.settings) return name;
  return streamer::shownName(*view.settings, name);
}

// Players who dropped out stay in the roster with `connected` false, so the roster's size would
// count too many here.
int connectedCount(const PartyView& view) {
  if (!view.state) return 1;
  return static_cast<int>(std::count_if(view.state->roster.begin(), view.state->roster.end(),
                                        [](const PartyPlayer& p) { return p.connected; }));
}

// A team name is masked by the same settings as a player's name; the localized fallbacks are shown
// as they are.
std::string title(const PartyView& view) {
  if (view.state && !view.state->team.empty()) return shownName(view, view.state->team);
  const auto& m = L10n::current();
  return view.host ? m.partyYourParty() : m.partyBarAQuillet();
}

std::string status(const PartyView& view) {
  const auto& m = L10n::current();
  std::vector<std::string> parts;
  if (!view.host) {
    std::string hostName = view.hostName;
    if (view.state) {
      // The host named in the roster wins over the view's `hostName`, which serves until a state
      // with a host is there.
      if (const PartyPlayer* h = view.state->host()) hostName = h->name;
    }
    parts.push_back(m.partyBarHostedBy(shownName(view, hostName)));
  } else {
    parts.push_back(view.global ? m.partyBarHostingOnline() : m.partyBarHostingWifi());
    const bool streamerMode = view.settings && view.settings->streamerMode;
    // Streamer mode drops the code from the line altogether. Hiding other names alone leaves it
    // in, which is why namesHidden() is not asked here.
    if (view.requireCode && !view.code.empty() && !streamerMode) {
      parts.push_back(m.solverHostingCode(view.code));
    }
  }
  parts.push_back(m.partyPlayerCount(connectedCount(view)));
  return joined(parts, m.partySeparator());
}

// Reads a whole code point instead of a byte, so a first letter of several UTF-8 bytes, such as
// "é", is not cut apart.
std::string letterOf(const std::string& name) {
  if (name.empty()) return "?";
  std::size_t at = 0;
  const char32_t first = text::nextCodePoint(name, at);
  std::string one;
  text::appendUtf8(one, first);
  return text::toUpper(one);
}

// Walks the roster once, in its order, for circles, count and tooltip together. With seven
// connected players it gives five circles, "+2", seven names and a width of 4 * 20 + 32 = 112.
AvatarStrip avatars(const PartyView& view) {
  AvatarStrip strip;
  if (!view.state) return strip;
  const auto& m = L10n::current();
  const bool hidden = namesHidden(view);
  std::vector<std::string> names;
  int connected = 0;
  for (const PartyPlayer& p : view.state->roster) {
    if (!p.connected) continue;
    ++connected;
    // The cap stops the circles but not the loop: `connected` and `names` must run on for "+n" and
    // the tooltip to cover everyone.
    if (strip.circles.size() < kDrawnAvatars) {
      strip.circles.push_back(
          {letterOf(hidden ? streamer::initials(p.name) : p.name.str()), playerColor(p.color)});
    }
    // The user's own name is put in the tooltip unmasked, while the circle's letter above follows
    // the settings for all players alike.
    if (p.id == view.myId) {
      names.push_back(m.partyPlayerYou(p.name));
    } else {
      names.push_back(hidden ? streamer::initials(p.name) : p.name.str());
    }
  }
  const int drawn = static_cast<int>(strip.circles.size());
  if (connected > drawn) strip.more = "+" + std::to_string(connected - drawn);
  strip.tooltip = joined(names, m.partyNameListSeparator());
  strip.width = drawn == 0 ? 0 : (drawn - 1) * 20 + 32;
  return strip;
}

// The first case that fits wins: a puzzle being played, then a finished one, then the oldest entry
// in the list of suggestions. A host who has just finished is thus offered the next pick even when
// suggestions wait.
std::optional<NowRow> now(const PartyView& view) {
  if (!view.state) return std::nullopt;
  const auto& m = L10n::current();
  const PartyState& s = *view.state;
  if (s.phase == PartyPhase::puzzle && s.puzzle) {
    NowRow row{NowRow::Icon::grid, m.partyBarPlayingNow(titleOr(s.puzzle->title)),
               view.inPuzzle ? NowRow::Action::none : NowRow::Action::rejoin, ""};
    return row;
  }
  if (s.phase == PartyPhase::finished && s.puzzle) {
    std::optional<std::string> time;
    // The last history entry supplies the solving time; with an empty history the wording without
    // a time is used.
    if (!s.history.empty()) time = formatTime(s.history.back().seconds);
    NowRow row{NowRow::Icon::trophy, "", NowRow::Action::none, ""};
    const std::string puzzleTitle = titleOr(s.puzzle->title);
    if (view.host) {
      row.text =
          time ? m.partyBarSolvedHostIn(*time, puzzleTitle) : m.partyBarSolvedHost(puzzleTitle);
      row.action = NowRow::Action::pickNext;
    } else {
      row.text = time ? m.partyBarSolvedGuestIn(*time) : m.partyBarSolvedGuest();
    }
    return row;
  }
  if (view.host && !s.suggestions.empty()) {
    const Suggestion& first = s.suggestions.front();
    const std::string suggested = titleOr(first.title);
    std::string text;
    if (first.by == view.myId) {
      text = m.partyBarSuggestedByYou(suggested);
    } else {
      // The suggester may no longer be in the roster; the lookup then gives null and a general
      // wording replaces the name.
      const PartyPlayer* by = s.player(first.by);
      text =
          m.partyBarSuggestedBy(shownName(view, by ? by->name.str() : m.partyAPlayer()), suggested);
    }
    return NowRow{NowRow::Icon::bulb, text, NowRow::Action::playThis, first.key};
  }
  return std::nullopt;
}

// `compact` shortens the label and nothing else: without TVs a compact bar says the short text but
// the button still opens the add-a-TV flow.
TvButton tvButton(const PartyView& view, bool compact) {
  const auto& m = L10n::current();
  const bool hasTvs = view.state && !view.state->tv.screens.empty();
  return {hasTvs || compact ? m.partyBarTv() : m.partyBarAddTv(), !hasTvs};
}

int suggestionCount(const PartyView& view) {
  return view.state ? static_cast<int>(view.state->suggestions.size()) : 0;
}

std::string dialogTitle(const PartyView& view, bool started) {
  const auto& m = L10n::current();
  if (started && view.host) return m.partyStartedTitle();
  if (view.state && !view.state->team.empty()) return shownName(view, view.state->team);
  return m.partyYourParty();
}

// An online party is settled before the code is looked at, so `requireCode` matters just for a
// Wi-Fi party.
std::optional<std::string> startedLine(const PartyView& view, bool started) {
  if (!started || !view.host) return std::nullopt;
  const auto& m = L10n::current();
  if (view.global) return m.partyStartedOnline();
  return view.requireCode ? m.partyStartedWifiCode() : m.partyStartedWifiOpen();
}

std::vector<PlayerRow> playerRows(const PartyView& view) {
  std::vector<PlayerRow> rows;
  if (!view.state) return rows;
  const auto& m = L10n::current();
  for (const PartyPlayer& p : view.state->roster) {
    PlayerRow row;
    const std::string shown = shownName(view, p.name);
    row.letter = letterOf(shown);
    row.color = playerColor(p.color);
    // The user's own row carries the name unmasked; its letter still comes from the masked form.
    row.title = p.id == view.myId ? m.partyPlayerYou(p.name) : shown;
    std::vector<std::string> marks;
    if (p.host) marks.push_back(m.peopleHost());
    if (!p.connected) marks.push_back(m.partyDialogAway());
    // A connected guest has no marks, which leaves the subtitle empty.
    row.subtitle = joined(marks, m.partySeparator());
    rows.push_back(std::move(row));
  }
  return rows;
}

std::string addTvLine(const PartyView& view) {
  const auto& m = L10n::current();
  if (!view.host) return m.partyDialogAddTvGuest();
  const bool hasTvs = view.state && !view.state->tv.screens.empty();
  return hasTvs ? m.partyDialogAddTvAnother() : m.partyDialogAddTvFirst();
}

// `nextName` is shown as given. There is no view here to mask it with, so the caller has to pass
// it through shownName() first.
std::string hostLeaveBody(const std::optional<std::string>& nextName, bool hasTvs) {
  const auto& m = L10n::current();
  if (!nextName) return hasTvs ? m.partyLeaveBodyNextPlayerTv() : m.partyLeaveBodyNextPlayer();
  return hasTvs ? m.partyLeaveBodyTv(*nextName) : m.partyLeaveBody(*nextName);
}

std::vector<SuggestionRow> suggestionRows(const PartyView& view) {
  std::vector<SuggestionRow> rows;
  if (!view.state) return rows;
  const auto& m = L10n::current();
  const PartyState& s = *view.state;
  const PartyRule& rule = party_rules::ruleFor(s.rules);
  for (const Suggestion& suggestion : s.suggestions) {
    SuggestionRow row;
    row.id = suggestion.id;
    row.key = suggestion.key;
    row.title = titleOr(suggestion.title);
    std::vector<std::string> parts;
    if (suggestion.by == view.myId) {
      parts.push_back(m.partySuggestedByYou());
    } else {
      const PartyPlayer* by = s.player(suggestion.by);
      const std::string name = by ? by->name.str() : m.partyAPlayer();
      parts.push_back(m.partySuggestedBy(namesHidden(view) ? streamer::initials(name) : name));
    }
    // A width of 0 leaves the size out of the line; 15 by 13 adds "15x13".
    if (suggestion.w > 0) {
      parts.push_back(std::to_string(suggestion.w) + "x" + std::to_string(suggestion.h));
    }
    row.subtitle = joined(parts, m.partySeparator());
    row.withdraw = rule.mayWithdraw(s, view.myId, suggestion);
    // The party's rule decides who may start a suggestion, and on top of it nothing can be started
    // while a puzzle is being played. Withdrawing has no such limit here.
    row.play = s.phase != PartyPhase::puzzle && rule.mayStart(s, view.myId, suggestion);
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace quillet::party_bar_text
