// Geometry that painting, the renderer's layers and the layout queries need
// of render items: sticky offsets, layer bounds, transform matrices, filter
// and shadow outsets, and the cached visual extent of a painted subtree.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "folia/document/document.h"

namespace folia {

// An extent (left, top, right, bottom) relative to the origin the item's
// box is relative to; `unbounded` when it cannot be bounded.
struct VisualExtent {
  float left = 0, top = 0, right = 0, bottom = 0;
  bool empty = true, unbounded = false;
};

// The item's border box when its box is relative to (x, y).
RenderRect render_item_border_box(const RenderItem& item, float x, float y);
// The outer heights of a table's captions above and below its rows; (0, 0)
// for any other item.
std::array<float, 2> table_caption_heights(const Document& doc, const RenderItem& item);
// The box the item's borders, shadows and background are drawn on: its
// border box, without a table's captions, which lie outside the table's own box.
RenderRect render_item_frame_box(const Document& doc, const RenderItem& item, float x, float y);
// Whether the item clips its content at its padding box: any overflow but
// visible, or paint containment. The root's overflow belongs to the viewport,
// whose edges clip the picture anyway, so the root clips only for paint
// containment: a box placed against the viewport outside the root still shows.
bool clips_overflow(const Document& doc, const RenderItem& item);

// Whether the element paints as a layer of its own.
bool creates_stacking_context(const ComputedStyle& style);
// Whether the item is a flex or grid item with a z-index other than auto: it
// stacks by its z-index as a positioned box does, and makes a stacking
// context, though its position is static.
bool stacks_as_item(const Document& doc, const RenderItem& item);

// The item's children in the order they paint: a flex or grid container's
// items by their order property, ties in tree order, its absolutely
// positioned children (no items) keeping their places. The item's own list
// unless reordered, then `scratch` filled.
const std::vector<RenderItemRef>& render_item_paint_order(const Document& doc, const RenderItem& item,
                                                          std::vector<RenderItemRef>& scratch);

// How far a sticky box is moved from its laid-out place; (0, 0) unless it is
// position sticky with a live parent chain up to its scroll container.
std::array<float, 2> render_item_sticky_offset(const Document& doc, RenderItemRef item);

// Grows `bounds` over the border boxes of the item, at origin (x, y), and of
// its painted descendants (not below an overflow clip, never fixed ones).
void render_item_grow_layer_bounds(const Document& doc, RenderItemRef item, RenderRect& bounds, float x, float y);

// The element's transform for its border box: a b c d e f, mapping (x, y) to
// (a x + c y + e, b x + d y + f); the identity without transform functions.
std::array<float, 6> element_transform_matrix(const ComputedStyle& style, const RenderRect& border_box);
// m x n: n applies first.
std::array<float, 6> affine_multiply(const std::array<float, 6>& m, const std::array<float, 6>& n);

std::vector<FilterFunction> filter_list_copy(const std::vector<FilterFunction>& filters);
// How far a filter list spreads a layer on every side.
float filter_outset(std::span<const FilterFunction> filters);
// The largest reach of the outer shadows of a list; 0 without any.
float shadow_outset(const std::vector<Shadow>& shadows);

// The extent of everything the item's subtree paints, cached in the item for
// `stamp`; `in_parent` maps it through the element's transform.
VisualExtent render_item_visual_extent(Document& doc, RenderItemRef item, std::uint32_t stamp, bool in_parent);

}  // namespace folia
