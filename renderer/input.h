// Hit testing through the layers and the pointer services input handling
// relies on: the touch policy asked at a touch start, one pointer or mouse
// event built and dispatched, and the long press.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "renderer/events_port.h"
#include "renderer/renderer.h"

namespace renderer {

// The layers topmost first (descending paint order, then node id): a layer
// is hit when it is not a background-position layer, the point is inside
// its clip, its sample now is visible and invertible, and the point mapped
// into its own space lies inside its box; then `element_hit(node, x, y)`
// hit-tests the layered element's subtree there and a node other than 0
// answers. 0 when no layer answers.
//
// `layers` maps node ids to layer records (paint_order, background_position,
// clipped, clip_origin, clip_size, rect_origin, rect_size);
// `sample_at(node)` gives an optional sample (a, b, c, d, tx, ty, opacity).
template <class LayerMap, class SampleAt, class ElementHit>
std::int64_t hit_test_layers(const LayerMap& layers, double x, double y, SampleAt&& sample_at,
                             ElementHit&& element_hit) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> order;  // (paint order, node)
  order.reserve(layers.size());
  for (const auto& [node, layer] : layers) order.emplace_back(layer.paint_order, node);
  std::stable_sort(order.begin(), order.end(), [](const auto& p, const auto& q) { return p > q; });
  for (const auto& [paint_order, node] : order) {
    const auto& layer = layers.find(node)->second;
    if (layer.background_position) continue;
    if (layer.clipped && !(layer.clip_origin[0] <= x && x < layer.clip_origin[0] + layer.clip_size[0] &&
                           layer.clip_origin[1] <= y && y < layer.clip_origin[1] + layer.clip_size[1]))
      continue;
    const auto s = sample_at(node);
    if (!s || !(s->opacity > 0)) continue;
    const double a = s->a, b = s->b, c = s->c, d = s->d, tx = s->tx, ty = s->ty;
    const double det = a * d - b * c;
    if (!std::isfinite(det) || det == 0) continue;
    const double lx = (d * (x - tx) - c * (y - ty)) / det;
    const double ly = (a * (y - ty) - b * (x - tx)) / det;
    if (!(layer.rect_origin[0] <= lx && lx < layer.rect_origin[0] + layer.rect_size[0] &&
          layer.rect_origin[1] <= ly && ly < layer.rect_origin[1] + layer.rect_size[1]))
      continue;
    if (const std::int64_t hit = element_hit(node, lx, ly); hit != 0) return hit;
  }
  return 0;
}

// The node under a point of the widget, through the layers drawn away from
// their laid-out place; 0 for none.
std::int64_t hit_test_point(Renderer& r, double x, double y);

// The node under a point of the laid-out document alone (the nearest element
// up from the one hit that carries a node id); 0 for none.
std::int64_t document_hit_node(Renderer& r, double x, double y);

// The node's element subtree hit at a point of the document; 0 when it is missed.
std::int64_t element_subtree_hit(Renderer& r, std::int64_t node, double x, double y);

// The gesture policy of the node under a touch: bit 0 horizontal moves, bit 8
// vertical moves, bits 16-23 a hold. Records the touch start first; a frozen
// or stopped page claims nothing.
std::uint32_t touch_policy_at(Renderer& r, double x, double y, const TouchStart& touch);

// Mode 0 for press and click events, 1 for moves, 2 and above for releases.
void dispatch_pointer_event(Renderer& r, std::string_view type, std::int64_t target, const PointerEventRequest& request,
                            int mode, std::vector<JsonValue>& list, double x, double y);

// A press held long enough: the context menu and the gesture arbitration it asks for.
void fire_long_press(Renderer& r, const PressRecord& press, std::int32_t pointer_id, std::vector<JsonValue>& list);

}  // namespace renderer
