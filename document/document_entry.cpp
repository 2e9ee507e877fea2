#include "document/document_entry.h"

#include <algorithm>
#include <limits>
#include <map>
#include <vector>

#include "folia/document/document_from_html.h"
#include "folia/patch/patch.h"
#include "folia/patch/updatable.h"
#include "folia/render_item/restyle.h"
#include "folia/widget/node_index.h"
#include "folia/patch/markup_update.h"
#include "folia/patch/updatable.h"
#include "folia/widget/pointer_states.h"
#include "kelvo-safe/kelvo_meter/fatal.h"

namespace document {
namespace {

// More new resource-cache entries than this since the last rebuild make the
// next sync rebuild instead of refilling.
constexpr std::uint64_t kCacheGrowthLimit = 4096;

void count_layout(DocumentBuildState& state) {
  if (state.layouts == std::numeric_limits<std::uint64_t>::max()) kelvo::fatal("layout counter overflow");
  ++state.layouts;
}

void lay_out(DocumentBuildState& state, WidgetDocument& wd, float width, const LayoutLimitFn& on_limit) {
  const LayoutOutcome outcome = container_layout_document(wd, width);
  if (outcome.over_budget && on_limit) on_limit(outcome.boxes);
  state.width = width;
  count_layout(state);
}

// The pointer's states of a document by node id: the hover target's chain
// of elements with node ids (nearest first), whether it is pressed, and the
// active target's chain.
struct HeldPointer {
  std::vector<std::int64_t> hover, active;
  bool pressed = false;
};

HeldPointer held_pointer(const WidgetDocument& wd) {
  HeldPointer held;
  if (!wd.document || (!wd.document->hover_target && !wd.document->active_target)) return held;
  const folia::Document& doc = *wd.document;
  std::map<folia::ElementId, std::int64_t> nodes;
  for (const auto& [node, id] : wd.node_map) nodes.emplace(id, node);
  const auto chain = [&](std::optional<folia::ElementId> element) {
    std::vector<std::int64_t> out;
    for (std::optional<folia::ElementId> at = element; at; at = folia::document_element(doc, *at).parent) {
      if (const auto it = nodes.find(*at); it != nodes.end()) out.push_back(it->second);
    }
    return out;
  };
  held.hover = chain(doc.hover_target);
  held.active = chain(doc.active_target);
  if (doc.hover_target) {
    const std::vector<folia::StringId>& states = folia::document_element(doc, *doc.hover_target).pseudo_classes;
    held.pressed = std::find(states.begin(), states.end(), folia::names::kActive) != states.end();
  }
  return held;
}

// Puts the pointer's states back on the document built or refilled from
// markup: the pointer did not move, so the node it rests on (or, when that
// is gone, its nearest ancestor still there) stays hovered, as a browser
// keeps it. Answers whether a state changed.
bool restore_pointer(WidgetDocument& wd, const HeldPointer& held) {
  if (held.hover.empty() && held.active.empty()) return false;
  widget_document_index_nodes(wd);
  const auto first_present = [&](const std::vector<std::int64_t>& chain) -> std::optional<folia::ElementId> {
    for (const std::int64_t node : chain) {
      if (const auto it = wd.node_map.find(node); it != wd.node_map.end()) return it->second;
    }
    return std::nullopt;
  };
  return folia::document_restore_pointer_states(*wd.document, wd.handle, first_present(held.hover), held.pressed,
                                                first_present(held.active));
}

bool rebuild(DocumentBuildState& state, WidgetDocument& wd, const cstd::SharedText& html, float width,
             const LayoutLimitFn& on_limit) {
  const HeldPointer held = held_pointer(wd);
  container_release_document(wd);
  // A new document starts its revision again: no cached answer may outlive
  // the old one.
  wd.declared_cache.entries.clear();
  container_clear_lookup_cache(wd.container);
  folia::document_settings_apply(wd.settings, wd.handle);
  wd.document.emplace(folia::document_from_html(html, state.base_sheet, *wd.names, wd.handle));
  wd.document->pixel_ratio = static_cast<float>(wd.container.device_pixel_ratio);
  ++wd.rebuilds;
  ++wd.ids_issued;
  if (!wd.free_ids.empty()) {
    wd.current_document = wd.free_ids.front();
    wd.free_ids.pop_front();
  } else {
    wd.current_document = wd.ids_issued;
  }
  state.built = true;
  restore_pointer(wd, held);
  lay_out(state, wd, width, on_limit);
  widget_document_index_nodes(wd);
  state.cache_baseline = wd.container.handles.size();
  return true;
}

bool refill(DocumentBuildState& state, WidgetDocument& wd, const cstd::SharedText& html, bool height_changed, float width,
            const LayoutLimitFn& on_limit) {
  if (wd.container.handles.size() > state.cache_baseline + kCacheGrowthLimit || !wd.document) {
    return rebuild(state, wd, html, width, on_limit);
  }
  folia::document_settings_apply(wd.settings, wd.handle);
  bool changed = false;
  bool updated = false;
  if (folia::refills_enabled(wd.settings)) {
    const HeldPointer held = held_pointer(wd);
    wd.document->no_layout_needed = false;
    {
      folia::UpdateScope scope(*wd.document);
      updated = folia::update_document_markup(*wd.document, wd.handle, html, changed);
    }
    // A diff that replaced hovered elements leaves their states behind.
    if (updated && changed && restore_pointer(wd, held)) wd.document->no_layout_needed = false;
  }
  if (!updated) return rebuild(state, wd, html, width, on_limit);
  state.changed = true;
  if (changed) advance_paint_stamp(*wd.document);
  const bool width_same = width == state.width;
  if (!height_changed) {
    if (!changed && width_same) return false;
    if (wd.document->no_layout_needed && width_same) return true;
  } else if (wd.document) {
    folia::document_media_changed(*wd.document, wd.handle);
  }
  lay_out(state, wd, width, on_limit);
  if (!(wd.document && wd.document->no_layout_needed)) widget_document_index_nodes(wd);
  return true;
}

void bump_style_generation(folia::Document& doc) {
  ++doc.style_generation;
  if (doc.style_generation == 0) doc.style_generation = 1;
}

// The holes of each element: a text hole under its text node's parent,
// another hole under its own element; ascending hole indexes.
void index_holes(folia::Document& doc) {
  doc.holes_by_element.clear();
  for (std::uint64_t i = 0; i < doc.template_holes.size(); ++i) {
    const folia::TemplateHole& hole = doc.template_holes[i];
    if (!hole.node && !hole.added) continue;
    if (hole.is_text) {
      if (hole.element_ids.empty()) continue;
      const std::optional<folia::ElementId> parent = folia::document_element(doc, hole.element_ids.front()).parent;
      if (parent) doc.holes_by_element[*parent].push_back(i);
    } else {
      doc.holes_by_element[hole.element].push_back(i);
    }
  }
  doc.holes_by_element_ready = true;
}

// A style hole for an element without a style attribute (the element's
// attributes leave the template once it is applied); none for an element
// that has one.
std::optional<std::uint64_t> add_style_hole(folia::Document& doc, folia::ElementId id) {
  const folia::Element& e = folia::document_element(doc, id);
  if (!e.is_tag() || !e.parent || e.attributes.contains("style")) return std::nullopt;
  folia::TemplateHole hole;
  hole.attribute = "style";
  hole.element = id;
  hole.quote = '"';
  hole.added = true;
  doc.template_holes.push_back(std::move(hole));
  const std::uint64_t index = doc.template_holes.size() - 1;
  doc.holes_by_element[id].push_back(index);
  return index;
}

struct ResolvedRequest {
  folia::PatchRequest request;
  std::optional<folia::ElementId> element;
};

}  // namespace

std::optional<folia::ElementId> widget_document_element(const WidgetDocument& wd, std::int64_t node) {
  if (!wd.document) return std::nullopt;
  const auto it = wd.node_map.find(node);
  if (it == wd.node_map.end()) return std::nullopt;
  return it->second;
}

bool document_pointer_event(WidgetDocument& wd, int kind, bool keeps_hovering, double x, double y) {
  if (!wd.document) return false;
  // The elements the pointer states restyled are kept for the layer
  // painting, whose pictures of them are then out of date; each once, so
  // that input between two paintings holds at most one entry per element.
  struct Log {
    folia::Document& doc;
    explicit Log(WidgetDocument& w) : doc(*w.document) { doc.restyle_log = &w.restyled_elements; }
    ~Log() { doc.restyle_log = nullptr; }
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;
  };
  bool redraw = false;
  {
    const Log log(wd);
    redraw = folia::document_pointer_event(*wd.document, wd.handle, kind, keeps_hovering, x, y);
  }
  std::sort(wd.restyled_elements.begin(), wd.restyled_elements.end());
  wd.restyled_elements.erase(std::unique(wd.restyled_elements.begin(), wd.restyled_elements.end()),
                             wd.restyled_elements.end());
  // The restyle changed what is painted: SVG pictures and visual extents are
  // drawn again.
  if (redraw) advance_paint_stamp(*wd.document);
  return redraw;
}

void widget_document_index_nodes(WidgetDocument& wd) {
  wd.node_map.clear();
  if (!wd.document) return;
  folia::index_node_ids(*wd.document, wd.handle, wd.node_map);
}

bool widget_document_restyle_layout(DocumentBuildState& state, WidgetDocument& wd, const LayoutLimitFn& on_limit) {
  if (!state.built || !wd.document || !wd.document->restyle_layout_due) return false;
  lay_out(state, wd, state.width, on_limit);
  return true;
}

bool widget_document_sync(DocumentBuildState& state, WidgetDocument& wd, const cstd::SharedText& html, std::int32_t height,
                          const LayoutLimitFn& on_limit, double width_in) {
  const float width = static_cast<float>(width_in);
  const std::int32_t previous_height = state.height;
  state.height = height;
  wd.container.viewport_height = height;
  wd.container.viewport_width = width_in;
  state.changed = false;
  const bool uses_units = folia::text_uses_viewport_units(html);
  if (height == previous_height && width == state.width) {
    state.viewport_units = uses_units;
    if (state.built) return refill(state, wd, html, false, width, on_limit);
    return rebuild(state, wd, html, width, on_limit);
  }
  const bool previous_units = state.viewport_units;
  if (uses_units) {
    state.viewport_units = true;
    return rebuild(state, wd, html, width, on_limit);
  }
  state.viewport_units = false;
  if (state.built && !previous_units) return refill(state, wd, html, height != previous_height, width, on_limit);
  return rebuild(state, wd, html, width, on_limit);
}

bool widget_document_patch(DocumentBuildState& state, WidgetDocument& wd,
                           std::span<const folia::PatchRequest> requests, const LayoutLimitFn& on_limit) {
  std::vector<ResolvedRequest> resolved;
  resolved.reserve(requests.size());
  for (const folia::PatchRequest& r : requests) {
    const auto it = wd.node_map.find(r.node);
    resolved.push_back({r, it == wd.node_map.end() ? std::nullopt : std::optional<folia::ElementId>(it->second)});
  }
  if (!wd.document) return false;
  folia::Document& doc = *wd.document;
  doc.no_layout_needed = false;
  bump_style_generation(doc);
  folia::document_settings_apply(wd.settings, wd.handle);
  if (!doc.root || !doc.updatable || !doc.parse_tree || !doc.template_ready || !wd.handle.patch.template_updates ||
      !folia::refills_enabled(wd.settings)) {
    return false;
  }
  if (!doc.holes_by_element_ready) index_holes(doc);
  const std::map<folia::ElementId, std::vector<std::uint64_t>>& holes_of = doc.holes_by_element;
  std::vector<folia::PatchEntry> entries;
  std::vector<bool> named(doc.template_holes.size(), false);
  std::vector<const ResolvedRequest*> unread;
  std::vector<std::pair<folia::ElementId, std::uint64_t>> added;
  // The holes this batch added go again when the batch is not applied.
  const auto drop_added = [&] {
    for (const auto& [element, index] : added) {
      doc.template_holes.resize(std::min<std::size_t>(doc.template_holes.size(), index));
    }
    if (!added.empty()) doc.holes_by_element_ready = false;
    return false;
  };
  for (const ResolvedRequest& r : resolved) {
    if (!r.element) return drop_added();
    if (r.request.kind == 2) {
      if (!folia::attribute_change_is_unread(doc, *wd.names, *r.element, r.request.name)) return drop_added();
      unread.push_back(&r);
      continue;
    }
    const bool text = r.request.kind == 1;
    std::optional<std::uint64_t> match;
    if (const auto holes = holes_of.find(*r.element); holes != holes_of.end()) {
      for (std::uint64_t i : holes->second) {
        const folia::TemplateHole& hole = doc.template_holes[i];
        if (hole.is_text != text || (!text && hole.attribute != r.request.name)) continue;
        if (match) return drop_added();  // the name is ambiguous
        match = i;
      }
    }
    if (!match && !text && r.request.name == "style") {
      // An element the page text wrote without a style attribute takes a
      // style hole of its own, so that its first inline declarations patch
      // the one element rather than diff the whole page.
      match = add_style_hole(doc, *r.element);
      if (match) {
        added.emplace_back(*r.element, *match);
        named.push_back(false);
      }
    }
    if (!match || named[*match]) return drop_added();
    const folia::TemplateHole& hole = doc.template_holes[*match];
    const std::string_view value = r.request.value;
    if (value.find('<') != std::string_view::npos) return drop_added();
    if (!text && hole.quote != 0 && value.find(hole.quote) != std::string_view::npos) return drop_added();
    if (text && (hole.element_ids.empty() ||
                 folia::document_element(doc, hole.element_ids.front()).parent != r.element)) {
      return drop_added();
    }
    named[*match] = true;
    if (value == hole.text) continue;
    entries.push_back({*match, std::string(value)});
  }
  std::stable_sort(entries.begin(), entries.end(),
                   [](const folia::PatchEntry& a, const folia::PatchEntry& b) { return a.key < b.key; });
  bool needs_layout = false;
  std::int32_t outcome = 0;
  {
    folia::UpdateScope scope(doc);
    outcome = folia::apply_patch(doc, wd.handle, entries, needs_layout);
  }
  entries.clear();
  folia::patch_finish(doc);
  if (outcome != folia::kPatchApplied) return drop_added();
  // The element holds the attribute as a markup update would give it; the
  // template still shows the markup before, which the next markup update
  // compares with the page text it is given.
  for (const ResolvedRequest* r : unread) {
    folia::element_set_attribute(doc, *wd.names, *r->element, r->request.name, r->request.value);
    doc.diverged_elements.insert(*r->element);
  }
  for (const auto& [element, index] : added) doc.diverged_elements.insert(element);
  state.changed = true;
  // A patch that keeps the layout still changes what is painted.
  advance_paint_stamp(doc);
  if (needs_layout && !(wd.document && wd.document->no_layout_needed)) lay_out(state, wd, state.width, on_limit);
  return true;
}

}  // namespace document
