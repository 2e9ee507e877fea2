// Compositing layers: the elements the compositor draws as pictures of their
// own, each with its transform and opacity over a time window, and the
// compositor list that holds their painted pictures. Node ids are the shadow
// tree's; coordinates are CSS pixels of the document; times are seconds on
// the renderer clock.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "compositor/frame_damage.h"
#include "cstd/keyed_hash.h"
#include "folia/paint/paint_records.h"

namespace renderer {

// A layer's state at one moment: (x, y) maps to (a·x + c·y + tx, b·x + d·y + ty);
// t is the position inside the layer's window (0 to 1).
struct LayerSample {
  float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0, t = 0, opacity = 1;
  friend bool operator==(const LayerSample&, const LayerSample&) = default;
};

// Equal in everything but t.
bool same_state(const LayerSample& x, const LayerSample& y);

struct Layer {
  std::vector<LayerSample> samples;
  double window_start = 0;
  double window_length = 0;
  bool periodic = false;
  folia::DisplayList display_list;  // background-position layers only
  std::array<float, 2> rect_origin{}, rect_size{};
  std::array<float, 2> bounds_origin{}, bounds_size{};
  std::array<float, 2> clip_origin{}, clip_size{};
  std::array<float, 8> clip_radii{};
  std::uint64_t signature = 0;
  std::uint64_t generation = 0;
  std::uint64_t paint_order = 0;
  std::map<std::string, std::string> base_values;
  std::uint64_t content_hash = 0;
  std::uint64_t parent_node = 0;
  std::array<float, 2> element_clip_origin{}, element_clip_size{};
  float raster_scale = 1;
  bool clipped = false;
  bool promoted = false;
  bool background_position = false;
  bool insertion_promoted = false;
  bool canvas = false;
  bool element_clipped = false;
};

// Ascending by node id; every walk over layers goes in this order.
using LayerMap = std::map<std::uint64_t, Layer>;

// Signatures of the layers that carry no animation.
inline constexpr std::uint64_t kPromotedSignature = 0x5C819;
inline constexpr std::uint64_t kInsertionSignature = 0x5F6;
inline constexpr std::uint64_t kCanvasSignature = 0xCA9;
inline constexpr std::uint64_t kOverlapSignature = 0x57A71C;

// One layer's picture and what the compositor needs to draw it.
struct CompositorEntry {
  folia::DisplayList display_list;
  std::vector<LayerSample> samples;
  double window_start = 0, window_length = 0;
  bool periodic = false;
  std::uint64_t node = 0;
  std::array<float, 2> content_origin{}, content_size{};
  std::uint64_t content_hash = 0;
  std::array<float, 2> clip_origin{}, clip_size{};
  std::array<float, 8> clip_radii{};
  std::uint64_t generation = 0;
  std::uint64_t parent_node = 0;
  float raster_scale = 1;
  bool clipped = false;
};

// What the client was sent of one layer group, to find the groups that changed.
struct SentGroup {
  std::uint64_t node = 0;
  LayerSample state;
  std::uint64_t content_hash = 0, generation = 0;
  bool clipped = false;
  std::array<float, 4> clip{};
  std::array<float, 8> radii{};
  std::array<float, 4> bounds{};
  friend bool operator==(const SentGroup&, const SentGroup&) = default;
};

// Three change stamps of the laid-out document, taken with a kept picture.
using LayoutStamps = std::array<std::uint64_t, 3>;

// The layer and composition fields of the renderer's core.
struct LayerState {
  double next_wake_time = std::numeric_limits<double>::infinity();
  std::uint64_t layer_signature = 0;  // 0: the next frame rebuilds
  std::uint64_t layer_builds = 0;     // builds that did not stop at the signature
  bool layers_enabled = true;
  LayerMap layer_map;
  std::unordered_set<std::uint64_t, cstd::KeyedHash> layer_nodes;
  std::uint64_t layer_generation = 1;
  std::set<std::uint64_t> insertion_promoted_nodes;
  std::set<std::uint64_t> canvas_layer_nodes;
  bool compose_needed = true;
  bool compose_canvas_only = false;

  // The document's paint order and the key it was recorded under.
  bool paint_order_made = false;
  LayoutStamps paint_order_key{};
  std::uint64_t paint_order_serial = 0;  // one per recording: the overlap cache's key

  // Layer-tree painting.
  std::vector<CompositorEntry> compositor_list;
  std::uint64_t compositor_list_version = 0;
  std::uint64_t painted_layout_count = 0;

  // Canvas drawing.
  std::unordered_map<std::uint32_t, std::uint64_t, cstd::KeyedHash> canvas_draw_counts;
  std::unordered_set<std::uint32_t, cstd::KeyedHash> canvases_drawn;

  // Frame composition.
  bool full_repaint = true;
  bool display_list_kept = false;
  folia::DisplayList kept_display_list;
  LayoutStamps kept_stamps{};
  bool previous_keys_valid = false;
  std::vector<compositor::ItemRecord> previous_items;
  std::array<std::int32_t, 2> composed_size{};
  std::vector<std::array<float, 4>> damage_rects;
  bool damage_incremental = false;
  std::int32_t reused_frames = 0;
  std::array<std::uint64_t, 2> selection_stamps{};
  bool has_selectable_text = false;
  std::vector<SentGroup> sent_groups;
};

inline const Layer* find_layer(const LayerMap& map, std::uint64_t node) {
  const auto it = map.find(node);
  return it == map.end() ? nullptr : &it->second;
}

// The layer's own sample at t (seconds): interpolated inside its window,
// taken modulo the period when periodic; none without samples.
std::optional<LayerSample> own_sample_at(const Layer& layer, double t);
// x · y: y applies to a point first.
LayerSample compose_samples(const LayerSample& x, const LayerSample& y);

// The node's layer state at t, the layers of its parents applied on top;
// none when the node has no layer.
std::optional<LayerSample> layer_sample_at(const LayerState& state, std::uint64_t node, double t);

}  // namespace renderer
