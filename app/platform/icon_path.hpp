#pragma once
// The program's icons: single-path SVG files (Material Symbols), a view box and one path
// made of move, line, horizontal, vertical, quadratic and smooth quadratic segments and
// closes. They are read here into plain segments that any painter can trace, which keeps
// an SVG renderer out of the program's start.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace quillet {

struct PathSegment {
  enum class Kind : std::uint8_t { move, line, curve, close };
  Kind kind = Kind::move;
  // Absolute coordinates: move and line use the first pair (the end point); a curve is a
  // cubic Bézier with two control points and its end point; a close uses none.
  std::array<double, 6> points{};

  bool operator==(const PathSegment&) const = default;
};

struct PathData {
  std::vector<PathSegment> segments;
  // False when reading stopped at a malformed or unknown command; `segments` then holds
  // what came before it, which is what an SVG renderer draws of such a path.
  bool whole = true;
  std::size_t stoppedAt = 0;  // the offset of the first character not read, when not whole
};

// Reads SVG path data. Linear in the length of `d`: every step reads at least one character,
// and reading ends at the first command that is malformed or not one of M L H V Q T Z.
PathData readPathData(std::string_view d);

struct IconPath {
  double x = 0, y = 0, width = 960, height = 960;  // the view box
  PathData path;
};

// The view box and path of an icon file; nothing when the file has no path or its view box
// is not four numbers with a positive size.
std::optional<IconPath> readIcon(std::string_view svg);

}  // namespace quillet
