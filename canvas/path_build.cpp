/*
 * Appends the canvas path methods to a CanvasPath as verbs and 32-bit coordinates, mapping
 * user-space points through the transform on their way in. canvas_path_method picks the method by
 * opcode; arcs and rounded corners end up as cubics through cubic_to. Besides the geometry, the
 * path carries its current point, subpath start and two flags, which later methods read, so an
 * append must leave them in step with what it stored. The current point is kept in mapped
 * coordinates, and arc_to maps it back before doing its geometry.
 */
#include "canvas/path_build.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "canvas/commands.h"

namespace canvas {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2 * std::numbers::pi;
// This is 4/3 tan(part / 4) for a part of a quarter turn, the same factor canvas_arc_segments
// works out for its own parts.
constexpr double kQuarterHandle = 0.5522847498307933;

void map_point(const CanvasTransform& t, double x, double y, float& ox, float& oy) {
  ox = static_cast<float>(t.a * x + t.c * y + t.e);
  oy = static_cast<float>(t.b * x + t.d * y + t.f);
}

void push_point(CanvasPath& path, const CanvasTransform& t, double x, double y) {
  float px, py;
  map_point(t, x, y, px, py);
  path.geometry.coordinates.push_back(px);
  path.geometry.coordinates.push_back(py);
  path.current_x = px;
  path.current_y = py;
}

// Makes sure a draw verb has an open subpath to extend. x and y matter only on a path with no
// current point, where the subpath begins there.
void ensure_subpath(CanvasPath& path, const CanvasTransform& t, double x, double y) {
  if (path.subpath_open) return;
  if (!path.has_current_point) {
    canvas_path_move_to(path, t, x, y);
    return;
  }
  // After a close the new subpath begins at the current point. That point is already mapped, so it
  // is stored as it is; push_point would apply the transform a second time.
  path.geometry.commands.push_back(kVerbMoveTo);
  path.geometry.coordinates.push_back(path.current_x);
  path.geometry.coordinates.push_back(path.current_y);
  path.start_x = path.current_x;
  path.start_y = path.current_y;
  path.subpath_open = true;
}

void close_path(CanvasPath& path) {
  if (!path.subpath_open) return;
  path.geometry.commands.push_back(kVerbClose);
  path.subpath_open = false;
  path.current_x = path.start_x;
  path.current_y = path.start_y;
}

void cubic_to(CanvasPath& path, const CanvasTransform& t, double x1, double y1, double x2, double y2, double x,
              double y) {
  path.geometry.commands.push_back(kVerbCubicTo);
  push_point(path, t, x1, y1);
  push_point(path, t, x2, y2);
  push_point(path, t, x, y);
}

// The point at angle theta of the rotated ellipse, plus k times its tangent.
void ellipse_point(double cx, double cy, double rx, double ry, double cos_r, double sin_r, double theta, double k,
                   double& ox, double& oy) {
  // With k = 0 this is the plain point on the ellipse. A positive k moves it along the direction
  // of growing theta and a negative k against it, which gives the two handles of a cubic from its
  // end angles.
  double ex = rx * (std::cos(theta) - k * std::sin(theta));
  double ey = ry * (std::sin(theta) + k * std::cos(theta));
  ox = cx + cos_r * ex - sin_r * ey;
  oy = cy + sin_r * ex + cos_r * ey;
}

// Numbers from the list; a text other than "" and "false", or a non-zero number, is true.
bool truthy(std::span<const CanvasArg> args, std::size_t i) {
  if (i >= args.size()) return false;
  const CanvasArg& a = args[i];
  if (a.kind == CanvasArgKind::Number) return a.number != 0;
  if (a.kind == CanvasArgKind::Text) return !a.text.empty() && a.text != "false";
  return false;
}

// One quarter arc of a rounded corner, begun at angle theta.
void corner(CanvasPath& path, const CanvasTransform& t, double cx, double cy, double r, double theta) {
  double x1, y1, x2, y2, x, y;
  ellipse_point(cx, cy, r, r, 1, 0, theta, kQuarterHandle, x1, y1);
  ellipse_point(cx, cy, r, r, 1, 0, theta + kPi / 2, -kQuarterHandle, x2, y2);
  ellipse_point(cx, cy, r, r, 1, 0, theta + kPi / 2, 0, x, y);
  cubic_to(path, t, x1, y1, x2, y2, x, y);
}

void arc_to(CanvasPath& path, const CanvasTransform& t, double x1, double y1, double x2, double y2, double r) {
  if (r < 0) r = 0;
  if (!path.has_current_point) {
    canvas_path_move_to(path, t, x1, y1);
    return;
  }
  // The current point can be mapped back only if the transform has an inverse. With a zero or
  // non-finite determinant the call leaves the path unchanged.
  double det = t.a * t.d - t.b * t.c;
  if (det == 0 || !std::isfinite(det)) return;
  // The current point back in user space.
  double dx = path.current_x - t.e, dy = path.current_y - t.f;
  double x0 = (t.d * dx - t.c * dy) / det;
  double y0 = (-t.b * dx + t.a * dy) / det;
  double d1x = x0 - x1, d1y = y0 - y1, d2x = x2 - x1, d2y = y2 - y1;
  double l1 = std::hypot(d1x, d1y), l2 = std::hypot(d2x, d2y);
  double cross = d1x * d2y - d1y * d2x;
  // No arc fits when the radius is zero, the corner coincides with a neighbour or the three points
  // lie on one line, so a line to the corner is drawn instead. Comparing with l1 * l2 keeps the
  // limit independent of scale, and the negated >= also sends NaN this way.
  if (r == 0 || l1 == 0 || l2 == 0 || !(std::fabs(cross) >= l1 * l2 * 1e-9)) {
    canvas_path_line_to(path, t, x1, y1);
    return;
  }
  double cosine = std::clamp((d1x * d2x + d1y * d2y) / (l1 * l2), -1.0, 1.0);
  double h = std::acos(cosine) / 2;
  double u1x = d1x / l1, u1y = d1y / l1, u2x = d2x / l2, u2y = d2y / l2;
  // From (0, 0) with corner (100, 0), end (100, 100) and r = 20, h is 45 degrees and tangent is
  // 20, so the touch points are (80, 0) and (100, 20). The centre lies on the bisector, r / sin(h)
  // or about 28.28 from the corner, at (80, 20).
  double tangent = r / std::tan(h);
  double t1x = x1 + u1x * tangent, t1y = y1 + u1y * tangent;
  double t2x = x1 + u2x * tangent, t2y = y1 + u2y * tangent;
  double bx = u1x + u2x, by = u1y + u2y, bl = std::hypot(bx, by);
  double cx = x1 + bx / bl * (r / std::sin(h)), cy = y1 + by / bl * (r / std::sin(h));
  canvas_path_line_to(path, t, t1x, t1y);
  // The sign of cross tells which way the path turns. In that example it is -10000, so the arc
  // runs clockwise from -90 to 0 degrees.
  canvas_arc_to_cubics(path, t, cross > 0, cx, cy, r, r, 0, std::atan2(t1y - cy, t1x - cx),
                       std::atan2(t2y - cy, t2x - cx));
}

void round_rect(CanvasPath& path, const CanvasTransform& t, std::span<const CanvasArg> args) {
  double x = canvas_arg_number(args, 0), y = canvas_arg_number(args, 1);
  double w = canvas_arg_number(args, 2), h = canvas_arg_number(args, 3);
  double r = 0;
  if (args.size() > 4) {
    const CanvasArg& a = args[4];
    if (a.kind == CanvasArgKind::Number && std::isfinite(a.number)) r = a.number;
    else if (a.kind == CanvasArgKind::NumberList && !a.list.empty() && std::isfinite(a.list[0])) r = a.list[0];
  }
  // A negative size becomes the same rectangle with a positive one: x = 100, w = -40 turns into x
  // = 60, w = 40. x must move before w changes sign.
  if (w < 0) x += w, w = -w;
  if (h < 0) y += h, h = -h;
  // The radius may not exceed half of either side, so neighbouring corners never overlap: for w =
  // 40, h = 10, r = 8 it becomes 5. A negative radius ends as 0 and takes the plain rectangle.
  r = std::max(0.0, std::min({r, w / 2, h / 2}));
  if (r == 0) {
    canvas_path_rect(path, t, x, y, w, h);
    return;
  }
  // One move, four lines and four cubics come to 2 + 8 + 24 = 34 coordinates, the amount
  // kPathBound in the fuzz test allows past the guard.
  canvas_path_move_to(path, t, x + r, y);
  canvas_path_line_to(path, t, x + w - r, y);
  corner(path, t, x + w - r, y + r, r, -kPi / 2);
  canvas_path_line_to(path, t, x + w, y + h - r);
  corner(path, t, x + w - r, y + h - r, r, 0);
  canvas_path_line_to(path, t, x + r, y + h);
  corner(path, t, x + r, y + h - r, r, kPi / 2);
  canvas_path_line_to(path, t, x, y + r);
  corner(path, t, x + r, y + r, r, kPi);
  close_path(path);
  // close_path left the current point at x + r, y. It is moved to the rectangle's corner, where
  // the next draw verb will open its subpath.
  map_point(t, x, y, path.current_x, path.current_y);
}

void add_path(const std::map<std::int32_t, CanvasPath>& stored, CanvasPath& path, const CanvasTransform& t,
              std::span<const CanvasArg> args) {
  if (args.empty() || args[0].kind != CanvasArgKind::PathRef) return;
  auto it = stored.find(args[0].id);
  if (it == stored.end()) return;
  const CanvasPath& source = it->second;
  // An empty path adds nothing and leaves the current point alone.
  if (source.empty()) return;
  if (source.coordinate_count() + path.coordinate_count() > kPathCoordinateLimit) return;
  // The points are mapped into a separate copy first, so the inserts below never read from the
  // vectors they grow, even if source and path are the same object.
  CanvasPath copy = canvas_transform_path(source, t);
  auto& commands = path.geometry.commands;
  auto& coordinates = path.geometry.coordinates;
  commands.insert(commands.end(), copy.geometry.commands.begin(), copy.geometry.commands.end());
  coordinates.insert(coordinates.end(), copy.geometry.coordinates.begin(), copy.geometry.coordinates.end());
  path.subpath_open = source.subpath_open;
  path.has_current_point = source.has_current_point;
  path.start_x = copy.start_x;
  path.start_y = copy.start_y;
  if (!copy.geometry.coordinates.empty()) {
    path.current_x = copy.geometry.coordinates[copy.geometry.coordinates.size() - 2];
    path.current_y = copy.geometry.coordinates.back();
  }
}

}  // namespace

void canvas_path_move_to(CanvasPath& path, const CanvasTransform& t, double x, double y) {
  path.geometry.commands.push_back(kVerbMoveTo);
  push_point(path, t, x, y);
  path.start_x = path.current_x;
  path.start_y = path.current_y;
  path.subpath_open = true;
  path.has_current_point = true;
}

void canvas_path_line_to(CanvasPath& path, const CanvasTransform& t, double x, double y) {
  ensure_subpath(path, t, x, y);
  path.geometry.commands.push_back(kVerbLineTo);
  push_point(path, t, x, y);
}

void canvas_path_rect(CanvasPath& path, const CanvasTransform& t, double x, double y, double w, double h) {
  // A fresh path (fillRect, strokeRect, clearRect) takes its room at once; a
  // growing one keeps growing by doubling.
  if (path.geometry.commands.empty()) path.geometry.commands.reserve(5);
  if (path.geometry.coordinates.empty()) path.geometry.coordinates.reserve(8);
  canvas_path_move_to(path, t, x, y);
  canvas_path_line_to(path, t, x + w, y);
  canvas_path_line_to(path, t, x + w, y + h);
  canvas_path_line_to(path, t, x, y + h);
  close_path(path);
}

void canvas_arc_segments(CanvasPath& path, const CanvasTransform& t, double cx, double cy, double rx, double ry,
                         double rotation, double theta, double sweep) {
  if (sweep == 0 || !std::isfinite(sweep)) return;
  // Each part covers no more than about a quarter turn: a full circle takes 4 cubics, a sweep of
  // 100 degrees 2. The 1e-9 keeps a quarter turn that rounding pushed slightly over from being cut
  // in two.
  int n = std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / (kPi / 2) - 1e-9)));
  double part = sweep / n;
  double k = 4.0 / 3.0 * std::tan(part / 4);
  double cos_r = std::cos(rotation), sin_r = std::sin(rotation);
  for (int i = 0; i < n; ++i) {
    double a0 = theta + part * i, a1 = theta + part * (i + 1);
    double x1, y1, x2, y2, x, y;
    ellipse_point(cx, cy, rx, ry, cos_r, sin_r, a0, k, x1, y1);
    ellipse_point(cx, cy, rx, ry, cos_r, sin_r, a1, -k, x2, y2);
    ellipse_point(cx, cy, rx, ry, cos_r, sin_r, a1, 0, x, y);
    cubic_to(path, t, x1, y1, x2, y2, x, y);
  }
}

void canvas_arc_to_cubics(CanvasPath& path, const CanvasTransform& t, bool anticlockwise, double x, double y,
                          double rx, double ry, double rotation, double start, double end) {
  double sweep = end - start;
  if (!anticlockwise) {
    // Whole turns are tested before fmod, which would reduce a circle from 0 to 2 pi to a sweep of
    // 0 and draw nothing. Going clockwise from 0 to -90 degrees gives a sweep of 270.
    if (sweep >= kTwoPi) {
      sweep = kTwoPi;
    } else {
      sweep = std::fmod(sweep, kTwoPi);
      if (sweep < 0) sweep += kTwoPi;
    }
  } else {
    if (sweep <= -kTwoPi) {
      sweep = -kTwoPi;
    } else {
      sweep = std::fmod(sweep, kTwoPi);
      if (sweep > 0) sweep -= kTwoPi;
    }
  }
  canvas_arc_segments(path, t, x, y, rx, ry, rotation, start, sweep);
}

void canvas_path_ellipse(CanvasPath& path, const CanvasTransform& t, double x, double y, double rx, double ry,
                         double rotation, double start, double end, bool anticlockwise) {
  if (rx < 0 || ry < 0) return;
  double sx, sy;
  ellipse_point(x, y, rx, ry, std::cos(rotation), std::sin(rotation), start, 0, sx, sy);
  if (path.has_current_point) {
    canvas_path_line_to(path, t, sx, sy);
  } else {
    canvas_path_move_to(path, t, sx, sy);
  }
  canvas_arc_to_cubics(path, t, anticlockwise, x, y, rx, ry, rotation, start, end);
}

CanvasPath canvas_transform_path(const CanvasPath& path, const CanvasTransform& t) {
  CanvasPath out;
  out.geometry.commands = path.geometry.commands;
  const auto& in = path.geometry.coordinates;
  out.geometry.coordinates.resize(in.size());
  for (std::size_t i = 0; i + 1 < in.size(); i += 2) {
    map_point(t, in[i], in[i + 1], out.geometry.coordinates[i], out.geometry.coordinates[i + 1]);
  }
  // The start and current points are mapped on their own because they need not be the last stored
  // pair: after a close the current point is the subpath's start.
  map_point(t, path.start_x, path.start_y, out.start_x, out.start_y);
  map_point(t, path.current_x, path.current_y, out.current_x, out.current_y);
  out.subpath_open = path.subpath_open;
  out.has_current_point = path.has_current_point;
  return out;
}

void canvas_path_method(const std::map<std::int32_t, CanvasPath>& stored, CanvasPath& path,
                        const CanvasTransform& t, int opcode, std::span<const CanvasArg> args) {
  if (opcode < kOpAddPath || opcode > kOpRoundRect) return;
  // Size is tested before the method runs, so a path just under the guard can still pass it by one
  // method's coordinates. addPath also tests the sum.
  if (path.coordinate_count() > kPathCoordinateGuard) return;
  auto n = [&](std::size_t i) { return canvas_arg_number(args, i); };
  switch (opcode) {
    case kOpAddPath: add_path(stored, path, t, args); break;
    case kOpArc: {
      double r = std::max(0.0, n(2));
      canvas_path_ellipse(path, t, n(0), n(1), r, r, 0, n(3), n(4), truthy(args, 5));
      break;
    }
    case kOpArcTo: arc_to(path, t, n(0), n(1), n(2), n(3), n(4)); break;
    case kOpBezierCurveTo:
      ensure_subpath(path, t, n(0), n(1));
      cubic_to(path, t, n(0), n(1), n(2), n(3), n(4), n(5));
      break;
    case kOpClosePath: close_path(path); break;
    case kOpEllipse:
      canvas_path_ellipse(path, t, n(0), n(1), n(2), n(3), n(4), n(5), n(6), truthy(args, 7));
      break;
    case kOpLineTo: canvas_path_line_to(path, t, n(0), n(1)); break;
    case kOpMoveTo: canvas_path_move_to(path, t, n(0), n(1)); break;
    case kOpQuadraticCurveTo:
      ensure_subpath(path, t, n(0), n(1));
      path.geometry.commands.push_back(kVerbQuadTo);
      push_point(path, t, n(0), n(1));
      push_point(path, t, n(2), n(3));
      break;
    case kOpRect: canvas_path_rect(path, t, n(0), n(1), n(2), n(3)); break;
    case kOpRoundRect: round_rect(path, t, args); break;
    default: break;
  }
}

}  // namespace canvas
