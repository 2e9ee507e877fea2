/*
 * Answers questions about elements and their laid-out boxes without changing the document.
 * Functions that take a node id turn it into an element through one shared lookup, then read the
 * element's first render item or its computed style. Box questions climb from a render item
 * through parent references, fetching each again because a reference may be dead; content
 * questions walk down with an explicit stack instead of recursion. Nothing is kept between calls
 * except the caller's overlap cache, which is rebuilt when its key words or the length of the
 * paint order change.
 */
#include "folia/widget/item_queries.h"

#include <algorithm>

#include "folia/background/borders.h"
#include "folia/element/html_microsyntaxes.h"
#include "folia/render_item/paint_geometry.h"
#include "folia/render_item/render_item_access.h"
#include "folia/widget/geometry.h"
#include "folia/widget/node_index.h"
#include "folia/patch/hole_apply.h"
#include "folia/widget/snapshot.h"

namespace folia {
namespace {

std::string trimmed(const std::string& s) { return std::string(css_trim(s)); }

// A missing document, an id absent from the map and a mapped element index past the end of the
// element table all give none, so callers may index the document with any result they get.
std::optional<ElementId> lookup(const Document* doc, const NodeMap& map, std::int64_t node) {
  if (!doc) return std::nullopt;
  const auto it = map.find(node);
  if (it == map.end() || it->second >= doc->elements.size()) return std::nullopt;
  return it->second;
}

// The padding box of a clipping element and its inner corner radii: the
// radii resolved and clamped for its border box, moved in by the borders.
void clip_box(const Document& doc, const DocumentContainerHandle& handle, const RenderItem& item, RenderRect& box,
              PaintRadii& radii) {
  // The borders come off the border box on each side: x 10 and width 100 with side borders of 5
  // give x 15 and width 90.
  const RenderRect r = element_bounding_rect(doc, handle, item.element);
  box = {r.x + item.border_left, r.y + item.border_top, r.width - item.border_left - item.border_right,
         r.height - item.border_top - item.border_bottom};
  const CornerRadii& c = document_element(doc, item.element).computed.read().border_radius;
  // The radii are resolved against the full border box before the borders are taken off, since the
  // border box is the size they refer to.
  radii = radii_inside(border_radii_for_box(c, r.width, r.height), item.border_left, item.border_top,
                       item.border_right, item.border_bottom);
  // A border thicker than its corner's radius would leave a negative radius, so the floor comes
  // after the borders are removed.
  for (float& v : radii) v = std::max(0.0f, v);
}

// The item's rectangle in document coordinates: its position summed up the
// live parents.
RenderRect document_rect(const Document& doc, const RenderItem& item) {
  // Positions are relative to the parent: an item at x 5 in a parent at 20 under a root at 100
  // ends at 125. A dead parent ends the sum with what was gathered so far.
  RenderRect r{item.x, item.y, item.width, item.height};
  for (std::optional<RenderItemRef> up = item.parent; up;) {
    const RenderItem* p = render_item_get(doc, *up);
    if (!p) break;
    r.x += p->x;
    r.y += p->y;
    up = p->parent;
  }
  return r;
}

// The text as far as the item shows it: cut to its visible bytes when the
// item gives them (an ellipsis cut).
std::string_view visible_text(std::string_view text, const RenderItem& item) {
  // A negative count means no cut, and a count at or past the end leaves the text whole. Zero is a
  // real cut and gives empty text.
  if (item.text_run && item.text_run->visible_bytes >= 0 &&
      static_cast<std::size_t>(item.text_run->visible_bytes) < text.size()) {
    return text.substr(0, static_cast<std::size_t>(item.text_run->visible_bytes));
  }
  return text;
}

}  // namespace

bool render_item_pointer_events_enabled(const Document& doc, StringIdTable& names, RenderItemRef ref) {
  const RenderItem* item = render_item_get(doc, ref);
  if (!item) return false;
  return element_pointer_events(doc, names, item->element) != "none";
}

// The outputs are filled while the walk is still going, so a false result can leave them set; they
// describe the clip only when the result is true.
bool element_has_displayed_box(const Document& doc, const DocumentContainerHandle& handle, ElementId element,
                               bool& clipped, RenderRect& rect, PaintRadii& radii) {
  clipped = false;
  const Element& e = document_element(doc, element);
  if (e.render_items.empty()) return false;
  const RenderItem* item = render_item_get(doc, e.render_items.front());
  if (!item) return false;
  float largest_radius = 0;
  for (std::optional<RenderItemRef> up = item->parent; up;) {
    const RenderItem* a = render_item_get(doc, *up);
    if (!a) return true;  // a dead parent ends the walk
    if (clips_overflow(doc, *a)) {
      RenderRect box;
      PaintRadii r{};
      clip_box(doc, handle, *a, box, r);
      // The walk goes outward, so the first clipping ancestor met is the innermost and its box
      // becomes the answer. Clips further out are only checked against it and never shrink it.
      if (!clipped) {
        clipped = true;
        rect = box;
        radii = r;
      } else {
        // An outer clip is harmless only if the inner rectangle stays clear of it by the largest
        // corner radius met so far, its own included. With an outer box from 0 to 200, an outer
        // radius of 10 and an inner one of 4, the rectangle must lie within 10 to 190. This is
        // stricter than a true corner test, so a rectangle near a straight edge is refused too.
        const float m = std::max(largest_radius, *std::max_element(r.begin(), r.end()));
        const bool inside = rect.x >= box.x + m && rect.y >= box.y + m &&
                            rect.x + rect.width <= box.x + box.width - m &&
                            rect.y + rect.height <= box.y + box.height - m;
        if (!inside) return false;
      }
      largest_radius = std::max(largest_radius, *std::max_element(r.begin(), r.end()));
    }
    up = a->parent;
  }
  return true;
}

std::map<std::string, std::string> node_transform_attributes(const Document* doc, StringIdTable& names,
                                                             const NodeMap& node_map, std::int64_t node) {
  std::map<std::string, std::string> out;
  const std::optional<ElementId> id = lookup(doc, node_map, node);
  if (!id || !document_element(*doc, *id).is_tag()) return out;
  // Properties without text are left out of the map, so a missing key means there was nothing to
  // report, not a default value.
  for (const char* name : {"transform", "translate", "rotate", "scale", "opacity", "transform-origin"}) {
    std::string text = element_raw_property_text(*doc, names, *id, name);
    if (!text.empty()) out.emplace(name, std::move(text));
  }
  return out;
}

std::optional<std::string> node_touch_action(const Document* doc, StringIdTable& names, const NodeMap& node_map,
                                             std::int64_t node) {
  const std::optional<ElementId> id = lookup(doc, node_map, node);
  if (!id) return std::nullopt;
  // A known element that is not a tag still answers, unlike an unknown node.
  if (!document_element(*doc, *id).is_tag()) return "auto";
  std::string text = trimmed(element_raw_property_text(*doc, names, *id, "touch-action"));
  return text.empty() ? "auto" : text;
}

bool layout_tree_visit(const Document* doc) {
  if (!doc || !doc->root) return false;
  std::vector<ElementId> stack{*doc->root};
  while (!stack.empty()) {
    const Element& e = document_element(*doc, stack.back());
    stack.pop_back();
    // Text and spaces are passed over before their style is read, so only the setting on an
    // enclosing element can count.
    if (e.kind == ElementKind::kText || e.kind == ElementKind::kSpace) continue;
    const ComputedStyle& s = e.computed.read();
    // Skipping here drops the whole subtree, because its children are never pushed.
    if (s.display == Display::kNone) continue;
    if (s.user_select == UserSelect::kText) return true;
    for (auto c = e.children.rbegin(); c != e.children.rend(); ++c) stack.push_back(*c);
  }
  return false;
}

void document_text_runs(const Document* doc, const DocumentContainerHandle& handle, const TextRunSink& sink) {
  if (!doc || !doc->root) return;
  // Each frame carries the node id and counter inherited from above. Frames are copies, so what
  // one element changes reaches its descendants but not its siblings: two blocks under a parent
  // with counter 1 both get 2.
  struct Frame {
    std::int64_t node;
    ElementId element;
    std::uint32_t counter;
  };
  // The nearest set user-select decides; from a text, its parent's.
  auto selectable = [&](std::optional<ElementId> from) {
    // An auto value defers to the parent; when the chain ends with nothing set, the text counts as
    // not selectable.
    for (; from; from = document_element(*doc, *from).parent) {
      const UserSelect u = document_element(*doc, *from).computed.read().user_select;
      if (u != UserSelect::kAuto) return u == UserSelect::kText;
    }
    return false;
  };
  std::vector<Frame> stack{{0, *doc->root, 0}};
  while (!stack.empty()) {
    Frame f = stack.back();
    stack.pop_back();
    const Element& e = document_element(*doc, f.element);
    if (e.kind == ElementKind::kText || e.kind == ElementKind::kSpace) {
      // White-space and selectability are both read from the parent, so text without one yields no
      // run.
      if (!e.parent) continue;
      const bool flag = selectable(e.parent);
      const std::uint64_t style =
          static_cast<std::uint64_t>(document_element(*doc, *e.parent).computed.read().white_space);
      for (RenderItemRef ref : e.render_items) {
        const RenderItem* item = render_item_get(*doc, ref);
        if (!item) continue;  // a box left from an earlier build: no run
        const RenderRect box = document_rect(*doc, *item);
        if (item->kind == RenderItemKind::kText && item->text_run && !item->text_run->pieces.empty()) {
          // A word broken over lines: its pieces sit in the word's own frame,
          // so each moves by the word's offset from its local position.
          const float dx = box.x - item->x, dy = box.y - item->y;
          // With a word at local x 4 and document x 104 the offset is 100, so a piece at x 10
          // lands at 110. The word's own box is not handed over as well, which would repeat the
          // text.
          for (RenderItemRef piece_ref : item->text_run->pieces) {
            const RenderItem* piece = render_item_get(*doc, piece_ref);
            if (!piece || !piece->text_run) continue;
            // The text is passed as a view, so a sink that keeps it beyond the call needs its own
            // copy.
            sink(TextRunPiece{f.node, f.counter, visible_text(piece->text_run->text(), *piece),
                              RenderRect{piece->x + dx, piece->y + dy, piece->width, piece->height}, style, flag,
                              e.text_font});
          }
          continue;
        }
        sink(TextRunPiece{f.node, f.counter, visible_text(e.text, *item), box, style, flag, e.text_font});
      }
      continue;
    }
    const ComputedStyle& s = e.computed.read();
    if (s.display == Display::kNone) continue;
    if (e.is_tag()) {
      // An element's own id replaces the inherited one for itself and everything below it; without
      // the attribute the id from above stays.
      if (const auto it = e.attributes.find(std::string(kNodeIdAttribute)); it != e.attributes.end()) {
        f.node = node_id_of_value(it->second);
      }
      const auto d = static_cast<std::uint32_t>(s.display);
      // The display values are compared as plain numbers, so renumbering the enumeration changes
      // which elements step the counter.
      if (d != 2 && d != 3 && d != 4 && d != 11 && d != 13 && d != 15 && d != 17 && d != 19) ++f.counter;
      if (e.kind == ElementKind::kLineBreak) {
        sink(TextRunPiece{f.node, f.counter, "\n", element_box(*doc, handle.container, f.element), 0,
                          selectable(f.element)});
      }
    }
    // Children are pushed last to first so that they are popped, and their runs handed over, in
    // document order.
    for (auto c = e.children.rbegin(); c != e.children.rend(); ++c) stack.push_back({f.node, *c, f.counter});
  }
}

bool node_subtree_plain(const Document* doc, StringIdTable& names, const NodeMap& node_map, std::int64_t node) {
  const std::optional<ElementId> id = lookup(doc, node_map, node);
  if (!id) return false;
  const Element& e = document_element(*doc, *id);
  if (!e.is_tag() || !element_children_keep_background(*doc, *id)) return false;
  const SharedName tag = names.name(e.tag_name);
  // Only the node's own tag is compared with these names; the walk below looks at descendants for
  // a backdrop filter alone.
  for (const char* control : {"button", "fieldset", "input", "meter", "progress", "select", "textarea"}) {
    if (tag && *tag == control) return false;
  }
  // The walk starts at the node itself, so its own backdrop filter counts too, and elements that
  // are not displayed are included.
  std::vector<ElementId> stack{*id};
  while (!stack.empty()) {
    const Element& x = document_element(*doc, stack.back());
    stack.pop_back();
    if (!x.computed.read().backdrop_filter.empty()) return false;
    for (ElementId c : x.children) stack.push_back(c);
  }
  return true;
}

namespace {

// Leaves out transforms and sticky positioning: the layer test checks an ancestor's transform
// separately and lets a sticky ancestor pass.
bool has_effect(const ComputedStyle& s) {
  return s.opacity < 1 || !s.filter.empty() || !s.backdrop_filter.empty() || s.clip_path_kind != ClipPathKind::kNone;
}

}  // namespace

bool has_paint_effect(const ComputedStyle& s) {
  return has_effect(s) || s.position == Position::kSticky || !s.transform.empty();
}

namespace {

// The slot index fills the high 32 bits and the generation the low ones, so a reference to an
// earlier use of a slot does not match the current one.
std::uint64_t slot_key(RenderItemRef r) { return (std::uint64_t{r.index} << 32) | r.generation; }

// Keeps the rectangles and hidden flags parallel to the paint order, index for index. Entries
// start empty and hidden, which is how dead references stay out of later overlap tests while still
// having a position.
void rebuild_overlap_cache(const Document& doc, const DocumentContainerHandle& handle,
                           const std::vector<RenderItemRef>& order, OverlapCache& cache) {
  cache.rects.assign(order.size(), RenderRect{});
  cache.hidden.assign(order.size(), 1);
  cache.positions.clear();
  for (std::size_t i = 0; i < order.size(); ++i) {
    cache.positions.emplace(slot_key(order[i]), i);
    const RenderItem* item = render_item_get(doc, order[i]);
    if (!item) continue;  // a box of an earlier build: empty and hidden
    RenderRect r = element_bounding_rect(doc, handle, item->element);
    bool hidden = false;
    for (std::optional<RenderItemRef> up = item->parent; up;) {
      const RenderItem* a = render_item_get(doc, *up);
      if (!a) break;
      const ComputedStyle& s = document_element(doc, a->element).computed.read();
      if (s.opacity <= 0) hidden = true;
      // Each clipping ancestor cuts the rectangle to its bounding rectangle, so a box scrolled or
      // pushed out of view cannot count as an overlap.
      if (clips_overflow(doc, *a)) r = render_rect_intersection(r, element_bounding_rect(doc, handle, a->element));
      up = a->parent;
    }
    if (document_element(doc, item->element).kind == ElementKind::kSpace) hidden = false;
    cache.rects[i] = r;
    cache.hidden[i] = hidden ? 1 : 0;
  }
  cache.taken = cache.key;
  cache.built = true;
}

}  // namespace

std::optional<ScrollExtent> node_scroll_extent(const Document* doc, const NodeMap& node_map, std::int64_t node) {
  const std::optional<ElementId> id = lookup(doc, node_map, node);
  if (!id) return std::nullopt;
  const Element& e = document_element(*doc, *id);
  if (e.render_items.empty()) return std::nullopt;
  const RenderItem* it = render_item_get(*doc, e.render_items.front());
  if (!it || it->kind != RenderItemKind::kInlineContext) return std::nullopt;
  ScrollExtent out;
  out.padding = {it->padding_left, it->padding_top, it->padding_right, it->padding_bottom};
  // Without scroll data the padding is still reported and the content extent stays 0 by 0.
  if (it->scroll) out.content = {it->scroll->values[4], it->scroll->values[5]};
  return out;
}

std::optional<RenderRect> node_layer_eligible(const Document* doc, const DocumentContainerHandle& handle,
                                              const NodeMap& node_map, std::int64_t node,
                                              const ElementBitSet* layered) {
  const std::optional<ElementId> id = lookup(doc, node_map, node);
  if (!id) return std::nullopt;
  const Element& e = document_element(*doc, *id);
  if (e.render_items.empty()) return std::nullopt;
  const RenderItem* item = render_item_get(*doc, e.render_items.front());
  if (!item || e.is_anonymous) return std::nullopt;
  const ComputedStyle& s = e.computed.read();
  const auto display = static_cast<std::uint32_t>(s.display);
  // Of the element's own effects only the two filters refuse it here; its opacity, clip path and
  // transform are not tested.
  if (display == 0 || display == 2 || display == 15 || !s.filter.empty() || !s.backdrop_filter.empty()) {
    return std::nullopt;
  }
  // The layer's picture is composed without what its ancestors' effects do
  // to it: a translucent, filtered, clipped or transformed ancestor that has
  // no layer of its own refuses it (a transform would be lost, not applied).
  for (std::optional<RenderItemRef> up = item->parent; up;) {
    const RenderItem* a = render_item_get(*doc, *up);
    if (!a) break;
    const ComputedStyle& as = document_element(*doc, a->element).computed.read();
    // With no layered set given, any ancestor that has such an effect or transform refuses the
    // node.
    if ((has_effect(as) || !as.transform.empty()) && !(layered && layered->test(a->element))) {
      return std::nullopt;
    }
    up = a->parent;
  }
  const RenderRect r = element_bounding_rect(*doc, handle, *id);
  // The area must be below the limit: 2000 by 1000 is refused and 1999 by 1000 passes. Multiplying
  // as double keeps float rounding from blurring that edge.
  if (r.width > 0 && r.height > 0 && static_cast<double>(r.width) * r.height < 2'000'000.0) return r;
  return std::nullopt;
}

int render_item_overlap_query(const Document* doc, const DocumentContainerHandle& handle,
                              const std::vector<RenderItemRef>& order, OverlapCache& cache, bool query,
                              ElementId element, const RenderRect& query_rect, const ElementBitSet& layered,
                              std::vector<std::int64_t>* out, std::size_t max) {
  // With no document the answer is the cautious one: give up when a list is wanted, overlapped
  // otherwise.
  if (!doc) return out ? -1 : 1;
  // A reordering of equal length under an unchanged key goes unnoticed, so the caller must change
  // the key whenever layout or paint order does. This runs before the query flag is looked at, so
  // a call without a query still refreshes the cache.
  if (!cache.built || cache.key != cache.taken || cache.rects.size() != order.size()) {
    rebuild_overlap_cache(*doc, handle, order, cache);
  }
  // The list is never cleared here, so ids collected by earlier calls also make the answer 1.
  const auto answer = [&] { return out && !out->empty() ? 1 : 0; };
  if (!query) return answer();
  const Element& e = document_element(*doc, element);
  if (e.render_items.empty()) return answer();
  const RenderItemRef own = e.render_items.front();
  const auto at = cache.positions.find(slot_key(own));
  if (at == cache.positions.end()) return answer();
  // The layer's picture holds its descendants, positioned ones past its box
  // too: what paints later over any of them overlaps it. They are found down
  // the layer's own subtree, each looked up in the paint order, rather than
  // by walking every later item's parents.
  RenderRect rect = query_rect;
  std::vector<RenderItemRef> below;
  if (const RenderItem* o = render_item_get(*doc, own)) below.assign(o->children.begin(), o->children.end());
  while (!below.empty()) {
    const RenderItemRef c = below.back();
    below.pop_back();
    const RenderItem* ci = render_item_get(*doc, c);
    if (!ci) continue;
    // Children are queued before the box itself is judged, so a hidden or empty box does not hide
    // its descendants from the search.
    below.insert(below.end(), ci->children.begin(), ci->children.end());
    const auto pos = cache.positions.find(slot_key(c));
    // A descendant painted before the element does not widen the area.
    if (pos == cache.positions.end() || pos->second <= at->second) continue;
    const RenderRect& r = cache.rects[pos->second];
    if (cache.hidden[pos->second] || r.width <= 0 || r.height <= 0) continue;
    // The area grows to the union of both: 0 to 100 joined with 80 to 130 gives x 0 and width 130.
    const float l = std::min(rect.x, r.x), t = std::min(rect.y, r.y);
    rect = {l, t, std::max(rect.x + rect.width, r.x + r.width) - l, std::max(rect.y + rect.height, r.y + r.height) - t};
  }
  for (std::size_t i = at->second + 1; i < order.size(); ++i) {
    const RenderRect& r = cache.rects[i];
    if (cache.hidden[i] || r.width <= 0 || r.height <= 0) continue;
    // The comparisons are strict, so boxes that merely touch do not overlap: an area ending at 100
    // is free of a box starting at 100.
    if (!(r.x < rect.x + rect.width && rect.x < r.x + r.width && r.y < rect.y + rect.height &&
          rect.y < r.y + r.height)) {
      continue;
    }
    bool covered = false;
    // The climb starts at the box itself, so a layered element's own box is covered as well as its
    // contents. Index and generation must both match the element's item.
    for (std::optional<RenderItemRef> walk = order[i]; walk && !covered;) {
      const RenderItem* w = render_item_get(*doc, *walk);
      if (!w) break;
      covered = (walk->index == own.index && walk->generation == own.generation) || layered.test(w->element);
      walk = w->parent;
    }
    if (covered) continue;
    // Without a list one uncovered overlap settles the question.
    if (!out) return 1;
    const RenderItem* item = render_item_get(*doc, order[i]);
    const std::int64_t node = item ? element_data_node_id(*doc, handle, item->element) : 0;
    if (node == 0) return -1;
    // Repeats are dropped before the limit is checked. With a limit of 2 and 5 and 9 listed,
    // another box of node 9 is skipped, while one of node 12 gives up; the ids already listed stay
    // in place.
    if (std::find(out->begin(), out->end(), node) != out->end()) continue;
    if (out->size() >= max) return -1;
    out->push_back(node);
  }
  return answer();
}

}  // namespace folia
