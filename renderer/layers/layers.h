// The layer builder, the layer-tree painter and the frame composition, over
// the renderer's core, its shadow tree and its laid-out document.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "animations/store.h"
#include "document/widget_document.h"
#include "renderer/layers/layer.h"
#include "renderer/renderer.h"
#include "shadow/shadow_tree.h"
#include "shadow/queries/query_services.h"

namespace renderer {

// What one layer or composition call works on.
struct LayerContext {
  RenderCore& core;
  const shadow::ShadowDocument& tree;
  document::WidgetDocument& wd;
  std::uint64_t layout_count = 0;  // the renderer's count of document layouts
  double device_pixel_ratio = 1;
  double layout_width = 0;
  std::int32_t widget_height = 0;
  animations::AnimationStore* store = nullptr;  // none: no animated layers
  const std::set<std::string>* listened = nullptr;
  shadow::queries::QueryServices* queries = nullptr;  // none: no layer transform can be read
  // Adds the text-selection highlight to a picture (layer 0: the root
  // content); without highlight it only notes where the text is drawn.
  std::function<void(folia::DisplayList&, std::uint64_t layer, bool highlight)> paint_selection;
};

// Whether a node may get a layer of its own (no svg element does).
bool node_layerable(const shadow::ShadowNode& n);
// Whether the promoted nodes ask for the layers to be built again: some can
// get a layer, or one is gone and its layer with it.
bool promoted_nodes_need_layers(const RenderCore& core, const shadow::ShadowDocument& tree);

// Empties a non-empty layer map and forces the next rebuild.
void clear_layers(LayerState& state);
// Installs the new map; a changed set of layers asks for a full composition.
void commit_layers(LayerState& state, LayerMap map, bool changed);

// Rebuilds the layers when what they are built from changed (`now_s` on the
// renderer clock).
void build_layers(LayerContext& cx, double now_s);

// A canvas was drawn: counts it, promotes it on its third draw and marks its
// layer's picture changed.
void note_canvas_drawn(LayerState& state, std::uint32_t node);
// A removed canvas leaves the draw counts, the drawn set and the canvas layers.
void forget_canvas_drawing(LayerState& state, std::uint32_t node);

// The node's current transform and opacity as a single sample.
std::optional<LayerSample> node_transform(const LayerContext& cx, std::uint64_t node, const Layer& layer);

// Paints the root content (the document without the layered elements) and
// rebuilds the compositor list; returns the root list.
folia::DisplayList paint_layer_tree(LayerContext& cx);
// Whether pointer input restyled the element, one of its ancestors or one of
// its descendants since the layers were last painted (`wd.restyled_elements`).
bool pointer_restyle_touches(const document::WidgetDocument& wd, folia::ElementId element);
std::uint64_t layer_content_hash(const LayerState& state, const folia::DisplayList& list);

// The stamps a kept picture and the paint order are compared by.
LayoutStamps layout_stamps(const LayerContext& cx);

// The composition after the document is up to date: the fast path when only
// layer states changed, else painting, clips, keys and damage. The caller
// opens and closes the timing and name frames.
folia::DisplayList compose_frame(LayerContext& cx);

// The device size of a frame: each side rounded up, saturated to the signed
// 32-bit range, NaN as 0.
std::array<std::int32_t, 2> device_size(double width, double height, double dpr);

// Whether only compositor properties of promoted layers change: their ids,
// first seen first; none otherwise.
std::optional<std::vector<std::uint64_t>> compositor_candidates(const LayerContext& cx,
                                                                const std::vector<sandbox::JsonValue>& ops);
// Rewrites the single sample of each candidate's layer and its compositor
// entry; false when some change needs a layout or a new layer.
bool apply_compositor_update(LayerContext& cx, const std::vector<std::uint64_t>& ids, double now_s);

}  // namespace renderer

namespace renderer {

// Appends each compositor entry to `out` as a group: a clip when the entry is
// clipped, a transform begin with its state at now_s over its content rect,
// its picture, then the ends. Returns what each group sent.
std::vector<SentGroup> append_layer_groups(const LayerState& state, double now_s, folia::DisplayList& out);
// With incremental damage, adds the bounds of each group that changed since
// the last frame sent, and of each group gone; then keeps the new groups.
void add_group_damage(LayerState& state, std::vector<SentGroup> groups);

}  // namespace renderer
