#pragma once

#include <string>

namespace quillet {

inline constexpr const char* kAppVersion = "3.4.3";
inline constexpr const char* kAppBuild = "27";

// The version label shown to the user, in the current language ("Version 3.4.3 (27)").
std::string appVersionLabel();

}  // namespace quillet
