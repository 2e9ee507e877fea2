// The shadow tree written out as HTML text for the layout engine: ids in
// data-qwid, names validated, values escaped, style sheets made safe and the
// colour scheme resolved.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shadow/shadow_tree.h"

namespace shadow {

// What the renderer adds to the tree when it asks for markup.
struct StyleOverlay {
  std::map<std::int64_t, std::vector<std::pair<std::string, std::string>>> animated_overrides;
  std::int64_t edited_node_id = 0;  // the text field edited in place; 0 for none
};

inline constexpr int kMarkupDepthLimit = 128;

// Appends the node and its subtree; depth is the element's level with html as 1.
void write_node_markup(const ShadowDocument&, Slot, const StyleOverlay&, std::string& out, int depth);
// Appends the escaped value of the node's style attribute.
void write_style_attribute_value(const ShadowDocument&, Slot, const StyleOverlay&, std::string& out);
void append_style_declaration(std::string& style, bool dark, std::string_view name, std::string_view value);
void escape_attribute_value(std::string_view text, std::string& out);
// The src a canvas element is written with: "qw-canvas:N/WxH".
std::string canvas_source_value(const CanvasState& canvas);
void escape_markup_text(std::string_view text, std::string& out);
// Each prefers-color-scheme feature replaced by an always or never true width test.
std::string rewrite_color_scheme_queries(std::string_view text, bool dark);
// A style element's sheet as written inside it: scheme resolved, no way to end the element.
void write_style_sheet_text(std::string_view text, bool dark, std::string& out);

// The element's attributes as the writer filters them; true when an exact
// "style" attribute asks for a style attribute.
bool write_element_attributes(const ShadowNode&, bool skip_canvas_attributes, std::int64_t edited_node_id,
                              std::string& out);

}  // namespace shadow
