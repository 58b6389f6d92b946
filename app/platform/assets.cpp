/*
 * Builds asset paths, looking up the base folder afresh on each call; without an executable folder
 * it falls back to the working directory.
 */
#include "platform/assets.hpp"

#include <cstdlib>

#include "platform/env.hpp"

namespace quillet::assets {

std::filesystem::path folder() {
  if (const char* env = std::getenv("QUILLET_ASSETS"); env && *env) return env;
  auto exe = executableFolder();
  return exe ? *exe / "data" / "assets" : std::filesystem::path("data/assets");
}

std::filesystem::path path(std::string_view relative) {
  return folder() / relative;
}

}  // namespace quillet::assets
