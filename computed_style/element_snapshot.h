// Building the style snapshot of a layout document's element, its pseudo
// boxes and the geometry the query side adds, and the computed-style answer
// of a widget node.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "computed_style/style_snapshot.h"
#include "folia/document/document.h"
#include "widget-sandbox/json/json.h"

namespace computed_style {

// The element's snapshot at `depth` (0 for the widget side); at depth 0 the
// first ::before and ::after children get snapshots of their own, one level
// deeper. Geometry is left empty.
StyleSnapshot element_style_snapshot(folia::Document& doc, folia::DocumentContainerHandle& handle,
                                     folia::ElementId element, std::int32_t depth);
// The same, boxed, one level deeper than `depth`.
std::unique_ptr<StyleSnapshot> style_snapshot_boxed(folia::Document& doc, folia::DocumentContainerHandle& handle,
                                                    folia::ElementId element, std::int32_t depth);
// A pseudo box's geometry: its used edges from its first render item when
// that is live, and its content size.
void pseudo_snapshot_geometry(const folia::Document& doc, const folia::DocumentContainerHandle& handle,
                              folia::ElementId element, StyleSnapshot& snapshot);
// The node's computed style as the widget's style query answers it; the
// empty object for an unknown node or no document.
sandbox::JsonValue node_computed_style(folia::Document* doc, folia::DocumentContainerHandle& handle,
                                       const std::map<std::int64_t, folia::ElementId>& node_map, std::int64_t node,
                                       std::string_view pseudo,
                                       std::span<const std::pair<std::string, std::string>> animation_state);

}  // namespace computed_style
