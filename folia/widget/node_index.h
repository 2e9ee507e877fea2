// Widget node ids in a layout document: every element standing for a widget
// node carries "data-qwid" with the id in decimal. One walk finds them for
// both the renderer's ordered node map and the cursor document's hash map.
// Also the scan that tells whether a text depends on the viewport size.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string_view>

#include "folia/document/document.h"

namespace folia {

inline constexpr std::string_view kNodeIdAttribute = "data-qwid";
inline constexpr std::string_view kNodeIdSelector = "[data-qwid]";

// Whether a number (a digit or full stop just before) is followed by vh, vw,
// vmin or vmax, optionally prefixed by d, l or s, not followed by a letter.
bool text_uses_viewport_units(std::string_view html);

// The node id of an element's data-qwid value (cut at its first NUL).
std::int64_t node_id_of_value(std::string_view value);

// Calls `sink` with (node id, element) for every element under the root
// that matches "[data-qwid]", in document order; nothing without a root.
void for_each_node_id(const Document& doc, const DocumentContainerHandle& handle,
                      const std::function<void(std::int64_t, ElementId)>& sink);

// Clears the map and files every node id; a later element with the same id
// replaces the earlier one.
void index_node_ids(const Document& doc, const DocumentContainerHandle& handle,
                    std::map<std::int64_t, ElementId>& node_map);

}  // namespace folia
