// The path record of SVG shapes: segment verbs, their points in pairs, and
// the pen state the path operations keep.
#pragma once

#include <cstdint>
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

}  // namespace folia
