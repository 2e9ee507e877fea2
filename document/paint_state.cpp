/*
 * Turns drawing calls into a flat list of paint records in which clips, layers and filters are
 * begin and end pairs around their content. Open clips and composed layer transforms are tracked
 * beside the list, so clips can be closed and reopened and mirrored layers detected. Calls must
 * nest: each push needs its pop. Paint groups are recorded once and replayed from a bounded cache.
 * Functions that run a paint callback release the paint borrow first, because the callback draws
 * through the same state.
 */
#include "document/paint_state.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "canvas/queries.h"
#include "folia/css/length.h"
#include "wire/finite.h"

namespace document {
namespace {

PaintItem item_of(PaintKind kind) {
  PaintItem item;
  item.kind = kind;
  return item;
}

std::array<std::uint8_t, 4> rgba(const folia::WebColor& c) { return {c.r, c.g, c.b, c.a}; }

std::array<float, 4> rect_of(const folia::RenderRect& r) { return {r.x, r.y, r.width, r.height}; }

// Parent applied after the local transform.
Affine compose(const Affine& parent, const Affine& local) {
  const auto [A, B, C, D, E, F] = parent;
  const auto [a, b, c, d, e, f] = local;
  // With a parent scaling by 2 and a local shift of (5, 7) the result is {2, 0, 0, 2, 10, 14}: the
  // point (1, 1) goes to (6, 8) and then to (12, 16).
  return {a * A + b * C, a * B + b * D, c * A + d * C, c * B + d * D, E + e * A + f * C, F + e * B + f * D};
}

// A filter length in pixels without any context: percentages count 0, other
// units their number; anything not finite is 0.
float length_px(const folia::CssLength& length) {
  float v = 0;
  if (length.is_absent() || length.is_keyword) {
    v = 0;
  } else if (length.unit == folia::unit::kCalc) {
    v = length.calc ? folia::css_length_to_px(*length.calc, nullptr, 0) : 0;
  } else {
    v = length.value;
  }
  return std::isfinite(v) ? v : 0;
}

// The group with the smallest stamp.
void evict_oldest(PaintState& s) {
  // The cache must not be empty, because the first entry is read after the scan. The scan is
  // linear over at most kMaxCachedGroups entries. The record count is lowered before the erase,
  // while the group can still be read.
  auto oldest = s.group_cache.begin();
  for (auto it = s.group_cache.begin(); it != s.group_cache.end(); ++it) {
    if (it->second.stamp < oldest->second.stamp) oldest = it;
  }
  s.group_cache_records -= oldest->second.items.size();
  s.group_cache.erase(oldest);
}

}  // namespace

// Does not look at paint_disabled; callers decide that first. It takes the paint borrow itself, so
// functions here that already hold it append to the list directly.
void push_paint_item(PaintState& state, PaintItem item) {
  WriteBorrow hold(state.borrow);
  state.items.push_back(std::move(item));
}

void push_clip_rect(PaintState& state, const std::array<float, 4>& rect, const std::array<float, 8>& radii) {
  if (state.paint_disabled) return;
  WriteBorrow hold(state.borrow);
  PaintItem clip = item_of(PaintKind::kClipBegin);
  clip.rect = rect;
  clip.radii = radii;
  // The second copy lets resume_clips emit the same clip again after a suspension.
  state.open_clips.push_back(clone_paint_item(clip));
  state.items.push_back(std::move(clip));
}

void pop_clip(PaintState& state) {
  if (state.paint_disabled) return;
  WriteBorrow hold(state.borrow);
  if (!state.open_clips.empty()) state.open_clips.pop_back();
  state.items.push_back(item_of(PaintKind::kClipEnd));
}

void suspend_clips(PaintState& state) {
  if (state.paint_disabled) return;
  WriteBorrow hold(state.borrow);
  // One end for each open clip leaves the content that follows unclipped. The saved stacks are
  // themselves a stack, so suspensions can nest.
  for (std::size_t i = 0; i < state.open_clips.size(); ++i) state.items.push_back(item_of(PaintKind::kClipEnd));
  state.suspended_clips.push_back(std::move(state.open_clips));
  // A moved-from vector has no specified content, so it is emptied explicitly before new clips are
  // pushed.
  state.open_clips.clear();
}

void resume_clips(PaintState& state) {
  if (state.paint_disabled) return;
  WriteBorrow hold(state.borrow);
  if (state.suspended_clips.empty()) return;
  std::vector<PaintItem> saved = std::move(state.suspended_clips.back());
  state.suspended_clips.pop_back();
  // Clips opened since the suspension are closed and forgotten before the saved ones return. With
  // two clips saved and one opened since, this emits one end and then two begins, outermost first.
  for (std::size_t i = 0; i < state.open_clips.size(); ++i) state.items.push_back(item_of(PaintKind::kClipEnd));
  state.open_clips = std::move(saved);
  for (const PaintItem& clip : state.open_clips) state.items.push_back(clone_paint_item(clip));
}

void push_layer(PaintState& state, const folia::PaintLayer& layer) {
  // Inside a layer that is not drawn, pushes are only counted, so pop_layer can tell which pop
  // belongs to the outermost one. One layer nested in it takes the count 1, 2, 1, 0, and drawing
  // resumes at 0.
  if (state.non_finite_layers > 0) {
    ++state.non_finite_layers;
    return;
  }
  if (state.paint_disabled) return;
  WriteBorrow hold(state.borrow);
  const Affine composed =
      state.layer_transforms.empty() ? layer.transform : compose(state.layer_transforms.back(), layer.transform);
  // The composed matrix is tested because finite factors can overflow together: scales of 1e30 in
  // parent and child give 1e60, which is infinite in a float.
  if (!wire::all_finite(composed) || !wire::all_finite(rect_of(layer.bounds)) || !std::isfinite(layer.opacity)) {
    // Neither the layer's begin and end nor its content is drawn.
    state.non_finite_layers = 1;
    state.paint_disabled = true;
    return;
  }
  state.layer_transforms.push_back(composed);
  PaintItem item = item_of(PaintKind::kLayerBegin);
  // The record carries the local transform, since layer records nest; the composed one serves the
  // finiteness and mirroring tests.
  item.transform = layer.transform;
  item.opacity = layer.opacity;
  item.rect = rect_of(layer.bounds);
  // A negative determinant means the layer is seen mirrored. One horizontal flip gives -1 and
  // hides a layer with a hidden backface; a second flip inside it gives 1 and shows it again.
  const bool mirrored = composed[0] * composed[3] - composed[1] * composed[2] < 0;
  item.hidden = layer.backface_hidden && mirrored ? 1 : 0;
  // When effects are degraded, a fully transparent layer is hidden and a partly transparent one
  // becomes opaque, unless its element is tracked and listed in translucency_keep.
  if (state.effects_degraded && item.opacity < 1) {
    if (item.opacity <= 0) {
      item.hidden = 1;
    } else {
      ReadBorrow keep(state.keep_borrow);
      if (!(layer.tracked && state.translucency_keep.count(layer.element))) item.opacity = 1;
    }
  }
  state.items.push_back(std::move(item));
}

void pop_layer(PaintState& state) {
  if (state.non_finite_layers > 0) {
    if (--state.non_finite_layers == 0) state.paint_disabled = false;
    return;
  }
  if (state.paint_disabled) return;
  WriteBorrow hold(state.borrow);
  if (!state.layer_transforms.empty()) state.layer_transforms.pop_back();
  state.items.push_back(item_of(PaintKind::kLayerEnd));
}

void set_cursor_text(PaintState& state, std::string_view text) {
  WriteBorrow hold(state.cursor_borrow);
  state.cursor_text.assign(text.substr(0, text.find('\0')));
}

void draw_box_shadow(PaintState& state, const std::array<float, 4>& rect, const std::array<float, 8>& radii,
                     const folia::ShadowRecord& shadow) {
  if (state.paint_disabled || shadow.color.a == 0) return;
  // Only blurred shadows are dropped when degraded; sharp ones are still recorded.
  if (state.effects_degraded && shadow.blur > 0) return;
  PaintItem item = item_of(PaintKind::kBoxShadow);
  item.rect = rect;
  item.radii = radii;
  item.color = rgba(shadow.color);
  item.shadow = {shadow.offset_x, shadow.offset_y, shadow.blur, shadow.spread};
  item.inset = shadow.inset ? 1 : 0;
  push_paint_item(state, std::move(item));
}

std::shared_ptr<const FilterList> build_filter_list(PaintState& state, const folia::PaintFilter& filter) {
  if (filter.filters.empty()) return nullptr;
  // The element's colour is looked up once for the whole list and stays empty when the filter is
  // untracked, no colour is stored, or the stored one is of kind 2. A drop shadow in the current
  // colour then falls back to its own colour bytes.
  std::optional<std::array<std::uint8_t, 4>> current;
  if (filter.tracked) {
    ReadBorrow hold(state.colors_borrow);
    const auto it = state.effect_colors.find(filter.element);
    if (it != state.effect_colors.end() && it->second.is_current_color != 2) current = rgba(it->second);
  }
  auto list = std::make_shared<FilterList>();
  list->reserve(filter.filters.size());
  for (const folia::FilterFunction& f : filter.filters) {
    FilterEntry e;
    e.kind = static_cast<std::uint8_t>(f.kind);
    // Kinds 1 to 8 take a plain number; the others take a length, which length_px keeps finite.
    if (e.kind >= 1 && e.kind <= 8) {
      e.value = f.amount;
    } else {
      e.value = length_px(f.blur);
      if (f.kind == folia::FilterKind::kDropShadow) {
        e.dx = length_px(f.offset_x);
        e.dy = length_px(f.offset_y);
        e.color = f.color.is_current_color == 1 && current ? *current : rgba(f.color);
      }
    }
    list->push_back(e);
  }
  return list;
}

void draw_filtered(PaintState& state, const folia::PaintFilter& filter, const std::function<void()>& paint) {
  std::shared_ptr<const FilterList> list;
  // Whether to filter is settled before the callback runs, so the end record matches the begin
  // even if the callback changes the flags. The callback runs exactly once either way.
  if (!state.paint_disabled && !state.effects_degraded) list = build_filter_list(state, filter);
  if (!list) {
    paint();
    return;
  }
  PaintItem begin = item_of(PaintKind::kFilterBegin);
  begin.rect = rect_of(filter.bounds);
  begin.shared = std::move(list);
  push_paint_item(state, std::move(begin));
  paint();
  push_paint_item(state, item_of(PaintKind::kFilterEnd));
}

void draw_backdrop_filter(PaintState& state, const folia::PaintFilter& filter) {
  if (state.paint_disabled || state.effects_degraded) return;
  auto list = build_filter_list(state, filter);
  if (!list) return;
  PaintItem item = item_of(PaintKind::kBackdropFilter);
  item.rect = rect_of(filter.bounds);
  item.radii = filter.radii;
  item.shared = std::move(list);
  push_paint_item(state, std::move(item));
}

void push_clip_path(PaintState& state, const folia::SvgShape& shape) {
  if (state.paint_disabled) return;
  VectorPath path = vector_path_from_shape(shape);
  path.fill_rule = shape.even_odd ? 1 : 0;
  std::array<float, 4> box{};
  const std::span<const float> c = path.path_coords();
  if (c.size() >= 2) {
    // Plain comparisons: a NaN first coordinate leaves the box empty.
    float min_x = c[0], max_x = c[0], min_y = c[1], max_y = c[1];
    // The box spans all coordinates, curve control points included, so it can be larger than the
    // drawn curve. Points (10, 20) and (30, 5) give {10, 5, 20, 15}.
    for (std::size_t i = 2; i + 1 < c.size(); i += 2) {
      if (c[i] < min_x) min_x = c[i];
      if (c[i] > max_x) max_x = c[i];
      if (c[i + 1] < min_y) min_y = c[i + 1];
      if (c[i + 1] > max_y) max_y = c[i + 1];
    }
    if (max_x >= min_x && max_y >= min_y) box = {min_x, min_y, max_x - min_x, max_y - min_y};
  }
  PaintItem clip = item_of(PaintKind::kClipBegin);
  clip.rect = box;
  clip.shape = std::make_shared<const VectorPath>(std::move(path));
  WriteBorrow hold(state.borrow);
  state.open_clips.push_back(clone_paint_item(clip));
  state.items.push_back(std::move(clip));
}

bool path_contains_point(const folia::SvgShape& shape, float x, float y) {
  return canvas::canvas_point_in_path(canvas_path_from_shape(shape), shape.even_odd, x, y);
}

void draw_vector_shape(PaintState& state, const folia::SvgShape& shape) {
  if (state.paint_disabled || (!shape.has_fill && !shape.has_stroke)) return;
  PaintItem item = item_of(PaintKind::kVectorShape);
  item.shape = std::make_shared<const VectorPath>(painted_vector_path(shape));
  push_paint_item(state, std::move(item));
}

// A hit is found by key alone; neither size nor content is compared, so the key has to change
// whenever the group's drawing would.
bool draw_cached_group(PaintState& state, const std::array<float, 4>& rect, std::uint64_t key,
                       const std::function<void()>& paint) {
  // The negated comparisons also turn away a NaN width or height. On false nothing was drawn and
  // the callback did not run.
  if (state.paint_disabled || !(rect[2] > 0) || !(rect[3] > 0)) return false;
  std::size_t first;
  {
    WriteBorrow hold(state.borrow);
    ++state.group_clock;
    const auto hit = state.group_cache.find(key);
    if (hit != state.group_cache.end()) {
      CachedGroup& g = hit->second;
      g.stamp = state.group_clock;
      PaintItem begin = item_of(PaintKind::kLayerBegin);
      begin.rect = {g.x, g.y, rect[2], rect[3]};
      // The cached items keep the coordinates they were recorded at, and the layer shifts them. A
      // group recorded at (10, 20) and drawn at (50, 20) is moved by (40, 0).
      begin.transform = {1, 0, 0, 1, rect[0] - g.x, rect[1] - g.y};
      state.items.push_back(std::move(begin));
      state.items.reserve(state.items.size() + g.items.size() + 1);
      for (const PaintItem& item : g.items) state.items.push_back(clone_paint_item(item));
      state.items.push_back(item_of(PaintKind::kLayerEnd));
      return true;
    }
    // The tick is taken back on a miss and made again when the group is stored, so its stamp is
    // later than those of groups cached inside the callback.
    --state.group_clock;
    PaintItem begin = item_of(PaintKind::kLayerBegin);
    begin.rect = rect;
    state.items.push_back(std::move(begin));
    // Taken after the begin record, so the cached copy leaves out the group's own layer.
    first = state.items.size();
  }
  paint();
  WriteBorrow hold(state.borrow);
  // Without the clamp the unsigned subtraction below would wrap and the span would start past the
  // end.
  first = std::min(first, state.items.size());  // the callback may have taken the list
  const std::uint64_t n = state.items.size() - first;
  if (n <= kMaxGroupRecords) {
    // Evicts until both limits hold. With 45,000 records cached and 6,000 to add, groups go until
    // at most 44,000 remain. It ends because one group, at most 12,500 records, fits an empty
    // cache.
    while (!state.group_cache.empty() && (state.group_cache.size() >= kMaxCachedGroups ||
                                          state.group_cache_records + n > kMaxCachedRecords)) {
      evict_oldest(state);
    }
    ++state.group_clock;
    CachedGroup g;
    g.items = clone_paint_items(std::span<const PaintItem>(state.items).subspan(first));
    g.stamp = state.group_clock;
    g.x = rect[0];
    g.y = rect[1];
    // The key was absent before the callback, so an entry found now was stored while it ran. Its
    // records leave the count before it is replaced.
    const auto old = state.group_cache.find(key);
    if (old != state.group_cache.end()) {
      state.group_cache_records -= old->second.items.size();
      old->second = std::move(g);
    } else {
      state.group_cache.emplace(key, std::move(g));
    }
    state.group_cache_records += n;
  }
  state.items.push_back(item_of(PaintKind::kLayerEnd));
  return true;
}

void draw_uncached_group(const std::function<void()>& paint) { paint(); }

void clear_group_cache(PaintState& state) {
  WriteBorrow hold(state.borrow);
  state.group_cache.clear();
  // The count must fall with the map, or later groups would evict others for records that are
  // gone.
  state.group_cache_records = 0;
}

}  // namespace document
