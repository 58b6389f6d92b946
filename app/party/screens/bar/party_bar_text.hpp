#pragma once

// What the party bar, the party dialog, the host's leave question and the suggestions
// dialog show, worked out apart from their widgets: titles, status lines, the avatar
// strip, the context row, the rows of players and suggestions, and who may withdraw or
// play a suggestion. Every name of another player passes through streamer mode.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "net/party_state/party_state.hpp"
#include "platform/color_scheme.hpp"

namespace quillet {

class Settings;

// What the party screens read of the active party at one moment.
struct PartyView {
  std::optional<PartyState> state;  // none before the first state arrived
  bool host = false;                // this device hosts
  // Of a host's session.
  bool global = false;
  bool requireCode = false;
  std::string code;
  // Of any session.
  std::string myId;
  std::string hostName;
  bool inPuzzle = false;  // the party puzzle is open on this device
  const Settings* settings = nullptr;
};

namespace party_bar_text {

// The parts one after another, `separator` between each two.
std::string joined(const std::vector<std::string>& parts, const std::string& separator);
// A name as it may be shown (initials in streamer mode or with other names off).
std::string shownName(const PartyView& view, const std::string& name);
// Whether names of others become initials.
bool namesHidden(const PartyView& view);
// Connected roster entries, or 1 without a state.
int connectedCount(const PartyView& view);

// The bar's title and status line.
std::string title(const PartyView& view);
std::string status(const PartyView& view);

// One drawn circle of the avatar strip.
struct Avatar {
  std::string letter;
  Argb color = 0;
};
struct AvatarStrip {
  std::vector<Avatar> circles;  // at most five
  std::string more;             // "+2" for two more connected players, else ""
  std::string tooltip;          // every connected player
  int width = 0;                // (k - 1) * 20 + 32 for k circles, 0 for none
};
AvatarStrip avatars(const PartyView& view);
// The letter of a circle: the first character, upper-cased, of a name; "?" when empty.
std::string letterOf(const std::string& name);

// The context row under the bar.
struct NowRow {
  enum class Icon { grid, trophy, bulb };
  enum class Action { none, rejoin, pickNext, playThis };
  Icon icon = Icon::grid;
  std::string text;
  Action action = Action::none;
  std::string key;  // the suggestion's puzzle key for playThis
};
std::optional<NowRow> now(const PartyView& view);

// The host's TV button: its label, and whether it opens the add-a-TV flow (else the
// party dialog).
struct TvButton {
  std::string label;
  bool addsTv = true;
};
TvButton tvButton(const PartyView& view, bool compact);
// The count marker of the Suggestions button; 0 hides it.
int suggestionCount(const PartyView& view);

// The party dialog's title (`started`: opened right after the host started the party).
std::string dialogTitle(const PartyView& view, bool started);
// The host's guidance line right after the start, else none.
std::optional<std::string> startedLine(const PartyView& view, bool started);
// One row of the party dialog's players.
struct PlayerRow {
  std::string letter;
  Argb color = 0;
  std::string title;
  std::string subtitle;
};
std::vector<PlayerRow> playerRows(const PartyView& view);
// The add-a-TV row's second line.
std::string addTvLine(const PartyView& view);

// The host's leave question.
std::string hostLeaveBody(const std::optional<std::string>& nextName, bool hasTvs);

// One row of the suggestions dialog.
struct SuggestionRow {
  std::string id;
  std::string key;
  std::string title;
  std::string subtitle;
  bool withdraw = false;
  bool play = false;
};
std::vector<SuggestionRow> suggestionRows(const PartyView& view);

}  // namespace party_bar_text

}  // namespace quillet
