/*
 * Finds the node under a point and turns pointer activity into queued event records. A point is
 * tried against the layers first, topmost down, and then against the laid-out document with the
 * layered elements left out, so an element drawn elsewhere is not hit at its old place. The touch
 * policy runs on that hit test inside a name frame, while dispatch and the long press go through
 * the events port, which filters, builds and queues the records. A node of 0 stands for no hit.
 */
#include "renderer/input.h"

#include <array>
#include <map>
#include <optional>
#include <set>

#include "folia/hit/hit_test.h"
#include "folia/render_item/geometry.h"
#include "folia/render_item/render_item_access.h"
#include "folia/widget/geometry.h"
#include "folia/widget/item_queries.h"
#include "folia/widget/node_ids.h"
#include "renderer/layers/layer.h"

namespace renderer {
namespace {

// The nearest element up from `hit` that carries a node id above 0.
std::int64_t node_of_hit(const folia::Document& d, std::optional<folia::ElementId> hit) {
  // An id that is 0 or negative does not end the climb; the search goes on at the parent and gives
  // 0 past the root.
  while (hit) {
    const folia::Element& e = folia::document_element(d, *hit);
    const auto q = e.attributes.find("data-qwid");
    if (e.is_tag() && q != e.attributes.end()) {
      const std::int64_t id = folia::document_atoi(folia::cut_at_nul(q->second));
      if (id > 0) return id;
    }
    hit = e.parent;
  }
  return 0;
}

// Hit testing skips the boxes whose element has pointer-events none.
folia::HitContext hit_context(document::WidgetDocument& wd) {
  // The filter holds the widget document by reference, so the context must not outlive it.
  return {*wd.document, wd.container,
          [&wd](const folia::Document& d, folia::RenderItemRef item) {
            return folia::render_item_pointer_events_enabled(d, *wd.names, item);
          },
          folia::svg_inner_hit(*wd.document, wd.handle)};
}

std::optional<folia::ElementId> element_of(Renderer& r, std::int64_t node) {
  const document::WidgetDocument& wd = r.widget_document();
  if (!wd.document) return std::nullopt;
  const auto it = wd.node_map.find(node);
  // An index past the element list counts as no element, since callers use the result to index the
  // document without a check of their own.
  if (it == wd.node_map.end() || it->second >= wd.document->elements.size()) return std::nullopt;
  return it->second;
}

}  // namespace

std::int64_t document_hit_node(Renderer& r, double x, double y) {
  document::WidgetDocument& wd = r.widget_document();
  // Non-finite coordinates are turned away before they are narrowed to float.
  if (!wd.document || !wd.document->root_item || !std::isfinite(x) || !std::isfinite(y)) return 0;
  const folia::Document& d = *wd.document;
  const auto px = static_cast<float>(x), py = static_cast<float>(y);
  folia::HitContext ctx = hit_context(wd);
  // A layered element is drawn where its layer puts it, and was tested there:
  // at its laid-out place the point falls through to what is drawn beneath.
  std::set<folia::ElementId> layered;
  for (const auto& [node, layer] : r.core().layer_map) {
    // Background-position layers are skipped by the layer test too, so their elements must stay
    // hittable here.
    if (layer.background_position) continue;
    if (const std::optional<folia::ElementId> e = element_of(r, static_cast<std::int64_t>(node))) layered.insert(*e);
  }
  if (!layered.empty()) {
    // This replaces the default filter, so the pointer-events check is repeated. The climb through
    // the parents also rejects descendants of a layered element; an item without an element
    // passes.
    ctx.accept = [&wd, &layered](const folia::Document& doc, folia::RenderItemRef item) {
      if (!folia::render_item_pointer_events_enabled(doc, *wd.names, item)) return false;
      const folia::RenderItem* ri = folia::render_item_get(doc, item);
      std::optional<folia::ElementId> e;
      if (ri) e = ri->element;
      for (; e; e = folia::document_element(doc, *e).parent) {
        if (layered.contains(*e)) return false;
      }
      return true;
    };
  }
  // The first pair is the point relative to the parent's content box, the second the document
  // point; they coincide for the root.
  return node_of_hit(d, folia::hit_test_item(ctx, *d.root_item, {px, py, px, py}));
}

std::int64_t element_subtree_hit(Renderer& r, std::int64_t node, double x, double y) {
  const std::optional<folia::ElementId> element = element_of(r, node);
  if (!element) return 0;
  document::WidgetDocument& wd = r.widget_document();
  const folia::Document& d = *wd.document;
  const folia::HitContext ctx = hit_context(wd);
  const auto px = static_cast<float>(x), py = static_cast<float>(y);
  for (const folia::RenderItemRef item : folia::document_element(d, *element).render_items) {
    if (!folia::render_item_get(d, item)) continue;
    // The hit test takes the point in the space of the item's parent content box.
    std::array<float, 4> base{};
    if (const std::optional<folia::RenderItemRef> parent = folia::render_item_parent(d.render_items, item))
      base = folia::render_item_position(d, wd.container, *parent);
    // With the parent box at (100, 40), the point (130, 50) is tested as (30, 10), while the
    // second pair stays in document space.
    const std::optional<folia::ElementId> hit = folia::hit_test_item(ctx, item, {px - base[0], py - base[1], px, py});
    if (hit) return node_of_hit(d, hit);
  }
  return 0;
}

std::int64_t hit_test_point(Renderer& r, double x, double y) {
  const LayerMap& layers = r.core().layer_map;
  if (!layers.empty()) {
    // One time is taken for the whole walk, so overlapping layers are compared at the same
    // instant.
    const double now_s = r.now_ms() / 1000;
    const std::int64_t hit = hit_test_layers(
        layers, x, y, [&](std::uint64_t node) { return layer_sample_at(r.core(), node, now_s); },
        [&](std::uint64_t node, double lx, double ly) {
          return element_subtree_hit(r, static_cast<std::int64_t>(node), lx, ly);
        });
    if (hit != 0) return hit;
  }
  return document_hit_node(r, x, y);
}

// The touch start is recorded before the hit test and even on a frozen page, where the result
// stays 0.
std::uint32_t touch_policy_at(Renderer& r, double x, double y, const TouchStart& touch) {
  const NameSnapshot names = r.open_name_frame();
  const bool was_stopped = r.doc_.frozen, was_paint_limited = r.doc_.paint_limited;
  r.events().note_touch_start(touch);
  std::uint32_t result = 0;
  if (!r.doc_.frozen && !r.doc_.stopped) {
    const std::int64_t node = hit_test_point(r, x, y);
    // The mask keeps bits 0, 8 and 16 to 23: 0x01000101 becomes 0x00000101.
    if (const sandbox::GestureTouchView* view = r.events().touch_view())
      result = sandbox::gesture_touch_policy(*view, node) & 0x00FF0101u;
  }
  r.close_name_frame(names);
  r.drop_newly_stopped(was_stopped, was_paint_limited);
  return result;
}

helper::GestureClaim Renderer::gesture_probe(double x, double y) {
  // The client asks at a touch start: the whole touch-policy question runs.
  const std::uint32_t p = touch_policy_at(*this, x, y, {x, y, 0});
  return {(p & 0x1u) != 0, (p & 0x100u) != 0, (p & 0xFF0000u) != 0};
}

void dispatch_pointer_event(Renderer& r, std::string_view type, std::int64_t target, const PointerEventRequest& q,
                            int mode, std::vector<JsonValue>& list, double x, double y) {
  EventsPort& port = r.events();
  // pointer_request_of sets from_touch for mouse-like pointers, so this drops touch events for a
  // mouse, not for a finger.
  if (q.from_touch && type.starts_with("touch")) return;
  if (!port.event_type_wanted(type, target)) return;
  PointerEventFields f;
  f.client_x = q.x;
  f.client_y = q.y;
  f.button = mode == 1 ? 0 : q.button;
  // A release reports no held buttons; otherwise button 2 gives 2 and button 0 gives 1.
  f.buttons = mode >= 2 ? 0 : q.button == 2 ? 2 : 1;
  // Movement is filled in for moves alone: going from x 10 to 14 reports 4, while other modes keep
  // the defaults.
  if (mode == 1) {
    f.movement_x = q.x - q.last_x;
    f.movement_y = q.y - q.last_y;
  }
  f.detail = type == "click" || type == "dblclick" ? port.click_count() : 0;
  f.modifiers = q.modifiers;
  f.pointer_id = q.pointer_id;
  f.pointer_kind = q.pointer_kind;
  // A press whose default action the script may prevent goes out as cancelable.
  const bool gate = !(q.default_action && (type == "mousedown" || type == "pointerdown"));
  const shadow::ShadowDocument& doc = r.document();
  port.queue_event_record(doc.frozen || doc.stopped, port.build_pointer_event_record(type, target, f, x, y), list,
                          gate);
}

void fire_long_press(Renderer& r, const PressRecord& press, std::int32_t pointer_id, std::vector<JsonValue>& list) {
  EventsPort& port = r.events();
  PointerTrack* track = port.pointer_track(pointer_id);
  if (!track) return;
  if (press.context_menu) {
    track->long_press = true;
    // The event's origin: the target element's box (SVG content through its
    // coordinate mapping), (0, 0) for a target without an element, else the
    // pointer's own point.
    double ox = track->request.x, oy = track->request.y;
    if (track->target != 0) {
      ox = oy = 0;
      if (const std::optional<folia::ElementId> e = element_of(r, track->target)) {
        const document::WidgetDocument& wd = r.widget_document();
        const folia::RenderRect box = folia::element_bounding_rect(*wd.document, wd.handle, *e);
        ox = box.x;
        oy = box.y;
      }
    }
    // Copied before dispatching, because track can point into storage of the port that a further
    // pointer_track call overwrites.
    const std::int64_t target = track->target;
    const PointerEventRequest request = track->request;
    dispatch_pointer_event(r, "contextmenu", target, request, 0, list, ox, oy);
  }
  // The press asking for arbitration is not enough: the first arbitration flag must be on as well.
  if (press.arbitrate && r.arbitration()[0]) port.arbitrate_gesture(pointer_id, press, list);
}

}  // namespace renderer
