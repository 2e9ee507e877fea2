// The path record of SVG shapes: segment verbs, their points in pairs, and
// the pen state the path operations keep.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace folia {

enum class PathVerb : std::uint8_t { kMove = 0, kLine = 1, kQuad = 2, kCubic = 3, kClose = 4 };

struct SvgPath {
  std::vector<PathVerb> verbs;
  std::vector<float> points;  // x, y pairs in verb order: 1 for move and line, 2 quad, 3 cubic, 0 close
  float current_x = 0, current_y = 0;
  float start_x = 0, start_y = 0;  // the last move
  float quad_control_x = 0, quad_control_y = 0;
  float cubic_control_x = 0, cubic_control_y = 0;
  std::uint8_t previous_command = 0;  // upper-case letter of the last path-data command
};

void path_move_to(SvgPath& path, float x, float y);
void path_line_to(SvgPath& path, float x, float y);
// Closes the subpath: the pen goes back to its start.
void path_close(SvgPath& path);
// Appends a cubic to (x, y) through the controls (x1, y1) and (x2, y2); the
// second control is kept for smooth continuations.
void path_cubic_to(SvgPath& path, float x1, float y1, float x2, float y2, float x, float y);
// A closed ellipse of four cubic quarter arcs, starting at (cx + rx, cy).
void path_add_ellipse(SvgPath& path, float cx, float cy, float rx, float ry);

// Appends a quadratic to (x, y) through the control (x1, y1).
void path_quad_to(SvgPath& path, float x1, float y1, float x, float y);
// A closed rectangle whose corners are quarter ellipses of rx by ry (each
// capped at half the side); square corners when either radius is 0 or less.
void path_add_rounded_rect(SvgPath& path, float x, float y, float width, float height, float rx, float ry);
// An elliptical arc from the current point to (x, y) as at most four cubics
// (a line when a radius is 0 or the end is the current point).
void path_arc_to(SvgPath& path, bool large_arc, bool sweep, float rx, float ry, float rotation_degrees, float x,
                 float y);
// Appends the segments of SVG path data; the first error ends the parse and
// keeps what came before it.
void path_parse_data(SvgPath& path, std::string_view text);

// The circle factor of a cubic quarter arc.
inline constexpr float kCircleFactor = 0.5522848f;

}  // namespace folia
