/*
 * Answers the canvas queries from a context it does not change. canvas_query_answer converts the
 * arguments and, for a point query, picks the current or a stored path in device space;
 * canvas_flatten_path turns it into polylines, which are then tested by crossings or by distance.
 * The query point is compared as given, without the transform.
 */
#include "canvas/queries.h"

#include <algorithm>
#include <cmath>

#include "canvas/commands.h"
#include "canvas/path_build.h"

namespace canvas {

std::vector<CanvasPolyline> canvas_flatten_path(const CanvasPath& path) {
  std::vector<CanvasPolyline> out;
  const auto& p = path.geometry.coordinates;
  std::size_t at = 0;
  auto current = [&]() -> CanvasPolyline& {
    // A verb after a close with no move of its own starts a new polyline, so nothing is added to a
    // closed one.
    if (out.empty() || out.back().closed) out.emplace_back();
    return out.back();
  };
  auto last = [&](double& x, double& y) {
    CanvasPolyline& line = current();
    if (line.points.empty()) {
      x = y = 0;
      return;
    }
    x = line.points[line.points.size() - 2];
    y = line.points.back();
  };
  for (std::uint8_t verb : path.geometry.commands) {
    switch (verb) {
      case kVerbMoveTo:
        if (at + 2 > p.size()) return out;
        out.emplace_back();
        out.back().points = {p[at], p[at + 1]};
        at += 2;
        break;
      case kVerbLineTo: {
        if (at + 2 > p.size()) return out;
        CanvasPolyline& line = current();
        line.points.push_back(p[at]);
        line.points.push_back(p[at + 1]);
        at += 2;
        break;
      }
      case kVerbQuadTo:
      case kVerbCubicTo: {
        std::size_t need = verb == kVerbQuadTo ? 4 : 6;
        if (at + need > p.size()) return out;
        double x0, y0;
        last(x0, y0);
        CanvasPolyline& line = current();
        if (line.points.empty()) line.points = {x0, y0};
        // Sixteen equal steps in t, from 1 because the start point is already in the line. At i =
        // 16 u is 0, so the line ends on the curve's end point. A quadratic from (0, 0) by (8, 16)
        // to (16, 0) passes (8, 8) at i = 8.
        for (int i = 1; i <= 16; ++i) {
          double t = i / 16.0, u = 1 - t;
          double x, y;
          if (verb == kVerbQuadTo) {
            x = u * u * x0 + 2 * u * t * p[at] + t * t * p[at + 2];
            y = u * u * y0 + 2 * u * t * p[at + 1] + t * t * p[at + 3];
          } else {
            x = u * u * u * x0 + 3 * u * u * t * p[at] + 3 * u * t * t * p[at + 2] + t * t * t * p[at + 4];
            y = u * u * u * y0 + 3 * u * u * t * p[at + 1] + 3 * u * t * t * p[at + 3] + t * t * t * p[at + 5];
          }
          line.points.push_back(x);
          line.points.push_back(y);
        }
        at += need;
        break;
      }
      case kVerbClose:
        if (!out.empty()) out.back().closed = true;
        break;
      default: return out;
    }
  }
  return out;
}

bool canvas_point_in_path(const CanvasPath& path, bool evenodd, double x, double y) {
  std::int64_t crossings = 0, winding = 0;
  for (const CanvasPolyline& line : canvas_flatten_path(path)) {
    const auto& q = line.points;
    std::size_t count = q.size() / 2;
    for (std::size_t i = 0; i < count; ++i) {
      // The modulo joins the last point to the first, so an open subpath is tested as if closed.
      std::size_t j = (i + 1) % count;
      double x1 = q[2 * i], y1 = q[2 * i + 1], x2 = q[2 * j], y2 = q[2 * j + 1];
      // Counts the edges crossed by a ray towards larger x. The >= puts an end at exactly y on one
      // side, so a ray through a vertex between a rising and a further rising edge counts once. A
      // horizontal edge fails the first test, which keeps the division from having a zero divisor.
      if ((y >= y1) != (y >= y2) && x < x1 + (y - y1) * (x2 - x1) / (y2 - y1)) {
        ++crossings;
        winding += y1 < y2 ? 1 : -1;
      }
    }
  }
  // Inside two nested squares drawn the same way, crossings is 2 and winding is 2 or -2: outside
  // under even-odd, inside otherwise.
  return evenodd ? (crossings % 2) != 0 : winding != 0;
}

namespace {

double segment_distance(double x, double y, double x1, double y1, double x2, double y2) {
  double dx = x2 - x1, dy = y2 - y1;
  double length2 = dx * dx + dy * dy;
  double t = 0;
  // t is held to the segment, so beyond its ends the distance is to the nearer end point. A
  // segment of no length keeps t = 0 and measures to its single point.
  if (length2 > 0) t = std::clamp(((x - x1) * dx + (y - y1) * dy) / length2, 0.0, 1.0);
  return std::hypot(x - (x1 + t * dx), y - (y1 + t * dy));
}

// Arguments of a query: an optional path reference, then x, y and a fill rule.
struct PointQuery {
  bool has_path = false;
  std::int32_t path_id = 0;
  double x = 0, y = 0;
  bool evenodd = false;
};

PointQuery point_query(const std::vector<CanvasArg>& args) {
  PointQuery q;
  std::size_t at = 0;
  if (!args.empty() && args[0].kind == CanvasArgKind::PathRef) {
    q.has_path = true;
    q.path_id = args[0].id;
    at = 1;
  }
  auto number = [&](std::size_t i) {
    return i < args.size() && args[i].kind == CanvasArgKind::Number ? args[i].number : 0.0;
  };
  q.x = number(at);
  q.y = number(at + 1);
  q.evenodd = at + 2 < args.size() && args[at + 2].kind == CanvasArgKind::Text && args[at + 2].text == "evenodd";
  return q;
}

// The path a point query reads, in device space; false for an unknown id.
bool query_path(const CanvasContext& c, const PointQuery& q, CanvasPath& scratch, const CanvasPath*& path) {
  if (!q.has_path) {
    path = &c.path;
    return true;
  }
  auto it = c.stored_paths.find(q.path_id);
  if (it == c.stored_paths.end()) return false;
  // Stored paths are mapped through the transform in force now, while the context's own path was
  // mapped as it was built. path then points at scratch, which has to outlive its use.
  scratch = canvas_transform_path(it->second, c.state.transform);
  path = &scratch;
  return true;
}

}  // namespace

bool canvas_point_in_stroke(const CanvasPath& path, double x, double y, double half_width) {
  for (const CanvasPolyline& line : canvas_flatten_path(path)) {
    const auto& q = line.points;
    std::size_t count = q.size() / 2;
    for (std::size_t i = 0; i + 1 < count; ++i) {
      if (segment_distance(x, y, q[2 * i], q[2 * i + 1], q[2 * i + 2], q[2 * i + 3]) <= half_width) return true;
    }
    // The closing edge is not among the stored points. A closed subpath of one point is measured
    // as that point; an open one has no segment and is never hit.
    if (line.closed && count > 0 &&
        segment_distance(x, y, q[2 * count - 2], q[2 * count - 1], q[0], q[1]) <= half_width) {
      return true;
    }
  }
  return false;
}

void canvas_query_answer(sandbox::JsonValue& answer, const CanvasContext& c, std::string_view name,
                         const sandbox::JsonValue& args) {
  std::vector<CanvasArg> converted;
  if (const auto* list = args.if_array()) canvas_convert_args(*list, 0, converted);
  if (name == "getTransform") {
    const CanvasTransform& t = c.state.transform;
    sandbox::JsonValue::Array a;
    for (double v : {t.a, t.b, t.c, t.d, t.e, t.f}) a.emplace_back(v);
    answer = sandbox::JsonValue(std::move(a));
  } else if (name == "getLineDash") {
    sandbox::JsonValue::Array a;
    for (float v : c.state.line_dash) a.emplace_back(static_cast<double>(v));
    answer = sandbox::JsonValue(std::move(a));
  } else if (name == "isPointInPath" || name == "isPointInStroke") {
    PointQuery q = point_query(converted);
    CanvasPath scratch;
    const CanvasPath* path = nullptr;
    bool inside = false;
    if (query_path(c, q, scratch, path)) {
      if (name == "isPointInPath") {
        inside = canvas_point_in_path(*path, q.evenodd, q.x, q.y);
      } else {
        const CanvasTransform& t = c.state.transform;
        // The line width is in user space, so it is scaled by the square root of the determinant's
        // size: scaling by 2 and 8 gives 4, and a width of 3 becomes a half width of 6.
        double half = std::sqrt(std::fabs(t.a * t.d - t.b * t.c)) * c.state.line_width * 0.5;
        inside = canvas_point_in_stroke(*path, q.x, q.y, half);
      }
    }
    answer = sandbox::JsonValue(inside);
  } else {
    answer = sandbox::JsonValue::object();
    sandbox::json_set_text(answer, "error", "unsupported");
  }
}

}  // namespace canvas
