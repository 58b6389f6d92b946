#pragma once

// Unofficial feeds: feeds from other sources, used only while the user's setting
// `unofficialFeeds` is on.

#include <functional>
#include <string>

namespace quillet::unofficial {

// Whether unofficial feeds may be used: by default the live setting, read anew on
// every call. Replaceable (tests).
std::function<bool()>& unofficialAllowed();

// The texts of the settings switch and of the library's heading note, in the current
// language.
std::string unofficialSwitchTitle();
std::string unofficialSwitchLine();
std::string unofficialHeadingNote();

}  // namespace quillet::unofficial
