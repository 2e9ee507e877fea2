// Frame composition after the document is up to date: a fast path that
// answers the last root list again when only layer states changed, else the
// layer-tree painting, the redundant clips, the item keys and the damage.
#include <cmath>
#include <limits>

#include "kelvo-safe/kelvo_meter/fatal.h"
#include "renderer/layers/layers.h"

namespace renderer {
namespace {

// Rounds up so that a partly covered pixel counts, 100.2 giving 101. NaN gives 0, and both limits
// are tested before the cast because converting an out-of-range double to an integer is undefined.
std::int32_t device_side(double v) {
  if (std::isnan(v)) return 0;
  const double c = std::ceil(v);
  if (c >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
    return std::numeric_limits<std::int32_t>::max();
  if (c <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
    return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(c);
}

// Tells whether the kept root list still matches the document. The flags, stamps and sizes rule
// out changed content, layout or size; the two loops then check that the layers still line up with
// their painted entries.
bool fast_path_holds(const LayerContext& cx, const LayoutStamps& stamps, const std::array<std::int32_t, 2>& size) {
  const RenderCore& core = cx.core;
  if (!core.compose_canvas_only || !core.display_list_kept || !core.previous_keys_valid ||
      !core.changed_nodes.empty() || !cx.wd.restyled_elements.empty() || core.full_repaint ||
      stamps != core.kept_stamps || size != core.composed_size || core.layer_map.size() != core.compositor_list.size()) {
    return false;
  }
  // A canvas without a canvas layer of its own shows its drawing through other content, so the
  // frame has to be painted and its damage worked out again.
  for (const std::uint32_t c : core.canvases_drawn) {
    const Layer* l = find_layer(core.layer_map, c);
    if (!l || !l->canvas) return false;
  }
  const Layer* before = nullptr;
  // The entries were sorted by paint order when painted, so the layers' current orders must still
  // rise strictly: 3, 5, 9 passes, while 3, 5, 5 or 3, 9, 5 fails. Strict rise also means no layer
  // is met twice, so with equal sizes both collections hold the same nodes. An equal generation
  // shows that the entry carries the layer's current state.
  for (const CompositorEntry& e : core.compositor_list) {
    const Layer* l = find_layer(core.layer_map, e.node);
    if (!l || l->generation != e.generation) return false;
    if (before && !(l->paint_order > before->paint_order)) return false;
    before = l;
  }
  return true;
}

}  // namespace

std::array<std::int32_t, 2> device_size(double width, double height, double dpr) {
  return {device_side(width * dpr), device_side(dpr * height)};
}

folia::DisplayList compose_frame(LayerContext& cx) {
  RenderCore& core = cx.core;
  const LayoutStamps stamps = layout_stamps(cx);
  const std::array<std::int32_t, 2> size = device_size(cx.layout_width, cx.widget_height, cx.device_pixel_ratio);
  if (fast_path_holds(cx, stamps, size)) {
    core.compose_needed = false;
    core.compose_canvas_only = false;
    // The root content did not change, so its damage is empty yet still incremental.
    // add_group_damage adds rects only in the incremental case, and that is how moved or redrawn
    // layers get their damage on this path.
    core.damage_rects.clear();
    core.damage_incremental = true;
    core.canvases_drawn.clear();
    // Tested before the increment, since signed overflow is undefined.
    if (core.reused_frames == std::numeric_limits<std::int32_t>::max()) kelvo::fatal("reused frame count overflow");
    ++core.reused_frames;
    return core.kept_display_list;
  }
  core.compose_canvas_only = false;
  // This clears changed_nodes, restyled_elements and the compose flag, which is why the fast path
  // has to read them first.
  folia::DisplayList list = paint_layer_tree(cx);
  compositor::drop_redundant_clips(list);
  // The highlight is keyed with the other items, so a selection change is damage.
  if (cx.paint_selection) cx.paint_selection(list, 0, true);
  std::vector<compositor::ItemRecord> records = compositor::key_items(list);
  // Items can be compared only with those of a frame of the same size. After a resize, or on the
  // first frame, the rect list is empty and damage_incremental is false, so the empty list does
  // not mean that nothing changed.
  if (core.previous_keys_valid && size == core.composed_size) {
    core.damage_rects = compositor::frame_damage(core.previous_items, records, [&](std::uint32_t c) {
      return core.canvases_drawn.contains(c);
    });
    core.damage_incremental = true;
  } else {
    core.damage_rects.clear();
    core.damage_incremental = false;
  }
  // Replaced only after frame_damage has compared against the old records; these become the
  // baseline of the next frame.
  core.previous_items = std::move(records);
  core.previous_keys_valid = true;
  core.composed_size = size;
  // Cleared last, because both the layer painting and the damage callback above still ask which
  // canvases were drawn.
  core.canvases_drawn.clear();
  // The canvas-only flag is raised for updates of promoted or canvas layers, so without such a
  // layer a copy of the list would be kept for no use.
  const bool keep = std::any_of(core.layer_map.begin(), core.layer_map.end(),
                                [](const auto& kv) { return kv.second.promoted || kv.second.canvas; });
  if (keep) {
    core.display_list_kept = true;
    core.kept_display_list = list;
    core.kept_stamps = stamps;
  } else {
    core.display_list_kept = false;
    core.kept_display_list = {};
  }
  return list;
}

}  // namespace renderer

namespace renderer {

// Appends each entry in list order as an optional clip begin, a layer begin, the painted items, a
// layer end and the matching clip end. The clip encloses the layer, so the layer's transform does
// not apply to it. The returned groups are what add_group_damage compares with the previous frame.
std::vector<SentGroup> append_layer_groups(const LayerState& state, double now_s, folia::DisplayList& out) {
  std::vector<SentGroup> groups;
  groups.reserve(state.compositor_list.size());
  for (const CompositorEntry& e : state.compositor_list) {
    SentGroup g;
    g.node = e.node;
    std::optional<LayerSample> s = layer_sample_at(state, e.node, now_s);
    // When the layer has left the map or has no samples, the entry's first sample stands in; with
    // none there either, the group gets the identity transform at full opacity.
    if (!s && !e.samples.empty()) s = e.samples.front();
    g.state = s.value_or(LayerSample{});
    // The window position advances even when the picture stands still. Zeroing it keeps such a
    // group equal to the one sent before, so it causes no damage.
    g.state.t = 0;
    g.content_hash = e.content_hash;
    g.generation = e.generation;
    g.clipped = e.clipped;
    if (e.clipped) {
      g.clip = {e.clip_origin[0], e.clip_origin[1], e.clip_size[0], e.clip_size[1]};
      g.radii = e.clip_radii;
    }
    if (const Layer* l = find_layer(state.layer_map, e.node))
      g.bounds = {l->bounds_origin[0], l->bounds_origin[1], l->bounds_size[0], l->bounds_size[1]};
    if (e.clipped) {
      folia::PaintItem clip;
      clip.kind = folia::PaintKind::kClipBegin;
      clip.rect = g.clip;
      clip.radii = g.radii;
      out.push_back(std::move(clip));
    }
    folia::PaintItem begin;
    begin.kind = folia::PaintKind::kLayerBegin;
    begin.transform = {g.state.a, g.state.b, g.state.c, g.state.d, g.state.tx, g.state.ty};
    begin.opacity = g.state.opacity;
    begin.rect = {e.content_origin[0], e.content_origin[1], e.content_size[0], e.content_size[1]};
    begin.hidden = g.state.opacity == 0 ? 1 : 0;
    out.push_back(std::move(begin));
    out.insert(out.end(), e.display_list.begin(), e.display_list.end());
    folia::PaintItem end;
    end.kind = folia::PaintKind::kLayerEnd;
    out.push_back(std::move(end));
    if (e.clipped) {
      folia::PaintItem clip_end;
      clip_end.kind = folia::PaintKind::kClipEnd;
      out.push_back(std::move(clip_end));
    }
    groups.push_back(std::move(g));
  }
  return groups;
}

// Runs after compose_frame, which sets the root damage and the incremental flag this function
// extends. Groups are matched by node id, and one that is equal in all its fields adds nothing.
void add_group_damage(LayerState& state, std::vector<SentGroup> groups) {
  if (state.damage_incremental) {
    const auto find = [](const std::vector<SentGroup>& in, std::uint64_t node) -> const SentGroup* {
      for (const SentGroup& g : in)
        if (g.node == node) return &g;
      return nullptr;
    };
    for (const SentGroup& g : groups) {
      const SentGroup* before = find(state.sent_groups, g.node);
      if (before && *before == g) continue;
      compositor::add_damage(state.damage_rects, g.bounds);
      // A group that moved also uncovers where it was.
      if (before && before->bounds != g.bounds) compositor::add_damage(state.damage_rects, before->bounds);
    }
    // A group that is no longer sent uncovers the area it occupied.
    for (const SentGroup& g : state.sent_groups)
      if (!find(groups, g.node)) compositor::add_damage(state.damage_rects, g.bounds);
    compositor::cap_damage(state.damage_rects);
  }
  // Stored even when the damage is not incremental, so that the next frame has a baseline to
  // compare with.
  state.sent_groups = std::move(groups);
}

}  // namespace renderer
