// The JSON geometry record query answers use for element rectangles.
#pragma once

#include "widget-sandbox/json/json.h"

namespace renderer {

// {"x","y","width","height","top","left","right","bottom"}; sums in 32-bit float.
sandbox::JsonValue geometry_record(float x, float y, float width, float height);

}  // namespace renderer
