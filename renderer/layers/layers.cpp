// The whole-state operations on layers, the canvas draw counts, the node
// transform of single-sample layers and the compositor-only update.
#include <algorithm>
#include <cmath>

#include "renderer/layers/layers.h"
#include "renderer/ops_batch.h"
#include "shadow/node_ops.h"
#include "shadow/queries/layer_transform.h"

namespace renderer {
namespace {

// Leaves out t, which node_transform sets to 0.
bool finite(const LayerSample& s) {
  return std::isfinite(s.a) && std::isfinite(s.b) && std::isfinite(s.c) && std::isfinite(s.d) &&
         std::isfinite(s.tx) && std::isfinite(s.ty) && std::isfinite(s.opacity);
}

}  // namespace

// With no layers it returns without asking for a composition. Otherwise the zero signature makes
// the next frame rebuild, while the compositor list keeps its old entries until paint_layer_tree
// replaces them.
void clear_layers(LayerState& state) {
  if (state.layer_map.empty()) return;
  state.layer_map.clear();
  state.layer_nodes.clear();
  state.layer_signature = 0;
  state.compose_needed = true;
}

// The node set mirrors the keys of the map and is rebuilt even when the caller reports no change.
// A change lowers the canvas-only flag, because the kept root list may still lack or contain the
// wrong elements.
void commit_layers(LayerState& state, LayerMap map, bool changed) {
  state.layer_map = std::move(map);
  state.layer_nodes.clear();
  for (const auto& [node, layer] : state.layer_map) state.layer_nodes.insert(node);
  if (changed) {
    state.compose_canvas_only = false;
    state.compose_needed = true;
  }
}

// The draw count starts over, so the canvas needs three more draws to ask for a layer again. A
// rebuild is requested only if it had asked for one.
void forget_canvas_drawing(LayerState& state, std::uint32_t node) {
  state.canvas_draw_counts.erase(node);
  state.canvases_drawn.erase(node);
  if (state.canvas_layer_nodes.erase(node) != 0) state.layer_signature = 0;
}

// Counts the draw and refreshes the canvas's own entry in place where there is one, so that the
// next frame can keep the root list. Otherwise the next frame is composed in full.
void note_canvas_drawn(LayerState& state, std::uint32_t node) {
  state.canvases_drawn.insert(node);
  const std::uint64_t count = ++state.canvas_draw_counts[node];
  // The third draw asks for a layer, for at most 256 canvases; further ones stay in the content
  // around them. The insertion succeeds only once per canvas, so later draws do not force another
  // rebuild.
  if (count >= 3 && state.canvas_layer_nodes.size() < 256 && state.canvas_layer_nodes.insert(node).second) {
    state.layer_signature = 0;
  }
  // Both flags are read before compose_needed is overwritten, since the choice below depends on
  // what was already pending.
  const bool was_needed = state.compose_needed, was_canvas_only = state.compose_canvas_only;
  state.compose_needed = true;
  const Layer* layer = find_layer(state.layer_map, node);
  auto entry = std::find_if(state.compositor_list.begin(), state.compositor_list.end(),
                            [&](const CompositorEntry& e) { return e.node == node; });
  if (layer && layer->canvas && entry != state.compositor_list.end()) {
    // The hash includes the draw count raised above, so it differs from the one last sent and
    // add_group_damage damages the layer's bounds.
    entry->content_hash = layer_content_hash(state, entry->display_list);
    state.compositor_list_version = state.layer_generation++;
    // A full composition that is already pending must not be downgraded: needed without
    // canvas-only stays full, while the other combinations become canvas-only.
    state.compose_canvas_only = !(was_needed && !was_canvas_only);
  } else {
    state.compose_canvas_only = false;
  }
}

// The node's transform and opacity, as the layout queries read them for a
// layer of that box (27.171's rules); none when any of its texts is refused.
std::optional<LayerSample> node_transform(const LayerContext& cx, std::uint64_t node, const Layer& layer) {
  if (!cx.queries) return std::nullopt;
  const shadow::queries::LayerInput input{layer.rect_origin[0], layer.rect_origin[1], layer.rect_size[0],
                                          layer.rect_size[1], &layer.base_values};
  const shadow::queries::LayerTransform t =
      shadow::queries::layer_transform(cx.tree, *cx.queries, static_cast<std::int64_t>(node), input);
  if (t.valid == 0) return std::nullopt;
  const LayerSample m{t.a, t.b, t.c, t.d, t.e, t.f, 0, t.opacity};
  // A NaN or infinite value would spread through the corner and bounds arithmetic of the caller,
  // so it counts as no transform.
  if (!finite(m)) return std::nullopt;
  return m;
}

// Accepts a batch only as a whole: one op that is not a plain style change of a compositor
// property on a promoted layer gives none. It changes no state. The resulting ids can be handed to
// apply_compositor_update.
std::optional<std::vector<std::uint64_t>> compositor_candidates(const LayerContext& cx,
                                                                const std::vector<sandbox::JsonValue>& ops) {
  if (ops.empty() || cx.tree.frozen || cx.tree.paint_limited || cx.tree.stopped || cx.core.layer_map.empty()) {
    return std::nullopt;
  }
  std::vector<std::uint64_t> ids;
  for (const sandbox::JsonValue& op : ops) {
    if (!op.is_object()) return std::nullopt;
    const sandbox::JsonValue* kind = sandbox::json_object_get(op, "op");
    if (!kind || !kind->is_string() || kind->as_string() != "style") return std::nullopt;
    const sandbox::JsonValue* important = sandbox::json_object_get(op, "important");
    if (important && important->is_bool() && important->as_bool()) return std::nullopt;
    const sandbox::JsonValue* value = sandbox::json_object_get(op, "value");
    if (!value || !value->is_string() || value->as_string().empty() || value->as_string().size() > 256) {
      return std::nullopt;
    }
    const sandbox::JsonValue* name = sandbox::json_object_get(op, "name");
    if (!name || !name->is_string() || !is_compositor_property(name->as_string())) return std::nullopt;
    const std::int64_t id = shadow::node_id_from_json(sandbox::json_object_get(op, "id"));
    // Ids of zero or below are refused before the cast, which would turn a negative one into a
    // huge unsigned id.
    const Layer* layer = id > 0 ? find_layer(cx.core.layer_map, static_cast<std::uint64_t>(id)) : nullptr;
    if (!layer || !layer->promoted) return std::nullopt;
    // Several ops may name one node, and it is needed once: ops on 4, 4 and 7 give 4 and 7.
    if (std::find(ids.begin(), ids.end(), static_cast<std::uint64_t>(id)) == ids.end()) ids.push_back(id);
  }
  return ids;
}

// Works in two passes: the first computes and checks the state of each layer, the second writes. A
// false return therefore leaves the layers untouched. True means the update was accepted, even if
// no state differed.
bool apply_compositor_update(LayerContext& cx, const std::vector<std::uint64_t>& ids, double now_s) {
  RenderCore& core = cx.core;
  std::vector<std::pair<std::uint64_t, LayerSample>> kept;
  for (std::uint64_t id : ids) {
    const Layer* layer = find_layer(core.layer_map, id);
    if (!layer) return false;
    const std::optional<LayerSample> s = node_transform(cx, id, *layer);
    if (!s) return false;
    // The square root of the determinant is the mean scale: doubling both axes gives 4 and so 2.
    // Above the raster scale the existing picture would be enlarged, so the update is refused;
    // 0.001 allows for rounding.
    if (std::sqrt(std::fabs(s->a * s->d - s->b * s->c)) > layer->raster_scale + 0.001) return false;
    // Starts inside out so that the first corner sets both ends. All four corners are needed
    // because a rotation can make any of them the extreme one.
    float min_x = 1e30f, min_y = 1e30f, max_x = -1e30f, max_y = -1e30f;
    for (const float cx0 : {layer->rect_origin[0], layer->rect_origin[0] + layer->rect_size[0]}) {
      for (const float cy0 : {layer->rect_origin[1], layer->rect_origin[1] + layer->rect_size[1]}) {
        const float x = s->tx + s->a * cx0 + s->c * cy0, y = s->ty + s->b * cx0 + s->d * cy0;
        min_x = std::min(min_x, x), max_x = std::max(max_x, x);
        min_y = std::min(min_y, y), max_y = std::max(max_y, y);
      }
    }
    float w = max_x - min_x, h = max_y - min_y;
    // Only the part inside the clip has to fit. When the box lies wholly outside it, a side
    // becomes 0 and the bounds test below is skipped.
    if (layer->clipped) {
      const float l = std::max(min_x, layer->clip_origin[0]), t = std::max(min_y, layer->clip_origin[1]);
      w = std::max(0.0f, std::min(max_x, layer->clip_origin[0] + layer->clip_size[0]) - l);
      h = std::max(0.0f, std::min(max_y, layer->clip_origin[1] + layer->clip_size[1]) - t);
      min_x = l, min_y = t;
    }
    const auto& bo = layer->bounds_origin;
    const auto& bs = layer->bounds_size;
    // Damage for a layer group is taken from its bounds, so a box that leaves them by more than
    // 0.01 would paint outside the damaged area.
    if (w > 0 && h > 0 &&
        (min_x < bo[0] - 0.01f || min_y < bo[1] - 0.01f || min_x + w > bo[0] + bs[0] + 0.01f ||
         min_y + h > bo[1] + bs[1] + 0.01f)) {
      return false;
    }
    kept.emplace_back(id, *s);
  }
  bool changed = false, all_reached = true;
  for (const auto& [id, s] : kept) {
    const auto it = core.layer_map.find(id);
    if (it == core.layer_map.end()) continue;
    Layer& layer = it->second;
    // An unchanged single sample keeps its generation, so repeating a style causes no new frame.
    if (layer.samples.size() == 1 && same_state(layer.samples[0], s)) continue;
    layer.window_start = now_s;
    // With a zero-length window own_sample_at returns the single sample at any time.
    layer.window_length = 0;
    layer.periodic = false;
    layer.samples = {s};
    layer.generation = core.layer_generation++;
    changed = true;
    auto entry = std::find_if(core.compositor_list.begin(), core.compositor_list.end(),
                              [&](const CompositorEntry& e) { return e.node == id; });
    if (entry == core.compositor_list.end()) {
      all_reached = false;
      continue;
    }
    // The entry keeps its picture and takes the new state. The copied generation is what lets
    // fast_path_holds accept it.
    entry->samples = layer.samples;
    entry->window_start = layer.window_start;
    entry->window_length = 0;
    entry->periodic = false;
    entry->generation = layer.generation;
  }
  if (changed) {
    core.compositor_list_version = core.layer_generation++;
    // Stays canvas-only when no full composition was pending and each changed layer had an entry
    // to update; one layer without an entry forces the full path.
    core.compose_canvas_only = (!core.compose_needed || core.compose_canvas_only) && all_reached;
    core.compose_needed = true;
  }
  return true;
}

}  // namespace renderer
