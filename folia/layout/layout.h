// The layout entry's helpers: whether a box starts a block formatting
// context, its resolved sides, the constraint its content gets and its
// relative offset.
#pragma once

#include "folia/document/document.h"
#include "folia/layout/containing_block.h"

namespace folia {

// Whether the element's box starts a new block formatting context.
bool starts_formatting_context(const Document& doc, ElementId element);

// Margins, paddings and the left and right border widths of the item,
// resolved against the containing width `w` (top and bottom too).
void resolve_box_sides(Document& doc, RenderItemRef item, float w);

// The constraint for the content of the item laid out under `cb`.
ContainingBlock containing_block_for_children(const Document& doc, const DocumentContainer& container,
                                              RenderItemRef item, const ContainingBlock& cb);

// Moves a relatively positioned item by its offsets against the containing
// width and height.
void apply_relative_offset(Document& doc, RenderItemRef item, float w, float h);

}  // namespace folia
