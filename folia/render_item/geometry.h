// Queries and small operations on laid-out render items that layout,
// painting, hit testing and the widget's queries share.
#pragma once

#include <array>
#include <optional>

#include "folia/document/document.h"

namespace folia {

// Moves the item down by dy: inline and text items move their fragments
// (and text their pieces), and their own box only for inline-text.
void render_item_shift_y(Document& doc, RenderItemRef item, float dy);
// A split text's box becomes the union of its pieces' boxes.
void render_item_fit_pieces(RenderArena& arena, RenderItemRef item);
// The item's parent when that is live and current.
std::optional<RenderItemRef> render_item_parent(const RenderArena& arena, RenderItemRef item);
// The content box (x, y, width, height) in document coordinates.
std::array<float, 4> render_item_position(const Document& doc, const DocumentContainer& container,
                                          RenderItemRef item);
// The z-index as a signed 32-bit integer, truncated and saturated (auto
// and a non-finite calc are 0).
std::int32_t render_item_z_index(const Document& doc, RenderItemRef item);
// Whether a's z-index is below b's (auto is 0).
bool render_item_z_order_less(const Document& doc, RenderItemRef a, RenderItemRef b);
// The distance of the item's first or last baseline from the top of its
// margin box.
float render_item_first_baseline(const Document& doc, RenderItemRef item);
float render_item_last_baseline(const Document& doc, RenderItemRef item);
// The first baseline of a line box in the item's in-flow content, from the
// top of its margin box; none when it holds no line box.
std::optional<float> render_item_first_line_baseline(const Document& doc, RenderItemRef item);
// The height of the line an inside list marker takes above a list item's
// content when that content starts with a block: the marker is alone on
// its line then; 0 for any other item.
float render_item_marker_line_height(const Document& doc, RenderItemRef item);
// An inline-block's baseline in its line: its last line box's, or the bottom
// of its margin box where it has none or its overflow is not visible.
float render_item_inline_block_baseline(const Document& doc, RenderItemRef item);
// 2 for a checkbox or radio input, else 0.
float input_check_baseline_lift(const Document& doc, RenderItemRef item);

// Adds "hover" to the element and its ancestors; answers whether any changed.
bool element_hover_chain_set(Document& doc, ElementId element);
// Removes "hover" and "active" along the chain; answers whether any changed.
bool element_hover_chain_clear(Document& doc, ElementId element);

// A bounding rectangle grown rectangle by rectangle, each moved by the
// offsets and widened by the two outsets.
struct RectUnion {
  float offset_x = 0, offset_y = 0;
  float left = 0, top = 0, right = 0, bottom = 0;
  bool empty = true;
  float outset_a = 0, outset_b = 0;
};
bool rect_union_outset(RectUnion& ctx, float left, float top, float right, float bottom);

}  // namespace folia
