/*
 * Copies an element's style out of the layout document into a StyleSnapshot and answers a widget's
 * style query from it. node_computed_style finds the element for a node, builds its snapshot at
 * depth 0, adds the layout geometry and passes the result to computed_style_text.
 * element_style_snapshot and style_snapshot_boxed call each other for pseudo boxes, and since only
 * depth 0 looks for them, the nesting ends after one level. Geometry has to be added after the
 * snapshot is built, because building resets it.
 */
#include "computed_style/element_snapshot.h"

#include "computed_style/computed_style_text.h"
#include "folia/el_svg/svg_paint.h"
#include "folia/element/html_microsyntaxes.h"
#include "folia/render_item/render_item_access.h"

namespace computed_style {
namespace {

// The test below compares enumerator values, so it depends on the order of ElementKind: kind 22
// counts as an element, kind 23 does not.
constexpr std::uint8_t kFirstNonTagKind = 23;

bool is_element(const folia::Element& e) { return static_cast<std::uint8_t>(e.kind) < kFirstNonTagKind; }

// Gives no value both when the lookup fails and when the colour comes back with is_current_color
// 2; the snapshot reads either as none.
std::optional<folia::WebColor> paint(folia::Document& doc, folia::DocumentContainerHandle& handle,
                                     folia::ElementId element, std::string_view name, bool by_default) {
  folia::WebColor color = folia::WebColor::rgba(0, 0, 0, 255);
  if (!folia::svg_paint_color(doc, handle, {}, element, name, by_default, color) || color.is_current_color == 2) {
    return std::nullopt;
  }
  return color;
}

// The used edges of a live item, reordered to top, right, bottom, left.
void copy_edges(const folia::RenderItem& it, StyleSnapshot& s) {
  s.laid_out = true;
  s.used_margins = {it.margin_top, it.margin_right, it.margin_bottom, it.margin_left};
  s.used_paddings = {it.padding_top, it.padding_right, it.padding_bottom, it.padding_left};
  s.used_borders = {it.border_top, it.border_right, it.border_bottom, it.border_left};
}

}  // namespace

StyleSnapshot element_style_snapshot(folia::Document& doc, folia::DocumentContainerHandle& handle,
                                     folia::ElementId element, std::int32_t depth) {
  StyleSnapshot s;
  const folia::Element& e = folia::document_element(doc, element);
  s.is_element = is_element(e) ? 1 : 0;
  // The constructor leaves one default entry here, which would otherwise stand in front of the
  // real chain.
  s.inherited.clear();
  // Starts at the element itself, so one two levels below the root gives three entries. Nodes that
  // are not tags keep their place with empty texts and is_element 0.
  for (std::optional<folia::ElementId> at = element; at; at = folia::document_element(doc, *at).parent) {
    const bool tag = is_element(folia::document_element(doc, *at));
    InheritedEntry entry;
    entry.is_element = tag ? 1 : 0;
    if (tag) {
      entry.pointer_events = folia::element_raw_property_text(doc, handle.names, *at, "pointer-events");
      entry.quotes = folia::element_raw_property_text(doc, handle.names, *at, "quotes");
    }
    s.inherited.push_back(std::move(entry));
  }
  s.fill = paint(doc, handle, element, "fill", true);
  s.stroke = paint(doc, handle, element, "stroke", false);
  std::optional<folia::ElementId> before, after;
  if (depth == 0 && s.is_element) {
    for (folia::ElementId c : e.children) {
      const folia::ElementKind k = folia::document_element(doc, c).kind;
      if (k == folia::ElementKind::kBefore && !before) before = c;
      if (k == folia::ElementKind::kAfter && !after) after = c;
    }
  }
  const folia::ComputedStyle& cs = e.computed.read();
  snapshot_computed_values(cs, s);
  // Both lists have one entry per image in the same order, so an index matches across them. The
  // name comes from the handle's table, and a null one leaves the text empty.
  for (std::size_t i = 0; i < s.background_images.size() && i < cs.background_image.size(); ++i) {
    if (s.background_images[i].kind == 2) {
      const folia::SharedName name = handle.names.name(cs.background_image[i].gradient.kind);
      if (name) s.background_images[i].gradient = *name;
    }
  }
  // Replaces the constructor's empty declarations in the same fixed order; a node that is not a
  // tag gets all eleven names with empty texts.
  s.raw.clear();
  for (const char* name : kRawDeclarationNames) {
    s.raw.push_back({name, s.is_element ? folia::element_raw_property_text(doc, handle.names, element, name) : ""});
  }
  if (before) s.before = style_snapshot_boxed(doc, handle, *before, depth);
  if (after) s.after = style_snapshot_boxed(doc, handle, *after, depth);
  s.content_width = s.content_height = 0;
  s.laid_out = false;
  return s;
}

std::unique_ptr<StyleSnapshot> style_snapshot_boxed(folia::Document& doc, folia::DocumentContainerHandle& handle,
                                                    folia::ElementId element, std::int32_t depth) {
  return boxed_child_snapshot(
      [&](std::uint32_t id, std::int32_t d) { return element_style_snapshot(doc, handle, id, d); }, depth, element);
}

void pseudo_snapshot_geometry(const folia::Document& doc, const folia::DocumentContainerHandle& handle,
                              folia::ElementId element, StyleSnapshot& s) {
  const folia::Element& e = folia::document_element(doc, element);
  // Without a live first item the edges stay 0 and laid_out stays false, but the content size is
  // still read below.
  if (!e.render_items.empty()) {
    if (const folia::RenderItem* it = folia::render_item_get(doc, e.render_items.front())) copy_edges(*it, s);
  }
  const folia::RenderRect box = folia::element_box(doc, handle.container, element);
  s.content_width = box.width;
  s.content_height = box.height;
}

sandbox::JsonValue node_computed_style(folia::Document* doc, folia::DocumentContainerHandle& handle,
                                       const std::map<std::int64_t, folia::ElementId>& node_map, std::int64_t node,
                                       std::string_view pseudo,
                                       std::span<const std::pair<std::string, std::string>> animation_state) {
  const auto found = node_map.find(node);
  if (!doc || found == node_map.end()) return sandbox::JsonValue::object();
  const folia::ElementId element = found->second;
  StyleSnapshot s = element_style_snapshot(*doc, handle, element, 0);
  const folia::Element& e = folia::document_element(*doc, element);
  // Here the content size is read only with a live first item, so an element without one keeps 0
  // by 0.
  if (!e.render_items.empty()) {
    if (const folia::RenderItem* it = folia::render_item_get(*doc, e.render_items.front())) {
      copy_edges(*it, s);
      const folia::RenderRect box = folia::element_box(*doc, handle.container, element);
      s.content_width = box.width;
      s.content_height = box.height;
    }
  }
  // Mirrors the choice in element_style_snapshot, so that each box gets the geometry of the child
  // it was copied from, not of a later one of the same kind.
  bool before_done = false, after_done = false;
  for (folia::ElementId c : e.children) {
    const folia::ElementKind k = folia::document_element(*doc, c).kind;
    if (k == folia::ElementKind::kBefore && !before_done && s.before) {
      pseudo_snapshot_geometry(*doc, handle, c, *s.before);
      before_done = true;
    } else if (k == folia::ElementKind::kAfter && !after_done && s.after) {
      pseudo_snapshot_geometry(*doc, handle, c, *s.after);
      after_done = true;
    }
  }
  return computed_style_text(s, pseudo, animation_state);
}

}  // namespace computed_style
