// The self-contained copy of one element's computed style that the
// computed-style writer reads: computed values in the layout engine's forms,
// the declarations it keeps only as text, the SVG paints, the pseudo-element
// boxes and the geometry the query side adds.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "folia/css/color.h"
#include "folia/css/length.h"

namespace folia {
struct ComputedStyle;
}

namespace computed_style {

struct SnapshotLength {
  std::uint32_t unit = 0;     // the unit code; 16 marks a calc() expression
  std::uint32_t keyword = 0;  // the keyword's index when predefined
  float value = 0;            // the number in its unit; calc(): its value; 0 for a keyword
  std::uint8_t predefined = 0;
  friend bool operator==(const SnapshotLength&, const SnapshotLength&) = default;
};
// A computed length as held here: calc() evaluated without a font context
// over a base of 0 (missing or not finite gives 0).
SnapshotLength snapshot_length(const folia::CssLength& length);
// 0 for a keyword, the evaluated calc(), else the stored number.
float resolved_number(const folia::CssLength& length);

struct SnapshotBorder {
  SnapshotLength width;
  std::uint32_t style = 0;
  folia::WebColor color;
};
struct SnapshotCorner {
  SnapshotLength horizontal, vertical;
};
struct SnapshotImage {
  std::uint8_t kind = 0;  // 0 none, 1 url, 2 gradient
  std::string url;        // kind 1
  std::string gradient;   // kind 2: the function name
};
struct SnapshotSize {
  SnapshotLength width, height;
};
struct RawDeclaration {
  std::string name, value;
};
// One entry per node from the element up to the root.
struct InheritedEntry {
  std::string pointer_events, quotes;
  std::uint8_t is_element = 1;
};

// The property names of the declarations kept as text, in their fixed order.
inline constexpr std::array<const char*, 11> kRawDeclarationNames = {
    "touch-action", "font-variant-numeric", "filter", "backdrop-filter", "box-shadow", "translate",
    "rotate",       "scale",                "transform", "fill",          "stroke"};

struct StyleSnapshot {
  // A default snapshot is an unstyled element's: the values of a default
  // computed style, copied field by field.
  StyleSnapshot();
  StyleSnapshot(StyleSnapshot&&) noexcept = default;
  StyleSnapshot& operator=(StyleSnapshot&&) noexcept = default;

  std::uint8_t is_element = 1;

  // Keyword codes (indices of the keyword tables).
  std::uint32_t display = 0, position = 0, float_ = 0, clear = 0, box_sizing = 0, visibility = 0, direction = 0,
                border_collapse = 0, caption_side = 0, overflow_x = 0, overflow_y = 0, white_space = 0,
                overflow_wrap = 0, word_break = 0, font_style = 0, text_align = 0, text_transform = 0,
                vertical_align = 0, text_decoration_style = 0, user_select = 0, list_style_type = 0,
                list_style_position = 0, outline_style = 0, flex_direction = 0, flex_wrap = 0, justify_content = 0,
                align_content = 0;
  std::uint32_t text_decoration_line = 0;     // 1 underline, 2 overline, 4 line-through
  std::uint32_t align_items = 0, align_self = 0;  // packed alignment, low 16 bits

  bool line_height_normal = true;
  float line_height = 0;  // px
  std::int32_t z_index = 0;
  float font_size = 0, font_weight = 0, letter_spacing = 0, word_spacing = 0, outline_offset = 0;
  float opacity = 1, aspect_ratio = 0, flex_grow = 0, flex_shrink = 1;
  std::int32_t order = 0;

  SnapshotLength width, height, min_width, min_height, max_width, max_height, top, right, bottom, left, text_indent,
      flex_basis, row_gap, column_gap, outline_width, border_spacing_x, border_spacing_y, transform_origin_x,
      transform_origin_y;
  std::array<SnapshotLength, 4> margins, paddings;  // top, right, bottom, left
  std::array<SnapshotBorder, 4> borders;            // top, right, bottom, left
  std::array<SnapshotCorner, 4> radii;              // top-left, top-right, bottom-right, bottom-left

  folia::WebColor color, background_color, text_decoration_color, outline_color;
  // Whether the decoration and outline colours are their own (not currentcolor).
  bool text_decoration_color_set = false, outline_color_set = false;
  std::optional<folia::WebColor> fill, stroke;  // absent: none

  std::string font_family, list_style_image, cursor, content;

  std::vector<SnapshotImage> background_images;
  std::vector<SnapshotSize> background_sizes;
  std::vector<SnapshotLength> background_x, background_y;
  std::vector<std::uint32_t> background_repeats;

  std::vector<RawDeclaration> raw;  // the eleven names, declared texts empty when not declared
  std::vector<InheritedEntry> inherited;

  std::unique_ptr<StyleSnapshot> before, after;

  // Geometry, filled by the query side.
  float content_width = 0, content_height = 0;
  bool laid_out = false;
  std::array<float, 4> used_margins{}, used_paddings{}, used_borders{};  // top, right, bottom, left
};

// Copies the computed values of a style into the snapshot (keywords, lengths,
// numbers, colours, texts, background lists; a gradient's function name is
// left to the caller).
void snapshot_computed_values(const folia::ComputedStyle& style, StyleSnapshot& out);

}  // namespace computed_style
