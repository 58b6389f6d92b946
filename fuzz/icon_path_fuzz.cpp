// libFuzzer target for the icon reader: the input as a whole icon file and as path data.
// Reading must end on every input, and what it reports must hold together; anything else
// aborts.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/icon_path.hpp"

using namespace quillet;

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

void checkPath(const PathData& path, std::size_t size) {
  // Every segment reads at least one character.
  check(path.segments.size() <= size);
  check(path.whole ? path.stoppedAt == 0 : path.stoppedAt < size);
  check(path.segments.empty() || path.segments.front().kind == PathSegment::Kind::move);
  for (const auto& segment : path.segments) {
    for (double v : segment.points) check(std::isfinite(v));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  checkPath(readPathData(text), size);
  if (auto icon = readIcon(text)) {
    check(icon->width > 0 && icon->height > 0);
    check(std::isfinite(icon->width) && std::isfinite(icon->height));
  }
  return 0;
}
