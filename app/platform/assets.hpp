#pragma once

#include <filesystem>
#include <string_view>

namespace quillet::assets {

// The folder of the application's asset files: the value of QUILLET_ASSETS when it is
// set and not empty, else "data/assets" beside the running executable.
std::filesystem::path folder();

// The path of the asset `relative` (for example "icons/play_arrow-fill.svg").
std::filesystem::path path(std::string_view relative);

}  // namespace quillet::assets
