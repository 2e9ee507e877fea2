// Questions the renderer, its layers and the input side ask about elements
// and their boxes. A render-item reference that is no longer live answers
// the negative form wherever it is met.
#pragma once

#include <array>
#include <functional>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "folia/document/document.h"
#include "folia/widget/bitset.h"

namespace folia {

// The layer builder's overlap list cache: per paint-ordered reference its
// rectangle in widget coordinates and whether it is hidden, with the list
// position of every (slot, generation).
struct OverlapCache {
  std::vector<RenderRect> rects;
  std::vector<std::uint8_t> hidden;
  std::unordered_map<std::uint64_t, std::size_t> positions;
  std::array<std::uint64_t, 4> key{};    // the renderer's cache-key words
  std::array<std::uint64_t, 4> taken{};  // their copy at the last rebuild
  bool built = false;
};

}  // namespace folia

namespace folia {

using NodeMap = std::map<std::int64_t, ElementId>;

// Whether pointer events reach the item's element: false only for an
// effective pointer-events of exactly "none", and for a dead reference.
bool render_item_pointer_events_enabled(const Document& doc, StringIdTable& names, RenderItemRef item);

// Whether the element has a live principal box whose clipping ancestors
// make one rounded rectangle. `rect` receives the clip (the innermost
// clipping ancestor's padding box) and `radii` its inner corner radii when
// `clipped`: the ancestor's radii resolved for its border box, less the
// borders, none below 0 (top-left x, y, top-right x, y, bottom-right x, y,
// bottom-left x, y).
bool element_has_displayed_box(const Document& doc, const DocumentContainerHandle& handle, ElementId element,
                               bool& clipped, RenderRect& rect, PaintRadii& radii);

// The declared transform, translate, rotate, scale, opacity and
// transform-origin texts of the node's element, by name.
std::map<std::string, std::string> node_transform_attributes(const Document* doc, StringIdTable& names,
                                                             const NodeMap& node_map, std::int64_t node);
// The node's touch-action text ("auto" when blank or undeclared); none for
// an unknown node or no document.
std::optional<std::string> node_touch_action(const Document* doc, StringIdTable& names, const NodeMap& node_map,
                                             std::int64_t node);
// Whether a displayed element has user-select: text.
bool layout_tree_visit(const Document* doc);

// One run of text as the walk hands it to the run collector.
struct TextRunPiece {
  std::int64_t node = 0;      // the nearest node id above
  std::uint32_t counter = 0;  // the block counter of the walk
  std::string_view text;
  RenderRect rect;
  std::uint64_t parent_style = 0;  // the parent's white-space code
  bool selectable = false;         // the nearest user-select that is set is text
  std::uint64_t font = 0;          // the font handle the text is measured in; 0 for a line break
};
using TextRunSink = std::function<void(const TextRunPiece&)>;
// Walks the displayed text of the document and hands every run to `sink`: a
// word broken over lines gives one run per line piece, each with its own
// text and box.
void document_text_runs(const Document* doc, const DocumentContainerHandle& handle, const TextRunSink& sink);

// Whether the node's subtree is plain: a tag element the patch code may
// layer, no form control, no element with a backdrop filter.
bool node_subtree_plain(const Document* doc, StringIdTable& names, const NodeMap& node_map, std::int64_t node);

// A text area's scroll extent: its padding edges (left, top, right, bottom)
// and its content extent; none without a live inline-context box.
struct ScrollExtent {
  std::array<float, 4> padding{};
  std::array<float, 2> content{};
};
std::optional<ScrollExtent> node_scroll_extent(const Document* doc, const NodeMap& node_map, std::int64_t node);

// Whether the style paints through an effect of its own: opacity below 1, a
// filter, a backdrop filter, a clip path, sticky positioning or a transform.
bool has_paint_effect(const ComputedStyle& style);

// Whether the node may get a layer of its own: its border box when it is
// displayed, has no effect of its own, no ancestor with an effect or a transform
// (unless that ancestor is already layered) and a size within bounds.
std::optional<RenderRect> node_layer_eligible(const Document* doc, const DocumentContainerHandle& handle,
                                              const NodeMap& node_map, std::int64_t node,
                                              const ElementBitSet* layered);

// Whether a box painted after the element overlaps the rectangle without
// being covered by the element or a layered element: 1 overlapped, 0 free,
// -1 give up (no node id, a full list or no document with a list). With
// `out`, the node ids of the overlapping boxes are collected (at most `max`).
int render_item_overlap_query(const Document* doc, const DocumentContainerHandle& handle,
                              const std::vector<RenderItemRef>& paint_order, OverlapCache& cache, bool query,
                              ElementId element, const RenderRect& rect, const ElementBitSet& layered,
                              std::vector<std::int64_t>* out, std::size_t max);

}  // namespace folia
