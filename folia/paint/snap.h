// Device-pixel snapping of painted boxes. Everything stays in floating point,
// so huge or non-finite edges never pass through an integer type.
#pragma once

#include <cmath>

#include "folia/render_item/render_item.h"

namespace folia {

// An edge on the device-pixel grid of scale `s`: round(v * s) / s, halves
// away from zero.
inline float snap_edge(float v, float s) { return std::round(v * s) / s; }

// The box with each of its four edges snapped.
inline RenderRect snap_box(const RenderRect& r, float s) {
  const float left = snap_edge(r.x, s), top = snap_edge(r.y, s);
  const float right = snap_edge(r.x + r.width, s), bottom = snap_edge(r.y + r.height, s);
  return {left, top, right - left, bottom - top};
}

}  // namespace folia
