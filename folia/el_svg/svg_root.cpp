/*
 * Maps an svg root's user space into its box, then either paints the content or finds the element
 * under a point; both run the same node walk over the root's children. Drawing hashes the content
 * first, and once the resulting key has held for enough paints it asks the container for a cached
 * picture instead of a direct paint. Hit testing keeps the last answer and a per-root index of
 * child bounds on the document. The document's paint stamp ties these stores together: a new stamp
 * makes hashes, budgets and hit indexes stale, and stamp 0 turns hit reuse off.
 */
#include "folia/el_svg/svg_root.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "folia/background/list_markers.h"
#include "folia/el_svg/svg_group_cache.h"
#include "folia/el_svg/svg_paint.h"
#include "folia/el_svg/svg_visit.h"
#include "folia/el_svg/svg_walk.h"
#include "folia/layout/layout.h"
#include "folia/paint/snap.h"
#include "folia/render_item/render_item_access.h"
#include "kelvo-safe/kelvo_meter/fatal.h"

namespace folia {

namespace {

// The attributes that can carry a url( reference; style is among them because inline declarations
// can hold one too.
constexpr std::string_view kPaintAttributes[] = {"fill",   "stroke",       "style",      "mask",      "clip-path",
                                                 "filter", "marker-start", "marker-mid", "marker-end"};

// Edges that merely touch count as meeting, and no clip lets every box through.
bool meets_clip(const RenderRect& box, const std::optional<RenderRect>& clip) {
  if (!clip) return true;
  return box.x <= clip->x + clip->width && clip->x <= box.x + box.width && box.y <= clip->y + clip->height &&
         clip->y <= box.y + box.height;
}

// The ids of every url( reference in a paint attribute's value.
void scan_url_ids(std::string_view text, std::vector<std::string>& ids) {
  std::size_t at = 0;
  for (;;) {
    const std::size_t u = text.find("url(", at);
    if (u == std::string_view::npos) return;
    const std::string_view rest = text.substr(u + 4);
    const std::size_t hash = rest.find('#'), close = rest.find(')');
    if (hash == std::string_view::npos || close == std::string_view::npos || close < hash) return;
    // For url("#g") the text between # and ) is g", so the trailing quote has to be trimmed to
    // leave g.
    std::string_view id = rest.substr(hash + 1, close - hash - 1);
    while (!id.empty() && (id.back() == ' ' || id.back() == '"' || id.back() == '\'')) id.remove_suffix(1);
    ids.emplace_back(id);
    // Skips past the closing parenthesis: in "url(#a) url(#b)" the first match has u = 0 and close
    // = 2, so the next search starts at 7.
    at = u + 4 + close + 1;
  }
}

// When cacheable is false the hash may cover just part of the content, so it must not identify a
// picture.
struct ContentHash {
  bool cacheable = false;
  std::uint64_t hash = 0;
};

// Walks the subtree with an explicit stack, so deep nesting cannot exhaust the call stack. The
// result is cacheable when the walk finished and each referenced id was found inside the root; a
// reference that leads outside would let the picture change while the hash stays the same.
ContentHash hash_root_content(Document& doc, DocumentContainerHandle& ctx, ElementId root) {
  std::uint64_t h = kSvgHashStart;
  std::set<std::string, std::less<>> defined;
  std::vector<std::string> referenced;
  std::vector<ElementId> stack{root};
  std::uint32_t count = 0;
  bool stopped = false;
  while (!stack.empty()) {
    const ElementId at = stack.back();
    stack.pop_back();
    // Exactly kMaxHashedElements elements still pass; one more, or a replaced tag, ends the walk
    // and rules out caching.
    if (++count > kMaxHashedElements || svg_is_replaced_tag(svg_lower_tag(doc, ctx.names, at))) {
      stopped = true;
      break;
    }
    const Element& e = document_element(doc, at);
    if (const auto id = element_attribute_value(doc, at, "id")) defined.emplace(*id);
    svg_collect_paint_references(doc, ctx, at, referenced);
    if (e.is_tag()) {
      for (std::string_view name : kPaintAttributes) {
        if (const auto v = element_attribute_value(doc, at, name)) scan_url_ids(*v, referenced);
      }
    }
    h = svg_hash_step(h, svg_element_content_hash(doc, ctx.names, at));
    // Pushed in reverse so that they pop in document order, which keeps the hash steps in a fixed
    // order.
    for (auto c = e.children.rbegin(); c != e.children.rend(); ++c) stack.push_back(*c);
  }
  // Ancestors enter the hash and the reference list, but their ids are not added to the defined
  // set, so a reference they make must also resolve inside the root.
  for (std::optional<ElementId> at = document_element(doc, root).parent; at; at = document_element(doc, *at).parent) {
    svg_collect_paint_references(doc, ctx, *at, referenced);
    h = svg_hash_step(h, svg_element_content_hash(doc, ctx.names, *at));
  }
  bool cacheable = !stopped;
  for (const std::string& id : referenced) {
    if (!defined.contains(id)) cacheable = false;
  }
  return {cacheable, h};
}

// Hashes the exact bits, so the smallest change in a value gives another step, and 0 and -0 count
// as different.
std::uint64_t float_step(std::uint64_t h, float v) { return svg_hash_step(h, std::bit_cast<std::uint32_t>(v)); }

}  // namespace

// Without a viewBox the scale is 1 and the offset is the box's corner. With one, a 100 x 50
// viewBox at 0, 0 in a 200 x 200 box at 0, 0 has sx = 2 and sy = 4: the default takes s = 2 and
// centres with f = 50, while slice takes s = 4 and gives e = -100.
std::optional<SvgRootMapping> svg_root_mapping(const Document& doc, ElementId element, float x, float y, float w,
                                               float h) {
  const std::optional<RenderRect> viewbox = svg_viewbox_attribute(doc, element);
  const float vx = viewbox ? viewbox->x : 0, vy = viewbox ? viewbox->y : 0;
  const float vw = viewbox ? viewbox->width : w, vh = viewbox ? viewbox->height : h;
  const float sx = w / vw, sy = h / vh;
  float a = 1, d = 1, e = x, f = y;
  if (viewbox) {
    // Lower-cased because the words searched for below are lower case, as in xmin for xMinYMid.
    const std::string aspect = ascii_lowercase_copy(
        cut_at_nul(element_attribute_value(doc, element, "preserveaspectratio").value_or("")));
    const auto has = [&](std::string_view word) { return aspect.find(word) != std::string::npos; };
    float ax = 0.5f, ay = 0.5f;
    bool uniform = true;
    float s = std::min(sx, sy);
    // A missing value, or one shorter than "none", keeps the defaults: the smaller scale, centred
    // on both axes.
    if (aspect.size() >= 4) {
      if (has("none")) {
        uniform = false;
        a = sx, d = sy, e = x - vx * sx, f = y - vy * sy;
      } else {
        if (has("slice")) s = std::max(sx, sy);
        ax = has("xmin") ? 0 : has("xmax") ? 1 : 0.5f;
        ay = has("ymin") ? 0 : has("ymax") ? 1 : 0.5f;
      }
    }
    if (uniform) {
      a = d = s;
      // The space left over, negative under slice, is shared out by ax and ay; subtracting vx * s
      // then brings the viewBox origin to that place.
      e = x + ax * (w - vw * s) - vx * s;
      f = y + ay * (h - vh * s) - vy * s;
    }
  }
  if (!svg_all_finite(a, d, e, f, vx, vy, vw, vh)) return std::nullopt;
  return SvgRootMapping{a, d, e, f, vx, vy, vw, vh};
}

namespace {
// One walk of the root's content for the point, the root's box given as x, y,
// width and height.
std::optional<ElementId> svg_walk_hit(Document& doc, DocumentContainerHandle& ctx, ElementId element,
                                      RenderItemRef item, const float (&box)[4], float x, float y);
}  // namespace

std::optional<ElementId> svg_hit_element(Document& doc, DocumentContainerHandle& ctx, RenderItemRef item, float x,
                                         float y) {
  const RenderItem* it = render_item_get(doc, item);
  if (!it || document_element(doc, it->element).kind != ElementKind::kSvg) return std::nullopt;
  const ElementId element = it->element;
  Document::SvgLastHit& last = doc.svg_last_hit;
  const float box[4] = {it->x, it->y, it->width, it->height};
  // Repeats the last answer when the root, its box, the stamps and the point are all equal, misses
  // included. Anything new that the walk comes to depend on has to join this comparison.
  if (doc.paint_stamp != 0 && last.valid && last.root == element && last.item == item &&
      last.paint_stamp == doc.paint_stamp && last.style_writes == doc.style_writes.value && last.x == x &&
      last.y == y && std::equal(box, box + 4, last.box))
    return last.found;
  const std::optional<ElementId> found = svg_walk_hit(doc, ctx, element, item, box, x, y);
  last = Document::SvgLastHit{true, element, item, doc.paint_stamp, doc.style_writes.value,
                              {box[0], box[1], box[2], box[3]}, x, y, found};
  return found;
}

namespace {

std::optional<ElementId> svg_walk_hit(Document& doc, DocumentContainerHandle& ctx, ElementId element,
                                      RenderItemRef item, const float (&box)[4], float x, float y) {
  const std::optional<SvgRootMapping> m = svg_root_mapping(doc, element, box[0], box[1], box[2], box[3]);
  if (!m) return std::nullopt;
  SvgWalkState walk;
  walk.doc = &doc;
  walk.ctx = &ctx;
  walk.viewport = RenderRect{m->vx, m->vy, m->vw, m->vh};
  // Set once, outside the loop, so the children draw on one shared budget.
  walk.budget = kSvgElementBudget;
  walk.hit_test = true;
  walk.transform = {m->a, 0, 0, m->d, m->e, m->f};
  walk.query_x = x;
  walk.query_y = y;
  // Later content is drawn over earlier content: the last element found wins.
  ElementId found = 0;
  bool any = false;
  const ChildList children = document_element(doc, element).children;
  // The index holds while the geometry does: the paint stamp (every change
  // to the tree, an attribute or the layout advances it), the computed styles
  // and the root's box. A change of pointer states alone (a hover that
  // restyles nothing) keeps it: the walk reads no state list.
  Document::SvgHitIndexes& indexes = doc.svg_hit_indexes;
  if (indexes.paint_stamp != doc.paint_stamp || indexes.style_writes != doc.style_writes.value) {
    indexes.by_root.clear();
    indexes.paint_stamp = doc.paint_stamp, indexes.style_writes = doc.style_writes.value;
  }
  const auto held = indexes.by_root.find(element);
  // The box is compared as well as the stamps because the stored bounds are in the space outside
  // the root and move with it.
  const bool held_fits = doc.paint_stamp != 0 && held != indexes.by_root.end() && held->second.item == item &&
                         std::equal(box, box + 4, held->second.box);
  const Document::SvgHitIndex* index = held_fits ? &held->second : nullptr;
  Document::SvgHitIndex built;
  // The pass that builds has no index to skip by, so it walks each child and records its bounds
  // while answering the query.
  const bool build = doc.paint_stamp != 0 && !index;
  if (build) {
    built.item = item;
    std::copy(box, box + 4, built.box);
    built.children.reserve(children.size());
  }
  for (std::size_t i = 0; i < children.size(); ++i) {
    const ElementId child = children[i];
    // A child is skipped on its box alone when that box is exact; an inexact one is walked each
    // time.
    if (index && i < index->children.size() && index->children[i].element == child && index->children[i].exact) {
      const float* b = index->children[i].box;
      if (!(x >= b[0] && x <= b[2] && y >= b[1] && y <= b[3])) continue;
    }
    walk.found = 0;
    walk.collect_bounds = build;
    walk.bounds_exact = true;
    // An inverted box, minimum 1 above maximum 0, means empty. A child that adds no bounds keeps
    // it, and no point can pass the test above, so later queries skip that child.
    walk.bounds[0] = walk.bounds[1] = 1, walk.bounds[2] = walk.bounds[3] = 0;
    svg_walk_node(walk, child, -1, 0);
    if (walk.found != 0) found = walk.found_element, any = true;
    if (build) {
      Document::SvgHitIndex::Child& entry = built.children.emplace_back();
      entry.element = child;
      entry.exact = walk.bounds_exact;
      std::copy(walk.bounds, walk.bounds + 4, entry.box);
    }
  }
  if (build) {
    indexes.by_root.insert_or_assign(element, std::move(built));
    ++indexes.builds;
  }
  if (!any) return std::nullopt;
  return found;
}

}  // namespace

// Draws the element's own box first, so that appears even when the content is left out for size,
// clip or mapping. The content then goes through budget, hash, key and paint in that order, each
// using what the one before it stored in the record.
void draw_svg_root(Document& doc, DocumentContainerHandle& ctx, ElementId element, void* target,
                   const std::optional<RenderRect>& clip, RenderItemRef item, float x0, float y0) {
  draw_element_box(doc, ctx.container, element, target, clip, item, x0, y0);
  if (doc.painted_items) return;
  const RenderItem& it = layout_item(doc, item);
  // The drawing's origin sits on the pixel grid, as the box's own edges
  // do: shapes that meet at whole user units then meet at whole pixels.
  const float x = snap_edge(x0 + it.x, doc.pixel_ratio), y = snap_edge(y0 + it.y, doc.pixel_ratio);
  const float w = it.width, h = it.height;
  const RenderRect box{x, y, w, h};
  if (w < 1e-4f || h < 1e-4f || !meets_clip(box, clip)) return;

  const std::optional<SvgRootMapping> mapping = svg_root_mapping(doc, element, x, y, w, h);
  if (!mapping) return;
  const float a = mapping->a, d = mapping->d, e = mapping->e, f = mapping->f;
  const float vx = mapping->vx, vy = mapping->vy, vw = mapping->vw, vh = mapping->vh;
  PaintLayer layer;
  layer.transform = {a, 0, 0, d, e, f};
  layer.bounds = RenderRect{vx, vy, vw, vh};
  // The box taken back into user space. For a 100 x 50 viewBox in a 200 x 200 box at 0, 0 it is 0,
  // -25, 100, 100, taller than the viewBox because the centring bands belong to the box too.
  const RenderRect visible{(x - e) / a, (y - f) / d, w / a, h / d};
  // Checked again after the divisions, since a scale of 0 passes the mapping's own test but not
  // this one.
  if (!svg_all_finite(a, d, e, f, vx, vy, vw, vh, visible.x, visible.y, visible.width, visible.height)) return;
  // No return may be added between here and the pop_clip at the end, or the clip stays on the
  // target.
  ctx.container.push_clip(target, box, PaintRadii{});

  // The first root drawn under a new stamp refills the budget that the document's roots share.
  if (doc.svg_node_budget.stamp != doc.paint_stamp) {
    doc.svg_node_budget.stamp = doc.paint_stamp;
    doc.svg_node_budget.left = kSvgElementBudget;
  }
  std::int32_t budget = doc.svg_node_budget.left;
  Element& root = document_element(doc, element);
  SvgState* record = root.content_state.get_if<SvgState>();
  bool current = false;
  // A root already recorded under this stamp starts from its stored element count and is not
  // charged to the shared budget again.
  if (record) {
    current = record->paint_stamp == doc.paint_stamp;
    if (current) budget = static_cast<std::int32_t>(record->elements_used);
  } else if (doc.paint_stamp == 0) {
    current = true;
    budget = 0;
  }
  bool cacheable = false;
  // Hashes at most once per stamp, however many times the root is painted under it.
  if ((!record && doc.paint_stamp != 0) || (record && record->hash_stamp != doc.paint_stamp)) {
    const ContentHash found = hash_root_content(doc, ctx, element);
    SvgState next = record ? *record : SvgState{};
    next.hash_stamp = doc.paint_stamp;
    // Once set, this stays set. It turns on when two successive hashes, both cacheable, differ, so
    // content hashed as 5 and then 7 sets it, but not with an uncacheable pass in between.
    next.group_pictures = (record && record->group_pictures) ||
                          (record && record->cacheable && found.cacheable && found.hash != record->content_hash);
    if (found.cacheable) next.content_hash = found.hash;
    next.cacheable = found.cacheable;
    root.content_state = next;
    // Fetched again because the assignment replaced the state that the old pointer referred to.
    record = root.content_state.get_if<SvgState>();
  }
  if (record) cacheable = record->cacheable != 0;

  std::uint64_t key = 0;
  if (cacheable) {
    key = record->content_hash;
    for (float v : {w, h, vx, vy, vw, vh, a, d}) key = float_step(key, v);
    // Where the viewBox origin lands. The key takes just its fraction, so moving the root by whole
    // units keeps the picture: 10.25 and 42.25 both give 0.25.
    const float fe = e + vx * a, ff = f + vy * d;
    key = float_step(key, fe - std::floor(fe));
    key = float_step(key, ff - std::floor(ff));
    if (key == record->picture_key) {
      // Stops before the count could wrap to 0 and restart the warm-up.
      if (record->stable_count == std::numeric_limits<std::uint32_t>::max()) kelvo::fatal("svg stable count overflow");
      ++record->stable_count;
    } else {
      record->stable_count = 0;
    }
    record->picture_key = key;
  }
  const bool group_pictures = record && record->group_pictures;
  const bool picture_caching = group_pictures && ctx.svg_group_pictures != 0;
  std::int32_t used = 0;
  // Captures locals by reference and reports through used, so it has to run before this function
  // returns. It paints into the target it is handed, which lets the same code fill a picture or
  // draw directly.
  const PaintCallback paint = [&](void* into) {
    ctx.container.push_layer(into, layer);
    SvgWalkState walk;
    walk.doc = &doc;
    walk.ctx = &ctx;
    walk.layer = into;
    walk.transform = layer.transform;
    walk.viewport = RenderRect{vx, vy, vw, vh};
    walk.budget = budget;
    if (group_pictures) walk.picture_box = visible;
    walk.picture_caching = picture_caching;
    const ChildList children = document_element(doc, element).children;
    for (ElementId child : children) svg_walk_node(walk, child, -1, 0);
    used = budget - walk.budget;
    ctx.container.pop_layer(into);
  };
  bool drawn = false;
  // With a warm-up of 3, a new key starts at 0 and the seventh paint in a row with that key is the
  // first to try the picture.
  if (cacheable && record->stable_count >= 2u * ctx.svg_picture_warmup) {
    drawn = (ctx.container.draw_cached_picture(target, key, box, paint) & 1) != 0;
  }
  // Bit 0 of the result says whether the picture was drawn; if not, the content is painted
  // directly.
  if (!drawn) ctx.container.run_paint_callback(target, paint);
  if (!current) {
    // Looked up anew rather than reusing the pointer from before the paint; the count and the
    // charge are stored on the first paint under a stamp.
    record = document_element(doc, element).content_state.get_if<SvgState>();
    if (record) {
      record->paint_stamp = doc.paint_stamp;
      record->elements_used = static_cast<std::uint32_t>(used);
    }
    doc.svg_node_budget.left -= used;
  }
  ctx.container.pop_clip(target);
}

}  // namespace folia
