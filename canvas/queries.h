// The read-only canvas calls: the transform, the line dash and the two point tests.
#pragma once

#include <string_view>
#include <vector>

#include "canvas/context.h"
#include "widget-sandbox/json/json.h"

namespace canvas {

void canvas_query_answer(sandbox::JsonValue& answer, const CanvasContext& c, std::string_view name,
                         const sandbox::JsonValue& args);
bool canvas_point_in_path(const CanvasPath& path, bool evenodd, double x, double y);
bool canvas_point_in_stroke(const CanvasPath& path, double x, double y, double half_width);

struct CanvasPolyline {
  std::vector<double> points;  // x, y alternating
  bool closed = false;         // ended by a Close verb
};
// Curves become 16 points each; a verb whose points are missing ends the list.
std::vector<CanvasPolyline> canvas_flatten_path(const CanvasPath& path);

}  // namespace canvas
