/*
 * Evaluates layer states over time. A layer's own sample comes from its window, and
 * layer_sample_at then multiplies in the samples of its parent layers, nearest first, to reach
 * document space. The functions only read the layers and keep nothing between calls, so the same
 * state and time give the same result.
 */
#include "renderer/layers/layer.h"

#include <algorithm>
#include <cmath>

namespace renderer {

bool same_state(const LayerSample& x, const LayerSample& y) {
  return x.a == y.a && x.b == y.b && x.c == y.c && x.d == y.d && x.tx == y.tx && x.ty == y.ty &&
         x.opacity == y.opacity;
}

std::optional<LayerSample> own_sample_at(const Layer& layer, double t) {
  if (layer.samples.empty()) return std::nullopt;
  const std::vector<LayerSample>& s = layer.samples;
  // The negated tests also send NaN here. A zero-length window therefore shows its first sample at
  // any time.
  if (!(layer.window_length > 0) || !(t - layer.window_start > 0) || s.size() < 2) return s.front();
  double p = (t - layer.window_start) / layer.window_length;
  // Keeps only the fraction of the period: 2.3 becomes 0.3.
  if (layer.periodic) p -= std::floor(p);
  if (!(p < 1)) return s.back();
  // Finds the first sample at or after p, stopping at the last one. With samples at 0, 0.5 and 1
  // and p = 0.6, i ends at 2 and f is 0.2.
  std::size_t i = 1;
  while (i + 1 < s.size() && s[i].t < p) ++i;
  const LayerSample& x = s[i - 1];
  const LayerSample& y = s[i];
  // Two samples at the same t would divide by zero; the earlier one is used.
  double f = y.t > x.t ? (p - x.t) / (y.t - x.t) : 0.0;
  f = std::clamp(f, 0.0, 1.0);
  const auto mix = [f](float u, float v) { return static_cast<float>(u + (v - u) * f); };
  return LayerSample{mix(x.a, y.a),   mix(x.b, y.b),   mix(x.c, y.c), mix(x.d, y.d),
                     mix(x.tx, y.tx), mix(x.ty, y.ty), mix(x.t, y.t), mix(x.opacity, y.opacity)};
}

LayerSample compose_samples(const LayerSample& x, const LayerSample& y) {
  LayerSample r;
  r.a = x.a * y.a + x.c * y.b;
  r.b = x.b * y.a + x.d * y.b;
  r.c = x.a * y.c + x.c * y.d;
  r.d = x.b * y.c + x.d * y.d;
  // The offset of y passes through x's matrix: an x that scales by 2 turns an offset of 10 into
  // 20.
  r.tx = x.a * y.tx + x.c * y.ty + x.tx;
  r.ty = x.b * y.tx + x.d * y.ty + x.ty;
  r.t = y.t;
  r.opacity = x.opacity * y.opacity;
  return r;
}

std::optional<LayerSample> layer_sample_at(const LayerState& state, std::uint64_t node, double t) {
  const Layer* layer = find_layer(state.layer_map, node);
  if (!layer) return std::nullopt;
  std::optional<LayerSample> s = own_sample_at(*layer, t);
  if (!s) return std::nullopt;
  // Parents are ancestors in the tree; the bound only guards the walk.
  for (int depth = 0; depth < 64 && layer->parent_node != 0; ++depth) {
    layer = find_layer(state.layer_map, layer->parent_node);
    if (!layer) break;
    // A parent without samples adds nothing, but the walk goes on to its own parent.
    if (const std::optional<LayerSample> up = own_sample_at(*layer, t)) s = compose_samples(*up, *s);
  }
  return s;
}

}  // namespace renderer
