// Where elements are in the laid-out document, for the widget's script
// queries, layers and pointer input: bounding and client rectangles, offset
// positions, scroll extents, node ids, and SVG content mapped through its
// svg element's viewport, viewBox and transforms.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "folia/document/document.h"
#include "folia/el_svg/svg_path.h"
#include "folia/hit/hit_test.h"

namespace folia {

struct OffsetPosition {
  double x = 0, y = 0;
  std::int64_t node = 0;  // the offset parent's node id; 0 for none
};

// The element's bounding rectangle in document pixels. SVG descendants
// (which have no render items) are mapped from their shape geometry.
RenderRect element_bounding_rect(const Document& doc, const DocumentContainerHandle& handle, ElementId element);

// An inline box's line rectangles or a table row's cell rectangles, in
// document pixels; empty rectangles dropped.
std::vector<RenderRect> element_client_rects(const Document& doc, const DocumentContainerHandle& handle,
                                             ElementId element);

// The item's border-box corner relative to its offset parent's padding
// box, rounded, with the parent's node id. A stale item is fatal.
OffsetPosition element_offset_position(const Document& doc, const DocumentContainerHandle& handle,
                                       RenderItemRef item);

// The rectangle after the transforms of the element and its ancestors.
RenderRect element_apply_transforms(const Document& doc, const DocumentContainerHandle& handle, ElementId element,
                                    RenderRect rect);

// Raises `right` and `bottom` to the reach of the item's content.
void render_item_scroll_extent(const Document& doc, const DocumentContainerHandle& handle, RenderItemRef item,
                               float& right, float& bottom, bool include_margins);

// The node id (`data-qwid`) of the nearest element carrying one, or 0;
// `rect` receives that element's bounding rectangle.
std::int64_t element_data_node_id(const Document& doc, const DocumentContainerHandle& handle,
                                  std::optional<ElementId> element, RenderRect* rect = nullptr);

// The path of an SVG shape element, percentages against its svg element's
// viewBox or size.
std::optional<SvgPath> svg_shape_geometry(const Document& doc, const StringIdTable& names, ElementId element);

// The svg element's user space: the viewBox origin and size (or the content
// box size without a valid viewBox) and the mapping into the document.
struct SvgViewport {
  float min_x = 0, min_y = 0, width = 0, height = 0;
  Matrix2D to_document;
};
SvgViewport svg_viewport(const Document& doc, const DocumentContainerHandle& handle, ElementId svg);

}  // namespace folia
