// SVG path data text to a canvas path of untransformed points.
#pragma once

#include <string_view>

#include "canvas/context.h"

namespace canvas {

// Parses until the text ends or a command, number or argument count fails;
// what was built before the failure stays in the path. The caller sets the
// current point and flags from the result.
CanvasPath canvas_parse_path_data(std::string_view text);

}  // namespace canvas
