// Layer-tree painting: the root content without the layered elements, and
// one picture per layer, reused while nothing inside the layer changed.
#include <algorithm>
#include <cmath>

#include "compositor/frame_damage.h"
#include "document/borrow.h"
#include "folia/element/replaced_content.h"
#include "folia/layout/layout.h"
#include "folia/paint/paint_walk.h"
#include "folia/render_item/geometry.h"
#include "folia/render_item/paint_geometry.h"
#include "folia/render_item/render_item_access.h"
#include "folia/widget/geometry.h"
#include "renderer/layers/layers.h"

namespace renderer {
namespace {

// A layer whose node was found in the laid-out document, with the key that places its picture in
// the compositor list.
struct Painted {
  std::uint64_t paint_order;
  std::uint64_t node;
  folia::ElementId element;
};

// Paints the element and its stacking content at its place in the
// document, without its own opacity and transform (the compositor applies
// those); the content rect covers the painted area with 48 px to spare.
// The caller painted the whole document just before, which left the
// container's per-document paint state (effect colours, kept translucency)
// made for this document; no painting changes it, so it is not made again.
folia::DisplayList record_element(document::WidgetDocument& wd, folia::ElementId element, folia::RenderItemRef ref,
                                  std::array<float, 2>& origin, std::array<float, 2>& size) {
  folia::Document& d = *wd.document;
  document::WidgetContainer& c = wd.container;
  document::paint_state_reset(c);
  const folia::RenderItem& item = folia::layout_item(d, ref);
  // Where the item's parent lies in the document: the item's document box
  // less its own place (a fixed ancestor places it in document coordinates,
  // whatever lies above that ancestor).
  const std::array<float, 4> box = folia::render_item_position(d, c, ref);
  // For an item whose document box starts at 120 and whose own x is 20, ox is 100; painting adds
  // the item's place again.
  const float ox = box[0] - item.x, oy = box[1] - item.y;
  const auto is_fixed = [&](const folia::RenderItem& i) {
    return folia::document_element(d, i.element).computed.read().position == folia::Position::kFixed;
  };
  // The picture may be reused on later frames under another transform, so it is recorded without
  // culling to the current clip. The previous setting is put back for other painting.
  const bool cull = std::exchange(d.cull_to_clip, false);
  folia::draw_replaced_content(d, wd.handle, element, nullptr, std::nullopt, ref, ox, oy);
  folia::paint_stacking_context_content(d, wd.handle, ref, nullptr, std::nullopt, ox, oy);
  d.cull_to_clip = cull;
  const folia::RenderRect r1 = folia::element_bounding_rect(d, wd.handle, element);
  float l = r1.x, t = r1.y, r = r1.x + r1.width, b = r1.y + r1.height;
  // The painted extent: the border boxes of the displayed subtree, not
  // descending into overflow clips or fixed boxes.
  std::vector<std::pair<folia::RenderItemRef, std::array<float, 2>>> stack{{ref, {ox, oy}}};
  while (!stack.empty()) {
    const auto [at, offset] = stack.back();
    stack.pop_back();
    const folia::RenderItem* it = folia::render_item_get(d, at);
    if (!it || it->skipped) continue;
    const folia::ComputedStyle& s = folia::document_element(d, it->element).computed.read();
    if (s.display == folia::Display::kNone || s.visibility != folia::Visibility::kVisible) continue;
    const folia::RenderRect bb = folia::render_item_border_box(*it, offset[0], offset[1]);
    // A box that is empty on both axes must not stretch the extent; one with only a width or only
    // a height still counts.
    if (bb.width > 0 || bb.height > 0) {
      l = std::min(l, bb.x), t = std::min(t, bb.y);
      r = std::max(r, bb.x + bb.width), b = std::max(b, bb.y + bb.height);
    }
    if (s.overflow_x != folia::Overflow::kVisible || s.overflow_y != folia::Overflow::kVisible) continue;
    for (const folia::RenderItemRef c : it->children) {
      const folia::RenderItem* child = folia::render_item_get(d, c);
      if (!child || is_fixed(*child)) continue;
      // Item places are relative to their parent, so the offset handed to a child adds this item's
      // own place.
      stack.push_back({c, {offset[0] + it->x, offset[1] + it->y}});
    }
  }
  // Both edges are rounded outwards before the size is taken. For l = 10.4 and r = 110.2 the
  // origin is -38, the far edge 159 and the width 197.
  origin = {std::floor(l - 48), std::floor(t - 48)};
  size = {std::ceil(r + 48) - origin[0], std::ceil(b + 48) - origin[1]};
  document::WriteBorrow hold(c.paint.borrow);
  // The picture was collected in the container's shared item list; moving it out leaves that list
  // empty for the next painting.
  return std::exchange(c.paint.items, {});
}

}  // namespace

// Checks both directions. A restyled ancestor can change what the element inherits, and a restyled
// descendant is part of the element's picture. Restyled ids beyond the element table are ignored.
bool pointer_restyle_touches(const document::WidgetDocument& wd, folia::ElementId element) {
  if (!wd.document || wd.restyled_elements.empty()) return false;
  const folia::Document& d = *wd.document;
  const auto on_chain = [&](folia::ElementId from, folia::ElementId target) {
    for (std::optional<folia::ElementId> at = from; at && *at < d.elements.size();
         at = folia::document_element(d, *at).parent) {
      if (*at == target) return true;
    }
    return false;
  };
  return std::any_of(wd.restyled_elements.begin(), wd.restyled_elements.end(), [&](folia::ElementId r) {
    return r < d.elements.size() && (on_chain(element, r) || on_chain(r, element));
  });
}

// The second pass mixes in each canvas id with its draw count, so drawing on a canvas changes the
// hash even when the items stay the same. Canvas 7 after 3 draws contributes 7 ^ (3 << 20), which
// is 3145735. A canvas with no recorded draws counts as 0.
std::uint64_t layer_content_hash(const LayerState& state, const folia::DisplayList& list) {
  std::uint64_t h = compositor::kItemHashBasis;
  for (const folia::PaintItem& item : list) compositor::display_item_hash(h, item);
  for (const folia::PaintItem& item : list) {
    const std::uint32_t canvas = compositor::item_canvas_id(item);
    if (canvas == 0) continue;
    const auto it = state.canvas_draw_counts.find(canvas);
    const std::uint64_t draws = it == state.canvas_draw_counts.end() ? 0 : it->second;
    h = (h ^ canvas ^ (draws << 20)) * 0x100000001b3ull;
  }
  return h;
}

// Paints the root content without the layers and returns it, then fills compositor_list with one
// entry per layer in paint order. The layer pictures are not part of the returned list;
// append_layer_groups adds them. It also consumes the change sets that decide which pictures can
// be reused.
folia::DisplayList paint_layer_tree(LayerContext& cx) {
  RenderCore& core = cx.core;
  document::WidgetDocument& wd = cx.wd;
  core.compose_needed = false;
  wd.container.viewport_height = cx.widget_height;
  // Both collections must be empty: after the last layer goes, one more frame has to take the long
  // path to empty the compositor list and raise its version. Leaving full_repaint set means the
  // first frame with layers reuses no picture.
  if (core.layer_map.empty() && core.compositor_list.empty()) {
    core.changed_nodes.clear();
    wd.restyled_elements.clear();
    core.full_repaint = true;
    return document::container_paint_document(wd);
  }
  std::vector<Painted> painted;
  std::set<folia::ElementId> skip, skip_background;
  for (const auto& [node, layer] : core.layer_map) {
    const auto it = wd.node_map.find(static_cast<std::int64_t>(node));
    // A layer whose node has no element in this document gets no entry. The list is then shorter
    // than the map, which also keeps fast_path_holds from accepting the next frame.
    if (!wd.document || it == wd.node_map.end() || it->second >= wd.document->elements.size()) continue;
    painted.push_back({layer.paint_order, node, it->second});
    (layer.background_position ? skip_background : skip).insert(it->second);
  }
  // Background-position layers lift only the background out, so the element itself stays in the
  // root content; the other layers are left out whole. The first set is copied because the layer
  // pictures below need it again.
  if (wd.document) {
    wd.document->layer_elements = skip;
    wd.document->skip_background_elements = std::move(skip_background);
  }
  folia::DisplayList root = document::container_paint_document(wd);
  // Cleared at once, or later paintings of this document would lack the layered elements.
  if (wd.document) {
    wd.document->layer_elements.clear();
    wd.document->skip_background_elements.clear();
  }
  // Equal paint orders fall back to the signed node id, which makes the order definite from frame
  // to frame.
  std::stable_sort(painted.begin(), painted.end(), [](const Painted& a, const Painted& b) {
    if (a.paint_order != b.paint_order) return a.paint_order < b.paint_order;
    return static_cast<std::int64_t>(a.node) < static_cast<std::int64_t>(b.node);
  });

  std::vector<CompositorEntry> old = std::exchange(core.compositor_list, {});
  bool changed = painted.size() != old.size();
  std::unordered_map<std::uint64_t, std::size_t, cstd::KeyedHash> reusable;
  // After a new layout or a full repaint the table stays empty, so no old picture is reused.
  if (!core.full_repaint && core.painted_layout_count == cx.layout_count) {
    for (std::size_t i = 0; i < old.size(); ++i) reusable[old[i].node] = i;
    // A picture stays only while nothing inside its element changed.
    for (const std::int64_t id : core.changed_nodes) {
      reusable.erase(static_cast<std::uint64_t>(id));
      std::optional<shadow::Slot> slot = shadow::shadow_lookup_slot(cx.tree, id);
      while (slot) {
        const shadow::ShadowNode& n = shadow::shadow_node_at(cx.tree, *slot);
        reusable.erase(static_cast<std::uint64_t>(n.id));
        slot = n.parent;
      }
    }
    // Pointer states restyle the laid-out document in place: a picture
    // holding a restyled element, or held by one, is painted again.
    std::erase_if(reusable, [&](const auto& entry) {
      const auto it = wd.node_map.find(static_cast<std::int64_t>(entry.first));
      return it != wd.node_map.end() && pointer_restyle_touches(wd, it->second);
    });
  }
  for (std::size_t index = 0; index < painted.size(); ++index) {
    const Painted& p = painted[index];
    const Layer& layer = core.layer_map.at(p.node);
    CompositorEntry e;
    e.samples = layer.samples;
    e.window_start = layer.window_start;
    e.window_length = layer.window_length;
    e.periodic = layer.periodic;
    e.node = p.node;
    e.clip_origin = layer.clip_origin;
    e.clip_size = layer.clip_size;
    e.clip_radii = layer.clip_radii;
    e.generation = layer.generation;
    e.parent_node = layer.parent_node;
    e.raster_scale = layer.raster_scale;
    e.clipped = layer.clipped;
    const auto reuse = reusable.find(p.node);
    // Drawing on a canvas does not put its node among the changed ones, so a picture that shows a
    // canvas drawn since the last frame is caught here and painted again.
    const auto shows_drawn_canvas = [&](const folia::DisplayList& list) {
      return std::any_of(list.begin(), list.end(), [&](const folia::PaintItem& item) {
        const std::uint32_t c = compositor::item_canvas_id(item);
        return c != 0 && core.canvases_drawn.contains(c);
      });
    };
    // These layers bring their recorded items along. The content rect is the union of the box and
    // the item rects: a box from 0 to 100 with an item from -50 to 150 gives origin -50 and width
    // 200.
    if (layer.background_position) {
      e.display_list = layer.display_list;
      // The recorded background reaches past the box by its travel.
      float l = layer.rect_origin[0], t = layer.rect_origin[1];
      float r = l + layer.rect_size[0], b = t + layer.rect_size[1];
      for (const folia::PaintItem& item : e.display_list) {
        l = std::min(l, item.rect[0]), t = std::min(t, item.rect[1]);
        r = std::max(r, item.rect[0] + item.rect[2]), b = std::max(b, item.rect[1] + item.rect[3]);
      }
      e.content_origin = {l, t};
      e.content_size = {r - l, b - t};
      e.content_hash = layer.content_hash;
    } else if (reuse != reusable.end() && !shows_drawn_canvas(old[reuse->second].display_list)) {
      CompositorEntry& o = old[reuse->second];
      // The items are moved, not copied, so from here on the old entry is good only for its hash
      // and geometry.
      e.display_list = std::move(o.display_list);
      e.content_origin = o.content_origin;
      e.content_size = o.content_size;
      e.content_hash = o.content_hash;
      // The last argument is false for a reused picture and true for one that was just painted.
      if (cx.paint_selection) cx.paint_selection(e.display_list, p.node, false);
    } else {
      const folia::Element& el = folia::document_element(*wd.document, p.element);
      // An element without a render item keeps an empty picture and a zero content rect, but still
      // gets its entry.
      if (!el.render_items.empty() && folia::render_item_get(*wd.document, el.render_items.front())) {
        // Layers nested in this element have pictures of their own and must not be painted twice.
        // The element itself is taken out of the set, or it would be missing from its own picture.
        std::set<folia::ElementId> others = skip;
        others.erase(p.element);
        wd.document->layer_elements = std::move(others);
        e.display_list = record_element(wd, p.element, el.render_items.front(), e.content_origin, e.content_size);
        wd.document->layer_elements.clear();
      }
      if (cx.paint_selection) cx.paint_selection(e.display_list, p.node, true);
      e.content_hash = layer_content_hash(core, e.display_list);
    }
    if (!changed) {
      // Compared position by position, so a mere change of order counts as a change. The display
      // lists are not compared, since the old one may have been moved out above; the content hash
      // speaks for them.
      const CompositorEntry& o = old[index];
      changed = !(o.node == e.node && o.content_hash == e.content_hash && o.generation == e.generation &&
                  o.parent_node == e.parent_node && o.content_origin == e.content_origin &&
                  o.content_size == e.content_size && o.clipped == e.clipped && o.clip_origin == e.clip_origin &&
                  o.clip_size == e.clip_size && o.clip_radii == e.clip_radii);
    }
    core.compositor_list.push_back(std::move(e));
  }
  // Versions and layer generations draw from one counter, so a value handed out here is not given
  // to a layer later.
  if (changed) core.compositor_list_version = core.layer_generation++;
  // The changes are now part of the pictures. Clearing them and full_repaint, and recording the
  // layout count, is what lets the next frame reuse these pictures.
  core.changed_nodes.clear();
  wd.restyled_elements.clear();
  core.full_repaint = false;
  core.painted_layout_count = cx.layout_count;
  return root;
}

}  // namespace renderer
