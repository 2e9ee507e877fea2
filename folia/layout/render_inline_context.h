// Inline content: the items of a block's inline subtree placed in line
// boxes, words broken across lines, and the text-overflow ellipsis.
#pragma once

#include <cstdint>
#include <vector>

#include "folia/layout/layout.h"

namespace folia {

// Lays the inline content of `item` out in line boxes; sets its content height.
LayoutWidths layout_inline_content(Document& doc, DocumentContainerHandle& handle, RenderItemRef item,
                                   const ContainingBlock& ccb, FormattingContext& fc);

// Appends the flattened items of the container's inline subtree; items
// keep their traits when `keep_traits`, and inline boxes and texts their
// style too when `keep_styles`.
void collect_inline_items(const Document& doc, RenderItemRef container, std::vector<InlineItem>& out,
                          bool keep_traits = true, bool keep_styles = true);

// Places the item on the current line or a new one; false when it was dropped.
bool add_inline_item(Document& doc, DocumentContainerHandle& handle, RenderItemRef container, InlineContext& ic,
                     LineItem item, const ContainingBlock& cb, FormattingContext& fc);

// The width that must stay on the line with content item `i`: the closing
// extents of the inline boxes ending right after it, and closing
// punctuation that follows them.
void pending_width_for(Document& doc, DocumentContainer& container, const std::vector<InlineItem>& items,
                       std::size_t i, InlineContext& ic, float cb_width);

// Finishes the last line (a blank final line is dropped) and folds its
// widths in; gives the items the next line starts with.
// The items are kept in the context's line storage until the next line is
// finished.
const std::vector<LineItem>& finish_last_line(Document& doc, DocumentContainerHandle& handle, RenderItemRef container,
                                              InlineContext& ic, bool is_last, float cb_width, float cb_height);

// Finishes the last line and opens the next one below it, beside the floats.
void new_line(Document& doc, DocumentContainerHandle& handle, RenderItemRef container, InlineContext& ic,
              const LineItem& item, const ContainingBlock& cb, FormattingContext& fc);
// Whether the item may join the line under the white-space `ws`.
bool line_fits(const Document& doc, const LineBox& line, const LineItem& item, WhiteSpace ws, float pending);
// Appends the item, or drops a collapsible space; false when dropped.
bool line_append_item(Document& doc, LineBox& line, const LineItem& item);

// Cuts a word wider than the line into pieces placed on as many lines as
// they need; false when the caller places the word whole.
bool wrap_text(Document& doc, DocumentContainerHandle& handle, RenderItemRef container, InlineContext& ic,
               LineItem& item, const ContainingBlock& cb, FormattingContext& fc);

// The element's computed font size in px.
float element_font_size_px(const Document& doc, ElementId element);
// The indent the first line of a container takes before its content: the
// marker of an inside list item, and the text indent resolved against `w`
// (`skip_zero`: a text indent of 0 is not resolved at all).
float first_line_marker_indent(const Document& doc, DocumentContainer& container, ElementId element);
float first_line_text_indent(const Document& doc, ElementId element, float w, bool skip_zero);

}  // namespace folia
