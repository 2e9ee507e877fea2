// Geometry shared by the drawing of replaced content and form controls: the
// content and border boxes of a render item, the emptiness tolerance and the
// tolerant minimum of clamped radii.
#pragma once

#include "folia/paint/snap.h"
#include "folia/render_item/render_item.h"

namespace folia {

// Lengths below this are empty; a box is drawn only when neither its width
// nor its height is empty.
inline constexpr float kReplacedEpsilon = 1e-4f;

// Below the tolerance, negative, or not a number. Infinite lengths pass.
inline bool length_is_empty(float v) { return !(v >= kReplacedEpsilon); }
inline bool box_is_empty(const RenderRect& r) { return length_is_empty(r.width) || length_is_empty(r.height); }

// min(a, b) that keeps `a` unless `b` is smaller by at least the tolerance.
inline float tolerant_min(float a, float b) { return a - b >= kReplacedEpsilon ? b : a; }

// The item's content box when its box is relative to (x, y).
inline RenderRect replaced_content_box(const RenderItem& item, float x, float y) {
  return {x + item.x, y + item.y, item.width, item.height};
}

// A content box grown by the item's padding and border widths (the border
// box itself is render_item_border_box).
inline RenderRect grow_to_border_box(const RenderRect& content, const RenderItem& item) {
  return {content.x - item.padding_left - item.border_left, content.y - item.padding_top - item.border_top,
          content.width + item.padding_left + item.padding_right + item.border_left + item.border_right,
          content.height + item.padding_top + item.padding_bottom + item.border_top + item.border_bottom};
}

}  // namespace folia
