// The layer builder: decides which elements get layers of their own, when
// the rebuild signature changed. Layers come from the animated elements
// (sampled transform and opacity, or a background slid by its position),
// the promoted nodes (style churn, child insertions, canvases), then from
// the content painted over them (overlap layers); each gets its paint order
// and parent, and the budget keeps at most 256 layers and 2^24 raster cost
// units.
#include <algorithm>
#include <bit>
#include <cmath>

#include "animations/activity.h"
#include "animations/base_values.h"
#include "animations/node_sample.h"
#include "css/transform.h"
#include "css/values.h"
#include "compositor/display_item.h"
#include "document/borrow.h"
#include "folia/background/borders.h"
#include "folia/background/box_decorations.h"
#include "folia/element/html_microsyntaxes.h"
#include "folia/layout/layout.h"
#include "folia/paint/paint_walk.h"
#include "folia/render_item/geometry.h"
#include "folia/render_item/paint_geometry.h"
#include "folia/render_item/render_item_access.h"
#include "folia/widget/geometry.h"
#include "folia/widget/item_queries.h"
#include "renderer/layers/animation_windows.h"
#include "renderer/layers/background_samples.h"
#include "renderer/layers/layers.h"
#include "shadow/tree_walks.h"

namespace renderer {
namespace {

// An unchanged layer keeps its samples, time window and generation, so the
// compositor's copy of it stays valid.
void keep_samples_of(Layer& l, const Layer& old) {
  l.samples = old.samples;
  l.window_start = old.window_start;
  l.window_length = old.window_length;
  l.periodic = old.periodic;
  // commit compares generations, so carrying the old number over is what lets an unchanged set of
  // layers be recognised.
  l.generation = old.generation;
}

constexpr std::uint64_t kFnvBasis = 0xcbf29ce484222325ull;
constexpr std::uint64_t kFnvPrime = 0x100000001b3ull;
constexpr std::size_t kMaxLayers = 256;
constexpr double kMaxCost = 16'777'216.0;

using Rect = std::array<float, 4>;

bool finite_rect(const Rect& r) {
  return std::isfinite(r[0]) && std::isfinite(r[1]) && std::isfinite(r[2]) && std::isfinite(r[3]);
}

// Cuts a rectangle to a clip given as origin and size. Without any overlap the size is zero, not
// negative: a box from 0 to 10 against a clip starting at 20 has width 0, which later tests take
// as nothing to show.
Rect intersect(const Rect& a, const std::array<float, 2>& o, const std::array<float, 2>& s) {
  const float l = std::max(a[0], o[0]), t = std::max(a[1], o[1]);
  const float r = std::min(a[0] + a[2], o[0] + s[0]), b = std::min(a[1] + a[3], o[1] + s[1]);
  return {l, t, std::max(0.0f, r - l), std::max(0.0f, b - t)};
}

// The bounding box of the rectangle's corners mapped through the sample.
Rect map_rect(const LayerSample& s, const Rect& r) {
  float min_x = 1e30f, min_y = 1e30f, max_x = -1e30f, max_y = -1e30f;
  for (const float x : {r[0], r[0] + r[2]}) {
    for (const float y : {r[1], r[1] + r[3]}) {
      const float px = s.a * x + s.c * y + s.tx, py = s.b * x + s.d * y + s.ty;
      min_x = std::min(min_x, px), max_x = std::max(max_x, px);
      min_y = std::min(min_y, py), max_y = std::max(max_y, py);
    }
  }
  return {min_x, min_y, max_x - min_x, max_y - min_y};
}

Rect rect_of(const Layer& l) { return {l.rect_origin[0], l.rect_origin[1], l.rect_size[0], l.rect_size[1]}; }
Rect bounds_of(const Layer& l) {
  return {l.bounds_origin[0], l.bounds_origin[1], l.bounds_size[0], l.bounds_size[1]};
}
void set_bounds(Layer& l, const Rect& r) {
  l.bounds_origin = {r[0], r[1]};
  l.bounds_size = {r[2], r[3]};
}

// Whether the bounds lie inside the clip shrunk by its largest radius, within `slack`.
bool inside_clip(const Layer& l, const Rect& b, float slack) {
  const float r = *std::max_element(l.clip_radii.begin(), l.clip_radii.end());
  // A cautious test: for a clip from 0 to 100 with a largest radius of 8, the bounds must lie
  // within 8 to 92 on both axes. A box reaching further may not really be cut by a rounded corner,
  // but it still counts as not inside.
  return b[0] >= l.clip_origin[0] + r - slack && b[1] >= l.clip_origin[1] + r - slack &&
         b[0] + b[2] <= l.clip_origin[0] + l.clip_size[0] - r + slack &&
         b[1] + b[3] <= l.clip_origin[1] + l.clip_size[1] - r + slack;
}

// A layer whose samples or boxes are not finite is never made.
bool finite_layer(const Layer& l) {
  for (const LayerSample& s : l.samples) {
    for (float v : {s.a, s.b, s.c, s.d, s.tx, s.ty, s.t, s.opacity})
      if (!std::isfinite(v)) return false;
  }
  return finite_rect(rect_of(l)) && finite_rect(bounds_of(l));
}

// The properties a layer's transform and opacity are sampled from.
constexpr std::size_t kSampledProperties = 5;
// The order matters. The first four are multiplied in this order by Sampler::at, the cases in
// Sampler::parse go by these indexes, and opacity is read at index 4.
constexpr std::array<std::string_view, kSampledProperties> kSampledNames = {"translate", "rotate", "scale",
                                                                            "transform", "opacity"};

// The state of one rebuild. build_layers runs the steps in a fixed order: each adds to or trims
// `map`, and later steps look at what earlier ones put there. The renderer's own layers stay in
// core.layer_map until commit, so the old ones can still be compared and their samples reused.
struct Builder {
  LayerContext& cx;
  RenderCore& core;
  const shadow::ShadowDocument& tree;
  document::WidgetDocument& wd;
  double now_s;
  // Working sets of one rebuild; the ids come from the widget: keyed hashing.
  std::unordered_set<std::uint64_t, cstd::KeyedHash> animated_set, compositable_set, blocked_ancestors;
  // Elements that have a layer or are about to get one; handed to the box tests and overlap
  // queries. The steps set bits ahead for their candidates, so it can hold more than the map until
  // refresh_layered.
  folia::ElementBitSet layered;
  LayerMap map;
  std::unordered_map<std::uint64_t, bool, cstd::KeyedHash> verdicts;  // ancestor_blocks_layers, remembered

  const folia::Document* doc() const { return wd.document ? &*wd.document : nullptr; }

  // A result also means that the document exists, which is why callers use *doc() after it without
  // a further test. An index past the end of the elements gives none.
  std::optional<folia::ElementId> element_of(std::uint64_t node) const {
    if (!doc()) return std::nullopt;
    const auto it = wd.node_map.find(static_cast<std::int64_t>(node));
    if (it == wd.node_map.end() || it->second >= doc()->elements.size()) return std::nullopt;
    return it->second;
  }

  const shadow::ShadowNode* shadow_node(std::uint64_t node) const {
    const std::optional<shadow::Slot> slot = shadow::shadow_lookup_slot(tree, static_cast<std::int64_t>(node));
    return slot ? &shadow::shadow_node_at(tree, *slot) : nullptr;  // a dead slot stops with "a live node"
  }

  static bool layerable(const shadow::ShadowNode& n) { return node_layerable(n); }

  // Whether the element's picture, painted apart as a stacking context, keeps
  // its descendants where the document paints them (an element with no live
  // render item is refused by the box tests).
  bool keeps_paint_order(folia::ElementId element) const {
    const folia::Element& e = folia::document_element(*doc(), element);
    if (e.render_items.empty() || !folia::render_item_get(*doc(), e.render_items.front())) return true;
    return folia::paints_alone_in_order(*doc(), e.render_items.front());
  }

  // Whether one node is a proper ancestor of the other.
  bool related(std::uint64_t a, std::uint64_t b) const {
    const auto slot_a = shadow::shadow_lookup_slot(tree, static_cast<std::int64_t>(a));
    const auto slot_b = shadow::shadow_lookup_slot(tree, static_cast<std::int64_t>(b));
    // Nodes that are no longer in the tree count as unrelated.
    if (!slot_a || !slot_b) return false;
    return shadow::shadow_has_ancestor_id(tree, *slot_a, static_cast<std::int64_t>(b)) ||
           shadow::shadow_has_ancestor_id(tree, *slot_b, static_cast<std::int64_t>(a));
  }

  // True in both directions: for a node inside an existing layer and for one that contains a
  // layer.
  bool nested_in_map(std::uint64_t node) const {
    for (const auto& [id, layer] : map)
      if (related(node, id)) return true;
    return false;
  }

  // An ancestor blocks layers below it while it animates something the
  // compositor cannot play, unless it animates only a background colour the
  // layout engine can draw under layers.
  bool ancestor_blocks_layers(std::uint64_t node) {
    if (!animated_set.contains(node)) return false;
    // Many candidates share their ancestors, so the verdict, which needs the animated properties
    // and a look at the subtree, is worked out once per rebuild.
    if (const auto it = verdicts.find(node); it != verdicts.end()) return it->second;
    bool blocks = true;
    if (cx.store) {
      const std::vector<std::string> props = animations::node_animated_properties(*cx.store, node);
      if (props.size() == 1 && props[0] == "background-color" &&
          folia::node_subtree_plain(doc(), *wd.names, wd.node_map, static_cast<std::int64_t>(node))) {
        blocks = false;
      }
    }
    verdicts[node] = blocks;
    return blocks;
  }

  // Walks from the node's parent to the root; the node itself is not judged. With
  // pass_compositable an ancestor the compositor can play does not stand in the way, because the
  // layer can follow it as its parent. Callers that make still or background layers pass false, so
  // such an ancestor refuses them.
  bool ancestors_allow(std::uint64_t node, bool pass_compositable) {
    const auto slot = shadow::shadow_lookup_slot(tree, static_cast<std::int64_t>(node));
    if (!slot) return false;
    for (std::optional<shadow::Slot> up = shadow::shadow_node_at(tree, *slot).parent; up;) {
      const shadow::ShadowNode& p = shadow::shadow_node_at(tree, *up);
      const auto id = static_cast<std::uint64_t>(p.id);
      if (p.id != 0 && !(pass_compositable && compositable_set.contains(id)) && ancestor_blocks_layers(id)) {
        return false;
      }
      up = p.parent;
    }
    return true;
  }

  // The rectangle for the element's layer, or none when the layout engine refuses it. Animated
  // layers pass the set of layered elements along, the other kinds pass null.
  std::optional<Rect> element_box(std::uint64_t node, const folia::ElementBitSet* with) const {
    const std::optional<folia::RenderRect> r =
        folia::node_layer_eligible(doc(), wd.handle, wd.node_map, static_cast<std::int64_t>(node), with);
    if (!r) return std::nullopt;
    return Rect{r->x, r->y, r->width, r->height};
  }

  // The element's overflow clip into the layer; false when none can be used.
  bool element_clip(folia::ElementId element, Layer& l) const {
    bool clipped = false;
    folia::RenderRect rect;
    folia::PaintRadii radii{};
    if (!folia::element_has_displayed_box(*doc(), wd.handle, element, clipped, rect, radii)) return false;
    // The clip fields are filled only for a clipped element; otherwise they keep their defaults,
    // so test `clipped` before reading them.
    l.clipped = clipped;
    if (clipped) {
      l.clip_origin = {rect.x, rect.y};
      l.clip_size = {rect.width, rect.height};
      l.clip_radii = radii;
    }
    return true;
  }

  // Rebuilt from the map rather than updated, so that bits set for candidates that got no layer,
  // or for layers since dropped, disappear.
  void refresh_layered() {
    layered = {};
    for (const auto& [id, l] : map)
      if (const auto e = element_of(id)) layered.set(*e);
  }

  // 1 or 0 (overlap or none) without a list; 1, 0 or -1 (give up) with one.
  int overlap(std::optional<folia::ElementId> element, const Rect& r, std::vector<std::int64_t>* out,
              std::size_t max) {
    // When the answer cannot be known the result is the cautious one: overlapped without a list,
    // give up with one. Callers then do without the layer instead of risking a wrong paint order.
    if (!doc() || !element) return out ? -1 : 1;
    folia::OverlapCache& cache = wd.overlap_cache;
    folia::render_item_overlap_query(doc(), wd.handle, wd.paint_order, cache, false, 0, {}, layered, nullptr, 0);
    const folia::Element& e = folia::document_element(*doc(), *element);
    if (e.render_items.empty()) return out ? -1 : 1;
    const folia::RenderItemRef own = e.render_items.front();
    // The key packs the item's index above its generation: index 3 with generation 7 gives
    // 0x300000007. order_and_nest packs its keys the same way. An item missing from the positions
    // has no known place in the paint order.
    if (!cache.positions.contains(std::uint64_t{own.index} << 32 | own.generation)) return out ? -1 : 1;
    return folia::render_item_overlap_query(doc(), wd.handle, wd.paint_order, cache, true, *element,
                                            {r[0], r[1], r[2], r[3]}, layered, out, max);
  }

  // Brings the widget's list of painted items up to date for the overlap queries and for
  // order_and_nest. It takes a full paint of the document, so it is skipped while the layout
  // stamps are the same as last time.
  void refresh_paint_order() {
    if (!wd.document) {
      wd.paint_order.clear();
      core.paint_order_made = false;
      return;
    }
    const LayoutStamps key = layout_stamps(cx);
    if (core.paint_order_made && core.paint_order_key == key) return;
    folia::Document& d = *wd.document;
    // The pass must run with no element set apart as a layer, so the set is taken out here and put
    // back once the items are collected. Losing the second step would make the next real paint
    // forget its layers.
    std::set<folia::ElementId> skipped = std::exchange(d.layer_elements, {});
    d.painted_items.emplace();
    wd.container.viewport_height = cx.widget_height;
    (void)document::container_paint_document(wd);
    wd.paint_order = std::move(*d.painted_items);
    // Emptied again so that the collecting stays limited to this one pass.
    d.painted_items.reset();
    d.layer_elements = std::move(skipped);
    core.paint_order_made = true;
    core.paint_order_key = key;
    // The serial is part of the overlap cache's key, so a new paint order also gives that cache a
    // new key.
    ++core.paint_order_serial;
    wd.overlap_cache.key = {key[0], key[1], key[2], core.paint_order_serial};
  }

  // The single sample, bounds and base values of a prepared layer.
  bool fill_single_sample_layer(std::uint64_t node, Layer& l) {
    // The caller must have set the rectangle, clip and signature already: they are compared with
    // the old layer below and used for the bounds. A false result means the layer is to be thrown
    // away.
    l.base_values = folia::node_transform_attributes(doc(), *wd.names, wd.node_map, static_cast<std::int64_t>(node));
    const std::optional<LayerSample> s = node_transform(cx, node, l);
    if (!s) return false;
    const Layer* old = find_layer(core.layer_map, node);
    // The old samples are reused only when signature, rectangle and the single state all match.
    // Any difference gives a new generation, which commit reports as a change.
    if (old && old->signature == l.signature && old->rect_origin == l.rect_origin && old->rect_size == l.rect_size &&
        old->samples.size() == 1 && same_state(old->samples[0], *s)) {
      keep_samples_of(l, *old);
    } else {
      l.samples = {*s};
      l.window_start = now_s;
      l.window_length = 0;
      l.periodic = false;
      l.generation = core.layer_generation++;
    }
    // The bounds are where the picture lands after its transform, cut to the clip, while the
    // rectangle stays as laid out.
    Rect b = map_rect(l.samples[0], rect_of(l));
    if (l.clipped) b = intersect(b, l.clip_origin, l.clip_size);
    set_bounds(l, b);
    return finite_layer(l);
  }

  // The same five properties as kSampledNames. One added here also needs a place there and a case
  // in Sampler::parse, or its animation would be accepted and not sampled.
  static bool compositor_property(std::string_view p) {
    return p == "transform" || p == "translate" || p == "rotate" || p == "scale" || p == "opacity";
  }

  // Needs cx.store, so it may be called only from steps that run when there is one. A node with no
  // animated properties passes.
  bool all_compositable(std::uint64_t node) const {
    const std::vector<std::string> props = animations::node_animated_properties(*cx.store, node);
    return std::all_of(props.begin(), props.end(), [](const std::string& p) { return compositor_property(p); });
  }

  // The animated nodes whose animations the compositor can play get layers
  // sampled over their windows.
  void animated_layers(const AnimationWindows& w) {
    for (const std::uint64_t id : w.animated) animated_set.insert(id);
    for (const AnimationWindow& win : w.kept) {
      const shadow::ShadowNode* n = shadow_node(win.node);
      // All playable nodes are collected before the first layer is made, since both the box tests
      // and the walk over ancestors need the full set, whichever order the windows come in.
      if (n && layerable(*n) && all_compositable(win.node)) {
        compositable_set.insert(win.node);
        if (const auto e = element_of(win.node)) layered.set(*e);
      }
    }
    // Marks the ancestors of each animated node that gets no sampled layer of its own. What such a
    // node paints keeps changing, so an ancestor holding it in a recorded picture would go stale.
    for (const std::uint64_t id : w.animated) {
      if (compositable_set.contains(id)) continue;
      const auto slot = shadow::shadow_lookup_slot(tree, static_cast<std::int64_t>(id));
      if (!slot) continue;
      for (std::optional<shadow::Slot> up = shadow::shadow_node_at(tree, *slot).parent; up;) {
        const shadow::ShadowNode& p = shadow::shadow_node_at(tree, *up);
        // An ancestor already in the set was reached by an earlier walk, which also marked
        // everything above it, so the walk can stop here.
        if (p.id != 0 && !blocked_ancestors.insert(static_cast<std::uint64_t>(p.id)).second) break;
        up = p.parent;
      }
    }
    // Holds indexes into w.kept; these layers are made after the transform and opacity layers.
    std::vector<std::size_t> background_windows;
    for (std::size_t i = 0; i < w.kept.size(); ++i) {
      const AnimationWindow& win = w.kept[i];
      const std::vector<std::string> props = animations::node_animated_properties(*cx.store, win.node);
      if (!std::all_of(props.begin(), props.end(), [](const std::string& p) { return compositor_property(p); })) {
        // An animation that only moves the background gets a layer of the background.
        if (std::all_of(props.begin(), props.end(), [](const std::string& p) {
              return p == "background-position" || p == "background-position-x";
            })) {
          background_windows.push_back(i);
        }
        continue;
      }
      const shadow::ShadowNode* n = shadow_node(win.node);
      if (!n || !layerable(*n) || blocked_ancestors.contains(win.node) || !ancestors_allow(win.node, true)) continue;
      // make_animated_layer dereferences element_of without a test of its own, so this check has
      // to stay ahead of it.
      if (!element_of(win.node)) continue;
      const std::optional<Rect> box = element_box(win.node, &layered);
      if (!box) continue;
      make_animated_layer(win, *box);
    }
    for (const std::size_t i : background_windows) background_position_layer(w.kept[i]);
  }

  // Whether the element's background can be recorded once and moved: a
  // block-level leaf without border or effect whose one background image is
  // an unrepeated gradient placed in its padding box and scrolling with it,
  // under ancestors without effects or fixed positioning.
  bool background_layer_allowed(folia::ElementId element, folia::RenderItemRef ref) const {
    const folia::Document& d = *doc();
    const folia::Element& e = folia::document_element(d, element);
    if (!e.parent || !e.children.empty()) return false;
    const folia::ComputedStyle& s = e.computed.read();
    using folia::Display;
    for (const Display inline_level : {Display::kInline, Display::kInlineBlock, Display::kInlineTable,
                                       Display::kInlineText, Display::kInlineFlex, Display::kInlineGrid}) {
      if (s.display == inline_level) return false;
    }
    if (folia::has_paint_effect(s) || folia::has_border_width(folia::style_border_sides(s))) return false;
    // The element must paint its own background. With several images a single translation could
    // not follow each one's position.
    if (folia::background_owner(d, element) != element || s.background_image.size() != 1) return false;
    const folia::BackgroundImage& image = s.background_image.front();
    const folia::StringId kind = image.gradient.kind;
    namespace n = folia::names;
    const bool gradient = image.kind == 2 && !image.gradient.stops.empty() &&
                          (kind == n::kLinearGradient || kind == n::kRepeatingLinearGradient ||
                           kind == n::kRadialGradient || kind == n::kRepeatingRadialGradient ||
                           kind == n::kConicGradient || kind == n::kRepeatingConicGradient);
    if (!gradient || s.background_repeat.empty() || s.background_repeat.front() != 3) return false;
    // A missing origin or attachment list passes, while a missing repeat list was refused above.
    // This agrees with the CSS initial values: padding-box and scroll suit the layer, but the
    // initial repeat tiles the image.
    if (!s.background_origin.empty() && s.background_origin.front() != 1) return false;
    if (!s.background_attachment.empty() && s.background_attachment.front() != 0) return false;
    // The walk follows the render items' parents, not the document's elements, and starts above
    // the item itself.
    for (std::optional<folia::RenderItemRef> up = folia::render_item_parent(d.render_items, ref); up;
         up = folia::render_item_parent(d.render_items, *up)) {
      const folia::ComputedStyle& a = folia::document_element(d, folia::layout_item(d, *up).element).computed.read();
      if (folia::has_paint_effect(a) || a.position == folia::Position::kFixed) return false;
    }
    return true;
  }

  // The element's background alone, drawn through the recording container.
  folia::DisplayList record_background(folia::ElementId element, folia::RenderItemRef ref, float x0, float y0) {
    folia::Document& d = *wd.document;
    document::WidgetContainer& c = wd.container;
    document::paint_state_reset(c);
    document::container_prepare_paint(c, d, wd.names.get());
    folia::draw_element_background(d, c, element, nullptr, std::nullopt, ref, x0, y0);
    // The borrow is held while the items are taken out. The exchange leaves the container with an
    // empty list, so the next paint does not find this background in it.
    document::WriteBorrow hold(c.paint.borrow);
    return std::exchange(c.paint.items, {});
  }

  // An element whose animations only move its background: the background
  // is recorded once and the layer's samples translate it within its
  // painting area.
  void background_position_layer(const AnimationWindow& win) {
    const shadow::ShadowNode* n = shadow_node(win.node);
    // The layer holds the background and nothing else, so a node with children is refused.
    if (!n || !n->children.empty() || map.contains(win.node) || blocked_ancestors.contains(win.node)) return;
    if (!ancestors_allow(win.node, false)) return;
    const std::optional<folia::ElementId> element = element_of(win.node);
    if (!element) return;
    folia::Document& d = *wd.document;
    const folia::Element& e = folia::document_element(d, *element);
    if (e.render_items.empty() || !folia::render_item_get(d, e.render_items.front())) return;
    const folia::RenderItemRef ref = e.render_items.front();
    if (!background_layer_allowed(*element, ref)) return;
    const std::array<float, 4> position = folia::render_item_position(d, wd.container, ref);
    const folia::RenderItem& item = folia::layout_item(d, ref);
    // Takes the item's own offset off its absolute position to get the origin the drawing calls
    // expect: an item at 120 whose x is 20 gives 100.
    const float x0 = position[0] - item.x, y0 = position[1] - item.y;
    const folia::RenderRect border = folia::render_item_border_box(item, x0, y0);
    const std::optional<folia::BackgroundArea> area =
        folia::background_paint_area(d, wd.container, *element, ref, x0, y0);
    if (!area || !(area->clip.width > 0) || !(area->clip.height > 0)) return;
    Layer l;
    l.rect_origin = {border.x, border.y};
    l.rect_size = {border.width, border.height};
    l.display_list = record_background(*element, ref, x0, y0);
    // Used only to read the element's overflow clip. The real layer has room for one clip and
    // needs it for the painting area, so an element that its overflow clip would cut is refused.
    Layer overflow;
    if (!element_clip(*element, overflow)) return;
    if (overflow.clipped && !inside_clip(overflow, rect_of(l), 0.01f)) return;
    l.clipped = true;
    l.clip_origin = {area->clip.x, area->clip.y};
    l.clip_size = {area->clip.width, area->clip.height};
    l.clip_radii = area->radii;
    l.background_position = true;
    l.signature = win.signature;
    set_bounds(l, {area->clip.x, area->clip.y, area->clip.width, area->clip.height});
    const Layer* old = find_layer(core.layer_map, win.node);
    if (old && old->background_position && same_window(*old, win) && old->signature == win.signature &&
        old->rect_origin == l.rect_origin && old->rect_size == l.rect_size) {
      keep_samples_of(l, *old);
      l.periodic = win.periodic;
    } else {
      const BackgroundPlace place{
          {area->positioning.x, area->positioning.y, area->positioning.width, area->positioning.height},
          {area->image.x, area->image.y, area->image.width, area->image.height},
          animations::animation_node_base_value(*cx.store, static_cast<std::int64_t>(win.node), "background-position")};
      const auto& r = place.image;
      // The drawn image's rectangle serves as the box: its corners are the points at which the
      // interpolation error is measured. The transform origin plays no part in background offsets
      // and stays 0.
      Sampler sampler{*cx.store, win.node, win.start, win.length, win.periodic, r[2], r[3], 0, 0,
                      {{{r[0], r[1]}, {r[0] + r[2], r[1]}, {r[0], r[1] + r[3]}, {r[0] + r[2], r[1] + r[3]}}},
                      {}, false, &place};
      if (!sampler.build()) return;
      l.samples = std::move(sampler.out);
      l.window_start = win.start;
      l.window_length = win.length;
      l.periodic = win.periodic;
      l.generation = core.layer_generation++;
    }
    cover_painting_area(l);
    // The hash is taken after cover_painting_area has changed the items, so it describes them as
    // they will be drawn.
    l.content_hash = compositor::kItemHashBasis;
    for (const folia::PaintItem& i : l.display_list) compositor::display_item_hash(l.content_hash, i);
    if (finite_layer(l)) map.emplace(win.node, std::move(l));
  }

  // The recorded background fills its painting area wherever the samples
  // move it: its own clip and box are widened by the samples' travel, and
  // the layer's clip (the painting area) cuts it where the document would.
  static void cover_painting_area(Layer& l) {
    // Starting at 0 keeps the unmoved position covered as well. With a clip from 10 to 110 and
    // offsets from -30 to 20, the cover runs from -10 to 140; moved by 20 it spans 10 to 160,
    // moved by -30 it spans -40 to 110, and both still fill the clip.
    float low = 0, high = 0;
    for (const LayerSample& s : l.samples) low = std::min(low, s.tx), high = std::max(high, s.tx);
    const std::array<float, 4> cover{l.clip_origin[0] - high, l.clip_origin[1], l.clip_size[0] + high - low,
                                     l.clip_size[1]};
    for (folia::PaintItem& i : l.display_list) {
      i.rect = cover;
      i.rect2 = cover;
      // Rounded corners would travel with the picture; the layer's own clip carries the radii and
      // stays in place.
      i.radii = {};
    }
  }

  // Samples of the node's transform and opacity, or of its background
  // offset, over one window.
  struct Sampler {
    // Both users fill the members by position, so changing their order means changing both
    // initialisers.
    animations::AnimationStore& store;
    std::uint64_t node;
    double start, length;
    bool periodic;
    // Width and height resolve percentages in translate and transform. The origin is in the same
    // coordinates as the layer's rectangle, not relative to it.
    float width, height, origin_x, origin_y;
    std::array<std::array<float, 2>, 4> corners;
    std::vector<LayerSample> out;
    // Set when a sample cannot be made or there are too many of them. It ends the recursion, and
    // build then fails as a whole.
    bool stop = false;
    // Background offsets: the positioning area, the drawn image rectangle and
    // the node's base position text.
    const BackgroundPlace* background = nullptr;
    // The store does not change while a window is sampled: the node's base
    // values are read once, and each property's last parse is kept.
    struct Parsed {
      bool known = false, ok = false;
      std::string text;
      css::CssMatrix2D matrix;
      float opacity = 1;
    };
    // Optional, so that a base value that was read and is empty is not read again.
    std::array<std::optional<std::string>, kSampledProperties> base{};
    std::array<Parsed, kSampledProperties> last{};

    std::optional<LayerSample> at(double p) {
      // `p` runs from 0 to 1 over the window. At exactly 1 an endless animation is already back at
      // its first frame, and the last stretch would interpolate towards it. A period of 2 s from 5
      // is therefore sampled last at 6.999998.
      const double q = p >= 1 && periodic ? 0.999999 : p;
      const std::vector<animations::AnimatedValue> values =
          animations::sample_node_animations(store, node, start + length * q);
      if (background) return background_offset_sample(*background, values);
      // translate, rotate, scale, transform, opacity: each the last animated
      // value, else the node's base value.
      std::array<const Parsed*, kSampledProperties> parsed{};
      for (std::size_t i = 0; i < kSampledProperties; ++i) {
        const std::string* text = nullptr;
        for (auto it = values.rbegin(); it != values.rend() && !text; ++it)
          if (it->property == kSampledNames[i]) text = &it->value;
        if (!text) {
          if (!base[i]) base[i] = animations::animation_node_base_value(store, static_cast<std::int64_t>(node),
                                                                        kSampledNames[i]);
          text = &*base[i];
        }
        // The pointer goes into this property's own slot of `last`, so parsing the other
        // properties does not disturb it.
        parsed[i] = &parse(i, *text);
        if (!parsed[i]->ok) return std::nullopt;
      }
      // Moves to the origin, applies translate, rotate, scale and transform in that order, and
      // moves back below, so rotation and scaling turn about the transform origin. Another order
      // would give another picture.
      LayerSample m{1, 0, 0, 1, origin_x, origin_y, 0, 1};
      for (std::size_t i = 0; i < 4; ++i) {
        const css::CssMatrix2D& f = parsed[i]->matrix;
        m = compose_samples(m, {f.a, f.b, f.c, f.d, f.e, f.f, 0, 1});
      }
      m = compose_samples(m, {1, 0, 0, 1, -origin_x, -origin_y, 0, 1});
      // The time within the window is left to the caller, which knows the fraction it asked for.
      m.t = 0;
      m.opacity = parsed[4]->opacity;
      return m;
    }

    // The parse of property i's text, kept while the text stays the same:
    // most properties keep one text over a whole window.
    const Parsed& parse(std::size_t i, const std::string& text) {
      Parsed& p = last[i];
      // A failed parse is remembered too, so the same bad text fails again without being parsed.
      if (p.known && p.text == text) return p;
      p.known = true;
      p.text = text;
      // Reset first, so that nothing from the previous text's matrix is left over.
      p.matrix = {};
      p.opacity = 1;
      switch (i) {
        case 0: p.ok = css::css_parse_translate(text, width, height, p.matrix); break;
        case 1: p.ok = css::css_parse_rotate(text, p.matrix); break;
        case 2: p.ok = css::css_parse_scale(text, p.matrix); break;
        case 3: p.ok = css::css_parse_transform(text, width, height, p.matrix); break;
        default: {
          const std::optional<float> v = text.empty() ? std::optional<float>(1.0f) : css::css_parse_opacity(text);
          p.ok = v.has_value();
          p.opacity = v.value_or(1);
        }
      }
      return p;
    }

    static std::array<float, 2> apply(const LayerSample& s, const std::array<float, 2>& q) {
      return {s.a * q[0] + s.c * q[1] + s.tx, s.b * q[0] + s.d * q[1] + s.ty};
    }

    // Splits the interval until straight interpolation stays within 0.05 px
    // at the corners and 0.002 in opacity; at most 1,024 samples.
    void refine(double pa, double pb, const LayerSample& a, const LayerSample& b, int depth) {
      // Takes the true state at the middle and compares it with the straight line between the
      // ends. If it is too far off, both halves are refined in the order of time.
      if (stop) return;
      const double pm = (pa + pb) * 0.5;
      std::optional<LayerSample> m = at(pm);
      if (!m) {
        stop = true;
        return;
      }
      m->t = static_cast<float>(pm);
      // Splitting goes on through depth 8, so the smallest intervals are 1/512 of the one build
      // passed in. At depth 9 the interval is taken as it is, which bounds the recursion for
      // movements that jump.
      if (depth <= 8) {
        float err = 0;
        for (const auto& q : corners) {
          const auto pm_q = apply(*m, q), pa_q = apply(a, q), pb_q = apply(b, q);
          // The distance in pixels between where a corner really is halfway and where
          // interpolation would draw it; the worst corner decides.
          err = std::max(err, std::hypot(pm_q[0] - (pa_q[0] + pb_q[0]) / 2, pm_q[1] - (pa_q[1] + pb_q[1]) / 2));
        }
        if (!(err <= 0.05f) || std::fabs(m->opacity - (a.opacity + b.opacity) / 2) > 0.002f) {
          refine(pa, pm, a, *m, depth + 1);
          refine(pm, pb, *m, b, depth + 1);
          return;
        }
      }
      if (out.size() > 1023) stop = true;
      // Only the end is added, since the start is in the list already. This keeps the samples in
      // rising order of t without doubles.
      out.push_back(b);
    }

    bool build() {
      std::optional<LayerSample> previous = at(0);
      if (!previous) return false;
      out.push_back(*previous);
      // Starts from fixed eighths because the middle test alone can be fooled. Two even full turns
      // look the same at 0, 0.5 and 1, so a single interval would appear to stand still; in
      // eighths each step is a quarter turn and is seen.
      for (int k = 1; k <= 8 && !stop; ++k) {
        std::optional<LayerSample> next = at(k * 0.125);
        if (!next) return false;
        next->t = static_cast<float>(k * 0.125);
        refine((k - 1) * 0.125, k * 0.125, *previous, *next, 0);
        previous = next;
      }
      if (stop) return false;
      // A run of equal samples keeps its first and one carrying its last t.
      std::vector<LayerSample> packed;
      for (std::size_t i = 0; i < out.size(); ++i) {
        const std::size_t n = packed.size();
        // Nine equal samples from 0 to 1 shrink to those at 0, 0.875 and 1. The run's end has to
        // stay: without it the compositor would interpolate from the run's start straight to the
        // next change. The final sample is pushed as it is.
        if (n >= 2 && i + 1 < out.size() && same_state(packed[n - 2], packed[n - 1]) &&
            same_state(packed[n - 1], out[i])) {
          packed.back().t = out[i].t;
        } else {
          packed.push_back(out[i]);
        }
      }
      out = std::move(packed);
      return true;
    }
  };

  // An old layer's samples still cover the window: the same period, or the
  // same end within a millisecond.
  static bool same_window(const Layer& old, const AnimationWindow& win) {
    // A window that is not periodic starts anew at each rebuild, so its end is compared: start 5
    // with length 2 and start 6 with length 1 both end at 7, and the samples still fit.
    return win.periodic ? old.periodic && std::fabs(old.window_length - win.length) < 0.000001
                        : !old.periodic && std::fabs(old.window_start + old.window_length -
                                                     (win.start + win.length)) < 0.001;
  }

  // Builds the layer for one window in `box`. Samples are reused when window, signature and
  // rectangle agree with the old layer, otherwise taken anew; bounds, scale and clip are worked
  // out from them in either case. If the origin or a sample cannot be made, no layer is added.
  void make_animated_layer(const AnimationWindow& win, const Rect& box) {
    Layer l;
    l.rect_origin = {box[0], box[1]};
    l.rect_size = {box[2], box[3]};
    l.signature = win.signature;
    if (!doc() || !element_clip(*element_of(win.node), l)) return;
    if (l.clipped) {
      // A copy of the overflow clip that stays even when `clipped` is turned off further down;
      // order_and_nest compares it with the parent's.
      l.element_clipped = true;
      l.element_clip_origin = l.clip_origin;
      l.element_clip_size = l.clip_size;
    }
    const Layer* old = find_layer(core.layer_map, win.node);
    if (old && same_window(*old, win) && old->signature == win.signature && old->rect_origin == l.rect_origin &&
        old->rect_size == l.rect_size) {
      keep_samples_of(l, *old);
      l.periodic = win.periodic;
    } else {
      // The parsed origin is relative to the box, so the box's corner is added when it is handed
      // to the sampler.
      float ox = 0, oy = 0;
      const std::string origin =
          animations::animation_node_base_value(*cx.store, static_cast<std::int64_t>(win.node), "transform-origin");
      if (!css::css_parse_transform_origin(origin, box[2], box[3], ox, oy)) return;
      l.window_start = win.start;
      l.window_length = win.length;
      l.periodic = win.periodic;
      Sampler sampler{*cx.store, win.node, win.start, win.length, win.periodic, box[2], box[3], box[0] + ox,
                      box[1] + oy,
                      {{{box[0], box[1]}, {box[0] + box[2], box[1]}, {box[0], box[1] + box[3]},
                        {box[0] + box[2], box[1] + box[3]}}},
                      {}, false};
      if (!sampler.build()) return;
      l.samples = std::move(sampler.out);
      l.generation = core.layer_generation++;
    }
    // The bounds join the box's place in all samples, so they hold for the whole window and need
    // no update while it plays.
    float min_x = 1e30f, min_y = 1e30f, max_x = -1e30f, max_y = -1e30f, scale = 1;
    for (const LayerSample& s : l.samples) {
      const Rect m = map_rect(s, box);
      min_x = std::min(min_x, m[0]), min_y = std::min(min_y, m[1]);
      max_x = std::max(max_x, m[0] + m[2]), max_y = std::max(max_y, m[1] + m[3]);
      // The root of the determinant is the mean scale: scale(2) gives 2, and so does scale(4, 1).
      // Starting at 1 keeps a shrinking layer at full resolution, and the cap of 3 below limits
      // the raster size.
      scale = std::max(scale, std::sqrt(std::fabs(s.a * s.d - s.b * s.c)));
    }
    l.raster_scale = std::min(3.0f, scale);
    Rect bounds{min_x, min_y, max_x - min_x, max_y - min_y};
    if (l.clipped) {
      // If no sample brings the box to the clip's edge, the clip has no effect and is dropped.
      if (inside_clip(l, bounds, 0))
        l.clipped = false;
      else
        bounds = intersect(bounds, l.clip_origin, l.clip_size);
    }
    set_bounds(l, bounds);
    if (finite_layer(l)) map.emplace(win.node, std::move(l));
  }

  // A node the script restyles batch after batch.
  void promoted_layers() {
    std::vector<std::uint64_t> ids;
    // Ids of zero or less are left out before the conversion to unsigned, which would turn them
    // into other numbers.
    for (const std::int64_t id : core.promoted_nodes)
      if (id > 0) ids.push_back(static_cast<std::uint64_t>(id));
    std::vector<std::uint64_t> kept;
    for (const std::uint64_t id : ids) {
      if (map.contains(id) || animated_set.contains(id) || blocked_ancestors.contains(id)) continue;
      const std::optional<folia::ElementId> element = element_of(id);
      // Such an element may begin to move by itself on the next style change, so it is not given a
      // still layer here.
      if (element && declares_animation(*element)) continue;
      const shadow::ShadowNode* n = shadow_node(id);
      if (!n || !layerable(*n) || nested_in_map(id)) continue;
      // If two promoted nodes are nested, both are refused, even when one of them fails another
      // test. This compares against the whole list, not just the nodes kept so far.
      if (std::any_of(ids.begin(), ids.end(), [&](std::uint64_t o) { return o != id && related(id, o); })) continue;
      if (!ancestors_allow(id, false) || !element || !keeps_paint_order(*element)) continue;
      // Marked here, before the second loop, so that the overlap queries there already know all
      // the nodes chosen.
      layered.set(*element);
      kept.push_back(id);
    }
    for (const std::uint64_t id : kept) {
      const std::optional<Rect> box = element_box(id, nullptr);
      if (!box || !doc()) continue;
      Layer l;
      l.rect_origin = {(*box)[0], (*box)[1]};
      l.rect_size = {(*box)[2], (*box)[3]};
      if (!element_clip(*element_of(id), l)) continue;
      l.promoted = true;
      // The kind's constant is mixed in, so the same node promoted for another reason does not
      // match its old signature.
      l.signature = id ^ kPromotedSignature;
      l.base_values = folia::node_transform_attributes(doc(), *wd.names, wd.node_map, static_cast<std::int64_t>(id));
      const std::optional<LayerSample> s = node_transform(cx, id, l);
      if (!s) continue;
      // A pure translation shows the picture at its own size, so no extra resolution is needed.
      if (s->a == 1 && s->b == 0 && s->c == 0 && s->d == 1) {
        l.raster_scale = 1;
      } else {
        // Rotated or skewed content starts from 2. The factor 1.25 leaves some room to grow:
        // scale(1.5) alone gives 1.25 * 1.5 = 1.875, and a plain rotation max(2, 1.25) = 2.
        const float base = std::fabs(s->b) > 0.0001f || std::fabs(s->c) > 0.0001f ? 2.0f : 1.0f;
        l.raster_scale = std::min(3.0f, std::max(base, 1.25f * std::sqrt(std::fabs(s->a * s->d - s->b * s->c))));
      }
      const Layer* old = find_layer(core.layer_map, id);
      if (old && old->promoted && old->samples.size() == 1 && same_state(old->samples[0], *s) &&
          old->rect_origin == l.rect_origin && old->rect_size == l.rect_size) {
        keep_samples_of(l, *old);
      } else {
        l.samples = {*s};
        l.window_start = now_s;
        l.generation = core.layer_generation++;
      }
      const Rect rect = rect_of(l);
      const float w = rect[2], h = rect[3];
      // Tries to claim free space around the node, so that it can move a little without meeting
      // other content. A box of 200 by 40 tries margins of 100, 16 and 2. The first without
      // overlap is used; if none is free, the smallest one's bounds remain.
      for (const float margin : {std::max(std::max(w, h) * 0.5f, 48.0f), 16.0f, 2.0f}) {
        Rect b = map_rect(l.samples[0], {rect[0] - margin, rect[1] - margin, w + 2 * margin, h + 2 * margin});
        if (l.clipped) b = intersect(b, l.clip_origin, l.clip_size);
        set_bounds(l, b);
        if (overlap(element_of(id), b, nullptr, 0) == 0) break;
      }
      if (l.clipped && inside_clip(l, bounds_of(l), 0.01f)) l.clipped = false;
      if (finite_layer(l)) map.emplace(id, std::move(l));
    }
  }

  // Whether the element's declarations start an animation or a transition.
  bool declares_animation(folia::ElementId element) const {
    for (const char* name : {"animation", "animation-name", "transition", "transition-property"}) {
      const std::string text = folia::element_raw_property_text(*doc(), *wd.names, element, name);
      // Any declared value other than none counts, whatever its duration.
      const std::string_view v = css::css_trim(text);
      if (!v.empty() && v != "none") return true;
    }
    return false;
  }

  // Parents that keep receiving children, and canvases drawn again and again.
  void single_sample_layers(const std::set<std::uint64_t>& ids, bool canvas) {
    for (const std::uint64_t id : ids) {
      const shadow::ShadowNode* n = shadow_node(id);
      // The canvas list may name a node that is no canvas; it gets no layer from this call.
      if (!n || (canvas && n->tag != "canvas")) continue;
      // A canvas is let through even if something below it animates: by the HTML standard a canvas
      // shows its bitmap and not its child content.
      if (map.contains(id) || animated_set.contains(id) || (!canvas && blocked_ancestors.contains(id))) continue;
      // Still layers are not nested, so a node with a layer above or below it is refused. As each
      // accepted layer goes into the map at once, this also covers earlier ids of the same set.
      if (nested_in_map(id) || !ancestors_allow(id, false)) continue;
      const std::optional<folia::ElementId> element = element_of(id);
      if (!element || !keeps_paint_order(*element)) continue;
      const std::optional<Rect> box = element_box(id, nullptr);
      if (!box) continue;
      Layer l;
      l.rect_origin = {(*box)[0], (*box)[1]};
      l.rect_size = {(*box)[2], (*box)[3]};
      if (!element_clip(*element, l)) continue;
      if (canvas) {
        l.canvas = true;
        l.signature = id ^ kCanvasSignature;
      } else {
        l.insertion_promoted = true;
        l.signature = id ^ kInsertionSignature;
      }
      if (fill_single_sample_layer(id, l)) map.emplace(id, std::move(l));
    }
  }

  // Content painted over a layer gets layers of its own, a whole group or none.
  void overlap_layers() {
    refresh_layered();
    // The ids are copied because the loop adds layers to the map. The layers added here are not
    // searched for content above them; budget tests them and drops those still overlapped.
    std::vector<std::uint64_t> snapshot;
    for (const auto& [id, l] : map) snapshot.push_back(id);
    std::size_t remaining = map.size() <= kMaxLayers ? kMaxLayers - map.size() : 0;
    for (const std::uint64_t id : snapshot) {
      if (remaining == 0) break;
      const Layer& layer = map.at(id);
      const Rect b = bounds_of(layer);
      if (!(b[2] > 0) || !(b[3] > 0)) continue;
      if (overlap(element_of(id), b, nullptr, 0) == 0) continue;
      std::vector<std::int64_t> members;
      // Asks for the elements painted above the layer, passing 3 as the limit. A negative answer
      // gives up: the layer itself is then left for budget to drop.
      if (overlap(element_of(id), b, &members, 3) < 0) continue;
      if (members.empty() || members.size() > remaining) continue;
      std::vector<std::pair<std::uint64_t, Layer>> group;
      for (const std::int64_t m : members) {
        const auto mid = static_cast<std::uint64_t>(m);
        const shadow::ShadowNode* n = m > 0 ? shadow_node(mid) : nullptr;
        // One unsuitable member empties the group, and the size test after the loop then fails.
        // The svg root is allowed here, unlike for animated and promoted layers, but not the
        // elements inside it.
        if (!n || animated_set.contains(mid) || (n->svg && n->tag != "svg") || related(mid, id) ||
            map.contains(mid)) {
          group.clear();
          break;
        }
        const std::optional<folia::ElementId> element = element_of(mid);
        const std::optional<Rect> box = element ? element_box(mid, nullptr) : std::nullopt;
        Layer l;
        if (box) {
          l.rect_origin = {(*box)[0], (*box)[1]};
          l.rect_size = {(*box)[2], (*box)[3]};
          l.signature = mid ^ kOverlapSignature;
        }
        if (!box || !doc() || !keeps_paint_order(*element) || !element_clip(*element, l) ||
            !fill_single_sample_layer(mid, l)) {
          group.clear();
          break;
        }
        group.emplace_back(mid, std::move(l));
      }
      // A partial group would leave a member in the document's picture, beneath the layer it
      // should cover.
      if (group.size() != members.size()) continue;
      for (auto& [mid, l] : group) {
        map.emplace(mid, std::move(l));
        --remaining;
      }
    }
  }

  // Paint order, parents, and the bounds of nested layers through their parents.
  void order_and_nest() {
    std::unordered_map<std::uint64_t, std::size_t, cstd::KeyedHash> position;
    for (std::size_t i = 0; i < wd.paint_order.size(); ++i) {
      const folia::RenderItemRef r = wd.paint_order[i];
      // try_emplace keeps the first place if an item appears twice.
      position.try_emplace(std::uint64_t{r.index} << 32 | r.generation, i);
    }
    for (auto& [id, l] : map) {
      // A layer whose item was not painted gets the place after the last one, so it counts as
      // topmost.
      l.paint_order = wd.paint_order.size();
      if (const auto e = element_of(id)) {
        const folia::Element& el = folia::document_element(*doc(), *e);
        if (!el.render_items.empty() && folia::render_item_get(*doc(), el.render_items.front())) {
          const folia::RenderItemRef r = el.render_items.front();
          if (const auto at = position.find(std::uint64_t{r.index} << 32 | r.generation); at != position.end()) {
            l.paint_order = at->second;
          }
        }
      }
      l.parent_node = 0;
      const auto slot = shadow::shadow_lookup_slot(tree, static_cast<std::int64_t>(id));
      for (std::optional<shadow::Slot> up = slot ? shadow::shadow_node_at(tree, *slot).parent : std::nullopt; up;) {
        const shadow::ShadowNode& p = shadow::shadow_node_at(tree, *up);
        // Only nodes with a playable animation can be parents, and the nearest one is taken. It
        // may still have no layer in the map, so later steps look it up again.
        if (p.id > 0 && compositable_set.contains(static_cast<std::uint64_t>(p.id))) {
          l.parent_node = static_cast<std::uint64_t>(p.id);
          break;
        }
        up = p.parent;
      }
    }
    std::vector<std::pair<int, std::uint64_t>> depths;
    for (const auto& [id, l] : map) {
      int depth = 0;
      // Counts the layers above this one, stopping at a parent without a layer or at 64.
      for (std::uint64_t p = l.parent_node; p != 0 && depth < 64;) {
        const auto it = map.find(p);
        if (it == map.end()) break;
        ++depth;
        p = it->second.parent_node;
      }
      depths.emplace_back(depth, id);
    }
    std::stable_sort(depths.begin(), depths.end());
    for (const auto& [depth, id] : depths) {
      Layer& l = map.at(id);
      const auto pit = map.find(l.parent_node);
      if (l.parent_node == 0 || pit == map.end()) continue;
      const Layer& parent = pit->second;
      // Child and parent stand under the same overflow clip. The child's copy is dropped at the
      // end, after its bounds have been mapped.
      const bool repeated = l.clipped && parent.element_clipped && l.element_clip_origin == parent.element_clip_origin &&
                            l.element_clip_size == parent.element_clip_size;
      // A parent without samples leaves the child's bounds empty, and budget then drops the child.
      Rect b{0, 0, 0, 0};
      if (!parent.samples.empty()) {
        float min_x = 1e30f, min_y = 1e30f, max_x = -1e30f, max_y = -1e30f;
        for (const LayerSample& s : parent.samples) {
          // Joins the child's place under all of the parent's samples, so the bounds cover
          // wherever the parent carries it. They are written back only after the loop, because
          // each step must start from the unmapped ones.
          const Rect m = map_rect(s, bounds_of(l));
          min_x = std::min(min_x, m[0]), min_y = std::min(min_y, m[1]);
          max_x = std::max(max_x, m[0] + m[2]), max_y = std::max(max_y, m[1] + m[3]);
        }
        b = {min_x, min_y, max_x - min_x, max_y - min_y};
      }
      if (parent.clipped) b = intersect(b, parent.clip_origin, parent.clip_size);
      set_bounds(l, b);
      if (repeated) l.clipped = false;
    }
  }

  // Drops each layer separated from its parent layer in paint order by a
  // layer from outside the parent.
  void prune_nested(LayerMap& m) const {
    struct Entry {
      std::uint64_t paint_order;
      std::int64_t anchor_id;
    };
    std::map<std::int64_t, Entry> entries;
    bool any = false;
    for (const auto& [id, l] : m) {
      // The anchor is the parent only if it has a layer in this same map; otherwise it is 0, as
      // for a layer at the top level.
      entries.emplace(static_cast<std::int64_t>(id),
                      Entry{l.paint_order, static_cast<std::int64_t>(m.contains(l.parent_node) ? l.parent_node : 0)});
      any |= l.parent_node != 0 && m.contains(l.parent_node);
    }
    // Without a nested layer there is no parent group that could be split.
    if (!any) return;
    shadow::prune_layer_candidates(tree, entries);
    // The pruning works on the entries, and the map then follows whatever is left of them.
    std::erase_if(m, [&](const auto& kv) { return !entries.contains(static_cast<std::int64_t>(kv.first)); });
  }

  // Drops layers that are empty or overlapped, then those beyond the limits, and repeats until a
  // pass drops none. Repeating is needed because a dropped layer's element is painted with the
  // document again and may now cover a layer that was free before.
  void budget() {
    prune_nested(map);
    // Each pass but the last loses at least one layer, so this many are enough.
    const std::size_t passes = map.size() + 1;
    for (std::size_t pass = 0; pass < passes && !map.empty(); ++pass) {
      refresh_layered();
      const std::size_t at_start = map.size();
      std::vector<std::pair<std::uint64_t, double>> list;
      double sum = 0;
      for (const auto& [id, l] : map) {
        const Rect b = bounds_of(l);
        if (!(b[2] > 0) || !(b[3] > 0)) continue;
        if (overlap(element_of(id), b, nullptr, 0) != 0) continue;
        const double scale = cx.device_pixel_ratio * l.raster_scale;
        const double cost =
            scale * scale * (static_cast<double>(l.rect_size[0]) + 96) * (static_cast<double>(l.rect_size[1]) + 96);
        list.emplace_back(id, cost);
        sum += cost;
      }
      const bool keep_all = list.size() <= kMaxLayers && sum <= kMaxCost;
      if (!keep_all) {
        // The topmost layers come first and are the last to be given up; equal places go by the
        // higher id to keep the result stable. The sort reads the map, so it has to run before
        // layers are extracted.
        std::stable_sort(list.begin(), list.end(), [&](const auto& x, const auto& y) {
          const std::uint64_t px = map.at(x.first).paint_order, py = map.at(y.first).paint_order;
          return px != py ? px > py : x.first > y.first;
        });
      }
      LayerMap kept;
      double total = 0;
      for (const auto& [id, cost] : list) {
        total += cost;
        // Stops at the first layer over a limit, so a cheaper one further down is not tried in its
        // place.
        if (!keep_all && (kept.size() > kMaxLayers - 1 || total > kMaxCost)) break;
        // Moves the layer out of the map. Those left behind are discarded when `map` is replaced.
        kept.insert(map.extract(id));
      }
      // Cutting for the budget can remove layers a nested one depended on for its place, so
      // nesting is checked again.
      prune_nested(kept);
      map = std::move(kept);
      if (map.size() == at_start) break;
    }
  }

  void commit() {
    bool changed = map.size() != core.layer_map.size();
    for (const auto& [id, l] : map) {
      if (changed) break;
      const Layer* old = find_layer(core.layer_map, id);
      // The generation stands for the samples; place, parent and rectangle are compared too
      // because they can change while the samples are kept.
      changed = !old || old->generation != l.generation || old->paint_order != l.paint_order ||
                old->parent_node != l.parent_node || old->rect_origin != l.rect_origin ||
                old->rect_size != l.rect_size;
    }
    commit_layers(core, std::move(map), changed);
  }
};

// The first link of the rebuild signature, so a new width or a further layout forces a rebuild
// even if no animation changed. The width's bytes are folded one by one, lowest first.
std::uint64_t combined_start(double width, std::uint64_t layout_count) {
  const double w = width == 0 ? 0.0 : width;  // -0 counts as +0
  const auto bits = std::bit_cast<std::uint64_t>(w);
  std::uint64_t h = kFnvBasis;
  for (int i = 0; i < 8; ++i) h = (h ^ static_cast<std::uint8_t>(bits >> (8 * i))) * kFnvPrime;
  return h ^ (layout_count * 0x9E3779B97F4A7C15ull);
}

}  // namespace

// Excludes the svg root as well as the elements inside it.
bool node_layerable(const shadow::ShadowNode& n) { return !n.svg && n.tag != "svg"; }

bool promoted_nodes_need_layers(const RenderCore& core, const shadow::ShadowDocument& tree) {
  return std::any_of(core.promoted_nodes.begin(), core.promoted_nodes.end(), [&](std::int64_t id) {
    // An id that has left the tree counts as needing layers. The answer is then yes, and
    // build_layers is the place that takes such ids off the list.
    const std::optional<shadow::Slot> slot = shadow::shadow_lookup_slot(tree, id);
    return !slot || node_layerable(shadow::shadow_node_at(tree, *slot));
  });
}

LayoutStamps layout_stamps(const LayerContext& cx) {
  const std::uint64_t doc_stamp = cx.wd.document ? cx.wd.document->paint_stamp : 0;
  // The step through 32 bits avoids sign extension, so a serial of -1 becomes 4294967295 and not
  // the largest 64-bit value. Equal stamps let refresh_paint_order keep its list.
  return {static_cast<std::uint64_t>(static_cast<std::uint32_t>(cx.core.layout_serial)), doc_stamp,
          cx.layout_count};
}

// Rebuilds the layers when their signature changed, and otherwise only sets the next wake-up.
// Without an animation store the signature is just its start value, and still layers can be made
// all the same.
void build_layers(LayerContext& cx, double now_s) {
  RenderCore& core = cx.core;
  core.next_wake_time = std::numeric_limits<double>::infinity();
  // While layers are off or the tree is in one of these states, there are no layers and the wake
  // time stays at infinity.
  if (!core.layers_enabled || cx.tree.frozen || cx.tree.paint_limited || cx.tree.stopped) {
    clear_layers(core);
    return;
  }
  const std::uint64_t start = combined_start(cx.layout_width, cx.layout_count);
  AnimationWindows windows;
  windows.combined = start;
  windows.next_wake = std::numeric_limits<double>::infinity();
  if (cx.store) {
    const bool iteration_listened = cx.listened && cx.listened->contains("animationiteration");
    windows = animation_windows(*cx.store, now_s, iteration_listened, start);
  }
  // Set before the early return below, because the next event moves on even when the layers stay
  // as they are.
  core.next_wake_time = windows.next_wake;
  // A background-position layer holds a recording of its element's
  // background, made here: a pointer restyle of it records it again.
  for (const auto& [node, layer] : core.layer_map) {
    const auto it = cx.wd.node_map.find(static_cast<std::int64_t>(node));
    // Zero makes the comparison below fail and so forces the rebuild.
    if (layer.background_position && it != cx.wd.node_map.end() && pointer_restyle_touches(cx.wd, it->second))
      core.layer_signature = 0;
  }
  // A computed value of zero must not count as a match, since zero also stands for a forced
  // rebuild.
  if (core.layer_signature == windows.combined && windows.combined != 0) return;
  core.layer_signature = windows.combined;
  ++core.layer_builds;

  Builder b{cx, core, cx.tree, cx.wd, now_s, {}, {}, {}, {}, {}, {}};
  // The animated layers come first: the later steps skip nodes that are animated or nested with a
  // layer already in the map.
  if (cx.store) b.animated_layers(windows);
  // Nodes that have left the tree are forgotten here, before the test for whether there is
  // anything to do.
  std::erase_if(core.promoted_nodes, [&](std::int64_t id) { return !shadow::shadow_lookup_slot(cx.tree, id); });
  std::erase_if(core.insertion_promoted_nodes, [&](std::uint64_t id) {
    return !shadow::shadow_lookup_slot(cx.tree, static_cast<std::int64_t>(id));
  });
  // With no candidates the costly paint-order pass is skipped. Overlap layers need no test of
  // their own, as they arise only above other layers.
  if (b.map.empty() && core.promoted_nodes.empty() && core.insertion_promoted_nodes.empty() &&
      core.canvas_layer_nodes.empty()) {
    if (!core.layer_map.empty()) {
      core.layer_map.clear();
      core.layer_nodes.clear();
      // Removing the last layers puts their content back into the document's picture, so a
      // composition limited to canvases would not do.
      core.compose_canvas_only = false;
      core.compose_needed = true;
    }
    return;
  }
  // Needed before promoted_layers, the first step to ask about overlap.
  b.refresh_paint_order();
  b.refresh_layered();
  b.promoted_layers();
  b.single_sample_layers(core.insertion_promoted_nodes, false);
  b.single_sample_layers(core.canvas_layer_nodes, true);
  // Runs once all other layers exist, since it looks for content above each of them.
  b.overlap_layers();
  // Must come before budget, which sorts by paint order, reads the nested bounds and prunes by
  // parent.
  b.order_and_nest();
  b.budget();
  b.commit();
}

}  // namespace renderer
