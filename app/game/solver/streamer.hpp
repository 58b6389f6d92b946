#pragma once

// How other people's names appear on screen: as they are, or as initials when
// streamer mode is on or other players' names are switched off.

#include <string>
#include <string_view>

namespace quillet {

class Settings;
class Session;

namespace streamer {

// The name as it may be shown: its initials in streamer mode or with other names off.
std::string shownName(const Settings& settings, std::string_view name);
// One or two upper-case initials ("AL" for "Ada Lovelace" and "adaLovelace"), or "?".
std::string initials(std::string_view name);
// `text` with every player name of `session` replaced by its initials when names may
// not be shown. Names are replaced in one pass, the longest first where several start
// at the same place, so that a short name inside a longer one never mangles it.
std::string shownText(const Settings& settings, std::string_view text, const Session* session);

}  // namespace streamer
}  // namespace quillet
