// The layout entry's helpers: whether a box starts a block formatting
// context, its resolved sides, the constraint its content gets and its
// relative offset.
#pragma once

#include "folia/document/document.h"
#include "folia/layout/containing_block.h"

namespace folia {

[[noreturn]] void layout_item_stale();

// The live item of a reference; a stale one is a fatal error. Inline: layout
// asks for items at every step.
inline RenderItem& layout_item(Document& doc, RenderItemRef ref) {
  RenderItem* item = doc.render_items.get(ref);
  if (!item) layout_item_stale();
  return *item;
}
inline const RenderItem& layout_item(const Document& doc, RenderItemRef ref) {
  const RenderItem* item = doc.render_items.get(ref);
  if (!item) layout_item_stale();
  return *item;
}

// Every layout of a whole document ends with it: the document is laid out,
// and the restyles and rebuilds so far are the ones the layout has seen.
void document_layout_finished(Document& doc);

// Whether the element's box starts a new block formatting context.
bool starts_formatting_context(const Document& doc, ElementId element);

// Margins, paddings and the left and right border widths of the item,
// resolved against the containing width `w` (top and bottom too).
void resolve_box_sides(Document& doc, RenderItemRef item, float w);

// The constraint for the content of the item laid out under `cb`.
ContainingBlock containing_block_for_children(const Document& doc, const DocumentContainer& container,
                                              RenderItemRef item, const ContainingBlock& cb);

// The relative offset along one axis from its start and end insets: the
// start inset when it is not auto, else the negated end inset. Without a
// base (a height that depends on the content) an inset with a percentage
// counts as auto.
float relative_inset_offset(const CssLength& start, const CssLength& end, std::optional<float> base);

// The horizontal relative offset of an element: from left and right as
// relative_inset_offset gives it, except that with neither auto and a
// right-to-left containing block the right inset wins.
float relative_left_offset(const Document& doc, ElementId element, float w);

// Moves a relatively positioned item by its offsets against the containing
// width and height (none: a height the content decides).
void apply_relative_offset(Document& doc, RenderItemRef item, float w, std::optional<float> h);

// Moves the root box, laid out at the initial containing block's origin, by
// its insets: a relative root as any relative box, an absolute or fixed
// root to the insets it gives against the initial containing block (w, h).
void place_root_box(Document& doc, RenderItemRef root, float w, float h);

}  // namespace folia

#include "folia/layout/formatting_context.h"
#include "kelvo-safe/kelvo_meter/fatal.h"

namespace folia {

// What every layout gives back: the width the box takes with room to spare
// and the narrowest it can be made, both outer widths for boxes laid out by
// layout_render_item.
struct LayoutWidths {
  float preferred = 0;
  float minimum = 0;
};

// A box's widths as its container's intrinsic widths take them: margins
// with a percentage resolve against no width there, their base being the
// width being found.
LayoutWidths intrinsic_contribution(const Document& doc, RenderItemRef item, LayoutWidths w);

// Constraints nested deeper than this are taken as a broken tree and stop
// the layout as the box limit does.
inline constexpr std::int32_t kMaxLayoutDepth = 1024;

// Lays out one box with its margin box at (x, y) of its parent's content
// box. `parent_fc` is the parent's formatting context, or null.
LayoutWidths layout_render_item(Document& doc, DocumentContainerHandle& handle, RenderItemRef item,
                                const ContainingBlock& cb, FormattingContext* parent_fc, bool skip_positioned, float x,
                                float y);
// Block containers, flex and grid boxes: sizes, then the content.
LayoutWidths layout_block_box(Document& doc, DocumentContainerHandle& handle, RenderItemRef item,
                              const ContainingBlock& cb, FormattingContext& fc, bool skip_positioned, float x, float y);
// Replaced boxes: sized from their content's intrinsic size and their CSS
// width, height and maximums; both widths are the margin box's.
LayoutWidths layout_replaced_box(Document& doc, DocumentContainerHandle& handle, RenderItemRef item,
                                 const ContainingBlock& cb, float x, float y);
// The content of a container by its kind; sets the item's content height.
LayoutWidths layout_container_content(Document& doc, DocumentContainerHandle& handle, RenderItemRef item,
                                      bool skip_positioned, const ContainingBlock& ccb, FormattingContext& fc, float x,
                                      float y);

// Layout reuse. A box that starts its own formatting context (or has no
// parent context) keeps its last constraints and results; asked again with
// equal constraints it only moves to its new position.
bool layout_cache_usable(const Document& doc, bool cache_enabled, RenderItemRef item, bool parent_fc_absent);
// The item's main entry as a record of the measure entries' shape.
MeasureCacheEntry main_cache_entry(const RenderItem& item);
// Valid, the same pass flag (bit 0), depth and flags, and each of the seven
// sizes of the same kind and within the tolerance in value (auto and none
// sizes too).
bool cache_entry_matches(const MeasureCacheEntry& entry, const ContainingBlock& cb, bool pass_flag);
// A fixed-size flex container whose subtree cannot depend on the width
// keeps its layout when only its constraints changed.
bool flex_layout_equivalent(Document& doc, DocumentContainerHandle& handle, RenderItemRef item,
                            const ContainingBlock& cb, bool pass_flag);
// Restores the cached box at (x, y) and counts a hit; with cache_verify the
// box is laid out again and a differing result counts a mismatch.
LayoutWidths layout_reuse_cached(Document& doc, DocumentContainerHandle& handle, RenderItemRef item,
                                 const ContainingBlock& cb, FormattingContext* fc, bool skip_positioned, float x,
                                 float y);
// A measuring layout at (0, 0), answered from the main or the two measure
// entries when they match; `outer_height` gets the margin-box height.
LayoutWidths layout_measure_render_item(Document& doc, DocumentContainerHandle& handle, RenderItemRef item,
                                        const ContainingBlock& cb, FormattingContext* fc,
                                        float* outer_height = nullptr);
// The minimum and preferred width of a block holding only breakable text,
// from one text-run query per word when the block qualifies; otherwise a
// measuring layout.
LayoutWidths layout_min_content_fast(Document& doc, DocumentContainerHandle& handle, RenderItemRef item,
                                     const ContainingBlock& cb, FormattingContext* fc);

// The outer width a shrink-to-fit box narrows to: `target` kept within the
// box's min-width and max-width as resolved against `cb`, the constraint of
// its first layout, so that percentages keep the containing block as base.
float shrink_to_fit_outer(const Document& doc, const DocumentContainer& container, RenderItemRef item,
                          const ContainingBlock& cb, float target);

// Lays a positioned child out at its static position (x, y in the parent's
// content box), narrowed to its preferred or minimum width when auto;
// `static_right` anchors its right margin edge instead (right-to-left).
void layout_positioned_child(Document& doc, DocumentContainerHandle& handle, RenderItemRef child,
                             const ContainingBlock& cb, FormattingContext& fc, float y, float x = 0,
                             std::optional<float> static_right = std::nullopt);
// The item's children, as the text and measuring code reads them.
inline const std::vector<RenderItemRef>& render_item_children_slice(const RenderArena& arena, RenderItemRef item) {
  const RenderItem* it = arena.get(item);
  if (!it) kelvo::fatal("a live render item");
  return it->children;
}

// The constraint a block child or float gets: the parent's used width as
// its width, the same distance between width and used width, no flags.
ContainingBlock child_constraint(const ContainingBlock& cb);

bool collapses_top_margin_with_first_child(const Document& doc, RenderItemRef item);
bool collapses_bottom_margin_with_last_child(const Document& doc, RenderItemRef item);

}  // namespace folia
