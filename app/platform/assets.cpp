#include "platform/assets.hpp"

#include <cstdlib>
#include <system_error>

namespace quillet::assets {

std::filesystem::path folder() {
  if (const char* env = std::getenv("QUILLET_ASSETS"); env && *env) return env;
  std::error_code error;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return "data/assets";
  return exe.parent_path() / "data" / "assets";
}

std::filesystem::path path(std::string_view relative) {
  return folder() / relative;
}

}  // namespace quillet::assets
