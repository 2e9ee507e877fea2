// The passes after normal-flow layout: which positioned boxes each box is
// the containing block of, the placement of absolute and fixed boxes by
// their offsets, and the content extent with the scroll state of every
// scroll container.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "cstd/boxed.h"

#include "folia/document/document.h"

namespace folia {

// Indexes into ScrollState::values.
namespace scroll_value {
inline constexpr std::size_t kClientX = 0, kClientY = 1, kClientWidth = 2, kClientHeight = 3;
inline constexpr std::size_t kScrollWidth = 4, kScrollHeight = 5, kScrollLeft = 6, kScrollTop = 7;
}  // namespace scroll_value

// Rebuilds the positioned-descendant lists of the subtree and sets the
// items' `uncacheable` flags; answers whether the subtree below the item
// holds an absolute or fixed element.
bool collect_positioned_descendants(Document& doc, RenderItemRef item);

// Places the item's positioned descendants and theirs, then orders each
// list by z-index (document order among equals).
void layout_positioned(Document& doc, DocumentContainerHandle& handle, RenderItemRef item);

// Places one absolute or fixed item against its containing block `cb` (or
// the viewport) and lays it out again when its size changed.
void place_positioned_item(Document& doc, DocumentContainerHandle& handle, RenderItemRef cb, RenderItemRef item,
                           float viewport_width, float viewport_height);

// Reaches the positioned lists held by static descendants.
void walk_static_children(Document& doc, DocumentContainerHandle& handle, RenderItemRef item);

// Widens `extent` (right, bottom) by the item's reach at offset (ox, oy)
// and sets up or updates the scroll state of every scroll container below.
void compute_scroll_overflow(Document& doc, RenderItemRef item, std::array<float, 2>& extent, float ox, float oy);

// Gives the viewport the root's overflow, or the body's when the root's is
// visible (CSS 2.2, 11.1.1); that body's used overflow becomes visible, and
// an element that gave it before and is no body now takes its own back. Run
// at the start of every layout (tree_walks_start), after the styles.
void settle_viewport_overflow(Document& doc);

// A whole layout's two walks from the root, kept between layouts
// (`RenderArena::tree_walks`). The start comes before the root's layout and
// gives what `collect_positioned_descendants` would; the finish comes after
// the positioned boxes are placed (`placed`: whether they were) and gives
// the content extent from zero with every scroll state set, as
// `compute_scroll_overflow` would. Each walks unless the kept state holds.
bool tree_walks_start(Document& doc, RenderItemRef root);
std::array<float, 2> tree_walks_finish(Document& doc, RenderItemRef root, bool placed);

// The outer height (width) of a content size held within the item's
// minimum and maximum against `base`; the minimum wins.
float clamp_content_height(const Document& doc, RenderItemRef item, float base, float size);
float clamp_content_width(const Document& doc, RenderItemRef item, float base, float size);

// Stable order by z-index.
void sort_positioned_by_z(std::vector<RenderItemRef>& list, const Document& doc);
inline void sort_positioned_by_z(cstd::LazyVector<RenderItemRef>& list, const Document& doc) {
  if (!list.empty()) sort_positioned_by_z(list.write(), doc);
}

}  // namespace folia
