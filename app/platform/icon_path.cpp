/*
 * Reads the view box and the path data out of an SVG text into plain segments. `readIcon` finds
 * both attributes by text search and hands the path to a `PathReader`, which walks it once,
 * carrying the current point, the start of the subpath and the last quadratic control point from
 * one command to the next. Relative coordinates become absolute and quadratic curves become cubic
 * ones. Path data that goes wrong is not thrown away: the segments before the fault are kept, with
 * the place where reading stopped.
 */
#include "platform/icon_path.hpp"

#include <cmath>

#include "platform/decimal.hpp"

namespace quillet {

namespace {

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

class PathReader {
 public:
  explicit PathReader(std::string_view d) : d_(d) {}

  PathData read() {
    char command = 0;
    while (true) {
      skipSeparators();
      if (at_ == d_.size()) return std::move(out_);
      // Where this round began: the command letter, or the first argument when a command repeats
      // without its letter. For "M1 2L3" the move is kept and reading stops at 4, the "L" whose
      // second number is missing.
      const std::size_t start = at_;
      const char c = d_[at_];
      if (isCommand(c)) {
        command = c;
        ++at_;
      } else if (command == 0 || command == 'Z' || command == 'z') {
        // Numbers must follow a command, and a close takes none.
        return stop(start);
      }
      // Path data starts with a move.
      if (out_.segments.empty() && command != 'M' && command != 'm') return stop(start);
      // A successful step has added exactly one segment, so `back()` is valid; a failed one has
      // added none.
      if (!step(command) || !finite(out_.segments.back())) return stop(start);
      // Further pairs after a move are lines.
      if (command == 'M') command = 'L';
      if (command == 'm') command = 'l';
    }
  }

 private:
  static bool isCommand(char c) {
    // Cubic curves and arcs (C, S, A) are not in the set, so a path ends where one of them stands.
    return std::string_view("MmLlHhVvQqTtZz").find(c) != std::string_view::npos;
  }

  // Coordinates that add up past the range of a double end the path too.
  bool finite(PathSegment& last) {
    for (double v : last.points) {
      if (!std::isfinite(v)) {
        out_.segments.pop_back();
        return false;
      }
    }
    return true;
  }

  void skipSeparators() {
    while (at_ < d_.size() && (isSpace(d_[at_]) || d_[at_] == ',')) ++at_;
  }

  bool number(double& out) {
    skipSeparators();
    auto n = decimal::read(d_.substr(at_));
    if (!n) return false;
    out = n->value;
    at_ += n->length;
    return true;
  }

  // One segment of `command`, its arguments read; false when they are not all there.
  bool step(char command) {
    // In ASCII the lower-case letters come after the upper-case ones. Absolute commands get an
    // origin of 0, so one formula serves both: from (10, 20), "l5 -5" leads to (15, 15).
    const bool relative = command >= 'a';
    const double ox = relative ? x_ : 0, oy = relative ? y_ : 0;
    double a = 0, b = 0, c = 0, e = 0;
    bool quadratic = false;
    switch (relative ? static_cast<char>(command - 'a' + 'A') : command) {
      case 'M':
        if (!number(a) || !number(b)) return false;
        x_ = startX_ = ox + a;
        y_ = startY_ = oy + b;
        add(PathSegment::Kind::move, {x_, y_});
        break;
      case 'L':
        if (!number(a) || !number(b)) return false;
        lineTo(ox + a, oy + b);
        break;
      case 'H':
        if (!number(a)) return false;
        lineTo(ox + a, y_);
        break;
      case 'V':
        if (!number(a)) return false;
        lineTo(x_, oy + a);
        break;
      case 'Q':
        if (!number(a) || !number(b) || !number(c) || !number(e)) return false;
        quadraticTo(ox + a, oy + b, ox + c, oy + e);
        quadratic = true;
        break;
      // With the current point (10, 0) and the last control point (5, 5), the mirrored one is (15,
      // -5).
      case 'T': {
        if (!number(a) || !number(b)) return false;
        // The control point is the previous one mirrored, or the current point.
        const double qx = lastQuadratic_ ? 2 * x_ - controlX_ : x_;
        const double qy = lastQuadratic_ ? 2 * y_ - controlY_ : y_;
        quadraticTo(qx, qy, ox + a, oy + b);
        quadratic = true;
        break;
      }
      default:  // 'Z'
        add(PathSegment::Kind::close, {});
        // A close returns to the start of the subpath, and a relative command after it counts from
        // there.
        x_ = startX_;
        y_ = startY_;
        break;
    }
    // Any command but Q and T clears this, so a T after a line does not mirror an outdated control
    // point.
    lastQuadratic_ = quadratic;
    return true;
  }

  void add(PathSegment::Kind kind, std::array<double, 6> points) {
    out_.segments.push_back({kind, points});
  }

  void lineTo(double x, double y) {
    x_ = x;
    y_ = y;
    add(PathSegment::Kind::line, {x, y});
  }

  // A quadratic Bézier is the cubic whose control points lie two thirds of the way from
  // each end towards the quadratic's one control point.
  void quadraticTo(double qx, double qy, double x, double y) {
    // Must run before `x_` and `y_` change, as they are still the curve's start. From (0, 0) by
    // way of (3, 3) to (6, 0) the cubic's control points are (2, 2) and (4, 2). The quadratic's
    // own point is stored below, since T mirrors that one.
    add(PathSegment::Kind::curve, {x_ + 2.0 / 3 * (qx - x_), y_ + 2.0 / 3 * (qy - y_),
                                   x + 2.0 / 3 * (qx - x), y + 2.0 / 3 * (qy - y), x, y});
    controlX_ = qx;
    controlY_ = qy;
    x_ = x;
    y_ = y;
  }

  PathData stop(std::size_t at) {
    out_.whole = false;
    out_.stoppedAt = at;
    return std::move(out_);
  }

  std::string_view d_;
  std::size_t at_ = 0;
  PathData out_;
  double x_ = 0, y_ = 0, startX_ = 0, startY_ = 0, controlX_ = 0, controlY_ = 0;
  bool lastQuadratic_ = false;
};

// The value of the first attribute ` name="…"` in `svg`.
std::optional<std::string_view> attribute(std::string_view svg, std::string_view name) {
  // The leading space keeps a search for `d` from matching the end of `id="`.
  std::string key = " ";
  key += name;
  key += "=\"";
  auto at = svg.find(key);
  if (at == std::string_view::npos) return std::nullopt;
  at += key.size();
  auto end = svg.find('"', at);
  if (end == std::string_view::npos) return std::nullopt;
  return svg.substr(at, end - at);
}

bool readViewBox(std::string_view text, IconPath& icon) {
  // Filled in as the numbers are read, so after a failure `icon` may be half changed and must be
  // dropped, as `readIcon` does.
  double* values[] = {&icon.x, &icon.y, &icon.width, &icon.height};
  std::size_t at = 0;
  for (double* value : values) {
    while (at < text.size() && (isSpace(text[at]) || text[at] == ',')) ++at;
    auto n = decimal::read(text.substr(at));
    if (!n) return false;
    *value = n->value;
    at += n->length;
  }
  while (at < text.size() && isSpace(text[at])) ++at;
  // Exactly four numbers and a positive size: "0 0 24 24" passes, a fifth number or a zero width
  // does not.
  return at == text.size() && icon.width > 0 && icon.height > 0;
}

}  // namespace

PathData readPathData(std::string_view d) {
  return PathReader(d).read();
}

std::optional<IconPath> readIcon(std::string_view svg) {
  IconPath icon;
  // A missing view box keeps the defaults of `IconPath`; a malformed one rejects the icon.
  if (auto box = attribute(svg, "viewBox"); box && !readViewBox(*box, icon)) return std::nullopt;
  auto d = attribute(svg, "d");
  if (!d) return std::nullopt;
  // Broken path data still gives an icon; callers must look at `path.whole` to tell.
  icon.path = readPathData(*d);
  return icon;
}

}  // namespace quillet
