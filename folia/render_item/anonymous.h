// Anonymous elements: the element records behind boxes that have no element
// of their own (anonymous blocks, flex and grid item wrappers, missing table
// parts), and the two table repairs of the render-tree build.
#pragma once

#include <optional>
#include <string_view>

#include "folia/document/document.h"

namespace folia {

// The style text of anonymous blocks.
inline constexpr std::string_view kAnonymousBlockStyle = "display: block";

// A styled element outside the tree under `parent`, from a free slot when
// there is one.
ElementId create_anonymous_element(Document& doc, DocumentContainerHandle& handle, ElementId parent,
                                   std::string_view style_text);
// A render item (count 0) for a new anonymous element of "display:" +
// `display_text`: the table part a child needs above it (`as_parent`), or
// the one that wraps stray children.
RenderItemRef create_anonymous_table_box(Document& doc, DocumentContainerHandle& handle, ElementId parent,
                                         std::string_view display_text, bool as_parent);
// Puts the item and its like siblings into a new anonymous box of display
// `display` unless its parent item already has that display.
void ensure_table_parent(Document& doc, DocumentContainerHandle& handle, RenderItemRef item, Display display,
                         std::string_view display_text);
// Wraps each run of children that are not of display `display` into a new
// anonymous box of that display.
void wrap_children_in_table_box(Document& doc, DocumentContainerHandle& handle, RenderItemRef item, Display display,
                                std::string_view display_text);
// A render item of the element is gone: the last one of an anonymous element
// recycles the element and unlinks the anonymous elements made under it.
void element_release_render_item(Document& doc, ElementId element);

}  // namespace folia
