// Hit testing of the laid-out document: the element under a point, found
// in the reverse of painting order, and the hover state it drives.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "folia/document/document.h"

namespace folia {

// A point in the space of the current item's parent content box, with the
// same point in viewport coordinates (used for fixed items, never moved).
struct HitPoint {
  float x = 0, y = 0;
  float viewport_x = 0, viewport_y = 0;
};

struct HitContext {
  const Document& doc;
  const DocumentContainer& container;
  // When set, only items it accepts are hit.
  std::function<bool(const Document&, RenderItemRef)> accept;
  // When set, a hit on an item's own box asks it for the element inside the
  // item's content at the point (in the space of the item's parent content
  // box); its answer, when any, is the hit (see svg_inner_hit).
  std::function<std::optional<ElementId>(RenderItemRef, float, float)> inner_hit;
};

// An inner hit that finds the SVG element under the point in an svg root.
std::function<std::optional<ElementId>(RenderItemRef, float, float)> svg_inner_hit(Document& doc,
                                                                                   DocumentContainerHandle& handle);

// One pass over a stacking context's children.
enum class HitStepKind : std::uint8_t { kBlock = 1, kFloat = 2, kInline = 3, kPositioned = 4 };
struct HitStep {
  HitStepKind kind = HitStepKind::kBlock;
  std::int32_t z = 0;
  friend bool operator==(const HitStep&, const HitStep&) = default;
};

// What one child contributes to a step.
struct ChildHitPlan {
  enum Verdict : std::uint8_t { kNoSelfTest = 0, kSelfTest = 1, kSkip = 2 };
  enum Mode : std::uint8_t { kNothing = 0, kWhole = 1, kChildren = 2 };
  Verdict verdict = kNoSelfTest;
  float self_x = 0, self_y = 0;
  Mode mode = kNothing;
  HitPoint context_point;  // for kWhole
  HitPoint descent_point;  // for kChildren and the extra descent
  bool descend = false;
};

// A 2D matrix: x' = a x + c y + e, y' = b x + d y + f.
struct Matrix2D {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
  friend bool operator==(const Matrix2D&, const Matrix2D&) = default;
};
// p x q: q applies first, then p.
inline Matrix2D matrix_multiply(const Matrix2D& p, const Matrix2D& q) {
  return {p.a * q.a + p.c * q.b, p.b * q.a + p.d * q.b, p.a * q.c + p.c * q.d,
          p.b * q.c + p.d * q.d, p.a * q.e + p.c * q.f + p.e, p.b * q.e + p.d * q.f + p.f};
}

// The element's painting transform for the item's border box, in the
// coordinates of its parent's content box (a fixed box's: the viewport's).
Matrix2D element_transform_matrix(const Document& doc, const DocumentContainer& container, RenderItemRef item);

// The element whose render item is hit at `point`, searching the item and
// everything under it.
std::optional<ElementId> hit_test_item(const HitContext& ctx, RenderItemRef item, HitPoint point);

// The steps of the item's stacking context, last painted first: positive
// z-indexes from the largest, 0, inline, floats, blocks, then negative ones.
std::vector<HitStep> hit_step_list(const Document& doc, RenderItemRef item);

ChildHitPlan classify_child_for_step(const HitContext& ctx, RenderItemRef child, const HitPoint& point,
                                     HitStep step);

// The point in the item's untransformed space; none when the transform
// cannot be inverted.
std::optional<HitPoint> map_point_through_transform(const HitContext& ctx, RenderItemRef item, HitPoint point,
                                                    bool also_viewport);

// Moves the hover state to the element under the point: the hover chains,
// the container's hover notices and cursor, and a restyle when anything
// changed. `changed` is set to 1 when a restyled element reports a
// rectangle to repaint.
void update_hover(Document& doc, DocumentContainerHandle& handle, std::uint8_t& changed, float x, float y, float vx,
                  float vy);

}  // namespace folia
