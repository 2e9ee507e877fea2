/*
 * Turns an SVG shape into two path forms: a VectorPath that carries geometry and paint, and a
 * canvas path of plain commands and coordinates. The VectorPath refers to a shared outline instead
 * of copying it and adds the paint separately, so shapes can share geometry and still differ in
 * colour. The canvas form copies its points and spells out the moves that a closed subpath leaves
 * implied.
 */
#include "document/vector_path.h"

#include <bit>
#include <vector>

namespace document {
namespace {

using folia::PathVerb;

std::array<std::uint8_t, 4> rgba(const folia::WebColor& c) { return {c.r, c.g, c.b, c.a}; }

// An RGBA colour packed as its bytes in order, the first in the low byte.
std::uint32_t packed(const folia::WebColor& c) {
  // rgba(1, 2, 3, 4) becomes 0x04030201, whatever the machine's byte order.
  return static_cast<std::uint32_t>(c.r) | static_cast<std::uint32_t>(c.g) << 8 |
         static_cast<std::uint32_t>(c.b) << 16 | static_cast<std::uint32_t>(c.a) << 24;
}

// Without stops the outputs are left untouched, so they have to arrive holding their defaults.
// Each stop becomes two words, the bits of its float offset and its packed colour.
void copy_server(const folia::SvgPaintServer& s, std::uint32_t& kind, std::array<float, 7>& geometry,
                 std::vector<std::array<std::uint32_t, 2>>& stops) {
  if (s.stops.empty()) return;  // no stops, no server
  kind = s.kind;
  geometry = {s.x1, s.y1, s.x2, s.y2, s.r, s.fx, s.fy};
  stops.reserve(s.stops.size());
  for (const folia::SvgGradientStop& stop : s.stops) stops.push_back({std::bit_cast<std::uint32_t>(stop.offset), packed(stop.color)});
}

}  // namespace

VectorPath vector_path_from_shape(const folia::SvgShape& shape) {
  VectorPath p;
  if (shape.shared_path) {
    // The shape's own path is ignored and verbs and coords stay empty, so a reader has to look at
    // shared first.
    p.shared = shape.shared_path;
    return p;
  }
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
  // Cap 1 and join 2 give 0x200000001. The join is widened before the shift, as shifting a 32-bit
  // value by 32 is undefined.
  p.stroke_style = static_cast<std::uint64_t>(shape.line_cap) | static_cast<std::uint64_t>(shape.line_join) << 32;
  copy_server(shape.stroke_server, p.stroke_gradient, p.stroke_geometry, p.stroke_stops);
  return p;
}

canvas::CanvasPath canvas_path_from_shape(const folia::SvgShape& shape) {
  // Equal numbering is what lets the loop below cast verbs straight to commands.
  static_assert(static_cast<int>(PathVerb::kMove) == canvas::kVerbMoveTo &&
                static_cast<int>(PathVerb::kLine) == canvas::kVerbLineTo &&
                static_cast<int>(PathVerb::kQuad) == canvas::kVerbQuadTo &&
                static_cast<int>(PathVerb::kCubic) == canvas::kVerbCubicTo &&
                static_cast<int>(PathVerb::kClose) == canvas::kVerbClose);
  const folia::SvgPath& path = shape.outline();
  const std::vector<float>& in = path.points;
  canvas::CanvasPath out;
  std::vector<std::uint8_t>& verbs = out.geometry.commands;
  std::vector<float>& points = out.geometry.coordinates;
  verbs.reserve(path.verbs.size());
  points.reserve(in.size());
  std::size_t at = 0;
  float start_x = 0, start_y = 0;
  bool after_close = false;
  for (PathVerb v : path.verbs) {
    const std::size_t n = v == PathVerb::kMove || v == PathVerb::kLine ? 2
                          : v == PathVerb::kQuad                      ? 4
                          : v == PathVerb::kCubic                     ? 6
                                                                      : 0;
    // The subtraction cannot wrap: at grows by n only after this check has passed, so it stays
    // within in.size().
    if (in.size() - at < n) {
      verbs.push_back(static_cast<std::uint8_t>(v));  // short of points: the flattening ends here
      break;
    }
    // After a close the path goes on from the subpath's start.
    if (after_close && n > 0 && v != PathVerb::kMove) {
      verbs.push_back(canvas::kVerbMoveTo);
      points.push_back(start_x);
      points.push_back(start_y);
    }
    if (v == PathVerb::kMove) {
      start_x = in[at];
      start_y = in[at + 1];
    }
    if (n > 0) after_close = false;
    if (v == PathVerb::kClose) after_close = true;
    verbs.push_back(static_cast<std::uint8_t>(v));
    points.insert(points.end(), in.begin() + static_cast<std::ptrdiff_t>(at),
                  in.begin() + static_cast<std::ptrdiff_t>(at + n));
    at += n;
  }
  return out;
}

}  // namespace document
