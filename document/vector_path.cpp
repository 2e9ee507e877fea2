#include "document/vector_path.h"

#include <bit>
#include <vector>

namespace document {
namespace {

using folia::PathVerb;

std::array<std::uint8_t, 4> rgba(const folia::WebColor& c) { return {c.r, c.g, c.b, c.a}; }

// An RGBA colour packed as its bytes in order, the first in the low byte.
std::uint32_t packed(const folia::WebColor& c) {
  return static_cast<std::uint32_t>(c.r) | static_cast<std::uint32_t>(c.g) << 8 |
         static_cast<std::uint32_t>(c.b) << 16 | static_cast<std::uint32_t>(c.a) << 24;
}

void copy_server(const folia::SvgPaintServer& s, std::uint32_t& kind, std::array<float, 7>& geometry,
                 std::vector<std::array<std::uint32_t, 2>>& stops) {
  if (s.stops.empty()) return;  // no stops, no server
  kind = s.kind;
  geometry = {s.x1, s.y1, s.x2, s.y2, s.r, s.fx, s.fy};
  stops.reserve(s.stops.size());
  for (const folia::SvgGradientStop& stop : s.stops) stops.push_back({std::bit_cast<std::uint32_t>(stop.offset), packed(stop.color)});
}

struct Point {
  double x, y;
};

// Polylines of the path: move starts one, line appends its point, curves
// append 16 points; a verb whose points are missing ends the walk.
std::vector<std::vector<Point>> flatten(const VectorPath& path) {
  std::vector<std::vector<Point>> lines;
  const std::vector<float>& c = path.coords;
  std::size_t at = 0;
  auto take = [&](std::size_t n, Point* out) {
    if (c.size() - at < 2 * n) return false;
    for (std::size_t i = 0; i < n; ++i) out[i] = {c[at + 2 * i], c[at + 2 * i + 1]};
    at += 2 * n;
    return true;
  };
  auto last = [&]() -> Point {
    if (lines.empty() || lines.back().empty()) return {0, 0};
    return lines.back().back();
  };
  auto current = [&]() -> std::vector<Point>& {
    if (lines.empty()) lines.emplace_back();
    return lines.back();
  };
  for (std::uint8_t v : path.verbs) {
    Point p[3];
    switch (static_cast<PathVerb>(v)) {
      case PathVerb::kMove:
        if (!take(1, p)) return lines;
        lines.push_back({p[0]});
        break;
      case PathVerb::kLine:
        if (!take(1, p)) return lines;
        current().push_back(p[0]);
        break;
      case PathVerb::kQuad: {
        if (!take(2, p)) return lines;
        const Point a = last();
        auto& line = current();
        for (int i = 1; i <= 16; ++i) {
          const double t = i / 16.0, u = 1 - t;
          line.push_back({u * u * a.x + 2 * u * t * p[0].x + t * t * p[1].x,
                          u * u * a.y + 2 * u * t * p[0].y + t * t * p[1].y});
        }
        break;
      }
      case PathVerb::kCubic: {
        if (!take(3, p)) return lines;
        const Point a = last();
        auto& line = current();
        for (int i = 1; i <= 16; ++i) {
          const double t = i / 16.0, u = 1 - t;
          line.push_back({u * u * u * a.x + 3 * u * u * t * p[0].x + 3 * u * t * t * p[1].x + t * t * t * p[2].x,
                          u * u * u * a.y + 3 * u * u * t * p[0].y + 3 * u * t * t * p[1].y + t * t * t * p[2].y});
        }
        break;
      }
      case PathVerb::kClose:
        break;
      default:
        return lines;
    }
  }
  return lines;
}

}  // namespace

VectorPath vector_path_from_shape(const folia::SvgShape& shape) {
  VectorPath p;
  p.verbs.reserve(shape.path.verbs.size());
  for (PathVerb v : shape.path.verbs) p.verbs.push_back(static_cast<std::uint8_t>(v));
  p.coords = shape.path.points;
  return p;
}

VectorPath painted_vector_path(const folia::SvgShape& shape) {
  VectorPath p = vector_path_from_shape(shape);
  p.has_fill = shape.has_fill;
  p.fill_rule = shape.even_odd;
  p.has_stroke = shape.has_stroke;
  p.fill_color = rgba(shape.fill_color);
  copy_server(shape.fill_server, p.fill_gradient, p.fill_geometry, p.fill_stops);
  p.dashes = shape.dashes;
  p.stroke_color = rgba(shape.stroke_color);
  p.stroke_width = shape.stroke_width;
  p.miter_limit = shape.miter_limit;
  p.dash_offset = shape.dash_offset;
  p.stroke_style = static_cast<std::uint64_t>(shape.line_cap) | static_cast<std::uint64_t>(shape.line_join) << 32;
  copy_server(shape.stroke_server, p.stroke_gradient, p.stroke_geometry, p.stroke_stops);
  return p;
}

bool path_point_inside(const VectorPath& path, bool even_odd, double x, double y) {
  std::uint64_t crossings = 0;
  std::int64_t winding = 0;
  for (const auto& line : flatten(path)) {
    for (std::size_t i = 0; i < line.size(); ++i) {
      const Point a = line[i], b = line[(i + 1) % line.size()];
      if ((y >= a.y) == (y >= b.y)) continue;
      if (!(x < a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y))) continue;
      ++crossings;
      winding += a.y < b.y ? 1 : -1;
    }
  }
  return even_odd ? (crossings & 1) != 0 : winding != 0;
}

}  // namespace document
