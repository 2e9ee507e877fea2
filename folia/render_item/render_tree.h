// The render tree: one item per rendered element, built from the computed
// display values, then repaired top-down so that layout finds block
// containers with either block or inline content, inline boxes without
// blocks inside, flex and grid containers of block-level items, numbered
// list items and complete tables.
#pragma once

#include <optional>
#include <vector>

#include "folia/document/document.h"

namespace folia {

// The computed display of an element.
Display element_display(const Document& doc, ElementId element);

// The items of `element` and its subtree, linked under `parent`. The new
// item's count covers only the fix-up list's entry (table displays); the
// caller appends it to the parent.
std::optional<RenderItemRef> create_render_items(Document& doc, DocumentContainerHandle& handle, ElementId element,
                                                 std::optional<RenderItemRef> parent);
// The whole rebuild from the root element, installed as the document's root
// item. Nothing happens without a root element.
void build_render_tree(Document& doc, DocumentContainerHandle& handle);
// Moves the layout serial on: it changes with every build and layout, and
// is never 0.
void advance_layout_serial(Document& doc);
// Moves viewport_generation on when the viewport rectangle changed by
// 0.0001 or more in any value since it was last taken (and at the first
// layout), so that no layout cached before is reused.
void refresh_viewport_generation(Document& doc, const std::array<float, 4>& viewport);
// Lets go of the root item and the fix-up list (the document's last holds).
void release_render_tree(Document& doc);

// Repairs `item` and its subtree; answers the item to put in its place.
RenderItemRef render_item_init(Document& doc, DocumentContainerHandle& handle, RenderItemRef item);
// Writes the list item's ordinal into its "list_index" attribute.
void number_list_item(Document& doc, DocumentContainerHandle& handle, ElementId element);

// An inline item split at its first block-level descendant.
struct BlockSplit {
  RenderItemRef before;
  RenderItemRef block;
  RenderItemRef after;
};
std::optional<BlockSplit> split_inline_around_block(Document& doc, DocumentContainerHandle& handle, RenderItemRef item);
// A new anonymous block under `element` holding `run`, not yet repaired.
RenderItemRef wrap_run_in_anonymous_block(Document& doc, DocumentContainerHandle& handle, ElementId element,
                                          const std::vector<RenderItemRef>& run, RenderItemRef parent);

}  // namespace folia
