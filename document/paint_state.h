// The container's paint state and its drawing slots: the display list with
// its clip and layer stacks, box shadows, filters, vector shapes, path clips,
// cached paint groups and the cursor text.
//
// The paint borrow is held inside one operation only, never while a paint
// callback runs, so a slot called from inside a callback finds it free.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "document/borrow.h"
#include "document/paint_item.h"
#include "document/vector_path.h"
#include "folia/css/color.h"
#include "folia/paint/paint_records.h"

namespace document {

struct CachedGroup {
  DisplayList items;  // without the group's own layer begin and end
  std::uint64_t stamp = 0;
  float x = 0, y = 0;  // where the items were produced
};

inline constexpr std::size_t kMaxCachedGroups = 128;
inline constexpr std::uint64_t kMaxCachedRecords = 50'000;
inline constexpr std::uint64_t kMaxGroupRecords = 12'500;
// Gradient items one paint records (every background tile is one, so a few
// boxes of many tiled layers would make millions): a full paint carries no
// more units over the renderer link.
inline constexpr std::uint64_t kMaxGradientItemsPerPaint = 65'536;
// Stops those items carry in one paint (a repeating gradient resolves to up
// to 4,096, on every tile): past it, a gradient draws as its average colour,
// as one whose list is too long does.
inline constexpr std::uint64_t kMaxGradientStopsPerPaint = 262'144;

struct PaintState {
  Borrow borrow;  // the paint borrow: guards the fields up to group_clock
  DisplayList items;
  std::vector<PaintItem> open_clips;  // innermost last
  std::vector<std::vector<PaintItem>> suspended_clips;
  std::vector<Affine> layer_transforms;  // composed, one per open layer
  std::unordered_map<std::uint64_t, CachedGroup> group_cache;
  std::uint64_t group_cache_records = 0, group_clock = 0;

  bool paint_disabled = false;    // every drawing slot records nothing
  // Open layers whose matrix, bounds or opacity is not finite: the outermost
  // set paint_disabled, so such a layer and its content draw nothing.
  std::uint32_t non_finite_layers = 0;
  bool effects_degraded = false;  // a paint limit was passed: costly effects are dropped
  // Gradient items and their stops in the paint under way; the items left
  // out past kMaxGradientItemsPerPaint, and those drawn in their average
  // colour past kMaxGradientStopsPerPaint, since the renderer last took them.
  std::uint64_t gradient_items = 0, gradient_stops = 0;
  std::uint64_t gradient_items_left_out = 0, gradients_averaged = 0;
  // The stops last drawn as their average colour, and that colour: the
  // tiles of one layer repeat them.
  std::vector<folia::ResolvedStop> averaged_stops;
  folia::WebColor averaged_color;

  Borrow keep_borrow;
  std::set<std::uint32_t> translucency_keep;  // elements whose layers stay translucent when degraded
  Borrow colors_borrow;
  std::unordered_map<std::uint32_t, folia::WebColor> effect_colors;  // kind 2: no usable colour
  Borrow cursor_borrow;
  std::string cursor_text;
};

void push_paint_item(PaintState& state, PaintItem item);

void push_clip_rect(PaintState& state, const std::array<float, 4>& rect, const std::array<float, 8>& radii);
void pop_clip(PaintState& state);
void suspend_clips(PaintState& state);
void resume_clips(PaintState& state);
void push_layer(PaintState& state, const folia::PaintLayer& layer);
void pop_layer(PaintState& state);
// Stores the text up to its first NUL byte.
void set_cursor_text(PaintState& state, std::string_view text);

void draw_box_shadow(PaintState& state, const std::array<float, 4>& rect, const std::array<float, 8>& radii,
                     const folia::ShadowRecord& shadow);
void push_clip_path(PaintState& state, const folia::SvgShape& shape);
bool path_contains_point(const folia::SvgShape& shape, float x, float y);
void draw_filtered(PaintState& state, const folia::PaintFilter& filter, const std::function<void()>& paint);
void draw_backdrop_filter(PaintState& state, const folia::PaintFilter& filter);
void draw_vector_shape(PaintState& state, const folia::SvgShape& shape);
// None for an empty list.
std::shared_ptr<const FilterList> build_filter_list(PaintState& state, const folia::PaintFilter& filter);

// True when the group was drawn, from the cache or through `paint`.
bool draw_cached_group(PaintState& state, const std::array<float, 4>& rect, std::uint64_t key,
                       const std::function<void()>& paint);
void draw_uncached_group(const std::function<void()>& paint);
// Empties the group cache; the use clock keeps counting.
void clear_group_cache(PaintState& state);

}  // namespace document
