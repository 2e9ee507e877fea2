/*
 * Finds the element under a point by walking the render tree against its paint order, and updates
 * hover state from the result. hit_test_item refreshes the bounds cache and the z-index facts,
 * then hit_item_tree takes an item as a unit: its steps from last painted to first, each over the
 * children in reverse, and its own box at the end. For each child, classify decides whether the
 * step tests it whole, through its children or not at all. Points move into content coordinates on
 * the way down, while the viewport pair stays available for fixed boxes.
 */
#include "folia/hit/hit_test.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "folia/css_effects/clip_path_shape.h"
#include "folia/el_svg/svg_root.h"
#include "folia/hit/targets.h"
#include "folia/layout/tolerance.h"
#include "folia/paint/paint_walk.h"
#include "folia/render_item/geometry.h"
#include "folia/render_item/paint_geometry.h"
#include "folia/render_item/render_item_access.h"
#include "folia/render_item/restyle.h"

namespace folia {

namespace {

// Gives a reference to the element's computed style, not a copy, so it should not be held across a
// restyle.
const ComputedStyle& style_of(const Document& doc, const RenderItem& item) {
  return document_element(doc, item.element).computed.read();
}

// [a, a + len) with the layout tolerance at both ends.
bool in_span(float v, float a, float len) { return (v >= a || approx_eq(v, a)) && below(v, a + len); }

bool in_rect(float x, float y, float rx, float ry, float rw, float rh) {
  return in_span(x, rx, rw) && in_span(y, ry, rh);
}

std::array<float, 2> sticky_offset(const Document& doc, RenderItemRef ref) {
  return render_item_sticky_offset(doc, ref);
}

// The item's border box in the coordinates of the point: its parent's
// content box.
RenderRect local_border_box(const RenderItem& it) { return render_item_border_box(it, 0, 0); }

// The painted clip shape, asked of the container as painting pushes it.
bool point_in_clip_path(const HitContext& ctx, RenderItemRef ref, float x, float y) {
  // Dereferenced without a test: the callers have already found the item live.
  const RenderItem& item = *render_item_get(ctx.doc, ref);
  return ctx.container.shape_contains_point(clip_path_shape(style_of(ctx.doc, item), local_border_box(item)), x, y);
}

// The kind is tested first, so the container is asked about a shape just where the style has one.
bool clip_path_refuses(const HitContext& ctx, RenderItemRef ref, const ComputedStyle& s, float x, float y) {
  return s.clip_path_kind != ClipPathKind::kNone && !point_in_clip_path(ctx, ref, x, y);
}

// The point as the item's content sees it: still in the parent's coordinates, but with the item's
// sticky shift taken off.
struct Entered {
  HitPoint point;
  std::array<float, 2> sticky;
};

// An empty result refuses the item together with its whole subtree.
std::optional<Entered> hit_enter_item(const HitContext& ctx, RenderItemRef ref, HitPoint point) {
  const RenderItem* item = render_item_get(ctx.doc, ref);
  if (!item || item->skipped) return std::nullopt;
  const ComputedStyle& s = style_of(ctx.doc, *item);
  if (s.display == Display::kNone || s.visibility != Visibility::kVisible) return std::nullopt;
  const std::array<float, 2> sticky = sticky_offset(ctx.doc, ref);
  // The shift comes off before the clip path is asked, because the clip shape is built from the
  // border box at its unshifted place.
  point.x -= sticky[0];
  point.y -= sticky[1];
  if (clip_path_refuses(ctx, ref, s, point.x, point.y)) return std::nullopt;
  return Entered{point, sticky};
}

bool point_in_item(const HitContext& ctx, RenderItemRef ref, float x, float y) {
  const RenderItem& item = *render_item_get(ctx.doc, ref);
  const auto any_in = [&](const std::vector<RenderRect>& rects) {
    return std::any_of(rects.begin(), rects.end(),
                       [&](const RenderRect& r) { return in_rect(x, y, r.x, r.y, r.width, r.height); });
  };
  // Inline boxes by their lines, table rows by their cells' bands.
  if (item.kind == RenderItemKind::kInline) return any_in(item.fragments);
  if (item.kind == RenderItemKind::kTableRow) return any_in(*render_item_fragments(ctx.doc, ref));
  const std::array<float, 2> sticky = sticky_offset(ctx.doc, ref);
  x -= sticky[0];
  y -= sticky[1];
  if (clip_path_refuses(ctx, ref, style_of(ctx.doc, item), x, y)) return false;
  // x and y are the content box, so padding and border are added around it: with x 20, left
  // padding 5 and left border 1 the box starts at 14, and a width of 100 with the same on the
  // right gives 112.
  return in_rect(x, y, item.x - item.padding_left - item.border_left, item.y - item.padding_top - item.border_top,
                 item.width + item.padding_left + item.padding_right + item.border_left + item.border_right,
                 item.height + item.padding_top + item.padding_bottom + item.border_top + item.border_bottom);
}

// Geometry comes first, then the caller's filter, then the inner hit. When the inner hit finds
// nothing, the item's own element is the answer.
std::optional<ElementId> hit_item_self(const HitContext& ctx, RenderItemRef ref, float x, float y) {
  if (!point_in_item(ctx, ref, x, y)) return std::nullopt;
  if (ctx.accept && !ctx.accept(ctx.doc, ref)) return std::nullopt;
  if (ctx.inner_hit) {
    if (const std::optional<ElementId> inner = ctx.inner_hit(ref, x, y)) return inner;
  }
  return render_item_get(ctx.doc, ref)->element;
}

// Takes the point as it was before hit_enter_item: point_in_item subtracts the sticky shift
// itself, so the entered point would have it taken off twice.
std::optional<ElementId> hit_item_own_box(const HitContext& ctx, RenderItemRef ref, const HitPoint& before) {
  const RenderItem& item = *render_item_get(ctx.doc, ref);
  if (style_of(ctx.doc, item).position == Position::kFixed) {
    return hit_item_self(ctx, ref, before.viewport_x, before.viewport_y);
  }
  return hit_item_self(ctx, ref, before.x, before.y);
}

// An element drawn without boxes of its own (the content of an svg root) is
// judged by the nearest ancestor that has them: the inner hit that found it
// already left out what its own properties take away from hit testing.
bool hit_filter_accepts(const HitContext& ctx, ElementId element) {
  if (!ctx.accept) return true;
  for (std::optional<ElementId> at = element; at; at = document_element(ctx.doc, *at).parent) {
    bool live = false;
    for (RenderItemRef ref : document_element(ctx.doc, *at).render_items) {
      // References to items that are gone do not count as boxes, so the climb continues past an
      // element that has just those.
      if (!render_item_get(ctx.doc, ref)) continue;
      if (ctx.accept(ctx.doc, ref)) return true;
      live = true;
    }
    // The nearest element with live boxes settles the answer; a refusal there is not overruled by
    // an ancestor further up.
    if (live) return false;
  }
  return false;
}

std::optional<ElementId> hit_child_in_step(const HitContext& ctx, RenderItemRef child, const HitPoint& point,
                                           HitStep step);
std::optional<ElementId> hit_item_tree(const HitContext& ctx, RenderItemRef ref, HitPoint point);

// Empties the bounds cache when an item or a computed style changed since
// it was filled.
void trust_hit_bounds(const Document& doc) {
  // The cache is written through a const document, so hit tests on the same document must not run
  // at the same time.
  const RenderArena& arena = doc.render_items;
  HitBoundsCache& cache = arena.hit_bounds;
  const std::uint64_t writes = doc.style_writes.value;
  // Entries are indexed by arena slot, so the slot count has to match as well as the two change
  // counters.
  if (cache.item_changes == arena.change_count && cache.style_writes == writes &&
      cache.items.size() == arena.slots.size()) {
    return;
  }
  cache.items.assign(arena.slots.size(), HitBounds{});
  cache.item_changes = arena.change_count;
  cache.style_writes = writes;
}

// The bounds of a live item's subtree: its border box, its fragments and
// its children's bounds moved by its content origin and scroll offset.
// Clipping only takes points away, so it is left out. A transformed, fixed
// or sticky box moves the point by more than its geometry says: the
// subtree holding one is unbounded.
const HitBounds& subtree_hit_bounds(const Document& doc, RenderItemRef ref, const RenderItem& item) {
  static const HitBounds kUnbounded{0, 0, 0, 0, 2};
  HitBoundsCache& cache = doc.render_items.hit_bounds;
  // A slot the cache has no entry for is treated as unbounded, which costs a full walk but loses
  // no hit.
  if (ref.index >= cache.items.size()) return kUnbounded;
  HitBounds& b = cache.items[ref.index];
  if (b.state != 0) return b;
  // State 0 is not yet measured, 1 is bounded and 2 is unbounded. Marking the entry 2 up front
  // makes each early return below leave it unbounded.
  b.state = 2;
  const ComputedStyle& s = style_of(doc, item);
  if (!s.transform.empty() || s.position == Position::kFixed || s.position == Position::kSticky) return b;
  double left = std::numeric_limits<double>::infinity(), top = left, right = -left, bottom = -left;
  const auto add = [&](double x, double y, double w, double h) {
    // Both ends are compared on each axis, so a negative width or height still widens the bounds
    // correctly.
    left = std::min({left, x, x + w});
    right = std::max({right, x, x + w});
    top = std::min({top, y, y + h});
    bottom = std::max({bottom, y, y + h});
  };
  const RenderRect box = local_border_box(item);
  add(box.x, box.y, box.width, box.height);
  // Inline boxes are hit by their fragments, which need not lie inside the border box.
  for (const RenderRect& r : item.fragments) add(r.x, r.y, r.width, r.height);
  if (item.kind == RenderItemKind::kTableRow) {
    if (const std::optional<std::vector<RenderRect>> rows = render_item_fragments(doc, ref)) {
      for (const RenderRect& r : *rows) add(r.x, r.y, r.width, r.height);
    }
  }
  // This reverses the shift hit_children_of gives the point: with y 20 and a scroll offset of 50,
  // a child edge at 160 lies at 130 for the parent.
  const double dx = static_cast<double>(item.x) - (item.scroll ? item.scroll->values[6] : 0);
  const double dy = static_cast<double>(item.y) - (item.scroll ? item.scroll->values[7] : 0);
  for (RenderItemRef c : item.children) {
    const RenderItem* child = render_item_get(doc, c);
    if (!child) continue;
    const HitBounds& inner = subtree_hit_bounds(doc, c, *child);
    // One unbounded child makes each ancestor unbounded too, since its place in their coordinates
    // cannot be told.
    if (inner.state != 1) return b;
    add(inner.left + dx, inner.top + dy, static_cast<double>(inner.right) - inner.left,
        static_cast<double>(inner.bottom) - inner.top);
  }
  // Infinite or NaN geometry leaves the entry unbounded instead of storing edges that would
  // compare wrongly.
  if (!std::isfinite(left) || !std::isfinite(top) || !std::isfinite(right) || !std::isfinite(bottom)) return b;
  // The hit test works in floats, level by level: the slack covers its
  // rounding and the layout tolerance of the edges.
  const double slack = 1 + 1e-4 * std::max({std::fabs(left), std::fabs(top), std::fabs(right), std::fabs(bottom)});
  // For a subtree whose farthest edge is at 2000 the slack is 1 + 0.2 = 1.2 on each side.
  b.left = static_cast<float>(left - slack);
  b.top = static_cast<float>(top - slack);
  b.right = static_cast<float>(right + slack);
  b.bottom = static_cast<float>(bottom + slack);
  b.state = 1;
  return b;
}

// True when nothing in the child's subtree can be hit at the point (in its
// parent's content coordinates).
bool outside_hit_bounds(const HitContext& ctx, RenderItemRef ref, const RenderItem& item, const HitPoint& point) {
  // With the cache disabled nothing is skipped; the bounds save work and do not decide hits.
  if (!ctx.doc.render_items.hit_bounds.enabled) return false;
  const HitBounds& b = subtree_hit_bounds(ctx.doc, ref, item);
  return b.state == 1 && (point.x < b.left || point.x > b.right || point.y < b.top || point.y > b.bottom);
}

// The children of a live item in one step; the item and its style are
// passed in by callers that already hold them.
std::optional<ElementId> hit_children_of(const HitContext& ctx, RenderItemRef ref, const RenderItem& item,
                                         const ComputedStyle& s, const HitPoint& point, HitStep step) {
  if (item.children.empty()) return std::nullopt;
  // Children reached by descending through this item have not passed hit_enter_item for it, so its
  // clip path has to be asked here.
  if (clip_path_refuses(ctx, ref, s, point.x, point.y)) return std::nullopt;
  // The clip is tested before the scroll offset is added, because the clipping box stays in place
  // while its content scrolls beneath it.
  if (clips_overflow(ctx.doc, item) && !in_rect(point.x, point.y, item.x, item.y, item.width, item.height)) {
    return std::nullopt;
  }
  HitPoint inner = point;
  // From the parent's content box to this item's: a point at y 130 over an item at y 20 scrolled
  // by 50 is at 160 for the children. The viewport pair is passed on unchanged.
  inner.x = point.x - item.x + (item.scroll ? item.scroll->values[6] : 0);
  inner.y = point.y - item.y + (item.scroll ? item.scroll->values[7] : 0);
  // Hit testing changes nothing, so the list stays valid while it is read;
  // the children are tried against their paint order.
  std::vector<RenderItemRef> reordered;
  // `reordered` must live as long as `children`, which may refer to it when the paint order
  // differs from the tree order.
  const std::vector<RenderItemRef>& children = render_item_paint_order(ctx.doc, item, reordered);
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    if (std::optional<ElementId> hit = hit_child_in_step(ctx, *it, inner, step)) return hit;
  }
  return std::nullopt;
}

std::optional<ElementId> hit_children_in_step(const HitContext& ctx, RenderItemRef ref, const HitPoint& point,
                                              HitStep step) {
  const RenderItem* item = render_item_get(ctx.doc, ref);
  if (!item) return std::nullopt;
  return hit_children_of(ctx, ref, *item, style_of(ctx.doc, *item), point, step);
}

ChildHitPlan classify(const HitContext& ctx, RenderItemRef child, const RenderItem& item, const ComputedStyle& s,
                      const HitPoint& at, HitStep step);

std::optional<ElementId> hit_child_in_step(const HitContext& ctx, RenderItemRef child, const HitPoint& point,
                                           HitStep step) {
  const RenderItem* item = render_item_get(ctx.doc, child);
  // The bounds are asked before classify, so a child far from the point costs neither a transform
  // matrix nor a z-index lookup.
  if (!item || outside_hit_bounds(ctx, child, *item, point)) return std::nullopt;
  const ComputedStyle& s = style_of(ctx.doc, *item);
  const ChildHitPlan plan = classify(ctx, child, *item, s, point, step);
  if (plan.verdict == ChildHitPlan::kSkip) return std::nullopt;
  const bool self = plan.verdict == ChildHitPlan::kSelfTest;
  std::optional<ElementId> hit;
  switch (plan.mode) {
    case ChildHitPlan::kWhole: hit = hit_item_tree(ctx, child, plan.context_point); break;
    case ChildHitPlan::kChildren: hit = hit_children_of(ctx, child, *item, s, plan.descent_point, step); break;
    case ChildHitPlan::kNothing: break;
  }
  // The own box is tried after the content, as content is painted over it.
  if (!hit && self) hit = hit_item_self(ctx, child, plan.self_x, plan.self_y);
  if (plan.descend) {
    // A hit inside the child replaces one on its own box, again because it was painted later. The
    // filter is asked once more here, for the element found.
    const std::optional<ElementId> inner = hit_children_of(ctx, child, *item, s, plan.descent_point, step);
    if (inner && hit_filter_accepts(ctx, *inner)) return inner;
  }
  return hit;
}

}  // namespace

Matrix2D element_transform_matrix(const Document& doc, const DocumentContainer&, RenderItemRef ref) {
  const RenderItem* item = render_item_get(doc, ref);
  if (!item) return {};
  // Painting applies the transform to the border box where the sticky
  // offset moved it.
  const std::array<float, 2> sticky = render_item_sticky_offset(doc, ref);
  RenderRect box = local_border_box(*item);
  // The point still carries the sticky shift when it is mapped; hit_enter_item takes it off
  // afterwards. Both sides therefore have to use the shifted box.
  box.x += sticky[0];
  box.y += sticky[1];
  const std::array<float, 6> m = folia::element_transform_matrix(style_of(doc, *item), box);
  return {m[0], m[1], m[2], m[3], m[4], m[5]};
}

// Solves x' = a*x + c*y + e and y' = b*x + d*y + f for the point before the transform. With a and
// d 2, b and c 0 and e -50, x 150 gives 2 * 200 / 4 = 100.
std::optional<HitPoint> map_point_through_transform(const HitContext& ctx, RenderItemRef item, HitPoint point,
                                                    bool also_viewport) {
  const Matrix2D m = element_transform_matrix(ctx.doc, ctx.container, item);
  const double det = m.a * m.d - m.b * m.c;
  // A flattening transform such as scale(0) has no inverse: the box covers no area and cannot be
  // hit.
  if (std::fabs(det) < 1e-12) return std::nullopt;
  const auto invert = [&](float& x, float& y) {
    // Both differences are taken before x is overwritten, since the line for y needs the old x.
    const double dx = x - m.e, dy = y - m.f;
    x = static_cast<float>((m.d * dx - m.c * dy) / det);
    y = static_cast<float>((m.a * dy - m.b * dx) / det);
  };
  invert(point.x, point.y);
  if (also_viewport) invert(point.viewport_x, point.viewport_y);
  return point;
}

namespace {

// The steps of layers of these z-indexes (ascending, each once), last painted first.
std::vector<HitStep> hit_steps_of(const std::vector<std::int32_t>& z) {
  std::vector<HitStep> steps;
  for (auto it = z.rbegin(); it != z.rend() && *it > 0; ++it) steps.push_back({HitStepKind::kPositioned, *it});
  if (std::binary_search(z.begin(), z.end(), 0)) steps.push_back({HitStepKind::kPositioned, 0});
  steps.push_back({HitStepKind::kInline, 0});
  steps.push_back({HitStepKind::kFloat, 0});
  steps.push_back({HitStepKind::kBlock, 0});
  // Walking from the end puts -1 before -5, as the layer nearer to zero is painted later.
  for (auto it = z.rbegin(); it != z.rend(); ++it) {
    if (*it < 0) steps.push_back({HitStepKind::kPositioned, *it});
  }
  return steps;
}

}  // namespace

std::vector<HitStep> hit_step_list(const Document& doc, RenderItemRef ref) {
  std::vector<std::int32_t> z;
  if (const RenderItem* item = render_item_get(doc, ref)) {
    for (RenderItemRef entry : item->positioned) {
      if (render_item_get(doc, entry)) z.push_back(render_item_z_index(doc, entry));
    }
  }
  // hit_steps_of needs its input ascending and without repeats: it stops at the first index not
  // above zero and looks for 0 by binary search.
  std::sort(z.begin(), z.end());
  z.erase(std::unique(z.begin(), z.end()), z.end());
  return hit_steps_of(z);
}

ChildHitPlan classify_child_for_step(const HitContext& ctx, RenderItemRef child, const HitPoint& at, HitStep step) {
  const RenderItem* item = render_item_get(ctx.doc, child);
  if (!item) {
    ChildHitPlan plan;
    plan.verdict = ChildHitPlan::kSkip;
    return plan;
  }
  // classify reads the z-index facts without refreshing them, so an entry from outside the walk
  // has to do it here.
  tree_z_index_facts(ctx.doc);
  return classify(ctx, child, *item, style_of(ctx.doc, *item), at, step);
}

namespace {

ChildHitPlan classify(const HitContext& ctx, RenderItemRef child, const RenderItem& item, const ComputedStyle& s,
                      const HitPoint& at, HitStep step) {
  ChildHitPlan plan;
  const Display d = s.display;
  if (item.skipped || d == Display::kNone || d == Display::kInlineText || s.visibility != Visibility::kVisible) {
    plan.verdict = ChildHitPlan::kSkip;
    return plan;
  }
  const bool fixed = s.position == Position::kFixed;
  HitPoint point = at;
  if (!s.transform.empty()) {
    // The viewport pair is mapped for a fixed box alone, because that is where it replaces the
    // ordinary point below.
    const std::optional<HitPoint> mapped = map_point_through_transform(ctx, child, point, fixed);
    if (!mapped) {
      plan.verdict = ChildHitPlan::kSkip;
      return plan;
    }
    point = *mapped;
  }
  // Inline grid is kept apart from the other inline-level displays: it is atomic, but the block
  // and float steps do not look through it.
  const bool inline_grid = d == Display::kInlineGrid;
  const bool inline_level = d == Display::kInline || d == Display::kInlineBlock || d == Display::kInlineTable ||
                            d == Display::kInlineFlex;
  const bool block_level = !inline_level && !inline_grid;
  const bool atomic = d == Display::kInlineBlock || d == Display::kInlineTable || d == Display::kInlineFlex ||
                      inline_grid;
  // As the paint takes them: a positioned box, a flex or grid item with a
  // z-index and a box that layers as a positioned one are hit in the layer
  // of their z-index only, another stacking context as a whole in its own
  // step only.
  // The tree's facts were made fresh by the hit test's entry.
  const Document::ZIndexMemo& facts = ctx.doc.z_index_facts;
  const bool positioned = s.position != Position::kStatic;
  // The two facts spare the per-item tests in a tree where they say there is nothing to find.
  const bool z_placed = positioned || (facts.items && stacks_as_item(ctx.doc, item)) ||
                        (facts.flow_contexts && layers_as_positioned(ctx.doc, item, s));
  const bool floated = s.float_ != Float::kNone;
  const bool in_flow = !z_placed && !floated;

  plan.self_x = point.x;
  plan.self_y = point.y;
  plan.context_point = point;
  plan.descent_point = point;
  const auto self = [&](ChildHitPlan::Mode mode) {
    plan.verdict = ChildHitPlan::kSelfTest;
    plan.mode = mode;
  };
  // Such a box is taken in one step as a unit, floats first in the choice, then inline, then
  // block. Returning here also keeps other steps from descending into it and hitting its content
  // out of order.
  if (facts.flow_contexts && !z_placed && creates_stacking_context(s)) {
    const HitStepKind own = floated ? HitStepKind::kFloat : inline_level || inline_grid ? HitStepKind::kInline
                                                                                     : HitStepKind::kBlock;
    if (step.kind == own) self(ChildHitPlan::kWhole);
    return plan;
  }
  switch (step.kind) {
    case HitStepKind::kBlock:
      // The child's block descendants are tried in this same step and its own box after them. Its
      // floats and inline content were already reached by the earlier steps, through `descend`.
      if (block_level && in_flow) {
        self(ChildHitPlan::kChildren);
      } else if ((d == Display::kInline || d == Display::kInlineTable) && in_flow) {
        plan.descend = true;
      }
      break;
    case HitStepKind::kFloat:
      if (floated && !z_placed) {
        // A float runs all its own steps inside hit_item_tree, so its inline content and nested
        // blocks are settled before the step moves to the next child.
        self(ChildHitPlan::kWhole);
      } else if (in_flow && d != Display::kInlineBlock && d != Display::kInlineFlex && !inline_grid) {
        // An in-flow block or inline is not itself a target in this step, but a float may lie
        // deeper inside it.
        plan.descend = true;
      }
      break;
    case HitStepKind::kInline:
      if (atomic && in_flow) {
        self(ChildHitPlan::kWhole);
      } else if (d == Display::kInline && in_flow) {
        // The inline box answers for its own fragments, and `descend` then lets its content take
        // precedence over them.
        self(ChildHitPlan::kNothing);
        plan.descend = true;
      } else if (block_level && in_flow) {
        plan.descend = true;
      }
      break;
    case HitStepKind::kPositioned:
      // A positioned box belongs to one layer: with z-index 2 it is tested in the step for 2, and
      // the steps for 0 or other positive layers pass it by.
      if (z_placed && render_item_z_index(ctx.doc, child) == step.z) {
        self(ChildHitPlan::kWhole);
        if (fixed) {
          // A fixed box is placed against the viewport, so its subtree starts from the viewport
          // point and the scroll offsets gathered on the way down do not apply.
          plan.self_x = point.viewport_x;
          plan.self_y = point.viewport_y;
          plan.context_point.x = point.viewport_x;
          plan.context_point.y = point.viewport_y;
        }
      } else if (!z_placed || (step.z < 0 && !fixed && s.z_index.is_keyword && !creates_stacking_context(s))) {
        // A negative layer reaches through a positioned box of z-index auto.
        plan.descend = true;
      }
      break;
  }
  return plan;
}

}  // namespace

// The returned function holds references, so the document and the handle must outlive it.
std::function<std::optional<ElementId>(RenderItemRef, float, float)> svg_inner_hit(Document& doc,
                                                                                   DocumentContainerHandle& handle) {
  return [&doc, &handle](RenderItemRef item, float x, float y) { return svg_hit_element(doc, handle, item, x, y); };
}

std::optional<ElementId> hit_test_item(const HitContext& ctx, RenderItemRef ref, HitPoint point) {
  // Both refreshes come before the walk, which relies on them at each level. Items and styles must
  // stay unchanged until it ends.
  trust_hit_bounds(ctx.doc);
  tree_z_index_facts(ctx.doc);
  return hit_item_tree(ctx, ref, point);
}

namespace {

// Children get the point with the sticky shift removed, while the own box gets the original one.
// The first hit ends the walk, as later steps were painted beneath it.
std::optional<ElementId> hit_item_tree(const HitContext& ctx, RenderItemRef ref, HitPoint point) {
  const std::optional<Entered> entered = hit_enter_item(ctx, ref, point);
  if (!entered) return std::nullopt;
  // Most items hold no positioned descendants: their steps are the three
  // in-flow ones, taken without building the list.
  static constexpr HitStep kInFlow[] = {{HitStepKind::kInline, 0}, {HitStepKind::kFloat, 0}, {HitStepKind::kBlock, 0}};
  const RenderItem& item = *render_item_get(ctx.doc, ref);
  const Document::ZIndexMemo& facts = ctx.doc.z_index_facts;
  if (facts.items || facts.flow_contexts) {
    // The layers the paint takes for the item painted as a unit.
    const ComputedStyle& s = style_of(ctx.doc, item);
    const bool stacking_context = creates_stacking_context(s) || stacks_as_item(ctx.doc, item);
    // An item without a parent, the root of a tree, is counted with the positioned ones here.
    const bool with_positioned = !item.parent || s.position != Position::kStatic;
    for (const HitStep& step : hit_steps_of(stacking_z_indexes(ctx.doc, ref, stacking_context, with_positioned))) {
      if (std::optional<ElementId> hit = hit_children_in_step(ctx, ref, entered->point, step)) return hit;
    }
    return hit_item_own_box(ctx, ref, point);
  }
  if (item.positioned.empty()) {
    for (const HitStep& step : kInFlow) {
      if (std::optional<ElementId> hit = hit_children_in_step(ctx, ref, entered->point, step)) return hit;
    }
    return hit_item_own_box(ctx, ref, point);
  }
  // The list is built from the item's positioned entries, so an index no entry uses costs no pass
  // over the children.
  for (const HitStep& step : hit_step_list(ctx.doc, ref)) {
    if (std::optional<ElementId> hit = hit_children_in_step(ctx, ref, entered->point, step)) return hit;
  }
  return hit_item_own_box(ctx, ref, point);
}

}  // namespace

// `changed` is set to 1 when the restyle reports a rectangle and is not cleared here, so the
// caller sets it to 0 beforehand.
void update_hover(Document& doc, DocumentContainerHandle& handle, std::uint8_t& changed, float x, float y, float vx,
                  float vy) {
  // The counter steps over 0 when it wraps around.
  if (++doc.media_generation == 0) doc.media_generation = 1;
  if (!doc.root || !doc.root_item) return;
  // No filter is given, so a hit is not refused on account of its item, and elements drawn inside
  // an svg root are found by the inner hit.
  const HitContext ctx{doc, handle.container, {}, svg_inner_hit(doc, handle)};
  const std::optional<ElementId> hit = hit_test_item(ctx, *doc.root_item, {x, y, vx, vy});
  bool any = false;
  std::string cursor;
  // A miss does not count as the same target even if there was none before, so leaving the page
  // clears the old chain and stores an empty target.
  const bool same = hit && hit == doc.hover_target;
  if (!same) {
    // The old chain is cleared before the new target is stored, since hover_target is what names
    // it.
    if (doc.hover_target && element_hover_chain_clear(doc, *doc.hover_target)) {
      any = true;
      handle.container.notify_hover(*doc.hover_target, true);
    }
    document_set_hover_target(doc, hit);
  }
  if (doc.hover_target) {
    // This runs for an unchanged target too. When the whole chain is already hovered nothing is
    // reported, and the move ends without a restyle.
    if (element_hover_chain_set(doc, *doc.hover_target)) any = true;
    cursor = std::string(cut_at_nul(document_element(doc, *doc.hover_target).computed.read().cursor));
  }
  // The cursor is sent on each move that gets this far, as an empty string when nothing is hit.
  handle.container.set_cursor(cursor);
  if (!any) return;
  handle.container.notify_hover(doc.hover_target, false);
  ++doc.revision;  // the declared values follow the new :hover states
  // The restyle starts at the root, not at the target, because a :hover rule can also style
  // elements outside the hovered chain, such as siblings.
  restyle_subtree(doc, handle, *doc.root, [&changed](const Rect&) { changed = 1; });
}

}  // namespace folia
