// Device-pixel snapping of painted boxes. Everything stays in floating point,
// so huge or non-finite edges never pass through an integer type.
#pragma once

#include <cmath>

#include "folia/layout/tolerance.h"
#include "folia/render_item/render_item.h"

namespace folia {

// An edge on the device-pixel grid of scale `s`: round(v * s) / s, halves
// away from zero.
inline float snap_edge(float v, float s) { return std::round(v * s) / s; }

// The box with each of its four edges snapped; a box thinner than a device
// pixel that its snapped edges would close keeps one device pixel, so that
// it still shows, unless layout counts its size as none (within its
// tolerance of zero).
inline RenderRect snap_box(const RenderRect& r, float s) {
  const float left = snap_edge(r.x, s), top = snap_edge(r.y, s);
  float right = snap_edge(r.x + r.width, s), bottom = snap_edge(r.y + r.height, s);
  if (right == left && r.width > kLayoutTolerance) right = left + 1 / s;
  if (bottom == top && r.height > kLayoutTolerance) bottom = top + 1 / s;
  return {left, top, right - left, bottom - top};
}

}  // namespace folia
