// The paint walk: a laid-out document as an ordered series of container
// calls, in CSS stacking order. Every push of a layer, clip or filter group
// is closed inside the same call. (x, y) is always the origin the item's box
// is relative to; an absent clip culls nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "folia/document/document.h"
#include "folia/paint/paint_records.h"

namespace folia {

// 1 in-flow blocks, 2 floats, 3 inline-level content, 4 positioned boxes of
// one z-index.
enum class PaintPass : std::uint8_t { kBlocks = 1, kFloats = 2, kInline = 3, kPositioned = 4 };

// One item as its own layer: opacity, transform, clip path and filters.
void paint_stacking_context(Document& doc, DocumentContainerHandle& handle, void* target,
                            const std::optional<RenderRect>& clip, RenderItemRef item, float x, float y);
// The z-ordered content of a stacking context (its own layer not pushed).
void paint_stacking_context_content(Document& doc, DocumentContainerHandle& handle, RenderItemRef item,
                                    void* target, const std::optional<RenderRect>& clip, float x, float y);
// The children of an item in one pass (z is read in pass 4 only).
void paint_children_pass(Document& doc, DocumentContainerHandle& handle, RenderItemRef item, void* target,
                         const std::optional<RenderRect>& clip, PaintPass pass, std::int32_t z, float x, float y);
// A float, atomic inline or positioned box painted as a unit.
void paint_pseudo_stacking_context(Document& doc, DocumentContainerHandle& handle, RenderItemRef item,
                                   void* target, const std::optional<RenderRect>& clip, bool with_positioned,
                                   float x, float y);
// The z-indexes of positioned descendants not inside a nested stacking context.
void collect_z_indexes(const Document& doc, RenderItemRef item, std::set<std::int32_t>& out);
// The z-indexes, ascending, of the layers the item's content paints in: as
// a stacking context's, or as a float's, atomic inline's or positioned box's
// painted as a unit (`with_positioned` for a positioned one or the root).
std::vector<std::int32_t> stacking_z_indexes(const Document& doc, RenderItemRef item, bool stacking_context,
                                             bool with_positioned);
// Whether a box that makes a stacking context without being positioned (an
// opacity, a transform, a filter, a clip path) paints in its parent context's
// order as a positioned box of z-index 0 would; table parts and a table's
// children keep their own layer.
bool layers_as_positioned(const Document& doc, const RenderItem& item, const ComputedStyle& style);
// Whether a box of the tree stacks at a negative z-index, whether a flex or
// grid item stacks by its z-index, and whether a box that is not positioned
// makes a stacking context (as one that layers as a positioned box does);
// kept while the tree's shape and the styles stay, so that a repaint or
// a hit test does not walk again.
const Document::ZIndexMemo& tree_z_index_facts(const Document& doc);
// Whether painting the item as a stacking context of its own keeps every
// descendant in the order the document paints it: always for a stacking
// context; otherwise no descendant may belong to an enclosing stacking
// context at a z-index other than 0 and, below a box that is not positioned,
// none may be positioned at all (it paints after content the item's picture
// would be drawn under).
bool paints_alone_in_order(const Document& doc, RenderItemRef item);
// Whether some ancestor of the item creates a stacking context.
bool has_stacking_context_ancestor(const Document& doc, RenderItemRef item);
// Whether an absolute box's containing block is the initial one (no
// ancestor is positioned, makes a stacking context or contains its layout or
// paint) while an ancestor clips its overflow, which then does not clip it.
bool escapes_overflow_clips(const Document& doc, RenderItemRef item);

}  // namespace folia
